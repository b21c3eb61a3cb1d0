// The 3D device: render, light and texture stage states, textures, viewports, scenes, validation,
// and the draw calls that hand pre-transformed vertices to the rasteriser.

#include <algorithm>
#include <cstring>

#include "platform/ddraw/objects.h"

namespace platform::dd {

namespace {

// Accepts only the primitive types from D3DPT_POINTLIST through D3DPT_TRIANGLEFAN, so Draw rejects
// any other value before it reaches the rasteriser's switch.
bool ValidPrimitive(D3DPRIMITIVETYPE type) { return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN; }

// Turns a texture operation into its bit in the op-caps mask: op 1 maps to bit 0 and op 4 to 0x8.
// Any op outside 1..32 gives 0, so the caps test in DefaultValidate fails and the operation is
// reported unsupported.
DWORD OpCapBit(DWORD op) { return op >= 1 && op <= 32 ? 1u << (op - 1) : 0; }

// Decides whether a stage samples its bound texture. It does so when either colour argument
// selects the texture, when the colour op blends by texture alpha, or when alpha is enabled and an
// alpha argument selects the texture. Only the select bits of an argument are compared, so
// modifier flags on it are ignored.
bool ReadsTexture(const DWORD* st) {
    auto reads = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
    return reads(st[D3DTSS_COLORARG1]) || reads(st[D3DTSS_COLORARG2]) ||
           st[D3DTSS_COLOROP] == D3DTOP_BLENDTEXTUREALPHA || st[D3DTSS_COLOROP] == D3DTOP_BLENDTEXTUREALPHAPM ||
           (st[D3DTSS_ALPHAOP] != D3DTOP_DISABLE && (reads(st[D3DTSS_ALPHAARG1]) || reads(st[D3DTSS_ALPHAARG2])));
}

// What the profile's caps allow: operations, stage and texture counts, filters, addressing.
HRESULT DefaultValidate(const DeviceView& view, const CapsProfile& p, DWORD* passes) {
    // Counts enabled stages and the textures they actually sample, then compares both counts with
    // the profile limits after the loop.
    int stages = 0, textures = 0;
    for (const StageView& s : view.stages) {
        const DWORD* st = s.states;
        // The first stage whose colour op is disabled ends the chain, and the stages after it are
        // not checked at all, whatever their states hold.
        if (st[D3DTSS_COLOROP] == D3DTOP_DISABLE)
            break;
        ++stages;
        if (!(p.textureOpCaps & OpCapBit(st[D3DTSS_COLOROP])))
            return D3DERR_UNSUPPORTEDCOLOROPERATION;
        if (st[D3DTSS_ALPHAOP] != D3DTOP_DISABLE && !(p.textureOpCaps & OpCapBit(st[D3DTSS_ALPHAOP])))
            return D3DERR_UNSUPPORTEDALPHAOPERATION;
        // A bound texture counts only if the stage reads it. A texture set on a stage whose
        // arguments never select the texture does not count against maxSimultaneousTextures.
        if (s.hasTexture && ReadsTexture(st))
            ++textures;
        // Each filter setting passes if the profile has either the per-direction cap or the older
        // combined cap that covers it.
        const DWORD filters = p.textureFilterCaps;
        if (st[D3DTSS_MAGFILTER] == D3DTFG_LINEAR &&
            !(filters & (D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_LINEAR)))
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        if (st[D3DTSS_MINFILTER] == D3DTFN_LINEAR &&
            !(filters & (D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_LINEAR)))
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        if (st[D3DTSS_MIPFILTER] == D3DTFP_LINEAR &&
            !(filters & (D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MIPLINEAR | D3DPTFILTERCAPS_LINEARMIPLINEAR)))
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        if (st[D3DTSS_MIPFILTER] == D3DTFP_POINT &&
            !(filters & (D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPNEAREST | D3DPTFILTERCAPS_LINEARMIPNEAREST)))
            return D3DERR_UNSUPPORTEDTEXTUREFILTER;
        // Clamp and mirror addressing each need their own cap, checked separately for U and for V.
        // Wrap always passes.
        for (DWORD address : {st[D3DTSS_ADDRESSU], st[D3DTSS_ADDRESSV]}) {
            if (address == D3DTADDRESS_CLAMP && !(p.textureAddressCaps & D3DPTADDRESSCAPS_CLAMP))
                return D3DERR_CONFLICTINGRENDERSTATE;
            if (address == D3DTADDRESS_MIRROR && !(p.textureAddressCaps & D3DPTADDRESSCAPS_MIRROR))
                return D3DERR_CONFLICTINGRENDERSTATE;
        }
        // Different U and V modes also need the independent-UV cap. For example, U wrap with V
        // clamp fails on a profile that lacks it, even when clamp alone is supported.
        if (st[D3DTSS_ADDRESSU] != st[D3DTSS_ADDRESSV] && !(p.textureAddressCaps & D3DPTADDRESSCAPS_INDEPENDENTUV))
            return D3DERR_CONFLICTINGRENDERSTATE;
    }
    // Both limits are checked only after every enabled stage has passed its own tests, so a bad
    // operation is reported ahead of a count that is too high.
    if (stages > p.maxTextureBlendStages)
        return D3DERR_TOOMANYOPERATIONS;
    if (textures > p.maxSimultaneousTextures)
        return D3DERR_TOOMANYOPERATIONS;
    *passes = 1;
    return D3D_OK;
}

// Builds a trace record of the given kind with up to three numeric arguments; callers fill any
// extra fields after it returns.
TraceEvent Event(TraceKind kind, DWORD a = 0, DWORD b = 0, DWORD c = 0) {
    TraceEvent e;
    e.kind = kind;
    e.a = a;
    e.b = b;
    e.c = c;
    return e;
}

// Byte offsets of the optional parts of a flexible vertex, worked out once per draw from its
// format so that each vertex can be decoded by plain copies.
struct VertexLayout {
    DWORD size = 0;
    DWORD diffuse = 0;  // offsets, 0 when absent
    DWORD specular = 0;
    DWORD texture = 0;
    DWORD sets = 0;

