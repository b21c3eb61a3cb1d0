/*
 * Declares the objects behind the DirectDraw and Direct3D interfaces: a DirectDraw object that
 * also answers Direct3D, surfaces that double as textures, palettes, clippers, vertex buffers,
 * viewports and devices. Each object starts with one reference, which belongs to its creator, and
 * holds a LiveObject member; every object except DirectDrawImpl keeps a pointer to the
 * DirectDrawImpl that made it. A device draws into its target surface and samples its stage
 * textures through SurfaceImpl::TextureData, which compares revision counters to decide when to
 * rebuild the rasteriser's copy. The From helpers turn interface pointers back into implementation
 * objects. The free functions at the end let first-version surface-description calls reuse the
 * fourth-version code.
 */
#pragma once
// The objects behind the DirectDraw and Direct3D interfaces. Each class implements every version
// of its interface on one object with one reference count (QueryInterface hands out the other
// versions); the Direct3D interface is the DirectDraw object's, and the texture interface the
// surface's, as callers expect.

#include <array>
#include <memory>
#include <new>
#include <vector>

#include "platform/ddraw/d3d.h"
#include "platform/ddraw/format.h"
#include "platform/ddraw/raster.h"
#include "platform/ddraw/state.h"

namespace platform::dd {

// Forward declarations, because the classes below hold pointers to one another before all of them
// are defined.
class SurfaceImpl;
class PaletteImpl;
class ClipperImpl;
class DeviceImpl;
class ViewportImpl;
class VertexBufferImpl;

// Pixel memory, aligned for the span loops, zero-filled. It ends where the last row ends, so the
// sanitizers see a loop that reads or writes past the end of a surface.
struct PixelBuffer {
    // The deleter passes this alignment to the aligned operator delete[]. Any memory stored in raw
    // must therefore come from the aligned operator new[] with the same kAlignment, or the new and
    // delete calls do not match.
    static constexpr std::align_val_t kAlignment{64};
    struct Free {
        void operator()(uint8_t* p) const { ::operator delete[](p, kAlignment); }
    };
    // raw owns the allocation and frees it through Free. data is the pointer that
    // SurfaceImpl::Bits hands out, and it stays null until pixel memory exists.
    std::unique_ptr<uint8_t[], Free> raw;
    uint8_t* data = nullptr;
    // The byte count behind data, 0 while nothing is allocated.
    size_t size = 0;

    // The bool result reports whether the memory was obtained. A caller that ignores a false
    // result is left with a null data pointer.
    bool Allocate(size_t bytes);
};

// ---- DirectDraw (and Direct3D) -----------------------------------------------------------------
class DirectDrawImpl final : public IDirectDraw, public IDirectDraw2, public IDirectDraw4, public IDirect3D3 {
public:
    // The object starts with refs_ at 1, so the creator owns the first reference and releases it
    // with Release.
    explicit DirectDrawImpl(size_t driverIndex);

