/*
 * Exercises the engine allocator, its pooled blocks and the exception types. The allocation cases
 * check alignment against one rule, read the allocation counters, and provoke failures; those that
 * depend on the engine's own allocator are skipped or narrowed when a sanitizer's is in use.
 * Pooled blocks must be released with the size they were requested with, and are stamped with
 * their index so that overlap shows as a wrong value. The exception cases check which handlers
 * catch a type and what its message says.
 */
#include "engine/core/Exception.h"
#include "engine/core/Memory.h"

#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

TEST(Memory, AlignmentRule)
{
    struct Case {
        std::size_t size;
        std::size_t alignment;
    } cases[] = {{0, 4}, {1, 4}, {4, 4}, {5, 8}, {16, 16}, {24, 32}, {64, 64}, {65, 64}, {100, 64}, {1 << 20, 64}};
    for (const Case& c : cases)
        EXPECT_EQ(kj::allocationAlignment(c.size), c.alignment) << c.size;
}

TEST(Memory, BlocksAreAlignedByTheRule)
{
    for (std::size_t size : {1u, 3u, 12u, 24u, 40u, 65u, 100u, 4096u}) {
        void* block = kj::allocate(size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kj::allocationAlignment(size), 0u) << size;
        kj::deallocate(block);
        if (KJ_REPLACE_ALLOCATOR) { // otherwise the sanitizer's operator new is in use
            void* global = ::operator new(size);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(global) % kj::allocationAlignment(size), 0u) << size;
            ::operator delete(global);
        }
    }
    // By the general rule 3 bytes would get alignment 4, so a multiple of 16 is the extra promise
    // of this call.
    void* block16 = kj::alignedAlloc16(3);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block16) % 16, 0u);
    kj::deallocate(block16);
}

TEST(Memory, GlobalNewGoesThroughTheEngineAllocator)
{
    if (!KJ_REPLACE_ALLOCATOR)
        GTEST_SKIP() << "the sanitizer's allocator is in use";
    kj::AllocationCounter counter;
    auto object = std::make_unique<char[]>(65);
    EXPECT_EQ(counter.count(), 1u);
    EXPECT_EQ(kj::allocationStats().lastAlignment, 64u);
    // A request for zero bytes still yields a block that has to be deleted, and it gets the
    // smallest alignment.
    auto empty = std::unique_ptr<char>(static_cast<char*>(::operator new(0)));
    EXPECT_EQ(kj::allocationStats().lastAlignment, 4u);
}

TEST(Memory, FailureThrowsBadAllocation)
{
    try {
        // Half the address range cannot be provided, so the call must throw. The release below
        // matters only if it returns after all.
        void* block = kj::allocate(std::numeric_limits<std::size_t>::max() / 2);
        kj::deallocate(block);
        FAIL() << "allocation succeeded";
    } catch (const std::bad_alloc& error) {
        EXPECT_STREQ(error.what(), "bad allocation");
    }
}

