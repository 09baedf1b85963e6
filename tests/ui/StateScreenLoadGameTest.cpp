#include "ui/StateScreenLoadGame.h"

#include "MenuScreenSupport.h"
#include "data/PersistentEntityData.h"
#include "engine/gui/RecordingCanvas.h"
#include "engine/io/FileSystem.h"
#include "engine/io/WinFileSystem.h"
#include "game/UserConfig.h"
#include "session/SaveFiles.h"
#include "session/SaveSlot.h"
#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "session/SaveFixture.h"
#include "ui/StateScreenMainMenu.h"
#include "ui/StateScreenPause.h"
#include "world/SaveData.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using kjtest::MenuScreenTest;
namespace fs = std::filesystem;

class SaveSlotTest : public MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuScreenTest::SetUp();
        fs::create_directories(dir.file("Saves"));
        fs::create_directories(dir.file("Config"));
    }

    // A save of the given version whose player has level, written minutesAgo minutes ago.
    void writeSave(const std::string& name, const char* area, int32_t level, int minutesAgo,
                   uint32_t version = currentSaveVersion)
    {
        SaveHeaderAndData save;
        save.header.version = version;
        save.header.areaName = area;
        save.header.player.persistentData = kj::SharedPtr<PersistentEntityData>(new PersistentEntityData);
        save.header.player.persistentData->level = level;
        const std::string path = dir.file("Saves/" + name);
        writeSaveFile(path.c_str(), save);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    }
    std::set<std::string> saveFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.file("Saves")))
            names.insert(entry.path().filename().string());
        return names;
    }
    static std::vector<std::string> cells(const kj::GuiListRow& row)
    {
        std::vector<std::string> out;
        for (const kj::String& cell : row.cells)
            out.push_back(cell.cStr());
        return out;
    }
    // The selected row of the open slots screen.
    static void select(StateScreenLoadGame& screen, int32_t row) { screen.impl().list->selectedRow = row; }

    kj::String dateOf(const std::string& name)
    {
        return formatSaveDate(kj::WinFileSystem::instance().getModificationDate(("Saves/" + name).c_str()));
    }
};

