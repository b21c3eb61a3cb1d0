/*
 * Implements the scene-object base: local placement, per-parent world states, drawing with frustum
 * culling, copying, collision queries and stream I/O. Each world state belongs to one parent key,
 * and most calls first make the state they are given current, so later bound, volume and velocity
 * reads use that parent's placement. Collision goes through BeginCollision (pick the pair's
 * states), CollideVolumes or CollideVolumesAt (test moving volumes or bounds), then HandOver or
 * VolumeContact. SgCollisionPair swaps its sides so each party can answer the same query as side
 * 0.
 */
#include "engine/core/sg_av_object.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/sg_camera.h"
#include "engine/core/sg_node.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"

// ---- Collision records and picks ----

void SgCollisionPair::Exchange() { std::swap(sides[0], sides[1]); }

// Works on a copy, so the caller's pair keeps its side order.
SgCollisionPair SgCollisionPair::Exchanged() const {
    SgCollisionPair other = *this;
    other.Exchange();
    return other;
}

// Each callback sees its own object as side 0. The call is written before the "|| answered", so
// side 1's callback still runs when side 0's already answered true.
bool SgNotifyCollisionPair(SgCollisionPair& pair) {
    bool answered = false;
    if (pair.sides[0].callback)
        answered = pair.sides[0].callback(pair, pair.sides[0].context) || answered;
    // Swaps so side 1's callback sees itself as side 0. The swap back at the end leaves the pair
    // as it came in.
    pair.Exchange();
    if (pair.sides[0].callback)
        answered = pair.sides[0].callback(pair, pair.sides[0].context) || answered;
    pair.Exchange();
    return answered;
}

SgPickHit::SgPickHit(SgAVObject* hitObject, SgWorldState* hitState) : object(hitObject), state(hitState) {}
SgPickHit::~SgPickHit() = default;

// ---- Construction ----

constinit SgTypeRecord SgAVObject::typeRecord{"SgAVObject", &SgObject::typeRecord};

// The default 0 makes copies unnamed.
int SgAVObject::cloneNaming = 0;

// Registers with an abstract creator, so the stream cannot build a bare SgAVObject.
int SgAVObject::Register() { return SgClassRegistry::Register(typeRecord, SgCreateAbstract); }

const SgTypeRecord* SgAVObject::GetTypeRecord() const { return &typeRecord; }

SgAVObject::SgAVObject() { ResetWorldStates(); }

// Frees the owned collision volume and every world state, including any world volumes made for
// them.
SgAVObject::~SgAVObject() {
    properties.Clear();
    delete collisionVolume_;
    collisionVolume_ = nullptr;
    worldStates_.RemoveAll();
    currentState_ = nullptr;
}

// The fresh state has key null and becomes current, so the object always has a state to read even
// before it has a parent.
void SgAVObject::ResetWorldStates() {
    worldStates_.RemoveAll();
    currentState_ = worldStates_.FindOrMake(nullptr, this);
}

// The old model volume is deleted before the new one is taken. Each state's world volume is
// replaced with an empty one of the new kind, which WorldVolumeOf fills later by transforming the
// model volume. A null volume leaves every state without one.
void SgAVObject::SetCollisionVolume(SgCollisionVolume* volume) {
    delete collisionVolume_;
    collisionVolume_ = volume;
    for (uint32_t i = 0; i < worldStates_.UsedSize(); ++i) {
        SgWorldState* s = worldStates_.At(i);
        if (!s)
            continue;
        delete s->worldVolume;
        s->worldVolume = volume ? volume->NewOfSameKind() : nullptr;
    }
}

// ---- World states ----

SgWorldState* SgAVObject::FindOrMakeWorldState(SgAVObject* key) {
    // An object built without a parent holds one key-null state. The first parent takes that state
    // over instead of adding a second one.
    if (worldStates_.Count() == 1) {
        SgWorldState* only = worldStates_.At(0);
        if (only && only->key == nullptr) {
            only->key = key;
            return only;
        }
    }
    return worldStates_.FindOrMake(key, this);
}

void SgAVObject::ForgetState(const SgWorldState* gone) {
    if (currentState_ != gone)
        return;
    // Never left without a current state: later draws and queries read it.
    currentState_ = nullptr;
    for (uint32_t i = 0; i < worldStates_.UsedSize() && !currentState_; ++i)
        currentState_ = worldStates_.At(i);
}

