// Multitexture detection by the device's validation answers, texture stage programming by the trace
// of device calls, and the property support check by caps profile.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/core/sg_property.h"
#include "engine/core/sg_texture_property.h"
#include "engine/render/sg_dd_image.h"
#include "engine/render/sg_texture_manager.h"
#include "platform/ddraw/control.h"
#include "tests/support/render/render_fixture.h"

namespace {

using platform::dd::CapsProfile;
using platform::dd::DeviceView;
using platform::dd::TraceEvent;
using platform::dd::TraceKind;

// Builds a w x h image of the given format and sets every byte to 200, so colour and any alpha
// channel all read 200. The resize is checked with EXPECT, not ASSERT, so a failed resize is
// reported and the helper still goes on to create the image.
SgRef<SgImage> Texture(uint32_t w, uint32_t h, uint32_t format = SgRawImageData::kRgb, uint32_t kind = 7) {
    SgRef<SgRawImageData> raw(new SgRawImageData);
    EXPECT_TRUE(raw->ResizeRawImage(format, w, h));
    // Fills BytesPerRow() x h bytes rather than w x channels x h, so any bytes at the end of each
    // row are filled as well.
    std::fill(raw->Pixels(), raw->Pixels() + raw->BytesPerRow() * h, uint8_t{200});
    return SgImage::CreateFromRawData(raw, 1, kind);
}

// 8 x 8 texels, the left half of one colour and the right of another (0xRRGGBB).
SgRef<SgImage> HalvesTexture(uint32_t left, uint32_t right) {
    SgRef<SgRawImageData> raw(new SgRawImageData);
    EXPECT_TRUE(raw->ResizeRawImage(SgRawImageData::kRgb, 8, 8));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // Columns 0 to 3 take the left colour and columns 4 to 7 the right, so the split falls
            // exactly at texel 4 of 8.
            const uint32_t c = x < 4 ? left : right;
            uint8_t* p = raw->Row(y) + 3 * x;
            // The 0xRRGGBB word is split into bytes in R, G, B order; for example, 0xFF0000 gives
            // 255, 0, 0.
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    return SgImage::CreateFromRawData(raw, 0, 7);
}

// 4 x 4 texels of one colour (0xAARRGGBB): RGBA with its alpha, or RGB.
SgRef<SgImage> SolidTexture(uint32_t argb, bool alpha) {
    SgRef<SgRawImageData> raw(new SgRawImageData);
    EXPECT_TRUE(raw->ResizeRawImage(alpha ? SgRawImageData::kRgba : SgRawImageData::kRgb, 4, 4));
    // Reorders the ARGB word to R, G, B, A; for example, 0x663399CC gives 51, 153, 204 with alpha
    // 102.
    const uint8_t bytes[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                              static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
    // An RGB texture copies only the first three bytes, so the alpha byte is dropped.
    const uint32_t size = alpha ? 4 : 3;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            std::copy(bytes, bytes + size, raw->Row(y) + size * x);
    return SgImage::CreateFromRawData(raw, 0, 7);
}

// Counts the table entries that have any bit of `mask` set. The tests index the table as
// [mode][format][format]; with mask 0x80 on a full device the count is 8 x 49 = 392.
uint32_t Count(const uint8_t (&table)[8][8][8], uint8_t mask) {
    uint32_t n = 0;
    for (auto& m : table)
        for (auto& a : m)
            for (uint8_t e : a)
                n += (e & mask) != 0;
    return n;
}

// ---- Detection ----

class DetectionTest : public RenderTest {
protected:
    // Installs `hook` as the profile's validation answer and traces only the open. After the open
    // the trace holds what detection sent, and later calls add nothing to it. Returns null when
    // the open fails.
    SgD3DDriver* OpenWith(const platform::dd::ValidateHook& hook, uint32_t flags = 11) {
        EditProfile([&](CapsProfile& p) { p.validate = hook; });
        platform::dd::StartTrace();
        r = Open(Params(0, flags));
        platform::dd::StopTrace();
        return r ? r->Driver() : nullptr;
    }
    // Counts the traced Draw events whose b field is 0x2C4, which these tests count as detection
    // probes; the trace must have been filled by OpenWith.
    uint32_t ProbeDraws() const {
        return static_cast<uint32_t>(std::count_if(platform::dd::Trace().begin(), platform::dd::Trace().end(),
                                                   [](const TraceEvent& e) {
                                                       return e.kind == TraceKind::Draw && e.b == 0x2C4;
                                                   }));
    }
    // Drops the renderer before the base fixture tears down the device it was opened on.
    void TearDown() override {
        r = nullptr;
        RenderTest::TearDown();
    }
    SgRef<SgD3DRender> r;
};

// A validation answer that accepts every state combination in a single pass.
HRESULT OnePass(const DeviceView&, DWORD* passes) {
    *passes = 1;
    return D3D_OK;
}

TEST_F(DetectionTest, EveryPairOfAFullDeviceValidatesInOnePass) {
    SgD3DDriver* d = OpenWith(OnePass);
    ASSERT_TRUE(d);
    // Seven formats: 49 pairs in each of eight modes; mode 7 has no two-pass form.
    EXPECT_EQ(Count(d->modeTable, 0x80), 8u * 49);
    // 0x82 is the 0x80 single-pass bit together with the 2 that the two-pass form records (compare
    // the plain 2 below with one stage).
    EXPECT_EQ(d->modeTable[0][1][1], 0x82);
    EXPECT_EQ(d->modeTable[7][1][1], 0x80);
    // Even on a device that accepts every pair, the row at format index 7 gets no entry.
    EXPECT_EQ(d->modeTable[0][7][1], 0);
    EXPECT_TRUE(d->wanted & SgD3DDriver::kTrilinearMulti);
    EXPECT_TRUE(d->wanted & SgD3DDriver::kIndependentAddressing);
    EXPECT_TRUE(d->wanted & SgD3DDriver::kStage1Filter);
    EXPECT_FALSE(d->wanted & SgD3DDriver::kVertexLast);
    EXPECT_FALSE(d->wanted & SgD3DDriver::kNoSelectArg2);
    // 392 = 8 modes x 49 pairs, matching the count above.
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Supports vertex-first single pass multitexturing: 392 modes\n"));
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Number of available single-pass multitexture modes: 392\n"));
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Number of available unavailable multitexture modes: 0\n"));
}

TEST_F(DetectionTest, OneStageOrFlag100GivesNoSinglePassEntryAndNoProbeDraws) {
    // The first round limits the device to one blend stage; the second keeps two stages and adds
    // flag 0x100. Either way no pair may become single-pass.
    for (bool oneStage : {true, false}) {
        if (oneStage)
            EditProfile([](CapsProfile& p) { p.maxTextureBlendStages = 1; });
        SgD3DDriver* d = OpenWith(OnePass, oneStage ? 11 : 11 | 0x100);
        ASSERT_TRUE(d);
        EXPECT_EQ(ProbeDraws(), 0u) << oneStage;
        EXPECT_EQ(Count(d->modeTable, 0x80), 0u) << oneStage;
        // Mode 0 still gets its two-pass entry of 2, while mode 7 gets 0 because it has no
        // two-pass form.
        EXPECT_EQ(d->modeTable[0][1][5], 2) << oneStage;
        EXPECT_EQ(d->modeTable[7][1][5], 0) << oneStage;
        // Releases the renderer, the fixture's list and the current device, then clears the trace,
        // so the next round opens afresh and ProbeDraws sees only its own events.
        r = nullptr;
        renders.clear();
        SgD3DRender::ReleaseCurrent();
        platform::dd::ClearTrace();
        // Restores two stages, so the 0x100 round differs from a full device only by the flag.
        EditProfile([](CapsProfile& p) { p.maxTextureBlendStages = 2; });
    }
}

TEST_F(DetectionTest, OnlyTheDevicesFormatsGetEntries) {
    EditProfile([](CapsProfile& p) { p.textureFormats = {platform::dd::FormatRgb565(), platform::dd::FormatArgb4444()}; });
    SgD3DDriver* d = OpenWith(OnePass);
    ASSERT_TRUE(d);
    for (uint32_t a = 0; a < 8; ++a)
        for (uint32_t b = 0; b < 8; ++b) {
            // Indexes 1 and 4 are where this test expects the two offered formats; only pairs
            // drawn from those two may carry the single-pass bit.
            const bool both = (a == 1 || a == 4) && (b == 1 || b == 4);
            EXPECT_EQ((d->modeTable[3][a][b] & 0x80) != 0, both) << a << "," << b;
        }
    // Four pairs in eight modes, the stage-1 filter once, eight addressing and eight trilinear draws.
    EXPECT_EQ(ProbeDraws(), 8u * 4 + 1 + 8 + 8);
}

TEST_F(DetectionTest, EqualCountsChooseVertexLastWithAThirdBlendStage) {
    // With a third stage both orders validate all 392 modes, and the tie goes to vertex-last.
    EditProfile([](CapsProfile& p) { p.maxTextureBlendStages = 3; });
    SgD3DDriver* d = OpenWith(OnePass);
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->wanted & SgD3DDriver::kVertexLast);
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: - trying single-pass vertex-last\n"));
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Supports vertex-last single pass multitexturing: 392 modes\n"));
}

TEST_F(DetectionTest, FailedProbesClearTheirBitsAndSaySo) {
    // Trilinear on both stages and wrap with clamp fail; mode 5 takes two passes; mode 6 fails.
    auto hook = [](const DeviceView& v, DWORD* passes) -> HRESULT {
        *passes = 1;
        const auto& s0 = v.stages[0].states;
        const auto& s1 = v.stages[1].states;
        // Linear mip filtering on both stages at once fails, which clears kTrilinearMulti.
        if (s0[D3DTSS_MIPFILTER] == D3DTFP_LINEAR && s1[D3DTSS_MIPFILTER] == D3DTFP_LINEAR)
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        // Different u addressing on the two stages fails, which clears kIndependentAddressing; the
        // stage-1 filter bit survives.
        if (s0[D3DTSS_ADDRESSU] != s1[D3DTSS_ADDRESSU])
            return D3DERR_CONFLICTINGTEXTUREFILTER;
        // A two-pass answer for an ADD in stage 1 leaves the table entry at 2, without the 0x80
        // bit.
        if (s1[D3DTSS_COLOROP] == D3DTOP_ADD)
            *passes = 2;
        if (s1[D3DTSS_COLOROP] == D3DTOP_MODULATEALPHA_ADDCOLOR)
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        return D3D_OK;
    };
    SgD3DDriver* d = OpenWith(hook);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->wanted & SgD3DDriver::kTrilinearMulti);
    EXPECT_FALSE(d->wanted & SgD3DDriver::kIndependentAddressing);
    EXPECT_TRUE(d->wanted & SgD3DDriver::kStage1Filter);
    EXPECT_EQ(d->modeTable[5][1][1], 2);     // two passes
    EXPECT_EQ(d->modeTable[6][1][1], 2);     // failed, but blendable in two passes
    EXPECT_EQ(d->modeTable[0][1][1], 0x82);  // single pass
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Device cannot do trilerp in multitexture mode\n"));
    // The addressing message must exist, and the line after it must be the tab-indented multipass
    // note.
    const int at = IndexOf("Scenegrove D3DDriver Info: Device cannot do independent texture addressing in multitexture mode\n");
    ASSERT_GE(at, 0);
    EXPECT_EQ(messages[at + 1], "\t\t\t\t\t\t\tScenegrove D3DDriver will multipass these cases\n");
    // 98 = 2 modes (5 and 6) x 49 pairs, the ones left to multipass.
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Number of available multi-pass multitexture modes: 98\n"));
}

