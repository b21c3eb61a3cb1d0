#include "tools/writers/effects_model.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "engine/animation/sg_3ds_animators.h"
#include "engine/animation/sg_3ds_morph_shape.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/animation/sg_3ds_path_controller.h"
#include "engine/core/sg_light.h"
#include "engine/core/sg_property.h"
#include "engine/geometry/sg_particles.h"
#include "tools/writers/model_parts.h"
#include "tools/writers/sgf_bytes.h"

namespace {

void Loop(SgAnimationTiming& timing, float high) {
    timing.timeMode = SgAnimationTiming::kTimeApplication;
    timing.cycleType = SgAnimationTiming::kCycleLoop;
    timing.lowKeyTime = 0;
    timing.highKeyTime = high;
}

// The unit square in z = 0 around the origin, corners counter-clockwise from (-s, -s).
constexpr uint16_t kSquareIndices[6] = {0, 1, 2, 0, 2, 3};
std::vector<SgVec3> Square(float s, float z = 0) { return {{-s, -s, z}, {s, -s, z}, {s, s, z}, {-s, s, z}}; }

SgRef<SgTriShape> Shard(const char* name, float size) {
    const SgVec3 v[3] = {{0, 0, 0}, {size, 0, 0}, {0, 0, size}};
    const uint16_t i[3] = {0, 1, 2};
    const SgRgba c[3] = {{0.8f, 0.8f, 1, 1}, {0.8f, 0.8f, 1, 1}, {1, 1, 1, 1}};
    SgRef<SgTriShape> shard = Named(new SgTriShape(3, v, nullptr, 1, i, nullptr, c), name);
    // A sliver without normals: shown in its own colours rather than lit.
    SgRef<SgVertexColorProperty> own(new SgVertexColorProperty);
    own->mode = 1;
    shard->AddRenderProperty(own.Get());
    return shard;
}

// How sprites look: the soft round spot in the sprites' own colours, unlit, added onto what lies
// behind; they test depth without writing it, so they never hide one another.
struct SpriteLook {
    SgRef<SgTextureProperty> texture;
    SgRef<SgTextureModeProperty> mode;
    SgRef<SgVertexColorProperty> colours;
    SgRef<SgAlphaProperty> add;
    SgRef<SgZBufferProperty> depth;

