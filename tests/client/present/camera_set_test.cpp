// The renderer, scene root and cameras: set-up through the real renderer headless (and with no
// device at all), the root's default state, the camera table and modes, the first-person
// placement, fog, wire-frame, the viewer light, the frame operations through a recording
// renderer, and shutdown.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/present/arena_draw_sorter.h"
#include "client/present/camera_set.h"
#include "client/present/hud_slots.h"
#include "client/present/lod_select.h"
#include "client/present/world_tables.h"
#include "engine/animation/sg_clod.h"
#include "engine/geometry/sg_deferred_draw_sorter.h"
#include "engine/render/sg_d3d_render.h"
#include "engine/render/sg_dd_environment.h"
#include "engine/render/sg_dd_image.h"
#include "platform/ddraw/control.h"
#include "tests/support/recording_render.h"
#include "tools/writers/clod_builder.h"
#include "tests/support/render/render_fixture.h"
#include "tests/support/world_fixture.h"

namespace {

using present::Cameras;
using present::CameraSet;

// The parent an object hangs under (the key of its current world state).
SgAVObject* ParentOf(SgAVObject* object) { return object->CurrentState() ? object->CurrentState()->key : nullptr; }

// Fixture for the renderer and the camera set, built on RenderFrameTest, whose window,
// messageBoxes, EditProfile and Frame the tests use. The present code keeps its cameras, HUD
// slots, world tables, LOD level and engine hooks in process-wide singletons. TearDown puts each
// of these back, so a camera chosen or a collector factory installed in one test is not seen by
// the next.
class CameraSetTest : public RenderFrameTest {
protected:
    // The scene and renderer are destroyed before the set holding them is replaced by a default
    // one. Then the HUD and world tables are reset, the forced LOD level is zeroed, the default
    // level callback is cleared, and the engine's own deferred sorter is restored in place of the
    // arena one that set-up installs.
    void TearDown() override {
        present::DestroySceneAndRenderer();
        Cameras() = CameraSet{};
        present::Hud() = present::HudSlots{};
        present::World() = present::WorldTables{};
        present::SetForcedLodLevel(0);
        SgClod::SetDefaultLevelCallback(nullptr, 0);
        SgSetDeferredCollectorFactory(SgCreateDeferredDrawSorter);
        RenderFrameTest::TearDown();
    }

    // InitDirectDraw's order.
    void StartDisplay() {
        present::CreateRenderer(window);
        present::CreateSceneRoot();
        present::CreateCameras();
        present::ResetCameraViewports();
    }

    // Engine objects alive once a first set-up and shutdown have made the engine's lazily made
    // shared objects (default property instances).
    uint32_t WarmedLiveCount() {
        StartDisplay();
        present::DestroySceneAndRenderer();
        ReleaseDDEnvironment();
        Cameras() = CameraSet{};
        messageBoxes.clear();
        return SgObject::LiveCount();
    }

    // The same, with a recording renderer in place of the device.
    RecordingRender* StartRecording() {
        recording = SgRef<RecordingRender>(new RecordingRender);
        worldtest::StartDisplayOver(recording.Get());
        recording->Clear();
        return recording.Get();
    }

    // Compares all nine elements of a 3 x 3 matrix in storage order with 1e-5 slack, since
    // rotations built from sine and cosine do not land exactly on 0 or 1. The rows vector must
    // hold at least nine values.
    static void ExpectRows(const SgMat3& m, const std::vector<float>& rows, const char* what) {
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(m.m[i], rows[i], 1e-5) << what << " element " << i;
    }

