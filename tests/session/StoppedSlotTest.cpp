// A slot that a stopped slot change left with only its damaged marker and its kept files keeps
// its number: the save screen's new slot and a new game save into a number that no file uses, the
// old save's files all stay through the save and a start, and the new save loads.
#include "engine/io/WinFileSystem.h"
#include "game/GameConfig.h"
#include "game/SaveSlotNames.h"
#include "session/InstalledWorldFixture.h"
#include "session/SaveFixture.h"
#include "session/SaveRecovery.h"
#include "session/SaveSlot.h"
#include "session/WorldImpl.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The save of the game into a new slot: as the save screen's "<NEW SLOT>" row makes it (true), or
// as a new game takes its slot (false).
class StoppedSlotTest : public kjtest::InstalledWorldTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        prepare("Worlds/Interiors/Interior-Mill.txt");
        kjtest::StderrCapture quiet;
        ASSERT_TRUE(world->startNewGame());
        install(JobState::NewGameReady);
    }
    // The save of the game into the slot the configuration names; its last caption.
    std::string save()
    {
        EXPECT_TRUE(world->saveGame(true));
        while (world->updateSave())
            std::this_thread::yield();
        kj::String last;
        for (kj::String caption = world->takeSaveCaption(); !caption.isEmpty(); caption = world->takeSaveCaption())
            last = caption;
        return last.cStr();
    }
};

TEST_P(StoppedSlotTest, KeepsItsNumberAndTheNewSaveGoesToOneNoFileUses)
{
    kjtest::StderrCapture capture;
    // Slot 1, saved and then stopped while a slot change set its files aside; slot 3 in use.
    config.savePath = "Saves/1";
    ASSERT_EQ(save(), "Saving completed.") << capture.take();
    kjtest::stopSlotChangeWithADamagedMarker("Saves", "1", "3");
    config.savePath = "Saves/3";
    ASSERT_EQ(save(), "Saving completed.") << capture.take();
    const kjtest::FolderSnapshot before = kjtest::snapshotFolder("Saves");
    ASSERT_TRUE(before.count("1.sav.kept"));
    ASSERT_TRUE(before.count("1.slot"));

    impl().worldSeed = 4242;
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    if (GetParam()) {
        const kj::String slot = findFreeSaveSlot(disk, "Saves");
        ASSERT_TRUE(prepareSaveSlot("Saves", kj::String("3"), slot)) << capture.take();
        config.savePath = kj::String::format("Saves/%s", slot.cStr());
    } else {
        config.findFreeSaveName(disk);
    }
    const std::string slot = config.savePath.substring(6).cStr();
    for (const auto& [name, bytes] : before)
        EXPECT_FALSE(isFileOfSaveSlot(name.c_str(), slot.c_str())) << name << " is of the new slot " << slot;
    EXPECT_EQ(save(), "Saving completed.") << capture.take();

    recoverInterruptedSaves();
    const kjtest::FolderSnapshot after = kjtest::snapshotFolder("Saves");
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << name << " is lost";
        EXPECT_EQ(after.at(name), bytes) << name;
    }
    EXPECT_TRUE(after.count(slot + ".sav")) << slot;
    impl().worldSeed = 0;
    ASSERT_TRUE(world->startLoadGame()) << world->loadRefusal().cStr();
    install(JobState::LoadReady);
    EXPECT_EQ(impl().worldSeed, 4242u);
    capture.take();
}

INSTANTIATE_TEST_SUITE_P(NewSlotRowAndNewGame, StoppedSlotTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "TheNewSlotRow" : "ANewGame";
                         });

} // namespace
