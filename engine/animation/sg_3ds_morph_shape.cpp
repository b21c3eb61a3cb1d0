/*
 * Morphs a triangle shape by blending its vertex positions from copied target arrays, with float
 * keys that yield one weight per target. SetMorphKeys and SetMorphTargets (or the private
 * AssignTargets) fill the keys and targets. Blend finds the key segment for a time, interpolates
 * the weight array and writes vertices_. ComputeBound blends at every key time and encloses the
 * poses in morphBound_, which becomes the model bound. Update converts type 5 targets to
 * differences once, refits the bound if it is missing, then blends at the mapped time. Copies and
 * stream loads bring the bound with them unless a later call fits it again.
 */
#include "engine/animation/sg_3ds_morph_shape.h"

#include <algorithm>
#include <cmath>

#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"

namespace {

// The weights a key's interpolation yields.
uint32_t WeightCount(const SgFloatKey* key) {
    // A key of neither class yields 0, so Blend then applies no weight at all.
    if (auto* arrays = dynamic_cast<const SgFloatKeyArrays*>(key))
        return arrays->Count();
    if (auto* pair = dynamic_cast<const SgFloatKeyPair*>(key))
        return pair->weightCount;
    return 0;
}

bool IsShapedType(uint32_t type) {
    // These are the only key types SetMorphKeys keeps; any other type rejects the whole set.
    return type == SgFloatKeyShaped::kType || type == SgFloatKeyArrays::kType || type == SgFloatKeyPair::kType;
}

}  // namespace

// Both name the triangle shape as their base: the environment-mapped one is no kind of the other.
constinit SgTypeRecord Sg3dsMorphShape::typeRecord{"Sg3dsMorphShape", &SgTriShape::typeRecord};
constinit SgTypeRecord Sg3dsEnvMorphShape::typeRecord{"Sg3dsEnvMorphShape", &SgTriShape::typeRecord};

int Sg3dsMorphShape::Register() {
    return SgClassRegistry::Register(typeRecord, SgCreateObject<Sg3dsMorphShape, SgLinkIdData1>);
}
int Sg3dsEnvMorphShape::Register() {
    return SgClassRegistry::Register(typeRecord, SgCreateObject<Sg3dsEnvMorphShape, SgLinkIdData1>);
}

const SgTypeRecord* Sg3dsMorphShape::GetTypeRecord() const { return &typeRecord; }
const SgTypeRecord* Sg3dsEnvMorphShape::GetTypeRecord() const { return &typeRecord; }

// ---- Keys and targets ----

void Sg3dsMorphShape::SetMorphKeys(const SgFloatKey* const* keys, uint32_t count) {
    // Cleared first, so a rejected set leaves the shape with no keys, and Blend and Update then do
    // nothing.
    keys_.Clear();
    if (!keys || count < 1)
        return;
    // Every key must be non-null and share the first key's type, which must be shaped: types
    // {5,5,6} leave keys_ empty.
    for (uint32_t i = 0; i < count; ++i)
        if (!keys[i] || keys[i]->KeyType() != keys[0]->KeyType() || !IsShapedType(keys[i]->KeyType()))
            return;
    SgKeyArray<SgFloatKey> copies(count);
    for (uint32_t i = 0; i < count; ++i)
        copies.Set(i, static_cast<const SgFloatKeyShaped*>(keys[i])->CloneWhole());
    keys_ = std::move(copies);
    // The interval search in Blend starts from keyIndex, so a new sequence starts it at 0.
    keyIndex = 0;
    lowKeyTime = keys_.First()->time;
    highKeyTime = keys_.Last()->time;
    // Type5 reads keys_, so this test must come after the assignment above.
    if (Type5())
        SgFloatKeyArrays::ComputeTangents(keys_.Data(), count);
    else
        SgFloatKeyShaped::ComputeTangents(keys_.Data(), count);
}

bool Sg3dsMorphShape::SetMorphTargets(const SgVec3* const* targets, uint32_t count, uint32_t vertexCount) {
    // AssignTargets refuses before clearing anything, so a mismatched vertex count leaves the old
    // targets and bound in place.
    if (!AssignTargets(targets, count, vertexCount))
        return false;
    // Clearing the targets skips the refit and leaves the previous morphBound_ as it was.
    if (!targets_.empty())
        ComputeBound();
    return true;
}

