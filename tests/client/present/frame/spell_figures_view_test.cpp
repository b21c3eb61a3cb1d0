// The sample's spell figures as the window shows them: each in its own colours, none washed to
// white, the HUD's top bar drawn over them. The frames after each cast are left side by side, one
// picture per spell, in spell-frames/ under the build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "client/arena/player_effects.h"
#include "client/arena/spell.h"
#include "client/arena/spell_cast.h"
#include "client/arena/thin.h"
#include "client/arena/world_effects.h"
#include "client/arena/world_object.h"
#include "client/core/game_values.h"
#include "client/present/figure_objects.h"
#include "client/present/figure_table.h"
#include "client/present/figure_tree.h"
#include "client/present/scene_walk.h"
#include "engine/geometry/sg_tri_shape.h"
#include "tests/client/present/frame/sample_screen.h"

namespace {

constexpr int kFireRune = 10, kIceWard = 14, kPoisonCloud = 29;

bool NearWhite(uint32_t c) { return ddtest::Red(c) >= 240 && ddtest::Green(c) >= 240 && ddtest::Blue(c) >= 240; }

// The 3D view between the HUD's top bar and its bottom row.
constexpr int kViewTop = 48, kViewBottom = 540;

int Brightness(uint32_t c) { return (ddtest::Red(c) + ddtest::Green(c) + ddtest::Blue(c)) / 3; }

struct Change {
    int pixels = 0;  // of the view, changed since the frame before the cast
    int white = 0;   // of those, near white
    int red = 0, green = 0, blue = 0;  // of those, by the channel that leads by 40 or more
    // Their mean brightness where a bright line of the room lay before and where dark lay: a
    // figure the room shows through keeps the lines brighter than the dark.
    int overBright = 0, overDark = 0;
};

Change ChangeOf(const ddtest::Image& before, const ddtest::Image& after) {
    Change c;
    int64_t bright[2] = {}, count[2] = {};
    for (int y = kViewTop; y < kViewBottom; ++y)
        for (int x = 0; x < after.width; ++x) {
            const uint32_t a = before.At(x, y), b = after.At(x, y);
            if (ddtest::ColorDistance(a, b) < 48)
                continue;
            ++c.pixels;
            const int r = ddtest::Red(b), g = ddtest::Green(b), bl = ddtest::Blue(b);
            c.white += NearWhite(b);
            c.red += r >= g + 40 && r >= bl + 40;
            c.green += g >= r + 40 && g >= bl + 40;
            c.blue += bl >= r + 40 && bl >= g + 40;
            if (Brightness(a) >= 150 || Brightness(a) < 40) {
                bright[Brightness(a) >= 150] += Brightness(b);
                ++count[Brightness(a) >= 150];
            }
        }
    c.overDark = count[0] ? static_cast<int>(bright[0] / count[0]) : 0;
    c.overBright = count[1] ? static_cast<int>(bright[1] / count[1]) : 0;
    return c;
}

int WhitePixels(const ddtest::Image& image) {
    int white = 0;
    for (uint32_t c : image.pixels)
        white += NearWhite(c);
    return white;
}

// Points along the middle row of a status bar's filled look (the bars stand in the top bar at
// 176 and 464, 160 wide) whose colour is led by the channel given.
int BarPoints(const ddtest::Image& image, int left, int row, int lead) {
    int points = 0;
    for (int x = left + 4; x < left + 156; x += 4) {
        const uint32_t c = image.At(x, row);
        const int ch[3] = {ddtest::Red(c), ddtest::Green(c), ddtest::Blue(c)};
        bool leads = true;
        for (int k = 0; k < 3; ++k)
            leads &= k == lead || ch[lead] >= ch[k] + 40;
        points += leads;
    }
    return points;
}

class SpellFigureView : public SampleArena {
protected:
    void SetUp() override {
        SampleArena::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(SPELL_FRAMES_DIR);
        StandAt(900, 900, 0);
        Frames(2);
        eyeHeight = g_playerView->z;
    }
    // What earlier casts left: spell objects, bolts, spell walls and the player's effects.
    void ClearCasts() {
        ClearWorldObjects();
        ClearWorldEffects();
        for (int t = 1; t < kThinSlots; ++t)
            if (ThinTable[t].active == 1 && ThinTable[t].kind == 2)
                DestroyThin(t);
        ClearPlayerEffects(player);
    }
    // Standing in the middle of the first room, looking along the open floor to its far wall;
    // down at the floor for what is laid on it. A leap or a flight of an earlier cast is over.
    void StandReady(int pitch) {
        ClearCasts();
        StandAt(900, 900, 0);
        g_playerView->z = eyeHeight;
        g_playerView->z_speed = 0;
        player.pitch = pitch;
        Frames(1);
    }
    static void Save(const std::string& name, const std::vector<ddtest::Image>& frames) {
        ddtest::Image strip;
        strip.width = 200 * static_cast<int>(frames.size());
        strip.height = 150;
        strip.pixels.resize(static_cast<size_t>(strip.width) * strip.height);
        for (size_t f = 0; f < frames.size(); ++f)
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x)
                    strip.pixels[static_cast<size_t>(y) * strip.width + f * 200 + x] = frames[f].At(x * 4, y * 4);
        ddtest::WritePng(std::string(SPELL_FRAMES_DIR) + "/" + name + ".png", strip);
    }
    int eyeHeight = 0;
};

