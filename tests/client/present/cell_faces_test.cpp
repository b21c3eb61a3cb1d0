// Cell faces and quads: what one cell of a small in-memory grid builds (positions in world units
// and texture slots), wall banding and clipping, liquid, the limits, off-grid neighbours, the
// layer values that name nothing, the merge tests and slope corners, and vertex lighting.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "client/present/cell_faces.h"
#include "client/present/quads.h"
#include "client/present/world_lighting.h"
#include "client/present/world_tables.h"
#include "tests/client/present/cell_grid.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace celltest;
using present::WallBand;

// Fixture over a small in-memory cell grid, with texture slots 1 to 6 filled and the room origin
// at 0, 0. TearDown drops the world textures and preburn lights, which are global and would
// otherwise texture or light the next test.
class CellFacesTest : public testing::Test {
protected:
    void SetUp() override {
        FillTextureSlots({1, 2, 3, 4, 5, 6});
        target = SgRef<SgNode>(new SgNode);
        present::World().roomOriginX = 0;
        present::World().roomOriginY = 0;
    }
    void TearDown() override {
        present::ReleaseWorldTextures();
        present::ClearPreburnLights();
    }
    // Each built quad as a string: its texture slot, then four corners in world units. A cell is
    // 64 units wide, so cell 5 spans 320 to 384.
    std::vector<std::string> Built() const { return Quads(target.Get()); }

    CellGrid grid;
    SgRef<SgNode> target;
    // Temporary directory passed as the data path, where tile files such as a .nil marker can be
    // written.
    TempDir dir;
};

// An open cell gets its floor at 0 and its ceiling at 256. The second and third corners are
// swapped between the two, turning the ceiling's winding so it faces down while the floor faces
// up.
TEST_F(CellFacesTest, AnOpenCellGetsItsFloorAndCeiling) {
    EXPECT_EQ(present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 5, 0, -1000, 1000), 1);
    EXPECT_EQ(Built(), (std::vector<std::string>{
                           "1: (320 320 0) (320 384 0) (384 320 0) (384 384 0)",
                           "4: (320 320 256) (384 320 256) (320 384 256) (384 384 256)",
                       }));
}

TEST_F(CellFacesTest, ASolidCellGetsNoFloorButItsSides) {
    // A floor and ceiling both at 128 close the cell: there is no floor, and each side runs from
    // the block top at 128 down to the neighbours' floor at 0.
    grid.Set(kPlaneFloor, 5, 5, 128);
    grid.Set(kPlaneCeiling, 5, 5, 128);
    present::BuildLowerCellFaces(target.Get(), grid.Layers(), 5, 5, 0, -1000, 1000);
    EXPECT_EQ(Built(), (std::vector<std::string>{
                           "2: (320 320 128) (320 320 0) (320 384 128) (320 384 0)",
                           "2: (384 320 128) (384 384 128) (384 320 0) (384 384 0)",
                           "2: (320 320 128) (384 320 128) (320 320 0) (384 320 0)",
                           "2: (320 384 128) (320 384 0) (384 384 128) (384 384 0)",
                       }));
    // Above the block the neighbours' open space sees its upper sides, from 128 to their ceiling,
    // cut at 192.
    target = SgRef<SgNode>(new SgNode);
    present::BuildUpperCellFaces(target.Get(), grid.Layers(), 5, 5, 0, -1000, 1000);
    // Four sides, each cut at 192 into a 128 to 192 band and a 192 to 256 band, give eight.
    ASSERT_EQ(Built().size(), 8u);
    EXPECT_EQ(Built()[0], "3: (320 320 192) (320 320 128) (320 384 192) (320 384 128)");
    EXPECT_EQ(Built()[1], "3: (320 320 256) (320 320 192) (320 384 256) (320 384 192)");
}

