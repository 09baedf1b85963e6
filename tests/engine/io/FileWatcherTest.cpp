/*
 * Tests kj::FileWatcher, which collects changed names and hands each out once it has been quiet
 * for half a second. Time comes from a fake clock that the tests set by hand, so nothing has to
 * sleep through the delay. The first group calls the watcher's callbacks directly over a file
 * system that only logs registrations. The second group uses real files and a relay, which tells
 * the test when a change has arrived so that it can move the clock on.
 */
#include "engine/io/FileWatcher.h"
#include "engine/io/Stream.h"
#include "engine/io/WinFileSystem.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using kjtest::RecordingListener;
using kjtest::TempDir;
using kjtest::toVector;
using kjtest::writeFile;

// Atomic because in the disk tests the watcher's callbacks run on another thread while the test
// sets the time. The times used are sums of binary fractions such as 0.125, so the checks exactly
// at the half second suffer no rounding.
std::atomic<double> g_now{0.0};

double fakeNow()
{
    return g_now.load();
}

// The order in which the watcher hands out several names is not part of the test, so they are
// sorted before comparing.
std::vector<std::string> sorted(const kj::Array<kj::String>& names)
{
    std::vector<std::string> result = toVector(names);
    std::sort(result.begin(), result.end());
    return result;
}

// A file system that only records registrations.
class RegistrationLog : public kj::FileSystem {
public:
    void addDirectoryListener(const char* directory, kj::DirectoryListener* listener) override
    {
        events.push_back(std::string("add ") + directory);
        // Only the latest listener is kept, which is enough for one watcher per log. The removal
        // must name the same one.
        lastListener = listener;
    }
    void removeDirectoryListener(const char* directory, kj::DirectoryListener* listener) override
    {
        events.push_back(std::string("remove ") + directory);
        EXPECT_EQ(listener, lastListener);
    }
    // The remaining calls answer as for a disk without files; these tests need only the two
    // registration calls above.
    bool exists(const char*) override { return false; }
    int64_t getFileSize(const char*) override { return -1; }
    uint64_t getModificationTime(const char*) override { return 0; }
    kj::FileDate getModificationDate(const char*) override { return kj::FileDate{0, 0, 0, 0, 0, 0}; }
    kj::Array<kj::String> listFiles(const char*, bool) override { return kj::Array<kj::String>(); }
    kj::AutoPtr<kj::InStream> openRead(const char*) override { return nullptr; }
    kj::AutoPtr<kj::OutStream> openWrite(const char*) override { return nullptr; }
    bool copyFile(const char*, const char*) override { return false; }
    bool deleteFile(const char*) override { return false; }
    bool unimplemented12() override { return false; }

    std::vector<std::string> events;
    kj::DirectoryListener* lastListener = nullptr;
};

class FileWatcherTest : public ::testing::Test {
protected:
    // The clock is a global and would otherwise keep the time the previous test left.
    void SetUp() override { g_now = 0.0; }
    RegistrationLog fs;
};

TEST_F(FileWatcherTest, RegistersForItsLifetime)
{
    {
        kj::FileWatcher watcher(&fs, "Mods/Trevinor", &fakeNow);
        EXPECT_EQ(fs.lastListener, &watcher);
        EXPECT_EQ(fs.events, (std::vector<std::string>{"add Mods/Trevinor"}));
    }
    // Leaving the scope destroys the watcher, which must unregister the same path. The file system
    // therefore has to outlive its watchers.
    EXPECT_EQ(fs.events, (std::vector<std::string>{"add Mods/Trevinor", "remove Mods/Trevinor"}));
}

TEST_F(FileWatcherTest, NameIsReportedHalfASecondAfterItsLatestChange)
{
    kj::FileWatcher watcher(&fs, "Mods", &fakeNow);
    watcher.onFileModified("a.txt");
    g_now = 0.125;
    watcher.onFileModified("a.txt");
    g_now = 0.25;
    watcher.onFileModified("a.txt");

    // Half a second has passed since the first change, but only 0.25 since the latest at 0.25.
    // Each change starts the wait again, so the name is due at 0.75.
    g_now = 0.5;
    EXPECT_TRUE(watcher.takeChangedFiles().isEmpty());
    g_now = 0.625;
    EXPECT_TRUE(watcher.takeChangedFiles().isEmpty()); // still pending
    g_now = 0.75;
    EXPECT_EQ(toVector(watcher.takeChangedFiles()), (std::vector<std::string>{"a.txt"}));
    g_now = 10.0;
    EXPECT_TRUE(watcher.takeChangedFiles().isEmpty()); // forgotten once taken
}

