/*
 * Pins down how the chained hash table and the set grow, order equal keys, reuse slots and walk
 * their entries. Many cases compare addresses or walk orders rather than just contents, because
 * callers may hold slots and the archive writes in walk order. Table and set are driven through
 * the same edits where they must agree, and a random run is compared with a plain model made of
 * one stack per key. The hash functions are checked against fixed values and for their spread over
 * buckets.
 */
#include "engine/core/Exception.h"
#include "engine/core/Hash.h"
#include "engine/core/Set.h"
#include "engine/core/SipHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using StringTable = kj::Hash<kj::String, int>;

TEST(Hash, GrowthDoublesFromFour)
{
    kj::Hash<int, int> table;
    EXPECT_EQ(table.capacity(), 0);
    std::vector<std::pair<int, int>> expected = {{1, 4}, {4, 4}, {5, 8}, {8, 8}, {9, 16}, {256, 256}, {257, 512}};
    int inserted = 0;
    for (auto [count, capacity] : expected) {
        // The count carries over from row to row, so one table grows through all the rows. Growth
        // comes with the insert that finds the table full: the fifth entry takes it from 4 to 8,
        // the ninth from 8 to 16.
        while (inserted < count)
            table.insert(inserted++, 0);
        EXPECT_EQ(table.capacity(), capacity) << "after " << count << " inserts";
    }
}

TEST(Hash, FindInsertRemove)
{
    StringTable table;
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_FALSE(table.remove("a"));
    // insert returns the address of the stored value, so the 0 passed in is overwritten with i
    // through it.
    for (int i = 0; i < 100; ++i)
        *table.insert(kj::String::format("key%d", i), 0) = i;
    EXPECT_EQ(table.count(), 100);
    for (int i = 0; i < 100; ++i) {
        kj::String key = kj::String::format("key%d", i);
        ASSERT_NE(table.find(key), nullptr);
        EXPECT_EQ(*table.find(key.cStr()), i);
    }
    EXPECT_EQ(table.find("key100"), nullptr);
    EXPECT_TRUE(table.remove("key7"));
    EXPECT_FALSE(table.remove("key7"));
    EXPECT_EQ(table.find("key7"), nullptr);
    EXPECT_EQ(table.count(), 99);
}

