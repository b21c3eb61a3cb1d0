// What the player sees of himself in the sample keep: dying, the camera backs away from his body
// and rises over it, stopped by a wall behind, and nothing of his live figure stands beside the
// body; arriving, the camera closes in from behind and ends in his eyes in good time, a wall behind
// or not; crouched in the corridor built for crawling, his eye stands halfway up it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/arena/grid_queries.h"
#include "client/arena/world_object.h"
#include "client/driver/game_main.h"
#include "client/present/figure_table.h"
#include "platform/win/platform.h"
#include "tests/client/present/frame/sample_screen.h"

namespace {

// The crouch and walk keys (set-1 scan codes).
constexpr int kScanCtrl = 29, kScanUp = 72;
constexpr int kFrameMs = 33;
// Room 0's wall toward -y: the rock begins at y = 640.
constexpr int kWallY = 640;

class OwnViews : public SampleArena {
protected:
    void TearDown() override {
        platform::InjectKey(kScanCtrl, false);
        platform::InjectKey(kScanUp, false);
        SampleArena::TearDown();
    }

    // Where the camera stands, in world units.
    static SgVec3 Camera() {
        const SgVec3 t = present::Cameras().firstPersonNode->localTranslation;
        return SgVec3(t.x * 100.0f, t.y * 100.0f, -t.z * 100.0f);
    }
    WorldObject& Own() { return WorldObjectTable[player.own_object]; }
    // The body a death leaves.
    static int Body() {
        for (int s = 1; s < WorldObjectHighWater; ++s)
            if (WorldObjectTable[s].active && WorldObjectTable[s].type == OBJ_BODY)
                return s;
        return 0;
    }

