/*
 * Runs one arena game in three calls that PlayGame makes in order. BeginArenaGame sets up the
 * level, team and placement, online through the service's enter exchange or offline from the Setup
 * choices, then loads art and music and builds the first view. RunArenaFrame advances one frame:
 * it takes the clock delta, reads input, updates the tint, runs the 250 ms effects tick, network
 * timers and simulation, presents the frame, writes statistics and runs the end tests.
 * EndArenaGame takes the game down, adds the time played and picks the next screen. g_arenaLoop is
 * reset on each entry, g_arenaMemory lasts across games, and g_view owns the PlayerView that
 * g_playerView aliases from entry to exit.
 */
#include "client/driver/arena_loop.h"

#include <cstring>
#include <memory>

#include "client/arena/arena_frame.h"
#include "client/arena/game_input.h"
#include "client/arena/local_player.h"
#include "client/arena/object_effects.h"
#include "client/arena/player_control.h"
#include "client/arena/player_controls.h"
#include "client/arena/player_effects.h"
#include "client/arena/player_start.h"
#include "client/arena/player_status.h"
#include "client/arena/player_view.h"
#include "client/core/error_log.h"
#include "client/core/game_clock.h"
#include "client/core/game_values.h"
#include "client/core/numeric.h"
#include "client/core/screen_files.h"
#include "client/core/screen_state.h"
#include "client/core/sound.h"
#include "client/driver/arena_helpers.h"
#include "client/driver/display_helpers.h"
#include "client/driver/exit_message.h"
#include "client/driver/game_main.h"
#include "client/driver/game_settings.h"
#include "client/driver/message_pump.h"
#include "client/driver/quit_dialog.h"
#include "client/driver/screen_loops.h"
#include "client/driver/view_setup.h"
#include "client/level/level_loader.h"
#include "client/net/client_tables.h"
#include "client/net/net_dispatch.h"
#include "client/net/net_handshake.h"
#include "client/net/net_players.h"
#include "client/present/present_services.h"
#include "client/screens/character_file.h"
#include "client/screens/character_state.h"
#include "client/screens/chat_buffer.h"
#include "client/screens/chat_input.h"
#include "client/screens/hud_text.h"
#include "client/screens/input.h"
#include "client/screens/main_menu.h"
#include "client/screens/overhead_map.h"
#include "client/screens/score_screen.h"
#include "client/screens/screen_art.h"
#include "client/screens/screen_surface.h"
#include "client/screens/view_windows.h"

// Reset to defaults at the start of every BeginArenaGame, so its countdowns and counters restart
// each game; g_arenaMemory below is never reset in this file.
ArenaLoopState g_arenaLoop;
ArenaMemory g_arenaMemory;

