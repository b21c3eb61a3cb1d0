#pragma once
// The animated objects of a scene subtree (particles' copies of their templates among them), as
// the game's figures reach them every frame.

#include "engine/animation/sg_animation_timing.h"
#include "engine/core/sg_node.h"

template <class Visit>
void ForEachAnimated(SgAVObject* object, const Visit& visit) {
    if (auto* timing = dynamic_cast<SgAnimationTiming*>(object))
        visit(*timing);
    if (auto* node = SgKindCast<SgNode>(object))
        for (uint32_t i = 0; i < node->ChildCount(); ++i)
            if (SgAVObject* child = node->ChildAt(i))
                ForEachAnimated(child, visit);
}
