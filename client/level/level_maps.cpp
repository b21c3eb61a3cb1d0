// The maps derived from the grid planes, the built-in height maps and slopes, the light patterns
// of pattern.dat and the fixture definitions of world.dat.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/arena/world_object.h"
#include "client/core/config_file.h"
#include "client/core/error_log.h"
#include "client/core/level_defs.h"
#include "client/level/level_loader.h"
#include "common/text.h"
#include "platform/fs/fs.h"

// The one level state that every function below reads and writes; ClearLevelDefs resets it by
// filling its bytes with zero, not through constructors.
LevelDefs g_level;

// Zeroes every map, plane, table and count at once. Counters that the loaders only add to, such as
// each room's view count and mask, start from the zero left here.
void ClearLevelDefs() {
    std::memset(&g_level, 0, sizeof g_level);
}

// Only numbers 1 to kMaxPatterns - 1 give a pattern; 0, negative numbers and anything at or past
// the table size give null.
const LightPattern* FindLightPattern(int n) {
    if (n <= 0 || n >= kMaxPatterns)
        return nullptr;
    return &g_level.patterns[n];
}

namespace {

using HeightMap = uint8_t[64 * 64];

// Height of a quarter circle of radius 32: 0 at t = 0, rising to 32 at |t| = 32. For t = -30, 1024
// - 900 = 124, whose root is about 11.1, giving about 20.9, which Set stores as 20.
double A(double t) {
    double v = 32 - std::sqrt(1024 - t * t);
    return v < 0 ? 0 : v;
}

// The same curve with radius 64. t = -63 gives 64 - sqrt(127), about 52.7, the highest value it
// reaches on the rows and columns it is used for.
double B(double t) {
    double v = 64 - std::sqrt(4096 - t * t);
    return v < 0 ? 0 : v;
}

// Reference to cell (i, j) of height map number map, stored row by row: i picks a row of 64 bytes
// and j the byte within it. Nothing checks the ranges.
uint8_t& At(int map, int i, int j) {
    return g_level.heightMaps[map][i * 64 + j];
}

// Truncates toward zero through int before narrowing to a byte, so 20.9 becomes 20; every value
// built below lies within 0..255.
void Set(int map, int i, int j, double v) {
    At(map, i, j) = static_cast<uint8_t>(static_cast<int>(v));
}

// Cell-by-cell minimum or maximum of two maps into a third. out may equal a or b, because each
// cell is read before it is written.
void Combine(int out, int a, int b, bool useMax) {
    for (int k = 0; k < 64 * 64; ++k) {
        uint8_t va = g_level.heightMaps[a][k], vb = g_level.heightMaps[b][k];
        g_level.heightMaps[out][k] = useMax ? std::max(va, vb) : std::min(va, vb);
    }
}

// Mirrors a map top to bottom: row i of out takes row 63 - i of in. out must differ from in, or
// the lower half would read rows that were already overwritten.
void FlipRows(int out, int in) {
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            At(out, i, j) = At(in, 63 - i, j);
}

// Mirrors a map left to right, column j taking column 63 - j; as with FlipRows, out must differ
// from in.
void FlipColumns(int out, int in) {
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            At(out, i, j) = At(in, i, 63 - j);
}

// Neighbour offsets of the four edge directions: -y, +y, -x, +x.
constexpr int kEdgeDx[4] = {0, 0, -1, 1};
constexpr int kEdgeDy[4] = {-1, 1, 0, 0};

// Word cell of grid plane plane, read without a range check.
int16_t P(int plane, int cell) {
    return g_level.plane[plane][cell];
}

// The centre of the cells carrying a marker index: the average of their middles. The sums of
// every index are made in one pass over the grid per loader.
struct MarkedCentres {
    // Per-index sums of cell-middle coordinates and cell counts, indexed by the cellIndex byte, so
    // all 256 values fit.
    int64_t sx[256] = {}, sy[256] = {}, n[256] = {};
    // Reads cellIndex as it stands when the object is built. ConvertCellMarkers fills it, and
    // LoadHomebaseDefs writes team numbers into the same array, so the order of those calls
    // changes the centres found.
    MarkedCentres() {
        for (int cx = 0; cx < kGridSide; ++cx)
            for (int cy = 0; cy < kGridSide; ++cy) {
                int i = g_level.cellIndex[CellIndex(cx, cy)];
                // Each cell is 64 units wide, and +32 takes its middle. Example: index 20 on cells
                // (3,4) and (5,4) sums x to 224 + 352 = 576 and y to 288 + 288, giving the centre
                // (288, 288).
                sx[i] += cx * 64 + 32;
                sy[i] += cy * 64 + 32;
                ++n[i];
            }
    }
    // Gives false for indices outside 0..255 and for indices that no cell carries, leaving x and y
    // untouched. The division truncates.
    bool Centre(int index, int32_t* x, int32_t* y) const {
        if (index < 0 || index > 255 || !n[index])
            return false;
        *x = static_cast<int32_t>(sx[index] / n[index]);
        *y = static_cast<int32_t>(sy[index] / n[index]);
        return true;
    }
};

// Reads keys link1 to link5 into links[0..4], each -1 when absent; links must hold five entries.
void ReadLinks(FILE* world, const char* section, int32_t* links) {
    for (int k = 0; k < 5; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "link%d", k + 1);
        ReadConfigInt(world, section, key, &links[k], -1);
    }
}

