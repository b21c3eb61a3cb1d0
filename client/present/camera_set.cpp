/*
 * Keeps the renderer, display, scene root, the root's shared render properties, three cameras each
 * under its own holder node, a viewer light and the screen and cursor images in one process-wide
 * CameraSet that every function here reaches through Cameras(). Set-up runs CreateRenderer,
 * CreateSceneRoot and CreateCameras in that order, since each camera is handed the display and
 * root as it is made, and then CreateViewerLight, which places the holders and selects the
 * first-person view. Each frame clears, renders from the active camera, blits images and finishes
 * the view, and every step does nothing before a renderer exists. Shutdown unties the cameras and
 * drops every reference before releasing the renderer.
 */
#include "client/present/camera_set.h"

#include <algorithm>
#include <cmath>

#include "client/present/arena_draw_sorter.h"
#include "client/present/hud_slots.h"
#include "client/present/lod_select.h"
#include "client/present/world_tables.h"
#include "engine/animation/sg_3ds_animators.h"
#include "engine/animation/sg_clod.h"
#include "engine/core/sg_geometry.h"
#include "engine/render/sg_d3d_render.h"
#include "engine/render/sg_dd_environment.h"
#include "engine/render/sg_dd_image.h"
#include "platform/win/win.h"

namespace present {

namespace {

// In radians: a quarter turn. The two tilts below are about 40 and 37 degrees.
constexpr float kQuarterTurn = 1.5707950592041016f;
constexpr float kDefaultTilt = 0.6981311440467834f;
constexpr float kThirdPersonTilt = 0.645771324634552f;
// First-person far distances with fog off and with fog on; the fogged one is a tenth of the clear
// one.
constexpr float kFirstPersonFar = 64.0f;
constexpr float kFoggedFirstPersonFar = 6.4f;
constexpr float kFirstPersonNearFloor = 0.01f;

// The near distance is the largest of the floor, far divided by SgCamera::kFarToNearRatio, and
// SgCamera::kLeastNearDistance. So far over near never exceeds kFarToNearRatio, and near never
// drops under either floor.
float NearFor(float floor, float far) {
    return std::max({floor, far / SgCamera::kFarToNearRatio, SgCamera::kLeastNearDistance});
}

void SetRows(SgMat3& m, float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    m.m[0] = a, m.m[1] = b, m.m[2] = c;
    m.m[3] = d, m.m[4] = e, m.m[5] = f;
    m.m[6] = g, m.m[7] = h, m.m[8] = i;
}

// A turn by the angle within the camera's own plane (its tilt).
SgMat3 TiltRows(float t) {
    SgMat3 m;
    SetRows(m, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t), 0, 0, 0, 1);
    return m;
}

// Level with the ground: a quarter turn about x.
SgMat3 UprightRows() {
    SgMat3 m;
    const float cq = std::cos(kQuarterTurn), sq = std::sin(kQuarterTurn);
    SetRows(m, 1, 0, 0, 0, cq, sq, 0, -sq, cq);
    return m;
}

// Changes only the first-person camera's depth range, writing back the same side bounds as its
// kCameraSpecs entry. Before CreateCameras there is no camera, and nothing happens.
void SetFirstPersonFrustum(CameraSet& s, float far) {
    if (!s.firstPersonCamera)
        return;
    SgFrustum& f = s.firstPersonCamera->frustum;
    f.farDistance = far;
    f.nearDistance = NearFor(kFirstPersonNearFloor, far);
    f.left = -0.1f;
    f.right = 0.1f;
    f.top = 0.075f;
    f.bottom = -0.075f;
}

struct CameraSpec {
    const char* name;
    float left, right, top, bottom, nearFloor, far;
    bool translated;
    SgVec3 translation;
    bool insertFirstFree;
};

// CreateCameras indexes this table as 0 default, 1 first person and 2 third person.
// SetFirstPersonFrustum must keep entry 1's side bounds.
const CameraSpec kCameraSpecs[3] = {
    {"default camera", -0.55f, 0.55f, 0.41f, -0.41f, 0.1f, 20.0f, false, {}, false},
    {"first person", -0.1f, 0.1f, 0.075f, -0.075f, 0.01f, 64.0f, true, {0.08f, 0.0f, 0.0f}, true},
    {"third person", -0.256f, 0.256f, 0.192f, -0.192f, 1.001f, 30.0f, true, {1.0f, 0.0f, 0.0f}, true},
};

// Replaces both references with a new camera and a new holder node that has the camera as its
// child, so callers position the holder and tilt the camera. The camera takes whatever display and
// scene root the set holds at this moment, which is why CreateRenderer and CreateSceneRoot must
// run first.
void MakeCamera(CameraSet& s, const CameraSpec& spec, SgRef<SgCamera>& camera, SgRef<SgNode>& node) {
    camera = SgRef<SgCamera>(new SgCamera);
    camera->AssignName(spec.name);
    SgFrustum& f = camera->frustum;
    f.left = spec.left;
    f.right = spec.right;
    f.top = spec.top;
    f.bottom = spec.bottom;
    f.farDistance = spec.far;
    f.nearDistance = NearFor(spec.nearFloor, spec.far);
    camera->viewport = SgViewRect{0.0f, 1.0f, 1.0f, 0.0f};
    if (spec.translated)
        camera->localTranslation = spec.translation;
    camera->SetDisplay(s.display.Get());
    camera->SetSceneRoot(s.sceneRoot.Get());
    camera->useDeferralPass = 1;
    node = SgRef<SgNode>(new SgNode);
    node->InsertChild(camera.Get(), spec.insertFirstFree);
}

// A null surface or a failed wrap shows the error box and leaves the slot holding its previous
// image; only success replaces it.
void ReplaceImage(HWND window, SgRef<SgImage>& slot, IDirectDrawSurface4* surface) {
    SgRef<SgDDBufferImage> image = surface ? SgDDBufferImage::Create(surface) : SgRef<SgDDBufferImage>();
    if (!image) {
        MessageBox(window, "Renderer Creation Failed!", "Error", MB_OK);
        return;
    }
    slot = SgRef<SgImage>(image.Get());
}

// Frame steps need both a ready renderer and an active camera, which CreateCameras or
// SelectActiveCamera sets.
bool CanDraw() { return IsRendererReady() && Cameras().activeCamera; }

}  // namespace