// The slots newest first with their area, level and date; a slot a stopped save left unrepaired,
// and a save that cannot be read, follow, greyed (they cannot be chosen) with their reason; saves
// too old, and saves whose name recovery would refuse, are counted on a last row that cannot be
// chosen; only names ending in ".sav" are saves; save mode puts "<NEW SLOT>" first.
TEST_F(SaveSlotTest, ListsTheSlotsNewestFirst)
{
    writeSave("1.sav", "Oakford", 3, 60);
    writeSave("2.sav", "The Mill", 7, 1);
    writeSave("backup.sav.txt", "Shore", 1, 30);
    writeSave("a..b.sav", "Shore", 1, 30);
    writeSave("a..b.sav.write", "Shore", 1, 30);
    writeSave("old.sav", "Gone", 2, 5, 13);
    writeSave("5.sav", "Mixed", 2, 5);
    kjtest::writeFile(dir.file("Saves/5.recover"), "a marker the start could not read");
    kjtest::writeFile(dir.file("Saves/junk.sav"), "not a save");
    kjtest::writeFile(dir.file("Saves/1-World-Trevinor-Data.cache"), "cache");

    kjtest::StderrCapture capture;
    kj::AutoPtr<StateScreenLoadGame> load(StateScreenLoadGame::create(context, false, true));
    kj::AutoPtr<StateScreenLoadGame> save(StateScreenLoadGame::create(context, true, false));
    const std::string log = capture.take();
    EXPECT_NE(log.find("Rejecting incompatible version 13 (minimum supported version is 14)!"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Ignoring save 'Saves/a..b.sav': not a save's name."), std::string::npos) << log;
    // Each slot's header read ends its own line; listing the slots loads nothing, and says so.
    EXPECT_NE(log.find("Reading the header of Saves/2.sav... ok!\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("... Reading"), std::string::npos) << log;
    EXPECT_EQ(log.find("Loading Saves/"), std::string::npos) << log;
    EXPECT_NE(log.find("Ignoring save 'Saves/5.sav': its save was stopped and could not be repaired"),
              std::string::npos)
        << log;

    const std::vector<std::vector<std::string>> slots = {
        {"2", "The Mill", "7", dateOf("2.sav").cStr()},
        {"1", "Oakford", "3", dateOf("1.sav").cStr()},
        {"junk", "damaged save, its header cannot be read", "", dateOf("junk.sav").cStr()},
        {"5", "stopped save, '5.recover' is damaged", "", dateOf("5.sav").cStr()},
        {"", "+2 incompatible saves in the folder", "", ""},
    };
    const kj::GuiList& loadList = *load->impl().list;
    ASSERT_EQ(loadList.rows.count(), 5);
    for (int32_t r = 0; r < 5; ++r) {
        EXPECT_EQ(cells(loadList.rows[r]), slots[size_t(r)]) << r;
        EXPECT_EQ(loadList.rows[r].isSelectable, r < 2) << r;
    }
    EXPECT_EQ(loadList.selectedRow, 1) << "the slot in use, Saves/1";
    EXPECT_STREQ(load->impl().menu->items[0].name.cStr(), "LOAD GAME");

    const kj::GuiList& saveList = *save->impl().list;
    ASSERT_EQ(saveList.rows.count(), 6);
    EXPECT_FALSE(saveList.rows[4].isSelectable) << "no save goes into the refused slot either";
    EXPECT_EQ(cells(saveList.rows[0]), (std::vector<std::string>{"<NEW SLOT>", "", "", ""}));
    EXPECT_EQ(saveList.selectedRow, 2);
    EXPECT_STREQ(save->impl().menu->items[0].name.cStr(), "SAVE GAME");
    EXPECT_STREQ(save->impl().menu->items[0].action.cStr(), "START");
}

TEST(SaveSlotNames, DatesSlotFilesAndTheSingularCount)
{
    EXPECT_STREQ(formatSaveDate({2026, 3, 5, 10, 0, 0}).cStr(), "Mar 05, 2026");
    EXPECT_STREQ(formatSaveDate({2025, 12, 24, 0, 0, 0}).cStr(), "Dec 24, 2025");
    EXPECT_STREQ(formatSaveDate({0, 0, 0, 0, 0, 0}).cStr(), " 00, 0");
    struct Case {
        const char* file;
        const char* slot;
        bool belongs;
    };
    for (const Case& c : std::vector<Case>{{"1.sav", "1", true},
                                           {"1.sav.old", "1", true},
                                           {"1-World-Trevinor-Height.cache", "1", true},
                                           {"10.sav", "1", false},
                                           {"10-World-Data.cache", "1", false},
                                           {"1", "1", false},
                                           {"x1.sav", "1", false},
                                           {".sav", "", false}})
        EXPECT_EQ(isFileOfSaveSlot(c.file, c.slot), c.belongs) << c.file << " of " << c.slot;
}

TEST_F(SaveSlotTest, OneIncompatibleSaveKeepsTheWordSingular)
{
    writeSave("old.sav", "Gone", 2, 5, 13);
    kjtest::StderrCapture capture;
    kj::AutoPtr<StateScreenLoadGame> load(StateScreenLoadGame::create(context, false, false));
    capture.take();
    ASSERT_EQ(load->impl().list->rows.count(), 1);
    EXPECT_STREQ(load->impl().list->rows[0].cells[1].cStr(), "+1 incompatible save in the folder");
}

// Every slot the folder holds is named: one whose save file a stopped slot change set aside (its
// marker damaged, saying that its old save is kept, or none left beside its kept files), one with
// only a save's marker, and save files whose header is empty, zeroed or holds no player; each
// greyed with its reason.
TEST_F(SaveSlotTest, NamesTheSlotsItCannotOfferWithTheirReason)
{
    writeSave("1.sav", "Oakford", 3, 60);
    writeSave("4.sav.kept", "Shore", 2, 10);
    kjtest::writeFile(dir.file("Saves/4-World-A-Data.cache.kept"), "cache");
    kjtest::writeFile(dir.file("Saves/4.slot"), "a slot marker with a changed byte");
    kjtest::writeFile(dir.file("Saves/6-World-A-Data.cache.kept"), "cache");
    kjtest::writeFile(dir.file("Saves/7.recover"), "a save's marker with a changed byte");
    kjtest::writeFile(dir.file("Saves/empty.sav"), "");
    writeSave("zero.sav", "Zero", 1, 0, 0);
    SaveHeaderAndData nobody;
    nobody.header.version = currentSaveVersion;
    writeSaveFile(dir.file("Saves/nobody.sav").c_str(), nobody);
    const char* const byAge[] = {"4.slot", "6-World-A-Data.cache.kept", "7.recover", "empty.sav", "zero.sav",
                                 "nobody.sav"};
    for (int i = 0; i < 6; ++i)
        fs::last_write_time(dir.file(std::string("Saves/") + byAge[i]),
                            fs::file_time_type::clock::now() - std::chrono::minutes(2 + i));

    kjtest::StderrCapture capture;
    kj::AutoPtr<StateScreenLoadGame> load(StateScreenLoadGame::create(context, false, false));
    const std::string log = capture.take();
    const std::vector<std::vector<std::string>> rows = {
        {"1", "Oakford", "3", dateOf("1.sav").cStr()},
        {"4", "old save kept, '4.slot' is damaged", "", dateOf("4.slot").cStr()},
        {"6", "stopped save, '6-World-A-Data.cache.kept' is left", "", dateOf("6-World-A-Data.cache.kept").cStr()},
        {"7", "stopped save, '7.recover' is damaged", "", dateOf("7.recover").cStr()},
        {"empty", "damaged save, its header cannot be read", "", dateOf("empty.sav").cStr()},
        {"zero", "damaged save, its version is 0", "", dateOf("zero.sav").cStr()},
        {"nobody", "damaged save, its header holds no player", "", dateOf("nobody.sav").cStr()},
    };
    const kj::GuiList& list = *load->impl().list;
    ASSERT_EQ(list.rows.count(), int32_t(rows.size())) << log;
    for (int32_t r = 0; r < list.rows.count(); ++r) {
        EXPECT_EQ(cells(list.rows[r]), rows[size_t(r)]) << r;
        EXPECT_EQ(list.rows[r].isSelectable, r == 0) << r;
    }
    EXPECT_NE(log.find("Ignoring save slot '4': its save was stopped and could not be repaired"), std::string::npos)
        << log;
    // None of them is touched.
    EXPECT_EQ(saveFiles(), (std::set<std::string>{"1.sav", "4.sav.kept", "4-World-A-Data.cache.kept", "4.slot",
                                                  "6-World-A-Data.cache.kept", "7.recover", "empty.sav", "zero.sav",
                                                  "nobody.sav"}));
}

// Saving into another listed slot prepares it from the slot in use (slot 10 is another slot
// than 1) and asks the world to save; a world that refuses (this one has no game in play) leaves
// the new slot as it was, the slot in use and the configuration unchanged, and the screen open
// with "Saving FAILED!".
TEST_F(SaveSlotTest, ARefusedSaveIntoAListedSlotLeavesItAsItWas)
{
    makeWorld();
    writeSave("1.sav", "Oakford", 3, 10);
    writeSave("2.sav", "The Mill", 7, 20);
    writeSave("10.sav", "Shore", 1, 30);
    kjtest::writeFile(dir.file("Saves/1-World-Trevinor-Height.cache"), "height of 1");
    kjtest::writeFile(dir.file("Saves/2-World-Trevinor-Biome.cache"), "biome of 2");
    kjtest::writeFile(dir.file("Saves/10-World-Trevinor-Height.cache"), "height of 10");
    const kjtest::FolderSnapshot before = kjtest::snapshotFolder(dir.file("Saves"));

    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, true, false));
    ASSERT_STREQ(screen.impl().list->rows[2].cells[0].cStr(), "2");
    select(screen, 2);
    kjtest::StderrCapture capture;
    screen.onMenuAction("START");
    const std::string log = capture.take();

    EXPECT_NE(log.find("New save slot: Delete 2-World-Trevinor-Biome.cache"), std::string::npos) << log;
    EXPECT_NE(log.find("New save slot: Copy 1.sav to 2.sav"), std::string::npos) << log;
    EXPECT_EQ(log.find("Copy 10"), std::string::npos) << log;
    EXPECT_NE(log.find("World: no world to save."), std::string::npos) << "the world was asked";
    EXPECT_NE(log.find("New save slot \"Saves/2\" rolled back."), std::string::npos) << log;
    EXPECT_TRUE(kjtest::sameFiles(kjtest::snapshotFolder(dir.file("Saves")), before));
    EXPECT_STREQ(config.savePath.cStr(), "Saves/1");
    EXPECT_FALSE(fs::exists(dir.file("Config/User.cfg")));
    EXPECT_STREQ(screen.impl().statusText.cStr(), "Saving FAILED!");
    frame();
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);
}

// The slot in use is saved over without touching its files; the new-slot row takes the first free
// number (here refused by a world with no game in play, so slot 2 is gone again).
TEST_F(SaveSlotTest, SavesIntoTheSameSlotOrANewOne)
{
    writeSave("1.sav", "Oakford", 3, 10);
    writeSave("3.sav", "Shore", 1, 30);
    kjtest::writeFile(dir.file("Saves/1-World-Trevinor-Height.cache"), "height of 1");
    {
        StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, true, false));
        kjtest::StderrCapture capture;
        screen.onMenuAction("START"); // the selection: slot 1, in use
        const std::string log = capture.take();
        EXPECT_EQ(log.find("New save slot"), std::string::npos) << log;
        EXPECT_STREQ(config.savePath.cStr(), "Saves/1");
        afterLeaving();
    }
    makeWorld();
    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, true, false));
    select(screen, 0);
    kjtest::StderrCapture capture;
    screen.onMenuAction("START");
    const std::string log = capture.take();
    EXPECT_NE(log.find("New save slot: Copy 1-World-Trevinor-Height.cache to 2-World-Trevinor-Height.cache"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("New save slot \"Saves/2\" rolled back."), std::string::npos) << log;
    EXPECT_STREQ(config.savePath.cStr(), "Saves/1");
    EXPECT_EQ(saveFiles(), (std::set<std::string>{"1.sav", "1-World-Trevinor-Height.cache", "3.sav"}));
}

