/*
 * Implements the base for drawable leaves. It holds model vertices and normals, and for each world
 * state it keeps world-space copies of them that are transformed only when needed. It also fits
 * bounds, counts draws and routes collision queries. Placement and model changes only set
 * refreshVertices on states. PushDrawState, WorldVertices and WorldNormals run TransformToWorld
 * when that mark is set, and the transform clears it. RefreshBoundOver sets the current state that
 * WorldVertices and WorldNormals read. Collision tries a descending node's hand-over first, then
 * an installed triangle test, then the bound volumes.
 */
#include "engine/core/sg_geometry.h"

#include <cmath>

#include "engine/core/sg_camera.h"
#include "engine/core/sg_node.h"
#include "engine/core/sg_processor.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"
#include "engine/core/sg_stream_arrays.h"

namespace {

// Indexed 0 for objects, 1 for triangles and 2 for vertices. CountDraw adds to them and
// ResetRenderCounts zeroes all three.
uint32_t g_renderCounts[3] = {};
// Stays null until SetTriangleCollisionTest installs a test; while it is null, Collide goes
// straight from the node check to VolumeContact.
SgGeometry::TriangleCollisionTest g_triangleTest = nullptr;

// An installed routine, when set, replaces the built-in TransformPointsScaled, and it gets the
// same rotation, uniform scale and translation.
void TransformScaled(uint32_t count, const SgVec3* in, SgVec3* out, const SgMat3& m, float scale, const SgVec3& t) {
    if (SgTransformPointsScaledRoutine)
        SgTransformPointsScaledRoutine(count, in, out, m, scale, t);
    else
        TransformPointsScaled(count, in, out, m, scale, t);
}

// Takes the same choice for transforms by rotation only. It is used for normals, so they get
// neither scale nor translation.
void TransformPlain(uint32_t count, const SgVec3* in, SgVec3* out, const SgMat3& m) {
    if (SgTransformPointsRoutine)
        SgTransformPointsRoutine(count, in, out, m);
    else
        TransformPoints(count, in, out, m);
}

// Points become m p + e, normals (m inverse) transposed times n.
void BakeTransform(uint32_t count, SgVec3* points, SgVec3* normals, const SgMat3& m, const SgVec3& e) {
    // Either array may be null. A null normals array skips the matrix inversion entirely.
    if (points)
        for (uint32_t i = 0; i < count; ++i)
            points[i] = m * points[i] + e;
    if (!normals)
        return;
    // The inverse transpose keeps normals perpendicular to the surface when m is not a pure
    // rotation; for a pure rotation it equals m.
    SgMat3 inverse;
    m.Invert(inverse);
    SgMat3 normalMatrix = inverse.Transpose();
    for (uint32_t i = 0; i < count; ++i)
        normals[i] = normalMatrix * normals[i];
}

}  // namespace

SgGeometryWorldState::~SgGeometryWorldState() = default;

constinit SgTypeRecord SgGeometry::typeRecord{"SgGeometry", &SgAVObject::typeRecord};

// The class is abstract because ComputeNormals is pure, hence the abstract creator; concrete
// subclasses register their own.
int SgGeometry::Register() { return SgClassRegistry::Register(typeRecord, SgCreateAbstract); }

const SgTypeRecord* SgGeometry::GetTypeRecord() const { return &typeRecord; }

void SgGeometry::SetTriangleCollisionTest(TriangleCollisionTest test) { g_triangleTest = test; }

void SgGeometry::ResetRenderCounts() { g_renderCounts[0] = g_renderCounts[1] = g_renderCounts[2] = 0; }

void SgGeometry::GetRenderCounts(uint32_t& objects, uint32_t& triangles, uint32_t& vertices) {
    objects = g_renderCounts[0];
    triangles = g_renderCounts[1];
    vertices = g_renderCounts[2];
}

// Each call counts one object; a draw of 12 triangles over 8 vertices adds 1, 12 and 8 to the
// three counters.
void SgGeometry::CountDraw(uint32_t triangles, uint32_t vertices) {
    g_renderCounts[0] += 1;
    g_renderCounts[1] += triangles;
    g_renderCounts[2] += vertices;
}

SgGeometry::SgGeometry() { ResetWorldStates(); }

// The bound is fitted over all vertexCount vertices at once, from the geometry's own vertices_
// array.
SgGeometry::SgGeometry(uint16_t vertexCount, const SgVec3* vertices, const SgVec3* normals)
    : vertexCount_(vertexCount), vertices_(SgCopyArray(vertices, vertexCount)), normals_(SgCopyArray(normals, vertexCount)) {
    modelBound_.FitToPoints(vertexCount_, vertices_.get());
    ResetWorldStates();
}

