/*
 * Gives the screen demos a shared start and end. It covers the options they parse, a start that
 * brings up the window system, scripted input, the installation, the game window, DirectDraw,
 * colour tables, window system and fonts, the tables the game loads before any arena, timed
 * back-buffer screenshots and a display shutdown. StartDemoScreen enters the installation
 * directory, and the relative names read later by LoadArenaTables resolve against it. Shot state
 * lives in the caller's vector, while everything else lives in the globals the called code sets
 * and StopDemoDisplay takes down.
 */
#include "tests/client/screens/demo_screen.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "client/arena/spell.h"
#include "client/driver/message_pump.h"
#include "client/present/arena_present.h"
#include "client/present/camera_set.h"
#include "client/present/engine_files.h"
#include "client/screens/color_tables.h"
#include "client/screens/fonts.h"
#include "client/screens/gws_core.h"
#include "client/screens/input.h"
#include "client/screens/key_bindings.h"
#include "client/screens/screen_surface.h"
#include "engine/core/sg_file.h"
#include "engine/render/sg_dd_environment.h"
#include "engine/render/sg_dd_image.h"
#include "platform/fs/fs.h"
#include "platform/win/platform.h"
#include "tests/support/ddraw_device.h"

bool TakeDemoShots(std::vector<DemoShot>& shots, uint32_t elapsed) {
    bool ok = true;
    for (DemoShot& s : shots) {
        // A shot is skipped once taken or while not yet due. A shot with ms 0 is due on the first
        // call, and several shots falling due together are all written in the same call.
        if (s.taken || elapsed < s.ms)
            continue;
        // Marked taken before the write, so a failed write is not retried on every later call; the
        // failure shows only in the returned false.
        s.taken = true;
        if (ddtest::WritePng(s.path, ddtest::Capture(g_backSurface4)))
            std::printf("screen written to %s\n", s.path.c_str());
        else
            ok = false;
    }
    return ok;
}

void AddDemoOptions(CommandLine& line, DemoOptions& options) {
    line.Text("--install", "DIR", &options.install, "the installation (default the build's sample)");
    line.Text("--script", "FILE", &options.script, "scripted input, in the GAME_INPUT format");
    line.Text("--screenshot", "FILE.png", &options.screenshot, "writes the picture at the end");
    line.Flag("--headless", &options.headless, "without a window");
}

void AddDemoShots(CommandLine& line, std::vector<DemoShot>& shots) {
    line.Option(
        "--shot", "MS FILE.png", 2,
        [&shots](char** v) {
            int ms = 0;
            // Accepts 0 through INT_MAX and rejects the option otherwise, so the cast below never
            // sees a negative value.
            if (!CommandLine::ReadNumber(v[0], 0, INT_MAX, &ms))
                return false;
            // The lambda holds shots by reference, so the vector must outlive the parsing of the
            // command line.
            shots.push_back({static_cast<uint32_t>(ms), v[1]});
            return true;
        },
        "writes the back buffer MS milliseconds after the start (repeatable)");
}

bool StartDemoScreen(bool headless, const std::string& script, const std::string& install) {
    // The backend is chosen before any window exists, and the clock and script are set up before
    // the game window is made.
    platform::InitWindowing(headless ? platform::Backend::Headless : platform::Backend::Auto);
    // GAME_CLOCK=virtual, as the game reads it: a scripted run then repeats on a loaded machine.
    platform::UseClockFromEnvironment();
    // Read before entering the installation, so a relative name means what it says.
    if (!script.empty() && !platform::LoadInputScript(script)) {
        std::fprintf(stderr, "cannot read %s\n", script.c_str());
        return false;
    }
    // Every later relative name (color.dat, main.dat, fonts) is read from here, so entering the
    // installation must precede them.
    if (!platform::ChangeDirectory(install)) {
        std::fprintf(stderr, "cannot enter %s\n", install.c_str());
        return false;
    }
    InstallArenaPresent();
    g_mainWindow = ddtest::MakeGameWindow(800, 600, MainWndProc);
    ShowWindow(g_mainWindow, SW_SHOW);
    g_screen.LoadScreenLayout();
    if (!g_screen.InitDirectDraw())
        return false;
    init_lightsource("color.dat", g_channelBits);
    gwsInit("main.dat");
    if (!LoadFonts("main.dat", "fonts")) {
        std::fprintf(stderr, "the fonts cannot be loaded\n");
        return false;
    }
    return true;
}

void LoadArenaTables() {
    // As the game at start: the figure textures are named "figures\f1body1r.bmp" and so on.
    present::InstallGameFileOpener();
    LoadKeyBindings();
    InitMouseInput();
    LoadModelTemplates("sgfs", 0);
    LoadModelTemplates("figures", 200);
    LoadFigureTextures();
    LoadSpellData(0);
}

void StopDemoDisplay() {
    gwsShutdown();
    FreeFigureResources();
    ReleaseScreenSurfaces();
    present::ReleaseRendererSurfaces();
    present::DestroySceneAndRenderer();
    // Replaces the camera set with a default-constructed one, so no camera outlives the scene and
    // renderer destroyed above.
    present::Cameras() = present::CameraSet{};
    ReleaseDDEnvironment();
    // Clears the global palette and the file opener that LoadArenaTables installed, so a later
    // start begins without either.
    SgDDImage::SetGlobalPalette(nullptr);
    SgSetFileOpener(nullptr);
}
