// Loading a saved game: the reader's refusals, the load job's failures, the pieces it computes,
// and a save of a world loaded back.
#include "data/PersistentEntityData.h"
#include "session/SaveFiles.h"
#include "session/WorldLoad.h"
#include "game/factory/EntityFactory.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "session/NewWorld.h"
#include "session/WorldRecordFixture.h"
#include "session/WorldImpl.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// The map records day 3 at 6:00 as the last visit and the originator's clock is set hoursLater
// after it, so the expected hours are half that gap: 16:00 against 6:00 gives 10, and half of it
// is 5.
TEST(WorldLoadPieces, InteriorsAgeByHalfTheGameTimeSinceTheLastVisit)
{
    // Three hours halve to 1.5 and are expected as 2, so the fraction is not cut off. A clock four
    // hours behind the last visit gives 0 rather than a negative age, and World-Trevinor stays at
    // 0 even after ten hours.
    const struct {
        const char* world;
        float hoursLater;
        int32_t hours;
    } cases[] = {
        {"Interior-Crypt", 10.0f, 5}, {"Interior-Crypt", 3.0f, 2}, {"Interior-Crypt", -4.0f, 0},
        {"Interior-Crypt", 0.0f, 0},  {"World-Trevinor", 10.0f, 0},
    };
    for (const auto& c : cases) {
        WorldOriginatorParams originator;
        originator.worldId = WorldId("World-Trevinor");
        originator.dayIndex = 3;
        originator.timeOfDay = 6.0f + c.hoursLater;
        WorldMap map;
        map.lastVisitedDayIndex = 3;
        map.lastVisitedTimeOfDay = 6.0f;
        EXPECT_EQ(elapsedInteriorHours(originator, map, kj::String(c.world)), c.hours) << c.world << " " << c.hoursLater;
    }
    // The day is set but the world id is left unset: without a world that was left, the day count
    // alone must not age the interior.
    WorldOriginatorParams none;
    none.dayIndex = 9;
    EXPECT_EQ(elapsedInteriorHours(none, WorldMap(), kj::String("Interior-Crypt")), 0) << "no originator";
}

TEST(WorldLoadPieces, EndingFlagsAreDroppedWhereverTheWordStands)
{
    SaveData data;
    // The word opens EndingSea but sits in the middle of SawTheEndingTree, so a test of the prefix
    // alone would leave three flags instead of two. The other two flags show that the set is not
    // simply emptied.
    for (const char* flag : {"EndingSea", "MetTheFerryman", "SawTheEndingTree", "FirstSave"})
        data.questStorage.questFlags.insert(kj::String(flag));
    removeEndingFlags(data);
    EXPECT_EQ(data.questStorage.questFlags.count(), 2);
    EXPECT_TRUE(data.questStorage.questFlags.contains(kj::String("MetTheFerryman")));
    EXPECT_FALSE(data.questStorage.questFlags.contains(kj::String("SawTheEndingTree")));
}

// Adds to the record fixture what a load needs: a save in the slot that the world reads, and a
// wait for the job that a successful start leaves running.
class WorldLoadTest : public kjtest::WorldRecordFixture {
protected:
    std::vector<const char*> extraEmptyFiles() const override { return {"Config/Settings-Sound.txt"}; }

    // Yields until the state leaves Running, then joins the thread, so that a test reads the job's
    // results only after the thread has ended. Call it only after a start that returned true.
    void waitForJob()
    {
        while (world->jobState() == JobState::Running)
            std::this_thread::yield();
        impl().joinJobThread();
    }
    // Replaces the slot's save with one of the given version and world. It writes the .sav alone,
    // without the world's caches, so a save naming a real world still cannot be loaded from it.
    void writeSave(const char* worldName, uint32_t version)
    {
        SaveHeaderAndData save;
        save.header.version = version;
        save.header.worldSeed = 77;
        save.data.worldId = WorldId(worldName);
        save.data.questStorage.questFlags.insert(kj::String("EndingSea"));
        save.data.questStorage.questFlags.insert(kj::String("EverythingDreams"));
        std::filesystem::create_directories("Saves");
        writeSaveFile("Saves/3.sav", save);
    }
};

// No save is no refusal; a save that is there but cannot be read is refused with the reason.
TEST_F(WorldLoadTest, NothingStartsWithoutAReadableSaveOfVersion14OrLater)
{
    EXPECT_FALSE(world->startLoadGame()) << "no save";
    EXPECT_TRUE(world->loadRefusal().isEmpty());
    // 13 is the highest version still refused, one below the minimum of 14.
    writeSave("Interior-Hut", 13);
    kjtest::StderrCapture capture;
    EXPECT_FALSE(world->startLoadGame());
    EXPECT_NE(capture.take().find("Rejecting incompatible version 13 (minimum supported version is 14)!"),
              std::string::npos);
    EXPECT_STREQ(world->loadRefusal().cStr(), "its version 13 is older than 14, the oldest that loads");
    EXPECT_EQ(world->jobState(), JobState::Idle);

    writeSave("Interior-Hut", currentSaveVersion);
    // The file is first written whole in the current version, so the bytes appended to its end are
    // the only reason left for a refusal.
    kjtest::writeFile("Saves/3.sav", kjtest::readFile("Saves/3.sav") + "damage");
    kjtest::StderrCapture damaged;
    EXPECT_FALSE(world->startLoadGame());
    damaged.take();
    // The refusal now speaks of damage, so the second attempt has replaced the version text that
    // the first one left.
    EXPECT_NE(std::string(world->loadRefusal().cStr()).find("damaged save file 'Saves/3.sav'"), std::string::npos)
        << world->loadRefusal().cStr();
}

