// The running world's frame hands in a quest whose completion flag a rule has set.
#include "data/QuestDesc.h"
#include "game/WorldFlags.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

namespace {

using QuestFlagsFrameTest = kjtest::InstalledWorldTest;

TEST_F(QuestFlagsFrameTest, AFlagSetByARuleCompletesItsQuestInTheNextFrameOnce)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/Interiors/Interior-Mill.txt");
    startNewGame();
    QuestStorage& quests = impl().questStorage;
    // Only the name is set, so it is all that can tie this quest to its flag.
    kj::SharedPtr<QuestDesc> wolves(new QuestDesc());
    wolves->name = "Wolves";
    quests.activeQuests.append(wolves);
    // A frame before the flag is set: a quest handed in regardless of its flag would fail here.
    world->update(1.0f / 60.0f);
    ASSERT_EQ(quests.activeQuests.count(), 1) << "not handed in without its flag";

    // The flag is the quest's name followed by " Completed", set here directly in place of a rule.
    setFlag(quests.questFlags, kj::String("Wolves Completed"));
    world->update(1.0f / 60.0f);
    EXPECT_TRUE(quests.activeQuests.isEmpty());
    ASSERT_EQ(quests.completedQuests.count(), 1);
    EXPECT_EQ(quests.completedQuests[0].get(), wolves.get());
    // The test leaves the flag set, so a repeated hand-in would show as a count of 2.
    world->update(1.0f / 60.0f);
    EXPECT_EQ(quests.completedQuests.count(), 1) << "passed over once completed";
}

} // namespace
