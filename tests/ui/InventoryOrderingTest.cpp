// The order of a container's cells: category keys, then the entry's first template name.
#include "ui/InventoryOrdering.h"

#include "engine/math/Random.h"

#include "ui/InventoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class Ordering : public ::testing::Test, public kjtest::InventoryFixture {
protected:
    // Null leaves out the item or the entry's name, which lets a test build a cell with neither.
    kj::GuiIconGridItem cell(const char* templateName, const char* entryName)
    {
        kj::GuiIconGridItem made;
        if (templateName)
            made.items.append(item(templateName));
        if (entryName)
            made.entry.templateNames.append(kj::String(entryName));
        return made;
    }
    // Puts template and entry name in one string, with "-" for a cell without items, as in
    // "Stone/Sto" or "-/". Both tests compare cells through it.
    static std::string keyOf(const kj::GuiIconGridItem& c)
    {
        return std::string(c.items.isEmpty() ? "-" : c.items[0]->templateName.cStr()) + "/" +
               (c.entry.templateNames.isEmpty() ? "" : c.entry.templateNames[0].cStr());
    }
};

TEST_F(Ordering, CategoriesThenTheEntrysFirstName)
{
    // Arrow -1; no items, Stone and Spear (no category) 0; Apple 2; Ale 2/1.
    kj::Array<kj::GuiIconGridItem> cells;
    cells.append(cell("Ale", "Ale"));
    cells.append(cell("Apple", "Apple"));
    cells.append(cell("Spear", "Spear"));
    cells.append(cell(nullptr, nullptr));
    cells.append(cell("Stone", "Sto"));
    cells.append(cell("Stone", "Stone"));
    cells.append(cell("Arrow", "Arrow"));
    sortGridCells(cells.data(), cells.count(), *factory);
    std::vector<std::string> order;
    for (const kj::GuiIconGridItem& c : cells)
        order.push_back(keyOf(c));
    // Within category 0 the entry names decide: none before "Spear" before "Sto" before "Stone",
    // so a prefix comes first. Apple and Ale share orderGlobal 2, and Ale's orderLocal 1 puts it
    // last, against the alphabet.
    EXPECT_EQ(order, (std::vector<std::string>{"Arrow/Arrow", "-/", "Spear/Spear", "Stone/Sto", "Stone/Stone",
                                               "Apple/Apple", "Ale/Ale"}));
    EXPECT_EQ(compareGridCells(*factory, cells[3], cells[3]), 0);
    // Counts 0 and 1 leave nothing to compare, and the sort must simply return.
    sortGridCells(cells.data(), 0, *factory);
    sortGridCells(cells.data(), 1, *factory);
}

// The fixed seed makes each run build the same tables. Six templates and six names give 36
// combinations, so from 100 cells on duplicates are certain and the sort has to cope with ties.
TEST_F(Ordering, RandomTablesOfEverySizeComeOutOrdered)
{
    const char* templates[] = {"Ale", "Apple", "Arrow", "Stone", "Spear", "Helmet"};
    const char* names[] = {"", "A", "Ab", "B", "Stone", "Z"};
    kj::Random random;
    random.seed(11);
    for (int32_t count : {3, 8, 9, 100, 512, 513, 2000}) {
        SCOPED_TRACE(count);
        kj::Array<kj::GuiIconGridItem> cells;
        for (int32_t i = 0; i < count; ++i)
            cells.append(cell(templates[random.nextU32() % 6], names[random.nextU32() % 6]));
        // Equal cells may come in any order: the result must be ordered and hold the same cells.
        std::vector<std::string> before;
        for (const kj::GuiIconGridItem& c : cells)
            before.push_back(keyOf(c));
        sortGridCells(cells.data(), cells.count(), *factory);
        std::vector<std::string> after;
        for (int32_t i = 0; i < cells.count(); ++i) {
            after.push_back(keyOf(cells[i]));
            if (i > 0) {
                ASSERT_LE(compareGridCells(*factory, cells[i - 1], cells[i]), 0) << i;
            }
        }
        // Sorting both key lists takes order out of the comparison, so a lost or doubled cell
        // shows up as a difference.
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before);
    }
}

} // namespace