TEST(Hash, InsertLastKeepsTheEarlierEqualKeysFirstAcrossGrowth)
{
    StringTable table;
    table.insertLast("dup", 1);
    table.insert("other", 0);
    table.insertLast("dup", 2);
    EXPECT_EQ(*table.insertLast("dup", 3), 3);
    // With these the table holds 104 entries, which takes it through several doublings up to 128;
    // each one relinks the chains and must leave the three equal keys in order.
    for (int i = 0; i < 100; ++i)
        table.insertLast(kj::String::format("filler%d", i), i);
    std::vector<int> dups;
    // find and remove both take the first equal entry of the chain, so emptying the key this way
    // lists its values in chain order.
    while (int* value = table.find("dup")) {
        dups.push_back(*value);
        table.remove("dup");
    }
    EXPECT_EQ(dups, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(*table.find("filler99"), 99);
}

// Entries that each head their chain stand, once the chains are reversed, as entries added
// behind their equal keys would: the same walk across growth, equal keys among many others.
TEST(Hash, ReversingTheChainsGivesTheOrderOfInsertLast)
{
    kj::Hash<int, int> headed;
    kj::Hash<int, int> behind;
    for (int i = 0; i < 300; ++i) {
        const int key = i % 3 == 0 ? 7 : i; // a third of the entries share one key
        headed.insert(key, i);
        behind.insertLast(key, i);
    }
    // insert puts an entry ahead of its equal keys, so the newest stands first until this call;
    // afterwards the oldest does, and key 7 finds the value 0 from the first step.
    headed.reverseChains();
    std::vector<std::pair<int, int>> headedWalk;
    std::vector<std::pair<int, int>> behindWalk;
    for (const auto& entry : headed)
        headedWalk.emplace_back(entry.key, entry.value);
    for (const auto& entry : behind)
        behindWalk.emplace_back(entry.key, entry.value);
    EXPECT_EQ(headedWalk, behindWalk);
    EXPECT_EQ(*headed.find(7), 0);

    // A table that never had an entry has capacity 0, so there are no buckets to reverse.
    kj::Hash<int, int> empty;
    empty.reverseChains();
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Hash, RemovedSlotIsReusedFirst)
{
    kj::Hash<int, int> table;
    for (int i = 0; i < 3; ++i)
        table.insert(i, i);
    // The address is only compared after the removal, never read. Three entries fit in capacity 4,
    // so the insert below does not move the storage.
    int* removedValue = table.find(1);
    EXPECT_TRUE(table.remove(1));
    EXPECT_EQ(table.insert(42, 7), removedValue);
}

// Freed slots are taken last freed first, then the never-used ones in order; a clear starts the
// order again from the first slot.
TEST(Hash, FreeSlotsAreTakenLastFreedFirstThenInOrder)
{
    kj::Hash<int, int, int32_t> table;
    // Room for 16 is made first because the test compares addresses: at most seven entries are
    // held at once, so no growth moves them.
    table.rehash(16);
    std::vector<int*> slot;
    for (int i = 0; i < 6; ++i)
        slot.push_back(table.insert(i, i));
    // The values sit inside larger entries, so neighbouring slots lie this many ints apart, not
    // one.
    const std::ptrdiff_t stride = slot[1] - slot[0];
    ASSERT_GT(stride, 0);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(slot[size_t(i)] - slot[0], i * stride) << "fresh slots come in order";
    // Slot 1 is freed before slot 4, so key 10 gets slot 4 and key 11 slot 1. With no freed slot
    // left, key 12 takes the first never-used one, just behind slot 5.
    table.remove(1);
    table.remove(4);
    EXPECT_EQ(table.insert(10, 0), slot[4]);
    EXPECT_EQ(table.insert(11, 0), slot[1]);
    EXPECT_EQ(table.insert(12, 0), slot[5] + stride);
    table.clear();
    EXPECT_EQ(table.insert(20, 0), slot[0]);
    EXPECT_EQ(table.insert(21, 0), slot[1]);
    EXPECT_EQ(*table.find(20), 0);
    EXPECT_EQ(table.find(4), nullptr);
}

// Of two entries with equal keys the later one is found first, before and after any growth,
// copy or removal of the later one.
TEST(Hash, LaterEqualKeyIsFoundFirstAcrossGrowth)
{
    StringTable table;
    table.insert("dup", 1);
    table.insert("dup", 2);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(*table.find("dup"), 2);
    // The check follows each single insert, so a growth that swapped the two equal keys is
    // reported at the capacity where it happened.
    for (int i = 0; i < 1000; ++i) {
        table.insert(kj::String::format("filler%d", i), i);
        ASSERT_EQ(*table.find("dup"), 2) << "after " << i << " fillers, capacity " << table.capacity();
    }
    StringTable copy(table);
    EXPECT_EQ(*copy.find("dup"), 2);
    table.rehash(4096);
    EXPECT_EQ(*table.find("dup"), 2);
    // Removal takes the entry that find would return, here the one with value 2, and uncovers the
    // older one.
    EXPECT_TRUE(table.remove("dup"));
    EXPECT_EQ(*table.find("dup"), 1);
}

TEST(Hash, MatchesAReferenceUnderRandomEdits)
{
    std::mt19937 random(12345);
    kj::Hash<int, int, int32_t> table;
    std::multimap<int, int> reference; // newest value per key kept last
    // Each key has a stack of its values: an insert pushes, a removal pops the newest, and the top
    // is what find must return.
    std::map<int, std::vector<int>> stacks;
    for (int step = 0; step < 20000; ++step) {
        // Only 500 keys over 20000 steps, with about two inserts for each removal, so equal keys
        // pile up and removals also hit keys that are absent.
        int key = int(random() % 500);
        if (random() % 3) {
            table.insert(key, step);
            stacks[key].push_back(step);
        } else {
            bool had = !stacks[key].empty();
            EXPECT_EQ(table.remove(key), had);
            if (had)
                stacks[key].pop_back();
        }
        if (step % 97 == 0) {
            int probe = int(random() % 500);
            const int* found = table.find(probe);
            if (stacks[probe].empty())
                EXPECT_EQ(found, nullptr);
            else
                ASSERT_TRUE(found && *found == stacks[probe].back()) << "key " << probe << " step " << step;
        }
    }
    int total = 0;
    // Keys that were only looked up have empty stacks here and add nothing to the sum.
    for (auto& [key, values] : stacks)
        total += int(values.size());
    EXPECT_EQ(table.count(), total);
    int visited = 0;
    for (auto& entry : table) {
        (void)entry;
        ++visited;
    }
    EXPECT_EQ(visited, total);
}

// Callers that hold slots: unique keys inserted at known slots, values rewritten and entries
// removed through them, in an order that takes chain heads and chain middles alike.
TEST(Hash, HeldSlotsRewriteAndRemoveTheirEntries)
{
    kj::Hash<int, int, int32_t> table;
    // Exactly 64 entries follow, which fill the table without a growth. A rehash in between could
    // renumber the entries and make the held slots wrong.
    table.rehash(64);
    std::map<int, int32_t> slots;
    for (int key = 0; key < 64; ++key) {
        const int32_t slot = table.insertSlot(key * 7919, key);
        ASSERT_EQ(table.findSlot(key * 7919), slot);
        slots[key * 7919] = slot;
    }
    ASSERT_EQ(table.capacity(), 64) << "no rehash: the slots hold";
    // Writing through the slot leaves key and chain alone; the later lookups by key expect these
    // negated values.
    for (auto& [key, slot] : slots)
        table.valueAt(slot) = -key;

    std::mt19937 random(7);
    std::vector<int> order;
    for (auto& [key, slot] : slots)
        order.push_back(key);
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_TRUE(table.removeSlot(order[i], slots[order[i]]));
        EXPECT_EQ(table.find(order[i]), nullptr);
        EXPECT_FALSE(table.removeSlot(order[i], slots[order[i]])) << "a freed slot is in no chain";
        // Each removal is followed by a lookup of all the entries still held, so a chain cut in
        // the wrong place shows up at once. Keys are unique, which makes the value -key identify
        // its entry.
        for (size_t j = i + 1; j < order.size(); ++j)
            ASSERT_TRUE(table.find(order[j]) && *table.find(order[j]) == -order[j]) << "key " << order[j];
    }
    EXPECT_TRUE(table.isEmpty());
    EXPECT_FALSE(table.removeSlot(0, 0));
}

