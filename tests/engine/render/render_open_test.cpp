// Opening a renderer: the shared DirectDraw environment, the card table, the device attempts and
// their fallbacks, buffer sets, parameter checks and palette files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/render/sg_dd_environment.h"
#include "engine/render/sg_dd_image.h"
#include "engine/render/sg_render_debug.h"
#include "tests/support/render/render_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::dd::CapsProfile;
using platform::dd::GetCapsProfile;
using platform::dd::SetCapsProfile;

// The expected create-message lines; kFailedHw also contains "Attempt", so Attempts() keeps it
// alongside the attempting lines.
constexpr const char* kAttemptHw = "Render create message: Attempting to open HW device";
constexpr const char* kFailedHw = "Render create message: Attempt to open HW device failed";
constexpr const char* kAttemptMmx = "Render create message: Attempting to open MMX device";
constexpr const char* kAttemptRgb = "Render create message: Attempting to open RGB device";
constexpr const char* kSucceeded = "Render create message: Device open succeeded";

// Fixture for opening renderers: Profile edits the fake DirectDraw capability profile before an
// open, and Attempts reduces the recorded messages to the device-open sequence so a test can
// compare the order of attempts.
class RenderOpenTest : public RenderTest {
protected:
    // Reads the active profile, lets the caller change a copy and writes it back, so edits stack
    // on the fixture's profile and must run before Open to affect that open.
    void Profile(const std::function<void(CapsProfile&)>& edit) {
        CapsProfile p = GetCapsProfile();
        edit(p);
        SetCapsProfile(p);
    }
    // The attempt messages in the order they were written.
    std::vector<std::string> Attempts() const {
        // Keeps any line containing "Attempt" (attempting and failed lines alike) plus the exact
        // success line, in the order written; every other message is dropped.
        std::vector<std::string> out;
        for (const std::string& m : messages)
            if (m.find("Attempt") != std::string::npos || m == kSucceeded)
                out.push_back(m);
        return out;
    }
};

// One open under a profile: softwareOnly swaps in the software-only capability profile, mode 0 is
// windowed and 1 full screen, device is the expected device name and flipping whether the buffer
// set must be a flipping chain.
struct OpenCase {
    const char* name;
    bool softwareOnly;
    uint32_t mode;
    const char* device;
    bool flipping;
};

class RenderOpenProfileTest : public RenderOpenTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(RenderOpenProfileTest, OpensTheDeviceTheProfileOffers) {
    const OpenCase& c = GetParam();
    // Hardware cases keep the fixture's default profile untouched.
    if (c.softwareOnly)
        SetCapsProfile(platform::dd::SoftwareOnlyCapsProfile());
    // Every case asks for the same parameters, so the 800 by 600 target below must hold whichever
    // device opens.
    SgRef<SgD3DRender> r = Open(Params(c.mode, 11));
    ASSERT_TRUE(r) << RenderLastFailure();
    EXPECT_EQ(SgD3DRender::Current(), r.Get());
    EXPECT_EQ(std::string(r->GetDeviceName()), std::string(c.device));
    EXPECT_EQ(r->GetTargetWidth(), 800u);
    EXPECT_EQ(r->GetTargetHeight(), 600u);
    // Across the four cases full screen is the only one with a flipping chain, and the windowed
    // flag is set exactly when mode is 0.
    SgRenderBuffers* b = r->Driver()->buffers;
    EXPECT_EQ((b->flags & SgRenderBuffers::kFlipping) != 0, c.flipping);
    EXPECT_EQ((b->flags & SgRenderBuffers::kWindowed) != 0, c.mode == 0);
    EXPECT_TRUE(b->zbuffer);
    // Kind 1 is the set's back image and kind 2 wraps the front surface, so both are compared
    // against the buffer set the driver holds.
    EXPECT_EQ(r->GetBufferByKind(1), b->backImage.Get());
    ASSERT_TRUE(r->GetBufferByKind(2));
    EXPECT_EQ(static_cast<SgDDBufferImage*>(r->GetBufferByKind(2))->Surface(), b->front);
    // The information flags: always bit 2; hardware bit 3 only for the hardware device.
    EXPECT_TRUE(r->GetDriverInfo() & 4);
    EXPECT_EQ((r->GetDriverInfo() & 8) != 0, !c.softwareOnly);
    EXPECT_TRUE(Said(kSucceeded));
    // The vertex buffers are write-only, in system memory for a software device only.
    IDirect3DVertexBuffer* buffer = r->Driver()->batch.CurrentBuffer();
    ASSERT_TRUE(buffer);
    D3DVERTEXBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(buffer->GetVertexBufferDesc(&desc), D3D_OK);
    // Only the system-memory bit differs between the software and hardware cases; the vertex
    // format is the same in all four.
    EXPECT_EQ(desc.dwCaps, D3DVBCAPS_WRITEONLY | (c.softwareOnly ? D3DVBCAPS_SYSTEMMEMORY : 0u));
    EXPECT_EQ(desc.dwFVF, 0x1C4u);
}

// The case name becomes the test name, e.g. Profiles/RenderOpenProfileTest.SoftwareFullScreen.
INSTANTIATE_TEST_SUITE_P(Profiles, RenderOpenProfileTest,
                         testing::Values(OpenCase{"HardwareWindowed", false, 0, "Quorrin Display: HW: DrawPrimitive", false},
                                         OpenCase{"HardwareFullScreen", false, 1, "Quorrin Display: HW: DrawPrimitive", true},
                                         OpenCase{"SoftwareWindowed", true, 0, "Quorrin Display: MMX SW: DrawPrimitive", false},
                                         OpenCase{"SoftwareFullScreen", true, 1, "Quorrin Display: MMX SW: DrawPrimitive", true}),
                         [](const testing::TestParamInfo<OpenCase>& i) { return std::string(i.param.name); });

