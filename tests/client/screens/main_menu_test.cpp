/*
 * Drives MainMenu and AccountDialog through a MenuScript of keys, clicks, typing and waits. The
 * script is built before the call that runs it, and callbacks attached to its waits read the
 * menu's state in the middle of the run. Each test then checks the return code, the hot spots'
 * labels, the contents of user.dat, the back buffer against golden pictures, and the calls logged
 * by the presentation double. MainMenuTest starts every test offline on slot 0 with no arenas.
 * AccountDialogTest switches to a stream connection, so the account dialog comes first and its
 * results differ (3 on connect, -4 on cancel). Globals such as g_currentSlot, g_login and
 * g_mainMenu carry state between the menu and the checks, and some tests restore the globals they
 * change.
 */
#include "client/screens/main_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/arena/local_player.h"
#include "client/core/config_file.h"
#include "client/core/game_values.h"
#include "client/core/numeric.h"
#include "client/core/pcx_image.h"
#include "client/core/screen_state.h"
#include "client/core/sound.h"
#include "client/level/level_textures.h"
#include "client/net/socket_settings.h"
#include "client/screens/character_state.h"
#include "client/screens/chat_buffer.h"
#include "client/screens/fonts.h"
#include "client/screens/gws_core.h"
#include "client/screens/gws_window.h"
#include "client/screens/input.h"
#include "client/screens/menu_list.h"
#include "client/screens/notice_box.h"
#include "tests/client/screens/menu_script.h"
#include "tests/client/screens/screen_fixture.h"
#include "tools/writers/char_file_writer.h"

