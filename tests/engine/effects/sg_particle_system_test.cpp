// Particle systems: the first call and restarts, the emission count, the newborns' draws in
// order, deaths and generations, colours and fades, world-space motion, copies, and the guards on
// counts and slots.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/random.h"
#include "engine/animation/sg_3ds_morph_shape.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/geometry/sg_particles.h"
#include "engine/geometry/sg_tri_shape.h"
#include "engine/core/sg_stream.h"
#include "tests/engine/scene/scene_fixture.h"
#include "tests/engine/support/large_particle_system.h"
#include "tests/engine/support/sg_stream_cases.h"

namespace {

void ExpectVec(const SgVec3& got, const SgVec3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

float U() { return static_cast<float>(GameRand()) / 32767.0f; }

// A system on an auto-normal particle geometry of the given capacity, played on the application
// clock over [0, 1000] (the mapped time is the clock), emitting nothing until told to.
struct Spray {
    explicit Spray(uint16_t capacity, bool colors = false) {
        std::vector<SgVec3> positions(capacity);
        std::vector<SgRgba> rgba(capacity, SgRgba(0, 0, 0, 1));
        geometry = new SgAutoNormalParticles(capacity, positions.data(), colors ? rgba.data() : nullptr);
        system = new Sg3dsParticleSystem;
        system->timeMode = SgAnimationTiming::kTimeApplication;
        system->lowKeyTime = 0;
        system->highKeyTime = 1000;
        system->SetParticles(geometry.Get());
        system->emitRate = 0;
        system->lifeSpan = 100;
    }
    Sg3dsParticleSystem* operator->() const { return system.Get(); }
    SgVec3 Position(uint32_t i) const { return system->Positions()[i]; }

    SgRef<SgParticles> geometry;
    SgRef<Sg3dsParticleSystem> system;
};

SgParticleSnapshot Snapshot(const SgVec3& position, const SgVec3& direction, SgAVObject* object = nullptr) {
    SgParticleSnapshot s;
    s.position = position;
    s.velocity = direction;
    s.object = object;
    return s;
}

// A shape of that many vertices, one triangle on the first three.
SgRef<SgAVObject> ShapeOf(uint16_t vertices) {
    std::vector<SgVec3> corners(vertices);
    const uint16_t indices[3] = {0, 1, 2};
    return SgRef<SgAVObject>(new SgTriShape(vertices, corners.data(), nullptr, 1, indices, nullptr, nullptr));
}

TEST(ParticleSystem, TheFirstCallOnlyRecordsAndRestarts) {
    Spray spray(8);
    spray->emitRate = 10;
    spray->Simulate(0.5f);
    EXPECT_EQ(spray->LiveCount(), 0u) << "no step on the first call";
    EXPECT_EQ(spray->lastTime, 0.5f);
    spray->Simulate(0.50005f);
    EXPECT_EQ(spray->LiveCount(), 0u) << "a change below 0.0001 does nothing";
    EXPECT_EQ(spray->lastTime, 0.5f);
    spray->Simulate(1.0f);
    EXPECT_EQ(spray->LiveCount(), 5u) << "10 per unit over 0.5";
    EXPECT_EQ(spray.geometry->ActiveCount(), 5u);
    EXPECT_FLOAT_EQ(spray.geometry->size, 0.5f) << "half the particle size";
    EXPECT_EQ(spray->lastTime, 1.0f);

    // A first call at time 0 leaves lastTime at 0: the next call is a first call again.
    Spray zero(8);
    zero->emitRate = 10;
    zero->Simulate(0.0f);
    EXPECT_EQ(zero->lastTime, 0.0f);
    zero->Simulate(1.0f);
    EXPECT_EQ(zero->LiveCount(), 0u);
    EXPECT_EQ(zero->lastTime, 1.0f);
    zero->Simulate(1.5f);
    EXPECT_EQ(zero->LiveCount(), 5u);

    // A change just above 0.0001 is a step.
    Spray small(8);
    small->Simulate(0.5f);
    small->Simulate(0.50012f);
    EXPECT_EQ(small->lastTime, 0.50012f);
}

TEST(ParticleSystem, AKilledSlotTakesTheLastParticleWhole) {
    Spray spray(4);
    spray->maxGenerations = 5;
    spray->speedVariation = 0;
    spray->Simulate(1.0f);
    SgParticleSnapshot first = Snapshot({1, 0, 0}, {1, 0, 0});
    first.spinRate = 1;
    first.angle = 0.1f;
    first.axis = {1, 0, 0};
    SgParticleSnapshot last = Snapshot({0, 2, 0}, {0, 3, 0});
    last.spinRate = 2;
    last.angle = 0.2f;
    last.axis = {0, 1, 0};
    last.generation = 2;
    last.age = 103;
    spray->EmitFromSnapshot(first);
    spray->Respawn(last);
    ASSERT_EQ(spray->LiveCount(), 2u);
    spray->KillParticle(0);
    ASSERT_EQ(spray->LiveCount(), 1u);
    EXPECT_EQ(spray.Position(0), SgVec3(0, 2, 0));
    EXPECT_EQ(spray->Velocities()[0], SgVec3(0, 3, 0));
    EXPECT_EQ(spray->Ages()[0], 3.0f) << "103 less the life span";
    EXPECT_EQ(spray->Generations()[0], 3);
    EXPECT_EQ(spray->SpinRates()[0], 2.0f);
    const float* r = spray->Rotations();
    EXPECT_EQ((std::vector<float>{r[0], r[1], r[2], r[3]}), (std::vector<float>{0.2f, 0, 1, 0}));
}

TEST(ParticleSystem, TheFirstNewbornFollowsTheDrawOrder) {
    for (uint32_t directionMode : {0u, 1u}) {
        Spray spray(4);
        spray->emitRate = 1;
        spray->speed = 2;
        spray->speedVariation = 0.5f;
        spray->spread = 0.1f;
        spray->SetEmitDirection({0, 0, -3});
        spray->spinPeriod = 2;
        spray->spinVariation = 0.25f;
        spray->emitterWidth = 4;
        spray->emitterLength = 2;
        spray->directionMode = directionMode;
        spray->Simulate(1.0f);
        spray->Simulate(2.0f);
        ASSERT_EQ(spray->LiveCount(), 1u);

        // Recomputed from the constructor's seed, draw by draw.
        GameSrand(13);
        const float dt = 1.0f, sv = 0.5f;
        float age = dt - U() * dt;
        float w = sv * U() - sv * 0.5f;
        GameRand();  // the unused draw
        float alpha = 0.05f - U() / 10, beta = 0.05f - U() / 10;
        SgVec3 d = SgVec3(0, 0, -1) + SgVec3(1, 0, 0) * alpha + SgVec3(0, 1, 0) * beta;
        SgVec3 velocity = d * ((2.0f + w) / d.Length());
        float ax = 2 * U() - 1, ay = 2 * U() - 1, az = 2 * U() - 1;
        SgVec3 axis{ax, ay, az};
        axis.Normalize();
        float angle = directionMode == 1 ? U() * SgTwoPi : 0.0f;
        float period = 2.0f * (1.0f + U() * 0.25f);
        float px = U() * 4 - 2, py = U() * 2 - 1;
        SgVec3 position = SgVec3(px, py, 0) + velocity * age;

        std::string what = "direction mode " + std::to_string(directionMode);
        EXPECT_FLOAT_EQ(spray->Ages()[0], age) << what;
        ExpectVec(spray->Velocities()[0], velocity, 1e-6f, what);
        ExpectVec(spray.Position(0), position, 1e-5f, what);
        const float* r = spray->Rotations();
        // The angle is drawn at birth and turned by the spin once the particle moves.
        EXPECT_FLOAT_EQ(r[0], angle) << what;
        ExpectVec({r[1], r[2], r[3]}, axis, 1e-6f, what);
        EXPECT_FLOAT_EQ(spray->SpinRates()[0], SgTwoPi / period) << what;
        EXPECT_EQ(spray->Generations()[0], 0);
    }
}

TEST(ParticleSystem, EmitterShapesAndDirections) {
    // A box spray without variation shoots straight along -z at the speed.
    Spray box(4);
    box->emitterType = 0;
    box->emitRate = 1;
    box->speed = 3;
    box->Simulate(1.0f);
    box->Simulate(2.0f);
    ASSERT_EQ(box->LiveCount(), 1u);
    EXPECT_EQ(box->Velocities()[0], SgVec3(0, 0, -3));

    // Spherical directions: theta 0 spread 0 is straight along +z.
    Spray sphere(4);
    sphere->directionMode = 3;
    sphere->emitRate = 1;
    sphere->speed = 2;
    sphere->Simulate(1.0f);
    sphere->Simulate(2.0f);
    ASSERT_EQ(sphere->LiveCount(), 1u);
    ExpectVec(sphere->Velocities()[0], {0, 0, 2}, 1e-6f, "theta 0");

    // Random directions keep the speed; a zero emission direction gives no velocity at all.
    Spray random(4);
    random->emitterType = 2;
    random->emitRate = 1;
    random->speed = 5;
    random->Simulate(1.0f);
    random->Simulate(2.0f);
    EXPECT_NEAR(random->Velocities()[0].Length(), 5.0f, 1e-4f);
    Spray none(4);
    none->SetEmitDirection({0, 0, 0});
    none->emitRate = 1;
    none->Simulate(1.0f);
    none->Simulate(2.0f);
    ASSERT_EQ(none->LiveCount(), 1u);
    EXPECT_EQ(none->Velocities()[0], SgVec3());
}

TEST(ParticleSystem, SpreadAxesFollowTheLargestComponent) {
    struct AxisCase {
        SgVec3 direction;
        SgVec3 u, v;
    };
    const AxisCase cases[] = {
        {{5, 1, 2}, {0, 1, 0}, {0, 0, 1}},
        {{1, 2, -5}, {1, 0, 0}, {0, 1, 0}},
        {{1, -5, 2}, {0, 0, 1}, {1, 0, 0}},
        {{3, 3, 3}, {0, 0, 1}, {1, 0, 0}},
    };
    Spray spray(1);
    for (const AxisCase& c : cases) {
        spray->SetEmitDirection(c.direction);
        EXPECT_EQ(spray->SpreadAxisU(), c.u) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
        EXPECT_EQ(spray->SpreadAxisV(), c.v);
        EXPECT_NEAR(spray->EmitDirection().Length(), 1.0f, 1e-6f);
    }
}

TEST(ParticleSystem, EmissionCountCarriesTheRemainderAndStopsWhenFull) {
    Spray spray(6);
    spray->emitRate = 2.5f;
    spray->Simulate(1.0f);
    spray->Simulate(2.0f);
    EXPECT_EQ(spray->LiveCount(), 2u);
    EXPECT_FLOAT_EQ(spray->emitRemainder, 0.5f);
    spray->Simulate(3.0f);
    EXPECT_EQ(spray->LiveCount(), 5u) << "2.5 + 0.5";
    EXPECT_FLOAT_EQ(spray->emitRemainder, 0.0f);
    spray->Simulate(4.0f);
    EXPECT_EQ(spray->LiveCount(), 6u) << "only the room left";
    EXPECT_EQ(spray->emitRemainder, 0.0f) << "the surplus goes with the remainder";

    // A rate that is not a number, or negative, emits nothing.
    for (float rate : {std::numeric_limits<float>::quiet_NaN(), -3.0f, std::numeric_limits<float>::infinity()}) {
        Spray odd(4);
        odd->emitRate = rate;
        odd->Simulate(1.0f);
        odd->Simulate(2.0f);
        EXPECT_LE(odd->LiveCount(), 4u) << rate;
        if (!(rate > 0)) {
            EXPECT_EQ(odd->LiveCount(), 0u) << rate;
        }
        EXPECT_FALSE(std::isnan(odd->emitRemainder)) << rate;
    }
}

TEST(ParticleSystem, LifeSpanRateKeepsTheSystemAboutFull) {
    Spray spray(8);
    spray->rateFromLifeSpan = 1;
    spray->lifeSpan = 2;
    spray->Simulate(1.0f);
    for (int i = 1; i <= 40; ++i)
        spray->Simulate(1.0f + 0.25f * i);
    EXPECT_GE(spray->LiveCount(), 6u);
    EXPECT_LE(spray->LiveCount(), 8u);

    // Without a life span the rate emits nothing (no division by zero).
    Spray none(8);
    none->rateFromLifeSpan = 1;
    none->lifeSpan = 0;
    none->Simulate(1.0f);
    none->Simulate(2.0f);
    EXPECT_EQ(none->LiveCount(), 0u);
    EXPECT_EQ(none->emitRemainder, 0.0f);
}

TEST(ParticleSystem, StopTimeEndsEmission) {
    for (float stop : {-1.0f, 2.0f}) {
        Spray spray(20);
        spray->emitRate = 1;
        spray->stopTime = stop;
        spray->Simulate(1.0f);
        spray->Simulate(2.0f);
        spray->Simulate(3.0f);
        spray->Simulate(4.0f);
        EXPECT_EQ(spray->LiveCount(), stop == -1.0f ? 3u : 1u) << stop;
    }
}

TEST(ParticleSystem, DeathByAgeSpawnsGenerations) {
    Spray spray(4);
    spray->lifeSpan = 1;
    spray->deathMode = Sg3dsParticleSystem::kSpawnOnAge;
    spray->maxGenerations = 2;
    spray->speedVariation = 0;
    spray->AddSnapshot(Snapshot({0, 0, 0}, {1, 0, 0}));
    spray->Simulate(0.5f);
    ASSERT_EQ(spray->LiveCount(), 1u) << "the snapshot at the restart";
    spray->Simulate(1.1f);
    spray->Simulate(1.7f);
    ASSERT_EQ(spray->LiveCount(), 1u);
    EXPECT_EQ(spray->Generations()[0], 1) << "the child takes the parent's place";
    EXPECT_NEAR(spray->Ages()[0], 0.2f, 1e-5f) << "its age continues past the parent's death";
    ExpectVec(spray.Position(0), {1.2f, 0, 0}, 1e-5f, "the parent's place and velocity, moved on");
    std::vector<int32_t> generations;
    for (int i = 1; i <= 8; ++i) {
        spray->Simulate(1.7f + 0.6f * i);
        generations.push_back(spray->LiveCount() ? spray->Generations()[0] : -1);
    }
    EXPECT_EQ(generations, (std::vector<int32_t>{1, 2, 2, -1, -1, -1, -1, -1}))
        << "generation 2 dies without a child";

    // A particle whose age reaches its life span exactly at the end of a step lives on.
    Spray edge(2);
    edge->lifeSpan = 1;
    edge->AddSnapshot(Snapshot({}, {}));
    edge->Simulate(1.0f);
    edge->Simulate(2.0f);
    EXPECT_EQ(edge->LiveCount(), 1u);
    edge->Simulate(2.5f);
    EXPECT_EQ(edge->LiveCount(), 0u);

    // Other death modes: a particle dying of age leaves no child.
    Spray plain(4);
    plain->lifeSpan = 1;
    plain->maxGenerations = 2;
    plain->AddSnapshot(Snapshot({0, 0, 0}, {1, 0, 0}));
    plain->Simulate(0.5f);
    plain->Simulate(1.1f);
    plain->Simulate(1.7f);
    EXPECT_EQ(plain->LiveCount(), 0u);
}

TEST(ParticleSystem, AChildDiesAtMostOncePerStep) {
    // Without a life every step kills the particle: its child must not die again at once, or the
    // chain of generations would run on within one step.
    Spray spray(4);
    spray->lifeSpan = 0;
    spray->deathMode = Sg3dsParticleSystem::kSpawnOnAge;
    spray->maxGenerations = std::numeric_limits<int32_t>::max();
    spray->AddSnapshot(Snapshot({0, 0, 0}, {1, 0, 0}));
    spray->Simulate(1.0f);
    spray->Simulate(2.0f);
    ASSERT_EQ(spray->LiveCount(), 1u);
    EXPECT_EQ(spray->Generations()[0], 1);
    spray->Simulate(3.0f);
    EXPECT_EQ(spray->Generations()[0], 2);
}

// A floor at z = -1 under an emitter shooting down at speed 4 with dt 1: every newborn meets it.
SgRef<SgPlanarCollider> Floor() {
    SgRef<SgPlanarCollider> floor(new SgPlanarCollider);
    floor->width = 100;
    floor->height = 100;
    floor->modelPosition = {0, 0, -1};
    floor->modelFirstAxis = {1, 0, 0};
    floor->modelSecondAxis = {0, 1, 0};
    floor->modelNormal = {0, 0, 1};
    floor->modelConstant = 1;
    return floor;
}

TEST(ParticleSystem, CollidersDeflectOrKillByDeathMode) {
    struct ModeCase {
        uint32_t deathMode;
        uint32_t wantLive;
        int32_t wantGeneration;
    };
    const ModeCase cases[] = {{0, 1, 0}, {1, 0, -1}, {2, 1, 1}};
    for (const ModeCase& c : cases) {
        Spray spray(4);
        spray->emitterType = 0;
        spray->speed = 4;
        spray->emitterWidth = 0;
        spray->emitterLength = 0;
        spray->deathMode = c.deathMode;
        spray->maxGenerations = 3;
        spray->AddCollider(Floor().Get());
        spray->AddSnapshot(Snapshot({0, 0, 0}, {0, 0, -1}));
        spray->Simulate(1.0f);
        ASSERT_EQ(spray->LiveCount(), 1u);
        spray->Simulate(2.0f);
        ASSERT_EQ(spray->LiveCount(), c.wantLive) << "death mode " << c.deathMode;
        if (c.deathMode == 0) {
            ExpectVec(spray->Velocities()[0], {0, 0, 4}, 1e-5f, "bounced");
            ExpectVec(spray.Position(0), {0, 0, 2.001f}, 1e-4f, "the rest of the step upwards");
        }
        if (c.wantGeneration >= 0) {
            EXPECT_EQ(spray->Generations()[0], c.wantGeneration) << "death mode " << c.deathMode;
        }
    }
}

TEST(ParticleSystem, ANewbornDyingOnACollisionLeavesThePendingNewbornsIntact) {
    Spray spray(8);
    spray->emitterType = 0;
    spray->speed = 40;
    spray->emitRate = 3;
    spray->deathMode = Sg3dsParticleSystem::kDieAndSpawn;
    spray->maxGenerations = 1;
    spray->lifeSpan = 1000;
    spray->AddCollider(Floor().Get());
    spray->Simulate(1.0f);
    spray->Simulate(2.0f);
    // All three newborns hit the floor and die; their children come after the step's newborns.
    ASSERT_EQ(spray->LiveCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(spray->Generations()[i], 1) << i;
        EXPECT_GT(spray->Velocities()[i].z, 0.0f) << "bounced before dying";
    }
}

TEST(ParticleSystem, ForcesPushTheLivingAndTheNewborn) {
    Spray spray(4);
    SgRef<SgGravity> gravity(new SgGravity);
    gravity->modelDirection = {0, 0, 1};
    spray->AddForce(gravity.Get());
    spray->AddSnapshot(Snapshot({0, 0, 0}, {0, 0, 0}));
    spray->speed = 0;
    spray->Simulate(1.0f);
    spray->Simulate(2.0f);
    ExpectVec(spray->Velocities()[0], {0, 0, -0.16f}, 1e-6f, "one second of gravity");
    ExpectVec(spray.Position(0), {0, 0, 0}, 1e-6f, "moved before the force");
}

TEST(ParticleSystem, ColourKeysOverRelativeAgeAndFades) {
    Spray spray(4, true);
    spray->lifeSpan = 4;
    SgPositionKeyLinear red(0, {1, 0, 0}), blue(1, {0, 0.5f, 3});
    const SgPositionKey* keys[] = {&red, &blue};
    spray->SetColorKeys(keys, 2);
    struct ColorCase {
        float age;
        SgRgba want;
    };
    const ColorCase cases[] = {{0, {1, 0, 0, 1}}, {2, {0.5f, 0.25f, 1, 1}}, {4, {0, 0.5f, 1, 1}},
                               {9, {0, 0.5f, 1, 1}}, {-1, {1, 0, 0, 1}}};
    for (const ColorCase& c : cases) {
        SgRgba got = spray->ParticleColor(c.age);
        EXPECT_NEAR(got.r, c.want.r, 1e-6f) << c.age;
        EXPECT_NEAR(got.g, c.want.g, 1e-6f) << c.age;
        EXPECT_NEAR(got.b, c.want.b, 1e-6f) << c.age << ": clamped to 1";
        EXPECT_EQ(got.a, 1.0f);
    }
    spray->lifeSpan = 0;
    EXPECT_EQ(spray->ParticleColor(3).r, 1.0f) << "no life span: the colour of age 0";

    // Through a step: the colour array receives the colour of the particle's age.
    spray->lifeSpan = 4;
    spray->AddSnapshot(Snapshot({}, {}));
    spray->Simulate(1.0f);
    spray->Simulate(3.0f);
    EXPECT_NEAR(spray.geometry->Colors()[0].g, 0.25f, 1e-6f);

    struct FadeCase {
        float age;
        int32_t generation;
        float want;
    };
    // Fade in over 1, out over the last 2 of a life of 10, generations up to 1.
    const FadeCase fades[] = {{0.5f, 0, 0.5f}, {-0.5f, 0, 0.0f}, {0.5f, 1, 1.0f}, {9, 1, 0.5f},
                              {12, 1, 0.0f},   {9, 0, 1.0f},     {5, 1, 1.0f}};
    spray->fadeInTime = 1;
    spray->fadeOutTime = 2;
    spray->lifeSpan = 10;
    spray->maxGenerations = 1;
    for (const FadeCase& f : fades)
        EXPECT_FLOAT_EQ(spray->SizeFactor(f.age, f.generation), f.want) << f.age << " gen " << f.generation;
    spray->Simulate(3.5f);
    EXPECT_FLOAT_EQ(spray.geometry->Sizes()[0], 1.0f) << "age 2.5 of generation 0: no fade";
}

// Particles of unrelated ages share the system's one key cursor within a step, in slot order: a
// particle whose age falls exactly on two keys of equal time takes the one the cursor stands on,
// else the first of them; any other age finds its interval wherever the cursor stands. Life 4,
// one step of 1; each particle placed by a respawn at the age it has after the step.
TEST(ParticleSystem, ParticlesOfEveryAgeShareTheColourKeyCursor) {
    Spray spray(16, true);
    spray->lifeSpan = 4;
    spray->maxGenerations = 1;
    SgPositionKeyLinear red(0, {1, 0, 0}), green(0.25f, {0, 1, 0}), blue(0.5f, {0, 0, 1}), yellow(0.5f, {1, 1, 0}),
        cyan(0.75f, {0, 1, 1});
    const SgPositionKey* keys[] = {&red, &green, &blue, &yellow, &cyan};
    spray->SetColorKeys(keys, 5);
    struct Case {
        float age;
        SgRgba want;
        const char* what;
    } const cases[] = {
        {2.5f, {0.5f, 1, 0.5f, 1}, "between the second of the equal keys and the last"},
        {2, {1, 1, 0, 1}, "the cursor's key of that time"},
        {1, {0, 1, 0, 1}, "behind the cursor: found from the first key"},
        {2, {0, 0, 1, 1}, "the first of the equal keys, from before them"},
        {0.5f, {0.5f, 0.5f, 0, 1}, "between the first two"},
        {0.25f, {0.75f, 0.25f, 0, 1}, "a quarter of the way from the first to the second"},
        {3.5f, {0, 1, 1, 1}, "after the last key"},
        {-0.5f, {1, 0, 0, 1}, "before the first key"},
        {2, {0, 0, 1, 1}, "the first of the equal keys, from the first interval"},
        {3, {0, 1, 1, 1}, "on the last key"},
        {1.5f, {0, 0.5f, 0.5f, 1}, "between the second and the first of the equal keys"},
        {2, {0, 0, 1, 1}, "the first of the equal keys, from the interval before"},
        {2, {0, 0, 1, 1}, "the cursor's key again"},
    };
    spray->Simulate(1.0f);
    for (const Case& c : cases) {
        SgParticleSnapshot s = Snapshot({}, {});
        s.age = c.age - 1 + spray->lifeSpan;
        spray->Respawn(s);
    }
    ASSERT_EQ(spray->LiveCount(), std::size(cases));
    spray->Simulate(2.0f);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        ASSERT_EQ(spray->Ages()[i], c.age) << i;
        const SgRgba got = spray.geometry->Colors()[i];
        EXPECT_NEAR(got.r, c.want.r, 1e-6f) << i << ": " << c.what;
        EXPECT_NEAR(got.g, c.want.g, 1e-6f) << i << ": " << c.what;
        EXPECT_NEAR(got.b, c.want.b, 1e-6f) << i << ": " << c.what;
    }
}

// The keys a step reads to colour its particles: a few a particle however many keys there are,
// though the ages of the particles follow no order (a scan from the cursor they share would read
// most keys at almost every particle). 256 particles living 4, placed by respawns at ages spread
// over [0, 3) in no order, then one step of 1 that colours each once.
TEST(ParticleSystem, AColourLookupReadsFewKeysWhateverTheirCount) {
    for (uint32_t count : {64u, 16384u}) {
        Spray spray(256, true);
        spray->lifeSpan = 4;
        spray->maxGenerations = 1;
        std::vector<SgPositionKeyLinear> keys(count);
        std::vector<const SgPositionKey*> order(count);
        for (uint32_t i = 0; i < count; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(count - 1);
            keys[i].time = f;
            keys[i].position = {f, 1 - f, 0};
            order[i] = &keys[i];
        }
        spray->SetColorKeys(order.data(), count);
        spray->Simulate(1.0f);
        for (uint32_t i = 0; i < 256; ++i) {
            SgParticleSnapshot s = Snapshot({}, {});
            s.age = 3.0f * static_cast<float>(i * 97 % 256) / 256 - 1 + spray->lifeSpan;
            spray->Respawn(s);
        }
        ASSERT_EQ(spray->LiveCount(), 256u) << count;
        const uint64_t before = SgKeysSearched();
        spray->Simulate(2.0f);
        const uint64_t read = SgKeysSearched() - before;
        ASSERT_EQ(spray->LiveCount(), 256u) << count;
        const uint64_t halvings = static_cast<uint64_t>(std::ceil(std::log2(count)));
        EXPECT_LE(read, 256 * (2 * halvings + 1)) << count << " keys: two bisections a particle at most";
        const uint32_t last = spray->LiveCount() - 1;
        EXPECT_NEAR(spray.geometry->Colors()[last].r, spray->Ages()[last] / 4, 1e-3f) << count << ": coloured";
    }
}

TEST(ParticleSystem, AWrapKillsEveryParticleAndRestarts) {
    Spray spray(16);
    spray->cycleType = SgAnimationTiming::kCycleLoop;
    spray->lowKeyTime = 0;
    spray->highKeyTime = 10;
    spray->emitRate = 1;
    spray->AddSnapshot(Snapshot({1, 0, 0}, {0, 1, 0}));
    spray->AddSnapshot(Snapshot({2, 0, 0}, {0, 1, 0}));
    spray->Simulate(1.0f);
    EXPECT_EQ(spray->LiveCount(), 2u);
    spray->Simulate(9.0f);
    EXPECT_EQ(spray->LiveCount(), 10u);
    spray->Simulate(12.0f);  // maps to 2: back from 9
    EXPECT_EQ(spray->LiveCount(), 4u) << "two snapshots and two newborns of the step from the low time";
    EXPECT_EQ(spray->lastTime, 2.0f);

    // Prewarm at a restart: steps from low - prewarm up to low.
    Spray warm(64);
    warm->emitRate = 4;
    warm->prewarmTime = 2;
    warm->Simulate(1.0f);
    EXPECT_EQ(warm->LiveCount(), 8u) << "two units of emission before the start";
    EXPECT_EQ(warm->lastTime, 1.0f) << "restored";
}

// A force that applies nothing and notes each step it is applied in: the step and the time.
class StepLog : public SgForce {
public:
    SgForce* Clone() const override { return new StepLog; }
    bool ApplyToParticle(SgVec3&, SgVec3&, float& dt, float time) override {
        steps.push_back({dt, time});
        return false;
    }
    void TransformToWorld(const SgMat3&, const SgVec3&, float) override {}
    void ResetWorld() override {}