SgGeometry::~SgGeometry() {
    // The states go first: they may hold collision data over the model arrays.
    worldStates_.RemoveAll();
    // Cleared so nothing reaches a removed state through the current pointer during the rest of
    // destruction.
    currentState_ = nullptr;
}

// Every state this class makes is an SgGeometryWorldState, which lets GeometryState cast without a
// check.
SgWorldState* SgGeometry::NewWorldState() { return new SgGeometryWorldState; }

// ---- Copies ----

void SgGeometry::CopyFieldsInto(SgGeometry* copy) const {
    SgAVObject::CopyFieldsInto(copy);
    copy->vertexCount_ = vertexCount_;
    copy->vertices_ = SgCopyArray(vertices_.get(), vertexCount_);
    copy->normals_ = SgCopyArray(normals_.get(), vertexCount_);
    copy->modelBound_.Copy(modelBound_);
    // The copy's states, if any, are marked so that their world arrays are rebuilt from the copied
    // model arrays at first use.
    copy->MarkWorldArraysStale();
}

void SgGeometry::WeighCopy(SgCopyWeight& weight) const {
    SgAVObject::WeighCopy(weight);
    // Adds one unit per vertex and one per normal, only for the arrays present: 100 vertices with
    // normals add 200, and without normals add 100.
    weight.Add(uint64_t{vertices_ ? vertexCount_ : 0u} + (normals_ ? vertexCount_ : 0u));
}

void SgGeometry::WeighWorldState(SgCopyWeight& weight) const {
    // Every vertex has its world slot, whatever count is transformed.
    const uint64_t slots = vertexCount_ ? vertexCount_ : 1u;
    // Adds one unit for the state plus one per slot of each present array. With vertexCount_ 0 a
    // present array still gets one slot, matching the allocation in TransformVerticesToWorld, so
    // zero vertices with vertices_ set weigh 2.
    weight.Add(1 + (vertices_ ? slots : 0) + (normals_ ? slots : 0));
}

SgAVObject* SgGeometry::MakeCopy(SgAVObject* copy) {
    // Abstract: only a concrete class's copy comes here.
    if (!copy)
        return nullptr;
    // The static_cast relies on the caller passing an object of this geometry's class or of a
    // subclass.
    CopyFieldsInto(static_cast<SgGeometry*>(copy));
    return copy;
}

// ---- Placement, world arrays and bounds ----

void SgGeometry::ComposeWorldPlacement(SgWorldState* state) {
    SgAVObject::ComposeWorldPlacement(state);
    // The transform itself is deferred: only the mark is set here, and the arrays are filled at
    // the next draw or read.
    if (currentState_)
        currentState_->refreshVertices = 1;
}

void SgGeometry::PushDrawState(SgCamera* camera, SgWorldState* state) {
    SgAVObject::PushDrawState(camera, state);
    // Brings the world arrays up to date before the draw, so it reads positions that match the
    // placement just composed.
    if (currentState_ && currentState_->refreshVertices)
        TransformToWorld(currentState_);
}

void SgGeometry::TransformToWorld(SgWorldState* state) { TransformVerticesToWorld(state, vertexCount_); }

void SgGeometry::TransformVerticesToWorld(SgWorldState* state, uint32_t count) {
    if (!state)
        return;
    SgGeometryWorldState* gs = GeometryState(state);
    // Clamps the count so that one past the model never reads beyond vertices_.
    if (count > vertexCount_)
        count = vertexCount_;
    // Each array gets vertexCount_ slots, at least one, so a later call with a larger count needs
    // no new allocation. A transform over fewer vertices leaves the remaining slots as they were.
    size_t slots = vertexCount_ ? vertexCount_ : 1;
    if (vertices_) {
        if (!gs->worldVertices)
            gs->worldVertices.reset(new SgVec3[slots]);
        TransformScaled(count, vertices_.get(), gs->worldVertices.get(), state->worldRotation, state->worldScale,
                        state->worldTranslation);
    }
    if (normals_) {
        if (!gs->worldNormals)
            gs->worldNormals.reset(new SgVec3[slots]);
        TransformPlain(count, normals_.get(), gs->worldNormals.get(), state->worldRotation);
    }
    // The mark is cleared even when both arrays are null, so such a state is not transformed again
    // until it is marked.
    state->refreshVertices = 0;
}

SgVec3* SgGeometry::WorldVertices() {
    if (!currentState_)
        return nullptr;
    // A state marked stale by a placement or model change is transformed here, at its first read.
    if (currentState_->refreshVertices)
        TransformToWorld(currentState_);
    // Returns null when the geometry has no vertices, because the world array is then never
    // allocated.
    return GeometryState(currentState_)->worldVertices.get();
}