bool Sg3dsMorphShape::AssignTargets(const SgVec3* const* targets, uint32_t count, uint32_t vertexCount) {
    // A null array or a count of 0 only clears, whatever vertexCount says:
    // SetMorphTargets(nullptr, 0, 99) returns true.
    if (targets && count >= 1 && vertexCount != vertexCount_)
        return false;
    targets_.clear();
    if (!targets || count < 1)
        return true;
    for (uint32_t k = 0; k < count; ++k) {
        // At least one element, so a shape with no vertices still holds a non-null array for each
        // target.
        std::unique_ptr<SgVec3[]> copy(new SgVec3[vertexCount ? vertexCount : 1]);
        // A null entry still takes its place, so target k keeps lining up with weight k.
        if (targets[k])
            std::copy(targets[k], targets[k] + vertexCount, copy.get());
        targets_.push_back(std::move(copy));
    }
    return true;
}

// ---- Blending ----

void Sg3dsMorphShape::Blend(float m) {
    uint32_t n = keys_.Count();
    // A segment needs two keys, and there must be targets to read and vertices to write.
    if (n < 2 || targets_.empty() || !vertices_)
        return;
    uint32_t i = 0;
    // Outside the key range, the first or last segment is used: with 4 keys, a time past the last
    // uses keys 2 and 3.
    if (m <= keys_[0]->time) {
        i = 0;
    } else if (m >= keys_[n - 1]->time) {
        i = n - 2;
    } else {
        bool exact = false;
        int32_t found = SgFindKeyInterval(keys_.Data(), n, keyIndex, m, exact);
        if (found >= 0) {
            i = static_cast<uint32_t>(found);
        } else {
            // Key times that do not increase: the last key at or before m.
            for (uint32_t k = 0; k < n; ++k)
                if (keys_[k]->time <= m)
                    i = k;
            // Snapping m to that key's time makes the segment parameter start at that key.
            m = keys_[i]->time;
        }
        // Keeps i + 1 valid: if the fallback picks the last key (i = n-1), the segment becomes n-2
        // to n-1.
        i = std::min(i, n - 2);
    }
    float s = SgSegmentParameter(m, keys_[i]->time, keys_[i + 1]->time);
    const auto* key = static_cast<const SgFloatKeyShaped*>(keys_[i]);
    std::unique_ptr<float[]> w = key->InterpolateArray(s, keys_[i + 1]);
    if (!w)
        return;
    // Weights past the key's own count or targets past the shape's are never read.
    uint32_t used = std::min(TargetCount(), WeightCount(key));
    // Type 5 starts every vertex at target 0 and skips weight 0; other types start at the origin
    // and sum every weighted target.
    bool relative = Type5();
    // Weights that are not numbers (damaged keys, or keys too large to interpolate) would put
    // every vertex at one: the shape keeps its pose instead.
    for (uint32_t k = relative ? 1 : 0; k < used; ++k)
        if (!std::isfinite(w[k]))
            return;
    // Reset before accumulating: for type 5 with weights 0.5 and 0.25, v = t0 + 0.5·t1 + 0.25·t2.
    for (uint32_t v = 0; v < vertexCount_; ++v)
        vertices_[v] = relative ? targets_[0][v] : SgVec3();
    for (uint32_t k = relative ? 1 : 0; k < used; ++k) {
        const SgVec3* target = targets_[k].get();
        for (uint32_t v = 0; v < vertexCount_; ++v)
            vertices_[v] = vertices_[v] + target[v] * w[k];
    }
}

void Sg3dsMorphShape::ComputeBound() {
    if (keys_.IsEmpty() || !vertices_)
        return;
    if (!morphBound_)
        morphBound_ = std::make_unique<SgBoundSphere>();
    for (uint32_t k = 0; k < keys_.Count(); ++k) {
        // Each pass overwrites vertices_, so afterwards they hold the last key's pose; Update
        // blends again at its own time.
        Blend(keys_[k]->time);
        SgBoundSphere pose;
        pose.FitToPoints(vertexCount_, vertices_.get());
        if (k == 0)
            morphBound_->Copy(pose);
        else
            morphBound_->Enclose(pose);
    }
    // Culling then uses the enclosure of every key pose, and world arrays derived from the old
    // bound are marked stale.
    modelBound_.Copy(*morphBound_);
    MarkWorldArraysStale();
}

