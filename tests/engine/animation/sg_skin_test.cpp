// Skin data and the two skinned meshes: blends, what is rewritten when bones stand still, bounds,
// the shared-vertex maps, copies, links, draws and sgf records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/animation/sg_3ds_skin.h"
#include "engine/animation/sg_clod_skin.h"
#include "engine/core/sg_stream.h"
#include "tests/engine/scene/scene_fixture.h"
#include "tests/engine/support/sg_stream_cases.h"
#include "tools/writers/clod_builder.h"

namespace {

// Tolerance for each component that ExpectNear compares.
constexpr float kEps = 1e-5f;

// Checks x, y and z separately, so a failure names the axis, and the optional label is attached to
// every failed check.
void ExpectNear(const SgVec3& a, const SgVec3& b, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, kEps) << what;
    EXPECT_NEAR(a.y, b.y, kEps) << what;
    EXPECT_NEAR(a.z, b.z, kEps) << what;
}

// A quarter turn about z: x goes to y.
SgMat3 QuarterTurn() {
    // Filled as rows acting on a column vector: row 0 (0, -1, 0) and row 1 (1, 0, 0) send (1, 0,
    // 0) to (0, 1, 0) and (0, 1, 0) to (-1, 0, 0), which is how the expected B positions below are
    // worked out.
    SgMat3 m;
    const float rows[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        m.m[i] = rows[i];
    return m;
}

// Two chain roots placed by hand: A one unit along x, B turned a quarter about z and two up y.
struct Skeleton {
    SgRef<Sg3dsBone> a{new Sg3dsBone}, b{new Sg3dsBone};
    // Bone a is constructed before b; the influence ordering test relies on a sorting first.
    Skeleton() {
        a->boneTranslation = {1, 0, 0};
        b->boneRotation = QuarterTurn();
        b->boneTranslation = {0, 2, 0};
    }
};

// Three vertices of one triangle: v0 weighted 0.25 on A and 0.75 on B, v1 on A alone with weight
// 0.5, v2 on B alone.
SgRef<Sg3dsSkin> ThreeVertexSkin(const Skeleton& s, bool normals = true) {
    const SgVec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const SgVec3 n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    // Three vertices and one triangle, with no texture coordinates; passing no normals is allowed
    // and leaves the skin to start without any.
    SgRef<Sg3dsSkin> skin(new Sg3dsSkin(3, v, normals ? n : nullptr, 1, indices, nullptr, nullptr));
    // Each inner list holds one vertex's influences as weight, offset in the bone's space, and
    // bone; v0 has two influences, v1 and v2 one each.
    skin->SetWeights({{{0.25f, {1, 0, 0}, s.a.Get()}, {0.75f, {0, 1, 0}, s.b.Get()}},
                      {{0.5f, {0, 1, 0}, s.a.Get()}},
                      {{1.0f, {1, 1, 0}, s.b.Get()}}});
    return skin;
}

// The geometry state's world vertex array, which TransformToWorld writes into.
SgVec3* World(SgWorldState* state) { return SgGeometry::GeometryState(state)->worldVertices.get(); }

TEST(SgSkinData, BlendsSeveralInfluencesAndTakesOneWhole) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgWorldState* state = skin->CurrentState();
    skin->TransformToWorld(state);
    SgVec3* w = World(state);
    // A: offset + (1, 0, 0). B: a quarter turn of the offset + (0, 2, 0).
    SgVec3 fromA = SgVec3(1, 0, 0) + SgVec3(1, 0, 0), fromB = SgVec3(-1, 0, 0) + SgVec3(0, 2, 0);
    // fromA is (2, 0, 0) and fromB is (-1, 2, 0), so the blend is 0.25 x (2, 0, 0) + 0.75 x (-1,
    // 2, 0) = (-0.25, 1.5, 0).
    ExpectNear(w[0], fromA * 0.25f + fromB * 0.75f, "blend of two");
    // The offset (0, 1, 0) plus A's translation (1, 0, 0) gives (1, 1, 0), and the 0.5 weight is
    // left out.
    ExpectNear(w[1], SgVec3(1, 1, 0), "one influence: the weight is not applied");
    // A quarter turn of (1, 1, 0) is (-1, 1, 0), and adding B's translation (0, 2, 0) gives (-1,
    // 3, 0).
    ExpectNear(w[2], SgVec3(-1, 3, 0), "one influence on B");
}