SgVec3* SgGeometry::WorldNormals() {
    if (!currentState_)
        return nullptr;
    if (currentState_->refreshVertices)
        TransformToWorld(currentState_);
    return GeometryState(currentState_)->worldNormals.get();
}

void SgGeometry::RefreshWorldBound(SgWorldState* state) { RefreshBoundOver(state, vertexCount_); }

void SgGeometry::RefreshBoundOver(SgWorldState* state, uint32_t count) {
    if (!state)
        return;
    currentState_ = state;
    // Fits only while the bound is marked unset, over at most vertexCount_ vertices; a count of 10
    // on a 6-vertex shape fits 6.
    if (modelBound_.unset)
        modelBound_.FitToPoints(count < vertexCount_ ? count : vertexCount_, vertices_.get());
    // The model bound is carried into world space by the state's rotation, translation and scale
    // on every call.
    state->worldBound.TransformBy(modelBound_, state->worldRotation, state->worldTranslation, state->worldScale);
}

void SgGeometry::AbsorbTransform(const SgMat3& rotation, const SgVec3& translation, float, uint8_t inParentFrame) {
    // In the parent's frame the vertices change so that s L v' + u = R (s L v + u) + t for the
    // unchanged local placement (L, u, s).
    SgMat3 r;
    SgVec3 t;
    // TransformInOwnFrame turns the given transform into r and t acting on model coordinates. The
    // scale argument is not used here, so only the rigid part is baked.
    TransformInOwnFrame(rotation, translation, inParentFrame, r, t);
    BakeTransform(vertexCount_, vertices_.get(), normals_.get(), r, t);
    // Refits at once rather than through the unset mark, because the vertices themselves have
    // moved.
    modelBound_.FitToPoints(vertexCount_, vertices_.get());
    MarkWorldArraysStale();
}

void SgGeometry::MarkWorldArraysStale() {
    // Runs over every used slot and skips empty ones.
    for (uint32_t i = 0; i < worldStates_.UsedSize(); ++i)
        if (SgWorldState* s = worldStates_.At(i))
            s->refreshVertices = 1;
}

void SgGeometry::MarkModelChanged() {
    // The unset mark makes the next RefreshBoundOver refit the bound instead of reusing the old
    // sphere.
    modelBound_.unset = 1;
    MarkWorldArraysStale();
}

void SgGeometry::FitOrientedBox(SgVec3& centre, SgVec3 axes[3], float extents[3]) const {
    centre = SgVec3();
    for (int k = 0; k < 3; ++k) {
        axes[k] = SgVec3(k == 0, k == 1, k == 2);
        extents[k] = 0.0f;
    }
    // With no vertices the box stays at the origin, aligned with the axes, with zero extents.
    if (!vertexCount_ || !vertices_)
        return;
    float r = 1.0f / vertexCount_;
    SgVec3 sum;
    for (uint32_t i = 0; i < vertexCount_; ++i)
        sum = sum + vertices_[i];
    centre = sum * r;
    // Holds the six distinct entries of the symmetric covariance: xx, xy, xz, yy, yz and zz.
    float c[6] = {};
    for (uint32_t i = 0; i < vertexCount_; ++i) {
        SgVec3 d = vertices_[i] - centre;
        c[0] += d.x * d.x;
        c[1] += d.x * d.y;
        c[2] += d.x * d.z;
        c[3] += d.y * d.y;
        c[4] += d.y * d.z;
        c[5] += d.z * d.z;
    }
    for (float& v : c)
        v *= r;
    SgMat3 covariance{{c[0], c[1], c[2], c[1], c[3], c[4], c[2], c[4], c[5]}};
    float values[3];
    SgMat3 vectors;
    covariance.EigenSolve(values, vectors);
    // Takes column k of vectors (elements k, 3+k and 6+k) as axis k.
    for (int k = 0; k < 3; ++k)
        axes[k] = SgVec3(vectors.m[k], vectors.m[3 + k], vectors.m[6 + k]);
    // Each half-extent is the largest absolute projection of a centred vertex on that axis, so the
    // box holds every vertex.
    for (uint32_t i = 0; i < vertexCount_; ++i) {
        SgVec3 d = vertices_[i] - centre;
        for (int k = 0; k < 3; ++k)
            extents[k] = std::fmax(extents[k], std::fabs(d.Dot(axes[k])));
    }
}

// ---- Drawing helpers ----

SgVec3 SgGeometry::CameraInModel(const SgCamera* camera, const SgWorldState* state) {
    // Undoes the world placement: it subtracts the translation, applies the transposed rotation
    // and divides by the scale. With the camera at (5,0,0), translation (1,0,0), identity rotation
    // and scale 2, the result is (2,0,0). A zero scale skips the division.
    SgVec3 c = camera->WorldLocation() - state->worldTranslation;
    SgVec3 m = state->worldRotation.Transpose() * c;
    return state->worldScale != 0.0f ? m * (1.0f / state->worldScale) : m;
}

