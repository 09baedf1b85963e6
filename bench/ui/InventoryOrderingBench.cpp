// Ordering a container of 10,000 cells by category and entry name (sortGridCells, the engine's
// sort), against std::sort with the same comparison; the yardstick is within 1.5x of it.
#include "ui/InventoryOrdering.h"

#include "data/PersistentEntityData.h"
#include "engine/entity/EntityTemplate.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/gui/GuiWidgets.h"
#include "engine/io/MemoryStream.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "world/WorldParams.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A shared fixture, built once, parses generated templates, makes an entity factory from them and
// fills a list of grid cells in random order. Each benchmark copies that list with the clock
// stopped and sorts the copy, so both get identical input in every iteration and the list itself
// keeps its order. The factory goes into both sorts because the comparison takes it along with the
// two cells.
constexpr int kCells = 10000;
constexpr int kTemplates = 64;

class Text : public kj::MemoryInStream {
public:
    Text(const std::string& text) : MemoryInStream(text.data(), int32_t(text.size())), m_name("bench.txt") {}
    const kj::String& getName() const override { return m_name; }

private:
    kj::String m_name;
};

struct Container {
    Container()
    {
        std::string text;
        // Item17 gets orderGlobal 2 and orderLocal 2. Five and three values make 15 pairs for 64
        // templates, so several templates share a pair.
        for (int i = 0; i < kTemplates; ++i)
            text += "Item" + std::to_string(i) + " { CategoryComponent { orderGlobal = " + std::to_string(i % 5) +
                    " orderLocal = " + std::to_string(i % 3) + " } }\n";
        Text stream(text);
        kj::EntityTemplateParser parser;
        library = parser.loadLibrary(stream);
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));

        // The fixed seed yields the same cells on each run, which keeps timings comparable.
        std::mt19937 random(5);
        for (int i = 0; i < kCells; ++i) {
            auto item = std::make_unique<PersistentEntityData>();
            item->templateName = ("Item" + std::to_string(random() % kTemplates)).c_str();
            kj::GuiIconGridItem cell;
            // The cell gets the plain pointer while the items vector keeps ownership, so this must
            // come before the move below. Growth of that vector moves the unique_ptrs, not the
            // entities.
            cell.items.append(item.get());
            cell.entry.templateNames.append(kj::String(("Entry" + std::to_string(random() % 400)).c_str()));
            unsorted.push_back(std::move(cell));
            items.push_back(std::move(item));
        }
    }
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<EntityFactory> factory;
    std::vector<std::unique_ptr<PersistentEntityData>> items;
    std::vector<kj::GuiIconGridItem> unsorted;
};

Container& container()
{
    static Container c;
    return c;
}

void BM_SortGridCells(benchmark::State& state)
{
    Container& c = container();
    for (auto _ : state) {
        state.PauseTiming();
        // Sorting is in place; without a new copy the second iteration would start from sorted
        // cells.
        std::vector<kj::GuiIconGridItem> cells = c.unsorted;
        state.ResumeTiming();
        sortGridCells(cells.data(), int32_t(cells.size()), *c.factory);
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_SortGridCells)->Unit(benchmark::kMillisecond);

void BM_StdSortSameComparison(benchmark::State& state)
{
    Container& c = container();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<kj::GuiIconGridItem> cells = c.unsorted;
        state.ResumeTiming();
        std::sort(cells.begin(), cells.end(), [&](const kj::GuiIconGridItem& a, const kj::GuiIconGridItem& b) {
            // Turns the three-way result into the strict less-than std::sort requires: equal cells
            // give 0, hence false both ways.
            return compareGridCells(*c.factory, a, b) < 0;
        });
        benchmark::DoNotOptimize(cells.data());
    }
    state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_StdSortSameComparison)->Unit(benchmark::kMillisecond);

} // namespace
