// Saving into another slot than the one in use: the new slot's files stay until the save into it
// is whole, then they make way for the copies of the slot in use and the new save.
#include "session/SaveSlot.h"

#include "engine/io/MemoryStream.h"
#include "engine/io/WholeFile.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "session/SaveRecovery.h"

#include "SaveFixture.h"
#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace {

using kjtest::FolderSnapshot;
using kjtest::snapshotFolder;

class SaveSlotChangeTest : public testing::Test {
protected:
    void SetUp() override
    {
        kjtest::writeTwoSlots(folder());
        before = snapshotFolder(folder());
    }
    std::string folder() const { return dir.file("Saves"); }
    // The files of one slot in a snapshot.
    static FolderSnapshot slot(const FolderSnapshot& files, const std::string& name)
    {
        FolderSnapshot out;
        for (const auto& [file, bytes] : files)
            if (isFileOfSaveSlot(file.c_str(), name.c_str()))
                out[file] = bytes;
        return out;
    }

    kjtest::TempDir dir;
    FolderSnapshot before;
};

// The new slot then holds the new save and the caches of the slot in use (a world visited before
// included), none of its own old files, no kept file and no marker; the slot in use is untouched.
TEST_F(SaveSlotChangeTest, AWholeSaveCommitsTheNewSlot)
{
    kjtest::StderrCapture capture;
    ASSERT_TRUE(kjtest::saveIntoOtherSlot(folder()));
    const FolderSnapshot after = snapshotFolder(folder());
    EXPECT_TRUE(kjtest::sameFiles(slot(after, "1"), slot(before, "1")));
    FolderSnapshot expected;
    for (const auto& [file, bytes] : slot(before, "1"))
        expected["3" + file.substr(1)] = bytes;
    SaveOperation saved = kjtest::makeSaveOperation("x", 1, 2);
    const SavePaths paths = makeSavePaths(kj::String((folder() + "/3").c_str()), "World-A");
    for (int k = 0; k < kSaveFileKindCount; ++k) {
        const std::string final = saveFileNames(paths, SaveFileKind(k)).final.cStr();
        const std::string name = final.substr(folder().size() + 1);
        expected[name] = k == 0 ? std::string(reinterpret_cast<const char*>(saved.saveFile.data()),
                                              std::size_t(saved.saveFile.size()))
                                : std::string(reinterpret_cast<const char*>(saved.worlds[0].caches[k - 1].data()),
                                              std::size_t(saved.worlds[0].caches[k - 1].size()));
    }
    EXPECT_TRUE(kjtest::sameFiles(slot(after, "3"), expected));
    EXPECT_TRUE(kjtest::saveLoads(folder() + "/3", 1));
    EXPECT_NE(capture.take().find("kept."), std::string::npos);
}

// Slots whose names extend the two ("1.b", "3-x") keep their files: they are neither copied nor
// set aside, whether the save ends whole or not.
TEST_F(SaveSlotChangeTest, SlotsWhoseNamesExtendTheTwoAreLeftAlone)
{
    for (const char* file : {"1.b.sav", "1.b-World-A-Data.cache", "3-x.sav", "3-x-World-A-Height.cache"})
        kjtest::writeFile(folder() + "/" + file, std::string("own file of ") + file);
    const FolderSnapshot others = snapshotFolder(folder());
    kjtest::StderrCapture capture;
    for (bool isOk : {false, true}) {
        SCOPED_TRACE(isOk);
        EXPECT_EQ(kjtest::saveIntoOtherSlot(folder(), isOk), isOk);
        const FolderSnapshot after = snapshotFolder(folder());
        for (const char* file : {"1.b.sav", "1.b-World-A-Data.cache", "3-x.sav", "3-x-World-A-Height.cache"}) {
            ASSERT_TRUE(after.count(file)) << file;
            EXPECT_EQ(after.at(file), others.at(file)) << file;
        }
        EXPECT_FALSE(after.count("3.b.sav")) << "no slot 3.b is made";
        EXPECT_FALSE(after.count("3.b-World-A-Data.cache"));
    }
    capture.take();
}