    SpriteLook() : texture(FileTexture(kSparkTexture)), mode(new SgTextureModeProperty), colours(new SgVertexColorProperty),
                   add(new SgAlphaProperty), depth(new SgZBufferProperty) {
        mode->filterMode = 1;      // bilinear
        mode->addressingMode = 0;  // clamped: the spot's rim stays clear
        colours->mode = 1;
        add->blendOn = 1;
        add->sourceBlend = 6;       // source alpha
        add->destinationBlend = 0;  // one
        depth->depthTest = 1;
    }
    void WearOn(SgAVObject* sprites) const {
        for (SgProperty* p : std::initializer_list<SgProperty*>{texture.Get(), mode.Get(), colours.Get(), add.Get(), depth.Get()})
            sprites->AddRenderProperty(p);
    }
};

// Sprites wearing the look, or bare when there is none.
SgRef<SgAutoNormalParticles> Sprites(uint16_t count, bool colored, const SpriteLook* look) {
    std::vector<SgVec3> positions(count);
    std::vector<SgRgba> colors(count, SgRgba(1, 1, 1, 1));
    SgRef<SgAutoNormalParticles> sprites(
        new SgAutoNormalParticles(count, positions.data(), colored ? colors.data() : nullptr));
    if (look)
        look->WearOn(sprites.Get());
    return sprites;
}

// The geometry as a step leaves it, so the first frame after loading (a restart, which takes no
// step) already shows sprites of the system's size in the colour of their birth.
void ReadyGeometry(Sg3dsParticleSystem& s) {
    SgParticles* sprites = s.Geometry();
    sprites->size = s.particleSize * 0.5f;
    if (sprites->Colors() && !s.ColorKeys().IsEmpty())
        for (uint16_t i = 0; i < sprites->VertexCount(); ++i)
            sprites->Colors()[i] = s.ParticleColor(0);
}

// A square patch of floor of the given side, depth below the system, facing up.
SgRef<SgPlanarCollider> Floor(float side, float bounce, float depth) {
    SgRef<SgPlanarCollider> floor = Named(new SgPlanarCollider, "floor");
    floor->width = side;
    floor->height = side;
    floor->bounce = bounce;
    floor->modelPosition = {0, 0, -depth};
    floor->modelFirstAxis = {1, 0, 0};
    floor->modelSecondAxis = {0, 1, 0};
    floor->modelNormal = {0, 0, 1};
    floor->modelConstant = depth;
    return floor;
}

SgRef<Sg3dsParticleSystem> Spray(const SpriteLook& look) {
    SgRef<Sg3dsParticleSystem> s = Named(new Sg3dsParticleSystem, "spray");
    Loop(*s, 4);
    s->SetParticles(Sprites(48, true, &look).Get());
    s->particleSize = 0.1f;
    s->SetEmitDirection({0, 0, 1});
    s->spread = 0.2f;
    s->speed = 2;
    s->speedVariation = 0.5f;
    s->lifeSpan = 1;
    s->emitRate = 12;
    s->deathMode = Sg3dsParticleSystem::kSpawnOnAge;
    s->maxGenerations = 2;
    s->fadeInTime = 0.2f;
    s->fadeOutTime = 0.4f;
    s->spinPeriod = 1;
    s->spinVariation = 0.5f;

    SgRef<SgGravity> gravity = Named(new SgGravity, "gravity");
    gravity->strength = 4;
    gravity->modelDirection = {0, 0, 1};
    s->AddForce(gravity.Get());
    SgRef<SgParticleBomb> blast = Named(new SgParticleBomb, "blast");
    blast->startTime = 1;
    blast->duration = 0.5f;
    blast->strength = 2;
    blast->range = 3;
    blast->falloff = SgParticleBomb::kFalloffLinear;
    blast->modelPosition = {0, 0, 1};
    s->AddForce(blast.Get());

    SgRef<SgSphericalCollider> ball = Named(new SgSphericalCollider, "ball");
    ball->radius = 0.5f;
    ball->radiusSquared = 0.25f;
    ball->bounce = 0.6f;
    ball->modelCentre = {0, 0, 2.5f};
    s->AddCollider(ball.Get());
    s->AddCollider(Floor(4, 0.5f, 0.5f).Get());

    OwnedKeys<SgPositionKey> colors{new SgPositionKeyLinear(0, {1, 0.9f, 0.2f}), new SgPositionKeyLinear(0.5f, {1, 0.4f, 0.1f}),
                               new SgPositionKeyLinear(1, {0.3f, 0.3f, 0.3f})};
    s->SetColorKeys(colors.Data(), colors.Count());
    // A burst at every restart: a ring of snapshots fills the system, rising and spreading.
    for (int i = 0; i < 48; ++i) {
        float a = SgTwoPi * static_cast<float>(i) / 48;
        SgParticleSnapshot snap;
        snap.position = {0.4f * std::cos(a), 0.4f * std::sin(a), 0};
        snap.velocity = SgVec3(0.3f * std::cos(a), 0.3f * std::sin(a), 1) * (1 / std::sqrt(1.09f));
        snap.axis = {0, 0, 1};
        snap.spinRate = 3;
        s->AddSnapshot(snap);
    }
    ReadyGeometry(*s);
    return s;
}

SgRef<Sg3dsParticleSystem> Shards(const SpriteLook& look) {
    SgRef<Sg3dsParticleSystem> s = Named(new Sg3dsParticleSystem, "shards");
    Loop(*s, 4);
    s->localTranslation = {3, 0, 1};
    s->SetParticles(Sprites(12, false, &look).Get());
    s->SetParticleObject(Shard("shard", 0.15f).Get());
    s->emitterType = 2;
    s->emitterWidth = 0.2f;
    s->emitterLength = 0.2f;
    s->speed = 1;
    s->lifeSpan = 2;
    s->emitRate = 6;
    s->spinPeriod = 0.5f;
    // A white glint where each shard flies.
    s->particleSize = 0.15f;
    ReadyGeometry(*s);
    return s;
}

SgRef<SgNode> Track() {
    SgRef<SgNode> track = Named(new SgNode, "track");
    track->localTranslation = {-8, -2, 0};
    SgRef<Sg3dsPathController> loop = Named(new Sg3dsPathController, "loop");
    loop->timeMode = SgAnimationTiming::kTimeApplication;
    loop->cycleType = SgAnimationTiming::kCycleLoop;
    loop->constantSpeed = 1;
    loop->followPath = 1;
    loop->bank = 1;
    loop->bankAngle = 0.4f;
    loop->smoothFrame = 1;
    loop->smoothWindow = 0.1f;
    const SgVec3 corners[5] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
    std::vector<SgPositionKey*> path;
    for (int i = 0; i < 5; ++i)
        path.push_back(new SgPositionKeyShaped(0.25f * i, corners[i]));
    OwnedKeys<SgPositionKey> pathKeys{path[0], path[1], path[2], path[3], path[4]};
    loop->SetPathKeys(pathKeys.Data(), pathKeys.Count());
    OwnedKeys<SgFloatKey> percent{new SgFloatKeyLinear(0, 0), new SgFloatKeyLinear(8, 1)};
    loop->SetPercentKeys(percent.Data(), percent.Count());
    loop->InsertChild(Shard("rider", 0.5f).Get(), false);
    track->InsertChild(loop.Get(), false);
    return track;
}

SgRef<Sg3dsMorphShape> Blob() {
    std::vector<SgVec3> flat = Square(0.5f);
    SgRef<Sg3dsMorphShape> blob = Named(new Sg3dsMorphShape(4, flat.data(), nullptr, 2, kSquareIndices, nullptr, nullptr), "blob");
    Loop(*blob, 2);
    blob->localTranslation = {0, 4, 0};
    const float w0[3] = {0, 0, 0}, w1[3] = {0, 1, 0}, w2[3] = {0, 0, 1};
    OwnedKeys<SgFloatKey> keys{new SgFloatKeyArrays(0, w0, 3), new SgFloatKeyArrays(1, w1, 3), new SgFloatKeyArrays(2, w2, 3)};
    blob->SetMorphKeys(keys.Data(), keys.Count());
    std::vector<SgVec3> raised = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 1}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 1}};
    std::vector<SgVec3> wide = Square(0.75f);
    const SgVec3* targets[3] = {flat.data(), raised.data(), wide.data()};
    blob->SetMorphTargets(targets, 3, 4);
    return blob;
}

