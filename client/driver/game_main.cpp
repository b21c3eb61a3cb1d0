/*
 * Runs the client from start to finish. StartUp loads the configuration, sound, fonts, art,
 * spells, arenas and lookup tables, and resets the local player. RunStateLoop then switches
 * between the main menu and the numbered screens the menu picks, and ShutDown frees everything
 * again. RunScreen maps one screen code to its screen function, and that function's return value
 * is the next code; RunScreens chains these codes until one of zero or less hands control back to
 * the menu. The screens and network code share g_screenState, g_linkState and g_playMode, and
 * these decide which steps run.
 */
#include "client/driver/game_main.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "client/arena/local_player.h"
#include "client/arena/monster.h"
#include "client/arena/player_effects.h"
#include "client/arena/player_view.h"
#include "client/arena/spell.h"
#include "client/core/config_file.h"
#include "client/core/error_log.h"
#include "client/core/game_clock.h"
#include "client/core/game_values.h"
#include "client/core/numeric.h"
#include "client/core/screen_files.h"
#include "client/core/screen_state.h"
#include "client/core/sound.h"
#include "client/core/version.h"
#include "client/driver/arena_helpers.h"
#include "client/driver/arena_loop.h"
#include "client/driver/display_helpers.h"
#include "client/driver/exit_message.h"
#include "client/driver/game_settings.h"
#include "client/driver/link_timers.h"
#include "client/driver/message_pump.h"
#include "client/driver/screen_loops.h"
#include "client/driver/view_setup.h"
#include "client/level/level_textures.h"
#include "client/net/client_tables.h"
#include "client/net/net_handshake.h"
#include "client/net/net_lobby.h"
#include "client/net/socket_layer.h"
#include "client/net/socket_settings.h"
#include "client/present/present_services.h"
#include "client/screens/character_screen.h"
#include "client/screens/character_state.h"
#include "client/screens/chat_buffer.h"
#include "client/screens/chat_commands.h"
#include "client/screens/color_tables.h"
#include "client/screens/fonts.h"
#include "client/screens/input.h"
#include "client/screens/key_bindings.h"
#include "client/screens/main_menu.h"
#include "client/screens/screen_art.h"
#include "client/screens/screen_surface.h"
#include "client/screens/view_windows.h"
#include "common/text.h"
#include "platform/fs/fs.h"
#include "platform/win/platform.h"

// Set from the sound key of main.dat's [drivers] section through SoundDriverFor; it stays 1 until
// StartUp reads that key.
int32_t g_soundDriver = 1;
// Read from arena.dat's numgrids key, and the call passes 1 as its default.
int32_t g_arenaGridCount = 1;

namespace {

// ShutDown sets this state first; it is below every code RunScreen handles.
constexpr int kShutdownState = -4;
// The state while the main menu runs. RunScreen returns it so that RunScreens' loop, which runs
// only while the state is positive, ends and the menu comes back.
constexpr int kMenuState = -1;

// Logs the line, then ends the process with the code as its exit status, so it never returns.
void Fatal(const char* line, int code) {
    ErrorLogWrite("%s", line);
    ExitProcess(static_cast<UINT>(code));
}

// Code 3: a connection, retried over the stream once when main.dat asked for "both".
bool Connect(LocalPlayer& player) {
    // The first attempt uses whatever ConnectionType is configured.
    if (ConnectToService(player, 1)) {
        g_playMode = g_linkState;
        return true;
    }
    if (ConnectionType == CONNECTION_DATAGRAM && !g_connected && ConnectionBothFlag) {
        // The stream socket connects to the stream port: it takes the port in use for the retry.
        const int port = SocketPortInUse, streamPort = SocketStreamPort;
        // For example, with SocketPortInUse 5000 and SocketStreamPort 6000, the retry uses 5001
        // for both; if it fails, they go back to 5000 and 6000.
        SocketPortInUse = port + 1;
        SocketStreamPort = SocketPortInUse;
        ConnectionType = CONNECTION_STREAM;
        if (ConnectToService(player, 1)) {
            g_playMode = g_linkState;
            return true;
        }
        // A failed retry restores the datagram settings, so the next attempt starts from the same
        // configuration.
        SocketPortInUse = port;
        SocketStreamPort = streamPort;
        ConnectionType = CONNECTION_DATAGRAM;
    }
    // g_playMode follows g_linkState even on failure. ConnectToService leaves the link state at 1
    // after a failed attempt, so play continues offline.
    g_playMode = g_linkState;
    return false;
}

// RunScreen code 3 sets this. After the screens run, RunStateLoop returns when it is set, which
// ends the program.
bool g_connectFailed = false;

}  // namespace

