/*
 * Creates and tears down the single DirectDraw environment the renderer draws with. On first
 * creation it enumerates display drivers into a global list of entries, each with a description,
 * an optional GUID, capability flags and the 16- and 32-bit display modes its hardware device can
 * render. It then picks one, creates a DirectDraw4 interface or reuses one already held by the
 * image code, checks 3D caps, reads the display mode and identifies the card from its vendor and
 * chipset IDs. The environment pointer, render window, driver list and offscreen-mode override are
 * file-level globals, and SgSetRenderWindow must come before creation because a null window fails
 * it. Callers take a use with AcquireDDEnvironment and give it back with DropDDEnvironment. The
 * last drop restores any changed display mode and releases the interfaces, and
 * ReleaseDDEnvironment also frees the driver list.
 */
#include "engine/render/sg_dd_environment.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/text.h"
#include "engine/render/sg_d3d_render.h"
#include "engine/render/sg_dd_image.h"
#include "engine/render/sg_render_debug.h"

namespace {

// Handed to DirectDraw's cooperative level. It is copied into the environment at creation, so
// setting it later does not move an existing environment.
HWND g_window = nullptr;
// The one live environment. RenderCreate returns it instead of building a second, and shutdown
// clears it.
SgDDEnvironment* g_environment = nullptr;
// Built lazily by DriverList and deleted, entries and all, by ReleaseDDEnvironment. A null pointer
// is what makes RenderCreate enumerate again.
std::vector<SgDriverListEntry*>* g_driverList = nullptr;
// A nonzero value replaces the offscreen mode that IdentifyCard takes from the card table, for
// identified and unidentified cards alike.
uint32_t g_offscreenOverride = 0;

// Windowed cooperation, used at creation, on shutdown after a mode change and whenever a
// fullscreen switch fails.
constexpr DWORD kNormalLevel = DDSCL_NORMAL | DDSCL_MULTITHREADED;

// One card-table row: a vendor ID with an inclusive chipset-ID range, the card number and
// offscreen mode it assigns, and the flag passed as RenderDebugOut's second argument when it
// matches.
struct CardRow {
    uint32_t vendor, chipsetFrom, chipsetTo;
    const char* name;
    uint32_t card, offscreenMode;
    bool kept;
};

// Searched in order; the first row whose vendor matches and whose range holds the chipset wins.
constexpr CardRow kCards[] = {
    {0x121A, 1, 1, "3dfx Voodoo", 1, 3, false},
    {0x121A, 2, 2, "3dfx Voodoo2", 3, 3, false},
    {0x121A, 3, 3, "3dfx Voodoo Banshee", 4, 3, false},
    {0x121A, 5, 5, "3dfx Voodoo3", 5, 3, false},
    {0x1142, 0x643D, 0x643D, "3dfx Voodoo Rush (Alliance design)", 2, 3, false},
    {0x10D9, 0x8626, 0x8626, "3dfx Voodoo Rush (Macronix design)", 2, 3, false},
    {0x10DE, 0x20, 0x20, "nVidia TNT", 13, 2, false},
    {0x10DE, 0x28, 0x2F, "nVidia TNT2", 14, 2, false},
    {0x12D2, 0x18, 0x19, "nVidia RIVA 128, false", 12, 2, true},
    {0x5333, 0x8A20, 0x8A20, "S3 Savage3D", 16, 4, false},
    {0x105D, 0x493D, 0x493D, "Number9 Revolution 3D, false", 11, 0, true},
    {0x104C, 0x3D07, 0x3D07, "3DLabs PERMEDIA2", 6, 4, false},
    {0x102B, 0x51A, 0x51A, "Matrox Mystique", 9, 4, false},
    {0x102B, 0x521, 0x521, "Matrox Millenium G200", 10, 4, false},
    {0x1002, 0x4742, 0x4742, "ATI RAGE Pro", 7, 2, false},
    {0x1002, 0x5246, 0x5246, "ATI RAGE Pro", 8, 2, false},
    {0x3D, 0xD1, 0xD1, "Real3D StarFighter", 15, 4, false},
};

// Every creation failure reports through here with RenderDebugOut's second argument set.
void Fail(const char* text) { RenderDebugOut(text, true); }

// Creates the vector on first use, so every caller, including the enumeration callbacks, shares
// one list.
std::vector<SgDriverListEntry*>& DriverList() {
    if (!g_driverList)
        g_driverList = new std::vector<SgDriverListEntry*>;
    return *g_driverList;
}

// DirectDraw needs dwSize set before GetCaps fills the structure.
DDCAPS EmptyCaps() {
    DDCAPS caps{};
    caps.dwSize = sizeof(DDCAPS);
    return caps;
}

// Result of device enumeration: the hardware description of the first device that has one.
struct PickedDevice {
    bool found = false;
    D3DDEVICEDESC hardware{};
};

// Skips the null device and any device whose hardware description is absent or has no flags. The
// first other device is copied and enumeration stops.
HRESULT PickHardwareDevice(GUID* guid, char*, char*, D3DDEVICEDESC* hardware, D3DDEVICEDESC*, LPVOID context) {
    auto* picked = static_cast<PickedDevice*>(context);
    if (*guid == IID_IDirect3DNullDevice || !hardware || hardware->dwFlags == 0)
        return D3DENUMRET_OK;
    picked->found = true;
    picked->hardware = *hardware;
    return D3DENUMRET_CANCEL;
}

struct ModeContext {
    SgDriverListEntry* entry;
    DWORD renderDepths;
};

// Keeps only 16- and 32-bit modes that the picked device can render into. A 24-bit mode, or a
// 32-bit mode on a device without DDBD_32, is not listed.
HRESULT EnumModeCallback(DDSURFACEDESC2* mode, LPVOID context) {
    auto* c = static_cast<ModeContext*>(context);
    const DWORD bits = mode->ddpfPixelFormat.dwRGBBitCount;
    if ((bits == 32 && (c->renderDepths & DDBD_32)) || (bits == 16 && (c->renderDepths & DDBD_16)))
        c->entry->modes.push_back({mode->dwWidth, mode->dwHeight, bits});
    return DDENUMRET_OK;
}

// Builds an entry only for a driver with hardware caps, a Direct3D3 interface and a hardware
// Direct3D device. Each failure returns null after releasing what it took, and the caller keeps
// ownership of dd.
SgDriverListEntry* MakeDriverEntry(IDirectDraw4* dd, const GUID* guid) {
    DDCAPS hal = EmptyCaps(), hel = EmptyCaps();
    if (FAILED(dd->GetCaps(&hal, &hel)) || hal.dwCaps == 0)
        return nullptr;
    IDirect3D3* d3d = nullptr;
    if (FAILED(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void**>(&d3d))) || !d3d)
        return nullptr;
    DDDEVICEIDENTIFIER id{};
    dd->GetDeviceIdentifier(&id, 0);
    PickedDevice picked;
    d3d->EnumDevices(PickHardwareDevice, &picked);
    if (!picked.found) {
        d3d->Release();
        return nullptr;
    }
    auto* entry = new (std::nothrow) SgDriverListEntry;
    if (!entry) {
        d3d->Release();
        return nullptr;
    }
    // The description is forced to end inside its buffer before it is copied.
    id.szDescription[sizeof(id.szDescription) - 1] = '\0';
    entry->description = id.szDescription;
    entry->hasGuid = guid != nullptr;
    if (guid)
        entry->guid = *guid;
    // Only the primary driver (no GUID) can be marked as rendering in a window.
    entry->canRenderWindowed = (!guid && (hal.dwCaps2 & DDCAPS2_CANRENDERWINDOWED)) ? 1 : 0;
    // Bit 1 marks separate texture memories; bit 2 marks a 32-bit render depth.
    if (picked.hardware.dwDevCaps & D3DDEVCAPS_SEPARATETEXTUREMEMORIES)
        entry->deviceFlags |= 1;
    if (picked.hardware.dwDeviceRenderBitDepth & DDBD_32)
        entry->deviceFlags |= 2;
    ModeContext mc{entry, picked.hardware.dwDeviceRenderBitDepth};
    dd->EnumDisplayModes(0, nullptr, &mc, EnumModeCallback);
    d3d->Release();
    return entry;
}

