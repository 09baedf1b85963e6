/*
 * Tests the directory watching of kj::WinFileSystem on a real temporary directory. Changes reach
 * the listener from a watcher thread, so the tests make a change and then wait for its event
 * instead of looking at once. Stopping is checked through the line each watcher thread logs when
 * it ends and through the count of registered watchers.
 */
#include "engine/io/WinFileSystem.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using kjtest::RecordingListener;
using kjtest::TempDir;
using kjtest::writeFile;

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search goes on one character after each match, so overlapping matches count too. An
    // empty part would match at every position.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class DirectoryWatcherTest : public ::testing::Test {
protected:
    kj::WinFileSystem fs; // its own instance, so every test ends with its watchers stopped
    TempDir dir;
    RecordingListener listener;
};

TEST_F(DirectoryWatcherTest, ReportsAdditionsModificationsRemovalsAndRenames)
{
    fs.addDirectoryListener(dir.path().c_str(), &listener);
    writeFile(dir.file("a.txt"), "text");
    EXPECT_TRUE(listener.waitFor("added", "a.txt"));
    EXPECT_TRUE(listener.waitFor("modified", "a.txt"));

    // A rename has no event of its own: it arrives as the removal of the old name and the addition
    // of the new one.
    ASSERT_EQ(std::rename(dir.file("a.txt").c_str(), dir.file("b.txt").c_str()), 0);
    EXPECT_TRUE(listener.waitFor("removed", "a.txt"));
    EXPECT_TRUE(listener.waitFor("added", "b.txt"));

    ASSERT_EQ(std::remove(dir.file("b.txt").c_str()), 0);
    EXPECT_TRUE(listener.waitFor("removed", "b.txt"));
    fs.removeDirectoryListener(dir.path().c_str(), &listener);
}

TEST_F(DirectoryWatcherTest, StoppingTouchesNoFile)
{
    fs.addDirectoryListener(dir.path().c_str(), &listener);
    writeFile(dir.file("x.txt"), "x");
    // Waiting here proves that the thread is running before the test stops it.
    ASSERT_TRUE(listener.waitFor("added", "x.txt"));

    testing::internal::CaptureStderr();
    fs.removeDirectoryListener(dir.path().c_str(), &listener);
    // The log is read right after the removal returns, so the removal has to wait until the thread
    // has written its last line.
    std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(log, "WinDirectoryWatcher finished!\n");
    EXPECT_EQ(fs.getWatcherCount(), 0);
    // Stopping must not wake the thread by making a helper file in the watched directory: no such
    // name may show up in the events, nor in the listing below.
    for (const std::string& event : listener.events())
        EXPECT_EQ(event.find("__tmp.tmp"), std::string::npos) << event;
    EXPECT_EQ(kjtest::toVector(fs.listFiles(dir.path().c_str(), true)), (std::vector<std::string>{"x.txt"}));
}

TEST_F(DirectoryWatcherTest, ADirectoryThatCannotBeWatchedStaysRegisteredButInert)
{
    std::string missing = dir.file("missing");
    testing::internal::CaptureStderr();
    fs.addDirectoryListener(missing.c_str(), &listener);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening directory: No such file or directory\n");
    // The registration counts although the directory could not be opened, so the removal below
    // finds it and logs nothing.
    EXPECT_EQ(fs.getWatcherCount(), 1);

    testing::internal::CaptureStderr();
    fs.removeDirectoryListener(missing.c_str(), &listener);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no thread ran
    EXPECT_EQ(fs.getWatcherCount(), 0);
    EXPECT_FALSE(fs.exists(missing.c_str()));
}

TEST_F(DirectoryWatcherTest, RemovingARegistrationThatDoesNotExistLogsAndKeepsTheList)
{
    RecordingListener other;
    std::filesystem::create_directory(dir.file("b"));
    fs.addDirectoryListener(dir.path().c_str(), &listener);
    fs.addDirectoryListener(dir.file("b").c_str(), &other);

    // A registration is found only when both path and listener match. Each row gets at least one
    // of them wrong, so nothing may be removed and the count stays at 2.
    const struct {
        std::string directory;
        kj::DirectoryListener* listener;
    } mismatches[] = {
        {dir.file("b"), &listener},       // registered for another path
        {dir.path(), &other},             // another listener
        {dir.path() + "/", &listener},    // paths compare byte for byte
    };
    for (const auto& m : mismatches) {
        SCOPED_TRACE(m.directory);
        testing::internal::CaptureStderr();
        fs.removeDirectoryListener(m.directory.c_str(), m.listener);
        // This message ends without a line feed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "trying to delete non-existent directory listener");
        EXPECT_EQ(fs.getWatcherCount(), 2);
    }

    testing::internal::CaptureStderr();
    fs.removeDirectoryListener(dir.path().c_str(), &listener);
    fs.removeDirectoryListener(dir.file("b").c_str(), &other);
    // Both removals fall into one capture, so the lines are counted instead of comparing the whole
    // text.
    EXPECT_EQ(countOf(testing::internal::GetCapturedStderr(), "WinDirectoryWatcher finished!\n"), 2);
    EXPECT_EQ(fs.getWatcherCount(), 0);
}

TEST(DirectoryWatcherLifetime, TheFileSystemStopsItsWatchersWhenDestroyed)
{
    TempDir dir;
    RecordingListener first;
    RecordingListener second;
    // Ended on every path: a watcher thread the system refuses throws from addDirectoryListener.
    kjtest::StderrCapture log;
    {
        // The inner scope destroys the file system before the listeners and before the log is
        // read. Its destructor must end the threads, or their last lines would be missing from the
        // count.
        kj::WinFileSystem fs;
        fs.addDirectoryListener(dir.path().c_str(), &first);
        // Two listeners on the same directory get a watcher each, hence two closing lines.
        fs.addDirectoryListener(dir.path().c_str(), &second);
        writeFile(dir.file("seen.txt"), "");
        EXPECT_TRUE(first.waitFor("added", "seen.txt"));
        EXPECT_TRUE(second.waitFor("added", "seen.txt"));
    }
    EXPECT_EQ(countOf(log.take(), "WinDirectoryWatcher finished!\n"), 2);
}

} // namespace
