// The files of a save: their names, the save's passes, and the recovery of a save that stopped.
#include "session/SaveRecovery.h"

#include "engine/io/MemoryStream.h"
#include "engine/io/WholeFile.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "session/NewWorld.h"
#include "session/SaveWriter.h"
#include "world/SaveData.h"
#include "world/WorldParams.h"
#include "worldgen/WorldMap.h"

#include "SaveFixture.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

using kjtest::FolderSnapshot;
using kjtest::snapshotFolder;

TEST(SaveNames, ReplaceExtension)
{
    // Only the text from the last dot of the file name onwards is replaced, so a.b.c keeps its
    // a.b. A name without a dot, or one whose only dot comes first, gets the new extension
    // appended: .hidden becomes .hidden.old.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"Saves/3-World-Height.cache", "Saves/3-World-Height.old"},
        {"Saves/3", "Saves/3.old"},
        {".hidden", ".hidden.old"},
        {"a.b.c", "a.b.old"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(replaceExtension(c.path, ".old").cStr(), c.expected) << c.path;
}

TEST(SaveNames, EveryKindHasItsFinalTemporaryAndBackupName)
{
    // The prefix and the world name are joined by a hyphen, then the kind is added. The .sav file
    // and its .write and .old names carry no world name, so all worlds of one save share them.
    const SavePaths paths = makeSavePaths("Saves/3", "World-Trevinor");
    EXPECT_STREQ(paths.savePath.cStr(), "Saves/3.sav");
    EXPECT_STREQ(paths.savePathWrite.cStr(), "Saves/3.write");
    EXPECT_STREQ(paths.savePathOld.cStr(), "Saves/3.old");
    EXPECT_STREQ(paths.heightPath.cStr(), "Saves/3-World-Trevinor-Height.cache");
    EXPECT_STREQ(paths.heightPathWrite.cStr(), "Saves/3-World-Trevinor-Height.write");
    EXPECT_STREQ(paths.dataPathOld.cStr(), "Saves/3-World-Trevinor-Data.old");
    EXPECT_STREQ(paths.staticEntityPath.cStr(), "Saves/3-World-Trevinor-StaticEntities.cache");
}

TEST(SaveNames, AMarkerNamesOnlyTheFilesOfItsOwnSave)
{
    // The save name is the marker's path without .recover. An empty result means refusal: here for
    // a missing name, another folder, a nested folder and an extension that merely starts the same
    // way.
    EXPECT_STREQ(saveNameOfMarker("Saves/3.recover", "Saves").cStr(), "Saves/3");
    for (const char* bad : {"Saves/.recover", "Other/3.recover", "Saves/a/3.recover", "Saves/3.recovery"})
        EXPECT_TRUE(saveNameOfMarker(bad, "Saves").isEmpty()) << bad;

    SavePaths own = makeSavePaths("Saves/3", "World-A");
    EXPECT_TRUE(rebuildSavePaths("Saves/3", own));
    const struct {
        const char* what;
        // Lambdas without captures convert to a plain function pointer, so each case can edit the
        // paths in place.
        void (*damage)(SavePaths&);
    } cases[] = {
        {"another save's world", [](SavePaths& p) { p = makeSavePaths("Saves/4", "World-A"); }},
        {"a world outside the folder", [](SavePaths& p) { p = makeSavePaths("Saves/3", "../../victim"); }},
        {"a backslash", [](SavePaths& p) { p = makeSavePaths("Saves/3", "a\\b"); }},
        {"a backup elsewhere", [](SavePaths& p) { p.heightPathOld = "/etc/passwd"; }},
        {"a temporary elsewhere", [](SavePaths& p) { p.savePathWrite = "Saves/../x"; }},
    };
    for (const auto& c : cases) {
        // Each case starts from fresh valid paths, so a refusal can come only from that case's own
        // damage.
        SavePaths paths = makeSavePaths("Saves/3", "World-A");
        c.damage(paths);
        EXPECT_FALSE(rebuildSavePaths("Saves/3", paths)) << c.what;
    }
}

// A save folder in a fresh directory, with the disk's file system or one that fails on demand.
class SaveFilesTest : public testing::Test {
protected:
    // Tests install file systems that are local variables. A failed ASSERT leaves a test before
    // its own reset, and TearDown still runs then, so the next test never writes through a pointer
    // to a destroyed object.
    void TearDown() override { setSaveFileSystem(nullptr); }

    std::string folder() const { return dir.file("Saves"); }
    std::string savePath() const { return folder() + "/3"; }
    std::string marker() const { return savePath() + ".recover"; }
    // Runs a complete save and returns the folder's contents as the state to compare with later.
    // It uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot be used in a
    // function that returns one.
    FolderSnapshot savedAs(int worldCount, int generation)
    {
        SaveOperation operation = kjtest::makeSaveOperation(savePath(), worldCount, generation);
        EXPECT_TRUE(kjtest::runSave(operation));
        return snapshotFolder(folder());
    }
    // Writes only the marker; the test has to arrange the other files to suit the phase. Worlds
    // are named by letter, so a count of 3 gives World-A, World-B and World-C, matching the names
    // the fixture's saves use.
    void writeMarker(int worldCount, SavePhase phase)
    {
        kj::Array<SavePaths> paths;
        for (int w = 0; w < worldCount; ++w) {
            // append returns a reference to the stored element, so setting the phase below changes
            // the entry in the array.
            SavePaths& entry = paths.append(makeSavePaths(savePath().c_str(), (std::string("World-") + char('A' + w)).c_str()));
            entry.savePhase = int32_t(phase);
        }
        writeRecoveryMarker(marker().c_str(), paths);
    }
    // Copies every final of the folder to its backup and overwrites the finals with new bytes.
    void backUpAndOverwrite()
    {
        // The snapshot is taken before the first write, so backups made in the loop are not
        // visited themselves. Call this on a folder holding finals only: if 3.sav contains "x", it
        // ends with 3.old as "x" and 3.sav as "new x".
        for (const auto& [name, bytes] : snapshotFolder(folder())) {
            const std::string path = folder() + "/" + name;
            kjtest::writeFile(replaceExtension(path.c_str(), ".old").cStr(), bytes);
            kjtest::writeFile(path, "new " + bytes);
        }
    }

    kjtest::TempDir dir;
};

TEST_F(SaveFilesTest, ASaveOfThreeWorldsWritesEveryCacheOnceAndLeavesNothingElse)
{
    const FolderSnapshot files = savedAs(3, 1);
    // One shared 3.sav plus seven caches for each of three worlds makes 22 files. The exact count
    // also rules out a leftover temporary, backup or marker.
    EXPECT_EQ(files.size(), 1u + 3u * 7u);
    EXPECT_TRUE(files.count("3.sav"));
    EXPECT_TRUE(files.count("3-World-C-FogOfWar.cache"));
    EXPECT_TRUE(kjtest::saveLoads(savePath(), 3));
}

TEST_F(SaveFilesTest, RecoveryRestoresEveryWorldOfACopyingMarker)
{
    const FolderSnapshot old = savedAs(3, 1);
    backUpAndOverwrite();
    // Copying means that finals may already be overwritten, so recovery has to put the .old bytes
    // back over the "new " ones.
    writeMarker(3, SavePhase::Copying);
    recoverInterruptedSaves(folder().c_str());
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), old)) << "every world back, no backup, no marker";
}