// A save that fails, a save never made, a start after a save stopped before its end, and a save
// whose slot is refused at its commit all leave the new slot as it was.
TEST_F(SaveSlotChangeTest, ASaveThatDoesNotEndWholeRollsTheNewSlotBack)
{
    kjtest::StderrCapture capture;
    EXPECT_FALSE(kjtest::saveIntoOtherSlot(folder(), false));
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before)) << "a failed save";

    ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
    EXPECT_FALSE(kjtest::sameFiles(snapshotFolder(folder()), before));
    ASSERT_TRUE(settleSaveSlot(kj::String((folder() + "/3").c_str()), false));
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before)) << "a refused save";

    ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
    recoverInterruptedSaves(folder().c_str());
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before)) << "a start after the preparation";
    EXPECT_NE(capture.take().find("New save slot \"" + folder() + "/3\" rolled back."), std::string::npos);

    // A save whose file names a world it has no "Data" cache of: the commit is refused, and the
    // save reports it failed.
    kjtest::StderrCapture refused;
    ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
    SaveOperation operation = kjtest::makeSaveOperation(folder() + "/3", 1, 2);
    SaveHeaderAndData inWorldY;
    inWorldY.header.version = currentSaveVersion;
    inWorldY.data.worldId = WorldId("World-Y");
    operation.saveFile = encodeSaveFile(inWorldY);
    operation.changesSlot = true;
    EXPECT_FALSE(kjtest::runSave(operation)) << "a refused commit";
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before)) << "a refused commit";
    EXPECT_NE(refused.take().find("3-World-Y-Data.cache' is missing"), std::string::npos);
}

// The disk, refusing every write of one path.
class RefusingDisk final : public SaveFileSystem {
public:
    explicit RefusingDisk(std::string refused) : m_refused(std::move(refused)) {}
    bool exists(const char* path) override { return std::filesystem::is_regular_file(path); }
    bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) override
    {
        return path != m_refused && kj::writeFileWhole(path, data, size, error);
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
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return !exists(path);
    }

private:
    std::string m_refused;
};

// A roll-back that cannot put a kept file back keeps the marker and that file: the slot is
// refused until the next start finishes the roll-back. So does a commit a start turns into a
// roll-back (the slot holds only the copies of the slot in use), though by then the slot's own
// save file and "Data" cache are back in place and look like a whole save to commit.
TEST_F(SaveSlotChangeTest, ARollBackThatCannotFinishIsFinishedAtTheNextStart)
{
    const kj::String savePath((folder() + "/3").c_str());
    const struct {
        const char* what;
        bool isCommit;
        const char* refused; // the kept file that cannot be put back
    } cases[] = {
        {"a roll-back", false, "3.sav"},
        {"a commit rolled back at a start", true, "3-World-Z-Height.cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kjtest::StderrCapture capture;
        ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
        if (c.isCommit) {
            ASSERT_TRUE(markSaveSlotCommitting(savePath));
        }
        RefusingDisk full(folder() + "/" + c.refused);
        setSaveFileSystem(&full);
        if (c.isCommit) {
            recoverInterruptedSaves(folder().c_str());
        } else {
            EXPECT_FALSE(settleSaveSlot(savePath, false));
        }
        setSaveFileSystem(nullptr);
        EXPECT_TRUE(std::filesystem::exists(folder() + "/3.slot"));
        EXPECT_TRUE(std::filesystem::exists(folder() + "/" + c.refused + ".kept"));
        EXPECT_STREQ(findPendingSaveMarker(savePath).cStr(), (folder() + "/3.slot").c_str());
        recoverInterruptedSaves(folder().c_str());
        const std::string log = capture.take();
        EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before)) << log;
        EXPECT_NE(log.find("cannot be rolled back yet"), std::string::npos) << log;
        kjtest::restoreFolder(folder(), before);
    }
}

