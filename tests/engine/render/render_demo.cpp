// Shows a model of the sample installation through the engine's Direct3D renderer in the game's
// window: the windowed renderer over our DirectDraw (the hardware device, our rasteriser), the
// scene drawn by a camera and presented once a frame. Closes with the window or Escape.
// --screenshot writes the primary surface, read back with Lock, after the last frame.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/sg_camera.h"
#include "engine/core/sg_debug_output.h"
#include "engine/core/sg_display.h"
#include "engine/core/sg_stream.h"
#include "engine/render/sg_d3d_render.h"
#include "engine/render/sg_dd_environment.h"
#include "engine/render/sg_dd_image.h"
#include "engine/render/sg_render_debug.h"
#include "platform/ddraw/control.h"
#include "platform/win/platform.h"
#include "tests/support/ddraw_device.h"
#include "tools/command_line.h"
#include "tools/writers/arena_scene.h"
#include "tools/writers/room_model.h"
#include "tools/writers/sample_model.h"

namespace {

// Where the sample model stands in the world.
constexpr SgVec3 kSampleAt = {10, 0, 0};

// Where the camera stands at a time: the sample model is looked at from +x, swinging a little;
// the arena is walked into from its south wall; the rooms are walked through from the east,
// looking west through the openings and north towards the panel on room 0's north wall.
void PlaceCamera(SgCamera* camera, bool arena, bool rooms, float seconds) {
    if (rooms) {
        const float yaw = 3.14159265f - 0.45f + 0.3f * std::sin(seconds * 0.5f);
        camera->localTranslation = {22.0f - std::fmod(seconds * 2.0f, 24.0f), -1.0f, -3.5f};
        camera->localRotation = SgMat3::Rotation(4, yaw);
    } else if (arena) {
        const float yaw = 1.5707963f + 0.35f * std::sin(seconds * 0.5f);
        camera->localTranslation = {kArenaEye.x, kArenaEye.y, kArenaEye.z + std::fmod(seconds * 2.0f, 20.0f)};
        camera->localRotation = SgMat3::Rotation(4, yaw);
    } else {
        // On a circle round the model, turned towards its centre: the camera looks along its +x,
        // which the turn by yaw takes to (cos yaw, 0, sin yaw).
        const float swing = 0.4f * std::sin(seconds * 0.7f);
        const SgVec3 place = {kSampleAt.x + 10 * std::cos(swing), 0.3f, kSampleAt.z + 10 * std::sin(swing)};
        camera->localTranslation = place;
        camera->localRotation = SgMat3::Rotation(4, std::atan2(kSampleAt.z - place.z, kSampleAt.x - place.x));
    }
    camera->UpdateAllStates();
}

}  // namespace

int main(int argc, char** argv) {
    int frames = -1;
    std::string screenshot, scene = "sample", install = SAMPLE_INSTALL_DIR;
    bool headless = false;
    CommandLine options("render_demo",
                        "[--scene sample|arena|rooms] [--frames N] [--screenshot FILE.png] [--headless] [--install DIR]",
                        "Shows a model of the sample installation through the engine's renderer in the\n"
                        "game's window. Closes with the window or Escape; headless it ends after 100\n"
                        "frames unless --frames says otherwise.");
    options.Option(
        "--scene", "sample|arena|rooms", 1,
        [&scene](char** v) {
            scene = v[0];
            return scene == "sample" || scene == "arena" || scene == "rooms";
        },
        "sgfs/sample.sgf (default), the textured hall sgfs/arena.sgf, or the portal level");
    options.Number("--frames", "N", &frames, "ends after N frames", 0);
    options.Text("--screenshot", "FILE.png", &screenshot, "writes the primary surface after the last frame");
    options.Flag("--headless", &headless, "without a window");
    options.Text("--install", "DIR", &install, "the installation the model is read from");
    if (const int end = options.Parse(argc, argv); end >= 0)
        return end;
    // Headless nothing closes the window.
    if (frames < 0 && headless)
        frames = 100;
    const bool arena = scene == "arena", rooms = scene == "rooms";
    // World textures are drawn with their mip chains.
    SgImage::SetMipmapSwitch(true);
    platform::InitWindowing(headless ? platform::Backend::Headless : platform::Backend::Auto);
    SgSetDebugOutputSink([](const char* text) { OutputDebugStringA(text); });

    HWND window = ddtest::MakeGameWindow(800, 600, ddtest::DemoWindowProc);
    ShowWindow(window, SW_SHOW);
    SgSetRenderWindow(window);
    SgRenderCreateParams params;
    params.window = window;
    params.flags = 11;
    SgRef<SgD3DRender> render = SgD3DRender::Create(params);
    if (!render) {
        std::fprintf(stderr, "no renderer: %s\n", RenderLastFailure());
        return 1;
    }
    render->SetBackgroundColor({0.08f, 0.08f, 0.12f});

    int drawn = 0;
    {
        SgSceneStream stream;
        const std::string path =
            install + "/" + (arena ? kArenaSceneFile : rooms ? kRoomModelFile : kSampleModelFile);
        if (!stream.LoadFromFile(path.c_str()) || stream.TopLevelCount() != 1) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), SgSceneStream::ErrorMessage());
            return 1;
        }
        SgRef<SgNode> root(SgKindCast<SgNode>(stream.TopLevelObject(0)));
        if (!root) {
            std::fprintf(stderr, "%s holds no node\n", path.c_str());
            return 1;
        }
        if (!arena && !rooms)
            root->localTranslation = kSampleAt;
        root->UpdateAllStates();
        SgRef<SgDisplay> display(new SgDisplay);
        display->SetRenderer(render.Get());
        SgRef<SgCamera> camera(new SgCamera);
        camera->frustum = arena || rooms ? SgFrustum{-0.1f, 0.1f, 0.075f, -0.075f, 0.1f, 64}
                                : SgFrustum{-0.25f, 0.25f, 0.1875f, -0.1875f, 1, 100};
        camera->useDeferralPass = 1;
        camera->SetDisplay(display.Get());
        camera->SetSceneRoot(root.Get());

        const DWORD start = GetTickCount();
        while (!ddtest::DemoClosed() && (frames < 0 || drawn < frames)) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            const float seconds = headless ? drawn / 30.0f : static_cast<float>(GetTickCount() - start) / 1000.0f;
            PlaceCamera(camera.Get(), arena, rooms, seconds);
            camera->PassViewToRenderer(SgRender::kClearFrame | SgRender::kClearDepth);
            camera->RenderFrame(seconds);
            camera->FinishView();
            ++drawn;
        }
        const DWORD elapsed = GetTickCount() - start;
        std::printf("%d frames in %u ms (%.1f frames/s), %d presented\n", drawn, static_cast<unsigned>(elapsed),
                    elapsed ? drawn * 1000.0 / elapsed : 0.0, platform::dd::PresentCount());
        camera->SetSceneRoot(nullptr);
        camera->SetDisplay(nullptr);
        display->SetRenderer(nullptr);
    }
    int result = 0;
    if (!screenshot.empty()) {
        if (!ddtest::WritePng(screenshot, ddtest::Capture(render->Driver()->buffers->front))) {
            std::fprintf(stderr, "cannot write %s\n", screenshot.c_str());
            result = 1;
        } else {
            std::printf("frame written to %s\n", screenshot.c_str());
        }
    }
    render = nullptr;
    SgD3DRender::ReleaseCurrent();
    ReleaseDDEnvironment();
    SgDDImage::SetGlobalPalette(nullptr);
    SgDDImage::SetDirectDraw(nullptr);
    platform::ResetWindowing();
    return result;
}
