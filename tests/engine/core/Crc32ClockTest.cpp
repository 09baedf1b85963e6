/*
 * Holds the CRC-32 functions to a bitwise computation and to fixed values, and the timer and wall
 * clock to loose time bounds. The CRC cases cover the form that reads up to a terminating zero and
 * the form that takes a length and can continue from an earlier result. The elapsed-time case
 * calls initTimer before its first reading, since that call sets time zero.
 */
#include "engine/core/Clock.h"
#include "engine/core/Crc32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Bitwise CRC-32, independent of the table.
uint32_t referenceCrc(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (; *text; ++text) {
        crc ^= static_cast<unsigned char>(*text);
        // A low bit of 1 makes the mask 0 - 1, all ones, so the polynomial is xored in; a low bit
        // of 0 makes the mask zero.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST(Crc32, KnownValues)
{
    static_assert(kj::nameId("position") == 0x462ce4f5u);
    EXPECT_EQ(kj::crc32(""), 0u);
    EXPECT_EQ(kj::crc32("position"), 0x462ce4f5u);
    EXPECT_EQ(kj::crc32("123456789"), 0xCBF43926u); // the standard check value
    for (const char* name : {"m_position", "Position", "\x80\xff high bytes", "a"})
        EXPECT_EQ(kj::crc32(name), referenceCrc(name)) << name;
    EXPECT_NE(kj::crc32("Position"), kj::crc32("position"));
    EXPECT_EQ(kj::detail::kCrc32Table[1], 0x77073096u);
    EXPECT_EQ(kj::detail::kCrc32Table[255], 0x2d02ef8du);
}

TEST(Crc32, ByteRangeMatchesTheNameFormAndContinues)
{
    const char text[] = "123456789";
    EXPECT_EQ(kj::crc32(text, 9), 0xCBF43926u);
    EXPECT_EQ(kj::crc32(text, 0), 0u);
    // Splits 0 and 9 leave one side empty, so an empty range has to hand the running value through
    // unchanged.
    for (std::size_t split = 0; split <= 9; ++split)
        EXPECT_EQ(kj::crc32(text + split, 9 - split, kj::crc32(text, split)), 0xCBF43926u) << split;
    // Zero bytes count, unlike in a name.
    const unsigned char zeros[4] = {};
    EXPECT_NE(kj::crc32(zeros, 4), kj::crc32(zeros, 3));
}

TEST(Clock, StartsNearZeroAndNeverDecreases)
{
    kj::initTimer();
    double first = kj::getTimeSeconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    double previous = first;
    for (int i = 0; i < 10000; ++i) {
        double now = kj::getTimeSeconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(kj::getTimeSeconds(), first + 0.015);
    kj::initTimer(); // moves time zero
    EXPECT_LT(kj::getTimeSeconds(), 1.0);
}

TEST(Clock, WallClockIs100NanosecondTicksSince1970)
{
    int64_t ticks = kj::getWallClockTicks();
    int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
    // Whole seconds are compared, and the slack of 2 covers a second ticking over between the two
    // reads.
    EXPECT_NEAR(double(ticks / 10000000), double(seconds), 2.0);
}

} // namespace
