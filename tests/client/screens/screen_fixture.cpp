/*
 * Builds a headless 2D screen for each test and takes it down again. SetUp only makes a fresh
 * working directory. StartScreen writes main.dat and the fonts, installs a presentation, opens the
 * game window, resets the input and screen globals, runs DirectDraw and the window system, and
 * fills a grey colour table. StartMenuScreen adds the menu art, menu.dat and the start-up tiles on
 * top. TearDown releases all of it and puts back any presentation services it replaced. The other
 * helpers compare or capture the back buffer, or inject input and then pump it through the window
 * procedure.
 */
#include "tests/client/screens/screen_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "client/core/config_file.h"
#include "client/core/game_values.h"
#include "client/core/screen_state.h"
#include "client/driver/message_pump.h"
#include "client/screens/character_state.h"
#include "client/screens/color_tables.h"
#include "client/screens/fonts.h"
#include "client/screens/gws_core.h"
#include "client/screens/input.h"
#include "client/screens/key_bindings.h"
#include "client/screens/screen_art.h"
#include "platform/ddraw/control.h"
#include "tools/writers/color_table_writer.h"
#include "tools/writers/font_writer.h"
#include "tools/writers/menu_art.h"
#include "tools/writers/screen_backgrounds.h"

void ScreenFixture::SetUp() {
    ddtest::DDrawTest::SetUp();
    dir = std::make_unique<TempDir>();
    dir->Enter();
    goldenDir = std::string(SCREENS_GOLDEN_DIR);
}

void ScreenFixture::StartMenuScreen() {
    StartScreen();
    for (const ArtFile& f : MenuArtFiles()) {
        dir->Write(f.name, std::string(f.bytes.begin(), f.bytes.end()));
        // screen2.pcx is the character screen's default background name, so the menu art doubles
        // as it.
        if (f.name == "main.pcx")
            dir->Write("screen2.pcx", std::string(f.bytes.begin(), f.bytes.end()));
    }
    dir->Write("menu.dat", MenuDatText());
    // The tiles the game loads at start-up: the Setup lists stand on the first.
    for (const ArtFile& f : SampleTileFiles())
        dir->Write(f.name, std::string(f.bytes.begin(), f.bytes.end()));
    LoadTileArt();
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    ResetCharacterState();
    ResetGameValues();
}

void ScreenFixture::StartScreen(bool five55, bool withFonts, PresentServices* services) {
    if (five55) {
        platform::dd::CapsProfile profile = platform::dd::DefaultCapsProfile();
        profile.sixteenBitIs555 = true;
        // The caps profile changes before InitDirectDraw runs below, so the screen starts with
        // 5-5-5 pixels.
        platform::dd::SetCapsProfile(profile);
    }
    dir->Write("main.dat", "[main]\nname=Test\n" + SampleFontsSection());
    for (const FontFile& f : SampleFontFiles())
        dir->Write("fonts/" + f.name, std::string(f.bytes.begin(), f.bytes.end()));
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);  // no stale cache of another test's file
    if (services) {
        // The previous services are kept so that TearDown can reinstall them; ownServices records
        // that this happened.
        replacedServices = InstallPresentServices(services);
        ownServices = true;
    } else {
        present = std::make_unique<RecordingPresent>();
    }
    window = ddtest::MakeGameWindow(800, 600, MainWndProc);
    ShowWindow(window, SW_SHOW);
    g_mainWindow = window;
    g_quitFlag = g_activityFlag = g_restoredFlag = 0;
    g_screenState = 0;
    g_lostLink = 0;
    g_inactivityState = 0;
    FrameClock = 0;
    ResetInputState();
    g_screen.InitScreenSurface();
    g_screen.LoadScreenLayout();
    ASSERT_EQ(g_screen.InitDirectDraw(), 1);
    gwsInit("main.dat");
    // A palette colour table where index i is the grey i (5-6-5 or 5-5-5).
    for (int i = 0; i < 256; ++i) {
        const uint16_t p = MakePixel16(i, i, i);
        // Each entry holds the 16-bit pixel twice, once in each half of a 32-bit word. For
        // example, i = 255 gives white in both halves.
        GetLightTable(0)->rows[32][i] = p | (static_cast<uint32_t>(p) << 16);
    }
    for (int i = 0; i < kInverseTableSize; ++i)
        InverseColourTable[i] = static_cast<uint8_t>(1 + i % 251);
    if (withFonts) {
        ASSERT_EQ(LoadFonts("main.dat", "fonts"), 1);
    }
    std::memset(&NameTagTable, 0, sizeof(NameTagTable));
    std::fill_n(g_screen.backBuffer, kScreenPixels, 0);
}

