/*
 * Test helpers for the DirectDraw and Direct3D layer. They read locked surfaces back as 0xAARRGGBB
 * Images and write raw pixels into surfaces and mip chains. A small PNG reader pairs with the
 * platform PNG writer, and golden comparison is built on both. The file also wraps a software 3D
 * device, provides demo window helpers and a fixture that checks for leaks. Captured images flow
 * into MatchesGolden, which reads the golden through ReadPng, counts channel distances and writes
 * PNGs on a mismatch. The mutable shared state is the demo close flag and, in rewrite runs, a
 * per-process map of compared golden paths.
 */
#include "tests/support/ddraw_device.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/ddraw/format.h"
#include "platform/win/platform.h"

namespace ddtest {

namespace {

using platform::dd::FormatInfo;
using platform::dd::LoadPixel;
using platform::dd::PixelKind;
using platform::dd::StorePixel;

// Reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths and IHDR sizes.
uint32_t Get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// PNG's Paeth predictor picks whichever of left (a), above (b) or upper-left (c) is nearest to a +
// b - c, preferring a, then b, on ties. Example: a=10, b=20, c=15 gives p=15 with distances 5, 5
// and 0, so c is returned.
int Paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// The eight bytes every PNG file starts with; ReadPng rejects anything else.
const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

// Alpha is ignored. Example: 0xFF102030 against 0xFF182010 has channel differences 8, 0 and 32, so
// the result is 32.
int ColorDistance(uint32_t a, uint32_t b) {
    return std::max({std::abs(Red(a) - Red(b)), std::abs(Green(a) - Green(b)), std::abs(Blue(a) - Blue(b))});
}

// A failed Lock yields an empty 0x0 Image rather than an error, so callers see width and height
// zero.
Image Capture(IDirectDrawSurface4* surface) {
    Image image;
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    if (FAILED(surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return image;
    FormatInfo info = FormatInfo::From(d.ddpfPixelFormat);
    PALETTEENTRY palette[256];
    const PALETTEENTRY* entries = nullptr;
    IDirectDrawPalette* p = nullptr;
    // Only 8-bit palettized surfaces look up a palette. If the surface has none, entries stays
    // null and ToArgb is handed no palette.
    if (info.kind == PixelKind::Palette8 && SUCCEEDED(surface->GetPalette(&p))) {
        p->GetEntries(0, 0, 256, palette);
        p->Release();
        entries = palette;
    }
    image.width = static_cast<int>(d.dwWidth);
    image.height = static_cast<int>(d.dwHeight);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        // Rows are addressed through lPitch, which can exceed width times bytes per pixel, so a
        // plain width-based offset would drift on padded surfaces.
        const uint8_t* row = static_cast<const uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(y) * image.width + x] =
                info.ToArgb(LoadPixel(row + x * info.bytes, info.bytes), entries);
    }
    surface->Unlock(nullptr);
    return image;
}

// Returns the undecoded stored value, for example a depth value or a packed 5-6-5 word. There is
// no bounds check on x and y.
uint32_t RawPixel(IDirectDrawSurface4* surface, int x, int y) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    if (FAILED(surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
        return 0xDEADBEEF;
    FormatInfo info = FormatInfo::From(d.ddpfPixelFormat);
    const uint8_t* p = static_cast<const uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch + x * info.bytes;
    uint32_t v = LoadPixel(p, info.bytes);
    surface->Unlock(nullptr);
    return v;
}

// fill returns the raw stored value, not ARGB; callers convert first, as MakeTexture does with
// FromArgb.
void FillSurface(IDirectDrawSurface4* surface, const std::function<uint32_t(int, int)>& fill) {
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    if (FAILED(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr)))
        return;
    FormatInfo info = FormatInfo::From(d.ddpfPixelFormat);
    for (DWORD y = 0; y < d.dwHeight; ++y) {
        uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
        for (DWORD x = 0; x < d.dwWidth; ++x)
            StorePixel(row + x * info.bytes, info.bytes, fill(static_cast<int>(x), static_cast<int>(y)));
    }
    surface->Unlock(nullptr);
}

// Holds its own reference on each level while visit runs. It moves down the chain with
// GetAttachedSurface, which returns the next level already referenced, and releases the current
// level afterwards. The loop ends when no attached mip level is found.
void ForEachMipLevel(IDirectDrawSurface4* top, const std::function<void(IDirectDrawSurface4*, int)>& visit) {
    IDirectDrawSurface4* level = top;
    // Balances the Release on the first pass, so the caller's reference on top is left untouched.
    level->AddRef();
    for (int l = 0; level; ++l) {
        visit(level, l);
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
        IDirectDrawSurface4* next = nullptr;
        if (FAILED(level->GetAttachedSurface(&caps, &next)))
            next = nullptr;
        level->Release();
        level = next;
    }
}

// Packs pixels tightly as 8-bit RGB with alpha dropped, so ReadPng on the result gives alpha 255
// everywhere.
bool WritePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(image.height) * 3 * image.width);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            uint32_t c = image.At(x, y);
            rgb.push_back(static_cast<uint8_t>(Red(c)));
            rgb.push_back(static_cast<uint8_t>(Green(c)));
            rgb.push_back(static_cast<uint8_t>(Blue(c)));
        }
    }
    return platform::WritePng(path, image.width, image.height, rgb.data());
}