namespace {

constexpr int kEntryColour = 222;
constexpr int kArenaScreen = 1;

// Owns the view; EndArenaGame nulls the g_playerView alias before resetting this, so the alias
// never outlives the object.
std::unique_ptr<PlayerView> g_view;

// Play mode 2 picks the online entry, the network steps each frame and the after-match screen on
// exit.
bool Online() { return g_playMode == 2; }

void Say(const char* text) { PrintMessage(MSG_SYSTEM, text, kEntryColour, 0); }
void Debug(const char* text) {
    if (g_debugLevel > 0)
        Say(text);
}

void ClearWholeScreen() {
    g_screen.FillRect16(0, 0, kScreenWidth, kScreenHeight, 0);
    g_screen.QueueDirtyRect(0, 0, kScreenWidth, kScreenHeight, 1);
}

// The arena's own music in place of the menus' while music plays.
void SwapMusic(bool toArena) {
    // Both the sound state and the music setting must be 2; otherwise music is left alone on entry
    // and on exit alike.
    if (g_soundState != 2 || g_musicEnabled != 2)
        return;
    StopMusic();
    for (int track = 1; track <= 3; ++track)
        toArena ? UnloadMusic(track) : LoadMusic(track);
    toArena ? LoadMusic(4) : UnloadMusic(4);
    if (toArena)
        PlayMusic(4, 0);
}

// The online half of the entry up to the level: the team, the first enter, the level and where the
// player stands in this match. A level that cannot be loaded ends the program, as offline.
void EnterOnline(LocalPlayer& player, int entryPort) {
    const ArenaEntry& arena = ArenaTable[g_arenaLoop.arena];
    ChooseTeam(g_arenaLoop.arena);
    SendPlayerEnter(&player, entryPort + 100);
    WaitForEnterReply(&player);
    ClearWholeScreen();
    g_screen.PresentScreen();
    // The buffer is one byte longer than text1 and zero-filled, so LoadGrid gets a terminated name
    // even when text1 fills its whole array.
    char level[sizeof arena.text1 + 1] = {};
    std::memcpy(level, arena.text1, sizeof arena.text1);
    if (LoadGrid(level) != 1)
        ExitWithMessage("Bad Grid Load");
    // After the enter reply, game value 4 holds the team; a team different from the last entry
    // restarts the seconds played.
    if (GetGameValue(4) != g_arenaMemory.team) {
        g_arenaMemory.team = GetGameValue(4);
        g_arenaMemory.secondsPlayed = 0;
    }
    // A new match instance resets the player and the counters and places him with last argument 0;
    // re-entering the same instance keeps his state, revives him, zeroes the view's speeds and
    // places him with 1.
    if (arena.match.instance != g_arenaMemory.instance) {
        ResetPlayerState(player);
        PlacePlayerAtStart(player, GetGameValue(4), 0);
        g_arenaMemory.matchCounter = 0;
        g_arenaMemory.secondsPlayed = 0;
        g_arenaMemory.instance = arena.match.instance;
        if (player.dead)
            OnLocalPlayerDeath(player, 0);
    } else {
        player.dead = 0;
        if (g_playerView)
            g_playerView->speed = g_playerView->strafe_speed = g_playerView->z_speed = 0;
        PlacePlayerAtStart(player, GetGameValue(4), 1);
    }
    ResetMatchScores(player);
}

// The offline half: the team chosen under Setup, its level and its start.
void EnterOffline(LocalPlayer& player) {
    // The team goes into game value 4 first because PlacePlayerAtStart below reads it from there.
    SetGameValue(4, g_singleUserTeam);
    if (LoadGrid(g_singleUserLevel) != 1)
        ExitWithMessage("Bad Grid Load");
    ResetPlayerState(player);
    g_arenaMemory.matchCounter = 0;
    g_arenaMemory.instance = 0;
    PlacePlayerAtStart(player, GetGameValue(4), 0);
    SetGameValue(107, GetMaxHitPoints());
    player.dead = 0;
    SetGameValue(118, -1);
}

void StartFrames(LocalPlayer& player) {
    ErrorLogWrite("Putting Initial Stats.\n");
    DrawPlayerPanel();
    Debug("Game Started.");
    UpdateOwnPlayerObject(player);
    // View 0 gets its rect, point and tables before it is marked active.
    SetViewRect(0, g_viewRect.left, g_viewRect.top, g_viewRect.right, g_viewRect.bottom, g_viewRect.distance);
    g_views[0].mode = 0;
    SetViewPoint(0, g_playerView->x, g_playerView->y, g_playerView->z, player.pitch, g_playerView->facing);
    BuildViewTables(0, 1);
    g_views[0].active = 1;
    ErrorLogWrite("Performing First Raycast.\n");
    ErrorLogWrite("First Raycast Complete.\n");
    Debug("Maze Drawn.");

    SetKeyInputMode(0);
    ResetKeyStates();
    PumpMessages();
    if (Online())
        DrainSocket();
    LoadQuitDialogArt();
    SetHudListMode(player, 4);
    HudListIndex = HudSpellIndex = 0;
    LastCellSound = LastCellCode = 0;
    // A dead entrant readies slot 0 and has game value 107 set to 0; EnterOffline had set it to
    // GetMaxHitPoints().
    if (player.dead) {
        ReadySpellSlot(player, 0);
        SetGameValue(107, 0);
    } else {
        CycleReadiedSpell(player, 0);
    }

    g_screen.FillRect16(0, 0, kScreenWidth, kScreenHeight, 0);
    // Taken only here, so a refused entry, which never reaches StartFrames, has no entry time for
    // EndArenaGame to use.
    g_arenaLoop.entryClock = ReadGameClock();
    // Makes the first frame's delta the time since this point rather than since clock zero.
    g_arenaLoop.previousClock = g_arenaLoop.entryClock;
    if (Online())
        std::memset(SavedPlayerTable, 0, sizeof SavedPlayerTable);
    SetCursorMode(0);
    CreateOwnPlayerObject(player, 3);
    if (g_linkState == 2)
        SendInitPlayer(&player);
    BeginArrivalView(player);

    ClearWholeScreen();
    SetPanelRedrawFlag(-1, 1);
    g_lostLink = 0;
    g_arenaLoop.running = 1;
    g_arenaLoop.tintFlag = -1;
}

// The damage tint of the frame (ms of it gone).
void UpdateTint(int ms) {
    // TintTime 0 means no tint. Each frame subtracts its ms; for example, 30 left and a 40 ms
    // frame gives -10, which is clamped to 0 and hides the tint.
    if (TintTime == 0)
        return;
    TintTime -= ms;
    if (TintTime > 0) {
        SetScreenTint(255, 64, 64, 0, DamageTintStrength(TintTime));
        ShowScreenTint(1);
        g_arenaLoop.tintFlag = -1;
    } else {
        TintTime = 0;
        ShowScreenTint(0);
    }
}

void ReadControls(LocalPlayer& player, PlayerControl& control) {
    // Timer E is read in RunArenaFrame right after this returns, as that frame's input cycles.
    StartCycleTimerE();
    // In key input mode 1, keys go to the chat line: the control starts empty with yaw and pitch
    // -1 before HandleGameInput sees it.
    if (GetKeyInputMode() == 1) {
        DoChatInput(&player);
        control = PlayerControl{};
        control.yaw = control.pitch = -1;
        HandleGameInput(player, control, 4);
        SetPanelRedrawFlag(kChatPanel, 1);
    } else {
        ReadPlayerControls(4, &control, &player);
        HandleGameInput(player, control, 4);
    }
}

void OnlineStep(LocalPlayer& player, int ms) {
    if (g_linkState != 2)
        return;
    BlockRead();
    DatagramRead();
    // Each countdown fires once it drops below zero and then reloads: state is sent if changed
    // every 500 ms, and the stale check and vitals run every 5000 ms.
    g_arenaLoop.stateCountdown -= ms;
    if (g_arenaLoop.stateCountdown < 0) {
        g_arenaLoop.stateCountdown = 500;
        SendPlayerStateIfChanged(&player);
    }
    g_arenaLoop.vitalsCountdown -= ms;
    if (g_arenaLoop.vitalsCountdown < 0) {
        g_arenaLoop.vitalsCountdown = 5000;
        CheckStalePlayer();
        SendPlayerVitals();
    }
}

// 1 when one of the end tests holds. Escape opens the quit dialog; without its pictures it
// leaves at once, so the arena can always be left.
bool Ended(const PlayerControl& control) {
    bool end = false;
    // The index is checked before ArenaTable is read.
    if (Online() && g_arenaLoop.arena >= 0 && ArenaTable[g_arenaLoop.arena].match.state == 1) {
        if (g_debugLevel == 2)
            PrintMessage(MSG_SYSTEM, "ARENA_STATE_DONE received.", 44, 0);
        end = true;
    }
    // Once end is true, the || short-circuits and skips TakeQuitDialogResult. An escape of 2 ends
    // at once, while 1 opens the dialog.
    end = end || g_lostLink != 0 || g_inactivityState != 0 || g_matchEndFlag != 0 || control.escape == 2;
    end = end || TakeQuitDialogResult() == 1;
    if (control.escape == 1 && !ShowQuitDialog())
        end = true;
    return end;
}

void WaitForEscape() {
    PlayerControl control{};
    // Keeps reading menu keys until any nonzero escape value arrives.
    while (!control.escape) {
        BlockRead();
        ReadMenuKeys(4, &control);
    }
}

}  // namespace