TEST_F(SaveFilesTest, RecoveryBeforeTheCopyPassKeepsTheFinalsOverCompleteLookingBackups)
{
    savedAs(1, 1);
    // Backups that exist but are stale or cut short: the finals were never touched.
    backUpAndOverwrite();
    // Three bytes are enough for a backup to exist but not to match its final, so a mistaken
    // restore would show in the final's contents.
    for (const auto& [name, bytes] : snapshotFolder(folder()))
        if (name.find(".old") != std::string::npos)
            kjtest::writeFile(folder() + "/" + name, bytes.substr(0, 3));
    // Taken before the marker is written, so the expected state built from it contains no marker,
    // and the filter below drops the backups.
    const FolderSnapshot before = snapshotFolder(folder());
    // In the Writing phase the finals are still whole. Recovery therefore deletes the backups
    // without reading them back.
    writeMarker(1, SavePhase::Writing);
    recoverInterruptedSaves(folder().c_str());
    FolderSnapshot expected;
    for (const auto& [name, bytes] : before)
        if (name.find(".old") == std::string::npos)
            expected[name] = bytes;
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), expected));
}

TEST_F(SaveFilesTest, RecoveryOfACopyingMarkerDeletesFinalsThatHadNoBackup)
{
    // The first save of a world stopped in its copy pass: the world's new files go again.
    const FolderSnapshot old = savedAs(1, 1);
    // The second save adds World-B to a folder that knows only World-A. It is started but not
    // finished; the lines below build by hand the state of a copy pass that stopped halfway.
    SaveOperation second = kjtest::makeSaveOperation(savePath(), 2, 2);
    ASSERT_TRUE(startSaveFiles(second, nullptr));
    // Only World-A gets backups, made from its current finals. World-B has no finals yet, so there
    // is nothing to back up.
    for (int k = 0; k < kSaveFileKindCount; ++k) {
        const SaveFileNames names = saveFileNames(second.worlds[0].paths, SaveFileKind(k));
        kjtest::writeFile(names.old.cStr(), kjtest::readFile(names.final.cStr()));
    }
    // This final has no .old beside it. Under a Copying marker that means it did not exist before
    // the save, so undoing the save means deleting it.
    kjtest::writeFile(second.worlds[1].paths.heightPath.cStr(), "new world's height");
    kjtest::writeFile(second.worlds[0].paths.savePath.cStr(), "new save");
    writeMarker(2, SavePhase::Copying);
    recoverInterruptedSaves(folder().c_str());
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), old));
}

