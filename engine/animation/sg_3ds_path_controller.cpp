/*
 * Places a node on a keyed curve at each update: the timing base maps the clock to key time, the
 * percent keys turn that into a percent, and FindSegment turns the percent into a segment and
 * parameter that the position keys interpolate. With constantSpeed the percent is a fraction of
 * arc length, found through a cumulative length table built by Gauss-Legendre quadrature and
 * refined by Newton steps; otherwise it is matched against path-key times. Orientation builds the
 * rotation from the curve's frame, optionally blended near keys, flipped, re-axed and banked.
 * SetPathKeys resets the arc table and curvature, and copies and loads pass their keys through it.
 */
#include "engine/animation/sg_3ds_path_controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"

namespace {

// Five-point Gauss-Legendre on [0, 1].
constexpr float kGaussNodes[5] = {0.046910077f, 0.23076534f, 0.5f, 0.76923466f, 0.95308992f};
// The weights sum to 1, so the rule integrates over [0, 1]; five nodes integrate polynomials up to
// degree 9 exactly.
constexpr float kGaussWeights[5] = {0.11846344f, 0.23931433f, 0.28444445f, 0.23931433f, 0.11846344f};
// Cap on the Newton refinement in FindSegmentByLength; if the tolerance is not met the last
// clamped estimate is used.
constexpr int kNewtonRounds = 32;
// Allowed error in path length units between the measured and the wanted distance into the
// segment.
constexpr float kLengthTolerance = 0.0001f;

// Matrices are stored by rows, m[3 * row + col], so column c is elements c, 3 + c and 6 + c.
SgVec3 Column(const SgMat3& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }

bool Finite(const SgVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// All nine entries must be finite.
bool Finite(const SgMat3& m) { return std::all_of(std::begin(m.m), std::end(m.m), [](float f) { return std::isfinite(f); }); }

// The inverse of Column: each vector fills one column of a row-major matrix.
SgMat3 FromColumns(const SgVec3& a, const SgVec3& b, const SgVec3& c) {
    SgMat3 m;
    const SgVec3 cols[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        m.m[k] = cols[k].x;
        m.m[3 + k] = cols[k].y;
        m.m[6 + k] = cols[k].z;
    }
    return m;
}

}  // namespace

// Registered as a kind of SgNode, so kind casts and the registry treat it as a node.
constinit SgTypeRecord Sg3dsPathController::typeRecord{"Sg3dsPathController", &SgNode::typeRecord};

int Sg3dsPathController::Register() {
    return SgClassRegistry::Register(typeRecord, SgCreateObject<Sg3dsPathController, SgLinkIdData3>);
}

const SgTypeRecord* Sg3dsPathController::GetTypeRecord() const { return &typeRecord; }

// ---- Keys ----

void Sg3dsPathController::SetPathKeys(const SgPositionKey* const* keys, uint32_t count) {
    // Everything is reset first, so a rejected key list leaves an empty path, a stale table and
    // zero curvature.
    pathKeys_.Clear();
    arcLengths_.clear();
    totalLength_ = 0.0f;
    arcTableStale_ = 1;
    maxCurvature_ = 0.0f;
    if (!SgAllKeysPresent(keys, count))
        return;
    pathKeys_ = SgKeyArray<SgPositionKey>::CloneOf(keys, count);
    // A path whose first and last keys share a position is treated as closed when the frame is
    // smoothed across its ends.
    openPath = pathKeys_.First()->position == pathKeys_.Last()->position ? 0 : 1;
    pathKeyIndex = 0;
    // Prepared first: the arc lengths run along the prepared curve.
    pathKeys_.First()->PrepareSequence(pathKeys_.Data(), count);
    // Without constant speed the table stays stale; FindSegmentByLength builds it on first use if
    // constantSpeed is turned on later.
    if (constantSpeed)
        BuildArcTable();
    // The largest curvature scales banking in Orientation; zero means no banking at all.
    maxCurvature_ = pathKeys_.First()->MaxCurvature(pathKeys_.Data(), count);
}

void Sg3dsPathController::SetPercentKeys(const SgFloatKey* const* keys, uint32_t count) {
    percentKeys_.Clear();
    if (!SgAllKeysPresent(keys, count))
        return;
    percentKeys_ = SgKeyArray<SgFloatKey>::CloneOf(keys, count);
    percentKeyIndex = 0;
    // The first and last percent-key times bound what MapTime returns.
    lowKeyTime = percentKeys_.First()->time;
    highKeyTime = percentKeys_.Last()->time;
    // Only the first key's type is checked; shaped keys need their tangents before interpolation.
    if (percentKeys_.First()->KeyType() == SgFloatKeyShaped::kType)
        SgFloatKeyShaped::ComputeTangents(percentKeys_.Data(), count);
}

// ---- Motion ----

void Sg3dsPathController::Update(float t) {
    // Segments run from key i to i + 1, so fewer than two path keys give no segment.
    if (pathKeys_.Count() < 2 || percentKeys_.IsEmpty())
        return;
    float m = MapTime(t);
    // Keys that are not numbers (or too large to interpolate) give no place on the path, nor does
    // a percent that is not a number: the node stays where it was rather than taking its children
    // nowhere.
    float percent = PercentAt(m);
    if (std::isnan(percent))
        return;
    Segment seg = FindSegment(percent);
    SgPositionKey out;
    const SgVec3 place = pathKeys_[seg.i]->Interpolate(&out, seg.s, pathKeys_[seg.j])->position;
    // When not following the path the current rotation is kept, and only the translation changes.
    const SgMat3 turn = followPath ? Orientation(seg.i, seg.j, seg.s) : localRotation;
    // Both results are checked before either is written, so the node is never left half updated.
    if (!Finite(place) || !Finite(turn))
        return;
    localRotation = turn;
    localTranslation = place;
    // Children are refreshed only when the timing base asks for a world update.
    if (worldUpdateFlag)
        UpdateAllStates();
}

// percentKeyIndex is handed in as the search's starting key, so steady time steps begin near the
// last interval.
float Sg3dsPathController::PercentAt(float m) {
    return SgEvaluateKeys(
        percentKeys_, percentKeyIndex, m, [](const SgFloatKey* k) { return k->value; },
        [](const SgFloatKey* k, float u, const SgFloatKey* next) { return k->Interpolate(u, next); });
}

Sg3dsPathController::Segment Sg3dsPathController::FindSegment(float p) {
    if (constantSpeed) {
        Segment seg = FindSegmentByLength(p);
        pathKeyIndex = static_cast<int32_t>(seg.i);
        return seg;
    }
    uint32_t n = pathKeys_.Count();
    // Percents before the first key time pin to the start of the first segment, and after the last
    // to the end of the last; with 4 keys, p past the end gives {2, 3, 1}.
    if (p <= pathKeys_[0]->time)
        return {0, 1, 0.0f};
    if (p >= pathKeys_[n - 1]->time)
        return {n - 2, n - 1, 1.0f};
    bool exact = false;
    // A non-negative result is the key whose interval holds p; exact means p lands on that key's
    // time.
    int32_t found = SgFindKeyInterval(pathKeys_.Data(), n, pathKeyIndex, p, exact);
    if (found >= 0) {
        auto i = static_cast<uint32_t>(found);
        if (exact)
            return {i, i + 1, 0.0f};
        return {i, i + 1, SgSegmentParameter(p, pathKeys_[i]->time, pathKeys_[i + 1]->time)};
    }
    // Key times that do not increase: the last key at or before p, at its start.
    uint32_t i = 0;
    // Keeps the last key whose time is at or below p, scanning every key.
    for (uint32_t k = 0; k < n; ++k)
        if (pathKeys_[k]->time <= p)
            i = k;
    // Clamped so that i + 1 is still a key.
    i = std::min(i, n - 2);
    return {i, i + 1, 0.0f};
}

Sg3dsPathController::Segment Sg3dsPathController::FindSegmentByLength(float p) {
    uint32_t n = pathKeys_.Count();
    // Written as !(p > 0) so that negative and NaN percents both land at the start.
    if (!(p > 0.0f))
        return {0, 1, 0.0f};
    if (p >= 1.0f)
        return {n - 2, n - 1, 1.0f};
    // A table set up before constantSpeed was turned on is built at its first use.
    BuildArcTable();
    // Example: totalLength_ 10 and p 0.35 give d 3.5; with lengths {0, 2, 5, 10} the loop stops at
    // k 1, so span 3, target 1.5 and the first guess s 0.5.
    float d = totalLength_ * p;
    uint32_t k = 0;
    // k + 2 < n keeps k on the last segment, n - 2, even if rounding leaves d past the table's
    // end.
    while (k + 2 < n && arcLengths_[k + 1] < d)
        ++k;
    float span = arcLengths_[k + 1] - arcLengths_[k];
    float target = d - arcLengths_[k];
    if (!(span > 0.0f))  // a segment of no length: its start
        return {k, k + 1, 0.0f};
    // The first guess assumes even speed within the segment.
    float s = std::clamp(target / span, 0.0f, 1.0f);
    for (int round = 0; round < kNewtonRounds; ++round) {
        // The length's derivative in s is the speed, so error / speed is a Newton step.
        float error = SegmentLength(k, s) - target;
        if (std::fabs(error) <= kLengthTolerance)
            break;
        float speed = SegmentSpeed(k, s);
        // A zero or non-finite speed would make the step undefined, so the search stops there.
        if (!(speed > 0.0f))
            break;
        // Each step is clamped so s never leaves the segment.
        s = std::clamp(s - error / speed, 0.0f, 1.0f);
    }
    return {k, k + 1, s};
}

// The speed at s is the length of the curve's first derivative between keys k and k + 1.
float Sg3dsPathController::SegmentSpeed(uint32_t k, float s) const {
    SgVec3 d;
    pathKeys_[k]->FirstDerivative(d, s, pathKeys_[k + 1]);
    return d.Length();
}

// Length from 0 to s by substituting u = s x: s times the weighted speeds at s times each node; s
// 0 gives 0.
float Sg3dsPathController::SegmentLength(uint32_t k, float s) const {
    float sum = 0.0f;
    for (int q = 0; q < 5; ++q)
        sum += kGaussWeights[q] * SegmentSpeed(k, s * kGaussNodes[q]);
    return s * sum;
}

// Fewer than two keys leave the table stale and the total at zero.
void Sg3dsPathController::BuildArcTable() {
    if (!arcTableStale_ || pathKeys_.Count() < 2)
        return;
    uint32_t n = pathKeys_.Count();
    // arcLengths_[k] is the length from key 0 to key k, so entry 0 is 0 and the table has one
    // entry per key.
    arcLengths_.assign(n, 0.0f);
    for (uint32_t k = 0; k + 1 < n; ++k)
        arcLengths_[k + 1] = arcLengths_[k] + SegmentLength(k, 1.0f);
    totalLength_ = arcLengths_[n - 1];
    // Only SetPathKeys marks the table stale again.
    arcTableStale_ = 0;
}

SgMat3 Sg3dsPathController::Orientation(uint32_t i, uint32_t j, float s) const {
    uint32_t n = pathKeys_.Count();
    if (n < 2)
        return SgIdentityMat3;
    SgVec3 t, normal, binormal;
    float curvature = 0.0f;
    // The frame at s: tangent, normal, binormal and curvature, the last used for banking.
    pathKeys_[i]->PathFrame(s, pathKeys_[j], t, normal, binormal, curvature);
    SgMat3 m;
    if (!smoothFrame) {
        // A horizontal side vector at right angles to the tangent, so the unsmoothed frame keeps
        // its side axis level.
        SgVec3 side{-t.y, t.x, 0.0f};
        side.Normalize();
        m = FromColumns(t, side, t.Cross(side));
    } else {
        // The window is a parameter distance from each end of a segment inside which normals are
        // blended.
        float w = smoothWindow;
        // Near a segment's ends the normal is blended with the neighbouring segment's, so the
        // frame turns smoothly through a key.
        auto blend = [&](uint32_t a1, float s1, uint32_t a2, float s2, float weight) {
            SgVec3 t1, n1, b1, t2, n2, b2;
            float k1 = 0.0f, k2 = 0.0f;
            pathKeys_[a1]->PathFrame(s1, pathKeys_[a1 + 1], t1, n1, b1, k1);
            pathKeys_[a2]->PathFrame(s2, pathKeys_[a2 + 1], t2, n2, b2, k2);
            // Weight 1 takes only the first frame's normal, weight 0 only the second's.
            normal = n1 * weight + n2 * (1.0f - weight);
            normal.Normalize();
            // The binormal comes from this point's tangent, keeping it at right angles to t.
            binormal = t.Cross(normal);
        };
        if (w != 0.0f) {
            // Example: w 0.1 and s 0.95 give weight (0.1 + 0.05) / 0.2 = 0.75 for this segment's
            // normal at 0.9; at s 1 the two normals share equally.
            if (s >= 1.0f - w) {
                uint32_t next = j;
                // On a closed path the last segment's neighbour is segment 0.
                if (!openPath && next == n - 1)
                    next = 0;
                // On an open path the last segment has no following segment, so nothing is
                // blended.
                if (next < n - 1)
                    blend(i, 1.0f - w, next, w, (w + 1.0f - s) / (2.0f * w));
            } else if (s <= w) {
                uint32_t prev = i;
                // On a closed path the first segment's neighbour is the last segment, n - 2.
                if (!openPath && prev == 0)
                    prev = n - 1;
                if (prev > 0)
                    blend(prev - 1, 1.0f - w, i, w, (w - s) / (2.0f * w));
            }
        }
        m = FromColumns(t, -normal, -binormal);
    }
    SgVec3 c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2);
    // Negating two columns turns the frame half a turn about the third axis, leaving its
    // handedness unchanged.
    if (flip) {
        c0 = -c0;
        c1 = -c1;
    }
    // Mode 1 moves the tangent into column 1, so local y points along the path; mode 2 moves it
    // into column 2 for local z.
    if (axisMode == 1) {
        SgVec3 old = c0;
        c0 = -c1;
        c1 = old;
    } else if (axisMode == 2) {
        SgVec3 old = c0;
        c0 = -c2;
        c2 = old;
    }
    m = FromColumns(c0, c1, c2);
    if (bank) {
        // Straight paths have no bend to bank into.
        float f = 0.0f;
        // Below the maximum f is (4 / pi) atan(curvature / max), under 1; at or above it f is 1.
        // Example: half the maximum gives about 0.59.
        if (maxCurvature_ > 0.0f)
            f = curvature < maxCurvature_ ? (4.0f / SgPi) * std::atan(curvature / maxCurvature_) : 1.0f;
        float angle = static_cast<float>(bankScale) * bankAngle * f;
        // The bank rotation, built from the tangent's components, is applied on the left of the
        // frame.
        m = SgMat3::Rotation(6, angle, t.x, t.y, t.z) * m;
    }
    return m;
}

