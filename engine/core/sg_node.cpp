/*
 * Implements the interior scene node. It holds child slots alongside a parallel array of the world
 * state each child keeps under this node as its key, plus a list of lights pushed while its
 * subtree draws. Inserting a child asks the child for its state under this node, and removing the
 * child drops that state unless a leaf still sits in another slot. Update, draw, deferred draw,
 * preparation, collision, picking and name search all walk the slots in order, passing each child
 * its slot's state. Flattening lifts children of collapsible child nodes, merges alike siblings
 * and reports whether this node may go.
 */
#include "engine/core/sg_node.h"

#include <memory>
#include <vector>

#include "engine/core/sg_camera.h"
#include "engine/core/sg_light.h"
#include "engine/core/sg_registry.h"
#include "engine/core/sg_stream.h"

namespace {

// Stays null until SgSetDeferredCollectorFactory installs a factory; a deferring node with no
// collector then draws its children at once.
SgDeferredCollectorFactory g_collectorFactory = nullptr;

}  // namespace

void SgSetDeferredCollectorFactory(SgDeferredCollectorFactory factory) { g_collectorFactory = factory; }
SgDeferredCollectorFactory SgGetDeferredCollectorFactory() { return g_collectorFactory; }

constinit SgTypeRecord SgNode::typeRecord{"SgNode", &SgAVObject::typeRecord};

int SgNode::Register() { return SgClassRegistry::Register(typeRecord, SgCreateObject<SgNode, SgLinkIdData3>); }

const SgTypeRecord* SgNode::GetTypeRecord() const { return &typeRecord; }

SgNode::SgNode() = default;

SgNode::~SgNode() {
    // Detaches from the list head each time, because DetachLight removes the entry and the light's
    // back link, so iterating would walk a changing list.
    while (SgLight* light = lights_.IsEmpty() ? nullptr : *lights_.begin())
        DetachLight(light);
    // Takes each slot so that children drop their states keyed to this node before it goes.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        TakeSlot(i);
    delete collector_;
}

// The parent is the key of the current world state; a node without a current state, or keyed by
// something other than a node, has no parent.
SgNode* SgNode::Parent() const { return SgKindCast<SgNode>(CurrentStateKey()); }

bool SgNode::IsSelfOrAncestor(const SgAVObject* object) const {
    // Walks up through Parent from this node itself. InsertChild and SetChildAt use it to refuse a
    // child that would form a cycle.
    for (const SgNode* n = this; n; n = n->Parent())
        if (n == object)
            return true;
    return false;
}

// ---- World states ----

SgWorldState* SgNode::FindOrMakeWorldState(SgAVObject* key) {
    // The caller holds a reference to this node: leaving the old parent may drop that one's.
    if (SgNode* parent = Parent())
        parent->RemoveChild(this);
    // The state left without a key by the removal is reused under the new key, and only when none
    // is free does the base find or make one.
    SgWorldState* state = worldStates_.Rekey(nullptr, key);
    if (!state)
        return SgAVObject::FindOrMakeWorldState(key);
    // The reused state becomes current, so Parent now returns the new key.
    currentState_ = state;
    return state;
}

// Clears the key of the state held for key, leaving it free for reuse by FindOrMakeWorldState, and
// returns false when no state had that key.
bool SgNode::DropWorldState(SgAVObject* key) { return worldStates_.Rekey(key, nullptr) != nullptr; }

// ---- Children ----

bool SgNode::HoldsElsewhere(const SgAVObject* child, uint32_t index) const {
    // Searches linearly over all used slots, skipping index itself.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (i != index && children_.At(i) == child)
            return true;
    return false;
}

SgRef<SgAVObject> SgNode::TakeSlot(uint32_t index) {
    // An index out of range yields an empty reference and changes nothing.
    if (index >= children_.UsedSize())
        return {};
    // The returned reference keeps the child alive after its slot lets go of it.
    SgRef<SgAVObject> child = children_.GetArrayElementRef(index);
    // A leaf inserted twice shares one state between its slots: it goes with the last of them. A
    // node hangs in one slot at most (inserting it again moves it), so none is searched for.
    if (child && (SgKindCast<SgNode>(child.Get()) || !HoldsElsewhere(child.Get(), index)))
        child->DropWorldState(this);
    // Both arrays are taken at the same index so that states stay aligned with children.
    childStates_.TakeAt(index);
    children_.TakeAt(index);
    return child;
}