CameraSet& Cameras() {
    // Never destroyed: engine objects must not be released during static destruction.
    static CameraSet* set = new CameraSet;
    return *set;
}

// ---- Set-up ----

uint32_t CreateRenderer(HWND window) {
    // fullScreen and rendererFlag are set before CreateD3DRenderer because it reads fullScreen for
    // the 800 x 600 mode and receives rendererFlag as its flags. On failure the display stays
    // without a renderer and 0 is returned; otherwise the driver info is returned.
    CameraSet& s = Cameras();
    s.display = SgRef<SgDisplay>(new SgDisplay);
    s.fullScreen = 1;
    s.rendererFlag = 1;
    s.renderer = CreateD3DRenderer(s.rendererFlag, window);
    if (!s.renderer) {
        MessageBox(window, "Renderer Creation Failed!", "Error", MB_OK);
        return 0;
    }
    SgImage::AddImageListener(s.renderer.Get(), 0);
    s.renderer->SetBackgroundColor(SgRgb(0.0f, 0.0f, 0.0f));
    s.display->SetRenderer(s.renderer.Get());
    return s.renderer->GetDriverInfo();
}

SgRef<SgRender> CreateD3DRenderer(uint32_t flags, HWND window) {
    CameraSet& s = Cameras();
    // The started mark is set before creation, so ReleaseRendererSurfaces does its work even if
    // creation fails. A nonzero flags argument selects 11 and zero selects 9; windowed runs keep
    // the params' own size and mode.
    s.rendererStarted = 1;
    SgD3DRender::InstallImageHook();
    SgSetRenderWindow(window);
    SgRenderCreateParams params;
    params.window = window;
    params.paletteFile = nullptr;
    params.flags = flags ? 11 : 9;
    if (s.fullScreen) {
        params.width = 800;
        params.height = 600;
        params.mode = 1;
    }
    SgRef<SgD3DRender> render = SgD3DRender::Create(params);
    return SgRef<SgRender>(render.Get());
}

void CreateSceneRoot() {
    // The collector factory is installed before the root is built, and the properties are added
    // before UpdateAllStates, so the first state pass already sees them.
    SgSetDeferredCollectorFactory(CreateArenaDrawSorter);
    Cameras().sceneRoot = SgRef<SgNode>(new SgNode);
    AddSceneRootProperties();
    Cameras().sceneRoot->UpdateAllStates();
}

