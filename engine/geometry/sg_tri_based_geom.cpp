/*
 * Holds the data shared by triangle-based geometry: optional texture sets (textureSetCount_ sets
 * of vertexCount_ entries, stored one after another), per-vertex colors and one plane per
 * triangle. Subclasses supply the triangles through GetTriangle and GetActiveTriangleCount, which
 * the base answers with none. Planes and normals are derived from the triangle corners. Drawing
 * refreshes world vertices when the state asks, then hands every array to a renderer member
 * function. Picking moves the ray into model space, tests each active triangle and blends vertex
 * attributes with barycentric weights. ownership_ marks borrowed arrays that Replace* must not
 * free.
 */
#include "engine/geometry/sg_tri_based_geom.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/core/sg_camera.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"
#include "engine/core/sg_stream_arrays.h"

namespace {

// Shared tolerance for the facing test, the parallel test and the degenerate-triangle determinant.
constexpr float kPickEpsilon = 1e-5f;

// Barycentric blend; the pick loop passes weights that sum to 1.
SgVec3 Weighted(const SgVec3& a, const SgVec3& b, const SgVec3& c, float w0, float w1, float w2) {
    return a * w0 + b * w1 + c * w2;
}

}  // namespace

constinit SgTypeRecord SgTriBasedGeom::typeRecord{"SgTriBasedGeom", &SgGeometry::typeRecord};

int SgTriBasedGeom::Register() { return SgClassRegistry::Register(typeRecord, SgCreateAbstract); }

const SgTypeRecord* SgTriBasedGeom::GetTypeRecord() const { return &typeRecord; }

// planes_ always gets at least one entry, even for zero triangles. The texture set is copied only
// when one is given, and then it counts as a single set.
SgTriBasedGeom::SgTriBasedGeom(uint16_t vertexCount, const SgVec3* vertices, const SgVec3* normals,
                               uint16_t triangleCount, const SgVec3* textureSet, const SgRgba* colors)
    : SgGeometry(vertexCount, vertices, normals),
      triangleCount_(triangleCount),
      planes_(new SgPlaneEq[triangleCount ? triangleCount : 1]) {
    if (textureSet) {
        textureSets_ = SgCopyArray(textureSet, vertexCount).release();
        textureSetCount_ = 1;
    }
    colors_ = SgCopyArray(colors, vertexCount).release();
}

// Both calls free owned arrays and skip borrowed ones.
SgTriBasedGeom::~SgTriBasedGeom() {
    ReplaceTextureSets(nullptr, 0);
    ReplaceColors(nullptr);
}

// Frees the current sets unless they are borrowed. The new array is always treated as owned,
// because the flag is cleared.
void SgTriBasedGeom::ReplaceTextureSets(SgVec3* sets, uint16_t count) {
    if (!(ownership_ & kBorrowedTextureSets))
        delete[] textureSets_;
    ownership_ &= ~kBorrowedTextureSets;
    textureSets_ = sets;
    textureSetCount_ = count;
}

void SgTriBasedGeom::ReplaceColors(SgRgba* colors) {
    if (!(ownership_ & kBorrowedColors))
        delete[] colors_;
    ownership_ &= ~kBorrowedColors;
    colors_ = colors;
}

// ReplaceColors has just cleared the flag, so the borrowed mark is set only for a non-null array,
// which this geometry will then never free.
void SgTriBasedGeom::BorrowColors(SgRgba* colors) {
    ReplaceColors(colors);
    if (colors)
        ownership_ |= kBorrowedColors;
}

// A null set is ignored. Example: with 2 sets and 4 vertices, the 8 old entries are copied to
// slots 0..7 and the new set fills slots 8..11; the old array goes through ReplaceTextureSets.
void SgTriBasedGeom::AddTextureSet(const SgVec3* set) {
    if (!set)
        return;
    size_t n = vertexCount_;
    SgVec3* sets = new SgVec3[(textureSetCount_ + 1) * n + 1];
    if (textureSets_)
        for (size_t i = 0; i < textureSetCount_ * n; ++i)
            sets[i] = textureSets_[i];
    for (size_t i = 0; i < n; ++i)
        sets[textureSetCount_ * n + i] = set[i];
    ReplaceTextureSets(sets, static_cast<uint16_t>(textureSetCount_ + 1));
}