TEST_F(FileWatcherTest, AdditionsRemovalsAndModificationsAreOneKindOfChange)
{
    kj::FileWatcher watcher(&fs, "Mods", &fakeNow);
    // Both spellings of the separator give one entry, sub/new.txt. The removal at 0.25 restarts
    // its wait, so at 0.625 it has been quiet for only 0.375, and at 0.75 it is due.
    watcher.onFileAdded("sub\\new.txt");
    g_now = 0.25;
    watcher.onFileRemoved("sub/new.txt");
    watcher.onFileModified("other.txt");

    g_now = 0.625;
    EXPECT_TRUE(watcher.takeChangedFiles().isEmpty());
    g_now = 0.75;
    EXPECT_EQ(sorted(watcher.takeChangedFiles()), (std::vector<std::string>{"other.txt", "sub/new.txt"}));
}

TEST_F(FileWatcherTest, OnlyQuietNamesAreTaken)
{
    kj::FileWatcher watcher(&fs, "Mods", &fakeNow);
    watcher.onFileModified("early.txt");
    g_now = 0.25;
    watcher.onFileModified("late.txt");

    // At 0.5 the early name has waited 0.5 and is taken, while the late one has waited 0.25 and
    // must stay pending for the next call.
    g_now = 0.5;
    EXPECT_EQ(toVector(watcher.takeChangedFiles()), (std::vector<std::string>{"early.txt"}));
    g_now = 0.75;
    EXPECT_EQ(toVector(watcher.takeChangedFiles()), (std::vector<std::string>{"late.txt"}));
}

TEST_F(FileWatcherTest, AFullPendingTableDropsNewNamesInsteadOfFailing)
{
    kj::FileWatcher watcher(&fs, "Mods", &fakeNow);
    const int32_t limit = int32_t(kj::Hash<kj::String, float>::kMaxEntries);
    // The loop includes limit itself, so it offers limit + 1 different names. The last finds the
    // table full and must be dropped without an exception reaching the thread that reports
    // changes.
    for (int32_t i = 0; i <= limit; ++i)
        EXPECT_NO_THROW(watcher.onFileModified(kj::String::format("file%d.txt", i).cStr()));
    g_now = 1.0;
    EXPECT_EQ(watcher.takeChangedFiles().count(), limit);
}

// A file system over the disk that tells the test when a change has reached the watcher: it
// registers a relay that forwards each change to the watcher and then records it.
class ObservedDisk : public kj::FileSystem {
    class Relay : public kj::DirectoryListener {
    public:
        Relay(kj::DirectoryListener* target, RecordingListener* recorder) : m_target(target), m_recorder(recorder) {}
        void onFileAdded(const char* name) override
        {
            // The watcher comes first in all three callbacks. When the recorder lets a waiting
            // test go on, the watcher has already taken the change; the other order would let the
            // test move the clock too early.
            m_target->onFileAdded(name);
            m_recorder->onFileAdded(name);
        }
        void onFileRemoved(const char* name) override
        {
            m_target->onFileRemoved(name);
            m_recorder->onFileRemoved(name);
        }
        void onFileModified(const char* name) override
        {
            m_target->onFileModified(name);
            m_recorder->onFileModified(name);
        }

