// What a copy holds, weighed before it is made: each class's weight worked out by hand from what
// its copy allocates and what it comes to hold once placed, stepped, animated and drawn, the heap
// a copy really takes against that weight, and the cap that ends the weighing of shared subtrees.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/animation/sg_3ds_animation_node.h"
#include "engine/animation/sg_3ds_morph_shape.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/animation/sg_3ds_path_controller.h"
#include "engine/animation/sg_3ds_skin.h"
#include "engine/animation/sg_clod.h"
#include "engine/animation/sg_clod_skin.h"
#include "engine/core/sg_light.h"
#include "engine/core/sg_node.h"
#include "engine/core/sg_property.h"
#include "engine/geometry/sg_lines.h"
#include "engine/geometry/sg_particles.h"
#include "engine/geometry/sg_special_nodes.h"
#include "engine/geometry/sg_switch_nodes.h"
#include "engine/geometry/sg_tri_lists.h"
#include "engine/geometry/sg_tri_shape.h"
#include "engine/render/portal/sg_portal.h"
#include "engine/render/portal/sg_room.h"
#include "tests/engine/support/animated_subtree.h"
#include "tests/engine/support/heap_in_use.h"
#include "tests/engine/support/tiny_clod.h"
#include "tests/support/null_render.h"

namespace {

constexpr uint64_t kNoCap = uint64_t{1} << 40;

uint64_t WeightOf(const SgAVObject& object, uint64_t cap = kNoCap) {
    SgCopyWeight weight(cap);
    object.WeighCopy(weight);
    return weight.Units();
}

// Keys owned by the test, handed to setters as the arrays they take.
template <class K>
struct Keys {
    std::vector<K*> items;
    Keys(std::initializer_list<K*> keys) : items(keys) {}
    ~Keys() {
        for (K* k : items)
            delete k;
    }
    const K* const* Data() const { return items.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(items.size()); }
};

const SgVec3 kCorners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
const SgVec3 kNormals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
const SgRgba kColors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
const uint16_t kTwoTriangles[6] = {0, 1, 2, 1, 3, 2};
const SgVec3 kCornersOfTwo[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

SgRef<SgAVObject> Shape() {
    return SgRef<SgAVObject>(new SgTriShape(4, kCorners, kNormals, 2, kTwoTriangles, kCorners, kColors));
}

SgRef<SgAVObject> ManyTriangles() {
    std::vector<uint16_t> indices(65535 * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint16_t>(i % 3);
    return SgRef<SgAVObject>(new SgTriShape(3, kCorners, nullptr, 65535, indices.data(), nullptr, nullptr));
}

SgRef<SgAVObject> Morph() {
    SgRef<Sg3dsMorphShape> m(new Sg3dsMorphShape(4, kCorners, nullptr, 2, kTwoTriangles, nullptr, nullptr));
    const float w0[3] = {0, 0, 0}, w1[3] = {0, 1, 0}, w2[3] = {0, 0, 1};
    Keys<SgFloatKey> keys{new SgFloatKeyArrays(0, w0, 3), new SgFloatKeyArrays(1, w1, 3),
                          new SgFloatKeyArrays(2, w2, 3)};
    m->SetMorphKeys(keys.Data(), keys.Count());
    const SgVec3* targets[3] = {kCorners, kNormals, kCorners};
    m->SetMorphTargets(targets, 3, 4);
    return m;
}

SgRef<SgAVObject> AnimatedNode() {
    SgRef<Sg3dsAnimationNode> n(new Sg3dsAnimationNode);
    Keys<SgPositionKey> positions{new SgPositionKeyLinear(0, {0, 0, 0}), new SgPositionKeyLinear(1, {1, 0, 0})};
    n->SetPositionKeys(positions.Data(), positions.Count(), true);
    // One key turning about each axis on its own tracks: its clone holds the tracks' keys.
    SgRotationKeyAxes axes;
    Keys<SgFloatKey> x{new SgFloatKeyLinear(0, 0), new SgFloatKeyLinear(1, 1)}, y{new SgFloatKeyLinear(0, 2)};
    axes.SetTrack(0, x.Data(), x.Count());
    axes.SetTrack(1, y.Data(), y.Count());
    const SgRotationKey* rotation[] = {&axes};
    n->SetRotationKeys(rotation, 1, true);
    return n;
}

SgRef<SgAVObject> Path() {
    SgRef<Sg3dsPathController> p(new Sg3dsPathController);
    p->constantSpeed = 1;
    Keys<SgPositionKey> path{new SgPositionKeyLinear(0, {0, 0, 0}), new SgPositionKeyLinear(0.5f, {1, 0, 0}),
                             new SgPositionKeyLinear(1, {1, 1, 0})};
    p->SetPathKeys(path.Data(), path.Count());
    Keys<SgFloatKey> percent{new SgFloatKeyLinear(0, 0), new SgFloatKeyLinear(1, 1)};
    p->SetPercentKeys(percent.Data(), percent.Count());
    return p;
}

// A node of the class over two plain children.
template <class N>
SgRef<N> OverTwoChildren() {
    SgRef<N> n(new N);
    n->SetChildAt(0, SgRef<SgNode>(new SgNode).Get());
    n->SetChildAt(1, SgRef<SgNode>(new SgNode).Get());
    return n;
}

// Two bones of a skeleton placed apart, as children of a figure's node.
struct Skeleton {
    SgRef<SgNode> figure{new SgNode};
    SgRef<Sg3dsBone> a{new Sg3dsBone}, b{new Sg3dsBone};
    Skeleton() {
        a->boneTranslation = {1, 0, 0};
        b->boneTranslation = {0, 2, 0};
        figure->InsertChild(a.Get(), false);
        figure->InsertChild(b.Get(), false);
    }
};

// A figure node holding two bones and a skin of two triangles over them: vertex 2 follows both,
// the others one each.
SgRef<SgAVObject> SkinnedFigure() {
    Skeleton s;
    SgRef<Sg3dsSkin> skin(new Sg3dsSkin(4, kCorners, kNormals, 2, kTwoTriangles, nullptr, nullptr));
    skin->SetWeights({{{1, {0, 0, 0}, s.a.Get()}},
                      {{1, {1, 0, 0}, s.a.Get()}},
                      {{0.5f, {0, 1, 0}, s.a.Get()}, {0.5f, {0, 1, 0}, s.b.Get()}},
                      {{1, {1, 1, 0}, s.b.Get()}}});
    s.figure->InsertChild(skin.Get(), false);
    return s.figure;
}

// A node holding the tiny mesh (with normals): the mesh's first state is the node's, so a copy's
// is a second.
SgRef<SgAVObject> NodeOverTinyClod(uint8_t perStateData) {
    SgRef<SgClod> clod(new SgClod);
    EXPECT_TRUE(clod->SetMesh(TinyClodMesh().Source(true, perStateData)));
    SgRef<SgNode> node(new SgNode);
    node->InsertChild(clod.Get(), false);
    return node;
}

// A figure node holding two bones and the tiny mesh skinned to the first.
SgRef<SgAVObject> SkinnedClodFigure() {
    Skeleton s;
    SgRef<SgClodSkin> skin(new SgClodSkin);
    EXPECT_TRUE(skin->SetMesh(TinyClodMesh().Source(true, 1)));
    std::vector<std::vector<SgSkinInfluence>> lists;
    for (uint32_t m = 0; m < skin->VertexCount(); ++m)
        lists.push_back({{1, skin->Vertices()[m], s.a.Get()}});
    skin->SetWeights(lists);
    s.figure->InsertChild(skin.Get(), false);
    return s.figure;
}

// A morph of two targets cross-faded by two pair keys of the most weights a key may carry.
SgRef<SgAVObject> MorphPairs() {
    SgRef<Sg3dsMorphShape> m(new Sg3dsMorphShape(4, kCorners, nullptr, 2, kTwoTriangles, nullptr, nullptr));
    Keys<SgFloatKey> keys{new SgFloatKeyPair(0, 0, 0, 0, 0, SgFloatKeyPair::kMaxWeights),
                          new SgFloatKeyPair(1, 0, 0, 0, 1, SgFloatKeyPair::kMaxWeights)};
    m->SetMorphKeys(keys.Data(), keys.Count());
    const SgVec3* targets[2] = {kCorners, kNormals};
    m->SetMorphTargets(targets, 2, 4);
    return m;
}

// A system on 8 sprites, with a snapshot, a gravity linked twice and another, a collider, three
// colour keys, a template and two extra-object slots, one filled.
SgRef<SgAVObject> FullSystem() {
    SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
    std::vector<SgVec3> points(8);
    s->SetParticles(SgRef<SgParticles>(new SgParticles(8, points.data(), nullptr, nullptr)).Get());
    s->AddSnapshot({});
    SgRef<SgGravity> twice(new SgGravity), once(new SgGravity);
    s->AddForce(twice.Get());
    s->AddForce(twice.Get());
    s->AddForce(once.Get());
    s->AddCollider(SgRef<SgSphericalCollider>(new SgSphericalCollider).Get());
    Keys<SgPositionKey> colours{new SgPositionKeyLinear(0, {1, 1, 1}), new SgPositionKeyLinear(0.5f, {1, 0, 0}),
                                new SgPositionKeyLinear(1, {0, 0, 0})};
    s->SetColorKeys(colours.Data(), colours.Count());
    s->SetParticleObject(SgRef<SgNode>(new SgNode).Get());
    s->SetExtraObjectCount(2);
    s->SetExtraObjectAt(SgRef<SgNode>(new SgNode).Get(), 1);
    return s;
}

// A system whose template is a node holding the system: a copy of the system copies the node,
// whose copy of the system shares the template instead of copying it again.
SgRef<SgAVObject> SystemInsideItsTemplate() {
    SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
    SgRef<SgNode> holder(new SgNode);
    holder->InsertChild(s.Get(), false);
    s->SetParticleObject(holder.Get());
    return s;
}

// A system inside its own template holds itself: let go of the template when done.
void Release(const SgRef<SgAVObject>& object) {
    if (auto* s = SgKindCast<Sg3dsParticleSystem>(object.Get()))
        s->SetParticleObject(nullptr);
}

struct WeightCase {
    const char* what;
    std::function<SgRef<SgAVObject>()> make;
    uint64_t units;
    bool arrays = false;  // its arrays outweigh its objects
};

// Worked out from what each copy allocates: the objects, then every array entry, key, link and
// slot; for an object a copy shares, the world state its new parent gives it.
const WeightCase kCases[] = {
    {"a plain node", [] { return SgRef<SgAVObject>(new SgNode); }, 1},
    {"a node with a property and two children in three slots",
     [] {
         SgRef<SgNode> n(new SgNode);
         n->AddRenderProperty(SgRef<SgAlphaProperty>(new SgAlphaProperty).Get());
         n->SetChildAt(0, SgRef<SgNode>(new SgNode).Get());
         n->SetChildAt(2, SgRef<SgNode>(new SgNode).Get());
         return SgRef<SgAVObject>(n.Get());
     },
     1 + 1 + 3 + 1 + 1},
    // The link on the copy and the one on the copied light, the slot, the light.
    {"a node lit by the light among its children",
     [] {
         SgRef<SgNode> n(new SgNode);
         SgRef<SgLight> light(new SgLight);
         n->InsertChild(light.Get(), false);
         n->AddLight(light.Get());
         return SgRef<SgAVObject>(n.Get());
     },
     1 + 2 + 1 + 1},
    {"a billboard", [] { return SgRef<SgAVObject>(new SgBillboardNode); }, 1},
    {"a plane's node over two children", [] { return SgRef<SgAVObject>(OverTwoChildren<SgBSPNode>().Get()); },
     1 + 2 + 1 + 1},
    {"a switch over two children",
     [] {
         SgRef<SgSwitchNode> n = OverTwoChildren<SgSwitchNode>();
         n->activeChild = 1;
         return SgRef<SgAVObject>(n.Get());
     },
     1 + 2 + 1 + 1},
    {"a flip-book over two children",
     [] { return SgRef<SgAVObject>(OverTwoChildren<SgFltAnimationNode>().Get()); }, 1 + 2 + 1 + 1},
    // The two ranges besides the children.
    {"a level-of-detail node of two ranges over two children",
     [] {
         SgRef<SgLODNode> n = OverTwoChildren<SgLODNode>();
         n->SetChildRange(0, 10, 0);
         n->SetChildRange(10, 1000, 1);
         return SgRef<SgAVObject>(n.Get());
     },
     1 + 2 + 1 + 1 + 2},
    {"a wall", [] { return SgRef<SgAVObject>(new SgWall); }, 1},
    // Model corners, world corners and a clip plane for each of 4 corners.
    {"a portal of 4 corners", [] { return SgRef<SgAVObject>(new SgPortal(4, kCorners, nullptr, 1)); },
     1 + 3 * 4},
    {"a camera", [] { return SgRef<SgAVObject>(new SgCamera); }, 1},
    {"a light", [] { return SgRef<SgAVObject>(new SgLight); }, 1},
    // Positions, normals, one texture set and colours of 4 vertices, 2 planes, 6 indices.
    {"a shape", Shape, 1 + 4 * 4 + 2 + 6},
    {"an environment-mapped shape",
     [] {
         return SgRef<SgAVObject>(
             new SgEnvMappedTriShape(4, kCorners, kNormals, 2, kTwoTriangles, kCorners, kColors));
     },
     1 + 4 * 4 + 2 + 6},
    {"a shape of 3 vertices and 65,535 triangles", ManyTriangles, 1 + 3 + 65535 + 3 * 65535, true},
    // Positions and a plane each of 2 triangles; a strip of 4 has 2 as well.
    {"a triangle list",
     [] { return SgRef<SgAVObject>(new SgTriangles(6, kCornersOfTwo, nullptr, nullptr, nullptr)); },
     1 + 6 + 2},
    {"a strip", [] { return SgRef<SgAVObject>(new SgTriStrip(4, kCorners, nullptr, nullptr, nullptr)); },
     1 + 4 + 2},
    // Positions, colours, a plane each (particles count as triangles) and sizes; auto-normal
    // particles also a facing each.
    {"particles", [] { return SgRef<SgAVObject>(new SgParticles(4, kCorners, nullptr, kColors)); }, 1 + 4 * 4},
    {"auto-normal particles", [] { return SgRef<SgAVObject>(new SgAutoNormalParticles(4, kCorners, kColors)); },
     1 + 5 * 4},
    // Positions, colours and connections (made when absent).
    {"lines", [] { return SgRef<SgAVObject>(new SgLines(4, kCorners, nullptr, kColors, nullptr)); }, 1 + 3 * 4},
    // The shape's part (4 positions, 2 planes, 6 indices), 3 keys of 3 values and 3 tangent
    // arrays each, 3 targets of 4 vertices, the morph bound; the 3 weights of every blend, and,
    // as its type 5 targets still wait to become differences, a blend at each of the 3 keys in
    // its first update (the weights and the 12 target vertices each).
    {"a morph shape", Morph, 1 + 4 + 2 + 6 + 3 * (1 + 9) + 12 + 1 + 3 + 3 * (3 + 12)},
    {"an environment-mapped morph shape",
     [] {
         SgRef<Sg3dsEnvMorphShape> m(
             new Sg3dsEnvMorphShape(4, kCorners, nullptr, 2, kTwoTriangles, nullptr, nullptr));
         Keys<SgFloatKey> keys{new SgFloatKeyPair(0, 0, 0, 0, 0, 2), new SgFloatKeyPair(1, 0, 0, 0, 1, 2)};
         m->SetMorphKeys(keys.Data(), keys.Count());
         const SgVec3* targets[2] = {kCorners, kNormals};
         m->SetMorphTargets(targets, 2, 4);
         return SgRef<SgAVObject>(m.Get());
     },
     1 + 4 + 2 + 6 + 2 + 8 + 1 + 2},
    // The shape's part, 2 pair keys, 2 targets of 4 vertices, the morph bound, and the 65,535
    // weights every blend makes and fills.
    {"a morph shape of two pair keys of 65,535 weights", MorphPairs, 1 + 4 + 2 + 6 + 2 + 8 + 1 + 65535, true},
    // 2 position keys; a per-axis rotation key holding 3 track keys.
    {"an animated node", AnimatedNode, 1 + 2 + 1 + 3},
    // The figure node and its 3 slots, the two bones; the skin's shape part (positions and
    // normals of 4 vertices, 2 planes, 6 indices) and its skin data: an influence head a vertex,
    // one more influence, the 2 bone entries, the shared-vertex map.
    {"a skinned figure", SkinnedFigure, 1 + 3 + 1 + 1 + (1 + 8 + 2 + 6) + (4 + 1 + 2 + 4)},
    // The node and its slot; the mesh itself is shared: its state under the node's copy, with
    // world vertices and normals of its 4 render slots and, with per-state data, a level of its
    // own (adjacency and corners of 2 triangles, their planes, the slot map).
    {"a node over a level-of-detail mesh with a level per state", [] { return NodeOverTinyClod(1); },
     1 + 1 + (1 + 4 + 4 + (1 + 6 + 6 + 2 + 4)), true},
    {"a node over a level-of-detail mesh sharing its level", [] { return NodeOverTinyClod(0); },
     1 + 1 + (1 + 4 + 4)},
    // The figure node, its 3 slots, the two bones; the skin's geometry part (positions and
    // normals of 5 vertices), its mesh part (5 vertex records, 1 step, the base triangle's 6
    // corners and neighbours, a merge slot, 2 touched triangles) with its first state as above,
    // and its skin data (5 heads, 1 bone entry, the map).
    {"a skinned level-of-detail figure", SkinnedClodFigure,
     1 + 3 + 1 + 1 + (1 + 10) + (5 + 1 + 6 + 1 + 2) + (1 + 4 + 4 + (1 + 6 + 6 + 2 + 4)) + (5 + 1 + 5), true},
    // 3 path keys, 2 percent keys, the arc table of the constant speed.
    {"a path controller", Path, 1 + 3 + 2 + 3},
    // The geometry's slot and its state under the copy (a world vertex of each of the 8 sprites),
    // 3 colour keys, 8 snapshot slots, 2 force entries and a collider, 2 extra slots, the extra
    // object and the template.
    {"a particle system", FullSystem, 1 + (1 + 1 + 8) + 3 + 8 + 2 + 1 + 2 + 1 + 1},
    // The slot, and world vertices and normals of the 4,096 sprites.
    {"a particle system on 4,096 sprites with normals",
     [] {
         SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
         std::vector<SgVec3> points(4096), normals(4096, SgVec3(0, 0, 1));
         SgRef<SgParticles> sprites(new SgParticles(4096, points.data(), normals.data(), nullptr));
         s->SetParticles(sprites.Get());
         return SgRef<SgAVObject>(s.Get());
     },
     1 + (1 + 1 + 2 * 4096), true},
    {"a particle system of capacity 1,000 with one snapshot",
     [] {
         SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
         s->SetMaxParticles(1000);
         s->AddSnapshot({});
         return SgRef<SgAVObject>(s.Get());
     },
     1 + 1000, true},
    {"a particle system under 2,047 gravities",
     [] {
         SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
         for (int i = 0; i < 2047; ++i)
             s->AddForce(SgRef<SgGravity>(new SgGravity).Get());
         return SgRef<SgAVObject>(s.Get());
     },
     1 + 2047},
    // The system, its template's copy (the holder and its slot), and in it the system again,
    // sharing the template.
    {"a particle system inside its own template", SystemInsideItsTemplate, 1 + (1 + 1 + 1)},
};

TEST(CopyWeight, EachClassWeighsWhatItsCopyAllocates) {
    for (const WeightCase& c : kCases) {
        SgRef<SgAVObject> object = c.make();
        EXPECT_EQ(WeightOf(*object), c.units) << c.what;
        Release(object);
    }
}

// A copy takes no more heap than its weight allows, from its making through its first steps,
// animation and draws under a node of its own: at most a kilobyte an object, a few dozen bytes an
// array entry where the arrays outweigh the objects. The most held at once counts, so what a step
// makes and frees (a blend's weights) is held to it too. A class whose copy allocated an array it
// did not weigh, or grew one as it lives, would take far more.
TEST(CopyWeight, ACopyTakesNoMoreHeapThanItsWeightAllows) {
    for (const WeightCase& c : kCases) {
        SgRef<SgAVObject> object = c.make();
        // Where a particle's copy lives: under a node of its own, in view.
        NullStage stage(10);
        // A first frame and a child slot taken and given back: what the stage itself allocates.
        stage.node->InsertChild(SgRef<SgNode>(new SgNode).Get(), false);
        stage.Frame(0);
        stage.node->RemoveChildAt(0);
        const size_t before = HeapInUse();
        ResetHeapPeak();
        SgRef<SgAVObject> copy = object->Duplicate();
        ASSERT_TRUE(copy) << c.what;
        stage.node->InsertChild(copy.Get(), false);
        stage.Frame(1);
        // Its animation, whatever clock it runs on.
        ForEachAnimated(copy.Get(), [](SgAnimationTiming& timing) { timing.Update(2); });
        stage.Frame(2);
        const size_t bytes = HeapPeak() - before;
        EXPECT_LE(bytes, WeightOf(*object) * (c.arrays ? 72 : 1024)) << c.what;
        stage.node->RemoveChildAt(0);
        Release(object);
    }
}

// A name is copied with its object when copies are named: its characters, the "$" of naming 2
// and the terminator.
TEST(CopyWeight, NamedCopiesWeighTheirNames) {
    SgRef<SgNode> node(new SgNode);
    node->AssignName("shard");
    const int saved = SgAVObject::cloneNaming;
    const uint64_t units[] = {1, 1 + 6, 1 + 7};
    for (int naming : {0, 1, 2}) {
        SgAVObject::cloneNaming = naming;
        EXPECT_EQ(WeightOf(*node), units[naming]) << naming;
    }
    SgAVObject::cloneNaming = saved;
}

// A template shared by two systems is copied twice: thirty levels of a node holding two
// systems whose template is the level below copy into 2^31 - 1 nodes. The weighing stops just
// past its cap, at once.
TEST(CopyWeight, TheWeighingOfSharedSubtreesStopsPastTheCap) {
    SgRef<SgNode> level(new SgNode);
    for (int i = 0; i < 30; ++i) {
        SgRef<SgNode> next(new SgNode);
        for (int k = 0; k < 2; ++k) {
            SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
            s->SetParticleObject(level.Get());
            next->InsertChild(s.Get(), false);
        }
        level = next;
    }
    for (uint64_t cap : {uint64_t{0}, uint64_t{2048}, uint64_t{1000000}})
        EXPECT_EQ(WeightOf(*level, cap), cap + 1) << cap;
    SgCopyWeight weight(10);
    weight.Add(7);
    EXPECT_FALSE(weight.Full());
    EXPECT_EQ(weight.Room(), 4u);
    weight.Add(3);
    EXPECT_FALSE(weight.Full()) << "at the cap";
    weight.Add(~uint64_t{0});
    EXPECT_TRUE(weight.Full());
    EXPECT_EQ(weight.Units(), 11u) << "no wrap";
}

}  // namespace