// ---- Triangles ----

uint16_t SgTriBasedGeom::GetActiveTriangleCount() const { return 0; }

// The base has no triangles, so every loop below skips all indices here.
bool SgTriBasedGeom::GetTriangle(uint32_t, uint16_t corners[3], SgPlaneEq*& plane) const {
    corners[0] = corners[1] = corners[2] = 0;
    plane = nullptr;
    return false;
}

void SgTriBasedGeom::ReservedOperation() {}

// Each plane normal is (p1-p0)x(p2-p1), not normalized, and its constant is n·p0. Example:
// p0=(0,0,0), p1=(1,0,0), p2=(1,1,0) give n=(0,0,1) and constant 0. Triangles without a stored
// plane are skipped.
void SgTriBasedGeom::ComputePlanesFromCorners() {
    if (!vertices_)
        return;
    if (!planes_)
        planes_.reset(new SgPlaneEq[triangleCount_ ? triangleCount_ : 1]);
    for (uint32_t i = 0; i < triangleCount_; ++i) {
        uint16_t c[3];
        SgPlaneEq* plane;
        if (!GetTriangle(i, c, plane) || !plane)
            continue;
        const SgVec3 &p0 = vertices_[c[0]], &p1 = vertices_[c[1]], &p2 = vertices_[c[2]];
        SgVec3 n = (p1 - p0).Cross(p2 - p1);
        *plane = SgPlaneEq(n, n.Dot(p0));
    }
}

// Normals are zeroed, then each triangle adds its unit-sized normal to its three corners, and the
// sums are normalized. With fromPlanes the stored plane normal is used. Otherwise the normal is
// recomputed and written back as a unit-normal plane.
void SgTriBasedGeom::ComputeNormalsFromCorners(bool fromPlanes) {
    if (!vertices_)
        return;
    if (!planes_)
        ComputePlanesFromCorners();
    if (!normals_)
        normals_.reset(new SgVec3[vertexCount_ ? vertexCount_ : 1]());
    else
        for (uint32_t i = 0; i < vertexCount_; ++i)
            normals_[i] = SgVec3();
    for (uint32_t i = 0; i < triangleCount_; ++i) {
        uint16_t c[3];
        SgPlaneEq* plane;
        if (!GetTriangle(i, c, plane) || !plane)
            continue;
        const SgVec3& p0 = vertices_[c[0]];
        SgVec3 n = fromPlanes ? plane->normal : (vertices_[c[1]] - p0).Cross(vertices_[c[2]] - vertices_[c[1]]);
        n = n * SgVec3::TableUnitFactor(n.SquaredLength());
        if (!fromPlanes)
            *plane = SgPlaneEq(n, n.Dot(p0));
        for (uint16_t corner : c)
            normals_[corner] = normals_[corner] + n;
    }
    SgVec3::NormalizeArrayFast(normals_.get(), vertexCount_);
    // The world-space copies no longer match the new normals.
    MarkWorldArraysStale();
}

// ---- Drawing ----

SgGeometryWorldState* SgTriBasedGeom::FreshState(SgWorldState* state) {
    // Vertices are re-transformed only when the state asks for it.
    if (state->refreshVertices)
        TransformToWorld(state);
    return GeometryState(state);
}

// Fails without a state or when BeginDraw refuses. currentState_ records the state being drawn.
bool SgTriBasedGeom::PrepareDraw(SgCamera* camera, SgWorldState* state, bool sendPlacement) {
    if (!state || !BeginDraw(camera))
        return false;
    currentState_ = state;
    if (sendPlacement)
        camera->Display()->Renderer()->SetModelTransform(state->worldTranslation, state->worldRotation,
                                                          state->worldScale);
    return true;
}

