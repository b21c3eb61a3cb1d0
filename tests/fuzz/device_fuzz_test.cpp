// The device fuzz target's work budget: an input may make and draw only what its budget pays for,
// charged as the layer spends it (a texture's levels, format and key; a pixel by the path it takes
// and the texels it samples; a wireframe by its lines), and still reaches a full-screen triangle at
// 800 x 600 and the seeds' large textures. The target's seeds that sample their textures are
// written here (UPDATE_DEVICE_SEEDS=1 rewrites them).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ddraw/control.h"
#include "platform/ddraw/d3d.h"
#include "tests/support/ddraw_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace dd = platform::dd;

// Indices into the target's tables, as its input names them.
enum Format { k565, k555, kX8888, k1555, k4444, k8888, k888, kPalette };
enum RenderStateIndex : uint8_t {
    kCullMode, kFillMode, kShadeMode, kDepthEnable, kDepthWrite, kDepthFunc, kDepthBias, kAlphaTest,
    kAlphaFunc, kAlphaRef, kBlend, kSourceBlend, kDestBlend, kFog, kFogTable, kFogColor, kFogStart,
    kFogEnd, kFogDensity, kSpecular, kColorKey, kLastPixel, kPerspective, kTextureFactor, kAddress,
    kAddressU, kAddressV,
};
// Header fields: the target's size, its depth buffer, the widest span loop, the palette.
enum Size { k32x24, k64x64, k200x150, k800x600 };
enum Depth : uint8_t { kDepth16 = 0, kDepth24S8 = 2 << 3, kDepth32 = 3 << 3, kNoDepth = 4 };
enum Spans { kSixteen, kEight, kOne };
enum Palette : uint8_t { kOpaquePalette = 0, kNoPalette = 2, kAlphaPalette = 4 };
// Vertex formats of a draw: a diffuse colour, and a specular colour (its alpha the fog factor),
// and one or two texture coordinate sets.
enum Layout : uint8_t { kOneSet = 0x09, kLitOneSet = 0x0B, kLitTwoSets = 0x13 };

// A pre-transformed vertex: position, depth, 1/w, colours and two texture coordinate sets.
struct Corner {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v, u2, v2;
};

DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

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
    Input& Target(Size size, Format format, Depth depth) {
        bytes[0] = static_cast<uint8_t>(static_cast<int>(size) | depth | format << 5);
        return *this;
    }
    Input& Widest(Spans widest) {
        bytes[1] = static_cast<uint8_t>((bytes[1] & ~3) | widest);
        return *this;
    }
    // The texels' seed, and the palette of a palette texture; a width one over the power of two.
    Input& Texels(uint16_t seed, Palette palette = kOpaquePalette, bool oddWidth = false) {
        bytes[4] = static_cast<uint8_t>(seed);
        bytes[5] = static_cast<uint8_t>(seed >> 8);
        bytes[6] = static_cast<uint8_t>(palette | (oddWidth ? 1 : 0));
        return *this;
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
            Filter(s, D3DTFG_LINEAR, D3DTFP_LINEAR);
        }
        return *this;
    }
    // Magnified and minified alike (point or linear), and the mip filter.
    Input& Filter(int stage, DWORD filter, DWORD mip) {
        StageState(stage, D3DTSS_MAGFILTER, filter);
        StageState(stage, D3DTSS_MINFILTER, filter);
        return StageState(stage, D3DTSS_MIPFILTER, mip);
    }
    Input& Address(int stage, DWORD u, DWORD v) {
        StageState(stage, D3DTSS_ADDRESSU, u);
        return StageState(stage, D3DTSS_ADDRESSV, v);
    }
    Input& Blend(DWORD source, DWORD dest) {
        RenderState(kBlend, TRUE);
        RenderState(kSourceBlend, source);
        return RenderState(kDestBlend, dest);
    }
    // The target and the depth buffer over the viewport, the depth to its farthest.
    Input& Clear(DWORD color) {
        bytes.insert(bytes.end(), {4, static_cast<uint8_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)});
        Value(color);
        Value(FloatBits(1.0f));
        return *this;
    }
    // A draw of pre-transformed vertices in `layout`; indexed when `indices` is given.
    Input& Draw(D3DPRIMITIVETYPE type, const std::vector<Corner>& vertices,
                const std::vector<uint8_t>* indices = nullptr, Layout layout = kOneSet) {
        bytes.insert(bytes.end(), {3, static_cast<uint8_t>((type - 1) | (indices ? 0x80 : 0)), layout,
                                   static_cast<uint8_t>(vertices.size())});
        for (const Corner& v : vertices) {
            Raw(&v.x, 16);
            Raw(&v.diffuse, 4);
            if (layout & 2)
                Raw(&v.specular, 4);
            Raw(&v.u, 8);
            if (layout >> 3 == 2)
                Raw(&v.u2, 8);
        }
        if (indices) {
            bytes.push_back(static_cast<uint8_t>(indices->size()));
            Raw(indices->data(), indices->size());
        }
        ++draws;
        return *this;
    }
    Input& Draw(D3DPRIMITIVETYPE type, Layout layout, const std::vector<Corner>& vertices) {
        return Draw(type, vertices, nullptr, layout);
    }
    Input& Repeat(int times, D3DPRIMITIVETYPE type, const std::vector<Corner>& vertices) {
        for (int i = 0; i < times; ++i)
            Draw(type, vertices);
        return *this;
    }
};

