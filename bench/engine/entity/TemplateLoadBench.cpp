// Loading one entity template file of 32,768 templates whose names all share one kj::String hash,
// against a file of the same count and name length with distinct names, in the same run.
//
// Under h * 31 + c the blocks "Aa" and "BB" hash alike, so the 2^15 names made of 15 such blocks
// all collide; the distinct names are "Template" and a 22-digit number. Each template holds one
// component. The "WithBase" pair names the first template of the file as the base of every other
// one, so each load also resolves 32,767 bases by name (the first name heads no chain: it was
// filed first, so a chain walk from the newest entry reaches it last).
//
// The heap keeps its freed memory, as it does in a running game, so that no run measures the
// kernel handing pages back and forth.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTemplates = 32768;

std::vector<std::string> collidingNames()
{
    std::vector<std::string> names;
    names.reserve(kTemplates);
    for (int i = 0; i < kTemplates; ++i) {
        std::string name;
        for (int block = 0; block < 15; ++block)
            name += (i >> block) & 1 ? "BB" : "Aa";
        names.push_back(name);
    }
    return names;
}

std::vector<std::string> distinctNames()
{
    std::vector<std::string> names;
    names.reserve(kTemplates);
    char name[32];
    for (int i = 0; i < kTemplates; ++i) {
        std::snprintf(name, sizeof(name), "Template%022d", i);
        names.emplace_back(name);
    }
    return names;
}

std::string templateFile(const std::vector<std::string>& names, bool withBase)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += names[i];
        if (withBase && i > 0)
            text += " : " + names[0];
        text += " { TransformComponent {} }\n";
    }
    return text;
}

void loadTemplates(benchmark::State& state, const std::string& text)
{
    static const bool steadyHeap = (mallopt(M_TRIM_THRESHOLD, 512 << 20), mallopt(M_MMAP_THRESHOLD, 64 << 20), true);
    (void)steadyHeap;
    kj::EntityTemplateParser parser;
    for (auto _ : state) {
        kj::MemoryInStream stream(text.data(), int32_t(text.size()));
        kj::AutoPtr<kj::EntityTemplateLibrary> library = parser.loadLibrary(stream);
        if (library->count() != kTemplates)
            state.SkipWithError("templates missing from the library");
        benchmark::DoNotOptimize(library.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["templates"] = kTemplates;
}

void BM_LoadCollidingNames(benchmark::State& state)
{
    static const std::string text = templateFile(collidingNames(), false);
    loadTemplates(state, text);
}
BENCHMARK(BM_LoadCollidingNames)->Unit(benchmark::kMillisecond);

void BM_LoadDistinctNames(benchmark::State& state)
{
    static const std::string text = templateFile(distinctNames(), false);
    loadTemplates(state, text);
}
BENCHMARK(BM_LoadDistinctNames)->Unit(benchmark::kMillisecond);

void BM_LoadCollidingNamesWithBase(benchmark::State& state)
{
    static const std::string text = templateFile(collidingNames(), true);
    loadTemplates(state, text);
}
BENCHMARK(BM_LoadCollidingNamesWithBase)->Unit(benchmark::kMillisecond);

void BM_LoadDistinctNamesWithBase(benchmark::State& state)
{
    static const std::string text = templateFile(distinctNames(), true);
    loadTemplates(state, text);
}
BENCHMARK(BM_LoadDistinctNamesWithBase)->Unit(benchmark::kMillisecond);

} // namespace
