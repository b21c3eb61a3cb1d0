#pragma once
// A two-triangle level-of-detail mesh written by hand: the base triangle (0, 1, 2) and one step
// that splits vertex 0 (id 0) into ids 3 and 4, adding triangle (2, c1, c0) beside it. Child 0
// keeps the parent's render slot 0 and the side-1 child takes slot 3: 4 slots in all.

#include <cstdint>

#include "engine/animation/sg_clod.h"

struct TinyClodMesh {
    SgVec3 positions[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {0, 1, 0}};
    SgVec3 normals[5] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    uint16_t ids[3] = {0, 1, 2};
    uint16_t corners[3] = {0, 1, 2};
    uint16_t adjacency[3] = {0xFFFF, 0xFFFF, 0xFFFF};
    SgClodStep step;

    TinyClodMesh() {
        step.vertexId = 0;
        step.neighbours[0] = 0;
        step.flags = 1 | 4;  // A's wing and its side-0 corner from t0; the side-1 child is new
    }

    // The mesh over these arrays (valid while this object lives), with or without normals.
    SgClodSource Source(bool withNormals = false, uint8_t perStateData = 0) const {
        SgClodSource s;
        s.vertexCount = 5;
        s.positions = positions;
        s.normals = withNormals ? normals : nullptr;
        s.fullTriangleCount = 2;
        s.nextId = 3;
        s.baseVertexCount = 3;
        s.baseIds = ids;
        s.baseTriangleCount = 1;
        s.baseCorners = corners;
        s.baseAdjacency = adjacency;
        s.stepCount = 1;
        s.steps = &step;
        s.perStateData = perStateData;
        s.detailFactor = 0.5f;
        return s;
    }
};
