/*
 * Registers each force class and implements its streaming, comparison, cloning, world placement
 * and per-particle effect, plus the chain that links forces by reference. Loading reads the base
 * force, then the class's fields in the order saving writes them, then rebuilds the world
 * placement from the model one with ResetWorld. TransformToWorld moves the world fields as they
 * stand, so two calls with no ResetWorld between them compose. ApplyToParticle reads only world
 * fields; the colliders also move the particle, shorten the step left and return true when they
 * touch it.
 */
#include "engine/animation/sg_force.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/animation/sg_key.h"
#include "engine/core/sg_av_object.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"

namespace {

// Reads one vector by value, so the loaders can assign fields in file order.
SgVec3 ReadVec(SgSceneStream& s) {
    SgVec3 v;
    v.LoadFromStream(s);
    return v;
}

// Rotates, scales, then translates: with R the identity, scale 2 and t = (1,0,0), p = (1,1,1)
// becomes (3,2,2).
SgVec3 PlacePoint(const SgMat3& r, const SgVec3& t, float scale, const SgVec3& p) { return (r * p) * scale + t; }

}  // namespace

// Each record names its class and its parent's record: every concrete force sits under SgForce,
// which sits under SgObject.
constinit SgTypeRecord SgForce::typeRecord{"SgForce", &SgObject::typeRecord};
constinit SgTypeRecord SgGravity::typeRecord{"SgGravity", &SgForce::typeRecord};
constinit SgTypeRecord SgParticleBomb::typeRecord{"SgParticleBomb", &SgForce::typeRecord};
constinit SgTypeRecord SgSphericalCollider::typeRecord{"SgSphericalCollider", &SgForce::typeRecord};
constinit SgTypeRecord SgPlanarCollider::typeRecord{"SgPlanarCollider", &SgForce::typeRecord};
constinit SgTypeRecord SgMeshCollider::typeRecord{"SgMeshCollider", &SgForce::typeRecord};

// SgForce registers as abstract, so the registry builds no plain force; each concrete class
// registers a factory for itself.
int SgForce::Register() { return SgClassRegistry::Register(typeRecord, SgCreateAbstract); }
int SgGravity::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<SgGravity>); }
int SgParticleBomb::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<SgParticleBomb>); }
int SgSphericalCollider::Register() {
    return SgClassRegistry::Register(typeRecord, SgCreateObject<SgSphericalCollider>);
}
int SgPlanarCollider::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<SgPlanarCollider>); }
int SgMeshCollider::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<SgMeshCollider>); }

const SgTypeRecord* SgForce::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* SgGravity::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* SgParticleBomb::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* SgSphericalCollider::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* SgPlanarCollider::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* SgMeshCollider::GetTypeRecord() const { return &typeRecord; }

// Counts distinct forces, not links: a force linked three times on one chain counts once here but
// three times in SgForceChain::Count.
uint32_t SgForce::CountChain(const SgForce* first) {
    uint32_t n = 0;
    for (const SgForce* f = first; f; f = f->next)
        ++n;
    return n;
}

// ---- Chains ----

bool SgForceChain::Push(SgForce* force, uint32_t links) {
    // Refused before anything changes, so a failed push leaves both counts and the links as they
    // were.
    if (!force || links == 0)
        return false;
    // Counted, never past what a 32-bit count holds.
    auto add = [](uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; };
    // Already on this chain: only the counts grow, saturating (4294967294 plus 5 gives
    // 4294967295), with no new entry and no new reference.
    if (force->chain == this) {
        force->links = add(force->links, links);
        count_ = add(count_, links);
        return true;
    }
    // The link lives in the force: a force on another chain would join the two.
    if (force->chain)
        force = force->Clone();
    // Each entry holds one reference, released in Clear; a clone gets it here, while the force the
    // caller passed stays on its own chain untouched.
    force->IncRef();
    force->chain = this;
    force->links = links;
    // Pushed at the head, so walking from Head visits the newest entry first.
    force->next = head_;
    head_ = force;
    ++entries_;
    count_ = add(count_, links);
    return true;
}