// Reads only what WritePng produces: 8-bit RGB, not interlaced. It concatenates all IDAT chunks,
// inflates them with zlib and undoes the per-row filters. Other chunks are skipped, and any
// structural mismatch returns false with image untouched.
bool ReadPng(const std::string& path, Image* image) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (data.size() < 8 || std::memcmp(data.data(), kSignature, 8) != 0)
        return false;
    size_t pos = 8;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> packed;
    // Each chunk is a 4-byte length, a 4-byte type, the body and a 4-byte CRC, which is where the
    // 12 comes from.
    while (pos + 12 <= data.size()) {
        uint32_t length = Get32(&data[pos]);
        // Written as a subtraction from the remaining size so that a huge length cannot overflow
        // pos + 12 + length.
        if (length > data.size() - pos - 12)
            return false;
        const char* type = reinterpret_cast<const char*>(&data[pos + 4]);
        const uint8_t* body = &data[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // IHDR byte 8 is the bit depth, byte 9 the colour type (2 is RGB) and byte 12 the
            // interlace method.
            if (length < 13 || body[8] != 8 || body[9] != 2 || body[12] != 0)
                return false;  // only what WritePng writes
            width = Get32(body);
            height = Get32(body + 4);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            packed.insert(packed.end(), body, body + length);
        }
        pos += 12 + length;
    }
    // The 8192 cap bounds the buffer allocated below from the header sizes.
    if (width == 0 || height == 0 || width > 8192 || height > 8192)
        return false;
    const size_t stride = 3 * static_cast<size_t>(width);
    // Every row carries one leading filter byte. Example: width 4 gives a stride of 12 and rows of
    // 13 bytes.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // The inflated data must fill raw exactly; a short or long stream is rejected.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return false;
    // previous starts as zeros so that the Up, Average and Paeth filters on row 0 see an all-zero
    // row above.
    std::vector<uint8_t> previous(stride, 0), current(stride);
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    image->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = &raw[y * (stride + 1)];
        const uint8_t filter = line[0];
        for (size_t i = 0; i < stride; ++i) {
            // a is the same channel of the pixel to the left (3 bytes back), b the byte above and
            // c the upper-left. Both a and c are 0 in the first pixel.
            int a = i >= 3 ? current[i - 3] : 0, b = previous[i], c = i >= 3 ? previous[i - 3] : 0;
            int x = line[1 + i];
            switch (filter) {
            case 1: x += a; break;
            case 2: x += b; break;
            case 3: x += (a + b) / 2; break;
            case 4: x += Paeth(a, b, c); break;
            // Filter 0 and unknown filter values leave the byte as stored.
            default: break;
            }
            current[i] = static_cast<uint8_t>(x);
        }
        for (uint32_t x = 0; x < width; ++x)
            image->pixels[y * width + x] = 0xFF000000u | (uint32_t(current[3 * x]) << 16) |
                                           (uint32_t(current[3 * x + 1]) << 8) | current[3 * x + 2];
        // The decoded row becomes the "above" row for the next line; the old buffer is reused and
        // fully overwritten.
        previous.swap(current);
    }
    return true;
}