// Clamps a cell coordinate to 0..kGridSide - 1, so rectangles read from world.dat can overhang the
// grid.
int ClampCell(int v) {
    return v < 0 ? 0 : v > kGridSide - 1 ? kGridSide - 1 : v;
}

// A count read from world.dat, held within the table.
int ReadCount(FILE* world, const char* section, const char* key, int limit) {
    // A missing key and a value of zero or less both give 0, which the loaders take as nothing to
    // load. A value above limit is cut to limit, so 500 with a limit of 100 gives 100.
    int n = 0;
    if (!ReadConfigInt(world, section, key, &n, 0) || n <= 0)
        return 0;
    return std::min(n, limit);
}

}  // namespace

// Every cell with no upper wall texture takes its lower wall texture, so after this call the upper
// plane is zero only where both planes were.
void FillObjectPlane() {
    for (int i = 0; i < kGridCells; ++i)
        if (g_level.plane[kPlaneUpperWallTexture][i] == 0)
            g_level.plane[kPlaneUpperWallTexture][i] = g_level.plane[kPlaneLowerWallTexture][i];
}

// Fills height maps 1 to 50, each 64 x 64 bytes. Map 0 and any map past 50 stay zero from the
// memset. Later maps are built from earlier ones, so the three loops and the flips and combines
// between them must keep this order.
void BuildHeightMaps() {
    std::memset(g_level.heightMaps, 0, sizeof g_level.heightMaps);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            // Map 1 is a pyramid: each cell holds its distance to the nearest edge, 0 on the
            // border up to 31 in the middle.
            Set(1, i, j, std::min(std::min(i, j), std::min(63 - i, 63 - j)));
            // Map 2 ramps down from 32 on row 0 to 1 on row 31; rows 32 to 63 stay 0.
            if (i < 32)
                Set(2, i, j, 32 - i);
            // Map 3 steps by rows through 0, 16, 32 and 48, with 63 on the last row only.
            Set(3, i, j, i < 16 ? 0 : i < 32 ? 16 : i < 48 ? 32 : i < 63 ? 48 : 63);
            // Maps 4, 5, 7 and 11 rise by the quarter circle from an edge toward the middle. The
            // second loop mirrors 4 and 11 into themselves and turns 5 and 7 into maps 6 and 8,
            // leaving flat zero rows or columns between the two sides.
            if (i < 30)
                Set(4, i, j, A(i - 30));
            if (i < 31)
                Set(5, i, j, A(i - 31));
            if (j < 31)
                Set(7, i, j, A(j - 31));
            // Map 9 is a dome of (32 - d)^2 / 16 for distance d from (32, 32): 64 at the middle
            // and 0 from d = 32 outward. Map 10 later halves it.
            double d = std::sqrt(static_cast<double>((i - 32) * (i - 32) + (j - 32) * (j - 32)));
            double r = std::max(0.0, 32 - d);
            Set(9, i, j, r * r * 0.0625);
            if (j < 30)
                Set(11, i, j, A(j - 30));
            // Map 12 is a flat disc of height 128 within radius 32 of the middle.
            if ((i - 32) * (i - 32) + (j - 32) * (j - 32) < 1024)
                Set(12, i, j, 128);
            // Maps 13 and 15 rise along the parabola i - i^2/128: row 32 gives 24, and row 63
            // gives 31.99, stored as 31.
            Set(13, i, j, i - i * i / 128.0);
            Set(15, i, j, j - j * j / 128.0);
            // Maps 25 and 27 use the radius-64 curve measured from row or column 63. They are 52
            // at index 0 and fall to 0 by index 62, and the last row or column is not written, so
            // it stays 0.
            if (i < 63)
                Set(25, i, j, B(i - 63));
            if (j < 63)
                Set(27, i, j, B(j - 63));
            // Maps 33 to 40 are straight slopes along rows or columns at half and quarter rate: 33
            // runs from 0 to 31, 34 from 31 to 0, and 37 from 0 to 15.
            Set(33, i, j, i / 2);
            Set(34, i, j, 31 - i / 2);
            Set(35, i, j, j / 2);
            Set(36, i, j, 31 - j / 2);
            Set(37, i, j, i / 4);
            Set(38, i, j, 15 - i / 4);
            Set(39, i, j, j / 4);
            Set(40, i, j, 16 - j / 4);
            // Maps 45 and 47 double the radius-64 curve, up to 105, with no row or column limit,
            // since index 63 gives B(0) = 0.
            Set(45, i, j, 2 * B(i - 63));
            Set(47, i, j, 2 * B(j - 63));
            // Maps 49 and 50 are troughs: 15 falling to 0 over the first 16 indices, flat from 16
            // to 47, then 0 rising to 15 over the last 16.
            Set(49, i, j, i < 16 ? 15 - i : i < 48 ? 0 : i - 48);
            Set(50, i, j, j < 16 ? 15 - j : j < 48 ? 0 : j - 48);
        }
    }
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            // Copies rows 0 to 29 of map 4 onto rows 63 to 34, leaving rows 30 to 33 at 0. Map 6
            // gets map 5 upside down from row 33, and map 8 gets map 7 reversed from column 33;
            // their other halves stay 0.
            if (i >= 34)
                At(4, i, j) = At(4, 63 - i, j);
            if (i >= 33)
                At(6, i, j) = At(5, 63 - i, j);
            if (j >= 33)
                At(8, i, j) = At(7, i, 63 - j);
            // Needs map 9 to be complete, which it only is once the first loop has finished.
            At(10, i, j) = At(9, i, j) / 2;
            if (j >= 34)
                At(11, i, j) = At(11, i, 63 - j);
        }
    }
    // The flipped copies supply the other two directions. Maps 17 to 20 then take the lower, and
    // 21 to 24 the higher, of each pairing of a row parabola with a column parabola.
    FlipRows(14, 13);
    FlipColumns(16, 15);
    Combine(17, 13, 15, false);
    Combine(18, 13, 16, false);
    Combine(19, 14, 16, false);
    Combine(20, 14, 15, false);
    Combine(21, 13, 15, true);
    Combine(22, 13, 16, true);
    Combine(23, 14, 16, true);
    Combine(24, 14, 15, true);
    // Maps 29 to 32 take the higher of each pairing of a row ramp with a column ramp of radius 64.
    FlipRows(26, 25);
    FlipColumns(28, 27);
    Combine(29, 25, 27, true);
    Combine(30, 25, 28, true);
    Combine(31, 26, 28, true);
    Combine(32, 26, 27, true);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            // Maps 41 to 44 cap a straight ramp by twice map 11 or twice map 4, so both of those
            // maps must be finished. Their largest value is 2 * 20 = 40, so the cap is at most 40.
            At(41, i, j) = static_cast<uint8_t>(std::min(2 * At(11, i, j), i));
            At(42, i, j) = static_cast<uint8_t>(std::min(2 * At(11, i, j), 63 - i));
            At(43, i, j) = static_cast<uint8_t>(std::min(2 * At(4, i, j), j));
            At(44, i, j) = static_cast<uint8_t>(std::min(2 * At(4, i, j), 63 - j));
        }
    }
    FlipRows(46, 45);
    FlipColumns(48, 47);
}