TEST_F(DetectionTest, AStageZeroThatCannotSelectTheVertexColourSetsTheFallbackBits) {
    struct Case {
        bool fallbackWorks;
        uint32_t bits;
    };
    // Each case holds whether the fallback probe passes, and the wanted bits that result:
    // kNoSelectArg2 alone, or together with kNoFallback.
    for (const Case c : {Case{true, SgD3DDriver::kNoSelectArg2}, Case{false, SgD3DDriver::kNoSelectArg2 | SgD3DDriver::kNoFallback}}) {
        auto hook = [c](const DeviceView& v, DWORD* passes) -> HRESULT {
            *passes = 1;
            const auto& s0 = v.stages[0].states;
            // Only an untextured stage 0 selecting its second argument for colour is judged.
            // Selecting it for alpha as well always fails; with a working fallback, colour alone
            // passes.
            if (!v.stages[0].hasTexture && s0[D3DTSS_COLOROP] == D3DTOP_SELECTARG2) {
                if (s0[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG2 || !c.fallbackWorks)
                    return D3DERR_UNSUPPORTEDCOLOROPERATION;
            }
            return D3D_OK;
        };
        SgD3DDriver* d = OpenWith(hook);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->wanted & (SgD3DDriver::kNoSelectArg2 | SgD3DDriver::kNoFallback), c.bits);
        // Full release between cases, so the second case's detection starts from a fresh open.
        r = nullptr;
        renders.clear();
        SgD3DRender::ReleaseCurrent();
    }
}

