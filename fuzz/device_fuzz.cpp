// The software 3D device: render and stage states, a texture and vertex streams (finite or not)
// from the input, several draws in a row on one device, through every span width and the general
// pipeline. Nothing may be read or written outside the target, its depth buffer and the texture,
// and no arithmetic may overflow.
//
// Input: an eight-byte header, then commands until the input ends.
//   header[0]: bits 0-1 the target size (32 x 24, 64 x 64, 200 x 150, 800 x 600); bit 2 no depth
//              buffer; bits 3-4 the depth format (16, 16, 24 + 8 stencil, 32 bits); bits 5-7 the
//              target format (of kFormats; the device takes 16 and 32-bit colour formats only).
//   header[1]: bits 0-1 the widest span loop (sixteen, eight, one, sixteen); bit 2 the general
//              pipeline for every triangle.
//   header[2]: bits 0-3 the texture's width as a power of two (1 to 2048, taken modulo 12); bits 4-7
//              its mip levels (0 none, else that many, as far as the size allows).
//   header[3]: bits 0-3 the texture's height as a power of two (the same); bits 4-6 its format (of
//              kFormats); bit 7 a colour key (texel value 0).
//   header[4..5]: the seed of the texels (raw values of the format: palette indices for the
//              palette format) and of the palette.
//   header[6]: bit 0 a width one over the power of two; bit 1 a palette texture without a palette
//              (grey levels); bit 2 a palette with alpha.
//   header[7]: unused.
// Commands (the first byte modulo 6):
//   0 render state: state (one byte, an index into kRenderStates), value
//   1 stage state: stage (bit 0) and state (the rest, modulo 21, plus 1), value
//   2 texture: stage (bit 0), bound when bit 1 is set, else none
//   3 draw: primitive (1 + byte modulo 6, bit 7 indexed), vertex format (bit 0 diffuse, bit 1
//     specular, bit 2 the reserved dword, bits 3-4 texture sets), vertex count (byte modulo 10),
//     the vertices raw; indexed: index count (byte modulo 16), the indices (one byte each, taken
//     modulo the vertex count)
//   4 clear: flags (byte), colour and depth (values)
//   5 viewport: x, y, width, height (one byte each, within the target)
// A value is its byte below 0xF0, else the next four bytes (little-endian).

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ddraw/control.h"
#include "platform/ddraw/d3d.h"
#include "tests/support/ddraw_device.h"

namespace {

namespace dd = platform::dd;

// Work per input is counted in units. Each weight below is what its piece costs in them under the
// sanitizers, taken from the slowest state of its kind, so the budget bounds every input alike: the
// slowest takes about half a second. A command that would take the count past the budget is
// skipped, and so is the header's texture, made first.
constexpr int kMaxCommands = 96;
constexpr uint64_t kWorkBudget = 50000000;
// A texture is paid for once, every texel of every level: written here, converted for the
// rasteriser at the first draw that binds it, and marked for the colour key. A texel converted
// through its format's masks costs half as much again as a 5-6-5 or 32-bit one (they have loops of
// their own) or a palette index (a lookup).
constexpr uint64_t kTexelMade = 2;
constexpr uint64_t kTexelKeyed = 5;
// A pixel through the span loops (the slowest at one pixel a step), and through the general
// pipeline: its own work, and each stage that samples a texture, by the texels it reads.
constexpr uint64_t kSpanPixel = 3;
constexpr uint64_t kGeneralPixel = 65;
constexpr uint64_t kStageSample = 10;
constexpr uint64_t kTexelRead = 10;
// Cleared pixels per unit, for each buffer the clear writes.
constexpr uint64_t kClearedPixels = 3;
constexpr int kMaxVertices = 9;
constexpr int kHeaderSize = 8;

// Colour formats of the target and the texture: the seven of the layer, and 8-bit palette indices;
// each with the work of converting one of its texels.
struct Format {
    DDPIXELFORMAT pixel;
    uint64_t converted;
};
const Format kFormats[] = {{dd::FormatRgb565(), 8},   {dd::FormatRgb555(), 12},   {dd::FormatXrgb8888(), 8},
                           {dd::FormatArgb1555(), 12}, {dd::FormatArgb4444(), 12}, {dd::FormatArgb8888(), 8},
                           {dd::FormatRgb888(), 12},   {dd::FormatPalette8(), 8}};

constexpr D3DRENDERSTATETYPE kRenderStates[] = {
    D3DRENDERSTATE_CULLMODE,         D3DRENDERSTATE_FILLMODE,         D3DRENDERSTATE_SHADEMODE,
    D3DRENDERSTATE_ZENABLE,          D3DRENDERSTATE_ZWRITEENABLE,     D3DRENDERSTATE_ZFUNC,
    D3DRENDERSTATE_ZBIAS,            D3DRENDERSTATE_ALPHATESTENABLE,  D3DRENDERSTATE_ALPHAFUNC,
    D3DRENDERSTATE_ALPHAREF,         D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_SRCBLEND,
    D3DRENDERSTATE_DESTBLEND,        D3DRENDERSTATE_FOGENABLE,        D3DRENDERSTATE_FOGTABLEMODE,
    D3DRENDERSTATE_FOGCOLOR,         D3DRENDERSTATE_FOGTABLESTART,    D3DRENDERSTATE_FOGTABLEEND,
    D3DRENDERSTATE_FOGTABLEDENSITY,  D3DRENDERSTATE_SPECULARENABLE,   D3DRENDERSTATE_COLORKEYENABLE,
    D3DRENDERSTATE_LASTPIXEL,        D3DRENDERSTATE_TEXTUREPERSPECTIVE, D3DRENDERSTATE_TEXTUREFACTOR,
    D3DRENDERSTATE_TEXTUREADDRESS,   D3DRENDERSTATE_TEXTUREADDRESSU,  D3DRENDERSTATE_TEXTUREADDRESSV,
};

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Byte(uint8_t* out) {
        if (at >= size)
            return false;
        *out = data[at++];
        return true;
    }
    bool Bytes(void* out, size_t n) {
        if (size - at < n)
            return false;
        if (n > 0)
            std::memcpy(out, data + at, n);
        at += n;
        return true;
    }
    bool Value(DWORD* out) {
        uint8_t b;
        if (!Byte(&b))
            return false;
        *out = b;
        return b < 0xF0 || Bytes(out, 4);
    }
};

