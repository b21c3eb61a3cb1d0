// The sample installation's levels as the game loads them, every arena Setup offers and the hall:
// what stands in their water stands on its bed, a thin stored without a length gets one, only
// water wears the water's picture, and the dark looks darken the water with the rest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client/core/error_log.h"
#include "client/core/pcx_image.h"
#include "client/level/level_loader.h"
#include "tests/client/arena/level_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/writers/sample_level.h"

namespace fs = std::filesystem;

namespace {

class SampleLevels : public LevelFixture {
protected:
    SampleLevels() {
        dir.Enter();
        const fs::path install = SAMPLE_INSTALL_DIR;
        for (const char* item : {"arena.dat", "textures", "pattern.dat", "monster.dat", "system.dat", "loadbar1.pcx",
                                 "loadbar2.pcx", "loadbarb.pcx"})
            fs::copy(install / item, fs::path(dir.Path()) / item, fs::copy_options::recursive);
        LoadArenaList("arena.dat");
        levels = {"hall"};
        for (int n = 0; n < g_arenaCount; ++n)
            if (std::find(levels.begin(), levels.end(), g_arenaList[n].grid) == levels.end())
                levels.push_back(g_arenaList[n].grid);
        for (const std::string& level : levels)
            fs::copy(install / level, fs::path(dir.Path()) / level, fs::copy_options::recursive);
        OpenErrorLog("error.log");
    }
    ~SampleLevels() override { CloseErrorLog(); }

    bool Load(const std::string& level) {
        RecordingPresent recording;
        return LoadGrid(level.c_str()) == 1;
    }

    TempDir dir;
    std::vector<std::string> levels;
};

// A thin wall crossing water stands on the water's bed: one standing at the surface would float,
// the water seen under it from the edge and from inside the pool. Every cell a thin's line passes
// through that holds liquid has its bed at or above the thin's base. (A thin whose ends meet is
// never placed, so no thin in use has no length.)
TEST_F(SampleLevels, NoThinCrossingWaterStandsAboveItsBed) {
    ASSERT_EQ(levels.size(), 11u) << "ten arenas to choose and the hall";
    int thins = 0;
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(Load(level));
        std::string faults;
        for (int slot = 1; slot < ThinCount && slot < kThinSlots; ++slot) {
            const Thin& t = ThinTable[slot];
            if (!t.active)
                continue;
            ++thins;
            // The line in steps of at most one unit, its ends included.
            const int steps = std::max(std::abs(t.x2 - t.x1), std::abs(t.y2 - t.y1));
            ASSERT_GT(steps, 0) << "thin " << slot << " in use with no length";
            std::set<int> seen;
            for (int k = 0; k <= steps; ++k) {
                const int x = t.x1 + (t.x2 - t.x1) * k / steps;
                const int y = t.y1 + (t.y2 - t.y1) * k / steps;
                const int cell = CellIndex(x >> 6, y >> 6);
                if (!seen.insert(cell).second || g_level.plane[kPlaneLiquidDepth][cell] == 0)
                    continue;
                const int bed = GetFloorHeight(x, y, -1000, 0);
                if (t.base_z > bed)
                    faults += "thin " + std::to_string(slot) + " (" + std::to_string(t.x1) + "," +
                              std::to_string(t.y1) + " to " + std::to_string(t.x2) + "," + std::to_string(t.y2) +
                              ") stands at " + std::to_string(t.base_z) + " over water in cell " +
                              std::to_string(x >> 6) + "," + std::to_string(y >> 6) + " whose bed is at " +
                              std::to_string(bed) + "\n";
            }
        }
        EXPECT_EQ(faults, "");
    }
    EXPECT_GT(thins, 0);
}