// The skin's own world placement carries every bone: rotated, scaled and moved, the bones'
// translations scaled with the offsets.
TEST(SgSkinData, TheSkinsPlacementScalesTheBonesTranslationsWithTheOffsets) {
    Skeleton s;
    s.a->boneScale = 0.5f;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    skin->localTranslation = {10, 0, 0};
    skin->localRotation = QuarterTurn();
    skin->localScale = 2;
    // Without this update the world state would not carry the new rotation, scale and translation.
    skin->UpdateAllStates();
    SgWorldState* state = skin->CurrentState();
    // The skin's local scale must reach the world state, or the bones' translations would not be
    // scaled.
    ASSERT_EQ(state->worldScale, 2.0f);
    skin->TransformToWorld(state);
    SgVec3* w = World(state);
    // A alone: 2 x quarter (0.5 x (0, 1, 0) + (1, 0, 0)) + (10, 0, 0) = 2 x (-0.5, 1, 0) + (10, 0, 0).
    ExpectNear(w[1], SgVec3(9, 2, 0), "A: its translation scaled too");
    // B alone: 2 x quarter (quarter (1, 1, 0) + (0, 2, 0)) + (10, 0, 0) = 2 x (-3, -1, 0) + (10, 0, 0).
    ExpectNear(w[2], SgVec3(4, -2, 0), "B: its translation scaled too");
}

TEST(SgSkinData, AStillSkeletonRewritesOnlyBlendedVertices) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgWorldState* state = skin->CurrentState();
    skin->TransformToWorld(state);
    SgVec3* w = World(state);
    // A value no transform here produces, used to see which entries a pass rewrites.
    const SgVec3 mark(99, 99, 99);
    w[0] = w[1] = w[2] = mark;
    // Bones unchanged since the first pass: only the blended vertex is recomputed.
    skin->TransformToWorld(state);
    EXPECT_FALSE(w[0] == mark) << "several influences are always blended";
    EXPECT_EQ(w[1], mark);
    EXPECT_EQ(w[2], mark);
    // Moving A rewrites its own vertex only.
    s.a->boneTranslation = {2, 0, 0};
    w[0] = w[1] = w[2] = mark;
    skin->TransformToWorld(state);
    // The offset (0, 1, 0) plus the new translation (2, 0, 0).
    ExpectNear(w[1], SgVec3(2, 1, 0));
    // B did not move, so its single-influence vertex keeps the mark.
    EXPECT_EQ(w[2], mark);
}

TEST(SgSkinData, EveryBoneCountsAsMovedAfterBuildAndCopy) {
    Skeleton s;
    // Bones at the origin, unturned: only the zeroed caches make them count as moved.
    s.a->boneTranslation = {};
    s.b->boneRotation = SgIdentityMat3;
    s.b->boneTranslation = {};
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgWorldState state;
    // Freshly built bone caches are zeroed, so even bones at rest compare as moved on the first
    // update.
    skin->Skin().UpdateBones(state);
    EXPECT_EQ(s.a->skinFlag, 1);
    EXPECT_EQ(s.b->skinFlag, 1);
    // Nothing changed since the previous update, so the flag drops to 0.
    skin->Skin().UpdateBones(state);
    EXPECT_EQ(s.a->skinFlag, 0);
    SgSkinData copy;
    // The copy starts with zeroed caches of its own, so the same still bones count as moved again.
    skin->Skin().CopyInto(copy);
    copy.UpdateBones(state);
    EXPECT_EQ(s.a->skinFlag, 1);
    EXPECT_EQ(s.b->skinFlag, 1);
}

