// A save stopped at every change it makes to the disk, and recovery stopped the same way: after
// recovery in a new process the save is the old one or the new one, whole, and it loads.
#include "engine/io/WholeFile.h"
#include "engine/reflection/ReflectionContainers.h"
#include "session/SaveRecovery.h"

#include "SaveFixture.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

std::string uncheckedRecoveryMarker(const kj::Array<SavePaths>& paths);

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
        const FolderSnapshot stopped = kjtest::snapshotFolder(folder());
        expectOldOrNew("save stopped at " + std::to_string(stopAt));
        // The same stop under its marker as the build before the check wrote it.
        if (stopped.count("3.recover")) {
            kjtest::restoreFolder(folder(), stopped);
            const std::string marker = folder() + "/3.recover";
            kj::Array<SavePaths> paths;
            readRecoveryMarker(marker.c_str(), paths);
            kjtest::writeFile(marker, uncheckedRecoveryMarker(paths));
            expectOldOrNew("save stopped at " + std::to_string(stopAt) + ", its marker unchecked");
        }
        if (HasFailure())
            return;
    }
    std::printf("%d world(s), shard %d of %d: %d kill points in the save\n", worldCount, shard + 1, shards, killPoints);
}

// (worlds, marker phase the save is stopped after: 0 Writing, 1 Copying, 2 Done, 1 when the
// marker is then rewritten as the build before the check wrote it).
class RecoveryKillTest : public SaveKillTest {};

TEST_P(RecoveryKillTest, RecoveryStoppedAtAnyChangeStillEndsInTheOldOrTheNewSave)
{
    const auto [worldCount, shard, isUnchecked] = GetParam();
    kjtest::restoreFolder(folder(), old);
    ASSERT_EQ(runStopped(0, [&] { save(2); }, shard + 1), kStopped);
    if (isUnchecked) {
        kj::Array<SavePaths> paths;
        readRecoveryMarker((folder() + "/3.recover").c_str(), paths);
        kjtest::writeFile(folder() + "/3.recover", uncheckedRecoveryMarker(paths));
    }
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
    // Run to its end, recovery leaves no marker.
    EXPECT_FALSE(std::filesystem::exists(folder() + "/3.recover"));
    std::printf("%d world(s), marker phase %d%s: %d kill points in recovery\n", worldCount, shard,
                isUnchecked ? " (unchecked)" : "", killPoints);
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

std::string textOf(const kj::Array<uint8_t>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), std::size_t(bytes.count()));
}

// marker with one byte changed: the first in which it and the encoding of another content differ.
std::string withOneByteOf(const std::string& marker, const kj::Array<uint8_t>& other)
{
    const std::string changed = textOf(other);
    std::string damaged = marker;
    for (std::size_t i = 0; i < damaged.size() && i < changed.size(); ++i)
        if (damaged[i] != changed[i]) {
            damaged[i] = changed[i];
            return damaged;
        }
    ADD_FAILURE() << "the two contents encode alike";
    return damaged;
}

// Stops body at the first change after which stopped(folder snapshot) holds; false when body
// finishes first.
template <class Body, class Stopped>
bool stopWhere(const std::string& folder, const FolderSnapshot& start, Body&& body, Stopped&& stopped)
{
    for (int stopAt = 1;; ++stopAt) {
        kjtest::restoreFolder(folder, start);
        if (runStopped(stopAt, body) != kStopped)
            return false;
        if (stopped(kjtest::snapshotFolder(folder)))
            return true;
    }
}

// A recovery marker as the game wrote it before markers carried a check: the archive alone.
std::string uncheckedRecoveryMarker(const kj::Array<SavePaths>& paths)
{
    kj::MemoryOutStream out;
    {
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(paths);
    }
    out.flush();
    return textOf(out.getArray());
}