    // The position takes bytes 0 to 15, so every optional offset is at least 16 and 0 can safely
    // mean absent. For example, XYZRHW|DIFFUSE|TEX1 gives size 28, diffuse 16, no specular, and
    // texture coordinates at 20.
    explicit VertexLayout(DWORD format) {
        size = VertexSize(format);
        DWORD offset = 16;
        // The reserved dword is skipped over but not decoded.
        if (format & D3DFVF_RESERVED1)
            offset += 4;
        if (format & D3DFVF_DIFFUSE) {
            diffuse = offset;
            offset += 4;
        }
        if (format & D3DFVF_SPECULAR) {
            specular = offset;
            offset += 4;
        }
        sets = (format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
        texture = offset;
    }

    // Copies the 16 position bytes straight into the four floats that begin at x, so
    // raster::Vertex must keep x, y, z and rhw next to one another. Colours missing from the
    // format default to opaque white for diffuse and to zero with full alpha for specular.
    raster::Vertex Decode(const uint8_t* p) const {
        raster::Vertex v;
        std::memcpy(&v.x, p, 16);
        v.diffuse = 0xFFFFFFFFu;
        v.specular = 0xFF000000u;
        if (diffuse)
            std::memcpy(&v.diffuse, p + diffuse, 4);
        if (specular)
            std::memcpy(&v.specular, p + specular, 4);
        // Each set in one store of its own, as the rasteriser reads them: stores that overlap would
        // stall its loads.
        for (DWORD set = 0; set < 2; ++set) {
            // Only the first two coordinate sets reach the rasteriser. A set the format lacks is
            // zero-filled, and any set past the second is never read.
            uint64_t uv = 0;
            if (set < sets)
                std::memcpy(&uv, p + texture + 8 * set, 8);
            std::memcpy(v.tex[set], &uv, 8);
        }
        return v;
    }
};

}  // namespace

// Takes a reference on both the owner and the render target; the destructor drops both. The
// defaults below are the states a fresh device reports through its getters.
DeviceImpl::DeviceImpl(DirectDrawImpl* owner, const GUID& kind, SurfaceImpl* target)
    : owner_(owner), kind_(kind), target_(target) {
    static_cast<IDirect3D3*>(owner_)->AddRef();
    target_->AddRef();
    DWORD* rs = renderStates_.data();
    rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] = TRUE;
    // Depth testing starts on only when a depth surface is already attached to the target.
    rs[D3DRENDERSTATE_ZENABLE] = target_->AttachedDepth() ? TRUE : FALSE;
    rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
    rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRENDERSTATE_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRENDERSTATE_FOGTABLEEND] = D3DValueBits(1.0f);
    rs[D3DRENDERSTATE_FOGTABLEDENSITY] = D3DValueBits(1.0f);
    rs[D3DRENDERSTATE_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRENDERSTATE_PLANEMASK] = 0xFFFFFFFFu;
    for (DWORD s = 0; s < kD3DMaxTextureStages; ++s) {
        DWORD* st = stageStates_[s].data();
        // Only stage 0 starts active, modulating texture by diffuse colour and taking alpha from
        // the texture. Every later stage starts disabled, which DefaultValidate treats as the end
        // of the chain.
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts by reading the coordinate set with its own number.
        st[D3DTSS_TEXCOORDINDEX] = s;
        st[D3DTSS_ADDRESS] = st[D3DTSS_ADDRESSU] = st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
        st[D3DTSS_MAGFILTER] = D3DTFG_POINT;
        st[D3DTSS_MINFILTER] = D3DTFN_POINT;
        st[D3DTSS_MIPFILTER] = D3DTFP_NONE;
    }
}