// Dropping the last state only clears its key, so the object is never left without a state.
bool SgAVObject::DropWorldState(SgAVObject* key) {
    SgWorldState* state = worldStates_.Find(key);
    if (!state)
        return false;
    if (worldStates_.Count() == 1) {
        state->key = nullptr;
        return true;
    }
    // After the drop, ForgetState moves the current pointer off the deleted state.
    worldStates_.Drop(key, state);
    ForgetState(state);
    return true;
}

SgWorldState* SgAVObject::NewWorldState() { return new SgWorldState; }

// Returns null both when there is no current state and when the current state has no parent.
SgAVObject* SgAVObject::CurrentStateKey() const { return currentState_ ? currentState_->key : nullptr; }

// ---- Copies ----

SgAVObject* SgAVObject::MakeCopy(SgAVObject* copy) { return copy; }
void SgAVObject::FixUpCopy(SgAVObject*) {}
void SgAVObject::FinishCopy(SgAVObject*) {}

// The base MakeCopy returns its argument, so here the base yields an empty reference. Only
// subclasses that build a copy in MakeCopy produce one.
SgRef<SgAVObject> SgAVObject::Duplicate() {
    SgRef<SgAVObject> copy(MakeCopy(nullptr));
    if (!copy)
        return copy;
    FixUpCopy(copy.Get());
    FinishCopy(copy.Get());
    return copy;
}

// Adds one for the object itself. With naming 1 or 2 it adds the name length (bounded by the
// weight's room) plus the terminator, and one more for "$". For "wheel" under naming 2 that is 5 +
// 2 = 7, the size of the buffer CopyFieldsInto allocates.
void SgAVObject::WeighCopy(SgCopyWeight& weight) const {
    weight.Add(1);
    // The copy's own name (with its terminator, and the "$" of naming 2) and property links.
    const char* name = GetName();
    if (name && (cloneNaming == 1 || cloneNaming == 2))
        weight.Add(strnlen(name, weight.Room()) + (cloneNaming == 2 ? 2 : 1));
    for (SgProperty* property : properties) {
        (void)property;
        // Stops adding links once the weight is full.
        if (weight.Full())
            return;
        weight.Add(1);
    }
}

// Its children's states are under it, not under its parents: the state alone.
void SgAVObject::WeighWorldState(SgCopyWeight& weight) const { weight.Add(1); }

// A null copy or a self-copy does nothing. The copy gets the same property objects in the same
// order.
void SgAVObject::CopyFieldsInto(SgAVObject* copy) const {
    if (!copy || copy == this)
        return;
    copy->hidden_ = hidden_;
    copy->localTranslation = localTranslation;
    copy->localRotation = localRotation;
    copy->localScale = localScale;
    copy->localVelocity = localVelocity;
    copy->properties.AssignFrom(properties);

    const char* name = GetName();
    if (cloneNaming == 1 && name) {
        copy->AssignName(name);
    } else if (cloneNaming == 2 && name) {
        size_t n = std::strlen(name);
        std::vector<char> derived(n + 2);
        std::memcpy(derived.data(), name, n);
        derived[n] = '$';
        derived[n + 1] = '\0';
        copy->AssignName(derived.data());
    } else {
        copy->AssignName(nullptr);
    }
}

// ---- Placement and bounds ----

void SgAVObject::UpdateAllStates() {
    // Skips empty slots. After each state is refreshed, a parent node pushes its own bound up, so
    // every parent's bound reflects this object.
    for (uint32_t i = 0; i < worldStates_.UsedSize(); ++i) {
        SgWorldState* s = worldStates_.At(i);
        if (!s)
            continue;
        UpdateState(s);
        if (SgNode* parent = SgKindCast<SgNode>(s->key))
            parent->PropagateBoundUp();
    }
}

void SgAVObject::UpdateState(SgWorldState* state) {
    ComposeWorldPlacement(state);
    RefreshWorldBound(state);
}

