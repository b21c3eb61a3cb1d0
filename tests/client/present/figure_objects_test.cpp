// Figures of world objects: which part of a template a figure clones, clones that share nothing
// animated, the table limit, removal, placement (turns, tilt, hidden figures, rooms) and the
// first-person visibility.

#include "client/present/figure_objects.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "client/present/figure_animation.h"
#include "client/present/figure_lights.h"
#include "client/present/figure_tree.h"
#include "client/present/room_extra.h"
#include "client/present/rooms.h"
#include "engine/animation/sg_3ds_animators.h"
#include "engine/animation/sg_3ds_morph_shape.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/geometry/sg_particles.h"
#include "engine/geometry/sg_tri_shape.h"
#include "tests/client/present/figure_fixture.h"
#include "tools/writers/effects_model.h"

namespace {

using namespace present;

constexpr float kPi = 3.14159f;

// Holder -> "Model" -> "Spell" (shape "Rune"), "Part", an unnamed node; each part stands at its own
// x so the clone tells which was copied.
SgRef<SgNode> PartsTemplate() {
    SgRef<SgNode> holder(new SgNode);
    holder->AssignName("sgfs/parts.sgf");
    SgRef<SgNode> model(new SgNode);
    model->AssignName("Model");
    // The model's own x of 4 matches no part's x, so a copied part's translation tells which part
    // was taken.
    model->localTranslation = SgVec3(4, 0, 0);
    holder->InsertChild(model.Get(), false);
    // Part i stands at x = i + 1: "Spell" at 1, "Part" at 2 and the unnamed node at 3; the null
    // name leaves the third node without a name.
    const char* names[3] = {"Spell", "Part", nullptr};
    for (int i = 0; i < 3; ++i) {
        SgRef<SgNode> part(new SgNode);
        part->AssignName(names[i]);
        part->localTranslation = SgVec3(static_cast<float>(i + 1), 0, 0);
        model->InsertChild(part.Get(), false);
        if (i == 0) {
            // One triangle for "Rune": three vertices and the index list 0, 1, 2, with the other
            // arrays left null.
            const SgVec3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            const uint16_t t[3] = {0, 1, 2};
            SgRef<SgTriShape> rune(new SgTriShape(3, v, nullptr, 1, t, nullptr, nullptr));
            rune->AssignName("Rune");
            part->InsertChild(rune.Get(), false);
        }
    }
    // States are updated once here, before any figure is cloned from this holder.
    holder->UpdateAllStates();
    return holder;
}

// Each test starts from a fresh world root with an active scene, and the figure tables, the rooms
// and the world tables are emptied again afterwards.
class FigureObjectsTest : public testing::Test {
protected:
    void SetUp() override {
        // Creation returns 0 while sceneActive is 0 (see
        // CreationNeedsASceneATemplateAndAFreeNumber), so every other test needs it set.
        World().worldRoot = SgRef<SgNode>(new SgNode);
        World().sceneActive = 1;
        // As the template loader leaves it: clones keep their names.
        SgAVObject::cloneNaming = 1;
    }
    void TearDown() override {
        SgAVObject::cloneNaming = savedNaming;
        figure_fixture::ClearFigureTables();
        present::ReleaseWorldRooms();
        World() = WorldTables{};
    }
    SgAVObject* Model(int figure) { return FigureData(figure)->model; }
    // Member initializers run when the fixture is constructed, before SetUp changes cloneNaming,
    // so TearDown restores the value from before the test.
    const int savedNaming = SgAVObject::cloneNaming;
};

TEST_F(FigureObjectsTest, TheNameChoosesThePartThatIsCloned) {
    Figures().templates[5] = PartsTemplate();
    struct Case {
        const char* name;
        float x;  // the copied part's x (0: the whole template)
    };
    // Traced: null takes the first part (x 1); "part" and "PART" both take "Part" (x 2), so the
    // match ignores case; "" takes the unnamed node (x 3); "Nothing" takes the whole template,
    // whose first child is "Model"; "rune" takes the shape itself.
    const Case cases[] = {{nullptr, 1}, {"part", 2}, {"PART", 2}, {"", 3}, {"Nothing", 0}, {"rune", 0}};
    for (const Case& c : cases) {
        const int f = CreateFigureForObject(5, c.name, 0.01f);
        ASSERT_GT(f, 0);
        SgAVObject* model = Model(f);
        SCOPED_TRACE(c.name ? c.name : "(null)");
        // An x of 0 marks the cases where no part is copied: the shape for "rune", otherwise the
        // whole template.
        if (c.x)
            EXPECT_EQ(model->localTranslation, SgVec3(c.x, 0, 0));
        else if (std::strcmp(c.name, "rune") == 0)
            EXPECT_TRUE(SgKindCast<SgTriShape>(model));
        else
            EXPECT_EQ(static_cast<SgNode*>(model)->ChildAt(0)->GetName(), std::string("Model"));
        // Named after the template, scaled by the magnitude given.
        EXPECT_STREQ(model->GetName(), "sgfs/parts.sgf");
        EXPECT_FLOAT_EQ(model->localScale, 0.01f);
        EXPECT_EQ(FigureNode(f)->Parent(), World().worldRoot.Get());
        // With no placement yet, the figure node stands at (0.32, 0.32, 0), half of a 0.64 cell
        // along x and y at height 0.
        EXPECT_EQ(FigureNode(f)->localTranslation, SgVec3(0.32f, 0.32f, 0));
        // Removing the figure each pass keeps the loop from filling the table.
        RemoveObjectFigure(f);
    }
}

TEST_F(FigureObjectsTest, SkinnedTemplatesAreClonedWholeAndKeepTheirKind) {
    Figures().templates[7] = PartsTemplate();
    // Marking the template skinned makes creation clone the whole template even though no name is
    // given.
    SgFigureExtraData* t = AttachFigureExtraData(Figures().templates[7].Get());
    t->kind = kFigureSkinned;
    // A negative magnitude of -2 gives a model scale of 2, as the expectation on localScale shows.
    const int f = CreateFigureForObject(7, nullptr, -2.0f);
    SgFigureExtraData* data = FigureData(f);
    EXPECT_EQ(data->kind, kFigureSkinned);
    EXPECT_EQ(data->modelNumber, 7);
    EXPECT_FLOAT_EQ(data->model->localScale, 2.0f);
    EXPECT_EQ(static_cast<SgNode*>(data->model)->ChildAt(0)->GetName(), std::string("Model"));
    EXPECT_NE(data->boneTable, nullptr);
    EXPECT_EQ(data->animatorList, nullptr);
}

TEST_F(FigureObjectsTest, CreationNeedsASceneATemplateAndAFreeNumber) {
    Figures().templates[0] = PartsTemplate();
    World().sceneActive = 0;
    // With the scene inactive, creation fails even for a number that has a template.
    EXPECT_EQ(CreateFigureForObject(0, nullptr, 1), 0);
    World().sceneActive = 1;
    // Each of these numbers fails: 1 and 499 have no template set here, and 500 and -1 fail as
    // well.
    for (int n : {1, 499, 500, -1})
        EXPECT_EQ(CreateFigureForObject(n, nullptr, 1), 0) << n;
    // Figure numbers are handed out from 1 upward, lowest free first, up to 499.
    for (int f = 1; f <= 499; ++f)
        ASSERT_EQ(CreateFigureForObject(0, nullptr, 1), f);
    // Once figures 1 to 499 are all taken, creation returns 0.
    EXPECT_EQ(CreateFigureForObject(0, nullptr, 1), 0);
    EXPECT_EQ(RemoveObjectFigure(250), 1);
    // The slot freed by removing 250 is the lowest free one, so it is reused.
    EXPECT_EQ(CreateFigureForObject(0, nullptr, 1), 250);
}

TEST_F(FigureObjectsTest, AGridFigureStandsOnItsCell) {
    Figures().templates[3] = PartsTemplate();
    // A 128 by 128 height grid, zeroed, indexed row * 128 + column.
    std::unique_ptr<int16_t[]> grid(new int16_t[128 * 128]());
    grid[5 * 128 + 9] = 150;
    // Cell (5, 9) with height 150 gives x = 0.32 + 0.64 * 5 = 3.52, y = 0.32 + 0.64 * 9 = 6.08 and
    // z = -150 / 100 = -1.5: heights are negated and scaled by a hundredth.
    const int f = BuildFigureFromTemplate(World().worldRoot.Get(), grid.get(), 5, 9, 3, 0.01f, "");
    EXPECT_EQ(FigureNode(f)->localTranslation, SgVec3(0.32f + 0.64f * 5, 0.32f + 0.64f * 9, -1.5f));
    // A cell outside the grid reads no height.
    const int g = BuildFigureFromTemplate(World().worldRoot.Get(), grid.get(), 128, 0, 3, 0.01f, "");
    EXPECT_EQ(FigureNode(g)->localTranslation, SgVec3(0.32f, 0.32f, 0));
}

// Two figures of the effects sample: nothing animated is shared.
TEST_F(FigureObjectsTest, ClonesAnimateApart) {
    EffectsModel effects = BuildEffectsModel();
    SgRef<SgNode> holder(new SgNode);
    holder->InsertChild(effects.root.Get(), false);
    holder->AssignName("sgfs/effects.sgf");
    Figures().templates[9] = holder;
    const int a = CreateFigureForObject(9, nullptr, 1), b = CreateFigureForObject(9, nullptr, 1);
    ASSERT_TRUE(a && b);
    // Finds a named object anywhere under root and casts it to SgAVObject.
    auto find = [](SgObject* root, const char* name) { return SgKindCast<SgAVObject>(FindNamedObject(root, name)); };

    auto* blobA = SgKindCast<Sg3dsMorphShape>(find(Model(a), "blob"));
    auto* blobB = SgKindCast<Sg3dsMorphShape>(find(Model(b), "blob"));
    auto* blobT = SgKindCast<Sg3dsMorphShape>(find(holder.Get(), "blob"));
    ASSERT_TRUE(blobA && blobB && blobT);
    EXPECT_NE(blobA, blobB);
    // Separate vertex arrays are what lets one figure's morph change without moving the other's.
    EXPECT_NE(blobA->Vertices(), blobB->Vertices());
    const SgVec3 before = blobB->Vertices()[2];
    // Advancing only A's morph to time 0.7 must change A's vertex 2 and leave B's as it was.
    blobA->UpdateAppTime(0.7f);
    EXPECT_FALSE(blobA->Vertices()[2] == before);
    EXPECT_EQ(blobB->Vertices()[2], before);
    EXPECT_EQ(blobA->cycleType, blobT->cycleType);
    // A copied morph counts as started only when it runs without a clock (kTimeNone).
    EXPECT_EQ(blobA->startedFlag, blobA->timeMode == SgAnimationTiming::kTimeNone ? 1 : 0);

    auto* sprayA = SgKindCast<Sg3dsParticleSystem>(find(Model(a), "spray"));
    auto* sprayB = SgKindCast<Sg3dsParticleSystem>(find(Model(b), "spray"));
    ASSERT_TRUE(sprayA && sprayB);
    EXPECT_NE(sprayA->Geometry(), sprayB->Geometry());
    // The spray's copied geometry keeps its 48 vertices.
    EXPECT_EQ(sprayA->Geometry()->VertexCount(), 48);

    auto material = [](SgAVObject* o) { return static_cast<SgMaterialProperty*>(o->FindPropertyOfType(SG_MATERIAL_PROPERTY)); };
    SgMaterialProperty* glowA = material(find(Model(a), "glow"));
    SgMaterialProperty* glowB = material(find(Model(b), "glow"));
    SgMaterialProperty* glowT = material(find(holder.Get(), "glow"));
    ASSERT_TRUE(glowA && glowB && glowT);
    EXPECT_NE(glowA, glowB);
    EXPECT_NE(glowA, glowT);
    // Walks the material's extra-data chain and returns the animator of the first
    // property-animation entry, or null if there is none.
    auto animatorOf = [](SgMaterialProperty* m) -> Sg3dsPropertyAnimator* {
        for (SgExtraData* e = m->ExtraHead(); e; e = e->next)
            if (e->IsKindOf(&Sg3dsPropAnimExtraData::typeRecord))
                return static_cast<Sg3dsPropAnimExtraData*>(e)->animator.Get();
        return nullptr;
    };
    // The copy's animator is a new one of the class of the template's, driving the copy only.
    Sg3dsPropertyAnimator* animatorA = animatorOf(glowA);
    ASSERT_NE(animatorA, nullptr);
    EXPECT_NE(animatorA, animatorOf(glowT));
    EXPECT_EQ(animatorA->Target(), glowA);
    EXPECT_EQ(animatorA->GetTypeRecord(), animatorOf(glowT)->GetTypeRecord());
    EXPECT_EQ(animatorA->highKeyTime, animatorOf(glowT)->highKeyTime);
    const SgRgb diffuseB = glowB->diffuse, diffuseA = glowA->diffuse;
    const float alphaB = glowB->alpha;
    // Driving A's animator to 0.5 must leave B's diffuse and alpha unchanged.
    animatorA->UpdateAppTime(0.5f);
    EXPECT_FALSE(glowA->diffuse == diffuseA && glowA->alpha == alphaB);
    EXPECT_EQ(glowB->diffuse, diffuseB);
    EXPECT_EQ(glowB->alpha, alphaB);

    // Every node's sort word is 2.
    std::function<void(SgAVObject*)> sorted = [&](SgAVObject* o) {
        if (auto* n = SgKindCast<SgNode>(o)) {
            EXPECT_EQ(n->deferralMode, 2u) << (n->GetName() ? n->GetName() : "");
            for (uint32_t i = 0; i < n->ChildCount(); ++i)
                if (n->ChildAt(i))
                    sorted(n->ChildAt(i));
        }
    };
    sorted(Model(a));
}

// A copied morph keeps the mode, cycle, world update and the five floats; it starts only in mode 0.
TEST_F(FigureObjectsTest, CopiedMorphsKeepTheirTimingAndStartOnlyWithoutAClock) {
    for (uint32_t mode : {SgAnimationTiming::kTimeNone, SgAnimationTiming::kTimeApplication, SgAnimationTiming::kTimeReal}) {
        EffectsModel effects = BuildEffectsModel();
        auto* blob = SgKindCast<Sg3dsMorphShape>(FindNamedObject(effects.root.Get(), "blob"));
        ASSERT_NE(blob, nullptr);
        blob->timeMode = mode;
        // The template is given the opposite of what the copy should get, so the check on the
        // copy's startedFlag shows that the fix-up sets the flag rather than copying it.
        blob->startedFlag = mode == SgAnimationTiming::kTimeNone ? 0 : 1;
        blob->worldUpdateFlag = 0;
        blob->cycleType = SgAnimationTiming::kCycleReverse;
        blob->frequency = 0.5f;
        blob->phase = 0.25f;
        blob->reservedValue = 3;
        SgRef<SgAVObject> clone = effects.root->Duplicate();
        // When the clone's root is not a morph, the fix-up returns that same root with its morphs
        // fixed in place.
        SgRef<SgAVObject> fixed = FixUpFigureClone(clone.Get(), nullptr, 0);
        ASSERT_EQ(fixed.Get(), clone.Get());
        auto* copy = SgKindCast<Sg3dsMorphShape>(FindNamedObject(clone.Get(), "blob"));
        ASSERT_NE(copy, nullptr);
        SCOPED_TRACE(mode);
        EXPECT_EQ(copy->timeMode, mode);
        EXPECT_EQ(copy->startedFlag, mode == SgAnimationTiming::kTimeNone ? 1 : 0);
        EXPECT_EQ(copy->worldUpdateFlag, 0);
        EXPECT_EQ(copy->cycleType, SgAnimationTiming::kCycleReverse);
        EXPECT_EQ(copy->frequency, 0.5f);
        EXPECT_EQ(copy->phase, 0.25f);
        EXPECT_EQ(copy->reservedValue, 3.0f);
        EXPECT_EQ(copy->lowKeyTime, blob->lowKeyTime);
        EXPECT_EQ(copy->highKeyTime, blob->highKeyTime);
    }
    // A morph at the top has no parent: the copy comes back in its place.
    EffectsModel effects = BuildEffectsModel();
    SgAVObject* blob = SgKindCast<SgAVObject>(FindNamedObject(effects.root.Get(), "blob"));
    SgRef<SgAVObject> alone = blob->Duplicate();
    // With no parent to put a replacement under, the fix-up returns a new morph, and the caller
    // must take the returned object instead of the clone.
    SgRef<SgAVObject> fixed = FixUpFigureClone(alone.Get(), nullptr, 0);
    EXPECT_NE(fixed.Get(), alone.Get());
    EXPECT_TRUE(SgKindCast<Sg3dsMorphShape>(fixed.Get()));
}

TEST_F(FigureObjectsTest, RemovingAFigureFreesWhatItMade) {
    EffectsModel effects = BuildEffectsModel();
    SgRef<SgNode> holder(new SgNode);
    holder->InsertChild(effects.root.Get(), false);
    Figures().templates[9] = holder;
    Figures().templates[2] = PartsTemplate();
    // States are updated before the count is taken, so anything made by that update is already
    // counted in before.
    holder->UpdateAllStates();
    // The live-object count taken here, after the templates exist, is what the figures, the light
    // and the billboard must return to once removed.
    const uint32_t before = SgObject::LiveCount();
    const int a = CreateFigureForObject(9, nullptr, 1);
    const int b = CreateFigureForObject(2, "Spell", 1);
    AttachFigureLight(b, 10, 10, 1, 1, 1, 0);
    const int bb = CreateFigureBillboard(b);
    EXPECT_GT(SgObject::LiveCount(), before);
    EXPECT_EQ(RemoveObjectFigure(a), 1);
    EXPECT_EQ(RemoveObjectFigure(b), 1);
    RemoveFigureBillboard(bb);
    // All objects made for both figures, the light and the billboard are gone again.
    EXPECT_EQ(SgObject::LiveCount(), before);
    EXPECT_EQ(RemoveObjectFigure(a), 0);
    EXPECT_EQ(FigureNode(a), nullptr);
    // Removal may leave the root's child slot empty rather than shrinking the child list, so
    // either result counts as empty.
    EXPECT_EQ(World().worldRoot->ChildCount() == 0 || !World().worldRoot->ChildAt(0), true);
}

// Fills the nine floats of m in the order given.
SgMat3 Rows(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    SgMat3 m;
    const float v[9] = {a, b, c, d, e, f, g, h, i};
    std::memcpy(m.m, v, sizeof v);
    return m;
}

// A rotation by kPi about y. Every expected figure rotation ends with it.
SgMat3 HalfTurn() { return Rows(std::cos(kPi), 0, -std::sin(kPi), 0, 1, 0, std::sin(kPi), 0, std::cos(kPi)); }
SgMat3 TurnZ(float a) { return Rows(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1); }
SgMat3 TiltX(float t) { return Rows(1, 0, 0, 0, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t)); }