// Creates a temporary DirectDraw object for the GUID only to describe it, and releases both
// interfaces whatever the outcome.
void AddDriver(GUID* guid) {
    IDirectDraw* first = nullptr;
    if (FAILED(DirectDrawCreate(guid, &first, nullptr)) || !first)
        return;
    IDirectDraw4* dd = nullptr;
    const HRESULT hr = first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd));
    first->Release();
    if (FAILED(hr) || !dd)
        return;
    if (SgDriverListEntry* entry = MakeDriverEntry(dd, guid))
        DriverList().push_back(entry);
    dd->Release();
}

BOOL EnumDriverCallbackEx(GUID* guid, char*, char*, LPVOID, HMONITOR) {
    AddDriver(guid);
    return DDENUMRET_OK;
}

BOOL EnumDriverCallback(GUID* guid, char*, char*, LPVOID) {
    AddDriver(guid);
    return DDENUMRET_OK;
}

// GetModuleHandleA only finds DDRAW.DLL if it is already loaded in the process; otherwise no
// drivers are listed. The extended enumerator, when exported, also reports attached and detached
// secondary devices and non-display devices; without it the basic enumerator is used.
void EnumerateDrivers() {
    HMODULE module = GetModuleHandleA("DDRAW.DLL");
    if (!module)
        return;
    using EnumerateEx = HRESULT (*)(LPDDENUMCALLBACKEXA, LPVOID, DWORD);
    if (FARPROC f = GetProcAddress(module, "DirectDrawEnumerateExA")) {
        reinterpret_cast<EnumerateEx>(f)(EnumDriverCallbackEx, &DriverList(),
                                         DDENUM_ATTACHEDSECONDARYDEVICES | DDENUM_DETACHEDSECONDARYDEVICES |
                                             DDENUM_NONDISPLAYDEVICES);
        return;
    }
    DirectDrawEnumerateA(EnumDriverCallback, &DriverList());
}