// Moves slope codes 33 to 40 out of the ceiling and height planes into the slope planes as 1 to 8
// and zeroes the source cell, so a ceiling map of 35 becomes ceiling slope 3. When wordsPerCell is
// 16, both slope planes are wiped first, so only converted codes remain there. BuildCellFlags
// reads these planes, so this must run before it.
void ConvertSlopeCodes() {
    if (g_level.wordsPerCell == 16) {
        std::memset(g_level.plane[kPlaneCeilingSlope], 0, sizeof g_level.plane[0]);
        std::memset(g_level.plane[kPlaneSlope], 0, sizeof g_level.plane[0]);
    }
    for (int i = 0; i < kGridCells; ++i) {
        int16_t& c9 = g_level.plane[kPlaneCeilingMap][i];
        if (c9 >= 33 && c9 <= 40) {
            g_level.plane[kPlaneCeilingSlope][i] = static_cast<int16_t>(c9 - 32);
            c9 = 0;
        }
        int16_t& c10 = g_level.plane[kPlaneHeightMap][i];
        if (c10 >= 33 && c10 <= 40) {
            g_level.plane[kPlaneSlope][i] = static_cast<int16_t>(c10 - 32);
            c10 = 0;
        }
    }
    // Slope table entries 0 to 7 are replaced with this built-in set on every call.
    static constexpr SlopeDef kBuiltIn[8] = {{32, 0, 0, 0},  {-32, 0, 32, 0}, {0, 32, 0, 0},  {0, -32, 32, 0},
                                             {16, 0, 0, 0},  {-16, 0, 16, 0}, {0, 16, 0, 0},  {0, -16, 16, 0}};
    std::copy(std::begin(kBuiltIn), std::end(kBuiltIn), g_level.slopes);
}