TEST_F(CellFacesTest, WallsAreCutAtMultiplesOf192AndClippedToTheLimits) {
    struct BandCase {
        WallBand band;
        int lo, hi;
        std::vector<std::string> quads;
    };
    // WallBand holds the tops at the wall's two ends, then the two bottoms. In the first case, 100
    // to 500 is cut at 192 and 384 into three bands. With hi 300 the top is clipped to 300 and the
    // 384 cut vanishes. With lo 120 only the bottom rises.
    const BandCase cases[] = {
        {{500, 500, 100, 100}, -1000, 1000,
         {"2: (320 320 192) (320 320 100) (320 384 192) (320 384 100)",
          "2: (320 320 384) (320 320 192) (320 384 384) (320 384 192)",
          "2: (320 320 500) (320 320 384) (320 384 500) (320 384 384)"}},
        {{500, 500, 100, 100}, 0, 300,
         {"2: (320 320 192) (320 320 100) (320 384 192) (320 384 100)",
          "2: (320 320 300) (320 320 192) (320 384 300) (320 384 192)"}},
        {{500, 500, 100, 100}, 120, 1000,
         {"2: (320 320 192) (320 320 120) (320 384 192) (320 384 120)",
          "2: (320 320 384) (320 320 192) (320 384 384) (320 384 192)",
          "2: (320 320 500) (320 320 384) (320 384 500) (320 384 384)"}},
        {{500, 500, 400, 400}, 0, 300, {}},   // all above hi
        {{100, 100, 0, 0}, 200, 1000, {}},    // all below lo
        {{100, 100, 100, 100}, -1000, 1000, {}},
        {{500, 500, 100, 100}, -1000, 1000, {}},  // slot 0 below
        // A sloped band: cut where both tops pass the step.
        {{200, 400, 0, 0}, -1000, 1000,
         {"2: (320 320 192) (320 320 0) (320 384 192) (320 384 0)",
          "2: (320 320 200) (320 320 192) (320 384 400) (320 384 192)"}},
    };
    // Case 6 is the slot 0 case; slot 0 builds nothing even where the band would.
    int n = 0;
    for (const BandCase& c : cases) {
        target = SgRef<SgNode>(new SgNode);
        const int slot = n == 6 ? 0 : kLowerWallSlot;
        // In the sloped case, 192 lies under both tops and is cut. 384 lies under 400 only, so the
        // last band runs from 192 up to 200 at one end and 400 at the other.
        present::AddWallXMinus(target.Get(), 5, 5, c.band, slot, 0, c.lo, c.hi);
        EXPECT_EQ(Built(), c.quads) << "case " << n;
        ++n;
    }
}

TEST_F(CellFacesTest, FloorsStopAtTheLimitsWhileLiquidReachesThem) {
    struct LimitCase {
        int h, lo, hi;
        size_t floors, liquids;
    };
    // Floors and ceilings need the height strictly between the limits, so 0 and 256 build none,
    // while liquid accepts either limit itself. A height of 300 is past both and builds nothing.
    const LimitCase cases[] = {{0, 0, 256, 0, 1}, {256, 0, 256, 0, 1}, {10, 0, 256, 1, 1}, {300, 0, 256, 0, 0}};
    for (const LimitCase& c : cases) {
        target = SgRef<SgNode>(new SgNode);
        present::AddFloorQuad(target.Get(), 5, 5, c.h, kFloorSlot, nullptr, c.lo, c.hi);
        present::AddCeilingQuad(target.Get(), 5, 5, c.h, kCeilingSlot, nullptr, c.lo, c.hi);
        // Floor and ceiling are counted together, hence twice the floor count.
        EXPECT_EQ(Built().size(), 2 * c.floors) << c.h;
        target = SgRef<SgNode>(new SgNode);
        present::AddLiquidQuad(target.Get(), 5, 5, c.h, kFloorSlot, c.lo, c.hi, 50);
        EXPECT_EQ(Built().size(), c.liquids) << c.h;
    }
}

TEST_F(CellFacesTest, LiquidSurfaceBlendsOverItsBed) {
    // A liquid depth of 32 gives a surface at the floor height 0 and a bed 32 below it, surface
    // first.
    grid.Set(kPlaneLiquidDepth, 5, 5, 32);
    present::BuildLowerCellFaces(target.Get(), grid.Layers(), 5, 5, 0, -1000, 1000);
    const auto quads = Built();
    ASSERT_GE(quads.size(), 2u);
    EXPECT_EQ(quads[0], "1: (320 320 0) (320 384 0) (384 320 0) (384 384 0)");
    EXPECT_EQ(quads[1], "2: (320 320 -32) (320 384 -32) (384 320 -32) (384 384 -32)");
    SgAVObject* surface = target->ChildAt(0);
    auto* alpha = static_cast<SgAlphaProperty*>(surface->FindPropertyOfType(SG_ALPHA_PROPERTY));
    auto* z = static_cast<SgZBufferProperty*>(surface->FindPropertyOfType(SG_ZBUFFER_PROPERTY));
    auto* material = static_cast<SgMaterialProperty*>(surface->FindPropertyOfType(SG_MATERIAL_PROPERTY));
    ASSERT_TRUE(alpha && z && material);
    // The surface blends at material alpha 0.5 and tests depth but writes none.
    EXPECT_EQ(alpha->blendOn, 1);
    EXPECT_EQ(alpha->sourceBlend, 6u);
    EXPECT_EQ(alpha->destinationBlend, 7u);
    EXPECT_EQ(z->depthTest, 1);
    EXPECT_EQ(z->depthWrite, 0);
    EXPECT_FLOAT_EQ(material->alpha, 0.5f);
    EXPECT_EQ(material->diffuse, SgRgb(1, 1, 1));
    EXPECT_EQ(material->ambient, SgRgb(0, 0, 0));
    // The bed has none of them.
    EXPECT_EQ(target->ChildAt(1)->FindPropertyOfType(SG_ALPHA_PROPERTY), nullptr);
}