// What one input did: the draws the device rasterised beyond the target's probe of each draw
// command; those through the span loops, the probes with them (a probe goes the way of its draw);
// and the pixels of the triangles filled (before the depth test).
struct Outcome {
    int drawn = 0;
    int spanLoops = 0;
    uint64_t pixels = 0;
};

Outcome RunInput(const Input& input) {
    const dd::RasterDrawCounts before = dd::RasterDraws();
    LLVMFuzzerTestOneInput(input.bytes.data(), input.bytes.size());
    const dd::RasterDrawCounts after = dd::RasterDraws();
    return {static_cast<int>(after.all - before.all) - input.draws,
            static_cast<int>(after.specialised - before.specialised), dd::PixelsWritten()};
}

Corner At(float x, float y, float u = 0, float v = 0) {
    return {x, y, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF000000, u, v, u, v};
}

// Covers all of 800 x 600.
const std::vector<Corner> kFullScreen = {At(-4, -4), At(1700, -4, 8, 0), At(-4, 1300, 0, 8)};
// Within a quarter of it, and within 800 x 500.
const std::vector<Corner> kQuarterScreen = {At(0, 0), At(400, 0, 8, 0), At(0, 300, 0, 8)};
const std::vector<Corner> kMostOfTheScreen = {At(0, 0), At(800, 0, 8, 0), At(0, 500, 0, 8)};

// ---- The seeds that sample their textures -----------------------------------------------------
// Each clears its depth buffer first: one never cleared holds 0, and its depth test rejects every
// pixel before the texture is read.

// A corner with colours of its own and both coordinate sets (the second turned a quarter).
Corner Lit(float x, float y, float rhw, float u, float v, DWORD diffuse, DWORD specular = 0xFF000000) {
    return {x, y, 0.5f, rhw, diffuse, specular, u, v, v, -u};
}

// The whole of a target of that size in two triangles, 1/w from `far` at the top to 1 at the
// bottom, the texture coordinates from 0 to `turns`.
std::vector<Corner> Covered(float width, float height, float far, float turns) {
    return {Lit(0, 0, far, 0, 0, 0xFFFFFFFF, 0xFF102030), Lit(width, 0, far, turns, 0, 0xC0FF8040, 0xFF000000),
            Lit(0, height, 1, 0, turns, 0x80FFFFFF, 0x40203040), Lit(width, height, 1, turns, turns, 0xFF40FF80)};
}

struct TextureFormat {
    const char* name;
    Format format;
    Palette palette;
    bool alpha;  // its texels carry an alpha
};
const TextureFormat kTextureFormats[] = {
    {"565", k565, kOpaquePalette, false},      {"555", k555, kOpaquePalette, false},
    {"x8888", kX8888, kOpaquePalette, false},  {"1555", k1555, kOpaquePalette, true},
    {"4444", k4444, kOpaquePalette, true},     {"8888", k8888, kOpaquePalette, true},
    {"888", k888, kOpaquePalette, false},      {"palette8", kPalette, kOpaquePalette, false},
    {"palette8_alpha", kPalette, kAlphaPalette, true}, {"palette8_grey", kPalette, kNoPalette, false},
};
// Texels of 16 or 8 bits from this seed hold the colour key's value (0) in the two top levels of a
// 64 x 64 chain.
constexpr uint16_t kKeyedTexels = 0x6338;