// Everything one input made, released in order whatever happened.
struct Device {
    std::unique_ptr<ddtest::SoftDevice> soft;
    IDirect3DDevice3* device = nullptr;
    IDirectDrawSurface4* texture = nullptr;
    IDirect3DTexture2* textureHandle = nullptr;
    IDirectDrawPalette* palette = nullptr;
    RECT view{};  // the viewport
    bool bound[2] = {};  // the texture is bound to the stage
    uint64_t work = 0;

    ~Device() {
        if (textureHandle)
            textureHandle->Release();
        if (texture)
            texture->Release();
        if (palette)
            palette->Release();
    }

    // Whether `units` more fit the budget; counts them when they do.
    bool Spend(uint64_t units) {
        if (work + units > kWorkBudget)
            return false;
        work += units;
        return true;
    }

    bool Open(uint8_t shape) {
        constexpr int kSizes[4][2] = {{32, 24}, {64, 64}, {200, 150}, {800, 600}};
        const DDPIXELFORMAT depths[] = {dd::FormatZ16(), dd::FormatZ16(), dd::FormatZ24S8(), dd::FormatZ32()};
        soft = ddtest::SoftDevice::Create({.width = kSizes[shape & 3][0],
                                           .height = kSizes[shape & 3][1],
                                           .format = kFormats[(shape >> 5) & 7].pixel,
                                           .depth = !(shape & 4),
                                           .depthFormat = depths[(shape >> 3) & 3]});
        if (!soft)
            return false;
        device = soft->device;
        view = RECT{0, 0, soft->width, soft->height};
        return true;
    }