// Only the z-buffer property is held by the root alone. The rest are kept in the set so that
// SetWorldFog, SetWireframeMode and SetWorldTextureMode can change them later. Without a root,
// nothing is made.
void AddSceneRootProperties() {
    CameraSet& s = Cameras();
    SgNode* root = s.sceneRoot.Get();
    if (!root)
        return;
    SgRef<SgZBufferProperty> zbuffer(new SgZBufferProperty);
    zbuffer->depthTest = 1;
    zbuffer->depthWrite = 1;

    s.textureMode = SgRef<SgTextureModeProperty>(new SgTextureModeProperty);
    s.textureMode->applyMode = 3;
    s.textureMode->filterMode = s.rendererFlag ? 5 : 0;
    s.textureMode->addressingMode = 3;
    s.textureMode->override = 1;

    s.specular = SgRef<SgSpecularProperty>(new SgSpecularProperty);
    s.specular->specularOn = 0;

    s.vertexColor = SgRef<SgVertexColorProperty>(new SgVertexColorProperty);
    s.vertexColor->mode = 6;

    s.wireframe = SgRef<SgWireframeProperty>(new SgWireframeProperty);
    s.wireframe->wireframeOn = 0;

    s.fog = SgRef<SgFogProperty>(new SgFogProperty);
    s.fog->fogOn = 1;
    s.fog->depth = 0.2f;
    s.fog->fogKind = 0;
    s.fog->color = SgRgb(0.0f, 0.0f, 0.0f);
    s.fog->override = 1;

    s.shade = SgRef<SgShadeProperty>(new SgShadeProperty);
    s.shade->smoothOn = 1;
    s.shade->override = 1;

    s.material = SgRef<SgMaterialProperty>(new SgMaterialProperty);
    s.material->ambient = SgRgb(0.0f, 0.0f, 0.0f);
    s.material->changed = 1;
    s.material->diffuse = SgRgb(1.0f, 1.0f, 1.0f);
    s.material->changed = 1;
    s.material->specular = SgRgb(0.0f, 0.0f, 0.0f);
    s.material->changed = 1;
    s.material->emissive = SgRgb(0.0625f, 0.0625f, 0.0625f);
    s.material->changed = 1;

    SgProperty* const linked[] = {zbuffer.Get(),         s.fog.Get(),       s.shade.Get(),   s.textureMode.Get(),
                                  s.vertexColor.Get(),    s.wireframe.Get(), s.specular.Get()};
    // Prepending in list order leaves them reversed, specular first, ahead of anything already on
    // the root. The material goes through AddRenderProperty instead.
    for (SgProperty* property : linked)
        root->properties.Prepend(property);
    root->AddRenderProperty(s.material.Get());
    root->UpdateAllStates();
    SgClod::SetDefaultLevelCallback(SelectLodFirstCall, 0);
}

// Each call rebuilds all three cameras and holders. The default camera becomes active only when no
// camera is active yet.
void CreateCameras() {
    CameraSet& s = Cameras();
    MakeCamera(s, kCameraSpecs[0], s.defaultCamera, s.defaultNode);
    MakeCamera(s, kCameraSpecs[1], s.firstPersonCamera, s.firstPersonNode);
    MakeCamera(s, kCameraSpecs[2], s.thirdPersonCamera, s.thirdPersonNode);
    if (!s.activeCamera) {
        s.activeCamera = s.defaultCamera.Get();
        s.activeNode = s.defaultNode.Get();
    }
}

void ResetCameraViewports() {
    CameraSet& s = Cameras();
    for (SgCamera* camera : {s.defaultCamera.Get(), s.firstPersonCamera.Get(), s.thirdPersonCamera.Get()})
        if (camera)
            camera->viewport = SgViewRect{0.0f, 1.0f, 1.0f, 0.0f};
}

// Returns 1 when a DirectDraw object exists. A reference is added only when the object is handed
// out, so the caller releases it; a null argument just tests for the object.
int SgxGetDirectDraw(IDirectDraw4** directDraw) {
    IDirectDraw4* object = nullptr;
    if (!SgDDImage::GetDirectDraw(&object) || !object)
        return 0;
    if (directDraw) {
        object->AddRef();
        *directDraw = object;
    }
    return 1;
}

void CreateScreenImage(HWND window, IDirectDrawSurface4* surface) { ReplaceImage(window, Cameras().screenImage, surface); }

