// Shows the 3D scene in the game's window the way the game draws: exclusive full screen at
// 800 x 600 in 16 bits, a flipping primary with a Z-buffer, the hardware device (our software
// rasteriser), one Flip per frame into the SDL window. Closes with the window.
// --screenshot writes the front buffer, read back with Lock, after the last frame.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ddraw/control.h"
#include "platform/ddraw/d3d.h"
#include "platform/win/platform.h"
#include "tests/platform/ddraw/scene.h"
#include "tests/support/ddraw_device.h"
#include "tools/command_line.h"

// Runs the demo: windowing first, then the game-shaped window and full-screen chain, then frames
// until the window closes or the frame count is reached, then the rate line and the optional
// screenshot.
int main(int argc, char** argv) {
    // The value -1 means no limit, because the loop only counts frames while frames is 0 or more.
    int frames = -1;
    std::string screenshot;
    bool headless = false;
    CommandLine options("ddraw_scene_demo", "[--frames N] [--screenshot FILE.png] [--headless]",
                        "Shows a lit, textured, fogged test scene through our DirectDraw and Direct3D in\n"
                        "the game's window, full screen at 800 x 600. Closes with the window.");
    options.Number("--frames", "N", &frames, "ends after N frames", 0);
    options.Text("--screenshot", "FILE.png", &screenshot, "writes the front buffer after the last frame");
    options.Flag("--headless", &headless, "without a window");
    // A result of 0 or more from Parse means the program should end at once with that code.
    if (const int end = options.Parse(argc, argv); end >= 0)
        return end;
    platform::InitWindowing(headless ? platform::Backend::Headless : platform::Backend::Auto);

    HWND window = ddtest::MakeGameWindow(800, 600, ddtest::DemoWindowProc);
    ShowWindow(window, SW_SHOW);
    std::string error;
    // On failure Open returns null and leaves the reason in error.
    auto screen = ddscene::FullScreen::Open(window, 800, 600, &error);
    if (!screen) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    int drawn = 0;
    {
        // The block makes the scene, which is built from the screen's DirectDraw and Direct3D
        // objects, end before the screenshot and before screen.reset().
        ddscene::Scene scene(screen->directDraw, screen->direct3d);
        if (!scene.Valid()) {
            std::fprintf(stderr, "the scene's textures or vertex buffer could not be made\n");
            return 1;
        }
        const DWORD start = GetTickCount();
        while (!ddtest::DemoClosed() && (frames < 0 || drawn < frames)) {
            MSG msg;
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            // Unsigned tick subtraction keeps the elapsed time right across a counter wrap; the
            // scene animates by these seconds.
            const float seconds = static_cast<float>(GetTickCount() - start) / 1000.0f;
            // Render returns a negative value when drawing fails.
            if (scene.Render(screen->device, screen->viewport, 800, 600, seconds) < 0) {
                std::fprintf(stderr, "drawing failed\n");
                return 1;
            }
            // Flip is retried for as long as it reports that the previous frame is still being
            // drawn.
            while (screen->front->Flip(nullptr, DDFLIP_WAIT) == DDERR_WASSTILLDRAWING) {
            }
            ++drawn;
        }
        const DWORD elapsed = GetTickCount() - start;
        // A zero elapsed time prints 0 frames per second instead of dividing by zero.
        std::printf("%d frames in %u ms (%.1f frames/s), %d presented\n", drawn, static_cast<unsigned>(elapsed),
                    elapsed ? drawn * 1000.0 / elapsed : 0.0, platform::dd::PresentCount());
    }
    if (!screenshot.empty()) {
        if (!ddtest::WritePng(screenshot, ddtest::Capture(screen->front))) {
            std::fprintf(stderr, "cannot write %s\n", screenshot.c_str());
            return 1;
        }
        std::printf("front buffer written to %s\n", screenshot.c_str());
    }
    // The chain is released before the windowing it was opened on is reset.
    screen.reset();
    platform::ResetWindowing();
    return 0;
}