    // static_cast assumes p really is the IDirectDraw4 base of a DirectDrawImpl. Passing an
    // interface pointer from any other implementation gives undefined behaviour, so call this only
    // with pointers this layer handed out.
    static DirectDrawImpl* From(IDirectDraw4* p) { return static_cast<DirectDrawImpl*>(p); }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    // Returns the new count. Because the destructor is private, objects of this class end only
    // through Release, never through an outside delete.
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) override;
    HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** palette, IUnknown* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface, IUnknown* outer) override;
    HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface4** surface, IUnknown* outer) override;
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC* filter, LPVOID context,
                             LPDDENUMMODESCALLBACK callback) override;
    HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, LPVOID context,
                             LPDDENUMMODESCALLBACK2 callback) override;
    // Accepted and ignored. It always succeeds, as TestCooperativeLevel and EvictManagedTextures
    // do.
    HRESULT FlipToGDISurface() override { return DD_OK; }
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override;
    HRESULT GetDisplayMode(DDSURFACEDESC* desc) override;
    HRESULT GetDisplayMode(DDSURFACEDESC2* desc) override;
    HRESULT GetVerticalBlankStatus(BOOL* inBlank) override;
    HRESULT RestoreDisplayMode() override;
    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bpp, DWORD refreshRate, DWORD flags) override;
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override;
    HRESULT GetAvailableVidMem(DDSCAPS* caps, DWORD* total, DWORD* free) override;
    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override;
    HRESULT RestoreAllSurfaces() override;
    HRESULT TestCooperativeLevel() override { return DD_OK; }
    HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER* identifier, DWORD flags) override;

    // IDirect3D3
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) override;
    HRESULT CreateViewport(IDirect3DViewport3** viewport, IUnknown* outer) override;
    HRESULT CreateDevice(REFCLSID device, IDirectDrawSurface4* target, IDirect3DDevice3** result,
                         IUnknown* outer) override;
    HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer** buffer, DWORD flags,
                               IUnknown* outer) override;
    HRESULT EnumZBufferFormats(REFCLSID device, LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT EvictManagedTextures() override { return D3D_OK; }

    // The window presentation goes to (the cooperative level's).
    HWND Window() const { return window_; }
    const DriverProfile& Driver() const;
    bool HardwareDevice() const;
    // A description of a device this object offers (filled with the profile), false when it does
    // not offer it.
    bool DescribeDevice(const GUID& device, D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) const;

private:
    // Private, so only Release can destroy the object once the count reaches zero.
    ~DirectDrawImpl();
    HRESULT ChangeMode(const DisplayMode& mode);

    // One count is shared by all four base interfaces, so an AddRef through any version is
    // balanced by a Release through any other.
    ULONG refs_ = 1;
    LiveObject live_;
    size_t driver_;
    HWND window_ = nullptr;
    DWORD cooperativeFlags_ = 0;
};

// ---- Surfaces ---------------------------------------------------------------------------------
class SurfaceImpl final : public IDirectDrawSurface2, public IDirectDrawSurface4, public IDirect3DTexture2 {
public:
    // The constructor is private, so Create is the only way to make a surface. The new surface
    // comes back through out, carrying the initial reference that refs_ = 1 gives it.
    static HRESULT Create(DirectDrawImpl* owner, const DDSURFACEDESC2& desc, SurfaceImpl** out);

    // Each From overload relies on static_cast from one base class. The argument must come from a
    // SurfaceImpl, and FromUnknown exists for callers that hold only an IUnknown.
    static SurfaceImpl* From(IDirectDrawSurface* p) { return static_cast<SurfaceImpl*>(p); }
    static SurfaceImpl* From(IDirectDrawSurface4* p) { return static_cast<SurfaceImpl*>(p); }
    static SurfaceImpl* From(IDirect3DTexture2* p) { return static_cast<SurfaceImpl*>(p); }
    // A surface by any of its interfaces (for the controls, which take IUnknown).
    static SurfaceImpl* FromUnknown(IUnknown* p);
    // Returns this object viewed as its fourth-version interface, without an AddRef. A caller that
    // stores the pointer must add the reference itself.
    IDirectDrawSurface4* AsV4() { return this; }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Shared by both interface versions.
    HRESULT GetBltStatus(DWORD flags) override;
    HRESULT GetClipper(IDirectDrawClipper** clipper) override;
    HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT GetFlipStatus(DWORD flags) override;
    HRESULT GetPalette(IDirectDrawPalette** palette) override;
    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;
    HRESULT IsLost() override;
    HRESULT Restore() override;
    HRESULT SetClipper(IDirectDrawClipper* clipper) override;
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override;
    HRESULT SetPalette(IDirectDrawPalette* palette) override;
    HRESULT GetDDInterface(LPVOID* directDraw) override;
    // Page locking has nothing to do here, so both calls succeed without effect.
    HRESULT PageLock(DWORD) override { return DD_OK; }
    HRESULT PageUnlock(DWORD) override { return DD_OK; }

