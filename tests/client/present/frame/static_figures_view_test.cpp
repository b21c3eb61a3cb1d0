// The sample keep's static figures as the window shows them: the objects placed when the arena
// opens (their vertex colours baked again from the keep's preburned lamps) and the grid fixtures,
// seen near and far from each side. Each view is left in figure-frames/ under the build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/arena/grid_queries.h"
#include "client/present/figure_table.h"
#include "client/present/figure_tree.h"
#include "tests/client/present/frame/sample_screen.h"

namespace {

constexpr int kCrate = 10, kLamp = 12, kLever = 14, kShrine = 401, kEarthnode = 402;
constexpr int kNear = 96, kFar = 320;

int Brightness(uint32_t c) { return (ddtest::Red(c) + ddtest::Green(c) + ddtest::Blue(c)) / 3; }

// What a part adds to the view: the pixels it changes, and their colours.
struct Seen {
    int pixels = 0;
    int white = 0;  // every channel 240 or more
    int black = 0;  // brightness below 16
    int r = 0, g = 0, b = 0, brightness = 0;  // means
    int dimR = 0, dimG = 0, dimB = 0;  // means of the darkest quarter: the faces the lights miss

    int Dim() const { return (dimR + dimG + dimB) / 3; }
    bool FlatWhite() const { return white * 4 > pixels; }
    bool Black() const { return brightness < 30 || black * 10 > pixels; }
    // The mean colour's channels within a third of the largest: grey, however warm the light.
    bool Grey() const { return std::max({r, g, b}) - std::min({r, g, b}) <= std::max({r, g, b}) / 3; }
};

// Four sides: east, south, west, north.
constexpr int kSides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

class StaticFigureView : public SampleArena {
protected:
    void SetUp() override {
        SampleArena::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(FIGURE_FRAMES_DIR);
        StandAt(900, 900, 0);
        Frames(2);
        eyeAboveFloor = g_playerView->z - GetFloorHeight(900, 900, 1000, 1);
    }

    // The first figure showing template n, of the static objects or the grid fixtures.
    static int FigureOf(int n) {
        for (int f = 1; f < present::kFigureSlots; ++f)
            if (SgFigureExtraData* data = present::FigureData(f))
                if (data->modelNumber == n && data->model)
                    return f;
        return 0;
    }

    // Standing d away from (x, y) on a side, at eye height over the floor there, looking at the
    // height h above (x, y). False where that spot lies outside the keep's rooms or in the pool
    // (where the viewer sinks).
    bool LookAt(int x, int y, int h, int side, int d) {
        const int ex = x + kSides[side][0] * d, ey = y + kSides[side][1] * d;
        if (ex < 660 || ex > 1900 || ey < 660 || ey > 1900 ||
            GetFloorHeight(ex, ey, 1000, 0) != GetFloorHeight(ex, ey, 1000, 1))
            return false;
        const double turn = std::atan2(-(x - ex), y - ey);
        StandAt(ex, ey, (static_cast<int>(std::lround(turn * 4096 / 6.283185307179586)) + 4096) % 4096);
        g_playerView->z = GetFloorHeight(ex, ey, 1000, 1) + eyeAboveFloor;
        g_playerView->z_speed = 0;
        const int floor = GetFloorHeight(x, y, 1000, 1);
        player.pitch = static_cast<int>(std::lround(std::atan2(g_playerView->z - floor - h, d) * 1800 / 3.14159265));
        Frames(3);
        return true;
    }

    // The view, and the same view without the part (the world stands still between the two).
    Seen Look(SgAVObject* part, const std::string& name) {
        Frames(1);
        const ddtest::Image shown = Front();
        part->SetHidden(1);
        EXPECT_EQ(RunArenaFrame(player), 1);
        const ddtest::Image hidden = Front();
        part->SetHidden(0);
        Seen s;
        int64_t r = 0, g = 0, b = 0;
        std::vector<uint32_t> changed;
        for (int y = kViewTop; y < kViewBottom; ++y)
            for (int x = 0; x < shown.width; ++x) {
                const uint32_t c = shown.At(x, y);
                if (ddtest::ColorDistance(c, hidden.At(x, y)) < 16)
                    continue;
                changed.push_back(c);
                ++s.pixels;
                s.white += ddtest::Red(c) >= 240 && ddtest::Green(c) >= 240 && ddtest::Blue(c) >= 240;
                s.black += Brightness(c) < 16;
                r += ddtest::Red(c);
                g += ddtest::Green(c);
                b += ddtest::Blue(c);
            }
        if (s.pixels) {
            s.r = static_cast<int>(r / s.pixels);
            s.g = static_cast<int>(g / s.pixels);
            s.b = static_cast<int>(b / s.pixels);
            s.brightness = (s.r + s.g + s.b) / 3;
            std::sort(changed.begin(), changed.end(),
                      [](uint32_t a, uint32_t b) { return Brightness(a) < Brightness(b); });
            const size_t quarter = std::max<size_t>(1, changed.size() / 4);
            for (size_t i = 0; i < quarter; ++i) {
                s.dimR += ddtest::Red(changed[i]);
                s.dimG += ddtest::Green(changed[i]);
                s.dimB += ddtest::Blue(changed[i]);
            }
            s.dimR /= static_cast<int>(quarter);
            s.dimG /= static_cast<int>(quarter);
            s.dimB /= static_cast<int>(quarter);
        }
        ddtest::WritePng(std::string(FIGURE_FRAMES_DIR) + "/" + name + ".png", shown);
        return s;
    }