namespace {

using namespace menu_places;
// The quit box's two choices are clicked at x 400 on these rows. The upper one ends the menu with
// -1; after the lower one the script goes on with the menu still running.
constexpr int kQuitUpperY = kBoxUpperY, kQuitLowerY = kBoxLowerY;

// Puts each test on the menu screen in single-player mode. It points g_localPlayer at its own
// player, whose lifetime matches the fixture's.
class MainMenuTest : public ScreenFixture {
protected:
    // StartMenuScreen needs the base fixture's installation and screen, so it comes after
    // ScreenFixture::SetUp. The rest resets the globals that the tests change: offline play, slot
    // 0, default settings, an empty arena list.
    void SetUp() override {
        ScreenFixture::SetUp();
        StartMenuScreen();
        SetGameValue(4, 2);
        g_playMode = 1;
        g_linkState = 1;
        ConnectionType = CONNECTION_SINGLE;
        g_currentSlot = 0;
        g_menuSettings = MenuSettings{};
        g_arenaCount = 0;
        g_localPlayer = &player;
    }
    // Clears the pointer into the fixture's player and restores the inactivity state and
    // connection type before the base fixture tears down. Without this, a test that changes them
    // would leak into the next one.
    void TearDown() override {
        g_localPlayer = nullptr;
        g_inactivityState = 0;
        ConnectionType = CONNECTION_SINGLE;
        ScreenFixture::TearDown();
    }
    // Writes char.bin with four slots. Slot 0 holds a level 5 magician (model 202, body 1, head 3)
    // and slot 2 a level 2 profession-3 character named Thorn. Slots 1 and 3 are built from
    // default sketches, and the tests treat them as empty.
    void WriteCharacters() {
        CharacterSketch magician;
        magician.name = "Aldwin";
        magician.level = 5;
        magician.model = 202;
        magician.body = 1;
        magician.head = 3;
        CharacterSketch healer;
        healer.name = "Thorn";
        healer.profession = 3;
        healer.level = 2;
        const std::vector<uint8_t> file = BuildCharacterFileOf({magician, {}, healer, {}});
        dir->Write("char.bin", std::string(file.begin(), file.end()));
        SetGameValue(4, 2);  // the writer clears the game values
    }
    // Each logged CreateMenuFigure call is formatted with its arguments, so the first and last
    // entries show the first figure and the latest one.
    std::vector<std::string> Figures() { return present->Named("CreateMenuFigure"); }
    // The back buffer against a golden picture, exactly.
    void ExpectGolden(const char* name) {
        std::string message;
        EXPECT_TRUE(ddtest::MatchesGolden(goldenDir, name, BackBufferImage(), 0, 0, &message)) << message;
    }
    LocalPlayer player{};
};

// Checks MenuActionFor as a table. For example, code 5 sounds and ends with result 2; codes 10, 12
// and 15 all end with 7; code 17 opens the quit box with a sound, and -2 opens it silently; code 6
// opens setup. Codes -3, 0, 11 and 7 do nothing at all.
TEST(MainMenuCodes, EachFrameCodeHasItsEffect) {
    struct Row {
        int code;
        bool sound, ends;
        int result;
        bool quitBox, setup;
    } rows[] = {
        {-1, true, true, -1, false, false}, {-4, false, true, -4, false, false}, {1, true, true, 1, false, false},
        {5, true, true, 2, false, false},   {10, true, true, 7, false, false},   {12, true, true, 7, false, false},
        {15, true, true, 7, false, false},  {16, true, true, 8, false, false},   {17, true, false, 0, true, false},
        {-2, false, false, 0, true, false}, {6, true, false, 0, false, true},    {-3, false, false, 0, false, false},
        {0, false, false, 0, false, false}, {11, false, false, 0, false, false}, {7, false, false, 0, false, false},
    };
    for (const Row& r : rows) {
        const MenuCodeAction a = MenuActionFor(r.code);
        EXPECT_EQ(a.sound, r.sound) << r.code;
        EXPECT_EQ(a.ends, r.ends) << r.code;
        // The result is compared only for codes that end the menu, since nothing returns it
        // otherwise.
        if (r.ends) {
            EXPECT_EQ(a.result, r.result) << r.code;
        }
        EXPECT_EQ(a.quitBox, r.quitBox) << r.code;
        EXPECT_EQ(a.setup, r.setup) << r.code;
    }
}

// No char.bin is written, so every statue (hot spots 2 to 5) should read "New Character". Quitting
// should store slot 0, reset game item 6 to 0, and fall back to grid00 even with no arenas loaded.
TEST_F(MainMenuTest, AFreshInstallationShowsFourNewCharactersAndQuits) {
    std::string labels[4];
    MenuScript script;
    script.Wait(20, [&] {
        // The labels are copied while the menu runs, after its first 20 frames have built the hot
        // spots.
        for (int s = 0; s < 4; ++s)
            labels[s] = MainMenuHotSpots[2 + s].label;
        ExpectGolden("menu");
    });
    // Escape, then a click on the quit box's upper choice, ends the menu with -1.
    script.Key(1).Wait(20).Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    for (const std::string& l : labels)
        EXPECT_EQ(l, "New Character");
    // Closing stored the slot and the lists.
    char v[16];
    GetConfigString("user.dat", "main", "last_slot", v, sizeof v, "", 0);
    EXPECT_STREQ(v, "0");
    GetConfigString("user.dat", "game", "item6", v, sizeof v, "", 0);
    EXPECT_STREQ(v, "0");
    EXPECT_STREQ(g_singleUserLevel, "grid00");
}

// A label's colour tells its hot spot's state: 4 under the pointer, 0 for the selected statue, 5
// for the rest. The colours show in an installation whose label font is a bitmap font (the
// sample's is a picture font of one colour, which draws every label alike).
TEST_F(MainMenuTest, TheLabelUnderThePointerIsLitAndTheSelectedStatuesMarked) {
    // The ASSERT makes sure the sample still has the picture-font block, since replace at npos
    // would throw instead of failing the test.
    std::string mainDat = dir->Read("main.dat");
    const std::string pictureFont = "pcx_font=5\nextra_spacing=2\nfile=title.pcx";
    ASSERT_NE(mainDat.find(pictureFont), std::string::npos);
    dir->Write("main.dat", mainDat.replace(mainDat.find(pictureFont), pictureFont.size(), "width=8\nfile=font16.fnt"));
    // In these tests this all-null call follows every rewrite of a config file, before the file is
    // read again.
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    FreeFonts();
    // The fonts are freed and loaded again from the edited main.dat, so font 5 becomes the bitmap
    // font; 1 means it loaded.
    ASSERT_EQ(LoadFonts("main.dat", "fonts"), 1);
    UseSampleTextColours();
    // Places a label as the menu does for a plain hot spot: centred on the box's middle and one
    // row below it. For Setup (x 258 to 344), the midpoint is 301, then half the text width and
    // one more pixel are taken off, and y is 227.
    const auto below = [](int x1, int x2, int y2, const char* text) {
        return std::pair<int, int>{(x1 + x2) / 2 - TextWidth(text, 5) / 2 - 1, y2 + 1};
    };
    struct Label {
        const char* text;
        std::pair<int, int> at;
        int colour;
    } labels[] = {
        {"Setup", below(258, 344, 226, "Setup"), 4},
        {"Exit", below(25, 111, 557, "Exit"), 5},
        {"Credits", below(346, 432, 318, "Credits"), 5},
        {"New Character", {495, (294 + 380) / 2 - 20}, 0},  // slot 0, selected
        {"New Character", {506, (442 + 528) / 2 - 20}, 5},  // slot 2
    };
    // The pointer rests on Setup, so that label should be lit (colour 4) while slot 0's statue
    // keeps the selected colour 0.
    std::vector<bool> shown;
    MenuScript script;
    script.Move(kSetupX, kSetupY).Wait(20, [&] {
        for (const Label& l : labels)
            shown.push_back(ShowsText(l.at.first, l.at.second, l.colour, l.text, 5));
    });
    script.Key(1).Wait(20).Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    // If the callback never ran, shown is empty; the ASSERT stops the loop from passing on
    // nothing.
    ASSERT_EQ(shown.size(), std::size(labels));
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i]) << labels[i].text << " in colour " << labels[i].colour;
}