    // The first version.
    HRESULT AddAttachedSurface(IDirectDrawSurface* surface) override;
    HRESULT Blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* surface) override;
    HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK callback) override;
    HRESULT Flip(IDirectDrawSurface* target, DWORD flags) override;
    HRESULT GetAttachedSurface(DDSCAPS* caps, IDirectDrawSurface** surface) override;
    HRESULT GetCaps(DDSCAPS* caps) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(LPVOID surfaceData) override;

    // The fourth version.
    HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) override;
    HRESULT Blt(RECT* destRect, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx) override;
    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface4* source, RECT* sourceRect, DWORD flags) override;
    HRESULT DeleteAttachedSurface(DWORD flags, IDirectDrawSurface4* surface) override;
    HRESULT EnumAttachedSurfaces(LPVOID context, LPDDENUMSURFACESCALLBACK2 callback) override;
    HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) override;
    HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** surface) override;
    HRESULT GetCaps(DDSCAPS2* caps) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) override;
    HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) override;
    HRESULT Unlock(RECT* rect) override;
    HRESULT GetUniquenessValue(DWORD* value) override;
    HRESULT ChangeUniquenessValue() override;

    // IDirect3DTexture2
    HRESULT GetHandle(IDirect3DDevice3* device, DWORD* handle) override;
    HRESULT PaletteChanged(DWORD start, DWORD count) override;
    HRESULT Load(IDirect3DTexture2* source) override;

    // For the rest of the layer.
    DWORD Width() const { return width_; }
    DWORD Height() const { return height_; }
    LONG Pitch() const { return pitch_; }
    uint8_t* Bits() { return buffer_.data; }
    const FormatInfo& Info() const { return info_; }
    const DDPIXELFORMAT& Format() const { return format_; }
    DWORD Caps() const { return caps_.dwCaps; }
    bool Lost() const;
    // lockCount_ counts outstanding locks, so two Locks followed by one Unlock still report the
    // surface as locked.
    bool Locked() const { return lockCount_ > 0; }
    // Reads only the primary-surface bit of the stored caps.
    bool IsPrimary() const { return (caps_.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0; }
    // A member of the primary surface's flipping chain.
    bool InPrimaryChain() const { return !flipChain_.empty() && flipChain_.front()->IsPrimary(); }
    DirectDrawImpl* Owner() const { return owner_; }
    PaletteImpl* Palette() const { return palette_; }
    ClipperImpl* Clipper() const { return clipper_; }
    SurfaceImpl* AttachedDepth() const;
    SurfaceImpl* NextMipLevel() const { return mipNext_; }
    // The source colour key, when set.
    bool SourceKey(DDCOLORKEY* key) const;
    bool DestKey(DDCOLORKEY* key) const;
    // Marks the pixels changed (texture copies are remade, uniqueness changes).
    void Touch();
    // revision_ is the counter that Touch advances. TextureData compares it with textureRevisions_
    // to decide whether its copy is out of date.
    uint64_t Revision() const { return revision_; }
    void SetLost(bool lost);
    // The texture sampled by the rasteriser; remade when the pixels, palette or key changed.
    const raster::TexData* TextureData();
    HRESULT CheckUsable() const;

    // Blits (blit.cpp).
    HRESULT DoBlt(RECT* destRect, SurfaceImpl* source, RECT* sourceRect, DWORD flags, DDBLTFX* fx);
    HRESULT DoBltFast(DWORD x, DWORD y, SurfaceImpl* source, RECT* sourceRect, DWORD flags);

private:
    // Private, and reached through Create. root is stored in root_, where null means the surface
    // owns itself.
    SurfaceImpl(DirectDrawImpl* owner, SurfaceImpl* root);
    // Private, so a surface ends only through Release.
    ~SurfaceImpl();

    HRESULT Allocate(DWORD width, DWORD height, const DDPIXELFORMAT& format, DWORD caps);
    void FillDesc(DDSURFACEDESC2* desc) const;
    HRESULT DoLock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags);
    HRESULT DoUnlock();
    HRESULT DoFlip(SurfaceImpl* target);
    HRESULT DoGetAttached(DWORD caps, SurfaceImpl** found);
    HRESULT DoAddAttached(SurfaceImpl* surface);
    HRESULT DoDeleteAttached(SurfaceImpl* surface);
    std::vector<SurfaceImpl*> AttachedList() const;
    void DestroyGroup();

    ULONG refs_ = 1;
    LiveObject live_;
    DirectDrawImpl* owner_ = nullptr;  // holds a reference
    SurfaceImpl* root_ = nullptr;      // the surface that owns this one (null: this owns itself)
    // Unlike attached_, this list carries no comment about references. Its members belong to this
    // root surface and are not explicit attachments.
    std::vector<SurfaceImpl*> members_;  // implicit surfaces owned by this root
    std::vector<SurfaceImpl*> flipChain_;  // front first, on every member of the chain
    SurfaceImpl* mipNext_ = nullptr;
    std::vector<SurfaceImpl*> attached_;  // explicit attachments, each with a reference
    // Caps() returns only dwCaps from this, and IsPrimary tests that same field.
    DDSCAPS2 caps_{};
    DWORD width_ = 0;
    DWORD height_ = 0;
    LONG pitch_ = 0;
    DDPIXELFORMAT format_{};
    FormatInfo info_;
    PixelBuffer buffer_;
    uint64_t videoBytes_ = 0;
    DWORD textureStage_ = 0;
    DWORD mipCount_ = 1;
    bool hasSourceKey_ = false;
    bool hasDestKey_ = false;
    DDCOLORKEY sourceKey_{};
    DDCOLORKEY destKey_{};
    PaletteImpl* palette_ = nullptr;
    ClipperImpl* clipper_ = nullptr;
    // Kept as a count rather than a flag so that nested locks are tracked; Locked() is true while
    // the count is above zero.
    int lockCount_ = 0;
    bool lockedForWrite_ = false;
    bool lost_ = false;
    uint64_t revision_ = 0;
    // Starts at 1. The existing notes tie changes to it to Touch.
    DWORD uniqueness_ = 1;

    // The rasteriser's copy of the texture and what it was made from.
    std::unique_ptr<raster::TexData> texture_;
    // The revisions the current copy was built from. They are compared against the surface's
    // present state to decide whether TextureData must rebuild.
    std::vector<uint64_t> textureRevisions_;
    // Has the same type as PaletteImpl::Revision(), so a palette change can be detected by
    // comparing that value with this one.
    uint64_t texturePaletteRevision_ = 0;
};