// With no hardware 3D the HW attempt is skipped entirely: the sequence starts at MMX, and the two
// messages below record why.
TEST_F(RenderOpenTest, WithoutHardware3DTheMmxDeviceIsTriedFirst) {
    SetCapsProfile(platform::dd::SoftwareOnlyCapsProfile());
    ASSERT_TRUE(Open(Params(0, 11)));
    EXPECT_EQ(Attempts(), (std::vector<std::string>{kAttemptMmx, kSucceeded}));
    EXPECT_TRUE(Said("Hardware DirectDraw has no 3D capabilities\n"));
    EXPECT_TRUE(Said("Using DirectDraw software\n"));
}

TEST_F(RenderOpenTest, AHardwareDeviceThatCannotBeCreatedLeadsToTheMmxDevice) {
    // Only the HAL device fails at creation, so the HW attempt writes its failed line and the MMX
    // device is tried next.
    Profile([](CapsProfile& p) { p.failingDevices = {IID_IDirect3DHALDevice}; });
    SgRef<SgD3DRender> r = Open(Params(1, 11));
    ASSERT_TRUE(r) << RenderLastFailure();
    // Four lines in order: HW attempted, HW failed, MMX attempted, success.
    EXPECT_EQ(Attempts(), (std::vector<std::string>{kAttemptHw, kFailedHw, kAttemptMmx, kSucceeded}));
    EXPECT_STREQ(r->GetDeviceName(), "Quorrin Display: MMX SW: DrawPrimitive");
    // The software device draws into the flipping chain's back buffer, which the failed attempt
    // made again.
    EXPECT_TRUE(r->Driver()->buffers->flags & SgRenderBuffers::kFlipping);
}

// Removing perspective-correct textures from the HAL device alone makes it fail the caps check
// rather than fail to create.
TEST_F(RenderOpenTest, AHardwareDeviceFailingTheCapsCheckSkipsTheMmxDevice) {
    Profile([](CapsProfile& p) {
        p.editDevice = [](const GUID& device, D3DDEVICEDESC& d) {
            if (device == IID_IDirect3DHALDevice)
                d.dpcTriCaps.dwTextureCaps &= ~D3DPTEXTURECAPS_PERSPECTIVE;
        };
    });
    SgRef<SgD3DRender> r = Open(Params(0, 11));
    ASSERT_TRUE(r);
    // After a caps-check failure the sequence goes from HW straight to RGB, with no failed line
    // and no MMX attempt.
    EXPECT_EQ(Attempts(), (std::vector<std::string>{kAttemptHw, kAttemptRgb, kSucceeded}));
    EXPECT_STREQ(r->GetDeviceName(), "Quorrin Display: RGB SW: DrawPrimitive");
    // An RGB device opened, yet the last failure still holds the caps reason, so a successful open
    // does not clear it.
    EXPECT_STREQ(RenderLastFailure(), "Render create failed: Device does not support perspective-correct textures");
}

TEST_F(RenderOpenTest, NoDeviceLeavesNoRendererAndSaysSo) {
    Profile([](CapsProfile& p) {
        // All three device GUIDs fail to create.
        p.failingDevices = {IID_IDirect3DHALDevice, IID_IDirect3DMMXDevice, IID_IDirect3DRGBDevice};
    });
    EXPECT_FALSE(Open(Params(0, 11)));
    EXPECT_EQ(SgD3DRender::Current(), nullptr);
    EXPECT_STREQ(RenderLastFailure(), "Render create failed: no 3D device could be created");
    // Six counted lines, all containing "Attempt", since no open succeeds and the success line
    // never appears.
    EXPECT_EQ(Attempts().size(), 6u);
}

// A refused open: profile may be null to keep the default, params edits a full-screen base
// parameter set, failure is the exact last-failure text.
struct FailCase {
    const char* name;
    std::function<void(CapsProfile&)> profile;
    std::function<void(SgRenderCreateParams&)> params;
    const char* failure;
};

class RenderOpenFailureTest : public RenderOpenTest, public testing::WithParamInterface<FailCase> {};

TEST_P(RenderOpenFailureTest, FailsWithItsMessage) {
    const FailCase& c = GetParam();
    // Only some cases change the profile; params is called for every case, so each case must
    // supply it.
    if (c.profile)
        Profile(c.profile);
    // The base is a full-screen open; each case edits it into one refused combination.
    SgRenderCreateParams p = Params(1, 11);
    c.params(p);
    EXPECT_FALSE(Open(p));
    EXPECT_EQ(SgD3DRender::Current(), nullptr);
    EXPECT_STREQ(RenderLastFailure(), c.failure);
}

// A non-null image pointer placed in frontImage alongside a width and height; the open must refuse
// that combination at the parameter check.
SgDDBufferImage* const kSomeImage = reinterpret_cast<SgDDBufferImage*>(16);

