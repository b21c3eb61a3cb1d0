#pragma once
// Particle sprays, sparks and smoke: a node that emits, moves, spins, colours, sizes, collides and
// kills particles. The particles are the vertices of an SgParticles geometry the system holds as
// a child; with a template object each particle also carries a node of its own holding a copy of
// it. Forces push the particles, colliders deflect or kill them, and a particle dying of age (or
// on a collider) can spawn a next generation.
//
// Random choices come from the game's GameRand, seeded with 13 by every system's constructor; the
// order of the draws is part of the behaviour (a spray looks the same every run).
//
// The clock arrives through the timing part: SetTime notes it, and the state update runs
// Simulate with it. The first Simulate records the placement and restarts (snapshots, prewarm);
// later ones step; a mapped time that goes back kills every particle and restarts.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/sg_animation_timing.h"
#include "engine/animation/sg_force.h"
#include "engine/animation/sg_position_key.h"
#include "engine/core/sg_node.h"

class SgParticles;

struct SgParticleSnapshot {
    static constexpr uint32_t kStreamBytes = 56;

    float spinRate = 0.0f;
    float age = 0.0f;
    int32_t generation = 0;
    SgVec3 position;
    SgVec3 velocity;  // a direction in stored snapshots
    SgRef<SgAVObject> object;
    float angle = 0.0f;
    SgVec3 axis;
};

class Sg3dsParticleSystem : public SgNode, public SgAnimationTiming {
public:
    static SgTypeRecord typeRecord;
    static int Register();
    // Vertex counts of the particle geometry are 16-bit: no system holds more particles alive
    // at once, whatever capacity its file names.
    static constexpr uint32_t kMaxLive = 65535;

    // The work of particles is counted in particle-pushes: a particle moved through one step
    // costs one, one more for each link of a force (a force linked twice pushes twice) and for
    // each collider (one linked twice gives the same answer, and is asked once), and, when it
    // carries a copy of the template, one for its node and the template's copy weight (every
    // object, array entry, key, force, snapshot and nested template the copy holds or comes to
    // hold, as the copy's own classes weigh it; a snapshot's object, which particles share, its
    // state under the node); a birth costs kBirthWork more.
    //
    // All systems together hold at most kWorkBudget of it, whatever their files say: a system
    // takes its share as its particles are born and gives back what its live particles no
    // longer need (all of it once none lives), and never holds more particles than its share
    // pays for. So one step of every system moves at most kWorkBudget, and their per-particle
    // arrays hold at most that many particles.
    //
    // The budget is shared out, not first come first served. A system claims what it can use
    // (the most particles its emission, life, generations and snapshots keep alive at once at the
    // length of its step, never fewer than it holds or asks for, never more than its capacity,
    // times what one costs) from its first particle until it has none left and emits no more, or
    // goes. Claims are grouped by source: the load that made
    // the system (a copy keeps its original's source; systems made apart from any load are one
    // source together). The budget is shared among the sources by water level, each counting as
    // many seats as it has claimants, up to kSourceSeats (claims below the level are met in full,
    // the rest share what is left by seats); a source's share is shared among its systems the same
    // way, equally. A system's part is its claim within its source's level, in whole particles of
    // its own. A system may always take up to its part, and one particle past it from what no
    // other part or share needs (first come: what rounding to whole particles leaves over goes
    // this way); it keeps no more. While another's part is short, a system holding more than its
    // part gives back the surplus at its next step, its last-born particles first. So a system
    // that comes later has its part from its second step on, whatever held the budget before, and
    // particles once its part pays for one; and a file, whatever it holds, counts as at most
    // kSourceSeats systems against the others.
    static constexpr uint64_t kWorkBudget = uint64_t{1} << 17;
    // One particle costs at most this much: up to kWorkBudget / kMaxParticleWork (64) systems
    // claiming in full have a part of at least one particle each, and among more, every system
    // whose particle costs no more than an equal part. A system whose particle would cost more
    // (a template too heavy, or forces added past the bound) claims nothing and has none.
    static constexpr uint64_t kMaxParticleWork = kWorkBudget / 64;
    // A system keeps the first this many links of its file's force and collider lists together,
    // so its forces alone never make a particle dearer than kMaxParticleWork. A copy keeps every
    // force of what it is copied from.
    static constexpr uint32_t kMaxForceLinks = static_cast<uint32_t>(kMaxParticleWork - 1);
    // A birth (its random draws, its place and its copy of the template) costs as much as this
    // many pushes more.
    static constexpr uint64_t kBirthWork = 8;
    // A prewarm runs at most its last kMaxPrewarmSteps steps (of a fifth of a time unit each),
    // and of those only the last ones whose work fits in kPrewarmWork.
    static constexpr uint32_t kMaxPrewarmSteps = 256;
    static constexpr uint64_t kPrewarmWork = uint64_t{1} << 19;
    // Up to this many claimants of one source count as seats: among no more claimants in all,
    // every one has an equal part (and a particle, however dear) whatever their sources.
    static constexpr uint64_t kSourceSeats = kWorkBudget / kMaxParticleWork;
    // The shares all systems hold, and the particle-pushes all have stepped since the start.
    static uint64_t BudgetInUse();
    static uint64_t WorkDone();
    // What all systems claim together.
    static uint64_t Claimed();
    // Among this many claimants or fewer the parts follow every change of the claims at once.
    static constexpr size_t kPartsAtOnce = 1024;