TEST(SgSkinData, BoneBoundsUseOffsetsTimesTheVertexsWeightSum) {
    Skeleton s;
    SgSkinData data;
    // One vertex with two influences on the same bone, each weight 1 and offset (1, 0, 0): the
    // weight sum is 2.
    data.SetWeights({{{1.0f, {1, 0, 0}, s.a.Get()}, {1.0f, {1, 0, 0}, s.a.Get()}}});
    // Influences are grouped by bone here, so the two influences give a single bone entry.
    data.BuildBones();
    ASSERT_EQ(data.BoneCount(), 1);
    // Each influence adds offset x 2 (the weights' sum): the point (2, 0, 0).
    ExpectNear(data.Bones()[0].bound.centre, SgVec3(2, 0, 0));
    // Both influences give the same point, so the sphere has no extent.
    EXPECT_NEAR(data.Bones()[0].bound.radius, 0.0f, kEps);
    SgBoundSphere b;
    ASSERT_TRUE(data.BoundFromBones(b));
    // The bone-space centre (2, 0, 0) plus A's translation (1, 0, 0).
    ExpectNear(b.centre, SgVec3(3, 0, 0), "moved by the bone's placement");
    SgSkinData none;
    SgBoundSphere untouched;
    untouched.radius = 7.0f;
    // With no bones there is nothing to bound: it returns false and leaves the given sphere as it
    // was.
    EXPECT_FALSE(none.BoundFromBones(untouched));
    EXPECT_EQ(untouched.radius, 7.0f);
}

TEST(SgSkinData, InfluencesWithoutABoneAreLeftOut) {
    Skeleton s;
    SgSkinData d;
    // Vertex 0 has one influence without a bone and one on A; vertex 1 has only an influence
    // without a bone.
    d.SetWeights({{{0.5f, {1, 0, 0}, nullptr}, {0.5f, {1, 0, 0}, s.a.Get()}}, {{1.0f, {}, nullptr}}});
    d.BuildBones();
    EXPECT_EQ(d.InfluenceCount(0), 1u);
    EXPECT_EQ(d.InfluenceCount(1), 0u);
    SgWorldState state;
    d.UpdateBones(state);
    SgVec3 p;
    // The remaining single influence is taken whole: offset (1, 0, 0) plus A's translation gives
    // (2, 0, 0), with the 0.5 weight left out.
    EXPECT_TRUE(d.SkinVertex(0, true, p, nullptr, nullptr));
    ExpectNear(p, SgVec3(2, 0, 0));
    // A vertex with no influences left cannot be skinned and reports false.
    EXPECT_FALSE(d.SkinVertex(1, true, p, nullptr, nullptr));
}

TEST(SgSkinData, InfluencesOrderByBoneNumberThenOffsetThenWeight) {
    Skeleton s;  // a was made before b: a orders first
    SgSkinData d;
    d.SetWeights({{{1.0f, {0, 0, 0}, s.a.Get()}},
                  {{1.0f, {0, 0, 0}, s.b.Get()}},
                  {{1.0f, {0, 0, 1}, s.a.Get()}},
                  {{0.5f, {0, 0, 0}, s.a.Get()}},
                  {{1.0f, {0, 0, 0}, s.a.Get()}, {1.0f, {0, 0, 0}, s.b.Get()}},
                  {{1.0f, {0, 0, 0}, s.a.Get()}}});
    // Lists 0 and 1 differ only in bone; 0 and 2 only in offset.
    EXPECT_LT(d.CompareInfluences(0, 1), 0);
    EXPECT_LT(d.CompareInfluences(0, 2), 0);
    // Only the weight differs, and only inequality is checked, not the direction.
    EXPECT_NE(d.CompareInfluences(0, 3), 0);
    EXPECT_LT(d.CompareInfluences(0, 4), 0) << "a prefix orders first";
    EXPECT_GT(d.CompareInfluences(4, 0), 0);
    // Identical lists compare as equal.
    EXPECT_EQ(d.CompareInfluences(0, 5), 0);
}