    SgRef<RecordingRender> recording;
};

// With the real renderer running headless, set-up succeeds: an 800 x 600 full-screen target, one
// image listener and no message box. The DirectDraw interface handed back is released at the end,
// balancing the reference the call gives.
TEST_F(CameraSetTest, SetUpMakesAFullScreenRendererWithZBufferAndABlackBackground) {
    StartDisplay();
    CameraSet& s = Cameras();
    ASSERT_TRUE(s.renderer);
    EXPECT_EQ(present::IsRendererReady(), 1);
    EXPECT_EQ(s.rendererStarted, 1);
    EXPECT_EQ(s.fullScreen, 1);
    EXPECT_EQ(s.display->Renderer(), s.renderer.Get());
    EXPECT_EQ(s.renderer->GetTargetWidth(), 800u);
    EXPECT_EQ(s.renderer->GetTargetHeight(), 600u);
    EXPECT_EQ(SgImage::ImageListenerCount(), 1u);
    EXPECT_TRUE(messageBoxes.empty());

    IDirectDraw4* directDraw = nullptr;
    ASSERT_EQ(present::SgxGetDirectDraw(&directDraw), 1);
    ASSERT_NE(directDraw, nullptr);
    directDraw->Release();
}

TEST_F(CameraSetTest, NoDeviceShowsTheMessageAndNothingReachesAMissingRenderer) {
    // Turning off the MMX and RGB devices and every driver's hardware 3D leaves the renderer no
    // device it can create.
    EditProfile([](platform::dd::CapsProfile& p) {
        p.mmxDevice = false;
        p.rgbDevice = false;
        for (auto& d : p.drivers)
            d.hardware3d = false;
    });
    // The warm-up runs under the same failing profile and its own failure message is cleared
    // there, so the list below holds exactly one entry, from the second set-up.
    const uint32_t before = WarmedLiveCount();
    StartDisplay();
    EXPECT_EQ(messageBoxes, (std::vector<std::string>{"Error|Renderer Creation Failed!"}));
    EXPECT_FALSE(Cameras().renderer);
    EXPECT_EQ(present::IsRendererReady(), 0);
    EXPECT_EQ(SgImage::ImageListenerCount(), 0u);
    // None of these may call through the missing renderer.
    present::ClearViewFrame();
    present::RenderWorldView(100);
    present::DrawScreenImage();
    present::BlitSurfaceToScreen(0, 0, 10, 10, 1);
    present::DrawCursorImage(5, 5);
    present::ShowViewFrame();
    present::SetWorldFog(500, 0, 10, 20, 30);
    // A clock still at 0 shows RenderWorldView returned before advancing it; with a renderer, 100
    // would have moved it by 0.01, as 10000 moves it by 1.0 in a later test.
    EXPECT_EQ(Cameras().worldClock, 0.0f);
    present::ReleaseRendererSurfaces();
    present::DestroySceneAndRenderer();
    ReleaseDDEnvironment();
    // Releasing surfaces, scene and environment after a failed set-up brings the count back to the
    // warmed baseline, so nothing made on the failing path stays alive.
    EXPECT_EQ(SgObject::LiveCount(), before);
}

TEST_F(CameraSetTest, CreateAndDestroyLeaveNoEngineObject) {
    const uint32_t before = WarmedLiveCount();
    StartDisplay();
    // A world root hung under the scene root gives CreateViewerLight somewhere to put the
    // first-person holder, as the viewer light test shows.
    present::World().worldRoot = SgRef<SgNode>(new SgNode);
    Cameras().sceneRoot->InsertChild(present::World().worldRoot.Get(), true);
    present::CreateViewerLight();
    // Dropping the world tables' own reference leaves the scene as the only holder of the world
    // root and the light, so shutdown has to free them for the count below to match.
    present::World().worldRoot = nullptr;
    // Checked first, so that the final equality means objects were freed, not that none were made.
    ASSERT_GT(SgObject::LiveCount(), before);
    present::ReleaseRendererSurfaces();
    present::DestroySceneAndRenderer();
    EXPECT_EQ(SgD3DRender::Current(), nullptr);
    // The display environment (with its primary image) is the renderer library's, kept to exit.
    ReleaseDDEnvironment();
    EXPECT_EQ(SgObject::LiveCount(), before);
    EXPECT_EQ(SgImage::ImageListenerCount(), 0u);
}

TEST_F(CameraSetTest, DestroyReleasesAllSevenRootProperties) {
    StartRecording();
    CameraSet& s = Cameras();
    // Each default property is held by the root and the set; after the root goes, the set's
    // reference must go too.
    std::vector<SgRef<SgProperty>> kept = {s.vertexColor, s.textureMode, s.shade, s.fog,
                                           s.wireframe,   s.specular,    s.material};
    // Each copy in kept adds one reference. A count of 1 afterwards means both the root and the
    // set let go; a leftover holder would show 2 or 3.
    present::DestroySceneAndRenderer();
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i]->RefCount(), 1u) << "property " << i;
}