// A slot a stopped slot change left (its marker and kept files only) keeps its number: the
// new-slot row takes the next one that no file uses, and the stopped slot's files stay.
TEST_F(SaveSlotTest, TheNewSlotRowPassesOverAStoppedSlot)
{
    makeWorld();
    writeSave("1.sav", "Oakford", 3, 10);
    writeSave("2.sav.kept", "Shore", 2, 20);
    kjtest::writeFile(dir.file("Saves/2.slot"), "a slot marker with a changed byte");
    kjtest::writeFile(dir.file("Saves/3-World-Trevinor-Data.cache.kept"), "data of 3");
    const kjtest::FolderSnapshot before = kjtest::snapshotFolder(dir.file("Saves"));
    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, true, false));
    select(screen, 0);
    kjtest::StderrCapture capture;
    screen.onMenuAction("START");
    const std::string log = capture.take();
    EXPECT_NE(log.find("New save slot: Copy 1.sav to 4.sav"), std::string::npos) << log;
    EXPECT_TRUE(kjtest::sameFiles(kjtest::snapshotFolder(dir.file("Saves")), before)) << log;
}

// A copy that fails (a folder stands where a copy goes) stops the save: the slot in use, the
// configuration and the world's save stay untouched, no half-made slot is left, and the screen
// stays open showing "Saving FAILED!".
TEST_F(SaveSlotTest, AFailedCopyStopsTheSave)
{
    makeWorld();
    writeSave("1.sav", "Oakford", 3, 10);
    writeSave("2.sav", "The Mill", 7, 20);
    kjtest::writeFile(dir.file("Saves/1-World-Trevinor-Data.cache"), "data of 1");
    fs::create_directories(dir.file("Saves/2-World-Trevinor-Data.cache"));
    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, true, false));
    ASSERT_STREQ(screen.impl().list->rows[2].cells[0].cStr(), "2");
    select(screen, 2);
    kjtest::StderrCapture capture;
    screen.onMenuAction("START");
    const std::string log = capture.take();

    EXPECT_STREQ(config.savePath.cStr(), "Saves/1");
    EXPECT_STREQ(screen.impl().statusText.cStr(), "Saving FAILED!");
    EXPECT_NE(log.find("Saving FAILED!"), std::string::npos) << log;
    EXPECT_EQ(log.find("World: saving"), std::string::npos) << "no save was made";
    EXPECT_FALSE(fs::exists(dir.file("Config/User.cfg")));
    EXPECT_EQ(saveFiles(), (std::set<std::string>{"1.sav", "1-World-Trevinor-Data.cache", "2.sav",
                                                   "2-World-Trevinor-Data.cache"}))
        << "slot 2 holds no mix of old and new files";
    EXPECT_EQ(kjtest::readFile(dir.file("Saves/2.sav")).find("Oakford"), std::string::npos) << "2.sav is its own";
    frame();
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);
}