namespace {

// Where a failed comparison leaves the image it got: under the build tree, at the golden's place
// relative to the sources.
std::string ActualImagePath(const std::string& dir, const std::string& name) {
    namespace fs = std::filesystem;
    // Example: a golden dir under the source tree, like SOURCE/tests/golden, maps to
    // ACTUAL/tests/golden/name.actual.png.
    const fs::path golden = fs::path(dir).lexically_normal();
    fs::path rel = golden.lexically_relative(fs::path(QUORRIN_SOURCE_DIR).lexically_normal());
    // If dir is not below the source directory, only its last component is kept, so the output
    // still lands under the actual-images directory.
    if (rel.empty() || *rel.begin() == "..")
        rel = golden.filename();
    const fs::path out = fs::path(QUORRIN_GOLDEN_ACTUAL_DIR) / rel / (name + ".actual.png");
    std::error_code ignored;
    // Errors are ignored here; a failed create shows up later as a failed WritePng and a "cannot
    // write" message.
    fs::create_directories(out.parent_path(), ignored);
    return out.string();
}

}  // namespace

namespace {

// Pixels of `image` farther than `tolerance` from `golden`, and the largest distance.
int PixelsBeyond(const Image& image, const Image& golden, int tolerance, int* worst) {
    // Assumes golden has at least as many pixels as image; both callers compare sizes first.
    int bad = 0;
    *worst = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const int d = ColorDistance(image.pixels[i], golden.pixels[i]);
        *worst = std::max(*worst, d);
        // The comparison adds 1 for each pixel whose largest channel difference exceeds tolerance.
        bad += d > tolerance;
    }
    return bad;
}

}  // namespace

bool MatchesGolden(const std::string& dir, const std::string& name, const Image& image, int tolerance,
                   int allowedPixels, std::string* message) {
    const std::string path = dir + "/" + name + ".png";
    const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
    // Rewrite mode is on only when the variable is exactly "1"; any other value compares normally.
    const bool rewrite = update && std::strcmp(update, "1") == 0;
    if (rewrite) {
        // Two comparisons under one name would leave whichever ran last.
        static std::map<std::string, Image> seen;
        // The first comparison for a path stores a copy. A later one in the same process must
        // match that copy in size and within this call's tolerance and allowed count, or rewriting
        // would keep whichever ran last.
        auto [at, first] = seen.try_emplace(path, image);
        int worst = 0;
        if (!first && (at->second.width != image.width || at->second.height != image.height ||
                       PixelsBeyond(image, at->second, tolerance, &worst) > allowedPixels)) {
            *message = path + " is compared twice in this run with different images";
            return false;
        }
    }
    Image golden;
    std::string differs;
    int bad = 0, worst = 0;
    // A missing or unreadable golden leaves bad at 0, and so does a size mismatch. Only a
    // pixel-count failure therefore writes an actual image further down.
    if (!ReadPng(path, &golden))
        differs = "no golden image " + path + " (QUORRIN_UPDATE_GOLDEN=1 writes it)";
    else if (golden.width != image.width || golden.height != image.height)
        differs = "size differs from " + path;
    else if ((bad = PixelsBeyond(image, golden, tolerance, &worst)) > allowedPixels)
        differs = std::to_string(bad) + " pixels differ from " + path + " by more than " + std::to_string(tolerance) +
                  " (largest difference " + std::to_string(worst) + ")";
    if (differs.empty())
        return true;
    // Only a golden that no longer matches is written: a rewrite run leaves the others as they are.
    if (rewrite) {
        // In rewrite mode a mismatching or missing golden is replaced and the comparison counts as
        // passed.
        if (WritePng(path, image))
            return true;
        *message = "cannot write " + path;
        return false;
    }
    *message = differs;
    // The actual image is saved only when pixels differ, next to a path derived by
    // ActualImagePath; the message records whether that write worked.
    if (bad > allowedPixels) {
        const std::string actual = ActualImagePath(dir, name);
        *message += WritePng(actual, image) ? "; this image is in " + actual : "; cannot write " + actual;
    }
    return false;
}