// draw is a renderer member function. It receives world vertices and normals, planes, texture
// sets, colors, the world bound and the camera position in model space.
bool SgTriBasedGeom::SubmitUnindexed(SgCamera* camera, SgWorldState* state, UnindexedDraw draw, uint16_t triangles) {
    if (!PrepareDraw(camera, state, true))
        return false;
    SgGeometryWorldState* gs = FreshState(state);
    SgRender* renderer = camera->Display()->Renderer();
    (renderer->*draw)(triangles, gs->worldVertices.get(), gs->worldNormals.get(), planes_.get(), textureSetCount_,
                      textureSets_, colors_, state->worldBound, CameraInModel(camera, state));
    return true;
}

// ---- Picking ----

bool SgTriBasedGeom::RayMeetsTriangle(const SgVec3& o, const SgVec3& d, const SgPlaneEq& plane, const SgVec3& p0,
                                      const SgVec3& p1, const SgVec3& p2, bool cull, float& t, float& w1, float& w2) {
    // k is the cosine-weighted approach of the ray to the plane. When culling, a ray travelling
    // along the normal (k above epsilon) meets the back side and is rejected.
    float k = plane.normal.Dot(d);
    if (cull && k > kPickEpsilon)
        return false;
    if (std::fabs(k) <= kPickEpsilon)
        return false;
    // t solves n·(o + d·t) = constant.
    t = -(plane.normal.Dot(o) - plane.constant) / k;
    if (t < 0.0f)
        return false;
    SgVec3 p = o + d * t;
    SgVec3 e1 = p1 - p0, e2 = p2 - p0, w = p0 - p;
    // Gram matrix of the edges. det is the squared parallelogram area, and it is near zero for a
    // degenerate triangle.
    double a = e1.Dot(e1), b = e1.Dot(e2), g = e2.Dot(e2);
    double det = std::fabs(g * a - b * b);
    if (det < kPickEpsilon)
        return false;
    double e1w = e1.Dot(w), e2w = e2.Dot(w);
    // v1 and v2 are the weights of p1 and p2, scaled by det. Example: p0=(0,0,0), p1=(1,0,0),
    // p2=(0,1,0), p=(0.25,0.25,0) gives det=1 and v1=v2=0.25, which is inside.
    double v1 = e2w * b - e1w * g;
    double v2 = e1w * b - e2w * a;
    if (v1 < 0 || v2 < 0 || v1 + v2 > det)
        return false;
    w1 = static_cast<float>(v1 / det);
    w2 = static_cast<float>(v2 / det);
    return true;
}

