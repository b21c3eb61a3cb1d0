// The span loops' room to the end of their rows: the checked build stops a span whose room is not
// what is left of its row, and the loops draw through a depth buffer whose rows end elsewhere than
// the target's as they draw through one laid out like the target.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ddraw/control.h"
#include "platform/ddraw/format.h"
#include "platform/ddraw/raster.h"
#include "platform/ddraw/raster_span.h"

namespace {

namespace dd = platform::dd;
namespace raster = platform::dd::raster;
namespace span = platform::dd::raster::span_detail;

// A 5-6-5 target `width` pixels wide with rows `pitch` pixels apart, and a 16-bit depth buffer with
// rows `depthRow` pixels apart, each in memory that ends where its last row does, so the sanitizers
// see a pixel stored past it.
struct Planes {
    Planes(int width, int height, int pitch, int depthRow)
        : color(static_cast<size_t>(pitch) * height, 0), depth(static_cast<size_t>(depthRow) * height, 0xFFFF) {
        view.color = reinterpret_cast<uint8_t*>(color.data());
        view.pitch = pitch * 2;
        view.format = dd::FormatInfo::From(dd::FormatRgb565());
        view.width = width;
        view.height = height;
        view.depth = reinterpret_cast<uint8_t*>(depth.data());
        view.depthPitch = depthRow * 2;
        view.depthFormat = dd::FormatInfo::From(dd::FormatZ16());
    }
    Planes(const Planes&) = delete;
    Planes& operator=(const Planes&) = delete;

    uint16_t Pixel(int x, int y) const { return color[static_cast<size_t>(y) * view.pitch / 2 + x]; }
    uint16_t Depth(int x, int y) const { return depth[static_cast<size_t>(y) * view.depthPitch / 2 + x]; }

    std::vector<uint16_t> color, depth;
    raster::TargetView view;
};

// Restores the widest span loops after a test that limits them.
class SpanWidthTest : public ::testing::Test {
protected:
    void TearDown() override { dd::LimitSpanWidth(dd::SpanWidth::Sixteen); }
};

#if defined(QUORRIN_CHECKS)

// A span handed a room that is not what is left of its row, on the last row of a target 40 pixels
// wide whose depth rows are 34 pixels long, from column 3: every pixel loop and every step along a
// row (the only check the sixteen-pixel loops make, on the rows they cut into chunks) must stop the
// draw with the figures. The same span with its right room draws. Every fault but the first and
// the last keeps the room covering the pixels, so only the comparison with what is left of the row
// sees it; TargetRowOnly is a room of the target's row alone, too long where the depth row ends
// first. The last hands the right room with one pixel more to draw than it holds, which would
// write past the row's end: only the covering test sees that.
enum class Loop { One, Eight, Step };
enum class Fault { OneTooFewToTheEnd, OneTooFew, OneTooMany, NotTakenDown, TargetRowOnly, OnePixelPastTheEnd };

struct RoomCase {
    Loop loop;
    bool depth;
    Fault fault;
};

constexpr int kWidth = 40, kHeight = 6, kPitch = 44, kDepthRow = 34;
constexpr int kRow = kHeight - 1, kFirst = 3;
// NotTakenDown: the pixels of a chunk drawn before the span, which its room was not taken down by.
constexpr int kChunk = 8;
constexpr uint16_t kSpanColor = 0xF81F;
constexpr uint16_t kSpanDepth = 0x4000;

// Untextured, diffuse colour, no blend: the simplest loop of each depth mode.
template <bool Depth>
constexpr raster::SpanKey kKey = raster::KeyAt(Depth ? raster::kDepth16 : raster::kDepthOff, 0);

class SpanRoomTest : public ::testing::TestWithParam<RoomCase> {
protected:
    // The span placed at the start of row kRow's pixels from kFirst, in a single colour and depth.
    template <bool Depth>
    span::SpanPixels Placed() {
        c.s.target = planes.view;
        c.s.zWrite = true;
        c.depth = Depth;
        span::SpanPixels p;
        span::SpanState(c, &p);
        span::SpanPlace<kKey<Depth>>(c, kRow, kFirst, kWidth - kFirst, &p);
        p.z = static_cast<int32_t>(kSpanDepth) << 15;
        p.col = span::I32x4{0xFF << 16, 0, 0xFF << 16, 0xFF << 16};
        return p;
    }

