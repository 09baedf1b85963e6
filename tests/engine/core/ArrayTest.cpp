/*
 * Pins down how kj::Array manages its storage and the lifetimes of its elements. Small tables of
 * cases drive reserve, reserveExactly and assignment, then check the resulting capacity, contents
 * and, where it matters, the data pointer. Tracked supplies a shared live count, which the
 * lifetime test zeroes first and expects back at zero once its arrays are gone. Checks of the
 * count are ASSERTs where elements are indexed next, so a wrong count ends the test before a read
 * past the end.
 */
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances to check construction and destruction.
struct Tracked {
    static int live;
    int value;
    Tracked(int v = 0) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    ~Tracked() { --live; }
    // Assignment neither creates nor ends an instance, so it leaves the count alone.
    Tracked& operator=(const Tracked&) = default;
    bool operator==(const Tracked& other) const { return value == other.value; }
};
int Tracked::live = 0;

TEST(Array, GrowthRule)
{
    struct Step {
        int reserve;
        int capacity;
    };
    struct Case {
        // The expected capacities fit max(request, twice the old capacity, 4) whenever the request
        // exceeds the capacity: 0 asked for 1 gives 4, 0 asked for 5 gives 5, and 5 asked for 6
        // gives 10. A request that already fits, such as 3 in 4, changes nothing.
        int initial;
        Step step;
    } cases[] = {
        {0, {1, 4}}, {0, {5, 5}}, {5, {6, 10}}, {4, {3, 4}}, {4, {5, 8}}, {0, {0, 0}},
    };
    for (const Case& c : cases) {
        kj::Array<int> a;
        if (c.initial)
            a.reserve(c.initial);
        ASSERT_EQ(a.capacity(), c.initial);
        EXPECT_TRUE(a.reserve(c.step.reserve));
        EXPECT_EQ(a.capacity(), c.step.capacity) << c.initial << " reserve " << c.step.reserve;
    }
}

// An exact reservation takes the count asked for, not the growth rule's, and keeps the elements.
TEST(Array, ReservingExactlyTakesTheCapacityAskedFor)
{
    struct Case {
        int held; // elements appended first (capacity 4 for up to 4)
        int reserve;
        int capacity;
    } cases[] = {{0, 1, 1}, {0, 0, 0}, {0, 3, 3}, {2, 3, 4}, {3, 6, 6}};
    // With 3 held the capacity is 4, so an exact 6 gives 6 where doubling would give 8. With 2
    // held, asking for 3 stays at 4: the call does not shrink.
    for (const Case& c : cases) {
        kj::Array<kj::String> a;
        for (int i = 0; i < c.held; ++i)
            a.append(kj::String::fromInt(i));
        a.reserveExactly(c.reserve);
        EXPECT_EQ(a.capacity(), c.capacity) << c.held << " reserve " << c.reserve;
        ASSERT_EQ(a.count(), c.held);
        for (int i = 0; i < c.held; ++i)
            EXPECT_EQ(a[i], kj::String::fromInt(i));
    }
}

TEST(Array, AppendKeepsElementsInOrder)
{
    kj::Array<kj::String> a;
    for (int i = 0; i < 300; ++i)
        a.append(kj::String::fromInt(i));
    ASSERT_EQ(a.count(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(a[i], kj::String::fromInt(i));
    // Appending an element of the array itself while it grows.
    kj::Array<kj::String> b;
    b.append(kj::String("first, long enough to matter? no, but it is a string"));
    // The argument refers into the storage that growth replaces, so it must be read before the old
    // block goes. Eleven elements pass through capacities 4, 8 and 16, which hits that case twice.
    for (int i = 0; i < 10; ++i)
        b.append(b[0]);
    for (const kj::String& s : b)
        EXPECT_EQ(s, b[0]);
}

TEST(Array, AppendUninitializedGrowsAndKeepsTheFilledElements)
{
    struct Record {
        int a;
        int b;
    };
    kj::Array<Record> a;
    for (int i = 0; i < 9; ++i) {
        // The reference is good until the next growth, so both fields are written before the loop
        // appends again.
        Record& r = a.appendUninitialized();
        r.a = i;
        r.b = -i;
    }
    ASSERT_EQ(a.count(), 9);
    EXPECT_EQ(a.capacity(), 16);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(a[i].a, i);
        EXPECT_EQ(a[i].b, -i);
    }
}

TEST(Array, CopyAssignmentAllocatesExactly)
{
    kj::Array<int> source;
    source.reserve(8);
    source.append(1);
    source.append(2);
    source.append(3);
    kj::Array<int> target;
    target.append(9);
    target = source;
    EXPECT_EQ(target.capacity(), 3);
    EXPECT_EQ(target, source);

    kj::Array<int> empty;
    target = empty;
    EXPECT_EQ(target.capacity(), 0);
    EXPECT_EQ(target.data(), nullptr);
    target = target;
    EXPECT_EQ(target.count(), 0);
}

TEST(Array, ResizeForOverwriteKeepsTheElementsBefore)
{
    kj::Array<int32_t> a{1, 2, 3};
    a.resizeForOverwrite(100);
    ASSERT_EQ(a.count(), 100);
    EXPECT_GE(a.capacity(), 100);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    a[99] = 7;
    a.resizeForOverwrite(2);
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a[1], 2);
    EXPECT_GE(a.capacity(), 100); // the storage stays
}

TEST(Array, ElementsAreConstructedAndDestroyed)
{
    Tracked::live = 0;
    {
        kj::Array<Tracked> a;
        // The temporary dies at the end of the statement, so the nine array elements are what
        // remains counted.
        for (int i = 0; i < 9; ++i)
            a.append(Tracked(i));
        EXPECT_EQ(Tracked::live, 9);
        a.resize(12);
        EXPECT_EQ(Tracked::live, 12);
        EXPECT_EQ(a[11].value, 0);
        a.resize(2);
        EXPECT_EQ(Tracked::live, 2);
        kj::Array<Tracked> copy(a);
        EXPECT_EQ(Tracked::live, 4);
        copy.clear();
        EXPECT_EQ(Tracked::live, 2);
        // Clearing gives up the storage too, unlike resizing to a smaller count.
        EXPECT_EQ(copy.capacity(), 0);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Array, RemoveAtAndSearch)
{
    kj::Array<kj::String> a{kj::String("a"), kj::String("b"), kj::String("c"), kj::String("b")};
    EXPECT_EQ(a.indexOf("b"), 1);
    EXPECT_EQ(a.indexOf("z"), -1);
    a.removeAt(1);
    ASSERT_EQ(a.count(), 3);
    EXPECT_EQ(a[0], "a");
    EXPECT_EQ(a[1], "c");
    EXPECT_EQ(a[2], "b");
    a.removeAt(2);
    EXPECT_EQ(a.count(), 2);

    kj::Array<int> ints;
    EXPECT_TRUE(ints.appendUnique(4));
    EXPECT_FALSE(ints.appendUnique(4));
    EXPECT_TRUE(ints.contains(4));
    EXPECT_FALSE(ints.contains(5));
    EXPECT_EQ(ints.count(), 1);
}

TEST(Array, MoveTakesTheStorage)
{
    kj::Array<int> a{1, 2, 3};
    const int* data = a.data();
    kj::Array<int> b(std::move(a));
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(a.count(), 0);
    EXPECT_EQ(a.data(), nullptr);
}

} // namespace