// Detaches each viewport before dropping its reference, so a viewport that outlives the device no
// longer points at it.
DeviceImpl::~DeviceImpl() {
    for (ViewportImpl* v : viewports_) {
        v->SetDevice(nullptr);
        static_cast<IDirect3DViewport3*>(v)->Release();
    }
    for (SurfaceImpl*& t : textures_)
        if (t)
            static_cast<IDirect3DTexture2*>(t)->Release();
    static_cast<IDirectDrawSurface4*>(target_)->Release();
    static_cast<IDirect3D3*>(owner_)->Release();
}

// The decremented count is kept in a local, because refs_ cannot be read once the object has been
// deleted.
ULONG DeviceImpl::Release() {
    ULONG r = --refs_;
    if (r == 0)
        delete this;
    return r;
}

HRESULT DeviceImpl::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // This object answers only for IUnknown and IDirect3DDevice3; any other interface is refused
    // and *object is left null.
    if (riid != IID_IUnknown && riid != IID_IDirect3DDevice3)
        return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirect3DDevice3*>(this);
    return S_OK;
}

HRESULT DeviceImpl::GetCaps(D3DDEVICEDESC* hardware, D3DDEVICEDESC* software) {
    // At least one output is needed, and each output that is given must carry the exact size of
    // D3DDEVICEDESC.
    if ((!hardware && !software) || (hardware && hardware->dwSize != sizeof(D3DDEVICEDESC)) ||
        (software && software->dwSize != sizeof(D3DDEVICEDESC)))
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::GetCaps"); FAILED(hr))
        return hr;
    D3DDEVICEDESC hw, sw;
    // Both descriptions are always built, and only the ones asked for are copied out.
    owner_->DescribeDevice(kind_, &hw, &sw);
    if (hardware)
        *hardware = hw;
    if (software)
        *software = sw;
    return D3D_OK;
}

HRESULT DeviceImpl::AddViewport(IDirect3DViewport3* viewport) {
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::AddViewport"); FAILED(hr))
        return hr;
    ViewportImpl* v = ViewportImpl::From(viewport);
    // A viewport may belong to just one device at a time, so adding it a second time, even to this
    // same device, fails.
    if (v->Device())
        return DDERR_INVALIDPARAMS;
    // The reference taken here stays held until ForgetViewport or the destructor releases it.
    viewport->AddRef();
    viewports_.push_back(v);
    v->SetDevice(this);
    return D3D_OK;
}

// Detaches the viewport and drops the reference taken in AddViewport. A viewport this device does
// not hold is ignored, so calling it twice is harmless.
void DeviceImpl::ForgetViewport(ViewportImpl* viewport) {
    auto it = std::find(viewports_.begin(), viewports_.end(), viewport);
    if (it == viewports_.end())
        return;
    viewports_.erase(it);
    // The current viewport has no reference of its own, so it must be cleared once the list stops
    // holding the viewport.
    if (current_ == viewport)
        current_ = nullptr;
    viewport->SetDevice(nullptr);
    static_cast<IDirect3DViewport3*>(viewport)->Release();
}

HRESULT DeviceImpl::DeleteViewport(IDirect3DViewport3* viewport) {
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    ViewportImpl* v = ViewportImpl::From(viewport);
    if (std::find(viewports_.begin(), viewports_.end(), v) == viewports_.end())
        return DDERR_INVALIDPARAMS;
    ForgetViewport(v);
    return D3D_OK;
}

HRESULT DeviceImpl::SetCurrentViewport(IDirect3DViewport3* viewport) {
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::SetCurrentViewport"); FAILED(hr))
        return hr;
    ViewportImpl* v = ViewportImpl::From(viewport);
    // A viewport has to be added with AddViewport before it can become current.
    if (std::find(viewports_.begin(), viewports_.end(), v) == viewports_.end())
        return D3DERR_INVALIDCURRENTVIEWPORT;
    current_ = v;
    return D3D_OK;
}