    struct Step {
        float dt, time;
    };
    std::vector<Step> steps;
};

// Five steps a time unit, at least one; a prewarm longer than its bound runs only its last
// steps, each as long as in the whole run.
TEST(ParticleSystem, PrewarmStepsAFifthOfAUnitAndRunsAtMostItsLastSteps) {
    struct PrewarmCase {
        float prewarm;
        size_t steps;
        float dt;
        float firstTime;  // of the first step, from low key time 0
    };
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t most = Sg3dsParticleSystem::kMaxPrewarmSteps;
    const PrewarmCase cases[] = {
        {2.0f, 10, 0.2f, -1.8f},
        {0.1f, 1, 0.1f, 0.0f},
        {0.3f, 1, 0.3f, 0.0f},
        {0.5f, 2, 0.25f, -0.25f},
        {10.3f, 51, 10.3f / 51, -50 * 10.3f / 51},
        {51.2f, most, 0.2f, -0.2f * (most - 1)},
        {60.3f, most, 60.3f / 301, -(float(most) - 1) * 60.3f / 301},
        {1e9f, most, 0.2f, -0.2f * (most - 1)},
        {inf, most, 0.2f, -0.2f * (most - 1)},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
        {-1.0f, 0, 0, 0},
    };
    for (const PrewarmCase& c : cases) {
        Spray spray(4);
        SgRef<StepLog> log(new StepLog);
        spray->AddForce(log.Get());
        spray->prewarmTime = c.prewarm;
        spray->speed = 0;
        spray->AddSnapshot(Snapshot({}, {}));
        spray->Simulate(1.0f);
        ASSERT_EQ(log->steps.size(), c.steps) << "prewarm " << c.prewarm;
        if (c.steps == 0)
            continue;
        EXPECT_NEAR(log->steps.front().dt, c.dt, 1e-5f) << "prewarm " << c.prewarm;
        EXPECT_NEAR(log->steps.front().time, c.firstTime, 1e-3f) << "prewarm " << c.prewarm;
        EXPECT_NEAR(log->steps.back().time, 0.0f, 1e-4f) << "the prewarm ends at the low key time";
        EXPECT_EQ(spray->lastTime, 1.0f) << "restored";
    }
}

// An ordinary prewarm is played whole: 30 units at 10 a unit, none dying, leave 300.
TEST(ParticleSystem, AnOrdinaryPrewarmLeavesWhatItsWholeTimeEmits) {
    Spray spray(1000);
    spray->emitRate = 10;
    spray->lifeSpan = 60;
    spray->prewarmTime = 30;
    SgRef<SgGravity> gravity(new SgGravity);
    spray->AddForce(gravity.Get());
    spray->Simulate(1.0f);
    EXPECT_NEAR(spray->LiveCount(), 300u, 2u);
    float oldest = 0;
    for (uint32_t i = 0; i < spray->LiveCount(); ++i)
        oldest = std::max(oldest, spray->Ages()[i]);
    EXPECT_NEAR(oldest, 30.0f, 0.21f) << "the first born is as old as the prewarm";
}

// ---- The shared budget ----

uint64_t HeldWork(const Sg3dsParticleSystem& s, uint64_t units) { return uint64_t{s.LiveCount()} * units; }

// Every system's share is within the budget, in use, and pays for its particles and its room.
void ExpectWithinTheBudget(const std::vector<Sg3dsParticleSystem*>& systems, const std::string& when) {
    uint64_t held = 0;
    for (Sg3dsParticleSystem* s : systems) {
        held += s->Share();
        const uint64_t units = s->UnitsPerParticle();
        EXPECT_LE(HeldWork(*s, units), s->Share()) << when;
        EXPECT_LE(s->Room() * units, s->Share()) << when << ": the arrays hold no more than the share pays for";
    }
    EXPECT_EQ(held, Sg3dsParticleSystem::BudgetInUse()) << when;
    EXPECT_LE(held, Sg3dsParticleSystem::kWorkBudget) << when;
}

// All systems together hold no more particle work than the budget, whatever their files ask, and
// share it out when their claims exceed it. In the first frame of the contest the first takes
// what its capacity needs and the second what is left; from the next frame each holds its part,
// an equal one here (and the one particle past it that what rounding leaves over pays for, first
// come). A system that goes leaves its share to the others. A frame of them all moves no more
// than the budget.
TEST(ParticleBudget, SystemsShareOneBudgetAndGiveTheirShareBack) {
    const uint64_t budget = Sg3dsParticleSystem::kWorkBudget;
    ASSERT_EQ(Sg3dsParticleSystem::BudgetInUse(), 0u) << "no system of an earlier test holds a share";
    {
        std::vector<SgRef<Sg3dsParticleSystem>> crowds;
        for (int i = 0; i < 20; ++i)
            crowds.push_back(CrowdedParticleSystem(1));
        auto frame = [&](float t) {
            std::vector<Sg3dsParticleSystem*> all;
            for (auto& c : crowds)
                if (c) {
                    c->Simulate(t);
                    all.push_back(c.Get());
                }
            ExpectWithinTheBudget(all, "at " + std::to_string(t));
        };
        frame(1.0f);
        frame(2.0f);
        const uint64_t units = crowds[0]->UnitsPerParticle();
        ASSERT_EQ(units, 2u) << "moved and pushed by one gravity";
        EXPECT_EQ(crowds[0]->LiveCount(), Sg3dsParticleSystem::kMaxLive) << "the first has all it needs";
        EXPECT_EQ(crowds[1]->LiveCount(), (budget - Sg3dsParticleSystem::kMaxLive * units) / units)
            << "the second what is left";
        EXPECT_EQ(crowds[2]->LiveCount(), 0u) << "the rest wait for their parts";
        EXPECT_EQ(crowds[0]->Level(), budget / 20);

        frame(3.0f);
        const uint32_t part = static_cast<uint32_t>(budget / 20 / units);
        uint64_t live = 0;
        for (auto& c : crowds) {
            EXPECT_EQ(c->Part(), part * units);
            EXPECT_GE(c->LiveCount(), part) << "an equal part from the second step of the contest";
            EXPECT_LE(c->LiveCount(), part + 1u) << "and one particle more at most";
            live += c->LiveCount();
        }
        EXPECT_GT(live, 20u * part) << "what rounding leaves over is used";

        frame(4.0f);
        const uint64_t work = Sg3dsParticleSystem::WorkDone();
        frame(5.0f);
        EXPECT_LE(Sg3dsParticleSystem::WorkDone() - work, budget + crowds.size() * units)
            << "one step of every system: the budget and one unit a system";

        crowds[0] = nullptr;
        frame(6.0f);
        for (size_t i = 1; i < crowds.size(); ++i)
            EXPECT_GE(crowds[i]->LiveCount(), budget / 19 / units) << i << ": the share given back is taken";
    }
    EXPECT_EQ(Sg3dsParticleSystem::BudgetInUse(), 0u);
    EXPECT_EQ(Sg3dsParticleSystem::Claimed(), 0u);
}

// A system's part is its claim within the water level of all claims: claims below the level are
// met in full, the others share what is left equally. Systems of one unit a particle claim
// their capacities here; in their second frame each holds its part.
TEST(ParticleBudget, PartsAreClaimsWithinTheWaterLevel) {
    const uint64_t budget = Sg3dsParticleSystem::kWorkBudget;
    struct Case {
        std::vector<uint32_t> capacities;
        uint64_t level;
    } const cases[] = {
        {{100, 200, 65535}, budget},                           // they fit: no level
        {{65535, 65535, 65535}, budget / 3},                   // equal shares
        {{1000, 1000, 65535, 65535}, (budget - 2000) / 2},     // two met in full, two share the rest
        {{30000, 40000, 50000, 60000}, (budget - 30000) / 3},  // one met, three share
    };
    for (const Case& c : cases) {
        std::vector<SgRef<Sg3dsParticleSystem>> systems;
        for (uint32_t capacity : c.capacities) {
            systems.push_back(CrowdedParticleSystem());
            systems.back()->SetMaxParticles(capacity);
        }
        for (float t : {1.0f, 2.0f, 3.0f})
            for (auto& s : systems)
                s->Simulate(t);
        EXPECT_EQ(systems[0]->Level(), c.level) << c.capacities.size();
        for (size_t i = 0; i < systems.size(); ++i) {
            const uint64_t part = std::min<uint64_t>(c.capacities[i], c.level);
            EXPECT_EQ(systems[i]->Part(), part) << c.capacities.size() << ", " << i;
            EXPECT_GE(systems[i]->LiveCount(), part) << c.capacities.size() << ", " << i;
        }
    }
}

// Among more claimants than kPartsAtOnce the parts are worked out once a round of their steps,
// not once a claim. Contested, every one holds its part in a frame after its first; while the
// claims fit, each has all it claims from its first frame (here a prewarm fills it at once).
TEST(ParticleBudget, ManyClaimantsHaveTheirParts) {
    const size_t many = Sg3dsParticleSystem::kPartsAtOnce + 100;
    struct Case {
        uint32_t capacity;
        float rate, prewarm;
        std::vector<float> frames;
        uint64_t part;
    } const cases[] = {
        {200, 1e9f, 0, {1, 2, 3, 4}, Sg3dsParticleSystem::kWorkBudget / many},
        {20, 10, 2, {1}, 20},
    };
    for (const Case& c : cases) {
        std::vector<SgRef<Sg3dsParticleSystem>> systems;
        std::vector<Sg3dsParticleSystem*> all;
        for (size_t i = 0; i < many; ++i) {
            systems.push_back(CrowdedParticleSystem(0, c.prewarm));
            systems.back()->SetMaxParticles(c.capacity);
            systems.back()->emitRate = c.rate;
            all.push_back(systems.back().Get());
        }
        for (float t : c.frames) {
            for (Sg3dsParticleSystem* s : all)
                s->Simulate(t);
            ExpectWithinTheBudget(all, "at " + std::to_string(t));
        }
        for (size_t i = 0; i < many; ++i) {
            EXPECT_EQ(all[i]->Part(), c.part) << c.capacity << ", " << i;
            EXPECT_GE(all[i]->LiveCount(), c.part) << c.capacity << ", " << i;
        }
    }
}

// Forces added to a running system make each particle dearer: what its share no longer pays for
// goes at the next step, and a template is paid for by what its copy holds.
TEST(ParticleBudget, DearerParticlesAreFewer) {
    SgRef<Sg3dsParticleSystem> first = CrowdedParticleSystem();
    SgRef<Sg3dsParticleSystem> second = CrowdedParticleSystem();
    for (auto* s : {first.Get(), second.Get()}) {
        s->Simulate(1.0f);
        s->Simulate(2.0f);
        ASSERT_EQ(s->LiveCount(), Sg3dsParticleSystem::kMaxLive);
    }
    SgRef<SgGravity> gravity(new SgGravity);
    second->AddForce(gravity.Get());
    second->Simulate(3.0f);
    EXPECT_EQ(second->LiveCount(), second->Share() / 2);
    EXPECT_LE(Sg3dsParticleSystem::BudgetInUse(), Sg3dsParticleSystem::kWorkBudget);
    first = nullptr;
    second = nullptr;

    // What a template's copy holds: within the most a particle may cost, it is paid for; past it,
    // the system claims nothing and has no particle.
    const uint64_t most = Sg3dsParticleSystem::kMaxParticleWork;
    for (uint16_t vertices : {uint16_t(1000), uint16_t(most - 7), uint16_t(most - 6)}) {
        std::vector<SgVec3> corners(vertices);
        std::vector<uint16_t> indices(3);
        SgRef<SgTriShape> heavy(new SgTriShape(vertices, corners.data(), nullptr, 1, indices.data(), nullptr, nullptr));
        SgRef<Sg3dsParticleSystem> shards = CrowdedParticleSystem();
        shards->SetParticleObject(heavy.Get());
        const uint64_t units = 1u + 1 + 1 + vertices + 1 + 3;
        EXPECT_EQ(shards->UnitsPerParticle(), units)
            << "moved, its node, and the copy's object, vertices, plane and indices";
        shards->Simulate(1.0f);
        shards->Simulate(2.0f);
        EXPECT_EQ(shards->LiveCount(), units <= most ? Sg3dsParticleSystem::kWorkBudget / units : 0u) << vertices;
        EXPECT_EQ(shards->Claim(), units <= most ? Sg3dsParticleSystem::kMaxLive * units : 0u) << vertices;
    }
}

// A crowded prewarm runs only the last steps that fit its work bound, and still ends at the low
// key time; one whose first step alone would not fit (a whole capacity born at once) is left to
// the first ordinary step. Particles that live less than a step are born anew at every step.
TEST(ParticleBudget, ACrowdedPrewarmRunsTheLastStepsThatFit) {
    struct CrowdCase {
        int gravities;
        float rate;
        bool steps;
        float life = 1e9f;
    };
    for (const CrowdCase& c : {CrowdCase{1, 1000, true}, CrowdCase{200, 1000, true}, CrowdCase{0, 1e9f, false},
                               CrowdCase{1, 5000, true, 0.001f}}) {
        SCOPED_TRACE(testing::Message() << c.gravities << " gravities, rate " << c.rate << ", life " << c.life);
        SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem(c.gravities, 1e9f);
        s->emitRate = c.rate;
        s->lifeSpan = c.life;
        SgRef<StepLog> log(new StepLog);
        s->AddForce(log.Get());
        const uint64_t work = Sg3dsParticleSystem::WorkDone();
        s->Simulate(1.0f);
        const uint64_t done = Sg3dsParticleSystem::WorkDone() - work;
        EXPECT_LE(done, Sg3dsParticleSystem::kPrewarmWork);
        if (!c.steps) {
            EXPECT_EQ(done, 0u);
            EXPECT_EQ(s->LiveCount(), 0u);
            continue;
        }
        EXPECT_GT(done, Sg3dsParticleSystem::kPrewarmWork / 2) << "the steps that fit are run";
        EXPECT_GT(s->LiveCount(), 0u);
        ASSERT_FALSE(log->steps.empty());
        size_t steps = 1;
        for (size_t i = 1; i < log->steps.size(); ++i)
            steps += log->steps[i].time != log->steps[i - 1].time;
        EXPECT_LT(steps, Sg3dsParticleSystem::kMaxPrewarmSteps);
        EXPECT_NEAR(log->steps.back().time, 0.0f, 1e-4f);
    }
}

// The budget bounds the work of a step, not a system's life: a system whose particles have all
// died leaves its share to the others, so a heavy effect that has burnt out silences nothing.
class ParticleBudgetDraw : public SceneTest {};

TEST_F(ParticleBudgetDraw, ASystemWhoseParticlesDiedLeavesItsShareToTheOthers) {
    ASSERT_EQ(Sg3dsParticleSystem::BudgetInUse(), 0u) << "no system of an earlier test holds a share";
    SgRef<Sg3dsParticleSystem> heavy = CrowdedParticleSystem(1);
    heavy->lifeSpan = 1;
    heavy->stopTime = 2;
    Spray spray(1000);
    spray->emitRate = 1e9f;
    // In front of the camera, heavy first: it steps before the spray in every frame.
    SgRef<SgNode> holder(new SgNode);
    holder->localTranslation = {20, 0, 0};
    holder->InsertChild(heavy.Get(), false);
    holder->InsertChild(spray.system.Get(), false);
    render->copyArrays = true;
    auto frame = [&](float t) {
        heavy->SetTime(t);
        spray->SetTime(t);
        RenderRoot(holder.Get(), t);
    };
    frame(1.0f);
    frame(2.0f);
    ASSERT_EQ(heavy->LiveCount(), Sg3dsParticleSystem::kMaxLive);
    EXPECT_EQ(heavy->Share(), 2u * Sg3dsParticleSystem::kMaxLive) << "moved and pushed by one gravity";
    EXPECT_EQ(spray->LiveCount(), Sg3dsParticleSystem::kWorkBudget - 2u * Sg3dsParticleSystem::kMaxLive)
        << "in its first step the spray has what is left (its part comes at the next)";

    // Past its life and its stop time: every particle of the heavy one dies, none is born.
    frame(3.5f);
    EXPECT_EQ(heavy->LiveCount(), 0u);
    EXPECT_EQ(heavy->Share(), 0u);
    EXPECT_EQ(heavy->Room(), 0u) << "its arrays go with its share";
    EXPECT_EQ(heavy->Claim(), 0u) << "and, as it emits no more, its claim";
    EXPECT_EQ(Sg3dsParticleSystem::Claimed(), spray->Claim());
    ASSERT_EQ(spray->LiveCount(), 1000u) << "the share left is taken in the same frame";
    const std::vector<RenderCall> draws = render->Named("DrawParticles");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].arrays.vertices.size(), 1000u) << "and drawn";
    EXPECT_EQ(Sg3dsParticleSystem::BudgetInUse(), spray->Share());
}