int BeginArenaGame(LocalPlayer& player, int entryPort) {
    g_arenaLoop = ArenaLoopState{};
    const int arena = CurrentArena;
    // Online only: the arena must lie in 1..kArenaTableSize-1 and must not have id 0xFFFF.
    // Returning -1 here comes before anything is made, so PlayGame returns 0 without calling
    // EndArenaGame.
    if (Online() && (arena < 1 || arena >= kArenaTableSize || ArenaTable[arena].id == 0xFFFF)) {
        ErrorLogWrite("Invalid Arena #%d in PlayGame!\n", arena);
        return -1;
    }
    g_screenState = kArenaScreen;
    g_view = std::make_unique<PlayerView>();
    g_playerView = g_view.get();
    g_localPlayer = &player;

    g_screen.ClearNoticeLines();
    g_arenaLoop.arena = arena;
    AllocViewBuffers();
    ShowMouseCursor();

    if (Online())
        EnterOnline(player, entryPort);
    else
        EnterOffline(player);

    ClearPlayerEffects(player);
    LoadViewportSettings();
    DrawAutomap();
    ResetColumnClips();
    SwapMusic(true);

    ClearChatBuffer();
    LoadTeamBackground();
    LoadCharacterFile(player, g_currentSlot);
    LoadMapMarkerArt();
    LoadPortraitArt();
    g_screen.LoadScreenPicture(g_screenFiles.gameBack);
    g_screen.SnapshotBackBuffer();
    ResetObjectGlow();
    // A player who enters dead keeps the death his entry began: its timer brings the ghost's view.
    const int32_t deathTimer = player.dead ? g_actionState.death_timer : 0;
    ClearActionState();
    g_actionState.death_timer = deathTimer;

    // Offline always succeeds. Online, the service's entry decides, and a lost team shrine starts
    // the player dead.
    int ok = 1;
    if (Online()) {
        ok = EnterArenaGame(&player, entryPort);
        if (ok && TeamShrineLost())
            OnLocalPlayerDeath(player, 0);
    }
    // Skips StartFrames; PlayGame runs no frames, and EndArenaGame reports the refusal.
    if (!ok) {
        g_arenaLoop.entryFailed = 1;
        return 0;
    }
    StartFrames(player);
    return 1;
}