// Builds the struct by aggregate order: position, rhw, diffuse, specular, then u and v.
D3DTLVERTEX Vertex(float x, float y, float z, float rhw, D3DCOLOR diffuse, D3DCOLOR specular, float u, float v) {
    return D3DTLVERTEX{x, y, z, rhw, diffuse, specular, u, v};
}

// ---- SoftDevice -----------------------------------------------------------------------------------

std::unique_ptr<SoftDevice> SoftDevice::Create(const DeviceOptions& options) {
    // Every early nullptr return destroys d, whose destructor releases whatever interfaces were
    // already obtained.
    auto d = std::make_unique<SoftDevice>();
    d->width = options.width;
    d->height = options.height;
    IDirectDraw* dd1 = nullptr;
    if (FAILED(DirectDrawCreate(nullptr, &dd1, nullptr)))
        return nullptr;
    // The IDirectDraw4 interface holds its own reference, so the first interface can be released
    // straight away.
    HRESULT hr = dd1->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&d->directDraw));
    dd1->Release();
    if (FAILED(hr))
        return nullptr;
    d->directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    if (FAILED(d->directDraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d->direct3d))))
        return nullptr;
    // The RGB software device is the default; only the HAL device switches the target and Z-buffer
    // to video memory.
    const GUID& kind = options.device ? *options.device : IID_IDirect3DRGBDevice;
    const bool hardware = kind == IID_IDirect3DHALDevice;

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(options.width);
    desc.dwHeight = static_cast<DWORD>(options.height);
    // A zero dwSize marks an unset format in DeviceOptions and selects 5-6-5; the depth format
    // below uses the same rule with 16-bit Z.
    desc.ddpfPixelFormat = options.format.dwSize ? options.format : platform::dd::FormatRgb565();
    desc.ddsCaps.dwCaps = DDSCAPS_3DDEVICE | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY) |
                          DDSCAPS_OFFSCREENPLAIN;
    if (FAILED(d->directDraw->CreateSurface(&desc, &d->target, nullptr)))
        return nullptr;
    if (options.depth) {
        DDSURFACEDESC2 z{};
        z.dwSize = sizeof(z);
        z.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        z.dwWidth = desc.dwWidth;
        z.dwHeight = desc.dwHeight;
        z.ddpfPixelFormat = options.depthFormat.dwSize ? options.depthFormat : platform::dd::FormatZ16();
        z.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (hardware ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
        // The Z-buffer is attached before CreateDevice because Direct3D picks up the target's
        // attached depth surface when the device is created.
        if (FAILED(d->directDraw->CreateSurface(&z, &d->depth, nullptr)) ||
            FAILED(d->target->AddAttachedSurface(d->depth)))
            return nullptr;
    }
    if (FAILED(d->direct3d->CreateDevice(kind, d->target, &d->device, nullptr)))
        return nullptr;
    // The order matters: the viewport must exist before it is added, SetViewport uses the member,
    // and only an added viewport can become current.
    if (FAILED(d->direct3d->CreateViewport(&d->viewport, nullptr)) || FAILED(d->device->AddViewport(d->viewport)) ||
        FAILED(d->SetViewport(0, 0, options.width, options.height)) ||
        FAILED(d->device->SetCurrentViewport(d->viewport)))
        return nullptr;
    // Plain defaults for pixel tests: no culling, depth test on when there is a buffer.
    d->State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    d->State(D3DRENDERSTATE_ZENABLE, options.depth ? TRUE : FALSE);
    // Stage 0 outputs the vertex diffuse colour and alpha, so untextured draws show vertex colours
    // until a test changes these states.
    d->StageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    d->StageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->StageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->StageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    return d;
}

