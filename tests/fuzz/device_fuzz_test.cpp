// The device fuzz target's work budget: an input may make and draw only what its budget pays for,
// charged as the layer spends it (a texture's levels, format and key; a pixel by the path it takes
// and the texels it samples; a wireframe by its lines), and still reaches a full-screen triangle at
// 800 x 600 and the seeds' large textures.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ddraw/control.h"
#include "platform/ddraw/d3d.h"
#include "tests/support/ddraw_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace dd = platform::dd;

// Indices into the target's tables, as its input names them.
enum Format { k565, k555, kX8888, k1555, k4444, k8888, k888, kPalette };
constexpr uint8_t kFillMode = 1, kDepthBias = 6;

// An input of the target, command by command (the layout is the target's header comment).
struct Input {
    std::vector<uint8_t> bytes;
    int draws = 0;

    // An 800 x 600 target of 5-6-5 with a 16-bit depth buffer, and a texture of 2^widthLog2 x
    // 2^heightLog2 with `levels` mip levels (0 none).
    Input(int widthLog2, int heightLog2, int levels, Format format, bool keyed = false, bool general = false) {
        bytes = {3,
                 static_cast<uint8_t>(general ? 4 : 0),
                 static_cast<uint8_t>(widthLog2 | levels << 4),
                 static_cast<uint8_t>(heightLog2 | format << 4 | (keyed ? 0x80 : 0)),
                 0x34,
                 0x12,
                 0,
                 0};
    }