void CreateCursorImage(HWND window, IDirectDrawSurface4* surface) { ReplaceImage(window, Cameras().cursorImage, surface); }

// ---- Frame operations ----

int IsRendererReady() {
    const CameraSet& s = Cameras();
    return s.rendererFlag && s.renderer ? 1 : 0;
}

void ClearViewFrame() {
    if (CanDraw())
        Cameras().activeCamera->PassViewToRenderer(SgRender::kClearFrame | SgRender::kClearDepth);
}

void RenderWorldView(int elapsed) {
    if (!CanDraw())
        return;
    CameraSet& s = Cameras();
    // Counts are reset before the render and read after it, so the statistics cover this frame
    // only. The clock advances after drawing by a ten-thousandth per elapsed unit: elapsed 500
    // adds 0.05. The frame itself is therefore drawn at the time from before this step.
    SgGeometry::ResetRenderCounts();
    s.activeCamera->RenderFrame(s.worldClock);
    SgGeometry::GetRenderCounts(s.geometryDrawn, s.trianglesDrawn, s.verticesDrawn);
    s.worldClock = static_cast<float>(s.worldClock + elapsed * 0.0001);
}

void DrawScreenImage() {
    CameraSet& s = Cameras();
    if (IsRendererReady() && s.screenImage)
        s.renderer->BlitImageToFrame(s.screenImage.Get(), nullptr, 0, 0, 0);
}

void BlitSurfaceToScreen(int left, int top, int right, int bottom, int transparent) {
    CameraSet& s = Cameras();
    if (!IsRendererReady() || !s.screenImage)
        return;
    // The record is unsigned: a rectangle starting left of or above the screen starts at its edge.
    left = std::max(left, 0);
    top = std::max(top, 0);
    // Only left and top are clamped: left -5 with right 10 becomes 0..10, drawn at x 0, while an
    // empty or inverted rectangle draws nothing. The source rectangle is drawn at its own position
    // on the frame.
    if (right <= left || bottom <= top)
        return;
    SgPixelRect rect;
    rect.left = static_cast<uint32_t>(left);
    rect.right = static_cast<uint32_t>(right);
    rect.top = static_cast<uint32_t>(top);
    rect.bottom = static_cast<uint32_t>(bottom);
    s.renderer->BlitImageToFrame(s.screenImage.Get(), &rect, left, top, transparent ? 1 : 0);
}

void DrawCursorImage(int x, int y) {
    CameraSet& s = Cameras();
    if (IsRendererReady() && s.cursorImage)
        s.renderer->BlitImageToFrame(s.cursorImage.Get(), nullptr, x, y, 1);
}

void ShowViewFrame() {
    if (CanDraw())
        Cameras().activeCamera->FinishView();
}

void GetRenderStatistics(uint32_t* triangles, uint32_t* geometry, uint32_t* vertices) {
    const CameraSet& s = Cameras();
    if (triangles)
        *triangles = s.trianglesDrawn;
    if (geometry)
        *geometry = s.geometryDrawn;
    if (vertices)
        *vertices = s.verticesDrawn;
}

// ---- Cameras and view state ----

void SelectActiveCamera(int mode) {
    // The HUD is detached from the old camera before the switch and attached to the new one, so it
    // follows the view. Mode 0 toggles from third person to first person, and from any other
    // camera to third person. An unknown mode keeps the camera but still reattaches the HUD and
    // refreshes.
    CameraSet& s = Cameras();
    DetachHudFromCamera(s.activeCamera);
    switch (mode) {
    case 0:
        if (s.activeCamera == s.thirdPersonCamera.Get()) {
            s.activeCamera = s.firstPersonCamera.Get();
            s.activeNode = s.firstPersonNode.Get();
        } else {
            s.activeCamera = s.thirdPersonCamera.Get();
            s.activeNode = s.thirdPersonNode.Get();
        }
        break;
    case 1:
        s.activeCamera = s.defaultCamera.Get();
        s.activeNode = s.defaultNode.Get();
        break;
    case 2:
        s.activeCamera = s.firstPersonCamera.Get();
        s.activeNode = s.firstPersonNode.Get();
        break;
    case 3:
        s.activeCamera = s.thirdPersonCamera.Get();
        s.activeNode = s.thirdPersonNode.Get();
        break;
    default:
        break;
    }
    AttachHudToCamera(s.activeCamera);
    if (s.activeNode)
        s.activeNode->UpdateAllStates();
}

