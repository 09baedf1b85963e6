/*
 * Checks the conversion between Unix times and file times in both directions, and what opening a
 * file reports about it. The fixture stamps its file with a chosen modification time, and the time
 * is then read back both by path and through an opened file, which must agree. The calendar test
 * uses no file; it switches the process to UTC and puts the zone back at the end.
 */
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file in a fresh temporary directory, removed afterwards.
class FileTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kj-platform-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_file = m_dir + "/file.txt";
        std::FILE* out = std::fopen(m_file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fclose(out);
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the file has to go first.
        std::remove(m_file.c_str());
        rmdir(m_dir.c_str());
    }
    void setModificationTime(time_t seconds, long nanoseconds)
    {
        // The first entry is the access time and the second the modification time; both get the
        // same value.
        timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(utimensat(AT_FDCWD, m_file.c_str(), times, 0), 0);
    }

    std::string m_dir;
    std::string m_file;
};

} // namespace

TEST_F(FileTimeTest, FileTimesCountFromTheFileTimeEpoch)
{
    struct Case {
        time_t unixSeconds;
        long nanoseconds;
        uint64_t fileTime;
    };
    // For the second row, 1 s is 10,000,000 ticks and 500 ns is 5, added to the epoch's
    // 116444736000000000.
    const Case cases[] = {
        {0, 0, 116444736000000000ull},                  // the Unix epoch
        {1, 500, 116444736010000005ull},                // ticks are 100 ns; the rest is dropped
        {1767225600, 250000000, 134116992002500000ull}, // 2026-01-01 00:00:00.25 UTC
    };
    for (const Case& c : cases) {
        setModificationTime(c.unixSeconds, c.nanoseconds);
        platform::FileStatus status;
        ASSERT_TRUE(platform::getFileStatus(m_file.c_str(), status));
        EXPECT_EQ(status.lastWriteTime, c.fileTime) << c.unixSeconds;
        // The same time from the open file.
        platform::FileStatus opened;
        const int file = platform::openFileForRead(m_file.c_str(), opened);
        ASSERT_NE(file, platform::kInvalidFile);
        platform::closeFile(file);
        EXPECT_EQ(opened.lastWriteTime, c.fileTime) << c.unixSeconds;
    }
}

TEST_F(FileTimeTest, AFileOpenedWithItsStatusGivesItsSizeAndDirectoriesAreRefused)
{
    std::FILE* out = std::fopen(m_file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("twelve bytes", out);
    std::fclose(out);
    platform::FileStatus status;
    const int file = platform::openFileForRead(m_file.c_str(), status);
    ASSERT_NE(file, platform::kInvalidFile);
    char text[16] = {};
    // Sixteen bytes are asked for, so the result also shows that a read stops at the end of the
    // file.
    EXPECT_EQ(platform::readFileAt(file, text, 0, 16), 12);
    platform::closeFile(file);
    EXPECT_EQ(status.size, 12);
    EXPECT_FALSE(status.isDirectory);

    for (const std::string& path : {m_dir, m_dir + "/missing"}) {
        platform::FileStatus untouched;
        // A marker value: a failed open must leave the caller's status unwritten.
        untouched.size = 7;
        EXPECT_EQ(platform::openFileForRead(path.c_str(), untouched), platform::kInvalidFile) << path;
        EXPECT_EQ(untouched.size, 7) << path;
    }
}

TEST(FileTime, ConvertsBackToTheCalendarTimeOfTheUnixClock)
{
    const char* zone = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();

    platform::LocalTime time;
    // 2,500,000 ticks of 100 ns are the 250 ms expected below.
    uint64_t ticks = uint64_t(platform::unixToFileTimeSeconds(1767225600)) * platform::kTicksPerSecond + 2500000;
    ASSERT_TRUE(platform::fileTimeToLocalTime(ticks, time));
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.month, 1);
    EXPECT_EQ(time.day, 1);
    EXPECT_EQ(time.hour, 0);
    EXPECT_EQ(time.minute, 0);
    EXPECT_EQ(time.second, 0);
    EXPECT_EQ(time.milliseconds, 250);

    if (zone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