SgRef<Sg3dsEnvMorphShape> Chrome() {
    std::vector<SgVec3> flat = Square(0.5f);
    const SgVec3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const SgVec3 uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    SgRef<Sg3dsEnvMorphShape> chrome = Named(
        new Sg3dsEnvMorphShape(4, flat.data(), normals, 2, kSquareIndices, uv, nullptr), "chrome");
    Loop(*chrome, 2);
    chrome->localTranslation = {2, 4, 0};
    chrome->refreshNormals = 1;
    OwnedKeys<SgFloatKey> keys{new SgFloatKeyPair(0, 0, 0, 0, 0, 3), new SgFloatKeyPair(1, 0, 0, 0, 2, 3),
                          new SgFloatKeyPair(2, 0, 0, 0, 0, 3)};
    chrome->SetMorphKeys(keys.Data(), keys.Count());
    std::vector<SgVec3> tilted = {{-0.5f, -0.5f, -0.25f}, {0.5f, -0.5f, -0.25f}, {0.5f, 0.5f, 0.25f}, {-0.5f, 0.5f, 0.25f}};
    std::vector<SgVec3> small = Square(0.25f);
    const SgVec3* targets[3] = {flat.data(), small.data(), tilted.data()};
    chrome->SetMorphTargets(targets, 3, 4);
    return chrome;
}