    enum DeathMode : uint32_t { kDeflect = 0, kDieOnCollision = 1, kDieAndSpawn = 2, kSpawnOnAge = 3 };

    Sg3dsParticleSystem();

    const SgTypeRecord* GetTypeRecord() const override;
    bool LoadFromStream(SgSceneStream& stream) override;
    void LinkFromStream(SgSceneStream& stream) override;
    bool RegisterInStream(SgSceneStream& stream) override;
    void SaveToStream(SgSceneStream& stream) const override;
    bool IsEqualTo(const SgObject* other) const override;

protected:
    ~Sg3dsParticleSystem() override;

public:
    // The node part without children, the parameters, keys, template, snapshots, cloned forces
    // and colliders, and the same geometry as child: shared, not copied, so the copy is one more
    // parent of it. No particles. The copy keeps the source.
    SgAVObject* MakeCopy(SgAVObject* copy) override;
    // The node part, the keys, the snapshot slots, the clones of the forces and colliders, the
    // geometry's state under the copy, and the copies of the template and extra objects.
    void WeighCopy(SgCopyWeight& weight) const override;
    // Placement, the geometry's state, Simulate at the noted time, then the node's update.
    void UpdateState(SgWorldState* state) override;
    // Every clocked copy of the template tells the system that its particle changed; rebuilding
    // over all particles each time would make a frame cost particles x particles. So a change
    // only marks the bound stale, and the bound is rebuilt, as a node rebuilds it, before anything
    // reads it (the parent, a draw, culling, a collision or ray test) and at every update. The
    // parent is told at once of the first change after an update or a read by others, and reads
    // the bound again; of the changes after that, at the next update.
    void PropagateBoundUp() override;
    void RecomputeBound() override;
    bool HasWorldBound() const override;
    const SgBoundSphere& WorldBound() const override;
    // As a node's, noting the slots they empty: a particle's node goes into the first empty slot,
    // found without a search of the children, and leaves from the slot it was put in.
    SgRef<SgAVObject> RemoveChild(SgAVObject* child) override;
    SgRef<SgAVObject> RemoveChildAt(uint32_t index) override;
    SgRef<SgAVObject> SetChildAt(uint32_t index, SgAVObject* child) override;
    void Update(float t) override { SetTime(t); }

    virtual void Simulate(float t);
    void SetTime(float t) { pendingTime = t; }

    // ---- Setting up ----
    void SetParticles(SgParticles* geometry);
    void SetMaxParticles(uint32_t count);
    void SetEmitDirection(const SgVec3& direction);
    void SetParticleObject(SgAVObject* object);
    void SetExtraObjectCount(uint32_t count);
    void SetExtraObjectAt(SgAVObject* object, uint32_t i);
    SgAVObject* GetExtraObjectAt(uint32_t i) const;
    // Ignored once maxParticles snapshots are held.
    void AddSnapshot(const SgParticleSnapshot& snapshot);
    void AddForce(SgForce* force) { forces_.Push(force); }
    void AddCollider(SgForce* collider) { colliders_.Push(collider); }
    void SetColorKeys(const SgPositionKey* const* keys, uint32_t count);

    // ---- Inside a step (public for tests) ----
    void Restart();
    void Step(float m);
    void KillParticle(uint32_t i);
    void Respawn(const SgParticleSnapshot& snapshot);
    void EmitFromSnapshot(const SgParticleSnapshot& snapshot);
    float SizeFactor(float age, int32_t generation) const;
    SgRgba ParticleColor(float age);