// A system thinned to a quarter of its room or less keeps room for twice its living, and the
// share that room costs; one left with none holds nothing. Those alive stay as they were.
TEST(ParticleBudget, AThinnedSystemKeepsRoomForTwiceItsLiving) {
    SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem(1);
    s->stopTime = 2;  // fills once, then only the kills below change the count
    s->Simulate(1.0f);
    s->Simulate(2.0f);
    ASSERT_EQ(s->LiveCount(), Sg3dsParticleSystem::kMaxLive);
    ASSERT_EQ(s->Room(), Sg3dsParticleSystem::kMaxLive);
    struct Case {
        uint32_t live, room;
    } const cases[] = {
        {16384, 65535},  // more than a quarter: kept
        {16383, 32766},  // a quarter: twice the living
        {8192, 32766},
        {8191, 16382},
        {3, 16},         // never below 16 while any lives
        {1, 16},
        {0, 0},
    };
    float t = 2.0f;
    for (const Case& c : cases) {
        while (s->LiveCount() > c.live)
            s->KillParticle(s->LiveCount() - 1);
        const SgVec3 first = c.live ? s->Positions()[0] : SgVec3();
        const float age = c.live ? s->Ages()[0] : 0.0f;
        s->Simulate(t += 1.0f);
        EXPECT_EQ(s->LiveCount(), c.live) << c.live;
        EXPECT_EQ(s->Room(), c.room) << c.live;
        EXPECT_EQ(s->Share(), uint64_t{c.room} * 2) << c.live;
        EXPECT_EQ(Sg3dsParticleSystem::BudgetInUse(), s->Share()) << c.live;
        if (c.live) {
            EXPECT_EQ(s->Ages()[0], age + 1.0f) << c.live;
            EXPECT_LT(s->Positions()[0].z, first.z) << c.live << ": moving on";
        }
    }
}