SgRef<SgTriShape> Glow() {
    std::vector<SgVec3> v = Square(0.5f);
    SgRef<SgTriShape> glow = Named(new SgTriShape(4, v.data(), nullptr, 2, kSquareIndices, nullptr, nullptr), "glow");
    glow->localTranslation = {-2, 4, 0};
    SgRef<SgMaterialProperty> material = Named(new SgMaterialProperty, "glow material");
    glow->AddRenderProperty(material.Get());

    SgRef<Sg3dsAlphaAnimator> fade = Named(new Sg3dsAlphaAnimator, "glow fade");
    OwnedKeys<SgFloatKey> alpha{new SgFloatKeyLinear(0, 1), new SgFloatKeyLinear(1, 0.2f), new SgFloatKeyLinear(2, 1)};
    fade->SetKeys(alpha.Data(), alpha.Count());
    fade->cycleType = SgAnimationTiming::kCycleLoop;
    fade->SetTarget(material.Get());

    SgRef<Sg3dsColorAnimator> tint = Named(new Sg3dsColorAnimator, "glow tint");
    tint->colorSelector = 1;
    OwnedKeys<SgPositionKey> colors{new SgPositionKeyLinear(0, {1, 0, 0}), new SgPositionKeyLinear(1, {0, 0, 1}),
                               new SgPositionKeyLinear(2, {1, 0, 0})};
    tint->SetKeys(colors.Data(), colors.Count());
    tint->cycleType = SgAnimationTiming::kCycleLoop;
    tint->SetTarget(material.Get());
    return glow;
}

// ---- Overlays: effects a figure wears ----
//
// The game copies an overlay's "Spell" part onto a figure at the scale 0.01 (the figures' own), so
// these are made in the game's units, a hundredth of the engine's: a player's figure stands about
// 52 tall and 18 across, its eyes 48 above the feet. Their +z is up (the overlay turns it so), their
// origin the body part the overlay follows.

// A system of coloured sprites. The look, when given, is worn by the system, not by the sprites:
// the game gives a copied system a fresh geometry, which carries none of the old one's properties.
// Without one the sprites take the look of what holds the system, or are not meant to be seen.
SgRef<Sg3dsParticleSystem> OverlaySystem(const char* name, uint16_t sprites, float high, const SpriteLook* look) {
    SgRef<Sg3dsParticleSystem> s = Named(new Sg3dsParticleSystem, name);
    Loop(*s, high);
    s->SetParticles(Sprites(sprites, true, nullptr).Get());
    if (look)
        look->WearOn(s.Get());
    return s;
}

// Colour keys spread evenly over the particles' life.
void Colors(Sg3dsParticleSystem& s, std::initializer_list<SgVec3> keys) {
    std::vector<SgPositionKey*> made;
    const float last = static_cast<float>(keys.size() - 1);
    for (const SgVec3& c : keys)
        made.push_back(new SgPositionKeyLinear(static_cast<float>(made.size()) / last, c));
    s.SetColorKeys(made.data(), static_cast<uint32_t>(made.size()));
    for (SgPositionKey* k : made)
        delete k;
}

// A pull along -z (down) of the given strength.
void Fall(Sg3dsParticleSystem& s, float strength) {
    SgRef<SgGravity> gravity = Named(new SgGravity, "gravity");
    gravity->strength = strength;
    gravity->modelDirection = {0, 0, 1};
    s.AddForce(gravity.Get());
}

// Gold motes streaming up from the feet and out round the body; prewarmed, so a fresh copy shows
// the whole stream. None rises above about 41, well below the eyes (48): the eye camera stands
// just ahead of the body, and a mote there, even one fading out, fills much of the view (a copy
// the game made afresh flashed one before the eyes for a frame every second).
SgRef<Sg3dsParticleSystem> Motes(const SpriteLook& look) {
    SgRef<Sg3dsParticleSystem> s = OverlaySystem("motes", 96, 8, &look);
    s->emitterType = 1;
    s->directionMode = 3;  // a cone of directions all round
    s->thetaCentre = 0.35f;
    s->thetaSpread = 0.15f;
    s->phiCentre = SgTwoPi / 2;
    s->phiSpread = SgTwoPi / 2;
    s->emitterWidth = 12;
    s->emitterLength = 12;
    s->speed = 22;
    s->speedVariation = 0.4f;  // in a cone, each component's share of the speed varies by half of it
    s->lifeSpan = 1.8f;
    s->emitRate = 40;
    s->prewarmTime = 1.8f;
    s->particleSize = 5;
    s->fadeInTime = 0.25f;
    s->fadeOutTime = 0.8f;
    Colors(*s, {{1, 0.95f, 0.6f}, {1, 0.8f, 0.3f}, {0.75f, 0.45f, 0.1f}});
    Fall(*s, 14);
    ReadyGeometry(*s);
    return s;
}

