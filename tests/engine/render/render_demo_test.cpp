// render_demo as run by hand, headless: the sample model stays in view at every frame count, and
// without --frames the run ends after 100 frames with its screenshot.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/ddraw_device.h"
#include "tests/support/temp_dir.h"

namespace {

// Pixels that differ from the frame's most common colour, the cleared background.
int CoveredPixels(const ddtest::Image& image) {
    std::map<uint32_t, int> counts;
    for (uint32_t p : image.pixels)
        ++counts[p];
    uint32_t background = 0;
    int most = 0;
    for (const auto& [color, n] : counts)
        if (n > most) {
            most = n;
            background = color;
        }
    int covered = 0;
    for (uint32_t p : image.pixels)
        covered += ddtest::ColorDistance(p, background) > 8;
    return covered;
}

TEST(RenderDemo, TheSampleModelStaysInViewAndAHeadlessRunEnds) {
    TempDir dir;
    struct Case {
        const char* frames;  // empty: none given
        const char* says;
    };
    // The swing turns one way to its widest near frame 67, the other way near frame 200.
    const Case cases[] = {{"3", "3 frames"},     {"30", "30 frames"},   {"67", "67 frames"},
                          {"100", "100 frames"}, {"150", "150 frames"}, {"200", "200 frames"},
                          {"", "100 frames in"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.frames ? c.frames : "no --frames");
        const std::string shot = dir.File(std::string("frame") + c.frames + ".png");
        const std::string cmd = "timeout 60 '" RENDER_DEMO_PROGRAM "' --headless" +
                                (*c.frames ? std::string(" --frames ") + c.frames : std::string()) + " --screenshot '" +
                                shot + "' >'" + dir.File("out.txt") + "' 2>&1";
        const int status = std::system(cmd.c_str());
        const std::string out = dir.Read("out.txt");
        ASSERT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << out;
        EXPECT_EQ(out.rfind(c.says, 0), 0u) << out;
        ddtest::Image image;
        ASSERT_TRUE(ddtest::ReadPng(shot, &image));
        ASSERT_EQ(image.pixels.size(), 800u * 600u);
        // The model's shapes, particles and lines cover about 7 % of the frame seen from any
        // point of the camera's swing.
        EXPECT_GT(CoveredPixels(image), 800 * 600 / 25);
    }
}

}  // namespace
