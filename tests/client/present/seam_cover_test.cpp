// Closed rooms drawn by the Direct3D renderer into the software device leave no pixel of the view
// uncovered: the frame is cleared to a key colour that no surface has, and after the draw not one
// key pixel may remain. A pixel left over shows as a black dot along a seam in the game, and such
// dots come and go as the view turns, so each case is drawn from many views.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/present/camera_set.h"
#include "client/present/world_create.h"
#include "client/present/world_lighting.h"
#include "client/present/world_rooms.h"
#include "engine/render/sg_d3d_render.h"
#include "tests/client/present/cell_grid.h"
#include "tests/support/render/render_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace celltest;

constexpr int kCellUnits = 64;
constexpr int kRoomTop = 256;

struct Rect {
    int minx, maxx, miny, maxy;  // cells, inclusive
};

class SeamCoverTest : public RenderFrameTest {
protected:
    void SetUp() override {
        RenderFrameTest::SetUp();
        dir.Enter();
        present::CreateRenderer(window);
        present::CreateSceneRoot();
        present::CreateCameras();
        present::ResetCameraViewports();
        present::SelectActiveCamera(2);
        defs = std::make_unique<present::RoomPortalDefs>();
        defs->portalsOn = 1;
        // Rock everywhere: only the rooms' cells are opened below.
        for (int c = 0; c < kGridCells; ++c)
            grid.Set(kPlaneFloor, c, kRoomTop);
    }
    void TearDown() override {
        present::ResetHudAndFigures();
        present::ClearPreburnLights();
        present::ReleaseRendererSurfaces();
        present::DestroySceneAndRenderer();
        present::Cameras() = present::CameraSet{};
        RenderFrameTest::TearDown();
    }

    // Opens the cells of room i from floor 0 to the top and enters the room.
    void Room(int i, Rect r) {
        for (int x = r.minx; x <= r.maxx; ++x)
            for (int y = r.miny; y <= r.maxy; ++y)
                grid.Set(kPlaneFloor, x, y, 0);
        defs->rooms[i] = present::RoomDef{1, r.minx, r.miny, 0, r.maxx, r.maxy, kRoomTop};
    }
    // Floor and ceiling textures alternating cell by cell: no two cells merge.
    void Checker(Rect r) {
        for (int x = r.minx; x <= r.maxx; ++x)
            for (int y = r.miny; y <= r.maxy; ++y)
                if ((x + y) % 2) {
                    grid.Set(kPlaneFloorTexture, x, y, kUpperFloorSlot);
                    grid.Set(kPlaneCeilingTexture, x, y, kUpperCeilingSlot);
                }
    }
    // Builds the world under a lamp (so that what is drawn can be seen when a frame is looked at).
    void Build(int lampX, int lampY) {
        present::PutPreburnLight(lampX, lampY, 200, 255, 600, 255, 230, 160);
        present::BuildWorldRooms(*defs, grid.Layers(), dir.Path().c_str());
        present::CreateViewerLight();
        present::Cameras().renderer->SetBackgroundColor(SgRgb(1.0f, 0.0f, 1.0f));
    }

    static bool IsKey(uint32_t p) {
        return ddtest::Red(p) >= 0xF0 && ddtest::Green(p) <= 0x08 && ddtest::Blue(p) >= 0xF0;
    }

    // Draws the view from (x, y, h) in world units, facing 0..4095 with a tilt in tenths of a
    // degree; the key pixels left, described as "x,y" (the first few).
    std::vector<std::string> Holes(int x, int y, int h, int facing, int tilt) {
        present::PlaceFirstPersonCamera(x * 65536, y * 65536, h * 65536, facing, tilt);
        present::ClearViewFrame();
        present::RenderWorldView(0);
        const ddtest::Image frame = Frame(static_cast<SgD3DRender*>(present::Cameras().renderer.Get()));
        present::ShowViewFrame();
        // The view's first column and row stay out: the screen mapping puts the frustum's left and
        // top edges a quarter pixel inside them, past their pixel centres.
        std::vector<std::string> holes;
        for (int py = 1; py < frame.height; ++py)
            for (int px = 1; px < frame.width; ++px)
                if (IsKey(frame.At(px, py)))
                    holes.push_back(std::to_string(px) + "," + std::to_string(py));
        return holes;
    }

    // Every view from each eye: a full turn in 24 steps, at each tilt.
    void ExpectCovered(const std::vector<std::pair<int, int>>& eyes, const std::vector<int>& tilts) {
        int views = 0, uncovered = 0;
        for (const auto& [x, y] : eyes)
            for (int tilt : tilts)
                for (int step = 0; step < 24; ++step) {
                    const int facing = (37 + step * 4096 / 24) % 4096;
                    const std::vector<std::string> holes = Holes(x, y, 100, facing, tilt);
                    ++views;
                    if (holes.empty())
                        continue;
                    ++uncovered;
                    ADD_FAILURE() << holes.size() << " pixels uncovered from (" << x << ", " << y << ") facing "
                                  << facing << " tilt " << tilt << ", first at " << holes.front();
                }
        EXPECT_EQ(uncovered, 0) << "of " << views << " views";
    }

    TempDir dir;
    CellGrid grid;
    std::unique_ptr<present::RoomPortalDefs> defs;
};

// A room of 4 x 4 cells: its floor and ceiling merge into 2 x 2 quads while the rock around it
// shows one wall quad per cell (cut at 192), whose corners fall on the long edges of the merged
// quads.
TEST_F(SeamCoverTest, MergedFloorAndCeilingMeetPerCellWallsWithoutGaps) {
    const Rect r{10, 13, 10, 13};
    Room(0, r);
    Build(768, 768);
    const int x0 = r.minx * kCellUnits, y0 = r.miny * kCellUnits;
    ExpectCovered({{x0 + 128, y0 + 128}, {x0 + 40, y0 + 60}, {x0 + 220, y0 + 200}}, {-300, -120, 200});
}

// The same room beside a second one: from the first, the second is seen through the portal that
// spans their whole shared side (as the keep's rooms join), cut by the portal's edge planes. No
// quads merge here, so only the cut can leave a gap.
TEST_F(SeamCoverTest, ARoomSeenThroughAPortalFillsItsOpening) {
    const Rect first{10, 13, 10, 13}, second{14, 17, 10, 13};
    Room(0, first);
    Room(1, second);
    Checker(first);
    Checker(second);
    const int edge = second.minx * kCellUnits, y0 = first.miny * kCellUnits, y1 = (first.maxy + 1) * kCellUnits;
    defs->portals[0] = present::PortalDef{1, edge, y0, 0, edge, y1, kRoomTop, 0, 1, 1};
    Build(edge, 768);
    const int x0 = first.minx * kCellUnits;
    ExpectCovered({{x0 + 60, y0 + 128}, {x0 + 30, y0 + 30}, {edge - 100, y1 - 40}}, {-250, 0, 250});
}

}  // namespace