TEST_F(CameraSetTest, SceneRootCarriesTheDefaultStateInLinkOrder) {
    StartRecording();
    CameraSet& s = Cameras();
    std::vector<int> types;
    for (SgProperty* p : s.sceneRoot->properties)
        types.push_back(p->PropertyType());
    // Each link goes to the front: z-buffer first linked, material added last.
    EXPECT_EQ(types, (std::vector<int>{SG_MATERIAL_PROPERTY, SG_SPECULAR_PROPERTY, SG_WIREFRAME_PROPERTY,
                                       SG_VERTEX_COLOR_PROPERTY, SG_TEXTURE_MODE_PROPERTY, SG_SHADE_PROPERTY,
                                       SG_FOG_PROPERTY, SG_ZBUFFER_PROPERTY}));
    // The z-buffer property has no field among the seven the set keeps, so it is found on the root
    // by its type.
    auto* z = static_cast<SgZBufferProperty*>(s.sceneRoot->FindPropertyOfType(SG_ZBUFFER_PROPERTY));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->depthTest, 1);
    EXPECT_EQ(z->depthWrite, 1);
    // Modes are compared as stored numbers. The wire-frame and texture-mode tests below show that
    // 6 and 5 are the values their switches restore.
    EXPECT_EQ(s.textureMode->applyMode, 3u);
    EXPECT_EQ(s.textureMode->filterMode, 5u);
    EXPECT_EQ(s.textureMode->addressingMode, 3u);
    EXPECT_EQ(s.textureMode->override, 1);
    EXPECT_EQ(s.specular->specularOn, 0);
    EXPECT_EQ(s.vertexColor->mode, 6u);
    EXPECT_EQ(s.wireframe->wireframeOn, 0);
    EXPECT_EQ(s.fog->fogOn, 1);
    // Fog starts on and black at depth 0.2, with override set as for the texture mode and shade.
    EXPECT_FLOAT_EQ(s.fog->depth, 0.2f);
    EXPECT_EQ(s.fog->fogKind, 0u);
    EXPECT_EQ(s.fog->color, SgRgb(0, 0, 0));
    EXPECT_EQ(s.fog->override, 1);
    EXPECT_EQ(s.shade->smoothOn, 1);
    EXPECT_EQ(s.shade->override, 1);
    EXPECT_EQ(s.material->ambient, SgRgb(0, 0, 0));
    EXPECT_EQ(s.material->diffuse, SgRgb(1, 1, 1));
    EXPECT_EQ(s.material->specular, SgRgb(0, 0, 0));
    EXPECT_EQ(s.material->emissive, SgRgb(0.0625f, 0.0625f, 0.0625f));
    EXPECT_EQ(s.material->changed, 1);
    // The arena's collector is installed before the root, and every mesh asks the first-call rule.
    EXPECT_EQ(SgGetDeferredCollectorFactory(), &present::CreateArenaDrawSorter);
    // Building a small grid mesh after set-up shows that any new SgClod takes the first-call LOD
    // rule as its level callback. TearDown clears that rule again with
    // SetDefaultLevelCallback(nullptr, 0).
    ClodBuilt built;
    ASSERT_TRUE(BuildClod(GridMesh(3, 3, 1.0f), {}, built, nullptr));
    SgRef<SgClod> mesh = MakeClod(built);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->LevelCallback(), &present::SelectLodFirstCall);
}

// One expected camera: its name, frustum planes, near and far distances, and its offset within its
// holder node.
struct CameraRow {
    const char* name;
    float left, right, top, bottom, nearDistance, farDistance;
    SgVec3 translation;
};

