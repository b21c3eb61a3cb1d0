// Forces and colliders on single particles: gravity's fixed step scale, the bomb's active span,
// symmetries and falloffs, the colliders' contacts, and the model and world copies of their
// placement.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/animation/sg_force.h"
#include "engine/core/sg_node.h"

namespace {

// Compares component by component within the tolerance and labels any failure with the case name.
void ExpectVec(const SgVec3& got, const SgVec3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// Describes one particle's start, step and time, and the velocity expected after a single
// ApplyToParticle; the position is not checked.
struct ForceCase {
    const char* name;
    SgVec3 position;
    SgVec3 velocity;
    float dt;
    float time;
    SgVec3 wantVelocity;
};

TEST(Gravity, ChangesVelocityByTheFixedScale) {
    SgRef<SgGravity> down(new SgGravity);
    down->modelDirection = {0, -1, 0};
    down->ResetWorld();
    SgVec3 p{3, 4, 5}, v;
    float dt = 1.0f;
    // Gravity reports no contact, so the call returns false.
    EXPECT_FALSE(down->ApplyToParticle(p, v, dt, 0.0f));
    EXPECT_EQ(v, SgVec3(0, 0.16f, 0)) << "minus the direction: 0.16 in single precision, exactly";
    // A time of 7 gives the same 0.16 increment as a time of 0, so time does not enter here, and
    // increments add onto the velocity already held.
    down->ApplyToParticle(p, v, dt, 7.0f);
    EXPECT_EQ(v.y, 0.16f + 0.16f);
    EXPECT_EQ(p, SgVec3(3, 4, 5)) << "forces move nothing but the velocity";
    EXPECT_EQ(dt, 1.0f);

    // The worked numbers, with strength 2 and dt 2: the directional case gives 0.16 × 2 × 2 × e² ≈
    // 4.73 along +y. The point case, 2 from the centre, gives 0.16 × 2 × e⁻¹ ≈ 0.118 towards the
    // centre. At the centre itself there is no direction to pull along, so the velocity is left as
    // it was.
    const ForceCase cases[] = {
        // Directional with decay 0.5: the factor is exp(-0.5 (d . p)) = exp(-0.5 x -4).
        {"directional decay", {0, 4, 0}, {}, 2.0f, 0, {0, 0.16f * 2 * 2 * std::exp(2.0f), 0}},
        // Point gravity at (1, 0, 0) with decay 0.5, the particle 2 away along +x.
        {"point decay", {3, 0, 0}, {}, 1.0f, 0, {-0.16f * 2 * std::exp(-1.0f), 0, 0}},
        {"point at the centre", {1, 0, 0}, {1, 1, 1}, 1.0f, 0, {1, 1, 1}},
    };
    for (const ForceCase& c : cases) {
        SgRef<SgGravity> g(new SgGravity);
        g->strength = 2.0f;
        g->decay = 0.5f;
        // Works as a starts-with test on the name: cases named "point…" get kPoint and the rest
        // get kind 0, the directional kind.
        g->kind = std::string(c.name).rfind("point", 0) == 0 ? SgGravity::kPoint : 0;
        g->modelPosition = {1, 0, 0};
        g->modelDirection = {0, -1, 0};
        // ResetWorld copies the model placement into the world fields that ApplyToParticle reads,
        // as the transform test at the end checks.
        g->ResetWorld();
        SgVec3 pos = c.position, vel = c.velocity;
        float step = c.dt;
        g->ApplyToParticle(pos, vel, step, c.time);
        ExpectVec(vel, c.wantVelocity, 1e-5f, c.name);
    }
}

// Across the cases, the step covers [time − dt, time] and only its overlap with the blast span [1,
// 3] pushes. For example, time 2 with dt 1 overlaps [1, 2], so the push is 4 × 1 = 4; steps ending
// at 1 or starting at 3 overlap nothing.
TEST(ParticleBomb, PushesOverTheActivePartOfTheStepBySymmetryAndFalloff) {
    struct BombCase {
        const char* name;
        uint32_t falloff;
        uint32_t symmetry;
        SgVec3 position;
        float dt;
        float time;
        SgVec3 wantVelocity;
    };
    // Blast at the origin from t = 1 for 2, strength 4, range 10; axis / normal +z.
    const BombCase cases[] = {
        {"whole blast, spherical", 0, 0, {3, 0, 0}, 4, 4, {8, 0, 0}},
        {"half the blast", 0, 0, {3, 0, 0}, 1, 2, {4, 0, 0}},
        {"before the blast", 0, 0, {3, 0, 0}, 1, 1, {}},
        {"after the blast", 0, 0, {3, 0, 0}, 1, 4, {}},
        {"linear falloff at 5: half", 1, 0, {0, 5, 0}, 4, 4, {0, 4, 0}},
        {"linear falloff at 10: none", 1, 0, {10, 0, 0}, 4, 4, {}},
        {"linear falloff at 11: out of reach", 1, 0, {11, 0, 0}, 4, 4, {}},
        {"exponential at 10: 1/e", 2, 0, {10, 0, 0}, 4, 4, {8 / std::exp(1.0f), 0, 0}},
        {"no falloff reaches far", 0, 0, {0, 0, -50}, 4, 4, {0, 0, -8}},
        {"planar, in front", 0, 2, {5, 5, 2}, 4, 4, {0, 0, 8}},
        {"planar, behind", 0, 2, {5, 5, -2}, 4, 4, {0, 0, -8}},
        {"planar falloff by distance from the plane", 1, 2, {3, 0, -5}, 4, 4, {0, 0, -4}},
        {"planar reach by distance from the centre", 1, 2, {20, 0, -5}, 4, 4, {}},
        {"cylindrical, away from the axis", 0, 1, {0, 3, 7}, 4, 4, {0, 8, 0}},
        {"cylindrical, on the axis", 0, 1, {0, 0, 7}, 4, 4, {}},
        {"spherical at the exact centre", 0, 0, {0, 0, 0}, 4, 4, {}},
    };
    // Further worked numbers: a linear falloff at 5 of range 10 gives 1 − 5/10 = 0.5, so 8 becomes
    // 4. For the planar case 20.6 from the centre, reach is measured from the centre, so it gets
    // nothing even though it is only 5 from the plane.
    for (const BombCase& c : cases) {
        SgRef<SgParticleBomb> bomb(new SgParticleBomb);
        bomb->startTime = 1;
        bomb->duration = 2;
        bomb->strength = 4;
        bomb->range = 10;
        bomb->falloff = c.falloff;
        bomb->symmetry = c.symmetry;
        // Serves as the cylinder's axis for symmetry 1 and the plane's normal for symmetry 2.
        bomb->modelDirection = {0, 0, 1};
        bomb->ResetWorld();
        SgVec3 p = c.position, v;
        float dt = c.dt;
        EXPECT_FALSE(bomb->ApplyToParticle(p, v, dt, c.time)) << c.name;
        ExpectVec(v, c.wantVelocity, 1e-5f, c.name);
        // Guards the centre and on-axis cases, where the push direction has zero length.
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) << c.name;
    }
}

// Linear (1) and exponential (2) falloffs with a range of zero or below must leave the velocity at
// zero, even though the particle sits only 0.5 from the centre.
TEST(ParticleBomb, AFalloffWithoutRangeReachesNothing) {
    for (uint32_t falloff : {1u, 2u}) {
        for (float range : {0.0f, -1.0f}) {
            SgRef<SgParticleBomb> bomb(new SgParticleBomb);
            bomb->duration = 10;
            bomb->strength = 1;
            bomb->falloff = falloff;
            bomb->range = range;
            SgVec3 p{0, 0, 0.5f}, v;
            float dt = 1;
            bomb->ApplyToParticle(p, v, dt, 1);
            EXPECT_EQ(v, SgVec3()) << "falloff " << falloff << " range " << range;
        }
    }
}

TEST(SphericalCollider, DeflectsAtTheSurface) {
    SgRef<SgSphericalCollider> sphere(new SgSphericalCollider);
    sphere->bounce = 0.5f;
    sphere->modelCentre = {0, 0, 0};
    sphere->ResetWorld();

    // Distance 2, speed 3 straight at it: contact at distance 1 after a third of the step.
    SgVec3 p{2, 0, 0}, v{-3, 0, 0};
    float dt = 1;
    // Returns true on contact. The particle is moved to the contact point and dt is cut to the
    // time still left in the step, 1 − 1/3.
    ASSERT_TRUE(sphere->ApplyToParticle(p, v, dt, 0));
    ExpectVec(p, {1, 0, 0}, 1e-5f, "on the sphere");
    EXPECT_NEAR(dt, 2.0f / 3.0f, 1e-5f);
    ExpectVec(v, {1.5f, 0, 0}, 1e-5f, "reversed and damped");

    // Passing by tangentially (distance 1.5 from the centre): nothing changes.
    p = {2, 1.5f, 0};
    v = {-3, 0, 0};
    // With dt 2 the straight path runs to x = −4, past the sphere, so only the 1.5 offset keeps it
    // from a hit.
    dt = 2;
    EXPECT_FALSE(sphere->ApplyToParticle(p, v, dt, 0));
    EXPECT_EQ(p, SgVec3(2, 1.5f, 0));
    EXPECT_EQ(v, SgVec3(-3, 0, 0));
    EXPECT_EQ(dt, 2.0f);

    // Moving away, and stopping short.
    for (SgVec3 start : {SgVec3(2, 0, 0), SgVec3(5, 0, 0)}) {
        p = start;
        // Starting at 2 with velocity +1 recedes. Starting at 5 with speed 3 ends the step at 2,
        // still 1 short of the surface.
        v = start.x == 2 ? SgVec3(1, 0, 0) : SgVec3(-3, 0, 0);
        dt = 1;
        EXPECT_FALSE(sphere->ApplyToParticle(p, v, dt, 0)) << start.x;
    }

    // Resting on the surface: the radial part goes, without a bounce.
    p = {0, 1.0005f, 0};
    v = {2, -3, 1};
    dt = 1;
    // A particle 0.0005 outside the surface counts as resting. The call returns true and drops the
    // inward −3 outright instead of reversing it by the bounce, and the position is left in place.
    EXPECT_TRUE(sphere->ApplyToParticle(p, v, dt, 0));
    ExpectVec(v, {2, 0, 1}, 1e-5f, "tangential part kept");
    EXPECT_EQ(p, SgVec3(0, 1.0005f, 0));

    // From inside out: the contact is on the far wall and the normal points inward.
    p = {0, 0, 0};
    v = {0, 0, 4};
    dt = 1;
    ASSERT_TRUE(sphere->ApplyToParticle(p, v, dt, 0));
    ExpectVec(p, {0, 0, 1}, 1e-5f, "inside hit");
    // Starting at the centre with speed 4, the wall at radius 1 is met after 0.25, leaving 0.75.
    // The velocity becomes −4 × 0.5 = −2.
    EXPECT_NEAR(dt, 0.75f, 1e-5f);
    ExpectVec(v, {0, 0, -2}, 1e-5f, "inside bounce");
}

TEST(SphericalCollider, ATinySphereDeflectsNothing) {
    SgRef<SgSphericalCollider> sphere(new SgSphericalCollider);
    sphere->radius = 0.0005f;
    // radiusSquared is its own field, so writing radius alone would leave the squared value as it
    // was.
    sphere->radiusSquared = sphere->radius * sphere->radius;
    sphere->ResetWorld();
    SgVec3 p{0, 0.0002f, 0}, v{0, 1, 0};
    float dt = 1;
    EXPECT_FALSE(sphere->ApplyToParticle(p, v, dt, 0));
    EXPECT_EQ(v, SgVec3(0, 1, 0));
}

// The cases treat |x| > 1 and |y| > 2 as off the patch.
SgRef<SgPlanarCollider> FloorPatch(float z = 0) {
    // The rectangle at height z about the z axis, 4 across its first axis (y) and 2 along it (x).
    SgRef<SgPlanarCollider> floor(new SgPlanarCollider);
    floor->modelPosition = {0, 0, z};
    floor->width = 4;
    floor->height = 2;
    floor->bounce = 0.5f;
    floor->modelFirstAxis = {1, 0, 0};
    floor->modelSecondAxis = {0, 1, 0};
    floor->modelNormal = {0, 0, 1};
    floor->ResetWorld();
    // With an identity rotation, zero shift and scale 1, this leaves the world copies equal to the
    // model ones, while the world constant is set as used below.
    floor->TransformToWorld(SgIdentityMat3, {}, 1);
    return floor;
}

TEST(PlanarCollider, DeflectsInsideTheRectangle) {
    struct PlaneCase {
        const char* name;
        SgVec3 position;
        SgVec3 velocity;
        bool hit;
    };
    // The hit case: falling from z 2 at speed 4 reaches z 0 after 0.5. That leaves dt 0.5, and the
    // velocity becomes 4 × 0.5 = 2 upward.
    const PlaneCase cases[] = {
        {"straight down onto it", {0.5f, 1, 2}, {0, 0, -4}, true},
        {"outside the height", {1.5f, 0, 2}, {0, 0, -4}, false},
        {"outside the width", {0, 2.5f, 2}, {0, 0, -4}, false},
        {"parallel to the plane", {0, 0, 0.5f}, {3, 0, 0.0005f}, false},
        {"stops short", {0, 0, 5}, {0, 0, -4}, false},
        {"moving away", {0, 0, 1}, {0, 0, 4}, false},
    };
    for (const PlaneCase& c : cases) {
        SgRef<SgPlanarCollider> floor = FloorPatch();
        SgVec3 p = c.position, v = c.velocity;
        float dt = 1;
        EXPECT_EQ(floor->ApplyToParticle(p, v, dt, 0), c.hit) << c.name;
        if (!c.hit) {
            EXPECT_EQ(v, c.velocity) << c.name;
            continue;
        }
        // The tight tolerance pins the 0.001 offset along the normal.
        ExpectVec(p, {0.5f, 1, 0.001f}, 1e-6f, c.name + std::string(": nudged to its own side"));
        EXPECT_NEAR(dt, 0.5f, 1e-6f) << c.name;
        ExpectVec(v, {0, 0, 2}, 1e-5f, c.name);
    }
}

TEST(PlanarCollider, TurnsToFaceAParticleFromBehindAndStaysTurned) {
    // A plane off the origin, z = -1: turning it negates its constant with its normal.
    SgRef<SgPlanarCollider> floor = FloorPatch(-1);
    // Equals −(n · position) = −((0, 0, 1) · (0, 0, −1)) = 1.
    ASSERT_EQ(floor->worldConstant, 1.0f);
    SgVec3 p{0, 0, -3}, v{0, 0, 4};
    float dt = 1;
    // Rising from z −3 at speed 4 meets z −1 after 0.5. The collider flips its normal and constant
    // to face the particle, and bounces it to −2.
    ASSERT_TRUE(floor->ApplyToParticle(p, v, dt, 0));
    EXPECT_EQ(floor->worldNormal, SgVec3(0, 0, -1));
    EXPECT_EQ(floor->worldConstant, -1.0f);
    ExpectVec(v, {0, 0, -2}, 1e-5f, "bounced back down");
    ExpectVec(p, {0, 0, -1.001f}, 1e-5f, "met at the plane, kept on the particle's side");
    EXPECT_NEAR(dt, 0.5f, 1e-6f);
    // A particle from above now meets the plane's back: it is turned again.
    p = {0, 0, 1};
    v = {0, 0, -4};
    dt = 1;
    EXPECT_TRUE(floor->ApplyToParticle(p, v, dt, 0));
    EXPECT_EQ(floor->worldNormal, SgVec3(0, 0, 1));
    EXPECT_EQ(floor->worldConstant, 1.0f);
    // The plane is met from above after 0.5, and the particle is nudged 0.001 along the re-flipped
    // +z normal.
    ExpectVec(p, {0, 0, -0.999f}, 1e-5f, "met at the plane from above");
    // Rebuilt from the model by a reset and a transform.
    floor->worldNormal = {0, 0, -1};
    floor->ResetWorld();
    floor->TransformToWorld(SgIdentityMat3, {}, 1);
    EXPECT_EQ(floor->worldNormal, SgVec3(0, 0, 1));
}

TEST(Forces, WorldCopiesFollowTransformsAndResets) {
    const SgMat3 quarter = SgMat3::Rotation(5, SgHalfPi);  // about z: x -> -y, y -> x
    const SgVec3 shift{10, 0, 0};
    SgRef<SgGravity> gravity(new SgGravity);
    gravity->modelPosition = {1, 0, 0};
    gravity->modelDirection = {1, 0, 0};
    SgRef<SgParticleBomb> bomb(new SgParticleBomb);
    bomb->modelPosition = {1, 0, 0};
    bomb->modelDirection = {0, 1, 0};
    SgRef<SgSphericalCollider> sphere(new SgSphericalCollider);
    sphere->modelCentre = {1, 0, 0};
    SgRef<SgPlanarCollider> plane(new SgPlanarCollider);
    plane->modelPosition = {1, 0, 0};
    plane->modelFirstAxis = {1, 0, 0};
    plane->modelSecondAxis = {0, 0, 1};
    plane->modelNormal = {0, 1, 0};
    // The raw pointers come from Get, while the SgRefs above keep the objects alive.
    SgForce* all[] = {gravity.Get(), bomb.Get(), sphere.Get(), plane.Get()};
    for (SgForce* f : all) {
        f->ResetWorld();
        f->TransformToWorld(quarter, shift, 2);
        // Each call transforms the current world copies, so a second call applies the rotation,
        // scale and shift once more.
        f->TransformToWorld(quarter, shift, 2);  // in place: twice is the composite
    }
    // Point: 2 R (2 R p + t) + t with p = (1, 0, 0): 2 R (10, -2, 0) + t = (-4, -20, 0) + t.
    const SgVec3 point{6, -20, 0};
    ExpectVec(gravity->worldPosition, point, 1e-4f, "gravity position");
    // Directions are turned twice by a quarter, (1, 0, 0) to (−1, 0, 0), and keep unit length
    // despite the scale of 2.
    ExpectVec(gravity->worldDirection, {-1, 0, 0}, 1e-5f, "gravity direction, not scaled");
    ExpectVec(bomb->worldPosition, point, 1e-4f, "bomb position");
    ExpectVec(bomb->worldDirection, {0, -1, 0}, 1e-5f, "bomb direction");
    ExpectVec(sphere->worldCentre, point, 1e-4f, "sphere centre");
    ExpectVec(plane->worldPosition, point, 1e-4f, "plane position");
    ExpectVec(plane->worldFirstAxis, {-1, 0, 0}, 1e-5f, "first axis");
    ExpectVec(plane->worldSecondAxis, {0, 0, 1}, 1e-5f, "second axis");
    ExpectVec(plane->worldNormal, {0, -1, 0}, 1e-5f, "normal");
    // The value is −((0, −1, 0) · (6, −20, 0)) = −20.
    EXPECT_NEAR(plane->worldConstant, -20.0f, 1e-4f) << "-(n . position)";
    for (SgForce* f : all)
        f->ResetWorld();
    EXPECT_EQ(gravity->worldPosition, gravity->modelPosition);
    EXPECT_EQ(bomb->worldDirection, bomb->modelDirection);
    EXPECT_EQ(sphere->worldCentre, sphere->modelCentre);
    EXPECT_EQ(plane->worldNormal, plane->modelNormal);
}

// The clone carries both the model and the world centre, but has no chain and no links of its own.
TEST(Forces, ClonesCopyModelAndWorldAndShareTheMesh) {
    SgRef<SgSphericalCollider> sphere(new SgSphericalCollider);
    sphere->radius = 2;
    sphere->keptB = 5;
    sphere->modelCentre = {1, 2, 3};
    sphere->worldCentre = {4, 5, 6};
    SgRef<SgForce> copy(sphere->Clone());
    auto* s = SgExactCast<SgSphericalCollider>(copy.Get());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->IsEqualTo(sphere.Get()));
    EXPECT_EQ(s->worldCentre, SgVec3(4, 5, 6));
    EXPECT_EQ(s->chain, nullptr);
    EXPECT_EQ(s->links, 0u);