// A step of the preparation that fails (setting a file of the new slot aside, or a copy) rolls
// the new slot back at once: its files are as they were, no kept file or marker is left.
class FailingSaveDisk : public SaveFileSystem {
public:
    bool exists(const char* path) override { return fs::is_regular_file(path); }
    bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) override
    {
        if (failWrite == path) {
            failWrite.clear(); // once: the roll-back may write it
            return false;
        }
        kjtest::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
        return true;
    }
    bool readWhole(const char* path, kj::Array<uint8_t>& bytes) override
    {
        if (!exists(path))
            return false;
        bytes.clear();
        for (char c : kjtest::readFile(path))
            bytes.append(uint8_t(c));
        return true;
    }
    bool deleteFile(const char* path) override
    {
        std::error_code ignored;
        fs::remove(path, ignored);
        return !exists(path);
    }
    std::string failWrite;
};

TEST_F(SaveSlotTest, APreparationThatFailsRollsTheSlotBack)
{
    kjtest::writeFile(dir.file("Saves/1.sav"), "save 1");
    kjtest::writeFile(dir.file("Saves/1-W-Data.cache"), "data 1");
    kjtest::writeFile(dir.file("Saves/2.sav"), "save 2");
    kjtest::writeFile(dir.file("Saves/2-W-Data.cache"), "data 2");
    const kjtest::FolderSnapshot before = kjtest::snapshotFolder(dir.file("Saves"));
    for (const char* failing : {"Saves/2.sav.kept", "Saves/2-W-Data.cache.kept", "Saves/2-W-Data.cache",
                                "Saves/2.slot"}) {
        FailingSaveDisk disk;
        disk.failWrite = failing;
        setSaveFileSystem(&disk);
        kjtest::StderrCapture capture;
        EXPECT_FALSE(prepareSaveSlot("Saves", "1", "2")) << failing;
        capture.take();
        setSaveFileSystem(nullptr);
        EXPECT_TRUE(kjtest::sameFiles(kjtest::snapshotFolder(dir.file("Saves")), before)) << failing;
    }
}

