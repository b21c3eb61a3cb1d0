// The chase view of the sample keep as the window shows it: wherever the camera behind the player
// ends, the room around it is drawn whole, the floor under the player's figure above all.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/arena/grid_queries.h"
#include "client/arena/world_object.h"
#include "client/present/figure_table.h"
#include "engine/animation/sg_3ds_animation_node.h"
#include "tests/client/present/frame/sample_screen.h"
#include "platform/win/platform.h"
#include "tools/writers/player_figure.h"

namespace {

class ChaseView : public SampleArena {
protected:
    void SetUp() override {
        SampleArena::SetUp();
        if (HasFatalFailure())
            return;
        present::ViewMode = 1;
        present::ClearViewFrame();
        clearDepth = ddtest::RawPixel(DepthBuffer(), 400, 300);
    }
    // Points of the view (between the HUD's bars, every 8 pixels) that nothing was drawn at.
    int Undrawn() const {
        int undrawn = 0;
        for (int y = 48; y < 540; y += 8)
            for (int x = 8; x < 800; x += 8)
                if (ddtest::RawPixel(DepthBuffer(), x, y) == clearDepth)
                    ++undrawn;
        return undrawn;
    }
    uint32_t clearDepth = 0;
    // A point may fall through the seam where two quads of the floor meet; a floor or a room not
    // drawn leaves hundreds.
    static constexpr int kSeams = 8;
};

// Around the crates and the low fence of the first room, far enough from its walls that the line
// behind ends in the room, turned every way: looking level, and looking up, so that the line
// behind falls to the floor and ends on it or, steeply, just under it. In the low corridor out of
// the second room, looking down, the line rises to the ceiling.
TEST_F(ChaseView, TheRoomIsDrawnWhereverTheCameraBehindEnds) {
    struct Sweep {
        int x, y, floor;
        std::vector<int> pitches;
    };
    const Sweep sweeps[] = {
        {900, 900, 0, {0, -250, -450}},
        {1000, 900, 0, {0, -250, -450}},
        {880, 1000, 0, {0, -250, -450}},
        {2050, 800, 77, {450}},
    };
    for (const Sweep& at : sweeps) {
        ASSERT_EQ(GetFloorHeight(at.x, at.y, 1000, 1), at.floor);
        for (int pitch : at.pitches) {
            for (int facing = 0; facing < 4096; facing += 512) {
                StandAt(at.x, at.y, facing);
                player.pitch = pitch;
                Frames(1);
                ASSERT_EQ(player.pitch, pitch);
                EXPECT_LT(Undrawn(), kSeams) << "at " << at.x << ", " << at.y << " facing " << facing << " pitch " << pitch;
            }
        }
    }
}

}  // namespace

namespace {

// The own figure is the body the player looks out of: standing, its eyes (a little above its head
// bone, inside its head) are where the eye view puts the camera, the standing eye height above the
// feet. A figure made larger looks out of its chest, fills the chase view and dwarfs the level.
TEST_F(ChaseView, TheOwnFigureLooksOutAtTheEyeHeight) {
    StandAt(900, 900, 0);
    Frames(10);
    const WorldObject& own = WorldObjectTable[player.own_object];
    SgFigureExtraData* data = present::FigureData(own.figure);
    ASSERT_TRUE(data && data->boneTable);
    const SgAVObject* head = (*data->boneTable)[4];
    ASSERT_NE(head, nullptr);
    // Heights are negated in the scene, and a hundredth of the game's.
    const float feet = -present::FigureNode(own.figure)->CurrentState()->worldTranslation.z * 100;
    const float eyes = -head->CurrentState()->worldTranslation.z * 100 - feet + PlayerEyesAboveHeadBone(own.imagenum - 200);
    EXPECT_NEAR(eyes, player.normal_eye_height, player.normal_eye_height * 0.1f) << "figure " << own.imagenum;
}

}  // namespace

namespace {

// The own figure stands where the player stands, whatever floor that is: up the step out of the
// first room, on the raised floor beyond it, and up in a jump from there. The view shows the
// figure at its drawn height, which once stayed where the match began.
// The keys that walk and jump (set-1 scan codes).
constexpr int kScanUp = 72, kScanSpace = 57;

TEST_F(ChaseView, TheOwnFigureStandsOnTheFloorItClimbsTo) {
    const WorldObject& own = WorldObjectTable[player.own_object];
    // Heights are negated in the scene, and a hundredth of the game's.
    auto feet = [&] { return -present::FigureNode(own.figure)->CurrentState()->worldTranslation.z * 100; };
    auto floorUnder = [&] { return GetFloorHeight(g_playerView->x, g_playerView->y, g_playerView->z, 0); };
    // Walking east from the start onto the step.
    StandAt(1376, 992, 3072);
    Frames(3);
    ASSERT_EQ(floorUnder(), 0);
    platform::InjectKey(kScanUp, true);
    for (int i = 0; i < 60 && floorUnder() != 38; ++i)
        Frames(1);
    Frames(10);
    platform::InjectKey(kScanUp, false);
    Frames(3);
    ASSERT_EQ(floorUnder(), 38) << "the step was not climbed";
    EXPECT_NEAR(feet(), 38, 0.5f) << "on the step";

    // On the raised floor beyond it, then a jump from there.
    StandAt(23 * 64 + 32, 15 * 64 + 32, 3072);
    g_playerView->z = GetStandHeight(g_playerView->x, g_playerView->y, -1000);
    Frames(3);
    ASSERT_EQ(floorUnder(), 77);
    EXPECT_NEAR(feet(), 77, 0.5f) << "on the raised floor";
    platform::InjectKey(kScanSpace, true);
    Frames(1);
    platform::InjectKey(kScanSpace, false);
    float highest = 0;
    for (int i = 0; i < 60 && (i < 2 || floorUnder() != g_playerView->z - player.eye_height); ++i) {
        Frames(1);
        EXPECT_NEAR(feet(), g_playerView->z - player.eye_height, 0.5f) << "in the jump, frame " << i;
        highest = std::max(highest, feet());
    }
    EXPECT_GT(highest, 77 + 20) << "the figure did not rise with the jump";
    EXPECT_NEAR(feet(), 77, 0.5f) << "landed";
}

}  // namespace
