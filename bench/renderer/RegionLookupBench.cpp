// Region record lookups over a 64 x 64 region grid, as the terrain's per-frame walks make them:
// every region once in region order (x + y * 64), and once in a shuffled order, through
// RegionRenderDataCache::find, against std::unordered_map with the same keys (std::hash of the
// two coordinates as one 64-bit word) in the same run. A table whose hash lets only y select the
// bucket ((x << 16) | (y & 0xFFFF) masked by the bucket count) is measured beside them: each
// row of regions shares one chain there. Each reports the time per lookup.
#include "engine/core/Hash.h"
#include "game/GameConfig.h"
#include "renderer/RegionRenderDataCache.h"
#include "renderer/TerrainParams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32_t kSide = 64;

std::vector<RegionId> lookupOrder(bool shuffled)
{
    std::vector<RegionId> order;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            order.push_back(RegionId{x, y});
    if (shuffled)
        std::shuffle(order.begin(), order.end(), std::mt19937(1234));
    return order;
}

void report(benchmark::State& state, std::size_t lookups)
{
    state.counters["per_lookup"] = benchmark::Counter(double(lookups), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

struct CacheFixture {
    CacheFixture() : cache(params, graphics, kj::Vector3<int32_t>{32, 32, 64}, nullptr)
    {
        for (const RegionId& region : lookupOrder(false))
            cache.addRegion(region);
    }
    TerrainParams params;
    GraphicsConfig graphics;
    RegionRenderDataCache cache;
};

void BM_RegionCacheFind(benchmark::State& state)
{
    static CacheFixture fixture;
    const std::vector<RegionId> order = lookupOrder(state.range(0) != 0);
    for (auto _ : state)
        for (const RegionId& region : order)
            benchmark::DoNotOptimize(fixture.cache.find(region));
    report(state, order.size());
}
BENCHMARK(BM_RegionCacheFind)->ArgName("shuffled")->Arg(0)->Arg(1);

struct StdRegionHash {
    std::size_t operator()(const RegionId& id) const noexcept
    {
        return std::hash<uint64_t>()((uint64_t(uint32_t(id.x)) << 32) | uint32_t(id.y));
    }
};

void BM_UnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<RegionId, std::unique_ptr<RegionRenderData>, StdRegionHash> map;
    for (const RegionId& region : lookupOrder(false))
        map.emplace(region, std::make_unique<RegionRenderData>(region));
    const std::vector<RegionId> order = lookupOrder(state.range(0) != 0);
    for (auto _ : state)
        for (const RegionId& region : order) {
            auto found = map.find(region);
            benchmark::DoNotOptimize(found == map.end() ? nullptr : found->second.get());
        }
    report(state, order.size());
}
BENCHMARK(BM_UnorderedMapFind)->ArgName("shuffled")->Arg(0)->Arg(1);

// The same key with the hash that reads y alone once masked.
struct RowOnlyKey {
    RegionId id;
    bool operator==(const RowOnlyKey& other) const noexcept { return id == other.id; }
};
uint32_t hashKey(const RowOnlyKey& key) noexcept { return uint32_t(int64_t(key.id.x << 16) | (key.id.y & 0xFFFF)); }

void BM_RowOnlyHashFind(benchmark::State& state)
{
    kj::Hash<RowOnlyKey, RegionRenderData*, uint16_t> table;
    std::vector<std::unique_ptr<RegionRenderData>> records;
    for (const RegionId& region : lookupOrder(false)) {
        records.push_back(std::make_unique<RegionRenderData>(region));
        table.insert(RowOnlyKey{region}, records.back().get());
    }
    const std::vector<RegionId> order = lookupOrder(state.range(0) != 0);
    for (auto _ : state)
        for (const RegionId& region : order)
            benchmark::DoNotOptimize(table.find(RowOnlyKey{region}));
    report(state, order.size());
}
BENCHMARK(BM_RowOnlyHashFind)->ArgName("shuffled")->Arg(0)->Arg(1);

} // namespace