// ---- Copies ----

void Sg3dsPathController::CopyFieldsInto(Sg3dsPathController* copy) const {
    // Timing fields first, then the node's own fields.
    CopyInto(*copy);
    SgNode::CopyFieldsInto(copy);
    // Set before SetPathKeys so the copy builds its arc table at once.
    copy->constantSpeed = constantSpeed;
    copy->SetPathKeys(pathKeys_.Data(), pathKeys_.Count());
    copy->SetPercentKeys(percentKeys_.Data(), percentKeys_.Count());
    // Copied after SetPathKeys so the source's value replaces the one computed from positions.
    copy->openPath = openPath;
    copy->bankScale = bankScale;
    copy->smoothFrame = smoothFrame;
    copy->bank = bank;
    copy->followPath = followPath;
    copy->bankAngle = bankAngle;
    copy->smoothWindow = smoothWindow;
    copy->axisMode = axisMode;
    copy->flip = flip;
    // The search starting keys are copied after the setters reset them to 0.
    copy->pathKeyIndex = pathKeyIndex;
    copy->percentKeyIndex = percentKeyIndex;
}

void Sg3dsPathController::WeighCopy(SgCopyWeight& weight) const {
    SgNode::WeighCopy(weight);
    const uint32_t path = pathKeys_.Count();
    // Example: 5 path keys, 3 percent keys and constant speed weigh 5 + 3 + 5 = 13.
    weight.Add(uint64_t{path} + percentKeys_.Count() + (constantSpeed && path >= 2 ? path : 0u));
}

