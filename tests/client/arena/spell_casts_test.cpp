/*
 * Checks how projectile, rune, object and gate spells are cast into a small room. Each test sets
 * spell fields and then either casts from the fixture's player or calls a placement helper
 * directly. It then scans the world-object table for what was made and checks positions, facings,
 * frames and ownership. The fixture puts the view at (500, 500), gives the player a 48-unit eye
 * height and seeds the random generator so random picks repeat. It frees its spells when
 * destroyed. Online casts are checked by reading back the frames queued for sending.
 */
#include <cstring>
#include <string>
#include <vector>

#include "client/arena/spell.h"
#include "client/arena/spell_objects.h"
#include "client/core/game_values.h"
#include "client/net/net_catalogue.h"
#include "client/screens/notice_lines.h"
#include "client/screens/screen_surface.h"
#include "common/random.h"
#include "tests/client/arena/room_fixture.h"
#include "tests/support/sent_frames.h"

namespace {

// Builds the room and stands the player in it. The game values set here hold for every test unless
// a test changes them. Several tests below expect team 2 and creator 7 on what is cast.
class Casts : public RoomFixture {
protected:
    Casts() {
        Room(16, 400, 2000);
        view.x = 500;
        view.y = 500;
        // The 16.16 fixed-point position matches the whole-unit one, 500 << 16 for 500, so
        // placement from either form agrees.
        view.pos_x = 500 << 16;
        view.pos_y = 500 << 16;
        view.z = 48;
        player.eye_height = 48;
        player.normal_eye_height = 48;
        SetGameValue(4, 2);
        SetGameValue(118, 7);
        SetGameValue(115, 12);
        // A fixed seed makes random frames and random spreads repeat from run to run.
        GameSrand(9);
    }
    // Spells made with MakeSpell outlive a test unless they are freed here.
    ~Casts() override { FreeSpells(); }
    // Returns the live objects of one kind in ascending slot order, starting from slot 1. Tests
    // index the result as first, second and third, so they rely on slot order matching the order
    // of the row.
    std::vector<int> LiveOfKind(int kind) {
        std::vector<int> out;
        for (int s = 1; s < WorldObjectHighWater; ++s)
            if (O(s).active == 1 && O(s).kind == kind)
                out.push_back(s);
        return out;
    }
};

// Facing 0 points along +y. A cast_distance of 64 puts the row at y 564, and side_by_side with
// spacing 64 lays the three projectiles across x at 436, 500 and 564. They take image frames 0, 1
// and 2.
TEST_F(Casts, AProjectileRowStandsAcrossTheFacing) {
    CSpellProj& s = MakeSpell<CSpellProj>(1, SPELL_PROJ);
    s.num_projectiles = 3;
    s.side_by_side = 1;
    s.projectile_spacing = 64;
    s.cast_distance = 64;
    s.elevation = 32;
    s.velocity = 100;
    s.alignment_translucent = 1;
    ASSERT_EQ(s.Cast(player), 1);
    const std::vector<int> made = LiveOfKind(1);
    ASSERT_EQ(made.size(), 3u);
    const int xs[] = {436, 500, 564};
    for (int i = 0; i < 3; ++i) {
        const WorldObject& o = O(made[i]);
        EXPECT_EQ(o.x, xs[i]) << i;
        EXPECT_EQ(o.y, 564) << i;
        EXPECT_EQ(o.z, 32) << "the feet plus the elevation";
        EXPECT_EQ(o.image_frame, i);
        EXPECT_EQ(o.team, 2);
        EXPECT_EQ(o.creator, 7);
        EXPECT_EQ(o.speed, 100);
        EXPECT_EQ(o.trans_color, 4) << "team 2's colour";
    }
}

// Each case clears the table, so LiveOfKind finds only that cast's projectile. Speeds beyond the
// signed 16-bit range are held at 32767 or -32768 rather than wrapping.
TEST_F(Casts, ProjectilesFasterThanTheRecordHoldsFlyAtItsLimitTheWayTheyAreSent) {
    CSpellProj& s = MakeSpell<CSpellProj>(1, SPELL_PROJ);
    const struct {
        int velocity, zVelocity, angle;
        int speed, zSpeed;
    } cases[] = {
        {40000, 0, 0, 32767, 0},  // 40000 in 16 bits would fly backwards
        {-40000, -40000, 0, -32768, -32768},
        {100, 0, 0, 100, 0},
        {65536, 0, 90, 0, -32768},  // straight up, then held
    };
    for (const auto& c : cases) {
        ClearWorldObjects();
        s.velocity = c.velocity;
        s.z_velocity = c.zVelocity;
        s.cast_angle = c.angle;
        ASSERT_EQ(s.Cast(player), 1);
        const std::vector<int> made = LiveOfKind(1);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(O(made[0]).speed, c.speed) << c.velocity;
        // z_speed is compared within 1, which allows for rounding in its derivation from the cast
        // angle.
        EXPECT_NEAR(O(made[0]).z_speed, c.zSpeed, 1) << c.velocity;
    }
}

// A projectile made across the floor ahead stands one unit above it; one across the ceiling hangs
// one unit under it. The cell ahead (64 along y) has a floor of 40 and a ceiling of 100.
TEST_F(Casts, ProjectilesAcrossTheFloorOrCeilingAreMovedClearOfIt) {
    CSpellProj& s = MakeSpell<CSpellProj>(1, SPELL_PROJ);
    s.cast_distance = 64;
    s.tall = 50;
    // The cell under the cast point: x 500 and y 564 shifted right by 6, that is, in 64-unit
    // cells.
    const int ahead = CellIndex(500 >> 6, 564 >> 6);
    g_level.plane[kPlaneFloor][ahead] = 40;
    g_level.plane[kPlaneCeiling][ahead] = 100;
    const struct {
        int elevation, tall, z;  // -1: below the floor, never made live
    } cases[] = {
        {10, 50, 41},   // 10 .. 60 across the floor at 40
        {39, 50, 41},
        {40, 50, 40},   // on the floor: as it is
        {0, 20, -1},    // wholly below the floor
        {45, 50, 45},   // 45 .. 95 clear of both
        {80, 50, 49},   // 80 .. 130 across the ceiling at 100
        {51, 50, 49},
    };
    // With tall 50 under a ceiling of 100, a projectile that crosses the ceiling ends at 100 - 50
    // - 1 = 49. One crossing the floor at 40 is lifted to 41, and one spanning 45 .. 95 stays
    // where it is.
    for (const auto& c : cases) {
        ClearWorldObjects();
        s.elevation = c.elevation;
        s.tall = c.tall;
        // CreateProjectiles returns 1 even when the projectile is refused below the floor, so each
        // case checks the table instead.
        EXPECT_EQ(CreateProjectiles(1, 500, 500, 0, 0, 0, 0, 0, 2, 7), 1);
        const std::vector<int> made = LiveOfKind(1);
        if (c.z < 0) {
            EXPECT_TRUE(made.empty()) << c.elevation;
            continue;
        }
        ASSERT_EQ(made.size(), 1u) << c.elevation;
        EXPECT_EQ(O(made[0]).z, c.z) << c.elevation;
        EXPECT_EQ(O(made[0]).pos_z, c.z << 16) << c.elevation;
    }
}

// Two billion projectiles at zero spacing fill every slot but slot 0, and the loop stops there
// instead of running on. With the table full, ObjectCast still returns 1 and Detonate returns 0.
TEST_F(Casts, AHugeCastStopsWhenTheTableIsFull) {
    CSpellProj& s = MakeSpell<CSpellProj>(1, SPELL_PROJ);
    s.num_projectiles = 2000000000;
    s.projectile_spacing = 0;
    s.cast_distance = 10;
    EXPECT_EQ(CreateProjectiles(1, 500, 500, 0, 0, 0, 0, 0, 1, 7), 1);
    EXPECT_EQ(LiveOfKind(1).size(), static_cast<size_t>(kWorldObjectSlots - 1));
    EXPECT_EQ(s.ObjectCast(LiveOfKind(1)[0], 0), 1);
    EXPECT_EQ(s.Detonate(LiveOfKind(1)[0]), 0);
}

// The cases run without clearing the table, so only the last one, on tile 70 with floor 0, leaves
// a rune. The second case stands on a nexus tile yet is refused for the air, so the air check
// comes before the tile checks.
TEST_F(Casts, RunesAreRefusedInOrder) {
    CSpellRune& r = MakeSpell<CSpellRune>(20, SPELL_RUNE);
    r.cast_distance = 64;
    r.elevation = 0;
    r.rune_type = 1;
    const int cell = CellIndex(500 >> 6, 564 >> 6);
    struct Case {
        int floor, tile;
        const char* notice;
    } cases[] = {
        {70, 0, "You can't place a Rune in a Wall!"},
        {-80, 55, "You can't place a Rune in the Air!"},
        {0, 55, "You can't place a Rune in a Nexus!"},
        {0, 20, "You can't place a Rune in a Node!"},
        {0, 70, nullptr},
    };
    for (const Case& c : cases) {
        g_level.plane[kPlaneFloor][cell] = static_cast<int16_t>(c.floor);
        g_level.plane[kPlaneTile][cell] = static_cast<int16_t>(c.tile);
        // Notices are zeroed before each cast so that noticeLines[0] holds only this cast's
        // message.
        std::memset(g_screen.noticeLines, 0, sizeof g_screen.noticeLines);
        EXPECT_EQ(r.Cast(player), c.notice ? 0 : 1) << c.floor << " " << c.tile;
        if (c.notice) {
            EXPECT_STREQ(g_screen.noticeLines[0], c.notice);
        }
    }
    const std::vector<int> runes = LiveOfKind(20);
    ASSERT_EQ(runes.size(), 1u);
    EXPECT_EQ(O(runes[0]).rune_type, 1);
    EXPECT_EQ(O(runes[0]).y, 564);
    EXPECT_EQ(O(runes[0]).creator, 7);
    EXPECT_NE(O(runes[0]).id, 0u);
    // The one rune left by the loop is still live, so this cast is refused by the rune count.
    std::memset(g_screen.noticeLines, 0, sizeof g_screen.noticeLines);
    EXPECT_EQ(r.Cast(player), 0) << "a Magician keeps one";
    EXPECT_STREQ(g_screen.noticeLines[0], "You have cast too many Runes!");
}

// Node tiles are 20 to 49 and nexus tiles 50 to 69; the tiles either side of them take a rune.
TEST_F(Casts, RunesKeepOffNodeAndNexusTilesToTheirLastTile) {
    // Each case starts from a clear table, so only the tile decides the outcome.
    CSpellRune& r = MakeSpell<CSpellRune>(20, SPELL_RUNE);
    r.cast_distance = 64;
    r.rune_type = 1;
    const int cell = CellIndex(500 >> 6, 564 >> 6);
    const struct {
        int tile;
        const char* notice;
    } cases[] = {
        {19, nullptr},
        {20, "You can't place a Rune in a Node!"},
        {49, "You can't place a Rune in a Node!"},
        {50, "You can't place a Rune in a Nexus!"},
        {69, "You can't place a Rune in a Nexus!"},
        {70, nullptr},
    };
    for (const auto& c : cases) {
        ClearWorldObjects();
        g_level.plane[kPlaneTile][cell] = static_cast<int16_t>(c.tile);
        std::memset(g_screen.noticeLines, 0, sizeof g_screen.noticeLines);
        EXPECT_EQ(r.Cast(player), c.notice ? 0 : 1) << c.tile;
        // A refused cast must leave no rune at all, and an accepted one must leave exactly one.
        EXPECT_EQ(LiveOfKind(20).size(), c.notice ? 0u : 1u) << c.tile;
        // An accepted cast must leave the notice line empty.
        EXPECT_STREQ(g_screen.noticeLines[0], c.notice ? c.notice : "") << c.tile;
    }
}

// A projectile's detonation throws its objects back the way it came: the reverse of its facing,
// spread by horizontal_spread around that.
TEST_F(Casts, ADetonationThrowsItsObjectsBackSpreadAroundTheReverse) {
    // With spread 0 the object keeps the ending object's facing. With spread 1 it turns by 2048 of
    // 4096, so 1000 becomes 3048. A spread of 64 widens that to 3016 .. 3079, 32 below the reverse
    // and 31 above.
    CSpellProj& burst = MakeSpell<CSpellProj>(5, SPELL_PROJ);
    burst.num_projectiles = 1;
    burst.velocity = 50;
    const struct {
        int facing, spread;
        int low, high;  // the reverse facing, before wrapping, less and plus half the spread
    } cases[] = {
        {1000, 0, 1000, 1000},  // no spread: straight on
        {1000, 1, 3048, 3048},  // a spread of 1 is the reverse exactly
        {3000, 1, 5048, 5048},  // wraps past 4095
        {1000, 64, 3016, 3079},
        {4000, 400, 5848, 6247},
    };
    for (const auto& c : cases) {
        burst.horizontal_spread = c.spread;
        // Spreads above 1 are random, so 40 draws are checked against the window. A fixed result
        // needs only one draw.
        for (int n = 0; n < (c.spread > 1 ? 40 : 1); ++n) {
            ClearWorldObjects();
            const int ending = Object(OBJ_SPELL, 500, 500, 20, 4, 4);
            O(ending).facing = static_cast<uint16_t>(c.facing);
            O(ending).creator = 9;
            O(ending).team = 3;
            EXPECT_EQ(burst.Detonate(ending), 0);
            const std::vector<int> made = LiveOfKind(5);
            ASSERT_EQ(made.size(), 1u);
            const int facing = O(made[0]).facing;
            // The window is tested modulo 4096. For the last case, facing 1752 gives (1752 - 5848)
            // & 4095 = 0, which lies inside the 399-wide window 5848 .. 6247.
            const bool inside = c.low == c.high ? facing == (c.low & 4095)
                                                : ((facing - c.low) & 4095) <= c.high - c.low;
            EXPECT_TRUE(inside) << "facing " << c.facing << " spread " << c.spread << " gave " << facing;
            EXPECT_EQ(O(made[0]).creator, 9);
            EXPECT_EQ(O(made[0]).team, 3);
        }
    }
}

// A spell object placed from another starts at the source's 16.16 position plus its offset, its
// whole units rounded to the nearest: a half goes up.
TEST_F(Casts, ObjectsPlacedFromAnotherRoundTheirPositionToTheNearestUnit) {
    const struct {
        int32_t x, y;  // the source, 16.16
        int forward, side;
        int wholeX, wholeY;
    } cases[] = {
        {(500 << 16) + 0x8000, 300 << 16, 0, 0, 501, 300},
        {(500 << 16) + 0x7FFF, 300 << 16, 0, 0, 500, 300},
        {(500 << 16) + 0xC000, 300 << 16, 0, 0, 501, 300},
        {500 << 16, (300 << 16) + 0x8000, 0, 0, 500, 301},
        {500 << 16, (300 << 16) + 0x4000, 0, 0, 500, 300},
        {(500 << 16) + 0x8000, (300 << 16) + 0xFFFF, 10, 7, 508, 311},
    };
    for (const auto& c : cases) {
        ClearWorldObjects();
        // The source is made at the whole part of the position, and its fractions are then written
        // into pos_x and pos_y.
        const int source = Object(OBJ_SPELL, c.x >> 16, c.y >> 16, 20, 4, 4);
        O(source).pos_x = c.x;
        O(source).pos_y = c.y;
        const int placed = AllocObjectSlot(OBJ_SPELL);
        ASSERT_GT(placed, 0);
        O(placed).facing = 0;
        // At facing 0 the side offset adds to x and the forward offset to y. In the last case x is
        // 500.5 + 7 = 507.5, rounded up to 508, and y is just under 301 + 10, rounded to 311. A
        // source at z 20 with a last argument of 5 lands at z 25.
        PlaceRuneObject(source, placed, 0, 0, 0, c.forward, c.side, 5);
        EXPECT_EQ(O(placed).x, c.wholeX) << std::hex << c.x;
        EXPECT_EQ(O(placed).y, c.wholeY) << std::hex << c.y;
        EXPECT_EQ(O(placed).pos_x, c.x + (c.side << 16)) << "the fraction is kept";
        EXPECT_EQ(O(placed).z, 25);
    }
}

// Places runes of one type for creator 7 until CountOwnRunes reports the limit, trying at most 10
// times. The number placed is the limit for that profession value, level and rune type; type 2 is
// held to 1 even at level 12.
TEST_F(Casts, ARunemageKeepsMoreRunes) {
    struct Case {
        int profession, level, type, keeps;
    } cases[] = {{1, 12, 1, 5}, {0, 12, 1, 1}, {1, 12, 2, 1}, {1, 0, 1, 3}};
    for (const Case& c : cases) {
        ClearWorldObjects();
        SetGameValue(114, c.profession);
        SetGameValue(0, c.level);
        int kept = 0;
        // The count is checked before each placement, so kept stops at the first count that
        // reports the limit.
        for (int i = 0; i < 10 && !CountOwnRunes(c.type); ++i) {
            const int s = Object(OBJ_SPELL, 300 + 10 * i, 300, 0, 2, 2);
            O(s).rune_type = static_cast<uint16_t>(c.type);
            O(s).creator = 7;
            ++kept;
        }
        EXPECT_EQ(kept, c.keeps) << "profession " << c.profession << " level " << c.level << " type " << c.type;
    }
}

TEST_F(Casts, PlacedObjectsStandInARowOnTheFloor) {
    CSpellObject& s = MakeSpell<CSpellObject>(12, SPELL_OBJECT);
    s.num_objects = 3;
    s.object_spacing = 40;
    s.cast_distance = 128;
    s.elevation = 0;
    s.tall = 20;
    g_level.plane[kPlaneFloor][CellIndex(540 >> 6, 628 >> 6)] = 20;
    ASSERT_EQ(s.Cast(player), 1);
    const std::vector<int> made = LiveOfKind(12);
    ASSERT_EQ(made.size(), 3u);
    const int xs[] = {460, 500, 540};
    const int zs[] = {0, 0, 20};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(O(made[i]).x, xs[i]);
        EXPECT_EQ(O(made[i]).y, 628);
        EXPECT_EQ(O(made[i]).z, zs[i]);
        EXPECT_EQ(O(made[i]).type, OBJ_STATIC);
        EXPECT_EQ(O(made[i]).team, 2);
    }
}