// A spark winding round the body from the feet to the shoulders and down again, a short trail
// behind it hanging where it was dropped (its particles stay put in the world while the spark moves
// on). It keeps below the eyes: close to the eye camera a sprite would fill the view. The game
// makes the overlay afresh every second or so while the spell lasts, each copy on the figure's
// running overlay clock: the path puts the spark where the last copy had it, and the trail is
// short, so a fresh copy's empty trail is soon long again. A fresh copy is drawn once at time 0,
// before the clock reaches it: at that time the spark is inside the body, where no one sees it.
SgRef<Sg3dsPathController> Winder(const SpriteLook& look) {
    SgRef<Sg3dsPathController> winder = Named(new Sg3dsPathController, "winder");
    winder->timeMode = SgAnimationTiming::kTimeApplication;
    winder->cycleType = SgAnimationTiming::kCycleLoop;
    constexpr int kCorners = 8, kTurns = 2, kKeys = kCorners * kTurns + 1;
    constexpr float kRadius = 24, kLow = 4, kHigh = 40, kStep = 0.25f;
    std::vector<SgPositionKey*> path{new SgPositionKeyShaped(0, {0, 0, 22})};
    for (int i = 0; i < kKeys; ++i) {
        const float a = SgTwoPi * static_cast<float>(i) / kCorners;
        const float up = 0.5f - 0.5f * std::cos(SgTwoPi * static_cast<float>(i) / (kKeys - 1));
        path.push_back(new SgPositionKeyShaped(kStep * static_cast<float>(i + 1),
                                               {kRadius * std::cos(a), kRadius * std::sin(a), kLow + (kHigh - kLow) * up}));
    }
    winder->SetPathKeys(path.data(), static_cast<uint32_t>(path.size()));
    for (SgPositionKey* k : path)
        delete k;
    // Out of the body at once, then round the winding, whose end is its start.
    constexpr float kRound = kStep * (kKeys - 1), kOut = 0.001f;
    OwnedKeys<SgFloatKey> percent{new SgFloatKeyLinear(0, 0), new SgFloatKeyLinear(kOut, kStep),
                                  new SgFloatKeyLinear(kOut + kRound, kStep + kRound)};
    winder->SetPercentKeys(percent.Data(), percent.Count());
    look.WearOn(winder.Get());

    // The spark: a white core in a gold glow.
    const SgVec3 at[2] = {{0, 0, 0}, {0, 0, 0}};
    const SgRgba glow[2] = {{1, 1, 0.9f, 1}, {1, 0.75f, 0.3f, 1}};
    SgRef<SgAutoNormalParticles> spark = Named(new SgAutoNormalParticles(2, at, glow), "spark");
    spark->size = 3;
    spark->Sizes()[1] = 2;
    winder->InsertChild(spark.Get(), false);

    SgRef<Sg3dsParticleSystem> trail = OverlaySystem("trail", 32, 8, nullptr);
    trail->emitterWidth = 1;
    trail->emitterLength = 1;
    trail->SetEmitDirection({0, 0, 1});
    trail->speed = 2;
    trail->lifeSpan = 0.4f;
    trail->emitRate = 70;
    trail->particleSize = 4;
    trail->fadeOutTime = 0.35f;
    Colors(*trail, {{1, 0.95f, 0.7f}, {1, 0.75f, 0.3f}, {0.5f, 0.3f, 0.08f}});
    ReadyGeometry(*trail);
    winder->InsertChild(trail.Get(), false);
    return winder;
}

// A two-sided sliver in its own colours: seen from either side as it spins.
SgRef<SgTriShape> Sliver(const char* name, float size, const SgRgba& tip, const SgRgba& base) {
    const SgVec3 v[3] = {{-size / 3, 0, 0}, {size / 3, 0, 0}, {0, 0, size}};
    const uint16_t i[6] = {0, 1, 2, 0, 2, 1};
    const SgRgba c[3] = {base, base, tip};
    SgRef<SgTriShape> sliver = Named(new SgTriShape(3, v, nullptr, 2, i, nullptr, c), name);
    SgRef<SgVertexColorProperty> own(new SgVertexColorProperty);
    own->mode = 1;
    sliver->AddRenderProperty(own.Get());
    return sliver;
}

