// A 4096 x 4096 Grid16 (a biome-like map: patches of a few ids with ragged edges) saved to and
// loaded from its file form in memory, against zlib's compress2 and uncompress of the same cell
// bytes in the same run. Each side makes its output block afresh every time, as a save and a
// load do. Counters: MB/s of cell bytes.
#include "worldgen/Grid.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

namespace {

constexpr int32_t kSize = 4096;
constexpr uint64_t kCellBytes = uint64_t(kSize) * kSize * 2;

const Grid16& sourceGrid()
{
    static const Grid16 grid = [] {
        Grid16 g(kSize, kSize);
        std::mt19937 random(3);
        std::uniform_int_distribution<int> jitter(0, 15);
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
                g.at(x, y) = uint16_t(0x1200 + (((x + jitter(random)) / 97 + (y + jitter(random)) / 61) % 9) * 0x0101);
        return g;
    }();
    return grid;
}

const kj::Array<uint8_t>& gridFile()
{
    static const kj::Array<uint8_t> file = sourceGrid().encodeFile();
    return file;
}

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCellBytes));
}

void BM_Grid16Save(benchmark::State& state)
{
    const Grid16& grid = sourceGrid();
    for (auto _ : state) {
        kj::Array<uint8_t> file = grid.encodeFile();
        benchmark::DoNotOptimize(file.data());
    }
    setBytes(state);
}
BENCHMARK(BM_Grid16Save)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibCompress2(benchmark::State& state)
{
    const Grid16& grid = sourceGrid();
    for (auto _ : state) {
        uLongf length = compressBound(uLong(kCellBytes));
        std::unique_ptr<Bytef[]> out(new Bytef[length]);
        if (compress2(out.get(), &length, reinterpret_cast<const Bytef*>(grid.cells()), uLong(kCellBytes),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            std::abort();
        benchmark::DoNotOptimize(out.get());
    }
    setBytes(state);
}
BENCHMARK(BM_ZlibCompress2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Grid16Load(benchmark::State& state)
{
    const kj::Array<uint8_t>& file = gridFile();
    for (auto _ : state) {
        Grid16 grid;
        grid.readFile(file.data(), file.count(), "bench");
        benchmark::DoNotOptimize(grid.cells());
    }
    setBytes(state);
}
BENCHMARK(BM_Grid16Load)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibUncompress(benchmark::State& state)
{
    const kj::Array<uint8_t>& file = gridFile();
    for (auto _ : state) {
        std::unique_ptr<Bytef[]> out(new Bytef[kCellBytes]);
        uLongf length = uLongf(kCellBytes);
        if (uncompress(out.get(), &length, file.data() + 12, uLong(file.count() - 12)) != Z_OK || length != kCellBytes)
            std::abort();
        benchmark::DoNotOptimize(out.get());
    }
    setBytes(state);
}
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