HRESULT DeviceImpl::GetCurrentViewport(IDirect3DViewport3** viewport) {
    if (!viewport)
        return DDERR_INVALIDPARAMS;
    *viewport = current_;
    if (!current_)
        return D3DERR_INVALIDCURRENTVIEWPORT;
    current_->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, LPVOID context) {
    if (!callback)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::EnumTextureFormats"); FAILED(hr))
        return hr;
    // The list is copied first, so a callback that changes the profile cannot invalidate the loop.
    // Each format is copied again before the call, so edits made by the callback never reach the
    // profile.
    const std::vector<DDPIXELFORMAT> formats = GetState().profile.textureFormats;
    for (DDPIXELFORMAT f : formats)
        if (callback(&f, context) == D3DENUMRET_CANCEL)
            break;
    return D3D_OK;
}

HRESULT DeviceImpl::BeginScene() {
    // An injected failure is returned before any scene check, and it leaves inScene_ as it was.
    if (HRESULT hr = Injected("Device::BeginScene"); FAILED(hr))
        return hr;
    if (inScene_)
        return D3DERR_SCENE_IN_SCENE;
    // A scene cannot begin on a target that fails CheckUsable; inScene_ stays false in that case.
    if (HRESULT hr = target_->CheckUsable(); FAILED(hr))
        return hr;
    inScene_ = true;
    if (Tracing())
        AddTrace(Event(TraceKind::BeginScene));
    return D3D_OK;
}

HRESULT DeviceImpl::EndScene() {
    if (HRESULT hr = Injected("Device::EndScene"); FAILED(hr))
        return hr;
    if (!inScene_)
        return D3DERR_SCENE_NOT_IN_SCENE;
    inScene_ = false;
    if (Tracing())
        AddTrace(Event(TraceKind::EndScene));
    return D3D_OK;
}

HRESULT DeviceImpl::GetDirect3D(IDirect3D3** direct3d) {
    if (!direct3d)
        return DDERR_INVALIDPARAMS;
    IDirect3D3* d = owner_;
    d->AddRef();
    *direct3d = d;
    return D3D_OK;
}

// The flags argument is ignored. The new target must be a 3D-capable RGB surface.
HRESULT DeviceImpl::SetRenderTarget(IDirectDrawSurface4* target, DWORD) {
    if (!target)
        return DDERR_INVALIDPARAMS;
    SurfaceImpl* t = SurfaceImpl::From(target);
    if (!(t->Caps() & DDSCAPS_3DDEVICE) || t->Info().kind != PixelKind::Rgb)
        return DDERR_INVALIDCAPS;
    // The new target gets its reference before the old one is released. Setting the current target
    // again therefore never lets its count touch zero.
    target->AddRef();
    static_cast<IDirectDrawSurface4*>(target_)->Release();
    target_ = t;
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderTarget(IDirectDrawSurface4** target) {
    if (!target)
        return DDERR_INVALIDPARAMS;
    target_->AddRef();
    *target = target_->AsV4();
    return D3D_OK;
}

HRESULT DeviceImpl::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    // Reading state 0 is allowed, but SetRenderState rejects it.
    if (!value || state >= kD3DRenderStateCount)
        return DDERR_INVALIDPARAMS;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT DeviceImpl::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state == 0 || state >= kD3DRenderStateCount)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::SetRenderState"); FAILED(hr))
        return hr;
    renderStates_[state] = value;
    // The older single-stage states reach stage 0.
    if (state == D3DRENDERSTATE_TEXTUREADDRESS) {
        stageStates_[0][D3DTSS_ADDRESS] = stageStates_[0][D3DTSS_ADDRESSU] = stageStates_[0][D3DTSS_ADDRESSV] = value;
    } else if (state == D3DRENDERSTATE_TEXTUREADDRESSU) {
        stageStates_[0][D3DTSS_ADDRESSU] = value;
    } else if (state == D3DRENDERSTATE_TEXTUREADDRESSV) {
        stageStates_[0][D3DTSS_ADDRESSV] = value;
    }
    if (Tracing())
        AddTrace(Event(TraceKind::RenderState, state, value));
    return D3D_OK;
}

HRESULT DeviceImpl::GetLightState(D3DLIGHTSTATETYPE state, DWORD* value) {
    if (!value || state >= kD3DLightStateCount)
        return DDERR_INVALIDPARAMS;
    *value = lightStates_[state];
    return D3D_OK;
}

