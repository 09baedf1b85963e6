#include "engine/core/Exception.h"
#include "engine/core/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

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
    auto empty = std::unique_ptr<char>(static_cast<char*>(::operator new(0)));
    EXPECT_EQ(kj::allocationStats().lastAlignment, 4u);
}

TEST(Memory, FailureThrowsBadAllocation)
{
    try {
        void* block = kj::allocate(std::numeric_limits<std::size_t>::max() / 2);
        kj::deallocate(block);
        FAIL() << "allocation succeeded";
    } catch (const std::bad_alloc& error) {
        EXPECT_STREQ(error.what(), "bad allocation");
    }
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
        EXPECT_NE(message.find("MemoryTest.cpp:"), std::string::npos) << message;
        EXPECT_NE(message.find(":\n\nExpression: 'value == 4'\n"), std::string::npos) << message;
    }
    EXPECT_NO_THROW(KJ_REQUIRE(value == 3));
}

} // namespace