INSTANTIATE_TEST_SUITE_P(
    Failures, RenderOpenFailureTest,
    testing::Values(
        FailCase{"TwentyFourBitDesktop", [](CapsProfile& p) { p.desktop.bitsPerPixel = 24; },
                 [](SgRenderCreateParams& p) { p = SgRenderCreateParams{p.window, nullptr, 11, 0, 0, 0}; },
                 "Render create failed: Windowed mode must be 8, 16 or 32 bits"},
        FailCase{"MissingMode", nullptr, [](SgRenderCreateParams& p) { p.height = 400; },
                 "Render create failed: desired fullscreen display mode not supported"},
        FailCase{"FullScreenWithSizeAndImage", nullptr, [](SgRenderCreateParams& p) { p.frontImage = kSomeImage; },
                 "Render create failed: invalid parameter set for Fullscreen renderer"},
        FailCase{"FullScreenWithoutSize", nullptr, [](SgRenderCreateParams& p) { p.width = 0; },
                 "Render create failed: invalid parameter set for Fullscreen renderer"},
        FailCase{"WindowedWithoutWindow", nullptr,
                 [](SgRenderCreateParams& p) {
                     // Switching to windowed while clearing the window gives the windowed
                     // parameter-check failure.
                     p.mode = 0;
                     p.window = nullptr;
                 },
                 "Render create failed: invalid parameter set for Windowed renderer"},
        FailCase{"ModeOutsideZeroToTwo", nullptr, [](SgRenderCreateParams& p) { p.mode = 3; },
                 "Render create failed: invalid renderer mode"},
        FailCase{"OffscreenFirst", nullptr, [](SgRenderCreateParams& p) { p.mode = 2; },
                 "Offscreen render create failed: Must create onscreen renderer first"}),
    [](const testing::TestParamInfo<FailCase>& i) { return std::string(i.param.name); });

// A full-screen open refused for its display mode (height 400) must not leave the exclusive level
// behind; the windowed open that follows on the same DirectDraw object proves the level was
// returned to normal.
TEST_F(RenderOpenTest, AMissingModeLeavesTheCooperativeLevelNormal) {
    SgRenderCreateParams p = Params(1, 11);
    p.height = 400;
    ASSERT_FALSE(Open(p));
    // Normal level: a windowed renderer opens on the same DirectDraw object.
    EXPECT_TRUE(Open(Params(0, 11)));
}

TEST_F(RenderOpenTest, ASecondRendererSharesTheEnvironmentAndIsNotCurrent) {
    // Two windowed opens in a row; the second must join the first's environment rather than build
    // another.
    SgRef<SgD3DRender> first = Open(Params(0, 11));
    ASSERT_TRUE(first);
    SgDDEnvironment* env = SgCurrentDDEnvironment();
    SgRef<SgD3DRender> second = Open(Params(0, 11));
    ASSERT_TRUE(second);
    // The first renderer stays current after the second opens.
    EXPECT_EQ(SgD3DRender::Current(), first.Get());
    EXPECT_EQ(SgCurrentDDEnvironment(), env);
    EXPECT_EQ(second->Driver()->buffers->environment, env);
    // After two opens the environment reports three uses.
    EXPECT_EQ(env->useCount, 3u);
    // Serial numbers grow with each open.
    EXPECT_GT(second->Serial(), first->Serial());
    EXPECT_STREQ(env->driverDescription, "Quorrin Display");
}