    // ---- Reading ----
    SgParticles* Geometry() const { return geometry_.Get(); }
    SgForce* Forces() const { return forces_.Head(); }
    SgForce* Colliders() const { return colliders_.Head(); }
    uint32_t MaxParticles() const { return maxParticles_; }
    uint32_t LiveCount() const { return liveCount_; }
    // Particles the per-particle arrays have room for: they grow as particles are born and
    // shrink as they die, so a capacity costs nothing until it is used, nor once it is not.
    uint32_t Room() const { return static_cast<uint32_t>(age_.size()); }
    // This system's share of the budget, its claim and its part, and what one of its particles
    // costs a step.
    uint64_t Share() const { return share_; }
    uint64_t Claim() const { return claim_; }
    uint64_t Part() const { return part_; }
    uint64_t UnitsPerParticle();
    // The water level among the claims of this system's source as last worked out (the whole
    // budget while all claims fit in it).
    uint64_t Level() const;
    // The load that made the system (SgSceneStream::Serial), 0 for none.
    uint64_t Source() const { return source_; }
    uint32_t ExtraObjectCount() const { return static_cast<uint32_t>(extraObjects_.size()); }
    SgAVObject* ParticleObject() const { return template_.Get(); }
    uint32_t SnapshotCount() const { return snapshotCount_; }
    const SgParticleSnapshot* Snapshots() const { return snapshots_.get(); }
    const SgKeyArray<SgPositionKey>& ColorKeys() const { return colorKeys_; }
    const SgVec3& EmitDirection() const { return emitDirection_; }
    const SgVec3& SpreadAxisU() const { return spreadAxisU_; }
    const SgVec3& SpreadAxisV() const { return spreadAxisV_; }
    // Particle i's state (i below the live count).
    SgVec3* Positions() const;
    const SgVec3* Velocities() const { return velocity_.data(); }
    const float* Ages() const { return age_.data(); }
    const int32_t* Generations() const { return generation_.data(); }
    const float* SpinRates() const { return spinRate_.data(); }
    // Angle, then axis x, y, z.
    const float* Rotations() const { return rotation_.data(); }
    SgNode* ParticleNode(uint32_t i) const { return i < particleNodes_.size() ? particleNodes_[i].Get() : nullptr; }

    // ---- Parameters ----
    float pendingTime = 0.0f;
    uint8_t rateFromLifeSpan = 0;
    float particleSize = 1.0f;
    float speed = 1.0f;
    float speedVariation = 0.0f;
    float lifeSpan = 0.0f;
    float emitRate = 1.0f;
    float emitterWidth = 1.0f;
    float emitterLength = 1.0f;
    float keptA = 0.0f, keptB = 0.0f, keptC = 0.0f, keptD = 0.0f;  // kept and compared only
    uint32_t emitterType = 1;  // 0 box spray, 1 directed, other random directions
    float spread = 0.0f;
    float lastTime = -1.0f;
    float emitRemainder = 0.0f;
    int32_t maxGenerations = 0;
    uint32_t deathMode = kDeflect;
    float spinPeriod = 0.0f;
    float spinVariation = 0.0f;
    uint32_t fixedSpinAxis = 0;
    float keptE = 0.0f;
    SgVec3 spinAxis{1, 0, 0};
    float prewarmTime = 0.0f;
    float stopTime = -1.0f;  // exactly -1: never
    float thetaSpread = 0.0f, thetaCentre = 0.0f, phiSpread = 0.0f, phiCentre = 0.0f;
    uint32_t directionMode = 0;  // 1 random start angle; 3 spherical directions
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.0f;
    uint8_t worldSpace = 1;
    int32_t colorKeyIndex = 0;

