// Shows the main menu (and the account dialog when --online is given) in the game's window as the
// game runs it, from an installation: the presentation, the back buffer and cursor, the
// window system, the fonts and the menu's pictures, char.bin and menu.dat.
//
// --character runs the character screen on that slot instead of the menu.
// --script feeds scripted input (the GAME_INPUT format); each --shot writes the back buffer as it
// stands ms milliseconds after the start. The menu's result is printed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/arena/local_player.h"
#include "client/arena/spell.h"
#include "client/core/screen_state.h"
#include "client/driver/message_pump.h"
#include "client/level/level_textures.h"
#include "client/net/socket_settings.h"
#include "client/present/present_services.h"
#include "client/screens/character_screen.h"
#include "client/screens/color_tables.h"
#include "client/screens/fonts.h"
#include "client/screens/gws_core.h"
#include "client/screens/input.h"
#include "client/screens/main_menu.h"
#include "client/screens/screen_surface.h"
#include "platform/fs/fs.h"
#include "platform/win/platform.h"
#include "tests/client/screens/demo_screen.h"
#include "tests/support/ddraw_device.h"

int main(int argc, char** argv) {
    std::string install = SAMPLE_INSTALL_DIR, script;
    std::vector<DemoShot> shots;
    bool headless = false, online = false;
    int characterSlot = -2;
    CommandLine line("menus_demo",
                     "[--install DIR] [--script FILE] [--shot MS FILE.png]... [--online] [--headless] [--character SLOT]",
                     "Shows the main menu (and the account dialog with --online) in the game's window.");
    line.Text("--install", "DIR", &install, "the installation (default the build's sample)");
    line.Text("--script", "FILE", &script, "scripted input, in the GAME_INPUT format");
    AddDemoShots(line, shots);
    line.Flag("--online", &online, "the account dialog first");
    line.Flag("--headless", &headless, "without a window");
    line.Number("--character", "SLOT", &characterSlot, "the character screen on that slot instead of the menu");
    if (const int end = line.Parse(argc, argv); end >= 0)
        return end;
    if (!StartDemoScreen(headless, script, install))
        return 1;
    g_screen.LoadTileImage(1, "tile0.pcx");
    LoadArenaList("arena.dat");
    LoadSpellData(0);
    InitMouseInput();
    LocalPlayer player{};
    g_localPlayer = &player;
    ConnectionType = online ? CONNECTION_STREAM : CONNECTION_SINGLE;

    const uint32_t start = GetTickCount();
    bool failed = false;
    const int source = platform::AddMessageSource([&] {
        // A script that went astray still ends: the inactivity timeout closes any screen.
        if (headless && GetTickCount() - start > 30000)
            g_inactivityState = 2;
        if (!TakeDemoShots(shots, GetTickCount() - start))
            failed = true;
    });
    const int result = characterSlot >= -1 ? CharacterCreation(player, characterSlot) : MainMenu(player);
    platform::RemoveMessageSource(source);
    std::printf("menu result %d\n", result);
    g_localPlayer = nullptr;
    gwsShutdown();
    DestroySceneAndRenderer();
    ReleaseScreenSurfaces();
    FreeFonts();
    return failed ? 1 : 0;
}