// ---- Repeated force links ----

SgRef<Sg3dsParticleSystem> FirstSystem(const SgSceneStream& stream) {
    for (size_t i = 0; i < stream.LoadedCount(); ++i)
        if (auto* s = SgKindCast<Sg3dsParticleSystem>(stream.LoadedObject(i)))
            return SgRef<Sg3dsParticleSystem>(s);
    return {};
}

// A file may link one force many times: its system holds the force once, linked that often, up to
// the links that make a particle as dear as one may be. The repeats make no objects, are counted
// in what a particle costs, and are saved and copied as links.
TEST(ForceLinks, RepeatsOfOneForceAreOneEntryLinkedThatOften) {
    const uint32_t most = Sg3dsParticleSystem::kMaxForceLinks;
    const uint32_t live = SgObject::LiveCount();
    struct Case {
        uint32_t links, kept;
    } const cases[] = {{1, 1}, {3, 3}, {most, most}, {most + 1, most}, {131071, most}};
    uint32_t objects = 0;
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = RepeatedForceLinksFile(c.links);
        ASSERT_FALSE(file.empty());
        SgSceneStream stream;
        ASSERT_TRUE(stream.Load(file.data(), file.size())) << SgSceneStream::ErrorMessage();
        SgRef<Sg3dsParticleSystem> s = FirstSystem(stream);
        ASSERT_TRUE(s) << c.links;
        EXPECT_EQ(SgForce::CountChain(s->Forces()), 1u) << c.links;
        EXPECT_EQ(s->Forces()->links, c.kept) << c.links;
        EXPECT_EQ(s->UnitsPerParticle(), 1u + c.kept) << c.links;
        if (c.links == 1)
            objects = SgObject::LiveCount() - live;
        EXPECT_EQ(SgObject::LiveCount() - live, objects) << c.links << ": the repeats make no objects";
        if (c.links == 3) {
            EXPECT_EQ(SaveAsTopLevel(stream.TopLevelObject(0)), file) << "saved back as loaded";
            SgRef<SgAVObject> copy = s->Duplicate();
            auto* system = SgKindCast<Sg3dsParticleSystem>(copy.Get());
            ASSERT_TRUE(system);
            EXPECT_EQ(SgForce::CountChain(system->Forces()), 1u);
            EXPECT_NE(system->Forces(), s->Forces());
            EXPECT_EQ(system->Forces()->links, 3u);
        }
        if (c.kept == most) {
            // Each particle costs the most one may, and they are born as usual: 10 a unit, in
            // room for 16 at first.
            ASSERT_EQ(s->UnitsPerParticle(), Sg3dsParticleSystem::kMaxParticleWork);
            s->Simulate(1.0f);
            s->Simulate(1.5f);
            EXPECT_EQ(s->LiveCount(), 5u) << c.links;
            EXPECT_EQ(s->Share(), 16 * Sg3dsParticleSystem::kMaxParticleWork) << c.links;
        }
    }
    EXPECT_EQ(SgObject::LiveCount(), live);
}