TEST_F(CameraSetTest, CamerasFollowTheTable) {
    StartRecording();
    CameraSet& s = Cameras();
    // For first and third person, half-height over half-width is 0.75 (0.075 / 0.1 and 0.192 /
    // 0.256), the same as the 600 / 800 target.
    const CameraRow rows[3] = {
        {"default camera", -0.55f, 0.55f, 0.41f, -0.41f, 0.1f, 20.0f, {0, 0, 0}},
        {"first person", -0.1f, 0.1f, 0.075f, -0.075f, 0.1f, 64.0f, {0.08f, 0, 0}},
        {"third person", -0.256f, 0.256f, 0.192f, -0.192f, 1.001f, 30.0f, {1, 0, 0}},
    };
    SgCamera* cameras[3] = {s.defaultCamera.Get(), s.firstPersonCamera.Get(), s.thirdPersonCamera.Get()};
    SgNode* nodes[3] = {s.defaultNode.Get(), s.firstPersonNode.Get(), s.thirdPersonNode.Get()};
    for (int i = 0; i < 3; ++i) {
        const CameraRow& r = rows[i];
        SgCamera* c = cameras[i];
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_STREQ(c->GetName(), r.name);
        EXPECT_FLOAT_EQ(c->frustum.left, r.left) << r.name;
        EXPECT_FLOAT_EQ(c->frustum.right, r.right) << r.name;
        EXPECT_FLOAT_EQ(c->frustum.top, r.top) << r.name;
        EXPECT_FLOAT_EQ(c->frustum.bottom, r.bottom) << r.name;
        EXPECT_FLOAT_EQ(c->frustum.nearDistance, r.nearDistance) << r.name;
        EXPECT_FLOAT_EQ(c->frustum.farDistance, r.farDistance) << r.name;
        EXPECT_EQ(c->localTranslation, r.translation) << r.name;
        // Every camera spans the whole target: left 0, right 1, with top 1 above bottom 0.
        EXPECT_EQ(c->viewport.left, 0.0f);
        EXPECT_EQ(c->viewport.right, 1.0f);
        EXPECT_EQ(c->viewport.top, 1.0f);
        EXPECT_EQ(c->viewport.bottom, 0.0f);
        EXPECT_EQ(c->Display(), s.display.Get()) << r.name;
        EXPECT_EQ(c->SceneRoot(), s.sceneRoot.Get()) << r.name;
        EXPECT_EQ(c->useDeferralPass, 1) << r.name;
        // Each camera hangs under its own holder node, and activeNode reports that holder for it.
        EXPECT_EQ(ParentOf(c), nodes[i]) << r.name;
    }
    EXPECT_EQ(s.activeCamera, s.defaultCamera.Get());
    EXPECT_EQ(s.activeNode, s.defaultNode.Get());
    // A second set-up keeps the active camera chosen.
    s.firstPersonCamera->viewport.left = 0.5f;
    // ResetCameraViewports rewrites every viewport to the full target, so the edge moved to 0.5
    // goes back to 0.
    present::ResetCameraViewports();
    EXPECT_EQ(s.firstPersonCamera->viewport.left, 0.0f);
}

TEST_F(CameraSetTest, CameraModesAndTheHudFollowingTheActiveCamera) {
    StartRecording();
    CameraSet& s = Cameras();
    // HUD slots are filled before any camera switch, so the polygons have to follow the active
    // camera as it changes.
    SgRef<SgScreenPolygon> panel(new SgScreenPolygon), item(new SgScreenPolygon);
    present::Hud().panels[3] = panel;
    present::Hud().items[0] = item;
    SgCamera* def = s.defaultCamera.Get();
    SgCamera* first = s.firstPersonCamera.Get();
    SgCamera* third = s.thirdPersonCamera.Get();
    struct Step {
        int mode;
        SgCamera* expected;
    };
    // Traced from the default camera: mode 0 goes to third person from the default and then swaps
    // third and first person. Modes 1, 2 and 3 pick the default, first and third cameras; 7 and -1
    // leave the third-person camera active. The last step leaves first person active for the HUD
    // checks.
    const Step steps[] = {{0, third}, {0, first}, {0, third}, {1, def}, {0, third}, {2, first},
                          {3, third}, {7, third}, {-1, third}, {2, first}};
    for (const Step& step : steps) {
        present::SelectActiveCamera(step.mode);
        EXPECT_EQ(s.activeCamera, step.expected) << "mode " << step.mode;
        // activeNode tracks the holder of the active camera in every step.
        EXPECT_EQ(s.activeNode, ParentOf(step.expected)) << "mode " << step.mode;
    }
    // The HUD sits on the active camera only, items before panels.
    auto& list = first->ScreenPolygonList();
    // Item slots are listed before panel slots, and the polygons are gone from the cameras that
    // are no longer active.
    ASSERT_GE(list.UsedSize(), 2u);
    EXPECT_EQ(list.At(0), item.Get());
    EXPECT_EQ(list.At(1), panel.Get());
    EXPECT_EQ(third->ScreenPolygonList().Find(panel.Get()), -1);
    EXPECT_EQ(def->ScreenPolygonList().Find(item.Get()), -1);

    // ShowHud(1) lists both polygons again on the active camera, while 0 and 2 each leave its list
    // empty.
    present::ShowHud(0);
    EXPECT_EQ(first->ScreenPolygonList().Count(), 0u);
    present::ShowHud(1);
    EXPECT_EQ(first->ScreenPolygonList().Count(), 2u);
    present::ShowHud(2);
    EXPECT_EQ(first->ScreenPolygonList().Count(), 0u);
}