// Compares all nine entries, each within 1e-5.
void ExpectMatrix(const SgMat3& got, const SgMat3& want) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(got.m[i], want.m[i], 1e-5f) << i;
}

TEST_F(FigureObjectsTest, DirectionsTurnAboutZKeepingTheirSign) {
    Figures().templates[1] = PartsTemplate();
    const int f = CreateFigureForObject(1, nullptr, 0.01f);
    struct Case {
        int direction;
        float angle;
    };
    // The angle is ((2048 - direction) % 4096) * 2 * kPi / 4096, where the remainder keeps its
    // sign: 6144 gives -4096 % 4096 = 0; 8192 gives -6144 % 4096 = -2048; 12000 gives -9952 % 4096
    // = -1760, the same as -(5856 % 4096).
    const Case cases[] = {{2048, 0}, {6144, 0}, {0, 2048 * 2 * kPi / 4096}, {1024, 1024 * 2 * kPi / 4096},
                          {8192, -2048 * 2 * kPi / 4096}, {12000, -(5856 % 4096) * 2 * kPi / 4096}};
    for (const Case& c : cases) {
        // A placement that succeeds returns the figure's number.
        EXPECT_EQ(PlaceObjectFigure(f, 0, 0, 0, c.direction, 0, 1, 1, 0), f);
        SCOPED_TRACE(c.direction);
        ExpectMatrix(Model(f)->localRotation, TurnZ(c.angle) * HalfTurn());
    }
}

