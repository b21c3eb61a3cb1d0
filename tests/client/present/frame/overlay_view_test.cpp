// The spells' overlays on the player's own figure as the window shows them: seen from behind, each
// system of each overlay covers pixels of the view; seen from the eyes, standing or crouched, the
// own aura never glares across the view. Pixels are counted against the same frame drawn again
// without them. The worst eye-view frames are left in spell-frames/ under the build folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "client/arena/object_hits.h"
#include "client/arena/player_effects.h"
#include "client/arena/spell.h"
#include "client/arena/spell_cast.h"
#include "client/arena/world_object.h"
#include "client/core/game_values.h"
#include "client/present/figure_table.h"
#include "client/present/scene_walk.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/geometry/sg_particles.h"
#include "platform/win/platform.h"
#include "tests/client/present/frame/sample_screen.h"

namespace {

// The crouch key (set-1 scan code).
constexpr int kScanCtrl = 29;
constexpr int kBless = 5;

class OverlayView : public SampleArena {
protected:
    void TearDown() override {
        platform::InjectKey(kScanCtrl, false);
        SampleArena::TearDown();
    }

    WorldObject& Own() { return WorldObjectTable[player.own_object]; }
    SgFigureExtraData* OwnData() { return present::FigureData(Own().figure); }
    SgNode* OwnOverlay() {
        SgFigureExtraData* data = OwnData();
        return data ? data->overlay : nullptr;
    }

    // The pixels the own figure's overlay covers in the last frame's view.
    int OverlayPixels(ddtest::Image* shown = nullptr) {
        const ddtest::Image with = Front();
        const ddtest::Image without = DrawAgainWithout(OwnOverlay());
        if (shown)
            *shown = with;
        return Differing(with, without);
    }

    // Standing in the middle of the first room, looking along it; crouched when asked.
    void StandReady(bool crouched) {
        StandAt(900, 900, 0);
        platform::InjectKey(kScanCtrl, crouched);
        Frames(3);
        ASSERT_EQ(player.eye_height, crouched ? player.crawl_eye_height : player.normal_eye_height);
    }
};

// Bless's aura on the player seen through his eyes over a turn and a half of its spark's winding
// (4 s a turn), standing and crouched, looking level, 30 degrees down and as steeply down as the
// player can (by turns, every other frame). Level and 30 degrees down it never covers more than 1 %
// of the view (4,800 pixels; drawn smaller there, it covers none at all). Looking steeply down, the
// aura is seen swirling round the feet and never glares across the view: here at most 44,000
// pixels standing and 32,000 crouched, where at its full size it covers 77,000 and 50,000. At its
// full size the eye camera stands inside it and its spark and trail sweep across the view, 30
// degrees down as well. Seen from behind, it keeps its size round the figure.
TEST_F(OverlayView, TheOwnAuraNeverGlaresAcrossTheEyeView) {
    ASSERT_GT(player.max_pitch, 30) << "degrees down the player may look";
    constexpr int kOnePercent = 800 * 600 / 100;
    const int steepest = player.max_pitch * 10;
    for (bool crouched : {false, true}) {
        const char* pose = crouched ? "crouched" : "standing";
        SCOPED_TRACE(pose);
        const struct {
            int pitch, bound;
        } pitches[] = {{0, kOnePercent}, {300, kOnePercent}, {steepest, (crouched ? 8 : 12) * kOnePercent}};
        constexpr int kPitches = static_cast<int>(std::size(pitches));
        StandReady(crouched);
        ASSERT_EQ(CastReadied(kBless), 1);
        // Every other frame (66 ms), each pitch in its turn.
        int worst[kPitches] = {};
        ddtest::Image worstFrame[kPitches];
        for (int sample = 0; sample < 30 * kPitches; ++sample) {
            const int k = sample % kPitches;
            player.pitch = pitches[k].pitch;
            Frames(2);
            ASSERT_NE(OwnOverlay(), nullptr) << "no aura " << sample * 66 << " ms after the cast";
            ddtest::Image shown;
            const int covered = OverlayPixels(&shown);
            if (covered > worst[k] || worstFrame[k].pixels.empty())
                worst[k] = covered, worstFrame[k] = shown;
        }
        for (int k = 0; k < kPitches; ++k) {
            EXPECT_LE(worst[k], pitches[k].bound) << "looking " << pitches[k].pitch / 10 << " degrees down";
            const std::string name =
                std::string("own_aura_eye_") + pose + "_" + std::to_string(pitches[k].pitch / 10);
            std::filesystem::create_directories(SPELL_FRAMES_DIR);
            ASSERT_TRUE(ddtest::WritePng(std::string(SPELL_FRAMES_DIR) + "/" + name + ".png", worstFrame[k]));
        }
        player.pitch = 0;
        ClearPlayerEffects(player);
        RemoveObjectOverlay(player.own_object, 0);
    }

    // From behind, standing: the same aura round the figure, most frames several thousand pixels.
    platform::InjectKey(kScanCtrl, false);
    StandReady(false);
    present::ViewMode = 1;
    ASSERT_EQ(CastReadied(kBless), 1);
    std::vector<int> covered;
    for (int sample = 0; sample < 20; ++sample) {
        Frames(3);
        ASSERT_NE(OwnOverlay(), nullptr);
        covered.push_back(OverlayPixels());
    }
    std::sort(covered.begin(), covered.end());
    EXPECT_GT(covered[covered.size() / 2], 10000) << "median over 2 s from behind (about 13,000 at full size)";
}

// Bless's aura, shown, as the view changes: every view from outside draws it whole from its first
// frame, and back in the eye view it is as small as it was there before.
TEST_F(OverlayView, TheOwnAuraIsWholeInEveryViewFromOutside) {
    struct View {
        const char* name;
        int mode, arrival;
    };
    const View views[] = {{"chase", 1, 0}, {"arrival", 0, 3000}, {"fixed", 2, 0}};
    StandReady(false);
    ASSERT_EQ(CastReadied(kBless), 1);
    Frames(2);
    ASSERT_NE(OwnOverlay(), nullptr);
    const float eye = OwnOverlay()->localScale;
    ASSERT_LT(eye, 0.9f) << "the eye view draws the aura smaller";
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        present::ViewMode = v.mode;
        g_actionState.arrival_timer = v.arrival;
        Frames(1);
        ASSERT_NE(OwnOverlay(), nullptr);
        EXPECT_FLOAT_EQ(OwnOverlay()->localScale, 1.0f);
        present::ViewMode = 0;
        g_actionState.arrival_timer = 0;
        Frames(1);
        ASSERT_NE(OwnOverlay(), nullptr);
        EXPECT_FLOAT_EQ(OwnOverlay()->localScale, eye) << "back in the eye view";
    }
}

