// The general pixel pipeline: every state the device takes, one pixel at a time, in floating point
// where it matters. It draws what the specialised span loops do not cover (multitexturing, table
// fog, alpha test, unusual blends, depth formats other than 16 bits, 32-bit targets), lines and
// points, and serves as the reference the specialised loops are compared against.

#include <algorithm>
#include <cmath>

#include "platform/ddraw/raster_internal.h"

namespace platform::dd::raster {

namespace {

// Channels are kept as plain ints so the weighted sums in bilinear filtering and blending fit
// without overflow; every producer here leaves them in 0..255.
struct Rgba {
    int r, g, b, a;
};

// Alpha sits in the top byte; for example, 0x80FF0000 unpacks to r=255, g=0, b=0, a=128.
Rgba FromArgb(uint32_t v) {
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF),
            static_cast<int>(v >> 24)};
}

// Each channel must already be in 0..255, or it would spill into its neighbour's byte.
uint32_t ToArgb(const Rgba& c) {
    return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
           (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
}

// The negated test sends NaN as well as negatives to 0; other values truncate, so 254.9 gives 254.
int ToByte(float v) {
    if (!(v > 0))
        return 0;
    return v >= 255.0f ? 255 : static_cast<int>(v);
}

// Any function not listed, D3DCMP_ALWAYS included, passes.
bool Compare(DWORD func, uint32_t value, uint32_t reference) {
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
    }
}

// A texel index along one axis; false for a border texel.
bool AddressAxis(int i, int size, DWORD mode, int* out) {
    switch (mode) {
    // Mirror repeats with a period of two sizes. With size 4, i=5 gives 8-1-5=2, and i=-1 becomes
    // 7 and then 0.
    case D3DTADDRESS_MIRROR: {
        int period = 2 * size;
        i %= period;
        if (i < 0)
            i += period;
        *out = i < size ? i : period - 1 - i;
        return true;
    }
    case D3DTADDRESS_CLAMP: *out = std::clamp(i, 0, size - 1); return true;
    // The index is clamped so the lookup stays inside the level, but false tells Texel to return 0
    // instead of that texel.
    case D3DTADDRESS_BORDER:
        *out = std::clamp(i, 0, size - 1);
        return i >= 0 && i < size;
    // Wrap, and any mode not listed. C++ remainder keeps the sign, so size 4 and i=-1 gives -1,
    // fixed up to 3.
    default:
        i %= size;
        if (i < 0)
            i += size;
        *out = i;
        return true;
    }
}

// keyed may be null. When given, it reports the key at the clamped index even for a border texel,
// whose colour still comes back as 0.
uint32_t Texel(const StageSetup& st, const TexLevel& l, int x, int y, bool* keyed) {
    int ax, ay;
    const bool insideX = AddressAxis(x, l.width, st.addressU, &ax);
    const bool insideY = AddressAxis(y, l.height, st.addressV, &ay);
    const bool inside = insideX && insideY;
    size_t index = static_cast<size_t>(ay) * static_cast<size_t>(l.width) + static_cast<size_t>(ax);
    if (keyed)
        *keyed = l.keyed && l.keyed[index];
    return inside ? l.texels[index] : 0;
}

// Saturates at plus or minus 1e9, and NaN fails the first test and gives -1e9. This keeps the x0 +
// 1 and the modulo in addressing well away from int overflow.
int FloorToInt(float v) {
    float f = std::floor(v);
    if (!(f > -1e9f))
        return -1000000000;
    return f < 1e9f ? static_cast<int>(f) : 1000000000;
}

uint32_t SamplePoint(const StageSetup& st, const TexLevel& l, float u, float v, bool* keyed) {
    return Texel(st, l, FloorToInt(u * static_cast<float>(l.width) + kPointRound),
                 FloorToInt(v * static_cast<float>(l.height) + kPointRound), keyed);
}

// The weight (0..255) of the texel after a sample point at f; 0 where f is too large for its
// fraction to tell, or not a number (finite coordinates can overflow on the way here).
int NextWeight(float f) {
    // For f=2.3, the fraction 0.3 times 256 gives 76. A float too large for a fraction has
    // floor(f)==f and so gives 0, and NaN fails both tests and also gives 0.
    const float w = (f - std::floor(f)) * 256.0f;
    return w > 0.0f ? (w < 255.0f ? static_cast<int>(w) : 255) : 0;
}

