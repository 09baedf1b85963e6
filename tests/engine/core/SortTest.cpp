/*
 * Runs kj::sort on generated arrays and compares the outcome with the standard library's idea of
 * sorted order. Each element carries its input position as a tag, which lets the tests check that
 * nothing was lost or duplicated. Order among equal keys is checked for a short range only; the
 * large cases accept any order there.
 */
#include "engine/core/Sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Item {
    int32_t key;
    int32_t tag; // position before sorting
};

// The seed fixes the sequence, so a failing case repeats on every run. The key range must be above
// zero, as it is the divisor.
std::vector<Item> makeItems(int32_t count, int32_t keyRange, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Item> items;
    for (int32_t i = 0; i < count; ++i)
        items.push_back({int32_t(random() % uint32_t(keyRange)), i});
    return items;
}

// Sizes on both sides of the insertion limit and of the five-element pivot, with distinct-ish
// keys, many equal keys, and presorted and reversed input (the pivot's worst shapes).
TEST(Sort, OrdersEveryShapeAndKeepsEveryElement)
{
    struct Case {
        int32_t count;
        int32_t keyRange;
        int shape; // 0 random, 1 ascending, 2 descending
    };
    // A small key range forces duplicates, and a range of 1 makes all 4096 keys equal.
    const Case cases[] = {{0, 10, 0},    {1, 10, 0},    {2, 10, 0},      {8, 3, 0},     {9, 1000, 0},
                          {9, 2, 0},     {100, 5, 0},   {512, 100000, 0}, {513, 100000, 0}, {513, 4, 0},
                          {3000, 7, 0},  {3000, 1 << 30, 0}, {1000, 1000, 1}, {1000, 1000, 2}, {4096, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, keys below " << c.keyRange << ", shape " << c.shape);
        std::vector<Item> items = makeItems(c.count, c.keyRange, uint32_t(c.count * 31 + c.keyRange));
        if (c.shape == 1)
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
        if (c.shape == 2)
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key > b.key; });
        // Presorting has moved the items, so the tags are set again to match the input that
        // kj::sort receives.
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i].tag = int32_t(i);
        std::vector<Item> sorted = items;
        kj::sort(sorted.data(), int32_t(sorted.size()), [](const Item& a, const Item& b) { return a.key < b.key; });

        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                                   [](const Item& a, const Item& b) { return a.key < b.key; }));
        // A permutation: every original element exactly once.
        std::vector<int32_t> tags;
        for (const Item& item : sorted) {
            tags.push_back(item.tag);
            // The key must still belong to its tag, which shows that elements move as a whole.
            EXPECT_EQ(item.key, items[std::size_t(item.tag)].key);
        }
        // Sorted, the tags must read 0, 1, 2 and so on; a lost or doubled element breaks the
        // sequence.
        std::sort(tags.begin(), tags.end());
        for (std::size_t i = 0; i < tags.size(); ++i)
            ASSERT_EQ(tags[i], int32_t(i));
    }
}

TEST(Sort, ShortRangesKeepTheOrderOfEqualKeys)
{
    std::vector<Item> items = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}, {2, 5}, {1, 6}, {0, 7}};
    kj::sort(items.data(), int32_t(items.size()), [](const Item& a, const Item& b) { return a.key < b.key; });
    // Key 0 stood at positions 4 and 7, key 1 at 1, 3 and 6, key 2 at 0, 2 and 5; each group keeps
    // that order.
    const int32_t expectedTags[] = {4, 7, 1, 3, 6, 0, 2, 5};
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].tag, expectedTags[i]) << i;
}

} // namespace