// Clicks the statue of slot 2 and then Play. The second label line joins the level's ordinal with
// the profession's name. The figure log starts with slot 0's figure and ends with slot 2's.
TEST_F(MainMenuTest, StatuesShowTheirCharactersAndSelectTheFigure) {
    WriteCharacters();
    std::string name, second, healer;
    int playId = -1;
    MenuScript script;
    script.Wait(20, [&] {
        name = MainMenuHotSpots[2].label;
        second = MainMenuHotSpots[2].label2;
        healer = MainMenuHotSpots[4].label2;
    });
    // Hot spot 1 is Play. Its id, 1 here, marks offline play, and -1 records that it was missing.
    script.Click(kStatueX[2], kStatueY[2]).Wait(10, [&] { playId = MainMenuHotSpots[1].used ? MainMenuHotSpots[1].id : -1; });
    script.Click(kPlayX, kPlayY);
    EXPECT_EQ(MainMenu(player), 1);
    EXPECT_EQ(name, "Aldwin");
    EXPECT_EQ(second, "5th Magician");
    EXPECT_EQ(healer, "2nd Healer");
    // The online variant of Play has id 5, as checked in the online test below.
    EXPECT_EQ(playId, 1) << "Play offline";
    EXPECT_EQ(g_currentSlot, 2);
    // The first figure is slot 0's (model 202, head 1, image 3, team 2), then the Healer's.
    const std::vector<std::string> figures = Figures();
    ASSERT_FALSE(figures.empty());
    EXPECT_EQ(figures.front(), "CreateMenuFigure(202, 1, 3, 2)");
    EXPECT_EQ(figures.back(), "CreateMenuFigure(201, 0, 0, 2)");
    char v[16];
    GetConfigString("user.dat", "main", "last_slot", v, sizeof v, "", 0);
    EXPECT_STREQ(v, "2");
}

// Each label stands on plain stone: the background under it holds no frame line (the gold, redder
// than blue, where stone and panel are bluer), and a statue's rune leaves the rows of its two
// labels clear, since a label puts the background back under itself.
TEST_F(MainMenuTest, TheLabelsStandClearOfTheMenuArt) {
    WriteCharacters();  // statues with two label lines and with one
    int labels = 0;
    MenuScript script;
    script.Wait(20, [&] {
        PcxImage main, runes;
        ASSERT_EQ(main.LoadPcx("main.pcx", PCX_HEAP, 1), 0);
        ASSERT_EQ(runes.LoadPcx("runes.pcx", PCX_HEAP, 1), 0);
        ASSERT_TRUE(main.Pixels8() && main.palette && runes.Pixels8());
        // A label covers the font's height plus one row, and each rune cell is 86 by 86 pixels.
        const int height = FontTable[5].height + 1, cell = 86;
        for (int n = 0; n < kMenuHotSpots; ++n) {
            const MenuHotSpot& e = MainMenuHotSpots[n];
            if (!e.used || !e.label[0])
                continue;
            // Hot spots 2 to 5 are the four statues. They carry up to two label lines at x1 + 1:
            // one 20 rows above the vertical middle and one at it.
            const bool statue = n >= 2 && n < 6;
            struct Label {
                int x, y;
                const char* text;
            } placed[2] = {{(e.x1 + e.x2) / 2 - TextWidth(e.label, 5) / 2 - 1, e.y2 + 1, e.label}, {0, 0, nullptr}};
            if (statue) {
                placed[0] = {e.x1 + 1, (e.y1 + e.y2) / 2 - 20, e.label};
                if (e.label2[0])
                    placed[1] = {e.x1 + 1, (e.y1 + e.y2) / 2, e.label2};
            }
            for (const Label& l : placed) {
                if (!l.text)
                    continue;
                ++labels;
                bool framed = false, overRune = false;
                // The rectangle is clipped to the 800 by 600 screen and is two pixels wider than
                // the text.
                for (int y = std::max(l.y, 0); y < std::min(l.y + height, 600); ++y)
                    for (int x = std::max(l.x, 0); x < std::min(l.x + TextWidth(l.text, 5) + 2, 800); ++x) {
                        // Each 8-bit pixel indexes three palette bytes: red, green, blue.
                        const uint8_t* rgb = &main.palette[main.Pixels8()[y * 800 + x] * 3];
                        framed |= rgb[0] > rgb[2];
                        const int cx = x - e.x1, cy = y - e.y1;
                        // Only pixels inside the statue's cell, measured from its top-left corner,
                        // can lie on a rune.
                        if (statue && cx >= 0 && cx < cell && cy >= 0 && cy < cell)
                            for (int state = 0; state < 4; ++state)
                                overRune |= runes.Pixels8()[(n * cell + cy) * runes.PcxWidth() + state * cell + cx] != 0;
                    }
                EXPECT_FALSE(framed) << l.text;
                EXPECT_FALSE(overRune) << l.text;
            }
        }
    });
    script.Key(1).Wait(20).Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    // WriteCharacters gives two statues a second line (the two filled slots), which adds two
    // labels to the nine single ones.
    EXPECT_EQ(labels, 11) << "six hot spots and four statues, two of them with a second line";
}