// Only exactly 1 attaches; every other value detaches.
void ShowHud(int on) {
    if (on == 1)
        AttachHudToCamera(Cameras().activeCamera);
    else
        DetachHudFromCamera(Cameras().activeCamera);
}

// Position goes on the holder node, heading on the holder's rotation and tilt on the camera's own
// rotation, so the tilt turns within the heading.
void PlaceFirstPersonCamera(int32_t x, int32_t y, int32_t z, int facing, int tilt) {
    CameraSet& s = Cameras();
    SgNode* node = s.firstPersonNode.Get();
    if (!node || !s.firstPersonCamera)
        return;
    node->localTranslation = EnginePointOfFixed(x, y, z);
    // Facing counts 4096 steps per turn of 2π/4096 radians each. Facing 0 gives (7168 - 0) % 4096
    // = 3072, three quarters of a turn. Above 7168 the remainder goes negative: 8192 gives -1024,
    // which points the same way as 3072.
    const float h = static_cast<float>((7168 - facing) % 4096) * 0.0015339794921875f;
    const float c = std::cos(h), sn = std::sin(h);
    const float cq = std::cos(kQuarterTurn), sq = std::sin(kQuarterTurn);
    // The heading turn about z multiplied by UprightRows, written out as one matrix.
    SetRows(node->localRotation, c, sn * cq, sn * sq, -sn, c * cq, c * sq, 0, -sq, cq);
    // Tilt is in tenths of a degree, π/1800 radians each, so 900 gives a quarter turn.
    s.firstPersonCamera->localRotation = TiltRows(static_cast<float>(tilt * 0.001745327777777778));
    node->UpdateAllStates();
}

// Zero depth turns fog off, sets its colour to black and restores the far distance of 64. Any
// other depth turns on fog kind 1 with depth in hundredths (50 gives 0.5, and negatives clamp to
// 0), takes the colour from 0..255 components, and shortens the first-person far distance to 6.4.
// The renderer background takes the same colour.
void SetWorldFog(int depth, int, int red, int green, int blue) {
    CameraSet& s = Cameras();
    SgRgb color(0.0f, 0.0f, 0.0f);
    if (depth != 0) {
        color = SgRgb(red / 255.0f, green / 255.0f, blue / 255.0f);
        if (s.fog) {
            s.fog->fogOn = 1;
            s.fog->fogKind = 1;
            s.fog->depth = std::max(depth * 0.01f, 0.0f);
            s.fog->color = color;
        }
        SetFirstPersonFrustum(s, kFoggedFirstPersonFar);
    } else {
        if (s.fog) {
            s.fog->fogOn = 0;
            s.fog->depth = 0.0f;
            s.fog->color = color;
        }
        SetFirstPersonFrustum(s, kFirstPersonFar);
    }
    if (IsRendererReady())
        s.renderer->SetBackgroundColor(color);
}

// Wireframe switches the vertex-colour mode to 0, and turning it off restores 6, the value
// AddSceneRootProperties starts with. The root's states are then refreshed.
void SetWireframeMode(int on) {
    CameraSet& s = Cameras();
    if (!s.wireframe || !s.vertexColor)
        return;
    s.wireframe->wireframeOn = on ? 1 : 0;
    s.vertexColor->mode = on ? 0 : 6;
    if (s.sceneRoot)
        s.sceneRoot->UpdateAllStates();
}

// Works only with rendererFlag 1: nonzero gives filter 5, as at creation, and zero gives 1.
void SetWorldTextureMode(int option) {
    CameraSet& s = Cameras();
    if (s.rendererFlag == 1 && s.textureMode)
        s.textureMode->filterMode = option ? 5 : 1;
}

