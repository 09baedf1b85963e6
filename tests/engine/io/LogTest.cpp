/*
 * Tests the log: what print_message writes to the file and to the debugger output, which is
 * captured here as stderr. A stepping clock replaces the real one, so each stamp is known in
 * advance and also shows how often the clock was read. The fixture opens a new file per test. The
 * cases that need a process without an open log file run in a child process and report through its
 * exit code.
 */
#include "engine/io/Log.h"
#include "support/CaptureSupport.h"
#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the carriage returns the tests look for. A file that cannot be opened gives an
// empty string.
std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when text starts with a stamp of the shape "[HH:MM:SS.mmm] ".
bool startsWithStamp(const std::string& text)
{
    // Each d stands for one digit and the rest must match exactly. The shape is 15 characters
    // long, which is why the tests skip 15 to reach the message.
    const char* shape = "[dd:dd:dd.ddd] ";
    if (text.size() < std::strlen(shape))
        return false;
    for (size_t i = 0; shape[i]; ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

// A clock that moves on by one millisecond at every reading, from 09:05:03.041.
std::atomic<int32_t> g_readings{0};

platform::LocalTime steppingClock()
{
    // The count starts at 3041 ms after 09:05, so the first reading gives second 3 and 41 ms, the
    // next 42 ms. The atomic step gives each reading its own value even when several threads log.
    int32_t ms = 3041 + g_readings.fetch_add(1);
    platform::LocalTime time;
    time.hour = 9;
    time.minute = 5 + ms / 60000;
    time.second = ms / 1000 % 60;
    time.milliseconds = ms % 1000;
    return time;
}

// A log file in a fresh temporary directory, stamped by the stepping clock.
class LogFile : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kj-log-XXXXXX";
        // mkdtemp replaces the X characters in the array itself, so the pattern must be writable
        // and not a literal.
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        m_dir = made;
        m_path = m_dir + "/Test.log";
        g_readings = 0;
        kj::setLogTimeSource(&steppingClock);
        // What earlier tests of the process logged before any file was open goes into the first
        // file opened: a scratch file takes it.
        kj::openLogFile((m_dir + "/Earlier.log").c_str());
        // Has to follow the scratch file: opening that one takes up the earlier messages, so this
        // file starts empty.
        reopen();
    }
    void TearDown() override
    {
        // Puts the real clock back, since the time source is shared by the whole process.
        kj::setLogTimeSource(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    void reopen()
    {
        // Starting the count again makes the first message of every file carry 09:05:03.041.
        // Opening the same path again also empties the file, as the table tests rely on.
        g_readings = 0;
        kj::openLogFile(m_path.c_str());
    }
    std::string contents() const { return readFileBytes(m_path); }

    std::string m_dir;
    std::string m_path;
};

TEST(LogTimeStamp, Format)
{
    // The rows cover the padding: hours, minutes and seconds fill up to two digits and
    // milliseconds to three, so 7 becomes 007 and 99 becomes 099.
    struct Case {
        int32_t hour, minute, second, milliseconds;
        const char* stamp;
    } cases[] = {
        {9, 5, 3, 42, "[09:05:03.042] "},  {12, 30, 45, 123, "[12:30:45.123] "},
        {0, 0, 0, 0, "[00:00:00.000] "},   {23, 59, 59, 999, "[23:59:59.999] "},
        {1, 10, 9, 7, "[01:10:09.007] "},  {10, 9, 10, 100, "[10:09:10.100] "},
        {20, 0, 59, 99, "[20:00:59.099] "},
    };
    for (const Case& c : cases) {
        platform::LocalTime time;
        time.hour = c.hour;
        time.minute = c.minute;
        time.second = c.second;
        time.milliseconds = c.milliseconds;
        EXPECT_STREQ(kj::formatLogTimeStamp(time).cStr(), c.stamp);
    }
}

TEST(LogFileName, ProductWithoutSpacesAndColons)
{
    EXPECT_STREQ(kj::getLogFileName("Trevinor").cStr(), "Trevinor.log");
    EXPECT_STREQ(kj::getLogFileName("Trevinor: Early Access 2").cStr(), "TrevinorEarlyAccess2.log");
}

TEST_F(LogFile, StampsEachMessageThatBeginsALine)
{
    // In the first row "a" leaves its line open, so "b" continues it without a stamp, and "c" gets
    // the very next time: an unstamped message does not read the clock. A line feed becomes a
    // carriage return and line feed, but "\r\n" is not doubled, and one at the very start of a
    // message stays bare.
    struct Case {
        std::vector<const char*> messages;
        std::string file;
    } cases[] = {
        {{"a", "b\n", "c\n"}, "[09:05:03.041] ab\r\n[09:05:03.042] c\r\n"},
        {{"x\ny\n"}, "[09:05:03.041] x\r\ny\r\n"},
        {{"done\r\n", "next"}, "[09:05:03.041] done\r\n[09:05:03.042] next"},
        {{"\nstarts with a line feed"}, "[09:05:03.041] \nstarts with a line feed"},
        // A message after one that held a line feed is stamped even where the line did not end.
        {{"one\ntwo", " and more\n", "three\n"}, "[09:05:03.041] one\r\ntwo[09:05:03.042]  and more\r\n"
                                                 "[09:05:03.043] three\r\n"},
    };
    for (const Case& c : cases) {
        reopen();
        testing::internal::CaptureStderr();
        for (const char* message : c.messages)
            print_message("%s", message);
        testing::internal::GetCapturedStderr();
        // Flushed after every message: the file is current while it is still open.
        EXPECT_EQ(contents(), c.file) << c.messages[0];
    }
}

TEST_F(LogFile, FormatsArguments)
{
    print_message("SoundSystem: %d channels, %s\n", 32, "ready");
    EXPECT_EQ(contents(), "[09:05:03.041] SoundSystem: 32 channels, ready\r\n");
}

TEST_F(LogFile, LongMessagesAreCutTo511Characters)
{
    // The cut applies to the formatted text alone: of 600 characters 511 remain, and the 15 of the
    // stamp come on top in the file.
    std::string longText(600, 'm');
    testing::internal::CaptureStderr();
    print_message("%s", longText.c_str());
    std::string debugOutput = testing::internal::GetCapturedStderr();
    EXPECT_EQ(debugOutput, std::string(511, 'm'));
    EXPECT_EQ(contents(), "[09:05:03.041] " + std::string(511, 'm'));
}

TEST_F(LogFile, EveryMessageAlsoReachesTheDebuggerOutput)
{
    testing::internal::CaptureStderr();
    print_message("first\n");
    print_message("second %d\n", 2);
    // The debugger output gets the plain text, without stamps and with bare line feeds.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\nsecond 2\n");
}

TEST_F(LogFile, RealClockStampShape)
{
    kj::setLogTimeSource(nullptr);
    reopen();
    print_message("now\n");
    std::string text = contents();
    EXPECT_TRUE(startsWithStamp(text)) << text;
    EXPECT_EQ(text.substr(15), "now\r\n");
    int hour = -1, minute = -1, second = -1;
    ASSERT_EQ(std::sscanf(text.c_str(), "[%d:%d:%d.", &hour, &minute, &second), 3);
    EXPECT_LT(hour, 24);
    EXPECT_LT(minute, 60);
    // 60 is allowed because a local time can hold a leap second.
    EXPECT_LT(second, 61);
}

TEST_F(LogFile, ThreadsNeverInterleaveInsideAMessage)
{
    const int threads = 4;
    const int perThread = 250;
    {
        kjtest::StderrCapture quiet;
        kjtest::ThreadGroup workers;
        // t is copied into each worker; a reference would follow the loop variable as it changes.
        for (int t = 0; t < threads; ++t)
            ASSERT_TRUE(workers.start([t] {
                for (int i = 0; i < perThread; ++i)
                    print_message("thread %d message %d of a line long enough to matter\n", t, i);
            }));
        // The file may be read only after all workers are done, and the capture must last until
        // then.
        workers.join();
    }

    std::string text = contents();
    std::vector<int> next(threads, 0);
    size_t start = 0;
    int lines = 0;
    // Takes the file apart line by line. Two messages mixed together would break the stamp, the
    // numbers or the exact text of a line.
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        std::string one = text.substr(start, end - start);
        ASSERT_TRUE(startsWithStamp(one)) << one;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(one.c_str() + 15, "thread %d message %d", &t, &i), 2) << one;
        // Checked before t is used as an index into next.
        ASSERT_TRUE(t >= 0 && t < threads) << one;
        EXPECT_EQ(one.substr(15), "thread " + std::to_string(t) + " message " + std::to_string(i) +
                                      " of a line long enough to matter");
        // Threads may alternate freely, but the messages of one thread must keep their order, so
        // each has its own counter.
        EXPECT_EQ(i, next[size_t(t)]++);
        start = end + 2;
        ++lines;
    }
    EXPECT_EQ(lines, threads * perThread);
}