// Loading takes the selected slot, writes the configuration and starts the world's load; with
// no slot in the folder START does nothing and BACK goes back to the opener.
TEST_F(SaveSlotTest, LoadsFromAListedSlot)
{
    makeWorld();
    writeSave("4.sav", "Oakford", 3, 10);
    writeSave("5.sav", "The Mill", 7, 20);
    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, false, true));
    EXPECT_TRUE(screen.keepsWorldRunning());
    ASSERT_STREQ(screen.impl().list->rows[1].cells[0].cStr(), "5");
    // A click on the selected row confirms it.
    click(200, 140 + 12 + 20);
    EXPECT_EQ(screen.impl().list->selectedRow, 0);
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown) << "a first click only selects";
    kjtest::StderrCapture capture;
    click(200, 140 + 12 + 40 + 20);
    click(200, 140 + 12 + 40 + 20);
    const std::string log = capture.take();
    EXPECT_STREQ(config.savePath.cStr(), "Saves/5");
    EXPECT_TRUE(fs::exists(dir.file("Config/User.cfg")));
    EXPECT_NE(log.find("Destroying the previous world."), std::string::npos) << "the world was asked: " << log;
    EXPECT_EQ(afterLeaving(), nullptr);

    fs::remove_all(dir.file("Saves"));
    for (bool fromMainMenu : {true, false}) {
        StateScreenLoadGame& empty = open(StateScreenLoadGame::create(context, false, fromMainMenu));
        EXPECT_EQ(empty.impl().list->rows.count(), 0);
        empty.onMenuAction("START");
        EXPECT_EQ(empty.fadeState, ScreenFadeState::Shown);
        empty.onMenuAction("BACK");
        State* back = afterLeaving();
        EXPECT_EQ(dynamic_cast<StateScreenMainMenu*>(back) != nullptr, fromMainMenu);
        EXPECT_EQ(dynamic_cast<StateScreenPause*>(back) != nullptr, !fromMainMenu);
    }
}