// Systems linking one force each hold it once: the first the force itself, the others one clone
// each, linked as often as their files say.
TEST(ForceLinks, SystemsLinkingOneForceHoldOneEntryEach) {
    const uint32_t live = SgObject::LiveCount();
    uint32_t objects = 0;
    for (uint32_t links : {1u, 1000u}) {
        const std::vector<uint8_t> file = RepeatedForceLinksFile(links, 3);
        SgSceneStream stream;
        ASSERT_TRUE(stream.Load(file.data(), file.size())) << SgSceneStream::ErrorMessage();
        std::vector<Sg3dsParticleSystem*> systems;
        for (size_t i = 0; i < stream.LoadedCount(); ++i)
            if (auto* s = SgKindCast<Sg3dsParticleSystem>(stream.LoadedObject(i)))
                systems.push_back(s);
        ASSERT_EQ(systems.size(), 3u);
        for (Sg3dsParticleSystem* s : systems) {
            EXPECT_EQ(SgForce::CountChain(s->Forces()), 1u) << links;
            EXPECT_EQ(s->Forces()->links, links);
        }
        EXPECT_NE(systems[0]->Forces(), systems[1]->Forces());
        EXPECT_NE(systems[1]->Forces(), systems[2]->Forces());
        if (links == 1)
            objects = SgObject::LiveCount() - live;
        EXPECT_EQ(SgObject::LiveCount() - live, objects) << links << ": the repeats make no objects";
    }
}

// A force linked three times pushes as three copies of it would, newborns and the living alike.
TEST(ForceLinks, AForceLinkedThreeTimesPushesAsThreeCopies) {
    const std::vector<uint8_t> thrice = RepeatedForceLinksFile(3), once = RepeatedForceLinksFile(1);
    SgSceneStream a, b;
    ASSERT_TRUE(a.Load(thrice.data(), thrice.size()));
    SgRef<Sg3dsParticleSystem> linked = FirstSystem(a);
    ASSERT_TRUE(linked);
    for (float t : {1.0f, 1.5f, 2.0f, 2.25f})
        linked->Simulate(t);
    ASSERT_GT(linked->LiveCount(), 0u);
    // Loaded second, its constructor seeds the draws again: the same particles are born.
    ASSERT_TRUE(b.Load(once.data(), once.size()));
    SgRef<Sg3dsParticleSystem> copies = FirstSystem(b);
    ASSERT_TRUE(copies);
    for (int i = 0; i < 2; ++i) {
        SgRef<SgGravity> g(new SgGravity);
        g->modelDirection = {0, 0, 1};
        copies->AddForce(g.Get());
    }
    ASSERT_EQ(SgForce::CountChain(copies->Forces()), 3u);
    for (float t : {1.0f, 1.5f, 2.0f, 2.25f})
        copies->Simulate(t);
    ASSERT_EQ(copies->LiveCount(), linked->LiveCount());
    for (uint32_t i = 0; i < linked->LiveCount(); ++i) {
        EXPECT_EQ(linked->Velocities()[i], copies->Velocities()[i]) << i;
        EXPECT_EQ(linked->Positions()[i], copies->Positions()[i]) << i;
    }
    EXPECT_EQ(linked->UnitsPerParticle(), copies->UnitsPerParticle());
}

// ---- One file beside the systems made after it ----

// The particle systems a load made, in file order.
std::vector<Sg3dsParticleSystem*> LoadedSystems(const SgSceneStream& stream) {
    std::vector<Sg3dsParticleSystem*> systems;
    for (size_t i = 0; i < stream.LoadedCount(); ++i)
        if (auto* s = SgKindCast<Sg3dsParticleSystem>(stream.LoadedObject(i)))
            systems.push_back(s);
    return systems;
}

// A file whose systems hold 131,072 distinct gravities (8.5 MB) takes nothing from the systems
// made after it: each of its systems keeps the first kMaxForceLinks, and a system made after the
// load, and a spark copied then from a template, keep every force and their particles fall. The
// file's systems share what the later ones leave: all but one have a particle (64 particles of
// the most one may cost would not fit beside the later ones' parts).
TEST(FileBounds, AFileOfManyGravitiesLeavesLaterSystemsTheirForces) {
    SgRef<Sg3dsParticleSystem> sparkTemplate = SmallFallingSystem(3);
    sparkTemplate->speed = 0;  // only the gravities move its particles
    const std::vector<uint8_t> file = DistinctGravitiesFile(64, 2048);
    SgSceneStream stream;
    ASSERT_TRUE(stream.Load(file.data(), file.size())) << SgSceneStream::ErrorMessage();
    const std::vector<Sg3dsParticleSystem*> loaded = LoadedSystems(stream);
    ASSERT_EQ(loaded.size(), 64u);
    for (Sg3dsParticleSystem* s : loaded)
        EXPECT_EQ(SgForce::CountChain(s->Forces()), Sg3dsParticleSystem::kMaxForceLinks);

    SgRef<Sg3dsParticleSystem> later = SmallFallingSystem();
    later->speed = 0;
    SgRef<SgAVObject> copy = sparkTemplate->Duplicate();
    auto* spark = SgKindCast<Sg3dsParticleSystem>(copy.Get());
    ASSERT_TRUE(spark);
    EXPECT_EQ(SgForce::CountChain(later->Forces()), 1u);
    EXPECT_EQ(SgForce::CountChain(spark->Forces()), 3u) << "every force of its template";

    std::vector<Sg3dsParticleSystem*> all = loaded;
    all.push_back(later.Get());
    all.push_back(spark);
    for (float t = 1.0f; t <= 2.5f; t += 0.25f) {
        for (Sg3dsParticleSystem* s : all)
            s->Simulate(t);
        ExpectWithinTheBudget(all, "at " + std::to_string(t));
    }
    for (Sg3dsParticleSystem* s : {later.Get(), spark}) {
        ASSERT_GT(s->LiveCount(), 0u);
        float lowest = 0;
        for (uint32_t i = 0; i < s->LiveCount(); ++i) {
            EXPECT_LT(s->Velocities()[i].z, 0.0f) << i << ": pulled down";
            lowest = std::min(lowest, s->Positions()[i].z);
        }
        EXPECT_LT(lowest, 0.0f) << "and falling";
    }
    int withParticles = 0;
    for (Sg3dsParticleSystem* s : loaded)
        withParticles += s->LiveCount() > 0;
    EXPECT_EQ(withParticles, 63);
}

// A system under the most links it may keep (its file, 525 KB, links one gravity 131,071 times),
// whose particles never die and which filled the budget alone, beside a spray made later: from
// the spray's second step it has all its particles, and the heavy one all the rest pays for.
// Either may step first in a frame.
TEST(FileBounds, AnImmortalSystemUnderTheMostLinksLeavesASprayItsParticles) {
    const uint64_t budget = Sg3dsParticleSystem::kWorkBudget;
    const std::vector<uint8_t> file = RepeatedForceLinksFile(131071);
    for (bool heavyFirst : {true, false}) {
        SgSceneStream stream;
        ASSERT_TRUE(stream.Load(file.data(), file.size())) << SgSceneStream::ErrorMessage();
        SgRef<Sg3dsParticleSystem> heavy = FirstSystem(stream);
        ASSERT_TRUE(heavy);
        heavy->lifeSpan = 1e9f;
        heavy->emitRate = 1e9f;
        ASSERT_EQ(heavy->UnitsPerParticle(), Sg3dsParticleSystem::kMaxParticleWork);
        heavy->Simulate(1.0f);
        heavy->Simulate(2.0f);
        ASSERT_EQ(heavy->LiveCount(), 64u) << "alone it has its capacity";
        ASSERT_EQ(Sg3dsParticleSystem::BudgetInUse(), budget) << "which costs the whole budget";

        Spray spray(1000);
        spray->emitRate = 1e9f;
        for (float t : {3.0f, 4.0f, 5.0f}) {
            for (Sg3dsParticleSystem* s : heavyFirst ? std::vector{heavy.Get(), spray.system.Get()}
                                                     : std::vector{spray.system.Get(), heavy.Get()})
                s->Simulate(t);
            ExpectWithinTheBudget({heavy.Get(), spray.system.Get()}, "at " + std::to_string(t));
        }
        EXPECT_EQ(spray->Part(), 1000u) << heavyFirst;
        EXPECT_EQ(spray->LiveCount(), 1000u) << heavyFirst;
        EXPECT_EQ(heavy->LiveCount(), (budget - 1000) / Sg3dsParticleSystem::kMaxParticleWork) << heavyFirst;
    }
}

// Systems of every kind contesting the budget, coming and going: after every frame their shares
// are within the budget and pay for their particles and rooms. Once the shares settle every one
// has particles, and a frame of them all moves no more than the budget, and one particle's worth
// a system for the step itself.
TEST(FileBounds, AFrameOfContestingSystemsMovesNoMoreThanTheBudget) {
    const std::vector<uint8_t> file = RepeatedForceLinksFile(131071);
    SgSceneStream stream;
    ASSERT_TRUE(stream.Load(file.data(), file.size()));
    SgRef<Sg3dsParticleSystem> heavy = FirstSystem(stream);
    ASSERT_TRUE(heavy);
    heavy->lifeSpan = 1e9f;
    heavy->emitRate = 1e9f;
    std::vector<uint16_t> indices(3);
    std::vector<SgVec3> corners(1000);
    SgRef<SgTriShape> rock(new SgTriShape(1000, corners.data(), nullptr, 1, indices.data(), nullptr, nullptr));
    SgRef<Sg3dsParticleSystem> shards = CrowdedParticleSystem();
    shards->SetParticleObject(rock.Get());
    Spray first(1000), second(1000);
    first->emitRate = second->emitRate = 1e9f;
    std::vector<SgRef<Sg3dsParticleSystem>> systems{heavy,         CrowdedParticleSystem(1), first.system,
                                                    shards,        CrowdedParticleSystem(1), second.system,
                                                    CrowdedParticleSystem(1)};
    for (int frame = 1; frame <= 12; ++frame) {
        if (frame == 5)
            systems.push_back(CrowdedParticleSystem(1));  // comes
        if (frame == 8) {
            systems.erase(systems.begin() + 2);  // the first spray goes
            first.system = nullptr;
        }
        std::vector<Sg3dsParticleSystem*> all;
        uint64_t units = 0;
        for (const auto& s : systems) {
            all.push_back(s.Get());
            units += s->UnitsPerParticle();
        }
        const uint64_t work = Sg3dsParticleSystem::WorkDone();
        for (Sg3dsParticleSystem* s : all)
            s->Simulate(static_cast<float>(frame));
        ExpectWithinTheBudget(all, "frame " + std::to_string(frame));
        if (frame < 11)
            continue;
        EXPECT_LE(Sg3dsParticleSystem::WorkDone() - work, Sg3dsParticleSystem::kWorkBudget + units)
            << "frame " << frame;
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_GT(all[i]->LiveCount(), 0u) << "frame " << frame << ", system " << i;
    }
}

// The system's placement step by step: turned and moved, grown in place (s R p + t stays, so the
// local place shrinks), and moved while grown (the local place shifts by the move over the scale).
TEST(ParticleSystem, WorldSpaceKeepsParticlesWhereTheyAre) {
    struct Placement {
        const char* what;
        SgVec3 translation;
        float scale;
    } const placements[] = {
        {"turned and moved", {5, 0, 0}, 1},
        {"grown", {5, 0, 0}, 4},
        {"moved while grown", {-3, 7, 2}, 4},
    };
    for (uint8_t worldSpace : {1, 0}) {
        Spray spray(4);
        spray->worldSpace = worldSpace;
        spray->speed = 0;
        spray->AddSnapshot(Snapshot({1, 2, 3}, {}));
        SgRef<SgNode> holder(new SgNode);
        holder->InsertChild(spray.system.Get(), false);
        spray->SetTime(1.0f);
        holder->UpdateAllStates();
        ASSERT_EQ(spray->LiveCount(), 1u);
        holder->localRotation = SgMat3::Rotation(5, SgHalfPi);
        float t = 1.0f;
        for (const Placement& p : placements) {
            holder->localTranslation = p.translation;
            holder->localScale = p.scale;
            spray->SetTime(t += 1.0f);
            holder->UpdateAllStates();
            const SgVec3 local = spray.Position(0);
            const SgVec3 world = holder->localRotation * local * p.scale + holder->localTranslation;
            if (worldSpace)
                ExpectVec(world, {1, 2, 3}, 1e-4f, p.what);
            else
                ExpectVec(local, {1, 2, 3}, 1e-6f, p.what);
        }
    }
}