// A 200 x 150 target of 5-6-5 and a 64 x 64 keyed texture of seven levels through the span loops
// (of the width n picks): the top level point-sampled and magnified, bilinear runs of the nearest
// level minified across the chain (from a level or with a bias n picks), clamped with fog and
// specular, and the colour key through the second coordinate set.
Input SpanSeed(const TextureFormat& f, int n) {
    Input in(6, 6, 7, f.format, true);
    in.Target(k200x150, k565, n % 2 ? kNoDepth : kDepth16).Widest(static_cast<Spans>(n % 3));
    in.Texels(kKeyedTexels, f.palette).Clear(0x00203040).Texture(0);
    in.StageState(0, D3DTSS_COLOROP, n % 2 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
    if (f.alpha) {
        // Blended by the texture's alpha, or by its product with the diffuse alpha.
        in.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        in.StageState(0, D3DTSS_ALPHAOP, n % 2 ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE);
        in.StageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    } else {
        const DWORD blends[][2] = {{D3DBLEND_ONE, D3DBLEND_ZERO},
                                   {D3DBLEND_ONE, D3DBLEND_ONE},
                                   {D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
                                   {D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
        in.Blend(blends[n % 4][0], blends[n % 4][1]);
    }
    in.Filter(0, D3DTFG_POINT, D3DTFP_NONE).Draw(D3DPT_TRIANGLESTRIP, kLitOneSet, Covered(200, 150, 0.5f, 2));
    in.Filter(0, D3DTFG_LINEAR, D3DTFP_POINT);
    if (n % 3 == 1)
        in.StageState(0, D3DTSS_MIPMAPLODBIAS, FloatBits(1.0f));
    if (n % 3 == 2)
        in.StageState(0, D3DTSS_MAXMIPLEVEL, 2);
    in.Draw(D3DPT_TRIANGLELIST, kLitOneSet,
            {Lit(0, 0, 1, 0, 0, 0xFFFFFFFF), Lit(200, 10, 0.2f, 24, 0, 0xFF8080FF),
             Lit(10, 150, 0.6f, 0, 16, 0x80FF4020)});
    in.Address(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP)
        .RenderState(kFog, TRUE)
        .RenderState(kFogColor, 0x00806040)
        .RenderState(kSpecular, TRUE)
        .Draw(D3DPT_TRIANGLEFAN, kLitOneSet,
              {Lit(100, 75, 1, 0.5f, 0.5f, 0xFFFFFFFF, 0x80402010), Lit(20, 10, 0.5f, -1, -1, 0xFF0000FF, 0xFF000000),
               Lit(190, 20, 0.5f, 2, -1, 0xFF00FF00, 0x00FFFFFF), Lit(180, 140, 1, 2, 2, 0xFFFF0000, 0x40000000),
               Lit(10, 130, 1, -1, 2, 0x40FFFFFF, 0xC0808080)});
    in.RenderState(kColorKey, TRUE)
        .Filter(0, n % 2 ? D3DTFG_LINEAR : D3DTFG_POINT, D3DTFP_NONE)
        .StageState(0, D3DTSS_TEXCOORDINDEX, 1)
        .Draw(D3DPT_TRIANGLESTRIP, kLitTwoSets, Covered(200, 150, 1, 1));
    return in;
}

// Targets of every colour format the device takes, and every depth buffer.
const Format kTargetFormats[] = {k565, k555, kX8888, k1555, k4444, k8888};
const Depth kDepths[] = {kDepth16, kDepth24S8, kDepth32, kNoDepth};

// The same texture through the general pipeline: two stages sampling it bilinear between two
// levels through both coordinate sets, the colour key, and per n an addressing of each axis, stage
// 1's operation, argument and filters, a blend, an alpha test and a fog; lines and points sample
// too.
Input GeneralSeed(const TextureFormat& f, int n) {
    const DWORD addresses[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER};
    const DWORD operations[] = {D3DTOP_ADD,          D3DTOP_MODULATE2X,        D3DTOP_BLENDTEXTUREALPHA,
                                D3DTOP_ADDSIGNED,    D3DTOP_SUBTRACT,          D3DTOP_ADDSMOOTH,
                                D3DTOP_MODULATE4X,   D3DTOP_BLENDCURRENTALPHA, D3DTOP_MODULATEALPHA_ADDCOLOR,
                                D3DTOP_BLENDTEXTUREALPHAPM};
    const DWORD modifiers[] = {0, D3DTA_COMPLEMENT, D3DTA_ALPHAREPLICATE};
    const DWORD blends[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
                               {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR}, {D3DBLEND_INVDESTALPHA, D3DBLEND_DESTALPHA},
                               {D3DBLEND_SRCALPHASAT, D3DBLEND_ONE},      {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ZERO}};
    const DWORD alphaTests[] = {D3DCMP_GREATER, D3DCMP_LESS, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL};
    const DWORD fogs[] = {D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2};

    Input in(6, 6, 7, f.format, true);
    in.Target(k200x150, kTargetFormats[n % 6], kDepths[n % 4]).Texels(kKeyedTexels, f.palette);
    in.Clear(0x00406080).Texture(0).Texture(1).RenderState(kColorKey, TRUE);
    in.StageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE)
        .Filter(0, D3DTFG_LINEAR, D3DTFP_LINEAR)
        .Address(0, addresses[n % 4], addresses[(n + 2) % 4]);
    in.StageState(1, D3DTSS_COLOROP, operations[n % 10])
        .StageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE | modifiers[n % 3])
        .StageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT)
        .StageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE)
        .StageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE)
        .StageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT)
        .StageState(1, D3DTSS_TEXCOORDINDEX, 1)
        .Filter(1, n % 3 == 2 ? D3DTFG_POINT : D3DTFG_LINEAR, n % 3 == 1 ? D3DTFP_POINT : D3DTFP_LINEAR)
        .Address(1, addresses[(n + 1) % 4], addresses[(n + 3) % 4]);
    if (n % 2) {
        in.StageState(1, D3DTSS_MIPMAPLODBIAS, FloatBits(n % 4 == 1 ? 1.0f : -0.5f));
        in.StageState(1, D3DTSS_MAXMIPLEVEL, 1);
    }
    in.Blend(blends[n % 6][0], blends[n % 6][1]);
    in.RenderState(kAlphaTest, TRUE).RenderState(kAlphaFunc, alphaTests[n % 4]).RenderState(kAlphaRef, 0x40);
    in.RenderState(kFog, TRUE)
        .RenderState(kFogTable, fogs[n % 4])
        .RenderState(kFogColor, 0x00C0A080)
        .RenderState(kFogStart, FloatBits(0.25f))
        .RenderState(kFogEnd, FloatBits(0.75f))
        .RenderState(kFogDensity, FloatBits(1.5f));
    in.Draw(D3DPT_TRIANGLESTRIP, kLitTwoSets, Covered(200, 150, 0.25f, 6));
    in.Draw(D3DPT_LINESTRIP, kLitTwoSets,
            {Lit(0, 0, 1, 0, 0, 0xFFFFFFFF), Lit(199, 149, 0.25f, 4, 3, 0xFF00FF00),
             Lit(0, 149, 0.5f, -1, 2, 0xFF0000FF)});
    in.Draw(D3DPT_POINTLIST, kLitTwoSets,
            {Lit(10, 10, 1, 0.25f, 0.25f, 0xFFFFFFFF), Lit(150, 100, 0.5f, 3.5f, 1.5f, 0x80FFFFFF)});
    return in;
}