TEST(Hash, IterationVisitsBucketsInOrder)
{
    kj::Hash<int, int> table;
    EXPECT_TRUE(table.begin() == table.end());
    for (int i = 0; i < 20; ++i)
        table.insert(i, i);
    uint32_t previousBucket = 0;
    int visited = 0;
    for (auto& entry : table) {
        // The capacity is a power of two, so the mask picks the bucket: 20 entries give capacity
        // 32 and mask 31. Several entries may share a bucket, hence the comparison allows equal
        // numbers.
        uint32_t bucket = kj::hashKey(entry.key) & uint32_t(table.capacity() - 1);
        EXPECT_GE(bucket, previousBucket);
        previousBucket = bucket;
        ++visited;
    }
    EXPECT_EQ(visited, 20);
}

TEST(Hash, ClearKeepsCapacityAndCopySizesToCount)
{
    kj::Hash<kj::String, kj::String> table;
    for (int i = 0; i < 9; ++i)
        table.insert(kj::String::fromInt(i), kj::String("value long enough to be copied"));
    EXPECT_EQ(table.capacity(), 16);
    // The copy is sized from the count, not from the source's capacity: 9 entries need 16, which
    // happens to match here.
    kj::Hash<kj::String, kj::String> copy(table);
    EXPECT_EQ(copy.capacity(), 16);
    EXPECT_EQ(copy.count(), 9);
    EXPECT_STREQ(copy.find("3")->cStr(), "value long enough to be copied");

    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.capacity(), 16);
    EXPECT_EQ(table.find("3"), nullptr);
    table.insert("again", kj::String("x"));
    EXPECT_STREQ(table.find("again")->cStr(), "x");

    kj::Hash<kj::String, kj::String> empty;
    kj::Hash<kj::String, kj::String> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.capacity(), 0);
}

TEST(Hash, SixteenBitTableRefusesEntry32769)
{
    kj::Hash<int, int> table;
    // This fills the table to the last entry it can hold; the next insert would have to double it
    // past 32768 and must throw before changing anything.
    for (int i = 0; i < 32768; ++i)
        table.insert(i, i);
    EXPECT_EQ(table.capacity(), 32768);
    EXPECT_THROW(table.insert(99999, 1), kj::Exception);
    // The table is intact.
    EXPECT_EQ(table.count(), 32768);
    // Steps of 1111 sample 30 keys from 0 to 32219 instead of looking up each one; the walk below
    // counts the full number.
    for (int i = 0; i < 32768; i += 1111)
        ASSERT_EQ(*table.find(i), i);
    EXPECT_EQ(table.find(99999), nullptr);
    int visited = 0;
    for (auto& entry : table) {
        (void)entry;
        ++visited;
    }
    EXPECT_EQ(visited, 32768);
}