TEST(Sg3dsSkin, VerticesAlikeButForTextureShareOneWorldNormal) {
    Skeleton s;
    s.b->boneRotation = SgIdentityMat3;
    // A folded strip: vertex 3 repeats vertex 1's place, normal and influences with other
    // texture coordinates, used by the second triangle only.
    const SgVec3 v[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}};
    const SgVec3 n[5] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const SgVec3 uv[5] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0, 0}, {1, 1, 0}};
    // Two triangles: (0, 1, 2) and (2, 3, 4).
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 4};
    SgRef<Sg3dsSkin> skin(new Sg3dsSkin(5, v, n, 2, indices, uv, nullptr));
    std::vector<std::vector<SgSkinInfluence>> lists;
    for (const SgVec3& p : v)
        lists.push_back({{1.0f, p, s.a.Get()}});
    skin->SetWeights(lists);
    // SetWeights builds the shared-vertex map once the lists are known.
    ASSERT_TRUE(skin->Skin().SharedVertexMap());
    // Each vertex is mapped to the first vertex alike in place, normal and influences; texture
    // coordinates are ignored.
    EXPECT_EQ(skin->Skin().SharedVertexMap()[3], 1);
    SgWorldState* state = skin->CurrentState();
    skin->TransformToWorld(state);
    const SgVec3* wn = SgGeometry::GeometryState(state)->worldNormals.get();
    // Vertices in one group receive the same world normal.
    ExpectNear(wn[1], wn[3]);
    EXPECT_NEAR(wn[1].Length(), 1.0f, kEps);
    EXPECT_GT(std::fabs(wn[1].x) + std::fabs(wn[1].y), 0.1f) << "both triangles' normals are summed";

    // A remap that drops vertex 0 drops its list and rebuilds the map.
    const uint32_t map[5] = {0xFFFFFFFFu, 0, 1, 2, 3};
    // Old vertex i becomes new vertex map[i]; 0xFFFFFFFF drops old vertex 0.
    skin->RemapVertices(4, map);
    EXPECT_EQ(skin->Skin().VertexCount(), 4u);
    // New vertex 0 is old vertex 1, so its head influence has offset v[1].
    ExpectNear(skin->Skin().Head(0)->offset, v[1]);
    // Old 3 becomes new 2 and old 1 becomes new 0, so the rebuilt map sends 2 to 0.
    EXPECT_EQ(skin->Skin().SharedVertexMap()[2], 0);
}

// A folded pair of triangles on the edge from (0, 0, 0) to (1, 0, 0): a small one facing +z and
// one ten times larger facing -y. The edge's vertices take the mean of the two unit face
// normals, (0, -1, 1) / sqrt 2, not a mean weighted by area, and the planes carry unit normals.
const SgVec3 kFold[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -10}};
// Triangle (0, 1, 2) faces +z; in (1, 0, 3) the edges (-1, 0, 0) and (-1, 0, -10) cross to (0,
// -10, 0), which is -y with area 5 against 0.5.
const uint16_t kFoldTriangles[6] = {0, 1, 2, 1, 0, 3};
// The mean of (0, 0, 1) and (0, -1, 0) is (0, -0.5, 0.5), which normalizes to 1/sqrt 2 in y and z.
const SgVec3 kFoldEdgeNormal{0, -0.70710678f, 0.70710678f};

