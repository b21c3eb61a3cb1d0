/*
 * Implements the keyframed node and the bone. Setters clone and prepare the four key families.
 * Update maps the clock into key time and evaluates each family into the local rotation,
 * translation, scale and hidden flag, then recomposes the world state when the flag asks for it.
 * Copying, streaming and equality handle the families in the same order: rotation, position,
 * scale, visibility. A bone whose parent is exactly a bone only records its time. A chain root
 * walks its chain through UpdateHierarchy, accumulating rotation, translation and scale downward.
 */
#include "engine/animation/sg_3ds_animation_node.h"

#include <cmath>

#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"

// Each type record links to its parent's record: the node's to SgNode's, the bone's to the node's.
constinit SgTypeRecord Sg3dsAnimationNode::typeRecord{"Sg3dsAnimationNode", &SgNode::typeRecord};
constinit SgTypeRecord Sg3dsBone::typeRecord{"Sg3dsBone", &Sg3dsAnimationNode::typeRecord};

int Sg3dsAnimationNode::Register() {
    return SgClassRegistry::Register(typeRecord, SgCreateObject<Sg3dsAnimationNode, SgLinkIdData3>);
}

int Sg3dsBone::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<Sg3dsBone, SgLinkIdData3>); }

const SgTypeRecord* Sg3dsAnimationNode::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* Sg3dsBone::GetTypeRecord() const { return &typeRecord; }

Sg3dsAnimationNode::Sg3dsAnimationNode() = default;

Sg3dsAnimationNode::~Sg3dsAnimationNode() = default;

// ---- Setting keys ----

void Sg3dsAnimationNode::FreeRotationKeys() {
    // Also drops the per-axis flag, so new keys take the quaternion path unless they are per-axis
    // again.
    rotationKeys_.Clear();
    perAxisRotation_ = false;
}

template <class K>
bool Sg3dsAnimationNode::ReplaceKeys(SgKeyArray<K>& family, const K* const* keys, uint32_t count, bool widen) {
    // The family is emptied before the check, so rejected input leaves it empty rather than
    // holding the old keys. Widening uses the first and last keys' times.
    family.Clear();
    if (!SgAllKeysPresent(keys, count))
        return false;
    family = SgKeyArray<K>::CloneOf(keys, count);
    if (widen)
        WidenKeyRange(family.First()->time, family.Last()->time);
    return true;
}

void Sg3dsAnimationNode::SetRotationKeys(const SgRotationKey* const* keys, uint32_t count, bool widen) {
    // Clears any per-axis flag left by the previous keys.
    FreeRotationKeys();
    // An axis key first stands alone: the other entries are not looked at, missing ones included.
    if (keys && count >= 1 && keys[0] && keys[0]->KeyType() == SgRotationKeyAxes::kType) {
        SetAxisRotationKey(static_cast<const SgRotationKeyAxes*>(keys[0]), widen);
        return;
    }
    if (!ReplaceKeys(rotationKeys_, keys, count, widen))
        return;
    // The cached index referred to the old keys, so evaluation restarts at the first interval.
    rotationKeyIndex = 0;
    // The first key's type prepares the whole cloned sequence.
    rotationKeys_.First()->PrepareSequence(rotationKeys_.Data(), count);
}

// A null key leaves the family empty and the node not per-axis. Widening uses the first and last
// times of each non-empty axis track, not a time of the key itself.
void Sg3dsAnimationNode::SetAxisRotationKey(const SgRotationKeyAxes* key, bool widen) {
    FreeRotationKeys();
    if (!key)
        return;
    perAxisRotation_ = true;
    rotationKeyIndex = 0;
    const SgRotationKey* one[] = {key};
    rotationKeys_ = SgKeyArray<SgRotationKey>::CloneOf(one, 1);
    auto* axes = static_cast<SgRotationKeyAxes*>(rotationKeys_.First());
    if (widen)
        for (const auto& track : axes->tracks)
            if (!track.IsEmpty())
                WidenKeyRange(track.First()->time, track.Last()->time);
    axes->PrepareTracks();
}

void Sg3dsAnimationNode::SetPositionKeys(const SgPositionKey* const* keys, uint32_t count, bool widen) {
    if (!ReplaceKeys(positionKeys_, keys, count, widen))
        return;
    positionKeyIndex = 0;
    positionKeys_.First()->PrepareSequence(positionKeys_.Data(), count);
}

void Sg3dsAnimationNode::SetScaleKeys(const SgFloatKey* const* keys, uint32_t count, bool widen) {
    // Unlike rotation, no free step is needed: ReplaceKeys clears the family.
    if (!ReplaceKeys(scaleKeys_, keys, count, widen))
        return;
    scaleKeyIndex = 0;
    // Only the first key's type is checked to decide whether the sequence needs tangents.
    if (scaleKeys_.First()->KeyType() == SgFloatKeyShaped::kType)
        SgFloatKeyShaped::ComputeTangents(scaleKeys_.Data(), count);
}