// A crafted save whose shelved character would come back in the tower from a player without
// persistent data is refused before the current world goes.
TEST_F(WorldLoadTest, ATowerSaveWithoutThePlayersDataIsRefusedAndNothingChanges)
{
    SaveHeaderAndData save;
    save.header.version = currentSaveVersion;
    save.data.worldId = WorldId("Interior-SnowPeakTower");
    save.header.player.templateName = "Player";
    // Only the shelved character gets persistent data; the header's player has a template name and
    // nothing more, which is the combination the start must refuse.
    save.data.shelvedPlayer.templateName = "Player";
    save.data.shelvedPlayer.persistentData = kj::SharedPtr<PersistentEntityData>(new PersistentEntityData);
    std::filesystem::create_directories("Saves");
    writeSaveFile("Saves/3.sav", save);
    // This flag and the world id below stand for the game in progress. Neither occurs in the save,
    // so a load that had begun to replace the world would show in the checks at the end.
    impl().questStorage.questFlags.insert(kj::String("MetTheFerryman"));
    impl().worldId = WorldId("Interior-Hut");

    kjtest::StderrCapture capture;
    EXPECT_FALSE(world->startLoadGame());
    const std::string log = capture.take();
    EXPECT_NE(log.find("Rejecting \"Saves/3.sav\": The saved player in \"Interior-SnowPeakTower\" has no "
                       "persistent data!"),
              std::string::npos)
        << log;
    EXPECT_EQ(world->jobState(), JobState::Idle);
    // Idle alone could also mean a job that has already failed; a null thread shows that the
    // refusal came before a job was made.
    EXPECT_EQ(impl().jobThread.get(), nullptr) << "no job started";
    EXPECT_TRUE(impl().questStorage.questFlags.contains(kj::String("MetTheFerryman")));
    EXPECT_EQ(impl().worldId.filename, "Interior-Hut");
    EXPECT_TRUE(std::filesystem::exists("Saves/3.sav"));
}

// A save whose marker the start could not settle (a damaged recovery or slot marker), or with a
// backup, temporary or kept file and no marker beside it, may be a mix of two saves: it is
// refused, naming the file, before the current world goes.
TEST_F(WorldLoadTest, ASaveLeftWithAMarkerIsRefusedAndNothingChanges)
{
    writeSave("Interior-Hut", currentSaveVersion);
    // The save has no caches either, yet the refusal must name the marker, so leftovers are
    // reported ahead of a missing cache. The list covers files of the slot itself, of its world's
    // caches and of the .sav.
    for (const char* marker : {"Saves/3.recover", "Saves/3.slot", "Saves/3.old", "Saves/3-Interior-Hut-Data.old",
                               "Saves/3-Interior-Hut-Height.write", "Saves/3.sav.kept"}) {
        SCOPED_TRACE(marker);
        kjtest::writeFile(marker, "damaged");
        kjtest::StderrCapture capture;
        EXPECT_FALSE(world->startLoadGame());
        const std::string log = capture.take();
        EXPECT_NE(log.find("Rejecting \"Saves/3.sav\": its save was stopped and could not be repaired ('" +
                           std::string(marker) + "' is left)!"),
                  std::string::npos)
            << log;
        EXPECT_EQ(impl().jobThread.get(), nullptr) << "no job started";
        EXPECT_NE(std::string(world->loadRefusal().cStr()).find(marker), std::string::npos);
        // Each marker goes before the next is written, or the refusal could name the earlier one.
        std::filesystem::remove(marker);
    }
}

TEST_F(WorldLoadTest, ASaveWithoutAWorldFailsTheJob)
{
    writeSave("", currentSaveVersion);
    // Here the start succeeds and the failure belongs to the job, so its text is looked for in
    // errorMessage() and not in loadRefusal().
    ASSERT_TRUE(world->startLoadGame());
    waitForJob();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_NE(std::string(world->errorMessage().cStr()).find("Error loading the world"), std::string::npos)
        << world->errorMessage().cStr();
}

// Without its world's caches the save cannot be loaded: it is refused, naming the cache, before
// the current world goes.
TEST_F(WorldLoadTest, ASaveWhoseCachesAreMissingIsRefusedAndKeepsTheFiles)
{
    writeSave("Interior-Hut", currentSaveVersion);
    kjtest::StderrCapture capture;
    EXPECT_FALSE(world->startLoadGame());
    const std::string log = capture.take();
    // The cache's name is put together from the slot and the save's world: 'Saves/3', then
    // 'Interior-Hut', then 'Data.cache'.
    EXPECT_NE(log.find("Rejecting \"Saves/3.sav\": its world cache 'Saves/3-Interior-Hut-Data.cache' is missing!"),
              std::string::npos)
        << log;
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_EQ(impl().jobThread.get(), nullptr) << "no job started";
    EXPECT_TRUE(std::filesystem::exists("Saves/3.sav"));
}

} // namespace