bool SgGeometry::BeginDraw(SgCamera* camera) {
    SgDisplay* display = camera ? camera->Display() : nullptr;
    // Returns false with no camera, no display or no renderer, and then nothing is applied.
    if (!display || !display->Renderer())
        return false;
    display->ApplyPendingState();
    camera->PassClipPlanes();
    return true;
}

// ---- Per-state data and collision ----

void SgGeometry::ReleaseState(SgWorldState* state) {
    // A given state loses only its own collision data; with null, every used slot's state loses
    // it.
    if (state) {
        GeometryState(state)->collisionData.reset();
        return;
    }
    for (uint32_t i = 0; i < worldStates_.UsedSize(); ++i)
        if (SgWorldState* s = worldStates_.At(i))
            GeometryState(s)->collisionData.reset();
}

int SgGeometry::Collide(float time, SgAVObject* other, SgCollisionPair& pair, bool report) {
    // A false result from BeginCollision ends the query with no contact.
    if (!BeginCollision(time, other, pair))
        return 0;
    // A node that descends takes the query over.
    SgNode* node = SgKindCast<SgNode>(other);
    if (node && node->collisionMode != 0)
        return HandOver(time, other, pair, report);
    if (g_triangleTest) {
        // A result of 0 or 1 is final; any negative result falls through to VolumeContact.
        int decided = g_triangleTest(this, other, time, pair, report);
        if (decided >= 0)
            return decided;
    }
    return VolumeContact(time, other, pair, report);
}

bool SgGeometry::TestCollision(float time, SgAVObject* other, SgCollisionPair& pair) {
    // With report false the query can stop at the first contact. FindCollisions passes true and
    // returns Collide's int unchanged.
    return Collide(time, other, pair, false) != 0;
}

int SgGeometry::FindCollisions(float time, SgAVObject* other, SgCollisionPair& pair) {
    return Collide(time, other, pair, true);
}

bool SgGeometry::HasSameProperties(const SgAVObject* other, uint32_t typeMask) const {
    const SgGeometry* o = SgKindCast<SgGeometry>(other);
    if (!o || !SgAVObject::HasSameProperties(o, typeMask))
        return false;
    // Compares only whether each array is present, not counts or contents, so two geometries that
    // both have vertices and lack normals match whatever their sizes.
    return (vertices_ != nullptr) == (o->vertices_ != nullptr) && (normals_ != nullptr) == (o->normals_ != nullptr);
}

// ---- Stream ----

bool SgGeometry::LoadFromStream(SgSceneStream& s) {
    if (!SgAVObject::LoadFromStream(s))
        return false;
    // The count is read first and sizes both optional arrays.
    vertexCount_ = s.ReadU16();
    if (!SgLoadOptionalArray(s, vertexCount_, 12, vertices_) || !SgLoadOptionalArray(s, vertexCount_, 12, normals_))
        return false;
    modelBound_.LoadFromStream(s);
    // Whatever bound the file holds, the first refresh fits one to the vertices.
    modelBound_.unset = 1;
    // A short or failed read anywhere above shows up here through the stream's status.
    return s.ReadOk();
}

// There is nothing specific to geometry to link or register, so only the base part runs.
void SgGeometry::LinkFromStream(SgSceneStream& s) { SgAVObject::LinkFromStream(s); }

bool SgGeometry::RegisterInStream(SgSceneStream& s) { return SgAVObject::RegisterInStream(s); }

// Writes in the order LoadFromStream reads: count, vertices, normals, bound.
void SgGeometry::SaveToStream(SgSceneStream& s) const {
    SgAVObject::SaveToStream(s);
    s.WriteU16(vertexCount_);
    SgSaveOptionalArray(s, vertexCount_, vertices_.get());
    SgSaveOptionalArray(s, vertexCount_, normals_.get());
    modelBound_.SaveToStream(s);
}

bool SgGeometry::IsEqualTo(const SgObject* other) const {
    const SgGeometry* o = SgKindCast<SgGeometry>(other);
    if (!o || !SgAVObject::IsEqualTo(o) || vertexCount_ != o->vertexCount_)
        return false;
    // Both arrays are compared over vertexCount_ entries, and the model bound is compared last.
    return SgSameArrays(vertices_.get(), o->vertices_.get(), vertexCount_) &&
           SgSameArrays(normals_.get(), o->normals_.get(), vertexCount_) && modelBound_.IsEqualTo(o->modelBound_);
}