// Selecting an empty statue removes Play but keeps the Character hot spot (6). A double-click on
// empty slot 3 ends the menu with 7 and slot 3 selected.
TEST_F(MainMenuTest, AnEmptySlotOffersOnlyCharacterAndADoubleClickCreates) {
    WriteCharacters();
    bool play = true, character = false;
    MenuScript script;
    script.Click(kStatueX[1], kStatueY[1]).Wait(10, [&] {
        play = MainMenuHotSpots[1].used;
        character = MainMenuHotSpots[6].used;
    });
    script.DoubleClick(kStatueX[3], kStatueY[3]);
    EXPECT_EQ(MainMenu(player), 7);
    EXPECT_FALSE(play);
    EXPECT_TRUE(character);
    EXPECT_EQ(g_currentSlot, 3);
}

// With slot 2 selected, the Character hot spot ends the menu with the same result 7 as creating a
// character.
TEST_F(MainMenuTest, TheCharacterHotSpotOpensTheSelectedCharacter) {
    WriteCharacters();
    MenuScript script;
    script.Click(kStatueX[2], kStatueY[2]).Wait(10).Click(kCharacterX, kCharacterY);
    EXPECT_EQ(MainMenu(player), 7);
    EXPECT_EQ(g_currentSlot, 2);
}

// Opens the quit box from Exit and closes it with the lower choice, then checks the box's state
// after a click beside it. Next the pop-up is closed through its window-system ticket, and the
// menu should mark the box closed and bring back its hot spots, Credits among them. Exit then
// opens it again, and the upper choice quits.
TEST_F(MainMenuTest, TheQuitBoxReturnsAndSurvivesBeingEndedByTheWindowSystem) {
    bool openAfterExit = false, openAfterBeside = false, openAfterEnded = true, openAgain = false;
    bool creditsAfterEnded = false;
    MenuScript script;
    script.Wait(10).Click(kExitX, kExitY).Wait(10, [&] { openAfterExit = g_mainMenu.quitOpen && gwsPopupMenu(); });
    script.Click(400, kQuitLowerY).Wait(10);
    // While the box is up the hot spots are gone: a click beside it changes nothing.
    script.Key(1).Wait(10).Click(700, 100).Wait(10, [&] { openAfterBeside = g_mainMenu.quitOpen && gwsPopupMenu(); });
    // The window system ends the pop-up on its own: the menu is drawn again, nothing is freed twice.
    script.Do([] { gwsClosePopup(gwsPopupTicket()); }).Wait(20, [&] {
        openAfterEnded = g_mainMenu.quitOpen;
        creditsAfterEnded = MainMenuHotSpots[9].used && std::strcmp(MainMenuHotSpots[9].label, "Credits") == 0;
    });
    script.Click(kExitX, kExitY).Wait(10, [&] { openAgain = g_mainMenu.quitOpen && gwsPopupMenu(); });
    script.Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    EXPECT_TRUE(openAfterExit);
    EXPECT_TRUE(openAfterBeside);
    EXPECT_FALSE(openAfterEnded);
    EXPECT_TRUE(creditsAfterEnded);
    EXPECT_TRUE(openAgain);
    // When the menu returns, no pop-up is left standing.
    EXPECT_EQ(gwsPopupMenu(), nullptr);
}