void Sg3dsAnimationNode::SetVisibilityKeys(const SgVisibilityKey* const* keys, uint32_t count, bool widen) {
    // Visibility has no cached index and no preparation, because ApplyVisibility scans the keys
    // each time.
    ReplaceKeys(visibilityKeys_, keys, count, widen);
}

// ---- Evaluating ----

SgQuat Sg3dsAnimationNode::InterpolateRotation(float t) {
    // With no keys, returns the identity. Otherwise SgEvaluateKeys moves the cached index. The
    // first lambda reads a key's quaternion as it is; the second interpolates from a key to the
    // next at fraction u.
    if (rotationKeys_.IsEmpty())
        return SgIdentityQuat;
    return SgEvaluateKeys(
        rotationKeys_, rotationKeyIndex, t, [](const SgRotationKey* k) { return k->quaternion; },
        [](const SgRotationKey* k, float u, const SgRotationKey* next) {
            // Interpolate writes into this scratch key, and its quaternion is copied out before
            // the key goes out of scope.
            SgRotationKey out;
            return k->Interpolate(&out, u, next)->quaternion;
        });
}

SgQuat Sg3dsAnimationNode::InterpolateAxisRotation(float t) {
    // The cast yields null when the first key is not a per-axis key.
    auto* key = dynamic_cast<SgRotationKeyAxes*>(rotationKeys_.First());
    if (!key)
        return SgIdentityQuat;
    float angles[3];
    key->Evaluate(t, angles);
    static constexpr SgVec3 kAxes[3] = {SgAxisX, SgAxisY, SgAxisZ};
    // Codes 9 and above fall back to code 0. Each axis rotation is multiplied on the left of what
    // came before, so order {2,0,1} gives Ry·Rx·Rz. Codes 6 to 8 use one axis twice with the same
    // angle and leave the third angle unused.
    const uint8_t* order = kAxisOrders[key->axisOrder < 9 ? key->axisOrder : 0];
    SgQuat q = SgIdentityQuat;
    for (int i = 0; i < 3; ++i) {
        uint8_t a = order[i];
        q = SgQuat::FromAngleAxis(angles[a], kAxes[a]).Multiply(q);
    }
    return q;
}

SgVec3 Sg3dsAnimationNode::InterpolatePosition(float t) {
    // With no keys, returns the zero vector.
    if (positionKeys_.IsEmpty())
        return SgZeroVec3;
    return SgEvaluateKeys(
        positionKeys_, positionKeyIndex, t, [](const SgPositionKey* k) { return k->position; },
        [](const SgPositionKey* k, float u, const SgPositionKey* next) {
            SgPositionKey out;
            return k->Interpolate(&out, u, next)->position;
        });
}

float Sg3dsAnimationNode::InterpolateScale(float t) {
    // With no keys, the scale is 1.0. A float key's Interpolate returns the value directly, with
    // no scratch key.
    if (scaleKeys_.IsEmpty())
        return 1.0f;
    return SgEvaluateKeys(
        scaleKeys_, scaleKeyIndex, t, [](const SgFloatKey* k) { return k->value; },
        [](const SgFloatKey* k, float u, const SgFloatKey* next) { return k->Interpolate(u, next); });
}

// Example: keys at 0 (visible), 10 (hidden) and 20 (visible). t=5 picks key 0 and shows the node,
// t=10 picks key 1 and hides it, t=25 picks the last key and shows it.
void Sg3dsAnimationNode::ApplyVisibility(float t) {
    const SgKeyArray<SgVisibilityKey>& v = visibilityKeys_;
    uint32_t n = v.Count();
    if (n == 0)
        return;
    const SgVisibilityKey* in = nullptr;
    if (t <= v[0]->time) {
        in = v[0];
    } else if (t >= v[n - 1]->time) {
        in = v[n - 1];
    } else {
        for (uint32_t i = 0; i + 1 < n && !in; ++i)
            if (v[i]->time <= t && t < v[i + 1]->time)
                in = v[i];
    }
    // When no interval matches, which happens only with times out of order, the hidden flag is
    // left as it was.
    if (in)
        SetHidden(in->visible ? 0 : 1);
}