// Each force is unhooked before its reference goes, so one that lives on elsewhere reads as off
// every chain and a later Push takes it without cloning.
void SgForceChain::Clear() {
    while (SgForce* f = head_) {
        head_ = f->next;
        f->next = nullptr;
        f->chain = nullptr;
        f->links = 0;
        f->DecRef();
    }
    entries_ = 0;
    count_ = 0;
}

// ---- Gravity ----

bool SgGravity::LoadFromStream(SgSceneStream& s) {
    if (!SgForce::LoadFromStream(s))
        return false;
    // File order after the base force: decay, strength, kind, position, direction.
    decay = s.ReadF32();
    strength = s.ReadF32();
    kind = s.ReadU32();
    modelPosition = ReadVec(s);
    modelDirection = ReadVec(s);
    ResetWorld();
    // The result is the stream's read status after every field, so a short record fails here even
    // though the fields were assigned.
    return s.ReadOk();
}

void SgGravity::SaveToStream(SgSceneStream& s) const {
    SgForce::SaveToStream(s);
    s.WriteF32(decay);
    s.WriteF32(strength);
    s.WriteU32(kind);
    modelPosition.SaveToStream(s);
    modelDirection.SaveToStream(s);
}

bool SgGravity::IsEqualTo(const SgObject* other) const {
    const auto* o = SgKindCast<SgGravity>(other);
    return o && SgForce::IsEqualTo(o) && SgSameFloat(decay, o->decay) && SgSameFloat(strength, o->strength) &&
           kind == o->kind && SgSameVec(modelPosition, o->modelPosition) &&
           SgSameVec(modelDirection, o->modelDirection);
}

// World fields are copied too, so a clone made mid-step acts like the original; next, chain and
// links keep their defaults.
SgForce* SgGravity::Clone() const {
    auto* c = new SgGravity;
    c->decay = decay;
    c->strength = strength;
    c->kind = kind;
    c->modelPosition = modelPosition;
    c->modelDirection = modelDirection;
    c->worldPosition = worldPosition;
    c->worldDirection = worldDirection;
    return c;
}

bool SgGravity::ApplyToParticle(SgVec3& p, SgVec3& v, float& dt, float) {
    SgVec3 d = worldDirection;
    float along = 0.0f;
    // A point source pulls along the line from worldPosition with along the distance; otherwise
    // the pull runs along worldDirection and along is the particle's projection on it.
    if (kind == kPoint) {
        d = p - worldPosition;
        along = d.Length();
        // A particle exactly at the point keeps d zero and gets no pull.
        if (along != 0.0f)
            d = d * (1.0f / along);
    } else {
        along = worldDirection.Dot(p);
    }
    // Decay 0 skips the falloff; with decay 0.5 and along 2 the factor is exp(-1), about 0.37.
    float falloffFactor = decay == 0.0f ? 1.0f : std::exp(-decay * along);
    // The fixed step scale is single precision.
    float k = 0.16f * dt * strength * falloffFactor;
    // With dt 1, strength 1 and factor 1, the velocity loses 0.16 along d.
    v = v - d * k;
    return false;
}

void SgGravity::TransformToWorld(const SgMat3& r, const SgVec3& t, float scale) {
    worldPosition = PlacePoint(r, t, scale, worldPosition);
    worldDirection = r * worldDirection;
}

void SgGravity::ResetWorld() {
    worldPosition = modelPosition;
    worldDirection = modelDirection;
}

// ---- Bomb ----

bool SgParticleBomb::LoadFromStream(SgSceneStream& s) {
    if (!SgForce::LoadFromStream(s))
        return false;
    range = s.ReadF32();
    duration = s.ReadF32();
    strength = s.ReadF32();
    startTime = s.ReadF32();
    falloff = s.ReadU32();
    symmetry = s.ReadU32();
    modelPosition = ReadVec(s);
    modelDirection = ReadVec(s);
    ResetWorld();
    return s.ReadOk();
}