// Needs the root and all three holders. The light joins the root's light list and hangs under the
// first-person holder, so it travels with that view, and it starts off. Each holder is then stood
// upright at (20, 20, -8), and the default and third-person cameras are tilted. The first-person
// holder goes under the world root when one exists, and the function ends in first-person view
// with the HUD attached.
void CreateViewerLight() {
    CameraSet& s = Cameras();
    if (!s.sceneRoot || !s.defaultNode || !s.firstPersonNode || !s.thirdPersonNode)
        return;
    SgRef<SgLight> light(new SgLight);
    s.viewerLight = light;
    light->SetType(SgLight::kPoint);
    light->dimmer = 6.0f;
    light->changed = 1;
    light->range = 3.0f;
    light->changed = 1;
    light->falloff = 1.0f;
    light->attenuate = 1;
    light->changed = 1;
    light->ambient = SgRgb(0.0f, 0.0f, 0.0f);
    light->diffuse = SgRgb(1.0f, 1.0f, 1.0f);
    light->specular = SgRgb(0.0f, 0.0f, 0.0f);
    light->changed = 1;
    s.sceneRoot->AddLight(light.Get());
    s.sceneRoot->UpdateAllStates();
    s.firstPersonNode->InsertChild(light.Get(), true);
    light->on = 0;
    s.firstPersonNode->UpdateAllStates();

    const SgMat3 upright = UprightRows();
    const SgVec3 start(20.0f, 20.0f, -8.0f);
    s.defaultNode->localRotation = upright;
    s.defaultNode->UpdateAllStates();
    s.defaultCamera->localRotation = TiltRows(kDefaultTilt);
    s.defaultCamera->UpdateAllStates();
    s.defaultNode->localTranslation = start;
    s.defaultNode->UpdateAllStates();

    s.firstPersonNode->localRotation = upright;
    s.firstPersonNode->localTranslation = start;
    if (World().worldRoot)
        World().worldRoot->InsertChild(s.firstPersonNode.Get(), true);
    s.firstPersonNode->UpdateAllStates();

    s.thirdPersonNode->localRotation = upright;
    s.thirdPersonNode->UpdateAllStates();
    s.thirdPersonCamera->localRotation = TiltRows(kThirdPersonTilt);
    s.thirdPersonCamera->UpdateAllStates();
    s.thirdPersonNode->localTranslation = start;
    s.thirdPersonNode->UpdateAllStates();

    SelectActiveCamera(2);
}

// on is always applied. Dimmer and range are in hundredths, and a zero keeps the current value:
// dimmer 600 gives 6.0, the starting dimmer.
void SetViewerLight(int on, int dimmer, int range) {
    SgLight* light = Cameras().viewerLight.Get();
    if (!light)
        return;
    light->on = on ? 1 : 0;
    light->changed = 1;
    if (dimmer) {
        light->dimmer = dimmer * 0.01f;
        light->changed = 1;
    }
    if (range) {
        light->range = range * 0.01f;
        light->changed = 1;
    }
    light->UpdateAllStates();
}

// ---- Shutdown ----

void ReleaseRendererSurfaces() {
    // Nothing is released unless CreateD3DRenderer ran. VisitAll runs while DirectDraw is still
    // set, before it is cleared.
    if (!Cameras().rendererStarted)
        return;
    SgDDImage::VisitAll();
    SgDDImage::SetDirectDraw(nullptr);
}

// Animators and image listeners go first, then every reference, and the current renderer is
// released last, once nothing here holds it. Afterwards CanDraw is false until set-up runs again.
void DestroySceneAndRenderer() {
    CameraSet& s = Cameras();
    Sg3dsPropertyAnimator::DeleteAll();
    SgImage::ClearImageListeners();
    // The first-person holder hangs under the world, inside the root its camera points back to:
    // untie the cameras or that loop keeps the whole scene alive.
    for (SgCamera* camera : {s.defaultCamera.Get(), s.firstPersonCamera.Get(), s.thirdPersonCamera.Get()}) {
        if (camera) {
            camera->SetSceneRoot(nullptr);
            camera->SetDisplay(nullptr);
        }
    }
    s.sceneRoot = nullptr;
    s.wireframe = nullptr;
    s.fog = nullptr;
    s.vertexColor = nullptr;
    // The other four default properties are kept as well and go with the root.
    s.textureMode = nullptr;
    s.shade = nullptr;
    s.specular = nullptr;
    s.material = nullptr;
    s.viewerLight = nullptr;
    s.defaultNode = nullptr;
    s.defaultCamera = nullptr;
    s.firstPersonNode = nullptr;
    s.firstPersonCamera = nullptr;
    s.thirdPersonNode = nullptr;
    s.thirdPersonCamera = nullptr;
    s.activeCamera = nullptr;
    s.activeNode = nullptr;
    s.screenImage = nullptr;
    s.cursorImage = nullptr;
    s.display = nullptr;
    s.renderer = nullptr;
    SgD3DRender::ReleaseCurrent();
}

}  // namespace present
