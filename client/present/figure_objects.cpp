/*
 * Creates, places, shows and removes world-object figures. Each figure is a new node in the figure
 * table that holds a clone of a template model. A clone is fixed up so that its morph shapes,
 * particle geometry and first animated material become its own copies, and every node in it gets
 * the sort word. Placement rebuilds the model's rotation from tilt and direction, moves the node
 * into the room found at its new point, then repositions any attachments. Removal detaches the
 * node, frees animators for plain and animation kinds, retires the animators of copied materials
 * and empties the slot.
 */
#include "client/present/figure_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/present/figure_anim_state.h"
#include "client/present/figure_animation.h"
#include "client/present/figure_attach.h"
#include "client/present/figure_lights.h"
#include "client/present/figure_loader.h"
#include "client/present/figure_textures.h"
#include "client/present/figure_tree.h"
#include "client/present/rooms.h"
#include "client/present/scene_walk.h"
#include "client/present/world_tables.h"
#include "engine/animation/sg_3ds_animators.h"
#include "engine/animation/sg_3ds_morph_shape.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/geometry/sg_particles.h"

namespace present {

namespace {

// Not pi: the turns of placement use this value.
constexpr float kPi = 3.14159f;
// Fixed z is divided by this to get engine units for the ground-mark height during placement.
constexpr float kFixedToEngine = 6553600.0f;
// The grid is kGridSide by kGridSide cells, read as grid[gx * kGridSide + gy].
constexpr int kGridSide = 128;
// Stored in the deferralMode of every node of a fixed-up clone.
constexpr uint32_t kSortWord = 2;

// Copies the nine values as raw floats into m.m in the order given, so a, b, c land first.
void SetRows(SgMat3& m, float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    const float rows[9] = {a, b, c, d, e, f, g, h, i};
    std::memcpy(m.m, rows, sizeof rows);
}

// The timing a copied morph keeps: the mode, cycle, world update and the five floats; it starts
// only in mode 0.
void CopyMorphTiming(const SgAnimationTiming& from, SgAnimationTiming& to) {
    to.timeMode = from.timeMode;
    to.cycleType = from.cycleType;
    to.worldUpdateFlag = from.worldUpdateFlag;
    to.reservedValue = from.reservedValue;
    to.frequency = from.frequency;
    to.phase = from.phase;
    to.lowKeyTime = from.lowKeyTime;
    to.highKeyTime = from.highKeyTime;
    to.startedFlag = from.timeMode == SgAnimationTiming::kTimeNone ? 1 : 0;
}

// The timing is copied only when the duplicate is itself a morph shape; any other duplicate is
// returned as it is.
SgRef<SgAVObject> CopyMorph(Sg3dsMorphShape* shape) {
    SgRef<SgAVObject> copy = shape->Duplicate();
    if (auto* morph = SgKindCast<Sg3dsMorphShape>(copy.Get()))
        CopyMorphTiming(*shape, *morph);
    return copy;
}

// Walks the extra data list and returns the first animation record that has an animator set,
// skipping records without one.
Sg3dsPropAnimExtraData* AnimatorRecord(SgProperty* property) {
    for (SgExtraData* e = property->ExtraHead(); e; e = e->next)
        if (e->IsKindOf(&Sg3dsPropAnimExtraData::typeRecord) && static_cast<Sg3dsPropAnimExtraData*>(e)->animator)
            return static_cast<Sg3dsPropAnimExtraData*>(e);
    return nullptr;
}

// A new animator of the old one's class, on copies of its keys and with its timing.
SgRef<Sg3dsPropertyAnimator> CopyAnimator(Sg3dsPropertyAnimator* old) {
    // The exact cast means a subclass of either animator is not copied and falls through to the
    // empty result.
    if (auto* alpha = SgExactCast<Sg3dsAlphaAnimator>(old)) {
        SgRef<Sg3dsAlphaAnimator> copy(new Sg3dsAlphaAnimator);
        copy->SetKeys(alpha->Keys().keys.Data(), alpha->Keys().keys.Count());
        alpha->CopyInto(*copy);
        return copy;
    }
    if (auto* colour = SgExactCast<Sg3dsColorAnimator>(old)) {
        SgRef<Sg3dsColorAnimator> copy(new Sg3dsColorAnimator);
        copy->SetKeys(colour->Keys().keys.Data(), colour->Keys().keys.Count());
        colour->CopyInto(*copy);
        copy->colorSelector = colour->colorSelector;
        return copy;
    }
    // An empty ref makes CopyAnimatedMaterial give up and leave the material shared.
    return {};
}

// The object's first animated material gets a copy of its own; true when one was copied.
bool CopyAnimatedMaterial(SgAVObject* object) {
    // Only the first material carrying an animator record is handled: the loop returns after it,
    // whether or not a copy was made.
    for (SgProperty* p : object->properties) {
        auto* material = SgKindCast<SgMaterialProperty>(p);
        Sg3dsPropAnimExtraData* record = material ? AnimatorRecord(material) : nullptr;
        if (!record)
            continue;
        SgRef<Sg3dsPropertyAnimator> animator = CopyAnimator(record->animator.Get());
        if (!animator)
            return false;
        SgRef<SgMaterialProperty> copy(new SgMaterialProperty);
        copy->ambient = material->ambient;
        copy->diffuse = material->diffuse;
        copy->specular = material->specular;
        copy->emissive = material->emissive;
        copy->shininess = material->shininess;
        copy->alpha = material->alpha;
        copy->override = material->override;
        // Holds the old material so it stays alive while the list is cleared and rebuilt.
        SgRef<SgMaterialProperty> keep(material);
        // The copy takes the old one's place in the list.
        std::vector<SgRef<SgProperty>> order;
        for (SgProperty* q : object->properties)
            order.emplace_back(q == material ? static_cast<SgProperty*>(copy.Get()) : q);
        object->properties.Clear();
        // Prepending in reverse rebuilds the original order: for [A, M, B], prepending B, then the
        // copy, then A gives [A, copy, B].
        for (size_t i = order.size(); i-- > 0;)
            object->properties.Prepend(order[i].Get());
        // The new animator drives the copy; the old material and its animator are left untouched.
        animator->SetTarget(copy.Get());
        return true;
    }
    return false;
}

// Works recursively. Once an object copies a material, copyMaterials turns false for its
// descendants only; siblings get the value by copy, so each can still copy its own.
SgRef<SgAVObject> FixUp(SgAVObject* given, SgNode* parent, uint32_t index, bool copyMaterials) {
    SgRef<SgAVObject> object(given);
    if (!object)
        return object;
    if (SgExactCast<Sg3dsMorphShape>(given) || SgKindCast<Sg3dsEnvMorphShape>(given)) {
        object = CopyMorph(static_cast<Sg3dsMorphShape*>(given));
        // The top-level call passes no parent, so the caller must take the returned copy in place
        // of the object it passed.
        if (parent)
            parent->SetChildAt(index, object.Get());
    }
    if (auto* system = SgKindCast<Sg3dsParticleSystem>(object.Get())) {
        auto* old = SgKindCast<SgAutoNormalParticles>(system->Geometry());
        // Empty particle geometry stays shared; otherwise the system gets fresh particles built
        // from the old vertices and colours.
        if (old && old->VertexCount()) {
            SgRef<SgAutoNormalParticles> fresh(
                new SgAutoNormalParticles(old->VertexCount(), old->Vertices(), old->Colors()));
            system->SetParticles(fresh.Get());
        }
    }
    if (copyMaterials && CopyAnimatedMaterial(object.Get()))
        copyMaterials = false;
    // Every node, the root included, gets the sort word; children replaced by FixUp are set back
    // into this node at the same index.
    if (auto* node = SgKindCast<SgNode>(object.Get())) {
        node->deferralMode = kSortWord;
        for (uint32_t i = 0; i < node->ChildCount(); ++i)
            FixUp(node->ChildAt(i), node, i, copyMaterials);
    }
    return object;
}

// Scans every object under root without stopping early.
bool HoldsProperty(SgAVObject* root, const SgProperty* property) {
    bool found = false;
    ForEachSceneObject(root, [&](SgAVObject* o) {
        for (SgProperty* p : o->properties)
            found |= p == property;
    });
    return found;
}

// The materials the clone copied and their animators hold each other: unless the animator is
// retired, both outlive the figure. The template's own materials stay as they are.
void RetireCopiedMaterialAnimators(SgAVObject* model, SgNode* templ) {
    // Gathers the animators of materials the template does not hold, then retires each after the
    // walk; the refs keep them alive until then.
    std::vector<SgRef<Sg3dsPropertyAnimator>> copied;
    ForEachSceneObject(model, [&](SgAVObject* o) {
        for (SgProperty* p : o->properties)
            if (Sg3dsPropAnimExtraData* record = AnimatorRecord(p);
                record && SgKindCast<SgMaterialProperty>(p) && !(templ && HoldsProperty(templ, p)))
                copied.emplace_back(record->animator);
    });
    for (const SgRef<Sg3dsPropertyAnimator>& animator : copied)
        animator->Retire();
}

}  // namespace

// The root call allows material copying.
SgRef<SgAVObject> FixUpFigureClone(SgAVObject* object, SgNode* parent, uint32_t index) {
    return FixUp(object, parent, index, true);
}

// Returns 0 when no scene is active. With no grid, the figure sits at (0.32, 0.32, 0) under the
// world root.
int CreateFigureForObject(int templateNumber, const char* name, float scale) {
    if (!IsSceneActive())
        return 0;
    return BuildFigureFromTemplate(World().worldRoot.Get(), nullptr, 0, 0, templateNumber, scale, name);
}

int BuildFigureFromTemplate(SgNode* parent, const int16_t* grid, int gx, int gy, int templateNumber, float scale,
                            const char* name) {
    SgNode* templ = TemplateNode(templateNumber);
    if (!templ)
        return 0;
    // Takes the first free slot from 1 upward; returns 0 when the template is missing or all slots
    // are taken.
    int figure = 1;
    while (figure < kFigureSlots && Figures().figures[figure])
        ++figure;
    if (figure == kFigureSlots)
        return 0;
    // The grid cell is read only for in-range coordinates; otherwise the height is 0.
    const bool inGrid = grid && gx >= 0 && gx < kGridSide && gy >= 0 && gy < kGridSide;
    const int cell = inGrid ? grid[gx * kGridSide + gy] : 0;
    SgFigureExtraData* templateData = GetFigureExtraData(templ);
    const int kind = templateData ? templateData->kind : kFigurePlain;

    SgRef<SgNode> node(new SgNode);
    Figures().figures[figure] = node;
    if (parent)
        parent->InsertChild(node.Get(), true);

    SgRef<SgAVObject> clone;
    // Skinned templates are duplicated whole without fix-up. Other kinds duplicate the named part
    // (default "Spell"), or the whole template when no part has that name, and then fix it up.
    if (kind == kFigureSkinned) {
        clone = templ->Duplicate();
        clone->AssignName(templ->GetName());
        SetAnimationTiming(clone.Get(), 0, 0);
    } else {
        auto* part = SgKindCast<SgAVObject>(FindNamedObject(templ, name ? name : "Spell"));
        clone = (part ? part : templ)->Duplicate();
        clone = FixUpFigureClone(clone.Get(), nullptr, 0);
        clone->AssignName(templ->GetName());
    }
    node->InsertChild(clone.Get(), false);
    // A negative scale is applied as its absolute value.
    clone->localScale = std::fabs(scale);

    SgFigureExtraData* data = AttachFigureExtraData(node.Get());
    data->model = clone.Get();
    CreateFigureTintProperties(data, clone.Get());
    data->kind = kind;
    data->modelNumber = templateNumber;

    if (kind == kFigureBiped || kind == kFigureSkinned) {
        BuildFigureBoneTable(node.Get(), 0, 0);
        // Templates 201..203 take their animation from 211, 251 and 291 in that order, so 202 uses
        // 251.
        if (templateNumber >= 201 && templateNumber <= 203) {
            static const int kStart[3] = {211, 251, 291};
            CopyFigureAnimation(TemplateNode(kStart[templateNumber - 201]), node.Get(), templ, kAllBones);
        }
    } else {
        // An existing animator list is reused: it is cleared, refilled from the clone, run at time
        // 0, and then states are updated.
        SetAnimationTiming(clone.Get(), 2, 0);
        if (!data->animatorList)
            data->animatorList = std::make_unique<FigureAnimatorList>();
        data->animatorList->fill(nullptr);
        CollectFigureAnimators(clone.Get(), *data->animatorList);
        RunFigureAnimators(node.Get(), data, 0.0f);
        clone->UpdateAllStates();
    }
    // With gx 3, gy 5 and cell 250, the position is (2.24, 3.52, -2.5); an out-of-range point on a
    // given grid gives (0.32, 0.32, 0).
    node->localTranslation =
        inGrid || !grid ? SgVec3(0.32f + 0.64f * gx, 0.32f + 0.64f * gy, -cell / 100.0f) : SgVec3(0.32f, 0.32f, 0);
    node->UpdateAllStates();
    return figure;
}

int PlaceObjectFigure(int figure, int x, int y, int z, int direction, int tilt, int update, int rebuildRotation,
                      int heightOffset) {
    SgNode* node = FigureNode(figure);
    // Hidden figures are not placed and return 0.
    if (!node || node->IsHidden())
        return 0;
    // The translation is set before the record check, so a figure without a record still moves.
    node->localTranslation = EnginePointOfFixed(x, y, z);
    SgFigureExtraData* data = GetFigureExtraData(node);
    if (!data || !data->model)
        return 0;
    SgMat3& rotation = data->model->localRotation;
    // When rebuildRotation is set, the rotation is reset to a turn by kPi about y; otherwise tilt
    // and direction are composed onto the existing rotation.
    if (rebuildRotation) {
        const float c = std::cos(kPi), s = std::sin(kPi);
        SetRows(rotation, c, 0, -s, 0, 1, 0, s, 0, c);
    }
    if (tilt) {
        // Tilt is given in degrees.
        const float t = static_cast<float>(tilt) * kPi / 180.0f;
        SgMat3 rx;
        SetRows(rx, 1, 0, 0, 0, std::cos(t), std::sin(t), 0, -std::sin(t), std::cos(t));
        rotation = rx * rotation;
    }
    // Direction counts 4096ths of a turn. The remainder keeps its sign: direction 1024 gives v
    // 5120 and d 1024, while direction 7000 gives v -856 and d -856.
    const int v = 6144 - direction;
    const int d = v < 0 ? -(-v % 4096) : v % 4096;
    const float angle = static_cast<float>(d) * 2.0f * kPi / 4096.0f;
    SgMat3 rz;
    SetRows(rz, std::cos(angle), std::sin(angle), 0, -std::sin(angle), std::cos(angle), 0, 0, 0, 1);
    rotation = rz * rotation;

    SgNode* parent = node->Parent();
    const SgVec3& p = node->localTranslation;
    // The node moves only when a different room is found; keep holds it while it is out of any
    // parent, and its light relights the rooms around the new point.
    SgNode* room = FindRoomAtPoint(p.x, p.y, p.z, parent);
    if (room && room != parent) {
        SgRef<SgNode> keep(node);
        if (parent)
            parent->RemoveChild(node);
        room->InsertChild(node, true);
        if (data->light) {
            data->light->ForgetAllLitNodes();
            LightRoomsNearPoint(data->light, p.x, p.y, room);
        }
    }
    if (data->groundMarker)
        PlaceFigureGroundMarks(figure, heightOffset / 100.0f - z / kFixedToEngine);
    if (data->heldPart)
        PlaceFigureHeldPart(figure);
    if (data->overlay)
        PlaceFigureOverlay(figure);
    if (update)
        node->UpdateAllStates();
    return figure;
}

// Returns 1 once the node exists, even when it has no record. keep holds the node until the slot
// is cleared last.
int RemoveObjectFigure(int figure) {
    SgNode* node = FigureNode(figure);
    if (!node)
        return 0;
    SgRef<SgNode> keep(node);
    if (SgNode* parent = node->Parent())
        parent->RemoveChild(node);
    if (SgFigureExtraData* data = GetFigureExtraData(node)) {
        // Biped and skinned figures are driven through the bone table, so they have no animator
        // list to free.
        if (data->kind != kFigureBiped && data->kind != kFigureSkinned)
            FreeFigureAnimators(node, data);
        RetireCopiedMaterialAnimators(data->model, TemplateNode(data->modelNumber));
        if (data->groundMarker)
            DetachFigureGroundMarks(figure);
        if (data->heldPart)
            DetachFigureHeldPart(figure);
        if (data->overlay)
            RemoveFigureOverlay(figure);
        if (data->light)
            RemoveFigureLight(figure);
        if (data->billboard)
            DetachFigureBillboard(figure);
    }
    Figures().figures[figure] = nullptr;
    return 1;
}

// Flag 0 hides the whole node. Otherwise the node is shown but the model, ground marker and
// billboard are hidden, while other children keep their state.
void SetFigureFirstPersonVisibility(int figure, int flag) {
    SgNode* node = FigureNode(figure);
    if (!node)
        return;
    if (!flag) {
        node->SetHidden(1);
        return;
    }
    node->SetHidden(0);
    if (SgFigureExtraData* data = GetFigureExtraData(node)) {
        for (SgAVObject* part : {data->model, static_cast<SgAVObject*>(data->groundMarker),
                                 static_cast<SgAVObject*>(data->billboard)})
            if (part)
                part->SetHidden(1);
    }
}

// With withParts, the three parts hidden for first-person view are shown again.
void ShowFigureWithParts(int figure, int withParts) {
    SgNode* node = FigureNode(figure);
    if (!node)
        return;
    node->SetHidden(0);
    SgFigureExtraData* data = GetFigureExtraData(node);
    if (!withParts || !data)
        return;
    for (SgAVObject* part :
         {data->model, static_cast<SgAVObject*>(data->groundMarker), static_cast<SgAVObject*>(data->billboard)})
        if (part)
            part->SetHidden(0);
}

// Shows only the node; its parts keep their own hidden state.
void ShowObjectFigure(int figure) {
    SgNode* node = FigureNode(figure);
    if (!node)
        return;
    node->SetHidden(0);
    node->UpdateAllStates();
}

}  // namespace present