void SgNode::InsertChild(SgAVObject* child, bool firstFree) {
    // Null children, this node and its ancestors are ignored.
    if (!child || IsSelfOrAncestor(child))
        return;
    // Held so the child survives if FindOrMakeWorldState removes it from its old parent, which may
    // release that parent's reference.
    SgRef<SgAVObject> hold(child);
    SgWorldState* state = child->FindOrMakeWorldState(this);
    uint32_t index = children_.UsedSize();
    // With firstFree the lowest empty slot is reused; otherwise, or when none is empty, the child
    // goes after the last used slot. Slots {A, null, B} put it at 1.
    if (firstFree) {
        for (uint32_t i = 0; i < children_.UsedSize(); ++i) {
            if (!children_.At(i)) {
                index = i;
                break;
            }
        }
    }
    childStates_.SetAtGrow(index, state);
    children_.SetAtGrow(index, child);
}

SgRef<SgAVObject> SgNode::RemoveChild(SgAVObject* child) {
    if (!child)
        return {};
    // Finds the first slot holding child; a leaf held twice stays in its later slots.
    int64_t index = children_.Find(child);
    return index < 0 ? SgRef<SgAVObject>() : TakeSlot(static_cast<uint32_t>(index));
}

SgRef<SgAVObject> SgNode::RemoveChildAt(uint32_t index) { return TakeSlot(index); }

SgRef<SgAVObject> SgNode::SetChildAt(uint32_t index, SgAVObject* child) {
    // A placement that would form a cycle is refused without touching the old slot; a null child
    // just empties the slot.
    if (child && IsSelfOrAncestor(child))
        return {};
    SgRef<SgAVObject> hold(child);
    SgRef<SgAVObject> old;
    if (index < children_.UsedSize()) {
        old = children_.GetArrayElementRef(index);
        // The old occupant keeps its state when it still sits in another slot.
        if (old && !HoldsElsewhere(old.Get(), index))
            old->DropWorldState(this);
        // The slot is cleared before the new child's state is found or made.
        childStates_.SetArrayElement(index, nullptr);
        children_.SetArrayElement(index, SgRef<SgAVObject>());
    }
    SgWorldState* state = child ? child->FindOrMakeWorldState(this) : nullptr;
    childStates_.SetAtGrow(index, state);
    children_.SetAtGrow(index, hold);
    // Returns the previous occupant, which may be empty.
    return old;
}

// ---- Bounds and placement ----

void SgNode::RecomputeBound() {
    // Starts unset and stays unset when no child has a bound, so a node with no bounded child
    // reports none.
    boundValid_ = 0;
    SgWorldState* own = currentState_;
    // Without a current state there is nowhere to write the bound, and boundValid_ stays 0.
    if (!own)
        return;
    for (uint32_t i = 0; i < children_.UsedSize(); ++i) {
        SgAVObject* child = children_.At(i);
        SgWorldState* childState = childStates_.At(i);
        // The bound the child has under this node, whatever state it drew last.
        if (!child || !childState || !child->HasWorldBound())
            continue;
        // The first bounded child seeds the sphere, and later ones are enclosed into it.
        if (!boundValid_) {
            own->worldBound.Copy(childState->worldBound);
            boundValid_ = 1;
        } else {
            own->worldBound.Enclose(childState->worldBound);
        }
    }
}

// Recomputes here and then at each ancestor in turn, up to the root.
void SgNode::PropagateBoundUp() {
    RecomputeBound();
    if (SgNode* parent = Parent())
        parent->PropagateBoundUp();
}

void SgNode::UpdateState(SgWorldState* state) {
    // This node's own placement is composed before any child is updated.
    ComposeWorldPlacement(state);
    boundValid_ = 0;
    for (uint32_t i = 0; i < children_.UsedSize(); ++i) {
        SgAVObject* child = children_.At(i);
        SgWorldState* childState = childStates_.At(i);
        if (!child || !childState)
            continue;
        child->UpdateState(childState);
        // A null state still updates the children but builds no bound, leaving boundValid_ at 0.
        if (!child->HasWorldBound() || !state)
            continue;
        if (!boundValid_) {
            state->worldBound.Copy(childState->worldBound);
            boundValid_ = 1;
        } else {
            state->worldBound.Enclose(childState->worldBound);
        }
    }
}

bool SgNode::HasWorldBound() const { return boundValid_ != 0; }