void SgAVObject::TransformInOwnFrame(const SgMat3& rotation, const SgVec3& translation, uint8_t inParentFrame,
                                 SgMat3& r, SgVec3& t) const {
    r = rotation;
    t = translation;
    // Without inParentFrame the transform is passed through unchanged.
    if (!inParentFrame)
        return;
    // The same transform seen from this object's own frame (a node's children's parent frame).
    SgMat3 lt = localRotation.Transpose();
    // A zero local scale gives an inverse scale of 0 instead of dividing by zero, which collapses
    // the translation to the origin.
    float inverseScale = localScale != 0.0f ? 1.0f / localScale : 0.0f;
    // Conjugates the rotation by the local rotation. The translation becomes the parent-frame
    // change in position, rotated back into the local frame and divided by the local scale.
    r = lt * rotation * localRotation;
    t = (lt * (rotation * localTranslation + translation - localTranslation)) * inverseScale;
}

void SgAVObject::AbsorbTransform(const SgMat3&, const SgVec3&, float, uint8_t) {}

// With no current state, a shared default-constructed sphere is returned.
const SgBoundSphere& SgAVObject::WorldBound() const {
    static const SgBoundSphere none;
    return currentState_ ? currentState_->worldBound : none;
}

bool SgAVObject::HasWorldBound() const { return true; }

// Makes the state current first, so a child composing under this object afterwards reads this
// state.
void SgAVObject::ComposeWorldPlacement(SgWorldState* state) {
    if (!state)
        return;
    currentState_ = state;
    SgWorldState* parent = state->key ? state->key->CurrentState() : nullptr;
    // A key-null state, or a parent with no current state, takes the local values as world values.
    if (!parent) {
        state->worldTranslation = localTranslation;
        state->worldRotation = localRotation;
        state->worldScale = localScale;
        state->worldVelocity = localVelocity;
        return;
    }
    state->worldRotation = parent->worldRotation * localRotation;
    state->worldScale = parent->worldScale * localScale;
    // Example: a parent at (1,0,0) with identity rotation and scale 2 puts a local offset (0,3,0)
    // at (1,6,0). Velocity is rotated but not scaled.
    state->worldTranslation = parent->worldTranslation + (parent->worldRotation * localTranslation) * parent->worldScale;
    state->worldVelocity = parent->worldVelocity + parent->worldRotation * localVelocity;
}

void SgAVObject::RefreshWorldBound(SgWorldState*) {}

// ---- Drawing ----

void SgAVObject::PushDrawState(SgCamera* camera, SgWorldState* state) {
    // Properties are pushed to the display only when the list is non-empty and the camera has a
    // display. PopDrawState makes the same check, so the pushes and pops stay paired.
    currentState_ = state;
    if (!properties.IsEmpty() && camera && camera->Display())
        camera->Display()->PushProperties(properties);
}

void SgAVObject::PopDrawState(SgCamera* camera, SgWorldState* state) {
    currentState_ = state;
    if (!properties.IsEmpty() && camera && camera->Display())
        camera->Display()->PopProperties(properties);
}

void SgAVObject::Draw(SgCamera*, SgWorldState*) {}

void SgAVObject::PushDeferredState(SgCamera* camera, SgWorldState* state) { PushDrawState(camera, state); }

void SgAVObject::PopDeferredState(SgCamera* camera, SgWorldState* state) { PopDrawState(camera, state); }

// An object without a world bound is skipped. A collector that accepts the object takes it for
// later drawing; otherwise it is drawn at once.
void SgAVObject::DrawOrDefer(SgCamera* camera, SgDeferredCollector* collector, SgWorldState* state) {
    if (!HasWorldBound())
        return;
    if (collector && collector->Accept(this, state))
        return;
    Draw(camera, state);
}

void SgAVObject::SetHidden(uint8_t hidden) { hidden_ = hidden; }
uint8_t SgAVObject::IsHidden() const { return hidden_; }

// Reads the current state's bound, so the state must be made current first. The planes are tested
// from last to first. Side 2 culls the object at once. Side 1 turns the plane off for this
// object's descendants and records it in the caller's mask, so it can be turned back on.
bool SgAVObject::CullAgainstFrustum(SgCamera* camera, uint32_t localMask[4]) {
    const SgBoundSphere& bound = WorldBound();
    uint32_t count = camera->ActivePlaneCount();
    for (uint32_t i = count; i-- > 0;) {
        if (camera->PlaneDisabled(i))
            continue;
        const SgPlaneEq* plane = camera->PlaneAt(i);
        if (!plane)
            continue;
        int side = bound.WhichSide(*plane);
        if (side == 2)
            return true;
        // Only planes below kMaxPlanes are disabled or recorded.
        if (side == 1 && i < SgCamera::kMaxPlanes) {
            camera->SetPlaneDisabled(i, true);
            localMask[i / 32] |= 1u << (i % 32);
        }
    }
    return false;
}