// Releases in the reverse of creation order. Each pointer is checked because Create may have
// stopped partway.
SoftDevice::~SoftDevice() {
    if (viewport)
        viewport->Release();
    if (device)
        device->Release();
    if (depth)
        depth->Release();
    if (target)
        target->Release();
    if (direct3d)
        direct3d->Release();
    if (directDraw)
        directDraw->Release();
}

HRESULT SoftDevice::SetViewport(int x, int y, int w, int h) {
    // Fields in order are size, x, y, width and height, then a clip rectangle of 0 to w by 0 to h,
    // then a depth range of 0 to 1.
    D3DVIEWPORT2 vp{sizeof(D3DVIEWPORT2), static_cast<DWORD>(x), static_cast<DWORD>(y), static_cast<DWORD>(w),
                    static_cast<DWORD>(h), 0, 0, static_cast<float>(w), static_cast<float>(h), 0, 1};
    return viewport->SetViewport2(&vp);
}

void SoftDevice::Clear(D3DCOLOR color, float z) {
    // Covers the device's full width and height, not the current viewport rectangle. The Z-buffer
    // is cleared only when one exists.
    D3DRECT r{0, 0, width, height};
    viewport->Clear2(1, &r, D3DCLEAR_TARGET | (depth ? D3DCLEAR_ZBUFFER : 0), color, z, 0);
}

HRESULT SoftDevice::Draw(D3DPRIMITIVETYPE type, const std::vector<D3DTLVERTEX>& vertices) {
    // The device works on a copy, so the caller's vector is left as it was whatever the device
    // does with the buffer.
    std::vector<D3DTLVERTEX> copy = vertices;
    device->BeginScene();
    HRESULT hr = device->DrawPrimitive(type, D3DFVF_TLVERTEX, copy.data(), static_cast<DWORD>(copy.size()), 0);
    device->EndScene();
    return hr;
}

HRESULT SoftDevice::DrawIndexed(D3DPRIMITIVETYPE type, const std::vector<D3DTLVERTEX>& vertices,
                                const std::vector<WORD>& indices) {
    std::vector<D3DTLVERTEX> copy = vertices;
    std::vector<WORD> idx = indices;
    device->BeginScene();
    HRESULT hr = device->DrawIndexedPrimitive(type, D3DFVF_TLVERTEX, copy.data(), static_cast<DWORD>(copy.size()),
                                              idx.data(), static_cast<DWORD>(idx.size()), 0);
    device->EndScene();
    return hr;
}

HRESULT SoftDevice::DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR color, float z, float u0, float v0,
                             float u1, float v1) {
    // Two triangles share the (x1, y0)–(x0, y1) diagonal. All six vertices use rhw 1 and an opaque
    // black specular.
    return Draw(D3DPT_TRIANGLELIST,
                {Vertex(x0, y0, z, 1, color, 0xFF000000, u0, v0), Vertex(x1, y0, z, 1, color, 0xFF000000, u1, v0),
                 Vertex(x0, y1, z, 1, color, 0xFF000000, u0, v1), Vertex(x1, y0, z, 1, color, 0xFF000000, u1, v0),
                 Vertex(x1, y1, z, 1, color, 0xFF000000, u1, v1), Vertex(x0, y1, z, 1, color, 0xFF000000, u0, v1)});
}

