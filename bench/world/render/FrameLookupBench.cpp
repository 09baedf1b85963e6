// The name lookups a frame makes: every render target by name (one of them absent at this quality
// level) through findFrameBuffer, which reads the frame-buffer registry, and the sub-textures of
// the same names through theirs, against std::unordered_map with the same keys looked up by
// string_view in the same run: a plain lookup, and, as the registries lock their mutex and hand out
// a reference, the map under a mutex handing out a std::shared_ptr copy. Each reports the time per lookup and
// the allocations per frame.
#include "world/render/WorldResources.h"

#include "engine/core/Memory.h"
#include "engine/reflection/Resource.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/Texture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const char* const kTargets[] = {
    "DepthBuffer",    "LinearDepthBuffer", "AlbedoBuffer",   "NormalBuffer",     "IdBuffer",
    "MotionVectors",  "HdrAndMotion",      "HDR1",           "HDR2",             "Reprojection",
    "PreviousColorBeforeTransparent",      "PreviousColor",  "PreviousDepth",    "DepthMinify1",
    "DepthMinify2",   "DepthMinify3",      "DepthMinify4",   "SSAO1",            "SSAO2",
    "ShadowMap",      "HeightMapShadows",  "ShadowHires",    "ShadowMapLowRes",  "TerrainRadiance",
    "ProjectionZ",    "SSRbuffer",         "Godray1",        "Godray2",          "ParticleBuffer",
    "PingA",          "PingB",             "PingC",          "PingD",            "PingE",
    "PingF",          "PingG",             "DofAtlas",       "PostProcessing",
};
// What one frame asks for: every target, one absent.
std::vector<const char*> frameNames()
{
    std::vector<const char*> names(std::begin(kTargets), std::end(kTargets));
    names.push_back("DofDownsample");
    return names;
}

void fill()
{
    static const bool filled = [] {
        for (const char* name : kTargets) {
            kj::registerResource(name, kj::makeShared<kj::FrameBuffer>(0, nullptr, nullptr, 0));
            kj::registerResource(name, kj::makeShared<kj::SubTexture2D>());
        }
        return true;
    }();
    (void)filled;
}

void report(benchmark::State& state, size_t lookups, uint64_t allocations)
{
    state.counters["per_lookup"] = benchmark::Counter(double(lookups), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}

void BM_FindFrameBuffer(benchmark::State& state)
{
    fill();
    const std::vector<const char*> names = frameNames();
    const kj::AllocationCounter allocations;
    for (auto _ : state)
        for (const char* name : names)
            benchmark::DoNotOptimize(findFrameBuffer(name));
    report(state, names.size(), allocations.count());
}
BENCHMARK(BM_FindFrameBuffer);

void BM_FindSubTexture(benchmark::State& state)
{
    fill();
    const std::vector<const char*> names = frameNames();
    const kj::AllocationCounter allocations;
    for (auto _ : state)
        for (const char* name : names)
            benchmark::DoNotOptimize(kj::findResource<kj::SubTexture2D>(name));
    report(state, names.size(), allocations.count());
}
BENCHMARK(BM_FindSubTexture);

struct TransparentHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

// Yardstick: the same keys in a standard map, looked up without building a std::string.
void BM_UnorderedMap(benchmark::State& state)
{
    std::unordered_map<std::string, std::shared_ptr<int>, TransparentHash, std::equal_to<>> table;
    for (const char* name : kTargets)
        table.emplace(name, std::make_shared<int>(0));
    const std::vector<const char*> names = frameNames();
    const kj::AllocationCounter allocations;
    for (auto _ : state)
        for (const char* name : names) {
            auto found = table.find(std::string_view(name));
            benchmark::DoNotOptimize(found == table.end() ? nullptr : &found->second);
        }
    report(state, names.size(), allocations.count());
}
BENCHMARK(BM_UnorderedMap);

// Yardstick of the registry: the same map under a mutex, handing out a shared pointer.
void BM_UnorderedMapLockedShared(benchmark::State& state)
{
    std::unordered_map<std::string, std::shared_ptr<int>, TransparentHash, std::equal_to<>> table;
    for (const char* name : kTargets)
        table.emplace(name, std::make_shared<int>(0));
    std::mutex mutex;
    const std::vector<const char*> names = frameNames();
    const kj::AllocationCounter allocations;
    for (auto _ : state)
        for (const char* name : names) {
            std::shared_ptr<int> found;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto at = table.find(std::string_view(name));
                if (at != table.end())
                    found = at->second;
            }
            benchmark::DoNotOptimize(found);
        }
    report(state, names.size(), allocations.count());
}
BENCHMARK(BM_UnorderedMapLockedShared);

} // namespace