TEST_F(RenderOpenTest, UsePrimaryChoosesTheDriverWithoutGuidAndFullScreenHardwareTheOther) {
    // Adds a second driver copied from the first but given a GUID and its own description.
    Profile([](CapsProfile& p) {
        platform::dd::DriverProfile second = p.drivers[0];
        second.hasGuid = true;
        second.guid = GUID{0x1234, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
        second.description = "Second Card";
        p.drivers.push_back(second);
    });
    const std::vector<SgDriverListEntry*>* list = nullptr;
    {
        // A full-screen open with hardware selects the second card, so the environment carries its
        // description.
        ASSERT_TRUE(Open(Params(1, 11)));
        list = &SgDriverList();
        // The list holds the primary entry without a GUID first, which is the only one marked able
        // to render windowed.
        ASSERT_EQ(list->size(), 2u);
        EXPECT_FALSE((*list)[0]->hasGuid);
        EXPECT_TRUE((*list)[0]->canRenderWindowed);
        EXPECT_FALSE((*list)[1]->canRenderWindowed);
        EXPECT_TRUE((*list)[0]->HasMode(800, 600, 16));
        EXPECT_STREQ(SgCurrentDDEnvironment()->driverDescription, "Second Card");
    }
}

// A vendor and chipset pair, the card number and recommended offscreen layout it should map to,
// the identifying line written, and whether that line becomes the last failure.
struct CardCase {
    uint32_t vendor, chipset;
    uint32_t card, offscreenMode;
    const char* line;  // the message written, or null for the unidentified pair
    bool kept;
};

class RenderCardTest : public RenderOpenTest, public testing::WithParamInterface<CardCase> {};

TEST_P(RenderCardTest, IdentifiesTheCardByVendorAndChipset) {
    const CardCase& c = GetParam();
    // Sets the first driver's IDs and a fixed description, which appears in the unidentified-card
    // message.
    Profile([&](CapsProfile& p) {
        p.drivers[0].vendorId = c.vendor;
        p.drivers[0].deviceId = c.chipset;
        p.drivers[0].description = "Board";
    });
    // Writes "before" as the last failure so the final check can tell whether the card line
    // replaced it.
    RenderDebugOut("before", true);
    ASSERT_TRUE(Open(Params(0, 11)));
    const SgCardInfo& card = SgCurrentDDEnvironment()->card;
    EXPECT_EQ(card.vendorId, c.vendor);
    EXPECT_EQ(card.chipsetId, c.chipset);
    EXPECT_EQ(card.cardNumber, c.card);
    EXPECT_EQ(card.offscreenMode, c.offscreenMode);
    if (c.line) {
        EXPECT_TRUE(Said(std::string("Render create message: 3D hardware is ") + c.line));
        EXPECT_FALSE(Said("Render create message: 3D Hardware card could not     be identified by Vendor/Chipset ID"));
    } else {
        EXPECT_TRUE(Said("Render create message: 3D Hardware card could not     be identified by Vendor/Chipset ID"));
        char info[200];
        // Formats both IDs as eight lower-case hex digits, e.g. vendor 0x121A and chipset 4 give
        // "Vendor:0x0000121a" and "Chipset:0x00000004".
        std::snprintf(info, sizeof(info),
                      "Render create message: Card information:\n\t\tCard name: Board\n\t\tVendor:0x%08x\n\t\tChipset:0x%08x",
                      c.vendor, c.chipset);
        EXPECT_TRUE(Said(info));
    }
    // Only kept cases leave the identifying line as the last failure; every other case,
    // unidentified ones included, must still show "before".
    const std::string kept = c.kept ? std::string("Render create message: 3D hardware is ") + c.line : "before";
    EXPECT_EQ(std::string(RenderLastFailure()), kept);
}

// Unidentified pairs (null line) get card number 0 and offscreen layout 0; the fourth column is
// the layout later offscreen opens use.
INSTANTIATE_TEST_SUITE_P(Cards, RenderCardTest,
                         testing::Values(CardCase{0x121A, 1, 1, 3, "3dfx Voodoo", false},
                                         CardCase{0x121A, 2, 3, 3, "3dfx Voodoo2", false},
                                         CardCase{0x121A, 3, 4, 3, "3dfx Voodoo Banshee", false},
                                         CardCase{0x121A, 4, 0, 0, nullptr, false},
                                         CardCase{0x121A, 5, 5, 3, "3dfx Voodoo3", false},
                                         CardCase{0x1142, 0x643D, 2, 3, "3dfx Voodoo Rush (Alliance design)", false},
                                         CardCase{0x10D9, 0x8626, 2, 3, "3dfx Voodoo Rush (Macronix design)", false},
                                         CardCase{0x10DE, 0x20, 13, 2, "nVidia TNT", false},
                                         CardCase{0x10DE, 0x28, 14, 2, "nVidia TNT2", false},
                                         CardCase{0x10DE, 0x2C, 14, 2, "nVidia TNT2", false},
                                         CardCase{0x10DE, 0x2F, 14, 2, "nVidia TNT2", false},
                                         CardCase{0x10DE, 0x30, 0, 0, nullptr, false},
                                         CardCase{0x12D2, 0x18, 12, 2, "nVidia RIVA 128, false", true},
                                         CardCase{0x12D2, 0x19, 12, 2, "nVidia RIVA 128, false", true},
                                         CardCase{0x12D2, 0x1A, 0, 0, nullptr, false},
                                         CardCase{0x5333, 0x8A20, 16, 4, "S3 Savage3D", false},
                                         CardCase{0x105D, 0x493D, 11, 0, "Number9 Revolution 3D, false", true},
                                         CardCase{0x104C, 0x3D07, 6, 4, "3DLabs PERMEDIA2", false},
                                         CardCase{0x102B, 0x51A, 9, 4, "Matrox Mystique", false},
                                         CardCase{0x102B, 0x521, 10, 4, "Matrox Millenium G200", false},
                                         CardCase{0x1002, 0x4742, 7, 2, "ATI RAGE Pro", false},
                                         CardCase{0x1002, 0x5246, 8, 2, "ATI RAGE Pro", false},
                                         CardCase{0x3D, 0xD1, 15, 4, "Real3D StarFighter", false}));

TEST_F(RenderOpenTest, TheOverrideReplacesTheRecommendedOffscreenMode) {
    // This pair maps to card 13 with recommended layout 2 in the card table.
    Profile([](CapsProfile& p) {
        p.drivers[0].vendorId = 0x10DE;
        p.drivers[0].deviceId = 0x20;
    });
    // Set before the open, the override replaces the table's layout when the card is identified.
    SetRecommendedOffscreenMode(4);
    ASSERT_TRUE(Open(Params(0, 11)));
    EXPECT_EQ(SgCurrentDDEnvironment()->card.offscreenMode, 4u);
    // The card number still comes from the table: 13, while the layout becomes 4 instead of 2.
    EXPECT_EQ(SgCurrentDDEnvironment()->card.cardNumber, 13u);
}

// ---- Offscreen renderers ----

struct OffscreenCase {
    // The layout to recommend, whether the offscreen open should succeed, and the buffer-set flags
    // expected under the 0x1E mask.
    uint32_t layout;
    bool opens;
    uint32_t flags;
};

class RenderOffscreenTest : public RenderOpenTest, public testing::WithParamInterface<OffscreenCase> {};

TEST_P(RenderOffscreenTest, BuildsTheRecommendedLayout) {
    const OffscreenCase& c = GetParam();
    SgRef<SgD3DRender> onscreen = Open(Params(0, 11));
    ASSERT_TRUE(onscreen);
    SgRenderBuffers* onscreenBuffers = onscreen->Driver()->buffers;
    // The override is set after the onscreen open and before the offscreen one, so only the
    // offscreen open reads it.
    SetRecommendedOffscreenMode(c.layout);
    // Mode 2 is offscreen, here 128 by 64.
    SgRenderCreateParams p = Params(2, 11);
    p.width = 128;
    p.height = 64;
    SgRef<SgD3DRender> off = Open(p);
    ASSERT_EQ(static_cast<bool>(off), c.opens) << RenderLastFailure();
    // The onscreen renderer's buffers stay the current set.
    EXPECT_EQ(SgCurrentDDEnvironment()->currentBuffers, onscreenBuffers);
    if (!off)
        return;
    SgRenderBuffers* b = off->Driver()->buffers;
    // Only the bits in 0x1E are compared, so other flag bits do not affect the case.
    EXPECT_EQ(b->flags & 0x1E, c.flags);
    EXPECT_EQ(SgD3DRender::Current(), onscreen.Get());
    // Layouts 2 and 3 draw into the onscreen set's back surface; only layout 3 adds an
    // intermediate surface.
    if (c.layout == 2 || c.layout == 3) {
        EXPECT_EQ(b->back, onscreenBuffers->back);  // shares the onscreen back surface
    EXPECT_EQ(b->intermediate != nullptr, c.layout == 3);
    }
    // Offscreen renderers are never presented through a flip of their own here.
    EXPECT_EQ(off->PresentFrame(), 0);
}

// Layout 1 gets its own flipping chain, 2 and 3 share the onscreen back, and 4 is marked never
// presented.
INSTANTIATE_TEST_SUITE_P(Layouts, RenderOffscreenTest,
                         testing::Values(OffscreenCase{1, true, SgRenderBuffers::kFlipping | SgRenderBuffers::kOffscreen},
                                         OffscreenCase{2, true, SgRenderBuffers::kOffscreen},
                                         OffscreenCase{3, true, SgRenderBuffers::kOffscreen},
                                         OffscreenCase{4, true,
                                                       SgRenderBuffers::kOffscreen | SgRenderBuffers::kNeverPresented}));

TEST_F(RenderOpenTest, AnOffscreenRendererNeedsAnOnscreenOneAndALayout) {
    SgRenderCreateParams p = Params(2, 11);
    p.width = 64;
    p.height = 64;
    // No onscreen renderer exists yet, so the first offscreen open fails before any layout is
    // looked at.
    EXPECT_FALSE(Open(p));
    EXPECT_TRUE(Said("Offscreen render create failed: Must create onscreen renderer first"));
    ASSERT_TRUE(Open(Params(0, 11)));
    // Cleared so Said only sees lines from the second offscreen attempt.
    messages.clear();
    EXPECT_FALSE(Open(p));  // an unidentified card recommends no layout
    EXPECT_STREQ(RenderLastFailure(), "Offscreen Render create failed: device cannot support offscreen renderers");
    EXPECT_TRUE(Said("Offscreen Render create failed: HW device was unidentified - try overriding "
                     "SetRecommendedOffscreenMode: "));
}

// ---- Full screen over the game's own surfaces ----

// The game may open its own exclusive DirectDraw object and hand the renderer a front and a back
// surface as images: the renderer shares that DirectDraw object, takes the front surface as the
// environment's primary and sizes itself from the back surface. When the two are one flipping
// chain a presented frame is flipped to the front; a separate back surface is copied there (with
// no window there is nowhere else to place it).
class RenderSuppliedImagesTest : public RenderOpenTest, public testing::WithParamInterface<bool> {};

TEST_P(RenderSuppliedImagesTest, FullScreenOverTheGamesOwnFrontAndBack) {
    // True builds a primary with an attached back buffer, false a primary plus a separate back
    // surface.
    const bool chain = GetParam();
    IDirectDraw* first = nullptr;
    // Creates a DirectDraw object, takes its IDirectDraw4 interface and drops the first interface.
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    IDirectDraw4* directDraw = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&directDraw)), DD_OK);
    first->Release();
    // Exclusive full-screen level and a 640 by 480, 16-bit mode are needed before a flippable
    // primary can be made.
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
    // For a chain the primary is made complex and flippable with one back buffer attached.
    if (chain) {
        d.dwFlags |= DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    }
    IDirectDrawSurface4* front = nullptr;
    IDirectDrawSurface4* back = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&d, &front, nullptr), DD_OK);
    if (chain) {
        // The back buffer of the chain is fetched from the primary.
        DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
        ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    } else {
        // Otherwise the back is a 640 by 480 offscreen plain surface in system memory, usable as a
        // 3D target.
        DDSURFACEDESC2 b{};
        b.dwSize = sizeof(b);
        b.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        b.dwWidth = 640;
        b.dwHeight = 480;
        b.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        ASSERT_EQ(directDraw->CreateSurface(&b, &back, nullptr), DD_OK);
    }
    // The game's DirectDraw object is handed to the image layer before the images are wrapped; the
    // local reference is dropped right after, and later checks compare only the pointer value.
    SgDDImage::SetDirectDraw(directDraw);
    directDraw->Release();
    // Both surfaces are wrapped as images; the local surface references are dropped after
    // wrapping.
    SgRef<SgDDBufferImage> frontImage = SgDDBufferImage::Create(front);
    SgRef<SgDDBufferImage> backImage = SgDDBufferImage::Create(back);
    front->Release();
    back->Release();

    SgRenderCreateParams p = Params(1, 11);
    // Size is zero because full screen with both images refuses a size; width and height come from
    // the back surface, 640 by 480.
    p.width = p.height = 0;
    p.frontImage = frontImage.Get();
    p.backImage = backImage.Get();
    SgRef<SgD3DRender> r = Open(p);
    ASSERT_TRUE(r) << RenderLastFailure();
    SgRenderBuffers* b = r->Driver()->buffers;
    EXPECT_EQ(SgCurrentDDEnvironment()->directDraw, directDraw);
    EXPECT_EQ(SgCurrentDDEnvironment()->primarySurface, front);
    EXPECT_EQ(b->front, front);
    EXPECT_EQ(b->back, back);
    EXPECT_EQ(b->flags & SgRenderBuffers::kWindowed, 0u);
    EXPECT_EQ(r->GetTargetWidth(), 640u);
    EXPECT_EQ(r->GetTargetHeight(), 480u);
    EXPECT_EQ(r->GetBufferByKind(1), backImage.Get());
    EXPECT_TRUE(b->zbuffer);

    // A frame (raw 5-6-5 red) reaches the front surface when presented; a flip leaves the old
    // front (black) in the back surface, a copy leaves the frame there.
    ddtest::FillSurface(front, [](int, int) { return 0u; });
    // 0xF800 sets all five red bits of a 5-6-5 pixel, so a captured red above 240 marks the frame.
    ddtest::FillSurface(back, [](int, int) { return 0xF800u; });
    EXPECT_EQ(r->PresentFrame(), 0);
    // Centre and far corner are checked so the whole back surface must have reached the front.
    EXPECT_GT(ddtest::Red(ddtest::Capture(front).At(320, 240)), 240);
    EXPECT_GT(ddtest::Red(ddtest::Capture(front).At(639, 479)), 240);
    // The back keeps red only when the frame was copied; a flip leaves the old black front there.
    EXPECT_EQ(ddtest::Red(ddtest::Capture(back).At(320, 240)) > 240, !chain);
    // A flip is left pending only in the chain case.
    EXPECT_EQ(b->flipPending, chain ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, RenderSuppliedImagesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "FlippingChain" : "SeparateBack");
                         });