// Laid a step ahead, the Fire Rune is a red seal with its orange sign on the floor, the Ice Ward
// blue crystals standing on it and the Poison Cloud a green haze the floor's lines show through.
// None is a white block, and the top bar's gauges keep their colours: health red, fatigue green,
// power blue.
TEST_F(SpellFigureView, RunesShowInTheirOwnColoursUnderTheTopBar) {
    struct Case {
        int spell;
        const char* name;
        int lead;  // the channel that leads the figure's colour
        bool seeThrough;
    };
    const Case cases[] = {{kFireRune, "fire_rune", 0, false},
                          {kIceWard, "ice_ward", 2, false},
                          {kPoisonCloud, "poison_cloud", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandReady(250);
        const ddtest::Image before = Front();
        ASSERT_EQ(CastReadied(c.spell), 1);
        Frames(3);
        const ddtest::Image after = Front();
        Save(c.name, {before, after});

        EXPECT_LT(WhitePixels(after), WhitePixels(before) + 2000);
        const Change change = ChangeOf(before, after);
        EXPECT_GT(change.pixels, 4000) << "the figure is not seen";
        const int led[3] = {change.red, change.green, change.blue};
        EXPECT_GT(led[c.lead], change.pixels / 2) << led[0] << " red, " << led[1] << " green, " << led[2]
                                                 << " blue of " << change.pixels;
        EXPECT_LT(change.white, change.pixels / 50);
        EXPECT_EQ(change.overBright > change.overDark + 20, c.seeThrough)
            << change.overBright << " over lines, " << change.overDark << " over the dark";
        EXPECT_GT(BarPoints(after, 176, 13, 0), 30);
        EXPECT_GT(BarPoints(after, 176, 23, 1), 30);
        EXPECT_GT(BarPoints(after, 464, 13, 2), 30);
    }
}

// Every spell of the sample cast in turn from the same place: whatever figures it makes, flying,
// bursting, laid or standing, are seen in colour, never washed to white.
TEST_F(SpellFigureView, NoSpellFigureIsWashedWhite) {
    int makers = 0;
    for (int n = 1; n < kSpellTableSize; ++n) {
        const CSpell* spell = GetSpell(n);
        if (!spell || spell->type == SPELL_NONE)
            continue;
        SCOPED_TRACE(std::to_string(n) + " " + spell->name);
        StandReady(spell->type == SPELL_RUNE ? 250 : 0);
        const ddtest::Image before = Front();
        const bool makesFigures = spell->type == SPELL_PROJ || spell->type == SPELL_BOLT ||
                                  spell->type == SPELL_OBJECT || spell->type == SPELL_RUNE;
        const int cast = CastReadied(n);
        if (makesFigures) {
            ASSERT_EQ(cast, 1);
        }
        std::vector<ddtest::Image> frames;
        int seen = 0;
        for (int steps : makesFigures ? std::vector<int>{1, 2, 4} : std::vector<int>{1}) {
            Frames(steps);
            frames.push_back(Front());
            const Change change = ChangeOf(before, frames.back());
            seen = std::max(seen, change.pixels);
            EXPECT_LE(change.white, 40 + change.pixels / 50) << "after " << frames.size() << " looks";
        }
        Save("spell" + std::to_string(n), frames);
        if (makesFigures) {
            ++makers;
            EXPECT_GT(seen, 200) << "no figure seen";
        }
    }
    EXPECT_GT(makers, 20);
}

// Each translucent part of the sample's spell figures alone, a step ahead over the floor: the
// floor's bright lines show through it wherever it lies over them, every part as the Poison
// Cloud's haze (the spells' bursts, sparks, glows and frost stars fly or burst too briefly to be
// judged from a cast).
TEST_F(SpellFigureView, TranslucentPartsShowTheFloorThrough) {
    const struct Case {
        int model;  // the spell figure's template
        const char* part;
    } cases[] = {{30, "Glow"},  {31, "Spark"},  {32, "Flame"}, {33, "Burst"},  {33, "Heart"},
                 {35, "Dust"},  {40, "Glow"},   {42, "Sparks"}, {44, "Glow"},  {45, "Frost"},
                 {70, "Halo"},  {83, "Heart"},  {83, "Cloud"}};
    for (const Case& c : cases) {
        const std::string name = "part" + std::to_string(c.model) + "_" + c.part;
        SCOPED_TRACE(name);
        StandReady(250);
        const int f = present::CreateFigureForObject(c.model, nullptr, 0.01f);
        ASSERT_NE(f, 0);
        auto* part = static_cast<SgAVObject*>(present::FindNamedObject(present::FigureNode(f), c.part));
        ASSERT_NE(part, nullptr);
        // Alone: the figure's other parts hidden. Standing at floor height 24 a step ahead.
        present::ForEachSceneObject(present::FigureData(f)->model, [&](SgAVObject* o) {
            if (o != part && SgKindCast<SgTriShape>(o))
                o->SetHidden(1);
        });
        present::PlaceObjectFigure(f, 900 << 16, 960 << 16, 24 << 16, 0, 0, 1, 1, 0);
        part->SetHidden(1);
        Frames(1);
        const ddtest::Image before = Front();
        part->SetHidden(0);
        ASSERT_EQ(RunArenaFrame(player), 1);  // the world stands still: only the part differs
        const ddtest::Image after = Front();
        Save(name, {before, after});
        present::RemoveObjectFigure(f);

        // The part's pixels by what lay under them: a bright line or the dark between.
        int64_t sum[2] = {}, count[2] = {};
        for (int y = kViewTop; y < kViewBottom; ++y)
            for (int x = 0; x < after.width; ++x) {
                const uint32_t a = before.At(x, y), b = after.At(x, y);
                if (ddtest::ColorDistance(a, b) < 16 || (Brightness(a) >= 40 && Brightness(a) < 150))
                    continue;
                sum[Brightness(a) >= 150] += Brightness(b);
                ++count[Brightness(a) >= 150];
            }
        ASSERT_GT(count[0], 20) << "the part is not seen over the dark";
        ASSERT_GT(count[1], 20) << "the part is not seen over the lines";
        const int64_t overDark = sum[0] / count[0], overBright = sum[1] / count[1];
        EXPECT_GT(overBright, overDark + 8) << overBright << " over lines, " << overDark << " over the dark";
    }
}

}  // namespace
