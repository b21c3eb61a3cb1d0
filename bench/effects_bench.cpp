// Particle systems, the per-frame cost of sprays: a steady spray of about 1,000 particles with the
// full mix (two forces, two colliders, colour keys, fades, world space) stepped at 60 steps a
// second, beside the bare step of the same particles (no forces, colliders, colours or fades,
// local space) in the same run, a 64-particle system with the full mix (items are particle steps,
// iterations system steps), the first frames of hostile systems and of the worst model seed,
// files linking one force many times (their load, heap and step), a file of 131,072 distinct
// gravities and one of a particle that never dies under 131,071 links (their load, heap, and a
// frame of them beside a spray made later), a spray beside a heavy system whose particles
// have died, the births of heavy templates (a system under 2,047 gravities, a shape of 65,535
// triangles: objects, heap and time), the first frames of particles whose objects grow once they
// live (copies of a level-of-detail mesh, of morph pair keys, of a nested system sharing its
// sprites, and a snapshots' shared object), the frames of particles carrying a light animated
// copy (at 1,024 and as many as the budget pays for, living for ever or two frames), the frames
// of particles coloured by 16,384 keys, a spark beside files of thousands of emitters, a frame of
// a file whose systems share 2,047 forces, and the sample's effects model played for ten seconds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/animation/sg_3ds_particle_system.h"
#include "engine/animation/sg_position_key.h"
#include "engine/core/sg_stream.h"
#include "engine/geometry/sg_particles.h"
#include "tests/engine/support/animated_subtree.h"
#include "tests/engine/support/heap_in_use.h"
#include "tests/engine/support/large_particle_system.h"
#include "tests/support/null_render.h"
#include "tools/writers/clod_builder.h"
#include "tools/writers/effects_model.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;

SgRef<Sg3dsParticleSystem> MakeSpray(uint16_t capacity, bool fullMix) {
    std::vector<SgVec3> positions(capacity);
    std::vector<SgRgba> colors(capacity, SgRgba(1, 1, 1, 1));
    SgRef<SgAutoNormalParticles> sprites(
        new SgAutoNormalParticles(capacity, positions.data(), fullMix ? colors.data() : nullptr));
    SgRef<Sg3dsParticleSystem> s(new Sg3dsParticleSystem);
    s->timeMode = SgAnimationTiming::kTimeApplication;
    s->cycleType = SgAnimationTiming::kCycleLoop;
    s->lowKeyTime = 0;
    s->highKeyTime = 1000;
    s->SetParticles(sprites.Get());
    // Born at capacity / life span a second, dying of age: the system stays about full.
    s->rateFromLifeSpan = 1;
    s->lifeSpan = 1;
    s->SetEmitDirection({0, 0, 1});
    s->spread = 0.2f;
    s->speed = 2;
    s->speedVariation = 0.5f;
    s->spinPeriod = 1;
    s->worldSpace = fullMix ? 1 : 0;
    if (!fullMix)
        return s;
    s->fadeInTime = 0.2f;
    s->fadeOutTime = 0.3f;
    SgRef<SgGravity> gravity(new SgGravity);
    gravity->strength = 4;
    gravity->modelDirection = {0, 0, 1};
    s->AddForce(gravity.Get());
    SgRef<SgParticleBomb> blast(new SgParticleBomb);
    blast->duration = 1000;
    blast->strength = 0.5f;
    blast->range = 3;
    blast->falloff = SgParticleBomb::kFalloffLinear;
    s->AddForce(blast.Get());
    SgRef<SgSphericalCollider> ball(new SgSphericalCollider);
    ball->radius = 0.5f;
    ball->radiusSquared = 0.25f;
    ball->modelCentre = {0, 0, 1.5f};
    s->AddCollider(ball.Get());
    SgRef<SgPlanarCollider> floor(new SgPlanarCollider);
    floor->width = 4;
    floor->height = 4;
    floor->modelPosition = {0, 0, -0.5f};
    floor->modelFirstAxis = {1, 0, 0};
    floor->modelSecondAxis = {0, 1, 0};
    floor->modelNormal = {0, 0, 1};
    floor->modelConstant = 0.5f;
    s->AddCollider(floor.Get());
    SgPositionKeyLinear c0(0, {1, 0.9f, 0.2f}), c1(0.5f, {1, 0.4f, 0.1f}), c2(1, {0.3f, 0.3f, 0.3f});
    const SgPositionKey* keys[] = {&c0, &c1, &c2};
    s->SetColorKeys(keys, 3);
    return s;
}