// Returns true only when picking should stop. A miss on the bound returns false so the caller
// tries the next state.
bool SgTriBasedGeom::PickState(const SgVec3& origin, const SgVec3& direction, SgPickRequest& request,
                               SgWorldState* state) {
    currentState_ = state;
    // A state the ray misses ends nothing: the other states may still be hit.
    if (!RayMeetsWorldBound(origin, direction))
        return false;
    if (!request.DescendsIntoObjects()) {
        // Without descent, the whole object records one hit per state.
        request.hits.SetAtGrow(request.hits.UsedSize(), std::make_unique<SgPickHit>(this, state));
        return request.stopMode == 1;
    }
    uint16_t active = GetActiveTriangleCount();
    if (active == 0 || !vertices_)
        return false;
    const SgMat3& r = state->worldRotation;
    SgMat3 rt = r.Transpose();
    // The ray is mapped by the inverse placement, a transposed rotation and division by the scale;
    // a zero scale collapses it. Because the direction is divided as well, o + d·t maps back to
    // origin + direction·t, so t is the world ray parameter.
    float inverseScale = state->worldScale != 0.0f ? 1.0f / state->worldScale : 0.0f;
    SgVec3 o = (rt * (origin - state->worldTranslation)) * inverseScale;
    SgVec3 d = (rt * direction) * inverseScale;

    for (uint32_t i = 0; i < active; ++i) {
        uint16_t c[3];
        SgPlaneEq* stored;
        if (!GetTriangle(i, c, stored))
            continue;
        const SgVec3 &p0 = vertices_[c[0]], &p1 = vertices_[c[1]], &p2 = vertices_[c[2]];
        SgPlaneEq plane;
        if (stored) {
            plane = *stored;
        } else {
            SgVec3 n = (p1 - p0).Cross(p2 - p1);
            plane = SgPlaneEq(n, n.Dot(p0));
        }
        float t, w1, w2;
        if (!RayMeetsTriangle(o, d, plane, p0, p1, p2, request.cullBackFaces != 0, t, w1, w2))
            continue;
        // w0 completes the weights so all three sum to 1.
        float w0 = 1.0f - w1 - w2;
        auto hit = std::make_unique<SgPickHit>(this, state);
        SgVec3 p = o + d * t;
        // Mode 1 reports the point and the normal in world space; other modes report them in model
        // space.
        bool world = request.coordinateMode == 1;
        hit->point = world ? r * (p * state->worldScale) + state->worldTranslation : p;
        hit->distance = t;
        hit->triangle = static_cast<uint16_t>(i);
        // Only set 0 is sampled, since the corner indices address vertexCount_ entries.
        if (request.wantTextureCoord && textureSets_)
            hit->textureCoord = Weighted(textureSets_[c[0]], textureSets_[c[1]], textureSets_[c[2]], w0, w1, w2);
        if (request.wantNormal) {
            SgVec3 n = request.normalFromVertexNormals && normals_
                           ? Weighted(normals_[c[0]], normals_[c[1]], normals_[c[2]], w0, w1, w2)
                           : plane.normal;
            n.Normalize();
            hit->normal = world ? r * n : n;
        }
        if (request.wantColor && colors_) {
            const SgRgba &a = colors_[c[0]], &b = colors_[c[1]], &e = colors_[c[2]];
            hit->color = SgRgba(a.r * w0 + b.r * w1 + e.r * w2, a.g * w0 + b.g * w1 + e.g * w2,
                                a.b * w0 + b.b * w1 + e.b * w2, a.a * w0 + b.a * w1 + e.a * w2);
        } else {
            // White is reported when no color is asked for or none is stored.
            hit->color = SgRgba(1.0f, 1.0f, 1.0f, 1.0f);
        }
        request.hits.SetAtGrow(request.hits.UsedSize(), std::move(hit));
        if (request.StopsAtFirstHit())
            return true;
    }
    return false;
}

void SgTriBasedGeom::CollectRayHits(const SgVec3& origin, const SgVec3& direction, SgPickRequest& request,
                                    SgWorldState* state) {
    // A given state is the only one picked. Otherwise each world state is tried until one asks to
    // stop.
    if (state) {
        PickState(origin, direction, request, state);
        return;
    }
    for (uint32_t i = 0; i < worldStates_.UsedSize(); ++i)
        if (SgWorldState* s = worldStates_.At(i))
            if (PickState(origin, direction, request, s))
                return;
}

// ---- Placement and alikeness ----

void SgTriBasedGeom::AbsorbTransform(const SgMat3& rotation, const SgVec3& translation, float scale,
                                     uint8_t inParentFrame) {
    SgGeometry::AbsorbTransform(rotation, translation, scale, inParentFrame);
    // The absorbed transform moves the vertices, so the planes must be rebuilt.
    ComputePlanes();
}

bool SgTriBasedGeom::HasSameProperties(const SgAVObject* other, uint32_t typeMask) const {
    const SgTriBasedGeom* o = SgKindCast<SgTriBasedGeom>(other);
    if (!o || !SgGeometry::HasSameProperties(o, typeMask))
        return false;
    return (textureSets_ != nullptr) == (o->textureSets_ != nullptr) && textureSetCount_ == o->textureSetCount_;
}

// ---- Copies ----