void ClearThirdPlane() {
    // Only for 16-word cells, the same case in which ConvertSlopeCodes wipes its planes.
    if (g_level.wordsPerCell == 16)
        std::memset(g_level.plane[kPlaneSpare], 0, sizeof g_level.plane[0]);
}

// Fills the falloff table from the whole distance d to (32, 32) as v = (radius - d) * radius /
// min(radius, 32), clamped to 0..32. Radius 16 gives 16 - d, reaching 0 at d = 16. Radius 64 gives
// 2 * (64 - d), which stays at 32 out to d = 48. A radius of 0 gives an all-zero table.
void BuildLightFalloff(int radius, int mode) {
    int scale = std::min(radius, 32);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            int d = static_cast<int>(std::sqrt(static_cast<double>((i - 32) * (i - 32) + (j - 32) * (j - 32))));
            int v = scale ? (radius - d) * radius / scale : 0;
            g_level.lightFalloff[i * 64 + j] = static_cast<uint8_t>(std::max(0, std::min(32, v)));
        }
    }
    g_level.lightFalloffMode = mode;
}

// Reads pattern.dat: numpatterns, then sections pattern00 upward. Each section holds a size and
// that many rowNN lines of integers separated by commas or spaces. Grids are zeroed first, so
// cells past size stay 0. A missing numpatterns leaves patternCount as it was. Each way out of the
// function makes the all-null GetConfigString call.
void LoadLightPatterns() {
    const char* file = "pattern.dat";
    for (LightPattern& p : g_level.patterns)
        std::memset(p.grid, 0, sizeof p.grid);
    ErrorLogWrite("Loading Patterns.\n");
    int count = 0;
    if (!GetConfigInt(file, "patterndefs", "numpatterns", &count, 0, 0)) {
        GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
        return;
    }
    ErrorLogWrite("Loading %d patterns.\n", count);
    count = std::clamp(count, 0, kMaxPatterns);
    // patternCount is set before any row is read, so a load that stops early still leaves the full
    // count, and the patterns it never reached keep zero grids.
    g_level.patternCount = count;
    for (int n = 0; n < count; ++n) {
        char section[16];
        std::snprintf(section, sizeof section, "pattern%02d", n);
        LightPattern& p = g_level.patterns[n];
        int size = 0;
        GetConfigInt(file, section, "size", &size, 0, 0);
        size = std::clamp(size, 0, kPatternSide);
        // Rounded down, so size 5 gives 2.
        p.half_size = size / 2;
        for (int r = 0; r < size; ++r) {
            char key[8], row[256];
            FormatText(key, sizeof key, "row%02d", r);
            GetConfigString(file, section, key, row, sizeof row, "", 0);
            const char* s = row;
            for (int c = 0; c < size; ++c) {
                char* end = nullptr;
                long v = std::strtol(s, &end, 10);
                // A row with too few numbers, or text where a number should be, ends the whole
                // load, not only this pattern.
                if (end == s) {
                    ErrorLogWrite("Error loading element #%d for item '%s' from '%s' from: pattern.dat\n", c, key,
                                  section);
                    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
                    return;
                }
                p.grid[r][c] = static_cast<int16_t>(v);
                s = end;
                // Skips any run of commas and spaces, so "1, 2,,3" reads as 1, 2 and 3.
                while (*s == ',' || *s == ' ')
                    ++s;
            }
        }
        GetConfigInt(file, section, "light_type", &p.light_type, 0, 0);
        GetConfigInt(file, section, "red", &p.red, 255, 0);
        GetConfigInt(file, section, "green", &p.green, 255, 0);
        GetConfigInt(file, section, "blue", &p.blue, 255, 0);
        GetConfigInt(file, section, "flicker", &p.flicker, 0, 0);
        GetConfigInt(file, section, "intensity", &p.intensity, 400, 0);
        GetConfigInt(file, section, "distance", &p.distance, 200, 0);
    }
    GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
}

