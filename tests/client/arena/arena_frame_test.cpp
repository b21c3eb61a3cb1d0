/*
 * Checks the per-frame arena machinery. AnimateImages steps texture entries through their frames,
 * turns a phase, flickers them by a percentage or copies a second image into a target. SpawnClone
 * and CloneTrigger bring each generator's clone out one at a time, and the trigger also opens a
 * framed view window onto it. RunArenaSimulation advances bolts, moving objects and rising thin
 * walls in one step. All of this works on shared global tables such as g_textures, g_level,
 * WorldObjectTable and g_views, so the fixture clears them around each test.
 */
#include <vector>

#include "client/arena/arena_frame.h"
#include "client/arena/monster_think.h"
#include "client/arena/spell.h"
#include "client/arena/world_effects.h"
#include "client/core/game_values.h"
#include "client/level/level_textures.h"
#include "client/screens/view_windows.h"
#include "tests/client/arena/arena_fixture.h"

namespace {

// Resets animated images, remembered clones and world effects both before and after each test, so
// state one test leaves in the globals never reaches the next. Teardown also empties the texture
// table and frees any spells a test made.
class ArenaFrame : public ArenaFixture {
protected:
    ArenaFrame() {
        ResetAnimatedImages();
        ForgetClones();
        ClearWorldEffects();
    }
    ~ArenaFrame() override {
        ClearTextureTable();
        ResetAnimatedImages();
        ForgetClones();
        ClearWorldEffects();
        FreeSpells();
    }
};

TEST_F(ArenaFrame, AnimatedTexturesStepOrTurnTheirPhase) {
    // Each image's bytes hold its own index, so a pointer into one shows which frame was chosen.
    g_textures.images.resize(3);
    for (int i = 0; i < 3; ++i)
        g_textures.images[i].pixels.assign(4, static_cast<uint8_t>(i));
    TextureEntry& walk = g_textures.entries[5];
    walk.timer = 100;
    walk.numframes = 3;
    walk.frames[0] = 0;
    walk.frames[1] = 1;
    walk.frames[2] = 2;
    TextureEntry& glow = g_textures.entries[6];
    glow.timer = 200;
    glow.numframes = 1;
    TextureEntry& empty = g_textures.entries[7];
    empty.timer = 100;
    empty.numframes = 0;
    g_textures.entries[8].numframes = 3;  // no frame time: still

    // Running times after each step are 60, 100, 110, 260 and 370 ms. Entry 5 is still on frame 0
    // at 100 ms and on frame 1 at 110, then moves to frame 2 and wraps to 0. Entry 6 is a single
    // frame of 200 ms and reports its place in the period scaled to 256: 60 x 256 / 200 = 76, 100
    // gives 128 and 110 gives 140. 260 wraps to 60 and gives 76; 370 wraps to 170 and gives 217.
    const struct {
        int ms, frame, phase;
    } steps[] = {{60, 0, 76}, {40, 0, 128}, {10, 1, 140}, {150, 2, 76}, {110, 0, 217}};
    for (const auto& s : steps) {
        AnimateImages(s.ms);
        EXPECT_EQ(GetAnimatedImage(5).frame, s.frame) << s.ms;
        EXPECT_EQ(GetAnimatedImage(6).phase, s.phase) << s.ms;
        // The first-pixel pointer is written only when the frame changes. The first two steps keep
        // frame 0 and leave it null; the 110 ms step wraps back to frame 0 and points it at image
        // 0.
        EXPECT_EQ(g_textures.firstPixels[5], s.frame || s.ms == 110 ? g_textures.images[s.frame].pixels.data()
                                                                      : nullptr)
            << s.ms;
    }
    EXPECT_EQ(GetAnimatedImage(7).frame, 0);
    EXPECT_EQ(GetAnimatedImage(7).accumulator, 0) << "no frames, nothing to turn";
    EXPECT_EQ(GetAnimatedImage(8).accumulator, 0);
}

// SpawnClone returns the generator's index when it brings the clone out. It returns -1 while that
// clone's object is still live, for an index out of range, or for a generator of kind 0. Killing
// the clone lets the generator spawn again, into a new object slot.
TEST_F(ArenaFrame, AClonesMonsterComesOnceUntilItIsGone) {
    Generator& g = g_level.monsterGens[2];
    g.active = 1;
    g.kind = 3;
    g.maximum = 5;
    g.x = 640;
    g.y = 640;
    EXPECT_EQ(SpawnClone(2), 2);
    const int slot = g.object;
    ASSERT_GT(slot, 0);
    EXPECT_EQ(WorldObjectTable[slot].generator, 2);
    EXPECT_EQ(IsCloneLive(2), 1);
    EXPECT_EQ(SpawnClone(2), -1) << "still out";
    KillObject(slot);
    EXPECT_EQ(IsCloneLive(2), 0);
    EXPECT_EQ(SpawnClone(2), 2);
    EXPECT_NE(g.object, slot);
    for (int bad : {-1, 7})
        EXPECT_EQ(SpawnClone(bad), -1) << bad;
    // Slot 0, given a copy of generator 2, spawns like any other, so 0 is not a reserved index.
    g_level.monsterGens[0] = g;
    EXPECT_EQ(SpawnClone(0), 0) << "the first clone is a clone too";
    g_level.monsterGens[4].kind = 0;
    EXPECT_EQ(SpawnClone(4), -1) << "a generator of no monster";

    // The clone trigger spawns through it.
    ClearWorldObjects();
    ForgetClones();
    CloneTrigger trigger;
    trigger.which_clone = 2;
    trigger.On();
    EXPECT_EQ(IsCloneLive(2), 1);
}

// A clone trigger that spawns its clone opens the first of the seven view windows not open for
// it: a framed window looks out of the clone, view 0 opened again is the player's own. A clone
// not spawned opens nothing, and with all seven open the clone comes without a window.
TEST_F(ArenaFrame, ACloneTriggerOpensTheFirstClosedViewWindowForItsClone) {
    // Marks a case that opens no view: every view keeps its state and the current view stays 6.
    constexpr int kNone = -1;
    // 0x5F has views 0 to 4 and 6 open, so 5 is the first closed. 0x20 has view 0 closed, so view
    // 0 reopens as the player's own view, without a frame.
    const struct {
        const char* what;
        unsigned open;  // bit n: view n open
        int clone;
        bool alreadyOut;
        int opened;
    } cases[] = {
        {"the main view open", 0x01, 2, false, 1},
        {"views 0 to 2 open", 0x07, 2, false, 3},
        {"view 5 open", 0x20, 2, false, 0},
        {"six open", 0x5F, 3, false, 5},
        {"all seven open", 0x7F, 2, false, kNone},
        {"the clone still out", 0x01, 2, true, kNone},
        {"no such clone", 0x01, 7, false, kNone},
        {"a generator of no monster", 0x01, 4, false, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearWorldObjects();
        ForgetClones();
        // Generators 2 and 3 can spawn, each at its own place. Generator 4 has kind 0 and never
        // spawns.
        for (int n : {2, 3, 4}) {
            Generator& g = g_level.monsterGens[n];
            g = Generator{};
            g.active = 1;
            g.kind = n == 4 ? 0 : 3;
            g.maximum = 5;
            g.x = g.y = 640 + 64 * n;
        }
        // Brings the clone out first, so the trigger meets a clone that is already live.
        if (c.alreadyOut) {
            ASSERT_EQ(SpawnClone(c.clone), c.clone);
        }
        CloseViewWindows();
        for (int n = 0; n < kViewCount; ++n) {
            g_views[n] = ViewRecord{};
            g_views[n].active = (c.open >> n) & 1;
            g_views[n].x = 20 * n;
            g_views[n].y = 10 * n;
        }
        // No case opens view 6, so a 6 afterwards shows nothing was opened. A window that does
        // open becomes the current view.
        g_currentView = 6;

        CloneTrigger trigger;
        trigger.which_clone = c.clone;
        trigger.On();
        // Clones 2 and 3 are live afterwards in every case. Index 7 is refused and generator 4 has
        // nothing to spawn.
        EXPECT_EQ(IsCloneLive(c.clone), c.clone >= 0 && c.clone <= 3) << "the clone comes with or without a window";
        for (int n = 0; n < kViewCount; ++n) {
            const bool open = c.opened == kNone ? (c.open >> n) & 1 : n == c.opened;
            EXPECT_EQ(g_views[n].active, open ? 1 : 0) << "view " << n;
        }
        EXPECT_EQ(g_currentView, c.opened == kNone ? 6 : c.opened);
        // Frame buttons go only to a window above view 0: the close button is placed at the view's
        // x + 145, and the move button is marked used.
        const bool framed = c.opened > 0;
        EXPECT_EQ(g_frameButtonWindows[FRAME_CLOSE] != nullptr, framed);
        EXPECT_EQ(g_frameButtons[FRAME_MOVE].used, framed ? 1 : 0);
        if (framed) {
            const ViewRecord& v = g_views[c.opened];
            EXPECT_EQ(v.mode, 5) << "looking out of the clone";
            EXPECT_EQ(v.object, g_level.monsterGens[c.clone].object);
            EXPECT_EQ(g_frameButtons[FRAME_CLOSE].left, v.x + 145);
            EXPECT_EQ(g_frameButtons[FRAME_CLOSE].view, c.opened);
        }
        EXPECT_EQ(g_views[0].mode, 0) << "the main view stays the player's";
    }
    // Closes whatever the last case opened, releasing its frame button windows.
    CloseViewWindows();
}

// Runs one 100 ms step with a cast bolt, an object at speed 100 and a spell wall rising towards
// height 110, and checks that all three advanced by the same elapsed time.
TEST_F(ArenaFrame, OneStepMovesBoltsObjectsAndThinsTogether) {
    SetGameValue(115, 6);
    CSpellBolt& b = MakeSpell<CSpellBolt>(6, SPELL_BOLT);
    b.range = 400;
    b.max_timer = 1000;
    b.object_spacing = 40;
    b.imagenum = 3;
    ASSERT_EQ(b.Cast(player), 1);
    const int mover = Live(OBJ_MOVING, 3000, 3000);
    WorldObjectTable[mover].speed = 100;
    // Positions are 16.16 fixed point: the whole part, 3000, sits above bit 16.
    WorldObjectTable[mover].pos_x = 3000 << 16;
    WorldObjectTable[mover].pos_y = 3000 << 16;
    const int wall = MakeThin(3500, 3500, 3600, 3500, THIN_SPELL, 10);
    ThinTable[wall].target_height = 110;
    RunArenaSimulation(player, 100, 1000);
    EXPECT_EQ(WorldEffectTable[0].time, 100);
    int segments = 0;
    for (int s = 1; s < WorldObjectHighWater; ++s)
        segments += WorldObjectTable[s].active == 1 && WorldObjectTable[s].kind == 6;
    EXPECT_EQ(segments, 1) << "one period of 100 ms";
    // Speed 100 over 100 ms moves the object 10 along y.
    EXPECT_EQ(WorldObjectTable[mover].y, 3010) << "100 units a second";
    EXPECT_EQ(ThinTable[wall].height, 21) << "a tenth of the way up";
}

}  // namespace

namespace {

TEST_F(ArenaFrame, AFlickeringTextureFlipsBetweenItsFirstTwoFramesByItsPercentage) {
    g_textures.images.resize(3);
    for (int i = 0; i < 3; ++i)
        g_textures.images[i].pixels.assign(4, static_cast<uint8_t>(i));
    for (int n : {5, 6, 7}) {
        TextureEntry& e = g_textures.entries[n];
        e.timer = 10;
        e.numframes = 3;
        for (int f = 0; f < 3; ++f)
            e.frames[f] = f;
    }
    // Each entry has three 10 ms frames, so every 11 ms call advances it one step. Flip 25 keeps
    // entry 5 on its first two frames, about one step in four on frame 1. Flip 100 holds entry 6
    // on frame 1, and flip 0 lets entry 7 cycle. Indices -1 and 250 are out of range.
    SetImageFlip(5, 25);
    SetImageFlip(6, 100);
    SetImageFlip(7, 0);
    SetImageFlip(-1, 50);   // ignored
    SetImageFlip(250, 50);
    int ones = 0, stays = 0, leaves = 0, last = 0, steps = 0;
    for (int i = 0; i < 4000; ++i) {
        AnimateImages(11);
        const int f = GetAnimatedImage(5).frame;
        ASSERT_TRUE(f == 0 || f == 1) << "never frame 2";
        ASSERT_EQ(g_textures.firstPixels[5], g_textures.images[f].pixels.data());
        ones += f;
        // Each step picks frame 1 one time in four whatever came before, so steps staying on frame
        // 1 should number a third of those leaving it.
        if (last == 1)
            (f == 1 ? stays : leaves) += 1;
        last = f;
        ++steps;
        EXPECT_EQ(GetAnimatedImage(6).frame, 1) << "100%: always the second frame";
    }
    // About a quarter of the steps land on frame 1, whichever frame they left.
    EXPECT_NEAR(ones, steps / 4, steps / 20);
    EXPECT_NEAR(stays * 3, leaves, leaves / 5);
    // Entry 7 moves one frame per call, so 4000 calls leave it on 4000 % 3 = 1.
    EXPECT_EQ(GetAnimatedImage(7).frame, 4000 % 3) << "no percentage: every frame in turn";
    // A percentage over 100 is stored as 100.
    SetImageFlip(5, 400);
    EXPECT_EQ(GetAnimatedImage(5).flip, 100);
}

// SetSecondImage ties entry 9 to a pixel pointer and a target. Each AnimateImages call writes the
// pointer into the target; a null pointer stops the writes, and ResetAnimatedImages drops the tie.
TEST_F(ArenaFrame, ASecondImageIsPutIntoItsTargetEveryFrame) {
    const uint8_t pixels[4] = {};
    const uint8_t* target = nullptr;
    g_textures.entries[9].timer = 100;
    g_textures.entries[9].numframes = 1;
    SetSecondImage(9, pixels, &target);
    AnimateImages(10);
    EXPECT_EQ(target, pixels);
    target = nullptr;
    AnimateImages(10);
    EXPECT_EQ(target, pixels) << "again the next frame";
    SetSecondImage(9, nullptr, &target);
    target = nullptr;
    AnimateImages(10);
    EXPECT_EQ(target, nullptr);
    SetSecondImage(9, pixels, &target);
    ResetAnimatedImages();
    AnimateImages(10);
    EXPECT_EQ(target, nullptr) << "entry forgets second images";
}

}  // namespace
