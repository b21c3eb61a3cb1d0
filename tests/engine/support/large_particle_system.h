#pragma once
// Hostile particle systems: the largest capacity, without a geometry or snapshots (so no file
// bytes stand behind them), filled at once and never dying, played on the application clock over
// [0, 1000]; and files whose systems hold many gravities, link one force many times, share
// forces, or carry heavy templates (or templates whose copies grow once they live).

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/animation/sg_3ds_morph_shape.h"
#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/animation/sg_clod.h"
#include "engine/core/sg_stream.h"
#include "engine/geometry/sg_particles.h"
#include "engine/geometry/sg_tri_shape.h"

// Under the given number of gravities, prewarmed for the given time; of the given class (a
// recording double).
template <class System = Sg3dsParticleSystem>
SgRef<System> CrowdedParticleSystem(int gravities = 0, float prewarm = 0) {
    SgRef<System> s(new System);
    s->timeMode = SgAnimationTiming::kTimeApplication;
    s->lowKeyTime = 0;
    s->highKeyTime = 1000;
    s->SetMaxParticles(Sg3dsParticleSystem::kMaxLive);
    s->emitRate = 1e9f;
    s->lifeSpan = 1e9f;
    s->prewarmTime = prewarm;
    for (int i = 0; i < gravities; ++i)
        s->AddForce(SgRef<SgGravity>(new SgGravity).Get());
    return s;
}

// Prewarmed for ever under one gravity and over one floor.
inline SgRef<Sg3dsParticleSystem> LargeParticleSystem() {
    SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem(0, 1e9f);
    SgRef<SgGravity> gravity(new SgGravity);
    gravity->modelDirection = {0, 0, 1};
    s->AddForce(gravity.Get());
    SgRef<SgPlanarCollider> floor(new SgPlanarCollider);
    floor->width = floor->height = 10;
    floor->modelNormal = {0, 0, 1};
    floor->modelConstant = 1;
    s->AddCollider(floor.Get());
    return s;
}

// A small system (capacity 64, 10 born a unit, each living 1) under gravities pulling along -z,
// played on the application clock over [0, 1000].
inline SgRef<Sg3dsParticleSystem> SmallFallingSystem(uint32_t gravities = 1) {
    SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
    s->timeMode = SgAnimationTiming::kTimeApplication;
    s->lowKeyTime = 0;
    s->highKeyTime = 1000;
    s->SetMaxParticles(64);
    s->emitRate = 10;
    s->lifeSpan = 1;
    s->fadeInTime = 0.125f;
    s->fadeOutTime = 0.375f;
    for (uint32_t i = 0; i < gravities; ++i) {
        SgRef<SgGravity> gravity(new SgGravity);
        gravity->modelDirection = {0, 0, 1};
        s->AddForce(gravity.Get());
    }
    return s;
}

// The sgf bytes of the given systems under one node.
inline std::vector<uint8_t> SystemsFile(const std::vector<SgRef<Sg3dsParticleSystem>>& systems) {
    SgRef<SgNode> root(new SgNode);
    for (const auto& s : systems)
        root->InsertChild(s.Get(), false);
    SgSceneStream stream;
    stream.InsertObject(root.Get());
    std::vector<uint8_t> bytes;
    if (!stream.Save(bytes))
        return {};
    return bytes;
}

// A file of `systems` small falling systems, each under `each` gravities of its own.
inline std::vector<uint8_t> DistinctGravitiesFile(int systems, uint32_t each) {
    std::vector<SgRef<Sg3dsParticleSystem>> all;
    for (int i = 0; i < systems; ++i)
        all.push_back(SmallFallingSystem(each));
    return SystemsFile(all);
}