// Converts the transform into the node's own frame once, then passes it to each child flagged as
// in the parent's frame. The node's own placement is not changed here.
void SgNode::AbsorbTransform(const SgMat3& rotation, const SgVec3& translation, float scale, uint8_t inParentFrame) {
    SgMat3 r;
    SgVec3 t;
    TransformInOwnFrame(rotation, translation, inParentFrame, r, t);
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->AbsorbTransform(r, t, scale, 1);
}

// ---- Drawing ----

void SgNode::PushDrawState(SgCamera* camera, SgWorldState* state) {
    SgAVObject::PushDrawState(camera, state);
    // Counts the pushed lights so that PopDrawState pops exactly as many as were pushed here.
    pushedLights_ = 0;
    SgDisplay* display = camera ? camera->Display() : nullptr;
    if (!display)
        return;
    for (SgLight* light : lights_) {
        if (light->ShinesNow()) {
            display->PushLight(light);
            ++pushedLights_;
        }
    }
}

void SgNode::PopDrawState(SgCamera* camera, SgWorldState* state) {
    SgDisplay* display = camera ? camera->Display() : nullptr;
    // The counter runs to zero even without a display, so the next push starts from zero.
    for (; pushedLights_ > 0; --pushedLights_)
        if (display)
            display->PopLight();
    // The base part is popped last, reversing the order of PushDrawState.
    SgAVObject::PopDrawState(camera, state);
}

void SgNode::Draw(SgCamera* camera, SgWorldState*) {
    // Each child draws only if visible, with the state it holds under this node.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->DrawIfVisible(camera, childStates_.At(i));
}

void SgNode::PushDeferredState(SgCamera* camera, SgWorldState* state) {
    PushDrawState(camera, state);
    if (!camera)
        return;
    // Saved before any change so that PopDeferredState restores the camera's flag exactly.
    savedDeferralFlag_ = camera->deferralFlag;
    // kDeferralUnchanged keeps the flag set from above; either other mode sets it for this
    // subtree.
    if (deferralMode != kDeferralUnchanged)
        camera->deferralFlag = deferralMode == kDeferralOn ? 1 : 0;
}

void SgNode::PopDeferredState(SgCamera* camera, SgWorldState* state) {
    if (camera)
        camera->deferralFlag = savedDeferralFlag_;
    PopDrawState(camera, state);
}

void SgNode::DrawOrDefer(SgCamera* camera, SgDeferredCollector* collector, SgWorldState* state) {
    if (!camera)
        return;
    // In a deferring subtree, children go to the collector passed in. A node given none uses its
    // own, made once from the factory and kept for later draws, with Begin and End around the
    // children.
    if (camera->deferralFlag) {
        if (collector) {
            DrawChildrenDeferred(camera, collector);
            return;
        }
        if (!collector_ && g_collectorFactory)
            collector_ = g_collectorFactory();
        if (!collector_) {
            // No collector to be had: the subtree is drawn at once.
            DrawChildrenDeferred(camera, nullptr);
            return;
        }
        collector_->Begin(camera);
        DrawChildrenDeferred(camera, collector_);
        collector_->End();
        return;
    }
    // When not deferring, a collector may take the whole node (Accept returns true); otherwise the
    // children are drawn directly.
    if (collector && collector->Accept(this, state))
        return;
    DrawChildrenDeferred(camera, nullptr);
}

void SgNode::DrawChildrenDeferred(SgCamera* camera, SgDeferredCollector* collector) {
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->DrawOrDeferIfVisible(camera, collector, childStates_.At(i));
}

// ---- Per-state preparation, collision, picking, names ----

void SgNode::PrepareState(SgWorldState*, uint32_t value) {
    // The value goes unchanged to each child with that child's own state; the node's own state is
    // not used.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->PrepareState(childStates_.At(i), value);
}

void SgNode::ReleaseState(SgWorldState*) {
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->ReleaseState(childStates_.At(i));
}