uint32_t SampleLinear(const StageSetup& st, const TexLevel& l, float u, float v, bool* keyed) {
    // Texel centres sit at half-texel offsets. With u=0.5 and width 4, fx=1.5, so x0=1 and wx=128,
    // an even mix of texels 1 and 2.
    float fx = u * static_cast<float>(l.width) - 0.5f;
    float fy = v * static_cast<float>(l.height) - 0.5f;
    int x0 = FloorToInt(fx);
    int y0 = FloorToInt(fy);
    int wx = NextWeight(fx);
    int wy = NextWeight(fy);
    // The key follows the nearest texel, so keyed edges stay where point sampling puts them.
    Texel(st, l, wx >= 128 ? x0 + 1 : x0, wy >= 128 ? y0 + 1 : y0, keyed);
    Rgba t[4] = {FromArgb(Texel(st, l, x0, y0, nullptr)), FromArgb(Texel(st, l, x0 + 1, y0, nullptr)),
                 FromArgb(Texel(st, l, x0, y0 + 1, nullptr)), FromArgb(Texel(st, l, x0 + 1, y0 + 1, nullptr))};
    // The four weights always sum to 256*256=65536, so the shift by 16 below yields a weighted
    // mean no larger than 255.
    int w[4] = {(256 - wx) * (256 - wy), wx * (256 - wy), (256 - wx) * wy, wx * wy};
    Rgba out{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        out.r += t[i].r * w[i];
        out.g += t[i].g * w[i];
        out.b += t[i].b * w[i];
        out.a += t[i].a * w[i];
    }
    out.r >>= 16;
    out.g >>= 16;
    out.b >>= 16;
    out.a >>= 16;
    return ToArgb(out);
}

uint32_t SampleLevel(const StageSetup& st, const TexLevel& l, bool linear, float u, float v, bool* keyed) {
    return linear ? SampleLinear(st, l, u, v, keyed) : SamplePoint(st, l, u, v, keyed);
}

// rho2 is the larger squared screen derivative, measured in texels of the top level, and 0.5*log2
// of it is log2 of the footprint. Two texels per pixel gives rho2=4 and lod 1. A zero or NaN rho2
// counts as magnification.
uint32_t Sample(const StageSetup& st, const PixelInput& in, bool* keyed) {
    const TexData& t = *st.texture;
    int set = st.coordSet;
    float u = in.u[set];
    float v = in.v[set];
    const TexLevel& top = t.levels[0];
    float w = static_cast<float>(top.width);
    float h = static_cast<float>(top.height);
    float rx = in.dudx[set] * w * in.dudx[set] * w + in.dvdx[set] * h * in.dvdx[set] * h;
    float ry = in.dudy[set] * w * in.dudy[set] * w + in.dvdy[set] * h * in.dvdy[set] * h;
    float rho2 = std::max(rx, ry);
    float lod = rho2 > 0 ? 0.5f * std::log2(rho2) + st.lodBias : -1.0f;
    int last = t.levelCount - 1;
    int first = std::min(st.maxMipLevel, last);
    // Magnification uses the mag filter on the first allowed level, which maxMipLevel picks.
    if (lod <= 0)
        return SampleLevel(st, t.levels[first], st.magFilter == D3DTFG_LINEAR, u, v, keyed);
    bool linear = st.minFilter == D3DTFN_LINEAR;
    if (st.mipFilter == D3DTFP_NONE || last == 0)
        return SampleLevel(st, t.levels[first], linear, u, v, keyed);
    if (st.mipFilter == D3DTFP_POINT) {
        // Rounds to the nearest level: lod 1.4 gives 1 and lod 1.6 gives 2, clamped to
        // first..last.
        int level = std::clamp(FloorToInt(lod + 0.5f), first, last);
        return SampleLevel(st, t.levels[level], linear, u, v, keyed);
    }
    int l0 = std::clamp(FloorToInt(lod), first, last);
    if (l0 >= last)
        return SampleLevel(st, t.levels[last], linear, u, v, keyed);
    // A level raised to the first allowed one is taken whole.
    int f = l0 == FloorToInt(lod) ? static_cast<int>((lod - std::floor(lod)) * 255.0f) : 0;
    Rgba a = FromArgb(SampleLevel(st, t.levels[l0], linear, u, v, keyed));
    // Only the finer level decides the colour key.
    Rgba b = FromArgb(SampleLevel(st, t.levels[l0 + 1], linear, u, v, nullptr));
    return ToArgb({Lerp8(a.r, b.r, f), Lerp8(a.g, b.g, f), Lerp8(a.b, b.b, f), Lerp8(a.a, b.a, f)});
}