namespace {

// Turns back on the planes this object found wholly containing it.
void ReenablePlanes(SgCamera* camera, const uint32_t localMask[4]) {
    uint32_t count = camera->ActivePlaneCount();
    for (uint32_t i = 0; i < count && i < SgCamera::kMaxPlanes; ++i)
        if (localMask[i / 32] & (1u << (i % 32)))
            camera->SetPlaneDisabled(i, false);
}

}  // namespace

// The current state is set before the early return, so a hidden object still points at this state.
// Planes are re-enabled even when the object was culled, because the cull can come after some
// planes were already disabled.
void SgAVObject::DrawIfVisible(SgCamera* camera, SgWorldState* state) {
    currentState_ = state;
    if (!camera || IsHidden())
        return;
    uint32_t localMask[4] = {};
    if (!CullAgainstFrustum(camera, localMask)) {
        PushDrawState(camera, state);
        Draw(camera, state);
        PopDrawState(camera, state);
    }
    ReenablePlanes(camera, localMask);
}

void SgAVObject::DrawOrDeferIfVisible(SgCamera* camera, SgDeferredCollector* collector, SgWorldState* state) {
    currentState_ = state;
    if (!camera || IsHidden())
        return;
    uint32_t localMask[4] = {};
    if (!CullAgainstFrustum(camera, localMask)) {
        // The camera's deferral flag is restored after the push, draw and pop, so a change made
        // under this object does not last past it.
        uint8_t deferral = camera->deferralFlag;
        PushDeferredState(camera, state);
        DrawOrDefer(camera, collector, state);
        PopDeferredState(camera, state);
        camera->deferralFlag = deferral;
    }
    ReenablePlanes(camera, localMask);
}

// ---- Per-state preparation, collision and queries ----

void SgAVObject::PrepareState(SgWorldState*, uint32_t) {}
void SgAVObject::ReleaseState(SgWorldState*) {}
bool SgAVObject::TestCollision(float, SgAVObject*, SgCollisionPair&) { return false; }
int SgAVObject::FindCollisions(float, SgAVObject*, SgCollisionPair&) { return 0; }
void SgAVObject::CollectRayHits(const SgVec3&, const SgVec3&, SgPickRequest&, SgWorldState*) {}

// The base matches only itself, by exact string comparison. A null text or an unnamed object gives
// null.
SgAVObject* SgAVObject::FindByName(const char* text) {
    const char* name = GetName();
    if (!text || !name)
        return nullptr;
    return std::strcmp(text, name) == 0 ? this : nullptr;
}

bool SgAVObject::Flatten(uint32_t) { return false; }

// Counts must match, and each of this object's properties must have an equal one in the other's
// list. Finding any property whose type bit is set in the mask refuses the merge. Type numbers
// outside 0..31 are never blocked by the mask.
bool SgAVObject::HasSameProperties(const SgAVObject* other, uint32_t typeMask) const {
    if (!other || properties.Count() != other->properties.Count())
        return false;
    for (SgProperty* mine : properties) {
        SgProperty* match = nullptr;
        for (SgProperty* theirs : other->properties) {
            if (mine->IsEqualTo(theirs)) {
                match = theirs;
                break;
            }
        }
        if (!match)
            return false;
        int type = mine->PropertyType();
        if (type >= 0 && type < 32 && (typeMask & (1u << type)))
            return false;
    }
    return true;
}

void SgAVObject::MergeAlike(SgPtrArray<SgAVObject*>&, SgRef<SgAVObject>& out) { out = nullptr; }

void SgAVObject::AddRenderProperty(SgProperty* property) { properties.Prepend(property); }

// Type numbers outside 0..14 return null without searching.
SgProperty* SgAVObject::FindPropertyOfType(int type) const {
    if (type < 0 || type > 14)
        return nullptr;
    for (SgProperty* p : properties)
        if (p->PropertyType() == type)
            return p;
    return nullptr;
}