    // The texture of the header, its texels raw values from a seeded sequence (palette indices for
    // the palette format); none when the layer refuses its size or mip chain, or the budget its work.
    void MakeTexture(const uint8_t* header) {
        const int width = (1 << ((header[2] & 15) % 12)) + ((header[6] & 1) ? 1 : 0);
        const int height = 1 << ((header[3] & 15) % 12);
        // No more levels than halvings of the larger side.
        const int most = std::bit_width(static_cast<unsigned>(std::max(width, height)));
        const int levels = std::min(header[2] >> 4, most);
        const Format& format = kFormats[(header[3] >> 4) & 7];
        const bool keyed = (header[3] & 0x80) != 0;
        // Each level halves both sides down to 1: a tall or wide chain holds up to twice its top.
        uint64_t texels = 0;
        for (int l = 0, w = width, h = height; l < std::max(levels, 1); ++l) {
            texels += static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
        }
        if (!Spend(texels * (kTexelMade + format.converted + (keyed ? kTexelKeyed : 0))))
            return;
        DDSURFACEDESC2 desc{};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (levels > 0 ? DDSD_MIPMAPCOUNT : 0);
        desc.dwWidth = static_cast<DWORD>(width);
        desc.dwHeight = static_cast<DWORD>(height);
        desc.dwMipMapCount = static_cast<DWORD>(levels);
        desc.ddpfPixelFormat = format.pixel;
        desc.ddsCaps.dwCaps =
            DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY | (levels > 0 ? DDSCAPS_MIPMAP | DDSCAPS_COMPLEX : 0);
        if (FAILED(soft->directDraw->CreateSurface(&desc, &texture, nullptr))) {
            texture = nullptr;
            return;
        }
        uint32_t seed = static_cast<uint32_t>(header[4]) | static_cast<uint32_t>(header[5]) << 8;
        // Raw values straight into each level: a texel written through a callback costs several
        // times what the layer then spends on it.
        const DWORD bytes = format.pixel.dwRGBBitCount / 8;
        ddtest::ForEachMipLevel(texture, [&seed, bytes](IDirectDrawSurface4* level, int) {
            DDSURFACEDESC2 d{};
            d.dwSize = sizeof(d);
            if (FAILED(level->Lock(nullptr, &d, DDLOCK_WAIT, nullptr)))
                return;
            for (DWORD y = 0; y < d.dwHeight; ++y) {
                uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
                for (DWORD x = 0; x < d.dwWidth; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    const uint32_t value = seed >> (32 - 8 * bytes);  // the high bits: the low ones repeat soon
                    std::memcpy(row + x * bytes, &value, bytes);
                }
            }
            level->Unlock(nullptr);
        });
        if ((format.pixel.dwFlags & DDPF_PALETTEINDEXED8) && !(header[6] & 2)) {
            PALETTEENTRY entries[256];
            for (PALETTEENTRY& e : entries) {
                seed = seed * 1664525u + 1013904223u;
                e = {static_cast<BYTE>(seed >> 8), static_cast<BYTE>(seed >> 16), static_cast<BYTE>(seed >> 24),
                     static_cast<BYTE>(seed)};
            }
            const DWORD caps = DDPCAPS_8BIT | DDPCAPS_ALLOW256 | ((header[6] & 4) ? DDPCAPS_ALPHA : 0);
            if (SUCCEEDED(soft->directDraw->CreatePalette(caps, entries, &palette, nullptr)))
                texture->SetPalette(palette);
        }
        if (keyed) {
            DDCOLORKEY key{0, 0};
            texture->SetColorKey(DDCKEY_SRCBLT, &key);
        }
        textureHandle = ddtest::SoftDevice::AsTexture(texture);
    }

