/*
 * Keeps nodes hung on a skeleton figure at its bones: the two ground marks, the part held in the
 * right hand, and an overlay model at a chosen part. Every function looks up the figure node and
 * its extra-data record through Find. The record owns the attachment pointers and the bone table,
 * and detaching clears the pointer. Placement reads bone and figure world translations as last
 * updated and writes the difference into the attachment's local translation. Creating an overlay
 * copies a template, collects its animators into the record and turns it by mode, direction and
 * tilt.
 */
#include "client/present/figure_attach.h"

#include <cmath>
#include <cstdlib>

#include "client/present/figure_animation.h"
#include "client/present/figure_objects.h"
#include "client/present/figure_table.h"
#include "client/present/figure_tree.h"
#include "engine/animation/sg_3ds_animation_node.h"
#include "engine/core/sg_light.h"
#include "engine/core/sg_node.h"
#include "engine/core/sg_texture_property.h"

namespace present {
namespace {

constexpr int kBoneLeftFoot = 13;
constexpr int kBoneRightFoot = 16;
constexpr int kBoneLeftFinger = 19;
constexpr int kBoneRightFinger = 20;
constexpr float kFootMarkSpread = 0.75f;
constexpr float kMarksHideDepth = -1.28f;
constexpr float kMarkLift = 0.01f;

// Gives the zero vector when the object is null or has no world state.
SgVec3 WorldTranslation(const SgAVObject* object) {
    const SgWorldState* state = object ? object->CurrentState() : nullptr;
    return state ? state->worldTranslation : SgVec3();
}

SgVec3 Minus(const SgVec3& a, const SgVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

struct Figure {
    SgNode* node = nullptr;
    SgFigureExtraData* data = nullptr;
    // True only when the figure has both a node and extra data. Every public function below except
    // FigureCreatedHook tests this first.
    explicit operator bool() const { return node && data; }
};

Figure Find(int figure) {
    Figure f;
    f.node = FigureNode(figure);
    f.data = GetFigureExtraData(f.node);
    return f;
}

Sg3dsAnimationNode* Bone(const SgFigureExtraData* data, int i) {
    return data->boneTable && i >= 0 && i < kBoneCount ? (*data->boneTable)[i] : nullptr;
}

// Both mark children, or false.
bool MarkChildren(SgNode* marker, SgAVObject*& right, SgAVObject*& left) {
    if (!marker || marker->ChildCount() < 2)
        return false;
    right = marker->ChildAt(0);
    left = marker->ChildAt(1);
    return right && left;
}

void ShowMarks(int figure, uint8_t hidden) {
    Figure f = Find(figure);
    SgAVObject *right = nullptr, *left = nullptr;
    if (!f || !MarkChildren(f.data->groundMarker, right, left))
        return;
    right->SetHidden(hidden);
    left->SetHidden(hidden);
}

// Detaches the attachment from the figure node and clears its field.
int Detach(SgNode* figureNode, SgNode*& field) {
    if (!field)
        return 0;
    // The held reference keeps the node alive through RemoveChild, and the field is cleared only
    // afterwards. The node leaves its actual parent if it has one; otherwise the figure node is
    // asked to remove it.
    SgRef<SgNode> keep(field);
    if (SgNode* parent = field->Parent())
        parent->RemoveChild(field);
    else if (figureNode)
        figureNode->RemoveChild(field);
    field = nullptr;
    return 1;
}

}  // namespace

void PlaceFigureGroundMarks(int figure, float height) {
    Figure f = Find(figure);
    SgAVObject *right = nullptr, *left = nullptr;
    if (!f || !MarkChildren(f.data->groundMarker, right, left))
        return;
    Sg3dsAnimationNode* rightFoot = Bone(f.data, kBoneRightFoot);
    Sg3dsAnimationNode* leftFoot = Bone(f.data, kBoneLeftFoot);
    if (!rightFoot || !leftFoot)
        return;
    const SgVec3 origin = WorldTranslation(f.node);
    const SgVec3 r = Minus(WorldTranslation(rightFoot), origin);
    const SgVec3 l = Minus(WorldTranslation(leftFoot), origin);
    // Only the horizontal offset is kept, scaled by 0.75. Example: a right foot 0.2 along x and
    // -0.1 along y from the figure puts the right mark at (0.15, -0.075, 0).
    right->localTranslation = {r.x * kFootMarkSpread, r.y * kFootMarkSpread, 0.0f};
    left->localTranslation = {l.x * kFootMarkSpread, l.y * kFootMarkSpread, 0.0f};
    SgNode* marker = f.data->groundMarker;
    // Example: height -2.0 is below -1.28, so the marks hide and the marker sits at z = 1.28 -
    // 0.01 = 1.27. Height 0.5 keeps them shown at z = -0.51.
    if (height < kMarksHideDepth) {
        marker->SetHidden(1);
        height = kMarksHideDepth;
    } else {
        marker->SetHidden(0);
    }
    marker->localTranslation = {0.0f, 0.0f, -height - kMarkLift};
}

void ShowFigureGroundMarks(int figure) { ShowMarks(figure, 0); }
void HideFigureGroundMarks(int figure) { ShowMarks(figure, 1); }

int DetachFigureGroundMarks(int figure) {
    Figure f = Find(figure);
    return f ? Detach(f.node, f.data->groundMarker) : 0;
}

void PlaceFigureHeldPart(int figure) {
    Figure f = Find(figure);
    if (!f || !f.data->heldPart || f.data->heldPart->ChildCount() == 0)
        return;
    // Only the held part's first child moves. It goes to the right finger's offset from the
    // figure, in world axes.
    SgAVObject* part = f.data->heldPart->ChildAt(0);
    Sg3dsAnimationNode* finger = Bone(f.data, kBoneRightFinger);
    if (!part || !finger)
        return;
    part->localTranslation = Minus(WorldTranslation(finger), WorldTranslation(f.node));
}

int DetachFigureHeldPart(int figure) {
    Figure f = Find(figure);
    return f ? Detach(f.node, f.data->heldPart) : 0;
}

void PlaceFigureOverlay(int figure) {
    Figure f = Find(figure);
    if (!f || !f.data->overlay || !f.data->boneTable)
        return;
    const int part = f.data->overlayPart;
    SgVec3 at;
    if (part == kOverlayBetweenFingers || part == kOverlayBetweenFeet) {
        const bool fingers = part == kOverlayBetweenFingers;
        Sg3dsAnimationNode* a = Bone(f.data, fingers ? kBoneLeftFinger : kBoneLeftFoot);
        Sg3dsAnimationNode* b = Bone(f.data, fingers ? kBoneRightFinger : kBoneRightFoot);
        if (!a || !b)
            return;
        const SgVec3 pa = WorldTranslation(a), pb = WorldTranslation(b);
        at = {(pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f};
    } else {
        // Any other part number goes through Bone, which returns null for a missing table entry or
        // an index outside 0..kBoneCount-1. In that case the overlay stays where it was.
        Sg3dsAnimationNode* bone = Bone(f.data, part);
        if (!bone)
            return;
        at = WorldTranslation(bone);
    }
    f.data->overlay->localTranslation = Minus(at, WorldTranslation(f.node));
}

int RemoveFigureOverlay(int figure) {
    Figure f = Find(figure);
    if (!f || !f.data->overlay)
        return 0;
    SgNode* overlay = f.data->overlay;
    if (overlay->ChildCount() > 1) {
        if (auto* light = SgKindCast<SgLight>(overlay->ChildAt(1)))
            light->ForgetAllLitNodes();
    }
    // Animators end while the overlay's model number is still recorded. Part and model reset to 0
    // only after the detach, and the stored scale is kept.
    EndCloneAnimators(f.data->overlayAnimatorList.get(), f.data->overlayModel);
    Detach(f.node, f.data->overlay);
    f.data->overlayPart = 0;
    f.data->overlayModel = 0;
    return 1;
}

int SetFigureOverlayScale(int figure, float scale) {
    Figure f = Find(figure);
    if (!f)
        return 0;
    // Stored even when there is no overlay, so overlays created later start at this scale.
    f.data->overlayScale = scale;
    if (f.data->overlay)
        f.data->overlay->localScale = scale;
    return 1;
}

int SetFigureOverlayElement(int figure, int n) {
    Figure f = Find(figure);
    if (!f || !f.data->overlay)
        return 0;
    SgNode* overlay = f.data->overlay;
    // Any texture property found is removed before the element's texture is added. A null element
    // texture leaves the overlay with none.
    if (SgProperty* old = overlay->FindPropertyOfType(SG_TEXTURE_PROPERTY))
        overlay->properties.Remove(old);
    if (SgTextureProperty* texture = ElementTexture(n))
        overlay->AddRenderProperty(texture);
    return 1;
}

int SetFigureOverlayColor(int figure, int red, int green, int blue) {
    Figure f = Find(figure);
    if (!f || !f.data->overlay)
        return 0;
    SgNode* overlay = f.data->overlay;
    if (SgProperty* old = overlay->FindPropertyOfType(SG_MATERIAL_PROPERTY))
        overlay->properties.Remove(old);
    SgRef<SgMaterialProperty> material(new SgMaterialProperty);
    // Example: (255, 128, 0) gives (1.0, about 0.502, 0.0) for ambient, diffuse and emissive.
    const SgRgb c{red / 255.0f, green / 255.0f, blue / 255.0f};
    material->ambient = c;
    material->diffuse = c;
    material->emissive = c;
    material->override = 1;
    material->changed = 1;
    overlay->AddRenderProperty(material.Get());
    return 1;
}

namespace {

constexpr float kOverlayScale = 0.01f;
constexpr double kHalfTurn = 3.14159012;
constexpr double kTiltToRadians = 0.0174532778;
constexpr double kModeThreeLean = 0.7853975;
constexpr double kTwoPi = 6.283185307179586;

SgMat3 Rows(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1, double c2) {
    SgMat3 m;
    const double v[9] = {a0, a1, a2, b0, b1, b2, c0, c1, c2};
    for (int i = 0; i < 9; ++i)
        m.m[i] = static_cast<float>(v[i]);
    return m;
}

// A turn about y by a: rows (cos a, 0, -sin a), (0, 1, 0), (sin a, 0, cos a).
SgMat3 AboutY(double a) { return Rows(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a)); }

// The overlay's rotation by mode: facing (from direction) about z, tilt (degrees) about y.
SgMat3 OverlayRotation(int mode, int direction, int tilt) {
    // Modes outside 0..3 give the identity. Mode 0 ignores direction and tilt.
    if (mode < 0 || mode > 3)
        return SgIdentityMat3;
    if (mode == 0)
        return AboutY(kHalfTurn);
    const int v = (mode == 1 ? 6144 : 5120) - direction;
    // Modes 1 to 3 face by direction, in 4096ths of a turn, measured from 6144 (mode 1) or 5120.
    // The low 12 bits of the magnitude are kept and the sign is restored. Example: mode 2,
    // direction 0 gives v = 5120, and 5120 & 4095 = 1024, a quarter turn. Direction 6000 gives v =
    // -880, that is -880/4096 of a turn.
    const double f = (v < 0 ? -1 : 1) * (std::abs(v) & 4095) * kTwoPi / 4096.0;
    const SgMat3 facing = Rows(std::cos(f), std::sin(f), 0, -std::sin(f), std::cos(f), 0, 0, 0, 1);
    // Mode 1 turns half a turn about y. Modes 2 and 3 turn (90 - tilt) degrees about y, so tilt 30
    // gives 60 degrees. Mode 3 then multiplies a turn of kModeThreeLean (about 0.785 rad) about x
    // on the left.
    SgMat3 r = mode == 1 ? AboutY(kHalfTurn) : AboutY((90 - tilt) * kTiltToRadians);
    if (mode == 3) {
        const double e = kModeThreeLean;
        r = Rows(1, 0, 0, 0, std::cos(e), std::sin(e), 0, -std::sin(e), std::cos(e)) * r;
    }
    return facing * r;
}

}  // namespace

int CreateFigureOverlayModel(int figure, int model, int part, int mode, int direction, int tilt) {
    Figure f = Find(figure);
    SgNode* source = TemplateNode(model);
    if (!f || !source)
        return 0;
    // Any earlier overlay is removed first, which ends its animators, before the new node takes
    // its place in the record.
    RemoveFigureOverlay(figure);

    SgRef<SgNode> overlay(new SgNode);
    f.node->InsertChild(overlay.Get(), true);
    f.data->overlay = overlay.Get();
    f.data->overlayPart = part;
    f.data->overlayModel = model;

    // The object named "Spell" is copied when the template has one; otherwise the whole template
    // is copied.
    auto* spell = SgKindCast<SgAVObject>(FindNamedObject(source, "Spell"));
    SgRef<SgAVObject> copy = (spell ? spell : source)->Duplicate();
    copy = FixUpFigureClone(copy.Get(), nullptr, 0);
    SetAnimationTiming(copy.Get(), 2, 0);
    copy->localTranslation = SgVec3();
    copy->localScale = kOverlayScale;
    overlay->InsertChild(copy.Get(), true);

    if (!f.data->overlayAnimatorList)
        f.data->overlayAnimatorList = std::make_unique<FigureAnimatorList>();
    // The list is reused between overlays, so it is cleared to nulls before the new overlay's
    // animators are collected.
    f.data->overlayAnimatorList->fill(nullptr);
    CollectFigureAnimators(overlay.Get(), *f.data->overlayAnimatorList);

    overlay->localRotation = OverlayRotation(mode, direction, tilt);
    // At its size from the start: a prewarmed system lays its particles out as it is made.
    overlay->localScale = f.data->overlayScale;
    RunOverlayAnimators(overlay.Get(), f.data, 0.0f);
    overlay->UpdateAllStates();
    return 1;
}

int FigureCreatedHook(int) { return 0; }

}  // namespace present
