/*
 * Skins a triangle shape: each world transform updates the bones, blends every vertex from its
 * influences into the world-space arrays of an SgSkinWorldState, and refreshes the triangle
 * planes, and the normals when recomputeNormals is set, from the blended positions. Without
 * weights the transform, normal computation and draw fall back to the plain shape, and the
 * transform also falls back when the skin's vertex count differs from the shape's. The
 * shared-vertex map groups vertices equal in normal and influences so recomputed normals are
 * summed per group; it is rebuilt when the skin data reports a change and after vertices are
 * remapped.
 */
#include "engine/animation/sg_3ds_skin.h"

#include "engine/core/sg_camera.h"
#include "engine/core/sg_display.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_render.h"
#include "engine/core/sg_stream.h"

namespace {

// Lengths under 1e-6 give the zero vector, so degenerate triangles add nothing to a normal.
SgVec3 UnitOrZero(const SgVec3& n) {
    float length = n.Length();
    return length >= 1e-6f ? n * (1.0f / length) : SgVec3();
}

}  // namespace

SgSkinWorldState::~SgSkinWorldState() = default;

// Registered as a kind of SgTriShape.
constinit SgTypeRecord Sg3dsSkin::typeRecord{"Sg3dsSkin", &SgTriShape::typeRecord};

int Sg3dsSkin::Register() {
    return SgClassRegistry::Register(typeRecord, SgCreateObject<Sg3dsSkin, SgLinkIdData2>);
}

const SgTypeRecord* Sg3dsSkin::GetTypeRecord() const { return &typeRecord; }

// Both constructors reset the world states so that the states are made through NewWorldState.
Sg3dsSkin::Sg3dsSkin() { ResetWorldStates(); }

Sg3dsSkin::Sg3dsSkin(uint16_t vertexCount, const SgVec3* vertices, const SgVec3* normals, uint16_t triangleCount,
                     const uint16_t* indices, const SgVec3* textureSet, const SgRgba* colors)
    : SgTriShape(vertexCount, vertices, normals, triangleCount, indices, textureSet, colors) {
    ResetWorldStates();
}

Sg3dsSkin::~Sg3dsSkin() = default;

// TransformToWorld casts every state to this type, so states must come from here.
SgWorldState* Sg3dsSkin::NewWorldState() { return new SgSkinWorldState; }

void Sg3dsSkin::SetWeights(const std::vector<std::vector<SgSkinInfluence>>& lists) {
    // Order matters: the weights, then the bones built from them, then OnChanged, which rebuilds
    // the shared-vertex map.
    skin_.SetWeights(lists);
    skin_.BuildBones();
    skin_.OnChanged();
    MarkWorldArraysStale();
}

// ---- Copies ----

void Sg3dsSkin::WeighCopy(SgCopyWeight& weight) const {
    SgTriShape::WeighCopy(weight);
    weight.Add(skin_.CopyWeight());
}

SgAVObject* Sg3dsSkin::MakeCopy(SgAVObject* copy) {
    // A supplied copy is cast without a check, so it must be an Sg3dsSkin.
    Sg3dsSkin* skin = copy ? static_cast<Sg3dsSkin*>(copy) : new Sg3dsSkin;
    SgTriShape::CopyFieldsInto(skin);
    // The copy's skin data still refers to the original's bones until FixUpCopy retargets them.
    skin_.CopyInto(skin->skin_);
    return skin;
}

void Sg3dsSkin::FixUpCopy(SgAVObject* copy) {
    // A copy of another kind is left alone.
    if (Sg3dsSkin* skin = SgKindCast<Sg3dsSkin>(copy))
        skin->skin_.RetargetToCopies();
}

// ---- Skinning ----

void Sg3dsSkin::TransformToWorld(SgWorldState* state) {
    if (!state)
        return;
    // A weight table sized for another vertex count is not applied; the rigid transform is used
    // instead.
    if (!skin_.HasWeights() || skin_.VertexCount() != vertexCount_) {
        SgGeometry::TransformToWorld(state);
        return;
    }
    auto* s = static_cast<SgSkinWorldState*>(state);
    // A new state starts from the rigid transform, so vertices no bone moves hold their place.
    if (!s->worldVertices)
        SgGeometry::TransformToWorld(state);
    skin_.UpdateBones(*state);
    // On a state's first skinned transform every weighted vertex is written; later ones pass
    // false.
    bool all = !s->skinned;
    // Model normals are blended by the bones only when they are not recomputed from the positions
    // afterwards.
    bool blendNormals = normals_ && s->worldNormals && !skin_.recomputeNormals;
    uint32_t written = 0;
    for (uint32_t v = 0; v < vertexCount_; ++v)
        if (skin_.SkinVertex(v, all, s->worldVertices[v], blendNormals ? &normals_[v] : nullptr,
                             blendNormals ? &s->worldNormals[v] : nullptr))
            ++written;
    // If no vertex was written the positions are unchanged, so planes and normals stay as they
    // were.
    if (written) {
        if (skin_.recomputeNormals && normals_ && s->worldNormals)
            ComputePlanesAndNormals(s->worldVertices.get(), s->worldNormals.get());
        else
            ComputePlanesOver(s->worldVertices.get());
    }
    // Marked skinned so later transforms no longer force every vertex.
    s->skinned = 1;
    state->refreshVertices = 0;
}