    // Whether a draw of the current state goes through the span loops: a draw of one empty triangle
    // (it fills nothing) tells.
    bool SpanLoops(DWORD fvf, DWORD stride) const {
        const std::vector<uint8_t> empty(3 * static_cast<size_t>(stride), 0);
        const dd::RasterDrawCounts before = dd::RasterDraws();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, fvf, const_cast<uint8_t*>(empty.data()), 3, 0);
        const dd::RasterDrawCounts after = dd::RasterDraws();
        return after.specialised > before.specialised;
    }

    // The work of a pixel through the general pipeline: its own, and that of each stage it reaches
    // that samples a texture, which reads one texel or four (bilinear), from one level or two.
    uint64_t GeneralPixel() const {
        uint64_t work = kGeneralPixel;
        for (DWORD stage = 0; stage < 2; ++stage) {
            DWORD op = D3DTOP_DISABLE, mag = 0, min = 0, mip = 0;
            device->GetTextureStageState(stage, D3DTSS_COLOROP, &op);
            if (op == D3DTOP_DISABLE)
                break;  // it ends the chain
            if (!bound[stage])
                continue;
            device->GetTextureStageState(stage, D3DTSS_MAGFILTER, &mag);
            device->GetTextureStageState(stage, D3DTSS_MINFILTER, &min);
            device->GetTextureStageState(stage, D3DTSS_MIPFILTER, &mip);
            const uint64_t texels =
                (mag == D3DTFG_POINT && min == D3DTFN_POINT ? 1 : 4) * (mip == D3DTFP_LINEAR ? 2 : 1);
            work += kStageSample + texels * kTexelRead;
        }
        return work;
    }

    // At most the work of a draw. A filled triangle covers its bounding box within the viewport (a
    // corner not a finite number draws nothing); a line steps along the longer side of its box, or
    // of the viewport when an end is not finite; a point is one pixel. Lines and points go through
    // the general pipeline, and so does a triangle in a draw of the span loops with a depth outside
    // 0..1 (or within the largest depth bias of 0). A triangle filled as a wireframe is three lines,
    // and as points three points.
    uint64_t DrawWork(D3DPRIMITIVETYPE type, const uint8_t* vertices, DWORD stride, int n,
                      const std::vector<WORD>* indices, bool spanLoops) const {
        if (n == 0)
            return 0;  // the device refuses indices into no vertices
        const int count = indices ? static_cast<int>(indices->size()) : n;
        const uint64_t general = GeneralPixel();
        DWORD fill = D3DFILL_SOLID;
        device->GetRenderState(D3DRENDERSTATE_FILLMODE, &fill);
        struct Corner {
            float x, y, z;
            bool finite;
        };
        auto corner = [&](int i) {
            Corner c;
            const uint8_t* v = vertices + static_cast<size_t>(indices ? (*indices)[i] : i) * stride;
            std::memcpy(&c.x, v, 4);
            std::memcpy(&c.y, v + 4, 4);
            std::memcpy(&c.z, v + 8, 4);
            c.finite = std::isfinite(c.x) && std::isfinite(c.y);
            return c;
        };
        // Pixels from lo to hi within [from, to).
        auto extent = [](float lo, float hi, LONG from, LONG to) -> uint64_t {
            const double a = std::max<double>(std::floor(lo), from), b = std::min<double>(std::ceil(hi) + 1, to);
            return b > a ? static_cast<uint64_t>(b - a) : 0;
        };
        auto across = [&](const Corner& a, const Corner& b) {
            return extent(std::min(a.x, b.x), std::max(a.x, b.x), view.left, view.right);
        };
        auto down = [&](const Corner& a, const Corner& b) {
            return extent(std::min(a.y, b.y), std::max(a.y, b.y), view.top, view.bottom);
        };
        const uint64_t longest = static_cast<uint64_t>(std::max(view.right - view.left, view.bottom - view.top));
        auto line = [&](const Corner& a, const Corner& b) -> uint64_t {
            return (a.finite && b.finite ? std::max(across(a, b), down(a, b)) : longest) * general;
        };
        auto triangle = [&](int i, int j, int k) -> uint64_t {
            const Corner a = corner(i), b = corner(j), c = corner(k);
            if (fill == D3DFILL_POINT)
                return 3 * general;
            if (fill == D3DFILL_WIREFRAME)
                return line(a, b) + line(b, c) + line(c, a);
            if (!a.finite || !b.finite || !c.finite)
                return 0;
            constexpr float kLeastDepth = 16.0f / 65535.0f;
            bool slow = !spanLoops;
            for (const Corner& v : {a, b, c})
                slow |= !(v.z >= kLeastDepth && v.z <= 1.0f);
            const uint64_t box = extent(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), view.left, view.right) *
                                 extent(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), view.top, view.bottom);
            return box * (slow ? general : kSpanPixel);
        };
        uint64_t work = 0;
        switch (type) {
        case D3DPT_POINTLIST: work = static_cast<uint64_t>(count) * general; break;
        case D3DPT_LINELIST:
            for (int i = 0; i + 1 < count; i += 2)
                work += line(corner(i), corner(i + 1));
            break;
        case D3DPT_LINESTRIP:
            for (int i = 0; i + 1 < count; ++i)
                work += line(corner(i), corner(i + 1));
            break;
        case D3DPT_TRIANGLELIST:
            for (int i = 0; i + 2 < count; i += 3)
                work += triangle(i, i + 1, i + 2);
            break;
        case D3DPT_TRIANGLESTRIP:
            for (int i = 0; i + 2 < count; ++i)
                work += triangle(i, i + 1, i + 2);
            break;
        case D3DPT_TRIANGLEFAN:
            for (int i = 1; i + 1 < count; ++i)
                work += triangle(0, i, i + 1);
            break;
        default: break;
        }
        return work;
    }

    // One draw command; false when the input ended inside it.
    bool Draw(Reader& in) {
        uint8_t kind, format, count;
        if (!in.Byte(&kind) || !in.Byte(&format) || !in.Byte(&count))
            return false;
        const auto type = static_cast<D3DPRIMITIVETYPE>(1 + (kind & 0x7F) % 6);
        const DWORD sets = (format >> 3) & 3;
        const DWORD fvf = D3DFVF_XYZRHW | ((format & 1) ? D3DFVF_DIFFUSE : 0) | ((format & 2) ? D3DFVF_SPECULAR : 0) |
                          ((format & 4) ? D3DFVF_RESERVED1 : 0) | sets << D3DFVF_TEXCOUNT_SHIFT;
        const DWORD stride = 16 + ((format & 1) ? 4 : 0) + ((format & 2) ? 4 : 0) + ((format & 4) ? 4 : 0) + 8 * sets;
        const int n = count % (kMaxVertices + 1);
        std::vector<uint8_t> vertices(static_cast<size_t>(n) * stride);
        if (!in.Bytes(vertices.data(), vertices.size()))
            return false;
        std::vector<WORD> indices;
        if (kind & 0x80) {
            uint8_t m;
            if (!in.Byte(&m))
                return false;
            for (int i = 0; i < m % 16; ++i) {
                uint8_t index;
                if (!in.Byte(&index))
                    return false;
                indices.push_back(static_cast<WORD>(n > 0 ? index % n : 0));
            }
        }
        const bool spanLoops = SpanLoops(fvf, stride);
        // An indexed draw of no indices draws nothing.
        if (!Spend(DrawWork(type, vertices.data(), stride, n, (kind & 0x80) ? &indices : nullptr, spanLoops)))
            return true;
        if (kind & 0x80)
            device->DrawIndexedPrimitive(type, fvf, vertices.data(), static_cast<DWORD>(n), indices.data(),
                                         static_cast<DWORD>(indices.size()), 0);
        else
            device->DrawPrimitive(type, fvf, vertices.data(), static_cast<DWORD>(n), 0);
        return true;
    }

    bool Command(Reader& in) {
        uint8_t op, b;
        DWORD value, other;
        if (!in.Byte(&op))
            return false;
        switch (op % 6) {
        case 0:
            if (!in.Byte(&b) || !in.Value(&value))
                return false;
            device->SetRenderState(kRenderStates[b % std::size(kRenderStates)], value);
            return true;
        case 1:
            if (!in.Byte(&b) || !in.Value(&value))
                return false;
            device->SetTextureStageState(b & 1, static_cast<D3DTEXTURESTAGESTATETYPE>(1 + (b >> 1) % 21), value);
            return true;
        case 2:
            if (!in.Byte(&b))
                return false;
            if (SUCCEEDED(device->SetTexture(b & 1, (b & 2) ? textureHandle : nullptr)))
                bound[b & 1] = (b & 2) && textureHandle;
            return true;
        case 3: return Draw(in);
        case 4: {
            if (!in.Byte(&b) || !in.Value(&value) || !in.Value(&other))
                return false;
            float z;
            std::memcpy(&z, &other, sizeof(z));
            // The clear is cut to the viewport; the target is one buffer, depth and stencil another.
            D3DRECT all{0, 0, soft->width, soft->height};
            const uint64_t buffers =
                ((b & D3DCLEAR_TARGET) ? 1 : 0) + ((b & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ? 1 : 0);
            const uint64_t area =
                static_cast<uint64_t>(view.right - view.left) * static_cast<uint64_t>(view.bottom - view.top);
            if (Spend(area * buffers / kClearedPixels))
                soft->viewport->Clear2(1, &all, b & 7, value, z, 0);
            return true;
        }
        default: {
            uint8_t r[4];
            if (!in.Bytes(r, 4))
                return false;
            const int x = r[0] % soft->width, y = r[1] % soft->height;
            const int w = 1 + r[2] % (soft->width - x), h = 1 + r[3] % (soft->height - y);
            if (SUCCEEDED(soft->SetViewport(x, y, w, h)))
                view = RECT{x, y, x + w, y + h};
            return true;
        }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeaderSize)
        return 0;
    dd::ResetDDraw();
    const dd::SpanWidth widths[] = {dd::SpanWidth::Sixteen, dd::SpanWidth::Eight, dd::SpanWidth::One,
                                    dd::SpanWidth::Sixteen};
    dd::LimitSpanWidth(widths[data[1] & 3]);
    dd::ForceGeneralRaster((data[1] & 4) != 0);
    {
        Device d;
        if (d.Open(data[0])) {
            d.MakeTexture(data);
            if (SUCCEEDED(d.device->BeginScene())) {
                Reader in{data + kHeaderSize, size - kHeaderSize};
                for (int i = 0; i < kMaxCommands && d.Command(in); ++i) {
                }
                d.device->EndScene();
            }
        }
    }
    if (dd::LiveObjectCount() != 0)
        __builtin_trap();  // an object left alive
    dd::ForceGeneralRaster(false);
    dd::LimitSpanWidth(dd::SpanWidth::Sixteen);
    return 0;
}