// The sgf bytes of small falling systems under one node whose force lists each link the first
// system's gravity `links` times. The saver writes one link a force, to a gravity of each
// system's own, so the repeats are put into the saved bytes where each system's one link stands
// (found by the fade times that follow it).
inline std::vector<uint8_t> RepeatedForceLinksFile(uint32_t links, int systems = 1) {
    std::vector<SgRef<Sg3dsParticleSystem>> all;
    for (int i = 0; i < systems; ++i)
        all.push_back(SmallFallingSystem());
    const std::vector<uint8_t> bytes = SystemsFile(all);
    if (bytes.empty())
        return {};
    // ... force count 1, the gravity's id, collider count 0, colour key count 0, fade in, fade out.
    auto word = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    std::vector<uint8_t> tail = word(0);
    for (const auto& w : {word(0), word(0x3e000000u), word(0x3ec00000u)})
        tail.insert(tail.end(), w.begin(), w.end());
    std::vector<uint8_t> out, id;
    out.reserve(bytes.size() + size_t{links} * 4 * size_t(systems));
    auto from = bytes.begin();
    for (int i = 0; i < systems; ++i) {
        const auto at = std::search(from + (i ? long(tail.size()) : 0), bytes.end(), tail.begin(), tail.end());
        if (at == bytes.end() || at - from < 8)
            return {};
        if (id.empty())
            id.assign(at - 4, at);
        out.insert(out.end(), from, at - 8);
        const std::vector<uint8_t> n = word(links);
        out.insert(out.end(), n.begin(), n.end());
        for (uint32_t k = 0; k < links; ++k)
            out.insert(out.end(), id.begin(), id.end());
        from = at;
    }
    out.insert(out.end(), from, bytes.end());
    return out;
}

// A system of the given capacity, filled at once and never dying, played on the application
// clock over [0, 1000], whose particles carry copies of `object`.
inline SgRef<Sg3dsParticleSystem> TemplateParticleSystem(uint32_t capacity, SgAVObject* object) {
    SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem();
    s->SetMaxParticles(capacity);
    s->SetParticleObject(object);
    return s;
}

// A file of one such system whose template is a small falling system under `gravities`
// gravities of its own: every copy of the template clones them all.
inline std::vector<uint8_t> NestedForcesTemplateFile(uint32_t capacity, uint32_t gravities) {
    SgRef<Sg3dsParticleSystem> inner = SmallFallingSystem(gravities);
    return SystemsFile({TemplateParticleSystem(capacity, inner.Get())});
}