// In the eye view every copy of the aura, the one made at the cast and those the game makes afresh
// each second, each in the middle of a frame after the camera's update, is drawn in its first frame
// at the size the eye view gives it in the next: at full size its prewarmed motes would be laid out
// round the eye camera.
TEST_F(OverlayView, EachCopyOfTheOwnAuraIsDrawnAtTheEyeViewsSizeFromItsFirstFrame) {
    StandReady(false);
    ASSERT_EQ(CastReadied(kBless), 1);
    // Held, so that a copy made later is never taken for it.
    SgRef<SgNode> last;
    int copies = 0;
    for (int frame = 0; frame < 45; ++frame) {
        Frames(1);
        SgNode* overlay = OwnOverlay();
        ASSERT_NE(overlay, nullptr) << frame * 33 << " ms after the cast";
        if (overlay == last.Get())
            continue;
        last = overlay;
        ++copies;
        const float first = overlay->localScale;
        Frames(1);
        ASSERT_EQ(OwnOverlay(), overlay) << "a copy shown for a single frame";
        EXPECT_FLOAT_EQ(first, overlay->localScale) << "copy " << copies;
        EXPECT_LT(overlay->localScale, 0.9f);
    }
    EXPECT_GE(copies, 2) << "the copy made at the cast and one made afresh";
}

// Crouched, the eye stands lower inside the aura: the eye view draws it smaller than standing by
// the eye's height over the standing one.
TEST_F(OverlayView, CrouchedTheEyeViewDrawsTheOwnAuraSmallerByTheEyesHeight) {
    StandReady(false);
    ASSERT_EQ(CastReadied(kBless), 1);
    float size[2] = {};
    for (bool crouched : {false, true}) {
        StandReady(crouched);
        ASSERT_NE(OwnOverlay(), nullptr);
        size[crouched] = OwnOverlay()->localScale;
    }
    EXPECT_LT(size[0], 0.9f) << "standing";
    EXPECT_FLOAT_EQ(size[1], size[0] * player.crawl_eye_height / player.normal_eye_height)
        << "crouched, eyes at " << player.crawl_eye_height << " of " << player.normal_eye_height;
}