// Violet sparks thrown out from the body part, falling and bouncing off the floor below it. They
// stream for as long as a copy is shown, never only for its first moments: the game plays each copy
// on the figure's overlay clock, which runs on from the copies before, so a burst timed from 0 has
// long ended before a later copy is first drawn.
SgRef<Sg3dsParticleSystem> FlareSparks(const SpriteLook& look) {
    SgRef<Sg3dsParticleSystem> s = OverlaySystem("sparks", 64, 8, &look);
    s->emitterType = 2;  // random directions
    s->emitterWidth = 8;
    s->emitterLength = 8;
    s->speed = 60;
    s->speedVariation = 20;
    s->lifeSpan = 0.8f;
    s->emitRate = 160;
    s->particleSize = 5;
    s->fadeInTime = 0.05f;
    s->fadeOutTime = 0.4f;
    Colors(*s, {{0.95f, 0.7f, 1}, {0.7f, 0.3f, 1}, {0.3f, 0.1f, 0.5f}});
    Fall(*s, 250);
    s->AddCollider(Floor(200, 0.4f, 30).Get());  // under a standing figure's spine
    ReadyGeometry(*s);
    return s;
}

// Slivers flung out spinning from a random start angle, as long as the sparks; the system draws no
// sprites of its own.
SgRef<Sg3dsParticleSystem> FlareSlivers() {
    SgRef<Sg3dsParticleSystem> s = OverlaySystem("slivers", 16, 8, nullptr);
    s->SetParticleObject(Sliver("sliver", 6, SgRgba(1, 0.85f, 1, 1), SgRgba(0.55f, 0.2f, 0.85f, 1)).Get());
    s->particleSize = 0;
    s->emitterType = 2;
    s->emitterWidth = 6;
    s->emitterLength = 6;
    s->speed = 50;
    s->lifeSpan = 0.7f;
    s->emitRate = 50;
    s->spinPeriod = 0.4f;
    s->spinVariation = 0.5f;
    s->directionMode = 1;  // a random start angle
    ReadyGeometry(*s);
    return s;
}

}  // namespace

SgRef<SgNode> BuildAuraEffect() {
    SgRef<SgNode> aura = Named(new SgNode, "Spell");
    const SpriteLook look;
    aura->InsertChild(Motes(look).Get(), false);
    aura->InsertChild(Winder(look).Get(), false);
    aura->UpdateAllStates();
    return aura;
}

SgRef<SgNode> BuildFlareEffect() {
    SgRef<SgNode> flare = Named(new SgNode, "Spell");
    const SpriteLook look;
    flare->InsertChild(FlareSparks(look).Get(), false);
    flare->InsertChild(FlareSlivers().Get(), false);
    flare->UpdateAllStates();
    return flare;
}

EffectsModel BuildEffectsModel() {
    EffectsModel model;
    model.root = Named(new SgNode, "effects sample");
    const SpriteLook look;
    model.root->InsertChild(Spray(look).Get(), false);
    model.root->InsertChild(Shards(look).Get(), false);
    model.root->InsertChild(Track().Get(), false);
    model.root->InsertChild(Blob().Get(), false);
    model.root->InsertChild(Chrome().Get(), false);
    model.root->InsertChild(Glow().Get(), false);

    SgRef<SgLight> lamp = Named(new SgLight, "lamp");
    lamp->SetPosition({0, 0, 3});
    model.root->AddLight(lamp.Get());
    model.lampAnimator = Named(new Sg3dsLightColorAnimator, "lamp colour");
    OwnedKeys<SgPositionKey> colors{new SgPositionKeyLinear(0, {1, 1, 1}), new SgPositionKeyLinear(2, {1, 0.5f, 0}),
                               new SgPositionKeyLinear(4, {1, 1, 1})};
    model.lampAnimator->SetKeys(colors.Data(), colors.Count());
    model.lampAnimator->cycleType = SgAnimationTiming::kCycleLoop;
    model.lampAnimator->SetTarget(lamp.Get());
    return model;
}

std::vector<uint8_t> EffectsModelBytes() {
    EffectsModel model = BuildEffectsModel();
    std::vector<uint8_t> bytes = SgfBytesOf({model.root.Get(), model.lampAnimator.Get()});
    // The material and its animators hold each other; the file has them, the model goes.
    Sg3dsPropertyAnimator::DeleteAll();
    return bytes;
}