int SgNode::Collide(float time, SgAVObject* other, SgCollisionPair& pair, bool report) {
    // A node with no bound never collides.
    if (!HasWorldBound() || !BeginCollision(time, other, pair))
        return 0;
    // A node that does not descend collides as one volume with another that does not, and hands
    // the query over when the other descends.
    if (collisionMode == 0)
        return other->collisionMode == 0 ? VolumeContact(time, other, pair, report)
                                         : HandOver(time, other, pair, report);
    int found = 0;
    for (uint32_t i = 0; i < children_.UsedSize(); ++i) {
        SgAVObject* child = children_.At(i);
        if (!child)
            continue;
        // Each child gets a copy of the pair with side 0 replaced by the child and its state, so
        // the caller's pair is left as it was.
        SgCollisionPair childPair = pair;
        childPair.sides[0].object = child;
        childPair.sides[0].state = childStates_.At(i);
        // Reporting runs every child and returns 1 when any child finds a contact; testing returns
        // at the first child that hits.
        if (report) {
            if (child->FindCollisions(time, other, childPair) == 1)
                found = 1;
        } else if (child->TestCollision(time, other, childPair)) {
            return 1;
        }
    }
    return found;
}

bool SgNode::TestCollision(float time, SgAVObject* other, SgCollisionPair& pair) {
    return Collide(time, other, pair, false) != 0;
}

int SgNode::FindCollisions(float time, SgAVObject* other, SgCollisionPair& pair) {
    return Collide(time, other, pair, true);
}

bool SgNode::BeginRayHits(const SgVec3& origin, const SgVec3& direction, SgPickRequest& request,
                          SgWorldState* state) {
    // A given state becomes current before its bound is tested.
    if (state)
        currentState_ = state;
    if (!HasWorldBound() || !RayMeetsWorldBound(origin, direction))
        return false;
    // With stopMode 1 and no descent into objects, the node itself is recorded as the hit and its
    // children are not visited.
    if (request.stopMode == 1 && !request.DescendsIntoObjects()) {
        request.hits.AddToFirstFree(std::make_unique<SgPickHit>(this, currentState_));
        return false;
    }
    return true;
}

void SgNode::CollectRayHits(const SgVec3& origin, const SgVec3& direction, SgPickRequest& request,
                            SgWorldState* state) {
    if (!BeginRayHits(origin, direction, request, state))
        return;
    for (uint32_t i = 0; i < children_.UsedSize(); ++i) {
        // Checked before each child, so a query that stops at the first hit skips the remaining
        // siblings once a hit exists.
        if (request.StopsAtFirstHit() && request.HitCount() > 0)
            return;
        if (SgAVObject* child = children_.At(i))
            child->CollectRayHits(origin, direction, request, childStates_.At(i));
    }
}

SgAVObject* SgNode::FindByName(const char* text) {
    // Searches depth first: this node's own name, then each child's subtree in slot order.
    if (SgAVObject* found = SgAVObject::FindByName(text))
        return found;
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            if (SgAVObject* found = child->FindByName(text))
                return found;
    return nullptr;
}

// ---- Flattening ----

namespace {

using ChildList = std::vector<SgRef<SgAVObject>>;

}  // namespace

