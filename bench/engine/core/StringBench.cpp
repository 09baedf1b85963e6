// kj::String against std::string: copy, move and concatenation of short (20) and long (200)
// texts, with the allocations per operation counted.
#include "engine/core/String.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace {

// Times copying, moving and joining strings, each operation in a kj and a std version with the
// same loop. The benchmark argument picks the source text here: up to 20 gives the short one,
// anything above gives the 200-character one, whatever its exact value. Sources are built before
// the AllocationCounter, so setup stays out of the figure that countAllocations reports after the
// loop.
const std::string& text(int length)
{
    static const std::string shortText(20, 's'), longText(200, 'L');
    return length <= 20 ? shortText : longText;
}

// Divides everything counted since the counter was made by the iterations: 1,000 allocations over
// 1,000 passes give 1.0. Call it after the loop.
void countAllocations(benchmark::State& state, const kj::AllocationCounter& counter)
{
    state.counters["allocs/op"] = double(counter.count()) / double(state.iterations());
}

void BM_KjStringCopy(benchmark::State& state)
{
    kj::String source(text(int(state.range(0))).c_str());
    kj::AllocationCounter counter;
    for (auto _ : state) {
        // The copy dies at the end of each pass, so its destruction is timed too.
        kj::String copy(source);
        benchmark::DoNotOptimize(copy.cStr());
    }
    countAllocations(state, counter);
}

void BM_StdStringCopy(benchmark::State& state)
{
    std::string source = text(int(state.range(0)));
    kj::AllocationCounter counter;
    for (auto _ : state) {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    countAllocations(state, counter);
}

void BM_KjStringMove(benchmark::State& state)
{
    kj::String a(text(int(state.range(0))).c_str());
    kj::AllocationCounter counter;
    for (auto _ : state) {
        // One pass is two moves, there and back. Without the move back, the second pass would
        // start from a moved-from string.
        kj::String b(std::move(a));
        a = std::move(b);
        benchmark::DoNotOptimize(a.cStr());
    }
    countAllocations(state, counter);
}

void BM_StdStringMove(benchmark::State& state)
{
    std::string a = text(int(state.range(0)));
    kj::AllocationCounter counter;
    for (auto _ : state) {
        std::string b(std::move(a));
        a = std::move(b);
        benchmark::DoNotOptimize(a.data());
    }
    countAllocations(state, counter);
}

void BM_KjStringConcat(benchmark::State& state)
{
    kj::String a(text(int(state.range(0))).c_str());
    kj::String b(text(int(state.range(0))).c_str());
    kj::AllocationCounter counter;
    for (auto _ : state) {
        // Builds a new string of 40 or 400 characters and leaves both sources unchanged for the
        // next pass.
        kj::String joined = a.concat(b);
        benchmark::DoNotOptimize(joined.cStr());
    }
    countAllocations(state, counter);
}

void BM_StdStringConcat(benchmark::State& state)
{
    std::string a = text(int(state.range(0)));
    std::string b = text(int(state.range(0)));
    kj::AllocationCounter counter;
    for (auto _ : state) {
        std::string joined = a + b;
        benchmark::DoNotOptimize(joined.data());
    }
    countAllocations(state, counter);
}

BENCHMARK(BM_KjStringCopy)->Arg(20)->Arg(200);
BENCHMARK(BM_StdStringCopy)->Arg(20)->Arg(200);
BENCHMARK(BM_KjStringMove)->Arg(20)->Arg(200);
BENCHMARK(BM_StdStringMove)->Arg(20)->Arg(200);
BENCHMARK(BM_KjStringConcat)->Arg(20)->Arg(200);
BENCHMARK(BM_StdStringConcat)->Arg(20)->Arg(200);

} // namespace