// Starts with game item3 at 2 and an arena choice of 5 with team 3. Setup, Down and Enter open
// Config Settings, where three Downs and a Right wrap Mouse Sens. from Low to High. After
// quitting, game items 0 to 6 all read 0. The arena choice of 5, past the two arenas, falls back
// to grid00, and the team keeps 3.
TEST_F(MainMenuTest, SetupStoresTheGameListAndTheArenaChoiceFallsBack) {
    g_arenaCount = 2;
    std::strcpy(g_arenaList[0].grid, "grid00");
    std::strcpy(g_arenaList[1].grid, "grid01");
    dir->Write("user.dat", "[game]\nitem3=2\n[arena]\nitem1=5\nitem2=3\n");
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    MenuScript script;
    script.Click(kSetupX, kSetupY).Wait(10);
    script.Key(80).Key(28).Wait(10, [&] { ExpectGolden("setup"); });  // Config Settings
    script.Key(80).Key(80).Key(80).Key(77);   // Mouse Sens.: Low wraps to High
    script.Key(1).Wait(10).Key(1).Wait(10);   // back, and out of the dialog
    script.Key(1).Wait(20).Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    // After the wrap, High is stored as 0.
    EXPECT_EQ(g_menuSettings.mouseSensitivity, 0);
    for (int n = 0; n < 7; ++n) {
        char key[8], v[8];
        std::snprintf(key, sizeof key, "item%d", n);
        // A return of 1 shows the key was found, so each item was written, item3's old 2 included.
        EXPECT_EQ(GetConfigString("user.dat", "game", key, v, sizeof v, "", 0), 1) << key;
        EXPECT_STREQ(v, "0") << key;
    }
    EXPECT_STREQ(g_singleUserLevel, "grid00") << "choice 5 of two arenas";
    EXPECT_EQ(g_singleUserTeam, 3);
}

// Setting the music off stops it; "Return" closes the dialog and the menu goes on.
TEST_F(MainMenuTest, MusicOffStopsTheMusicAndReturnClosesSetup) {
    g_musicEnabled = 2;
    int musicAfterList = -1;
    MenuScript script;
    script.Click(kSetupX, kSetupY).Wait(10);
    script.Key(80).Key(28).Wait(10);                     // Config Settings
    script.Key(80).Key(80).Key(80).Key(80).Key(77);      // Music ON becomes Music OFF
    script.Key(1).Wait(10, [&] { musicAfterList = g_musicEnabled; });  // back to the configure list
    script.Key(28).Wait(20);                             // Enter on "Return"
    script.Key(1).Wait(20).Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    EXPECT_EQ(g_menuSettings.music, 1);
    EXPECT_EQ(musicAfterList, 1) << "off as soon as the list closes";
    // TearDown does not restore g_musicEnabled, so it is reset here.
    g_musicEnabled = 0;
}

// Counts the figure's draws and animations 10 and 30 frames after Setup opens, and 30 frames after
// Config Settings opens. Each 20-frame span must add more than five, so the figure keeps moving
// under the lists.
TEST_F(MainMenuTest, TheFigureStaysOnItsStageWhileASetupListIsOpen) {
    // Frames of the preview drawn while each list is up: the configure list, then Config Settings.
    size_t drawn[3] = {}, animated[3] = {};
    const auto count = [&](int n) {
        drawn[n] = present->Named("DrawMenuFigureScene").size();
        animated[n] = present->Named("AnimateMenuFigure").size();
    };
    MenuScript script;
    script.Click(kSetupX, kSetupY).Wait(10, [&] { count(0); }).Wait(20, [&] { count(1); });
    script.Key(80).Key(28).Wait(10).Wait(20, [&] { count(2); });
    script.Key(1).Wait(10).Key(1).Wait(10);
    script.Key(1).Wait(20).Click(400, kQuitUpperY);
    EXPECT_EQ(MainMenu(player), -1);
    EXPECT_GT(drawn[1], drawn[0] + 5);
    EXPECT_GT(animated[1], animated[0] + 5);
    EXPECT_GT(drawn[2], drawn[1] + 5);
}

// ---- The account dialog ---------------------------------------------------------------------------

class AccountDialogTest : public MainMenuTest {
protected:
    // A stream connection makes MainMenu open the account dialog before the menu.
    void SetUp() override {
        MainMenuTest::SetUp();
        ConnectionType = CONNECTION_STREAM;
    }
};

// Types "mira" into the offered account field and "pw" into the password field, then connects, and
// MainMenu returns 3. Memory holds the nibble-swapped form, while user.dat holds each character
// raised by one: "mira" becomes "njsb" and "pw" becomes "qx".
TEST_F(AccountDialogTest, EmptyFieldsAreOfferedAndConnectStoresThem) {
    MenuScript script;
    script.Wait(10).Type("mira").Wait(5, [&] { ExpectGolden("dialog"); }).Key(28).Wait(10).Type("pw").Key(28).Wait(10).Key(28);
    EXPECT_EQ(MainMenu(player), 3);
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.account), "mira");
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.password), "pw");
    char v[32];
    GetConfigWholeString("user.dat", "main", "account", v, sizeof v, "");
    EXPECT_STREQ(v, "njsb");
    GetConfigWholeString("user.dat", "main", "password", v, sizeof v, "");
    EXPECT_STREQ(v, "qx");
    GetConfigString("user.dat", "main", "saveinfo", v, sizeof v, "", 0);
    EXPECT_STREQ(v, "1");
}