// Layouts 2 and 3 draw into the current onscreen buffer set's back surface: when the environment
// has no current set, or one without a back surface, the offscreen open fails with the offscreen
// message instead of sharing nothing.
struct SharedBackCase {
    const char* name;
    uint32_t layout;
    bool keepSet;  // the set stays current but loses its back surface
};

class RenderOffscreenSharedBackTest : public RenderOpenTest, public testing::WithParamInterface<SharedBackCase> {};

TEST_P(RenderOffscreenSharedBackTest, FailsWithTheOffscreenMessage) {
    const SharedBackCase& c = GetParam();
    // An onscreen windowed renderer provides the current buffer set that layouts 2 and 3 would
    // share.
    ASSERT_TRUE(Open(Params(0, 11)));
    SgDDEnvironment* env = SgCurrentDDEnvironment();
    SgRenderBuffers* const current = env->currentBuffers;
    ASSERT_TRUE(current && current->back);
    IDirectDrawSurface4* const back = current->back;
    // Either the back surface is removed from the current set or the environment loses its current
    // set altogether.
    if (c.keepSet)
        current->back = nullptr;
    else
        env->currentBuffers = nullptr;
    SetRecommendedOffscreenMode(c.layout);
    SgRenderCreateParams p = Params(2, 11);
    p.width = 64;
    p.height = 32;
    // Cleared so Said only sees the refused offscreen attempt.
    messages.clear();
    EXPECT_FALSE(Open(p));
    EXPECT_STREQ(RenderLastFailure(), "Offscreen render create failed: Must create onscreen renderer first");
    EXPECT_TRUE(Said("Offscreen render create failed: Must create onscreen renderer first"));
    // Both pointers are restored before the retry, so the same parameters must now open.
    current->back = back;
    env->currentBuffers = current;
    // With the set back in place the same layout opens.
    EXPECT_TRUE(Open(p)) << RenderLastFailure();
}

