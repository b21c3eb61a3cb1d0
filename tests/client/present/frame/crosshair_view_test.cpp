// The eye view's crosshair on the sample's walls as the window shows it: aimed at a wall seen from
// any side, it stands just in front of the wall and is drawn, not hidden behind it by the depth test.

#include <gtest/gtest.h>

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
        // The aim point lies in front of the face, within a unit of it.
        const SgVec3 at = Crosshair();
        const float along = c.alongX ? at.x : at.y;
        if (c.onward) {
            EXPECT_LT(along, c.face);
            EXPECT_GE(along, c.face - 1.01f);
        } else {
            EXPECT_GE(along, c.face - 0.01f);
            EXPECT_LT(along, c.face + 1);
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

}  // namespace
