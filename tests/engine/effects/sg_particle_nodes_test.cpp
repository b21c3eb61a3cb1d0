// The nodes of particles that carry copies of a template. The bound of a system whose particles
// carry animated copies, played as the game plays a model (every animated object clocked, then
// the scene updated and drawn): whatever reads it finds what a rebuild over the children gives at
// that moment, and a frame rebuilds it a fixed number of times however many particles it holds.
// The child slots the nodes take: the first empty one, whoever emptied it; and the slot a node
// leaves, without a search of the children.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/sg_3ds_animation_node.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/animation/sg_position_key.h"
#include "engine/geometry/sg_particles.h"
#include "tests/engine/scene/scene_fixture.h"
#include "tests/engine/support/animated_subtree.h"
#include "tests/engine/support/large_particle_system.h"
#include "tests/support/null_render.h"

namespace {

// Sprites that count their node's reads of whether they have a bound: one in every rebuild of
// the system's bound over its children.
class CountedSprites : public SgParticles {
public:
    using SgParticles::SgParticles;
    bool HasWorldBound() const override {
        ++reads;
        return SgParticles::HasWorldBound();
    }
    mutable int reads = 0;
};

// A spray of `capacity` particles, all born in its second step, flying apart, each carrying a
// copy of a keyed node that lifts a triangle by 3 along z over each unit of its clock.
struct AnimatedSpray {
    explicit AnimatedSpray(uint16_t capacity) {
        std::vector<SgVec3> positions(capacity);
        sprites = new CountedSprites(capacity, positions.data(), nullptr, nullptr);
        system = CrowdedParticleSystem();
        system->SetParticles(sprites.Get());
        system->speed = 2;
        system->spread = 1;
        system->speedVariation = 1;
        SgRef<Sg3dsAnimationNode> lift(new Sg3dsAnimationNode);
        lift->timeMode = SgAnimationTiming::kTimeApplication;
        lift->cycleType = SgAnimationTiming::kCycleLoop;
        SgPositionKeyLinear low(0, {0, 0, 0}), high(1, {0, 0, 3});
        const SgPositionKey* keys[] = {&low, &high};
        lift->SetPositionKeys(keys, 2, true);
        lift->InsertChild(MakeTriangle().Get(), false);
        system->SetParticleObject(lift.Get());
        // Beside another child of the holder, which a rebuild of the holder's bound encloses too.
        stage.node->InsertChild(system.Get(), false);
        stage.node->InsertChild(MakeTriangle(0, 5).Get(), false);
    }

    // Clocks every animated object as the game does a figure's, calling `clocked` after each
    // animated copy.
    template <class Clocked>
    void Clock(float t, const Clocked& clocked) {
        int copies = 0;
        ForEachAnimated(stage.node.Get(), [&](SgAnimationTiming& timing) {
            timing.UpdateAppTime(t);
            if (dynamic_cast<Sg3dsAnimationNode*>(&timing))
                clocked(++copies);
        });
    }

    // Plays the first frames (clocked, then updated and drawn) from time 1, 0.1 apart: the time
    // of the next.
    float PlayFrames(int frames) {
        float t = 1.0f;
        for (int frame = 0; frame < frames; ++frame, t += 0.1f) {
            Clock(t, [](int) {});
            stage.Frame(t);
        }
        return t;
    }