// Only the first character counts, case-insensitively: "none" gives 0, "direct" gives 2, and
// anything else gives 1, including the default "miles" and an empty string. The value must not be
// null.
int SoundDriverFor(const char* value) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(value[0])));
    return c == 'n' ? 0 : c == 'd' ? 2 : 1;
}

void ResetPlayerState(LocalPlayer& player) {
    if (PlayerView* view = g_playerView) {
        // Positions become 16.16 fixed point: x = 3 gives 3 << 16 = 196608.
        view->pos_x = view->x << 16;
        view->pos_y = view->y << 16;
        view->speed = view->strafe_speed = view->z_speed = view->turn_speed = 0;
    }
    // Zeroing first means nothing of an earlier, longer name stays behind the new text in the
    // buffer.
    std::memset(g_currentCharacter.name, 0, sizeof g_currentCharacter.name);
    CopyText(g_currentCharacter.name, "noname");
    SwapOddNibbles(g_currentCharacter.name);
    player.mode = 0;
    // The body the movement measures against: standing and crawling eye, the walk's bob.
    player.eye_height = player.normal_eye_height = 48;
    player.crawl_eye_height = 24;
    player.bob_height = 38;
    player.turning = player.moving = player.strafe_bits = 0;
    player.min_pitch = -80;
    player.max_pitch = 80;
    SetGameValue(0, 15);
    SetGameValue(115, 0);
    SetGameValue(116, 0);
    SetGameValue(107, 10000);
    SetGameValue(108, 10000);
    // Value 0 was just set to 15, so this gives (15 + 2) * 200 = 3400, and value 110 copies it.
    SetGameValue(109, (GetGameValue(0) + 2) * 200);
    SetGameValue(110, GetGameValue(109));
    SetGameValue(111, 10000);
    SetGameValue(112, 10000);
    // The remaining values are cleared, along with the match counters and every active effect
    // below.
    for (int n : {1, 105, 106, 132, 133})
        SetGameValue(n, 0);
    for (int n = 121; n <= 130; ++n)
        SetGameValue(n, 0);
    player.deaths = player.kills = player.raises = player.biases = 0;
    ClearPlayerEffects(player);
}

