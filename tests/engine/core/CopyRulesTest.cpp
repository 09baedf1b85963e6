// What copy construction and copy assignment of the engine containers do: storage, capacity,
// order, sharing and the presence of optional values.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kj::String;

// n must not be negative, since the cast to size_t would turn -1 into a huge length. Callers that
// use -1 for an absent text test for it first.
std::string repeat(char c, int n)
{
    return std::string(std::size_t(n), c);
}

// Tells where the text lives by checking whether its pointer falls within the bytes of the String
// object itself. A text in a block of its own lies outside that range.
bool isInline(const String& s)
{
    const char* self = reinterpret_cast<const char*>(&s);
    return s.cStr() >= self && s.cStr() < self + sizeof(String);
}

// A record with a virtual destructor that counts how it is made.
struct Counted {
    static int live;
    static int copies;
    static int assignments;
    String name;
    Counted(const char* n = "") : name(n) { ++live; }
    // Declaring a copy constructor suppresses the implicit move constructor, so a Counted that is
    // moved, for instance out of a temporary, also raises copies. Tests therefore zero copies
    // after their setup, just before the step they measure.
    Counted(const Counted& other) : name(other.name)
    {
        ++live;
        ++copies;
    }
    Counted& operator=(const Counted& other)
    {
        name = other.name;
        ++assignments;
        return *this;
    }
    virtual ~Counted() { --live; }
    // This zeroes live as well, so call it while no Counted exists; otherwise later destructions
    // would drive the count below zero.
    static void resetCounts() { live = copies = assignments = 0; }
};
int Counted::live = 0;
int Counted::copies = 0;
int Counted::assignments = 0;