INSTANTIATE_TEST_SUITE_P(Layouts, RenderOffscreenSharedBackTest,
                         testing::Values(SharedBackCase{"TwoWithoutSet", 2, false},
                                         SharedBackCase{"ThreeWithoutSet", 3, false},
                                         SharedBackCase{"TwoWithoutBack", 2, true},
                                         SharedBackCase{"ThreeWithoutBack", 3, true}),
                         [](const testing::TestParamInfo<SharedBackCase>& i) { return std::string(i.param.name); });

// ---- Palettes ----

class RenderPaletteTest : public RenderOpenTest {
protected:
    // Writes the bytes to a file of the given name in the temporary directory in binary mode and
    // returns its path.
    std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir.Path() + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // An 8-bit BMP: file header, information header of headerSize bytes, colour table of
    // tableEntries quads (entry i = blue i, green 255 - i, red i / 2), no pixels.
    static std::vector<uint8_t> Bmp(uint32_t headerSize, uint32_t bits, uint32_t used, uint32_t tableEntries) {
        // Only the signature, the information header size, the bit count and the used-colour count
        // are written; every other header byte stays zero, and put32 writes little-endian.
        std::vector<uint8_t> b = {'B', 'M'};
        b.resize(14 + headerSize);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k)
                b[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        put32(14, headerSize);
        // The bit count sits at offset 14 of the information header; only its low byte is set.
        b[14 + 14] = static_cast<uint8_t>(bits);
        // The used-colour count sits at offset 32 of the information header.
        put32(14 + 32, used);
        // The table follows the information header directly, so a 108-byte header moves it 68
        // bytes further than a 40-byte one.
        for (uint32_t i = 0; i < tableEntries; ++i) {
            b.push_back(static_cast<uint8_t>(i));
            b.push_back(static_cast<uint8_t>(255 - i));
            b.push_back(static_cast<uint8_t>(i / 2));
            b.push_back(0);
        }
        return b;
    }
    TempDir dir;
};