// ---- Palettes and clippers --------------------------------------------------------------------
class PaletteImpl final : public IDirectDrawPalette {
public:
    // entries fills the fixed 256-slot table.
    PaletteImpl(DirectDrawImpl* owner, DWORD caps, const PALETTEENTRY* entries);

    static PaletteImpl* From(IDirectDrawPalette* p) { return static_cast<PaletteImpl*>(p); }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT GetCaps(DWORD* caps) override;
    HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, PALETTEENTRY* entries) override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count, const PALETTEENTRY* entries) override;

    // Always points at 256 entries, whatever caps the palette was created with, because entries_
    // is a fixed std::array.
    const PALETTEENTRY* Entries() const { return entries_.data(); }
    uint64_t Revision() const { return revision_; }

private:
    ~PaletteImpl();

    ULONG refs_ = 1;
    LiveObject live_;
    DirectDrawImpl* owner_;
    DWORD caps_;
    // Value-initialised, so entries the constructor does not fill stay zero.
    std::array<PALETTEENTRY, 256> entries_{};
    // Has no default initialiser, unlike refs_, so the constructor must set it before any texture
    // compares against Revision().
    uint64_t revision_;
};

class ClipperImpl final : public IDirectDrawClipper {
public:
    explicit ClipperImpl(DirectDrawImpl* owner);

    static ClipperImpl* From(IDirectDrawClipper* p) { return static_cast<ClipperImpl*>(p); }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT GetClipList(const RECT* rect, RGNDATA* clipList, DWORD* size) override;
    HRESULT GetHWnd(HWND* hwnd) override;
    HRESULT IsClipListChanged(BOOL* changed) override;
    HRESULT SetClipList(const RGNDATA* clipList, DWORD flags) override;
    HRESULT SetHWnd(DWORD flags, HWND hwnd) override;

    // The window given by SetHWnd, null until one is set.
    HWND Window() const { return window_; }
    // The rectangles a blit onto the primary surface may touch, in screen coordinates; empty with
    // neither a window nor a list (everything).
    bool ClipRects(std::vector<RECT>* rects) const;

private:
    ~ClipperImpl();