TEST_F(CellFacesTest, OffGridNeighboursAreAbsent) {
    // The grid runs from 0 to 127 in each direction.
    grid.Set(kPlaneFloor, 0, 5, 100);
    present::BuildLowerCellFaces(target.Get(), grid.Layers(), 0, 5, 0, -1000, 1000);
    // The floor and three sides; nothing toward x = -1.
    const auto quads = Built();
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[1], "2: (64 320 100) (64 384 100) (64 320 0) (64 384 0)");
    target = SgRef<SgNode>(new SgNode);
    // A cell at x = -1 or y = 128 is refused with 0 for each code tried.
    for (int code : {0, 2, 3})
        EXPECT_EQ(present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), -1, 5, code, -1000, 1000), 0);
    EXPECT_EQ(present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 128, 1, -1000, 1000), 0);
    grid.Set(kPlaneFloor, 127, 127, 100);
    present::BuildLowerCellFaces(target.Get(), grid.Layers(), 127, 127, 0, -1000, 1000);
    // At the far corner two sides face off the grid, leaving the floor and two sides; the refused
    // calls above added nothing to the target.
    EXPECT_EQ(Built().size(), 3u);
}

TEST_F(CellFacesTest, LayerValuesThatNameNothing) {
    // Values past the end of the tile, slope and floor texture tables read as nothing rather than
    // reaching beyond the tables.
    grid.Set(kPlaneTile, 5, 5, 150);
    grid.Set(kPlaneSlope, 5, 5, 200);
    grid.Set(kPlaneFloorTexture, 5, 5, 252);
    const present::GridLayers g = grid.Layers();
    EXPECT_EQ(g.Tile(CellIndex(5, 5)), 0);
    int corners[4] = {9, 9, 9, 9};
    // The corners are zeroed even when no slope is found, overwriting the 9s.
    EXPECT_EQ(present::GetFloorSlopeCorners(corners, g, CellIndex(5, 5)), 0);
    EXPECT_EQ(std::vector<int>(corners, corners + 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(present::BuildCellFace(target.Get(), g, dir.Path().c_str(), 5, 5, 0, -1000, 1000), 1);
    // The floor is built untextured.
    EXPECT_EQ(Built()[0], "0: (320 320 0) (320 384 0) (384 320 0) (384 384 0)");
}

TEST_F(CellFacesTest, TheTablesLastEntriesAndOnePastThem) {
    struct Case {
        int plane, value, read;
    } const cases[] = {
        {kPlaneTile, 99, 99}, {kPlaneTile, 100, 0}, {kPlaneSlope, 98, 98}, {kPlaneSlope, 99, 0},
        {kPlaneCeilingSlope, 98, 98}, {kPlaneCeilingSlope, 99, 0},
    };
    for (const Case& c : cases) {
        CellGrid cells;
        cells.Set(c.plane, 5, 5, c.value);
        const present::GridLayers g = cells.Layers();
        const int read = c.plane == kPlaneTile    ? g.Tile(CellIndex(5, 5))
                         : c.plane == kPlaneSlope ? g.FloorSlope(CellIndex(5, 5))
                                                  : g.CeilingSlope(CellIndex(5, 5));
        EXPECT_EQ(read, c.read) << c.plane << " " << c.value;
    }
    // Tile 100 is no tile: the cell gets its plain floor, not a height mesh.
    grid.Set(kPlaneTile, 5, 5, 100);
    // BuildCellFace still reports 1, and the floor is the plain one: slot 1 at height 0.
    EXPECT_EQ(present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 5, 0, -1000, 1000), 1);
    ASSERT_FALSE(Built().empty());
    EXPECT_EQ(Built()[0], "1: (320 320 0) (320 384 0) (384 320 0) (384 384 0)");
}

TEST_F(CellFacesTest, CellsOutsideTheWorldOrMarkedNilGetNothing) {
    // An upper ceiling of 0 marks the cell as outside the world: nothing is built and 0 is
    // returned.
    grid.Set(kPlaneUpperCeiling, 5, 5, 0);
    EXPECT_EQ(present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 5, 0, -1000, 1000), 0);
    grid.Set(kPlaneUpperCeiling, 5, 5, 1024);
    grid.Set(kPlaneTile, 5, 5, 7);
    // The presence of a tile7.nil file beside tile 7 marks that tile nil, so every code from 0 to
    // 4 returns 0 and builds nothing.
    dir.Write("tiles/tile7.nil", "");
    for (int code = 0; code <= 4; ++code)
        EXPECT_EQ(present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 5, code, -1000, 1000),
                  0);
    EXPECT_TRUE(Built().empty());
}