void SgParticleBomb::SaveToStream(SgSceneStream& s) const {
    SgForce::SaveToStream(s);
    s.WriteF32(range);
    s.WriteF32(duration);
    s.WriteF32(strength);
    s.WriteF32(startTime);
    s.WriteU32(falloff);
    s.WriteU32(symmetry);
    modelPosition.SaveToStream(s);
    modelDirection.SaveToStream(s);
}

bool SgParticleBomb::IsEqualTo(const SgObject* other) const {
    const auto* o = SgKindCast<SgParticleBomb>(other);
    return o && SgForce::IsEqualTo(o) && SgSameFloat(range, o->range) && SgSameFloat(duration, o->duration) &&
           SgSameFloat(strength, o->strength) && SgSameFloat(startTime, o->startTime) && falloff == o->falloff &&
           symmetry == o->symmetry && SgSameVec(modelPosition, o->modelPosition) &&
           SgSameVec(modelDirection, o->modelDirection);
}

SgForce* SgParticleBomb::Clone() const {
    auto* c = new SgParticleBomb;
    c->range = range;
    c->duration = duration;
    c->strength = strength;
    c->startTime = startTime;
    c->falloff = falloff;
    c->symmetry = symmetry;
    c->modelPosition = modelPosition;
    c->modelDirection = modelDirection;
    c->worldPosition = worldPosition;
    c->worldDirection = worldDirection;
    return c;
}

// Acts only over the overlap of the step (t - dt to t) with the blast (startTime to startTime +
// duration): start 1, duration 2, t 1.5 and dt 1 give from 1, to 1.5, span 0.5.
bool SgParticleBomb::ApplyToParticle(SgVec3& p, SgVec3& v, float& dt, float t) {
    float from = std::max(startTime, t - dt);
    float to = std::min(startTime + duration, t);
    float span = to - from;
    // The negated test also rejects a NaN span.
    if (!(span > 0.0f))
        return false;
    SgVec3 d = p - worldPosition;
    float distance = d.Length();
    // With no falloff the range limits nothing.
    if (falloff != kFalloffNone) {
        // A reach of nothing (or less) reaches nothing; it would also divide by zero below.
        if (!(range > 0.0f) || distance > range)
            return false;
    }
    SgVec3 dir;
    if (symmetry == kSpherical) {
        // At the exact centre there is no direction to push in.
        if (distance == 0.0f)
            return false;
        dir = d * (1.0f / distance);
    } else if (symmetry == kPlanar) {
        // Planar: the push leaves the plane through worldPosition with normal worldDirection, and
        // distance becomes the perpendicular one; a particle on the plane goes along
        // +worldDirection.
        float side = worldDirection.Dot(d);
        dir = side >= 0.0f ? worldDirection : -worldDirection;
        distance = std::fabs(side);
    } else {
        // Cylindrical: the push leaves the axis through worldPosition along worldDirection; on the
        // axis the radial part is zero and so is the push.
        SgVec3 radial = d - worldDirection * worldDirection.Dot(d);
        distance = radial.Length();
        dir = distance != 0.0f ? radial * (1.0f / distance) : radial;
    }
    // The range was checked on the full distance, which is at least the planar or radial one, so
    // the linear factor stays between 0 and 1.
    float f = 1.0f;
    // Range 4 and distance 1 give 0.75 linear or exp(-0.25), about 0.78, exponential.
    if (falloff == kFalloffLinear)
        f = (range - distance) / range;
    else if (falloff == kFalloffExponential)
        f = 1.0f / std::exp(distance / range);
    // The push scales with span, so a step half inside the blast gets half the push.
    v = v + dir * (strength * f * span);
    return false;
}