void Sg3dsMorphShape::Update(float t) {
    if (keys_.IsEmpty())
        return;
    // Runs once: each target after the first becomes its difference from target 0. With t0 =
    // (1,0,0) and t1 = (3,0,0), t1 becomes (2,0,0), and weight 0.5 gives (2,0,0).
    if (relativePending && Type5()) {
        relativePending = 0;
        for (uint32_t k = 1; k < TargetCount(); ++k)
            for (uint32_t v = 0; v < vertexCount_; ++v)
                targets_[k][v] = targets_[k][v] - targets_[0][v];
        // The bound set with the targets took them as differences already.
        morphBound_.reset();
    }
    if (!morphBound_)
        ComputeBound();
    Blend(MapTime(t));
    // With refreshNormals set and normals present, normals are recomputed; otherwise only the
    // planes are.
    if (refreshNormals && normals_)
        ComputeNormals();
    else
        ComputePlanes();
    MarkWorldArraysStale();
    if (worldUpdateFlag)
        UpdateAllStates();
}

// ---- Copies ----

void Sg3dsMorphShape::WeighCopy(SgCopyWeight& weight) const {
    SgTriShape::WeighCopy(weight);
    uint64_t blend = 0;
    // Stops adding key clones once the weight is full. The costliest interpolation among the keys
    // stands for every blend step.
    for (uint32_t i = 0; i < keys_.Count() && !weight.Full(); ++i) {
        const auto* key = static_cast<const SgFloatKeyShaped*>(keys_[i]);
        weight.Add(key->CloneWholeWeight());
        blend = std::max(blend, key->InterpolateArrayWeight());
    }
    const uint64_t targets = targets_.size() * uint64_t{vertexCount_};
    weight.Add(targets + (keys_.IsEmpty() ? 0 : 1));
    // Every animation step of the copy blends: the weights its key interpolates, made and filled.
    weight.Add(blend);
    // A copy without its bound yet, or whose type 5 targets still wait to become differences,
    // fits the bound again at its first update, blending at every key.
    const bool refits = !morphBound_ || (relativePending && Type5());
    if (refits && keys_.Count() >= 2 && !targets_.empty() && vertices_) {
        const uint64_t each = blend + targets;
        // Saturates instead of wrapping: keys × each beyond UINT64_MAX is counted as UINT64_MAX.
        weight.Add(each && keys_.Count() > UINT64_MAX / each ? UINT64_MAX : keys_.Count() * each);
    }
}

SgAVObject* Sg3dsMorphShape::MakeCopy(SgAVObject* copy) {
    // With no copy given, a plain morph shape is made; the environment-mapped class passes its own
    // instance here.
    auto* shape = static_cast<Sg3dsMorphShape*>(SgTriShape::MakeCopy(copy ? copy : new Sg3dsMorphShape));
    CopyInto(*shape);
    // The targets are copied in their current form, so the flag travels with them and a copy never
    // converts differences a second time.
    shape->relativePending = relativePending;
    shape->refreshNormals = refreshNormals;
    shape->SetMorphKeys(keys_.Data(), keys_.Count());
    std::vector<const SgVec3*> targets;
    for (const auto& t : targets_)
        targets.push_back(t.get());
    // The bound is the source's: fitting it again would blend at every key for each copy.
    shape->AssignTargets(targets.data(), TargetCount(), vertexCount_);
    if (morphBound_) {
        shape->morphBound_ = std::make_unique<SgBoundSphere>(*morphBound_);
        shape->modelBound_.Copy(*morphBound_);
    } else {
        shape->morphBound_.reset();
    }
    // Set after SetMorphKeys, which reset the cursor to 0.
    shape->keyIndex = keyIndex;
    return shape;
}

SgAVObject* Sg3dsEnvMorphShape::MakeCopy(SgAVObject* copy) {
    return Sg3dsMorphShape::MakeCopy(copy ? copy : new Sg3dsEnvMorphShape);
}

void Sg3dsEnvMorphShape::Draw(SgCamera* camera, SgWorldState* state) { DrawEnvironmentMapped(camera, state); }

// ---- Stream ----