TEST(Sg3dsSkin, NormalsAreMeansOfUnitFaceNormalsAndSharedOnlyByVerticesAlike) {
    SgRef<Sg3dsBone> bone(new Sg3dsBone);
    // Vertices 4 and 5 repeat vertex 1's place and influence; 4 has its normal, 5 another.
    const SgVec3 v[6] = {kFold[0], kFold[1], kFold[2], kFold[3], kFold[1], kFold[1]};
    // Vertex 5 has the same place and influence as vertex 1 but a different normal, so it is not
    // alike.
    const SgVec3 n[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {0, 0, 1}, {0, -1, 0}};
    SgRef<Sg3dsSkin> skin(new Sg3dsSkin(6, v, n, 2, kFoldTriangles, nullptr, nullptr));
    std::vector<std::vector<SgSkinInfluence>> lists;
    for (const SgVec3& p : v)
        lists.push_back({{1.0f, p, bone.Get()}});
    skin->SetWeights(lists);
    ASSERT_TRUE(skin->Skin().SharedVertexMap());
    EXPECT_EQ(skin->Skin().SharedVertexMap()[4], 1) << "alike: one group";
    EXPECT_EQ(skin->Skin().SharedVertexMap()[5], 5) << "another normal: a group of its own";

    SgWorldState* state = skin->CurrentState();
    skin->TransformToWorld(state);
    const SgVec3* wn = SgGeometry::GeometryState(state)->worldNormals.get();
    ExpectNear(wn[0], kFoldEdgeNormal, "first edge vertex");
    ExpectNear(wn[1], kFoldEdgeNormal, "second edge vertex");
    ExpectNear(wn[4], kFoldEdgeNormal, "the alike copy");
    // Vertex 2 lies only on the small triangle, so it keeps that triangle's normal.
    ExpectNear(wn[2], {0, 0, 1}, "the small face's own corner");
    // The large triangle's plane normal is unit length despite the 10-unit edge.
    ExpectNear(skin->Planes()[1].normal, {0, -1, 0}, "a unit plane normal");
}

// Without recomputing, a vertex's normal follows its bones' rotations, blended by the weights and
// made unit length again: the blend of two turned normals is shorter than either.
TEST(Sg3dsSkin, WithoutRecomputeTheNormalsFollowTheBlendedRotationAtUnitLength) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    // With recomputing off, the input normals are rotated by the bones instead of being rebuilt
    // from faces.
    skin->Skin().recomputeNormals = 0;
    // Vertices 0 and 2 get x; vertex 1 keeps (0, 0, 1), which A, being unturned, leaves as it is.
    skin->Normals()[0] = {1, 0, 0};
    skin->Normals()[2] = {1, 0, 0};
    SgWorldState* state = skin->CurrentState();
    skin->TransformToWorld(state);
    const SgVec3* wn = SgGeometry::GeometryState(state)->worldNormals.get();
    ExpectNear(wn[2], SgVec3(0, 1, 0), "B turns x to y");
    ExpectNear(wn[1], SgVec3(0, 0, 1));
    // 0.25 of A's x and 0.75 of B's y: (0.25, 0.75, 0) is 0.79 long.
    const float length = std::sqrt(0.25f * 0.25f + 0.75f * 0.75f);
    // A leaves x as x and B turns it to y, so the blend (0.25, 0.75, 0) is divided by about 0.79.
    ExpectNear(wn[0], SgVec3(0.25f / length, 0.75f / length, 0), "two bones blended, unit length");
}

TEST(Sg3dsSkin, ASecondParentsFirstTransformWritesEveryWeightedVertex) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgRef<SgNode> first(new SgNode), second(new SgNode);
    first->InsertChild(skin.Get(), false);
    first->UpdateAllStates();
    // Each parent gets its own world state, looked up by that parent.
    SgWorldState* one = skin->WorldStates().Find(first.Get());
    skin->TransformToWorld(one);
    second->localTranslation = {0, 0, 5};
    second->InsertChild(skin.Get(), false);
    second->UpdateAllStates();
    SgWorldState* two = skin->WorldStates().Find(second.Get());
    // The skeleton stands still, and the first state saw these bones already.
    skin->Skin().UpdateBones(*two);
    skin->TransformToWorld(two);
    // The vertex positions from the first parent, moved by the second parent's (0, 0, 5).
    ExpectNear(World(two)[1], SgVec3(1, 1, 5));
    ExpectNear(World(two)[2], SgVec3(-1, 3, 5));
}

