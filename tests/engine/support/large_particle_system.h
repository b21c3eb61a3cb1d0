#pragma once
// Hostile particle systems: the largest capacity, without a geometry or snapshots (so no file
// bytes stand behind them), filled at once and never dying, played on the application clock over
// [0, 1000]; and files whose systems hold many gravities or link one force many times.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/core/sg_stream.h"

// Under the given number of gravities, prewarmed for the given time.
inline SgRef<Sg3dsParticleSystem> CrowdedParticleSystem(int gravities = 0, float prewarm = 0) {
    SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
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