bool SgNode::Flatten(uint32_t flags) {
    // Flags of 0 flatten nothing and keep this node.
    if (flags == 0)
        return false;
    // With kFlattenKeepAlpha, an alpha property keeps the node with its children untouched.
    if ((flags & kFlattenKeepAlpha) && FindPropertyOfType(SG_ALPHA_PROPERTY))
        return false;

    // Children that stay, and the children of child nodes that may go, in order.
    ChildList kept;
    for (uint32_t i = 0; i < children_.UsedSize(); ++i) {
        SgRef<SgAVObject> child = children_.GetArrayElementRef(i);
        if (!child)
            continue;
        // A child whose Flatten returns true may go. A node child passes its children up a level,
        // and any other child that may go is dropped.
        if (!child->Flatten(flags)) {
            kept.push_back(child);
            continue;
        }
        if (SgNode* sub = SgKindCast<SgNode>(child.Get())) {
            for (uint32_t j = 0; j < sub->children_.UsedSize(); ++j)
                if (SgAVObject* grandchild = sub->children_.At(j))
                    kept.emplace_back(grandchild);
            // Taking the slots makes the grandchildren drop their states keyed to sub, while kept
            // holds references so they live until they are reinserted.
            for (uint32_t j = 0; j < sub->children_.UsedSize(); ++j)
                sub->TakeSlot(j);
            sub->children_.RemoveAll();
            sub->childStates_.RemoveAll();
        }
    }
    // Empties every slot and inserts the list again in order, giving each child a state keyed to
    // this node.
    auto reinsert = [this](const ChildList& list) {
        for (uint32_t i = 0; i < children_.UsedSize(); ++i)
            TakeSlot(i);
        children_.RemoveAll();
        childStates_.RemoveAll();
        for (const SgRef<SgAVObject>& c : list)
            InsertChild(c.Get(), false);
    };
    reinsert(kept);
    // With no children left, the node may go only under kFlattenEmptyMayGo.
    if (kept.empty())
        return (flags & kFlattenEmptyMayGo) != 0;

    // Merge each child with the later ones alike to it. A group its first member cannot merge
    // keeps every member in place.
    ChildList remaining = kept, merged;
    bool anyMerged = false;
    while (!remaining.empty()) {
        SgAVObject* first = remaining.front().Get();
        SgPtrArray<SgAVObject*> group(static_cast<uint32_t>(remaining.size()), 1);
        group.Append(first);
        ChildList rest;
        for (size_t k = 1; k < remaining.size(); ++k) {
            // Likeness is judged against the group's first member only. With kept {A, B, C, D}
            // where B and D are like A, the group A, B, D gets one MergeAlike call. A result joins
            // merged and C is tried next; without one, only A passes on and B becomes the next
            // first.
            if (first->HasSameProperties(remaining[k].Get(), flags))
                group.Append(remaining[k].Get());
            else
                rest.push_back(remaining[k]);
        }
        SgRef<SgAVObject> result;
        // MergeAlike runs only for groups of two or more; a lone child leaves result empty.
        if (group.UsedSize() > 1)
            first->MergeAlike(group, result);
        if (result) {
            merged.push_back(result);
            remaining = rest;
            anyMerged = true;
        } else {
            merged.push_back(remaining.front());
            remaining.erase(remaining.begin());
        }
    }
    // The slots are rebuilt only when something merged; otherwise they stay as reinserted above.
    if (anyMerged)
        reinsert(merged);

    // Count and UsedSize both equal to 1 mean exactly one child and no empty slot.
    if (!(flags & kFlattenSingleMayGo) || children_.Count() != 1 || children_.UsedSize() != 1)
        return false;
    // The child must also hold exactly one world state, so it hangs nowhere else.
    SgAVObject* only = children_.At(0);
    // Only a node that changes nothing about its child may give way to it.
    return properties.IsEmpty() && lights_.IsEmpty() && localTranslation.IsEqualTo(SgZeroVec3) &&
           localRotation.IsEqualTo(SgIdentityMat3) && localScale == 1.0f && only->WorldStates().Count() == 1;
}

// Nodes never count as alike, so Flatten never merges node children.
bool SgNode::HasSameProperties(const SgAVObject*, uint32_t) const { return false; }

// ---- Lights ----

void SgNode::AddLight(SgLight* light) {
    // Null and duplicates are ignored. A new light goes at the head, and the light records this
    // node among those it lights.
    if (!light || lights_.Contains(light))
        return;
    lights_.AddHead(light);
    light->AddLitNode(this);
}

void SgNode::DetachLight(SgLight* light) {
    // Only a light found in the list is unlinked on the light's side.
    if (!light || !lights_.Remove(light))
        return;
    light->RemoveLitNode(this);
}

// ---- Copies ----

void SgNode::CopyFieldsWithoutChildrenInto(SgNode* copy) const {
    // Children and lights are not copied here; lights are linked in FixUpCopy.
    SgAVObject::CopyFieldsInto(copy);
    copy->deferralMode = deferralMode;
    copy->savedDeferralFlag_ = savedDeferralFlag_;
    copy->boundValid_ = boundValid_;
}

void SgNode::CopyFieldsInto(SgNode* copy) const {
    CopyFieldsWithoutChildrenInto(copy);
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            copy->SetChildAt(i, child->MakeCopy(nullptr));
}

SgAVObject* SgNode::MakeCopy(SgAVObject* copy) {
    // A null copy means this class makes its own SgNode.
    SgNode* node = copy ? static_cast<SgNode*>(copy) : new SgNode;
    CopyFieldsInto(node);
    return node;
}

void SgNode::WeighFieldsWithoutChildren(SgCopyWeight& weight) const {
    SgAVObject::WeighCopy(weight);
    // A link on the copy and one on the light.
    for (SgLight* light : lights_) {
        (void)light;
        if (weight.Full())
            return;
        // Three lights add 6 units.
        weight.Add(2);
    }
}

void SgNode::WeighCopy(SgCopyWeight& weight) const {
    WeighFieldsWithoutChildren(weight);
    // Every slot is visited by the copy, and the copy's slots reach its last child.
    const uint32_t slots = children_.UsedSize();
    // Counts every used slot, empty ones included: slots {A, null, B} add 3 before A and B weigh
    // themselves.
    weight.Add(slots);
    for (uint32_t i = 0; i < slots && !weight.Full(); ++i)
        if (const SgAVObject* child = children_.At(i))
            child->WeighCopy(weight);
}