// current starts as the diffuse colour and is replaced by each stage's result, so a later stage
// reading D3DTA_CURRENT sees the previous stage.
struct StageInputs {
    Rgba diffuse;
    Rgba specular;
    Rgba factor;
    Rgba current;
    Rgba texture;
};

Rgba Argument(DWORD arg, const StageInputs& in) {
    Rgba v;
    // Selectors not listed read the current colour.
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = in.diffuse; break;
    case D3DTA_CURRENT: v = in.current; break;
    case D3DTA_TEXTURE: v = in.texture; break;
    case D3DTA_TFACTOR: v = in.factor; break;
    case D3DTA_SPECULAR: v = in.specular; break;
    default: v = in.current; break;
    }
    // Complement is applied before alpha replicate, so the two together put 255 minus alpha in
    // every channel.
    if (arg & D3DTA_COMPLEMENT)
        v = {255 - v.r, 255 - v.g, 255 - v.b, 255 - v.a};
    if (arg & D3DTA_ALPHAREPLICATE)
        v.r = v.g = v.b = v.a;
    return v;
}

// One channel of a stage operation; alpha1 is the first argument's alpha (for the operations that
// mix it into the colour).
int Operate(DWORD op, int a1, int a2, int alpha1, const StageInputs& in) {
    // Arguments are in 0..255. Min255 caps only the top, while Clamp255 guards both ends:
    // ADDSIGNED gives 200+100-128=172, but 50+20-128 clamps to 0.
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return static_cast<int>(Scale8(a1, a2));
    case D3DTOP_MODULATE2X: return Min255(2 * static_cast<int>(Scale8(a1, a2)));
    case D3DTOP_MODULATE4X: return Min255(4 * static_cast<int>(Scale8(a1, a2)));
    case D3DTOP_ADD: return Min255(a1 + a2);
    case D3DTOP_ADDSIGNED: return Clamp255(a1 + a2 - 128);
    case D3DTOP_ADDSIGNED2X: return Clamp255(2 * (a1 + a2 - 128));
    case D3DTOP_SUBTRACT: return Clamp255(a1 - a2);
    case D3DTOP_ADDSMOOTH: return Min255(a1 + a2 - static_cast<int>(Scale8(a1, a2)));
    // The blend operations weight by the named alpha: at 255 the result is the first argument, at
    // 0 the second.
    case D3DTOP_BLENDDIFFUSEALPHA: return Lerp8(a2, a1, in.diffuse.a);
    case D3DTOP_BLENDTEXTUREALPHA: return Lerp8(a2, a1, in.texture.a);
    case D3DTOP_BLENDFACTORALPHA: return Lerp8(a2, a1, in.factor.a);
    case D3DTOP_BLENDCURRENTALPHA: return Lerp8(a2, a1, in.current.a);
    case D3DTOP_BLENDTEXTUREALPHAPM: return Min255(a1 + static_cast<int>(Scale8(a2, 255 - in.texture.a)));
    case D3DTOP_PREMODULATE: return a1;
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return Min255(a1 + static_cast<int>(Scale8(alpha1, a2)));
    case D3DTOP_MODULATECOLOR_ADDALPHA: return Min255(static_cast<int>(Scale8(a1, a2)) + alpha1);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return Min255(a1 + static_cast<int>(Scale8(255 - alpha1, a2)));
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return Min255(static_cast<int>(Scale8(255 - a1, a2)) + alpha1);
    default: return a1;
    }
}