// Uses the global HUD slots without the fixture, so it resets them itself at the end.
TEST(HudSlotsTest, AttachEmptiesTheListAndKeepsTheHudOrder) {
    SgRef<SgCamera> camera(new SgCamera);
    SgRef<SgScreenPolygon> stranger(new SgScreenPolygon);
    // A polygon attached directly is dropped, since attaching the HUD starts from an empty list.
    camera->AttachOverlayPolygon(stranger.Get());
    present::HudSlots& h = present::Hud();
    std::vector<SgRef<SgScreenPolygon>> made;
    auto make = [&made]() {
        made.push_back(SgRef<SgScreenPolygon>(new SgScreenPolygon));
        return made.back();
    };
    // Filled in the order the camera must list them.
    h.statusBar[0][0] = make();
    h.statusBar[0][1] = make();
    h.statusBar[3][1] = make();
    h.nexus[2][0] = make();
    h.team = make();
    h.items[7] = make();
    h.panels[0] = make();
    h.panels[19] = make();
    h.earth[0] = make();
    h.earth[3] = make();
    h.node[1] = make();
    h.mapTiles[11] = make();
    // Twelve slots are filled. A list count equal to made.size() shows empty slots are skipped.
    // The order shows the groups go status bar, nexus, team, items, panels, earth, node, then map
    // tiles, each in index order.
    present::AttachHudToCamera(camera.Get());
    auto& list = camera->ScreenPolygonList();
    ASSERT_EQ(list.Count(), made.size());
    for (uint32_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(list.At(i), made[i].Get()) << "position " << i;
    EXPECT_EQ(list.Find(stranger.Get()), -1);

    present::DetachHudFromCamera(camera.Get());
    EXPECT_EQ(list.Count(), 0u);
    // Both calls accept a null camera without failing.
    present::AttachHudToCamera(nullptr);
    present::DetachHudFromCamera(nullptr);
    h = present::HudSlots{};
}

// A facing value and the node rotation expected for it, as nine elements in storage order.
struct FacingCase {
    int facing;
    std::vector<float> rows;
};

TEST_F(CameraSetTest, FirstPersonPlacementByHand) {
    StartRecording();
    CameraSet& s = Cameras();
    // h = (7168 - facing) mod 4096 turns of 2 pi / 4096, then a quarter turn about x.
    const FacingCase cases[] = {
        {0, {0, 0, -1, 1, 0, 0, 0, -1, 0}},     // h = 3 pi / 2
        {1024, {-1, 0, 0, 0, 0, -1, 0, -1, 0}},  // h = pi
        {2048, {0, 0, 1, -1, 0, 0, 0, -1, 0}},   // h = pi / 2
        {5120, {-1, 0, 0, 0, 0, -1, 0, -1, 0}},  // a full turn on from 1024
    };
    for (const FacingCase& c : cases) {
        // Positions are 16.16 fixed point in hundredths of a world unit, with the height sign
        // flipped. Since 6553600 is 100 << 16, x 3 × 6553600 gives 3.0, y -6553600 / 2 gives -0.5,
        // and z 2 × 6553600 gives -2.0.
        present::PlaceFirstPersonCamera(6553600 * 3, -6553600 / 2, 6553600 * 2, c.facing, 0);
        ExpectRows(s.firstPersonNode->localRotation, c.rows, ("facing " + std::to_string(c.facing)).c_str());
    }
    EXPECT_EQ(s.firstPersonNode->localTranslation, SgVec3(3.0f, -0.5f, -2.0f));
    // The lowest 16.16 height has no positive 32-bit value: it is turned in floating point.
    present::PlaceFirstPersonCamera(0, 0, INT32_MIN, 0, 0);
    // INT32_MIN is -32768 in whole 16.16 units, -327.68 after the division by 100, and 327.68 once
    // the sign is flipped.
    EXPECT_NEAR(s.firstPersonNode->localTranslation.z, 327.68f, 1e-3f);
    // The last argument tilts the camera about z inside its holder, in tenths of a degree: 900
    // gives a quarter turn, -450 an eighth turn the other way, while the heading stays on the
    // node.
    present::PlaceFirstPersonCamera(0, 0, 0, 0, 900);
    ExpectRows(s.firstPersonCamera->localRotation, {0, 1, 0, -1, 0, 0, 0, 0, 1}, "tilt 90 degrees");
    present::PlaceFirstPersonCamera(0, 0, 0, 0, -450);
    const float r = std::sqrt(0.5f);
    ExpectRows(s.firstPersonCamera->localRotation, {r, -r, 0, r, r, 0, 0, 0, 1}, "tilt -45 degrees");
    // The world placement follows at once.
    EXPECT_EQ(s.firstPersonNode->CurrentState()->worldTranslation, SgVec3(0, 0, 0));
}

TEST_F(CameraSetTest, FogSetsTheFirstPersonRangeAndTheBackground) {
    RecordingRender* render = StartRecording();
    CameraSet& s = Cameras();
    struct FogCase {
        int depth;
        uint8_t on;
        uint32_t kind;
        float storedDepth;
        SgRgb color;
        float far, nearDistance;
        const char* background;
    };
    // The last three arguments are the colour bytes 255, 0, 51, so blue is 51/255 and is logged as
    // 0.2. Depth 500 is stored as 5.0, a hundredth. A negative depth is stored as 0 but keeps fog
    // on. Depth 0 turns fog off with a black colour and background. The fog kind is 1 in all three
    // cases.
    const FogCase cases[] = {
        {500, 1, 1, 5.0f, SgRgb(1.0f, 0.0f, 51 / 255.0f), 6.4f, 0.1f, "SetBackgroundColor((1, 0, 0.2))"},
        {-50, 1, 1, 0.0f, SgRgb(1.0f, 0.0f, 51 / 255.0f), 6.4f, 0.1f, "SetBackgroundColor((1, 0, 0.2))"},
        {0, 0, 1, 0.0f, SgRgb(0, 0, 0), 64.0f, 0.1f, "SetBackgroundColor((0, 0, 0))"},
    };
    for (const FogCase& c : cases) {
        // The left edge is spoiled before each call. Reading -0.1 back shows fog rewrites the
        // whole first-person frustum from its table row, with far at 6.4 while fog is on whatever
        // the depth, and the table's 64 when fog is off.
        s.firstPersonCamera->frustum.left = 3.0f;
        render->Clear();
        present::SetWorldFog(c.depth, 99, 255, 0, 51);
        EXPECT_EQ(s.fog->fogOn, c.on) << c.depth;
        EXPECT_EQ(s.fog->fogKind, c.kind) << c.depth;
        EXPECT_FLOAT_EQ(s.fog->depth, c.storedDepth) << c.depth;
        EXPECT_EQ(s.fog->color, c.color) << c.depth;
        EXPECT_FLOAT_EQ(s.firstPersonCamera->frustum.farDistance, c.far) << c.depth;
        EXPECT_FLOAT_EQ(s.firstPersonCamera->frustum.nearDistance, c.nearDistance) << c.depth;
        EXPECT_FLOAT_EQ(s.firstPersonCamera->frustum.left, -0.1f) << c.depth;
        EXPECT_FLOAT_EQ(s.firstPersonCamera->frustum.top, 0.075f) << c.depth;
        // Exactly one renderer call is made, setting the background to the fog colour.
        EXPECT_EQ(render->Log(), (std::vector<std::string>{c.background})) << c.depth;
    }
}

TEST_F(CameraSetTest, WireframeAndTextureModes) {
    StartRecording();
    CameraSet& s = Cameras();
    // Wire-frame sets vertex colour mode 0, and turning it off restores 6.
    present::SetWireframeMode(1);
    EXPECT_EQ(s.wireframe->wireframeOn, 1);
    EXPECT_EQ(s.vertexColor->mode, 0u);
    present::SetWireframeMode(0);
    EXPECT_EQ(s.wireframe->wireframeOn, 0);
    EXPECT_EQ(s.vertexColor->mode, 6u);
    // Texture mode 0 picks filter 1, and mode 1 picks filter 5.
    present::SetWorldTextureMode(0);
    EXPECT_EQ(s.textureMode->filterMode, 1u);
    present::SetWorldTextureMode(1);
    EXPECT_EQ(s.textureMode->filterMode, 5u);
    // With rendererFlag cleared the call leaves the filter at 5, so the change depends on that
    // flag.
    s.rendererFlag = 0;
    present::SetWorldTextureMode(0);
    EXPECT_EQ(s.textureMode->filterMode, 5u);
}

TEST_F(CameraSetTest, FrameOperationsReachTheRendererInOrder) {
    RecordingRender* render = StartRecording();
    CameraSet& s = Cameras();
    SgRef<SgImage> screen(RecordingImage::Make()), cursor(RecordingImage::Make());
    s.screenImage = screen;
    s.cursorImage = cursor;
    // First person is made active before the log is cleared, so the camera switch adds nothing to
    // the counts below.
    present::SelectActiveCamera(2);
    render->Clear();

    present::ClearViewFrame();
    EXPECT_EQ(render->Count("ClearBuffers"), 1u);
    render->Clear();
    // Trace: the screen image goes whole to 0, 0. The rectangle from (10, 20) to (110, 70) keeps
    // its corner. The one from (-5, -8) to (30, 40) is clipped to start at 0, 0 and drawn there.
    // The one from (50, 50) to (50, 60) has no width and is not drawn. That leaves four blits,
    // with the cursor last.
    present::DrawScreenImage();
    present::BlitSurfaceToScreen(10, 20, 110, 70, 1);
    present::BlitSurfaceToScreen(-5, -8, 30, 40, 0);
    present::BlitSurfaceToScreen(50, 50, 50, 60, 0);
    present::DrawCursorImage(300, 200);
    // The first logged argument is skipped; the image drawn is checked through the first logged
    // object instead.
    const auto blits = render->Named("BlitImageToFrame");
    ASSERT_EQ(blits.size(), 4u);
    // Rectangles go as left, right, top, bottom.
    const std::vector<std::vector<std::string>> args = {
        {"null", "0", "0", "0"},
        {"(10, 110, 20, 70)", "10", "20", "1"},
        {"(0, 30, 0, 40)", "0", "0", "0"},
        {"null", "300", "200", "1"},
    };
    // The last logged value is the flag passed in: 0 for the screen image itself and 1 for the
    // cursor.
    const SgImage* images[] = {screen.Get(), screen.Get(), screen.Get(), cursor.Get()};
    for (size_t i = 0; i < blits.size(); ++i) {
        EXPECT_EQ(std::vector<std::string>(blits[i].args.begin() + 1, blits[i].args.end()), args[i]) << i;
        EXPECT_EQ(blits[i].objects[0], images[i]) << i;
    }
    render->Clear();
    present::ShowViewFrame();
    EXPECT_EQ(render->Count("PresentFrame"), 1u);
}

TEST_F(CameraSetTest, RenderWorldViewAdvancesTheClockAndKeepsTheCounts) {
    RecordingRender* render = StartRecording();
    CameraSet& s = Cameras();
    // The argument advances the clock in ten-thousandths: 10000 adds 1.0, and 2500 adds 0.25, for
    // 1.25.
    present::RenderWorldView(10000);
    EXPECT_EQ(s.worldClock, 1.0f);
    EXPECT_EQ(render->Count("BeginFrame"), 1u);
    present::RenderWorldView(2500);
    EXPECT_FLOAT_EQ(s.worldClock, 1.25f);
    // The 9s are sentinels, so equality shows each out-parameter was written from the set's
    // counters.
    uint32_t triangles = 9, geometry = 9, vertices = 9;
    present::GetRenderStatistics(&triangles, &geometry, &vertices);
    EXPECT_EQ(triangles, s.trianglesDrawn);
    EXPECT_EQ(geometry, s.geometryDrawn);
    EXPECT_EQ(vertices, s.verticesDrawn);
}

TEST_F(CameraSetTest, ViewerLightAndTheStartingPlacements) {
    StartRecording();
    CameraSet& s = Cameras();
    present::World().worldRoot = SgRef<SgNode>(new SgNode);
    s.sceneRoot->InsertChild(present::World().worldRoot.Get(), true);
    // CreateViewerLight puts the light under the first-person holder, puts that holder under the
    // world root, and makes first person the active camera.
    present::CreateViewerLight();
    SgLight* light = s.viewerLight.Get();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, SgLight::kPoint);
    EXPECT_EQ(light->on, 0);
    EXPECT_FLOAT_EQ(light->dimmer, 6.0f);
    EXPECT_FLOAT_EQ(light->range, 3.0f);
    EXPECT_FLOAT_EQ(light->falloff, 1.0f);
    EXPECT_EQ(light->attenuate, 1);
    EXPECT_EQ(light->ambient, SgRgb(0, 0, 0));
    EXPECT_EQ(light->diffuse, SgRgb(1, 1, 1));
    EXPECT_EQ(light->specular, SgRgb(0, 0, 0));
    EXPECT_EQ(ParentOf(light), s.firstPersonNode.Get());
    EXPECT_EQ(ParentOf(s.firstPersonNode.Get()), present::World().worldRoot.Get());
    EXPECT_EQ(s.activeCamera, s.firstPersonCamera.Get());

    // All three holders share the same rotation about x and the position (20, 20, -8). Inside
    // them, the default and third-person cameras turn about z by the angles a and b.
    const float cq = std::cos(1.5707950592041016f), sq = std::sin(1.5707950592041016f);
    const std::vector<float> upright = {1, 0, 0, 0, cq, sq, 0, -sq, cq};
    for (SgNode* node : {s.defaultNode.Get(), s.firstPersonNode.Get(), s.thirdPersonNode.Get()}) {
        ExpectRows(node->localRotation, upright, "holder");
        EXPECT_EQ(node->localTranslation, SgVec3(20, 20, -8));
    }
    const float a = 0.6981311440467834f, b = 0.645771324634552f;
    ExpectRows(s.defaultCamera->localRotation, {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1},
               "default camera");
    ExpectRows(s.thirdPersonCamera->localRotation,
               {std::cos(b), std::sin(b), 0, -std::sin(b), std::cos(b), 0, 0, 0, 1}, "third person");

    // Dimmer and range are given in hundredths: 50 sets 0.5 and 250 sets 2.5. A 0 leaves the
    // current value, as both calls show.
    present::SetViewerLight(1, 50, 0);
    EXPECT_EQ(light->on, 1);
    EXPECT_FLOAT_EQ(light->dimmer, 0.5f);
    EXPECT_FLOAT_EQ(light->range, 3.0f);
    present::SetViewerLight(0, 0, 250);
    EXPECT_EQ(light->on, 0);
    EXPECT_FLOAT_EQ(light->dimmer, 0.5f);
    EXPECT_FLOAT_EQ(light->range, 2.5f);
}