// A save damaged after its header is listed, but loading it fails before the world in play goes:
// the screen stays with "Loading FAILED!" and the slot in use stays.
TEST_F(SaveSlotTest, ASaveThatCannotBeLoadedKeepsTheWorldAndSaysSo)
{
    makeWorld();
    writeSave("6.sav", "Oakford", 3, 10);
    kjtest::writeFile(dir.file("Saves/6.sav"), kjtest::readFile(dir.file("Saves/6.sav")) + "damage");
    kjtest::StderrCapture capture;
    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, false, false));
    ASSERT_EQ(screen.impl().list->rows.count(), 1);
    screen.onMenuAction("START");
    const std::string log = capture.take();
    EXPECT_NE(log.find("damaged save file"), std::string::npos) << log;
    EXPECT_EQ(log.find("Destroying the previous world."), std::string::npos) << log;
    EXPECT_STREQ(config.savePath.cStr(), "Saves/1");
    EXPECT_FALSE(fs::exists(dir.file("Config/User.cfg")));
    EXPECT_STREQ(screen.impl().statusText.cStr(), "Loading FAILED!");
    EXPECT_EQ(std::string(screen.impl().statusReason.cStr()).find("damaged save file 'Saves/6.sav'"), 0u)
        << "the world's reason: " << screen.impl().statusReason.cStr();
    frame();
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);

    // Opened from the main menu, Escape after the failure goes back there.
    kjtest::StderrCapture quiet;
    StateScreenLoadGame& fromMenu = open(StateScreenLoadGame::create(context, false, true));
    fromMenu.onMenuAction("START");
    EXPECT_STREQ(fromMenu.impl().statusText.cStr(), "Loading FAILED!");
    EXPECT_TRUE(fromMenu.handleInput(escape(), nullptr));
    EXPECT_NE(dynamic_cast<StateScreenMainMenu*>(afterLeaving()), nullptr);
}