// The operation a stage's alpha goes through: those that mix an alpha into a colour take the first
// argument's alpha alone.
DWORD AlphaOperation(DWORD op) { return op >= D3DTOP_MODULATEALPHA_ADDCOLOR ? DWORD(D3DTOP_SELECTARG1) : op; }

// What an operation reads, as Operate works it out.
constexpr uint32_t kReadsArg1 = 1, kReadsArg2 = 2, kReadsTextureAlpha = 4;
// Must agree with what Operate reads, since StageReadsTexture relies on it to decide whether a
// stage samples at all. The texture-alpha blends read the texture whatever their arguments name.
uint32_t OperationReads(DWORD op) {
    switch (op) {
    case D3DTOP_DISABLE: return 0;
    case D3DTOP_SELECTARG2: return kReadsArg2;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
    case D3DTOP_SUBTRACT:
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return kReadsArg1 | kReadsArg2;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM: return kReadsArg1 | kReadsArg2 | kReadsTextureAlpha;
    default: return kReadsArg1;  // SELECTARG1, PREMODULATE, and operations the device does not know
    }
}

// Fills the r, g, b, a factors, each in 0..255. D3DBLEND_ONE and any unlisted factor give 255.
void BlendFactor(DWORD f, const Rgba& src, const Rgba& dst, int out[4]) {
    auto all = [out](int v) { out[0] = out[1] = out[2] = out[3] = v; };
    auto color = [out](const Rgba& c, bool invert) {
        const int k = invert ? 255 : 0, sign = invert ? -1 : 1;
        out[0] = k + sign * c.r;
        out[1] = k + sign * c.g;
        out[2] = k + sign * c.b;
        out[3] = k + sign * c.a;
    };
    switch (f) {
    case D3DBLEND_ZERO: all(0); break;
    case D3DBLEND_SRCCOLOR: color(src, false); break;
    case D3DBLEND_INVSRCCOLOR: color(src, true); break;
    case D3DBLEND_SRCALPHA: all(src.a); break;
    case D3DBLEND_INVSRCALPHA: all(255 - src.a); break;
    case D3DBLEND_DESTALPHA: all(dst.a); break;
    case D3DBLEND_INVDESTALPHA: all(255 - dst.a); break;
    case D3DBLEND_DESTCOLOR: color(dst, false); break;
    case D3DBLEND_INVDESTCOLOR: color(dst, true); break;
    // The saturated factor leaves alpha at full weight.
    case D3DBLEND_SRCALPHASAT:
        all(std::min(src.a, 255 - dst.a));
        out[3] = 255;
        break;
    default: all(255); break;
    }
}

// Returns 255 for no fog and 0 for the full fog colour. Table fog takes the depth as 1/q, and a q
// of zero or less is treated as far away.
int FogFactor(const Context& c, const PixelInput& in) {
    const DrawSetup& s = c.s;
    if (s.fogTableMode == D3DFOG_NONE)
        return ToByte(in.fog);
    float d = in.q > 0 ? 1.0f / in.q : 1e30f;
    float f;
    switch (s.fogTableMode) {
    case D3DFOG_EXP: f = std::exp(-s.fogDensity * d); break;
    case D3DFOG_EXP2: {
        float t = s.fogDensity * d;
        f = std::exp(-t * t);
        break;
    }
    default:
        // Equal ends would divide by zero, so they act as a step instead. Otherwise, with start
        // 10, end 110 and depth 35, f=0.75 and the factor is 191.
        if (s.fogEnd == s.fogStart)
            f = d < s.fogEnd ? 1.0f : 0.0f;
        else
            f = (s.fogEnd - d) / (s.fogEnd - s.fogStart);
        break;
    }
    return ToByte(f * 255.0f);
}

}  // namespace