TEST_F(SaveFilesTest, ADoneMarkerKeepsTheNewSaveAndDeletesTheLeftovers)
{
    savedAs(2, 1);
    backUpAndOverwrite();
    FolderSnapshot expected;
    for (const auto& [name, bytes] : snapshotFolder(folder()))
        if (name.find(".old") == std::string::npos)
            expected[name] = bytes;
    // The expected state was recorded before these two files appear, so both have to go. The
    // second is a backup's own temporary, with .write added after .old, a form that replacing the
    // extension would not produce.
    kjtest::writeFile(folder() + "/3-World-B-Biome.write", "temporary");
    kjtest::writeFile(folder() + "/3-World-B-Biome.old.write", "cut short");
    // Done means that every final was copied, so the "new " bytes stay and the backups are only
    // leftovers.
    writeMarker(2, SavePhase::Done);
    recoverInterruptedSaves(folder().c_str());
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), expected));
}

TEST_F(SaveFilesTest, MarkersThatCannotBeTrustedAreLoggedAndLeftAlone)
{
    const FolderSnapshot old = savedAs(1, 1);
    // This file lies beside the save folder, so the folder snapshot does not cover it; its
    // contents are checked separately for each case.
    const std::string victim = dir.file("victim.txt");
    kjtest::writeFile(victim, "not a save");
    const struct {
        const char* what;
        // Called once to write the marker and again to build the expected folder, so it has to
        // return the same bytes each time.
        std::function<std::string()> bytes;
        // Text that the log must contain. An empty text is found in any log, so the huge-count
        // case demands no particular message, only that nothing is thrown and no file changes.
        const char* logged;
    } cases[] = {
        {"a foreign type", [] { return std::string("\x01\x02\x03\x04garbage", 11); }, "damaged save file '"},
        {"a huge count",
         [&] {
             kj::Array<SavePaths> paths;
             paths.append(makeSavePaths(savePath().c_str(), "World-A"));
             // A valid marker is encoded first and then damaged, so its type identifier in the
             // first four bytes still passes and reading gets as far as the count.
             const kj::Array<uint8_t> bytes = encodeRecoveryMarker(paths);
             std::string text(bytes.begin(), bytes.end());
             // The count follows the type identifier; a damaged one claims billions of entries.
             for (size_t i = 4; i < 9 && i < text.size(); ++i)
                 text[i] = char(0x7F);
             return text;
         },
         ""},
        {"names outside the save",
         [&] {
             kj::Array<SavePaths> paths;
             SavePaths& entry = paths.append(makeSavePaths(savePath().c_str(), "World-A"));
             // Both the backup and the final point outside the folder, and Copying is the phase
             // that restores finals. A rollback following these names would delete victim.txt as a
             // used backup, and the last check of the loop would notice.
             entry.savePathOld = victim.c_str();
             entry.savePath = victim.c_str();
             entry.savePhase = int32_t(SavePhase::Copying);
             const kj::Array<uint8_t> bytes = encodeRecoveryMarker(paths);
             return std::string(bytes.begin(), bytes.end());
         },
         "names files of another save"},
    };
    for (const auto& c : cases) {
        kjtest::writeFile(marker(), c.bytes());
        kjtest::StderrCapture capture;
        EXPECT_NO_THROW(recoverInterruptedSaves(folder().c_str())) << c.what;
        const std::string log = capture.take();
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(log.find("<memory>"), std::string::npos) << c.what << ": the marker's path is named: " << log;
        // c.logged is a char pointer, so it is compared through a std::string to compare the text
        // and not the addresses.
        if (c.logged == std::string("damaged save file '")) {
            EXPECT_NE(log.find("damaged save file '" + marker() + "'"), std::string::npos) << log;
        }
        // A refused marker stays in the folder byte for byte, next to the untouched save. The next
        // case overwrites it.
        FolderSnapshot expected = old;
        expected["3.recover"] = c.bytes();
        EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), expected)) << c.what;
        EXPECT_EQ(kjtest::readFile(victim), "not a save") << c.what;
    }
}