    ULONG refs_ = 1;
    LiveObject live_;
    DirectDrawImpl* owner_;
    HWND window_ = nullptr;
    std::vector<RECT> list_;
    // Records whether a clip list has been set at all, separately from how many rectangles list_
    // holds. This is how the "neither a window nor a list" case of ClipRects is told apart.
    bool hasList_ = false;
};

// ---- Direct3D objects --------------------------------------------------------------------------
class VertexBufferImpl final : public IDirect3DVertexBuffer {
public:
    // The per-vertex byte size is passed in next to the description rather than taken from it.
    // VertexSize() returns it unchanged, so draws step through Data() by this amount.
    VertexBufferImpl(DirectDrawImpl* owner, const D3DVERTEXBUFFERDESC& desc, DWORD vertexSize);

    static VertexBufferImpl* From(IDirect3DVertexBuffer* p) { return static_cast<VertexBufferImpl*>(p); }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT Lock(DWORD flags, LPVOID* data, DWORD* size) override;
    HRESULT Unlock() override;
    HRESULT GetVertexBufferDesc(D3DVERTEXBUFFERDESC* desc) override;
    HRESULT Optimize(IDirect3DDevice3*, DWORD) override { return D3D_OK; }

    // Points into the vector's storage, so it is valid only while data_ keeps its size and the
    // buffer is alive.
    const uint8_t* Data() const { return data_.data(); }
    // Count and Format read the stored description directly, so they report what the buffer was
    // created with.
    DWORD Count() const { return desc_.dwNumVertices; }
    DWORD Format() const { return desc_.dwFVF; }
    DWORD VertexSize() const { return vertexSize_; }
    // Set while a Lock is outstanding. Readers of Data() can use it to refuse a buffer that is
    // still being written.
    bool Locked() const { return locked_; }

private:
    ~VertexBufferImpl();

    ULONG refs_ = 1;
    LiveObject live_;
    DirectDrawImpl* owner_;
    D3DVERTEXBUFFERDESC desc_;
    DWORD vertexSize_;
    std::vector<uint8_t> data_;
    bool locked_ = false;
};

class ViewportImpl final : public IDirect3DViewport3 {
public:
    explicit ViewportImpl(DirectDrawImpl* owner);