void StartUp(const char* commandLine) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    ResetGameValues();
    // The object is allocated only once and then reset by assignment, so it keeps the same address
    // afterwards.
    if (!g_localPlayer)
        g_localPlayer = new LocalPlayer{};
    *g_localPlayer = LocalPlayer{};
    g_currentCharacter = CurrentCharacter{};
    std::srand(ReadGameClock());
    OpenErrorLog();
    ErrorLogWrite("Version Loaded: %d.%d%d\n", kClientVersion[1], kClientVersion[2], kClientVersion[3]);
    AllocNameTag("First", 255);
    // Nothing else can load without main.dat, so the message box shows and the process exits with
    // status 0.
    if (!platform::GameFileExists("main.dat")) {
        MessageBox(g_mainWindow,
                   "Could not find Quorrin component files\nCheck to make sure you are running the\ngame from the "
                   "installation directory.",
                   "Initialization Erro", MB_OK);
        ExitProcess(0);
    }
    LoadUserSettings();
    ParseCommandLine(commandLine);
    char driver[32];
    // When the key is missing, the default "miles" applies, which gives driver 1.
    GetConfigString("main.dat", "drivers", "sound", driver, sizeof driver, "miles", 0);
    g_soundDriver = SoundDriverFor(driver);
    InitSoundSystem("sounds.dat", "sounds");
    ErrorLogWrite("Sounds Loaded.\n");
    for (int track = 1; track <= 3; ++track)
        LoadMusic(track);
    // Track 1 plays through the company screens, which run before the fonts are loaded.
    PlayMusic(1, 1);
    ShowCompanyScreens();
    ErrorLogWrite("Initial Variables Loaded.\n");
    // The fonts must load before ShowLogoScreen draws its version text; failure ends the process
    // with status -1.
    if (!LoadFonts("main.dat", "fonts"))
        Fatal("Fonts unsuccessfully initialized.\n", -1);
    ErrorLogWrite("Fonts Loaded.\n");
    // The screens play their own music only while this is 2.
    g_musicEnabled = 2;
    PlayMusic(1, 1);
    ShowLogoScreen();
    if (!LoadImageDefs("images/image.dat", "images"))
        ErrorLogWrite("Error loading objectmaps...\n");
    LoadModelTemplates("sgfs", 0);
    LoadModelTemplates("figures", 200);
    LoadFigureTextures();
    LoadMonsterDefs();
    LoadKeyBindings();
    LoadIgnoreList();
    // Which spells load depends on the account's privilege level; failure ends the process with
    // status 0.
    if (!LoadSpellData(g_login.privilegeLevel))
        Fatal("Spell Data Load Failed!\n", 0);
    ErrorLogWrite("Spells Loaded.\n");
    // The arena played offline until the menu chooses another.
    if (!GetConfigString("arena.dat", "arena00", "grid", g_singleUserLevel, 50, nullptr, 0)) {
        // Without the offline arena's grid, the process logs the missing key and exits with status
        // -1.
        ErrorLogWrite("No entry for griddir in file: %s\n", "arena.dat");
        ExitProcess(static_cast<UINT>(-1));
    }
    GetConfigInt("arena.dat", "arenadefs", "numgrids", &g_arenaGridCount, 1, 0);
    LoadArenaList("arena.dat");
    LoadConstants();
    LoadTileArt();
    InitHandOverlay(g_handOverlay);
    LoadHandOverlays(g_handOverlay);
    ErrorLogWrite("Tiles and Overlays Loaded.\n");
    ResetPlayerState(*g_localPlayer);
    SetGameValue(4, 0);
    g_playMode = g_linkState;
    LoadScreenFiles();
    LoadViewportSettings();
    BuildReciprocalTables();
    BuildTrigTables();
    // Without its light tables nothing can be drawn: the error is logged, the program ends.
    if (init_lightsource("color.dat", g_channelBits) != 0)
        ExitWithMessage(nullptr);
    BuildShadeTables();
    ErrorLogWrite("Light Tables Loaded.\n");
    SetGameValue(4, 0);
    ResetPlayerState(*g_localPlayer);
    PumpMessages();
    ClearPlayerTable();
    ResetArenaList();
    // -1 marks every character slot as not yet requested; RunStateLoop requests those slots after
    // each service entry.
    for (int32_t& s : SlotRequestState)
        s = -1;
    // This picks up the last slot played from user.dat; -1 when the key is missing.
    GetConfigInt("user.dat", "main", "last_slot", &g_currentSlot, -1, 0);
    g_screenState = kMenuState;
}

// Returns the next screen code: a positive code runs that screen next, while 0 or kMenuState
// return to the menu. Codes 2 and 11 are stored first, so PlayChat knows which of the two lobby
// states it is in.
int RunScreen(int code) {
    LocalPlayer& player = *g_localPlayer;
    switch (code) {
        case 1: return PlayGame(&player, g_entryPort);
        case 2:
        case 11:
            g_screenState = code;
            return PlayChat(player);
        case 3:
            // A failed connection is recorded here; RunStateLoop ends the program once the screens
            // return.
            g_connectFailed = !Connect(player);
            return kMenuState;
        case 4: Disconnect(); return kMenuState;
        case 5: return ShowMatchSummary(player);
        case 6: ConfigureKeyboard(); return kMenuState;
        case 7:
            // Online, character creation runs inside a service entry. The exit is sent even when
            // the enter reply failed and creation was skipped.
            if (g_linkState == 2) {
                SendPlayerEnter(&player, 0);
                if (WaitForEnterReply(&player))
                    CharacterCreation(player, -1);
                SendPlayerExit(&player, 0);
            } else {
                CharacterCreation(player, -1);
            }
            return kMenuState;
        case 8: ShowCredits(player); return kMenuState;
        case 9: ShowSmallMap(player); return kMenuState;
        case 12: ShowHelp(player); return kMenuState;
        case 13: return ShowHighScores(player);
        default:
            // No screen for this code (10, or above 13): back to the menu.
            return 0;
    }
}