// A disabled stage reads nothing, even if its arguments name the texture.
bool StageReadsTexture(const StageSetup& st) {
    auto reads = [](DWORD op, DWORD arg1, DWORD arg2) {
        auto texture = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
        const uint32_t r = OperationReads(op);
        return (r & kReadsTextureAlpha) || ((r & kReadsArg1) && texture(arg1)) || ((r & kReadsArg2) && texture(arg2));
    };
    // A disabled stage ends the chain: neither it nor its alpha is reached.
    return st.colorOp != D3DTOP_DISABLE && (reads(st.colorOp, st.colorArg1, st.colorArg2) ||
                                            reads(AlphaOperation(st.alphaOp), st.alphaArg1, st.alphaArg2));
}

// The steps run in this order: depth test, stage chain, specular, fog, alpha test, blend, colour
// write, depth write. Depth is written last, so a pixel rejected by the colour key or the alpha
// test leaves the depth buffer as it was.
void ShadePixel(const Context& c, int x, int y, const PixelInput& in) {
    const DrawSetup& s = c.s;
    const TargetView& t = s.target;

    uint8_t* zp = nullptr;
    uint32_t zraw = 0;
    if (c.depth) {
        zp = t.depth + static_cast<ptrdiff_t>(y) * t.depthPitch + static_cast<ptrdiff_t>(x) * c.depthBytes;
        // The bias is subtracted before clamping, so the stored depth always stays in 0..1.
        zraw = t.depthFormat.FromDepth(std::clamp(in.z - c.zBias, 0.0f, 1.0f));
        // Bits outside the depth mask in the stored value take no part in the comparison.
        if (!c.depthAlways && !Compare(s.zFunc, zraw, LoadPixel(zp, c.depthBytes) & t.depthFormat.depth.mask))
            return;
    }

    StageInputs si;
    si.diffuse = {ToByte(in.r), ToByte(in.g), ToByte(in.b), ToByte(in.a)};
    si.specular = {ToByte(in.sr), ToByte(in.sg), ToByte(in.sb), 255};
    si.factor = FromArgb(s.textureFactor);
    si.current = si.diffuse;
    // The chain stops at the first disabled stage; the rest are never read.
    for (const StageSetup& st : s.stages) {
        if (st.colorOp == D3DTOP_DISABLE)
            break;
        // Reset for every stage, so a stage without a texture, or one that never samples, reads
        // opaque white.
        si.texture = {255, 255, 255, 255};
        if (st.texture && st.texture->levelCount > 0 && StageReadsTexture(st)) {
            bool keyed = false;
            si.texture = FromArgb(Sample(st, in, &keyed));
            // A keyed texel drops the whole pixel, before any colour or depth write.
            if (keyed && s.colorKey)
                return;
        }
        Rgba a1 = Argument(st.colorArg1, si);
        Rgba a2 = Argument(st.colorArg2, si);
        Rgba out;
        out.r = Operate(st.colorOp, a1.r, a2.r, a1.a, si);
        out.g = Operate(st.colorOp, a1.g, a2.g, a1.a, si);
        out.b = Operate(st.colorOp, a1.b, a2.b, a1.a, si);
        // With alpha disabled, the stage passes on the alpha it received.
        if (st.alphaOp == D3DTOP_DISABLE) {
            out.a = si.current.a;
        } else {
            int x1 = Argument(st.alphaArg1, si).a;
            int x2 = Argument(st.alphaArg2, si).a;
            // The first argument doubles as alpha1, since AlphaOperation maps the operations that
            // use it to SELECTARG1.
            out.a = Operate(AlphaOperation(st.alphaOp), x1, x2, x1, si);
        }
        si.current = out;
    }
    Rgba color = si.current;

    if (s.specular) {
        color.r = Min255(color.r + si.specular.r);
        color.g = Min255(color.g + si.specular.g);
        color.b = Min255(color.b + si.specular.b);
    }
    if (s.fog) {
        int f = FogFactor(c, in);
        // A factor of 255 keeps the shaded colour, and 0 gives the fog colour.
        color.r = Lerp8(static_cast<int>((s.fogColor >> 16) & 0xFF), color.r, f);
        color.g = Lerp8(static_cast<int>((s.fogColor >> 8) & 0xFF), color.g, f);
        color.b = Lerp8(static_cast<int>(s.fogColor & 0xFF), color.b, f);
    }
    // Only the low byte of the reference counts.
    if (s.alphaTest && !Compare(s.alphaFunc, static_cast<uint32_t>(color.a), s.alphaRef & 0xFF))
        return;

    uint8_t* p = t.color + static_cast<ptrdiff_t>(y) * t.pitch + static_cast<ptrdiff_t>(x) * t.format.bytes;
    // Each channel is source times its factor plus destination times its factor, capped at 255.
    // With SRCALPHA/INVSRCALPHA and a=64, the source gets weight 64 and the destination 191.
    if (s.blend) {
        Rgba dst = FromArgb(t.format.ToArgb(LoadPixel(p, t.format.bytes), nullptr));
        int fs[4], fd[4];
        BlendFactor(s.srcBlend, color, dst, fs);
        BlendFactor(s.destBlend, color, dst, fd);
        color.r = Min255(static_cast<int>(Scale8(color.r, fs[0]) + Scale8(dst.r, fd[0])));
        color.g = Min255(static_cast<int>(Scale8(color.g, fs[1]) + Scale8(dst.g, fd[1])));
        color.b = Min255(static_cast<int>(Scale8(color.b, fs[2]) + Scale8(dst.b, fd[2])));
        color.a = Min255(static_cast<int>(Scale8(color.a, fs[3]) + Scale8(dst.a, fd[3])));
    }
    StorePixel(p, t.format.bytes, t.format.FromArgb(ToArgb(color)));
    if (zp && s.zWrite) {
        // Keeps the bits of the stored value outside the depth mask and replaces only the depth
        // bits.
        uint32_t keep = LoadPixel(zp, c.depthBytes) & ~t.depthFormat.depth.mask;
        StorePixel(zp, c.depthBytes, keep | zraw);
    }
}