int RunArenaFrame(LocalPlayer& player) {
    ArenaLoopState& s = g_arenaLoop;
    // Cleared each frame, so Ended sees only a match end raised during this frame.
    g_matchEndFlag = 0;
    s.previousFrameCycles = ElapsedFrameCycleTimer();
    StartFrameCycleTimer();
    const uint32_t clock = ReadGameClock();
    // Unsigned subtraction gives the right delta across a clock wrap. For example, clocks 830 then
    // 1000 give a delta of 170 tenths of a ms, so ms is 17, with any remainder dropped.
    s.frameDelta = static_cast<int32_t>(clock - s.previousClock);
    s.previousClock = clock;
    FrameDelta = s.frameDelta;
    const int ms = s.frameDelta / 10;
    FrameClock = BlockRead() * 10;

    PlayerControl control{};
    ReadControls(player, control);
    const uint32_t inputCycles = ElapsedCycleTimerE();

    SgxUpdateFrame();
    UpdateTint(ms);

    // Frame ms build up to at least 250 and are then handed over whole, for example fifteen 17 ms
    // frames give 255, before restarting at 0.
    s.effectsMs += ms;
    if (s.effectsMs >= 250) {
        UpdatePlayerEffects(player, s.effectsMs);
        DrawStatusLine(player, s.effectsMs);
        DrawTargetLine();
        UpdateSpellTarget(s.effectsMs);
        s.effectsMs = 0;
    }

    OnlineStep(player, ms);
    RunArenaSimulation(player, ms, s.frameDelta);

    // About once a second, frameRate takes the frames counted and panel 2 is flagged for a redraw.
    s.rateCountdown -= ms;
    if (s.rateCountdown < 0) {
        s.rateCountdown = 1000;
        s.frameRate = s.frameCounter;
        SetPanelRedrawFlag(2, 1);
        s.frameCounter = 1;
    }

    StartCycleTimerA();
    g_screen.PresentGameView(0, 0, kScreenWidth, kScreenHeight, s.frameDelta, s.tintFlag);
    const uint32_t presentCycles = ElapsedCycleTimerA();
    // Six zeros would switch frame.txt on or off instead of writing a line.
    FrameCycleSums& sums = g_frameCycleSums;
    if (s.previousFrameCycles | presentCycles | sums.b | sums.c | sums.d | inputCycles)
        WriteFrameStats(static_cast<int>(s.previousFrameCycles), static_cast<int>(presentCycles),
                        static_cast<int>(sums.b), static_cast<int>(sums.c), static_cast<int>(sums.d),
                        static_cast<int>(inputCycles));
    // Cleared so the next frame's sums hold only that frame.
    sums = FrameCycleSums{};

    if (Ended(control))
        s.running = 0;
    ++s.frameCounter;
    return s.running;
}