HRESULT DeviceImpl::SetLightState(D3DLIGHTSTATETYPE state, DWORD value) {
    if (state == 0 || state >= kD3DLightStateCount)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::SetLightState"); FAILED(hr))
        return hr;
    lightStates_[state] = value;
    if (Tracing())
        AddTrace(Event(TraceKind::LightState, state, value));
    return D3D_OK;
}

HRESULT DeviceImpl::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    // Only the world, view and projection slots exist, and transforms_ is indexed by the state
    // value itself.
    if (!matrix || state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::SetTransform"); FAILED(hr))
        return hr;
    transforms_[state] = *matrix;
    if (Tracing())
        AddTrace(Event(TraceKind::Transform, state));
    return D3D_OK;
}

HRESULT DeviceImpl::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || state < D3DTRANSFORMSTATE_WORLD || state > D3DTRANSFORMSTATE_PROJECTION)
        return DDERR_INVALIDPARAMS;
    *matrix = transforms_[state];
    return D3D_OK;
}

HRESULT DeviceImpl::GetTexture(DWORD stage, IDirect3DTexture2** texture) {
    if (!texture || stage >= kD3DMaxTextureStages)
        return DDERR_INVALIDPARAMS;
    SurfaceImpl* t = textures_[stage];
    *texture = t;
    if (t)
        t->AddRef();
    return D3D_OK;
}

HRESULT DeviceImpl::SetTexture(DWORD stage, IDirect3DTexture2* texture) {
    if (stage >= kD3DMaxTextureStages)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::SetTexture"); FAILED(hr))
        return hr;
    SurfaceImpl* t = texture ? SurfaceImpl::From(texture) : nullptr;
    // References change only when the binding changes. The new texture gets its reference before
    // the old one is released, and setting the bound texture again leaves both counts unchanged.
    if (t != textures_[stage]) {
        if (texture)
            texture->AddRef();
        if (textures_[stage])
            static_cast<IDirect3DTexture2*>(textures_[stage])->Release();
        textures_[stage] = t;
    }
    // The trace records every call, even one that changed nothing, using the fourth-interface
    // pointer as the texture's identity.
    if (Tracing()) {
        TraceEvent e = Event(TraceKind::SetTexture, stage);
        e.texture = t ? static_cast<const void*>(t->AsV4()) : nullptr;
        AddTrace(std::move(e));
    }
    return D3D_OK;
}

HRESULT DeviceImpl::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) {
    if (!value || stage >= kD3DMaxTextureStages || state == 0 || state >= kD3DStageStateCount)
        return DDERR_INVALIDPARAMS;
    *value = stageStates_[stage][state];
    return D3D_OK;
}

HRESULT DeviceImpl::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (stage >= kD3DMaxTextureStages || state == 0 || state >= kD3DStageStateCount)
        return DDERR_INVALIDPARAMS;
    if (HRESULT hr = Injected("Device::SetTextureStageState"); FAILED(hr))
        return hr;
    stageStates_[stage][state] = value;
    // The combined address state sets U and V too. Setting U or V alone leaves the combined value
    // as it was.
    if (state == D3DTSS_ADDRESS)
        stageStates_[stage][D3DTSS_ADDRESSU] = stageStates_[stage][D3DTSS_ADDRESSV] = value;
    if (Tracing())
        AddTrace(Event(TraceKind::StageState, stage, state, value));
    return D3D_OK;
}

HRESULT DeviceImpl::ValidateDevice(DWORD* passes) {
    if (!passes)
        return DDERR_INVALIDPARAMS;
    *passes = 0;
    HRESULT hr = Injected("Device::ValidateDevice");
    if (SUCCEEDED(hr)) {
        // The view copies the stage states but points at the live render-state array. It is only
        // valid for the duration of the validator call.
        DeviceView view{};
        view.device = &kind_;
        view.renderStates = renderStates_.data();
        for (DWORD s = 0; s < kD3DMaxTextureStages; ++s) {
            std::memcpy(view.stages[s].states, stageStates_[s].data(), sizeof(view.stages[s].states));
            view.stages[s].hasTexture = textures_[s] != nullptr;
            if (textures_[s])
                view.stages[s].textureFormat = textures_[s]->Format();
        }
        const CapsProfile& profile = GetState().profile;
        // A validator supplied by the profile fully replaces the default caps checks.
        hr = profile.validate ? profile.validate(view, passes) : DefaultValidate(view, profile, passes);
    }
    // The validation is traced whether it succeeded or failed, including an injected failure.
    if (Tracing())
        AddTrace(Event(TraceKind::Validate, *passes, static_cast<DWORD>(hr)));
    return hr;
}

