/*
 * Tests the thin-wall table through the LevelFixture: slot allocation and placement checks, the
 * presentation calls recorded in `present`, texture translation, fixed-point crossing tests, group
 * damage with clamped 32-bit arithmetic, the owner's wall limit, timed updates and id lookup. Each
 * test builds thins directly in ThinTable or with MakeThin, so it relies on the fixture starting
 * from an empty table.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "client/arena/thin.h"
#include "client/core/game_values.h"
#include "tests/client/arena/level_fixture.h"

namespace {

using Thins = LevelFixture;

// Ends must lie within 0..8191 on both axes, and a zero-length thin is refused. Slot 0 is the
// no-slot answer, so the single placed case sits in slot 1, and a ThinCount of 2 shows the count
// is one past the highest active slot. Failed placements do not raise it.
TEST_F(Thins, PlacingChecksTheEndsAndRaisesTheCount) {
    struct Case {
        int x1, y1, x2, y2, placed;
    } cases[] = {
        {0, 0, 8191, 8191, 1}, {100, 100, 100, 100, 0}, {-1, 10, 50, 10, 0},
        {10, 10, 8192, 10, 0}, {10, 10, 10, 8192, 0},
    };
    for (const Case& c : cases) {
        int slot = AllocThinSlot(THIN_PLAIN);
        Thin& t = ThinTable[slot];
        t.x1 = c.x1;
        t.y1 = c.y1;
        t.x2 = c.x2;
        t.y2 = c.y2;
        EXPECT_EQ(PlaceThin(slot), c.placed) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        // A thin is marked active exactly when PlaceThin reports success.
        EXPECT_EQ(t.active == 1, c.placed == 1);
    }
    EXPECT_EQ(ThinCount, 2);
    int a = MakeThin(10, 10, 20, 10);
    int b = MakeThin(10, 20, 20, 20);
    EXPECT_EQ(ThinCount, b + 1);
    DestroyThin(b);
    EXPECT_EQ(ThinCount, a + 1);
}

// Slots 1 to kThinSlots-1 are filled, and AllocThinSlot answers 0 when none is free. Freeing one
// slot returns exactly that slot with the requested kind stored.
TEST_F(Thins, AFullTableGivesNoSlot) {
    for (int s = 1; s < kThinSlots; ++s)
        ThinTable[s].active = 1;
    EXPECT_EQ(AllocThinSlot(THIN_SPELL), 0);
    ThinTable[321].active = 0;
    EXPECT_EQ(AllocThinSlot(THIN_SPELL), 321);
    EXPECT_EQ(ThinTable[321].kind, THIN_SPELL);
    // Clears the table again so the forced full state does not leak into teardown.
    for (int s = 1; s < kThinSlots; ++s)
        ThinTable[s].active = 0;
}

TEST_F(Thins, WallModelsAndEffectFigures) {
    int slot = AllocThinSlot(THIN_PLAIN);
    Thin& t = ThinTable[slot];
    t.x1 = 100;
    t.y1 = 200;
    t.x2 = 300;
    t.y2 = 200;
    t.base_z = 10;
    t.height = 50;
    t.texture = 4;
    t.transparent = 1;
    ASSERT_EQ(PlaceThin(slot), 1);
    // The top of the wall is base_z plus height, so 10 + 50 gives 60, followed by texture 4 and
    // the transparent flag.
    EXPECT_EQ(present.Named("PlaceThinWalls")[0], "PlaceThinWalls(100, 200, 10, 300, 200, 60, 4, 1, 1)");
    EXPECT_EQ(t.model, 1);

    int effect = AllocThinSlot(THIN_SPELL);
    ThinTable[effect] = ThinTable[slot];
    ThinTable[effect].model = 0;
    ThinTable[effect].effect_number = 5;
    ThinTable[effect].texture = 0;
    // The effect copy has model 0, texture 0 and effect_number 5. Placing it creates and shows an
    // object figure for effect 5 instead of issuing a second PlaceThinWalls.
    ASSERT_EQ(PlaceThin(effect), 1);
    EXPECT_EQ(present.Count("PlaceThinWalls"), 1u) << "an effect figure replaces the wall model";
    EXPECT_EQ(present.Named("CreateFigureForObject")[0], "CreateFigureForObject(5, null, 0.01)");
    EXPECT_EQ(present.Count("ShowObjectFigure"), 1u);

    present.calls.clear();
    DestroyThin(slot);
    DestroyThin(effect);
    // Destruction undoes whichever presentation each thin used: the wall model for the plain thin
    // and the figure for the effect.
    EXPECT_EQ(present.Names(), (std::vector<std::string>{"RemoveThinModel", "RemoveObjectFigure"}));
    EXPECT_EQ(t.model, 0);
}

// Values 0..249 pass through unchanged. A value above 1000 indexes the texture map at the value
// minus 1000, so 1101 reads map[101], which is 12, while an unset entry gives 0. Everything else
// gives 0.
TEST_F(Thins, TexturesAboveAThousandGoOnlyThroughTheTextureMap) {
    g_textures.map[101] = 12;
    struct Case {
        int given, placed;
    } cases[] = {{7, 7}, {1101, 12}, {1102, 0}, {1999, 0}, {300, 0}, {-4, 0}, {249, 249}, {250, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(TranslateTexture(c.given), c.placed) << c.given;
}

TEST_F(Thins, AStepCrossesAThinWithinItsEndsAndItsHeight) {
    // The thin runs along x from 1000 to 1100 at y 1000. fx turns whole units into 16.16 fixed
    // point.
    int slot = MakeThin(1000, 1000, 1100, 1000, THIN_PLAIN, 64);  // along x, base 0, 64 high
    auto fx = [](int v) { return v << 16; };
    struct Case {
        int z, x0, y0, x1, y1, radius, crosses;
        const char* what;
    } cases[] = {
        {10, 1050, 990, 1050, 1010, 0, 1, "straight through the middle"},
        {10, 1050, 990, 1050, 999, 0, 0, "stops short"},
        {10, 1050, 990, 1050, 1000, 0, 1, "ends exactly on the line"},
        {10, 990, 990, 990, 1010, 0, 0, "beside the first end"},
        {10, 990, 990, 990, 1010, 16, 1, "beside the first end, within the radius"},
        {10, 1101, 990, 1101, 1010, 0, 0, "one past the second end"},
        {65, 1050, 990, 1050, 1010, 0, 0, "above the top"},
        {65, 1050, 990, 1050, 1010, 1, 1, "above the top within the radius"},
        {-1, 1050, 990, 1050, 1010, 0, 0, "below the base"},
        {10, 1050, 1010, 1050, 990, 0, 1, "from the other side"},
    };
    // An end point exactly on the line counts as a crossing, and the direction of the step does
    // not matter. The radius widens both the ends and the height: 990 is 10 short of the first end
    // and crosses with radius 16, and z 65 is above the top of 64 but crosses with radius 1.
    for (const Case& c : cases)
        EXPECT_EQ(IntersectThin(fx(c.z), fx(c.x0), fx(c.y0), fx(c.x1), fx(c.y1), slot, c.radius), c.crosses) << c.what;

    // Far ends: the products need more than 32 bits.
    int diagonal = MakeThin(0, 0, 8191, 8191);
    // The step from (8000,100) to (100,8000) crosses the diagonal y = x. The step to (7000,200)
    // stays on the side where x > y.
    EXPECT_EQ(IntersectThin(fx(10), fx(8000), fx(100), fx(100), fx(8000), diagonal, 0), 1);
    EXPECT_EQ(IntersectThin(fx(10), fx(8000), fx(100), fx(7000), fx(200), diagonal, 0), 0);
}

TEST_F(Thins, DamageReachesEveryMemberOfTheGroupOnce) {
    int ids[4];
    for (int k = 0; k < 4; ++k) {
        int s = MakeThin(100 + k * 10, 100, 100 + k * 10, 200, THIN_SPELL);
        ThinTable[s].id = 2000 + k;
        ThinTable[s].hit_points = k == 2 ? 0 : 30;
        ids[k] = s;
    }
    // Every member lists all four ids as its group, so damaging any one of them reaches the whole
    // group.
    for (int s : ids)
        for (int k = 0; k < 4; ++k)
            ThinTable[s].group[k] = 2000 + k;
    // Ten damage takes each member from 30 to 20 once. The member with 0 hit points is left alone.
    DamageThin(ids[1], 10);
    EXPECT_EQ(ThinTable[ids[0]].hit_points, 20);
    EXPECT_EQ(ThinTable[ids[1]].hit_points, 20);
    EXPECT_EQ(ThinTable[ids[2]].hit_points, 0) << "a thin without hit points cannot be harmed";
    EXPECT_EQ(ThinTable[ids[3]].hit_points, 20);
    // Twenty-five damage exceeds the remaining 20, so those members stop being active. The
    // zero-hit-point member still stands.
    DamageThin(ids[0], 25);
    EXPECT_NE(ThinTable[ids[0]].active, 1);
    EXPECT_NE(ThinTable[ids[3]].active, 1);
    EXPECT_EQ(ThinTable[ids[2]].active, 1);
}

// Hit points and damage from data reach the ends of 32 bits: the difference is held there, never
// wrapped (a wrapped wall would stand again, or fall to healing).
TEST_F(Thins, DamageAtTheEndsOfTheRangeHoldsItsSign) {
    // The difference is clamped to the int32 range. For example, -2082678053 - 120167838 is about
    // -2.2e9, which clamps to INT32_MIN and falls, and 5 - INT32_MIN clamps to INT32_MAX and
    // stands. A result of exactly 0 also falls.
    struct Case {
        int32_t hp, damage, left;
        bool stands;
    } const cases[] = {
        {-2082678053, 120167838, INT32_MIN, false},
        {INT32_MIN, 1, INT32_MIN, false},
        {5, INT32_MIN, INT32_MAX, true},
        {INT32_MAX, -1, INT32_MAX, true},
        {INT32_MAX, INT32_MAX, 0, false},
        {30, 10, 20, true},
    };
    for (const Case& c : cases) {
        ClearThins();
        const int s = MakeThin(100, 100, 100, 200, THIN_SPELL);
        ThinTable[s].hit_points = c.hp;
        DamageThin(s, c.damage);
        EXPECT_EQ(ThinTable[s].active == 1, c.stands) << c.hp << " - " << c.damage;
        if (c.stands) {
            EXPECT_EQ(ThinTable[s].hit_points, c.left) << c.hp << " - " << c.damage;
        }
    }
}

TEST_F(Thins, WallLimitGrowsWithLevel) {
    struct Case {
        int level, walls, reached;
    } cases[] = {{1, 3, 0}, {1, 4, 1}, {25, 11, 0}, {25, 12, 1}, {0, 4, 1}};
    for (const Case& c : cases) {
        ClearThins();
        // Game value 118 is set to 42, the owner given to the counted walls. The wall owned by 43
        // is never counted. The limit is 4 walls at level 1 and 12 at level 25, and level 0
        // behaves like level 1.
        SetGameValue(0, c.level);
        SetGameValue(118, 42);
        for (int k = 0; k < c.walls; ++k)
            ThinTable[MakeThin(10, 10 + k, 20, 10 + k)].owner = 42;
        ThinTable[MakeThin(10, 500, 20, 500)].owner = 43;
        EXPECT_EQ(CountOwnWalls(), c.reached) << "level " << c.level << " walls " << c.walls;
    }
}

TEST_F(Thins, RisingWallsFadingAndLifetimes) {
    int rising = MakeThin(100, 100, 200, 100);
    ThinTable[rising].height = 10;
    ThinTable[rising].target_height = 100;
    int fading = MakeThin(100, 300, 200, 300);
    ThinTable[fading].fade = 50;
    ThinTable[fading].base_color = 7;
    ThinTable[fading].color = 3;
    int dying = MakeThin(100, 500, 200, 500);
    ThinTable[dying].life_timer = 150;
    // The rise takes height from 10 to 60. The fade reaches 0 and restores color to base_color. A
    // life_timer of 150 runs out, so that thin is removed.
    UpdateThins(5000);  // half a second
    EXPECT_EQ(ThinTable[rising].height, 60);
    EXPECT_EQ(ThinTable[fading].fade, 0);
    EXPECT_EQ(ThinTable[fading].color, 7);
    EXPECT_NE(ThinTable[dying].active, 1);
    // A further update stops the rise at the target and clears target_height to 0.
    UpdateThins(6000);
    EXPECT_EQ(ThinTable[rising].height, 100);
    EXPECT_EQ(ThinTable[rising].target_height, 0);
}

// Heights come from spell data: a wall far below its target still rises and stops at it.
TEST_F(Thins, ARiseFromTheBottomOfTheRangeStopsAtTheTarget) {
    int rising = MakeThin(100, 100, 200, 100);
    // The distance from INT32_MIN + 5 to INT32_MAX does not fit in 32 bits.
    ThinTable[rising].height = INT32_MIN + 5;
    ThinTable[rising].target_height = INT32_MAX;
    UpdateThins(20000);
    EXPECT_EQ(ThinTable[rising].height, INT32_MAX);
    EXPECT_EQ(ThinTable[rising].target_height, 0);
}

TEST_F(Thins, IdsAreFoundAmongActiveThinsOnly) {
    int a = MakeThin(10, 10, 20, 10);
    ThinTable[a].id = 3000;
    int b = MakeThin(10, 30, 20, 30);
    ThinTable[b].id = 3001;
    DestroyThin(b);
    // This new thin may take b's freed slot, and id 3001 must still not be found.
    MakeThin(10, 50, 20, 50);
    EXPECT_EQ(FindThinSlot(3000), a);
    EXPECT_EQ(FindThinSlot(3001), -1);
    // New ids are drawn from 1024..4095.
    int id = NewThinId();
    EXPECT_GE(id, 1024);
    EXPECT_LE(id, 4095);
}

}  // namespace