// The dialog stands over the menu's picture, never over what the screen before it left (a
// Tavern given up, its console box).
TEST_F(AccountDialogTest, TheDialogStandsOverTheMenusPicture) {
    PcxImage main;
    ASSERT_EQ(LoadScreenArt(main, "main.pcx"), 0);
    std::fill(g_screen.backBuffer, g_screen.backBuffer + kScreenWidth * kScreenHeight, uint16_t{0x1234});
    std::vector<uint16_t> above, want(main.Pixels16(), main.Pixels16() + 415 * kScreenWidth);
    MenuScript script;
    script.Wait(10, [&] { above.assign(g_screen.backBuffer, g_screen.backBuffer + 415 * kScreenWidth); });
    script.Key(1).Wait(10).Key(1).Wait(10).Key(1);  // out of the two offered fields, then cancel
    EXPECT_EQ(MainMenu(player), -4);
    EXPECT_TRUE(above == want) << "the rows above the dialog are the menu's";
    main.FreePcx();
}

// Stores the account "njsb", read as "mira", with an empty password and saveinfo 0. Escape leaves
// the typing and Enter tries to connect, which should show a refusal over rows 220 to 260 and hold
// the dialog for at least 3000 ms. A last Escape then cancels.
TEST_F(AccountDialogTest, AnEmptyPasswordIsRefusedForThreeSecondsThenCancel) {
    dir->Write("user.dat", "[main]\naccount=njsb\npassword=\nsaveinfo=0\n");
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    uint64_t before = 0;
    // The rows the notice's box covers (y 220 to 260), before, during and after it.
    const auto rows = [] {
        return std::vector<uint16_t>(g_screen.backBuffer + 220 * kScreenWidth,
                                     g_screen.backBuffer + 260 * kScreenWidth);
    };
    std::vector<uint16_t> under[2];
    MenuScript script;
    // The empty password is offered: Escape leaves the typing, Enter asks to connect.
    script.Wait(10).Key(1).Wait(10, [&] {
        before = GetTickCount();
        under[0] = rows();
    });
    script.Key(28).Wait(10, [&] { under[1] = rows(); });
    script.Wait(10).Key(1);
    EXPECT_EQ(MainMenu(player), -4);
    // Without the notice the rest of the script takes some 150 ms.
    EXPECT_GE(GetTickCount() - before, 3000u);
    EXPECT_FALSE(under[1] == under[0]) << "the notice is shown";
    EXPECT_TRUE(rows() == under[0]) << "and gone after its three seconds";
    // saveinfo off: the stored account stays, saveinfo is written.
    EXPECT_NE(dir->Read("user.dat").find("account=njsb\npassword=\nsaveinfo=0\n"), std::string::npos);
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.account), "mira");
}

// The dialog's rows (it stands at 240,415, 320 x 145) while it waits with both fields filled.
std::vector<uint16_t> DialogWithPassword(TempDir& dir, const std::string& password) {
    std::string stored = password;
    for (char& c : stored)
        ++c;
    dir.Write("user.dat", "[main]\naccount=njsb\npassword=" + stored + "\nsaveinfo=1\n");
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    ReadStoredAccount();
    std::vector<uint16_t> rows;
    MenuScript script;
    script.Wait(10, [&] {
        rows.assign(g_screen.backBuffer + 415 * kScreenWidth, g_screen.backBuffer + 560 * kScreenWidth);
    });
    script.Key(1);
    EXPECT_EQ(AccountDialog(), -2);
    return rows;
}

// A 31-character password draws the same rows as a 30-character one, but a 29-character one
// differs, so the star count is capped at 30.
TEST_F(AccountDialogTest, AtMostThirtyStarsStandForThePassword) {
    const std::vector<uint16_t> thirty = DialogWithPassword(*dir, std::string(30, 'p'));
    EXPECT_EQ(DialogWithPassword(*dir, std::string(31, 'p')), thirty);
    EXPECT_NE(DialogWithPassword(*dir, std::string(29, 'p')), thirty);
}