// The first start has no save folder: recovery has nothing to do and says nothing.
TEST_F(SaveFilesTest, WithoutASaveFolderRecoveryLogsNothing)
{
    kjtest::StderrCapture capture;
    recoverInterruptedSaves((folder() + "/Never-Made").c_str());
    EXPECT_EQ(capture.take(), "");
}

TEST_F(SaveFilesTest, MarkersAreHandledInNameOrderAndAllDeleted)
{
    const std::string other = folder() + "/2";
    // Save 2 is written before the snapshot of save 3 is taken, so that snapshot, and the backups
    // made from the folder, cover both saves.
    SaveOperation first = kjtest::makeSaveOperation(other, 1, 1);
    ASSERT_TRUE(kjtest::runSave(first));
    const FolderSnapshot old = savedAs(1, 1);
    backUpAndOverwrite();
    writeMarker(1, SavePhase::Copying);
    // The marker of save 2 is written after that of save 3, so the order in the log cannot simply
    // follow the order of creation.
    kj::Array<SavePaths> paths;
    paths.append(makeSavePaths(other.c_str(), "World-A")).savePhase = int32_t(SavePhase::Copying);
    writeRecoveryMarker((other + ".recover").c_str(), paths);
    kjtest::StderrCapture capture;
    recoverInterruptedSaves(folder().c_str());
    const std::string log = capture.take();
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), old));
    // One line per settled marker, naming its save, in order.
    const size_t second = log.find("Interrupted save \"" + other + "\" rolled back.");
    const size_t third = log.find("Interrupted save \"" + savePath() + "\" rolled back.");
    EXPECT_NE(second, std::string::npos) << log;
    EXPECT_NE(third, std::string::npos) << log;
    // A missing text gives npos, the largest value, so this comparison alone would pass if only
    // the second message were absent; the two checks before it close that gap.
    EXPECT_LT(second, third) << log;
}