bool Sg3dsMorphShape::LoadFromStream(SgSceneStream& s) {
    if (!SgTriShape::LoadFromStream(s) || !SgAnimationTiming::LoadFromStream(s))
        return false;
    relativePending = s.ReadU8();
    refreshNormals = s.ReadU8();
    int32_t targetCount = s.ReadI32();
    int32_t keyCount = s.ReadI32();
    SgBoundSphere bound;
    bound.LoadFromStream(s);
    // Stream errors are checked once for the batch above; a negative count rejects the load.
    if (!s.ReadOk() || targetCount < 0 || keyCount < 0)
        return false;
    // Kept unless SetMorphTargets below refits it, which it does when there are keys, targets and
    // vertices.
    morphBound_ = std::make_unique<SgBoundSphere>(bound);
    SgKeyArray<SgFloatKey> keys;
    // SaveToStream writes a type word even for an empty sequence, so it is read here and
    // discarded.
    if (keyCount == 0)
        s.ReadU32();  // the type word of an empty sequence
    else if (!SgFloatKey::LoadRecords(s, static_cast<uint32_t>(keyCount), keys))
        return false;
    // A shape without vertices has nothing to morph: its targets are empty and none are kept.
    uint32_t targetCountU = vertexCount_ ? static_cast<uint32_t>(targetCount) : 0;
    // The count is checked against the stream before any target array is allocated.
    if (!s.CheckCount(targetCountU, size_t{vertexCount_} * 12))
        return false;
    std::vector<std::unique_ptr<SgVec3[]>> loaded;
    for (uint32_t k = 0; k < targetCountU; ++k) {
        std::unique_ptr<SgVec3[]> target(new SgVec3[vertexCount_ ? vertexCount_ : 1]);
        for (uint32_t v = 0; v < vertexCount_; ++v)
            target[v].LoadFromStream(s);
        loaded.push_back(std::move(target));
    }
    if (!s.ReadOk())
        return false;
    SetMorphKeys(keys.Data(), keys.Count());
    // SetMorphKeys leaves keys_ empty on a rejected set, so a count that differs means the file's
    // keys were refused.
    if (keys.Count() != keys_.Count())
        return false;  // keys a morph cannot blend with
    std::vector<const SgVec3*> targets;
    for (const auto& t : loaded)
        targets.push_back(t.get());
    // The vertex count passed is the shape's own, so the count check inside always passes here.
    SetMorphTargets(targets.data(), targetCountU, vertexCount_);
    return s.ReadOk();
}

void Sg3dsMorphShape::SaveToStream(SgSceneStream& s) const {
    SgTriShape::SaveToStream(s);
    SgAnimationTiming::SaveToStream(s);
    s.WriteU8(relativePending);
    s.WriteU8(refreshNormals);
    s.WriteI32(static_cast<int32_t>(TargetCount()));
    s.WriteI32(static_cast<int32_t>(keys_.Count()));
    (morphBound_ ? *morphBound_ : SgBoundSphere()).SaveToStream(s);
    // The first key's type word, or 0 for no keys; LoadFromStream reads it back for an empty
    // sequence.
    s.WriteU32(keys_.IsEmpty() ? 0 : keys_.First()->KeyType());
    for (uint32_t i = 0; i < keys_.Count(); ++i)
        keys_[i]->SaveToStream(s);
    for (const auto& target : targets_)
        for (uint32_t v = 0; v < vertexCount_; ++v)
            target[v].SaveToStream(s);
}

bool Sg3dsMorphShape::IsEqualTo(const SgObject* other) const {
    // Either class: the class names were compared by the object part.
    const auto* o = dynamic_cast<const Sg3dsMorphShape*>(other);
    if (!o || !SgTriShape::IsEqualTo(o) || !SgAnimationTiming::IsEqualTo(*o))
        return false;
    // Bounds must be present on both or absent on both, and equal when present.
    if (relativePending != o->relativePending || refreshNormals != o->refreshNormals ||
        TargetCount() != o->TargetCount() || keys_.Count() != o->keys_.Count() ||
        !morphBound_ != !o->morphBound_ || (morphBound_ && !morphBound_->IsEqualTo(*o->morphBound_)))
        return false;
    for (uint32_t i = 0; i < keys_.Count(); ++i)
        if (keys_[i]->IsNotEqualTo(o->keys_[i]))
            return false;
    // Targets are compared as stored, so differences and absolute targets of the same shape
    // differ, just as relativePending does.
    for (uint32_t k = 0; k < TargetCount(); ++k)
        for (uint32_t v = 0; v < vertexCount_; ++v)
            if (!SgSameVec(targets_[k][v], o->targets_[k][v]))
                return false;
    return true;
}