// Undoes a fullscreen switch first, restoring the display mode and windowed cooperation while the
// DirectDraw object still exists. Failures are reported, but the release goes on.
void RenderShutdown(SgDDEnvironment* env) {
    RenderDebugOut("Scenegrove Render Shutdown: Releasing DirectDraw encapsulation object", false);
    if (env->directDraw) {
        if (env->displayModeChanged) {
            if (FAILED(env->directDraw->RestoreDisplayMode()))
                Fail("Render shutdown failed: Restore Display Mode failed");
            if (FAILED(env->directDraw->SetCooperativeLevel(env->window, kNormalLevel)))
                Fail("Render shutdown failed: Set Cooperative Level failed");
            env->displayModeChanged = 0;
        }
    }
    // The chosen entry is a copy owned by the environment, not an element of the driver list.
    delete env->chosen;
    env->chosen = nullptr;
    env->SetPrimaryImage(nullptr);
    if (env->primarySurface) {
        env->primarySurface->Release();
        env->primarySurface = nullptr;
    }
    if (env->directDraw) {
        env->directDraw->Release();
        env->directDraw = nullptr;
    }
    if (g_environment == env)
        g_environment = nullptr;
}

// Shuts down and frees a partly built environment on a creation failure, clearing the global so
// the next call starts afresh.
SgDDEnvironment* Destroy(SgDDEnvironment* env) {
    RenderShutdown(env);
    delete env;
    g_environment = nullptr;
    return nullptr;
}

}  // namespace

// Needs an exact match of width, height and bit depth among the enumerated modes.
bool SgDriverListEntry::HasMode(uint32_t width, uint32_t height, uint32_t bits) const {
    for (const Mode& m : modes)
        if (m.width == width && m.height == height && m.bitsPerPixel == bits)
            return true;
    return false;
}

// Takes the new reference before dropping the old one; passing the same image does nothing.
void SgDDEnvironment::SetPrimaryImage(SgDDImage* image) {
    if (image == primaryImage)
        return;
    if (image)
        image->IncRef();
    SgDDImage* old = primaryImage;
    primaryImage = image;
    if (old)
        old->DecRef();
}

void SgSetRenderWindow(HWND window) { g_window = window; }
HWND SgRenderWindow() { return g_window; }
SgDDEnvironment* SgCurrentDDEnvironment() { return g_environment; }
const std::vector<SgDriverListEntry*>& SgDriverList() { return DriverList(); }
void SetRecommendedOffscreenMode(uint32_t mode) { g_offscreenOverride = mode; }
uint32_t RecommendedOffscreenModeOverride() { return g_offscreenOverride; }

// usePrimary is false only for mode 1 with flag 0x2 set and 0x40 clear. For example, flags 0x2
// pick a driver with a GUID, while flags 0x42 pick the primary one. Flag 0x2 also asks for
// hardware 3D.
SgDDEnvironment* AcquireDDEnvironment(const SgRenderCreateParams& params) {
    SgDDEnvironment* env = g_environment;
    if (!env) {
        const bool hardwareWanted = (params.flags & 2) != 0;
        const bool usePrimary = !(params.mode == 1 && hardwareWanted && !(params.flags & 0x40));
        env = RenderCreate(usePrimary, hardwareWanted);
        if (!env)
            return nullptr;
    }
    // Each call adds one use, to be given back with DropDDEnvironment.
    ++env->useCount;
    return env;
}

