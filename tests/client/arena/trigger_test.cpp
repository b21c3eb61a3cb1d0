/*
 * Tests for the level's triggers, driven through LevelFixture's globals. Each test follows one
 * order: trigger text is parsed by Load into a fresh trigger table, linked thins and grid planes
 * are set up, and InitTriggers puts doors and elevators at their start positions. ToggleTrigger
 * then switches a trigger and follows its chain, and UpdateDoors advances motion by the time
 * given. The numbers in the tests show that 10000 of that time moves a door or elevator by its
 * full rate. Chains that could loop forever run inside WithinSeconds, so a runaway chain ends the
 * program instead of hanging it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "client/arena/trigger.h"
#include "client/core/config_file.h"
#include "client/core/game_values.h"
#include "client/screens/notice_lines.h"
#include "client/screens/screen_surface.h"
#include "client/net/net_catalogue.h"
#include "client/net/net_rings.h"
#include "common/random.h"
#include "tests/client/arena/level_fixture.h"
#include "tests/support/sent_frames.h"

namespace {

// Runs work that a broken guard would keep looping; should it not end within the seconds, the
// test program stops with a message instead of hanging until its time limit.
template <typename Work>
void WithinSeconds(int seconds, const char* what, Work work) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The wait uses a predicate, so a spurious wake-up does not end it early. It also returns at
    // once if done was set before the watchdog first locked the mutex.
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
            std::fprintf(stderr, "%s did not end within %d s\n", what, seconds);
            std::fflush(stderr);
            // _Exit skips destructors and atexit handlers, so the program ends even while work is
            // still running on the main thread.
            std::_Exit(1);
        }
    });
    // The work runs on the calling thread, so gtest records its assertions in the running test as
    // usual.
    work();
    {
        // done is written under the same mutex the watchdog waits with; otherwise its predicate
        // could miss the change and time out after the work ended.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    ended.notify_one();
    // The watchdog's lambda captures these locals by reference, so it must be joined before they
    // go out of scope.
    watchdog.join();
}

class Triggers : public LevelFixture {
protected:
    // Each call replaces the whole trigger table: a second load starts empty, as
    // LoadingStopsAtAMissingOrUnknownType checks.
    void Load(std::string text) {
        TextStream stream(std::move(text));
        World::LoadTriggers(stream.f);
    }
    // A level thin of kind 1 linked to trigger n.
    int DoorThin(int n, int x1, int y1, int x2, int y2) {
        int slot = MakeThin(x1, y1, x2, y2, THIN_MOVED, 96, 6);
        ThinTable[slot].trigger = n;
        // For the axis-aligned thins used here, this sum is the thin's span: from (1000, 1000) to
        // (1064, 1000) it gives 64.
        ThinTable[slot].length = x2 - x1 + y2 - y1;
        return slot;
    }
    // Trigger 1 alone, a door of these keys, its thin from (1000, 1000) to (1064, 1000), set up
    // as after a level load.
    DoorTrigger* OneDoor(const std::string& keys, int* thin) {
        // The caller's keys are appended to trigger01's section, after type and enabled.
        Load("[triggerdefs]\nnumtriggers=1\n[trigger01]\ntype=door\nenabled=1\n" + keys);
        *thin = DoorThin(1, 1000, 1000, 1064, 1000);
        // InitTriggers runs after the thin is linked, so the door's start position is applied to
        // that thin.
        InitTriggers();
        // The cast depends on type=door having produced a DoorTrigger for number 1.
        return static_cast<DoorTrigger*>(GetTrigger(1));
    }
};

// The cases pin down how prefixes are read, regardless of case. "d" and "dx" give a door, while
// "de" is enough for delete. "e" gives an elevator, "en" gives enable and "end" gives endgame.
TEST_F(Triggers, TypeWordsChooseTheClassByTheirFirstLetters) {
    struct Case {
        const char* word;
        int type;
    } cases[] = {
        {"Door", TRIGGER_DOOR},         {"delete", TRIGGER_DELETE},   {"DEL", TRIGGER_DELETE},
        {"de", TRIGGER_DELETE},         {"Destroy", TRIGGER_DELETE},  {"dx", TRIGGER_DOOR},
        {"d", TRIGGER_DOOR},            {"Endgame", TRIGGER_ENDGAME}, {"END", TRIGGER_ENDGAME},
        {"enable", TRIGGER_ENABLE},     {"en", TRIGGER_ENABLE},       {"elevator", TRIGGER_ELEVATOR},
        {"e", TRIGGER_ELEVATOR},        {"null", TRIGGER_NULL},       {"Score", TRIGGER_SCORE},
        {"teleporter", TRIGGER_TELEPORTER}, {"Clone", TRIGGER_CLONE},
    };
    for (const Case& c : cases) {
        auto t = MakeTrigger(c.word);
        // ASSERT stops the test at the first word that makes nothing, naming it through the
        // streamed word.
        ASSERT_TRUE(t) << c.word;
        EXPECT_EQ(t->type, c.type) << c.word;
    }
    // A word matching no type, and the empty word, give a null pointer.
    EXPECT_FALSE(MakeTrigger("xylophone"));
    EXPECT_FALSE(MakeTrigger(""));
}

TEST_F(Triggers, LoadingStopsAtAMissingOrUnknownType) {
    Load("[triggerdefs]\nnumtriggers=4\n"
         "[trigger01]\ntype=door\nstart_angle=90\nend_angle=-90\nmax_angle_rate=45\nslide_amount=5\n"
         "on_text=" + std::string(80, 'o') + "\n"
         "[trigger02]\ntype=score\nscore_text=Well done\n"
         "[trigger03]\ntype=banana\n"
         "[trigger04]\ntype=null\n");
    auto* door = static_cast<DoorTrigger*>(GetTrigger(1));
    ASSERT_TRUE(door);
    EXPECT_EQ(door->number, 1);
    // Angles are stored with 4096 units to the circle, plus half a turn. Start 90 degrees becomes
    // (90 + 180) * 4096 / 360 = 3072, and end -90 becomes 90 degrees, which is 1024.
    EXPECT_EQ(door->start_angle, 3072);
    EXPECT_EQ(door->end_angle, 1024);
    // Before InitTriggers, the door's current angle already equals its start angle.
    EXPECT_EQ(door->angle, 3072);
    // The rate takes no half-turn offset: 45 * 4096 / 360 = 512.
    EXPECT_EQ(door->max_angle_rate, 512);
    // The 80-character on_text is kept only up to 60 characters.
    EXPECT_EQ(std::string(door->on_text).size(), 60u);
    EXPECT_STREQ(static_cast<ScoreTrigger*>(GetTrigger(2))->score_text, "Well done");
    // Trigger 3's unknown type makes no trigger, and loading ends there.
    EXPECT_FALSE(GetTrigger(3));
    EXPECT_FALSE(GetTrigger(4)) << "an unknown type stops the loading";

    Load("[triggerdefs]\nnumtriggers=500\n[trigger01]\ntype=null\n");
    EXPECT_TRUE(GetTrigger(1));
    EXPECT_FALSE(GetTrigger(2)) << "a second load starts from an empty table";
    // Number 0 and numbers past the table give no trigger, even with numtriggers=500.
    EXPECT_FALSE(GetTrigger(0));
    EXPECT_FALSE(GetTrigger(100));
    // ToggleTrigger reports 0 for a number with no trigger, whether too large or negative.
    EXPECT_EQ(ToggleTrigger(100, 1, 0), 0);
    EXPECT_EQ(ToggleTrigger(-3, 1, 0), 0);
}

// Two rings, 1 -> 2 -> 1 and 3 -> 4 -> 5 -> 3. Toggling any member must set each member once and
// then stop, rather than going round again.
TEST_F(Triggers, ChainsVisitEachTriggerOnce) {
    Load("[triggerdefs]\nnumtriggers=5\n"
         "[trigger01]\ntype=null\nenabled=1\nnext_trigger=2\n"
         "[trigger02]\ntype=null\nenabled=1\nnext_trigger=1\n"
         "[trigger03]\ntype=null\nenabled=1\nnext_trigger=4\n"
         "[trigger04]\ntype=null\nenabled=1\nnext_trigger=5\n"
         "[trigger05]\ntype=null\nenabled=1\nnext_trigger=3\n");
    WithinSeconds(10, "a chain round a ring", [] {
        EXPECT_EQ(ToggleTrigger(1, 1, 0), 1);
        EXPECT_EQ(GetTrigger(1)->state, 1);
        EXPECT_EQ(GetTrigger(2)->state, 1);
        EXPECT_EQ(ToggleTrigger(3, 1, 0), 1);  // 3 -> 4 -> 5 -> 3 ends
        EXPECT_EQ(GetTrigger(4)->state, 1);
        EXPECT_EQ(GetTrigger(5)->state, 1);
        // Starting from 4, the chain reaches 5 and then 3, and ends on coming back to 4.
        EXPECT_EQ(ToggleTrigger(4, 0, 0), 1);
        EXPECT_EQ(GetTrigger(3)->state, 0);
        EXPECT_EQ(GetTrigger(5)->state, 0);
        // ChainTrigger with a number that has no trigger returns without effect.
        ChainTrigger(150, 1, 0);  // no such trigger: nothing
    });
}

TEST_F(Triggers, DisabledTriggersOnlyShowTheirText) {
    Load("[triggerdefs]\nnumtriggers=3\n"
         "[trigger01]\ntype=null\nenabled=0\ndisabled_text=Locked.\nnext_trigger=2\n"
         "[trigger02]\ntype=null\nenabled=1\non_text=Opened.\n"
         "[trigger03]\ntype=enable\nenabled=1\nwhich=1\n");
    g_screen.ClearNoticeLines();
    // The third argument asks for the trigger's text. A disabled trigger still returns 1, but only
    // shows disabled_text and leaves its state and chain alone.
    EXPECT_EQ(ToggleTrigger(1, 1, 1), 1);
    EXPECT_EQ(GetTrigger(1)->state, 0);
    EXPECT_EQ(GetTrigger(2)->state, 0) << "a disabled trigger does not chain";
    EXPECT_STREQ(g_screen.noticeLines[0], "Locked.");
    // The enable trigger's which=1 turns on trigger 1, which can then switch and chain.
    ToggleTrigger(3, 1, 0);
    EXPECT_EQ(GetTrigger(1)->enabled, 1);
    EXPECT_EQ(ToggleTrigger(1, 1, 0), 1);
    EXPECT_EQ(GetTrigger(1)->state, 1);
    EXPECT_EQ(GetTrigger(2)->state, 1);
    EXPECT_STREQ(g_screen.noticeLines[0], "Locked.") << "without show no text";
    // Trigger 2 is already on from the chain, so it is turned off first. The on switch with show
    // set then posts on_text.
    ToggleTrigger(2, 0, 1);
    ToggleTrigger(2, 1, 1);
    EXPECT_STREQ(g_screen.noticeLines[0], "Opened.");
}

TEST_F(Triggers, ResetTimersRunOnlyOffline) {
    // texture_on and texture_off are applied to each thin whose trigger field is 1.
    Load("[triggerdefs]\nnumtriggers=1\n[trigger01]\ntype=null\nenabled=1\nreset_timer=300\ntexture_on=8\ntexture_off=7\n");
    int panel = MakeThin(100, 100, 200, 100, THIN_TEXTURED);
    ThinTable[panel].trigger = 1;
    ToggleTrigger(1, 1, 0);
    EXPECT_EQ(ThinTable[panel].texture, 8);
    // With g_linkState 2, UpdateDoors leaves reset timers alone, even after a long time.
    g_linkState = 2;
    UpdateDoors(10000);
    EXPECT_EQ(GetTrigger(1)->state, 1) << "online the service runs the timers";
    g_linkState = 1;
    // The countdown falls by a tenth of the time given: 300 - 2000 / 10 = 100, and then 100 - 1000
    // / 10 = 0. At 0 the trigger switches off and the off texture returns.
    UpdateDoors(2000);
    EXPECT_EQ(GetTrigger(1)->countdown, 100);
    UpdateDoors(1000);
    EXPECT_EQ(GetTrigger(1)->state, 0);
    EXPECT_EQ(ThinTable[panel].texture, 7);
}

TEST_F(Triggers, ASwingingDoorTurnsAtLeastOneUnitAFrameAndChainsWhenItStops) {
    Load("[triggerdefs]\nnumtriggers=2\n"
         "[trigger01]\ntype=door\nenabled=1\nstart_angle=0\nend_angle=1\nmax_angle_rate=1\n"
         "next_trigger=2\nnext_trigger_timing=1\n"
         "[trigger02]\ntype=null\nenabled=1\n");
    // A vertical thin, unlike the horizontal one in OneDoor.
    int thin = DoorThin(1, 1000, 1000, 1000, 1064);
    InitTriggers();
    auto* door = static_cast<DoorTrigger*>(GetTrigger(1));
    // The start angle 0 degrees plus half a turn gives 2048.
    EXPECT_EQ(door->angle, 2048);
    ToggleTrigger(1, 1, 0);
    EXPECT_EQ(door->moving, 1);
    // End angle 1 degree is 4096 / 360 = 11 units past the start, so 11 units are left to go.
    EXPECT_EQ(door->angle_to_go, 11);
    // With next_trigger_timing=1, the chain waits until the motion has finished.
    EXPECT_EQ(GetTrigger(2)->state, 0) << "timing 1 waits for the motion";
    for (int frame = 0; frame < 10; ++frame) {
        // At 1 degree a second (11 units), 100 of time would move 0.11 units, so each frame moves
        // by the minimum step of 1.
        UpdateDoors(100);  // 11 units a second: nothing a frame but for the minimum step
        EXPECT_EQ(door->angle, 2048 + frame + 1);
        EXPECT_EQ(GetTrigger(2)->state, 0);
    }
    // The eleventh frame covers the last unit. The door stops, chains to trigger 2, and copies its
    // angle to the thin.
    UpdateDoors(100);
    EXPECT_EQ(door->moving, 0);
    EXPECT_EQ(door->angle, 2059);
    EXPECT_EQ(GetTrigger(2)->state, 1) << "chained as the motion ended";
    EXPECT_EQ(ThinTable[thin].angle, 2059);

    // Closing is as slow: one unit a frame back towards the start, and once shut the door may be
    // switched again.
    EXPECT_EQ(ToggleTrigger(1, 0, 0), 1);
    for (int frame = 0; frame < 10; ++frame) {
        UpdateDoors(100);
        EXPECT_EQ(door->angle, 2059 - frame - 1);
        EXPECT_EQ(door->moving, 1);
    }
    UpdateDoors(100);
    EXPECT_EQ(door->moving, 0);
    EXPECT_EQ(door->angle, 2048);
    EXPECT_EQ(ThinTable[thin].angle, 2048);
    // Closing also chains: trigger 2 follows the door back to off.
    EXPECT_EQ(GetTrigger(2)->state, 0);
    EXPECT_EQ(ToggleTrigger(1, 1, 0), 1);
    EXPECT_EQ(door->moving, 1) << "the shut door opens again";
}

TEST_F(Triggers, DoorBoxesMoveTogether) {
    Load("[triggerdefs]\nnumtriggers=1\n"
         "[trigger01]\ntype=door\nenabled=1\nstart_angle=-90\nend_angle=0\nmax_angle_rate=900\n");
    int door = DoorThin(1, 1000, 1000, 1064, 1000);
    ThinTable[door].thickness = 8;
    // The box sides lie at the door's angle plus swing_step, offset by thickness from the door's
    // ends.
    ThinTable[door].swing_step = -1024;
    int sides[3];
    for (int k = 0; k < 3; ++k)
        sides[k] = MakeThin(2000 + k * 10, 2000, 2000 + k * 10, 2050, THIN_BOX_SIDE, 96, 6);
    // Every member holds the ids of all four, so the swing can reach each thin of the group from
    // the door.
    int group[4] = {ThinTable[door].id, ThinTable[sides[0]].id, ThinTable[sides[1]].id, ThinTable[sides[2]].id};
    for (int s : {door, sides[0], sides[1], sides[2]})
        std::copy(group, group + 4, ThinTable[s].group);
    InitTriggers();
    // Closed: start angle -90 + 180 degrees = 1024, so the door runs from (1000, 1000) towards -x.
    const Thin& d = ThinTable[door];
    EXPECT_EQ(d.angle, 1024);
    // Facing -x (1024) with a length of 64, the far end lies at 1000 - 64 = 936.
    EXPECT_EQ(d.x2, 936);
    EXPECT_EQ(d.y2, 1000);
    // The box lies across the door: angle 1024 - 1024 = 0, x minus 8 cos 0.
    EXPECT_EQ(ThinTable[sides[0]].x1, 1000);
    EXPECT_EQ(ThinTable[sides[0]].x2, 992);
    EXPECT_EQ(ThinTable[sides[1]].x1, 936);
    EXPECT_EQ(ThinTable[sides[1]].x2, 928);
    EXPECT_EQ(ThinTable[sides[2]].x1, 992);
    EXPECT_EQ(ThinTable[sides[2]].x2, 928);
    // Only the calls made during this swing are counted.
    present.calls.clear();
    ToggleTrigger(1, 1, 0);
    // At 900 degrees a second, 100000 of time is far more than the quarter turn needs. The door
    // ends at 0 + 180 degrees = 2048, which is -y, so y2 = 1000 - 64 = 936.
    UpdateDoors(100000);
    EXPECT_EQ(d.angle, 2048);
    EXPECT_EQ(d.x2, 1000);
    EXPECT_EQ(d.y2, 936);
    // Every member with a wall model has its corners rewritten, ends swapped for this swing side.
    std::vector<std::string> corners = present.Named("SetThinModelCorners");
    ASSERT_EQ(corners.size(), 4u);
    // This checks only the door's own model; the corners are given as x1, y1, then x2, y2, and a
    // height.
    EXPECT_EQ(corners[0], "SetThinModelCorners(" + std::to_string(d.model) + ", 1000, 936, 0, 1000, 1000, 96)");
}

// A sliding door slower than a unit a frame slides one unit a frame, opening and closing alike.
TEST_F(Triggers, ASlowSlidingDoorSlidesOneUnitAFrameBothWays) {
    int thin = 0;
    // slide_axis=1 moves along x by 5 units, at a rate far under one unit a frame.
    DoorTrigger* door = OneDoor("slide_axis=1\nslide_amount=5\nmax_rate=1\n", &thin);
    for (int on : {1, 0}) {
        ASSERT_EQ(ToggleTrigger(1, on, 0), 1) << on;
        for (int frame = 1; frame <= 5; ++frame) {
            UpdateDoors(100);
            // Each frame moves exactly one unit: 1001 .. 1005 while opening, and 1004 .. 1000
            // while closing.
            EXPECT_EQ(ThinTable[thin].x1, on ? 1000 + frame : 1005 - frame) << on;
        }
        EXPECT_EQ(door->moving, 0) << on;
    }
    EXPECT_EQ(ToggleTrigger(1, 1, 0), 1);
    EXPECT_EQ(door->moving, 1) << "the shut door opens again";
}

TEST_F(Triggers, SlidingDoorsRunBetweenTheirPositions) {
    int thin = 0;
    // slide_axis=2 slides along y; with initial_state=0 the door starts at its closed stop.
    DoorTrigger* door = OneDoor("slide_axis=2\nslide_amount=48\nmax_rate=64\ninitial_state=0\n", &thin);
    // The closed stop is the thin's y1, and the open stop is 48 further.
    EXPECT_EQ(door->closed, 1000);
    EXPECT_EQ(door->open, 1048);
    ToggleTrigger(1, 1, 0);
    // 64 * 5000 / 10000 = 32 units, so y1 reaches 1032.
    UpdateDoors(5000);
    EXPECT_EQ(ThinTable[thin].y1, 1032);
    // A further 32 would pass the open stop, so the door halts at 1048 and stops moving.
    UpdateDoors(5000);
    EXPECT_EQ(ThinTable[thin].y1, 1048);
    EXPECT_EQ(door->moving, 0);
    ToggleTrigger(1, 0, 0);
    // 20000 of time moves 128, more than the 48 back, so the door ends at its closed stop.
    UpdateDoors(20000);
    EXPECT_EQ(ThinTable[thin].y1, 1000);
}

TEST_F(Triggers, ElevatorsMoveTheirCellsAndWhatStandsThere) {
    Load("[triggerdefs]\nnumtriggers=2\n"
         "[trigger01]\ntype=elevator\nenabled=1\nx1=10\ny1=10\nx2=11\ny2=10\noff_height=0\non_height=64\n"
         "speed=32\nmove_ceiling=1\n"
         "[trigger02]\ntype=elevator\nenabled=1\nx1=20\ny1=20\nx2=20\ny2=20\noff_height=100\non_height=132\n"
         "speed=64\nmove_floor=0\nmove_rooftop=1\n");
    // The ceilings and storey splits of trigger 1's cells, plus the same row at x 20, which
    // neither elevator uses.
    for (int cx : {10, 11, 20}) {
        g_level.plane[kPlaneCeiling][CellIndex(cx, 10)] = 200;
        g_level.plane[kPlaneStoreySplit][CellIndex(cx, 10)] = 1024;
    }
    g_level.plane[kPlaneFloor][CellIndex(20, 20)] = 0;
    g_level.plane[kPlaneStoreySplit][CellIndex(20, 20)] = 90;
    g_level.plane[kPlaneCeiling][CellIndex(20, 20)] = 80;
    InitTriggers();
    // InitTriggers sets trigger 2's split to its off_height of 100, replacing 90.
    EXPECT_EQ(g_level.plane[kPlaneStoreySplit][CellIndex(20, 20)], 100);
    int standing = Live(OBJ_MOVING, 20 * 64 + 5, 20 * 64 + 5, 1);
    int rider = Live(OBJ_MOVING, 10 * 64 + 5, 10 * 64 + 5, 1);
    view.x = 11 * 64 + 3;
    view.y = 10 * 64 + 3;
    // The eye is 48 above floor 0 in cell (11, 10), so the player stands on trigger 1's floor.
    view.z = 48;
    ToggleTrigger(1, 1, 0);
    ToggleTrigger(2, 1, 0);
    // Speed 32 over 10000 moves both elevators by 32 units.
    UpdateDoors(10000);
    auto* e = static_cast<ElevatorTrigger*>(GetTrigger(1));
    EXPECT_EQ(e->current, 32);
    EXPECT_EQ(g_level.plane[kPlaneFloor][CellIndex(10, 10)], 32);
    // move_ceiling carries the ceiling up by the same 32: 200 + 32 = 232.
    EXPECT_EQ(g_level.plane[kPlaneCeiling][CellIndex(11, 10)], 232);
    EXPECT_EQ(g_level.plane[kPlaneWallBase][CellIndex(11, 10)], 32);
    EXPECT_EQ(WorldObjectTable[rider].z, 32);
    EXPECT_EQ(view.z, 80) << "the player standing on the floor rides along";
    // 30000 more would go 96 units, but the elevator stops at on_height 64.
    UpdateDoors(30000);
    EXPECT_EQ(e->current, 64);
    EXPECT_EQ(e->moving, 0);
    // Rooftop only: the split moves, the floor and what stands on it do not.
    EXPECT_EQ(g_level.plane[kPlaneStoreySplit][CellIndex(20, 20)], 132);
    EXPECT_EQ(g_level.plane[kPlaneFloor][CellIndex(20, 20)], 0);
    EXPECT_EQ(g_level.plane[kPlaneCeiling][CellIndex(20, 20)], 80);
    EXPECT_EQ(g_level.plane[kPlaneWallBase][CellIndex(20, 20)], 42) << "the wall base follows the split";
    EXPECT_EQ(WorldObjectTable[standing].z, 0);
}

// trigger.dat's heights and speeds may be anything an int holds; the height planes hold 16 bits.
// An elevator then runs between the ends of that range, and the planes it carries along stop there.
TEST_F(Triggers, ElevatorsOfAnyHeightStopAtTheEndsOfThePlanes) {
    Load("[triggerdefs]\nnumtriggers=2\n"
         "[trigger01]\ntype=elevator\nenabled=1\nx1=10\ny1=10\nx2=10\ny2=10\noff_height=-2147483648\n"
         "on_height=2147483647\nspeed=2147483647\nmove_ceiling=1\nmove_rooftop=1\n"
         "[trigger02]\ntype=elevator\nenabled=1\nx1=2147483647\ny1=2147483647\nx2=2147483647\n"
         "y2=2147483647\noff_height=0\non_height=10\nspeed=-2147483648\n");
    const int cell = CellIndex(10, 10);
    g_level.plane[kPlaneCeiling][cell] = 200;
    g_level.plane[kPlaneStoreySplit][cell] = 1024;
    InitTriggers();
    auto* e = static_cast<ElevatorTrigger*>(GetTrigger(1));
    // off_height is the lowest int; at init the floor is held at the planes' lowest value, -32768.
    EXPECT_EQ(e->current, -32768);
    EXPECT_EQ(g_level.plane[kPlaneFloor][cell], -32768);
    EXPECT_EQ(g_level.plane[kPlaneCeiling][cell], -32568) << "carried down by 32768";
    // 1024 - 32768 = -31744.
    EXPECT_EQ(g_level.plane[kPlaneStoreySplit][cell], -31744);
    EXPECT_EQ(g_level.plane[kPlaneWallBase][cell], -32768) << "held at the end of the range";
    ToggleTrigger(1, 1, 0);
    // At the highest int speed, a single update reaches the top.
    UpdateDoors(10000);
    EXPECT_EQ(e->current, 32767);
    EXPECT_EQ(e->moving, 0) << "stopped at the top of the planes";
    EXPECT_EQ(g_level.plane[kPlaneFloor][cell], 32767);
    // The ceiling and split would pass 32767 when carried up, so they are held there too.
    EXPECT_EQ(g_level.plane[kPlaneCeiling][cell], 32767);
    EXPECT_EQ(g_level.plane[kPlaneStoreySplit][cell], 32767);
    ToggleTrigger(1, 0, 0);
    UpdateDoors(10000);
    EXPECT_EQ(e->current, -32768);
    EXPECT_EQ(g_level.plane[kPlaneFloor][cell], -32768);
    // Asked directly for a height past the planes, the cells stop at their end.
    MoveTriggerCells(*e, INT32_MAX);
    EXPECT_EQ(g_level.plane[kPlaneFloor][cell], 32767);
    MoveTriggerCells(*e, INT32_MIN);
    EXPECT_EQ(g_level.plane[kPlaneFloor][cell], -32768);

    // A rectangle past the grid moves the edge cell; a speed of the lowest int runs it the wrong
    // way, down to the bottom of the planes and no further.
    auto* wild = static_cast<ElevatorTrigger*>(GetTrigger(2));
    ToggleTrigger(2, 1, 0);
    UpdateDoors(1000);
    UpdateDoors(1000);
    EXPECT_EQ(wild->current, -32768);
    // The rectangle at the highest int is cut to the grid's last cell, (127, 127).
    EXPECT_EQ(g_level.plane[kPlaneFloor][CellIndex(127, 127)], -32768);
    wild->Off();
    // Off reverses the speed. The lowest int's negation is held at the highest int.
    EXPECT_EQ(wild->speed_in_use, INT32_MAX);
}

// trigger.dat's door keys and a deleter's cells may be anything an int holds: a door still runs
// between its stops and settles, and a deleter's square ends at the ends of the range.
TEST_F(Triggers, DoorsAndDeletersOfAnySizeSettle) {
    struct Case {
        const char* keys;
        int axis;
    } cases[] = {
        {"slide_axis=1\nslide_amount=2147483647\nmax_rate=2147483647\n", 1},
        {"slide_axis=2\nslide_amount=-2147483648\nmax_rate=-2147483648\n", 2},
        {"slide_axis=3\nslide_amount=2147483647\nmax_rate=-2147483648\n", 3},
        {"slide_axis=1\nslide_amount=-2147483648\nmax_rate=1\n", 1},
        {"start_angle=-2147483648\nend_angle=2147483647\nmax_angle_rate=-2147483648\n", 0},
        {"start_angle=2147483647\nend_angle=-2147483648\nmax_angle_rate=2147483647\n", 0},
    };
    for (const Case& c : cases) {
        // Each case starts with no triggers and no thins.
        FreeTriggers();
        ClearThins();
        Load(std::string("[triggerdefs]\nnumtriggers=1\n[trigger01]\ntype=door\nenabled=1\n") + c.keys);
        DoorThin(1, 1000, 1000, 1064, 1000);
        InitTriggers();
        auto* door = static_cast<DoorTrigger*>(GetTrigger(1));
        // On, off and on again: a door that has settled must switch again both ways.
        for (int on : {1, 0, 1}) {
            ToggleTrigger(1, on, 0);
            // A rate of one unit crosses an int's range only in years: the others settle at once.
            for (int frame = 0; frame < 4 && door->moving; ++frame)
                UpdateDoors(20000);
            // The rate-1 slide case is only checked for not hanging or leaving the world.
            if (c.axis == 1 && door->max_rate == 1)
                continue;
            EXPECT_EQ(door->moving, 0) << c.keys << " on " << on;
            if (c.axis)
                EXPECT_EQ(door->position, on ? door->open : door->closed) << c.keys;
            else
                EXPECT_EQ(door->angle, on ? door->end_angle : door->start_angle) << c.keys;
        }
    }

    Load("[triggerdefs]\nnumtriggers=2\n"
         "[trigger01]\ntype=delete\nenabled=1\nwhich_object=3\nradius=2147483647\nx=2147483647\ny=5\n"
         "[trigger02]\ntype=delete\nenabled=1\nwhich_object=3\nradius=-2147483648\nx=-2147483648\n"
         "y=-2147483648\n");
    // Object at (3000, 3000) with object kind 3, the kind both deleters name.
    const int kept = Live(OBJ_STATIC, 3000, 3000, 3);
    ToggleTrigger(2, 1, 0);
    EXPECT_EQ(WorldObjectTable[kept].active, 1) << "a negative radius holds nothing";
    ToggleTrigger(1, 1, 0);
    // With the highest-int radius, trigger 1's square reaches cell (46, 46) even though its x is
    // the highest int.
    EXPECT_NE(WorldObjectTable[kept].active, 1) << "a square as wide as the range holds every cell";
}

// A lift carries what stands on its cells: players' and monsters' figures and dead bodies alike,
// never a static.
TEST_F(Triggers, ElevatorsLiftFiguresAndBodies) {
    Load("[triggerdefs]\nnumtriggers=1\n"
         "[trigger01]\ntype=elevator\nenabled=1\nx1=10\ny1=10\nx2=10\ny2=10\noff_height=0\non_height=64\n"
         "speed=640\n");
    // Cell (10, 10) gets a ceiling of 400, well above the elevator's top of 64.
    g_level.plane[kPlaneCeiling][CellIndex(10, 10)] = 400;
    g_level.plane[kPlaneStoreySplit][CellIndex(10, 10)] = 1024;
    InitTriggers();
    struct Case {
        int type;
        int lifted;
    } cases[] = {{OBJ_MOVING, 64}, {OBJ_PLAYER, 64}, {OBJ_BODY, 64}, {OBJ_STATIC, 0}, {OBJ_SPELL, 0}};
    int slots[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        slots[i] = Live(cases[i].type, 10 * 64 + 5 + static_cast<int>(i) * 8, 10 * 64 + 30);
    ToggleTrigger(1, 1, 0);
    // Speed 640 would go 640 units in 10000, so the elevator stops at on_height 64.
    UpdateDoors(10000);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(WorldObjectTable[slots[i]].z, cases[i].lifted) << "type " << cases[i].type;
}

// With random n, a teleporter picks any of its first n destinations, the last one too.
TEST_F(Triggers, ARandomTeleporterReachesEachOfItsDestinations) {
    Load("[triggerdefs]\nnumtriggers=1\n"
         "[trigger01]\ntype=teleport\nenabled=1\nrandom=5\nx0=10\ny0=10\nx1=20\ny1=20\nx2=30\ny2=30\n"
         "x3=40\ny3=40\nx4=50\ny4=50\n");
    std::set<int> reached;
    // Two hundred draws make it all but certain that each of five destinations comes up.
    for (int n = 0; n < 200; ++n) {
        ToggleTrigger(1, 1, 0);
        // Cells are 64 units wide, so x >> 6 is the cell column.
        reached.insert(view.x >> 6);
    }
    EXPECT_EQ(reached, (std::set<int>{10, 20, 30, 40, 50}));
}

// A teleporter goes only to a point whose x and y are both not 0. A destination in cell row or
// column 0 is such a point unless its random offset in the cell is 0 too; the point, not the cell,
// decides.
TEST_F(Triggers, ATeleporterStaysForAPointWithXOrY0) {
    // A seed whose first two draws, the offsets of x and of y in the cell, are 0 (mod 64) or not.
    const auto seedWith = [](bool xOffset0, bool yOffset0) {
        // This searches seeds 1 to 99999 for the wanted pair of first two draws. A result of 0
        // means none was found, and the ASSERT below stops the case.
        for (uint32_t seed = 1; seed < 100000; ++seed) {
            GameSrand(seed);
            const bool x0 = GameRand() % 64 == 0;
            const bool y0 = GameRand() % 64 == 0;
            if (x0 == xOffset0 && y0 == yOffset0)
                return seed;
        }
        return 0u;
    };
    struct Case {
        const char* what;
        int cellX, cellY;
        bool xOffset0, yOffset0;
        bool goes;
    } cases[] = {
        {"x 0", 0, 10, true, false, false},
        {"y 0", 10, 0, false, true, false},
        {"in cell 0, 0 nowhere", 0, 0, false, false, true},
        {"offset 0 in cell 10", 10, 12, true, true, true},
    };
    std::string text = "[triggerdefs]\nnumtriggers=4\n";
    // i + 1 never exceeds 4, so the one-digit "trigger0" prefix is enough.
    for (int i = 0; i < 4; ++i)
        text += "[trigger0" + std::to_string(i + 1) + "]\ntype=teleport\nenabled=1\nx0=" +
                std::to_string(cases[i].cellX) + "\ny0=" + std::to_string(cases[i].cellY) + "\n";
    Load(text);
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const uint32_t seed = seedWith(c.xOffset0, c.yOffset0);
        ASSERT_NE(seed, 0u);
        // OnlineSends records the frames sent while it is in scope, one fresh record per case.
        OnlineSends online;
        StandAt(2000, 2100, 0);
        // Reseeding right before the toggle makes the teleporter's first two draws the ones
        // seedWith chose.
        GameSrand(seed);
        ToggleTrigger(i + 1, 1, 0);
        if (c.goes) {
            EXPECT_EQ(view.x >> 6, c.cellX);
            EXPECT_EQ(view.y >> 6, c.cellY);
            // A move sends exactly one F_PLAYER_STATE frame. Staying put sends nothing and leaves
            // the view where StandAt put it.
            EXPECT_EQ(SentCodes(), std::vector<int>{F_PLAYER_STATE});
        } else {
            EXPECT_EQ(view.x, 2000);
            EXPECT_EQ(view.y, 2100);
            EXPECT_TRUE(SentCodes().empty());
        }
    }
}

// A deleter's square stands around its own cell x and cell y; the edges are outside.
TEST_F(Triggers, ADeleterClearsTheSquareAroundItsCell) {
    Load("[triggerdefs]\nnumtriggers=1\n"
         "[trigger01]\ntype=delete\nenabled=1\nwhich_object=3\nradius=2\nx=10\ny=30\n");
    const struct {
        int x, y;
        bool deleted;
    } cases[] = {
        {10 * 64, 30 * 64, true},      {8 * 64 + 1, 28 * 64 + 1, true}, {12 * 64 - 1, 32 * 64 - 1, true},
        {8 * 64, 30 * 64, false},      {12 * 64, 30 * 64, false},       {10 * 64, 28 * 64, false},
        {10 * 64, 32 * 64, false},     {30 * 64, 10 * 64, false},       {10 * 64, 10 * 64, false},
    };
    int slots[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        slots[i] = Live(OBJ_STATIC, cases[i].x, cases[i].y, 3);
    ToggleTrigger(1, 1, 0);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(WorldObjectTable[slots[i]].active != 1, cases[i].deleted) << cases[i].x << "," << cases[i].y;
}

TEST_F(Triggers, TeleportersDeletersAndTheEnd) {
    Load("[triggerdefs]\nnumtriggers=4\n"
         "[trigger01]\ntype=teleport\nenabled=1\nteam=1\nx0=5\ny0=5\nx2=30\ny2=31\n"
         "[trigger02]\ntype=teleport\nenabled=1\nteam=1\nx0=5\ny0=5\n"
         "[trigger03]\ntype=delete\nenabled=1\nwhich_object=3\nradius=1\nx=10\ny=10\n"
         "[trigger04]\ntype=endgame\nenabled=1\n");
    auto online = std::make_unique<OnlineSends>();
    // With team=1, game value 4 picks the destination: 2 selects x2, y2, which is cell (30, 31).
    SetGameValue(4, 2);
    ToggleTrigger(1, 1, 0);
    EXPECT_EQ(view.x >> 6, 30);
    EXPECT_EQ(view.y >> 6, 31);
    EXPECT_EQ(GetTrigger(1)->state, 0) << "a teleporter stays off";
    EXPECT_EQ(SentCodes(), std::vector<int>{F_PLAYER_STATE}) << "the others learn where the player went";
    // Recording ends here, so the second teleporter's frames are not counted.
    online.reset();
    // Trigger 2 lists only destination 0, so index 7 finds no destination.
    SetGameValue(4, 7);
    view.x = 1;
    ToggleTrigger(2, 1, 0);
    EXPECT_EQ(view.x, 1) << "destination 7 is out of range: nothing happens";

    // The deleter's square is x and y over 577 .. 703. near is inside it, other differs only in
    // kind, and edge sits on the boundary at x 576.
    int near = Live(OBJ_STATIC, 10 * 64 + 10, 10 * 64 + 10, 3);
    int other = Live(OBJ_STATIC, 10 * 64 + 10, 10 * 64 + 10, 4);
    int edge = Live(OBJ_STATIC, 9 * 64, 10 * 64, 3);
    ToggleTrigger(3, 1, 0);
    EXPECT_NE(WorldObjectTable[near].active, 1);
    EXPECT_EQ(WorldObjectTable[other].active, 1);
    EXPECT_EQ(WorldObjectTable[edge].active, 1) << "strictly inside only";

    // The end flag is cleared before and after, so no other test finds it set.
    g_matchEndFlag = 0;
    ToggleTrigger(4, 1, 0);
    EXPECT_EQ(g_matchEndFlag, 1);
    g_matchEndFlag = 0;
}

}  // namespace