    // The pixels of the view drawn now that the figure covers: the view against the same view
    // drawn without it.
    int PixelsOf(int figure) {
        const ddtest::Image with = DrawAgain();
        return Differing(with, DrawAgainWithout(present::FigureNode(figure)));
    }
    // Seen through his eyes: the camera at the eye, his own body left out but for its parts.
    bool ThroughTheEyes() {
        const SgVec3 c = Camera();
        const PlayerView& v = *g_playerView;
        return std::abs(c.x - v.pos_x / 65536.0f) < 1 && std::abs(c.y - v.pos_y / 65536.0f) < 1 &&
               std::abs(c.z - v.z) < 1 && present::FigureData(Own().figure)->model->IsHidden();
    }
};

// Dead where he stood, looking down 70 degrees from straight behind the body: from 32 behind the
// camera backs away and rises over the first two seconds to 192 behind, and stays there through
// the three seconds left (the line behind walks in steps of 8 and rises by its length x sin 70). A
// wall 60 behind stops it on its face. At each moment the body is in the view and nothing of the
// player's live figure is: the body is all that is left of him. Each moment is the death camera's
// own step drawn at once; the object update hides dead figures too, and must not be what keeps the
// live one out of sight.
TEST_F(OwnViews, TheDeathCameraBacksAwayFromTheBodyAndShowsNoLiveFigure) {
    struct Moment {
        int timer;
        float behind, above;  // the camera from the body's feet (the eye stood 48 above them)
    };
    const struct {
        const char* place;
        int y;
        std::vector<Moment> moments;
    } places[] = {
        {"in the open",
         1000,
         {{5000, 32, 48 + 30}, {4500, 88, 48 + 82}, {4000, 144, 48 + 135}, {3500, 176, 48 + 165},
          {3000, 192, 48 + 180}, {2500, 192, 48 + 180}, {2001, 192, 48 + 180}, {1, 192, 48 + 180}}},
        {"a wall 60 behind", kWallY + 60, {{5000, 32, 48 + 30}, {4000, 60, 48 + 55}, {1, 60, 48 + 55}}},
    };
    for (const auto& at : places) {
        SCOPED_TRACE(at.place);
        StandAt(1000, at.y, 1024);
        Frames(3);
        OnLocalPlayerDeath(player, 0);
        Frames(3);
        const int body = Body();
        ASSERT_NE(body, 0) << "no body";
        const WorldObject& b = WorldObjectTable[body];
        ASSERT_EQ(b.z, 0) << "the body lies on the floor";
        for (const Moment& m : at.moments) {
            SCOPED_TRACE("death timer " + std::to_string(m.timer));
            g_actionState.death_timer = m.timer;
            present::UpdateViewCamera();
            const SgVec3 c = Camera();
            EXPECT_NEAR(c.x, b.x, 0.5f);
            EXPECT_NEAR(b.y - c.y, m.behind, 1.0f) << "behind the body";
            EXPECT_NEAR(c.z - b.z, m.above, 1.0f) << "above its feet";
            EXPECT_GT(PixelsOf(b.figure), 300) << "the body is out of sight";
            EXPECT_EQ(PixelsOf(Own().figure), 0) << "the live figure is drawn beside the body";
        }
        RevivePlayer(player);
        g_actionState.death_timer = 0;
        DestroyObject(body);
    }
}

// Arriving, the camera looks along the facing he arrived with from 160 behind, then closes in on
// his eyes over the last two seconds; he sees through them once the three seconds are up. A wall
// behind stops the line and cuts the distant second away, so that he sees through his eyes after
// two: also when the wall is right at his back and the line meets it every frame of the closing in.
TEST_F(OwnViews, AnArrivalEndsInTheEyesAWallBehindOrNot) {
    const struct {
        const char* place;
        int y;
        int within;  // ms after the arrival began, to a frame or two
    } cases[] = {
        {"in the open", 1000, kArrivalViewTime},
        {"the back to a wall", kWallY + 24, kArrivalViewTime - 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        StandAt(1000, c.y, 0);
        Frames(3);
        ASSERT_TRUE(ThroughTheEyes());
        BeginArrivalView(player);
        int ms = 0;
        do {
            Frames(1);
            ms += kFrameMs;
            EXPECT_GE(Camera().y, kWallY) << "the camera stands in the rock, " << ms << " ms in";
        } while (!ThroughTheEyes() && ms < kArrivalViewTime + 1000);
        ASSERT_TRUE(ThroughTheEyes()) << "still not through his eyes " << ms << " ms after arriving, the arrival "
                                      << g_actionState.arrival_timer << " ms from its end";
        EXPECT_LE(ms, c.within + 2 * kFrameMs) << "through his eyes only " << ms << " ms after arriving";
        EXPECT_EQ(g_playerView->y, c.y) << "he moved";
    }
}

// Crouched in the keep's crawl corridor (48 high, out of room 1 at its floor of 77), with the
// body's heights as the game sets them up, his eye stands halfway between its floor and its
// ceiling: looking level along it, the far end's wall (every point of it as deep in the view)
// stands as far above the middle of the view, where a level line meets it, as below it.
TEST_F(OwnViews, CrouchedInTheCrawlCorridorTheEyeStandsHalfwayUp) {
    // The game's own heights, not the offline fixture's.
    ResetPlayerState(player);
    StandAt(28 * 64 + 32, 12 * 64 + 32, 3072);
    g_playerView->z = GetStandHeight(g_playerView->x, g_playerView->y, -1000);
    Frames(3);
    ASSERT_EQ(GetFloorHeight(g_playerView->x, g_playerView->y, g_playerView->z, 0), 77);
    platform::InjectKey(kScanCtrl, true);
    platform::InjectKey(kScanUp, true);
    for (int i = 0; i < 200 && g_playerView->x < 32 * 64; ++i)
        Frames(1);
    platform::InjectKey(kScanUp, false);
    player.pitch = 0;
    Frames(10);
    ASSERT_GE(g_playerView->x, 32 * 64) << "not in the corridor";
    ASSERT_EQ(g_playerView->y, 12 * 64 + 32);
    ASSERT_EQ(player.eye_height, player.crawl_eye_height) << "not crouched";

    IDirectDrawSurface4* depth = DepthBuffer();
    constexpr int kMiddle = 300;
    const uint32_t wall = ddtest::RawPixel(depth, 400, kMiddle);
    int top = kMiddle, bottom = kMiddle;
    while (top > 0 && ddtest::RawPixel(depth, 400, top - 1) == wall)
        --top;
    while (bottom < 599 && ddtest::RawPixel(depth, 400, bottom + 1) == wall)
        ++bottom;
    EXPECT_GT(bottom - top, 40) << "the far wall is not in the middle of the view";
    EXPECT_NEAR(kMiddle - top, bottom - kMiddle, 2) << "the far wall from row " << top << " to " << bottom
                                                    << ", the eye " << player.eye_height << " above the floor";
}

}  // namespace