// Stored values longer than the typed line (98 characters) or than a read (100) are kept whole
// when the player leaves them as they were.
TEST_F(AccountDialogTest, LongStoredValuesStayWholeUnlessEdited) {
    const std::string account(99, 'a'), password(100, 'p'), longer(150, 'q');
    const std::string storedAccount(99, 'b'), storedPassword(100, 'q'), storedLonger(150, 'r');
    const std::string file = "[main]\naccount=" + storedAccount + "\npassword=" + storedPassword + "\nsaveinfo=1\n";
    dir->Write("user.dat", file);
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    ReadStoredAccount();
    EXPECT_EQ(SwapOddNibblesCopy(g_login.account), account);
    EXPECT_EQ(SwapOddNibblesCopy(g_login.password), password);
    // Into each field and out again with Enter, then connect.
    MenuScript script;
    script.Click(424, 440).Wait(10).Key(28).Wait(10).Click(424, 472).Wait(10).Key(28).Wait(10).Key(28);
    EXPECT_EQ(AccountDialog(), 7);
    EXPECT_EQ(SwapOddNibblesCopy(g_login.account), account);
    EXPECT_EQ(SwapOddNibblesCopy(g_login.password), password);
    EXPECT_EQ(dir->Read("user.dat"), file);

    // A value past what a read takes is not written back cut.
    dir->Write("user.dat", "[main]\naccount=njsb\npassword=" + storedLonger + "\nsaveinfo=1\n");
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    ReadStoredAccount();
    EXPECT_EQ(SwapOddNibblesCopy(g_login.password), longer.substr(0, 100));
    WriteStoredAccount();
    EXPECT_EQ(dir->Read("user.dat"), "[main]\naccount=njsb\npassword=" + storedLonger + "\nsaveinfo=1\n");

    // An edited field is written: the account typed anew, one letter taken from the password.
    MenuScript edit;
    // The typed line is emptied so that "mira" replaces the account. The password field loads 98
    // of the 100 read characters, and one Backspace (14) leaves 97. Those 97 are written, each
    // raised by one.
    edit.Click(424, 440).Wait(10).Do([] { g_typedLine.length = 0; g_typedLine.text[0] = 0; });
    edit.Type("mira").Key(28).Wait(10).Click(424, 472).Wait(10).Key(14).Key(28).Wait(10).Key(28);
    EXPECT_EQ(AccountDialog(), 7);
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.account), "mira");
    EXPECT_EQ(SwapOddNibblesCopy(g_login.password), longer.substr(0, 97));
    EXPECT_EQ(dir->Read("user.dat"), "[main]\naccount=njsb\npassword=" + storedLonger.substr(0, 97) + "\nsaveinfo=1\n");
}

}  // namespace

namespace {

// With saveInfo 0 only the saveinfo line changes. With 1, the account is written raised by one, so
// "new:one" becomes "ofx;pof" (':' becomes ';').
TEST_F(MainMenuTest, StoredAccountIsWrittenOnlyWithSaveinfo) {
    dir->Write("user.dat", "[main]\naccount=pme\npassword=tfdsfu\nsaveinfo=1\n");
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    ReadStoredAccount();
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.account), "old");
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.password), "secret");
    // The plain text is swapped into the in-memory form, as the lobby demo's Hold does.
    std::strcpy(g_login.account, "new:one");
    SwapOddNibbles(g_login.account);
    g_mainMenu.saveInfo = 0;
    WriteStoredAccount();
    EXPECT_EQ(dir->Read("user.dat"), "[main]\naccount=pme\npassword=tfdsfu\nsaveinfo=0\n");
    g_mainMenu.saveInfo = 1;
    WriteStoredAccount();
    EXPECT_EQ(dir->Read("user.dat"), "[main]\naccount=ofx;pof\npassword=tfdsfu\nsaveinfo=1\n");
    ReadStoredAccount();
    EXPECT_STREQ(SwapOddNibblesCopy(g_login.account), "new:one");
}

}  // namespace

