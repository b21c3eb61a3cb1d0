#pragma once
// The sample installation's effects model, "sgfs/effects.sgf", written with the engine's own
// saver. Under one node, on the application clock:
// - "spray": 48 coloured sprites (a soft spot added onto the scene, kSparkTexture) under gravity and a timed blast, bounced by a sphere and a floor
//   patch, coloured over their age, fading in and out, dying of age into two more generations.
//   Every restart bursts a ring of 48 snapshots; once the burst's third generation has died the
//   emitter refills the system (looping over 4).
// - "shards": 12 particles carrying copies of a small shard, shot in random directions, each with
//   a white glint.
// - "rider" on the path controller "loop": a closed shaped square of side 4, at constant speed,
//   following, banking and smoothing (looping over 8).
// - "blob": a morph of a square over three targets by weights; "chrome": an environment-mapped
//   morph cross-fading two of its targets (both looping over 2).
// - "glow": a square whose material fades its alpha and recolours its diffuse colour.
// - "lamp": a light whose colours a light animator drives; the animator is the file's second
//   top-level object (nothing in the scene refers to it).

#include <cstdint>
#include <vector>

#include "engine/core/sg_node.h"

class Sg3dsLightColorAnimator;

inline constexpr const char* kEffectsModelFile = "sgfs/effects.sgf";
// The sprites' soft white spot, beside the models in sgfs/.
inline constexpr const char* kSparkTexture = "spark.tga";

struct EffectsModel {
    SgRef<SgNode> root;
    SgRef<Sg3dsLightColorAnimator> lampAnimator;
};

EffectsModel BuildEffectsModel();

// The sample's spell overlays, each as its "Spell" part, made in the game's units (the game
// copies that part onto a figure at the figures' scale, 0.01), +z up from the body part it
// follows; their sprites wear the spark texture beside the models.
// - The aura (Bless and the effect spells, at the feet): "motes", gold sprites streaming up from
//   the feet round the body, none above about 41 (the eyes are at 48), prewarmed so a fresh copy
//   is full at once; and a path controller "winder" taking a "spark" (two sprites) round the body up to the
//   shoulders and down again, with a short "trail" that hangs in the world and fades.
// - The flare (Weaken, at the spine): violet "sparks" streaming out, falling and bouncing off the
//   floor 30 below, and spinning "slivers", copies of a two-sided shard, for as long as a copy is
//   shown, whatever the figure's overlay clock.
SgRef<SgNode> BuildAuraEffect();
SgRef<SgNode> BuildFlareEffect();
// The root and the lamp's animator saved as the file's two top-level objects.
std::vector<uint8_t> EffectsModelBytes();