// A large texture sampled over the whole 800 x 600 target through the span loops: bilinear from
// the nearest level in perspective, then clamped and point-sampled from the top level.
Input LargeSeed(int widthLog2, int heightLog2, int levels, Format format, bool alpha) {
    Input in(widthLog2, heightLog2, levels, format);
    in.Texels(0x2048).Clear(0x00000000).Texture(0);
    if (alpha)
        in.Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    in.Filter(0, D3DTFG_LINEAR, D3DTFP_POINT).Draw(D3DPT_TRIANGLESTRIP, kLitOneSet, Covered(800, 600, 0.25f, 1));
    in.Address(0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP)
        .Filter(0, D3DTFG_POINT, D3DTFP_NONE)
        .Draw(D3DPT_TRIANGLESTRIP, kLitOneSet, Covered(800, 600, 1, 0.5f));
    return in;
}

struct Seed {
    std::string name;
    Input input;
    bool spanLoops;  // every draw through the span loops, else none
    int pixels;      // the target's: its first draw covers it
};

std::vector<Seed> SampledSeeds() {
    std::vector<Seed> seeds;
    int n = 0;
    for (const TextureFormat& f : kTextureFormats) {
        seeds.push_back({std::string("sampled_spans_") + f.name, SpanSeed(f, n), true, 200 * 150});
        seeds.push_back({std::string("sampled_general_") + f.name, GeneralSeed(f, n), false, 200 * 150});
        ++n;
    }
    seeds.push_back({"sampled_large_texture", LargeSeed(11, 8, 12, k8888, true), true, 800 * 600});
    seeds.push_back({"sampled_large_texture_tall", LargeSeed(3, 11, 4, k555, false), true, 800 * 600});
    seeds.push_back({"sampled_large_texture_square", LargeSeed(11, 11, 0, k565, false), true, 800 * 600});
    return seeds;
}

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
        EXPECT_EQ(out.spanLoops > 0, c.made);
        EXPECT_EQ(out.drawn, 1);
    }
}