// A save the world refused on the death text's restart: the load screen opens as from the pause
// screen, with the failure and its reason, so that the player loads another save or goes back
// (BACK: the pause screen, which leads to the main menu); an open load screen just shows them.
TEST_F(SaveSlotTest, ARefusedRestartOpensTheLoadScreenWithTheReason)
{
    makeWorld();
    writeSave("1.sav", "Oakford", 3, 10);
    writeSave("2.sav", "The Mill", 7, 20);
    kjtest::writeFile(dir.file("Saves/1.slot"), "a marker the start could not read");
    kjtest::StderrCapture capture;
    openLoadFailure(context, "its save was stopped");
    auto* screen = dynamic_cast<StateScreenLoadGame*>(afterLeaving());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->impl().isSaveMode);
    EXPECT_FALSE(screen->keepsWorldRunning());
    EXPECT_STREQ(screen->impl().statusText.cStr(), "Loading FAILED!");
    EXPECT_STREQ(screen->impl().statusReason.cStr(), "its save was stopped");
    const kj::GuiList& list = *screen->impl().list;
    ASSERT_EQ(list.rows.count(), 2);
    EXPECT_EQ(cells(list.rows[0])[0], "2");
    EXPECT_TRUE(list.rows[0].isSelectable) << "another save can be loaded";
    EXPECT_EQ(cells(list.rows[1])[0], "1");
    EXPECT_FALSE(list.rows[1].isSelectable) << "the refused one is named, greyed";

    openLoadFailure(context, "again");
    EXPECT_EQ(afterLeaving(), screen) << "the open screen stays";
    EXPECT_STREQ(screen->impl().statusReason.cStr(), "again");
    screen->onMenuAction("BACK");
    EXPECT_NE(dynamic_cast<StateScreenPause*>(afterLeaving()), nullptr);
    EXPECT_NE(capture.take().find("Loading FAILED! again"), std::string::npos);
}