// ---- Stages by trace ----

class StageTest : public RenderFrameTest {
protected:
    // The optional caps edit must come before Start, because detection runs while the renderer
    // opens. The base is 16 x 16 RGB; the extra is 16 x 16 RGBA and so carries an alpha.
    bool StartTextured(const std::function<void(CapsProfile&)>& edit = nullptr) {
        if (edit)
            EditProfile(edit);
        if (!Start())
            return false;
        r->SetVertexColorProperty(1);
        base = Texture(16, 16);
        extra = Texture(16, 16, SgRawImageData::kRgba);
        return true;
    }
    // Always empties both arrays first. With no image, an empty pair is sent, which takes the next
    // batch back to a single texture.
    void Multi(uint32_t mode, SgImage* image) {
        textures.RemoveAll();
        blends.RemoveAll();
        if (image) {
            textures.SetAtGrow(0, SgRef<SgImage>(image));
            blends.Append(mode);
        }
        r->SetMultiTextureProperty(&textures, &blends, nullptr, nullptr);
    }
    // One triangle with two coordinate sets.
    void Draw() {
        const SgVec3 v[3] = {{-1, -1, -4}, {1, -1, -4}, {0, 1, -4}};
        // Two sets of three coordinates, one per vertex: the first set for the base and the second
        // for the extra texture.
        const SgVec3 sets[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0}, {1, 1, 0}, {0, 0, 0}};
        const SgRgba c[3] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
        // Passes 2 as the set count and a white colour for each vertex; the draw must return 0.
        ASSERT_EQ(r->DrawTriangles(1, v, nullptr, nullptr, 2, sets, c, SgBoundSphere{}, SgVec3{}), 0);
    }
    // The events between two draws: index 0 before the first draw, and so on.
    std::vector<std::vector<TraceEvent>> Segments() const {
        // Starts with one bucket and opens a new one at each Draw, leaving the Draw events out. n
        // draws give n + 1 segments; for example, two draws give 3, the last holding what came
        // after the final draw.
        std::vector<std::vector<TraceEvent>> out(1);
        for (const TraceEvent& e : platform::dd::Trace()) {
            if (e.kind == TraceKind::Draw)
                out.emplace_back();
            else
                out.back().push_back(e);
        }
        return out;
    }
    // The values sent for one render state, in order. An empty result means the state was not sent
    // in that segment.
    static std::vector<DWORD> States(const std::vector<TraceEvent>& events, DWORD state) {
        std::vector<DWORD> out;
        for (const TraceEvent& e : events)
            if (e.kind == TraceKind::RenderState && e.a == state)
                out.push_back(e.b);
        return out;
    }
    // The same as States, for one state of one texture stage.
    static std::vector<DWORD> StageStates(const std::vector<TraceEvent>& events, DWORD stage, DWORD state) {
        std::vector<DWORD> out;
        for (const TraceEvent& e : events)
            if (e.kind == TraceKind::StageState && e.a == stage && e.b == state)
                out.push_back(e.c);
        return out;
    }
    // Releases the images, including the array's references, before the base fixture tears the
    // renderer down.
    void TearDown() override {
        base = extra = nullptr;
        textures.RemoveAll();
        RenderFrameTest::TearDown();
    }
    SgRef<SgImage> base, extra;
    SgArray<SgImage> textures{0, 1};
    SgPtrArray<uint32_t> blends{0, 1};
};

TEST_F(StageTest, ATwoPassBatchBiasesItsSecondPassAndBlendsIt) {
    // One blend stage: every pair is drawn in two passes.
    ASSERT_TRUE(StartTextured([](CapsProfile& p) { p.maxTextureBlendStages = 1; }));
    // The blend pair set here reappears below as SRCALPHA and INVSRCALPHA once the single-texture
    // batch restores it.
    r->SetAlphaProperty(1, 6, 7);
    r->SetTextureProperty(base.Get());
    Multi(0, extra.Get());
    Draw();
    std::vector<std::vector<TraceEvent>> seg = Segments();
    ASSERT_EQ(seg.size(), 3u);  // two draws
    // Pass 0 is drawn with bias 0 and pass 1 with bias 4 over the same triangle.
    EXPECT_EQ(States(seg[0], D3DRENDERSTATE_ZBIAS), std::vector<DWORD>{0});
    EXPECT_EQ(States(seg[1], D3DRENDERSTATE_ZBIAS), std::vector<DWORD>{4});
    // The wanted blending is switched on by the deferred states, then off for pass 0.
    EXPECT_EQ(States(seg[0], D3DRENDERSTATE_ALPHABLENDENABLE), (std::vector<DWORD>{1, 0}));
    EXPECT_EQ(States(seg[1], D3DRENDERSTATE_ALPHABLENDENABLE), std::vector<DWORD>{1});
    EXPECT_EQ(States(seg[1], D3DRENDERSTATE_SRCBLEND), std::vector<DWORD>{D3DBLEND_ZERO});
    EXPECT_EQ(States(seg[1], D3DRENDERSTATE_DESTBLEND), std::vector<DWORD>{D3DBLEND_SRCCOLOR});
    // Pass 0 modulates the base texture with the vertex colour; pass 1 takes the extra alone.
    EXPECT_EQ(StageStates(seg[0], 0, D3DTSS_COLOROP), std::vector<DWORD>{D3DTOP_MODULATE});
    EXPECT_EQ(StageStates(seg[1], 0, D3DTSS_COLOROP), std::vector<DWORD>{D3DTOP_SELECTARG1});
    // Pass 1 uses the second coordinate set.
    EXPECT_EQ(StageStates(seg[1], 0, D3DTSS_TEXCOORDINDEX), std::vector<DWORD>{1});
    // Clears the trace so that the next Segments call sees only the following batch.
    platform::dd::ClearTrace();
    // The next single-texture batch: bias 0 once, the wanted blending back.
    Multi(0, nullptr);
    Draw();
    seg = Segments();
    ASSERT_EQ(seg.size(), 2u);
    EXPECT_EQ(States(seg[0], D3DRENDERSTATE_ZBIAS), std::vector<DWORD>{0});
    EXPECT_EQ(States(seg[0], D3DRENDERSTATE_SRCBLEND), std::vector<DWORD>{D3DBLEND_SRCALPHA});
    EXPECT_EQ(States(seg[0], D3DRENDERSTATE_DESTBLEND), std::vector<DWORD>{D3DBLEND_INVSRCALPHA});
    platform::dd::ClearTrace();
    // A third draw with nothing changed sends no ZBIAS at all, because the bias is already 0 on
    // the device.
    Draw();
    EXPECT_TRUE(States(Segments()[0], D3DRENDERSTATE_ZBIAS).empty());
}