// An image with no frames, or an index outside 0 .. kMaxImageDefs - 1, gives frame 0. An image of
// 4 frames gives 0 to 3.
TEST_F(Casts, ImageFramesOfEmptyOrUnknownImagesAreZero) {
    g_imageDefs[5].numinseq = 0;
    g_imageDefs[6].numinseq = 4;
    for (int image : {5, -1, kMaxImageDefs})
        EXPECT_EQ(RandomImageFrame(image), 0) << image;
    for (int i = 0; i < 20; ++i) {
        const int f = RandomImageFrame(6);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 4);
    }
    // Restores the shared image table so later tests see no frames on image 6.
    g_imageDefs[6].numinseq = 0;
}

// With room ahead, the gate stands 192 units in front at y 692 and faces back at the player. With
// the room's end only 24 units ahead, it goes to one side facing 1024 or 3072. Where neither fits,
// it stands on the player facing 0.
TEST_F(Casts, AGateStandsAheadAsideOrOnThePlayer) {
    // The room ends at y 1024: 24 units ahead of a player at y 1000 facing +y.
    view.y = 1000;
    view.pos_y = 1000 << 16;
    const int open = AllocObjectSlot(OBJ_GATE);
    view.y = 500;
    view.pos_y = 500 << 16;
    InitGateObject(open, 7);
    EXPECT_EQ(O(open).y, 692);
    EXPECT_EQ(O(open).facing, 2048) << "facing back at the player";
    EXPECT_EQ(O(open).dead, 1);
    EXPECT_EQ(O(open).imagenum, 64);

    view.y = 1000;
    view.pos_y = 1000 << 16;
    const int aside = AllocObjectSlot(OBJ_GATE);
    InitGateObject(aside, 7);
    EXPECT_EQ(O(aside).y, 1000);
    EXPECT_NE(O(aside).x, 500) << "to one side";
    EXPECT_EQ(O(aside).facing == 3072 || O(aside).facing == 1024, true);

    // The level is rebuilt with Room(0, 0, 0), and only the player's cell gets a ceiling of 400
    // and a storey split of 2000. These are the same numbers as the fixture's room, leaving no
    // room ahead or aside.
    ClearLevelDefs();
    Room(0, 0, 0);
    const int cell = CellIndex(500 >> 6, 1000 >> 6);
    g_level.plane[kPlaneCeiling][cell] = 400;
    g_level.plane[kPlaneStoreySplit][cell] = 2000;
    const int closet = AllocObjectSlot(OBJ_GATE);
    InitGateObject(closet, 7);
    EXPECT_EQ(O(closet).x, 500);
    EXPECT_EQ(O(closet).y, 1000);
    EXPECT_EQ(O(closet).facing, 0);
}

}  // namespace