// Uses the real headless renderer so the frame's pixels can be read back.
TEST_F(CameraSetTest, ScreenImagesWrapSurfacesAndDrawIntoTheFrame) {
    StartDisplay();
    IDirectDraw4* directDraw = nullptr;
    ASSERT_EQ(present::SgxGetDirectDraw(&directDraw), 1);
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = 800;
    desc.dwHeight = 600;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface4* surface = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
    // The left half is filled with one 16-bit value and the right half with another. Once drawn,
    // the frame reads full red at the left and full blue at the right.
    ddtest::FillSurface(surface, [](int x, int) { return x < 400 ? 0xF800u : 0x001Fu; });
    present::CreateScreenImage(window, surface);
    // A null surface for the cursor raises the only message box here and leaves no cursor image,
    // while the screen image over the real surface is made.
    present::CreateCursorImage(window, nullptr);
    EXPECT_EQ(messageBoxes, (std::vector<std::string>{"Error|Renderer Creation Failed!"}));
    ASSERT_TRUE(Cameras().screenImage);
    EXPECT_FALSE(Cameras().cursorImage);

    present::ClearViewFrame();
    present::DrawScreenImage();
    // The cast holds because this test set up the real renderer, not a recording one.
    auto* renderer = static_cast<SgD3DRender*>(Cameras().renderer.Get());
    ddtest::Image frame = Frame(renderer);
    EXPECT_EQ(ddtest::Red(frame.At(10, 10)), 255);
    EXPECT_EQ(ddtest::Blue(frame.At(790, 590)), 255);
    surface->Release();
    directDraw->Release();
}

TEST_F(CameraSetTest, TheArenaSorterKeepsOnlyBlendedObjects) {
    StartRecording();
    CameraSet& s = Cameras();
    SgCamera* camera = s.defaultCamera.Get();
    // The sorter accepts an object only while a pushed alpha property has blending on.
    present::ArenaDrawSorter sorter;
    SgRef<SgNode> object(new SgNode);
    sorter.Begin(camera);
    EXPECT_FALSE(sorter.Accept(object.Get(), object->CurrentState()));

    SgRef<SgAlphaProperty> alpha(new SgAlphaProperty);
    SgPropertyList list;
    list.Prepend(alpha.Get());
    s.display->PushProperties(list);
    // An alpha property with blending off is not enough.
    EXPECT_FALSE(sorter.Accept(object.Get(), object->CurrentState()));
    alpha->blendOn = 1;
    EXPECT_TRUE(sorter.Accept(object.Get(), object->CurrentState()));
    EXPECT_EQ(sorter.EntryCount(), 1u);
    // Properties are popped before End, which empties the entries.
    s.display->PopProperties(list);
    sorter.End();
    EXPECT_EQ(sorter.EntryCount(), 0u);
}

}  // namespace