TEST_F(FigureObjectsTest, TiltAccumulatesUnlessTheRotationIsRebuilt) {
    Figures().templates[1] = PartsTemplate();
    const int f = CreateFigureForObject(1, nullptr, 0.01f);
    const float t = 10 * kPi / 180;
    // The eighth argument set to 1 rebuilds the rotation: direction 2048 turns by 0, so only the
    // 10-degree tilt about x is applied to the half turn.
    PlaceObjectFigure(f, 0, 0, 0, 2048, 10, 1, 1, 0);
    ExpectMatrix(Model(f)->localRotation, TiltX(t) * HalfTurn());
    // With the eighth argument 0, the tilt is applied again on top of the rotation already there.
    PlaceObjectFigure(f, 0, 0, 0, 2048, 10, 1, 0, 0);
    ExpectMatrix(Model(f)->localRotation, TiltX(t) * TiltX(t) * HalfTurn());
    PlaceObjectFigure(f, 0, 0, 0, 2048, 10, 1, 1, 0);
    ExpectMatrix(Model(f)->localRotation, TiltX(t) * HalfTurn());
}

TEST_F(FigureObjectsTest, PlacementMovesShownFiguresOnly) {
    Figures().templates[1] = PartsTemplate();
    const int f = CreateFigureForObject(1, nullptr, 0.01f);
    // Positions are 16.16 game units, scaled by a hundredth in the scene, with height negated:
    // 19660800 / 65536 = 300 gives 3, -6553600 gives -1, and 655360 (10 units) gives -0.1.
    EXPECT_EQ(PlaceObjectFigure(f, 6553600 * 3, -6553600, 655360, 0, 0, 1, 1, 0), f);
    EXPECT_EQ(FigureNode(f)->localTranslation, SgVec3(3, -1, -0.1f));
    // Placement skips hidden figures: each attempt returns 0 and the figure stays where it was.
    FigureNode(f)->SetHidden(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PlaceObjectFigure(f, 0, 0, 0, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(FigureNode(f)->localTranslation, SgVec3(3, -1, -0.1f));
    ShowObjectFigure(f);
    EXPECT_EQ(PlaceObjectFigure(f, 0, 0, 0, 0, 0, 1, 1, 0), f);
    EXPECT_EQ(FigureNode(f)->localTranslation, SgVec3(0, 0, 0));
    for (int n : {0, 300, 500, -4})
        EXPECT_EQ(PlaceObjectFigure(n, 0, 0, 0, 0, 0, 1, 1, 0), 0) << n;
    // A figure without its model is not placed.
    FigureData(f)->model = nullptr;
    EXPECT_EQ(PlaceObjectFigure(f, 0, 0, 0, 0, 0, 1, 1, 0), 0);
}

// Every 16.16 point reaches the engine, its height pointing down: the lowest height too, which
// has no positive 32-bit value.
TEST_F(FigureObjectsTest, PlacementTakesTheWholeFixedPointRange) {
    Figures().templates[1] = PartsTemplate();
    const int f = CreateFigureForObject(1, nullptr, 0.01f);
    struct Case {
        int32_t z;
        float height;  // engine z
    } const cases[] = {{INT32_MIN, 327.68f}, {INT32_MAX, -327.68f}, {-65536, 0.01f}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceObjectFigure(f, INT32_MIN, INT32_MAX, c.z, 0, 0, 1, 1, 0), f) << c.z;
        const SgVec3& at = FigureNode(f)->localTranslation;
        EXPECT_NEAR(at.x, -327.68f, 1e-3f) << c.z;
        EXPECT_NEAR(at.y, 327.68f, 1e-3f) << c.z;
        EXPECT_NEAR(at.z, c.height, 1e-3f) << c.z;
    }
}

TEST_F(FigureObjectsTest, ARoomChangeReparentsOnceAndRelightsTheFigure) {
    // Two rooms side by side, 0..255 and 256..511 game units along x.
    WorldTables& w = World();
    w.portalMode = 1;
    w.roomGroup = SgRef<SgRoomGroup>(new SgRoomGroup);
    w.worldRoot->InsertChild(w.roomGroup.Get(), false);
    RoomPortalDefs* defs = new RoomPortalDefs;
    // Owns the room definitions so they are freed when the test ends.
    std::unique_ptr<RoomPortalDefs> own(defs);
    defs->rooms[0] = RoomDef{1, 0, 0, 0, 3, 3, 256};
    defs->rooms[1] = RoomDef{1, 4, 0, 0, 7, 3, 256};
    for (int i = 0; i < 2; ++i) {
        // Each room is created in the group, and its walls are then built from the room
        // definitions.
        ASSERT_NE(CreateGroupRoom(w.roomTable[i], false), nullptr);
        BuildRoomWalls(*defs, i);
    }
    ASSERT_NE(BuildOutsideRoom(), nullptr);
    // States are updated after all rooms are built and before any figure is placed in them.
    w.worldRoot->UpdateAllStates();
    SgNode* roomA = RoomDataOf(w.roomTable[0].Get())->objectNode;
    SgNode* roomB = RoomDataOf(w.roomTable[1].Get())->objectNode;

    Figures().templates[1] = PartsTemplate();
    const int f = CreateFigureForObject(1, nullptr, 0.01f);
    AttachFigureLight(f, 100, 100, 255, 255, 255, 0);
    SgLight* light = FigureData(f)->light;
    // x = 100 game units falls in the first room, 0..255.
    const int x = 100 * 65536, y = 100 * 65536, z = 50 * 65536;
    PlaceObjectFigure(f, x, y, z, 0, 0, 1, 1, 0);
    EXPECT_EQ(FigureNode(f)->Parent(), roomA);
    EXPECT_GT(light->LitNodes().Count(), 0u);
    // Within the same room: neither moved nor lit again.
    light->ForgetAllLitNodes();
    PlaceObjectFigure(f, x + 65536 * 20, y, z, 0, 0, 1, 1, 0);
    EXPECT_EQ(FigureNode(f)->Parent(), roomA);
    EXPECT_EQ(light->LitNodes().Count(), 0u);
    // The room still holds only one child, so the figure was not added a second time.
    EXPECT_EQ(roomA->ChildCount(), 1u);
    // x = 300 falls in the second room, 256..511.
    PlaceObjectFigure(f, 300 * 65536, y, z, 0, 0, 1, 1, 0);
    EXPECT_EQ(FigureNode(f)->Parent(), roomB);
    // Reparenting leaves an empty slot behind in the old room.
    EXPECT_FALSE(roomA->ChildAt(0));
    EXPECT_GT(light->LitNodes().Count(), 0u);
    bool litB = false;
    for (SgNode* node : light->LitNodes())
        litB |= node == roomB;
    EXPECT_TRUE(litB);
}

TEST_F(FigureObjectsTest, FirstPersonViewKeepsOnlyTheLightAndOverlay) {
    Figures().templates[1] = PartsTemplate();
    const int f = CreateFigureForObject(1, nullptr, 0.01f);
    SgFigureExtraData* data = FigureData(f);
    SgRef<SgNode> marks(new SgNode), billboard(new SgNode);
    data->groundMarker = marks.Get();
    data->billboard = billboard.Get();
    // With 0, the whole figure node is hidden.
    SetFigureFirstPersonVisibility(f, 0);
    EXPECT_TRUE(FigureNode(f)->IsHidden());
    // With 1, the node is shown but its model, ground marker and billboard stay hidden.
    SetFigureFirstPersonVisibility(f, 1);
    EXPECT_FALSE(FigureNode(f)->IsHidden());
    EXPECT_TRUE(data->model->IsHidden());
    EXPECT_TRUE(marks->IsHidden());
    EXPECT_TRUE(billboard->IsHidden());
    // Passing 0 leaves the parts as they are, so the model stays hidden.
    ShowFigureWithParts(f, 0);
    EXPECT_TRUE(data->model->IsHidden());
    ShowFigureWithParts(f, 1);
    EXPECT_FALSE(data->model->IsHidden());
    EXPECT_FALSE(marks->IsHidden());
    EXPECT_FALSE(billboard->IsHidden());
    // Each call on a number without a figure does nothing, and removing it returns 0.
    for (int n : {0, 2, 500}) {
        SetFigureFirstPersonVisibility(n, 1);
        ShowFigureWithParts(n, 1);
        ShowObjectFigure(n);
        EXPECT_EQ(RemoveObjectFigure(n), 0);
    }
}

}  // namespace