void ScreenFixture::TearDown() {
    ClearKeyScreen();
    gwsShutdown();
    ReleaseScreenSurfaces();
    FreeTileArt();
    // The screen surface is reinitialised after its surfaces are released, so the next test starts
    // from a blank g_screen.
    g_screen.InitScreenSurface();
    g_cursorImage.FreePcx();
    FreeFonts();
    for (FontSlot& f : FontTable)
        f = FontSlot{};
    present.reset();
    // Services are put back only when StartScreen installed them; otherwise the recording
    // presentation was reset above.
    if (ownServices)
        InstallPresentServices(replacedServices);
    ownServices = false;
    g_mainWindow = nullptr;
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    dir.reset();
    ddtest::DDrawTest::TearDown();
}

void ScreenFixture::UseSampleTextColours() {
    const Palette sample = SamplePalette();
    for (int i = 0; i < kSampleTextColours; ++i) {
        // The palette is a flat RGB array, so colour i reads entries 3i, 3i+1 and 3i+2.
        const uint16_t p = MakePixel16(sample[3 * i], sample[3 * i + 1], sample[3 * i + 2]);
        GetLightTable(0)->rows[32][i] = p | (static_cast<uint32_t>(p) << 16);
    }
}

bool ScreenFixture::ShowsText(int x, int y, int colour, const char* text, int font) {
    // The static buffer is reused between calls but zeroed each time. The text is drawn alone into
    // it. The result is true only when at least one glyph pixel was drawn and every lit pixel
    // matches the back buffer; pixels outside the glyphs are not checked.
    static std::vector<uint16_t> alone;
    alone.assign(kScreenPixels, 0);
    DrawText(x, y, colour, text, 0, alone.data(), font, 0);
    int lit = 0;
    for (int i = 0; i < kScreenPixels; ++i) {
        if (!alone[i])
            continue;
        ++lit;
        if (g_screen.backBuffer[i] != alone[i])
            return false;
    }
    return lit > 0;
}

uint32_t ExpandPixel(uint16_t pixel) {
    const ChannelBits& b = g_channelBits;
    const int r = (pixel >> (b.green + b.blue)) & ((1 << b.red) - 1);
    const int g = (pixel >> b.blue) & ((1 << b.green) - 1);
    const int bl = pixel & ((1 << b.blue) - 1);
    // widen copies a channel's top bits into its low bits, so the full range reaches 0 to 255. For
    // example, 5-bit 31 gives (31<<3)|(31>>2) = 255, and 6-bit 63 gives (63<<2)|(63>>4) = 255.
    auto widen = [](int v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
    return 0xFF000000u | (widen(r, b.red) << 16) | (widen(g, b.green) << 8) | widen(bl, b.blue);
}

ddtest::Image ScreenFixture::BackBufferImage() const {
    ddtest::Image image;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.pixels.resize(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i)
        image.pixels[i] = ExpandPixel(g_screen.backBuffer[i]);
    return image;
}

void ScreenFixture::PumpQueue() { Pump(); }

void ScreenFixture::FeedCursor() {
    POINT p{};
    GetCursorPos(&p);
    gwsMouseMove(p.x, p.y, -1, 0);
}

void ScreenFixture::MoveTo(int x, int y) {
    platform::InjectMouseMove(x, y);
    Pump();
}

void ScreenFixture::Press(platform::MouseButton button, int x, int y, bool down) {
    platform::InjectMouseButton(button, down, x, y);
    Pump();
}

void ScreenFixture::Click(platform::MouseButton button, int x, int y) {
    Press(button, x, y, true);
    // A click is a press and then a release at the same point, with the queue pumped after each.
    Press(button, x, y, false);
}

ddtest::Image MapBufferImage() {
    ddtest::Image image;
    image.width = image.height = kMapSize;
    for (int i = 0; i < kMapSize * kMapSize; ++i) {
        const int v = g_screen.mapBuffer[i];
        // Value 0 is black. Otherwise (v-1)/32 picks the tint and (v-1)%32 scales it from 0 to
        // 255. For example, v = 33 is black in red's group and v = 64 is full red.
        const int group = v == 0 ? -1 : (v - 1) / 32, level = v == 0 ? 0 : ((v - 1) % 32) * 255 / 31;
        static const uint32_t kTint[6] = {0xFFFFFF, 0xFF0000, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF};
        uint32_t rgb = 0;
        if (group >= 0) {
            // Groups past the sixth all take the last tint.
            const uint32_t t = kTint[std::min(group, 5)];
            rgb = (((t >> 16 & 255) * level / 255) << 16) | (((t >> 8 & 255) * level / 255) << 8) | ((t & 255) * level / 255);
        }
        image.pixels.push_back(0xFF000000u | rgb);
    }
    return image;
}