TEST(ParticleSystem, ParticlesCarryTemplateCopiesInTheirOwnNodes) {
    Spray spray(4);
    const SgVec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    SgRef<SgTriShape> shard(new SgTriShape(3, corners, nullptr, 1, indices, nullptr, nullptr));
    spray->SetParticleObject(shard.Get());
    spray->emitRate = 2;
    spray->fadeInTime = 4;
    spray->Simulate(1.0f);
    spray->Simulate(2.0f);
    ASSERT_EQ(spray->LiveCount(), 2u);
    uint32_t childrenBefore = spray->ChildCount();
    for (uint32_t i = 0; i < 2; ++i) {
        SgNode* node = spray->ParticleNode(i);
        ASSERT_TRUE(node) << i;
        EXPECT_EQ(node->localTranslation, spray.Position(i));
        EXPECT_NE(node->ChildAt(0), shard.Get()) << "a copy of the template";
        EXPECT_EQ(node->Parent(), spray.system.Get());
    }
    // Killing the last live slot detaches and releases its node once.
    SgRef<SgNode> watched(spray->ParticleNode(1));
    spray->KillParticle(1);
    EXPECT_EQ(spray->LiveCount(), 1u);
    EXPECT_EQ(spray->ParticleNode(1), nullptr);
    EXPECT_EQ(watched->Parent(), nullptr);
    EXPECT_EQ(watched->RefCount(), 1u) << "only the test holds it";
    spray->KillParticle(0);
    spray->KillParticle(0);  // none left: nothing happens
    EXPECT_EQ(spray->LiveCount(), 0u);
    EXPECT_LT(spray->ChildCount() - 0, childrenBefore + 1);
}

// A particle is drawn from its first frame where its animation puts it: its node turned by its
// angle about its axis, its sprite in the colour and size of its age. A node left unturned until
// its first step would show the template's own pose for a frame and then jump; a sprite emitted
// from a snapshot at a restart (which takes no step before the draw) would show the colour and
// size its slot last had. (A respawned child is turned at birth as well, but steps on at once.)
TEST(ParticleSystem, ANewParticleIsDrawnWhereItsAnimationPutsIt) {
    const SgVec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    SgRef<SgTriShape> shard(new SgTriShape(3, corners, nullptr, 1, indices, nullptr, nullptr));
    SgPositionKeyLinear young(0, {0.2f, 0.4f, 0.6f}), old(1, {1, 1, 1});
    const SgPositionKey* keys[] = {&young, &old};
    struct Case {
        const char* how;
        std::function<void(Spray&)> bear;  // the particles' first frame
    };
    const Case cases[] = {
        {"emitted at a random start angle",
         [](Spray& s) {
             s->emitRate = 3;
             s->directionMode = 1;
             s->Simulate(1.0f);
             s->Simulate(2.0f);
         }},
        {"emitted from snapshots at a restart",
         [](Spray& s) {
             for (float angle : {0.7f, 2.5f, 4.0f}) {
                 SgParticleSnapshot snap = Snapshot({angle, 0, 0}, {0, 0, 1});
                 snap.angle = angle;
                 snap.axis = SgVec3(0.6f, 0, 0.8f);
                 s->AddSnapshot(snap);
             }
             s->Simulate(1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        GameSrand(5);
        Spray spray(4, true);
        spray->SetParticleObject(shard.Get());
        spray->spinPeriod = 0.5f;
        spray->fadeInTime = 0.5f;
        spray->SetColorKeys(keys, 2);
        // The slots' sprites as a dead particle leaves them: grey and full size.
        for (uint16_t i = 0; i < 4; ++i) {
            spray.geometry->Colors()[i] = SgRgba(0.5f, 0.5f, 0.5f, 1);
            spray.geometry->Sizes()[i] = 1;
        }
        c.bear(spray);
        ASSERT_GT(spray->LiveCount(), 0u);
        bool turned = false;
        for (uint32_t i = 0; i < spray->LiveCount(); ++i) {
            const float* r = &spray->Rotations()[4 * i];
            const SgMat3 want = SgMat3::Rotation(6, r[0], r[1], r[2], r[3]);
            SgNode* node = spray->ParticleNode(i);
            ASSERT_NE(node, nullptr) << i;
            for (int k = 0; k < 9; ++k)
                EXPECT_NEAR(node->localRotation.m[k], want.m[k], 1e-6f) << "particle " << i << " entry " << k;
            turned |= std::fabs(want.m[0] - 1) > 0.01f;
            const SgRgba colour = spray.geometry->Colors()[i];
            const SgRgba wantColour = spray->ParticleColor(spray->Ages()[i]);
            EXPECT_NEAR(colour.r, wantColour.r, 1e-6f) << i;
            EXPECT_NEAR(colour.b, wantColour.b, 1e-6f) << i;
            EXPECT_FLOAT_EQ(spray.geometry->Sizes()[i], spray->SizeFactor(spray->Ages()[i], spray->Generations()[i])) << i;
        }
        EXPECT_TRUE(turned) << "the case must turn a particle away from the template's pose";
    }
}

TEST(ParticleSystem, SlotsAndSnapshotsStayWithinTheCapacity) {
    Spray spray(2);
    for (int i = 0; i < 5; ++i)
        spray->AddSnapshot(Snapshot({float(i), 0, 0}, {}));
    EXPECT_EQ(spray->SnapshotCount(), 2u) << "past the capacity: ignored";
    spray->Simulate(1.0f);
    EXPECT_EQ(spray->LiveCount(), 2u);
    spray->maxGenerations = 5;
    spray->Respawn(Snapshot({9, 9, 9}, {}));
    EXPECT_EQ(spray->LiveCount(), 2u) << "a respawn needs a free slot";
    spray->EmitFromSnapshot(Snapshot({9, 9, 9}, {}));
    EXPECT_EQ(spray->LiveCount(), 2u);
    EXPECT_EQ(spray.geometry->ActiveCount(), 2u);
}

TEST(ParticleSystem, ACopyHasTheParametersAndTheSameGeometryButNoParticles) {
    Spray spray(8);
    spray->emitRate = 3;
    spray->speed = 7;
    spray->fadeOutTime = 2;
    spray->SetEmitDirection({1, 0, 0});
    SgRef<SgGravity> gravity(new SgGravity);
    SgRef<SgSphericalCollider> sphere(new SgSphericalCollider);
    spray->AddForce(gravity.Get());
    spray->AddCollider(sphere.Get());
    spray->AddSnapshot(Snapshot({1, 0, 0}, {0, 1, 0}));
    SgPositionKeyLinear a(0, {1, 1, 1}), b(1, {0, 0, 0});
    const SgPositionKey* keys[] = {&a, &b};
    spray->SetColorKeys(keys, 2);
    spray->Simulate(1.0f);
    spray->Simulate(2.0f);
    ASSERT_GT(spray->LiveCount(), 0u);

    SgRef<SgAVObject> copy = spray->Duplicate();
    auto* c = SgExactCast<Sg3dsParticleSystem>(copy.Get());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->IsEqualTo(spray.system.Get()));
    EXPECT_EQ(c->LiveCount(), 0u);
    EXPECT_EQ(c->MaxParticles(), 8u);
    EXPECT_EQ(c->Geometry(), spray.geometry.Get());
    EXPECT_EQ(c->ChildAt(0), spray.geometry.Get());
    EXPECT_EQ(c->ChildCount(), 1u);
    ASSERT_TRUE(c->Forces());
    EXPECT_NE(c->Forces(), gravity.Get()) << "a clone";
    EXPECT_NE(c->Colliders(), sphere.Get());
    EXPECT_EQ(c->SnapshotCount(), 1u);
    EXPECT_EQ(c->ColorKeys().Count(), 2u);
    EXPECT_EQ(c->EmitDirection(), SgVec3(1, 0, 0));
}

// ---- What a particle costs ----

// A particle costs a unit for its move, one for each force link and collider entry (a collider
// linked twice is asked once), and with a template one for its node and the template's copy
// weight, weighed again whenever the template is set.
TEST(ParticleCost, ForcesCollidersAndTheTemplateSetLast) {
    SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem();
    SgRef<SgGravity> gravity(new SgGravity);
    SgRef<SgSphericalCollider> sphere(new SgSphericalCollider);
    for (int i = 0; i < 2; ++i) {
        s->AddForce(gravity.Get());
        s->AddCollider(sphere.Get());
    }
    EXPECT_EQ(s->UnitsPerParticle(), 1u + 2 + 1);
    const SgVec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t indices[3] = {0, 1, 2};
    SgRef<SgTriShape> light(new SgTriShape(3, corners, nullptr, 1, indices, nullptr, nullptr));
    SgRef<Sg3dsParticleSystem> heavy = SmallFallingSystem(3000);
    s->SetParticleObject(light.Get());
    EXPECT_EQ(s->UnitsPerParticle(), 4u + 1 + (1 + 3 + 1 + 3)) << "its node and the shape's copy";
    s->SetParticleObject(heavy.Get());
    EXPECT_GT(s->UnitsPerParticle(), Sg3dsParticleSystem::kMaxParticleWork) << "3,000 clones a copy";
    s->SetParticleObject(light.Get());
    EXPECT_EQ(s->UnitsPerParticle(), 4u + 1 + (1 + 3 + 1 + 3));
}

// The system of a file that holds a template, or the first system of the load.
SgRef<Sg3dsParticleSystem> SystemWithTemplate(const SgSceneStream& stream) {
    for (size_t i = 0; i < stream.LoadedCount(); ++i)
        if (auto* s = SgKindCast<Sg3dsParticleSystem>(stream.LoadedObject(i)))
            if (s->ParticleObject())
                return SgRef<Sg3dsParticleSystem>(s);
    return {};
}

// Templates whose copies hold more than a particle may cost have no particles and make no
// objects, however small the template looks: a system under 2,047 gravities (each copy clones
// them), a shape of 65,535 triangles on 3 vertices (each copy copies the indices), a morph shape
// of many targets, a system whose one snapshot makes a copy hold its whole capacity of them; and
// those whose copies grow once they live: a morph whose two pair keys make 65,535 weights at
// every blend, a system whose copies share its 65,535 sprites (each copy's first draw makes a
// world vertex of each). One under 3 gravities is paid for, and its particles carry copies
// holding every force.
TEST(ParticleCost, TemplatesWhoseCopiesHoldTooMuchHaveNoParticles) {
    auto morph = [] {
        std::vector<SgVec3> corners(1000);
        std::vector<uint16_t> indices(3);
        SgRef<Sg3dsMorphShape> m(
            new Sg3dsMorphShape(1000, corners.data(), nullptr, 1, indices.data(), nullptr, nullptr));
        const float w0[2] = {0, 0}, w1[2] = {1, 0};
        SgFloatKeyArrays k0(0, w0, 2), k1(1, w1, 2);
        const SgFloatKey* keys[] = {&k0, &k1};
        m->SetMorphKeys(keys, 2);
        const SgVec3* targets[2] = {corners.data(), corners.data()};
        m->SetMorphTargets(targets, 2, 1000);
        return m;
    };
    auto snapshots = [] {
        SgRef<Sg3dsParticleSystem> inner = SmallFallingSystem(0);
        inner->SetMaxParticles(4000);
        inner->AddSnapshot({});
        return inner;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;  // or, when empty, the template below
        std::function<SgRef<SgAVObject>()> made;
        bool paid;
    };
    const Case cases[] = {
        {"a system under 2,047 gravities", NestedForcesTemplateFile(64, 2047), nullptr, false},
        {"a shape of 65,535 triangles", ManyTrianglesTemplateFile(64, 65535), nullptr, false},
        {"a morph shape of two targets of 1,000 vertices", {}, [&] { return SgRef<SgAVObject>(morph().Get()); }, false},
        {"a system of 4,000 snapshot slots", {}, [&] { return SgRef<SgAVObject>(snapshots().Get()); }, false},
        {"a morph of two pair keys of 65,535 weights", MorphPairsTemplateFile(64, 65535), nullptr, false},
        {"a system on 65,535 shared sprites", SharedGeometryTemplateFile(64, 65535), nullptr, false},
        {"a system under 3 gravities", NestedForcesTemplateFile(64, 3), nullptr, true},
    };
    for (const Case& c : cases) {
        SgSceneStream stream;
        SgRef<Sg3dsParticleSystem> s;
        SgRef<SgAVObject> made;
        if (!c.file.empty()) {
            ASSERT_TRUE(stream.Load(c.file.data(), c.file.size())) << c.what;
            s = SystemWithTemplate(stream);
        } else {
            made = c.made();
            s = TemplateParticleSystem(64, made.Get());
        }
        ASSERT_TRUE(s) << c.what;
        const uint32_t objects = SgObject::LiveCount();
        for (float t : {1.0f, 2.0f, 3.0f})
            s->Simulate(t);
        if (!c.paid) {
            EXPECT_GT(s->UnitsPerParticle(), Sg3dsParticleSystem::kMaxParticleWork) << c.what;
            EXPECT_EQ(s->LiveCount(), 0u) << c.what;
            EXPECT_EQ(s->Claim(), 0u) << c.what;
            EXPECT_EQ(SgObject::LiveCount(), objects) << c.what << ": no copy made";
            continue;
        }
        EXPECT_EQ(s->UnitsPerParticle(), 1u + 1 + (1 + 3))
            << c.what << ": moved, its node, the copy's system and forces";
        ASSERT_EQ(s->LiveCount(), 64u) << c.what;
        auto* copy = SgKindCast<Sg3dsParticleSystem>(s->ParticleNode(63)->ChildAt(0));
        ASSERT_TRUE(copy) << c.what;
        EXPECT_EQ(SgForce::CountChain(copy->Forces()), 3u) << c.what;
        EXPECT_EQ(copy->Source(), s->Source()) << c.what << ": a copy belongs to its original's file";
    }
}

// A snapshot's object is not copied: every particle a restart emits with it is one more parent of
// it, which gives it a world state. A particle pays for that state with the rest of what its node
// carries, so a file whose snapshots all name a shape of 65,535 vertices has no particles and
// gives the shape no state; with a shape of 3 vertices each of the 64 has the shape.
TEST(ParticleCost, ASnapshotsObjectIsPaidForTheStateEachParticleGivesIt) {
    for (uint16_t vertices : {uint16_t(65535), uint16_t(3)}) {
        const std::vector<uint8_t> file = SharedSnapshotObjectFile(64, vertices);
        SgSceneStream stream;
        ASSERT_TRUE(stream.Load(file.data(), file.size())) << vertices;
        SgRef<Sg3dsParticleSystem> s = FirstSystem(stream);
        ASSERT_TRUE(s && s->SnapshotCount() == 64u && s->Snapshots()[0].object) << vertices;
        SgAVObject* shape = s->Snapshots()[0].object.Get();
        s->Simulate(1.0f);
        s->Simulate(2.0f);
        if (vertices == 65535) {
            EXPECT_GT(s->UnitsPerParticle(), Sg3dsParticleSystem::kMaxParticleWork);
            EXPECT_EQ(s->LiveCount(), 0u);
            EXPECT_EQ(shape->WorldStates().Count(), 1u) << "no particle's node holds it";
            continue;
        }
        // Moved, its node, the shape's state with its 3 world vertices.
        EXPECT_EQ(s->UnitsPerParticle(), 1u + 1 + (1 + 3));
        ASSERT_EQ(s->LiveCount(), 64u);
        EXPECT_EQ(s->ParticleNode(63)->ChildAt(0), shape);
    }
}

// What a particle pays for its snapshots' objects follows the snapshots the system holds now: an
// object added after the system was weighed is weighed with the others (the heaviest counts), and
// snapshots let go of with a new capacity weigh no more. Each object is a shape of that many
// vertices; a particle is moved, and pays for its node and the shape's state with its vertices.
TEST(ParticleCost, TheSnapshotsWeighAsTheSystemHoldsThem) {
    Spray spray(64);
    auto add = [&spray](uint16_t vertices) {
        spray->AddSnapshot(Snapshot({}, {}, vertices ? ShapeOf(vertices).Get() : nullptr));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        uint64_t units;
    } const steps[] = {
        {"no snapshot", [] {}, 1},
        {"a snapshot without an object", [&] { add(0); }, 1},
        {"a shape of 3", [&] { add(3); }, 1 + 1 + (1 + 3)},
        {"a shape of 30", [&] { add(30); }, 1 + 1 + (1 + 30)},
        {"a shape of 10, lighter", [&] { add(10); }, 1 + 1 + (1 + 30)},
        {"the capacity set again, which lets the snapshots go", [&] { spray->SetMaxParticles(64); }, 1},
        {"a shape of 5", [&] { add(5); }, 1 + 1 + (1 + 5)},
    };
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(spray->UnitsPerParticle(), step.units) << step.what;
    }
}

// A system keeps the first kMaxForceLinks links of its file's force and collider lists together
// (the forces read first): whatever the split, a particle costs no more than the most one may.
TEST(ForceLinks, TheLinkBoundCountsForcesAndCollidersTogether) {
    const uint32_t most = Sg3dsParticleSystem::kMaxForceLinks;
    struct Case {
        uint32_t forces, colliders;
        uint32_t keptForces, keptColliders;
    } const cases[] = {{2000, 2000, 2000, most - 2000}, {most, 5, most, 0}, {10, 5000, 10, most - 10}, {3, 4, 3, 4}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = RepeatedForceAndColliderLinksFile(c.forces, c.colliders);
        SgSceneStream stream;
        ASSERT_TRUE(stream.Load(file.data(), file.size())) << SgSceneStream::ErrorMessage();
        SgRef<Sg3dsParticleSystem> s = FirstSystem(stream);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->Forces());
        EXPECT_EQ(s->Forces()->links, c.keptForces) << c.forces << " + " << c.colliders;
        EXPECT_EQ(s->Colliders() ? s->Colliders()->links : 0u, c.keptColliders) << c.forces << " + " << c.colliders;
        EXPECT_LE(s->UnitsPerParticle(), Sg3dsParticleSystem::kMaxParticleWork);
    }
}