// The disk, failing every write whose path contains a text.
class FailingFileSystem final : public SaveFileSystem {
public:
    // The text matches anywhere in the path: "World-B-Biome.old" also stops a write to
    // World-B-Biome.old.write. Only writes fail; reading and deleting still work, so a rollback
    // can clean up.
    explicit FailingFileSystem(const char* failing) : m_failing(failing) {}
    bool exists(const char* path) override { return std::filesystem::is_regular_file(path); }
    bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) override
    {
        if (std::string(path).find(m_failing) != std::string::npos) {
            if (error)
                *error = kj::String::format("unable to write file '%s': No space left on device", path);
            return false;
        }
        return kj::writeFileWhole(path, data, size, error);
    }
    bool readWhole(const char* path, kj::Array<uint8_t>& bytes) override
    {
        if (!exists(path))
            return false;
        bytes = kjtest::bytesOfText(kjtest::readFile(path));
        return true;
    }
    // remove returns false for a file that is not there. The second test turns that into success,
    // so deleting an absent file counts as done.
    bool deleteFile(const char* path) override { return std::filesystem::remove(path) || !exists(path); }

private:
    std::string m_failing;
};

TEST_F(SaveFilesTest, AFailedSaveLeavesTheOldSaveAndReportsIt)
{
    // The cases follow the order of a save: marker, save file's temporary, cache temporary,
    // backup, final. Whichever step fails, the folder must end as the first save left it.
    const struct {
        const char* failing;
        const char* what;
    } cases[] = {
        {"3.recover", "the marker (main thread)"},
        {"3.write", "the save file (main thread)"},
        {"Occupation.write", "a cache (a full disk before the copy pass)"},
        {"World-B-Biome.old", "a backup"},
        {"World-B-Landscape.cache", "a copy of the copy pass"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder());
        const FolderSnapshot old = savedAs(2, 1);
        FailingFileSystem failing(c.failing);
        // Installed only after the first save has reached the disk, since that save would
        // otherwise fail too.
        setSaveFileSystem(&failing);
        SaveOperation operation = kjtest::makeSaveOperation(savePath(), 2, 2);
        kj::String error;
        const bool started = startSaveFiles(operation, &error);
        // The && skips finishSaveFiles when the start failed, so a failure in either half
        // satisfies the check.
        EXPECT_FALSE(started && finishSaveFiles(operation, started)) << c.what;
        if (!started) {
            EXPECT_NE(std::string(error.cStr()).find(c.failing), std::string::npos) << error.cStr();
            kj::Array<SavePaths> paths;
            // After a failed start the caller settles the files itself, with the paths of all
            // worlds and the Writing phase, as no final has been touched. After a failed finish
            // nothing more is called here: finishSaveFiles has to roll back by itself.
            for (const SaveWorldFiles& world : operation.worlds)
                paths.append(world.paths);
            settleSaveFiles(paths, SavePhase::Writing, saveMarkerPath(operation.savePath));
        }
        // Cleared before the pass ends, because failing is destroyed there and the next pass saves
        // through the normal disk again.
        setSaveFileSystem(nullptr);
        EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), old)) << c.what;
    }
}

TEST_F(SaveFilesTest, AMissingTemporaryFailsItsCopyAndTheOldFilesComeBack)
{
    const FolderSnapshot old = savedAs(1, 1);
    SaveOperation operation = kjtest::makeSaveOperation(savePath(), 1, 2);
    ASSERT_TRUE(startSaveFiles(operation, nullptr));
    // The save file's temporary disappears before the copy pass.
    FailingFileSystem failing("no such file");
    // Passes everything on to failing, which acts as the plain disk here because no path contains
    // its text. It is held by reference, so it has to be declared first and outlive this object.
    struct Vanishing final : SaveFileSystem {
        FailingFileSystem& disk;
        std::string gone;
        Vanishing(FailingFileSystem& d, std::string g) : disk(d), gone(std::move(g)) {}
        bool exists(const char* p) override { return disk.exists(p); }
        bool writeWhole(const char* p, const uint8_t* d, std::size_t s, kj::String* e) override
        {
            return disk.writeWhole(p, d, s, e);
        }
        // Only reading the chosen path fails; writing it still succeeds. The loss therefore
        // surfaces when the copy pass reads the temporary, not when it is written.
        bool readWhole(const char* p, kj::Array<uint8_t>& b) override { return p != gone && disk.readWhole(p, b); }
        bool deleteFile(const char* p) override { return disk.deleteFile(p); }
    } vanishing(failing, operation.worlds[0].paths.fogOfWarPathWrite.cStr());
    setSaveFileSystem(&vanishing);
    EXPECT_FALSE(finishSaveFiles(operation, true));
    setSaveFileSystem(nullptr);
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), old));
}