// Builds the environment once. The global is set at once so that Destroy can clear it, and every
// failure after allocation frees the environment, reports and returns null.
SgDDEnvironment* RenderCreate(bool usePrimary, bool wantHardware) {
    if (g_environment)
        return g_environment;
    auto* env = new (std::nothrow) SgDDEnvironment;
    if (!env) {
        Fail("Render create failed: Insufficient memory");
        return nullptr;
    }
    g_environment = env;
    env->caps = EmptyCaps();
    env->window = g_window;
    if (!env->window) {
        Destroy(env);
        Fail("Render create failed: Global window is NULL");
        return nullptr;
    }
    // Drivers are enumerated on the first creation, or again after ReleaseDDEnvironment has freed
    // the list.
    if (!g_driverList) {
        DriverList();
        EnumerateDrivers();
    }

    IDirectDraw4* existing = nullptr;
    // An interface already held by the image code is shared with an extra reference, and the entry
    // is built from it rather than picked from the list.
    if (SgDDImage::GetDirectDraw(&existing)) {
        env->directDraw = existing;
        existing->AddRef();
        CopyText(env->driverDescription, "Existing Driver (Previous Renderer)");
        env->chosen = MakeDriverEntry(existing, nullptr);
    } else {
        if (env->primarySurface) {
            env->primarySurface->Release();
            env->primarySurface = nullptr;
        }
        env->SetPrimaryImage(nullptr);
        const SgDriverListEntry* pick = nullptr;
        // The first entry is the fallback. A primary request takes the first entry without a GUID,
        // any other the first entry with one. An empty list leaves no choice, and DirectDrawCreate
        // then gets a null GUID.
        for (const SgDriverListEntry* e : DriverList()) {
            if (!pick)
                pick = e;
            if (usePrimary ? !e->hasGuid : e->hasGuid) {
                pick = e;
                break;
            }
        }
        if (pick) {
            env->chosen = new (std::nothrow) SgDriverListEntry(*pick);
            CopyText(env->driverDescription, pick->description);
        }
        GUID guid = env->chosen ? env->chosen->guid : GUID{};
        IDirectDraw* first = nullptr;
        if (FAILED(DirectDrawCreate(env->chosen && env->chosen->hasGuid ? &guid : nullptr, &first, nullptr)) ||
            !first) {
            Destroy(env);
            Fail("Render create failed: DirectDrawCreate for HEL failed");
            return nullptr;
        }
        IDirectDraw4* dd = nullptr;
        if (FAILED(first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&dd))) || !dd) {
            first->Release();
            Destroy(env);
            Fail("Render create failed: DirectDraw4 Query failed");
            return nullptr;
        }
        first->Release();
        env->directDraw = dd;
        // The new interface is also handed to the image code, so a later creation can reuse it.
        SgDDImage::SetDirectDraw(dd);
        if (FAILED(dd->SetCooperativeLevel(env->window, kNormalLevel))) {
            Destroy(env);
            Fail("Render create failed: Set Cooperative Level failed");
            return nullptr;
        }
        // Without a listed choice, the entry and description come from the created interface
        // itself. The entry stays null if that driver has no hardware 3D device.
        if (!env->chosen) {
            env->chosen = MakeDriverEntry(dd, nullptr);
            DDDEVICEIDENTIFIER id{};
            if (SUCCEEDED(dd->GetDeviceIdentifier(&id, 0))) {
                id.szDescription[sizeof(id.szDescription) - 1] = '\0';
                CopyText(env->driverDescription, id.szDescription);
            }
        }
    }

    DDCAPS hal = EmptyCaps(), hel = EmptyCaps();
    if (FAILED(env->directDraw->GetCaps(&hal, &hel))) {
        Destroy(env);
        Fail("Render create failed: Direct Draw Caps query failed");
        return nullptr;
    }
    // Hardware caps are used only when asked for and when the HAL reports 3D. Otherwise the
    // software (HEL) caps are used, and they must report 3D or creation fails.
    if (wantHardware && (hal.dwCaps & DDCAPS_3D)) {
        env->hardware = 1;
        env->caps = hal;
    } else {
        if (wantHardware) {
            RenderDebugOut("Hardware DirectDraw has no 3D capabilities\n", false);
            RenderDebugOut("Using DirectDraw software\n", false);
        }
        env->hardware = 0;
        env->caps = hel;
        if (!(hel.dwCaps & DDCAPS_3D)) {
            Destroy(env);
            Fail("Render create failed: Software DirectDraw has no 3D capabilities");
            return nullptr;
        }
    }
    DDSURFACEDESC2 mode{};
    // The display depth is taken from this mode until SetFullscreenMode changes it.
    mode.dwSize = kDDSurfaceDesc2Size32;
    if (FAILED(env->directDraw->GetDisplayMode(&mode))) {
        Destroy(env);
        Fail("Render create failed: Get Display Mode failed");
        return nullptr;
    }
    IdentifyCard(env);
    env->displayDepth = mode.ddpfPixelFormat.dwRGBBitCount;
    env->bltFx = DDBLTFX{};
    env->bltFx.dwSize = kDDBltFxSize32;
    env->bltFx.dwDDFX = DDBLTFX_NOTEARING;
    env->useCount = 1;
    return env;
}