// A marker with one changed byte is damaged, whatever it then says: no start deletes or changes
// anything, and the slot stays refused, naming the marker. A marker of the unchecked form cannot
// tell its damage: there the disk tells that its phase is not the one the save reached.
TEST(DamagedMarkerTest, OneChangedByteInAMarkerChangesNothingAtAnyStart)
{
    MemoryDir dir;
    const std::string folder = dir.file("Saves");
    const kj::String slot3((folder + "/3").c_str());
    const auto damagedLog = [](const std::string& marker) { return "damaged save file '" + marker + "'"; };
    struct Case {
        const char* what;
        // Leaves folder as a save or slot change stopped there; the marker and its damaged bytes.
        std::function<std::pair<std::string, std::string>()> stop;
        // What the start logs of the marker.
        std::function<std::string(const std::string&)> logged;
    };
    const Case cases[] = {
        {"the slot marker's phase, after the change's first copy",
         [&]() -> std::pair<std::string, std::string> {
             kjtest::writeTwoSlots(folder);
             const FolderSnapshot two = kjtest::snapshotFolder(folder);
             const bool stopped = stopWhere(folder, two, [&] { kjtest::saveIntoOtherSlot(folder); },
                                            [&](const FolderSnapshot& now) {
                                                // Every file set aside, then one copy made.
                                                if (!now.count("3.sav.kept"))
                                                    return false;
                                                for (const auto& [name, bytes] : now)
                                                    if (name.starts_with("3-") && !name.ends_with(".kept") &&
                                                        !name.ends_with(".write"))
                                                        return true;
                                                return false;
                                            });
             EXPECT_TRUE(stopped);
             const std::string marker = folder + "/3.slot";
             SaveSlotChange change;
             EXPECT_TRUE(readSaveSlotMarker(kj::String(marker.c_str()), change));
             EXPECT_EQ(change.phase, SaveSlotPhase::Preparing);
             change.phase = SaveSlotPhase::Committing;
             return {marker, withOneByteOf(kjtest::readFile(marker), encodeSaveSlotMarker(change))};
         },
         damagedLog},
        {"a kept name, changed into one on disk after the first start",
         [&]() -> std::pair<std::string, std::string> {
             kjtest::writeTwoSlots(folder);
             EXPECT_TRUE(prepareSaveSlot(folder.c_str(), "1", "3"));
             const std::string marker = folder + "/3.slot";
             SaveSlotChange change;
             EXPECT_TRUE(readSaveSlotMarker(kj::String(marker.c_str()), change));
             for (kj::String& name : change.kept)
                 if (name == "3-World-Z-Height.cache")
                     name = "3-World-Q-Height.cache";
             return {marker, withOneByteOf(kjtest::readFile(marker), encodeSaveSlotMarker(change))};
         },
         damagedLog},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (const bool isUnchecked : {false, true})
        for (const SavePhase phase : {SavePhase::Writing, SavePhase::Done}) {
            const char* what = phase == SavePhase::Writing
                                   ? (isUnchecked ? "an unchecked recovery marker's phase, Copying made Writing"
                                                  : "the recovery marker's phase, Copying made Writing")
                                   : (isUnchecked ? "an unchecked recovery marker's phase, Copying made Done"
                                                  : "the recovery marker's phase, Copying made Done");
            const auto logged = [=](const std::string& marker) {
                if (!isUnchecked)
                    return "damaged save file '" + marker + "'";
                return "Ignoring recovery marker '" + marker + "': it says the copy pass " +
                       (phase == SavePhase::Writing ? "has not begun" : "has ended");
            };
            all.push_back({what,
                       [&, phase, isUnchecked]() -> std::pair<std::string, std::string> {
                           std::filesystem::create_directories(folder);
                           SaveOperation first = kjtest::makeSaveOperation(folder + "/3", 1, 1);
                           kjtest::runSave(first);
                           const FolderSnapshot old = kjtest::snapshotFolder(folder);
                           // Stopped in the copy pass: the new save file in place, the old caches.
                           const bool stopped = stopWhere(
                               folder, old,
                               [&] {
                                   SaveOperation second = kjtest::makeSaveOperation(folder + "/3", 1, 2);
                                   kjtest::runSave(second);
                               },
                               [&](const FolderSnapshot& now) {
                                   return now.count("3.recover") && now.count("3.sav") &&
                                          now.at("3.sav") != old.at("3.sav") &&
                                          now.at("3-World-A-Data.cache") == old.at("3-World-A-Data.cache");
                               });
                           EXPECT_TRUE(stopped);
                           const std::string marker = folder + "/3.recover";
                           kj::Array<SavePaths> paths;
                           readRecoveryMarker(marker.c_str(), paths);
                           EXPECT_EQ(paths[0].savePhase, int32_t(SavePhase::Copying));
                           if (isUnchecked) {
                               // As the build before the check wrote it, then its phase word changed.
                               const std::string unchecked = uncheckedRecoveryMarker(paths);
                               for (SavePaths& entry : paths)
                                   entry.savePhase = int32_t(phase);
                               const std::string changed = uncheckedRecoveryMarker(paths);
                               EXPECT_EQ(unchecked.size(), changed.size());
                               int differing = 0;
                               for (std::size_t i = 0; i < unchecked.size() && i < changed.size(); ++i)
                                   differing += unchecked[i] != changed[i];
                               EXPECT_EQ(differing, 1) << "one byte, the phase";
                               return {marker, changed};
                           }
                           for (SavePaths& entry : paths)
                               entry.savePhase = int32_t(phase);
                           return {marker, withOneByteOf(kjtest::readFile(marker), encodeRecoveryMarker(paths))};
                       },
                       logged});
        }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::pair<std::string, std::string> damaged;
        {
            kjtest::StderrCapture quiet;
            damaged = c.stop();
        }
        const auto& [marker, bytes] = damaged;
        kjtest::writeFile(marker, bytes);
        const FolderSnapshot stopped = kjtest::snapshotFolder(folder);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(testing::Message() << "start " << start);
            kjtest::StderrCapture capture;
            recoverInterruptedSaves(folder.c_str());
            const std::string log = capture.take();
            EXPECT_NE(log.find(c.logged(marker)), std::string::npos) << log;
            EXPECT_TRUE(kjtest::sameFiles(kjtest::snapshotFolder(folder), stopped));
            EXPECT_STREQ(findPendingSaveMarker(slot3).cStr(), marker.c_str());
        }
        // The load screen reads it as recovery does: not a marker to settle.
        kj::Array<SavePaths> paths;
        kjtest::StderrCapture quiet;
        if (marker.ends_with(".recover")) {
            EXPECT_FALSE(readSaveRecoveryMarker(kj::String(marker.c_str()), paths));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, SaveKillTest,
                         testing::Values(std::make_tuple(1, 0, 3), std::make_tuple(1, 1, 3), std::make_tuple(1, 2, 3),
                                         std::make_tuple(3, 0, 4), std::make_tuple(3, 1, 4), std::make_tuple(3, 2, 4),
                                         std::make_tuple(3, 3, 4)));
INSTANTIATE_TEST_SUITE_P(Phases, RecoveryKillTest,
                         testing::Values(std::make_tuple(1, 0, 0), std::make_tuple(1, 1, 0), std::make_tuple(1, 2, 0),
                                         std::make_tuple(3, 0, 0), std::make_tuple(3, 1, 0), std::make_tuple(3, 2, 0),
                                         std::make_tuple(1, 0, 1), std::make_tuple(1, 1, 1), std::make_tuple(1, 2, 1),
                                         std::make_tuple(3, 0, 1), std::make_tuple(3, 1, 1), std::make_tuple(3, 2, 1)));

} // namespace
