// The type objects of game types at run time.
//
// typeOf<T>() once start-up has built the type, against the bare function-local static that it
// amounts to (an out-of-line call and one guard check). Then instantiate and destroy through the
// type's operations, a batch at a time, for a pooled component (1024 per chunk) and a pooled
// record (256 per chunk), against malloc/free and std::pmr::unsynchronized_pool_resource doing
// the same construction and destruction directly.
#include "data/components/ComponentTypes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory_resource>
#include <new>
#include <vector>

namespace {

constexpr int kBatch = 1000;

volatile int g_seed = 1;

// Built at run time, so its static needs a guard as a type object's does.
struct Probe {
    Probe() noexcept : value(g_seed) {}
    int value;
};

[[gnu::noinline]] const Probe* functionLocalStatic()
{
    static const Probe probe;
    return &probe;
}

void BM_FunctionLocalStatic(benchmark::State& state)
{
    functionLocalStatic();
    for (auto _ : state)
        benchmark::DoNotOptimize(functionLocalStatic());
}
BENCHMARK(BM_FunctionLocalStatic);

template <class T>
void BM_TypeOf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kj::typeOf<T>());
}
BENCHMARK(BM_TypeOf<TeleportComponent>);
BENCHMARK(BM_TypeOf<CameraParams>);

template <class T>
void BM_TypeOpsInstantiateDestroy(benchmark::State& state)
{
    const kj::RTTIType* type = kj::typeOf<T>();
    benchmark::DoNotOptimize(type);
    std::vector<void*> live(kBatch);
    for (auto _ : state) {
        for (void*& object : live)
            object = type->ops.instantiate();
        benchmark::ClobberMemory();
        for (void* object : live)
            type->ops.destroy(object);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TypeOpsInstantiateDestroy<TeleportComponent>);
BENCHMARK(BM_TypeOpsInstantiateDestroy<CameraParams>);

template <class T>
void BM_MallocFreeConstructDestroy(benchmark::State& state)
{
    std::vector<T*> live(kBatch);
    for (auto _ : state) {
        for (T*& object : live)
            object = ::new (std::malloc(sizeof(T))) T();
        benchmark::ClobberMemory();
        for (T* object : live) {
            object->~T();
            std::free(object);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_MallocFreeConstructDestroy<TeleportComponent>);
BENCHMARK(BM_MallocFreeConstructDestroy<CameraParams>);

template <class T>
void BM_PmrPoolConstructDestroy(benchmark::State& state)
{
    std::pmr::unsynchronized_pool_resource pool;
    std::vector<T*> live(kBatch);
    for (auto _ : state) {
        for (T*& object : live)
            object = ::new (pool.allocate(sizeof(T), alignof(T))) T();
        benchmark::ClobberMemory();
        for (T* object : live) {
            object->~T();
            pool.deallocate(object, sizeof(T), alignof(T));
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PmrPoolConstructDestroy<TeleportComponent>);
BENCHMARK(BM_PmrPoolConstructDestroy<CameraParams>);

} // namespace