TEST_F(RenderPaletteTest, FilesAreReadOrRefused) {
    // Each raw byte is i * 7 truncated to 8 bits, e.g. raw[3] is 21 and raw[767] is 5369 mod 256,
    // 249.
    std::vector<uint8_t> raw(768);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    // Result 0 is read, 11 refused: 700 bytes is short of 768, 16 used colours, 4 bits, a
    // 200-entry table and a file without the signature are refused, while 0 or 256 used colours
    // and a 108-byte header are accepted.
    const Case cases[] = {
        {"pal.raw", raw, 0},
        {"short.raw", std::vector<uint8_t>(700), 11},
        {"pal.bmp", Bmp(40, 8, 0, 256), 0},
        {"all.bmp", Bmp(40, 8, 256, 256), 0},
        {"SIXTEEN.BMP", Bmp(40, 8, 16, 256), 11},
        {"four.bmp", Bmp(40, 4, 0, 256), 11},
        {"shorttable.bmp", Bmp(40, 8, 0, 200), 11},
        {"v4.bmp", Bmp(108, 8, 0, 256), 0},
        {"notbm.bmp", std::vector<uint8_t>(2000, 'X'), 11},
    };
    for (const Case& c : cases) {
        PALETTEENTRY entries[256] = {};
        EXPECT_EQ(LoadPaletteFile(Write(c.name, c.bytes).c_str(), entries), c.result) << c.name;
        if (c.result != 0)
            continue;
        // A raw file is three bytes per entry, red first: entry 1's red is raw[3] and entry 255's
        // blue is raw[767].
        if (std::string(c.name).find(".raw") != std::string::npos) {
            EXPECT_EQ(entries[1].peRed, raw[3]);
            EXPECT_EQ(entries[255].peBlue, raw[767]);
        } else {
            // Red, green, blue from the quad's third, second and first bytes.
            EXPECT_EQ(entries[100].peRed, 50) << c.name;
            EXPECT_EQ(entries[100].peGreen, 155) << c.name;
            EXPECT_EQ(entries[100].peBlue, 100) << c.name;
        }
        // Entries read from either format get the same flags value, checked here on entry 7.
        EXPECT_EQ(entries[7].peFlags, 0x40);
    }
    PALETTEENTRY entries[256];
    // A missing file returns 2, distinct from the 11 of a refused file.
    EXPECT_EQ(LoadPaletteFile((dir.Path() + "/missing.raw").c_str(), entries), 2);
}

TEST_F(RenderPaletteTest, AnEightBitDisplayKeepsTheSystemColoursAroundTheFile) {
    // Every byte is 0x77, so entries that came from the file show red 0x77.
    std::vector<uint8_t> raw(768, 0x77);
    const std::string path = Write("pal.raw", raw);
    Profile([](CapsProfile& p) { p.desktop.bitsPerPixel = 8; });
    for (uint32_t mode : {0u, 1u}) {
        // The global palette is cleared each pass so the one checked is built by this pass's open.
        SgDDImage::SetGlobalPalette(nullptr);
        SgRenderCreateParams p = Params(mode, 11);
        p.paletteFile = path.c_str();
        // Windowed, no device renders into 8 bits (the palette is made before that); full screen
        // switches the display to 16 bits.
        EXPECT_EQ(static_cast<bool>(Open(p)), mode == 1);
        SgPalette* palette = SgDDImage::GlobalPalette();
        ASSERT_TRUE(palette);
        // Windowed keeps ten system entries at each end, so the file fills 10 to 245; full screen
        // reserves only entries 0 and 255, so the file fills 1 to 254.
        const uint32_t from = mode == 1 ? 1 : 10, to = mode == 1 ? 255 : 246;
        for (uint32_t i = 0; i < 256; ++i) {
            const bool fromFile = i >= from && i < to;
            EXPECT_EQ(palette->Entries()[i].peRed == 0x77, fromFile) << "mode " << mode << " entry " << i;
            EXPECT_EQ(palette->Entries()[i].peFlags, 0x40);
        }
        // Renderer, current renderer and environment are released each pass so the next mode opens
        // a fresh environment.
        renders.clear();
        SgD3DRender::ReleaseCurrent();
        ReleaseDDEnvironment();
    }
}

// ---- Enumeration, Z formats, buffering, flips, filter tables ----

TEST_F(RenderOpenTest, DriversAreEnumeratedInEitherFormOrNotAtAllWithoutTheLibrary) {
    // Extended enumeration, plain enumeration, and the DirectDraw library reported as not loaded,
    // with the number of drivers each should list.
    struct Case {
        bool extended;
        bool loaded;
        size_t listed;
    };
    for (const Case& c : {Case{true, true, 1}, Case{false, true, 1}, Case{true, false, 0}}) {
        Profile([&](CapsProfile& p) { p.enumerateEx = c.extended; });
        // Marks the DirectDraw library as loaded or not for this pass's enumeration.
        platform::SetModuleLoaded("DDRAW.DLL", c.loaded);
        SgRef<SgD3DRender> r = Open(Params(0, 11));
        ASSERT_TRUE(r) << RenderLastFailure();
        EXPECT_EQ(SgDriverList().size(), c.listed);
        // Without a list the primary driver is used, its entry made from the DirectDraw object.
        ASSERT_TRUE(SgCurrentDDEnvironment()->chosen);
        EXPECT_EQ(SgCurrentDDEnvironment()->chosen->description, "Quorrin Display");
        // Drops every reference and the image layer's DirectDraw object before releasing the
        // environment, so each pass enumerates afresh.
        r = nullptr;
        renders.clear();
        SgD3DRender::ReleaseCurrent();
        SgDDImage::SetDirectDraw(nullptr);
        ReleaseDDEnvironment();
    }
}