void Sg3dsSkin::ComputePlanesOver(const SgVec3* P) {
    // At least one entry is allocated, so an empty shape still has a plane array.
    if (!planes_)
        planes_.reset(new SgPlaneEq[triangleCount_ ? triangleCount_ : 1]);
    for (uint32_t t = 0; t < triangleCount_; ++t) {
        const uint16_t* c = &indices_[3u * t];
        const SgVec3 &p0 = P[c[0]], &p1 = P[c[1]], &p2 = P[c[2]];
        // Edges a = p1 - p0 and b = p2 - p1; n = a x b is left unnormalized. Example: p0 (0,0,0),
        // p1 (1,0,0), p2 (1,1,0) give n (0,0,1) and distance 0.
        float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        float bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
        SgVec3 n(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
        planes_[t] = SgPlaneEq(n, n.x * p0.x + n.y * p0.y + n.z * p0.z);
    }
}

void Sg3dsSkin::ComputePlanesAndNormals(const SgVec3* P, SgVec3* N) {
    if (!P || !N || !indices_)
        return;
    if (!planes_)
        planes_.reset(new SgPlaneEq[triangleCount_ ? triangleCount_ : 1]);
    const uint16_t* map = skin_.SharedVertexMap();
    // Without a map each vertex is its own group.
    auto group = [&](uint16_t v) { return map ? map[v] : v; };
    for (uint32_t v = 0; v < vertexCount_; ++v)
        N[v] = SgVec3();
    for (uint32_t t = 0; t < triangleCount_; ++t) {
        const uint16_t* c = &indices_[3u * t];
        // Faces add into each group's representative, so the copies of a vertex along a texture
        // seam share the same sum.
        uint16_t a = group(c[0]), b = group(c[1]), e = group(c[2]);
        // Unit face normals, so each triangle counts equally whatever its area; these planes are
        // unit, unlike ComputePlanesOver's.
        SgVec3 u = UnitOrZero((P[b] - P[a]).Cross(P[e] - P[b]));
        N[a] = N[a] + u;
        N[b] = N[b] + u;
        N[e] = N[e] + u;
        planes_[t] = SgPlaneEq(u, u.Dot(P[a]));
    }
    for (uint32_t v = 0; v < vertexCount_; ++v)
        N[v] = group(static_cast<uint16_t>(v)) == v ? UnitOrZero(N[v]) : N[group(static_cast<uint16_t>(v))];
}

void Sg3dsSkin::BuildSharedVertexMap() {
    // Without normals there is nothing to share, so the map is cleared.
    if (!normals_) {
        skin_.SetSharedVertexMap(nullptr);
        return;
    }
    constexpr uint32_t kMask = kCompareNormal | kCompareInfluences;
    std::unique_ptr<uint16_t[]> map(new uint16_t[vertexCount_ ? vertexCount_ : 1]);
    for (uint32_t v = 0; v < vertexCount_; ++v)
        map[v] = static_cast<uint16_t>(v);
    std::unique_ptr<uint16_t[]> order, inverse;
    // order lists the vertices sorted under the mask, and inverse gives each vertex's place in
    // that list.
    SortVertices(kMask, order, inverse);
    for (uint32_t v = 0; v < vertexCount_; ++v) {
        if (map[v] != v)
            continue;
        uint32_t at = inverse[v];
        // Equal vertices sit next to each other in sorted order, so walking back and then forward
        // from v's place finds the whole group; v, the lowest index not yet grouped, becomes its
        // representative.
        for (uint32_t j = at; j-- > 0 && CompareVertices(order[j], static_cast<uint16_t>(v), kMask) == 0;)
            map[order[j]] = static_cast<uint16_t>(v);
        for (uint32_t j = at + 1; j < vertexCount_ && CompareVertices(order[j], static_cast<uint16_t>(v), kMask) == 0; ++j)
            map[order[j]] = static_cast<uint16_t>(v);
    }
    skin_.SetSharedVertexMap(std::move(map));
}

int Sg3dsSkin::CompareVertices(uint16_t i, uint16_t j, uint32_t mask) const {
    int r = SgTriShape::CompareVertices(i, j, mask);
    // Influences break a tie only when the mask asks for them and weights exist.
    if (r == 0 && (mask & kCompareInfluences) && skin_.HasWeights())
        r = skin_.CompareInfluences(i, j);
    return r;
}

void Sg3dsSkin::RemapVertices(uint16_t newCount, const uint32_t* map) {
    // The skin data is remapped before the shape, and the map is rebuilt last over the new vertex
    // set.
    skin_.RemapVertices(newCount, map);
    SgTriShape::RemapVertices(newCount, map);
    // The other states restart from the rigid transform at their next use.
    for (uint32_t i = 0; i < worldStates_.UsedSize(); ++i)
        if (auto* s = static_cast<SgSkinWorldState*>(worldStates_.At(i)))
            s->skinned = 0;
    BuildSharedVertexMap();
}

void Sg3dsSkin::PoseModelFromBones() {
    if (!skin_.HasWeights() || !vertices_)
        return;
    // Only vertices present in both the shape and the skin data are posed.
    for (uint32_t v = 0; v < vertexCount_ && v < skin_.VertexCount(); ++v)
        skin_.ModelPosition(vertices_.get(), v);
    // Normals are recomputed from the new model positions only when they are kept and
    // recomputation is on.
    if (normals_ && skin_.recomputeNormals)
        ComputeNormals();
    MarkModelChanged();
}

void Sg3dsSkin::ComputeNormals() {
    if (!skin_.HasWeights()) {
        SgTriShape::ComputeNormals();
        return;
    }
    if (!normals_)
        normals_.reset(new SgVec3[vertexCount_ ? vertexCount_ : 1]());
    ComputePlanesAndNormals(vertices_.get(), normals_.get());
    MarkWorldArraysStale();
}

void Sg3dsSkin::RefreshWorldBound(SgWorldState* state) {
    // The model bound is replaced from the bones before the base class derives the world bound
    // from it.
    if (skin_.HasWeights())
        skin_.BoundFromBones(modelBound_);
    SgTriShape::RefreshWorldBound(state);
}

// ---- Drawing ----

void Sg3dsSkin::Draw(SgCamera* camera, SgWorldState* state) {
    if (!skin_.HasWeights()) {
        SgTriShape::Draw(camera, state);
        return;
    }
    // Nothing is drawn when PrepareDraw declines.
    if (!PrepareDraw(camera, state, false))
        return;
    SgRender* renderer = camera->Display()->Renderer();
    // The world arrays are already in world space.
    renderer->SetModelTransform(SgVec3(), SgIdentityMat3, 1.0f);
    // The state's world arrays hold the skinned positions and normals passed to the renderer.
    SgGeometryWorldState* gs = FreshState(state);
    renderer->DrawTriShape(triangleCount_, vertexCount_, gs->worldVertices.get(), gs->worldNormals.get(),
                           planes_.get(), textureSetCount_, textureSets_, colors_, indices_.get(), state->worldBound,
                           camera->WorldLocation());
    CountDraw(triangleCount_, vertexCount_);
}

// ---- Stream ----

bool Sg3dsSkin::LoadFromStream(SgSceneStream& s) {
    // The skin data needs the vertex count the shape has just read.
    return SgTriShape::LoadFromStream(s) && skin_.LoadFromStream(s, vertexCount_);
}

void Sg3dsSkin::LinkFromStream(SgSceneStream& s) {
    SgTriShape::LinkFromStream(s);
    skin_.LinkFromStream(s);
}

bool Sg3dsSkin::RegisterInStream(SgSceneStream& s) {
    if (!SgTriShape::RegisterInStream(s))
        return false;
    // The skin data is registered only if the shape registered.
    return skin_.RegisterInStream(s);
}

void Sg3dsSkin::SaveToStream(SgSceneStream& s) const {
    SgTriShape::SaveToStream(s);
    skin_.SaveToStream(s);
}

bool Sg3dsSkin::IsEqualTo(const SgObject* other) const {
    const Sg3dsSkin* o = SgKindCast<Sg3dsSkin>(other);
    // Equal only when the other object is a skin with an equal shape and equal skin data.
    return o && SgTriShape::IsEqualTo(o) && skin_.IsEqualTo(o->skin_);
}