    private:
        kj::DirectoryListener* m_target;
        RecordingListener* m_recorder;
    };

public:
    void addDirectoryListener(const char* directory, kj::DirectoryListener* listener) override
    {
        // There is one relay, so this file system serves one watcher at a time.
        m_relay = std::make_unique<Relay>(listener, &seen);
        disk().addDirectoryListener(directory, m_relay.get());
    }
    void removeDirectoryListener(const char* directory, kj::DirectoryListener* listener) override
    {
        // The disk knows the relay and not the listener, so the relay is what must be
        // unregistered. It is freed only afterwards, because until then the watcher thread may
        // still call it.
        disk().removeDirectoryListener(directory, m_relay.get());
        m_relay.reset();
    }
    bool exists(const char* path) override { return disk().exists(path); }
    int64_t getFileSize(const char* path) override { return disk().getFileSize(path); }
    uint64_t getModificationTime(const char* path) override { return disk().getModificationTime(path); }
    kj::FileDate getModificationDate(const char* path) override { return disk().getModificationDate(path); }
    kj::Array<kj::String> listFiles(const char* path, bool recursive) override { return disk().listFiles(path, recursive); }
    kj::AutoPtr<kj::InStream> openRead(const char* path) override { return disk().openRead(path); }
    kj::AutoPtr<kj::OutStream> openWrite(const char* path) override { return disk().openWrite(path); }
    bool copyFile(const char* source, const char* destination) override { return disk().copyFile(source, destination); }
    bool deleteFile(const char* path) override { return disk().deleteFile(path); }
    bool unimplemented12() override { return disk().unimplemented12(); }

    RecordingListener seen;

private:
    static kj::WinFileSystem& disk() { return kj::WinFileSystem::instance(); }
    std::unique_ptr<Relay> m_relay;
};

class FileWatcherOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override { g_now = 0.0; }

    // Writes the file, then a marker; once the marker has reached the watcher, so have all
    // changes of the file (one watch reports in order).
    void saveAndSync(const std::string& name, const std::string& text, const std::string& marker)
    {
        writeFile(dir.file(name), text);
        writeFile(dir.file(marker), "");
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(disk.seen.waitFor("added", marker));
    }

    TempDir dir;
    ObservedDisk disk;
};

TEST_F(FileWatcherOnDiskTest, ThreeSavesGiveOneReportAfterTheyGoQuiet)
{
    // The watcher is a local of the test body and so is destroyed before the fixture's disk and
    // directory, which it needs to unregister.
    kj::FileWatcher watcher(&disk, dir.path().c_str(), &fakeNow);
    // Each save uses a new marker name, because writing to a file that exists is a modification
    // and not an addition.
    saveAndSync("data.txt", "one", "m1");
    g_now = 0.125;
    saveAndSync("data.txt", "two", "m2");
    g_now = 0.25;
    saveAndSync("data.txt", "three", "m3");

    // m1 dates from 0.0 and is due. m2 from 0.125 has waited 0.375, and data.txt and m3 from 0.25
    // have waited 0.25, so they stay until 0.75.
    g_now = 0.5;
    EXPECT_EQ(sorted(watcher.takeChangedFiles()), (std::vector<std::string>{"m1"}));
    g_now = 0.75;
    EXPECT_EQ(sorted(watcher.takeChangedFiles()), (std::vector<std::string>{"data.txt", "m2", "m3"}));
    g_now = 10.0;
    EXPECT_TRUE(watcher.takeChangedFiles().isEmpty());
}

TEST_F(FileWatcherOnDiskTest, ChangesInSubdirectoriesUseForwardSlashes)
{
    // Made before the watch starts, so this directory is covered from the beginning, unlike
    // "later" below.
    std::filesystem::create_directory(dir.file("sub"));
    kj::FileWatcher watcher(&disk, dir.path().c_str(), &fakeNow);
    writeFile(dir.file("sub/name.txt"), "x");
    // A directory made after the watch started is watched too, files already in it included.
    std::filesystem::create_directories(dir.file("later/deeper"));
    ASSERT_TRUE(disk.seen.waitFor("added", "sub/name.txt"));
    writeFile(dir.file("later/deeper/new.txt"), "y");
    ASSERT_TRUE(disk.seen.waitFor("added", "later/deeper/new.txt"));
    // A file made while its new directory is being set up may be reported twice; the marker
    // comes after both reports.
    writeFile(dir.file("marker"), "");
    ASSERT_TRUE(disk.seen.waitFor("added", "marker"));

    // The clock stood at 0 while all changes came in, so one step makes every name due.
    g_now = 1.0;
    // Repeated reports of a file collapse into one entry, and the new directories themselves are
    // not listed.
    EXPECT_EQ(sorted(watcher.takeChangedFiles()),
              (std::vector<std::string>{"later/deeper/new.txt", "marker", "sub/name.txt"}));
}

} // namespace