void SgTriBasedGeom::CopyFieldsInto(SgTriBasedGeom* copy) const {
    SgGeometry::CopyFieldsInto(copy);
    copy->triangleCount_ = triangleCount_;
    copy->ReplaceTextureSets(SgCopyArray(textureSets_, size_t(textureSetCount_) * vertexCount_).release(),
                             textureSetCount_);
    copy->ReplaceColors(SgCopyArray(colors_, vertexCount_).release());
    copy->planes_ = SgCopyArray(planes_.get(), triangleCount_);
    copy->ownership_ = 0;
}

// Counts entries. Example: 2 sets, 100 vertices, colors and 50 planes give 200 + 100 + 50 = 350.
void SgTriBasedGeom::WeighCopy(SgCopyWeight& weight) const {
    SgGeometry::WeighCopy(weight);
    weight.Add((textureSets_ ? uint64_t{textureSetCount_} * vertexCount_ : 0) + (colors_ ? vertexCount_ : 0u) +
               (planes_ ? triangleCount_ : 0u));
}

// Only fills a copy the caller provides; a null copy yields null.
SgAVObject* SgTriBasedGeom::MakeCopy(SgAVObject* copy) {
    if (!copy)
        return nullptr;
    CopyFieldsInto(static_cast<SgTriBasedGeom*>(copy));
    return copy;
}

// ---- Stream ----

bool SgTriBasedGeom::LoadFromStream(SgSceneStream& s) {
    if (!SgGeometry::LoadFromStream(s))
        return false;
    // The read order matches SaveToStream: triangle count, set count, then sets (12-byte entries),
    // colors and planes (16-byte entries).
    triangleCount_ = s.ReadU16();
    uint16_t setCount = s.ReadU16();
    std::unique_ptr<SgVec3[]> sets;
    std::unique_ptr<SgRgba[]> colors;
    if (!SgLoadOptionalArray(s, size_t(setCount) * vertexCount_, 12, sets) ||
        !SgLoadOptionalArray(s, vertexCount_, 16, colors) || !SgLoadOptionalArray(s, triangleCount_, 16, planes_))
        return false;
    ReplaceTextureSets(sets.release(), setCount);
    ReplaceColors(colors.release());
    // Freshly loaded arrays are all owned.
    ownership_ = 0;
    // Counts that would send a draw or a pick past an array are refused: sets announced but
    // absent, sets present but none counted (the readers take set 0 as vertex-count entries),
    // triangles without vertices.
    if ((textureSetCount_ > 0) != (textureSets_ != nullptr))
        return false;
    // Each class checks what its own counts index once it has read them.
    return triangleCount_ == 0 || vertices_ != nullptr;
}

void SgTriBasedGeom::LinkFromStream(SgSceneStream& s) { SgGeometry::LinkFromStream(s); }

bool SgTriBasedGeom::RegisterInStream(SgSceneStream& s) { return SgGeometry::RegisterInStream(s); }

void SgTriBasedGeom::SaveToStream(SgSceneStream& s) const {
    SgGeometry::SaveToStream(s);
    s.WriteU16(triangleCount_);
    s.WriteU16(textureSetCount_);
    SgSaveOptionalArray(s, size_t(textureSetCount_) * vertexCount_, textureSets_);
    SgSaveOptionalArray(s, vertexCount_, colors_);
    SgSaveOptionalArray(s, triangleCount_, planes_.get());
}

// The counts are compared first, so the array comparisons below cover equal lengths.
bool SgTriBasedGeom::IsEqualTo(const SgObject* other) const {
    const SgTriBasedGeom* o = SgKindCast<SgTriBasedGeom>(other);
    if (!o || !SgGeometry::IsEqualTo(o) || triangleCount_ != o->triangleCount_ ||
        textureSetCount_ != o->textureSetCount_)
        return false;
    return SgSameArrays(textureSets_, o->textureSets_, size_t(textureSetCount_) * vertexCount_) &&
           SgSameArrays(colors_, o->colors_, vertexCount_) &&
           SgSameArrays(planes_.get(), o->planes_.get(), triangleCount_);
}