int EndArenaGame(LocalPlayer& player) {
    // The player's own object is removed first, while the level it lives in is still loaded.
    if (player.own_object)
        RemovePlayerObject(player);
    if (g_lostLink)
        ShowExitMessage(2);
    if (g_arenaLoop.entryFailed) {
        SendPlayerExit(&player, 0);
        Say("You cannot enter this arena at this time.");
        Say("Hit ESCAPE to return");
        DrawChatBuffer(0);
        g_screen.PresentScreen();
        WaitForEscape();
    }
    // The clock counts 0.1 ms. An entry the service refused played no time: its entry time was
    // never taken.
    if (!g_arenaLoop.entryFailed)
        g_arenaMemory.secondsPlayed += static_cast<int32_t>((ReadGameClock() - g_arenaLoop.entryClock) / 10000);

    ClearClickRegions(0);
    FreeQuitDialog();
    SetCursorMode(1);
    if (Online()) {
        // StartFrames zeroed this table online, so an id of 0 in slot 0 means it was not yet
        // filled; the current player table is copied in.
        if (SavedPlayerTable[0].id == 0)
            std::memcpy(SavedPlayerTable, PlayerTable, sizeof SavedPlayerTable);
        SendPlayerExit(&player, 0);
    }

    HideMouseCursor();
    g_screen.FreeSnapshot();
    FreeGameSessionArt();
    FreePortraitArt();
    AllocViewBuffers();
    CloseViewWindows();
    SettleMatchPoints();
    // The player leaves standing, whatever pose the match ended in.
    player.eye_height = player.normal_eye_height;

    // Ambient slots 0..19 are stopped before all other playing sounds.
    for (int slot = 0; slot < 20; ++slot)
        StopAmbientSound(slot);
    StopPlayingSounds(-1);
    SwapMusic(false);

    ClearTextInput();
    if (IsChatLogging())
        CloseChatLog();
    SetWorldFog(0, 0, 0, 0, 0);
    FreeLevel();
    // The alias is cleared before the view it points to is freed.
    g_playerView = nullptr;
    g_view.reset();
    g_arenaLoop.running = 0;
    // Offline, a lost link or inactivity returns 0 for the main menu; an online game that ended
    // normally returns 5.
    const bool toMenu = !Online() || g_lostLink != 0 || g_inactivityState != 0;
    return toMenu ? 0 : 5;
}

int PlayGame(LocalPlayer* player, int entryPort) {
    if (!player)
        return 0;
    const int entered = BeginArenaGame(*player, entryPort);
    if (entered < 0)
        return 0;
    // Frames run only when BeginArenaGame returned 1; a refused entry (0) goes straight to
    // EndArenaGame.
    while (entered == 1 && RunArenaFrame(*player)) {
    }
    return EndArenaGame(*player);
}