TEST(Sg3dsSkin, ADuplicateFollowsTheCopiedSkeleton) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgRef<SgNode> root(new SgNode);
    root->InsertChild(s.a.Get(), false);
    root->InsertChild(s.b.Get(), false);
    root->InsertChild(skin.Get(), false);
    // The root, both bones and the skin are duplicated together, so the skin copy can be pointed
    // at the bone copies.
    SgRef<SgAVObject> copy = root->Duplicate();
    auto* node = SgKindCast<SgNode>(copy.Get());
    ASSERT_TRUE(node);
    // The children keep their order: 0 is the copy of a and 2 is the copy of the skin.
    auto* bone = SgKindCast<Sg3dsBone>(node->ChildAt(0));
    auto* copied = SgKindCast<Sg3dsSkin>(node->ChildAt(2));
    ASSERT_TRUE(bone && copied);
    ASSERT_NE(copied, skin.Get());
    EXPECT_EQ(copied->Skin().Head(1)->bone, bone);
    for (const SgSkinBone& entry : copied->Skin().Bones())
        EXPECT_TRUE(entry.bone != s.a.Get() && entry.bone != s.b.Get());
    EXPECT_EQ(s.a->ExtraHead(), nullptr) << "the clone record is gone";
    bone->boneTranslation = {5, 0, 0};
    SgWorldState* state = copied->CurrentState();
    copied->TransformToWorld(state);
    // Only the copied bone moved: offset (0, 1, 0) plus (5, 0, 0).
    ExpectNear(World(state)[1], SgVec3(5, 1, 0));
}

TEST(Sg3dsSkin, InfluencesOnObjectsThatAreNoBonesAreDroppedAtLink) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgRef<SgNode> root(new SgNode);
    root->InsertChild(s.a.Get(), false);
    root->InsertChild(s.b.Get(), false);
    root->InsertChild(skin.Get(), false);
    std::vector<uint8_t> bytes = SaveAsTopLevel(root.Get());
    // Make bone B's record a plain keyed node: same fields, another class.
    const char bone[] = "Sg3dsBone";
    const char node[] = "Sg3dsAnimationNode";
    std::vector<uint8_t> patched;
    size_t found = 0;
    // A class name is stored as a 4-byte little-endian length, 9 here, followed by its characters.
    for (size_t i = 0; i < bytes.size(); ++i) {
        bool match = i + 4 + 9 <= bytes.size() && bytes[i] == 9 && bytes[i + 1] == 0 && bytes[i + 2] == 0 &&
                     bytes[i + 3] == 0 && std::memcmp(&bytes[i + 4], bone, 9) == 0;
        // The second match is bone B's record, since B was inserted after A.
        if (match && ++found == 2) {
            patched.push_back(18);
            patched.insert(patched.end(), {0, 0, 0});
            patched.insert(patched.end(), node, node + 18);
            // Together with the loop's own increment, this skips the 4 length bytes and the 9 name
            // characters.
            i += 12;
            continue;
        }
        patched.push_back(bytes[i]);
    }
    ASSERT_EQ(found, 2u);
    SgRef<SgObject> loaded = LoadSingleTopLevel(patched);
    ASSERT_TRUE(loaded);
    auto* again = SgKindCast<Sg3dsSkin>(SgKindCast<SgNode>(loaded.Get())->ChildAt(2));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Skin().InfluenceCount(0), 1u);
    EXPECT_EQ(again->Skin().InfluenceCount(1), 1u);
    // Vertex 2's only influence was on B, whose record now loads as a node.
    EXPECT_EQ(again->Skin().InfluenceCount(2), 0u) << "its one influence named the node";
    EXPECT_EQ(again->Skin().BoneCount(), 1);
    SgWorldState* state = again->CurrentState();
    again->TransformToWorld(state);
    // With no influence left, the vertex is placed by the rigid transform, here the identity under
    // an unmoved root.
    ExpectNear(World(state)[2], SgVec3(0, 1, 0), "an unweighted vertex keeps the rigid transform");
}

class SkinDraw : public SceneTest {};