// A slot marker that is damaged, or that names files of another slot, is logged with its path and
// left with everything it names.
TEST_F(SaveSlotChangeTest, ADamagedSlotMarkerIsLoggedAndLeftAlone)
{
    {
        kjtest::StderrCapture quiet;
        ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
    }
    const FolderSnapshot prepared = snapshotFolder(folder());
    const std::string marker = folder() + "/3.slot";
    const std::string bytes = kjtest::readFile(marker);
    for (const std::string& damaged : {bytes.substr(0, bytes.size() / 2), bytes + "x", std::string("nonsense")}) {
        kjtest::writeFile(marker, damaged);
        kjtest::StderrCapture capture;
        recoverInterruptedSaves(folder().c_str());
        const std::string log = capture.take();
        EXPECT_NE(log.find("damaged save file '" + marker + "'"), std::string::npos) << log;
        EXPECT_EQ(log.find("<memory>"), std::string::npos) << "the damage is named by the file: " << log;
        FolderSnapshot expected = prepared;
        expected["3.slot"] = damaged;
        EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), expected));
    }
}

// One flipped byte in a name the marker keeps, or a name it lost: every kept file of the slot still
// comes back, none of the slot's files is lost at this start or any later one (nothing is deleted
// while the list and the disk disagree, also once no file is kept any more), and the marker stays,
// saying why, so the slot is refused.
TEST_F(SaveSlotChangeTest, AKeptNameDamagedInTheMarkerBringsEveryKeptFileBack)
{
    const struct {
        const char* what;
        void (*damage)(kj::Array<kj::String>& kept, int32_t k);
    } damages[] = {
        {"a byte of the name flipped",
         [](kj::Array<kj::String>& kept, int32_t k) {
             std::string name = kept[k].cStr();
             name.back() = char(name.back() ^ 0x02);
             kept[k] = name.c_str();
         }},
        {"the name lost",
         [](kj::Array<kj::String>& kept, int32_t k) {
             kj::Array<kj::String> rest;
             for (int32_t i = 0; i < kept.count(); ++i)
                 if (i != k)
                     rest.append(kept[i]);
             kept = rest;
         }},
    };
    const std::string marker = folder() + "/3.slot";
    SaveSlotChange change;
    {
        kjtest::StderrCapture quiet;
        ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
        ASSERT_TRUE(readSaveSlotMarker(kj::String(marker.c_str()), change));
    }
    ASSERT_GE(change.kept.count(), 3);
    kjtest::restoreFolder(folder(), before);
    for (const auto& d : damages) {
        for (int32_t k = 0; k < change.kept.count(); ++k) {
            SCOPED_TRACE(testing::Message() << d.what << ": " << change.kept[k].cStr());
            {
                kjtest::StderrCapture quiet;
                ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
            }
            // The marker as the slot change writes it, its list damaged.
            SaveSlotChange damaged = change;
            d.damage(damaged.kept, k);
            const kj::Array<uint8_t> bytes = encodeSaveSlotMarker(damaged);
            kjtest::writeFile(marker,
                              std::string(reinterpret_cast<const char*>(bytes.data()), std::size_t(bytes.count())));
            for (int start = 1; start <= 3; ++start) {
                SCOPED_TRACE(testing::Message() << "start " << start);
                kjtest::StderrCapture capture;
                recoverInterruptedSaves(folder().c_str());
                const std::string log = capture.take();
                EXPECT_NE(log.find("does not list the files that were kept: the marker stays."), std::string::npos)
                    << log;
                FolderSnapshot after = snapshotFolder(folder());
                EXPECT_EQ(after.count("3.slot"), 1u);
                after.erase("3.slot");
                for (const auto& [file, kept] : before) {
                    ASSERT_TRUE(after.count(file)) << file << " is lost";
                    EXPECT_EQ(after.at(file), kept) << file;
                }
                // What else is left are the copies of slot 1's files the change made.
                for (const auto& [file, copied] : after)
                    if (!before.count(file)) {
                        const std::string original = "1" + file.substr(1);
                        ASSERT_EQ(file[0], '3') << file;
                        ASSERT_TRUE(before.count(original)) << file;
                        EXPECT_EQ(copied, before.at(original)) << file;
                    }
                EXPECT_STREQ(findPendingSaveMarker(kj::String((folder() + "/3").c_str())).cStr(), marker.c_str());
            }
            kjtest::restoreFolder(folder(), before);
        }
    }
}

