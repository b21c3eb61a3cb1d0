// The keep's pool as the window shows it: a player wading in it is seen whole from behind, his
// legs through the water's surface, and crouching there does not lift him out of it; the ripples
// on its bed are seen from its edge, and move. Pixels are counted against the same frame drawn
// again without the figure in question.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/arena/grid_queries.h"
#include "client/arena/world_object.h"
#include "client/core/game_clock.h"
#include "client/present/figure_table.h"
#include "client/present/world_create.h"
#include "engine/core/sg_action.h"
#include "engine/geometry/sg_tri_based_geom.h"
#include "platform/win/platform.h"
#include "tests/client/present/frame/sample_screen.h"

namespace {

// The pool: cells 12 to 14 by 22 to 24, its surface at 0 and its bed 40 below.
constexpr int kPoolMiddleX = 13 * 64 + 32, kPoolMiddleY = 23 * 64 + 32;
constexpr int kBed = -40;
// The crouch key (a set-1 scan code).
constexpr int kScanCtrl = 29;

class PoolView : public SampleArena {
protected:
    void TearDown() override {
        platform::InjectKey(kScanCtrl, false);
        SampleArena::TearDown();
    }
    // A figure's rows on the screen: the first and the last with a pixel it covers, and how many
    // pixels it covers; and the mean colour of what shows there without it. The figure is hidden
    // and the last frame drawn again to compare.
    struct Covered {
        int top = -1, bottom = -1, pixels = 0;
        double red = 0, green = 0, blue = 0;
        std::vector<uint8_t> mask;  // 1 where it covers
        int Rows() const { return top < 0 ? 0 : bottom - top + 1; }
    };
    Covered Cover(int figure, const std::string& name) {
        SgNode* node = present::FigureNode(figure);
        EXPECT_NE(node, nullptr);
        if (!node)
            return {};
        const ddtest::Image with = Front();
        const ddtest::Image without = DrawAgainWithout(node);
        std::filesystem::create_directories(POOL_FRAMES_DIR);
        EXPECT_TRUE(ddtest::WritePng(std::string(POOL_FRAMES_DIR) + "/" + name + ".png", with));
        Covered c;
        c.mask.assign(with.pixels.size(), 0);
        for (int y = 0; y < with.height; ++y)
            for (int x = 0; x < with.width; ++x) {
                const size_t i = static_cast<size_t>(y) * with.width + x;
                // Seen through the half-clear water a figure differs by half as much.
                if (ddtest::ColorDistance(with.pixels[i], without.pixels[i]) <= 8)
                    continue;
                ++c.pixels;
                c.mask[i] = 1;
                c.red += (without.pixels[i] >> 16) & 0xFF;
                c.green += (without.pixels[i] >> 8) & 0xFF;
                c.blue += without.pixels[i] & 0xFF;
                c.bottom = y;
                if (c.top < 0)
                    c.top = y;
            }
        if (c.pixels) {
            c.red /= c.pixels;
            c.green /= c.pixels;
            c.blue /= c.pixels;
        }
        return c;
    }
    // Standing on the floor at (x, y), facing the way given, the view settled.
    void StandOnFloor(int x, int y, int facing) {
        StandAt(x, y, facing);
        g_playerView->z = GetStandHeight(x, y, 1000);
        g_playerView->z_speed = 0;
        Frames(10);
    }
    const WorldObject& Own() const { return WorldObjectTable[player.own_object]; }
};

// From behind (the chase view), the own figure standing in the middle of the pool, its feet on the
// bed 32 under the surface, shows as much of itself as on the dry floor beside the pool: the
// surface is water, not a floor it is buried in to the shoulders.
TEST_F(PoolView, AFigureWadingInThePoolIsSeenWholeFromBehind) {
    present::ViewMode = 1;
    // Facing west (1024), the camera behind to the east, over the pool's edge and the floor.
    StandOnFloor(kPoolMiddleX + 4 * 64, kPoolMiddleY, 1024);
    ASSERT_EQ(Own().z, 0);
    const Covered dry = Cover(Own().figure, "own_figure_dry");
    StandOnFloor(kPoolMiddleX, kPoolMiddleY, 1024);
    ASSERT_EQ(g_playerView->z - player.eye_height, -32) << "the feet stand 32 under the surface";
    ASSERT_EQ(Own().z, -32);
    const Covered wading = Cover(Own().figure, "own_figure_in_pool");
    ASSERT_GT(dry.Rows(), 60) << "the figure from behind, on the floor";
    // The camera stands where it does relative to the eyes in both, so the figure spans the same
    // rows; a floor at the surface would cut away all below the hips.
    EXPECT_GE(wading.Rows(), dry.Rows() * 9 / 10) << "rows " << wading.top << " to " << wading.bottom << " in the pool, "
                                                   << dry.top << " to " << dry.bottom << " on the floor";
    EXPECT_NEAR(wading.bottom, dry.bottom, dry.Rows() / 10) << "the feet";
    EXPECT_GE(wading.pixels, dry.pixels * 3 / 4);
}

// Crouching in the pool: the water holds the eye 16 over its surface, crouched or standing, so
// the camera behind stays where it was. The figure, which has no crouched pose, stays where it
// stood, its feet on the bed: it does not rise out of the water by the difference of the eye
// heights (24 units, over 80 rows here).
TEST_F(PoolView, CrouchingInThePoolLeavesTheFigureWhereItStood) {
    present::ViewMode = 1;
    StandOnFloor(kPoolMiddleX, kPoolMiddleY, 1024);
    ASSERT_EQ(Own().z, -32);
    const Covered standing = Cover(Own().figure, "own_figure_standing_in_pool");
    platform::InjectKey(kScanCtrl, true);
    Frames(10);
    platform::InjectKey(kScanCtrl, false);
    ASSERT_EQ(player.eye_height, player.crawl_eye_height) << "crouched";
    ASSERT_EQ(g_playerView->z, 16) << "the eye stays 16 over the surface";
    EXPECT_EQ(Own().z, -32) << "the feet on the bed";
    const Covered crouched = Cover(Own().figure, "own_figure_crouched_in_pool");
    ASSERT_GT(standing.Rows(), 60);
    EXPECT_NEAR(crouched.bottom, standing.bottom, 2) << "the feet: row " << crouched.bottom << " crouched, "
                                                     << standing.bottom << " standing";
    EXPECT_NEAR(crouched.top, standing.top, 2) << "the head";
    EXPECT_NEAR(crouched.pixels, standing.pixels, standing.pixels / 20);
}

// The light rippling on the pool's bed (the grid fixture at its middle) lies in the water, under
// a wading player's feet and over the bed, and is seen through the surface from the pool's edge,
// looking down into it from each side. Where it lies, the bed seen through the surface without it shows
// blue: the surface is water, not the floor's own picture.
TEST_F(PoolView, TheRipplesOnThePoolsBedAreSeenFromItsEdge) {
    const present::GridFixture& water = present::GridFixtureTable[0];
    ASSERT_NE(water.figure, 0);
    ASSERT_EQ(water.x, kPoolMiddleX);
    ASSERT_EQ(water.y, kPoolMiddleY);
    const float height = -present::FigureNode(water.figure)->CurrentState()->worldTranslation.z * 100;
    EXPECT_NEAR(height, 0, 0.5f) << "placed at the surface";
    // Its square lies between the bed and the surface, inside the pool's 192 x 192.
    SgFigureExtraData* data = present::FigureData(water.figure);
    ASSERT_TRUE(data && data->model);
    float low = 1e9f, high = -1e9f, west = 1e9f, east = -1e9f, north = 1e9f, south = -1e9f;
    bool shapes = false;
    // Every corner of every shape of the model where the scene has it, in world units.
    std::function<void(SgAVObject*)> walk = [&](SgAVObject* object) {
        if (auto* shape = SgKindCast<SgTriBasedGeom>(object)) {
            const SgWorldState* state = shape->CurrentState();
            for (uint16_t v = 0; v < shape->VertexCount(); ++v) {
                const SgVec3 p = state->worldTranslation + state->worldRotation * (shape->Vertices()[v] * state->worldScale);
                low = std::min(low, -p.z * 100), high = std::max(high, -p.z * 100);
                west = std::min(west, p.x * 100), east = std::max(east, p.x * 100);
                north = std::min(north, p.y * 100), south = std::max(south, p.y * 100);
                shapes = true;
            }
        }
        if (auto* node = SgKindCast<SgNode>(object))
            for (uint32_t i = 0; i < node->ChildCount(); ++i)
                walk(node->ChildAt(i));
    };
    walk(data->model);
    ASSERT_TRUE(shapes);
    // Under the feet of a player standing in the pool, or it would cut through his legs.
    const int eye = player.normal_eye_height;
    const int feet = GetStandHeightFor(kPoolMiddleX, kPoolMiddleY, kBed, eye) - eye;
    ASSERT_EQ(feet, -32);
    EXPECT_GT(low, kBed);
    EXPECT_LT(high, feet) << "the square at " << high;
    EXPECT_GT(west, 12 * 64);
    EXPECT_LT(east, 15 * 64);
    EXPECT_GT(north, 22 * 64);
    EXPECT_LT(south, 25 * 64);

    // From each side, a cell back from the edge, looking down at the middle of the pool.
    const struct {
        int dx, dy, facing;
    } sides[] = {{-1, 0, 3072}, {1, 0, 1024}, {0, -1, 0}, {0, 1, 2048}};
    for (const auto& side : sides) {
        const int x = kPoolMiddleX + side.dx * 3 * 64, y = kPoolMiddleY + side.dy * 3 * 64;
        SCOPED_TRACE("from " + std::to_string(x) + "," + std::to_string(y));
        StandOnFloor(x, y, side.facing);
        player.pitch = 350;
        Frames(2);
        const Covered seen = Cover(water.figure, "pool_ripples_" + std::to_string(side.facing));
        EXPECT_GT(seen.pixels, 2000);
        // Half water over the bed's stone: bluer than grey (the floor's own picture left it brown,
        // blue 23 against red 77).
        EXPECT_GT(seen.blue, (seen.red + seen.green) / 2 + 5)
            << "the water over the bed: red " << seen.red << ", green " << seen.green << ", blue " << seen.blue;
    }
}

// The ripples move at the pace the model's flip gives: a loop shows every picture of the square's
// texture but the last, each for the pass over their number. Looking down into the pool from its
// edge over a pass and two steps more, a quarter of the square's pixels change at steady gaps of
// that step, as near as whole frames come to it, and next to none change between: no picture held
// twice as long, none skipped, and no flashing. A picture shown for under 0.1 s would flash. This
// holds in the first entry into the arena and after entering it again and again; and those entries
// leave one flip of the ripples in the engine's action list, not one more for each.
TEST_F(PoolView, TheRipplesMoveInEveryEntryIntoTheArena) {
    // Flips of textures in the engine's action list.
    auto flips = [] {
        std::vector<SgFlipTextures*> found;
        for (SgAction* action : SgAction::List())
            if (auto* flip = SgKindCast<SgFlipTextures>(action))
                found.push_back(flip);
        return found;
    };
    auto watch = [&](const std::string& entry) {
        SCOPED_TRACE(entry);
        const int figure = present::GridFixtureTable[0].figure;
        ASSERT_NE(figure, 0);
        ASSERT_EQ(flips().size(), 1u);
        const SgFlipTextures& flip = *flips().front();
        ASSERT_TRUE(flip.target);
        const int shown = static_cast<int>(flip.target->ImageCount()) - 1;
        ASSERT_GE(shown, 2) << "pictures to flip through";
        const double step = flip.duration / shown;
        StandOnFloor(kPoolMiddleX + 3 * 64, kPoolMiddleY, 1024);
        player.pitch = 350;
        Frames(2);
        const double frame = FrameDelta * 0.0001;
        ASSERT_GT(frame, 0.0);
        ASSERT_GE(step, 0.1) << "a picture shown for " << step << " s";
        ASSERT_LE(step, 1.0) << "a picture shown for " << step << " s";
        const double gap = step / frame;
        const Covered seen = Cover(figure, "pool_ripples_moving");
        ASSERT_GT(seen.pixels, 2000);
        // Frame by frame, the square's pixels that changed.
        ddtest::Image last = DrawAgain();
        const int frames = static_cast<int>(std::ceil((shown + 2) * gap));
        std::vector<int> changes, between;
        for (int n = 1; n <= frames; ++n) {
            Frames(1);
            const ddtest::Image now = Front();
            int changed = 0;
            for (size_t i = 0; i < now.pixels.size(); ++i)
                changed += seen.mask[i] && ddtest::ColorDistance(now.pixels[i], last.pixels[i]) > 8;
            if (changed > seen.pixels / 4)
                changes.push_back(n);
            else
                between.push_back(changed);
            last = now;
        }
        std::string at;
        for (int n : changes)
            at += " " + std::to_string(n);
        SCOPED_TRACE("changes at frames" + at + ", a step every " + std::to_string(gap) + " frames");
        ASSERT_GE(changes.size(), static_cast<size_t>(shown + 1)) << "a pass and a step in " << frames << " frames";
        EXPECT_LE(changes.front(), std::ceil(gap)) << "the first change";
        for (size_t k = 1; k < changes.size(); ++k) {
            const int d = changes[k] - changes[k - 1];
            EXPECT_TRUE(d == std::floor(gap) || d == std::ceil(gap)) << "a gap of " << d << " frames";
        }
        EXPECT_LE(frames - changes.back(), std::ceil(gap)) << "the last change";
        const int most = between.empty() ? 0 : *std::max_element(between.begin(), between.end());
        EXPECT_LE(most, seen.pixels / 20) << "pixels changed between the steps, of " << seen.pixels;
    };
    EXPECT_EQ(flips().size(), 1u);
    watch("the first entry");
    for (int entry = 2; entry <= 10; ++entry) {
        EndArenaGame(player);
        PrepareOfflineArena(player, "sample", 2);
        ASSERT_EQ(BeginArenaGame(player, 0), 1) << "entry " << entry;
        g_actionState.arrival_timer = 0;
        EXPECT_EQ(flips().size(), 1u) << "entry " << entry;
        if (entry == 2)
            watch("the second entry");
    }
    watch("the tenth entry");
}

}  // namespace