    void Value(DWORD v) {
        if (v < 0xF0) {
            bytes.push_back(static_cast<uint8_t>(v));
            return;
        }
        bytes.push_back(0xF0);
        Raw(&v, 4);
    }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    Input& RenderState(uint8_t index, DWORD value) {
        bytes.insert(bytes.end(), {0, index});
        Value(value);
        return *this;
    }
    Input& StageState(int stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
        bytes.insert(bytes.end(), {1, static_cast<uint8_t>(stage | (state - 1) << 1)});
        Value(value);
        return *this;
    }
    Input& Texture(int stage) {
        bytes.insert(bytes.end(), {2, static_cast<uint8_t>(stage | 2)});
        return *this;
    }
    // The texture bound to a stage that modulates the diffuse colour by it.
    Input& Sampled(int stage) {
        Texture(stage);
        return StageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }
    // The first `stages` stages sampling the texture between two levels, four texels a level.
    Input& Trilinear(int stages) {
        for (int s = 0; s < stages; ++s) {
            Sampled(s);
            StageState(s, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
            StageState(s, D3DTSS_MINFILTER, D3DTFN_LINEAR);
            StageState(s, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
        }
        return *this;
    }
    // A draw of pre-transformed vertices with a diffuse colour and one texture coordinate set;
    // indexed when `indices` is given.
    Input& Draw(D3DPRIMITIVETYPE type, const std::vector<D3DTLVERTEX>& vertices,
                const std::vector<uint8_t>* indices = nullptr) {
        bytes.insert(bytes.end(), {3, static_cast<uint8_t>((type - 1) | (indices ? 0x80 : 0)), 0x09,
                                   static_cast<uint8_t>(vertices.size())});
        for (const D3DTLVERTEX& v : vertices) {
            Raw(&v.sx, 16);
            Raw(&v.color, 4);
            Raw(&v.tu, 8);
        }
        if (indices) {
            bytes.push_back(static_cast<uint8_t>(indices->size()));
            Raw(indices->data(), indices->size());
        }
        ++draws;
        return *this;
    }
    Input& Repeat(int times, D3DPRIMITIVETYPE type, const std::vector<D3DTLVERTEX>& vertices) {
        for (int i = 0; i < times; ++i)
            Draw(type, vertices);
        return *this;
    }
};

// What one input did: the draws the device rasterised beyond the target's probe of each draw
// command, and whether any went through the span loops.
struct Outcome {
    int drawn = 0;
    bool spanLoops = false;
};

Outcome RunInput(const Input& input) {
    const dd::RasterDrawCounts before = dd::RasterDraws();
    LLVMFuzzerTestOneInput(input.bytes.data(), input.bytes.size());
    const dd::RasterDrawCounts after = dd::RasterDraws();
    return {static_cast<int>(after.all - before.all) - input.draws, after.specialised > before.specialised};
}

D3DTLVERTEX At(float x, float y, float u = 0, float v = 0) {
    return ddtest::Vertex(x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0, u, v);
}

// Covers all of 800 x 600.
const std::vector<D3DTLVERTEX> kFullScreen = {At(-4, -4), At(1700, -4, 8, 0), At(-4, 1300, 0, 8)};
// Within a quarter of it, and within 800 x 500.
const std::vector<D3DTLVERTEX> kQuarterScreen = {At(0, 0), At(400, 0, 8, 0), At(0, 300, 0, 8)};
const std::vector<D3DTLVERTEX> kMostOfTheScreen = {At(0, 0), At(800, 0, 8, 0), At(0, 500, 0, 8)};

class DeviceFuzzBudget : public ddtest::DDrawTest {};

// The texture is made when all it costs fits: every level, the format's conversion and the key's
// marks. A stage reading a texture it does not have is drawn through the general pipeline, so a
// span-loop draw tells that the texture was made.
TEST_F(DeviceFuzzBudget, ATextureIsMadeOnlyWhenAllItCostsFits) {
    struct Case {
        const char* name;
        int widthLog2, heightLog2, levels;
        Format format;
        bool keyed;
        bool made;
    } cases[] = {
        {"the large_texture seed's 2048 x 256 chain", 11, 8, 12, kX8888, false, true},
        {"the large_texture_tall seed's 8 x 2048", 3, 11, 4, k555, false, true},
        {"2048 x 2048 of 5-6-5", 11, 11, 0, k565, false, true},
        {"2048 x 2048 of 5-6-5 with its mip chain", 11, 11, 12, k565, false, false},
        {"2048 x 2048 of 5-6-5 with a colour key", 11, 11, 0, k565, true, false},
        {"2048 x 2048 of 4-4-4-4", 11, 11, 0, k4444, false, false},
        {"2048 x 2048 of 4-4-4-4 keyed, with its mip chain", 11, 11, 12, k4444, true, false},
        {"2048 x 1024 of 4-4-4-4 with its mip chain", 11, 10, 12, k4444, false, true},
        {"2048 x 2048 of palette indices", 11, 11, 0, kPalette, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input(c.widthLog2, c.heightLog2, c.levels, c.format, c.keyed);
        input.Sampled(0).Draw(D3DPT_TRIANGLELIST, {At(0, 0), At(4, 0, 1, 0), At(0, 4, 0, 1)});
        const Outcome out = RunInput(input);
        EXPECT_EQ(out.spanLoops, c.made);
        EXPECT_EQ(out.drawn, 1);
    }
}

// A pixel is charged by the path it takes and what it samples: the span loops are cheap, the
// general pipeline dear, dearer by each texel its stages read; a wireframe triangle is its three
// lines through the general pipeline, however few pixels its box holds.
TEST_F(DeviceFuzzBudget, EachDrawIsChargedByThePathAndSamplesOfItsPixels) {
    enum Drawn { kAll, kSome, kNone };
    // Thin triangles across the screen: three lines of up to 800 pixels in a box of 800 x 3.
    const std::vector<D3DTLVERTEX> slivers = {At(0, 300), At(799, 301), At(0, 302), At(799, 300),
                                              At(0, 301), At(799, 302), At(0, 300), At(799, 301), At(0, 302)};
    const std::vector<D3DTLVERTEX> lines = {At(0, 0), At(799, 100), At(0, 200), At(799, 300), At(0, 400),
                                            At(799, 500), At(0, 599), At(799, 50)};
    const std::vector<uint8_t> none;
    // Full-screen, at a depth the largest bias takes below 0.
    std::vector<D3DTLVERTEX> nearest = kFullScreen;
    for (D3DTLVERTEX& v : nearest)
        v.sz = 1.0f / 65535.0f;
    struct Case {
        const char* name;
        Input input;
        Drawn drawn;
    } cases[] = {
        {"full-screen triangles through the span loops",
         Input(6, 6, 7, k565).Sampled(0).Repeat(16, D3DPT_TRIANGLELIST, kFullScreen), kAll},
        {"full-screen triangles of span-loop draws that the depth bias sends to the general pipeline",
         Input(6, 6, 7, k565).Sampled(0).RenderState(kDepthBias, 16).Repeat(16, D3DPT_TRIANGLELIST, nearest), kSome},
        {"untextured full-screen triangles through the general pipeline",
         Input(6, 6, 7, k565, false, true).Repeat(2, D3DPT_TRIANGLELIST, kFullScreen), kSome},
        {"a full-screen triangle sampling two stages between two levels",
         Input(6, 6, 7, k565, false, true).Trilinear(2).Draw(D3DPT_TRIANGLELIST, kFullScreen), kNone},
        {"a triangle within a quarter of the screen sampling two stages between two levels",
         Input(6, 6, 7, k565, false, true).Trilinear(2).Draw(D3DPT_TRIANGLELIST, kQuarterScreen), kAll},
        {"a triangle within 800 x 500 sampling one stage between two levels",
         Input(6, 6, 7, k565, false, true).Trilinear(1).Draw(D3DPT_TRIANGLELIST, kMostOfTheScreen), kNone},
        {"wireframe slivers in span-loop draws",
         Input(6, 6, 7, k565)
             .Sampled(0)
             .RenderState(kFillMode, D3DFILL_WIREFRAME)
             .Repeat(90, D3DPT_TRIANGLESTRIP, slivers),
         kSome},
        {"an indexed draw of no indices, which draws nothing and costs nothing",
         Input(6, 6, 7, k565, false, true).Trilinear(2).Draw(D3DPT_TRIANGLELIST, kFullScreen, &none), kAll},
        {"lines across the screen sampling two stages",
         Input(6, 6, 7, k565).Trilinear(2).Repeat(60, D3DPT_LINESTRIP, lines), kSome},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int drawn = RunInput(c.input).drawn;
        switch (c.drawn) {
        case kAll: EXPECT_EQ(drawn, c.input.draws); break;
        case kSome:
            EXPECT_GT(drawn, 0);
            EXPECT_LT(drawn, c.input.draws);
            break;
        case kNone: EXPECT_EQ(drawn, 0); break;
        }
    }
}

}  // namespace