void RunSpray(benchmark::State& state, uint16_t capacity, bool fullMix) {
    SgRef<Sg3dsParticleSystem> s = MakeSpray(capacity, fullMix);
    float t = kStep;
    s->Simulate(t);
    // Two life spans to reach the steady state.
    for (int i = 0; i < 120; ++i)
        s->Simulate(t += kStep);
    int64_t particles = 0;
    for (auto _ : state) {
        t += kStep;
        if (t > 900.0f) {
            state.PauseTiming();
            s = MakeSpray(capacity, fullMix);
            t = kStep;
            s->Simulate(t);
            for (int i = 0; i < 120; ++i)
                s->Simulate(t += kStep);
            state.ResumeTiming();
        }
        s->Simulate(t);
        particles += s->LiveCount();
        benchmark::DoNotOptimize(s->Positions());
    }
    state.SetItemsProcessed(particles);
    state.counters["live"] = benchmark::Counter(static_cast<double>(particles) / state.iterations());
}

void BM_Spray1000FullMix(benchmark::State& state) { RunSpray(state, 1000, true); }
BENCHMARK(BM_Spray1000FullMix);

void BM_Spray1000Bare(benchmark::State& state) { RunSpray(state, 1000, false); }
BENCHMARK(BM_Spray1000Bare);

void BM_Spray64FullMix(benchmark::State& state) { RunSpray(state, 64, true); }
BENCHMARK(BM_Spray64FullMix);

// The first frame of hostile systems, which restarts them (prewarm and all): items are the
// particle-pushes the engine counts (a particle moved through one step under one push).
template <typename Make>
void RunFirstFrame(benchmark::State& state, Make make) {
    uint64_t work = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SgRef<Sg3dsParticleSystem>> systems = make();
        const uint64_t before = Sg3dsParticleSystem::WorkDone();
        state.ResumeTiming();
        for (const auto& s : systems)
            s->Simulate(1.0f);
        state.PauseTiming();
        work += Sg3dsParticleSystem::WorkDone() - before;
        systems.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(work));
    state.counters["pushes"] = benchmark::Counter(static_cast<double>(work) / state.iterations());
}

// One system of the largest capacity, filled at once and prewarmed for ever under one gravity
// and one collider.
void BM_HostileFirstFrame(benchmark::State& state) {
    RunFirstFrame(state, [] { return std::vector<SgRef<Sg3dsParticleSystem>>{LargeParticleSystem()}; });
}
BENCHMARK(BM_HostileFirstFrame)->Unit(benchmark::kMillisecond);

// The same crowd under 200 gravities.
void BM_TwoHundredGravitiesFirstFrame(benchmark::State& state) {
    RunFirstFrame(state, [] { return std::vector<SgRef<Sg3dsParticleSystem>>{CrowdedParticleSystem(200, 1e9f)}; });
}
BENCHMARK(BM_TwoHundredGravitiesFirstFrame)->Unit(benchmark::kMillisecond);

// A file of 500 such systems, each under one gravity: their first frame together, then one
// ordinary frame of them all.
std::vector<SgRef<Sg3dsParticleSystem>> FiveHundredCrowds() {
    std::vector<SgRef<Sg3dsParticleSystem>> systems;
    for (int i = 0; i < 500; ++i)
        systems.push_back(CrowdedParticleSystem(1, 1e9f));
    return systems;
}

void BM_FiveHundredSystemsFirstFrame(benchmark::State& state) { RunFirstFrame(state, FiveHundredCrowds); }
BENCHMARK(BM_FiveHundredSystemsFirstFrame)->Unit(benchmark::kMillisecond);