TEST_F(CellFacesTest, SlopedFloorsFollowTheirCorners) {
    // From the corners below, slope 3 rises 10 per cell in x and 20 in y from a base of 5.
    grid.level->slopes[3] = SlopeDef{10, 20, 5, 0};
    grid.Set(kPlaneSlope, 5, 5, 3);
    int corners[4];
    EXPECT_EQ(present::GetFloorSlopeCorners(corners, grid.Layers(), CellIndex(5, 5)), 1);
    // The corners come in the order (x, y), (x, y+1), (x+1, y), (x+1, y+1). They are 5, then 5 +
    // 20 = 25, then 5 + 10 = 15, then 5 + 10 + 20 = 35, matching the floor's vertices.
    EXPECT_EQ(std::vector<int>(corners, corners + 4), (std::vector<int>{5, 25, 15, 35}));
    present::BuildLowerCellFaces(target.Get(), grid.Layers(), 5, 5, 0, -1000, 1000);
    // The sloped floor comes first, followed by the step faces against the flat neighbours.
    const auto quads = Built();
    ASSERT_GE(quads.size(), 1u);
    EXPECT_EQ(quads[0], "1: (320 320 5) (320 384 25) (384 320 15) (384 384 35)");
    // Equal floors with different slopes: a step face from the corner heights.
    EXPECT_EQ(quads.size(), 5u);
}

TEST_F(CellFacesTest, MergeTests) {
    struct MergeCase {
        const char* what;
        int plane, x, y, value;
        int floorBlock, floorPair, ceilingBlock, ceilingPair;
    };
    // Each case changes one cell of a fresh grid. The block test covers cells 5 to 6 in both x and
    // y; the pair test covers (5, 5) and (5, 6). A change at (6, 5) or (6, 6) breaks only the
    // block, and one at (5, 6) breaks both. Floor tests ignore the ceiling texture and ceiling
    // tests ignore liquid, while a ceiling of 0 at (5, 6) breaks all four.
    const MergeCase cases[] = {
        {"all alike", kPlaneSpare, 5, 5, 0, 1, 1, 1, 1},
        {"second row differs in floor", kPlaneFloor, 6, 5, 8, 0, 1, 1, 1},
        {"pair partner differs in floor", kPlaneFloor, 5, 6, 8, 0, 0, 1, 1},
        {"a floor slope", kPlaneSlope, 6, 6, 2, 0, 1, 1, 1},
        {"a ceiling texture", kPlaneCeilingTexture, 5, 6, 9, 1, 1, 0, 0},
        {"liquid", kPlaneLiquidDepth, 5, 6, 4, 0, 0, 1, 1},
        {"a solid partner", kPlaneCeiling, 5, 6, 0, 0, 0, 0, 0},
    };
    for (const MergeCase& c : cases) {
        CellGrid g;
        g.Set(c.plane, c.x, c.y, c.value);
        const present::GridLayers layers = g.Layers();
        EXPECT_EQ(present::CanMergeFloorBlock(5, 5, layers), c.floorBlock) << c.what;
        EXPECT_EQ(present::CanMergeFloorPair(5, 5, layers), c.floorPair) << c.what;
        EXPECT_EQ(present::CanMergeCeilingBlock(5, 5, layers), c.ceilingBlock) << c.what;
        EXPECT_EQ(present::CanMergeCeilingPair(5, 5, layers), c.ceilingPair) << c.what;
    }
    // At x = 127 there is no second column for a block, and at y = 127 no partner for a pair, so
    // both tests refuse.
    CellGrid g;
    EXPECT_EQ(present::CanMergeFloorBlock(127, 5, g.Layers()), 0);
    EXPECT_EQ(present::CanMergeFloorPair(5, 127, g.Layers()), 0);
}