void SgParticleBomb::TransformToWorld(const SgMat3& r, const SgVec3& t, float scale) {
    worldPosition = PlacePoint(r, t, scale, worldPosition);
    worldDirection = r * worldDirection;
}

void SgParticleBomb::ResetWorld() {
    worldPosition = modelPosition;
    worldDirection = modelDirection;
}

// ---- Spherical collider ----

bool SgSphericalCollider::LoadFromStream(SgSceneStream& s) {
    if (!SgForce::LoadFromStream(s))
        return false;
    radius = s.ReadF32();
    // The square is read from the file, not computed: the inside test and the ray below use it,
    // the contact band uses radius.
    radiusSquared = s.ReadF32();
    bounce = s.ReadF32();
    keptA = s.ReadF32();
    keptB = s.ReadF32();
    modelCentre = ReadVec(s);
    ResetWorld();
    return s.ReadOk();
}

void SgSphericalCollider::SaveToStream(SgSceneStream& s) const {
    SgForce::SaveToStream(s);
    s.WriteF32(radius);
    s.WriteF32(radiusSquared);
    s.WriteF32(bounce);
    s.WriteF32(keptA);
    s.WriteF32(keptB);
    modelCentre.SaveToStream(s);
}

bool SgSphericalCollider::IsEqualTo(const SgObject* other) const {
    const auto* o = SgKindCast<SgSphericalCollider>(other);
    return o && SgForce::IsEqualTo(o) && SgSameFloat(radius, o->radius) &&
           SgSameFloat(radiusSquared, o->radiusSquared) && SgSameFloat(bounce, o->bounce) &&
           SgSameFloat(keptA, o->keptA) && SgSameFloat(keptB, o->keptB);
}

SgForce* SgSphericalCollider::Clone() const {
    auto* c = new SgSphericalCollider;
    c->radius = radius;
    c->radiusSquared = radiusSquared;
    c->bounce = bounce;
    c->keptA = keptA;
    c->keptB = keptB;
    c->modelCentre = modelCentre;
    c->worldCentre = worldCentre;
    return c;
}

bool SgSphericalCollider::ApplyToParticle(SgVec3& p, SgVec3& v, float& dt, float) {
    // A sphere too small for the contact band has no surface to deflect at (and would divide by a
    // vanishing distance).
    if (!(radius > 0.001f))
        return false;
    SgVec3 d = worldCentre - p;
    float distance = d.Length();
    // A distance within 0.001 of the radius counts as resting on the surface.
    if (radius - 0.001f <= distance && distance < radius + 0.001f) {
        // Resting on the surface: the radial part goes, without a bounce.
        SgVec3 n = d * (1.0f / distance);
        // Only the radial part is removed; dt and the position are unchanged.
        v = v - n * v.Dot(n);
        return true;
    }
    SgVec3 motion = v * dt;
    float length = motion.Length();
    if (length <= 0.001f)
        return false;
    SgVec3 u = motion * (1.0f / length);
    // A ray along the unit motion u: b is how far along u the centre lies and k2 the discriminant.
    // Particle (0,0,-3), motion (0,0,10), centre 0, radius 1: b 3, c2 9, k2 1, h 1, so k 2 and the
    // hit is at (0,0,-1).
    float b = u.Dot(d);
    float c2 = d.Dot(d);
    bool inside = c2 < radiusSquared;
    float k2 = b * b + (radiusSquared - c2);
    // Outside and heading away, or missing the sphere: no hit.
    if (!inside && (b < 0.0f || k2 < 0.0f))
        return false;
    float h = std::sqrt(std::max(k2, 0.0f));
    // From inside the ray leaves through the far root, from outside it enters at the near one.
    float k = inside ? b + h : b - h;
    // The surface lies beyond this step's motion.
    if (k > length)
        return false;
    SgVec3 q = p + u * k;
    // dt keeps the unspent part: in the example, 1 - 2/10 leaves 0.8.
    dt = dt - (k / length) * dt;
    // Dividing by radius takes q to lie on the surface; inside, the normal is flipped to face the
    // particle.
    SgVec3 n = (q - worldCentre) * (1.0f / radius);
    if (inside)
        n = -n;
    // Mirror across the surface, then scale by bounce: bounce 0.5 halves the speed.
    v = v - n * (2.0f * v.Dot(n));
    v = v * bounce;
    p = q;
    return true;
}