    // The loop of the case over `pixels` pixels of p.
    template <bool Depth>
    static void Draw(Loop loop, span::SpanPixels& p, int pixels) {
        p.n = pixels;
        switch (loop) {
        case Loop::One: span::ScalarPixels<kKey<Depth>>(p); break;
        case Loop::Eight:
#if defined(QUORRIN_SPAN_AVX2)
            span::avx2::Pixels<kKey<Depth>>(p);
#endif
            break;
        case Loop::Step: span::Advance(p, pixels); break;
        }
    }

    template <bool Depth>
    void Check() {
        const RoomCase& rc = GetParam();
        // What is left of the row from the span's start: the depth row ends first.
        const int rowLeft = (Depth ? std::min(kWidth, kDepthRow) : kWidth) - kFirst;
        const int moved = rc.fault == Fault::NotTakenDown ? kChunk : 0;
        const int left = rowLeft - moved;
        const int pixels = rc.fault == Fault::OneTooFewToTheEnd    ? left
                           : rc.fault == Fault::OnePixelPastTheEnd ? left + 1
                                                                   : left - 6;
        int room = 0;
        switch (rc.fault) {
        case Fault::OneTooFewToTheEnd:
        case Fault::OneTooFew: room = left - 1; break;
        case Fault::OneTooMany: room = left + 1; break;
        case Fault::NotTakenDown: room = rowLeft; break;
        case Fault::TargetRowOnly: room = kWidth - kFirst; break;
        case Fault::OnePixelPastTheEnd: room = left; break;
        }
        ASSERT_TRUE(room != left || pixels > room);
        const std::string message = "span loop: " + std::to_string(pixels) + " pixels to draw with room " +
                                    std::to_string(room) + " to the end of the row, where " +
                                    std::to_string(left) + " are left";
        EXPECT_DEATH(
            {
                span::SpanPixels p = Placed<Depth>();
                p.dst += moved;
                if (p.zb)
                    p.zb += moved;
                p.room = room;
                Draw<Depth>(rc.loop, p, pixels);
            },
            message);

        span::SpanPixels p = Placed<Depth>();
        if (moved)
            span::Advance(p, moved);
        ASSERT_EQ(p.room, left);
        // The right span: as many pixels as its room holds at most.
        const int drawn = std::min(pixels, left);
        Draw<Depth>(rc.loop, p, drawn);
        if (rc.loop == Loop::Step) {
            EXPECT_EQ(p.room, left - drawn);
            return;
        }
        const int from = kFirst + moved, to = from + drawn;
        for (int x = 0; x < kWidth; ++x) {
            const bool drawn = x >= from && x < to;
            ASSERT_EQ(planes.Pixel(x, kRow), drawn ? kSpanColor : 0) << "x " << x;
            if (Depth && x < kDepthRow)
                ASSERT_EQ(planes.Depth(x, kRow), drawn ? kSpanDepth : 0xFFFF) << "x " << x;
        }
    }