// Splits the raw marker plane into a kind and an index per cell. Codes from 250 up give kind 1,
// and 100, 101, 102 and 110 give kinds 2 to 5; the other known codes set only an index.
void ConvertCellMarkers() {
    for (int i = 0; i < kGridCells; ++i) {
        int c = g_level.plane[kPlaneMarker][i];
        int kind = 0, index = 0;
        bool known = true;
        // Index ranges: 200..209 give 0..9 and 210 gives 10. 120..148 give 20..48, so earthblood n
        // sits at marker 120 + n. 150..168 give 50..68, so shrine n sits at 150 + n. 170..178 give
        // 70..78, 211..248 give 81..118, and 111 gives 120.
        if (c >= 250)
            kind = 1;
        else if (c == 100)
            kind = 2;
        else if (c == 101)
            kind = 3;
        else if (c == 102)
            kind = 4;
        else if (c == 110)
            kind = 5;
        else if (c == 111)
            index = 120;
        else if ((c >= 120 && c <= 148) || (c >= 150 && c <= 168) || (c >= 170 && c <= 178))
            index = c - 100;
        else if (c >= 200 && c <= 209)
            index = c - 200;
        else if (c == 210)
            index = 10;
        else if (c >= 211 && c <= 248)
            index = c - 130;
        else
            known = false;
        // Every cell gets its kind and index written, both 0 for an unknown code. Only known codes
        // are cleared from the marker plane afterwards, so unknown ones keep their raw value
        // there.
        g_level.cellKind[i] = static_cast<uint8_t>(kind);
        g_level.cellIndex[i] = static_cast<uint8_t>(index);
        if (known)
            g_level.plane[kPlaneMarker][i] = 0;
    }
}

// Cell bits: 0x01 for a nonzero tile plane, 0x04 ceiling map, 0x08 height map, 0x10 ceiling slope,
// 0x20 slope, and 0x40 for marker kinds 1 to 4.
void BuildCellFlags() {
    for (int i = 0; i < kGridCells; ++i) {
        uint8_t f = 0;
        if (P(kPlaneTile, i))
            f |= 0x01;
        if (P(kPlaneCeilingMap, i))
            f |= 0x04;
        if (P(kPlaneHeightMap, i))
            f |= 0x08;
        if (P(kPlaneCeilingSlope, i))
            f |= 0x10;
        if (P(kPlaneSlope, i))
            f |= 0x20;
        if (g_level.cellKind[i] >= 1 && g_level.cellKind[i] <= 4)
            f |= 0x40;
        g_level.cellFlags[i] = f;
    }
    // Each edge byte starts as its cell's flags and gains bits for differences from the neighbour
    // in direction d. Cells whose neighbour lies off the grid are skipped, so their entry for that
    // direction keeps what it held before.
    for (int d = 0; d < 4; ++d) {
        for (int cx = 0; cx < kGridSide; ++cx) {
            for (int cy = 0; cy < kGridSide; ++cy) {
                int nx = cx + kEdgeDx[d], ny = cy + kEdgeDy[d];
                if (!CellInGrid(nx, ny))
                    continue;
                int a = CellIndex(cx, cy), b = CellIndex(nx, ny);
                uint8_t e = g_level.cellFlags[a];
                if (P(kPlaneFloor, a) != P(kPlaneFloor, b) || P(kPlaneFloorTexture, a) != P(kPlaneFloorTexture, b))
                    e |= 0x01;
                // When either side is open sky, only the ceiling values are compared, so differing
                // ceiling textures next to sky do not set 0x02.
                bool skyEither = P(kPlaneCeiling, a) == kOpenSky || P(kPlaneCeiling, b) == kOpenSky;
                if (P(kPlaneCeiling, a) != P(kPlaneCeiling, b) ||
                    (!skyEither && P(kPlaneCeilingTexture, a) != P(kPlaneCeilingTexture, b)))
                    e |= 0x02;
                if (P(kPlaneCeilingSlope, a) != P(kPlaneCeilingSlope, b))
                    e |= 0x10;
                if (P(kPlaneSlope, a) != P(kPlaneSlope, b))
                    e |= 0x20;
                g_level.edge[d][a] = e;
            }
        }
    }
}