TEST(HashFunctions, KnownValues)
{
    // Thomas Wang's mix, worked by hand for 0 and 1.
    auto wang = [](uint32_t k) {
        k = (k ^ 61u ^ (k >> 16)) * 9u;
        k ^= k >> 4;
        k *= 0x27d4eb2du;
        k ^= k >> 15;
        return k;
    };
    for (uint32_t k : {0u, 1u, 0xdeadbeefu, 0xffffffffu})
        EXPECT_EQ(kj::hashKey(int32_t(k)), wang(k));
    EXPECT_EQ(kj::hashKey(kj::String("a")), uint32_t(-740));
    // A plain character pointer must hash like the String with the same text, or a lookup by
    // literal would search the wrong bucket.
    EXPECT_EQ(kj::hashKey("a"), uint32_t(-740));
    // A pair hashes as (first << 32) + second with second sign-extended.
    EXPECT_EQ(kj::hashKey(std::pair<int32_t, int32_t>(1, -1)), kj::hashInt64((uint64_t(1) << 32) - 1));
}

TEST(HashFunctions, NamesOfOneStringHashSpreadUnderTheProcessSipKey)
{
    // The 4,096 names of 12 blocks "Aa" or "BB" share one hashString; under SipHash they fill a
    // table of 4,096 buckets like random keys (the longest chain of random keys stays near 7).
    kj::Hash<uint64_t, int, int32_t> table;
    table.rehash(4096);
    for (int i = 0; i < 4096; ++i) {
        std::string name;
        // Bit number block of i picks the block, so the 4096 values of i give 4096 different
        // names, all 24 characters long.
        for (int block = 0; block < 12; ++block)
            name += (i >> block) & 1 ? "BB" : "Aa";
        ASSERT_EQ(kj::hashString(name.c_str()), kj::hashString("AaAaAaAaAaAaAaAaAaAaAaAa"));
        table.insert(kj::sipHash24(name.data(), int64_t(name.size()), kj::processSipKey()), i);
    }
    std::map<uint32_t, int> chains;
    // The bucket is recomputed from the key with mask 4095, which fits only while the capacity
    // stays at the 4096 set above.
    for (const auto& entry : table)
        ++chains[kj::hashKey(entry.key) & 4095u];
    int longest = 0;
    for (const auto& chain : chains)
        longest = std::max(longest, chain.second);
    // The bound leaves room above the usual 7 because the key belongs to the process. If the names
    // still collided, one chain would hold all 4096.
    EXPECT_LT(longest, 16);
}

TEST(Set, InsertContainsRemove)
{
    kj::Set<kj::String> flags;
    EXPECT_FALSE(flags.contains("x"));
    EXPECT_FALSE(flags.remove("x"));
    for (int i = 0; i < 50; ++i)
        flags.insert(kj::String::format("flag%d", i));
    EXPECT_EQ(flags.count(), 50);
    EXPECT_TRUE(flags.contains("flag49"));
    EXPECT_TRUE(flags.remove("flag10"));
    EXPECT_FALSE(flags.contains("flag10"));
    kj::Set<kj::String> copy(flags);
    EXPECT_EQ(copy.count(), 49);
    // The 49 keys left after the removal round up to 64.
    EXPECT_EQ(copy.capacity(), 64);
    std::set<std::string> seen;
    for (const kj::String& flag : copy)
        seen.insert(flag.cStr());
    EXPECT_EQ(seen.size(), 49u);
    EXPECT_EQ(seen.count("flag10"), 0u);
    copy.clear();
    EXPECT_EQ(copy.count(), 0);
    EXPECT_TRUE(copy.begin() == copy.end());
}

TEST(Set, GrowthAndIntegerKeys)
{
    kj::Set<int> ids;
    ids.insert(1);
    EXPECT_EQ(ids.capacity(), 4);
    for (int i = 2; i <= 5; ++i)
        ids.insert(i);
    EXPECT_EQ(ids.capacity(), 8);
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(ids.contains(i));
    EXPECT_FALSE(ids.contains(6));
}

