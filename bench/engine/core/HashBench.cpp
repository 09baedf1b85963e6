// kj::Hash against std::unordered_map: insert and find of 100,000 integer and string keys.
#include "engine/core/Hash.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Times building and searching tables of this many keys, in pairs of functions that run the same
// loop over kj::Hash and std::unordered_map. The key lists are made once from fixed seeds and
// shared, so both tables see the same keys in the same order on every run. Insert benchmarks
// create, grow and destroy the table inside the timed loop, while find benchmarks fill it
// beforehand and time lookups alone. No table is given a size in advance.
constexpr int kKeys = 100000;

// Draws from the full 32-bit range, so about half the keys turn negative in the cast. Keys are not
// made unique: among 100,000 draws about one repeated pair is to be expected.
const std::vector<int>& intKeys()
{
    static const std::vector<int> keys = [] {
        std::mt19937 random(7);
        std::vector<int> k(kKeys);
        for (int& key : k)
            key = int(random());
        return k;
    }();
    return keys;
}

// The index at the end makes each key unique even when the random part repeats. All share the
// first 16 characters and are 19 to 28 long, so a comparison has to pass the common prefix before
// it finds a difference.
const std::vector<std::string>& stringKeys()
{
    static const std::vector<std::string> keys = [] {
        std::mt19937 random(11);
        std::vector<std::string> k;
        k.reserve(kKeys);
        for (int i = 0; i < kKeys; ++i)
            k.push_back("Entities/Object_" + std::to_string(random() % 1000000) + "_" + std::to_string(i));
        return k;
    }();
    return keys;
}

void BM_KjHashInsertInt(benchmark::State& state)
{
    for (auto _ : state) {
        kj::Hash<int, int, int32_t> table;
        for (int key : intKeys())
            table.insert(key, key);
        // Using the count keeps the compiler from dropping the inserts as unused work.
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMapInsertInt(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<int, int> table;
        for (int key : intKeys())
            table.emplace(key, key);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_KjHashFindInt(benchmark::State& state)
{
    kj::Hash<int, int, int32_t> table;
    for (int key : intKeys())
        table.insert(key, key);
    for (auto _ : state) {
        // The sum makes each found value matter, so the lookups cannot be optimized away.
        long sum = 0;
        // Each key was inserted above, so the result is dereferenced unchecked; a key that was not
        // in the table would break this loop. Misses are not measured.
        for (int key : intKeys())
            sum += *table.find(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMapFindInt(benchmark::State& state)
{
    std::unordered_map<int, int> table;
    for (int key : intKeys())
        table.emplace(key, key);
    for (auto _ : state) {
        long sum = 0;
        for (int key : intKeys())
            sum += table.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_KjHashInsertString(benchmark::State& state)
{
    for (auto _ : state) {
        kj::Hash<kj::String, int, int32_t> table;
        for (const std::string& key : stringKeys())
            table.insert(key.c_str(), 1);
        benchmark::DoNotOptimize(table.count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMapInsertString(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<std::string, int> table;
        // The key goes in as a C string, as on the kj side, so finding its length and building the
        // stored string are part of the timed work.
        for (const std::string& key : stringKeys())
            table.emplace(key.c_str(), 1);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_KjHashFindString(benchmark::State& state)
{
    kj::Hash<kj::String, int, int32_t> table;
    for (const std::string& key : stringKeys())
        table.insert(key.c_str(), 1);
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& key : stringKeys())
            sum += *table.find(key.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdMapFindString(benchmark::State& state)
{
    std::unordered_map<std::string, int> table;
    for (const std::string& key : stringKeys())
        table.emplace(key, 1);
    for (auto _ : state) {
        long sum = 0;
        // Looks up with the std::string at hand, so no key is built here, while the kj loop passes
        // a C string.
        for (const std::string& key : stringKeys())
            sum += table.find(key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Each kj benchmark is registered next to its std counterpart, so the pairs stand together in the
// report.
BENCHMARK(BM_KjHashInsertInt);
BENCHMARK(BM_StdMapInsertInt);
BENCHMARK(BM_KjHashFindInt);
BENCHMARK(BM_StdMapFindInt);
BENCHMARK(BM_KjHashInsertString);
BENCHMARK(BM_StdMapInsertString);
BENCHMARK(BM_KjHashFindString);
BENCHMARK(BM_StdMapFindString);

} // namespace