// For each direction, marks cells whose storey-split value differs from the neighbour's. As in
// BuildCellFlags, an off-grid neighbour leaves the entry untouched.
void BuildRooftopEdges() {
    for (int d = 0; d < 4; ++d)
        for (int cx = 0; cx < kGridSide; ++cx)
            for (int cy = 0; cy < kGridSide; ++cy) {
                int nx = cx + kEdgeDx[d], ny = cy + kEdgeDy[d];
                if (!CellInGrid(nx, ny))
                    continue;
                int a = CellIndex(cx, cy);
                g_level.rooftopEdge[d][a] = P(kPlaneStoreySplit, a) != P(kPlaneStoreySplit, CellIndex(nx, ny));
            }
}

// Loads up to kLoadedEarthnodes sections, earthblood00 upward. Each takes its position from the
// centre of the cells marked with index 20 + n; found is false when no cell carries that index,
// and x and y are then left as they were.
void LoadEarthbloodDefs(FILE* world) {
    int count = ReadCount(world, "earthblooddefs", "numearthblood", kLoadedEarthnodes);
    if (!count)
        return;
    LogMessage(LOG_INFO, "Loading %d Earth Blood Defs...\n", count);
    // Built once, not per section: one pass over the grid serves every entry.
    const MarkedCentres centres;
    for (int n = 0; n < count; ++n) {
        char section[20];
        std::snprintf(section, sizeof section, "earthblood%02d", n);
        EarthnodeDef& e = g_level.earthnodes[n];
        ReadConfigInt(world, section, "power", &e.power, 0);
        e.max_power = e.power;
        ReadConfigInt(world, section, "neutraltexture", &e.neutral_texture, 0);
        ReadConfigInt(world, section, "chaostexture", &e.chaos_texture, 0);
        ReadConfigInt(world, section, "ordertexture", &e.order_texture, 0);
        ReadConfigInt(world, section, "balancetexture", &e.balance_texture, 0);
        ReadConfigInt(world, section, "bias", &e.bias, 0);
        ReadConfigInt(world, section, "radius", &e.radius, 2);
        e.found = centres.Centre(20 + n, &e.x, &e.y);
        ReadConfigInt(world, section, "fixture", &e.fixture, 0);
        ReadLinks(world, section, e.link);
    }
    // Entries past count are marked not found; their other fields are left as they were.
    for (int n = count; n < kLoadedEarthnodes; ++n)
        g_level.earthnodes[n].found = 0;
    LogMessage(LOG_INFO, "Earth Blood Defs loaded.\n");
}