namespace {

// Covers x0 up to but not including x1. Attributes are evaluated once at x0 and then stepped by
// dx, so each pixel costs one multiply-add per attribute.
void GeneralSpan(const Context& c, const Gradients& g, int y, int x0, int x1) {
    const float fy = static_cast<float>(y);
    float start[kAttrCount];
    for (int a = 0; a < kAttrCount; ++a)
        start[a] = g.At(a, static_cast<float>(x0), fy);
    const bool perspective = c.perspective;
    PixelInput in;
    for (int x = x0; x < x1; ++x) {
        const float i = static_cast<float>(x - x0);
        auto at = [&](int a) { return start[a] + g.dx[a] * i; };
        in.z = at(kAttrZ);
        in.q = at(kAttrQ);
        // With perspective, the attributes hold value times q, and dividing by q recovers the
        // value. A q of zero or less falls back to 1 to avoid dividing by it.
        const float w = perspective && in.q > 0 ? 1.0f / in.q : 1.0f;
        const float dq = perspective ? g.dx[kAttrQ] : 0.0f;
        const float dqy = perspective ? g.dy[kAttrQ] : 0.0f;
        for (int set = 0; set < 2; ++set) {
            const int ua = set == 0 ? kAttrU0 : kAttrU1;
            const int va = ua + 1;
            in.u[set] = at(ua) * w;
            in.v[set] = at(va) * w;
            // This is the quotient rule for u=U/q: du/dx=(dU/dx-u*dq/dx)/q. Without perspective,
            // dq is 0 and w is 1, so these reduce to the raw gradients.
            in.dudx[set] = (g.dx[ua] - in.u[set] * dq) * w;
            in.dvdx[set] = (g.dx[va] - in.v[set] * dq) * w;
            in.dudy[set] = (g.dy[ua] - in.u[set] * dqy) * w;
            in.dvdy[set] = (g.dy[va] - in.v[set] * dqy) * w;
        }
        SetShading(in, at);
        ShadePixel(c, x, y, in);
    }
}

}  // namespace

// Each row is drawn independently, and a count of 0 draws nothing.
void GeneralRows(const Context& c, const Gradients& g, const SpanRow* rows, int count) {
    for (int i = 0; i < count; ++i)
        GeneralSpan(c, g, rows[i].y, rows[i].x0, rows[i].x1);
}

}  // namespace platform::dd::raster