    // The world placement at the last step.
    SgMat3 previousRotation = SgIdentityMat3;
    SgVec3 previousTranslation;
    float previousScale = 1.0f;

private:
    struct Placement {
        SgMat3 rotation = SgIdentityMat3;
        SgVec3 translation;
        float scale = 1.0f;
    };
    Placement CurrentPlacement() const;
    // Rebuilds a stale bound (readers are const: the bound is a cache of the children's).
    void RebuildStaleBound() const;
    void RecordPlacement();
    void FreeParticleArrays();
    // Per-particle arrays of room for count particles (fewer only when none past count lives).
    void ResizeParticleArrays(uint32_t count);
    // After a step: once the live particles fill a quarter of the room or less, the arrays
    // shrink to twice them (none when none live) and the share to what the room costs.
    void GiveBackUnusedShare();
    struct Budget;
    static Budget& Shared();
    // Holds share_ = share, in the budget's sums.
    void SetShare(uint64_t share);
    // Claims `claim` at `units` a particle (0: none); the parts are worked out again at the next
    // ClaimShare.
    void SetClaim(uint64_t claim, uint64_t units);
    static void WorkOutLevels();
    static void WorkOutParts();
    // Claims what it can use, and at least `count` particles, at `units` a particle (nothing when
    // a particle costs more than kMaxParticleWork), and gives the most share the system may hold
    // now.
    uint64_t ClaimShare(uint64_t units, uint32_t count);
    // The most particles the system keeps alive at once at steps of stepLength_ (the capacity
    // within kMaxLive at most), whatever its rate and life: for a file's numbers that are not
    // numbers, infinite, huge or none as well.
    uint32_t UsableParticles() const;
    // Takes dt as the length of the steps being taken.
    void NoteStep(float dt);
    // Before a step: particles past what the share may now pay for go (the last-born first), and
    // the share above the system's level is given back.
    void FitShare();
    // Kills particles, the last-born first, until `keep` are left.
    void KillLastBorn(uint32_t keep);
    // The forces and colliders in the world placement of now, once in a step that moves or bears
    // particles: reset when a restart asked for it, then moved from the placement they were last
    // brought to. Steps without particles leave them be.
    void BringForcesToWorld();
    // Whether the system would still emit at mapped time m.
    bool EmitsAt(float m) const;
    // The most particles alive at once: the capacity, within kMaxLive.
    uint32_t LiveLimit() const { return maxParticles_ < kMaxLive ? maxParticles_ : kMaxLive; }
    // Room for particles 0..count-1 in every per-particle array, paid from the budget: the
    // number of particles the arrays and the share now hold (count at most).
    uint32_t Grant(uint32_t count);
    // What a particle's node carries: the template's copy or the heaviest snapshot object's new
    // state, with the node.
    uint64_t TemplateWeight();
    // The prewarm's steps (at most `most` of `step` each) whose work fits in kPrewarmWork.
    uint32_t AffordablePrewarmSteps(uint32_t most, float step);
    void ReleaseSnapshots();
    // Lowers the capacity to count, keeping the first snapshots (no particle is live).
    void ShrinkCapacity(uint32_t count);
    void SyncGeometryCount();
    void LinkForces(SgSceneStream& stream, const std::vector<uint32_t>& ids, SgForceChain& chain);
    // The colliders on a copy of the particle with time dt: the hit with the most time left, or
    // false.
    bool Collide(SgVec3& position, SgVec3& velocity, float dt);
    void ApplyForces(SgVec3& position, SgVec3& velocity, float dt, float m);
    void ColorAndSize(uint32_t i);
    SgParticleSnapshot SnapshotOf(uint32_t i) const;
    // Particle i's node at position, holding content, in the first empty child slot.
    void MakeParticleNode(uint32_t i, SgAVObject* content, const SgVec3& position);
    // Takes particle i's node out of the children.
    void RemoveParticleNode(uint32_t i);
    void NoteEmptySlot(uint32_t slot);
    uint32_t FirstEmptySlot();
    bool UsableTemplate() const;
    // The node part of a copy without the children.
    void CopyFieldsInto(Sg3dsParticleSystem* copy) const;
    void RemoveGeometryChild();

    mutable bool copying_ = false;
    // The children changed since the bound was built; the parent has been told of a change since
    // the bound was last read by others; the parent is being told (its read keeps that so).
    mutable bool boundStale_ = false;
    mutable bool parentTold_ = false;
    bool tellingParent_ = false;
    mutable bool weighing_ = false;
    uint64_t source_ = 0;
    uint32_t maxParticles_ = 0;
    uint64_t share_ = 0;
    uint64_t claim_ = 0;
    uint64_t units_ = 0;  // a particle's cost when claimed
    uint64_t part_ = 0;
    size_t claimIndex_ = 0;
    uint64_t claimSource_ = 0;
    bool templateWeighed_ = false;
    uint64_t templateWeight_ = 0;
    uint64_t snapshotWeight_ = 0;  // the heaviest snapshot object's, with the particle's node
    uint32_t liveCount_ = 0;
    // The length of the step being taken, rounded up to a power of two (0 before the first).
    float stepLength_ = 0.0f;
    std::vector<SgRef<SgAVObject>> extraObjects_;
    SgRef<SgAVObject> template_;
    SgVec3 emitDirection_{0, 0, -1};
    SgVec3 spreadAxisU_{1, 0, 0};
    SgVec3 spreadAxisV_{0, 1, 0};
    // Per particle, all of Room() entries.
    std::vector<float> spinRate_;
    std::vector<float> age_;
    std::vector<int32_t> generation_;
    std::vector<SgRef<SgNode>> particleNodes_;
    std::vector<uint32_t> nodeSlots_;  // the child slot of each particle's node
    // The child slots emptied, lowest first (a heap; some may have been filled since).
    std::vector<uint32_t> emptySlots_;
    std::vector<SgVec3> ownPositions_;
    std::vector<SgVec3> velocity_;
    std::vector<float> rotation_;  // 4 per particle
    std::vector<uint8_t> fresh_;   // respawned in the current step
    std::vector<uint64_t> birth_;  // when born, counted in births_
    uint64_t births_ = 0;
    // Where the forces and colliders were last brought to world space, and whether a restart
    // asked for their reset.
    Placement forcePlacement_;
    bool forcesReset_ = false;
    SgForceChain forces_;
    SgForceChain colliders_;
    SgRef<SgParticles> geometry_;
    uint32_t snapshotCount_ = 0;
    std::unique_ptr<SgParticleSnapshot[]> snapshots_;
    SgKeyArray<SgPositionKey> colorKeys_;
};