void SgNode::FixUpCopy(SgAVObject* copy) {
    SgNode* node = SgKindCast<SgNode>(copy);
    if (!node)
        return;
    // Attached from the last so the copy's list keeps this list's order.
    std::vector<SgLight*> lights;
    for (SgLight* light : lights_)
        lights.push_back(light);
    // AddLight puts each light at the head, so adding in reverse restores the order: for L1, L2,
    // L2 is added first and L1 ends up first.
    for (size_t i = lights.size(); i-- > 0;)
        node->AddLight(SgKindCast<SgLight>(lights[i]->FindCloneRecord()));
    // Recurses slot by slot, relying on CopyFieldsInto having put each child's copy at the same
    // index.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->FixUpCopy(node->ChildAt(i));
}

void SgNode::FinishCopy(SgAVObject* copy) {
    SgNode* node = SgKindCast<SgNode>(copy);
    // A copy that is not a node still lets every child finish, with null in place of the child's
    // copy.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->FinishCopy(node ? node->ChildAt(i) : nullptr);
}

// ---- Stream ----

bool SgNode::LoadFromStream(SgSceneStream& s) {
    if (!SgAVObject::LoadFromStream(s))
        return false;
    // Reads in the order SaveToStream writes: mode, a reserved word, the bound flag, then the
    // child and light id lists.
    deferralMode = s.ReadU32();
    s.ReadU32();  // reserved
    boundValid_ = s.ReadU8();
    SgLinkIdData* link = LinkRecordBase();
    // The ids load into lists 1 and 2 of the link record and stay there until LinkFromStream
    // resolves them.
    return SgLoadLinkIds(s, link ? link->IdList(1) : nullptr) && SgLoadLinkIds(s, link ? link->IdList(2) : nullptr);
}

void SgNode::LinkFromStream(SgSceneStream& s) {
    SgAVObject::LinkFromStream(s);
    SgLinkIdData* link = LinkRecordBase();
    const SgPtrArray<uint32_t>* children = link ? link->IdList(1) : nullptr;
    const SgPtrArray<uint32_t>* lights = link ? link->IdList(2) : nullptr;
    if (children) {
        // One step for the whole list from the file; slot by slot it was quadratic.
        children_.ReserveMore(children->UsedSize());
        childStates_.ReserveMore(children->UsedSize());
    }
    if (children)
        for (uint32_t i = 0; i < children->UsedSize(); ++i)
            SetChildAt(i, s.Resolve<SgAVObject>(children->At(i)));
    if (lights)
        for (uint32_t i = lights->UsedSize(); i-- > 0;)
            AddLight(s.Resolve<SgLight>(lights->At(i)));
}

bool SgNode::RegisterInStream(SgSceneStream& s) {
    if (!SgAVObject::RegisterInStream(s))
        return false;
    // Children and then lights are registered after the node itself.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (SgAVObject* child = children_.At(i))
            child->RegisterInStream(s);
    for (SgLight* light : lights_)
        light->RegisterInStream(s);
    return true;
}

void SgNode::SaveToStream(SgSceneStream& s) const {
    SgAVObject::SaveToStream(s);
    s.WriteU32(deferralMode);
    s.WriteU32(0);
    s.WriteU8(boundValid_);
    // Every used slot is written, empty ones too, so slot indices survive saving and loading.
    s.WriteU32(children_.UsedSize());
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        s.WriteLinkId(children_.At(i));
    s.WriteU32(lights_.Count());
    for (SgLight* light : lights_)
        s.WriteLinkId(light);
}

bool SgNode::IsEqualTo(const SgObject* other) const {
    const SgNode* o = SgKindCast<SgNode>(other);
    if (!o || !SgAVObject::IsEqualTo(o) || deferralMode != o->deferralMode || boundValid_ != o->boundValid_ ||
        children_.UsedSize() != o->children_.UsedSize())
        return false;
    // Children are compared slot by slot, so the same children in a different order do not match.
    for (uint32_t i = 0; i < children_.UsedSize(); ++i)
        if (!SgSameObjects(children_.At(i), o->children_.At(i)))
            return false;
    return SgChainsMatch(lights_, o->lights_, SgSameObjects);
}