SgAVObject* Sg3dsPathController::MakeCopy(SgAVObject* copy) {
    // A supplied copy is cast without a check, so it must be an Sg3dsPathController.
    auto* controller = copy ? static_cast<Sg3dsPathController*>(copy) : new Sg3dsPathController;
    CopyFieldsInto(controller);
    return controller;
}

// ---- Stream ----

bool Sg3dsPathController::LoadFromStream(SgSceneStream& s) {
    // Fields are read in the order SaveToStream writes them.
    if (!SgNode::LoadFromStream(s) || !SgAnimationTiming::LoadFromStream(s))
        return false;
    uint32_t pathCount = s.ReadU32();
    uint32_t percentCount = s.ReadU32();
    // SetPathKeys later replaces this with the value computed from the first and last positions.
    openPath = s.ReadU8();
    bankScale = s.ReadI32();
    smoothFrame = s.ReadU8();
    bank = s.ReadU8();
    // Read before the keys are set, so SetPathKeys builds the arc table when constant speed is on.
    constantSpeed = s.ReadU8();
    followPath = s.ReadU8();
    bankAngle = s.ReadF32();
    smoothWindow = s.ReadF32();
    axisMode = s.ReadU16();
    flip = s.ReadU8();
    SgKeyArray<SgPositionKey> path;
    SgKeyArray<SgFloatKey> percent;
    // If either key block fails the controller's keys are left as they were.
    if (!SgLoadKeyRecords(s, SgPositionKey::Table(), pathCount, path) ||
        !SgFloatKey::LoadRecords(s, percentCount, percent))
        return false;
    SetPathKeys(path.Data(), path.Count());
    SetPercentKeys(percent.Data(), percent.Count());
    return s.ReadOk();
}