// 500 systems that share the budget between them evenly (each as many particles as a five
// hundredth of it pays for), all prewarmed for ever: the most work the prewarms of one frame do.
void BM_FiveHundredSharingSystemsFirstFrame(benchmark::State& state) {
    RunFirstFrame(state, [] {
        std::vector<SgRef<Sg3dsParticleSystem>> systems;
        for (int i = 0; i < 500; ++i) {
            systems.push_back(CrowdedParticleSystem(0, 1e9f));
            systems.back()->SetMaxParticles(static_cast<uint32_t>(Sg3dsParticleSystem::kWorkBudget / 500));
        }
        return systems;
    });
}
BENCHMARK(BM_FiveHundredSharingSystemsFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FiveHundredSystemsFrame(benchmark::State& state) {
    std::vector<SgRef<Sg3dsParticleSystem>> systems = FiveHundredCrowds();
    float t = 1.0f;
    for (const auto& s : systems)
        s->Simulate(t);
    const uint64_t before = Sg3dsParticleSystem::WorkDone();
    for (auto _ : state) {
        t += kStep;
        for (const auto& s : systems)
            s->Simulate(t);
    }
    const uint64_t work = Sg3dsParticleSystem::WorkDone() - before;
    state.SetItemsProcessed(static_cast<int64_t>(work));
    state.counters["pushes"] = benchmark::Counter(static_cast<double>(work) / state.iterations());
}
BENCHMARK(BM_FiveHundredSystemsFrame)->Unit(benchmark::kMillisecond);

// The particle systems a file's load makes.
std::vector<SgRef<Sg3dsParticleSystem>> LoadSystems(const std::vector<uint8_t>& bytes) {
    SgSceneStream stream;
    std::vector<SgRef<Sg3dsParticleSystem>> systems;
    if (stream.Load(bytes.data(), bytes.size()))
        for (size_t i = 0; i < stream.LoadedCount(); ++i)
            if (auto* s = SgKindCast<Sg3dsParticleSystem>(stream.LoadedObject(i)))
                systems.emplace_back(s);
    return systems;
}

// The worst committed fuzz seed of the model loader: its first frame, which restarts it.
void BM_WorstSeedRestart(benchmark::State& state) {
    std::ifstream in(SGF_SEED_DIR "/Sg3dsParticleSystemLarge.sgf", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    RunFirstFrame(state, [&] { return LoadSystems(bytes); });
    if (state.counters["pushes"] == 0)
        state.SkipWithError("the seed holds no particle system");
}
BENCHMARK(BM_WorstSeedRestart)->Unit(benchmark::kMillisecond);

// One gravity linked many times by a small system's force list: 131,071 times (512 KB of links)
// and 1,000,000 times (4 MB). The load, with the heap it leaves in use while the model is held
// ("heap_MB"), then one ordinary step of the loaded system ("live": its particles after it).
const std::vector<uint8_t>& RepeatedLinksFile(uint32_t links) {
    static const std::vector<uint8_t> some = RepeatedForceLinksFile(131071);
    static const std::vector<uint8_t> many = RepeatedForceLinksFile(1000000);
    return links == 131071 ? some : many;
}

// The heap a load leaves in use while its systems are held, and the file's size.
void RunLoad(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    double heap = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        std::vector<SgRef<Sg3dsParticleSystem>> systems = LoadSystems(bytes);
        state.PauseTiming();
        if (systems.empty())
            state.SkipWithError("the file holds no particle system");
        heap += static_cast<double>(HeapInUse() - before);
        systems.clear();
        state.ResumeTiming();
    }
    state.counters["heap_MB"] = heap / state.iterations() / (1 << 20);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

void BM_RepeatedForceLinksLoad(benchmark::State& state) {
    RunLoad(state, RepeatedLinksFile(static_cast<uint32_t>(state.range(0))));
}
BENCHMARK(BM_RepeatedForceLinksLoad)->Arg(131071)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RepeatedForceLinksStep(benchmark::State& state) {
    std::vector<SgRef<Sg3dsParticleSystem>> systems =
        LoadSystems(RepeatedLinksFile(static_cast<uint32_t>(state.range(0))));
    if (systems.empty()) {
        state.SkipWithError("the file holds no particle system");
        return;
    }
    Sg3dsParticleSystem& s = *systems[0];
    float t = 1.0f;
    s.Simulate(t);
    for (int i = 0; i < 60; ++i)
        s.Simulate(t += kStep);
    int64_t live = 0;
    for (auto _ : state) {
        s.Simulate(t += kStep);
        live += s.LiveCount();
    }
    state.counters["live"] = benchmark::Counter(static_cast<double>(live) / state.iterations());
}
BENCHMARK(BM_RepeatedForceLinksStep)->Arg(131071)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Steps the systems (then `apart`, when given) through n frames of kStep from t, which moves on.
void StepFrames(const std::vector<SgRef<Sg3dsParticleSystem>>& systems, Sg3dsParticleSystem* apart, float& t, int n) {
    for (int i = 0; i < n; ++i, t += kStep) {
        for (const auto& s : systems)
            s->Simulate(t);
        if (apart)
            apart->Simulate(t);
    }
}

double LiveOf(const std::vector<SgRef<Sg3dsParticleSystem>>& systems) {
    uint64_t live = 0;
    for (const auto& s : systems)
        live += s->LiveCount();
    return static_cast<double>(live);
}

// The particle systems of a file, stepped alone for a second, then beside a spray made after
// them (the file's systems step first in every frame). After a second of frames together, a
// frame of them all; "file_live" and "spray_live" are their particles then, "spray_forces" the
// forces the spray kept.
void RunBesideASpray(benchmark::State& state, const std::vector<SgRef<Sg3dsParticleSystem>>& systems) {
    if (systems.empty()) {
        state.SkipWithError("the file holds no particle system");
        return;
    }
    float t = 1.0f;
    StepFrames(systems, nullptr, t, 61);
    SgRef<Sg3dsParticleSystem> spray = MakeSpray(1000, true);
    StepFrames(systems, spray.Get(), t, 61);
    for (auto _ : state)
        StepFrames(systems, spray.Get(), t, 1);
    state.counters["file_live"] = LiveOf(systems);
    state.counters["spray_live"] = spray->LiveCount();
    state.counters["spray_forces"] = SgForce::CountChain(spray->Forces());
}

// 64 small systems under 2,048 gravities of their own each: 131,072 distinct gravities (8.5 MB).
const std::vector<uint8_t>& DistinctGravities() {
    static const std::vector<uint8_t> bytes = DistinctGravitiesFile(64, 2048);
    return bytes;
}

void BM_DistinctGravitiesLoad(benchmark::State& state) { RunLoad(state, DistinctGravities()); }
BENCHMARK(BM_DistinctGravitiesLoad)->Unit(benchmark::kMillisecond);

void BM_DistinctGravitiesBesideASpray(benchmark::State& state) {
    RunBesideASpray(state, LoadSystems(DistinctGravities()));
}
BENCHMARK(BM_DistinctGravitiesBesideASpray)->Unit(benchmark::kMillisecond);

// One gravity linked 131,071 times by a system whose particles never die (525 KB).
void BM_ImmortalUnderRepeatedLinksBesideASpray(benchmark::State& state) {
    std::vector<SgRef<Sg3dsParticleSystem>> systems = LoadSystems(RepeatedLinksFile(131071));
    for (const auto& s : systems)
        s->lifeSpan = 1e9f;
    RunBesideASpray(state, systems);
}
BENCHMARK(BM_ImmortalUnderRepeatedLinksBesideASpray)->Unit(benchmark::kMillisecond);

// Two systems in one frame: a heavy one (the largest capacity under one gravity, 131,070 units of
// the budget when full) whose particles have all died and which emits no more, then a spray of
// 1,000 that fills at once. A frame of both once the heavy one's particles died; "second_live"
// is the spray's particles then.
void BM_DeadHeavySystemAndASpray(benchmark::State& state) {
    SgRef<Sg3dsParticleSystem> heavy = CrowdedParticleSystem(1);
    heavy->lifeSpan = 1;
    heavy->stopTime = 2;
    SgRef<Sg3dsParticleSystem> spray = MakeSpray(1000, false);
    spray->rateFromLifeSpan = 0;
    spray->emitRate = 1e9f;
    spray->lifeSpan = 1e9f;
    float t = 1.0f;
    for (float at : {1.0f, 2.0f, 3.5f}) {
        t = at;
        heavy->Simulate(t);
        spray->Simulate(t);
    }
    for (auto _ : state) {
        t += kStep;
        heavy->Simulate(t);
        spray->Simulate(t);
    }
    state.counters["heavy_live"] = heavy->LiveCount();
    state.counters["heavy_share"] = static_cast<double>(heavy->Share());
    state.counters["second_live"] = spray->LiveCount();
}
BENCHMARK(BM_DeadHeavySystemAndASpray)->Unit(benchmark::kMicrosecond);

// ---- Heavy templates and crowded files ----

// The frame in which a file's system (the first with a template) fills with copies of its
// template, born all at once: the objects the frame makes ("objects"), the heap they hold
// ("heap_MB"), and the particles born ("live"). Timed alone, the load and first frame apart.
void RunTemplateBirths(benchmark::State& state, const std::vector<uint8_t>& bytes) {
    double objects = 0, heap = 0, live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SgRef<Sg3dsParticleSystem>> systems = LoadSystems(bytes);
        Sg3dsParticleSystem* s = nullptr;
        for (const auto& system : systems)
            if (!s && system->ParticleObject())
                s = system.Get();
        if (!s) {
            state.SkipWithError("the file holds no system with a template");
            break;
        }
        s->Simulate(1.0f);
        const uint32_t objectsBefore = SgObject::LiveCount();
        const size_t heapBefore = HeapInUse();
        state.ResumeTiming();
        s->Simulate(2.0f);
        state.PauseTiming();
        objects += static_cast<double>(SgObject::LiveCount() - objectsBefore);
        heap += static_cast<double>(HeapInUse() - heapBefore);
        live += s->LiveCount();
        systems.clear();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects / state.iterations();
    state.counters["heap_MB"] = heap / state.iterations() / (1 << 20);
    state.counters["live"] = live / state.iterations();
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

// A template that is itself a system under gravities of its own (the second argument: 2,047 make
// 134 KB), copied into as many particles as the first; under 2,045 each particle costs the most
// one may.
void BM_NestedForcesTemplateBirths(benchmark::State& state) {
    RunTemplateBirths(state, NestedForcesTemplateFile(static_cast<uint32_t>(state.range(0)),
                                                      static_cast<uint32_t>(state.range(1))));
}
BENCHMARK(BM_NestedForcesTemplateBirths)
    ->Args({1024, 2047})
    ->Args({64, 2045})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A template shape of 3 vertices and 65,535 triangles (1.4 MB), copied into as many particles as
// the argument.
void BM_ManyTrianglesTemplateBirths(benchmark::State& state) {
    RunTemplateBirths(state, ManyTrianglesTemplateFile(static_cast<uint32_t>(state.range(0)), 65535));
}
BENCHMARK(BM_ManyTrianglesTemplateBirths)->Arg(256)->Iterations(3)->Unit(benchmark::kMillisecond);

// A file of one spray of the given capacity with the full mix whose colour over its life follows
// `keys` tangent keys (64 bytes each: 16,384 make 1 MB).
std::vector<uint8_t> ColourKeysFile(uint16_t capacity, uint32_t keys) {
    SgRef<Sg3dsParticleSystem> s = MakeSpray(capacity, true);
    std::vector<SgPositionKeyTangent> colours(keys);
    std::vector<const SgPositionKey*> order(keys);
    for (uint32_t i = 0; i < keys; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(keys - 1);
        colours[i].time = f;
        colours[i].position = {f, 1 - f, (i % 2) ? 1.0f : 0.0f};
        order[i] = &colours[i];
    }
    s->SetColorKeys(order.data(), keys);
    return SystemsFile({s});
}

// The first frames of a colour-key file of the argument's capacity: its restart, the step that
// fills it at once (particles of every age of a life, in no order of age), then 5 frames at 60 a
// second. "worst_ms" is the slowest frame, "objects" and "heap_MB" what the frames leave held,
// "live" the particles then.
void BM_ColourKeyFrames(benchmark::State& state) {
    const std::vector<uint8_t> bytes = ColourKeysFile(static_cast<uint16_t>(state.range(0)), 16384);
    double objects = 0, heap = 0, live = 0, worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SgRef<Sg3dsParticleSystem>> systems = LoadSystems(bytes);
        if (systems.empty()) {
            state.SkipWithError("the file holds no particle system");
            break;
        }
        Sg3dsParticleSystem& s = *systems[0];
        float t = 1.0f;
        s.Simulate(t);
        const uint32_t objectsBefore = SgObject::LiveCount();
        const double heapBefore = static_cast<double>(HeapInUse());
        state.ResumeTiming();
        for (int frame = 0; frame < 6; ++frame) {
            const auto start = std::chrono::steady_clock::now();
            s.Simulate(t += frame ? kStep : 1.0f);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
        state.PauseTiming();
        objects += static_cast<double>(SgObject::LiveCount()) - objectsBefore;
        heap += static_cast<double>(HeapInUse()) - heapBefore;
        live += s.LiveCount();
        systems.clear();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
    state.counters["objects"] = objects / state.iterations();
    state.counters["heap_MB"] = heap / state.iterations() / (1 << 20);
    state.counters["live"] = live / state.iterations();
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ColourKeyFrames)->Arg(64)->Arg(1024)->Arg(16384)->Iterations(1)->Unit(benchmark::kMillisecond);

// A file's load played as the game plays a figure's model: at each frame every animated object
// of the model (particles' copies among them) is clocked, then the scene is updated and drawn,
// here by a camera into a renderer that draws nothing.
class PlayedModel {
public:
    explicit PlayedModel(const std::vector<uint8_t>& bytes) {
        SgSceneStream stream;
        if (!stream.Load(bytes.data(), bytes.size()))
            return;
        for (size_t i = 0; i < stream.TopLevelCount(); ++i) {
            if (auto* object = SgKindCast<SgAVObject>(stream.TopLevelObject(i)))
                stage.node->InsertChild(object, false);
            else if (dynamic_cast<SgAnimationTiming*>(stream.TopLevelObject(i)))
                apart.emplace_back(stream.TopLevelObject(i));
        }
        for (size_t i = 0; i < stream.LoadedCount(); ++i)
            if (auto* s = SgKindCast<Sg3dsParticleSystem>(stream.LoadedObject(i)))
                systems.emplace_back(s);
    }
    void Frame(float t) {
        ForEachAnimated(stage.node.Get(), [t](SgAnimationTiming& timing) { timing.UpdateAppTime(t); });
        for (const SgRef<SgObject>& o : apart)
            dynamic_cast<SgAnimationTiming*>(o.Get())->UpdateAppTime(t);
        stage.Frame(t);
    }

    NullStage stage{20};
    std::vector<SgRef<SgObject>> apart;  // animated objects outside the scene (a light's animator)
    std::vector<SgRef<Sg3dsParticleSystem>> systems;
};

// The first frames of a file's system whose particles carry objects, played as the game plays
// them: the restart, the frame its particles are born in (all at once), then more at 60 a
// second. The objects and heap the frames leave ("objects", "heap_MB"), the most heap held at
// once in them ("peak_MB", a sanitizer build), the slowest frame ("worst_ms"), the mean frame
// ("mean_ms") and the particles ("live").
void RunTemplateFrames(benchmark::State& state, const std::vector<uint8_t>& bytes, int frames) {
    double objects = 0, heap = 0, peak = 0, worst = 0, total = 0, live = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            PlayedModel model(bytes);
            if (model.systems.empty()) {
                state.SkipWithError("the file holds no particle system");
                break;
            }
            const uint32_t objectsBefore = SgObject::LiveCount();
            const size_t heapBefore = HeapInUse();
            ResetHeapPeak();
            state.ResumeTiming();
            float t = 1.0f;
            for (int i = 0; i < frames; ++i, t += kStep) {
                const auto start = std::chrono::steady_clock::now();
                model.Frame(t);
                const std::chrono::duration<double, std::milli> took =
                    std::chrono::steady_clock::now() - start;
                worst = std::max(worst, took.count());
                total += took.count();
            }
            state.PauseTiming();
            objects += static_cast<double>(SgObject::LiveCount() - objectsBefore);
            heap += static_cast<double>(HeapInUse() - heapBefore);
            peak += static_cast<double>(HeapPeak() - heapBefore);
            live += LiveOf(model.systems);
        }
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["objects"] = objects / n;
    state.counters["heap_MB"] = heap / n / (1 << 20);
    state.counters["peak_MB"] = peak / n / (1 << 20);
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = total / n / frames;
    state.counters["live"] = live / n;
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

// Templates whose copies grow once they live, each copied into as many particles as the
// argument: a level-of-detail mesh of 32,768 triangles (a 128 x 128 grid), which each particle's
// node gives a level of its own; a triangle morphed by two pair keys of 65,535 weights, which
// every blend makes; a small system on 65,535 sprites its copies share, whose every copy's first
// draw makes a world vertex of each.
const std::vector<uint8_t>& LevelOfDetailTemplate(uint32_t capacity) {
    static const ClodBuilt grid = [] {
        ClodBuilt built;
        BuildClod(GridMesh(128, 128, 8.0f), {}, built, nullptr);
        return built;
    }();
    static const std::vector<uint8_t> few = LevelOfDetailTemplateFile(64, grid.Source());
    static const std::vector<uint8_t> many = LevelOfDetailTemplateFile(1024, grid.Source());
    return capacity == 64 ? few : many;
}

void BM_LevelOfDetailTemplateFrames(benchmark::State& state) {
    RunTemplateFrames(state, LevelOfDetailTemplate(static_cast<uint32_t>(state.range(0))), 10);
}
BENCHMARK(BM_LevelOfDetailTemplateFrames)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MorphPairsTemplateFrames(benchmark::State& state) {
    RunTemplateFrames(state, MorphPairsTemplateFile(static_cast<uint32_t>(state.range(0)), 65535), 10);
}
BENCHMARK(BM_MorphPairsTemplateFrames)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// A light animated template, a triangle morphed by two pair keys of 2 weights, copied into as
// many particles as the first argument (0: as many as the budget pays for): each copy, clocked,
// tells the system its bound changed. The particles live for ever, or (a second argument of 1)
// two frames, so that every frame about half of them die and as many are born.
void BM_LightMorphTemplateFrames(benchmark::State& state) {
    uint32_t capacity = static_cast<uint32_t>(state.range(0));
    if (!capacity) {
        const std::vector<SgRef<Sg3dsParticleSystem>> one = LoadSystems(MorphPairsTemplateFile(1, 2));
        if (!one.empty())
            capacity = static_cast<uint32_t>(Sg3dsParticleSystem::kWorkBudget / one[0]->UnitsPerParticle());
    }
    std::vector<uint8_t> file = MorphPairsTemplateFile(capacity, 2);
    if (state.range(1)) {
        const std::vector<SgRef<Sg3dsParticleSystem>> systems = LoadSystems(file);
        if (!systems.empty()) {
            systems[0]->lifeSpan = 2 * kStep;
            file = SystemsFile({systems[0]});
        }
    }
    RunTemplateFrames(state, file, 20);
}
BENCHMARK(BM_LightMorphTemplateFrames)
    ->Args({1024, 0})
    ->Args({0, 0})
    ->Args({1024, 1})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SharedGeometryTemplateFrames(benchmark::State& state) {
    RunTemplateFrames(state, SharedGeometryTemplateFile(static_cast<uint32_t>(state.range(0)), 65535), 10);
}
BENCHMARK(BM_SharedGeometryTemplateFrames)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// A system whose snapshots, as many as the argument, all name one shape of 65,535 vertices: each
// particle its restart emits is one more parent of the shape, whose first draw makes a world
// vertex of each.
void BM_SharedSnapshotObjectFrames(benchmark::State& state) {
    RunTemplateFrames(state, SharedSnapshotObjectFile(static_cast<uint32_t>(state.range(0)), 65535), 10);
}
BENCHMARK(BM_SharedSnapshotObjectFrames)->Arg(64)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

// The sample's effects model played for 600 frames at 60 a second: its particles summed over the
// frames ("live_sum"), and the sum of their position coordinates ("position_sum"), which any
// change to where a particle goes or whether it lives changes.
void BM_EffectsSampleFrames(benchmark::State& state) {
    double liveSum = 0, positionSum = 0;
    for (auto _ : state) {
        PlayedModel model(EffectsModelBytes());
        if (model.systems.empty()) {
            state.SkipWithError("the sample holds no particle system");
            break;
        }
        liveSum = positionSum = 0;
        float t = 0.0f;
        for (int i = 0; i < 600; ++i, t += kStep) {
            model.Frame(t);
            for (const auto& s : model.systems) {
                liveSum += s->LiveCount();
                for (uint32_t k = 0; k < s->LiveCount(); ++k) {
                    const SgVec3& p = s->Positions()[k];
                    positionSum += double(p.x) + p.y + p.z;
                }
            }
        }
    }
    state.counters["live_sum"] = liveSum;
    state.counters["position_sum"] = positionSum;
}
BENCHMARK(BM_EffectsSampleFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The systems of `files` loads of a file (with `apart`, one made apart from them, after them)
// stepped together at 60 frames a second: `warm` frames, then the timed ones. "file_live" is the
// files' particles then, "file_MB" the size of one.
void RunFileFrames(benchmark::State& state, const std::vector<uint8_t>& bytes, int warm,
                   Sg3dsParticleSystem* apart = nullptr, int files = 1) {
    std::vector<SgRef<Sg3dsParticleSystem>> systems;
    for (int i = 0; i < files; ++i) {
        std::vector<SgRef<Sg3dsParticleSystem>> loaded = LoadSystems(bytes);
        systems.insert(systems.end(), loaded.begin(), loaded.end());
    }
    if (systems.empty()) {
        state.SkipWithError("the file holds no particle system");
        return;
    }
    float t = 1.0f;
    StepFrames(systems, apart, t, warm);
    for (auto _ : state)
        StepFrames(systems, apart, t, 1);
    state.counters["file_live"] = LiveOf(systems);
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / (1 << 20);
}

// Files of many cheap emitters (the first argument, in as many files as the third: 4,000 make
// 1.3 MB, 32 files of 64 make 690 KB) and a spark made apart from them under as many gravities as
// the second argument, stepped together for two seconds after the files' first; then a frame of
// them all. "spark_live" is the spark's particles (it keeps about 10 alive).
void BM_ManyEmittersBesideASpark(benchmark::State& state) {
    SgRef<Sg3dsParticleSystem> spark = SmallFallingSystem(static_cast<uint32_t>(state.range(1)));
    RunFileFrames(state, ManyEmittersFile(static_cast<int>(state.range(0))), 121, spark.Get(),
                  static_cast<int>(state.range(2)));
    state.counters["spark_live"] = spark->LiveCount();
}
BENCHMARK(BM_ManyEmittersBesideASpark)
    ->Args({4000, 64, 1})
    ->Args({40000, 3, 1})
    ->Args({64, 64, 32})
    ->Unit(benchmark::kMillisecond);

// A file of 1,000 small systems all linking the same 2,047 distinct gravities (8 MB): a frame of
// them all a second after the first.
void BM_SharedForcesFrame(benchmark::State& state) {
    static const std::vector<uint8_t> bytes = SharedForcesFile(1000, 2047);
    RunFileFrames(state, bytes, 61);
}
BENCHMARK(BM_SharedForcesFrame)->Unit(benchmark::kMillisecond);

}  // namespace