// Backups, temporaries and kept files of a slot with no marker beside them are what a save or a
// slot change left unsettled: the slot is refused, naming the file; files of a longer slot and a
// marker's own temporary are not.
TEST_F(SaveSlotChangeTest, LeftoversWithoutAMarkerRefuseTheSlot)
{
    const kj::String savePath((folder() + "/3").c_str());
    EXPECT_TRUE(findPendingSaveMarker(savePath).isEmpty());
    const struct {
        const char* file;
        bool refuses;
    } cases[] = {{"3.old", true},          {"3-World-A-Data.old", true}, {"3-World-A-Height.write", true},
                 {"3.sav.kept", true},     {"3.sav.write", true},        {"3.recover.write", false},
                 {"3.slot.write", false}, {"3-x-World-A-Data.old", false}};
    kjtest::writeFile(folder() + "/3-x.sav", "a longer slot");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = folder() + "/" + c.file;
        kjtest::writeFile(path, "left");
        EXPECT_STREQ(findPendingSaveMarker(savePath).cStr(), c.refuses ? path.c_str() : "");
        std::filesystem::remove(path);
    }
}

// A marker as the game wrote it before markers carried a check: the archive alone.
template <class Write>
std::string uncheckedMarker(Write&& write)
{
    kj::MemoryOutStream out;
    {
        kj::BinaryOutArchiver writer(out);
        write(writer);
    }
    out.flush();
    return std::string(reinterpret_cast<const char*>(out.getArray().data()), std::size_t(out.getArray().count()));
}

std::string uncheckedSlotMarker(const SaveSlotChange& change)
{
    return uncheckedMarker([&](kj::BinaryOutArchiver& writer) {
        writer.writeValue(int32_t(change.phase));
        writer.writeValue(change.previousSavePath);
        writer.writeValue(change.kept);
    });
}

// The two markers (the slot change's and the save's) with any one byte changed change nothing at
// a start and leave the slot refused; markers written without the check are read as before.
TEST_F(SaveSlotChangeTest, MarkersCheckTheirBytesAndOldOnesAreReadAsBefore)
{
    const kj::String savePath((folder() + "/3").c_str());
    const std::string slotMarker = folder() + "/3.slot";
    const std::string saveMarker = folder() + "/3.recover";
    // The slot prepared, and a save into it stopped once it wrote its marker and save file.
    {
        kjtest::StderrCapture quiet;
        ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
    }
    const FolderSnapshot prepared = snapshotFolder(folder());
    SaveOperation operation = kjtest::makeSaveOperation(folder() + "/3", 1, 2);
    operation.changesSlot = true;
    kj::String error;
    ASSERT_TRUE(startSaveFiles(operation, &error));
    const FolderSnapshot started = snapshotFolder(folder());
    // The slot marker alone (the save not begun), then the save's marker.
    for (const auto& [marker, state] : {std::pair(slotMarker, prepared), std::pair(saveMarker, started)}) {
        const std::string bytes = state.at(marker.substr(folder().size() + 1));
        // The head (magic and phase) and the check, and between them a byte in every few.
        const std::size_t stride = marker == slotMarker ? 7 : 29;
        for (std::size_t i = 0; i < bytes.size(); i += (i < 16 || i + 8 >= bytes.size()) ? 1 : stride) {
            SCOPED_TRACE(testing::Message() << marker << " byte " << i);
            kjtest::restoreFolder(folder(), state);
            std::string damaged = bytes;
            damaged[i] = char(damaged[i] ^ (i % 2 ? 0x01 : 0x10));
            kjtest::writeFile(marker, damaged);
            const FolderSnapshot stopped = snapshotFolder(folder());
            kjtest::StderrCapture quiet;
            recoverInterruptedSaves(folder().c_str());
            ASSERT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), stopped));
            ASSERT_STREQ(findPendingSaveMarker(savePath).cStr(), marker.c_str());
        }
    }
    kjtest::restoreFolder(folder(), started);

    // Unchecked markers: the save is rolled back, then the slot change.
    kj::Array<SavePaths> paths;
    readRecoveryMarker(saveMarker.c_str(), paths);
    kjtest::writeFile(saveMarker, uncheckedMarker([&](kj::BinaryOutArchiver& writer) { writer.writeValue(paths); }));
    SaveSlotChange change;
    ASSERT_TRUE(readSaveSlotMarker(kj::String(slotMarker.c_str()), change));
    kjtest::writeFile(slotMarker, uncheckedSlotMarker(change));
    kjtest::StderrCapture capture;
    recoverInterruptedSaves(folder().c_str());
    const std::string log = capture.take();
    EXPECT_NE(log.find("Interrupted save \"" + folder() + "/3\" rolled back."), std::string::npos) << log;
    EXPECT_NE(log.find("New save slot \"" + folder() + "/3\" rolled back."), std::string::npos) << log;
    EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before));
}