// Array storage: blocks of each size class and past the largest, aligned by the rule, counted
// as allocations, each of its whole size apart from the others.
TEST(Memory, PooledBlocksAreAlignedCountedAndApart)
{
    const std::size_t sizes[] = {1, 16, 17, 24, 32, 33, 64, 65, 100, 192, 560, 1023, 1024, 1025, 4096};
    std::vector<std::pair<unsigned char*, std::size_t>> held;
    // Nothing is released until the end, so 45 blocks are held at once, three of each size.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t size : sizes) {
            // The counter is made right before the request and read before held grows, because the
            // vector's own allocation would be counted too.
            kj::AllocationCounter counter;
            auto* block = static_cast<unsigned char*>(kj::allocatePooled(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kj::allocationAlignment(size), 0u) << size;
            if (kj::allocationCountingAvailable() && KJ_REPLACE_ALLOCATOR) {
                EXPECT_EQ(counter.count(), 1u) << size;
                EXPECT_EQ(kj::allocationStats().lastSize, size);
            }
            // The stamp is the block's index, and 45 blocks fit in a byte without repeating.
            // Writing the full size lets the loop below notice two blocks that share memory.
            std::memset(block, int(held.size() & 0xff), size);
            held.emplace_back(block, size);
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        for (std::size_t k = 0; k < held[i].second; ++k)
            ASSERT_EQ(held[i].first[k], (unsigned char)(i & 0xff)) << held[i].second;
    for (auto& [block, size] : held)
        kj::releasePooled(block, size);
    kj::releasePooled(nullptr, 64);
}

TEST(Memory, APooledBlockFailsLikeAnAllocation)
{
    if (!kj::failAllocationAfter(0))
        GTEST_SKIP() << "allocation failures need the engine allocator";
    bool thrown = false;
    try {
        // allocatePooled runs first, as the argument, so when it throws there is nothing to
        // release.
        kj::releasePooled(kj::allocatePooled(48), 48);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    // Failing must stop before the expectation, since reporting a failure allocates as well.
    kj::stopFailingAllocations();
    EXPECT_TRUE(thrown);
    kj::releasePooled(kj::allocatePooled(48), 48);
}

// Blocks made on some threads and released on others: every block is its own while it is held.
TEST(Memory, PooledBlocksTravelBetweenThreads)
{
    constexpr int kBlocks = 600;
    std::vector<uint32_t*> blocks(kBlocks);
    kjtest::ThreadGroup threads;
    for (int t = 0; t < 3; ++t) {
        ASSERT_TRUE(threads.start([&blocks, t] {
            // Each thread takes every third index, so no two write the same element and the vector
            // needs no lock. Ten 32-bit values fill the 40 bytes exactly.
            for (int i = t; i < kBlocks; i += 3) {
                blocks[size_t(i)] = static_cast<uint32_t*>(kj::allocatePooled(40));
                for (int k = 0; k < 10; ++k)
                    blocks[size_t(i)][k] = uint32_t(i);
            }
        }));
    }
    threads.join();
    // Half released, each on another thread than the one that made it, then made again here.
    for (int t = 0; t < 3; ++t) {
        ASSERT_TRUE(threads.start([&blocks, t] {
            // Steps of 6 pick half of another thread's indexes: the thread with t = 0 releases 1,
            // 7, 13 and so on, made by the one with t = 1.
            for (int i = (t + 1) % 3; i < kBlocks; i += 6)
                kj::releasePooled(blocks[size_t(i)], 40);
        }));
    }
    threads.join();
    // The same indexes are walked again, so each pointer to a released block is replaced before
    // anything reads it.
    for (int t = 0; t < 3; ++t)
        for (int i = (t + 1) % 3; i < kBlocks; i += 6) {
            blocks[size_t(i)] = static_cast<uint32_t*>(kj::allocatePooled(40));
            for (int k = 0; k < 10; ++k)
                blocks[size_t(i)][k] = uint32_t(i);
        }
    for (int i = 0; i < kBlocks; ++i)
        for (int k = 0; k < 10; ++k)
            ASSERT_EQ(blocks[size_t(i)][k], uint32_t(i)) << i;
    for (uint32_t* block : blocks)
        kj::releasePooled(block, 40);
}

TEST(Exception, FamilyAndMessages)
{
    try {
        throw kj::IOException(kj::String::format("Unable to open file '%s'", "x"));
    } catch (const kj::Exception& error) {
        EXPECT_STREQ(error.getMessage(), "Unable to open file 'x'");
        EXPECT_STREQ(error.what(), "Unable to open file 'x'");
    }
    EXPECT_STREQ(kj::ParseError(nullptr).what(), "");
    kj::SerializationError original("copied");
    kj::SerializationError copy(original);
    EXPECT_STREQ(copy.what(), "copied");
}

TEST(Exception, InitErrorIsNotAnEngineException)
{
    bool caughtAsEngine = false, caughtAsStandard = false;
    try {
        // The inner handler would stop any type derived from kj::Exception, so reaching the outer
        // one shows that InitError derives from std::exception alone.
        try {
            throw kj::InitError("no window");
        } catch (const kj::Exception&) {
            caughtAsEngine = true;
        }
    } catch (const std::exception& error) {
        caughtAsStandard = true;
        EXPECT_STREQ(error.what(), "no window");
    }
    EXPECT_FALSE(caughtAsEngine);
    EXPECT_TRUE(caughtAsStandard);
}

TEST(Exception, RequireNamesFileLineAndExpression)
{
    int value = 3;
    try {
        KJ_REQUIRE(value == 4);
        FAIL();
    } catch (const kj::RequireError& error) {
        std::string message = error.what();
        EXPECT_EQ(message.rfind("Require error in", 0), 0u) << message;
        // The message carries the name of this source file, so renaming the file means changing
        // this text.
        EXPECT_NE(message.find("MemoryTest.cpp:"), std::string::npos) << message;
        EXPECT_NE(message.find(":\n\nExpression: 'value == 4'\n"), std::string::npos) << message;
    }
    EXPECT_NO_THROW(KJ_REQUIRE(value == 3));
}

} // namespace