void SgSphericalCollider::TransformToWorld(const SgMat3& r, const SgVec3& t, float scale) {
    // Only the centre moves; radius and radiusSquared stay as loaded whatever the scale.
    worldCentre = PlacePoint(r, t, scale, worldCentre);
}

void SgSphericalCollider::ResetWorld() { worldCentre = modelCentre; }

// ---- Planar collider ----

bool SgPlanarCollider::LoadFromStream(SgSceneStream& s) {
    if (!SgForce::LoadFromStream(s))
        return false;
    modelConstant = s.ReadF32();
    width = s.ReadF32();
    height = s.ReadF32();
    bounce = s.ReadF32();
    modelPosition = ReadVec(s);
    modelFirstAxis = ReadVec(s);
    modelSecondAxis = ReadVec(s);
    modelNormal = ReadVec(s);
    ResetWorld();
    // ResetWorld leaves the constant alone, so loading sets it here.
    worldConstant = modelConstant;
    return s.ReadOk();
}

void SgPlanarCollider::SaveToStream(SgSceneStream& s) const {
    SgForce::SaveToStream(s);
    s.WriteF32(modelConstant);
    s.WriteF32(width);
    s.WriteF32(height);
    s.WriteF32(bounce);
    modelPosition.SaveToStream(s);
    modelFirstAxis.SaveToStream(s);
    modelSecondAxis.SaveToStream(s);
    modelNormal.SaveToStream(s);
}

bool SgPlanarCollider::IsEqualTo(const SgObject* other) const {
    const auto* o = SgKindCast<SgPlanarCollider>(other);
    return o && SgForce::IsEqualTo(o) && SgSameFloat(modelConstant, o->modelConstant) &&
           SgSameFloat(width, o->width) && SgSameFloat(height, o->height) && SgSameFloat(bounce, o->bounce) &&
           SgSameVec(modelPosition, o->modelPosition) && SgSameVec(modelFirstAxis, o->modelFirstAxis) &&
           SgSameVec(modelSecondAxis, o->modelSecondAxis) && SgSameVec(modelNormal, o->modelNormal);
}

SgForce* SgPlanarCollider::Clone() const {
    auto* c = new SgPlanarCollider;
    c->width = width;
    c->height = height;
    c->bounce = bounce;
    c->modelPosition = modelPosition;
    c->modelFirstAxis = modelFirstAxis;
    c->modelSecondAxis = modelSecondAxis;
    c->modelNormal = modelNormal;
    c->modelConstant = modelConstant;
    c->worldPosition = worldPosition;
    c->worldFirstAxis = worldFirstAxis;
    c->worldSecondAxis = worldSecondAxis;
    c->worldNormal = worldNormal;
    c->worldConstant = worldConstant;
    return c;
}