// k is the squared distance from the origin to the centre minus the squared radius. When k is not
// positive the origin is inside the sphere. Otherwise the ray must point towards the centre (b <
// 0) and pass within the radius (b² ≥ |dir|²·k). Example: origin (0,0,5), radius 1, direction
// (0,0,-1) gives k = 24 and b = -5, and 24 ≤ 25 means a hit.
bool SgAVObject::RayMeetsWorldBound(const SgVec3& origin, const SgVec3& direction) const {
    const SgBoundSphere& bound = WorldBound();
    SgVec3 d = origin - bound.centre;
    double k = double(d.SquaredLength()) - double(bound.radius) * bound.radius;
    if (k <= 0)
        return true;
    double b = d.Dot(direction);
    return b < 0 && double(direction.SquaredLength()) * k <= b * b;
}

namespace {

// The side's world volume made current from its model volume; null without a model volume.
const SgCollisionVolume* WorldVolumeOf(SgAVObject* object) {
    // Re-transforms the volume on every call, using the current state's world rotation,
    // translation and scale. The world volume is created on first use when SetCollisionVolume did
    // not already make one.
    SgCollisionVolume* model = object->CollisionVolume();
    SgWorldState* state = object->CurrentState();
    if (!model || !state)
        return nullptr;
    if (!state->worldVolume)
        state->worldVolume = model->NewOfSameKind();
    if (state->worldVolume)
        state->worldVolume->TransformFrom(*model, state->worldRotation, state->worldTranslation, state->worldScale);
    return state->worldVolume;
}

// An object with no current state is treated as not moving.
const SgVec3& VelocityOf(const SgAVObject* object) {
    static const SgVec3 still;
    return object->CurrentState() ? object->CurrentState()->worldVelocity : still;
}

}  // namespace

// When neither side has a collision volume, the moving bound spheres are tested directly. When
// only one side has a volume, the other's sphere is turned into a temporary volume, which the
// unique_ptr frees on return.
bool SgAVObject::CollideVolumes(float time, SgAVObject* other) {
    if (!other)
        return false;
    const SgCollisionVolume* mine = WorldVolumeOf(this);
    const SgCollisionVolume* theirs = WorldVolumeOf(other);
    if (!mine && !theirs)
        return SgBoundSphere::MovingOverlap(time, WorldBound(), VelocityOf(this), other->WorldBound(),
                                            VelocityOf(other));
    std::unique_ptr<SgCollisionVolume> mineFromSphere, theirsFromSphere;
    if (!mine) {
        mineFromSphere.reset(MakeVolumeFromSphere(WorldBound()));
        mine = mineFromSphere.get();
    }
    if (!theirs) {
        theirsFromSphere.reset(MakeVolumeFromSphere(other->WorldBound()));
        theirs = theirsFromSphere.get();
    }
    if (!mine || !theirs)
        return false;
    return SgBoundIntersectMoving(time, mine, VelocityOf(this), theirs, VelocityOf(other));
}

bool SgAVObject::CollideVolumesAt(float time, SgAVObject* other, float& contactTime, SgVec3& contactPoint) {
    if (!other)
        return false;
    // The sphere path fills the contact time and point itself. The normals it computes are
    // discarded.
    if (!collisionVolume_ && !other->CollisionVolume()) {
        SgVec3 normalA, normalB;
        return SgBoundSphere::MovingContact(time, WorldBound(), VelocityOf(this), other->WorldBound(),
                                            VelocityOf(other), contactTime, contactPoint, false, normalA, normalB);
    }
    // Volumes answer only whether they meet: the contact is taken at the start, between the
    // two bounds.
    if (!CollideVolumes(time, other))
        return false;
    contactTime = 0.0f;
    contactPoint = (WorldBound().centre + other->WorldBound().centre) * 0.5f;
    return true;
}

// The pair's states are made current on both objects, so the volume and bound reads below use the
// placements being queried. A null state keeps the object's current state.
bool SgAVObject::BeginCollision(float time, SgAVObject* other, SgCollisionPair& pair) {
    if (!other)
        return false;
    if (pair.sides[0].state)
        currentState_ = pair.sides[0].state;
    if (pair.sides[1].state)
        other->SetCurrentState(pair.sides[1].state);
    return CollideVolumes(time, other);
}