// Same scheme as the earthblood loader, with index 50 + n and kMaxShrines as the limit; each
// loaded shrine is also handed to SetShrineState.
void LoadShrineDefs(FILE* world) {
    int count = ReadCount(world, "shrinedefs", "numshrines", kMaxShrines);
    if (!count)
        return;
    LogMessage(LOG_INFO, "Loading %d shrines...\n", count);
    const MarkedCentres centres;
    for (int n = 0; n < count; ++n) {
        char section[16], align[64];
        std::snprintf(section, sizeof section, "shrine%02d", n);
        ShrineDef& s = g_level.shrines[n];
        ReadConfigInt(world, section, "power", &s.power, 0);
        s.max_power = s.power;
        ReadConfigInt(world, section, "object", &s.object, 0);
        ReadConfigInt(world, section, "image", &s.image, 0);
        ReadConfigInt(world, section, "deadimage", &s.dead_image, 0);
        ReadConfigInt(world, section, "bias", &s.bias, 100);
        ReadConfigString(world, section, "alignment", align, sizeof align, "");
        // Only the first letter counts, in either case: c gives 1, o 2, b 3, and anything else or
        // an empty string 0. "Chaos" and "c" therefore both give 1.
        switch (std::tolower(static_cast<unsigned char>(align[0]))) {
        case 'c': s.alignment = 1; break;
        case 'o': s.alignment = 2; break;
        case 'b': s.alignment = 3; break;
        default: s.alignment = 0; break;
        }
        s.found = centres.Centre(50 + n, &s.x, &s.y);
        ReadConfigInt(world, section, "fixture", &s.fixture, 0);
        ReadLinks(world, section, s.link);
        SetShrineState(n, s.alignment, s.bias, s.power);
    }
    for (int n = count; n < kMaxShrines; ++n)
        g_level.shrines[n].found = 0;
    LogMessage(LOG_INFO, "Shrines Loaded.\n");
}

// Safe zones are numbered from 1: sections safezone01 to safezoneNN fill slots 1 to count, so at
// most kMaxSafeZones - 1 load and slot 0 is never written here. A zone is marked used only when
// its trigger key is present.
void LoadSafeZoneDefs(FILE* world) {
    int count = ReadCount(world, "safezonedefs", "numsafezones", kMaxSafeZones - 1);
    if (!count)
        return;
    LogMessage(LOG_INFO, "Loading %d safe zones...\n", count);
    for (int n = 1; n <= count; ++n) {
        char section[16];
        std::snprintf(section, sizeof section, "safezone%02d", n);
        SafeZoneDef& z = g_level.safeZones[n];
        if (ReadConfigInt(world, section, "trigger", &z.trigger, 0))
            z.used = 1;
    }
    LogMessage(LOG_INFO, "Safe zones loaded.\n");
}

// There is no early return, so a count of 0 logs and loads nothing. Every section up to count is
// marked used, even when its keys are absent.
void LoadSoundRegionDefs(FILE* world) {
    int count = ReadCount(world, "soundregiondefs", "numsoundregions", kMaxSoundRegions);
    LogMessage(LOG_INFO, "Loading %d sound regions...\n", count);
    for (int n = 0; n < count; ++n) {
        char section[20];
        std::snprintf(section, sizeof section, "soundregion%02d", n);
        SoundRegionDef& r = g_level.soundRegions[n];
        ReadConfigInt(world, section, "sound", &r.sound, 0);
        ReadConfigInt(world, section, "volume", &r.volume, 0);
        r.used = 1;
    }
    LogMessage(LOG_INFO, "Sound regions loaded.\n");
}

// Paints each section's inclusive rectangle, clamped to the grid, into cellIndex with the team
// number cut to a byte. If x1 > x2 or y1 > y2, nothing is painted, because the loop conditions
// test the unclamped values. Where rectangles overlap, the later section wins, and MarkedCentres
// built after this call sees the team numbers.
void LoadHomebaseDefs(FILE* world) {
    int count = ReadCount(world, "homebasedefs", "numhomebases", 100);
    if (!count)
        return;
    LogMessage(LOG_INFO, "Loading %d Homebase Defs...\n", count);
    for (int n = 0; n < count; ++n) {
        char section[16];
        std::snprintf(section, sizeof section, "homebase%02d", n);
        int x1 = 0, x2 = 0, y1 = 0, y2 = 0, team = 0;
        ReadConfigInt(world, section, "x1", &x1, 0);
        ReadConfigInt(world, section, "x2", &x2, 0);
        ReadConfigInt(world, section, "y1", &y1, 0);
        ReadConfigInt(world, section, "y2", &y2, 0);
        ReadConfigInt(world, section, "team", &team, 0);
        for (int cx = ClampCell(x1); cx <= ClampCell(x2) && x1 <= x2; ++cx)
            for (int cy = ClampCell(y1); cy <= ClampCell(y2) && y1 <= y2; ++cy)
                g_level.cellIndex[CellIndex(cx, cy)] = static_cast<uint8_t>(team);
    }
    LogMessage(LOG_INFO, "Homebases Defs loaded.\n");
}