// Every multitexture mode drawn in two passes blends its second pass onto the first with its own
// frame-buffer pair, and draws the right texture in it.
TEST_F(StageTest, EachModesSecondPassBlendsWithItsOwnPair) {
    // With a single blend stage, every mode in the table below must draw in two passes.
    ASSERT_TRUE(StartTextured([](CapsProfile& p) { p.maxTextureBlendStages = 1; }));
    struct PassCase {
        uint32_t mode;
        DWORD source, destination;
        DWORD coordinates;  // the set of the texture drawn in pass 1: the extra's, or the base's
    };
    const PassCase cases[] = {
        {0, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1},        {1, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 1},
        {2, D3DBLEND_ZERO, D3DBLEND_SRCALPHA, 1},        {3, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
        {4, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0}, {5, D3DBLEND_ONE, D3DBLEND_ONE, 1},
        {6, D3DBLEND_ONE, D3DBLEND_SRCALPHA, 1},
    };
    r->SetTextureProperty(base.Get());
    for (const PassCase& c : cases) {
        platform::dd::ClearTrace();
        Multi(c.mode, extra.Get());
        Draw();
        // Three segments means exactly two draws, one per pass.
        ASSERT_EQ(Segments().size(), 3u) << "two passes in mode " << c.mode;
        // The pair of pass 1 stays applied until the next batch's deferred states.
        EXPECT_EQ(r->Driver()->appliedSrcBlend, c.source) << "mode " << c.mode;
        EXPECT_EQ(r->Driver()->appliedDestBlend, c.destination) << "mode " << c.mode;
        // Mode 4 is the one whose second pass uses coordinate set 0, because it draws the base
        // there (see the swap test below).
        EXPECT_EQ(r->Driver()->texCoordCache[0], c.coordinates) << "mode " << c.mode;
    }
}

// A filter mode past the table (a value from a file) reads as mode 0, point sampling; it does not
// keep the filter that was in use before.
TEST_F(StageTest, AFilterModePastTheTableReadsAsPointSampling) {
    ASSERT_TRUE(StartTextured());
    r->SetTextureProperty(base.Get());
    // Filter 1 gives linear magnification, which is the baseline for the loop.
    r->SetTextureModeFilter(1);
    Draw();
    EXPECT_EQ(StageStates(Segments()[0], 0, D3DTSS_MAGFILTER), std::vector<DWORD>{D3DTFG_LINEAR});
    for (uint32_t mode : {6u, 9u, 0xFFFFFFFFu}) {
        // Each round first draws with filter 1, so the device holds linear filtering when the
        // out-of-range mode arrives. A leftover linear filter would then show up in the trace.
        r->SetTextureModeFilter(1);
        Draw();
        platform::dd::ClearTrace();
        r->SetTextureModeFilter(mode);
        Draw();
        EXPECT_EQ(StageStates(Segments()[0], 0, D3DTSS_MAGFILTER), std::vector<DWORD>{D3DTFG_POINT}) << mode;
        EXPECT_EQ(StageStates(Segments()[0], 0, D3DTSS_MINFILTER), std::vector<DWORD>{D3DTFN_POINT}) << mode;
    }
}

TEST_F(StageTest, ModeFourSwapsTheTexturesInOneAndTwoPasses) {
    for (bool onePass : {true, false}) {
        // One pass needs two stages; a single stage forces the two-pass path.
        ASSERT_TRUE(StartTextured([&](CapsProfile& p) { p.maxTextureBlendStages = onePass ? 2 : 1; }));
        r->SetTextureProperty(base.Get());
        if (onePass)
            r->SetTextureModeApply(0);  // else the vertex colour takes a second pass
        Multi(4, extra.Get());
        Draw();
        std::vector<std::vector<TraceEvent>> seg = Segments();
        // Looks up the base's device surface under texture manager key 0, so the SetTexture calls
        // can be compared with it.
        IDirectDrawSurface4* baseSurface = static_cast<SgDDImage*>(base.Get())->TextureEntry(
            r->TextureManager()->Key(0))->surface;
        // The last texture bound to `stage` within the segment, or null if none was bound.
        auto boundTo = [&](const std::vector<TraceEvent>& events, DWORD stage) -> const void* {
            const void* t = nullptr;
            for (const TraceEvent& e : events)
                if (e.kind == TraceKind::SetTexture && e.a == stage)
                    t = e.texture;
            return t;
        };
        if (onePass) {
            ASSERT_EQ(seg.size(), 2u);
            // One pass swaps the stages: stage 0 reads coordinate set 1 for the extra, stage 1
            // reads set 0 and has the base bound.
            EXPECT_EQ(StageStates(seg[0], 0, D3DTSS_TEXCOORDINDEX), std::vector<DWORD>{1});
            EXPECT_EQ(StageStates(seg[0], 1, D3DTSS_TEXCOORDINDEX), std::vector<DWORD>{0});
            EXPECT_EQ(boundTo(seg[0], 1), baseSurface);
            EXPECT_EQ(StageStates(seg[0], 1, D3DTSS_COLOROP), std::vector<DWORD>{D3DTOP_BLENDTEXTUREALPHA});
        } else {
            ASSERT_EQ(seg.size(), 3u);
            EXPECT_NE(boundTo(seg[0], 0), baseSurface);  // the extra texture first
            EXPECT_EQ(boundTo(seg[1], 0), baseSurface);
            // The pair is already the device's (5, 6), so only blending goes on.
            EXPECT_EQ(States(seg[1], D3DRENDERSTATE_ALPHABLENDENABLE), std::vector<DWORD>{1});
            EXPECT_EQ(r->Driver()->appliedSrcBlend, static_cast<uint32_t>(D3DBLEND_SRCALPHA));
            EXPECT_EQ(r->Driver()->appliedDestBlend, static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));
        }
        // Each round opened its own renderer, so everything is released here before the next
        // Start.
        r->EndFrame();
        r = nullptr;
        base = extra = nullptr;
        textures.RemoveAll();
        renders.clear();
        SgD3DRender::ReleaseCurrent();
        platform::dd::ClearTrace();
    }
}