    static ViewportImpl* From(IDirect3DViewport3* p) { return static_cast<ViewportImpl*>(p); }

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT GetViewport2(D3DVIEWPORT2* viewport) override;
    HRESULT SetViewport2(D3DVIEWPORT2* viewport) override;
    HRESULT Clear2(DWORD count, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;

    // set_ starts false, so a viewport reports no data until its values have been stored.
    bool HasData() const { return set_; }
    const D3DVIEWPORT2& Data() const { return data_; }
    DeviceImpl* Device() const { return device_; }
    // Stores the pointer without a reference, matching device_. Whoever attaches or detaches the
    // viewport must reset it, because nothing here notices the device going away.
    void SetDevice(DeviceImpl* device) { device_ = device; }

private:
    ~ViewportImpl();

    ULONG refs_ = 1;
    LiveObject live_;
    DirectDrawImpl* owner_;
    D3DVIEWPORT2 data_{};
    bool set_ = false;
    DeviceImpl* device_ = nullptr;  // the device it was added to (no reference)
};

class DeviceImpl final : public IDirect3DDevice3 {
public:
    // The device keeps target as target_. Target() returns it as the surface the draws write into.
    DeviceImpl(DirectDrawImpl* owner, const GUID& kind, SurfaceImpl* target);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) override;
    HRESULT AddViewport(IDirect3DViewport3* viewport) override;
    HRESULT DeleteViewport(IDirect3DViewport3* viewport) override;
    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT GetDirect3D(IDirect3D3** direct3d) override;
    HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override;
    HRESULT GetCurrentViewport(IDirect3DViewport3** viewport) override;
    HRESULT SetRenderTarget(IDirectDrawSurface4* target, DWORD flags) override;
    HRESULT GetRenderTarget(IDirectDrawSurface4** target) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) override;
    HRESULT SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD vertexCount,
                          DWORD flags) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD vertexCount,
                                 WORD* indices, DWORD indexCount, DWORD flags) override;
    HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer* buffer, DWORD startVertex,
                            DWORD vertexCount, DWORD flags) override;
    HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer* buffer, WORD* indices,
                                   DWORD indexCount, DWORD flags) override;
    HRESULT GetTexture(DWORD stage, IDirect3DTexture2** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;

    SurfaceImpl* Target() const { return target_; }
    void ForgetViewport(ViewportImpl* viewport);
    // Whether the last draw went through a specialised span loop.
    bool LastDrawSpecialised() const { return rasterizer_.UsesSpecialisedSpans(); }

private:
    // Private, so the device ends only through Release.
    ~DeviceImpl();

    // The four public draw calls differ only in where their vertices and indices come from. This
    // takes raw vertex bytes plus an optional index list so that each of them can reduce to one
    // path.
    HRESULT Draw(const char* operation, D3DPRIMITIVETYPE type, DWORD format, const uint8_t* vertices,
                 DWORD vertexCount, const WORD* indices, DWORD indexCount, DWORD flags);
    bool PrepareRaster();
    void Rasterize(D3DPRIMITIVETYPE type, DWORD format, const uint8_t* vertices, DWORD vertexCount,
                   const WORD* indices, DWORD indexCount);

    ULONG refs_ = 1;
    LiveObject live_;
    DirectDrawImpl* owner_;
    GUID kind_;
    SurfaceImpl* target_;
    std::vector<ViewportImpl*> viewports_;
    ViewportImpl* current_ = nullptr;
    // Render, light and stage states all start at zero here. Any other defaults must be written by
    // the constructor.
    std::array<DWORD, kD3DRenderStateCount> renderStates_{};
    std::array<DWORD, kD3DLightStateCount> lightStates_{};
    // Indexed by stage first, then by stage state. Both indices must stay below
    // kD3DMaxTextureStages and kD3DStageStateCount respectively.
    std::array<std::array<DWORD, kD3DStageStateCount>, kD3DMaxTextureStages> stageStates_{};
    // One surface pointer per stage, all null at the start. A null entry means the stage has no
    // texture.
    std::array<SurfaceImpl*, kD3DMaxTextureStages> textures_{};
    // Value-initialising the four matrices makes them all zeros, not identity matrices.
    std::array<D3DMATRIX, 4> transforms_{};
    // Starts false, before any scene has begun.
    bool inScene_ = false;
    raster::Rasterizer rasterizer_;
};

// The surface description of the first interfaces to that of the fourth and back.
DDSURFACEDESC2 ToDesc2(const DDSURFACEDESC& desc);
// Writes into out rather than returning a record, so that AnswerInDesc1 can fill the caller's own
// structure.
void ToDesc1(const DDSURFACEDESC2& in, DDSURFACEDESC* out);
// A call of the first interfaces answered by its fourth-version form: `fill` gets a fourth-version
// record, the caller its content in the first-version one.
template <class Fill>
HRESULT AnswerInDesc1(DDSURFACEDESC* desc, Fill fill) {
    // A null desc, or a dwSize that SizeOk does not accept for the first-version record, is
    // rejected before fill runs. In that case nothing is written.
    if (!desc || !SizeOk(desc->dwSize, sizeof(DDSURFACEDESC), kDDSurfaceDescSize32))
        return DDERR_INVALIDPARAMS;
    // The fourth-version record starts zeroed, with its own size set, so fill sees a well-formed
    // record whatever fields it leaves alone.
    DDSURFACEDESC2 d2{};
    d2.dwSize = sizeof(d2);
    HRESULT hr = fill(&d2);
    // The caller's record is converted only on success. On failure desc keeps its old content and
    // fill's error comes back unchanged.
    if (SUCCEEDED(hr))
        ToDesc1(d2, desc);
    return hr;
}

// The devices' descriptions for a profile.
D3DDEVICEDESC MakeDeviceDesc(const CapsProfile& profile, bool hardware);
// The size in bytes of a vertex of a flexible format; 0 when we cannot draw it.
DWORD VertexSize(DWORD format);
// Shows the primary surface in its window (SDL) or only counts the frame (headless).
void PresentPrimary(SurfaceImpl* primary);

}  // namespace platform::dd