    static SgAVObject* Part(int figure, const char* name) {
        return static_cast<SgAVObject*>(present::FindNamedObject(present::FigureNode(figure), name));
    }

    // The 3D view between the HUD's top bar and its bottom row.
    static constexpr int kViewTop = 48, kViewBottom = 540;
    int eyeAboveFloor = 0;
};

testing::Message Describe(const Seen& s) {
    return testing::Message() << s.pixels << " pixels, " << s.white << " white, " << s.black << " black, mean " << s.r
                              << " " << s.g << " " << s.b << ", darkest quarter " << s.dimR << " " << s.dimG << " "
                              << s.dimB;
}

// The lamp post by the keep's first room, seen near and far from the sides its lamps light
// (east, south) and from those turned away: a grey post, brighter where the lamps reach it,
// never white and never black, under a diamond of lit yellow whose underside its own light
// reaches, and whose faces turned from every light glow orange by themselves.
TEST_F(StaticFigureView, TheLampPostIsGreyUnderALitYellowDiamond) {
    const int f = FigureOf(kLamp);
    ASSERT_NE(f, 0);
    SgAVObject* post = Part(f, "Post");
    SgAVObject* diamond = Part(f, "Light");
    SgLight* own = present::FigureData(f)->light;
    ASSERT_TRUE(post && diamond && own);
    const SgVec3 at = present::FigureNode(f)->localTranslation;
    const int x = static_cast<int>(std::lround(at.x * 100)), y = static_cast<int>(std::lround(at.y * 100));
    int views = 0, brightest = 0, darkest = 255;
    for (int d : {kNear, kFar})
        for (int side = 0; side < 4; ++side) {
            if (!LookAt(x, y, 40, side, d))
                continue;
            const std::string name = "lamp_" + std::to_string(d) + "_" + std::to_string(side);
            const Seen p = Look(post, name);
            const Seen l = Look(diamond, name);
            if (p.pixels < 40)
                continue;  // a wall between
            ++views;
            SCOPED_TRACE(name);
            EXPECT_LT(p.white * 20, p.pixels) << Describe(p);
            EXPECT_FALSE(p.Black()) << Describe(p);
            EXPECT_TRUE(p.Grey()) << Describe(p);
            brightest = std::max(brightest, p.brightness);
            darkest = std::min(darkest, p.brightness);
            ASSERT_GT(l.pixels, 10);
            EXPECT_FALSE(l.FlatWhite()) << Describe(l);
            EXPECT_GE(l.r, 150) << Describe(l);
            EXPECT_GE(l.g, l.b + 60) << Describe(l);
            EXPECT_GE(l.r, l.b + 90) << Describe(l);
            if (d == kNear) {
                own->on = 0;
                own->changed = 1;
                const Seen unlit = Look(diamond, name + "_unlit");
                own->on = 1;
                own->changed = 1;
                EXPECT_GT(l.brightness, unlit.brightness + 5) << Describe(l) << " against " << Describe(unlit);
                // Without it, the faces the keep's lamps miss still glow orange by themselves, and
                // those the lamps reach are brighter.
                EXPECT_GE(unlit.dimR, 150) << Describe(unlit);
                EXPECT_GE(unlit.dimR, unlit.dimB + 110) << Describe(unlit);
                EXPECT_GE(unlit.dimG, unlit.dimB + 80) << Describe(unlit);
                EXPECT_GE(unlit.brightness, unlit.Dim() + 10) << Describe(unlit);
            }
        }
    EXPECT_GE(views, 4);
    // The lamps shade the post: its side turned to them twice as bright as the side turned away.
    EXPECT_GE(brightest, 2 * darkest) << brightest << " against " << darkest;
}

// Every figure the keep stands up when it opens, each template once: the crates, the lamp post and
// the lever (baked again from the keep's lamps when placed), the shrines and the earthnodes, each
// seen from every side near and far where a wall does not hide it. None is drawn flat white, none
// black. (The players' and monsters' figures have tests of their own; the pool's water lies under
// the floor, where no view reaches it.)
TEST_F(StaticFigureView, NoStaticFigureIsFlatWhiteOrBlack) {
    for (int n : {kCrate, kLamp, kLever, kShrine, kEarthnode}) {
        SCOPED_TRACE("template " + std::to_string(n));
        const int f = FigureOf(n);
        ASSERT_NE(f, 0);
        SgAVObject* model = present::FigureData(f)->model;
        const SgVec3 at = present::FigureNode(f)->localTranslation;
        const int x = static_cast<int>(std::lround(at.x * 100)), y = static_cast<int>(std::lround(at.y * 100));
        int near = 0, far = 0;
        for (int d : {kNear, kFar})
            for (int side = 0; side < 4; ++side) {
                if (!LookAt(x, y, 24, side, d))
                    continue;
                const std::string name = "figure" + std::to_string(n) + "_" + std::to_string(d) + "_" + std::to_string(side);
                const Seen seen = Look(model, name);
                if (seen.pixels < 40)
                    continue;
                (d == kNear ? near : far) += 1;
                EXPECT_FALSE(seen.FlatWhite()) << name << ": " << Describe(seen);
                EXPECT_FALSE(seen.Black()) << name << ": " << Describe(seen);
            }
        EXPECT_GT(near, 0);
        EXPECT_GT(far, 0);
    }
}

}  // namespace