// ---- Sources ----

// The particle systems a file's load made, in file order, held.
std::vector<SgRef<Sg3dsParticleSystem>> Load(const std::vector<uint8_t>& file) {
    SgSceneStream stream;
    std::vector<SgRef<Sg3dsParticleSystem>> systems;
    if (stream.Load(file.data(), file.size()))
        for (Sg3dsParticleSystem* s : LoadedSystems(stream))
            systems.emplace_back(s);
    return systems;
}

std::vector<uint8_t> CrowdsFile(int systems, uint32_t capacity = Sg3dsParticleSystem::kMaxLive) {
    std::vector<SgRef<Sg3dsParticleSystem>> all;
    for (int i = 0; i < systems; ++i) {
        all.push_back(CrowdedParticleSystem());
        all.back()->SetMaxParticles(capacity);
    }
    return SystemsFile(all);
}

// The budget is shared among the files that hold claiming systems first, each counting as many
// seats as it has claimants up to kSourceSeats, then within each file equally; systems made
// apart from a file are one source. Among 64 claimants in all each has an equal part whatever
// its file; a file of a hundred counts as 64 beside a file of one; a file whose claims fit in its
// seats is met in full.
TEST(ParticleBudget, FilesShareTheBudgetByTheirSeats) {
    const uint64_t budget = Sg3dsParticleSystem::kWorkBudget;
    struct Case {
        const char* what;
        int first, second, apart;  // claimants of the first file, of the second, made apart
        uint32_t firstCapacity;
        uint64_t firstLevel, secondLevel, apartLevel;
    } const cases[] = {
        {"63 in a file, one apart", 63, 0, 1, 65535, budget / 64, 0, budget / 64},
        {"one file of one, one of a hundred", 1, 100, 0, 65535, budget / 65, budget * 64 / 65 / 100, 0},
        {"a file whose claim fits its seat", 1, 3, 0, 100, 100, (budget - 100) / 3, 0},
    };
    for (const Case& c : cases) {
        std::vector<SgRef<Sg3dsParticleSystem>> first = Load(CrowdsFile(c.first, c.firstCapacity));
        std::vector<SgRef<Sg3dsParticleSystem>> second = c.second ? Load(CrowdsFile(c.second)) : decltype(first){};
        std::vector<SgRef<Sg3dsParticleSystem>> apart;
        for (int i = 0; i < c.apart; ++i)
            apart.push_back(CrowdedParticleSystem());
        std::vector<Sg3dsParticleSystem*> all;
        for (const auto* group : {&first, &second, &apart})
            for (const auto& s : *group)
                all.push_back(s.Get());
        ASSERT_EQ(all.size(), size_t(c.first + c.second + c.apart)) << c.what;
        ASSERT_NE(first[0]->Source(), 0u);
        if (c.second) {
            ASSERT_NE(first[0]->Source(), second[0]->Source()) << "one source a load";
        }
        for (float t : {1.0f, 2.0f, 3.0f}) {
            for (Sg3dsParticleSystem* s : all)
                s->Simulate(t);
            ExpectWithinTheBudget(all, std::string(c.what) + " at " + std::to_string(t));
        }
        for (const auto& [group, level] : {std::pair{&first, c.firstLevel}, std::pair{&second, c.secondLevel},
                                           std::pair{&apart, c.apartLevel}})
            for (const auto& s : *group) {
                EXPECT_EQ(s->Level(), level) << c.what;
                EXPECT_EQ(s->Part(), std::min(s->Claim(), level)) << c.what;
                EXPECT_GE(s->LiveCount(), std::min(s->Claim(), level)) << c.what;
            }
    }
}

// Cheap emitters (10 born a unit, each living 1, room for 64) in one file of 4,000 (1.3 MB),
// which counts as 64 systems, or in 32 files of 64 (690 KB in all), which count as 2,048: each
// claims the few particles it keeps alive, so a spark under 64 gravities made apart from them has
// all it claims, and its 10 particles.
TEST(FileBounds, FilesOfManyEmittersLeaveASparkItsParticles) {
    struct Case {
        int files, emitters;
    } const cases[] = {{1, 4000}, {32, 64}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = ManyEmittersFile(c.emitters);
        std::vector<std::vector<SgRef<Sg3dsParticleSystem>>> files;
        std::vector<Sg3dsParticleSystem*> all;
        for (int f = 0; f < c.files; ++f) {
            files.push_back(Load(file));
            ASSERT_EQ(files.back().size(), size_t(c.emitters));
            for (const auto& s : files.back())
                all.push_back(s.Get());
        }
        SgRef<Sg3dsParticleSystem> spark = SmallFallingSystem(64);
        all.push_back(spark.Get());
        for (float t = 1.0f; t <= 3.0f; t += 0.25f) {
            for (Sg3dsParticleSystem* s : all)
                s->Simulate(t);
            ExpectWithinTheBudget(all, std::to_string(c.files) + " files at " + std::to_string(t));
        }
        ASSERT_EQ(spark->UnitsPerParticle(), 65u);
        EXPECT_EQ(spark->Part(), spark->Claim()) << c.files << " files";
        EXPECT_GE(spark->LiveCount(), 8u) << c.files << " files";
        EXPECT_LE(spark->Claim(), 16u * 65) << c.files << " files: what it can use, not its room for 64";
    }
}