namespace {

using Bytes = std::vector<uint8_t>;

// Casts the same three spells with g_linkState 1 and then 2. With 1 nothing is queued. With 2 each
// cast queues a frame, and the object spell queues one frame per object.
TEST_F(Casts, OnlineCastsAreAnnouncedWithWhatTheCastUsed) {
    CSpellProj& p = MakeSpell<CSpellProj>(1, SPELL_PROJ);
    p.skill_used = 2;
    SetGameValue(6, 33);
    player.pitch = -150;  // 15 degrees down: lifted by 10
    MakeSpell<CSpellRune>(2, SPELL_RUNE).cast_distance = 64;
    MakeSpell<CSpellObject>(3, SPELL_OBJECT).num_objects = 2;
    OnlineSends online;
    for (int link : {1, 2}) {
        g_linkState = link;
        ResetSendRing();
        EXPECT_EQ(p.Cast(player), 1);
        EXPECT_EQ(static_cast<CSpellRune&>(*GetSpell(2)).Cast(player), 1);
        // Clears the first round's rune so the second round's rune is not refused by the rune
        // count.
        ClearWorldObjects();  // one rune each
        // Game value 115 is 3 for the object cast only and goes back to the fixture's 12
        // afterwards.
        SetGameValue(115, 3);
        EXPECT_EQ(GetSpell(3)->Cast(player), 1);
        SetGameValue(115, 12);
        const std::vector<SentFrame> sent = SentFrames();
        if (link == 1) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // Frame bodies store 16-bit numbers high byte first, so 500 is 0x01, 0xF4. The pitch of
        // -15 takes one byte, 0xF1.
        ASSERT_EQ(SentCodes(), (std::vector<int>{F_CREATE_PROJECTILE, F_CREATE_RUNE, F_CREATE_OBJECT, F_CREATE_OBJECT}));
        // Spell 1 at (500, 500, 0) facing 0, pitch -15, skill 33, lifted by 10.
        EXPECT_EQ(sent[0].body, (Bytes{0, 1, 0x01, 0xF4, 0x01, 0xF4, 0, 0, 0, 0, 0, 0, 0xF1, 33, 10, 0}));
        // Spell 2, a rune id of its own, at (500, 500, 0) facing 0, by player 7 of team 2.
        Bytes rune = sent[1].body;
        // The rune id is made at cast time, so only its being nonzero is checked. It is then
        // zeroed so the rest can be compared byte for byte.
        EXPECT_NE(rune.at(2) | rune.at(3), 0) << "the rune's id";
        rune[2] = rune[3] = 0;
        EXPECT_EQ(rune, (Bytes{0, 2, 0, 0, 0x01, 0xF4, 0x01, 0xF4, 0, 0, 0, 0, 0, 7, 0, 0, 2, 0, 0, 0}));
        for (int k : {2, 3}) {
            EXPECT_EQ(sent[k].body.at(14), 0) << k;
            EXPECT_EQ(sent[k].body.at(15), 3) << "objects of spell 3";
        }
    }
}

}  // namespace