bool SgPlanarCollider::ApplyToParticle(SgVec3& p, SgVec3& v, float& dt, float) {
    // side is n . p + constant, signed by which side of the plane the particle is on; e is how
    // much the step changes it.
    float side = worldNormal.Dot(p) + worldConstant;
    SgVec3 motion = v * dt;
    float e = worldNormal.Dot(motion);
    // A step nearly parallel to the plane cannot cross it.
    if (-0.001f < e && e < 0.001f)
        return false;
    if (e > 0.0f) {
        // Met from behind: the plane turns to face the particle, and stays turned.
        worldNormal = -worldNormal;
        worldConstant = -worldConstant;
        e = -e;
        side = -side;
    }
    bool front = side > 0.0f;
    // The fraction of the step where the plane is met: side 2 and e -4 give 0.5; outside 0 to 1
    // the crossing is not in this step.
    float f = -side / e;
    if (f < 0.0f || f > 1.0f)
        return false;
    SgVec3 q = p + motion * f;
    // When rounding puts the meeting point across the plane, it is nudged 0.001 back to the side
    // the particle started on.
    if ((worldNormal.Dot(q) + worldConstant > 0.0f) != front)
        q = q + worldNormal * (front ? 0.001f : -0.001f);
    SgVec3 r = q - worldPosition;
    // a is measured along the first axis and bounded by height; the rest of the offset is bounded
    // by width.
    float a = r.Dot(worldFirstAxis);
    SgVec3 across = r - worldFirstAxis * a;
    float halfWidth = width / 2;
    if (std::fabs(a) > height / 2 || across.SquaredLength() > halfWidth * halfWidth)
        return false;
    // dt keeps the unspent part, as in the spherical collider.
    dt = dt - dt * f;
    v = v - worldNormal * (2.0f * v.Dot(worldNormal));
    v = v * bounce;
    p = q;
    return true;
}

void SgPlanarCollider::TransformToWorld(const SgMat3& r, const SgVec3& t, float scale) {
    worldPosition = PlacePoint(r, t, scale, worldPosition);
    worldFirstAxis = r * worldFirstAxis;
    worldSecondAxis = r * worldSecondAxis;
    worldNormal = r * worldNormal;
    // The constant is rebuilt so the plane passes through the moved position, so the loaded
    // constant holds only until the first transform.
    worldConstant = -worldNormal.Dot(worldPosition);
}

void SgPlanarCollider::ResetWorld() {
    worldPosition = modelPosition;
    worldFirstAxis = modelFirstAxis;
    worldSecondAxis = modelSecondAxis;
    worldNormal = modelNormal;
}

// ---- Mesh collider ----

SgMeshCollider::~SgMeshCollider() = default;

bool SgMeshCollider::LoadFromStream(SgSceneStream& s) {
    if (!SgForce::LoadFromStream(s))
        return false;
    value = s.ReadF32();
    for (uint32_t& w : keptWords)
        w = s.ReadU32();
    // Only an id is read; LinkFromStream turns it into the mesh once every object is loaded.
    // Without a link record the id is dropped.
    uint32_t id = s.ReadU32();
    if (SgLinkIdData* link = LinkRecordBase())
        link->refId = id;
    return s.ReadOk();
}

void SgMeshCollider::LinkFromStream(SgSceneStream& s) {
    SgForce::LinkFromStream(s);
    if (SgLinkIdData* link = LinkRecordBase())
        mesh = s.Resolve<SgAVObject>(link->refId);
}

bool SgMeshCollider::RegisterInStream(SgSceneStream& s) {
    // The mesh is registered too, so it is saved along with the collider.
    if (!SgForce::RegisterInStream(s))
        return false;
    if (mesh)
        mesh->RegisterInStream(s);
    return true;
}

void SgMeshCollider::SaveToStream(SgSceneStream& s) const {
    SgForce::SaveToStream(s);
    s.WriteF32(value);
    for (uint32_t w : keptWords)
        s.WriteU32(w);
    s.WriteLinkId(mesh.Get());
}

bool SgMeshCollider::IsEqualTo(const SgObject* other) const {
    // Compares only the base force; value, the words and the mesh are not compared.
    return SgKindCast<SgMeshCollider>(other) && SgForce::IsEqualTo(other);
}

SgForce* SgMeshCollider::Clone() const {
    auto* c = new SgMeshCollider;
    c->value = value;
    for (int i = 0; i < 3; ++i)
        c->keptWords[i] = keptWords[i];
    // The copy shares the same mesh through a second reference.
    c->mesh = mesh;
    return c;
}