TEST_F(RenderOpenTest, TheZBufferFormatIsRankedSixteenBitsFirstAndNoStencil) {
    struct Case {
        std::vector<DDPIXELFORMAT> formats;
        DWORD bits;
        bool stencil;
    };
    // A 16-bit format beats a 24-bit one with stencil, a 32-bit format without stencil also beats
    // it, and the stencil format is chosen only when alone, reporting 32 bits.
    const Case cases[] = {
        {{platform::dd::FormatZ24S8(), platform::dd::FormatZ16()}, 16, false},
        {{platform::dd::FormatZ24S8(), platform::dd::FormatZ32()}, 32, false},
        {{platform::dd::FormatZ24S8()}, 32, true},
    };
    for (const Case& c : cases) {
        Profile([&](CapsProfile& p) { p.zBufferFormats = c.formats; });
        SgRef<SgD3DRender> r = Open(Params(0, 11));
        ASSERT_TRUE(r);
        // The first entry of zFormats is the format ranked highest.
        const DDPIXELFORMAT& z = r->Driver()->zFormats[0];
        EXPECT_EQ(z.dwZBufferBitDepth, c.bits);
        EXPECT_EQ((z.dwFlags & DDPF_STENCILBUFFER) != 0, c.stencil);
        r = nullptr;
        renders.clear();
        SgD3DRender::ReleaseCurrent();
    }
}

TEST_F(RenderOpenTest, TwoBackBuffersFallBackToOneWithoutTheTripleBufferingLine) {
    // Adding 0x80 to the second argument makes the full-screen open ask for the extra back buffer
    // and write the triple-buffering line.
    ASSERT_TRUE(Open(Params(1, 11 | 0x80)));
    EXPECT_TRUE(Said("Scenegrove D3DDriver Info: Using Triple Buffering\n"));
    renders.clear();
    SgD3DRender::ReleaseCurrent();
    ReleaseDDEnvironment();
    messages.clear();
    // The next CreateSurface call fails with out of video memory, so the two-back-buffer chain is
    // refused and the open retries with one.
    platform::dd::FailCall("DirectDraw::CreateSurface", DDERR_OUTOFVIDEOMEMORY, 1);
    SgRef<SgD3DRender> r = Open(Params(1, 11 | 0x80));
    ASSERT_TRUE(r) << RenderLastFailure();
    EXPECT_FALSE(Said("Scenegrove D3DDriver Info: Using Triple Buffering\n"));
    // The fallback still yields a flipping chain.
    EXPECT_TRUE(r->Driver()->buffers->flags & SgRenderBuffers::kFlipping);
}

TEST_F(RenderOpenTest, AFailedFlipIsReportedAndTheFrameGoesOn) {
    SgRef<SgD3DRender> r = Open(Params(1, 11));
    ASSERT_TRUE(r);
    // Only the next Flip fails, so the first present reports the error and the second flips
    // normally.
    platform::dd::FailCall("Surface::Flip", DDERR_SURFACEBUSY, 1);
    EXPECT_EQ(r->PresentFrame(), 0);
    EXPECT_TRUE(Said("Scenegrove Direct3D renderer - error flipping surfaces"));
    // A failed flip leaves nothing pending and PresentFrame still returns 0.
    EXPECT_FALSE(r->Driver()->buffers->flipPending);
    EXPECT_EQ(r->PresentFrame(), 0);
    EXPECT_TRUE(r->Driver()->buffers->flipPending);
}

TEST_F(RenderOpenTest, TheFilterTableComesFromTheDevicesCapsOrThePointTable) {
    SgRef<SgD3DRender> r = Open(Params(0, 11));
    ASSERT_TRUE(r);
    // The default device: linear min and mag, linear mip filtering.
    const uint32_t full[6][3] = {{1, 1, 1}, {2, 2, 1}, {2, 2, 3}, {1, 1, 2}, {1, 1, 3}, {2, 2, 2}};
    // Six rows of three entries are compared, each against the default device's table.
    for (int m = 0; m < 6; ++m)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r->Driver()->filterTable[m][k], full[m][k]) << m << " " << k;
    // Driver info bit 0 is set while the device offers the full filtering.
    EXPECT_TRUE(r->GetDriverInfo() & 1);
    r = nullptr;
    renders.clear();
    SgD3DRender::ReleaseCurrent();
    // Clearing these filter cap bits leaves a device without the filtering the full table needs.
    Profile([](CapsProfile& p) { p.textureFilterCaps &= ~0x1F030700u; });
    r = Open(Params(0, 11));
    ASSERT_TRUE(r);
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(r->Driver()->filterTable[m][2], 1u);
    EXPECT_FALSE(r->GetDriverInfo() & 1);
}

TEST_F(RenderOpenTest, TextureMemoryIsFreeThenTotal) {
    SgRef<SgD3DRender> r = Open(Params(0, 11));
    ASSERT_TRUE(r);
    uint32_t freeBytes = 0, total = 0;
    EXPECT_TRUE(r->GetTextureMemory(freeBytes, total));
    // The profile's texture memory totals 32 << 20, 33554432 bytes; free is reported first, then
    // total.
    EXPECT_EQ(total, 32u << 20);
    EXPECT_LT(freeBytes, total);  // the buffers took their share
}

}  // namespace