TEST_F(SaveFilesTest, StaticEntityCachesAreWrittenWholeAndCheckedBeforeTheyAreKept)
{
    EXPECT_FALSE(isEntityFileValid(kjtest::bytesOfText("damaged")));
    EXPECT_FALSE(isEntityFileValid(kj::Array<uint8_t>()));

    // A world whose factory holds one static description: a cache on the disk is kept while it is
    // a whole entity file of a current map, and rewritten otherwise.
    GameConfig gameConfig;
    WorldParams params;
    NewWorld record;
    // The factory receives the addresses of gameConfig and params. Both are declared before
    // record, so they are destroyed after it.
    record.worldMap.reset(new WorldMap());
    record.entityFactory.reset(new EntityFactory(nullptr, &gameConfig, &params, {64.0f, 64.0f}));
    record.entityFactory->spawnInfos.append(kj::SharedPtr<SpawnEntityInfo>(new SpawnEntityInfo()));
    kj::MemoryOutStream whole;
    record.entityFactory->saveStaticEntities(whole);
    whole.flush();
    // These bytes serve twice: as the source of the caches put on the disk and as the expected
    // result of a rewrite.
    const std::string wholeFile(reinterpret_cast<const char*>(whole.getArray().data()), whole.getArray().size());
    ASSERT_TRUE(isEntityFileValid(kjtest::bytesOfText(wholeFile)));
    const struct {
        const char* what;
        const char* cache; // null: none on the disk
        // Checked apart from the cache's contents: in the last case the file is whole, yet a map
        // one version behind still forces a rewrite.
        uint32_t mapVersion;
        bool rewritten;
    } cases[] = {
        {"a whole cache of a current map", "whole", currentSaveVersion, false},
        {"no cache", nullptr, currentSaveVersion, true},
        {"a cache cut short", "short", currentSaveVersion, true},
        {"a cache with bytes after its end", "long", currentSaveVersion, true},
        {"a cache of an older map", "whole", currentSaveVersion - 1, true},
    };
    // No save has run in this test yet, so the folder has to be made before a cache can be put
    // into it.
    std::filesystem::create_directories(folder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveWorldFiles files;
        files.paths = makeSavePaths(savePath().c_str(), "World-A");
        const std::string path = files.paths.staticEntityPath.cStr();
        std::filesystem::remove(path);
        if (c.cache) {
            const std::string kind = c.cache;
            // For a whole file of n bytes, "short" has n - 1 and "long" has n + 1, so one byte
            // either way must be enough to reject the cache.
            kjtest::writeFile(path, kind == "short"  ? wholeFile.substr(0, wholeFile.size() - 1)
                                    : kind == "long" ? wholeFile + "x"
                                                     : wholeFile);
        }
        record.worldMap->version = c.mapVersion;
        // Decides whether the cache needs writing and, if so, keeps the new bytes in files. The
        // version must already be set on the map, since it is part of that decision.
        serialiseSaveWorld(record, files);
        EXPECT_EQ(files.writeStaticEntities, c.rewritten);
        if (c.rewritten) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(files.staticEntities.data()), files.staticEntities.size()),
                      wholeFile);
        }
        // Needed after the last case too: the final check expects no file at this same path.
        std::filesystem::remove(path);
    }
    FailingFileSystem failing("StaticEntities");
    SaveOperation operation = kjtest::makeSaveOperation(savePath(), 1, 1);
    operation.worlds[0].writeStaticEntities = true;
    operation.worlds[0].staticEntities = kjtest::bytesOfText("entities");
    setSaveFileSystem(&failing);
    kj::String error;
    // A static entity cache that cannot be written already fails the start, before finishSaveFiles
    // comes into play.
    EXPECT_FALSE(startSaveFiles(operation, &error));
    setSaveFileSystem(nullptr);
    EXPECT_FALSE(std::filesystem::exists(operation.worlds[0].paths.staticEntityPath.cStr()));
}

} // namespace
