/*
 * Checks that aligned blocks are usable and separate, that impossible requests fail with null,
 * that threads allocating together stay in one heap, and that freed pages return to the system on
 * request. The last two look past the interface: one counts the heaps in the report of
 * malloc_info, the other asks mincore which pages are resident. Both measure the C library's own
 * allocator, so they are skipped where a sanitizer replaces it.
 */
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(AlignedMalloc, BlocksAreAlignedWritableAndApart)
{
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    const Case cases[] = {{0, 4}, {1, 4}, {16, 16}, {24, 32}, {100, 64}, {4000, 64}, {100, 4096}, {1 << 20, 64}};
    for (const Case& c : cases) {
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 8; ++i) {
            auto* block = static_cast<unsigned char*>(platform::_aligned_malloc(c.size, c.alignment));
            ASSERT_NE(block, nullptr) << c.size << " bytes at " << c.alignment;
            EXPECT_EQ(std::uintptr_t(block) % c.alignment, 0u) << c.size << " bytes at " << c.alignment;
            // All eight blocks are filled, each with its own value from 0xA0 to 0xA7, before any
            // is checked, so an overlap shows as a later block's value in an earlier one.
            std::memset(block, 0xA0 + i, c.size);
            blocks.push_back(block);
        }
        for (int i = 0; i < 8; ++i)
            for (std::size_t b = 0; b < c.size; b += 97)
                ASSERT_EQ(blocks[i][b], 0xA0 + i) << "blocks of " << c.size << " bytes overlap";
        for (unsigned char* block : blocks)
            platform::_aligned_free(block);
    }
}

TEST(AlignedMalloc, ImpossibleRequestsGiveNullAndNullFreesNothing)
{
    // Room for the alignment on top of this size would overflow size_t.
    EXPECT_EQ(platform::_aligned_malloc(SIZE_MAX - 8, 64), nullptr);
    EXPECT_EQ(platform::_aligned_malloc(64, 48), nullptr);
    platform::_aligned_free(nullptr);
}

TEST(AlignedMalloc, ThreadsAllocatingAtOnceShareOneHeap)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator serves malloc";
#else
    // Threads that meet at malloc's lock would each be given an arena of their own.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&ready, t] {
            ++ready;
            // Spins until all eight threads have arrived, so that their allocations really run at
            // once.
            while (ready.load() < 8) {
            }
            for (int i = 0; i < 2000; ++i) {
                // Sizes lie between 64 and 20063, so the 64 bytes written below fit.
                void* block = platform::_aligned_malloc(std::size_t(64 + (i * 37 + t) % 20000), 16);
                ASSERT_NE(block, nullptr);
                std::memset(block, t, 64);
                platform::_aligned_free(block);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    char* text = nullptr;
    std::size_t length = 0;
    FILE* report = open_memstream(&text, &length);
    ASSERT_NE(report, nullptr);
    malloc_info(0, report);
    // Closing the stream is what makes text and length valid; the buffer is then the caller's to
    // free.
    std::fclose(report);
    const std::string info(text, length);
    std::free(text);
    int heaps = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos;
         at = info.find("<heap nr=", at + 1))
        ++heaps;
    EXPECT_EQ(heaps, 1) << info.substr(0, 2000);
#endif
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Pages of [start, start + size) that are resident.
std::size_t residentPages(const unsigned char* start, std::size_t size)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto first = std::uintptr_t(start) / page * page;
    // With 4096-byte pages, a 4 MiB block starting 64 bytes into a page touches 1025 pages.
    const std::size_t count = (std::uintptr_t(start) + size - first + page - 1) / page;
    std::vector<unsigned char> state(count);
    // A failed query counts every page as resident.
    if (mincore(reinterpret_cast<void*>(first), count * page, state.data()) != 0)
        return count;
    std::size_t resident = 0;
    for (unsigned char s : state)
        resident += s & 1;
    return resident;
}
#endif

TEST(AlignedMalloc, FreePagesKeptByTheHeapGoBackWhenReleased)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator serves malloc";
#else
    // Below the mapping threshold, so the blocks lie in the heap, which keeps their pages once
    // they are freed; the last one stays, so that they are not at its top.
    constexpr std::size_t kBlock = 4 << 20;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3; ++i) {
        auto* block = static_cast<unsigned char*>(platform::_aligned_malloc(kBlock, 64));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, kBlock);
        blocks.push_back(block);
    }
    const std::size_t pages = kBlock / std::size_t(sysconf(_SC_PAGESIZE));
    // Kept only as an address to query; the memory is not read through it after the free.
    unsigned char* freed = blocks[0];
    ASSERT_GE(residentPages(freed, kBlock), pages);
    platform::_aligned_free(blocks[0]);
    platform::_aligned_free(blocks[1]);
    // Without this check the last one could pass simply because free had already returned the
    // pages.
    EXPECT_GT(residentPages(freed, kBlock), pages / 2);
    platform::releaseFreePages();
    // The page or two of the allocator's own records may stay.
    EXPECT_LE(residentPages(freed, kBlock), 2u);
    platform::_aligned_free(blocks[2]);
#endif
}

} // namespace