    Planes planes{kWidth, kHeight, kPitch, kDepthRow};
    raster::Context c;
};

TEST_P(SpanRoomTest, AWrongRoomStopsTheDrawAndTheRightOneDraws) {
#if defined(QUORRIN_SPAN_AVX2)
    const bool eight = __builtin_cpu_supports("avx2");
#else
    const bool eight = false;
#endif
    if (GetParam().loop == Loop::Eight && !eight)
        GTEST_SKIP() << "no eight-pixel loops on this processor";
    if (GetParam().depth)
        Check<true>();
    else
        Check<false>();
}

std::vector<RoomCase> RoomCases() {
    std::vector<RoomCase> cases;
    for (Loop loop : {Loop::One, Loop::Eight, Loop::Step})
        for (bool depth : {false, true})
            for (Fault fault : {Fault::OneTooFewToTheEnd, Fault::OneTooFew, Fault::OneTooMany, Fault::NotTakenDown,
                                Fault::TargetRowOnly, Fault::OnePixelPastTheEnd})
                if (depth || fault != Fault::TargetRowOnly)
                    cases.push_back({loop, depth, fault});
    return cases;
}

std::string Describe(const RoomCase& rc) {
    const char* loops[] = {"One", "Eight", "Step"};
    const char* faults[] = {"OneTooFewToTheEnd", "OneTooFew",     "OneTooMany",
                            "NotTakenDown",      "TargetRowOnly", "OnePixelPastTheEnd"};
    return std::string(loops[static_cast<int>(rc.loop)]) + (rc.depth ? "Depth16" : "NoDepth") +
           faults[static_cast<int>(rc.fault)];
}

void PrintTo(const RoomCase& rc, std::ostream* out) { *out << Describe(rc); }

std::string RoomCaseName(const ::testing::TestParamInfo<RoomCase>& info) { return Describe(info.param); }

INSTANTIATE_TEST_SUITE_P(Loops, SpanRoomTest, ::testing::ValuesIn(RoomCases()), RoomCaseName);

#endif  // QUORRIN_CHECKS

// A 64 x 64 texture with its six mip levels below, point sampled and wrapped; blue is the level.
struct MipTexture {
    MipTexture() {
        size_t total = 0;
        for (int size = 64; size >= 1; size /= 2)
            total += static_cast<size_t>(size) * size;
        data.texels.resize(total);
        uint32_t* texels = data.texels.data();
        for (int size = 64; size >= 1; size /= 2) {
            raster::TexLevel& level = data.levels[data.levelCount];
            level.texels = texels;
            level.width = level.height = size;
            level.widthLog2 = level.heightLog2 = std::countr_zero(static_cast<unsigned>(size));
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    *texels++ = 0xFF000000u | static_cast<uint32_t>(x * 4 << 16 | y * 4 << 8 | data.levelCount * 36);
            ++data.levelCount;
        }
        data.powerOfTwo = true;
        data.format = dd::FormatRgb565();
    }
    MipTexture(const MipTexture&) = delete;
    MipTexture& operator=(const MipTexture&) = delete;