// Enters exclusive fullscreen and sets the mode. A mode missing from the chosen entry's list is
// refused without trying it; with no chosen entry, any mode is tried. On refusal or failure,
// windowed cooperation is retaken and E_FAIL is returned, or that call's own error if it fails
// too.
HRESULT SetFullscreenMode(SgDDEnvironment* env, uint32_t width, uint32_t height, uint32_t bits) {
    IDirectDraw4* dd = env->directDraw;
    HRESULT hr = dd->SetCooperativeLevel(
        env->window, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_MULTITHREADED);
    if (FAILED(hr)) {
        Fail("Render create failed: Set Cooperative Level failed");
        return hr;
    }
    if (env->chosen && !env->chosen->HasMode(width, height, bits)) {
        Fail("Render create failed: desired fullscreen display mode not supported");
    } else if (FAILED(dd->SetDisplayMode(width, height, bits, 0, 0))) {
        Fail("Render create failed: Set Display Mode failed");
    } else {
        env->displayDepth = bits;
        env->displayModeChanged = 1;
        return DD_OK;
    }
    hr = dd->SetCooperativeLevel(env->window, kNormalLevel);
    return FAILED(hr) ? hr : E_FAIL;
}

// Adds a reference to the new surface before releasing the old. The image is set even when the
// surface is unchanged.
void SetPrimarySurface(SgDDEnvironment* env, IDirectDrawSurface4* surface, SgDDImage* image) {
    if (surface != env->primarySurface) {
        if (surface)
            surface->AddRef();
        if (env->primarySurface)
            env->primarySurface->Release();
        env->primarySurface = surface;
    }
    env->SetPrimaryImage(image);
}

// A cardNumber of 0 means the card was not identified. When the identifier cannot be read, the
// vendor and chipset IDs keep their previous values and the printed description is empty.
void IdentifyCard(SgDDEnvironment* env) {
    SgCardInfo& card = env->card;
    card.cardNumber = 0;
    DDDEVICEIDENTIFIER id{};
    if (env->directDraw && SUCCEEDED(env->directDraw->GetDeviceIdentifier(&id, 0))) {
        card.vendorId = id.dwVendorId;
        card.chipsetId = id.dwDeviceId;
    }
    id.szDescription[sizeof(id.szDescription) - 1] = '\0';
    for (const CardRow& row : kCards) {
        if (row.vendor != card.vendorId || card.chipsetId < row.chipsetFrom || card.chipsetId > row.chipsetTo)
            continue;
        char text[160];
        std::snprintf(text, sizeof(text), "Render create message: 3D hardware is %s", row.name);
        RenderDebugOut(text, row.kept);
        card.cardNumber = row.card;
        card.offscreenMode = row.offscreenMode;
        break;
    }
    if (g_offscreenOverride != 0)
        card.offscreenMode = g_offscreenOverride;
    if (card.cardNumber == 0) {
        RenderDebugOut("Render create message: 3D Hardware card could not     be identified by Vendor/Chipset ID",
                       false);
        char text[700];
        std::snprintf(text, sizeof(text),
                      "Render create message: Card information:\n\t\tCard name: %s\n\t\tVendor:0x%08x\n\t\tChipset:0x%08x",
                      id.szDescription, card.vendorId, card.chipsetId);
        RenderDebugOut(text, false);
    }
}

// A null environment, or one with no uses, is ignored. The last use shuts the environment down and
// deletes it.
void DropDDEnvironment(SgDDEnvironment* env) {
    if (!env || env->useCount == 0)
        return;
    if (--env->useCount == 0) {
        RenderShutdown(env);
        delete env;
    }
}

// Drops one use of the current environment and clears the global even if uses remain. It also
// frees every driver entry, so the next creation enumerates again.
void ReleaseDDEnvironment() {
    if (g_environment)
        DropDDEnvironment(g_environment);
    g_environment = nullptr;
    if (g_driverList) {
        for (SgDriverListEntry* e : *g_driverList)
            delete e;
        delete g_driverList;
        g_driverList = nullptr;
    }
}