// The mirrored pair makes the other object side 0. With report the result is its collision count;
// without report it is 1 or 0.
int SgAVObject::HandOver(float time, SgAVObject* other, const SgCollisionPair& pair, bool report) {
    SgCollisionPair mirrored = pair.Exchanged();
    if (report)
        return other->FindCollisions(time, this, mirrored);
    return other->TestCollision(time, this, mirrored) ? 1 : 0;
}

// Without report it returns 1 without testing anything. With report, the contact time and point
// are written into the pair before both parties' callbacks are told.
int SgAVObject::VolumeContact(float time, SgAVObject* other, SgCollisionPair& pair, bool report) {
    if (!report)
        return 1;
    if (!CollideVolumesAt(time, other, pair.time, pair.point))
        return 0;
    SgNotifyCollisionPair(pair);
    return 1;
}

// ---- Stream ----

bool SgAVObject::LoadFromStream(SgSceneStream& s) {
    if (!SgObject::LoadFromStream(s))
        return false;
    hidden_ = s.ReadU8();
    localTranslation.LoadFromStream(s);
    localRotation.LoadFromStream(s);
    localScale = s.ReadF32();
    localVelocity.LoadFromStream(s);
    SgLinkIdData* link = LinkRecordBase();
    if (!SgLoadLinkIds(s, link ? link->IdList(0) : nullptr))
        return false;
    collisionMode = s.ReadU32();
    uint32_t hasVolume = s.ReadU32();
    // The read state is checked before the volume flag is trusted, so a failed read never
    // allocates a volume.
    if (!s.ReadOk())
        return false;
    if (hasVolume)
        SetCollisionVolume(LoadVolume(s));
    return s.ReadOk();
}

void SgAVObject::LinkFromStream(SgSceneStream& s) {
    SgObject::LinkFromStream(s);
    SgLinkIdData* link = LinkRecordBase();
    const SgPtrArray<uint32_t>* ids = link ? link->IdList(0) : nullptr;
    if (!ids)
        return;
    std::vector<SgProperty*> items;
    for (uint32_t i = 0; i < ids->UsedSize(); ++i)
        items.push_back(s.Resolve<SgProperty>(ids->At(i)));
    // The resolved properties are prepended as one block that keeps their stored order, ahead of
    // any properties already held.
    properties.PrependInOrder(items.data(), items.size());
}

bool SgAVObject::RegisterInStream(SgSceneStream& s) {
    if (!SgObject::RegisterInStream(s))
        return false;
    for (SgProperty* p : properties)
        p->RegisterInStream(s);
    return true;
}

// The property count is written before the link ids, and the volume flag before the volume itself,
// which LoadFromStream relies on.
void SgAVObject::SaveToStream(SgSceneStream& s) const {
    SgObject::SaveToStream(s);
    s.WriteU8(hidden_);
    localTranslation.SaveToStream(s);
    localRotation.SaveToStream(s);
    s.WriteF32(localScale);
    localVelocity.SaveToStream(s);
    s.WriteU32(properties.Count());
    for (SgProperty* p : properties)
        s.WriteLinkId(p);
    s.WriteU32(collisionMode);
    s.WriteU32(collisionVolume_ ? 1 : 0);
    if (collisionVolume_)
        collisionVolume_->SaveToStream(s);
}

bool SgAVObject::IsEqualTo(const SgObject* other) const {
    const SgAVObject* o = SgKindCast<SgAVObject>(other);
    if (!o || !SgObject::IsEqualTo(o))
        return false;
    // Collision volumes are compared only by whether each side has one, not by their contents.
    if (hidden_ != o->hidden_ || !localTranslation.IsEqualTo(o->localTranslation) ||
        !localRotation.IsEqualTo(o->localRotation) || localScale != o->localScale ||
        !localVelocity.IsEqualTo(o->localVelocity) || collisionMode != o->collisionMode ||
        (collisionVolume_ != nullptr) != (o->collisionVolume_ != nullptr))
        return false;
    // Properties are compared pairwise in list order, so the same set in a different order does
    // not match.
    return SgChainsMatch(properties, o->properties, SgSameObjects);
}
