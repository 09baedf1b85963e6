// Components from their class pool against the general allocator: create and destroy 100,000
// components of one class. The yardstick is global new/delete of the same class (::new and
// ::delete bypass the class's pool).
#include "data/components/ComponentTypes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Used by all four benchmarks, so each pool result and its yardstick handle the same number of
// objects.
constexpr int kComponents = 100000;
using Measured = ParticleComponent;

// All 100,000 components are alive at once before the first is deleted. Deleting each one right
// after creating it would mostly reuse a single slot and say little about the allocator. Creation
// and destruction are both timed.
void BM_PoolCreateDestroy(benchmark::State& state)
{
    std::vector<Measured*> live(kComponents);
    for (auto _ : state) {
        for (Measured*& component : live)
            component = new Measured();
        benchmark::ClobberMemory();
        for (Measured* component : live)
            delete component;
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PoolCreateDestroy)->Unit(benchmark::kMicrosecond);

// The global forms have to be paired: memory from ::new must go back through ::delete, because a
// plain delete would hand it to the class's own deallocation.
void BM_GlobalNewDeleteCreateDestroy(benchmark::State& state)
{
    std::vector<Measured*> live(kComponents);
    for (auto _ : state) {
        for (Measured*& component : live)
            component = ::new Measured();
        benchmark::ClobberMemory();
        for (Measured* component : live)
            ::delete component;
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_GlobalNewDeleteCreateDestroy)->Unit(benchmark::kMicrosecond);

// Cloning a prototype, as template instantiation does.
void BM_PoolClone(benchmark::State& state)
{
    Measured prototype;
    prototype.localTime = 1.0f;
    // The slots start empty and are emptied again at the end of each iteration, so the assignment
    // of a clone never has an old component to destroy.
    std::vector<kj::AutoPtr<kj::ComponentBase>> live(kComponents);
    for (auto _ : state) {
        for (auto& component : live)
            component = prototype.clone();
        benchmark::ClobberMemory();
        // Destroys the clones inside the timed part, matching the delete loop of
        // BM_GlobalNewDeleteCopy.
        for (auto& component : live)
            component.reset();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PoolClone)->Unit(benchmark::kMicrosecond);

// The yardstick for BM_PoolClone: the copy constructor is called directly on global memory, and
// the results are kept in raw pointers.
void BM_GlobalNewDeleteCopy(benchmark::State& state)
{
    Measured prototype;
    prototype.localTime = 1.0f;
    std::vector<Measured*> live(kComponents);
    for (auto _ : state) {
        for (Measured*& component : live)
            component = ::new Measured(prototype);
        benchmark::ClobberMemory();
        for (Measured* component : live)
            ::delete component;
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_GlobalNewDeleteCopy)->Unit(benchmark::kMicrosecond);

} // namespace