TEST_F(SkinDraw, DrawsWorldArraysUnderTheIdentity) {
    Skeleton s;
    SgRef<Sg3dsSkin> skin = ThreeVertexSkin(s);
    SgRef<SgNode> root(new SgNode);
    root->localTranslation = {10, 0, 0};
    root->InsertChild(skin.Get(), false);
    // Lets the recorded draw calls keep the vertex arrays for inspection.
    render->copyArrays = true;
    RenderRoot(root.Get());
    ASSERT_EQ(render->modelTransforms.size(), 1u);
    // World vertices already include the root's translation, so the model transform is the
    // identity.
    EXPECT_EQ(render->modelTransforms[0].translation, SgVec3());
    EXPECT_EQ(render->modelTransforms[0].rotation, SgIdentityMat3);
    EXPECT_EQ(render->modelTransforms[0].scale, 1.0f);
    std::vector<RenderCall> draws = render->Named("DrawTriShape");
    ASSERT_EQ(draws.size(), 1u);
    // One triangle and three vertices.
    EXPECT_EQ(draws[0].args[0], "1");
    EXPECT_EQ(draws[0].args[1], "3");
    ASSERT_EQ(draws[0].arrays.vertices.size(), 3u);
    // (1, 1, 0) from bone A plus the root's (10, 0, 0).
    ExpectNear(draws[0].arrays.vertices[1], SgVec3(11, 1, 0));
}

// ---- The level-of-detail skin ----

class ClodSkinTest : public testing::Test {
protected:
    void SetUp() override {
        // A tube mesh is built into a progressive mesh that the skin then takes as its source.
        ASSERT_TRUE(BuildClod(TubeMesh(8, 6, 0.5f, 2.0f), {}, built, nullptr));
        skin = new SgClodSkin;
        ASSERT_TRUE(skin->SetMesh(built.Source()));
        skin->ComputeVertexNormals();
        std::vector<std::vector<SgSkinInfluence>> lists;
        for (uint32_t m = 0; m < skin->VertexCount(); ++m)
            lists.push_back({{1.0f, skin->Vertices()[m], bone.Get()}});
        skin->SetWeights(lists);
        // Set after the weights so that the bone's first update sees it as moved.
        bone->boneTranslation = {0, 0, 1};
    }
    ClodBuilt built;
    SgRef<SgClodSkin> skin;
    SgRef<Sg3dsBone> bone{new Sg3dsBone};
};

TEST_F(ClodSkinTest, SkinsTheSlotsOfTheLevelOnly) {
    EXPECT_EQ(skin->keepPlanes, 0);
    SgWorldState* state = skin->CurrentState();
    // Zero triangles selects the base level.
    skin->SetTriangleCount(state, 0);
    const SgClodData& d = *skin->LevelOf(state);
    uint16_t baseSlots = skin->SlotsInUse(d);
    skin->TransformToWorld(state);
    SgVec3* w = World(state);
    const SgVec3 mark(-7, -7, -7);
    // Every render slot is marked, including slots the base level does not use.
    for (uint32_t i = 0; i < skin->RenderSlotCount(); ++i)
        w[i] = mark;
    skin->TransformToWorld(state);
    for (uint32_t i = 0; i < skin->RenderSlotCount(); ++i) {
        // Slot i holds the mesh vertex slotMap[i], shifted by the bone's (0, 0, 1).
        if (i < baseSlots)
            ExpectNear(w[i], skin->Vertices()[d.slotMap[i]] + SgVec3(0, 0, 1));
        else
            EXPECT_EQ(w[i], mark) << "slot " << i << " is not in use at the base";
    }
    // 0xFFFF asks for full detail, which uses more slots than the base.
    skin->SetTriangleCount(state, 0xFFFF);
    skin->TransformToWorld(state);
    uint16_t all = skin->SlotsInUse(d);
    EXPECT_GT(all, baseSlots);
    for (uint32_t i = 0; i < all; ++i)
        ExpectNear(w[i], skin->Vertices()[d.slotMap[i]] + SgVec3(0, 0, 1));
}