namespace {

// Slot 0 comes from a 250-byte service record: name, profession, level and model. Slot 1 is still
// being fetched, and slots 2 and 3 are empty. After statue 0 gives Play online (id 5), every
// request is marked empty, and the menu should end with 7 on slot 0 with a blank figure.
TEST_F(MainMenuTest, OnlineSlotsComeFromTheServiceAndAnEmptyAccountCreates) {
    g_playMode = 2;
    g_linkState = 2;
    uint8_t record[250] = {};
    std::memcpy(record, "Thorn", 5);
    record[68] = 3;    // copy byte 72: Healer
    record[69] = 9;    // level
    record[72] = 203;  // model
    StoreServiceCopy(0, record, sizeof record);
    SlotRequestState[0] = 2;
    SlotRequestState[1] = 1;  // still being fetched
    SlotRequestState[2] = SlotRequestState[3] = 0;
    std::string name, second, fetched = "x", empty;
    bool fetchedUsed = true;
    int playId = -1;
    MenuScript script;
    script.Wait(20, [&] {
        name = MainMenuHotSpots[2].label;
        second = MainMenuHotSpots[2].label2;
        fetchedUsed = MainMenuHotSpots[3].used;
        empty = MainMenuHotSpots[4].label;
    });
    script.Click(kStatueX[0], kStatueY[0]).Wait(10, [&] { playId = MainMenuHotSpots[1].used ? MainMenuHotSpots[1].id : -1; });
    // The service answers that the account has no characters at all.
    script.Do([] { SlotRequestState[0] = SlotRequestState[1] = 0; });
    // This is set after the script is built but before the run, and the run should still end on
    // slot 0.
    g_currentSlot = 2;
    EXPECT_EQ(MainMenu(player), 7);
    EXPECT_EQ(name, "Thorn");
    EXPECT_EQ(second, "9th Healer");
    EXPECT_FALSE(fetchedUsed) << "no statue while the slot is fetched";
    EXPECT_EQ(empty, "New Character");
    EXPECT_EQ(playId, 5) << "Play online";
    EXPECT_EQ(g_currentSlot, 0);
    EXPECT_EQ(g_playMode, 2);
    EXPECT_EQ(Figures().back(), "CreateMenuFigure(0, 0, 0, 2)");
    // Restores the offline link state that SetUp expects.
    g_linkState = 1;
}

// Calls PressStatue without a menu loop. A slot being fetched gets neither Play nor Character, and
// 7, outside 0 to 3, selects slot 0. RemoveAllMenuButtons clears the hot spots that no MainMenu
// run would remove.
TEST_F(MainMenuTest, ASlotBeingFetchedOffersNoCharacterButton) {
    g_playMode = 2;
    SlotRequestState[0] = 2;
    SlotRequestState[1] = 1;
    PressStatue(1);
    EXPECT_FALSE(MainMenuHotSpots[6].used);
    EXPECT_FALSE(MainMenuHotSpots[1].used);
    EXPECT_EQ(g_currentSlot, 1);
    PressStatue(7);  // outside 0..3: slot 0
    EXPECT_EQ(g_currentSlot, 0);
    RemoveAllMenuButtons();
}

}  // namespace

namespace {

// Inactivity state 1 writes a three-line notice to the chat buffer, and state 2 ends the menu with
// -4.
TEST_F(MainMenuTest, InactivityShowsItsNoticeThenEndsTheMenu) {
    std::vector<std::string> lines;
    MenuScript script;
    script.Wait(10, [] { g_inactivityState = 1; }).Wait(10, [&] {
        // The read stops at whichever is smaller, the lines held or the buffer's capacity.
        for (int n = 0; n < ChatBuffer.count && n < kChatLines; ++n)
            lines.push_back(ChatBuffer.lines[n].text);
    });
    script.Do([] { g_inactivityState = 2; });
    EXPECT_EQ(MainMenu(player), -4);
    EXPECT_EQ(lines, (std::vector<std::string>{"You have been inactive for 15 minutes.", "",
                                               "Press any key to continue."}));
}

// Copies the notice's 460 by 130 box 30 frames after it appears and compares it with DrawChatBox
// drawn alone after the menu. Between 10 and 30 frames the figure must not animate, yet more than
// five scene frames must still be drawn.
TEST_F(MainMenuTest, TheInactivityNoticeStaysAboveTheStatuesAndTheFigure) {
    // The notice's box (170, 450, 460 x 130) covers the lower statues and the figure stage, which
    // every frame draws again.
    WriteCharacters();
    const auto box = [] {
        std::vector<uint16_t> pixels;
        for (int y = 450; y < 580; ++y)
            for (int x = 170; x < 630; ++x)
                pixels.push_back(g_screen.backBuffer[y * kScreenWidth + x]);
        return pixels;
    };
    std::vector<uint16_t> shown;
    size_t animated[2] = {}, frames[2] = {};
    const auto count = [&](int n) {
        animated[n] = present->Named("AnimateMenuFigure").size();
        frames[n] = present->Named("DrawMenuFigureScene").size();
    };
    MenuScript script;
    script.Wait(10, [] { g_inactivityState = 1; }).Wait(10, [&] { count(0); }).Wait(20, [&] {
        count(1);
        shown = box();
    });
    script.Do([] { g_inactivityState = 2; });
    EXPECT_EQ(MainMenu(player), -4);
    DrawChatBox();
    EXPECT_TRUE(shown == box()) << "the box as drawn alone";
    EXPECT_EQ(animated[1], animated[0]) << "no figure while the notice is up";
    EXPECT_GT(frames[1], frames[0] + 5) << "frames still shown";
}

// A Setup list left open does not hold the menu past the inactivity timeout.
TEST_F(MainMenuTest, InactivityClosesAnOpenSetupList) {
    MenuScript script;
    script.Click(kSetupX, kSetupY).Wait(10);
    script.Key(80).Key(28).Wait(10);  // Config Settings open
    bool stillRunning = false;
    script.Do([] { g_inactivityState = 2; }).Wait(200, [&] { stillRunning = true; });
    EXPECT_EQ(MainMenu(player), -4);
    EXPECT_FALSE(stillRunning);
}

}  // namespace
