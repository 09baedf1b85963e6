#include "engine/core/ObjectPool.h"
#include "engine/core/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace {

// Small chunks, so the tests cross chunk boundaries.
struct Probe : kj::ObjectPoolAllocated<Probe, 4> {
    uint64_t a = 1;
    uint64_t b = 2;
};

struct Fragile : kj::ObjectPoolAllocated<Fragile, 8> {
    explicit Fragile(bool fail) : value(7)
    {
        if (fail)
            throw std::runtime_error("constructor failed");
    }
    uint64_t value;
};

char* at(void* p) { return static_cast<char*>(p); }

void* linkOf(void* chunk, int objectsPerChunk, std::size_t objectSize)
{
    void* link;
    std::memcpy(&link, at(chunk) + std::size_t(objectsPerChunk) * objectSize, sizeof(link));
    return link;
}

TEST(ObjectPool, ChunksAreAddedOnlyWhenTheFreeListIsEmpty)
{
    // Empty the free list left by earlier tests.
    std::vector<Probe*> drained;
    while (Probe::freeListHead())
        drained.push_back(new Probe);
    void* older = Probe::chunkListHead();

    std::vector<Probe*> live;
    live.push_back(new Probe);
    void* first = Probe::chunkListHead();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, older);
    EXPECT_EQ(linkOf(first, 4, sizeof(Probe)), older) << "a chunk links to the one added before it";

    // Allocations 1 to 4 come from the first chunk in ascending address order.
    for (int i = 1; i < 4; ++i) {
        live.push_back(new Probe);
        EXPECT_EQ(Probe::chunkListHead(), first) << "allocation " << i + 1 << " adds no chunk";
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(at(live[i]), at(first) + i * sizeof(Probe)) << i;
    EXPECT_EQ(Probe::freeListHead(), nullptr);

    // Allocation 5 adds a second chunk, which links to the first.
    live.push_back(new Probe);
    void* second = Probe::chunkListHead();
    EXPECT_NE(second, first);
    EXPECT_EQ(at(live[4]), at(second));
    EXPECT_EQ(linkOf(second, 4, sizeof(Probe)), first);
    EXPECT_EQ(live[4]->a, 1u) << "the constructor ran";

    // Releasing everything keeps both chunks; the next allocations reuse the released objects.
    for (Probe* p : live)
        delete p;
    EXPECT_EQ(Probe::chunkListHead(), second);
    std::vector<Probe*> again;
    for (int i = 0; i < 8; ++i)
        again.push_back(new Probe);
    EXPECT_EQ(Probe::chunkListHead(), second) << "eight objects fit in the two chunks";
    EXPECT_EQ(Probe::freeListHead(), nullptr);
    for (Probe* p : again)
        delete p;
    for (Probe* p : drained)
        delete p;
}

TEST(ObjectPool, ReleaseAndAllocationAreLastInFirstOut)
{
    Probe* a = new Probe;
    Probe* b = new Probe;
    Probe* c = new Probe;
    delete a;
    delete c;
    EXPECT_EQ(Probe::freeListHead(), c);
    Probe* first = new Probe;
    Probe* second = new Probe;
    EXPECT_EQ(first, c) << "the most recently released object comes back first";
    EXPECT_EQ(second, a);

    void* head = Probe::freeListHead();
    delete static_cast<Probe*>(nullptr);
    EXPECT_EQ(Probe::freeListHead(), head) << "releasing null changes nothing";
    delete first;
    delete second;
    delete b;
}

TEST(ObjectPool, ThrowingConstructorGivesItsStorageBack)
{
    delete new Fragile(false); // the pool has a chunk and a free object
    void* head = Fragile::freeListHead();
    ASSERT_NE(head, nullptr);
    EXPECT_THROW(new Fragile(true), std::runtime_error);
    EXPECT_EQ(Fragile::freeListHead(), head);
    Fragile* next = new Fragile(false);
    EXPECT_EQ(static_cast<void*>(next), head);
    delete next;
}

// One page an object, 64 MiB a chunk: big enough that the chunk is fresh memory of its own.
struct Page : kj::ObjectPoolAllocated<Page, 16384> {
    char bytes[4096];
};

std::size_t residentBytes()
{
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

TEST(ObjectPool, AChunkIsOneBlockWhoseUnusedObjectsAreNeverTouched)
{
    ASSERT_EQ(Page::freeListHead(), nullptr) << "no Page made yet";
    // Reading the resident size may allocate (a stream's buffer): only the pool's own blocks
    // are counted, between the two readings.
    const std::size_t before = residentBytes();
    const uint64_t allocations = kj::allocationStats().count;
    Page* first = new Page;
    Page* second = new Page;
    first->bytes[0] = 1;
    second->bytes[0] = 2;
    const uint64_t made = kj::allocationStats().count - allocations;
    const std::size_t after = residentBytes();
    if (kj::allocationCountingAvailable()) {
        EXPECT_EQ(made, 1u) << "one block for the chunk";
    }
    EXPECT_EQ(second, first + 1) << "handed out in ascending address order";
    EXPECT_EQ(Page::freeListHead(), second + 1);
    EXPECT_LT(after - before, std::size_t(16) << 20) << "the chunk's 16382 unused pages stay untouched";
    delete first;
    EXPECT_EQ(Page::freeListHead(), first) << "a released object comes back before the unused ones";
    EXPECT_EQ(new Page, first);
    delete first;
    delete second;
}

} // namespace
