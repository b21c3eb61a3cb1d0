/*
 * Builds lit, textured triangle shapes and hangs them under a scene node. FaceNormal gives the
 * unit normal a caller can pass on. AddSurface lights each vertex from the point lights with that
 * one normal, builds the shape from the positions, texture coordinates and colours, puts the
 * slot's texture first among its properties and inserts it. AddQuad feeds AddSurface a fixed
 * triangle list.
 */
#include "client/present/quads.h"

#include <cmath>
#include <vector>

#include "client/present/tiles.h"
#include "client/present/world_lighting.h"

namespace present {

SgVec3 FaceNormal(const SgVec3& p0, const SgVec3& p1, const SgVec3& p2) {
    const SgVec3 a(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z);
    const SgVec3 b(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z);
    // The cross product a × b. For example, p0 = (0,0,0), p1 = (1,0,0) and p2 = (1,1,0) give a =
    // (1,0,0), b = (0,1,0) and n = (0,0,1).
    const SgVec3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    const float length = n.Length();
    // Repeated or collinear points give a near-zero cross product; dividing by its length would
    // blow up, so the zero vector comes back instead.
    if (length < 1e-6f)
        return SgVec3(0, 0, 0);
    return SgVec3(n.x / length, n.y / length, n.z / length);
}

SgTriShape* AddSurface(SgNode* target, uint16_t count, const SgVec3* p, const SgVec3* uv, uint16_t triangleCount,
                       const uint16_t* triangles, int slot, const SgVec3& normal) {
    if (!target || slot == 0)
        return nullptr;
    std::vector<SgRgba> colors(count);
    const float n[3] = {normal.x, normal.y, normal.z};
    for (uint16_t v = 0; v < count; ++v) {
        const float at[3] = {p[v].x, p[v].y, p[v].z};
        float c[4];
        LightVertexFromPointLights(at, n, c);
        colors[v] = SgRgba(c[0], c[1], c[2], c[3]);
    }
    SgRef<SgTriShape> shape(new SgTriShape(count, p, nullptr, triangleCount, triangles, uv, colors.data()));
    if (SgTextureProperty* texture = TextureMap(slot))
        shape->properties.Prepend(texture);
    target->InsertChild(shape.Get(), true);
    return shape.Get();
}

SgTriShape* AddQuad(SgNode* target, const SgVec3 p[4], const SgVec3 uv[4], int slot, const SgVec3& normal) {
    // The two triangles share the edge from vertex 1 to vertex 2, so p[1] and p[2] must be
    // diagonal corners, with p[0] and p[3] on either side of that diagonal.
    static const uint16_t kTriangles[6] = {0, 1, 2, 2, 1, 3};
    return AddSurface(target, 4, p, uv, 2, kTriangles, slot, normal);
}

}  // namespace present
