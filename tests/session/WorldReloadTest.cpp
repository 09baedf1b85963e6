// Hot reload of changed data files: which changes restart the game, the save files that go only
// behind the developer setting, and the removal of one slot's files.
#include "data/components/AttachmentComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/State.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"
#include "session/WorldReload.h"

#include "support/CaptureSupport.h"
#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(WorldReloadPaths, WhichChangesRestartTheGame)
{
    struct Case {
        const char* path;
        bool restarts;
    };
    const Case cases[] = {
        {"Mods/Trevinor/Entities/Objects.txt", true},
        {"data/Mods/Trevinor/Worlds/Interiors/Interior-Mill.txt", true},
        {"Mods/Trevinor/Config/Map.txt", false},
        {"Mods/Trevinor/Config/MapScreen.txt", false},
        {"Mods/Trevinor/Config/Inventory.txt", false},
        {"Mods/Trevinor/Config/Weather.txt", false},
        {"Mods/Trevinor/Worlds/World-Trevinor-Decorations.txt", false},
        {"Mods/Trevinor/Entities/Cameras.txt", false},
        {"Config/Settings.txt", false},
        {"Mods/Trevinor/Textures/Rock.png", false},
        {"mods/Trevinor/Entities/Objects.txt", false},
        {".txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isGameRestartingChange(kj::String(c.path)), c.restarts) << c.path;
}

void touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

std::set<std::string> filesIn(const char* directory)
{
    std::set<std::string> names;
    if (fs::exists(directory))
        for (const fs::directory_entry& entry : fs::directory_iterator(directory))
            names.insert(entry.path().filename().string());
    return names;
}

// Slot 3's save and world caches go; slot 30, the recovery marker and the temporary and backup
// twins stay.
TEST(WorldReloadSaveFiles, OnlyTheSlotsSaveAndCachesGo)
{
    kjtest::GameDir dir;
    for (const char* name : {"3.sav", "3-Interior-Mill-Height.cache", "3-World-DynamicEntities.cache", "3.recover",
                             "3.write", "3-Interior-Mill-Height.old", "30.sav", "30-Interior-Mill-Height.cache",
                             "3x.sav"})
        touch(std::string("Saves/") + name);
    deleteSaveFiles(kj::String("Saves/3"));
    EXPECT_EQ(filesIn("Saves"), (std::set<std::string>{"3.recover", "3.write", "3-Interior-Mill-Height.old", "30.sav",
                                                       "30-Interior-Mill-Height.cache", "3x.sav"}));
    deleteSaveFiles(kj::String("Missing/3")); // a missing folder deletes nothing
}

class WorldReloadTest : public kjtest::InstalledWorldTest {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        prepare("Worlds/Interiors/Interior-Mill.txt");
        kjtest::StderrCapture quiet;
        startNewGame();
        ASSERT_TRUE(world->saveGame(true));
        finishSave();
        ASSERT_TRUE(fs::exists("Saves/3.sav"));
    }
    void finishSave()
    {
        while (world->updateSave())
            std::this_thread::yield();
    }
    void reload(const char* path)
    {
        kj::Array<kj::String> changed;
        changed.append(kj::String(path));
        world->reloadDirtyFiles(changed);
    }
};

// A changed template file restarts into a new game and the save stays; a map, inventory or
// outside file does not restart.
TEST_F(WorldReloadTest, ATemplateChangeRestartsAndKeepsTheSave)
{
    kjtest::StderrCapture quiet;
    for (const char* path : {"Mods/Trevinor/Config/Map.txt", "Mods/Trevinor/Config/Inventory.txt",
                             "Config/Entities/Objects.txt"}) {
        reload(path);
        EXPECT_EQ(world->jobState(), JobState::Idle) << path;
        EXPECT_TRUE(world->isUsable()) << path;
    }
    const std::set<std::string> saved = filesIn("Saves");
    reload("Mods/Trevinor/Entities/Objects.txt");
    EXPECT_FALSE(world->isUsable());
    install(JobState::NewGameReady);
    EXPECT_EQ(filesIn("Saves"), saved) << "an outside edit never costs the player the save";
}

// Behind the developer setting the save's files go, after a running save has ended, so the save
// cannot put them back.
TEST_F(WorldReloadTest, TheDeveloperSettingDeletesTheSaveAfterTheSaveEnds)
{
    kjtest::StderrCapture quiet;
    impl().isSaveDeletedOnDataReload = true;
    ASSERT_TRUE(world->saveGame(true));
    reload("Mods/Trevinor/Entities/Objects.txt");
    install(JobState::NewGameReady);
    finishSave();
    for (const std::string& name : filesIn("Saves")) {
        EXPECT_EQ(name.find(".sav"), std::string::npos) << name;
        EXPECT_EQ(name.find(".cache"), std::string::npos) << name;
    }
}

// A change that restarts nothing finds the bones again: every attachment's and head tracker's
// cached bone index is reset, but not while a job builds a world in the entity database.
TEST_F(WorldReloadTest, CachedBonesAreFoundAgainUnlessAJobBuildsAWorld)
{
    kjtest::StderrCapture quiet;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* lantern = transaction.createEntity(900000, nullptr);
    lantern->addComponent(kjtest::makeComponent(AttachmentComponent::s_typeId));
    lantern->addComponent(kjtest::makeComponent(TransformComponent::s_typeId));
    transaction.commit();
    shared::AttachmentViewType& attachments = registeredView(shared::attachmentView);
    ASSERT_FALSE(attachments.isEmpty());
    shared::PlayerViewType& players = registeredView(shared::playerView);
    ASSERT_FALSE(players.isEmpty());
    ASSERT_NE(players[0].headTracking, nullptr);
    TargetTracker& tracker = players[0].headTracking->trackers.insert(kj::String("Reload"), kj::Array<TargetTracker>())->emplace();
    const struct {
        JobState state;
        int32_t expected;
    } cases[] = {{JobState::Running, 7}, {JobState::Idle, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        for (const shared::AttachmentViewCursor& row : attachments)
            row.attachment->boneIndex = 7;
        tracker.boneIndex = 7;
        impl().jobState.store(c.state);
        reload("Mods/Trevinor/Textures/Rock.png");
        impl().jobState.store(JobState::Idle);
        for (const shared::AttachmentViewCursor& row : attachments)
            EXPECT_EQ(row.attachment->boneIndex, c.expected);
        EXPECT_EQ(tracker.boneIndex, c.expected);
    }
}

class StoppingScreen : public State {};

// While a screen that stops the world is open, changes are dropped.
TEST_F(WorldReloadTest, NothingWhileAScreenStopsTheWorld)
{
    context.stateManager->currentState = kj::SharedPtr<State>(new StoppingScreen);
    reload("Mods/Trevinor/Entities/Objects.txt");
    context.stateManager->currentState = kj::SharedPtr<State>();
    EXPECT_EQ(world->jobState(), JobState::Idle);
    EXPECT_TRUE(world->isUsable());
}

} // namespace