// Each system of each spell overlay, alone, covers pixels of the view from behind the figure that
// wears it: the overlay made as its spell makes it (the effect on the player's own object) and
// drawn as the game draws it, in the copy made at the cast and in the copies made afresh while the
// effect lasts, which the game plays on the figure's overlay clock as it runs on. Before the second
// second that clock is put two minutes on, as on a figure that has worn overlays a while: far past
// the end of every system's keys, where one that does not loop stands still, and by whole turns of
// the aura's winding and of every system's loop, so that each is where it would have been. A system
// whose sprites are too small to see, that emits nothing or that is shrunk to a point covers next
// to nothing, whatever its bound. A frame of each, in the second second, is left in spell-frames/.
TEST_F(OverlayView, EverySystemOfEachOverlayIsSeenRoundTheFigure) {
    // One effect spell for each overlay model the spells name.
    std::map<int, int> spellOf;
    for (int n = 1; n < kSpellTableSize; ++n)
        if (const CSpell* s = GetSpell(n); s && s->type == SPELL_EFFECT) {
            const auto* e = static_cast<const CSpellEffect*>(s);
            for (int model : {e->overlay_imagenum, e->initial_overlay_imagenum})
                if (model)
                    spellOf.emplace(model, n);
        }
    ASSERT_EQ(spellOf.size(), 2u) << "the aura (Bless and the effects) and the flare (Weaken)";
    // Seconds: 30 turns of the aura's winding (4 s) and 15 of the systems' loops (8 s).
    constexpr float kTwoMinutes = 120.0f;
    present::ViewMode = 1;
    for (const auto& [model, n] : spellOf) {
        SCOPED_TRACE("overlay " + std::to_string(model) + " of " + GetSpell(n)->name);
        StandReady(false);
        auto* spell = static_cast<CSpellEffect*>(GetSpell(n));
        ASSERT_EQ(spell->ObjectCast(player.own_object, GetGameValue(118)), 1);
        // By system, the most pixels it covered alone in the first second (the copy made at the
        // cast) and in the next (copies made since, two minutes on).
        std::map<std::string, int> seen[2];
        int shown[2] = {};
        for (int sample = 0; sample < 20; ++sample) {
            if (sample == 10)
                Own().overlay_anim_time += kTwoMinutes;
            Frames(3);
            SgNode* overlay = OwnOverlay();
            if (!overlay)
                continue;  // between the copies of a pulsing overlay
            ASSERT_EQ(Own().overlay_figure, model);
            const int second = sample < 10 ? 0 : 1;
            ++shown[second];
            // Particle systems, and sprites of their own (a system's sprites are its geometry).
            std::vector<SgAVObject*> systems, geometries;
            present::ForEachSceneObject(overlay, [&](SgAVObject* o) {
                if (auto* system = SgKindCast<Sg3dsParticleSystem>(o)) {
                    systems.push_back(o);
                    geometries.push_back(system->Geometry());
                }
            });
            present::ForEachSceneObject(overlay, [&](SgAVObject* o) {
                if (SgKindCast<SgParticles>(o) && std::find(geometries.begin(), geometries.end(), o) == geometries.end())
                    systems.push_back(o);
            });
            ASSERT_GE(systems.size(), 2u);
            for (SgAVObject* system : systems)
                system->SetHidden(1);
            const ddtest::Image none = DrawAgain();
            for (SgAVObject* system : systems) {
                system->SetHidden(0);
                int& most = seen[second][system->GetName() ? system->GetName() : "?"];
                most = std::max(most, Differing(DrawAgain(), none));
                system->SetHidden(1);
            }
            for (SgAVObject* system : systems)
                system->SetHidden(0);
            if (sample == 12) {
                std::filesystem::create_directories(SPELL_FRAMES_DIR);
                const std::string name = "overlay" + std::to_string(model) + "_behind.png";
                ASSERT_TRUE(ddtest::WritePng(std::string(SPELL_FRAMES_DIR) + "/" + name, DrawAgain()));
            }
        }
        for (int second = 0; second < 2; ++second) {
            EXPECT_GE(shown[second], 4) << "frames shown in second " << second + 1;
            for (const auto& [name, pixels] : seen[second])
                EXPECT_GT(pixels, 300) << name << " in second " << second + 1;
        }
        RemoveObjectOverlay(player.own_object, 0);
        std::memset(Own().effects, 0, sizeof Own().effects);
    }
}

}  // namespace
