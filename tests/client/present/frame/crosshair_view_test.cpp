// The eye view's crosshair on the sample's walls as the window shows it: aimed at a wall seen from
// any side, it stands just in front of the wall and is drawn, not hidden behind it by the depth test.

#include <gtest/gtest.h>

#include <cmath>

#include "client/arena/grid_queries.h"
#include "client/present/crosshair.h"
#include "client/screens/chat_commands.h"
#include "tests/client/present/frame/sample_screen.h"

namespace {

class CrosshairView : public SampleArena {
protected:
    // The HUD shows or hides the crosshair each time its blink moves on (every 100 ms).
    static constexpr int kHudTurn = 5;
    // Pixels of the middle of the view that differ between two frames.
    static int Differing(const ddtest::Image& a, const ddtest::Image& b) {
        int n = 0;
        for (int y = 150; y < 400; ++y)
            for (int x = 250; x < 550; ++x)
                n += ddtest::ColorDistance(a.At(x, y), b.At(x, y)) > 24;
        return n;
    }
    // How many pixels of the middle of the view the crosshair changes now.
    int Shown() {
        const ddtest::Image shown = Front();
        CrosshairFlag = 0;  // as the chat command turns it off
        Frames(kHudTurn);
        const ddtest::Image hidden = Front();
        CrosshairFlag = 1;
        Frames(kHudTurn);
        return Differing(shown, hidden);
    }
    // The crosshair's point in world units.
    static SgVec3 Crosshair() {
        const SgVec3 t = present::CrosshairParts().node->localTranslation;
        return SgVec3(t.x * 100.0f, t.y * 100.0f, -t.z * 100.0f);
    }
};

// Standing on the 8-unit grid and looking along an axis, every step of the aim starts on a face:
// toward -x and -y the step that meets the wall begins on the wall's face. The diagonals meet a
// face part way through a step. Each wall is between 96 and 512 units off, so the eye view shows
// the crosshair on it.
TEST_F(CrosshairView, TheCrosshairIsDrawnOnAWallSeenFromAnySide) {
    const struct {
        const char* way;
        int x, y, facing;
        bool alongX;  // the face met is one of constant x, else of constant y
        int face;
        bool onward;  // the line runs toward +x or +y
    } cases[] = {
        {"+y", 1000, 1600, 0, false, 1920, true},   {"-y", 1000, 904, 2048, false, 640, false},
        {"-x", 904, 1600, 1024, true, 640, false},  {"+x", 1600, 1600, 3072, true, 1920, true},
        {"-x-y", 904, 1100, 1536, true, 640, false}, {"+x+y", 1600, 1560, 3584, true, 1920, true},
    };
    ASSERT_NE(present::CrosshairParts().node.Get(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        StandAt(c.x, c.y, c.facing);
        player.pitch = 0;
        ASSERT_EQ(GetFloorHeight(c.x, c.y, 1000, 1), 0);
        Frames(kHudTurn);
        // The aim point lies in front of the face, within a unit of it, and the crosshair is
        // drawn 16 units back from there toward the eye (no more than 16 across the face).
        const SgVec3 at = Crosshair();
        const float along = c.alongX ? at.x : at.y;
        if (c.onward) {
            EXPECT_LT(along, c.face);
            EXPECT_GE(along, c.face - 17.01f);
        } else {
            EXPECT_GT(along, c.face);
            EXPECT_LT(along, c.face + 17);
        }
        const ddtest::Image shown = Front();
        CrosshairFlag = 0;  // as the chat command turns it off
        Frames(kHudTurn);
        const ddtest::Image hidden = Front();
        CrosshairFlag = 1;
        // And the frame shows it: hidden, a few dozen pixels of the middle of the view look
        // otherwise, and nothing more (the view itself stood still).
        const int differing = Differing(shown, hidden);
        EXPECT_GE(differing, 12) << "crosshair at " << at.x << ", " << at.y << ", " << at.z;
        EXPECT_LT(differing, 1000);
    }
}

// A wall seen aslant: the crosshair turns to face the eye, so drawn at the aim point its near half
// would stand inside the wall and the depth test would cut it away. It is drawn whole: as large as
// head on, for its distance.
TEST_F(CrosshairView, TheCrosshairIsDrawnWholeOnAWallSeenAslant) {
    const struct {
        const char* way;
        int facing;  // from +y (0), 4096 a turn
    } cases[] = {{"30 degrees left", 341}, {"50 degrees left", 569}, {"45 degrees right", 4096 - 512},
                 {"70 degrees left", 796}};
    const auto distance = [] {
        const SgVec3 at = Crosshair();
        return std::hypot(at.x - 1000.0f, at.y - 1600.0f);
    };
    StandAt(1000, 1600, 0);
    player.pitch = 0;
    Frames(kHudTurn);
    const int whole = Shown();
    const float headOn = distance();
    ASSERT_GE(whole, 12);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        StandAt(1000, 1600, c.facing);
        Frames(kHudTurn);
        const float d = distance();
        ASSERT_LT(d, 512.0f) << "no wall met";
        EXPECT_GE(Shown(), 0.8f * whole * (headOn / d) * (headOn / d))
            << "crosshair at " << Crosshair().x << ", " << Crosshair().y << ", " << d << " units off";
    }
}

}  // namespace