TEST_F(CellFacesTest, FloorsFaceUpAndCeilingsDown) {
    // A light above the floor and below the ceiling, at mid height.
    present::PutPreburnLight(352, 352, 128, 200, 400, 255, 255, 255);
    present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 5, 0, -1000, 1000);
    // Children 0 and 1 are the floor and ceiling, in the order BuildCellFace makes them, and both
    // are lit by a light between them.
    for (uint32_t i = 0; i < 2; ++i) {
        auto* shape = SgKindCast<SgTriBasedGeom>(target->ChildAt(i));
        ASSERT_NE(shape, nullptr);
        EXPECT_GT(shape->Colors()[0].r, 0.0f) << i;
    }
    present::ClearPreburnLights();
    // The light at 300 is above the ceiling at 256.
    present::PutPreburnLight(352, 352, 300, 400, 400, 255, 255, 255);
    target = SgRef<SgNode>(new SgNode);
    present::BuildCellFace(target.Get(), grid.Layers(), dir.Path().c_str(), 5, 5, 0, -1000, 1000);
    // Above the ceiling: the ceiling faces away; the floor still faces it (nothing casts shadows).
    EXPECT_GT(SgKindCast<SgTriBasedGeom>(target->ChildAt(0))->Colors()[0].r, 0.0f);
    EXPECT_EQ(SgKindCast<SgTriBasedGeom>(target->ChildAt(1))->Colors()[0].r, 0.0f);
}