// Runs screens until a code of zero or less, so the value returned is never positive. Sounds stop
// after each screen whenever g_soundState is 2.
int RunScreens(int state) {
    while (state > 0) {
        state = RunScreen(state);
        if (g_soundState == 2)
            StopAllSounds();
        // A player who left a silent service during an entry goes back to the menu.
        if (g_lostLink || g_inactivityState || (g_playMode == 2 && g_linkState != 2))
            state = 0;
    }
    return state;
}

// Each pass pumps messages and clears the player table. Online, it then enters the service and
// requests characters before showing the menu, and sends the exit afterwards so every enter is
// paired. A negative menu result ends the loop, 0 shows the menu again, and a positive one runs
// that chain of screens.
void RunStateLoop() {
    LocalPlayer& player = *g_localPlayer;
    // Cleared once, so only a connection failed during this run ends it.
    g_connectFailed = false;
    for (;;) {
        PumpMessages();
        ClearPlayerTable();
        ShowMouseCursor();
        if (g_linkState == 2) {
            SendPlayerEnter(&player, 0);
            if (!WaitForEnterReply(&player)) {
                // Escape left the service: the menu offers the login again.
                if (g_linkState != 2)
                    continue;
                // Staying connected while the entry reply failed ends the program after the error
                // screen.
                ShowExitMessage(1);
                return;
            }
            // With g_currentSlot 2, slot 2 is requested on every pass; the other slots are
            // requested only while their state is still -1.
            for (int slot = 0; slot < kCharacterSlots; ++slot)
                if (slot == g_currentSlot || SlotRequestState[slot] == -1)
                    RequestCharacter(slot);
        }
        PlayMusic(1, 1);
        g_screenState = kMenuState;
        int state = MainMenu(player);
        if (g_linkState == 2)
            SendPlayerExit(&player, 0);
        if (state < 0)
            return;
        if (state == 0)
            continue;
        HideMouseCursor();
        RunScreens(state);
        if (g_connectFailed)
            return;
    }
}

// Frees resources roughly in the reverse order StartUp loaded them. The timers are killed by id,
// including 13 and 14.
void ShutDown() {
    g_screenState = kShutdownState;
    HideMouseCursor();
    ClipCursor(nullptr);
    if (IsChatLogging())
        CloseChatLog();
    PumpMessages();
    for (UINT_PTR timer : {UINT_PTR(kLinkTimer), UINT_PTR(kInactivityTimer), UINT_PTR(kWaitTimer),
                           UINT_PTR(kKeepAliveTimer), UINT_PTR(13), UINT_PTR(14)})
        KillTimer(platform::MainWindow(), timer);
    StopPlayingSounds(-1);
    StopMusic();
    FreeTileArt();
    FreeFonts();
    FreeSpells();
    FreeTextureImages();
    g_screen.FreeSlots();
    FreeHandOverlay(g_handOverlay);
    FreeLevel();
    PumpMessages();
    if (g_connected) {
        // The disconnect goes out, and a second passes with messages pumped before the sockets
        // close; the link state then returns to 1.
        SendDisconnect();
        PumpMessages();
        Sleep(1000);
        CloseConnectionSockets();
        PumpMessages();
        g_connected = 0;
        g_linkState = 1;
        Sleep(1000);
        PumpMessages();
    }
    ClipCursor(nullptr);
    ShutdownSoundSystem();
    // The match record lives in the player record; the current character block is static.
    delete g_localPlayer;
    g_localPlayer = nullptr;
    g_currentCharacter = CurrentCharacter{};
    g_screen.FreeSnapshot();
    // The back buffer's surfaces go before the display they belong to.
    ReleaseScreenSurfaces();
    FreeFigureResources();
    DestroySceneAndRenderer();
    ReleaseRendererSurfaces();
    CloseErrorLog();
}

// StartUp, RunStateLoop and ShutDown must run in this order. WM_CLOSE is then posted and pumped so
// the window closes. The result is always 1.
int GameMain(const char* commandLine) {
    StartUp(commandLine);
    RunStateLoop();
    ShutDown();
    PostMessage(g_mainWindow, WM_CLOSE, 0, 0);
    PumpMessages();
    return 1;
}