    SgRef<SgMeshCollider> mesh(new SgMeshCollider);
    mesh->mesh = new SgNode;
    SgRef<SgForce> meshCopy(mesh->Clone());
    EXPECT_EQ(static_cast<SgMeshCollider*>(meshCopy.Get())->mesh.Get(), mesh->mesh.Get());
    // The count of 2 comes from the source and the clone holding the same node.
    EXPECT_EQ(mesh->mesh->RefCount(), 2u);
    SgVec3 p, v{1, 1, 1};
    float dt = 1;
    // From the origin moving (1, 1, 1), the mesh collider reports no contact and leaves the
    // velocity as it was.
    EXPECT_FALSE(mesh->ApplyToParticle(p, v, dt, 0));
    EXPECT_EQ(v, SgVec3(1, 1, 1));
}

// Pushing a force held by another chain inserts a clone carrying the repeat count as its links.
// Pushing one already on this chain only raises its links, so entries stay at 2 while the count
// reaches 3.
TEST(ForceChain, AForceOnAChainJoinsAnotherAsACloneAndCountsItsRepeats) {
    SgRef<SgGravity> gravity(new SgGravity);
    SgRef<SgParticleBomb> bomb(new SgParticleBomb);
    SgForceChain first, second;
    EXPECT_TRUE(first.Push(gravity.Get()));
    EXPECT_TRUE(first.Push(bomb.Get()));
    EXPECT_EQ(first.Head(), bomb.Get()) << "pushed at the head";
    EXPECT_EQ(first.Count(), 2u);
    EXPECT_TRUE(second.Push(gravity.Get(), 3));
    EXPECT_TRUE(first.Push(gravity.Get()));
    EXPECT_EQ(second.Count(), 3u);
    EXPECT_EQ(second.Entries(), 1u);
    EXPECT_NE(second.Head(), gravity.Get());
    EXPECT_TRUE(second.Head()->IsEqualTo(gravity.Get()));
    EXPECT_EQ(second.Head()->links, 3u);
    EXPECT_EQ(first.Count(), 3u) << "linked twice";
    EXPECT_EQ(first.Entries(), 2u) << "held once, without looping";
    EXPECT_EQ(gravity->links, 2u);
    // gravity was pushed first, so it stays the tail with no next.
    EXPECT_EQ(gravity->next, nullptr);
    EXPECT_FALSE(first.Push(nullptr));
    // A null force or a repeat count of 0 is refused and leaves the count unchanged.
    EXPECT_FALSE(first.Push(bomb.Get(), 0));
    EXPECT_EQ(first.Count(), 3u);
    first.Clear();
    EXPECT_EQ(gravity->chain, nullptr);
    // Clear detaches the forces and releases the chain's references, leaving only the test's own.
    EXPECT_EQ(gravity->RefCount(), 1u);
    EXPECT_EQ(SgForce::CountChain(nullptr), 0u);
}