// Merged floors and ceilings have a vertex at every cell corner, so the corner of a wall or of a
// single cell beside them is one of theirs, never a point on one of their edges (where the two
// would be drawn along slightly different lines, leaving pixels between). Each cell is two
// triangles of its own, facing as a single cell's do, lit as the single cells are at every
// corner, and the texture runs on across the cells.
TEST_F(CellFacesTest, MergedQuadsHaveAVertexAtEveryCellCorner) {
    struct MergedCase {
        const char* what;
        void (*add)(SgNode*, int, int, int, int);
        int w, d;
        bool ceiling;
    };
    const MergedCase cases[] = {
        {"floor 2 x 2", present::AddFloorQuad2x2, 2, 2, false},
        {"floor 1 x 2", present::AddFloorQuad1x2, 1, 2, false},
        {"ceiling 2 x 2", present::AddCeilingQuad2x2, 2, 2, true},
        {"ceiling 1 x 2", present::AddCeilingQuad1x2, 1, 2, true},
    };
    // A room origin of 4, 4 offsets texture coordinates by four cells: the corner at x 320 (cell
    // 5) gets u = 320 / 64 - 4 = 1.
    present::World().roomOriginX = 4;
    present::World().roomOriginY = 4;
    for (const MergedCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A lamp over the middle of the quad, on the side it faces.
        present::ClearPreburnLights();
        // The lamp at (394, 428) lies off the cell centres, so the corners stand at different
        // distances from it.
        present::PutPreburnLight(6 * 64 + 10, 7 * 64 - 20, c.ceiling ? 20 : 180, 255, 300, 255, 255, 255);
        // The single cells' colours at their corners.
        std::map<std::pair<int, int>, SgRgba> lit;
        SgRef<SgNode> singles(new SgNode);
        // A corner shared by two single cells keeps the colour of the last one built. The merged
        // vertex is compared with that colour, which holds only if shared corners are lit alike.
        for (int i = 0; i < c.w; ++i)
            for (int j = 0; j < c.d; ++j)
                (c.ceiling ? present::AddCeilingQuad : present::AddFloorQuad)(singles.Get(), 5 + i, 6 + j, 100, kFloorSlot,
                                                                              nullptr, -1000, 1000);
        for (uint32_t k = 0; k < singles->ChildCount(); ++k) {
            const auto* single = SgKindCast<SgTriShape>(singles->ChildAt(k));
            ASSERT_NE(single, nullptr);
            for (uint16_t v = 0; v < single->VertexCount(); ++v)
                lit[{Units(single->Vertices()[v].x), Units(single->Vertices()[v].y)}] = single->Colors()[v];
        }
        target = SgRef<SgNode>(new SgNode);
        c.add(target.Get(), 5, 6, 100, kFloorSlot);
        ASSERT_EQ(target->ChildCount(), 1u);
        const auto* shape = SgKindCast<SgTriShape>(target->ChildAt(0));
        ASSERT_NE(shape, nullptr);
        std::set<std::pair<int, int>> corners, expected;
        for (int i = 0; i <= c.w; ++i)
            for (int j = 0; j <= c.d; ++j)
                expected.insert({(5 + i) * 64, (6 + j) * 64});
        // One vertex per cell corner: 9 for a 2 x 2 quad and 6 for a 1 x 2 quad.
        ASSERT_EQ(shape->VertexCount(), expected.size());
        for (uint16_t v = 0; v < shape->VertexCount(); ++v) {
            const SgVec3& p = shape->Vertices()[v];
            const SgVec3& uv = shape->TextureSet(0)[v];
            corners.insert({Units(p.x), Units(p.y)});
            // Heights are stored with their sign flipped, so -z reads back the 100 passed in.
            EXPECT_EQ(-Units(p.z), 100);
            EXPECT_EQ(uv, SgVec3(Units(p.x) / 64 - 4, Units(p.y) / 64 - 4, 0)) << v;
            const SgRgba& single = lit[{Units(p.x), Units(p.y)}];
            EXPECT_GT(single.r, 0.0f) << v;
            EXPECT_EQ(shape->Colors()[v].r, single.r) << v;
            EXPECT_EQ(shape->Colors()[v].g, single.g) << v;
        }
        EXPECT_EQ(corners, expected);
        // Two triangles in each cell, together covering the whole quad once, all facing one way.
        ASSERT_EQ(shape->TriangleCount(), 2 * c.w * c.d);
        std::map<std::pair<int, int>, int> perCell;
        double area = 0;
        for (uint16_t t = 0; t < shape->TriangleCount(); ++t) {
            const uint16_t* k = shape->Indices() + 3 * t;
            const SgVec3 a = shape->Vertices()[k[0]], b = shape->Vertices()[k[1]], e = shape->Vertices()[k[2]];
            // Floor triangles have normal (0, 0, -1) and ceiling triangles (0, 0, 1) in the
            // shape's flipped-height space.
            EXPECT_EQ(present::FaceNormal(a, b, e), SgVec3(0, 0, c.ceiling ? 1.0f : -1.0f)) << "triangle " << t;
            const int x0 = std::min({Units(a.x), Units(b.x), Units(e.x)}), x1 = std::max({Units(a.x), Units(b.x), Units(e.x)});
            const int y0 = std::min({Units(a.y), Units(b.y), Units(e.y)}), y1 = std::max({Units(a.y), Units(b.y), Units(e.y)});
            // Each triangle spans exactly one cell in both x and y, and is counted against the
            // cell at its lowest corner.
            EXPECT_EQ(x1 - x0, 64) << "triangle " << t;
            EXPECT_EQ(y1 - y0, 64) << "triangle " << t;
            ++perCell[{x0, y0}];
            const SgVec3 ab = b - a, ae = e - a;
            // Half the cross product's z is the area in shape units. The factor 100 squared turns
            // it into world units, so a 2 x 2 quad must total 4 × 4096 = 16384.
            area += std::abs(ab.x * ae.y - ab.y * ae.x) / 2 * 100 * 100;
        }
        EXPECT_EQ(perCell.size(), static_cast<size_t>(c.w * c.d));
        for (const auto& [cell, count] : perCell)
            EXPECT_EQ(count, 2) << cell.first << ", " << cell.second;
        EXPECT_NEAR(area, c.w * c.d * 64.0 * 64.0, 1.0);
    }
}

// The edges (0, 2, 0) and (2, 0, 0) cross to (0, 0, -4), which is scaled to unit length as (0, 0,
// -1). Coincident points give the zero vector rather than a normalised one.
TEST(FaceNormalTest, UnitCrossProductOrZero) {
    const SgVec3 n = present::FaceNormal(SgVec3(0, 0, 0), SgVec3(0, 2, 0), SgVec3(2, 0, 0));
    EXPECT_EQ(n, SgVec3(0, 0, -1));
    EXPECT_EQ(present::FaceNormal(SgVec3(1, 1, 1), SgVec3(1, 1, 1), SgVec3(2, 2, 2)), SgVec3(0, 0, 0));
}

}  // namespace