// Reasons too long for their place: a greyed slot's is cut with "..." before the date's column
// (a short one stays whole), and a failed load's is drawn in lines that each fit, lie on the
// screen right of the buttons and together hold the whole reason.
TEST_F(SaveSlotTest, LongReasonsStayInsideTheirPlace)
{
    kjtest::writeFile(dir.file("Saves/6-World-A-Data.cache.kept"), "cache");
    kjtest::writeFile(dir.file("Saves/empty.sav"), "");
    kjtest::RecordingCanvas canvas; // a character is half the text size wide
    kjtest::StderrCapture capture;
    StateScreenLoadGame* load = StateScreenLoadGame::create(context, false, false);
    load->impl().textCanvas = &canvas;
    StateScreenLoadGame& screen = open(load);
    const kj::GuiList& list = *screen.impl().list;
    const kj::GuiTextStyle style = list.theme.textStyle(list.theme.colorDisabled);
    const auto width = [&](const kj::String& text) { return screen.gui->measureText(canvas, text.cStr(), style).x; };
    const float reasonColumn = list.columnWidths[1] + list.columnWidths[2];
    const std::vector<std::pair<std::string, std::string>> reasons = {
        {"6", "stopped save, '6-World-A-Data.cache.kept' is left"},
        {"empty", "damaged save, its header cannot be read"},
    };
    ASSERT_EQ(list.rows.count(), int32_t(reasons.size()));
    for (const auto& [slot, reason] : reasons) {
        SCOPED_TRACE(slot);
        const kj::GuiListRow* found = nullptr;
        for (const kj::GuiListRow& row : list.rows)
            if (cells(row)[0] == slot)
                found = &row;
        ASSERT_NE(found, nullptr);
        const kj::GuiListRow& row = *found;
        EXPECT_LT(width(row.cells[1]), reasonColumn) << row.cells[1].cStr();
        if (width(kj::String(reason.c_str())) < reasonColumn) {
            EXPECT_EQ(cells(row)[1], reason);
        } else {
            EXPECT_TRUE(row.cells[1].endsWith("...")) << row.cells[1].cStr();
            const std::string kept(row.cells[1].cStr(), size_t(row.cells[1].length() - 3));
            EXPECT_EQ(reason.rfind(kept, 0), 0u) << kept;
            EXPECT_GT(kept.size(), reason.size() / 2) << "most of it stays";
        }
    }

    const std::string reason = "world cache cannot be read: Corrupted file \"Saves/Slot-Meadowlands-North-Data.cache\" "
                               "(it is empty)!";
    screen.showLoadFailure(kj::String((reason + "\n").c_str()));
    frame();
    const kj::Rect2f buttons = screen.impl().menu->rect(1.0f);
    std::vector<std::string> lines;
    for (const kj::Array<kj::Gui::Op>& layer : screen.gui->impl().layers)
        for (const kj::Gui::Op& op : layer) {
            if (op.kind != kj::Gui::OpKind::Text || op.align != kj::GuiTextAlign::Right ||
                op.name == "Loading FAILED!")
                continue;
            SCOPED_TRACE(op.name.cStr());
            lines.push_back(op.name.cStr());
            EXPECT_LE(width(op.name), op.rect.width);
            EXPECT_GE(op.rect.x, buttons.x + buttons.width);
            EXPECT_LE(op.rect.x + op.rect.width, 1280.0f);
            EXPECT_LE(op.rect.y + op.rect.height, 720.0f);
        }
    ASSERT_GE(lines.size(), 2u) << "too long for one line";
    std::string joined = lines[0];
    for (size_t i = 1; i < lines.size(); ++i)
        joined += " " + lines[i];
    EXPECT_EQ(joined, reason);
}

// Pad steps: right puts the focus on the list, up and down move within the slots (never onto the
// incompatible-saves row), left and BACK give the focus back to the menu.
TEST_F(SaveSlotTest, PadStepsMoveBetweenTheMenuAndTheSlots)
{
    writeSave("1.sav", "Oakford", 3, 10);
    writeSave("2.sav", "The Mill", 7, 20);
    kjtest::writeFile(dir.file("Saves/junk.sav"), "not a save");
    kjtest::StderrCapture capture;
    StateScreenLoadGame& screen = open(StateScreenLoadGame::create(context, false, false));
    capture.take();
    kj::GuiList& list = *screen.impl().list;
    auto step = [&](kj::GamePadButton button) {
        screen.handleInput(pad(button), nullptr);
        frame();
    };
    EXPECT_EQ(list.selectedRow, 0);
    step(kj::GamePadButton::DirPadDown);
    EXPECT_EQ(screen.impl().menu->highlighted, 1) << "the menu has the focus";
    step(kj::GamePadButton::DirPadRight);
    EXPECT_TRUE(screen.impl().listHasFocus);
    EXPECT_TRUE(list.isFocused);
    step(kj::GamePadButton::DirPadDown);
    step(kj::GamePadButton::DirPadDown);
    EXPECT_EQ(list.selectedRow, 1) << "the last slot; row 2 names the damaged save";
    step(kj::GamePadButton::DirPadUp);
    step(kj::GamePadButton::DirPadUp);
    EXPECT_EQ(list.selectedRow, 0);
    EXPECT_TRUE(screen.handleInput(pad(kj::GamePadButton::B), nullptr));
    EXPECT_FALSE(screen.impl().listHasFocus) << "BACK first leaves the list";
    EXPECT_EQ(screen.fadeState, ScreenFadeState::Shown);
    step(kj::GamePadButton::DirPadRight);
    step(kj::GamePadButton::DirPadLeft);
    EXPECT_FALSE(screen.impl().listHasFocus);
}

} // namespace
