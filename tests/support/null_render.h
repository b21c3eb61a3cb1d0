/*
 * Provides a renderer whose overrides return fixed values and keep nothing, plus a stage that
 * wires one into a display, a camera and a single node. Tests build a NullStage and call Frame
 * repeatedly. The camera's states are updated only after its far distance and display are set, and
 * the node is placed before it becomes the scene root. Because every draw returns at once, a
 * frame's measured time and heap use come from the engine's own work.
 */
#pragma once
// A renderer that takes every call, draws nothing and keeps nothing, so a frame's cost (its time,
// the heap it takes) is the engine's own walk, placement and skinning.

#include "engine/core/sg_camera.h"
#include "engine/core/sg_display.h"
#include "engine/core/sg_node.h"
#include "engine/core/sg_render.h"

// Takes every call and does nothing: 800 x 600, every texture taken.
class NullRender : public SgRender {
public:
    // A fixed device name and a driver info of 0, independent of any other call.
    const char* GetDeviceName() override { return "null"; }
    uint32_t GetDriverInfo() override { return 0; }
    // The frame calls return 0 and change nothing, so no state carries from one frame to the next.
    int32_t BeginFrame() override { return 0; }
    int32_t EndFrame() override { return 0; }
    int32_t PresentFrame() override { return 0; }
    // The rectangle and flags are ignored; nothing is cleared because nothing is kept.
    int32_t ClearBuffers(const SgViewRect*, uint32_t) override { return 0; }
    bool SetBackgroundColor(const SgRgb&) override { return true; }
    void UpdateLight(SgLight*, uint8_t) override {}
    void SetMaterial(SgMaterialProperty*) override {}
    void SetCamera(const SgVec3&, const SgMat3&, const SgVec3&, const SgVec3&, const SgVec3&, const SgFrustum&,
                   const SgViewRect&) override {}
    void SetModelTransform(const SgVec3&, const SgMat3&, float) override {}
    int32_t DrawTriShape(uint16_t, uint16_t, const SgVec3*, const SgVec3*, const SgPlaneEq*, uint16_t, const SgVec3*,
                         const SgRgba*, const uint16_t*, const SgBoundSphere&, const SgVec3&) override {
        return 0;
    }
    int32_t DrawTriangles(uint16_t, const SgVec3*, const SgVec3*, const SgPlaneEq*, uint16_t, const SgVec3*,
                          const SgRgba*, const SgBoundSphere&, const SgVec3&) override {
        return 0;
    }
    int32_t DrawTriStrip(uint16_t, const SgVec3*, const SgVec3*, const SgPlaneEq*, uint16_t, const SgVec3*,
                         const SgRgba*, const SgBoundSphere&, const SgVec3&) override {
        return 0;
    }
    int32_t DrawParticles(uint16_t, const SgVec3*, const SgVec3*, const SgRgba*, float, const float*,
                          const SgBoundSphere&) override {
        return 0;
    }
    int32_t DrawScreenPolygon(uint16_t, const SgVec3*, const SgVec3*, const SgRgba*) override { return 0; }
    void SetFogProperty(uint8_t, float, uint32_t, const SgRgb&) override {}
    void SetAlphaProperty(uint8_t, uint32_t, uint32_t) override {}
    void SetZBufferTest(uint8_t) override {}
    void SetZBufferWrite(uint8_t) override {}
    void SetShadeProperty(uint8_t) override {}
    void SetWireframeProperty(uint8_t) override {}
    void SetDitherProperty(uint8_t) override {}
    void SetSpecularProperty(uint8_t) override {}
    void SetVertexColorProperty(uint32_t) override {}
    void SetTransparentProperty(uint8_t) override {}
    void SetTransparentValue(uint32_t) override {}
    // Reports success without keeping the image, so `ReleaseTextures` and `ReleaseAllTextures`
    // have nothing to free.
    bool PrecacheTexture(SgImage*, uint32_t, uint32_t, uint32_t) override { return true; }
    bool PrecacheTexturePair(SgImage*, SgImage*, uint32_t, uint32_t, uint32_t, uint32_t) override { return true; }
    void ReleaseAllTextures(uint8_t) override {}
    void ReleaseTextures(SgImage*) override {}
    // True for any format value, so no format test in the engine fails on this renderer.
    bool HasTextureFormat(uint32_t) override { return true; }
    // The value is discarded: `GetStoredValue` returns 0 whatever was set.
    bool SetStoredValue(uint32_t) override { return true; }
    uint32_t GetStoredValue() override { return 0; }
    void SetTextureProperty(SgImage*) override {}
    void SetMultiTextureProperty(const SgArray<SgImage>*, const SgPtrArray<uint32_t>*, const SgPtrArray<uint32_t>*,
                                 const SgPtrArray<uint32_t>*) override {}
    void SetTextureModeApply(uint32_t) override {}
    void SetTextureModeFilter(uint32_t) override {}
    void SetTextureModeClamp(uint32_t) override {}
    void SetCorrectionProperty(uint8_t) override {}
    void SetClipPlanes(const SgPlaneEq* const*, uint32_t, uint32_t, uint32_t) override {}
    // A constant target size that does not depend on any window or earlier call.
    uint32_t GetTargetWidth() override { return 800; }
    uint32_t GetTargetHeight() override { return 600; }
    // There is no buffer of any kind; every caller gets nullptr.
    SgImage* GetBufferByKind(uint32_t) override { return nullptr; }
    bool BlitImageToFrame(SgImage*, const SgPixelRect*, int32_t, int32_t, uint8_t) override { return true; }
    // The pair getters return false and leave both out-parameters unwritten, so a caller must not
    // read them afterwards; the setters refuse as well.
    bool GetFirstPair(uint32_t&, uint32_t&) override { return false; }
    bool SetFirstPair(uint32_t, uint32_t) override { return false; }
    bool GetSecondPair(uint32_t&, uint32_t&) override { return false; }
    bool SetSecondPair(uint32_t, uint32_t) override { return false; }

protected:
    // Protected, so a NullRender cannot be a local variable or be deleted from outside; NullStage
    // holds its instance through SgRef.
    ~NullRender() override = default;
};

// A node `ahead` along +x of a camera at the origin looking that way, drawn into a NullRender:
// where a model is updated and drawn with nothing kept of the draw.
class NullStage {
public:
    explicit NullStage(float ahead) {
        display->SetRenderer(render.Get());
        // A node placed at `ahead` lies inside this far distance only while `ahead` is under 100.
        camera->frustum.farDistance = 100.0f;
        camera->SetDisplay(display.Get());
        camera->UpdateAllStates();
        // The translation takes effect through the node's own UpdateAllStates in Frame.
        node->localTranslation = {ahead, 0, 0};
        camera->SetSceneRoot(node.Get());
    }
    // The scene's update (particle systems step in it), then its draw.
    void Frame(float t) {
        // Only the camera's render receives `t`; the node update takes no time step.
        node->UpdateAllStates();
        camera->RenderFrame(t);
    }

    // Declared first, so it is destroyed last, after the display and camera that were given it.
    SgRef<NullRender> render{new NullRender};
    SgRef<SgDisplay> display{new SgDisplay};
    SgRef<SgCamera> camera{new SgCamera};
    SgRef<SgNode> node{new SgNode};
};