// Visibility alone sets nothing in placed, so it never triggers UpdateAllStates. Bones clear
// worldUpdateFlag, so for them this method never recomposes the world state.
void Sg3dsAnimationNode::Update(float t) {
    float m = MapTime(t);
    bool placed = false;
    if (!rotationKeys_.IsEmpty()) {
        SgQuat q = perAxisRotation_ ? InterpolateAxisRotation(m) : InterpolateRotation(m);
        q.ToRotation(localRotation);
        placed = true;
    }
    if (!positionKeys_.IsEmpty()) {
        localTranslation = InterpolatePosition(m);
        placed = true;
    }
    if (!scaleKeys_.IsEmpty()) {
        // The absolute value turns a negative key value into a positive scale.
        localScale = std::fabs(InterpolateScale(m));
        placed = true;
    }
    if (!visibilityKeys_.IsEmpty())
        ApplyVisibility(m);
    if (placed && worldUpdateFlag)
        UpdateAllStates();
}

// ---- Copies ----

void Sg3dsAnimationNode::CopyFieldsInto(Sg3dsAnimationNode* copy) const {
    // The keys go through the setters with widening, so the copy's key-time range also covers
    // them. The setters reset the cached indices to 0, so the indices are copied after them. A
    // per-axis family passes its axis key first and takes the per-axis path again.
    CopyInto(*copy);
    SgNode::CopyFieldsInto(copy);
    copy->SetRotationKeys(rotationKeys_.Data(), rotationKeys_.Count(), true);
    copy->SetPositionKeys(positionKeys_.Data(), positionKeys_.Count(), true);
    copy->SetScaleKeys(scaleKeys_.Data(), scaleKeys_.Count(), true);
    copy->SetVisibilityKeys(visibilityKeys_.Data(), visibilityKeys_.Count(), true);
    copy->rotationKeyIndex = rotationKeyIndex;
    copy->positionKeyIndex = positionKeyIndex;
    copy->scaleKeyIndex = scaleKeyIndex;
}

void Sg3dsAnimationNode::WeighCopy(SgCopyWeight& weight) const {
    SgNode::WeighCopy(weight);
    // Adds each rotation key's clone weight and stops once the weight is full. The other families
    // count one unit per key, summed in 64 bits.
    for (uint32_t i = 0; i < rotationKeys_.Count() && !weight.Full(); ++i)
        weight.Add(rotationKeys_[i]->CloneWeight());
    weight.Add(uint64_t{positionKeys_.Count()} + scaleKeys_.Count() + visibilityKeys_.Count());
}

SgAVObject* Sg3dsAnimationNode::MakeCopy(SgAVObject* copy) {
    // A given copy is reused as an animation node; otherwise a new node is made.
    auto* node = copy ? static_cast<Sg3dsAnimationNode*>(copy) : new Sg3dsAnimationNode;
    CopyFieldsInto(node);
    return node;
}

// ---- Stream ----

bool Sg3dsAnimationNode::LoadFromStream(SgSceneStream& s) {
    // Keys are read into locals first, so a failed sequence returns false with the node's own
    // families untouched. The setters clone the locals.
    if (!SgNode::LoadFromStream(s) || !SgAnimationTiming::LoadFromStream(s))
        return false;
    SgKeyArray<SgRotationKey> rotations;
    SgKeyArray<SgPositionKey> positions;
    SgKeyArray<SgFloatKey> scales;
    SgKeyArray<SgVisibilityKey> visibility;
    if (!SgRotationKey::LoadSequence(s, rotations) || !SgPositionKey::LoadSequence(s, positions) ||
        !SgFloatKey::LoadSequence(s, scales) || !SgVisibilityKey::LoadSequence(s, visibility))
        return false;
    // The key-time range comes from the timing part.
    SetRotationKeys(rotations.Data(), rotations.Count(), false);
    SetPositionKeys(positions.Data(), positions.Count(), false);
    SetScaleKeys(scales.Data(), scales.Count(), false);
    SetVisibilityKeys(visibility.Data(), visibility.Count(), false);
    // The result still depends on the stream's read state after the setters.
    return s.ReadOk();
}

// Writes the parts in the order LoadFromStream reads them.
void Sg3dsAnimationNode::SaveToStream(SgSceneStream& s) const {
    SgNode::SaveToStream(s);
    SgAnimationTiming::SaveToStream(s);
    SgRotationKey::SaveSequence(s, rotationKeys_.Data(), rotationKeys_.Count());
    SgPositionKey::SaveSequence(s, positionKeys_.Data(), positionKeys_.Count());
    SgFloatKey::SaveSequence(s, scaleKeys_.Data(), scaleKeys_.Count());
    SgVisibilityKey::SaveSequence(s, visibilityKeys_.Data(), visibilityKeys_.Count());
}