void Sg3dsPathController::SaveToStream(SgSceneStream& s) const {
    SgNode::SaveToStream(s);
    SgAnimationTiming::SaveToStream(s);
    // Counts come first so a load knows how many key records to read.
    s.WriteU32(pathKeys_.Count());
    s.WriteU32(percentKeys_.Count());
    s.WriteU8(openPath);
    s.WriteI32(bankScale);
    s.WriteU8(smoothFrame);
    s.WriteU8(bank);
    s.WriteU8(constantSpeed);
    s.WriteU8(followPath);
    s.WriteF32(bankAngle);
    s.WriteF32(smoothWindow);
    s.WriteU16(axisMode);
    s.WriteU8(flip);
    SgSaveKeyRecords(s, pathKeys_.Data(), pathKeys_.Count());
    SgSaveKeyRecords(s, percentKeys_.Data(), percentKeys_.Count());
}

bool Sg3dsPathController::IsEqualTo(const SgObject* other) const {
    // A null or other kind of object is never equal.
    const auto* o = SgKindCast<Sg3dsPathController>(other);
    if (!o || !SgNode::IsEqualTo(o) || !SgAnimationTiming::IsEqualTo(*o))
        return false;
    if (pathKeys_.Count() != o->pathKeys_.Count() || percentKeys_.Count() != o->percentKeys_.Count())
        return false;
    for (uint32_t i = 0; i < pathKeys_.Count(); ++i)
        if (pathKeys_[i]->IsNotEqualTo(o->pathKeys_[i]))
            return false;
    for (uint32_t i = 0; i < percentKeys_.Count(); ++i)
        if (percentKeys_[i]->IsNotEqualTo(o->percentKeys_[i]))
            return false;
    // The arc table and its stale flag are compared too, so a controller whose table has been
    // built differs from one whose table has not.
    return arcLengths_ == o->arcLengths_ && SgSameFloat(totalLength_, o->totalLength_) &&
           arcTableStale_ == o->arcTableStale_ && openPath == o->openPath && bankScale == o->bankScale &&
           smoothFrame == o->smoothFrame && bank == o->bank && constantSpeed == o->constantSpeed &&
           followPath == o->followPath && SgSameFloat(bankAngle, o->bankAngle) &&
           SgSameFloat(smoothWindow, o->smoothWindow) && axisMode == o->axisMode && flip == o->flip;
}