TEST(StringCopy, AssignmentAlwaysTakesAFreshBlockForALongText)
{
    // Allocation counts are the point of this test, so it is skipped whole without them. Other
    // tests drop just the counting checks and keep the rest.
    if (!kj::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    // The limit for inline text is 123 characters, so 123 needs no block and 124 needs one. An old
    // block is not reused even when it is large enough: 150 <- 150 and 200 <- 150 both allocate.
    // 150 <- 100 allocates nothing, because the text moves back inline.
    struct Case {
        int targetLength;
        int sourceLength;
        uint64_t allocations;
    } cases[] = {
        {0, 123, 0}, {0, 124, 1}, {150, 200, 1}, {150, 150, 1}, {200, 150, 1}, {150, 100, 0}, {150, 0, 0},
    };
    for (const Case& c : cases) {
        String target(repeat('t', c.targetLength).c_str());
        const String source(repeat('s', c.sourceLength).c_str());
        // Created after both strings, so their own blocks are not part of the count.
        kj::AllocationCounter counter;
        target = source;
        EXPECT_EQ(counter.count(), c.allocations) << c.targetLength << " <- " << c.sourceLength;
        if (c.allocations) {
            // Under the thread sanitizer the hooks see the aligned block's own malloc, which is larger.
#if !defined(__SANITIZE_THREAD__)
            EXPECT_EQ(kj::allocationStats().lastSize, std::size_t(c.sourceLength) + 1) << c.sourceLength;
#endif
            // The source is still alive and holds its block, so equal pointers would mean the two
            // strings share one text.
            EXPECT_NE(target.cStr(), source.cStr());
        }
        EXPECT_EQ(isInline(target), c.sourceLength <= 123) << c.sourceLength;
        EXPECT_EQ(target.length(), c.sourceLength);
        EXPECT_EQ(std::string(target.cStr()), repeat('s', c.sourceLength));
    }
}

// A copy keeps the stored length with every character; an assignment stops at the first NUL.
TEST(StringCopy, EmbeddedNulIsKeptByACopyAndCutByAnAssignment)
{
    // The length after assignment is the position of the NUL, or the stored length without one. It
    // also decides where the text lives: 200 characters cut at 130 still need a block, while 200
    // cut at 5 become inline.
    struct Case {
        int storedLength;
        int nulAt; // -1: none
        int assignedLength;
    } cases[] = {{10, 3, 3},   {10, 0, 0},   {10, -1, 10}, {200, 130, 130}, {200, 5, 5}, {16, 15, 15},
                 {40, 31, 31}, {64, 32, 32}, {100, 63, 63}, {123, 64, 64},  {123, -1, 123}};
    for (const Case& c : cases) {
        std::string bytes = repeat('x', c.storedLength);
        if (c.nulAt >= 0)
            bytes[std::size_t(c.nulAt)] = '\0';
        // The constructor taking a length keeps the NUL as an ordinary character; the one taking
        // just a pointer, used for the targets below, has no length to go by.
        const String source(bytes.data(), c.storedLength);
        ASSERT_EQ(source.length(), c.storedLength);

        String copy(source);
        EXPECT_EQ(copy.length(), c.storedLength) << c.storedLength << "/" << c.nulAt;
        // The extra byte compares the terminator that follows the last stored character.
        EXPECT_EQ(std::memcmp(copy.cStr(), bytes.data(), bytes.size() + 1), 0);

        String assigned(repeat('o', 150).c_str());
        assigned = source;
        EXPECT_EQ(assigned.length(), c.assignedLength) << c.storedLength << "/" << c.nulAt;
        EXPECT_EQ(isInline(assigned), c.assignedLength <= 123);
        EXPECT_EQ(std::string(assigned.cStr()), repeat('x', c.assignedLength));

        // Into an inline text, one that held more characters past the new terminator.
        String shortTarget(repeat('o', 120).c_str());
        shortTarget = source;
        EXPECT_EQ(shortTarget.length(), c.assignedLength) << c.storedLength << "/" << c.nulAt;
        // std::string reads up to the first NUL, so a missing terminator would show up as leftover
        // 'o' characters after the copied text.
        EXPECT_EQ(std::string(shortTarget.cStr()), repeat('x', c.assignedLength));
    }
}

TEST(ArrayCopy, AssignmentReplacesTheStorageWithExactlyTheSourceCount)
{
    // The target capacities are 0 or at least 4, so a first reserve gives exactly that number and
    // the ASSERT below holds. The cases cover a target with room to spare, one with storage but no
    // elements, an empty source, an empty target and a target that is too small.
    struct Case {
        int targetCapacity;
        int targetCount;
        int sourceCount;
    } cases[] = {{16, 16, 3}, {16, 0, 3}, {10, 10, 3}, {16, 5, 0}, {0, 0, 4}, {4, 4, 9}};
    for (const Case& c : cases) {
        Counted::resetCounts();
        {
            kj::Array<Counted> source;
            for (int i = 0; i < c.sourceCount; ++i)
                source.emplace(String::format("source %d", i).cStr());
            kj::Array<Counted> target;
            target.reserve(c.targetCapacity);
            for (int i = 0; i < c.targetCount; ++i)
                target.emplace("old");
            ASSERT_EQ(target.capacity(), c.targetCapacity);
            const Counted* oldData = target.data();
            // Filling the arrays may have copied elements while they grew. live is left as it is,
            // because the elements counted there still exist.
            Counted::copies = Counted::assignments = 0;

            target = source;
            EXPECT_EQ(target.count(), c.sourceCount) << c.targetCapacity << " <- " << c.sourceCount;
            EXPECT_EQ(target.capacity(), c.sourceCount) << c.targetCapacity << " <- " << c.sourceCount;
            if (c.sourceCount == 0) {
                EXPECT_EQ(target.data(), nullptr) << "an empty source leaves no storage";
            } else if (oldData) {
                // The new block is obtained while the old one is still held, so the two addresses
                // cannot coincide. A target that had no storage has no old address to compare.
                EXPECT_NE(target.data(), oldData);
            }
            EXPECT_EQ(Counted::copies, c.sourceCount) << "elements are copy-constructed";
            EXPECT_EQ(Counted::assignments, 0);
            // What remains is the source's elements and as many in the target. For 16 <- 3 the
            // count goes from 19 to 6.
            EXPECT_EQ(Counted::live, 2 * c.sourceCount) << "the old elements are destroyed";
            for (int i = 0; i < c.sourceCount; ++i)
                EXPECT_EQ(target[i].name, source[i].name);
        }
        EXPECT_EQ(Counted::live, 0);
    }
}

TEST(ArrayCopy, SelfAssignmentChangesNothing)
{
    Counted::resetCounts();
    kj::Array<Counted> a;
    // Spare room makes a needless copy visible: an array rebuilt from its 3 elements would end
    // with capacity 3 instead of 8.
    a.reserve(8);
    for (const char* name : {"a", "b", "c"})
        a.emplace(name);
    const Counted* data = a.data();
    Counted::copies = 0;
    a = a;
    EXPECT_EQ(a.data(), data);
    EXPECT_EQ(a.count(), 3);
    EXPECT_EQ(a.capacity(), 8);
    EXPECT_EQ(Counted::copies, 0);
    EXPECT_EQ(a[2].name, "c");
}

// The copy is built before the old elements go: an array assigned from an array held inside one
// of its own elements, or a copy that throws part way, leaves no element read after it was freed
// and, on a throw, the destination as it was.
struct Node {
    String name;
    // Held through a pointer because Node is still incomplete here and a node contains further
    // nodes.
    kj::AutoPtr<kj::Array<Node>> children;
    static inline int failAfter = -1; // copies left before one throws; -1: never
    Node(const char* n = "") : name(n) {}
    // Copies the whole subtree by recursion. The members are initialized before the body runs, so
    // nested nodes use up the failAfter budget before their parent does. If the body throws, the
    // language destroys the members already built, which frees the copied children.
    Node(const Node& other)
        : name(other.name), children(other.children ? new kj::Array<Node>(*other.children) : nullptr)
    {
        if (failAfter == 0)
            throw std::runtime_error("copy failed");
        if (failAfter > 0)
            --failAfter;
    }
    Node& operator=(const Node& other)
    {
        name = other.name;
        // The new array is complete before reset is entered, so a throw while copying the children
        // leaves the old ones in place.
        children.reset(other.children ? new kj::Array<Node>(*other.children) : nullptr);
        return *this;
    }
};

TEST(ArrayCopy, TheCopyIsBuiltBeforeTheOldElementsAreDestroyed)
{
    kj::Array<Node> tree;
    // This reference is valid until the array grows, so the children are filled in through it
    // before the next element is added.
    Node& root = tree.emplace("root");
    root.children.reset(new kj::Array<Node>);
    root.children->emplace("leaf with a name too long to be held inline by a string");
    tree.emplace("second");
    // The source array is owned by tree[0]. Destroying the old elements first would free the
    // source before it was read.
    tree = *tree[0].children; // the source lives in an element being replaced
    ASSERT_EQ(tree.count(), 1);
    EXPECT_EQ(tree[0].name, "leaf with a name too long to be held inline by a string");

    kj::Array<Node> target;
    target.emplace("kept");
    kj::Array<Node> source;
    for (const char* name : {"a", "b", "c"})
        source.emplace(name);
    const Node* data = target.data();
    // Two copies succeed and the third throws, so "a" and "b" are built and have to be destroyed
    // again when "c" fails.
    Node::failAfter = 2;
    EXPECT_THROW(target = source, std::runtime_error);
    // The budget is static and would otherwise make later copies of Node throw, so it is switched
    // off before the checks.
    Node::failAfter = -1;
    ASSERT_EQ(target.count(), 1) << "a failed assignment leaves the destination as it was";
    EXPECT_EQ(target.data(), data);
    EXPECT_EQ(target[0].name, "kept");
}

// Lets one test body serve both table kinds. The requires expression picks the insert that takes
// key and value where it compiles, storing the key as its own value, and the one that takes a key
// otherwise.
template <class Table>
void insertKey(Table& table, int key)
{
    if constexpr (requires { table.insert(key, key); })
        table.insert(key, key);
    else
        table.insert(key);
}

// Serves sets, whose walk yields the key itself. For an int this plain function is preferred over
// the template below, which reads the key from a hash entry.
int keyOf(int key)
{
    return key;
}
template <class Entry>
int keyOf(const Entry& entry)
{
    return entry.key;
}

// Returns the keys in iteration order, unsorted, because the chain tests depend on that order.
template <class Table>
std::vector<int> walk(const Table& table)
{
    std::vector<int> keys;
    for (const auto& item : table)
        keys.push_back(keyOf(item));
    return keys;
}

// Assignment keeps the destination's capacity unless the source's count needs more, then the
// smallest power of two not below that count; it reserves once and never rehashes while copying.
template <class Table>
void expectAssignedCapacities(int arraysPerTable, const char* name)
{
    // A target is filled completely, so its entry count has to be 0 or a power of two for the
    // capacity ASSERT to hold. A source of 40 in a table of 16 gives 64, since 32 would be too
    // small, while 32 <- 1 stays at 32.
    struct Case {
        int targetEntries; // a full table: capacity = entries (or 0)
        int sourceEntries;
        int capacity;
        bool grows;
    } cases[] = {
        {0, 5, 8, true},    {0, 1, 1, true},     {0, 3, 4, true},     {0, 4, 4, true},   {0, 0, 0, false},
        {16, 0, 16, false}, {32, 1, 32, false},  {32, 32, 32, false}, {4, 5, 8, true},   {4, 4, 4, false},
        {8, 9, 16, true},   {16, 40, 64, true},
    };
    for (const Case& c : cases) {
        Table source;
        for (int i = 0; i < c.sourceEntries; ++i)
            insertKey(source, i);
        Table target;
        // Target keys start at 1000, clear of the source's keys from 0 up, so an old entry that
        // survived would show in the sorted list.
        for (int i = 0; i < c.targetEntries; ++i)
            insertKey(target, 1000 + i);
        ASSERT_EQ(target.capacity(), c.targetEntries);

        kj::AllocationCounter counter;
        target = source;
        // Read at once, before the vectors built for the checks allocate memory of their own.
        const uint64_t allocations = counter.count();
        EXPECT_EQ(target.capacity(), c.capacity) << name << " " << c.targetEntries << " <- " << c.sourceEntries;
        EXPECT_EQ(target.count(), c.sourceEntries) << name;
        if (kj::allocationCountingAvailable()) {
            // A growing assignment costs one allocation for each array a table keeps, so a second
            // reservation or a rehash on the way would exceed this number.
            EXPECT_EQ(allocations, c.grows ? uint64_t(arraysPerTable) : 0u)
                << name << " " << c.targetEntries << " <- " << c.sourceEntries;
        }
        // The order of a walk depends on the buckets, so the keys are sorted to compare contents
        // alone.
        std::vector<int> keys = walk(target);
        std::sort(keys.begin(), keys.end());
        std::vector<int> expected;
        for (int i = 0; i < c.sourceEntries; ++i)
            expected.push_back(i);
        EXPECT_EQ(keys, expected) << name << ": the old entries are gone";
    }
}

TEST(HashCopy, AssignmentCapacityNeverShrinks)
{
    // The number passed is how many arrays a table allocates when it reserves: three for either
    // hash, two for a set.
    expectAssignedCapacities<kj::Hash<int, int>>(3, "hash");
    expectAssignedCapacities<kj::Hash<int, int, int32_t>>(3, "32-bit hash");
    expectAssignedCapacities<kj::Set<int>>(2, "set");
}

// Entries are reinserted in the source's walk order, each heading its chain: with equal
// capacities the keys of one bucket come out reversed, and of two equal keys the earlier is found
// first. Copy construction keeps every chain as it was.
template <class Table>
void expectAssignmentReversesEachBucket(const char* name)
{
    std::vector<int> keys; // three keys of bucket 1 at capacity 4, then one of bucket 2
    // Capacities are powers of two, so the bucket is the hash masked with capacity - 1, which is 3
    // here. Keys are searched for rather than written down, so the test does not depend on
    // particular hash values.
    for (int k = 0; keys.size() < 3; ++k)
        if ((kj::hashKey(k) & 3u) == 1u)
            keys.push_back(k);
    for (int k = 0; keys.size() < 4; ++k)
        if ((kj::hashKey(k) & 3u) == 2u)
            keys.push_back(k);
    Table source;
    for (int k : keys)
        insertKey(source, k);
    // Four keys exactly fill capacity 4. With another capacity the mask used above would no longer
    // name the buckets.
    ASSERT_EQ(source.capacity(), 4);
    // A walk visits buckets in ascending order and each chain from its newest entry. Bucket 1
    // received keys 0, 1 and 2 in turn and gives them back as 2, 1, 0; bucket 2 follows with key
    // 3.
    ASSERT_EQ(walk(source), (std::vector<int>{keys[2], keys[1], keys[0], keys[3]})) << name;

    Table assigned;
    assigned = source;
    EXPECT_EQ(assigned.capacity(), 4);
    // Assignment inserts 2, 1, 0 in that order and each becomes the head of the chain, so the walk
    // now gives 0, 1, 2.
    EXPECT_EQ(walk(assigned), (std::vector<int>{keys[0], keys[1], keys[2], keys[3]})) << name;
    Table copy(source);
    EXPECT_EQ(walk(copy), walk(source)) << name;

    // A larger destination spreads the same keys over its own buckets.
    Table wide;
    // Filling 32 entries gives 32 buckets, which the assignment keeps because the source's four
    // keys fit.
    for (int i = 0; i < 32; ++i)
        insertKey(wide, 1000 + i);
    wide = source;
    EXPECT_EQ(wide.capacity(), 32);
    // With 32 buckets five bits of the hash count instead of two, so keys that shared bucket 1 of
    // 4 may now lie in buckets 1, 5, 9 and so on up to 29. The ordered map lists the buckets in
    // ascending order, as a walk does.
    std::map<uint32_t, std::vector<int>> byBucket;
    for (int k : walk(source))
        byBucket[kj::hashKey(k) & 31u].push_back(k);
    std::vector<int> expected;
    // Keys were collected in insertion order, and the last one inserted heads its chain, hence the
    // reverse iterators.
    for (auto& [bucket, inBucket] : byBucket)
        expected.insert(expected.end(), inBucket.rbegin(), inBucket.rend());
    EXPECT_EQ(walk(wide), expected) << name;
}

TEST(HashCopy, AssignmentReinsertsInWalkOrder)
{
    expectAssignmentReversesEachBucket<kj::Hash<int, int>>("hash");
    expectAssignmentReversesEachBucket<kj::Set<int>>("set");

    kj::Hash<String, int> table;
    // insert does not replace an equal key: both entries stay, and find returns the one nearer the
    // head of the chain. That is 2 in the original, 1 after an assignment has reversed the chain,
    // and 2 again in a constructed copy.
    table.insert("dup", 1);
    table.insert("dup", 2);
    kj::Hash<String, int> assigned;
    assigned = table;
    EXPECT_EQ(*table.find("dup"), 2);
    EXPECT_EQ(*assigned.find("dup"), 1);
    const kj::Hash<String, int> copy(table);
    EXPECT_EQ(*copy.find("dup"), 2);
}

TEST(HashCopy, SelfAssignmentChangesNothing)
{
    kj::Hash<String, String> table;
    // Values of 130 characters and more do not fit inline, so copying even one would raise the
    // allocation count.
    for (int i = 0; i < 20; ++i)
        table.insert(String::format("key %d", i), String(repeat('v', 130 + i).c_str()));
    // Removing an entry from the middle checks that the table is not compacted or reordered
    // either.
    table.remove("key 4");
    std::vector<const String*> before;
    for (const auto& entry : table)
        before.push_back(&entry.value);
    const int capacity = table.capacity();
    kj::AllocationCounter counter;
    table = table;
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(table.capacity(), capacity);
    EXPECT_EQ(table.count(), 19);
    std::vector<const String*> after;
    for (const auto& entry : table)
        after.push_back(&entry.value);
    // Equal addresses in equal order show that the entries were neither moved nor relinked.
    EXPECT_EQ(after, before);

    kj::Set<String> set;
    set.insert("a");
    set.insert("b");
    set = set;
    EXPECT_EQ(set.count(), 2);
    EXPECT_TRUE(set.contains("a") && set.contains("b"));
}

// An entry's key follows the string rule; a table value is copied at the smallest power of two
// not below its count.
TEST(HashCopy, EntryKeysAndTableValuesFollowTheirOwnRules)
{
    using Inner = kj::Hash<String, String>;
    // Nine entries take the capacity to 16, and removing four leaves it there. The copy stored as
    // a value below is sized by its 5 entries instead, which gives 8.
    Inner inner;
    for (int i = 0; i < 9; ++i)
        inner.insert(String::fromInt(i), String("x"));
    for (int i = 0; i < 4; ++i)
        inner.remove(String::fromInt(i));
    ASSERT_EQ(inner.capacity(), 16);

    // The two lengths lie on either side of the inline limit, so the key is once held inside the
    // entry and once in a block.
    for (int length : {123, 124}) {
        const String key(repeat('k', length).c_str());
        kj::Hash<String, Counted> records;
        records.insert(key, Counted("record"));
        kj::Hash<String, Inner> tables;
        tables.insert(key, inner);
        kj::Hash<String, Counted> assigned;
        assigned = records;
        // Checks the table filled by insert and the one filled by assignment alike, since both
        // have to build their entry's key as a copy of its own.
        for (const kj::Hash<String, Counted>* table : {&records, &assigned}) {
            const auto& entry = *table->begin();
            EXPECT_EQ(entry.key.length(), length);
            EXPECT_EQ(isInline(entry.key), length <= 123) << length;
            EXPECT_NE(entry.key.cStr(), key.cStr());
            EXPECT_EQ(entry.value.name, "record");
        }
        const Inner& copiedInner = tables.begin()->value;
        EXPECT_EQ(copiedInner.count(), 5);
        EXPECT_EQ(copiedInner.capacity(), 8);
    }
}

TEST(HashCopy, SharedValuesAreSharedAndOldOnesReleased)
{
    using Table = kj::Hash<String, kj::SharedPtr<int>>;
    kj::SharedPtr<int> kept = kj::makeShared<int>(1);
    kj::SharedPtr<int> onlyInTarget = kj::makeShared<int>(2);
    Table source;
    source.insert("kept", kept);
    Table target;
    target.insert("old", onlyInTarget);
    // A second holder keeps the object alive and makes its count readable after the target lets
    // go. Once onlyInTarget is reset, the two holders are the table and watch.
    kj::SharedPtr<int> watch = onlyInTarget;
    onlyInTarget.reset();
    ASSERT_EQ(watch.useCount(), 2);

    target = source;
    // The three holders are kept itself, the source's entry and the target's entry.
    EXPECT_EQ(kept.useCount(), 3);
    EXPECT_EQ(target.find("kept")->get(), kept.get());
    EXPECT_EQ(watch.useCount(), 1) << "the destination's old reference is released";
    EXPECT_EQ(target.find("old"), nullptr);
}

// Destination and source each absent, short, long. The old value is destroyed, the flag copied,
// a present value copy-constructed.
TEST(MaybeCopy, AssignmentOfAStringDestroysThenCopies)
{
    // An allocation is expected just when the source is present and longer than 123 characters.
    // 300 <- 50 needs none, and 300 <- 200 needs one although the old block was larger, because
    // the old string is destroyed first.
    struct Case {
        int targetLength; // -1: absent
        int sourceLength;
        uint64_t allocations;
    } cases[] = {
        {-1, -1, 0}, {300, -1, 0}, {-1, 200, 1}, {300, 200, 1}, {300, 50, 0}, {20, 300, 1}, {20, -1, 0},
    };
    for (const Case& c : cases) {
        kj::Maybe<String> target;
        if (c.targetLength >= 0)
            target.set(repeat('t', c.targetLength).c_str());
        kj::Maybe<String> source;
        if (c.sourceLength >= 0)
            source.set(repeat('s', c.sourceLength).c_str());
        kj::AllocationCounter counter;
        target = source;
        if (kj::allocationCountingAvailable()) {
            EXPECT_EQ(counter.count(), c.allocations) << c.targetLength << " <- " << c.sourceLength;
        }
        EXPECT_EQ(target.hasValue(), c.sourceLength >= 0) << c.targetLength << " <- " << c.sourceLength;
        if (c.sourceLength >= 0) {
            EXPECT_EQ(std::string(target->cStr()), repeat('s', c.sourceLength));
            EXPECT_NE(target->cStr(), source->cStr());
        }
    }

    kj::Maybe<String> self(String(repeat('z', 300).c_str()));
    // If self-assignment destroyed the value before copying it, the source text would be gone. The
    // unchanged pointer shows that the text stayed in its block.
    const char* text = self->cStr();
    self = self;
    ASSERT_TRUE(self.hasValue());
    EXPECT_EQ(self->cStr(), text);
}

TEST(MaybeCopy, AssignmentOfARecordDestroysThenCopyConstructs)
{
    Counted::resetCounts();
    {
        kj::Maybe<Counted> target(Counted("old"));
        kj::Maybe<Counted> source(Counted("new"));
        kj::Maybe<Counted> absent;
        // Building the Maybe values from temporaries may already have copied records, so counting
        // starts here.
        Counted::copies = 0;
        target = source;
        EXPECT_EQ(target->name, "new");
        EXPECT_EQ(Counted::copies, 1);
        EXPECT_EQ(Counted::assignments, 0);
        // One record in each of the two present values; the one named "old" is gone.
        EXPECT_EQ(Counted::live, 2);
        target = absent;
        EXPECT_FALSE(target.hasValue());
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

// A plain value: an absent source clears the flag and leaves the value bytes as they were.
TEST(MaybeCopy, PlainValueFromAnAbsentSourceKeepsItsBytes)
{
    struct Vec3 {
        float x, y, z;
    };
    kj::Maybe<Vec3> target(Vec3{1.5f, -2.0f, 8.25f});
    const kj::Maybe<Vec3> absent;
    target = absent;
    EXPECT_FALSE(target.hasValue());
    float bytes[3];
    // The bytes are read directly because the flag is already clear. The three floats have exact
    // binary forms, so comparing them with == is reliable.
    std::memcpy(bytes, &*target, sizeof(bytes));
    EXPECT_EQ(bytes[0], 1.5f);
    EXPECT_EQ(bytes[1], -2.0f);
    EXPECT_EQ(bytes[2], 8.25f);

    const kj::Maybe<Vec3> present(Vec3{3.0f, 4.0f, 5.0f});
    target = present;
    ASSERT_TRUE(target.hasValue());
    EXPECT_EQ(target->y, 4.0f);
    target = target;
    EXPECT_TRUE(target.hasValue());
    EXPECT_EQ(target->z, 5.0f);
}

// The destination's reference is dropped (its object deleted with the last one), the source's
// object gains one; pointers that already share keep their count.
TEST(SharedPtrCopy, AssignmentMovesOneReference)
{
    // The two cases with sameObject start with target and source on one object. "self" then leaves
    // target as the sole owner and assigns it to itself, where dropping the old reference first
    // would delete the object.
    struct Case {
        const char* name;
        int targetOwners; // holders of the destination's object, the destination included; 0: empty
        bool sourceEmpty;
        bool sameObject;
    } cases[] = {
        {"empty <- object", 0, false, false},   {"sole owner <- object", 1, false, false},
        {"co-owner <- object", 2, false, false}, {"owner <- empty", 1, true, false},
        {"self", 1, false, true},                {"sharing <- sharing", 2, false, true},
    };
    for (const Case& c : cases) {
        Counted::resetCounts();
        kj::SharedPtr<Counted> source;
        if (!c.sourceEmpty)
            source = kj::makeShared<Counted>("source");
        kj::SharedPtr<Counted> target;
        kj::SharedPtr<Counted> otherOwner;
        if (c.sameObject) {
            target = source;
            // Assigning from source made two owners; source lets go so that target holds the
            // object alone.
            if (c.targetOwners == 1)
                source.release();
        } else if (c.targetOwners > 0) {
            target = kj::makeShared<Counted>("target");
            if (c.targetOwners == 2)
                otherOwner = target;
        }
        const int liveBefore = Counted::live;
        // Taken before the assignment, because afterwards the count includes the target.
        const int sourceCount = source.useCount();

        if (c.sameObject && c.targetOwners == 1)
            target = target;
        else
            target = source;

        if (c.sameObject) {
            EXPECT_EQ(target.useCount(), c.targetOwners) << c.name;
            EXPECT_EQ(Counted::live, liveBefore) << c.name;
            continue;
        }
        EXPECT_EQ(target.get(), source.get()) << c.name;
        EXPECT_EQ(source.useCount(), c.sourceEmpty ? 0 : sourceCount + 1) << c.name;
        // An object dies just when the target was its sole owner. With a co-owner the count of
        // objects stays the same and otherOwner is left with one reference.
        EXPECT_EQ(Counted::live, liveBefore - (c.targetOwners == 1 ? 1 : 0)) << c.name;
        if (c.targetOwners == 2) {
            EXPECT_EQ(otherOwner.useCount(), 1) << c.name;
        }
        // Sharing passes the pointer on, so no record is copied on the way.
        EXPECT_EQ(Counted::copies, 0) << c.name;
    }
}

// A record of every member kind, copied member by member by the defaulted operations.
struct Record {
    int32_t plain = 0;
    String name;
    kj::Array<String> list;
    kj::SharedPtr<int> shared;
    kj::Maybe<float> scale;
    kj::Maybe<String> tracker;
    kj::Hash<String, int> table;
    kj::Set<String> flags;
};

Record filledRecord()
{
    Record r;
    r.plain = 7;
    // 140 characters here and 200 in the list exceed the inline limit, so a needless copy of
    // either text would show up as an allocation in the self-assignment test.
    r.name = repeat('n', 140).c_str();
    r.list.append(String("one"));
    r.list.append(String(repeat('l', 200).c_str()));
    r.shared = kj::makeShared<int>(42);
    r.scale.set(0.5f);
    r.tracker.set("head");
    for (int i = 0; i < 6; ++i)
        r.table.insert(String::format("entry %d", i), i);
    r.flags.insert("visited");
    return r;
}

TEST(RecordCopy, AssignmentCopiesDeeplyAndShares)
{
    const Record source = filledRecord();
    Record target;
    target.shared = kj::makeShared<int>(1);
    // Keeps the target's first object observable; its count falls from 2 to 1 when the assignment
    // releases the target's reference.
    kj::SharedPtr<int> oldTarget = target.shared;
    target.tracker.set("old");
    target = source;
    EXPECT_EQ(target.plain, 7);
    EXPECT_EQ(target.name, source.name);
    EXPECT_NE(target.name.cStr(), source.name.cStr());
    EXPECT_EQ(target.list, source.list);
    // The array and its strings are duplicated, whereas the shared pointer below refers to the
    // same object in both records.
    EXPECT_NE(target.list.data(), source.list.data());
    EXPECT_EQ(target.shared.get(), source.shared.get());
    EXPECT_EQ(source.shared.useCount(), 2);
    EXPECT_EQ(oldTarget.useCount(), 1);
    ASSERT_TRUE(target.scale && target.tracker);
    EXPECT_EQ(*target.scale, 0.5f);
    EXPECT_EQ(*target.tracker, "head");
    EXPECT_EQ(target.table.count(), 6);
    EXPECT_EQ(*target.table.find("entry 5"), 5);
    EXPECT_TRUE(target.flags.contains("visited"));

    Record clone(source);
    EXPECT_EQ(clone.name, source.name);
    // The holders are now source, target and clone.
    EXPECT_EQ(source.shared.useCount(), 3);
}

TEST(RecordCopy, SelfAssignmentLeavesEveryMember)
{
    Record r = filledRecord();
    // The addresses are recorded up front because equal contents alone would not reveal that a
    // member had been destroyed and rebuilt.
    const char* name = r.name.cStr();
    const String* list = r.list.data();
    const int* shared = r.shared.get();
    const String* tracker = &*r.tracker;
    const char* trackerText = r.tracker->cStr();
    // The lambda runs at once so that the vector can be const. It has to finish before the counter
    // is created, since growing the vector allocates.
    const std::vector<const int*> values = [&] {
        std::vector<const int*> v;
        for (const auto& entry : r.table)
            v.push_back(&entry.value);
        return v;
    }();
    kj::AllocationCounter counter;
    r = r;
    // The defaulted assignment has no self check of its own; it assigns each member to itself, so
    // a zero count relies on every member type handling that case.
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(r.plain, 7);
    EXPECT_EQ(r.name.cStr(), name);
    EXPECT_EQ(r.list.data(), list);
    EXPECT_EQ(r.list.count(), 2);
    EXPECT_EQ(r.shared.get(), shared);
    EXPECT_EQ(r.shared.useCount(), 1);
    ASSERT_TRUE(r.scale && r.tracker);
    EXPECT_EQ(*r.scale, 0.5f);
    EXPECT_EQ(&*r.tracker, tracker);
    EXPECT_EQ(r.tracker->cStr(), trackerText);
    std::vector<const int*> after;
    for (const auto& entry : r.table)
        after.push_back(&entry.value);
    EXPECT_EQ(after, values);
    EXPECT_EQ(r.flags.count(), 1);
}

} // namespace