bool Sg3dsAnimationNode::IsEqualTo(const SgObject* other) const {
    const auto* o = SgKindCast<Sg3dsAnimationNode>(other);
    if (!o || !SgNode::IsEqualTo(o) || !SgAnimationTiming::IsEqualTo(*o))
        return false;
    // The counts are compared first, so the pairwise loops below index both nodes within range.
    if (perAxisRotation_ != o->perAxisRotation_ || RotationKeyCount() != o->RotationKeyCount() ||
        PositionKeyCount() != o->PositionKeyCount() || ScaleKeyCount() != o->ScaleKeyCount() ||
        VisibilityKeyCount() != o->VisibilityKeyCount())
        return false;
    for (uint32_t i = 0; i < RotationKeyCount(); ++i)
        if (rotationKeys_[i]->IsNotEqualTo(o->rotationKeys_[i]))
            return false;
    for (uint32_t i = 0; i < PositionKeyCount(); ++i)
        if (positionKeys_[i]->IsNotEqualTo(o->positionKeys_[i]))
            return false;
    for (uint32_t i = 0; i < ScaleKeyCount(); ++i)
        if (scaleKeys_[i]->IsNotEqualTo(o->scaleKeys_[i]))
            return false;
    // Visibility keys compare their time with SgSameFloat and their visible flag; the other
    // families use the key's own IsNotEqualTo.
    for (uint32_t i = 0; i < VisibilityKeyCount(); ++i)
        if (!SgSameFloat(visibilityKeys_[i]->time, o->visibilityKeys_[i]->time) ||
            visibilityKeys_[i]->visible != o->visibilityKeys_[i]->visible)
            return false;
    return true;
}

// ---- Bones ----

namespace {
// Pre-incremented, so the first bone gets serial 1.
uint32_t g_boneSerial = 0;
}  // namespace

Sg3dsBone::Sg3dsBone() : serial(++g_boneSerial) { worldUpdateFlag = 0; }

bool Sg3dsBone::LoadFromStream(SgSceneStream& s) { return Sg3dsAnimationNode::LoadFromStream(s); }

void Sg3dsBone::SaveToStream(SgSceneStream& s) const { Sg3dsAnimationNode::SaveToStream(s); }

bool Sg3dsBone::IsEqualTo(const SgObject* other) const { return Sg3dsAnimationNode::IsEqualTo(other); }

// ownTime is copied with the bone fields. The clone record is attached after the fields and
// removed again by FinishCopy.
SgAVObject* Sg3dsBone::MakeCopy(SgAVObject* copy) {
    auto* bone = copy ? static_cast<Sg3dsBone*>(copy) : new Sg3dsBone;
    CopyFieldsInto(bone);
    bone->boneRotation = boneRotation;
    bone->boneTranslation = boneTranslation;
    bone->boneScale = boneScale;
    bone->skinFlag = skinFlag;
    bone->ownTime = ownTime;
    AttachCloneRecord(bone);
    return bone;
}

void Sg3dsBone::FinishCopy(SgAVObject* copy) {
    Sg3dsAnimationNode::FinishCopy(copy);
    SgExtraData* head = ExtraHead();
    // Only a clone record at the head, of exactly that type, is removed; other extra data is left
    // alone.
    if (head && head->IsExactly(&SgCloneExtraData::typeRecord)) {
        UnlinkExtra(head);
        delete head;
    }
}

void Sg3dsBone::Update(float t) {
    SgAVObject* parent = CurrentStateKey();
    // Only a parent of exactly the bone type counts; under any other parent the bone acts as a
    // chain root with identity placement.
    if (parent && parent->IsExactly(&Sg3dsBone::typeRecord)) {
        ownTime = t;
        return;
    }
    UpdateHierarchy(t, SgIdentityMat3, SgZeroVec3, 1.0f);
}

void Sg3dsBone::UpdateHierarchy(float t, const SgMat3& parentRotation, const SgVec3& parentTranslation,
                                float parentScale) {
    // An ownTime of exactly 0 means none, so t is used. For example, a child that recorded 2.5 is
    // evaluated at 2.5 when its root runs at t=3.
    Sg3dsAnimationNode::Update(ownTime != 0.0f ? ownTime : t);
    boneRotation = parentRotation * localRotation;
    // For example, parent translation (1,0,0), identity rotation, scale 2 and local translation
    // (0,3,0) give (1,6,0).
    boneTranslation = parentTranslation + (parentRotation * localTranslation) * parentScale;
    boneScale = localScale * parentScale;
    // Only children that are exactly bones are walked, and each is passed the root's t, not this
    // bone's own time.
    for (uint32_t i = 0; i < ChildCount(); ++i)
        if (auto* child = SgExactCast<Sg3dsBone>(ChildAt(i)))
            child->UpdateHierarchy(t, boneRotation, boneTranslation, boneScale);
}