// ---- Drawing ----------------------------------------------------------------------------------

bool DeviceImpl::PrepareRaster() {
    // Gathers the target, the clip rectangle, the render states and every stage into one
    // raster::DrawSetup, then hands it to the rasteriser. A false return makes Rasterize skip the
    // draw.
    raster::DrawSetup d;
    SurfaceImpl* t = target_;
    d.target.color = t->Bits();
    d.target.pitch = t->Pitch();
    d.target.format = t->Info();
    d.target.width = static_cast<int>(t->Width());
    d.target.height = static_cast<int>(t->Height());
    // A lost depth surface is left out, so the draw goes ahead with no depth buffer rather than
    // writing into lost memory.
    if (SurfaceImpl* z = t->AttachedDepth(); z && !z->Lost()) {
        d.target.depth = z->Bits();
        d.target.depthPitch = z->Pitch();
        d.target.depthFormat = z->Info();
        z->Touch();
    }
    // The clip rectangle comes from the current viewport, spanning dwX to dwX plus dwWidth. A
    // viewport at 10,20 of size 100 by 50 clips to 10..110 and 20..70. With no viewport data the
    // whole target is used.
    if (current_ && current_->HasData()) {
        const D3DVIEWPORT2& v = current_->Data();
        d.clipLeft = static_cast<int>(v.dwX);
        d.clipTop = static_cast<int>(v.dwY);
        d.clipRight = static_cast<int>(v.dwX + v.dwWidth);
        d.clipBottom = static_cast<int>(v.dwY + v.dwHeight);
    } else {
        d.clipRight = d.target.width;
        d.clipBottom = d.target.height;
    }
    const DWORD* rs = renderStates_.data();
    d.cullMode = rs[D3DRENDERSTATE_CULLMODE];
    d.fillMode = rs[D3DRENDERSTATE_FILLMODE];
    d.shadeMode = rs[D3DRENDERSTATE_SHADEMODE];
    d.zEnable = rs[D3DRENDERSTATE_ZENABLE] != 0;
    d.zWrite = rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    d.zFunc = rs[D3DRENDERSTATE_ZFUNC];
    // The depth bias is capped at 16 before the rasteriser sees it.
    d.zBias = std::min<DWORD>(rs[D3DRENDERSTATE_ZBIAS], 16);
    d.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0;
    d.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    d.alphaRef = rs[D3DRENDERSTATE_ALPHAREF];
    d.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != 0;
    d.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    d.destBlend = rs[D3DRENDERSTATE_DESTBLEND];
    d.fog = rs[D3DRENDERSTATE_FOGENABLE] != 0;
    d.fogTableMode = rs[D3DRENDERSTATE_FOGTABLEMODE];
    d.fogColor = rs[D3DRENDERSTATE_FOGCOLOR];
    d.fogStart = D3DValueFromBits(rs[D3DRENDERSTATE_FOGTABLESTART]);
    d.fogEnd = D3DValueFromBits(rs[D3DRENDERSTATE_FOGTABLEEND]);
    d.fogDensity = D3DValueFromBits(rs[D3DRENDERSTATE_FOGTABLEDENSITY]);
    d.specular = rs[D3DRENDERSTATE_SPECULARENABLE] != 0;
    d.colorKey = rs[D3DRENDERSTATE_COLORKEYENABLE] != 0;
    // Set, the state leaves out the last pixel of each line.
    d.lastPixel = rs[D3DRENDERSTATE_LASTPIXEL] == 0;
    d.perspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    d.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];
    for (DWORD s = 0; s < kD3DMaxTextureStages; ++s) {
        const DWORD* st = stageStates_[s].data();
        raster::StageSetup& out = d.stages[s];
        out.colorOp = st[D3DTSS_COLOROP];
        out.colorArg1 = st[D3DTSS_COLORARG1];
        out.colorArg2 = st[D3DTSS_COLORARG2];
        out.alphaOp = st[D3DTSS_ALPHAOP];
        out.alphaArg1 = st[D3DTSS_ALPHAARG1];
        out.alphaArg2 = st[D3DTSS_ALPHAARG2];
        SurfaceImpl* tex = textures_[s];
        // A lost texture is passed as no texture.
        out.texture = tex && !tex->Lost() ? tex->TextureData() : nullptr;
        // Only the low 16 bits are taken as the coordinate set. Any set past 1 falls back to set
        // 0, since Decode fills only two sets.
        const DWORD set = st[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
        out.coordSet = set < 2 ? static_cast<int>(set) : 0;
        out.addressU = st[D3DTSS_ADDRESSU];
        out.addressV = st[D3DTSS_ADDRESSV];
        out.magFilter = st[D3DTSS_MAGFILTER];
        out.minFilter = st[D3DTSS_MINFILTER];
        out.mipFilter = st[D3DTSS_MIPFILTER];
        out.lodBias = D3DValueFromBits(st[D3DTSS_MIPMAPLODBIAS]);
        // The bias is written this way round so that a NaN also fails the test. Any value outside
        // -16 to 16, or NaN, becomes 0.
        if (!(out.lodBias > -16.0f && out.lodBias < 16.0f))
            out.lodBias = 0;
        // The mip limit is clamped to the last level the rasteriser holds.
        out.maxMipLevel = static_cast<int>(std::min<DWORD>(st[D3DTSS_MAXMIPLEVEL], raster::kMaxLevels - 1));
    }
    d.forceGeneral = GetState().forceGeneralRaster;
    return rasterizer_.Begin(d);
}

