// A quest test over a carried inventory: inventoryHasAllPatterns with 8 patterns over a 200-item
// inventory, against a plain loop of matchesNamePattern over the same template names (each
// pattern looks for its first match, nothing is taken). The yardstick: within 1.5x of the plain
// loop, and no allocation per call once the scratch list has grown.
#include "data/PersistentEntityData.h"
#include "data/components/InventoryComponent.h"
#include "engine/core/Memory.h"
#include "game/factory/ItemRules.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 200;
constexpr int kPatterns = 8;

struct Carried {
    Carried()
    {
        for (int i = 0; i < kItems; ++i) {
            kj::SharedPtr<PersistentEntityData> item(new PersistentEntityData());
            item->templateName = kj::String::format("Item%03d", i);
            inventory.items.append(item);
        }
        // Matches spread over the bag, the last ones found near its end; half are prefixes.
        for (int i = 0; i < kPatterns; ++i)
            patterns.append(i % 2 ? kj::String::format("Item%03d", 60 + i * 17)
                                  : kj::String::format("Item%02d*", (60 + i * 17) / 10));
    }
    InventoryComponent inventory;
    kj::Array<kj::String> patterns;
};

void report(benchmark::State& state, uint64_t allocations)
{
    const double calls = double(state.iterations());
    state.counters["allocs_per_call"] = calls > 0 ? double(allocations) / calls : 0.0;
    state.counters["counting"] = kj::allocationCountingAvailable() ? 1 : 0;
}

void BM_InventoryHasAllPatterns(benchmark::State& state)
{
    Carried carried;
    benchmark::DoNotOptimize(inventoryHasAllPatterns(carried.patterns, &carried.inventory)); // grows the scratch
    kj::AllocationCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(inventoryHasAllPatterns(carried.patterns, &carried.inventory));
    report(state, counter.count());
}
BENCHMARK(BM_InventoryHasAllPatterns);

// The yardstick: every pattern walks the names to its first match.
void BM_PlainPatternLoop(benchmark::State& state)
{
    Carried carried;
    kj::AllocationCounter counter;
    for (auto _ : state) {
        bool all = true;
        for (const kj::String& pattern : carried.patterns) {
            bool found = false;
            for (const kj::SharedPtr<PersistentEntityData>& item : carried.inventory.items)
                if (matchesNamePattern(pattern, item->templateName)) {
                    found = true;
                    break;
                }
            all = all && found;
        }
        benchmark::DoNotOptimize(all);
    }
    report(state, counter.count());
}
BENCHMARK(BM_PlainPatternLoop);

} // namespace