    NullStage stage{20};
    SgRef<CountedSprites> sprites;
    SgRef<Sg3dsParticleSystem> system;
};

std::optional<SgBoundSphere> RebuiltBound(const SgNode& node);

// The bound a child has under its node as a rebuild finds it now: a particle system's rebuilt
// from its own children, any other's as its state holds it.
std::optional<SgBoundSphere> ChildBound(const SgAVObject& child, const SgWorldState& state) {
    if (const auto* system = SgKindCast<Sg3dsParticleSystem>(&child))
        return RebuiltBound(*system);
    if (!child.HasWorldBound())
        return std::nullopt;
    return state.worldBound;
}

// What rebuilding the node's bound gives now: the bounds its children have under it, the first
// copied and the later ones enclosed in slot order; none when no child has one.
std::optional<SgBoundSphere> RebuiltBound(const SgNode& node) {
    std::optional<SgBoundSphere> bound;
    for (uint32_t i = 0; i < node.ChildCount(); ++i) {
        const SgAVObject* child = node.ChildAt(i);
        const SgWorldState* state = node.ChildStateAt(i);
        std::optional<SgBoundSphere> own = child && state ? ChildBound(*child, *state) : std::nullopt;
        if (!own)
            continue;
        if (!bound)
            bound.emplace().Copy(*own);
        else
            bound->Enclose(*own);
    }
    return bound;
}

// A bound as read equals the rebuilt one, to the bit.
void ExpectRebuilt(const SgBoundSphere& read, const std::optional<SgBoundSphere>& rebuilt, const std::string& when) {
    ASSERT_TRUE(rebuilt) << when;
    EXPECT_EQ(read.centre, rebuilt->centre) << when;
    EXPECT_EQ(read.radius, rebuilt->radius) << when;
}

TEST(ParticleSystemBound, EachClockingLeavesTheBoundOfTheChildrenAsTheyAreThen) {
    AnimatedSpray spray(16);
    SgNode& holder = *spray.stage.node;
    float t = 1.0f;
    for (int frame = 0; frame < 6; ++frame, t += 0.1f) {
        const std::string at = "frame " + std::to_string(frame);
        const SgBoundSphere before = spray.system->WorldBound();
        int clocked = 0;
        spray.Clock(t, [&](int copy) {
            clocked = copy;
            ExpectRebuilt(spray.system->WorldBound(), RebuiltBound(*spray.system),
                          at + ", after copy " + std::to_string(copy));
        });
        spray.stage.Frame(t);
        ExpectRebuilt(spray.system->WorldBound(), RebuiltBound(*spray.system), at + ", updated and drawn");
        ExpectRebuilt(holder.WorldBound(), RebuiltBound(holder), at + ", the holder's, updated and drawn");
        if (frame >= 2) {
            EXPECT_EQ(clocked, 16) << at;
            EXPECT_FALSE(spray.system->WorldBound().centre == before.centre) << at << ": the copies moved it";
        }
    }
}

// The holder is told of the first change after an update and reads the bound anew; whatever reads
// it first once every copy of the frame has been clocked (the holder rebuilding its own bound,
// the system's world bound as culling, collisions and rays take it) finds it rebuilt.
TEST(ParticleSystemBound, TheFirstReaderAfterTheClockingFindsItRebuilt) {
    const std::vector<std::pair<const char*, void (*)(AnimatedSpray&)>> readers = {
        {"the holder rebuilding its bound",
         [](AnimatedSpray& spray) {
             spray.stage.node->RecomputeBound();
             ExpectRebuilt(spray.stage.node->WorldBound(), RebuiltBound(*spray.stage.node), "the holder's");
         }},
        {"the system's world bound",
         [](AnimatedSpray& spray) {
             ExpectRebuilt(spray.system->WorldBound(), RebuiltBound(*spray.system), "the system's");
         }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        AnimatedSpray spray(16);
        float t = spray.PlayFrames(3);
        const SgBoundSphere before = spray.system->WorldBound();
        spray.Clock(t, [&](int copy) {
            if (copy == 1)
                ExpectRebuilt(spray.stage.node->WorldBound(), RebuiltBound(*spray.stage.node),
                              "the holder's, told of the first copy");
        });
        const std::optional<SgBoundSphere> rebuilt = RebuiltBound(*spray.system);
        ASSERT_TRUE(rebuilt);
        ASSERT_FALSE(rebuilt->centre == before.centre) << "the copies moved";
        read(spray);
    }
}

// A change after another reader read the bound reaches the holder again before the next update,
// as the first change after an update does: clocked, read, clocked again, at the first change of
// the second clocking the holder's bound covers the particles as they are then (not as they were
// when it was told before, where a moving effect could be culled while in view). A spray of one
// particle, whose bound the holder's read leaves built, and one of 16, whose bound the other
// reader rebuilds; each reader in turn.
TEST(ParticleSystemBound, AChangeAfterAnotherReaderReachesTheHolder) {
    const std::vector<std::pair<const char*, void (*)(AnimatedSpray&)>> readers = {
        {"the system's world bound", [](AnimatedSpray& spray) { spray.system->WorldBound(); }},
        {"whether the system has a bound", [](AnimatedSpray& spray) { spray.system->HasWorldBound(); }},
        {"the holder rebuilding its bound", [](AnimatedSpray& spray) { spray.stage.node->RecomputeBound(); }},
    };
    for (uint16_t capacity : {1, 16})
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(std::to_string(capacity) + " particles, read by " + name);
            AnimatedSpray spray(capacity);
            float t = spray.PlayFrames(3);
            ASSERT_EQ(spray.system->LiveCount(), capacity);
            spray.Clock(t, [](int) {});
            read(spray);
            spray.Clock(t + 0.5f, [&](int copy) {
                if (copy != 1)
                    return;
                const SgBoundSphere& holder = spray.stage.node->WorldBound();
                const std::optional<SgBoundSphere> particles = RebuiltBound(*spray.system);
                ASSERT_TRUE(particles);
                EXPECT_LE((particles->centre - holder.centre).Length() + particles->radius, holder.radius * 1.00001f)
                    << "the holder's bound covers the particles";
                ExpectRebuilt(holder, RebuiltBound(*spray.stage.node), "the holder's");
            });
        }
}

// A frame rebuilds the bound twice, for the holder told of the first change and in the update,
// however many particles change it; readers after a rebuild find it built.
TEST(ParticleSystemBound, AFrameRebuildsTheBoundAsOftenWhateverTheParticles) {
    std::vector<int> rebuilds;
    for (uint16_t capacity : {8, 64}) {
        AnimatedSpray spray(capacity);
        float t = spray.PlayFrames(3);
        ASSERT_EQ(spray.system->LiveCount(), capacity);
        spray.sprites->reads = 0;
        spray.Clock(t, [](int) {});
        spray.stage.Frame(t);
        rebuilds.push_back(spray.sprites->reads);

        spray.Clock(t += 0.1f, [](int) {});
        spray.sprites->reads = 0;
        for (int i = 0; i < 3; ++i) {
            spray.system->WorldBound();
            spray.system->HasWorldBound();
        }
        EXPECT_EQ(spray.sprites->reads, 1) << capacity << " particles: six reads, one rebuild";
    }
    EXPECT_EQ(rebuilds[0], rebuilds[1]) << "8 particles, then 64";
    EXPECT_LE(rebuilds[1], 2);
}

// The slot of a child of the node, or -1.
int SlotOf(const SgNode& node, const SgAVObject* child) {
    for (uint32_t i = 0; i < node.ChildCount(); ++i)
        if (node.ChildAt(i) == child)
            return static_cast<int>(i);
    return -1;
}

// The live particle whose node fills the slot.
uint32_t ParticleAt(const Sg3dsParticleSystem& system, uint32_t slot) {
    for (uint32_t i = 0; i < system.LiveCount(); ++i)
        if (system.ParticleNode(i) && system.ParticleNode(i) == system.ChildAt(slot))
            return i;
    ADD_FAILURE() << "no particle's node at slot " << slot;
    return 0;
}

// A newborn's node takes the first empty slot however it was emptied (a death, a child taken out
// or replaced by none, a node moved under another), else a new one at the end; a death takes out
// the node from its slot only while it is still there.
TEST(ParticleNodeSlots, ANewbornTakesTheFirstEmptySlot) {
    SgRef<Sg3dsParticleSystem> system = CrowdedParticleSystem();
    system->SetMaxParticles(16);
    system->emitRate = 8;
    system->SetParticleObject(MakeTriangle().Get());
    system->InsertChild(MakeTriangle(0, 5).Get(), false);
    system->Simulate(1.0f);
    system->Simulate(2.0f);
    ASSERT_EQ(system->LiveCount(), 8u);
    ASSERT_EQ(system->ChildCount(), 9u) << "the triangle, then a node a particle";

    system->KillParticle(ParticleAt(*system, 6));
    system->KillParticle(ParticleAt(*system, 3));
    system->RemoveChildAt(0);
    SgRef<SgAVObject> replaced = system->SetChildAt(7, nullptr);
    SgRef<SgNode> elsewhere(new SgNode);
    const uint32_t moved = ParticleAt(*system, 5);
    SgRef<SgNode> movedNode(system->ParticleNode(moved));
    elsewhere->InsertChild(movedNode.Get(), false);
    ASSERT_EQ(SlotOf(*system, movedNode.Get()), -1);
    // Another child put into the first empty slot fills the one the triangle left.
    SgRef<SgTriShape> other = MakeTriangle(5, 0);
    system->InsertChild(other.Get(), true);
    ASSERT_EQ(SlotOf(*system, other.Get()), 0);

    std::vector<int> slots;
    for (int i = 0; i < 4; ++i) {
        system->EmitFromSnapshot(SgParticleSnapshot{});
        slots.push_back(SlotOf(*system, system->ParticleNode(system->LiveCount() - 1)));
    }
    EXPECT_EQ(slots, (std::vector<int>{3, 5, 6, 7})) << "lowest first";
    system->EmitFromSnapshot(SgParticleSnapshot{});
    EXPECT_EQ(SlotOf(*system, system->ParticleNode(system->LiveCount() - 1)), 9) << "none empty: the end";

    // The moved node's particle dies: the newborn now at its old slot stays, and so does the node
    // where it went.
    SgAVObject* newborn = system->ChildAt(5);
    system->KillParticle(moved);
    EXPECT_EQ(system->ChildAt(5), newborn);
    EXPECT_EQ(movedNode->Parent(), elsewhere.Get());
    EXPECT_EQ(system->ChildCount(), 10u);
}

// A system that counts the children its searches for a child read: a RemoveChild reads them up
// to the child, or all of them.
class SearchCountingSystem : public Sg3dsParticleSystem {
public:
    SgRef<SgAVObject> RemoveChild(SgAVObject* child) override {
        const int slot = SlotOf(*this, child);
        searched += slot < 0 ? ChildCount() : uint32_t(slot) + 1;
        return Sg3dsParticleSystem::RemoveChild(child);
    }
    uint64_t searched = 0;
};

// A particle's node leaves from the slot it was put in: no death searches the children, however
// the particles die and however many they are. A steady spray of particles carrying copies of a
// triangle beside another child; its first particle dies in each way.
TEST(ParticleNodeSlots, NoDeathSearchesTheChildren) {
    using Death = void (*)(SearchCountingSystem&, float&);
    const std::vector<std::pair<const char*, Death>> deaths = {
        {"of age, in the steps of a second",
         [](SearchCountingSystem& s, float& t) {
             for (int step = 0; step < 60; ++step)
                 s.Simulate(t += 1.0f / 60);
         }},
        {"killed first, in the middle and last, then stepped",
         [](SearchCountingSystem& s, float& t) {
             for (int i = 0; i < 8; ++i)
                 for (uint32_t at : {0u, s.LiveCount() / 2, s.LiveCount() - 1})
                     s.KillParticle(at);
             s.Simulate(t += 1.0f / 60);
         }},
        {"all at once, the clock going back",
         [](SearchCountingSystem& s, float& t) { s.Simulate(t -= 0.25f); }},
        {"their template replaced",
         [](SearchCountingSystem& s, float&) { s.SetParticleObject(MakeTriangle(2, 0).Get()); }},
        {"their capacity set again",
         [](SearchCountingSystem& s, float&) { s.SetMaxParticles(s.MaxParticles()); }},
    };
    for (uint32_t capacity : {64u, 1024u})
        for (const auto& [how, die] : deaths) {
            SCOPED_TRACE(std::to_string(capacity) + " particles, dying " + how);
            SgRef<SearchCountingSystem> s = CrowdedParticleSystem<SearchCountingSystem>();
            s->SetMaxParticles(capacity);
            s->emitRate = float(capacity);
            s->lifeSpan = 0.5f;
            s->SetParticleObject(MakeTriangle().Get());
            s->InsertChild(MakeTriangle(0, 5).Get(), false);
            float t = 1.0f;
            for (int step = 0; step <= 60; ++step)
                s->Simulate(t += 1.0f / 60);
            ASSERT_GT(s->LiveCount(), capacity / 4);
            const SgRef<SgNode> first(s->ParticleNode(0));
            ASSERT_TRUE(first && first->Parent() == s.Get());
            s->searched = 0;
            die(*s, t);
            EXPECT_FALSE(first->Parent()) << "the first particle died";
            EXPECT_EQ(s->searched, 0u);
        }
}

}  // namespace