// The levels keep a thin stored without a length, which loading gives the distance between its
// ends (truncated): misc.dat's thin records (250 of 92 bytes at its start: in use at 72, the ends
// at 20 to 32, the length at 40) against the thins loaded with the same ends.
TEST_F(SampleLevels, AThinStoredWithoutALengthIsLoadedWithTheDistanceBetweenItsEnds) {
    constexpr size_t kRecords = 250, kRecordSize = 92;
    int worked = 0;
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(Load(level));
        std::ifstream file(fs::path(dir.Path()) / level / "misc.dat", std::ios::binary);
        const std::vector<uint8_t> misc{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        ASSERT_GE(misc.size(), kRecords * kRecordSize);
        for (size_t r = 0; r < kRecords; ++r) {
            auto field = [&](size_t offset) {
                const uint8_t* b = &misc[r * kRecordSize + offset];
                return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
            };
            const int x1 = field(20), y1 = field(24), x2 = field(28), y2 = field(32);
            if (field(72) == 0 || field(40) != 0 || (x1 == x2 && y1 == y2))
                continue;
            const Thin* loaded = nullptr;
            for (int slot = 1; slot < ThinCount && slot < kThinSlots && !loaded; ++slot) {
                const Thin& t = ThinTable[slot];
                if (t.active && t.x1 == x1 && t.y1 == y1 && t.x2 == x2 && t.y2 == y2)
                    loaded = &t;
            }
            ASSERT_NE(loaded, nullptr) << "record " << r << " (" << x1 << "," << y1 << " to " << x2 << "," << y2 << ")";
            const double dx = x2 - x1, dy = y2 - y1;
            EXPECT_EQ(loaded->length, static_cast<int>(std::sqrt(dx * dx + dy * dy))) << "record " << r;
            ++worked;
        }
    }
    EXPECT_GT(worked, 0) << "no level keeps a thin whose length is worked out on loading";
}

// Water's picture is translucent and drawn over the bed: on a dry cell it is a solid floor that
// looks like water. In every level a cell wears a translucent floor texture exactly when it holds
// liquid.
TEST_F(SampleLevels, OnlyWaterWearsTheWatersPicture) {
    int wet = 0;
    for (const std::string& level : levels) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(Load(level));
        std::string faults;
        for (int x = 0; x < kGridSide; ++x)
            for (int y = 0; y < kGridSide; ++y) {
                const int c = CellIndex(x, y);
                if (g_level.cellKind[c] == 1)
                    continue;
                const int slot = g_level.plane[kPlaneFloorTexture][c];
                const bool translucent = slot > 0 && slot < kTextureCount && g_textures.entries[slot].used &&
                                         g_textures.entries[slot].translucent;
                const bool liquid = g_level.plane[kPlaneLiquidDepth][c] != 0;
                wet += liquid;
                if (translucent != liquid)
                    faults += "cell " + std::to_string(x) + "," + std::to_string(y) +
                              (liquid ? " holds" : " holds no") + " liquid and wears texture " +
                              std::to_string(slot) + "\n";
            }
        EXPECT_EQ(faults, "");
    }
    EXPECT_EQ(wet, 10 * 9) << "the keep's pool of nine cells in each of its nine forms and in the old keep";
}

// The mean brightness (0 to 255, red, green and blue alike) of a picture of the level.
double Brightness(const std::string& path) {
    PcxImage pcx;
    EXPECT_EQ(pcx.LoadPcx(path.c_str(), PCX_HEAP, 1), 0) << path;
    const uint8_t* px = pcx.Pixels8();
    if (!px || !pcx.palette)
        return 0;
    const size_t n = static_cast<size_t>(pcx.PcxWidth()) * pcx.PcxHeight();
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        for (int channel = 0; channel < 3; ++channel)
            sum += pcx.palette[px[i] * 3 + channel];
    return n ? sum / (3.0 * n) : 0;
}

// A dark look darkens the level's water too: the pools of the dark keeps are darker than the
// Sample Keep's, and the other looks, which only turn the walls' colours, keep the keep's water.
TEST_F(SampleLevels, DarkLooksDarkenTheWater) {
    auto water = [](const std::string& level) {
        return (Brightness(level + "/textures/water1.pcx") + Brightness(level + "/textures/water2.pcx")) / 2;
    };
    const double keep = water(SampleKeep().grid);
    ASSERT_GT(keep, 20);
    int dark = 0;
    for (const SampleVariant& v : SampleVariants()) {
        SCOPED_TRACE(v.grid);
        const double share = water(v.grid) / keep;
        if (v.look.darker) {
            ++dark;
            EXPECT_LT(share, 0.75) << "the water of a dark look: " << water(v.grid) << " against the keep's " << keep;
        } else {
            EXPECT_NEAR(share, 1.0, 0.01) << "the water keeps its colours whatever the walls'";
        }
    }
    EXPECT_EQ(dark, 3) << "Dusk, Moss and Deep Keep";
}

}  // namespace
