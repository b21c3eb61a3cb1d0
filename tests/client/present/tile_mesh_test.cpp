// The tile height mesh: profile statistics, and the strips and step faces of a profile whose
// half stands 32 units high (coarse, with the flat fallback), with the steps' texture rows.

#include <gtest/gtest.h>

#include "client/present/tile_mesh.h"
#include "client/present/world_tables.h"
#include "engine/core/sg_image.h"
#include "engine/core/sg_texture_property.h"
#include "tests/client/present/cell_grid.h"

namespace {

using namespace celltest;

class TileMeshTest : public testing::Test {
protected:
    void SetUp() override {
        FillTextureSlots({1, 2, 3, 4, 5, 6});
        present::World().roomOriginX = 0;
        present::World().roomOriginY = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j)
                grid.level->tiles[4].floor[i * 8 + j] = i < 4 ? 32 : 0;
        grid.Set(kPlaneTile, 5, 5, 4);
    }
    void TearDown() override { present::ReleaseWorldTextures(); }

    CellGrid grid;
};

TEST_F(TileMeshTest, ProfileStatistics) {
    const TileDef* tiles = grid.level->tiles;
    EXPECT_TRUE(present::TileProfileIsCoarse(tiles, 4));
    EXPECT_EQ(present::CountFlatSubcells(tiles, 4), 32);
    EXPECT_EQ(present::MaxSubcellHeight(tiles, 4), 32);
    EXPECT_EQ(present::CountEqualRowNeighbours(tiles, 4), 56);
    EXPECT_EQ(present::CountEqualColumnNeighbours(tiles, 4), 48);
    grid.level->tiles[4].floor[9] = 1;
    EXPECT_FALSE(present::TileProfileIsCoarse(tiles, 4));
    for (int tile : {0, 100, -1}) {
        EXPECT_FALSE(present::TileProfileIsCoarse(tiles, tile));
        EXPECT_EQ(present::CountFlatSubcells(tiles, tile), 0);
        EXPECT_EQ(present::MaxSubcellHeight(tiles, tile), 0);
        EXPECT_EQ(present::CountEqualRowNeighbours(tiles, tile), 0);
    }
}

TEST_F(TileMeshTest, HalfRaisedCoarseProfile) {
    SgRef<SgNode> target(new SgNode);
    present::BuildTileMesh(target.Get(), grid.Layers(), 5, 5, -1000, 1000);
    EXPECT_EQ(Quads(target.Get()), (std::vector<std::string>{
                                         // The flat fallback's plain floor.
                                         "1: (320 320 0) (320 384 0) (384 320 0) (384 384 0)",
                                         // Strips along y, two sub-cells wide.
                                         "1: (320 320 32) (320 384 32) (336 320 32) (336 384 32)",
                                         "1: (336 320 32) (336 384 32) (352 320 32) (352 384 32)",
                                         // The step down inside the cell.
                                         "2: (352 320 32) (352 384 32) (352 320 0) (352 384 0)",
                                         // Border steps toward x - 1, y - 1 and y + 1.
                                         "2: (320 320 32) (320 320 0) (320 384 32) (320 384 0)",
                                         "2: (320 320 32) (352 320 32) (320 320 0) (352 320 0)",
                                         "2: (320 384 32) (320 384 0) (352 384 32) (352 384 0)",
                                     }));
}

// A step face's lower corners take v = 1 - (bottom - base) K / 128 from the cell's wall texture
// base and the wall texture scale K; its upper corners lie (top - bottom) K / H above them for a
// texture H pixels high, else 0 - (bottom - base) K / 128. Every step here runs from 0 to 32.
TEST_F(TileMeshTest, StepFacesCountTheirTextureFromTheWallBase) {
    struct Case {
        int base;
        float scale;
        int imageHeight;  // 0: no image in the step's slot
        float vBottom, vTop;
    } const cases[] = {
        {0, 1, 0, 1.0f, 0.0f},       {-64, 1, 0, 0.5f, -0.5f},    {-64, 2, 0, 0.0f, -1.0f},
        {-64, 1, 64, 0.5f, 0.0f},    {32, 1, 256, 1.25f, 1.125f}, {-128, 0.5f, 32, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        grid.Set(kPlaneWallBase, 5, 5, c.base);
        present::Textures().wallTextureScale = c.scale;
        SgRef<SgTextureProperty> texture(new SgTextureProperty);
        if (c.imageHeight) {
            SgRef<SgImage> image(new SgImage);
            image->height = static_cast<uint32_t>(c.imageHeight);
            texture->AppendImage(image.Get());
            texture->currentIndex = 0;
        }
        present::Textures().maps[kLowerWallSlot] = texture;
        SgRef<SgNode> target(new SgNode);
        present::BuildTileMesh(target.Get(), grid.Layers(), 5, 5, -1000, 1000);
        int steps = 0;
        for (uint32_t i = 0; i < target->ChildCount(); ++i) {
            const auto* shape = SgKindCast<SgTriBasedGeom>(target->ChildAt(i));
            if (!shape || SlotOf(shape) != kLowerWallSlot)
                continue;
            ++steps;
            for (uint16_t v = 0; v < shape->VertexCount(); ++v) {
                const int h = -Units(shape->Vertices()[v].z);
                ASSERT_TRUE(h == 0 || h == 32) << h;
                EXPECT_NEAR(shape->TextureSet(0)[v].y, h == 0 ? c.vBottom : c.vTop, 1e-6f) << "height " << h;
            }
        }
        EXPECT_EQ(steps, 4);
    }
    present::Textures().wallTextureScale = 1.0f;
}

TEST_F(TileMeshTest, LimitsAndOffGridBorders) {
    SgRef<SgNode> target(new SgNode);
    present::BuildTileMesh(target.Get(), grid.Layers(), 5, 5, 100, 1000);
    EXPECT_TRUE(Quads(target.Get()).empty());
    // A floor above hi keeps only what the flat fallback built (nothing within the limits here).
    present::BuildTileMesh(target.Get(), grid.Layers(), 5, 5, -1000, -10);
    EXPECT_TRUE(Quads(target.Get()).empty());
    // At the grid's edge the border toward x = -1 builds nothing.
    grid.Set(kPlaneTile, 0, 5, 4);
    present::BuildTileMesh(target.Get(), grid.Layers(), 0, 5, -1000, 1000);
    EXPECT_EQ(Quads(target.Get()).size(), 6u);
}

}  // namespace
