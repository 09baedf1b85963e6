// What copy construction and copy assignment of the engine containers do: storage, capacity,
// order, sharing and the presence of optional values.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using kj::String;

std::string repeat(char c, int n)
{
    return std::string(std::size_t(n), c);
}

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
    static void resetCounts() { live = copies = assignments = 0; }
};
int Counted::live = 0;
int Counted::copies = 0;
int Counted::assignments = 0;

TEST(StringCopy, AssignmentAlwaysTakesAFreshBlockForALongText)
{
    if (!kj::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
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
        kj::AllocationCounter counter;
        target = source;
        EXPECT_EQ(counter.count(), c.allocations) << c.targetLength << " <- " << c.sourceLength;
        if (c.allocations) {
            EXPECT_EQ(kj::allocationStats().lastSize, std::size_t(c.sourceLength) + 1) << c.sourceLength;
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
    struct Case {
        int storedLength;
        int nulAt; // -1: none
        int assignedLength;
    } cases[] = {{10, 3, 3}, {10, 0, 0}, {10, -1, 10}, {200, 130, 130}, {200, 5, 5}};
    for (const Case& c : cases) {
        std::string bytes = repeat('x', c.storedLength);
        if (c.nulAt >= 0)
            bytes[std::size_t(c.nulAt)] = '\0';
        const String source(bytes.data(), c.storedLength);
        ASSERT_EQ(source.length(), c.storedLength);

        String copy(source);
        EXPECT_EQ(copy.length(), c.storedLength) << c.storedLength << "/" << c.nulAt;
        EXPECT_EQ(std::memcmp(copy.cStr(), bytes.data(), bytes.size() + 1), 0);

        String assigned(repeat('o', 150).c_str());
        assigned = source;
        EXPECT_EQ(assigned.length(), c.assignedLength) << c.storedLength << "/" << c.nulAt;
        EXPECT_EQ(isInline(assigned), c.assignedLength <= 123);
        EXPECT_EQ(std::string(assigned.cStr()), repeat('x', c.assignedLength));
    }
}

TEST(ArrayCopy, AssignmentReplacesTheStorageWithExactlyTheSourceCount)
{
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
            Counted::copies = Counted::assignments = 0;

            target = source;
            EXPECT_EQ(target.count(), c.sourceCount) << c.targetCapacity << " <- " << c.sourceCount;
            EXPECT_EQ(target.capacity(), c.sourceCount) << c.targetCapacity << " <- " << c.sourceCount;
            if (c.sourceCount == 0) {
                EXPECT_EQ(target.data(), nullptr) << "an empty source leaves no storage";
            } else if (oldData) {
                EXPECT_NE(target.data(), oldData);
            }
            EXPECT_EQ(Counted::copies, c.sourceCount) << "elements are copy-constructed";
            EXPECT_EQ(Counted::assignments, 0);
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
} // namespace