TEST_F(LogFile, UnwritableFileIsReportedAndTheOldFileKept)
{
    std::string bad = m_dir + "/no/such/dir/Test.log";
    testing::internal::CaptureStderr();
    kj::openLogFile(bad.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "LOG_CREATE_FILE: unable to open file '" + bad + "'\n");
    print_message("still here\n");
    // The complaint is itself a log message and takes the first stamp in the old file, which stays
    // open for the message after it.
    EXPECT_EQ(contents(), "[09:05:03.041] LOG_CREATE_FILE: unable to open file '" + bad + "'\r\n"
                          "[09:05:03.042] still here\r\n");
}

TEST_F(LogFile, FullDiskDoesNotFailTheCaller)
{
    // /dev/full is a Linux device on which every write fails as if the disk were full.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    kj::openLogFile("/dev/full");
    testing::internal::CaptureStderr();
    print_message("lost in the file\n");
    print_message("and again\n");
    // The second message shows that a failed write does not stop later output.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lost in the file\nand again\n");
}

// Runs in a fresh process, before any log file is opened.
TEST(LogWithoutFile, ReachesTheDebuggerOutput)
{
    // The threadsafe style starts the program anew for the child, so no log file from an earlier
    // test is open there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is anchored at both ends, so any text from debugPrint on stderr would fail the
    // match.
    EXPECT_EXIT(
        {
            print_message("no file yet %d\n", 1);
            kj::debugPrint("never shown %d\n", 2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^no file yet 1\n$");
}

// Runs in a fresh process: what is logged before the file opens comes first in the file,
// stamped when it was logged, as if the file had been open; past 64 KiB the rest is counted.
// The child exits 0 when the file is right.
TEST(LogWithoutFile, EarlierMessagesAreWrittenFirstWhenTheFileOpens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/kj-log-XXXXXX";
    // The child runs this body again up to its own statement and so gets a directory of its own.
    // That is why the file is read and judged inside the child.
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string dir = made;
    struct Case {
        const char* what;
        int32_t fillers; // 100-byte messages logged before the file opens
        std::string file;
    };
    // 99 dots and the line feed make the 100 bytes of one message.
    const std::string filler(99, '.');
    const Case cases[] = {
        {"a few lines", 0,
         "[09:05:03.041] first\r\n[09:05:03.042] second, cut shortafter the file opened\r\n"},
        {"more than is kept", 700, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/Early.log";
        EXPECT_EXIT(
            {
                g_readings = 0;
                kj::setLogTimeSource(&steppingClock);
                testing::internal::CaptureStderr();
                if (c.fillers == 0) {
                    print_message("first\n");
                    // This line is still open when the file opens, so the next message continues
                    // it without a stamp.
                    print_message("second, cut short");
                } else {
                    // 700 messages of 100 bytes make 70000, more than the 65536 that are kept. In
                    // the file each takes 116 bytes with its stamp and carriage return, so about
                    // 564 fit if those count too. The check therefore asks only for more than 500
                    // and fewer than 700 whole lines, with a note that gives the exact number
                    // missing.
                    for (int32_t i = 0; i < c.fillers; ++i)
                        print_message("%s\n", filler.c_str());
                }
                kj::openLogFile(path.c_str());
                print_message("after the file opened\n");
                testing::internal::GetCapturedStderr();
                std::string file = readFileBytes(path);
                if (c.fillers == 0)
                    std::exit(file == c.file ? 0 : 1);
                // Every kept line whole, then the count of the rest, then the new message.
                size_t keptLines = 0;
                for (size_t at = 0; (at = file.find(filler + "\r\n", at)) != std::string::npos; ++at)
                    ++keptLines;
                const std::string note = std::to_string(c.fillers - int32_t(keptLines)) +
                                         " further messages from before the log file opened were not kept.\r\n";
                bool right = keptLines > 500 && keptLines < size_t(c.fillers) && file.size() <= 66 * 1024 &&
                             file.find(note) != std::string::npos && file.find(note) < file.find("after the file") &&
                             file.compare(0, 15 + filler.size(), "[09:05:03.041] " + filler) == 0;
                std::exit(right ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
    std::filesystem::remove_all(dir);
}

} // namespace