TEST_F(ClodSkinTest, SeamCopiesShareANormalOnlyWhenTheirNormalsAreEqual) {
    // Two mesh vertices with one id that are both drawn at full detail: seam copies of a vertex
    // no step splits.
    SgWorldState* state = skin->CurrentState();
    skin->SetTriangleCount(state, 0xFFFF);
    const SgClodData& d = *skin->LevelOf(state);
    const SgClodVertex* r = skin->VertexRecords();
    // A vertex is drawn if it is active and is the vertex its slot currently shows.
    auto drawn = [&](uint32_t m) { return m < d.activeVertexCount && d.slotMap[r[m].slot] == m; };
    uint32_t a = 0, b = 0;
    for (uint32_t i = 0; i < skin->VertexCount() && !b; ++i)
        for (uint32_t j = i + 1; j < skin->VertexCount(); ++j)
            if (r[i].id == r[j].id && drawn(i) && drawn(j)) {
                a = i, b = j;
                break;
            }
    ASSERT_NE(b, 0u) << "the tube has seam copies";
    // Copying a's normal makes b alike to a in place, normal and influence.
    skin->Normals()[b] = skin->Normals()[a];
    skin->BuildSharedVertexMap();
    EXPECT_EQ(skin->Skin().SharedVertexMap()[b], a);
    skin->TransformToWorld(state);
    const SgVec3* wn = SgGeometry::GeometryState(state)->worldNormals.get();
    ExpectNear(wn[r[a].slot], wn[r[b].slot], "one world normal");
    EXPECT_NEAR(wn[r[a].slot].Length(), 1.0f, kEps);
    // An opposite normal is no longer alike, so b forms its own group.
    skin->Normals()[b] = skin->Normals()[a] * -1.0f;
    skin->BuildSharedVertexMap();
    EXPECT_EQ(skin->Skin().SharedVertexMap()[b], b);
}

TEST(ClodSkinNormals, AreMeansOfUnitFaceNormals) {
    SgRef<Sg3dsBone> bone(new Sg3dsBone);
    ClodInputMesh fold;
    fold.positions.assign(std::begin(kFold), std::end(kFold));
    fold.triangles.assign(std::begin(kFoldTriangles), std::end(kFoldTriangles));
    // Every vertex gets a single whole influence on the unmoved bone, so world positions equal the
    // input positions.
    SgRef<SgClodSkin> skin = MakeClodSkin(fold, "fold", [&](const SgVec3& p) {
        return std::vector<SgSkinInfluence>{{1.0f, p, bone.Get()}};
    });
    ASSERT_TRUE(skin);
    SgWorldState* state = skin->CurrentState();
    skin->SetTriangleCount(state, 0xFFFF);
    skin->TransformToWorld(state);
    const SgClodData& d = *skin->LevelOf(state);
    const SgVec3* w = World(state);
    const SgVec3* wn = SgGeometry::GeometryState(state)->worldNormals.get();
    ASSERT_TRUE(wn);
    int edge = 0;
    for (uint16_t i = 0; i < skin->SlotsInUse(d); ++i)
        if (w[i].y == 0 && w[i].z == 0) {
            ++edge;
            ExpectNear(wn[i], kFoldEdgeNormal, "an edge vertex");
        }
    EXPECT_EQ(edge, 2);
    for (uint16_t t = 0; t < d.triangleCount; ++t)
        EXPECT_NEAR(d.planes[t].normal.Length(), 1.0f, kEps) << "triangle " << t;
}

TEST_F(ClodSkinTest, ADuplicateIsARealCopyOnTheCopiedSkeleton) {
    SgRef<SgNode> root(new SgNode);
    root->InsertChild(bone.Get(), false);
    root->InsertChild(skin.Get(), false);
    SgRef<SgAVObject> copy = root->Duplicate();
    auto* node = SgKindCast<SgNode>(copy.Get());
    auto* copied = SgKindCast<SgClodSkin>(node->ChildAt(1));
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, skin.Get());
    EXPECT_EQ(copied->keepPlanes, 0);
    // The copy's bone entry names the duplicated bone, not the original.
    EXPECT_EQ(copied->Skin().Bones()[0].bone, node->ChildAt(0));
    // The copy steps through its levels on its own, planes kept or not.
    copied->keepPlanes = 1;
    SgWorldState* state = copied->CurrentState();
    // Stepping down to the base and back to full detail must give the full triangle count again.
    copied->SetTriangleCount(state, 0);
    copied->SetTriangleCount(state, 0xFFFF);
    EXPECT_EQ(copied->LevelOf(state)->triangleCount, copied->FullTriangleCount());
}

}  // namespace
