// A save stopped at every change it makes to the disk, and recovery stopped the same way: after
// recovery in a new process the save is the old one or the new one, whole, and it loads.
#include "engine/io/WholeFile.h"
#include "session/SaveRecovery.h"

#include "SaveFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>

namespace {

using kjtest::FolderSnapshot;

constexpr int kStopped = 41;  // the child stopped at its change
constexpr int kFinished = 42; // the child ran to the end
constexpr std::size_t kChunk = 16384;

// The disk, counting every change (a file created, each 16 KiB written, a rename, a deletion) and
// ending the process at change stopAt, or once the recovery marker has been written
// stopAfterMarker times. Files are written as a whole write does, without the flushes, which a
// stopped process does not need.
class CountingFileSystem final : public SaveFileSystem {
public:
    CountingFileSystem(int stopAt, int stopAfterMarker) : m_stopAt(stopAt), m_stopAfterMarker(stopAfterMarker) {}

    bool exists(const char* path) override
    {
        struct stat info;
        return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    }
    bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) override
    {
        const kj::String temporary = kj::getWholeFileWritePath(path);
        change();
        const int file = ::open(temporary.cStr(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0)
            return false;
        for (std::size_t done = 0; done < size;) {
            const std::size_t n = std::min(kChunk, size - done);
            change();
            if (::write(file, data + done, n) != ssize_t(n)) {
                ::close(file);
                return false;
            }
            done += n;
        }
        ::close(file);
        change();
        const bool renamed = ::rename(temporary.cStr(), path) == 0;
        if (kj::String(path).endsWith(".recover") && ++m_markers == m_stopAfterMarker)
            _exit(kStopped);
        return renamed;
    }
    bool readWhole(const char* path, kj::Array<uint8_t>& bytes) override
    {
        if (!exists(path))
            return false;
        bytes = kjtest::bytesOfText(kjtest::readFile(path));
        return true;
    }
    bool deleteFile(const char* path) override
    {
        if (!exists(path))
            return true;
        change();
        return ::unlink(path) == 0;
    }

private:
    void change()
    {
        if (++m_changes == m_stopAt)
            _exit(kStopped);
    }

    int m_stopAt;
    int m_stopAfterMarker;
    int m_changes = 0;
    int m_markers = 0;
};

// Runs body in a child process on a file system that stops at change stopAt (0: never); the
// child's exit code.
template <class Body>
int runStopped(int stopAt, Body&& body, int stopAfterMarker = 0)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        CountingFileSystem files(stopAt, stopAfterMarker);
        setSaveFileSystem(&files);
        body();
        _exit(kFinished);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh directory in memory where there is one: the suite rewrites the save hundreds of times.
class MemoryDir {
public:
    MemoryDir()
    {
        char pattern[] = "/dev/shm/kj-save-XXXXXX";
        const char* made = ::access("/dev/shm", W_OK) == 0 ? mkdtemp(pattern) : nullptr;
        if (made)
            m_path = made;
        else
            m_path = m_fallback.path();
    }
    ~MemoryDir()
    {
        if (m_path != m_fallback.path())
            std::filesystem::remove_all(m_path);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    kjtest::TempDir m_fallback;
    std::string m_path;
};

// (worlds in the save, shard, shard count): each shard takes every shard-count-th stop.
class SaveKillTest : public testing::TestWithParam<std::tuple<int, int, int>> {
protected:
    int worlds() const { return std::get<0>(GetParam()); }
    std::string folder() const { return dir.file("Saves"); }
    std::string savePath() const { return folder() + "/3"; }

    void save(int generation)
    {
        SaveOperation operation = kjtest::makeSaveOperation(savePath(), worlds(), generation);
        kjtest::runSave(operation);
    }
    void recover() { recoverInterruptedSaves(folder().c_str()); }
    void SetUp() override
    {
        save(1);
        old = kjtest::snapshotFolder(folder());
        save(2);
        renewed = kjtest::snapshotFolder(folder());
        ASSERT_FALSE(kjtest::sameFiles(old, renewed));
    }
    // The folder after recovery in a new process must be the old save or the new one and load.
    void expectOldOrNew(const std::string& what)
    {
        ASSERT_EQ(runStopped(0, [&] { recover(); }), kFinished) << what;
        const FolderSnapshot now = kjtest::snapshotFolder(folder());
        EXPECT_TRUE(kjtest::sameFiles(now, old) || kjtest::sameFiles(now, renewed))
            << what << ":" << kjtest::sameFiles(now, old).message();
        EXPECT_TRUE(kjtest::saveLoads(savePath(), worlds())) << what;
    }