    raster::TexData data;
};

raster::Vertex At(float x, float y, float z, float rhw, uint32_t diffuse, float u = 0, float v = 0) {
    return raster::Vertex{x, y, z, rhw, diffuse, 0xFF000000u, {{u, v}, {0, 0}}};
}

constexpr int kTargetWidth = 256, kTargetHeight = 96;

// Depth-tested triangles through the rasteriser's span loops up to column clipRight, each also on
// rows that end there: a steady one (drawn a row at a time, or sixteen pixels from many rows at
// once), one whose colours reach the ends of their range (drawn span by span) across it, and a
// mipmapped one in front whose levels change along its rows (cut into chunks).
void DrawTriangles(Planes& planes, int clipRight, const MipTexture& texture) {
    raster::Rasterizer r;
    raster::DrawSetup s;
    s.target = planes.view;
    s.clipRight = clipRight;
    s.clipBottom = kTargetHeight;
    s.zEnable = true;
    s.zWrite = true;
    ASSERT_TRUE(r.Begin(s));
    ASSERT_TRUE(r.UsesSpecialisedSpans());
    r.DrawTriangle(At(10, 4, 0.5f, 1, 0xFF604020), At(300, 20, 0.5f, 1, 0xFF806040), At(40, 92, 0.5f, 1, 0xFFA08060));
    r.DrawTriangle(At(100, 0, 0.3f, 1, 0xFFFFFFFF), At(400, 50, 0.7f, 1, 0x00000000), At(120, 96, 0.6f, 1, 0xFF00FF00));
    raster::StageSetup& stage = s.stages[0];
    stage.colorOp = D3DTOP_MODULATE;
    stage.colorArg1 = D3DTA_TEXTURE;
    stage.colorArg2 = D3DTA_DIFFUSE;
    stage.texture = &texture.data;
    stage.mipFilter = D3DTFP_POINT;
    ASSERT_TRUE(r.Begin(s));
    ASSERT_TRUE(r.UsesSpecialisedSpans());
    r.DrawTriangle(At(60, 30, 0.2f, 1, 0xFFFFFFFF, 0, 0), At(60, 90, 0.2f, 1, 0xFFFFFFFF, 0, 1),
                   At(310, 60, 0.2f, 0.2f, 0xFFFFFFFF, 39, 0.5f));
}

// A depth buffer whose rows end elsewhere than the target's, as a device may lay one out: rows
// longer than the target's, or shorter ones (of a target with padded rows) with the drawing kept
// inside them. The span loops take a span's room from the nearer end and the checked build checks
// it against both: the same triangles give the pixels and depths they give through a depth buffer
// laid out like the target, at every span width, and nothing lands past the clip or in the rows'
// padding.
struct DepthRowsCase {
    const char* name;
    int pitch;
    int depthRow;
    int clipRight;
    dd::SpanWidth width;
};

class DepthRowsTest : public SpanWidthTest, public ::testing::WithParamInterface<DepthRowsCase> {};

TEST_P(DepthRowsTest, DrawAsThroughDepthRowsLikeTheTargets) {
    const DepthRowsCase& dc = GetParam();
    dd::LimitSpanWidth(dc.width);
    MipTexture texture;
    Planes like(kTargetWidth, kTargetHeight, dc.pitch, dc.pitch);
    Planes other(kTargetWidth, kTargetHeight, dc.pitch, dc.depthRow);
    DrawTriangles(like, dc.clipRight, texture);
    DrawTriangles(other, dc.clipRight, texture);
    ASSERT_FALSE(HasFatalFailure());

    // The triangles reach the clip, and the mipmapped one changes level along its rows (blue is
    // the level in the texels).
    EXPECT_GT(std::count_if(like.color.begin(), like.color.end(), [](uint16_t p) { return p != 0; }), 10000);
    for (int y : {24, 40, 60})
        EXPECT_NE(like.Pixel(dc.clipRight - 1, y), 0) << "row " << y;
    EXPECT_NE(like.Pixel(62, 60) & 0x1F, like.Pixel(dc.clipRight - 2, 60) & 0x1F);

    EXPECT_TRUE(other.color == like.color);
    for (int y = 0; y < kTargetHeight; ++y) {
        for (int x = 0; x < dc.pitch; ++x)
            if (x >= dc.clipRight)
                ASSERT_EQ(other.Pixel(x, y), 0) << x << "," << y;
        for (int x = 0; x < dc.depthRow; ++x)
            ASSERT_EQ(other.Depth(x, y), x < dc.clipRight ? like.Depth(x, y) : 0xFFFF) << x << "," << y;
    }
}

std::vector<DepthRowsCase> DepthRowsCases() {
    std::vector<DepthRowsCase> cases;
    for (dd::SpanWidth width : {dd::SpanWidth::Sixteen, dd::SpanWidth::Eight, dd::SpanWidth::One}) {
        cases.push_back({"Longer", kTargetWidth, 320, kTargetWidth, width});
        cases.push_back({"ShorterInPaddedTarget", 280, 192, 192, width});
    }
    return cases;
}

std::string Describe(const DepthRowsCase& dc) {
    const char* widths[] = {"One", "Eight", "Sixteen"};
    return std::string(dc.name) + widths[static_cast<int>(dc.width)];
}

void PrintTo(const DepthRowsCase& dc, std::ostream* out) { *out << Describe(dc); }

std::string DepthRowsName(const ::testing::TestParamInfo<DepthRowsCase>& info) { return Describe(info.param); }

INSTANTIATE_TEST_SUITE_P(Layouts, DepthRowsTest, ::testing::ValuesIn(DepthRowsCases()), DepthRowsName);

}  // namespace