// A commit drops the kept files, the only copy of the slot's old save, only when the slot holds a
// whole save of the change: a marker that says Committing (one written without the check, its
// phase changed) over a slot that does not is rolled back at the start, and the old save loads; one
// whose save has not ended keeps every file and the marker, and the slot refused.
TEST_F(SaveSlotChangeTest, ACommitWithoutAWholeSaveOfTheChangeRollsItBack)
{
    const kj::String savePath((folder() + "/3").c_str());
    const std::string marker = folder() + "/3.slot";
    SaveHeaderAndData inWorldA;
    inWorldA.header.version = currentSaveVersion;
    inWorldA.data.worldId = WorldId("World-A");
    const kj::Array<uint8_t> namingWorldA = encodeSaveFile(inWorldA);
    const struct {
        const char* what;
        std::function<void()> change; // what the slot holds besides the kept files
        const char* reason;
        bool rollsBack;
    } cases[] = {
        {"the copies of the slot in use only", [] {}, "is still the copy of", true},
        {"no save file", [&] { std::filesystem::remove(folder() + "/3.sav"); }, "3.sav' is missing", true},
        {"a damaged save file", [&] { kjtest::writeFile(folder() + "/3.sav", "not a save"); }, "damaged save file",
         true},
        {"a save whose world has no Data cache",
         [&] {
             kjtest::writeFile(folder() + "/3.sav", std::string(reinterpret_cast<const char*>(namingWorldA.data()),
                                                                std::size_t(namingWorldA.count())));
             std::filesystem::remove(folder() + "/3-World-A-Data.cache");
         },
         "3-World-A-Data.cache' is missing", true},
        {"a save not yet ended",
         [&] { kjtest::writeFile(folder() + "/3.recover", "a marker recovery could not read"); }, "3.recover",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SaveSlotChange change;
        {
            kjtest::StderrCapture quiet;
            ASSERT_TRUE(prepareSaveSlot(folder().c_str(), "1", "3"));
            ASSERT_TRUE(readSaveSlotMarker(kj::String(marker.c_str()), change));
        }
        change.phase = SaveSlotPhase::Committing;
        kjtest::writeFile(marker, uncheckedSlotMarker(change));
        c.change();
        const FolderSnapshot stopped = snapshotFolder(folder());
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(testing::Message() << "start " << start);
            kjtest::StderrCapture capture;
            recoverInterruptedSaves(folder().c_str());
            const std::string log = capture.take();
            if (c.rollsBack) {
                EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), before)) << log;
                EXPECT_TRUE(kjtest::saveLoads(folder() + "/3", 1));
                EXPECT_TRUE(findPendingSaveMarker(savePath).isEmpty());
                if (start == 1) {
                    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
                    EXPECT_NE(log.find("New save slot \"" + folder() + "/3\" rolled back."), std::string::npos)
                        << log;
                }
            } else {
                EXPECT_TRUE(kjtest::sameFiles(snapshotFolder(folder()), stopped)) << log;
                EXPECT_NE(log.find(c.reason), std::string::npos) << log;
                EXPECT_STREQ(findPendingSaveMarker(savePath).cStr(), (folder() + "/3.recover").c_str());
            }
        }
        kjtest::restoreFolder(folder(), before);
    }
}

} // namespace