void DeviceImpl::Rasterize(D3DPRIMITIVETYPE type, DWORD format, const uint8_t* vertices, DWORD vertexCount,
                           const WORD* indices, DWORD indexCount) {
    // The null device, rasterising switched off, or a setup the rasteriser refuses all draw
    // nothing, yet Draw still reports success.
    if (kind_ == IID_IDirect3DNullDevice || !GetState().rasterizing || !PrepareRaster())
        return;
    // Records whether this draw used the specialised span routines and keeps a running count of
    // all draws and specialised ones.
    GetState().lastDrawSpecialised = rasterizer_.UsesSpecialisedSpans();
    ++GetState().rasterDraws.all;
    GetState().rasterDraws.specialised += GetState().lastDrawSpecialised ? 1 : 0;
    const VertexLayout layout(format);
    const DWORD count = indices ? indexCount : vertexCount;
    // Decodes a vertex afresh on each call, reaching it through the index array when there is one.
    // A fan therefore decodes its first vertex once for every triangle.
    auto at = [&](DWORD i) {
        DWORD index = indices ? indices[i] : i;
        return layout.Decode(vertices + static_cast<size_t>(index) * layout.size);
    };
    // Vertices left over after the last whole primitive are ignored. For example, 7 vertices in a
    // triangle list draw 2 triangles and drop the last one.
    switch (type) {
    case D3DPT_POINTLIST:
        for (DWORD i = 0; i < count; ++i)
            rasterizer_.DrawPoint(at(i));
        break;
    case D3DPT_LINELIST:
        for (DWORD i = 0; i + 1 < count; i += 2)
            rasterizer_.DrawLine(at(i), at(i + 1));
        break;
    case D3DPT_LINESTRIP:
        for (DWORD i = 0; i + 1 < count; ++i)
            rasterizer_.DrawLine(at(i), at(i + 1));
        break;
    case D3DPT_TRIANGLELIST:
        for (DWORD i = 0; i + 2 < count; i += 3)
            rasterizer_.DrawTriangle(at(i), at(i + 1), at(i + 2));
        break;
    case D3DPT_TRIANGLESTRIP:
        for (DWORD i = 0; i + 2 < count; ++i) {
            // Odd triangles swap their first two vertices to keep every strip triangle wound the
            // same way for culling. Vertices 0 to 4 give (0,1,2), (2,1,3) and (2,3,4).
            if (i % 2 == 0)
                rasterizer_.DrawTriangle(at(i), at(i + 1), at(i + 2));
            else
                rasterizer_.DrawTriangle(at(i + 1), at(i), at(i + 2));
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // With 5 vertices the fan draws (0,1,2), (0,2,3) and (0,3,4); with fewer than 3 it draws
        // nothing.
        for (DWORD i = 1; i + 1 < count; ++i)
            rasterizer_.DrawTriangle(at(0), at(i), at(i + 1));
        break;
    default: break;
    }
    // Marks the target as changed once per draw, even when every primitive was clipped away.
    target_->Touch();
}

HRESULT DeviceImpl::Draw(const char* operation, D3DPRIMITIVETYPE type, DWORD format, const uint8_t* vertices,
                         DWORD vertexCount, const WORD* indices, DWORD indexCount, DWORD flags) {
    // A null vertex pointer is allowed only when the count is 0.
    if (!vertices && vertexCount > 0)
        return DDERR_INVALIDPARAMS;
    // The checks run in this order: injected failure, scene, primitive type, vertex format, then
    // target. The first failure is the one returned.
    if (HRESULT hr = Injected(operation); FAILED(hr))
        return hr;
    if (!inScene_)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (!ValidPrimitive(type))
        return D3DERR_INVALIDPRIMITIVETYPE;
    const DWORD size = VertexSize(format);
    if (size == 0)
        return D3DERR_INVALIDVERTEXTYPE;
    if (HRESULT hr = target_->CheckUsable(); FAILED(hr))
        return hr;
    DWORD used = vertexCount;
    // Finds the highest index so that every index can be checked against the vertex count. For
    // example, indices {0,5,2} with 8 vertices pass and use 6 vertices, while an index of 8 fails.
    if (indices) {
        DWORD top = 0;
        for (DWORD i = 0; i < indexCount; ++i)
            top = std::max<DWORD>(top, indices[i]);
        if (indexCount > 0 && top >= vertexCount)
            return DDERR_INVALIDPARAMS;
        // Only vertices up to the highest index are traced. An empty index array traces none.
        used = indexCount > 0 ? top + 1 : 0;
    }
    if (Tracing()) {
        TraceEvent e = Event(TraceKind::Draw, type, format, flags);
        e.vertexSize = size;
        e.vertices.assign(vertices, vertices + static_cast<size_t>(used) * size);
        if (indices)
            e.indices.assign(indices, indices + indexCount);
        AddTrace(std::move(e));
    }
    Rasterize(type, format, vertices, vertexCount, indices, indexCount);
    return D3D_OK;
}

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices, DWORD vertexCount,
                                  DWORD flags) {
    // A non-indexed draw passes no index array, so Rasterize walks the vertices in order.
    return Draw("Device::DrawPrimitive", type, vertexFormat, static_cast<const uint8_t*>(vertices), vertexCount,
                nullptr, 0, flags);
}