// A file of one such system whose template is a shape of 3 vertices and `triangles` triangles.
inline std::vector<uint8_t> ManyTrianglesTemplateFile(uint32_t capacity, uint16_t triangles) {
    const SgVec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<uint16_t> indices(size_t{triangles} * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint16_t>(i % 3);
    SgRef<SgTriShape> shape(new SgTriShape(3, corners, nullptr, triangles, indices.data(), nullptr, nullptr));
    return SystemsFile({TemplateParticleSystem(capacity, shape.Get())});
}

// A file of one such system whose template is a level-of-detail mesh set up from `source`: the
// particles' nodes share the mesh, each giving it a state (and, with per-state data, a level) of
// its own.
inline std::vector<uint8_t> LevelOfDetailTemplateFile(uint32_t capacity, const SgClodSource& source) {
    SgRef<SgClod> clod(new SgClod);
    if (!clod->SetMesh(source))
        return {};
    return SystemsFile({TemplateParticleSystem(capacity, clod.Get())});
}

// A file of one such system whose template is a triangle morphing on the application clock
// between two targets, cross-faded by two pair keys of `weights` weights each: every blend makes
// and fills that many.
inline std::vector<uint8_t> MorphPairsTemplateFile(uint32_t capacity, uint32_t weights) {
    const SgVec3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const SgVec3 raised[3] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    const uint16_t indices[3] = {0, 1, 2};
    SgRef<Sg3dsMorphShape> morph(new Sg3dsMorphShape(3, corners, nullptr, 1, indices, nullptr, nullptr));
    morph->timeMode = SgAnimationTiming::kTimeApplication;
    morph->cycleType = SgAnimationTiming::kCycleLoop;
    SgFloatKeyPair first(0, 0, 0, 0, 0, weights), second(1, 0, 0, 0, 1, weights);
    const SgFloatKey* keys[] = {&first, &second};
    morph->SetMorphKeys(keys, 2);
    const SgVec3* targets[2] = {corners, raised};
    morph->SetMorphTargets(targets, 2, 3);
    return SystemsFile({TemplateParticleSystem(capacity, morph.Get())});
}

// A file of one such system whose template is a small falling system on a geometry of `vertices`
// sprites, which its copies share: each copy is one more parent of it, whose first draw makes a
// world vertex of every sprite.
inline std::vector<uint8_t> SharedGeometryTemplateFile(uint32_t capacity, uint16_t vertices) {
    SgRef<Sg3dsParticleSystem> inner = SmallFallingSystem(0);
    std::vector<SgVec3> points(vertices);
    inner->SetParticles(SgRef<SgParticles>(new SgParticles(vertices, points.data(), nullptr, nullptr)).Get());
    return SystemsFile({TemplateParticleSystem(capacity, inner.Get())});
}

// A file of one system of the given capacity, emitting nothing of its own, whose snapshots (one a
// particle) all name one shape of `vertices` vertices: every particle a restart emits with it is
// one more parent of the shape, whose first draw makes a world vertex of each.
inline std::vector<uint8_t> SharedSnapshotObjectFile(uint32_t capacity, uint16_t vertices) {
    std::vector<SgVec3> points(vertices);
    const uint16_t indices[3] = {0, 1, 2};
    SgRef<SgTriShape> shape(new SgTriShape(vertices, points.data(), nullptr, 1, indices, nullptr, nullptr));
    SgRef<Sg3dsParticleSystem> s = CrowdedParticleSystem();
    s->SetMaxParticles(capacity);
    s->emitRate = 0;
    for (uint32_t i = 0; i < capacity; ++i) {
        SgParticleSnapshot snapshot;
        snapshot.position = {float(i % 32), float(i / 32), 0};
        snapshot.object = shape;
        s->AddSnapshot(snapshot);
    }
    return SystemsFile({s});
}

// A file of `emitters` small falling systems without forces: each particle costs one unit.
inline std::vector<uint8_t> ManyEmittersFile(int emitters) { return DistinctGravitiesFile(emitters, 0); }

// The sgf bytes of `systems` small falling systems under one node, every one linking the same
// `forces` (more than 1) distinct gravities, those of one system. Each other system is saved with
// a gravity of its own; its one link is replaced by the shared ones where it stands (found by the
// fade times that follow it).
inline std::vector<uint8_t> SharedForcesFile(int systems, uint32_t forces) {
    std::vector<SgRef<Sg3dsParticleSystem>> all{SmallFallingSystem(forces)};
    for (int i = 1; i < systems; ++i)
        all.push_back(SmallFallingSystem());
    const std::vector<uint8_t> bytes = SystemsFile(all);
    auto word = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    // ... force count, the force ids, collider count 0, colour key count 0, fade in, fade out.
    std::vector<uint8_t> tail = word(0);
    for (const auto& w : {word(0), word(0x3e000000u), word(0x3ec00000u)})
        tail.insert(tail.end(), w.begin(), w.end());
    std::vector<decltype(bytes.begin())> tails;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), tail.begin(), tail.end())) != bytes.end();
         at += long(tail.size()))
        tails.push_back(at);
    const long listBytes = 4 * (long(forces) + 1);
    std::vector<uint8_t> links;
    for (auto at : tails)
        if (at - bytes.begin() >= listBytes && std::equal(at - listBytes, at - listBytes + 4, word(forces).begin()))
            links.assign(at - listBytes, at);
    if (bytes.empty() || links.empty() || tails.size() != size_t(systems))
        return {};
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + links.size() * size_t(systems));
    auto from = bytes.begin();
    for (auto at : tails) {
        if (std::equal(at - 8, at - 4, word(1).begin())) {
            out.insert(out.end(), from, at - 8);
            out.insert(out.end(), links.begin(), links.end());
            from = at;
        }
    }
    out.insert(out.end(), from, bytes.end());
    return out;
}

// The sgf bytes of one small falling system over a sphere whose force list links its gravity
// `forceLinks` times and whose collider list links its sphere `colliderLinks` times (the saved
// lists, one link each, replaced where they stand before the colour key count and fade times).
inline std::vector<uint8_t> RepeatedForceAndColliderLinksFile(uint32_t forceLinks, uint32_t colliderLinks) {
    SgRef<Sg3dsParticleSystem> s = SmallFallingSystem();
    s->AddCollider(SgRef<SgSphericalCollider>(new SgSphericalCollider).Get());
    const std::vector<uint8_t> bytes = SystemsFile({s});
    auto word = [](uint32_t v) {
        return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    };
    std::vector<uint8_t> tail = word(0);
    for (const auto& w : {word(0x3e000000u), word(0x3ec00000u)})
        tail.insert(tail.end(), w.begin(), w.end());
    const auto at = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
    if (bytes.empty() || at == bytes.end() || at - bytes.begin() < 16)
        return {};
    // ... force count 1, the gravity's id, collider count 1, the sphere's id.
    std::vector<uint8_t> out(bytes.begin(), at - 16);
    for (const auto& [links, id] : {std::pair{forceLinks, at - 12}, std::pair{colliderLinks, at - 4}}) {
        const std::vector<uint8_t> n = word(links);
        out.insert(out.end(), n.begin(), n.end());
        for (uint32_t k = 0; k < links; ++k)
            out.insert(out.end(), id, id + 4);
    }
    out.insert(out.end(), at, bytes.end());
    return out;
}