TEST_F(StageTest, WithoutTheSecondSetBothStagesUseSetZero) {
    ASSERT_TRUE(StartTextured());
    r->SetTextureProperty(base.Get());
    Multi(0, extra.Get());
    const SgVec3 v[3] = {{-1, -1, -4}, {1, -1, -4}, {0, 1, -4}};
    const SgVec3 sets[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A single coordinate set and no vertex colours.
    ASSERT_EQ(r->DrawTriangles(1, v, nullptr, nullptr, 1, sets, nullptr, SgBoundSphere{}, SgVec3{}), 0);
    std::vector<std::vector<TraceEvent>> seg = Segments();
    ASSERT_EQ(seg.size(), 2u);
    EXPECT_EQ(StageStates(seg[0], 1, D3DTSS_TEXCOORDINDEX), std::vector<DWORD>{0});
    EXPECT_TRUE(StageStates(seg[0], 0, D3DTSS_TEXCOORDINDEX).empty());  // already 0
    // The first draw's b field is 0x1C4 here, not the 0x2C4 of the detection probes.
    EXPECT_EQ(Draws()[0]->b, 0x1C4u);
    EXPECT_EQ(StageStates(seg[0], 1, D3DTSS_COLOROP), std::vector<DWORD>{D3DTOP_MODULATE});
}

TEST_F(StageTest, ModesPastTheTableDrawTheBaseTextureAlone) {
    ASSERT_TRUE(StartTextured());
    r->SetTextureProperty(base.Get());
    // Mode 9 lies past the eight table modes.
    Multi(9, extra.Get());
    Draw();
    std::vector<std::vector<TraceEvent>> seg = Segments();
    // A single draw, so the extra texture gets no second pass either.
    ASSERT_EQ(seg.size(), 2u);
    EXPECT_TRUE(StageStates(seg[0], 1, D3DTSS_COLOROP).empty());  // stage 1 stays off
}

TEST_F(StageTest, TheFallbackRowsNeverSelectTheSecondArgument) {
    // Rejects any stage-0 alpha op of SELECTARG2. Detection then sets kNoSelectArg2 but finds the
    // fallback working.
    auto hook = [](const DeviceView& v, DWORD* passes) -> HRESULT {
        *passes = 1;
        const auto& s0 = v.stages[0].states;
        return s0[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG2 ? D3DERR_UNSUPPORTEDALPHAOPERATION : D3D_OK;
    };
    ASSERT_TRUE(StartTextured([&](CapsProfile& p) { p.validate = hook; }));
    ASSERT_EQ(r->Driver()->wanted & (SgD3DDriver::kNoSelectArg2 | SgD3DDriver::kNoFallback),
              SgD3DDriver::kNoSelectArg2);
    struct Case {
        bool textured;
        uint32_t apply;
        DWORD colourOp, colourArg, alphaOp, alphaArg;
    };
    // For each apply mode, the fallback rows use SELECTARG1 or MODULATE with the texture or
    // diffuse argument; none selects the second argument.
    const Case cases[] = {
        {false, 2, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
        {true, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE},
        {true, 1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
        {true, 2, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE},
        {true, 3, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TEXTURE},
    };
    for (const Case& c : cases) {
        r->SetTextureProperty(c.textured ? base.Get() : nullptr);
        r->SetTextureModeApply(c.apply);
        Draw();
        const SgD3DDriver* d = r->Driver();
        // Checked in the driver's stage cache rather than the trace, because a value already
        // cached is not sent again.
        EXPECT_EQ(d->stageCache[SgD3DDriver::kStage0ColorOp], c.colourOp) << c.apply << c.textured;
        EXPECT_EQ(d->stageCache[SgD3DDriver::kStage0ColorArg1], c.colourArg) << c.apply << c.textured;
        EXPECT_EQ(d->stageCache[SgD3DDriver::kStage0AlphaOp], c.alphaOp) << c.apply << c.textured;
        EXPECT_EQ(d->stageCache[SgD3DDriver::kStage0AlphaArg1], c.alphaArg) << c.apply << c.textured;
        platform::dd::ClearTrace();
    }
}

// Apply 2 modulates the colour; the alpha is the texture's when it has one (argument 1), else
// the vertex colour's (argument 2): on stage 0 alone, and on stage 2 in the vertex-last order.
class ApplyTwoTest : public StageTest, public testing::WithParamInterface<bool> {};

TEST_P(ApplyTwoTest, TakesTheTexturesAlphaOnlyWhenItHasOne) {
    const bool vertexLast = GetParam();
    // The third stage makes detection pick vertex-last, which the next assertion confirms.
    ASSERT_TRUE(StartTextured([&](CapsProfile& p) { p.maxTextureBlendStages = vertexLast ? 3 : 2; }));
    ASSERT_EQ((r->Driver()->wanted & SgD3DDriver::kVertexLast) != 0, vertexLast);
    r->SetTextureModeApply(2);
    for (bool alpha : {false, true}) {
        // The base is RGB and has no alpha, so its alpha must come from argument 2. The RGBA extra
        // has an alpha, so its own alpha is taken as argument 1.
        r->SetTextureProperty(alpha ? extra.Get() : base.Get());
        // In vertex-last order the stage-2 ops are checked, with the extra texture bound to stage
        // 1.
        Multi(0, vertexLast ? extra.Get() : nullptr);
        Draw();
        const SgD3DDriver* d = r->Driver();
        const auto colour = vertexLast ? SgD3DDriver::kStage2ColorOp : SgD3DDriver::kStage0ColorOp;
        const auto alphaOp = vertexLast ? SgD3DDriver::kStage2AlphaOp : SgD3DDriver::kStage0AlphaOp;
        EXPECT_EQ(d->stageCache[colour], DWORD{D3DTOP_MODULATE});
        EXPECT_EQ(d->stageCache[alphaOp], alpha ? DWORD{D3DTOP_SELECTARG1} : DWORD{D3DTOP_SELECTARG2}) << alpha;
    }
}

// Names the two instances VertexFirst and VertexLast.
INSTANTIATE_TEST_SUITE_P(Orders, ApplyTwoTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "VertexLast" : "VertexFirst"; });

// Clamp modes: 0 both clamp, 1 u clamp and v wrap, 2 u wrap and v clamp, 3 both wrap; others
// change nothing. A device with independent addressing is sent each stage's u and v.
TEST_F(StageTest, ClampModesSetUAndVApart) {
    struct ClampCase {
        uint32_t mode;
        DWORD u, v;
    };
    // Mode 7 comes right after mode 3, so its expected wrap and wrap are the values mode 3 left,
    // unchanged.
    const ClampCase cases[] = {{0, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP}, {1, D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP},
                               {2, D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}, {3, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP},
                               {7, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP}};
    // Independent u and v addressing, so u and v are sent separately.
    ASSERT_TRUE(StartTextured([](CapsProfile& p) { p.textureAddressCaps |= D3DPTADDRESSCAPS_INDEPENDENTUV; }));
    r->SetTextureProperty(base.Get());
    for (const ClampCase& c : cases) {
        r->SetTextureModeClamp(c.mode);
        Draw();
        const SgD3DDriver* d = r->Driver();
        // Both the wanted addresses and the ones applied to the device must match.
        EXPECT_EQ(d->stages[0].addressU, c.u) << "mode " << c.mode;
        EXPECT_EQ(d->stages[0].addressV, c.v) << "mode " << c.mode;
        EXPECT_EQ(d->stages[0].appliedU, c.u) << "mode " << c.mode;
        EXPECT_EQ(d->stages[0].appliedV, c.v) << "mode " << c.mode;
    }
}

TEST_F(StageTest, ATexturedTriangleShowsItsTexture) {
    ASSERT_TRUE(StartTextured());
    SgRef<SgImage> image = HalvesTexture(0xFF0000, 0x0000FF);
    r->SetTextureProperty(image.Get());
    r->SetTextureModeApply(0);
    // Two triangles covering the square from -2 to 2 at depth 4: the lower-left half and the
    // upper-right half.
    const SgVec3 v[3] = {{-2, -2, -4}, {2, -2, -4}, {-2, 2, -4}};
    const SgVec3 v2[3] = {{2, -2, -4}, {2, 2, -4}, {-2, 2, -4}};
    // The v coordinate runs the other way to y: the top edge (y = 2) takes v = 0.
    const SgVec3 s[3] = {{0, 1, 0}, {1, 1, 0}, {0, 0, 0}};
    const SgVec3 s2[3] = {{1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    ASSERT_EQ(r->DrawTriangles(1, v, nullptr, nullptr, 1, s, nullptr, SgBoundSphere{}, SgVec3{}), 0);
    ASSERT_EQ(r->DrawTriangles(1, v2, nullptr, nullptr, 1, s2, nullptr, SgBoundSphere{}, SgVec3{}), 0);
    const ddtest::Image frame = Frame(r.Get());
    // Pixels 330 and 470 lie either side of column 400, in the left (red) and right (blue) halves;
    // alpha is masked off.
    EXPECT_EQ(frame.At(330, 300) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(frame.At(470, 300) & 0xFFFFFF, 0x0000FFu);
    image = nullptr;
}

// Multitexture modes 0 to 2 drawn in one pass: the base texture times the extra, the extra's
// complement or the extra's alpha. The base is (200, 160, 80), the extra (51, 153, 204) with alpha
// 102 (values four bits a channel keep); the wants allow for the base in 5-6-5.
TEST_F(StageTest, OnePassModesTakeTheExtraItsComplementOrItsAlpha) {
    ASSERT_TRUE(StartTextured());
    SgRef<SgImage> baseColour = SolidTexture(0xFFC8A050, false);
    SgRef<SgImage> extraColour = SolidTexture(0x663399CC, true);
    r->SetTextureProperty(baseColour.Get());
    r->SetTextureModeApply(0);
    struct ModeCase {
        uint32_t mode;
        uint32_t want;
    };
    // Worked example for mode 0, base times extra: 200 x 51 / 255 = 40, 160 x 153 / 255 = 96, 80 x
    // 204 / 255 = 64, near 0x29, 0x61, 0x42. For mode 1, the complement 204, 102, 51 gives 160,
    // 64, 16. For mode 2, alpha 102 (0.4) gives 80, 64, 32.
    const ModeCase cases[] = {{0, 0x296142}, {1, 0xA54110}, {2, 0x524121}};
    // A point inside the triangle, projected to find the pixel to sample.
    const Screen at = Project({0, -0.3f, -4});
    for (const ModeCase& c : cases) {
        platform::dd::ClearTrace();
        Multi(c.mode, extraColour.Get());
        Draw();
        // Two segments means a single draw, that is, one pass.
        ASSERT_EQ(Segments().size(), 2u) << "one pass in mode " << c.mode;
        const uint32_t got = Frame(r.Get()).At(static_cast<int>(at.sx), static_cast<int>(at.sy));
        EXPECT_NEAR(ddtest::Red(got), ddtest::Red(c.want), 12) << "mode " << c.mode;
        EXPECT_NEAR(ddtest::Green(got), ddtest::Green(c.want), 12) << "mode " << c.mode;
        EXPECT_NEAR(ddtest::Blue(got), ddtest::Blue(c.want), 12) << "mode " << c.mode;
    }
    baseColour = extraColour = nullptr;
}

// A particle is a quad over the whole texture, modulated by the particle's colour: a sprite shows
// its picture in its own colour, not a plain square.
TEST_F(StageTest, AParticleShowsItsTextureInItsOwnColour) {
    ASSERT_TRUE(StartTextured());
    SgRef<SgImage> image = HalvesTexture(0xFF0000, 0xFFFFFF);
    r->SetTextureProperty(image.Get());
    r->SetTextureModeApply(3);
    r->SetTextureModeFilter(0);
    r->SetTextureModeClamp(0);
    // Half size 399.75 x 1 / 10 = 39.975 pixels about the centre (400, 300).
    const SgVec3 p[1] = {{0, 0, -10}};
    // The particle colour (1, 0.5, 0.25) times white gives about (255, 127, 63), which is the
    // 0xFF7F3F wanted on the right half. Red times it stays 0xFF0000.
    const SgRgba c[1] = {{1, 0.5f, 0.25f, 1}};
    ASSERT_EQ(r->DrawParticles(1, p, nullptr, c, 1.0f, nullptr, SgBoundSphere{}), 0);
    const ddtest::Image frame = Frame(r.Get());
    auto near = [](uint32_t got, uint32_t want) {
        return std::abs(ddtest::Red(got) - ddtest::Red(want)) <= 8 &&
               std::abs(ddtest::Green(got) - ddtest::Green(want)) <= 8 &&
               std::abs(ddtest::Blue(got) - ddtest::Blue(want)) <= 8;
    };
    // Rows 270 to 330 and columns 375 and 425 all lie within 39.975 pixels of the centre, on
    // either side of the halves' split.
    for (int y : {270, 300, 330}) {
        EXPECT_PRED2(near, frame.At(375, y), 0xFF0000u) << "left half, row " << y;
        EXPECT_PRED2(near, frame.At(425, y), 0xFF7F3Fu) << "right half, row " << y;
    }
    // Columns 300 and 500 lie outside the quad and must match each other. The next line checks
    // that this background is not the red of the texture.
    EXPECT_PRED2(near, frame.At(300, 300), frame.At(500, 300)) << "nothing drawn beside the quad";
    EXPECT_FALSE(near(frame.At(300, 300), 0xFF0000u));
    image = nullptr;
}

// A HUD panel as the game places it: corners on whole pixels of the 800 x 600 screen given in
// units (y up), the whole texture as its window, as many texels as pixels, point sampling. Every
// pixel shows the texel under it: red gives its column, blue its row, each once.
TEST_F(StageTest, AScreenPanelShowsEachTexelOnce) {
    ASSERT_TRUE(StartTextured());
    constexpr int kSide = 32;
    SgRef<SgRawImageData> raw(new SgRawImageData);
    ASSERT_TRUE(raw->ResizeRawImage(SgRawImageData::kRgb, kSide, kSide));
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = raw->Row(static_cast<uint32_t>(y)) + 3 * x;
            // Red is x x 8 and blue is y x 8; for 0 to 31 these stay within 0 to 248, so shifting
            // right by 3 recovers the texel.
            p[0] = static_cast<uint8_t>(x * 8);
            p[1] = 0;
            p[2] = static_cast<uint8_t>(y * 8);
        }
    SgRef<SgImage> image = SgImage::CreateFromRawData(raw, 0, 7);
    r->SetTextureProperty(image.Get());
    r->SetTextureModeApply(0);
    r->SetTextureModeFilter(0);
    r->SetTextureModeClamp(0);
    const SgVec3 uv[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    struct Place {
        int left, top;
    };
    // The places include the top edge (0), the right edge (768 + 32 = 800) and the bottom edge
    // (568 + 32 = 600).
    const Place places[] = {{137, 41}, {700, 530}, {768, 0}, {0, 568}, {411, 287}};
    for (const Place& at : places) {
        auto unitX = [](int x) { return static_cast<float>(x) / 800.0f; };
        // y is flipped; for example, a top of 41 becomes (600 - 41) / 600 = 0.93 units.
        auto unitY = [](int y) { return static_cast<float>(600 - y) / 600.0f; };
        const SgVec3 corners[4] = {{unitX(at.left), unitY(at.top), 0},
                                   {unitX(at.left), unitY(at.top + kSide), 0},
                                   {unitX(at.left + kSide), unitY(at.top + kSide), 0},
                                   {unitX(at.left + kSide), unitY(at.top), 0}};
        ASSERT_EQ(r->DrawScreenPolygon(4, corners, uv, nullptr), 0);
    }
    const ddtest::Image frame = Frame(r.Get());
    for (const Place& at : places) {
        int wrong = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t p = frame.At(at.left + x, at.top + y);
                // Every wrong pixel counts, but only the first three per panel are reported, to
                // keep the output short.
                if ((ddtest::Red(p) >> 3 != x || ddtest::Blue(p) >> 3 != y) && ++wrong <= 3)
                    ADD_FAILURE() << "panel at " << at.left << "," << at.top << ", texel " << x << "," << y
                                  << " shows " << (ddtest::Red(p) >> 3) << "," << (ddtest::Blue(p) >> 3);
            }
        EXPECT_EQ(wrong, 0) << "panel at " << at.left << "," << at.top;
    }
    image = nullptr;
}

// ---- Property support ----

class SupportTest : public RenderTest {
protected:
    // Empties the property list before dropping the renderer.
    void TearDown() override {
        list.Clear();
        r = nullptr;
        RenderTest::TearDown();
    }
    SgRef<SgD3DRender> r;
    SgPropertyList list;
};

TEST_F(SupportTest, FlagsByPropertyListAndDevice) {
    struct Case {
        const char* name;
        std::function<void(CapsProfile&)> caps;
        std::function<void(SgPropertyList&, SgImage*, SgImage*)> build;
        uint32_t flags;
    };
    // A blending alpha property with the given source and destination values.
    auto alpha = [](uint32_t s, uint32_t d) {
        SgRef<SgAlphaProperty> p(new SgAlphaProperty);
        p->blendOn = 1;
        p->sourceBlend = s;
        p->destinationBlend = d;
        return SgRef<SgProperty>(p.Get());
    };
    auto textured = [](SgImage* image) {
        SgRef<SgTextureProperty> p(new SgTextureProperty);
        p->AppendImage(image);
        p->currentIndex = 0;
        return SgRef<SgProperty>(p.Get());
    };
    // A multitexture property with one extra texture, one blend mode and one addressing mode (3
    // unless given).
    auto multi = [](SgImage* image, uint32_t mode, uint32_t addressing = 3) {
        SgRef<SgMultiTextureProperty> p(new SgMultiTextureProperty);
        p->textures.SetAtGrow(0, SgRef<SgImage>(image));
        p->blendModes.Append(mode);
        p->addressingModes.Append(addressing);
        return SgRef<SgProperty>(p.Get());
    };
    auto fog = [](uint32_t kind) {
        SgRef<SgFogProperty> p(new SgFogProperty);
        p->fogOn = 1;
        p->fogKind = kind;
        return SgRef<SgProperty>(p.Get());
    };
    auto oneStage = [](CapsProfile& p) { p.maxTextureBlendStages = 1; };
    auto none = [](CapsProfile&) {};
    // Each case holds a caps edit, a list builder and the exact flag word CheckProperties must
    // return.
    const Case cases[] = {
        {"empty list", none, [](SgPropertyList&, SgImage*, SgImage*) {}, 0},
        {"blending with two passes", oneStage,
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             l.Prepend(alpha(6, 7).Get());
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 0).Get());
         },
         0x1 | 0x40000040},
        {"fog with two passes and vertex fog", oneStage,
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             l.Prepend(fog(0).Get());
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 0).Get());
         },
         0x1 | 0x40000200},
        {"single pass", none,
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 0).Get());
         },
         0},
        {"single pass, but the vertex colour needs two", none,
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 3).Get());
         },
         0x400 | 0x1},
        {"single pass without trilinear filtering",
         [](CapsProfile& p) {
             p.validate = [](const DeviceView& v, DWORD* passes) -> HRESULT {
                 *passes = 1;
                 return v.stages[0].states[D3DTSS_MIPFILTER] == D3DTFP_LINEAR &&
                                v.stages[1].states[D3DTSS_MIPFILTER] == D3DTFP_LINEAR
                            ? D3DERR_UNSUPPORTEDTEXTUREFILTER
                            : D3D_OK;
             };
         },
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             SgRef<SgTextureModeProperty> m(new SgTextureModeProperty);
             m->filterMode = 2;
             l.Prepend(m.Get());
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 0).Get());
         },
         0x2},
        {"unsupported blend", [](CapsProfile& p) { p.destBlendCaps &= ~D3DPBLENDCAPS_INVSRCALPHA; },
         [&](SgPropertyList& l, SgImage*, SgImage*) { l.Prepend(alpha(6, 7).Get()); }, 0x40000010},
        {"a blend past the table reads as ONE", none,
         [&](SgPropertyList& l, SgImage*, SgImage*) { l.Prepend(alpha(40, 1).Get()); }, 0},
        {"dither", none,
         [](SgPropertyList& l, SgImage*, SgImage*) {
             SgRef<SgDitherProperty> p(new SgDitherProperty);
             p->ditherOn = 1;
             l.Prepend(p.Get());
         },
         0x4},
        {"apply past the modes", none,
         [&](SgPropertyList& l, SgImage* a, SgImage*) {
             SgRef<SgTextureModeProperty> m(new SgTextureModeProperty);
             m->applyMode = 40;
             l.Prepend(m.Get());
             l.Prepend(textured(a).Get());
         },
         0x40000020},
        {"mixed addressing without independent u and v",
         [](CapsProfile& p) { p.textureAddressCaps &= ~D3DPTADDRESSCAPS_INDEPENDENTUV; },
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 0, 1).Get());
         },
         0x40000100},
        {"two extra textures", none,
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             SgRef<SgMultiTextureProperty> p(new SgMultiTextureProperty);
             p->textures.SetAtGrow(0, SgRef<SgImage>(a));
             p->textures.SetAtGrow(1, SgRef<SgImage>(b));
             l.Prepend(p.Get());
         },
         0x40001000},
        {"a mode past the table", none,
         [&](SgPropertyList& l, SgImage* a, SgImage* b) {
             l.Prepend(textured(a).Get());
             l.Prepend(multi(b, 12).Get());
         },
         0x40000008},
        {"depth test without a Z-buffer", none,
         [](SgPropertyList& l, SgImage*, SgImage*) {
             SgRef<SgZBufferProperty> p(new SgZBufferProperty);
             p->depthTest = 1;
             l.Prepend(p.Get());
         },
         0x40002000},
        {"a later property of a type wins", none,
         [&](SgPropertyList& l, SgImage*, SgImage*) {
             // `on` is prepended first and `off` after it. The expected 0x4, the same as the plain
             // dither case, shows that the `on` setting decides.
             SgRef<SgDitherProperty> on(new SgDitherProperty), off(new SgDitherProperty);
             on->ditherOn = 1;
             l.Prepend(on.Get());
             l.Prepend(off.Get());
         },
         0x4},
    };
    for (const Case& c : cases) {
        EditProfile(c.caps);
        // Flags 10 rather than the 11 used elsewhere, so that the depth-test case has no Z-buffer.
        r = Open(Params(0, 10));  // no Z-buffer
        ASSERT_TRUE(r) << c.name;
        // Fresh textures for each case, released again before the renderer.
        SgRef<SgImage> a = Texture(16, 16), b = Texture(16, 16, SgRawImageData::kRgba);
        c.build(list, a.Get(), b.Get());
        EXPECT_EQ(r->CheckProperties(list), c.flags) << c.name;
        list.Clear();
        a = b = nullptr;
        r = nullptr;
        renders.clear();
        SgD3DRender::ReleaseCurrent();
        // Restores the default caps so that each case's edit applies on its own.
        platform::dd::SetCapsProfile(platform::dd::DefaultCapsProfile());
    }
}

}  // namespace
