// A hash of 32,768 int keys that all share one chain, written to and read from the binary archive
// in the same run: the read keeps the stored chain order in time linear in the count, as the write
// does. The same count of keys spread over the buckets is read for comparison.
#include "engine/core/Hash.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/ReflectionContainers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int32_t kKeys = 32768;
using Table = kj::Hash<int32_t, int32_t>;

// The inverse of y = x ^ (x >> shift).
uint32_t undoXorShift(uint32_t y, int shift)
{
    uint32_t x = y;
    for (int done = shift; done < 32; done += shift)
        x = y ^ (x >> shift);
    return x;
}

// The inverse of multiplying by an odd number, modulo 2^32.
uint32_t inverseOf(uint32_t odd)
{
    uint32_t x = odd;
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

// The key whose kj::hashInt32 is hash (the mix is a bijection).
int32_t keyOfHash(uint32_t hash)
{
    uint32_t k = undoXorShift(hash, 15);
    k *= inverseOf(0x27d4eb2du);
    k = undoXorShift(k, 4);
    k *= inverseOf(9u);
    return int32_t(undoXorShift(k ^ 61u, 16));
}

// kKeys keys whose hashes agree in their low 15 bits: one chain at every capacity up to 32,768;
// or, spread, keys whose hashes are 0, 1, 2, ...
const Table& tableOf(bool colliding)
{
    static const auto make = [](bool collide) {
        Table table;
        for (int32_t i = 0; i < kKeys; ++i) {
            const uint32_t hash = collide ? (uint32_t(i) << 15) | 0x1234u : uint32_t(i);
            const int32_t key = keyOfHash(hash);
            if (kj::hashKey(key) != hash) {
                std::fprintf(stderr, "no key for hash 0x%08x\n", hash);
                std::abort();
            }
            table.insert(key, i);
        }
        return table;
    };
    static const Table collidingTable = make(true);
    static const Table spreadTable = make(false);
    return colliding ? collidingTable : spreadTable;
}

const kj::Array<uint8_t>& bytesOf(bool colliding)
{
    static const auto write = [](const Table& table) {
        kj::MemoryOutStream out;
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(table);
        out.flush();
        return kj::Array<uint8_t>(out.getArray());
    };
    static const kj::Array<uint8_t> collidingBytes = write(tableOf(true));
    static const kj::Array<uint8_t> spreadBytes = write(tableOf(false));
    return colliding ? collidingBytes : spreadBytes;
}

void BM_WriteCollidingKeys(benchmark::State& state)
{
    const Table& table = tableOf(true);
    for (auto _ : state) {
        kj::MemoryOutStream out;
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(table);
        out.flush();
        benchmark::DoNotOptimize(out.getArray().data());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_WriteCollidingKeys)->Unit(benchmark::kMillisecond);

void read(benchmark::State& state, bool colliding)
{
    const kj::Array<uint8_t>& bytes = bytesOf(colliding);
    for (auto _ : state) {
        Table table;
        kj::MemoryInStream in(bytes.data(), bytes.count());
        kj::BinaryInArchiver reader(in);
        reader.readValue(table);
        benchmark::DoNotOptimize(table.find(0));
        if (table.count() != kKeys)
            state.SkipWithError("the table read holds another count");
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_ReadCollidingKeys(benchmark::State& state) { read(state, true); }
BENCHMARK(BM_ReadCollidingKeys)->Unit(benchmark::kMillisecond);

void BM_ReadSpreadKeys(benchmark::State& state) { read(state, false); }
BENCHMARK(BM_ReadSpreadKeys)->Unit(benchmark::kMillisecond);

} // namespace