// A set made with room ahead keeps its keys through the rehash and grows no sooner than it must.
TEST(Set, RehashMakesRoomAndKeepsTheKeys)
{
    kj::Set<int> ids;
    ids.rehash(4);
    EXPECT_EQ(ids.capacity(), 4);
    EXPECT_EQ(ids.count(), 0);
    for (int i = 0; i < 4; ++i)
        ids.insert(i * 7);
    EXPECT_EQ(ids.capacity(), 4) << "four keys fit without growing";
    ids.rehash(3);
    EXPECT_EQ(ids.capacity(), 4) << "never below the count";
    ids.rehash(16);
    EXPECT_EQ(ids.capacity(), 16);
    EXPECT_EQ(ids.count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ids.contains(i * 7));
}

// A copy holds the smallest power of two not below the count; its next growth doubles, at least
// to 4, for sets and tables alike.
TEST(Set, CopyGrowsLikeAHash)
{
    // Each row gives the entry count, the capacity of a fresh copy, and its capacity after one
    // more insert. One entry copies to capacity 1, and doubling would give 2, so the minimum of 4
    // applies; three copy to 4 and still have room; four copy to a full 4 and grow to 8.
    struct Case {
        int count;
        int copyCapacity;
        int capacityAfterInsert;
    };
    for (Case c : {Case{1, 1, 4}, Case{2, 2, 4}, Case{3, 4, 4}, Case{4, 4, 8}, Case{5, 8, 8}, Case{9, 16, 16}}) {
        kj::Set<int> ids;
        kj::Hash<int, int> table;
        for (int i = 0; i < c.count; ++i) {
            ids.insert(i);
            table.insert(i, i);
        }
        kj::Set<int> idsCopy(ids);
        kj::Hash<int, int> tableCopy(table);
        EXPECT_EQ(idsCopy.capacity(), c.copyCapacity) << c.count << " keys";
        EXPECT_EQ(tableCopy.capacity(), c.copyCapacity) << c.count << " keys";
        // Key 100 is in no row's range of keys, so it is a new entry.
        idsCopy.insert(100);
        tableCopy.insert(100, 100);
        EXPECT_EQ(idsCopy.capacity(), c.capacityAfterInsert) << c.count << " keys";
        EXPECT_EQ(tableCopy.capacity(), c.capacityAfterInsert) << c.count << " keys";
        for (int i = 0; i < c.count; ++i)
            EXPECT_TRUE(idsCopy.contains(i));
        EXPECT_TRUE(idsCopy.contains(100));
        EXPECT_EQ(idsCopy.count(), c.count + 1);
    }
}

// The binary archive writes both in walk order: a set walks its keys as a table with the same
// edits walks its entries, through growth, removal, slot reuse, copy and clear.
TEST(Set, WalksInTheOrderOfAHashWithTheSameEdits)
{
    kj::Set<kj::String> set;
    kj::Hash<kj::String, int> table;
    // Order and capacity are both compared, since the capacity decides which bucket a key falls
    // in; the last argument names the stage in a failure message.
    auto expectSameWalk = [](const kj::Set<kj::String>& s, const kj::Hash<kj::String, int>& t, const char* when) {
        std::vector<std::string> fromSet;
        std::vector<std::string> fromTable;
        for (const kj::String& key : s)
            fromSet.push_back(key.cStr());
        for (const auto& entry : t)
            fromTable.push_back(entry.key.cStr());
        EXPECT_EQ(fromSet, fromTable) << when;
        EXPECT_EQ(s.capacity(), t.capacity()) << when;
    };
    // With 40 steps over 29 names, k0 to k10 go in twice. The set must keep both copies, or its
    // walk would be shorter than the table's.
    for (int i = 0; i < 40; ++i) {
        kj::String key = kj::String::format("k%d", i % 29); // some keys twice
        set.insert(key);
        table.insert(key, i);
    }
    expectSameWalk(set, table, "after inserts");
    // k3 was inserted twice, so its second removal must find the older copy in both containers.
    for (const char* key : {"k3", "k17", "k3", "k28"}) {
        EXPECT_EQ(set.remove(key), table.remove(key)) << key;
    }
    // Four slots are free by now, so these three keys land in reused slots.
    for (const char* key : {"new1", "new2", "new3"}) {
        set.insert(key);
        table.insert(key, 0);
    }
    expectSameWalk(set, table, "after removes and reuse");
    kj::Set<kj::String> setCopy(set);
    kj::Hash<kj::String, int> tableCopy(table);
    expectSameWalk(setCopy, tableCopy, "after copy");
    setCopy.clear();
    tableCopy.clear();
    for (const char* key : {"a", "b", "c"}) {
        setCopy.insert(key);
        tableCopy.insert(key, 0);
    }
    expectSameWalk(setCopy, tableCopy, "after clear");
}

} // namespace