// A chain takes its forces whatever other chains hold: beside one of 131,072 entries another
// takes a new force and a clone of one held there, and a repeat on the full one still counts.
TEST(ForceChain, AChainTakesItsForcesWhateverOthersHold) {
    // 2^17 gravities, each reassigned into last, so earlier ones are held only by the chain.
    const uint32_t many = uint32_t{1} << 17;
    SgForceChain full, other;
    SgRef<SgGravity> last;
    for (uint32_t i = 0; i < many; ++i) {
        last = SgRef<SgGravity>(new SgGravity);
        ASSERT_TRUE(full.Push(last.Get())) << i;
    }
    SgRef<SgGravity> extra(new SgGravity);
    EXPECT_TRUE(other.Push(extra.Get()));
    // last already sits on full, so other takes a clone instead.
    EXPECT_TRUE(other.Push(last.Get())) << "as a clone";
    EXPECT_EQ(other.Entries(), 2u);
    EXPECT_EQ(extra->chain, &other);
    EXPECT_NE(other.Head(), last.Get());
    // The repeat adds 5 to last's links on full, raising the count without a new entry.
    EXPECT_TRUE(full.Push(last.Get(), 5)) << "a repeat is no new entry";
    EXPECT_EQ(full.Count(), many + 5);
    EXPECT_EQ(full.Entries(), many);
}

}  // namespace