// All used flags are cleared before the count is read, so a missing or zero count leaves no
// transport active.
void LoadTransportDefs(FILE* world) {
    for (TransportDef& t : g_level.transports)
        t.used = 0;
    int count = ReadCount(world, "transportdefs", "numtransports", kMaxTransports);
    if (!count)
        return;
    LogMessage(LOG_INFO, "Loading %d transports...\n", count);
    for (int n = 0; n < count; ++n) {
        char section[16];
        std::snprintf(section, sizeof section, "transport%02d", n);
        TransportDef& t = g_level.transports[n];
        ReadConfigInt(world, section, "startx", &t.startx, 0);
        ReadConfigInt(world, section, "starty", &t.starty, 0);
        ReadConfigInt(world, section, "starta", &t.starta, 0);
        ReadConfigString(world, section, "grid", t.grid, sizeof t.grid, "");
        t.used = 1;
    }
    LogMessage(LOG_INFO, "Transports loaded.\n");
}

void LoadRoomViews(FILE* world) {
    // A roomMap byte of -1 means no room.
    std::memset(g_level.roomMap, -1, sizeof g_level.roomMap);
    ErrorLogWrite("Loading RoomViews...\n");
    // Every section from room00 to the table size is tried, and one without minx is skipped.
    for (int n = 0; n < kMaxRooms; ++n) {
        char section[16];
        std::snprintf(section, sizeof section, "room%02d", n);
        RoomView& r = g_level.rooms[n];
        if (!ReadConfigInt(world, section, "minx", &r.minx, 0))
            continue;
        ReadConfigInt(world, section, "maxx", &r.maxx, 0);
        ReadConfigInt(world, section, "miny", &r.miny, 0);
        ReadConfigInt(world, section, "maxy", &r.maxy, 0);
        r.used = 1;
        ErrorLogWrite("Room#%d: x=%d-%d y=%d-%d\n", n, r.minx, r.maxx, r.miny, r.maxy);
        char views[256];
        ReadConfigString(world, section, "views", views, sizeof views, "");
        ErrorLogWrite("  in_view=");
        const char* s = views;
        // Views are read as integers, at most kMaxRoomViews, stopping at the first non-number. Ids
        // outside 0..kMaxRooms - 1 are skipped, and each kept id adds bit 1 << id to mask.
        while (*s && r.count < kMaxRoomViews) {
            char* end = nullptr;
            long v = std::strtol(s, &end, 10);
            if (end == s)
                break;
            s = end;
            while (*s == ',' || *s == ' ')
                ++s;
            if (v < 0 || v >= kMaxRooms)
                continue;
            r.views[r.count++] = static_cast<int32_t>(v);
            r.mask |= 1u << v;
            ErrorLogWrite("%ld ", v);
        }
        ErrorLogWrite(" [0x%08X]\n", r.mask);
        // An inverted rectangle still leaves the room marked used with its views, but paints no
        // cells. Where rooms overlap, roomMap keeps the later number.
        if (r.minx > r.maxx || r.miny > r.maxy)
            continue;
        for (int cx = ClampCell(r.minx); cx <= ClampCell(r.maxx); ++cx)
            for (int cy = ClampCell(r.miny); cy <= ClampCell(r.maxy); ++cy)
                g_level.roomMap[CellIndex(cx, cy)] = static_cast<int8_t>(n);
    }
    // Writes the room grid as text, one line per row cy and two characters per cell: " ." for no
    // room, or the room number right-aligned. If the file cannot be opened, only the dump is
    // skipped.
    FILE* out = platform::OpenGameFile("roomview.txt", "w");
    if (!out)
        return;
    for (int cy = 0; cy < kGridSide; ++cy) {
        for (int cx = 0; cx < kGridSide; ++cx) {
            int room = g_level.roomMap[CellIndex(cx, cy)];
            if (room < 0)
                std::fputs(" .", out);
            else
                std::fprintf(out, "%2d", room);
        }
        std::fputc('\n', out);
    }
    std::fclose(out);
}