// A system claims the particles it can keep alive at once, whatever its file's rate and life: at
// steady steps its claim holds still above what it holds (its particles never push it, the burst
// of a restart's snapshots neither), close above it for the ordinary ones; a rate or life without
// end claims the whole capacity, and a rate that is no positive number claims its snapshots only.
// Each is stepped alone at 60 steps a unit, and claims what canUse below works out.
TEST(ParticleBudget, ASystemClaimsWhatItCanUse) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    enum Claims { kClose, kAbove, kAll, kNone };
    struct Case {
        const char* what;
        float rate, life;
        uint32_t deathMode;
        int32_t generations;
        uint8_t rateFromLifeSpan;
        Claims claims;
        uint32_t snapshots = 0;
        uint16_t objectVertices = 0;  // of a shape every snapshot names; none for 0
    } const cases[] = {
        {"a spark", 10, 1, 0, 0, 0, kClose},
        {"a thick spray", 2000, 0.51f, 0, 0, 0, kClose},
        {"two generations more on age", 10, 1, Sg3dsParticleSystem::kSpawnOnAge, 2, 0, kClose},
        {"two generations more on collision, nothing to collide with", 10, 1, Sg3dsParticleSystem::kDieAndSpawn, 2, 0,
         kAbove},
        {"generations that never come", 10, 1, 0, 5, 0, kClose},
        {"a burst of snapshots living 3", 10, 3, 0, 0, 0, kClose, 40},
        {"lives shorter than a step", 600, 0.001f, 0, 0, 0, kAbove},
        {"no life", 600, 0, 0, 0, 0, kAbove},
        {"a life below none", 600, -inf, Sg3dsParticleSystem::kSpawnOnAge, 3, 0, kAbove},
        {"the rate of the capacity", 0, 1, 0, 0, 1, kAll},
        {"a life without end", 10, inf, 0, 0, 0, kAll},
        {"a life that is no number", 10, nan, 0, 0, 0, kAll},
        {"a huge life", 10, 1e30f, 0, 0, 0, kAll},
        {"a rate without end", inf, 1, 0, 0, 0, kAll},
        {"a huge rate", 1e30f, 1e-30f, 0, 0, 0, kAll},
        {"generations without end", 10, 1, Sg3dsParticleSystem::kSpawnOnAge, 0x7fffffff, 0, kAll},
        {"a rate that is no number", nan, 1, 0, 0, 0, kNone},
        {"a rate below none", -10, 1, 0, 0, 0, kNone},
        {"the capacity's rate without a life", 0, 0, 0, 0, 1, kNone},
        // A particle as dear as one may be (moved, its node, the shape's state with its 2,045
        // vertices): the budget pays for 64 of the 100 a restart brings.
        {"no rate, 100 snapshots on a shape the budget pays 64 of", 0, 10, 0, 0, 0, kAbove, 100, 2045},
    };
    constexpr uint32_t kCapacity = 4000;
    // The steps, 1/60 long, taken as 1/32: their length rounded up to a power of two.
    constexpr double kStepTaken = 1.0 / 32;
    // The particles the case can use: without a positive rate, its snapshots; with a life without
    // end (or no number), its capacity. Else the particles born over the lives of a particle and
    // its children (each life at least a step) and over the step before them, one more from the
    // carried remainder, one for rounding, and the snapshots; within the capacity.
    auto canUse = [&](const Case& c) -> uint64_t {
        double rate = c.rate;
        if (c.rateFromLifeSpan)
            rate = c.life > 0 ? kCapacity / double(c.life) : 0;
        if (!(rate > 0))
            return std::min(kCapacity, c.snapshots);
        if (!(c.life < inf))
            return kCapacity;
        const bool spawns = c.deathMode == Sg3dsParticleSystem::kDieAndSpawn ||
                            c.deathMode == Sg3dsParticleSystem::kSpawnOnAge;
        const double lives = spawns && c.generations > 0 ? c.generations + 1.0 : 1.0;
        const double most = rate * (lives * std::max(double(c.life), kStepTaken) + kStepTaken) + 2 + c.snapshots;
        return most < kCapacity ? static_cast<uint64_t>(most) : kCapacity;
    };
    for (const Case& c : cases) {
        SgRef<Sg3dsParticleSystem> s = SmallFallingSystem(0);
        s->SetMaxParticles(kCapacity);
        s->emitRate = c.rate;
        s->lifeSpan = c.life;
        s->deathMode = c.deathMode;
        s->maxGenerations = c.generations;
        s->rateFromLifeSpan = c.rateFromLifeSpan;
        const SgRef<SgAVObject> object = c.objectVertices ? ShapeOf(c.objectVertices) : nullptr;
        for (uint32_t i = 0; i < c.snapshots; ++i)
            s->AddSnapshot(Snapshot({}, {0, 0, 1}, object.Get()));
        float t = 1.0f;
        s->Simulate(t);
        uint64_t settled = 0;
        uint32_t most = 0;
        for (int step = 1; step <= 240; ++step) {
            s->Simulate(t += 1.0f / 60);
            const uint32_t live = s->LiveCount();
            ASSERT_LE(uint64_t{live} * s->UnitsPerParticle(), s->Claim()) << c.what << ", step " << step;
            ASSERT_LE(s->Claim(), uint64_t{kCapacity} * s->UnitsPerParticle()) << c.what << ", step " << step;
            if (step == 120)
                settled = s->Claim();
            if (step > 120) {
                ASSERT_EQ(s->Claim(), settled) << c.what << ", step " << step << ": held still";
                most = std::max(most, live);
            }
        }
        EXPECT_EQ(settled, canUse(c) * s->UnitsPerParticle()) << c.what << ": " << most << " alive";
        switch (c.claims) {
        case kClose:
            EXPECT_GT(most, 0u) << c.what;
            EXPECT_LE(settled, (most + most / 10 + 3) * s->UnitsPerParticle()) << c.what << ": " << most << " alive";
            break;
        case kAbove:
            EXPECT_GT(most, 0u) << c.what;
            EXPECT_LT(settled, uint64_t{kCapacity} * s->UnitsPerParticle()) << c.what;
            break;
        case kAll:
            EXPECT_EQ(settled, uint64_t{kCapacity} * s->UnitsPerParticle()) << c.what;
            break;
        case kNone:
            EXPECT_EQ(most, 0u) << c.what;
            EXPECT_EQ(settled, 0u) << c.what;
            break;
        }
    }
}

// A system that holds more than its rate and life keep alive now (born in a long step, or before
// its rate fell) claims them, and keeps every one until it dies of age, the budget idle: the
// claim never takes particles away from a system that holds them, alone or among more claimants
// than kPartsAtOnce (whose parts are worked out once a round of steps, a round that does not end
// here).
TEST(ParticleBudget, AClaimCoversWhatTheSystemHolds) {
    for (bool crowded : {false, true}) {
        std::vector<SgRef<Sg3dsParticleSystem>> crowd;
        for (size_t i = 0; crowded && i < Sg3dsParticleSystem::kPartsAtOnce + 100; ++i) {
            crowd.push_back(SmallFallingSystem(0));
            crowd.back()->Simulate(1.0f);
            crowd.back()->Simulate(2.0f);
        }
        // A step of 3 units: every older particle dies, 30 are born, all of them kept.
        SgRef<Sg3dsParticleSystem> spark = SmallFallingSystem(0);
        float t = 1.0f;
        for (int step = 0; step <= 60; ++step)
            spark->Simulate(t += 1.0f / 60);
        spark->Simulate(t += 3.0f);
        EXPECT_EQ(spark->LiveCount(), 30u) << crowded << ": the long step's newborns";

        // The rate falls from 200 to 1 a unit among 400 particles living 2: step by step only
        // those past their life go.
        SgRef<Sg3dsParticleSystem> spray = SmallFallingSystem(1);
        spray->SetMaxParticles(1000);
        spray->emitRate = 200;
        spray->lifeSpan = 2;
        for (int step = 0; step <= 180; ++step)
            spray->Simulate(t += 1.0f / 60);
        const uint32_t held = spray->LiveCount();
        ASSERT_GT(held, 380u) << crowded;
        spray->emitRate = 1;
        for (int step = 1; step <= 60; ++step) {
            spray->Simulate(t += 1.0f / 60);
            // At most the births of as many steps, and of the step that straddles the end of a life.
            EXPECT_GE(spray->LiveCount() + 200 * (step + 1) / 60 + 2, held) << crowded << ", " << step;
        }
    }
}

// ---- Giving back ----

// A system made to give back half its particles gives back its last-born, whatever slots deaths
// have moved them to. Particles here stand still where their snapshots put them, 64 of them at
// x = birth order, each costing the most a particle may; two are killed (the last-born fill their
// slots), then a crowd claims half the budget.
TEST(ParticleBudget, TheLastBornAreGivenBackFirst) {
    SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem(int(Sg3dsParticleSystem::kMaxParticleWork) - 1);
    s->SetMaxParticles(64);
    s->emitRate = 0;
    s->speed = 0;
    for (int i = 0; i < 64; ++i)
        s->AddSnapshot(Snapshot({float(i), 0, 0}, {}));
    s->Simulate(1.0f);
    ASSERT_EQ(s->LiveCount(), 64u);
    std::vector<float> alive;
    for (int i = 0; i < 64; ++i)
        if (i != 5 && i != 10)
            alive.push_back(float(i));
    s->KillParticle(5);
    s->KillParticle(10);
    ASSERT_EQ(s->Positions()[5].x, 63.0f) << "the last slot fills a killed one";

    SgRef<Sg3dsParticleSystem> crowd = CrowdedParticleSystem();
    for (float t : {2.0f, 3.0f, 4.0f}) {
        s->Simulate(t);
        crowd->Simulate(t);
    }
    const uint32_t kept = s->LiveCount();
    ASSERT_GE(kept, 30u);
    ASSERT_LE(kept, 33u);
    std::vector<float> xs;
    for (uint32_t i = 0; i < kept; ++i)
        xs.push_back(s->Positions()[i].x);
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, std::vector<float>(alive.begin(), alive.begin() + kept)) << "the first-born stay";
}

// Among more than kPartsAtOnce claimants the parts are worked out once a round of steps: the
// first newcomer after the parts settled has them worked out at once, the next one, in the same
// round, has what that level gives it until then, not its whole claim.
TEST(ParticleBudget, ANewcomerAmongManySettledClaimantsHasTheLastLevel) {
    const size_t many = Sg3dsParticleSystem::kPartsAtOnce + 100;
    std::vector<SgRef<Sg3dsParticleSystem>> systems;
    for (size_t i = 0; i < many; ++i) {
        systems.push_back(CrowdedParticleSystem());
        systems.back()->SetMaxParticles(200);
    }
    for (float t : {1.0f, 2.0f, 3.0f, 4.0f})
        for (const auto& s : systems)
            s->Simulate(t);
    ASSERT_EQ(systems[0]->Level(), Sg3dsParticleSystem::kWorkBudget / many);
    SgRef<Sg3dsParticleSystem> first = CrowdedParticleSystem(), second = CrowdedParticleSystem();
    for (Sg3dsParticleSystem* newcomer : {first.Get(), second.Get()}) {
        newcomer->Simulate(4.0f);
        newcomer->Simulate(5.0f);
        EXPECT_EQ(newcomer->Claim(), Sg3dsParticleSystem::kMaxLive);
    }
    const uint64_t level = Sg3dsParticleSystem::kWorkBudget / (many + 1);
    EXPECT_EQ(first->Part(), level) << "worked out with the others";
    EXPECT_EQ(second->Part(), level) << "the level of the first's round";
    EXPECT_LE(second->LiveCount(), level + 1) << "its part and one particle past it";
}

// ---- Forces of systems without particles ----

// A force that notes how often it is moved to world space.
class MoveCount : public SgGravity {
public:
    SgForce* Clone() const override { return new MoveCount; }
    void TransformToWorld(const SgMat3& rotation, const SgVec3& translation, float scale) override {
        ++moves;
        SgGravity::TransformToWorld(rotation, translation, scale);
    }
    int moves = 0;
};

// A step without a particle to move or bear leaves the forces where they were; the first step
// that has one brings them to where the placement since their reset puts them (a point gravity
// stays where it stood in the world when the system moves), and so does every step after it.
TEST(ParticleForces, ASystemWithoutParticlesLeavesItsForcesBe) {
    Spray spray(8);
    SgRef<MoveCount> gravity(new MoveCount);
    gravity->kind = SgGravity::kPoint;
    gravity->modelPosition = {1, 2, 3};
    spray->AddForce(gravity.Get());
    SgRef<SgNode> holder(new SgNode);
    holder->InsertChild(spray.system.Get(), false);
    auto frame = [&](float t) {
        spray->SetTime(t);
        holder->UpdateAllStates();
    };
    frame(1.0f);
    holder->localRotation = SgMat3::Rotation(5, SgHalfPi);
    for (float t : {2.0f, 3.0f}) {
        holder->localTranslation = {t, 0, 0};
        frame(t);
    }
    EXPECT_EQ(gravity->moves, 0) << "no particle, no move";
    spray->emitRate = 1;
    holder->localTranslation = {5, 0, 0};
    frame(4.0f);
    ASSERT_EQ(spray->LiveCount(), 1u);
    EXPECT_EQ(gravity->moves, 1);
    // The world point of the model position at the reset, seen from the system now.
    const SgVec3 world{1, 2, 3};
    const SgVec3 local = holder->localRotation.Transpose() * (world - holder->localTranslation);
    ExpectVec(gravity->worldPosition, local, 1e-5f, "where it stood");
    frame(5.0f);
    EXPECT_EQ(gravity->moves, 2) << "once a step with particles";

    // Moving, turning and growing on, or standing still, step after step: it stays where it stood.
    struct Placement {
        SgVec3 translation;
        float turn, scale;
    } const placements[] = {
        {{6, 0, 0}, 0.5f, 1}, {{7, 1, 0}, 1.0f, 1}, {{7, 1, 0}, 1.0f, 1}, {{-4, 2, 5}, 2.5f, 2}, {{0, 0, 1}, 0.0f, 0.5f},
    };
    float t = 5.0f;
    for (const Placement& p : placements) {
        holder->localTranslation = p.translation;
        holder->localRotation = SgMat3::Rotation(5, p.turn);
        holder->localScale = p.scale;
        frame(t += 1.0f);
        ASSERT_GT(spray->LiveCount(), 0u);
        const SgVec3 seen = holder->localRotation.Transpose() * (world - p.translation) * (1.0f / p.scale);
        ExpectVec(gravity->worldPosition, seen, 1e-4f, "at " + std::to_string(t));
    }
}

}  // namespace