uint32_t SoftDevice::Pixel(int x, int y) const {
    DDPIXELFORMAT f{};
    f.dwSize = sizeof(f);
    // The format is fetched on each call. No palette is passed, so this conversion suits only
    // non-palettized targets.
    target->GetPixelFormat(&f);
    return FormatInfo::From(f).ToArgb(RawPixel(target, x, y), nullptr);
}

// Returns 0 when there is no depth buffer, which cannot be told apart from a stored zero.
uint32_t SoftDevice::Depth(int x, int y) const { return depth ? RawPixel(depth, x, y) : 0; }

IDirectDrawSurface4* SoftDevice::MakeTexture(int w, int h, const DDPIXELFORMAT& format,
                                             const std::function<uint32_t(int, int, int)>& texel, int levels) {
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(w);
    desc.dwHeight = static_cast<DWORD>(h);
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    // levels of 0 or less creates a single surface; a positive count requests a mip chain of that
    // many levels.
    if (levels > 0) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = static_cast<DWORD>(levels);
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    IDirectDrawSurface4* surface = nullptr;
    if (FAILED(directDraw->CreateSurface(&desc, &surface, nullptr)))
        return nullptr;
    const FormatInfo info = FormatInfo::From(format);
    // texel receives coordinates within each level and the level index, and its ARGB result is
    // converted to the texture's format.
    ForEachMipLevel(surface, [&](IDirectDrawSurface4* level, int l) {
        FillSurface(level, [&](int x, int y) { return info.FromArgb(texel(x, y, l)); });
    });
    // The caller owns the reference returned by CreateSurface and must release it, or the
    // fixture's leak check fails.
    return surface;
}

IDirect3DTexture2* SoftDevice::AsTexture(IDirectDrawSurface4* surface) {
    IDirect3DTexture2* t = nullptr;
    // A null surface yields a null texture, which SetTexture passes on to unbind the stage.
    if (surface)
        surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&t));
    return t;
}

void SoftDevice::SetTexture(DWORD stage, IDirectDrawSurface4* surface) {
    IDirect3DTexture2* t = AsTexture(surface);
    // Releases only the reference AsTexture added; the caller's reference on surface is
    // unaffected.
    device->SetTexture(stage, t);
    if (t)
        t->Release();
}

namespace {
// Set by DemoWindowProc and read through DemoClosed; nothing here clears it again.
bool g_demoClosed = false;
}  // namespace

LRESULT DemoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE || (message == WM_SYSCOMMAND && wParam == SC_CLOSE) ||
        (message == WM_KEYDOWN && wParam == VK_ESCAPE)) {
        g_demoClosed = true;
        // Returning 0 without calling DefWindowProc keeps WM_CLOSE from destroying the window,
        // leaving the demo loop to notice the flag.
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool DemoClosed() {
    return g_demoClosed;
}

HWND MakeGameWindow(int width, int height, WNDPROC procedure) {
    WNDCLASS wc{};
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = "Vorn";
    // The registration result is ignored; on later calls the class already exists and
    // CreateWindowEx still finds it.
    RegisterClass(&wc);
    return CreateWindowEx(0, "Vorn", "Quorrin", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// ---- Fixture ----------------------------------------------------------------------------------

void DDrawTest::SetUp() {
    // The DirectDraw reset runs after the base setup, so each test starts from it.
    HeadlessTest::SetUp();
    platform::dd::ResetDDraw();
}

void DDrawTest::TearDown() {
    // The live-object count is read before the reset, so objects this test left behind are
    // reported.
    EXPECT_EQ(platform::dd::LiveObjectCount(), 0) << "DirectDraw objects left unreleased";
    platform::dd::ResetDDraw();
    HeadlessTest::TearDown();
}

}  // namespace ddtest