// A pixel is charged by the path it takes and what it samples: the span loops are cheap, the
// general pipeline dear, dearer by each texel its stages read; a wireframe triangle is its three
// lines through the general pipeline, however few pixels its box holds.
TEST_F(DeviceFuzzBudget, EachDrawIsChargedByThePathAndSamplesOfItsPixels) {
    enum Drawn { kAll, kSome, kNone };
    // Thin triangles across the screen: three lines of up to 800 pixels in a box of 800 x 3.
    const std::vector<Corner> slivers = {At(0, 300), At(799, 301), At(0, 302), At(799, 300),
                                              At(0, 301), At(799, 302), At(0, 300), At(799, 301), At(0, 302)};
    const std::vector<Corner> lines = {At(0, 0), At(799, 100), At(0, 200), At(799, 300), At(0, 400),
                                            At(799, 500), At(0, 599), At(799, 50)};
    const std::vector<uint8_t> none;
    // Full-screen, at a depth the largest bias takes below 0.
    std::vector<Corner> nearest = kFullScreen;
    for (Corner& v : nearest)
        v.z = 1.0f / 65535.0f;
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

// The committed seeds are what the builder writes (UPDATE_DEVICE_SEEDS=1 rewrites them), so a
// change of the input's layout shows here.
TEST(DeviceFuzzSeeds, TheCommittedSeedsAreWhatTheBuilderWrites) {
    const char* update = std::getenv("UPDATE_DEVICE_SEEDS");
    for (const Seed& seed : SampledSeeds()) {
        const std::string path = std::string(DEVICE_SEED_DIR) + "/" + seed.name;
        if (update && *update == '1') {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.input.bytes.data()),
                      static_cast<std::streamsize>(seed.input.bytes.size()));
            EXPECT_TRUE(out.good()) << path;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path << " is missing: run with UPDATE_DEVICE_SEEDS=1 and commit it";
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, seed.input.bytes) << path << " differs from what the builder writes (UPDATE_DEVICE_SEEDS=1 "
                                                      "rewrites it)";
    }
}

// Every draw of a seed gets through the budget, its texture made, down the path the seed was
// written for, and its first draw covers the target.
TEST_F(DeviceFuzzBudget, EachSampledSeedDrawsAllItsDrawsDownItsPath) {
    for (const Seed& seed : SampledSeeds()) {
        SCOPED_TRACE(seed.name);
        const Outcome out = RunInput(seed.input);
        EXPECT_EQ(out.drawn, seed.input.draws);
        EXPECT_EQ(out.spanLoops, seed.spanLoops ? 2 * seed.input.draws : 0);
        EXPECT_GE(out.pixels, static_cast<uint64_t>(seed.pixels));
    }
}

}  // namespace