    MemoryDir dir;
    FolderSnapshot old;
    FolderSnapshot renewed;
};

TEST_P(SaveKillTest, ASaveStoppedAtAnyChangeRecoversToTheOldOrTheNewSave)
{
    const auto [worldCount, shard, shards] = GetParam();
    int killPoints = 0;
    for (int stopAt = 1 + shard;; stopAt += shards) {
        kjtest::restoreFolder(folder(), old);
        const int result = runStopped(stopAt, [&] { save(2); });
        ASSERT_TRUE(result == kStopped || result == kFinished) << result;
        if (result == kFinished) {
            EXPECT_TRUE(kjtest::sameFiles(kjtest::snapshotFolder(folder()), renewed));
            break;
        }
        ++killPoints;
        expectOldOrNew("save stopped at " + std::to_string(stopAt));
        if (HasFailure())
            return;
    }
    std::printf("%d world(s), shard %d of %d: %d kill points in the save\n", worldCount, shard + 1, shards, killPoints);
}

// (worlds, marker phase the save is stopped after: 0 Writing, 1 Copying, 2 Done, unused).
class RecoveryKillTest : public SaveKillTest {};

TEST_P(RecoveryKillTest, RecoveryStoppedAtAnyChangeStillEndsInTheOldOrTheNewSave)
{
    const auto [worldCount, shard, shards] = GetParam();
    kjtest::restoreFolder(folder(), old);
    ASSERT_EQ(runStopped(0, [&] { save(2); }, shard + 1), kStopped);
    const FolderSnapshot stopped = kjtest::snapshotFolder(folder());
    ASSERT_TRUE(stopped.count("3.recover"));
    int killPoints = 0;
    for (int stopAt = 1;; ++stopAt) {
        kjtest::restoreFolder(folder(), stopped);
        const int recovered = runStopped(stopAt, [&] { recover(); });
        if (recovered == kFinished)
            break;
        ASSERT_EQ(recovered, kStopped);
        ++killPoints;
        expectOldOrNew("marker phase " + std::to_string(shard) + ", recovery stopped at " + std::to_string(stopAt));
        if (HasFailure())
            return;
    }
    std::printf("%d world(s), marker phase %d: %d kill points in recovery\n", worldCount, shard, killPoints);
}

// The game of slot 1 saved into slot 3, stopped at every change of the slot's preparation and of
// the save: after recovery in a new process slot 3 is its old self or the new save, whole, and
// slot 1 is as it was.
TEST(SaveSlotKillTest, ASaveIntoAnotherSlotStoppedAtAnyChangeLeavesItOldOrNew)
{
    MemoryDir dir;
    const std::string folder = dir.file("Saves");
    kjtest::writeTwoSlots(folder);
    const FolderSnapshot old = kjtest::snapshotFolder(folder);
    ASSERT_EQ(runStopped(0, [&] { kjtest::saveIntoOtherSlot(folder); }), kFinished);
    const FolderSnapshot renewed = kjtest::snapshotFolder(folder);
    ASSERT_FALSE(kjtest::sameFiles(old, renewed));
    int killPoints = 0;
    for (int stopAt = 1;; ++stopAt) {
        kjtest::restoreFolder(folder, old);
        const int result = runStopped(stopAt, [&] { kjtest::saveIntoOtherSlot(folder); });
        ASSERT_TRUE(result == kStopped || result == kFinished) << result;
        if (result == kFinished)
            break;
        ++killPoints;
        ASSERT_EQ(runStopped(0, [&] { recoverInterruptedSaves(folder.c_str()); }), kFinished);
        const FolderSnapshot now = kjtest::snapshotFolder(folder);
        ASSERT_TRUE(kjtest::sameFiles(now, old) || kjtest::sameFiles(now, renewed))
            << "stopped at " << stopAt << ":" << kjtest::sameFiles(now, old).message();
        ASSERT_TRUE(kjtest::saveLoads(folder + "/3", 1)) << stopAt;
    }
    std::printf("%d kill points in the save into another slot\n", killPoints);
}

INSTANTIATE_TEST_SUITE_P(Worlds, SaveKillTest,
                         testing::Values(std::make_tuple(1, 0, 3), std::make_tuple(1, 1, 3), std::make_tuple(1, 2, 3),
                                         std::make_tuple(3, 0, 4), std::make_tuple(3, 1, 4), std::make_tuple(3, 2, 4),
                                         std::make_tuple(3, 3, 4)));
INSTANTIATE_TEST_SUITE_P(Phases, RecoveryKillTest,
                         testing::Values(std::make_tuple(1, 0, 0), std::make_tuple(1, 1, 0), std::make_tuple(1, 2, 0),
                                         std::make_tuple(3, 0, 0), std::make_tuple(3, 1, 0), std::make_tuple(3, 2, 0)));

} // namespace
