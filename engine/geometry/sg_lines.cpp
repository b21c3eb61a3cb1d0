/*
 * Builds, copies, loads, saves and compares line sets whose three per-vertex arrays (texture
 * coordinates, colours, connection bytes) sit beside the geometry's vertices, each holding
 * vertexCount_ entries. Texture coordinates and colours may be absent. The constructor, MakeCopy
 * and LoadFromStream all end by filling the pairwise default when no connections were given,
 * copied or stored, so Draw always has a connection array to hand the renderer.
 */
#include "engine/geometry/sg_lines.h"

#include "engine/core/sg_camera.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"
#include "engine/core/sg_stream_arrays.h"

constinit SgTypeRecord SgLines::typeRecord{"SgLines", &SgGeometry::typeRecord};

int SgLines::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<SgLines, SgLinkIdData1>); }

const SgTypeRecord* SgLines::GetTypeRecord() const { return &typeRecord; }

SgLines::SgLines(uint16_t vertexCount, const SgVec3* vertices, const SgVec3* textureCoords, const SgRgba* colors,
                 const uint8_t* connections)
    : SgGeometry(vertexCount, vertices, nullptr),
      textureCoords_(SgCopyArray(textureCoords, vertexCount)),
      colors_(SgCopyArray(colors, vertexCount)),
      connections_(SgCopyArray(connections, vertexCount)) {
    if (!connections_)
        DefaultConnections();
}

void SgLines::DefaultConnections() {
    // At least one byte is allocated, so a set of zero vertices still gets a non-null array. For 5
    // vertices the bytes are 1, 0, 1, 0, 1.
    connections_.reset(new uint8_t[vertexCount_ ? vertexCount_ : 1]);
    for (uint32_t i = 0; i < vertexCount_; ++i)
        connections_[i] = (i % 2 == 0) ? 1 : 0;
}

void SgLines::ComputeNormals() {}

void SgLines::Draw(SgCamera* camera, SgWorldState* state) {
    if (!state || !BeginDraw(camera))
        return;
    currentState_ = state;
    SgRender* renderer = camera->Display()->Renderer();
    renderer->SetModelTransform(state->worldTranslation, state->worldRotation, state->worldScale);
    // World vertices are recomputed only when the state marks them stale; otherwise the world
    // array already held in the geometry state is drawn.
    if (state->refreshVertices)
        TransformToWorld(state);
    renderer->DrawLines(vertexCount_, GeometryState(state)->worldVertices.get(), textureCoords_.get(), colors_.get(),
                        connections_.get(), state->worldBound);
}

void SgLines::WeighCopy(SgCopyWeight& weight) const {
    SgGeometry::WeighCopy(weight);
    // One unit per array element a copy makes. For example, 10 vertices with colours but no
    // texture coordinates add 0 + 10 + 10 = 20. Connections always count because a copy always has
    // them. The uint64_t operand widens the sum.
    weight.Add((textureCoords_ ? vertexCount_ : 0u) + uint64_t{colors_ ? vertexCount_ : 0u} + vertexCount_);
}

SgAVObject* SgLines::MakeCopy(SgAVObject* copy) {
    SgLines* lines = copy ? static_cast<SgLines*>(copy) : new SgLines;
    CopyFieldsInto(lines);
    // These assignments replace whatever arrays a reused copy held. A null source array gives a
    // null copy, which is why connections are checked below.
    lines->textureCoords_ = SgCopyArray(textureCoords_.get(), vertexCount_);
    lines->colors_ = SgCopyArray(colors_.get(), vertexCount_);
    lines->connections_ = SgCopyArray(connections_.get(), vertexCount_);
    if (!lines->connections_)
        lines->DefaultConnections();
    return lines;
}

bool SgLines::LoadFromStream(SgSceneStream& s) {
    if (!SgGeometry::LoadFromStream(s))
        return false;
    // The per-vertex byte sizes go with the three arrays, which must be read in the order
    // SaveToStream writes them. Any failure ends the record before the connection default is
    // filled.
    if (!SgLoadOptionalArray(s, vertexCount_, 12, textureCoords_) || !SgLoadOptionalArray(s, vertexCount_, 16, colors_) ||
        !SgLoadOptionalArray(s, vertexCount_, 1, connections_))
        return false;
    if (!connections_)
        DefaultConnections();
    // Drawing hands over vertex-count vertices: they must exist.
    return vertexCount_ == 0 || Vertices() != nullptr;
}

void SgLines::SaveToStream(SgSceneStream& s) const {
    SgGeometry::SaveToStream(s);
    SgSaveOptionalArray(s, vertexCount_, textureCoords_.get());
    SgSaveOptionalArray(s, vertexCount_, colors_.get());
    // When connections were filled by default they are saved as well, so a reload gets the same
    // bytes back stored rather than by default.
    SgSaveOptionalArray(s, vertexCount_, connections_.get());
}

bool SgLines::IsEqualTo(const SgObject* other) const {
    const SgLines* o = SgKindCast<SgLines>(other);
    return o && SgGeometry::IsEqualTo(o) && SgSameArrays(textureCoords_.get(), o->textureCoords_.get(), vertexCount_) &&
           SgSameArrays(colors_.get(), o->colors_.get(), vertexCount_) &&
           SgSameArrays(connections_.get(), o->connections_.get(), vertexCount_);
}