namespace {

// An indexed draw of no indices may come without an index array; it draws nothing, where a draw
// without one would draw every vertex in order.
const WORD* IndexArray(const WORD* indices) {
    // Gives a pointer that is not null and is never read, because the index count is 0 whenever it
    // is used.
    static const WORD kNone[1] = {0};
    return indices ? indices : kNone;
}

}  // namespace

HRESULT DeviceImpl::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, LPVOID vertices,
                                         DWORD vertexCount, WORD* indices, DWORD indexCount, DWORD flags) {
    // A null index array is accepted only when the index count is 0.
    if (!indices && indexCount > 0)
        return DDERR_INVALIDPARAMS;
    return Draw("Device::DrawIndexedPrimitive", type, vertexFormat, static_cast<const uint8_t*>(vertices),
                vertexCount, IndexArray(indices), indexCount, flags);
}

HRESULT DeviceImpl::DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer* buffer, DWORD startVertex,
                                    DWORD vertexCount, DWORD flags) {
    if (!buffer)
        return DDERR_INVALIDPARAMS;
    VertexBufferImpl* vb = VertexBufferImpl::From(buffer);
    // A locked buffer cannot be drawn from.
    if (vb->Locked())
        return D3DERR_VERTEXBUFFERLOCKED;
    // The range check is written as a subtraction so that a huge count cannot wrap around. With
    // 100 vertices, start 90 and count 20, 20 exceeds the 10 remaining and the call fails.
    if (startVertex > vb->Count() || vertexCount > vb->Count() - startVertex)
        return DDERR_INVALIDPARAMS;
    return Draw("Device::DrawPrimitiveVB", type, vb->Format(),
                vb->Data() + static_cast<size_t>(startVertex) * vb->VertexSize(), vertexCount, nullptr, 0, flags);
}

HRESULT DeviceImpl::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer* buffer, WORD* indices,
                                           DWORD indexCount, DWORD flags) {
    if (!buffer || (!indices && indexCount > 0))
        return DDERR_INVALIDPARAMS;
    VertexBufferImpl* vb = VertexBufferImpl::From(buffer);
    if (vb->Locked())
        return D3DERR_VERTEXBUFFERLOCKED;
    // The whole buffer is the vertex range here, so Draw checks every index against the buffer's
    // full vertex count.
    return Draw("Device::DrawIndexedPrimitiveVB", type, vb->Format(), vb->Data(), vb->Count(), IndexArray(indices),
                indexCount, flags);
}

}  // namespace platform::dd
