// The HUD bound to a world: the world's frame counts the messages on the screen down, so a
// message goes once its fade-in, hold and fade-out are over.
#include "hud/WorldHud.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"

#include "session/InstalledWorldFixture.h"
#include "session/WorldFixture.h"

#include "support/CaptureSupport.h"

#include <thread>

namespace {

using WorldHudBinding = kjtest::WorldTest;

TEST_F(WorldHudBinding, TheWorldsFrameCountsAMessageDownUntilItGoes)
{
    if (shared::displayMessageView.registrationIndex() < 0)
        kj::EntityDatabase::registerView(&shared::displayMessageView);
    World& world = makeWorld();
    WorldHud hud;
    hud.bind(world, context);
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    kj::Entity* entity = transaction.createEntity(1, "Messages");
    entity->addComponent(kj::AutoPtr<kj::ComponentBase>(new DisplayMessageComponent()));
    transaction.commit();
    DisplayMessageComponent& messages = *kj::EntityDatabase::findEntity(1)->getComponent<DisplayMessageComponent>();
    messages.showMessageText("You received Russet Apple.", 2);

    const auto& countDown = impl().frameHooks.updateDisplayMessages;
    ASSERT_TRUE(countDown);
    // A second of fading in, one shown and one fading out, at 30 frames a second.
    for (int frame = 0; frame < 45; ++frame)
        countDown(1.0f / 30.0f);
    EXPECT_EQ(messages.message, "You received Russet Apple.");
    EXPECT_FLOAT_EQ(messages.visibility(), 1.0f);
    for (int frame = 0; frame < 60; ++frame)
        countDown(1.0f / 30.0f);
    EXPECT_TRUE(messages.message.isEmpty()) << "still shown: " << messages.message.cStr();
    EXPECT_FLOAT_EQ(messages.visibility(), 0.0f);
}

// The save's line at the top right, as a save of the installed new game shows it: "Saving
// 3.sav..." and then "Saving completed.", which stays its six seconds (the fade-in within them)
// and fades out over one, at 30 frames a second of the world's time.
using SaveLineTest = kjtest::InstalledWorldTest;

TEST_F(SaveLineTest, SavingCompletedShowsSixSecondsAndFadesOutOverOne)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/World-Trevinor.txt");
    startNewGame();
    WorldHud hud;
    hud.bind(*world, context);
    const HUDCaption& line = hud.hud.statusCaption;
    ASSERT_TRUE(world->saveGame(true));
    while (world->updateSave())
        std::this_thread::yield();
    constexpr float kFrame = 1.0f / 30.0f;
    world->update(kFrame);
    EXPECT_STREQ(line.text.cStr(), "Saving 3.sav...");
    world->update(kFrame);
    EXPECT_STREQ(line.text.cStr(), "Saving completed.");
    for (int frame = 0; frame < 6 * 30 - 3; ++frame)
        world->update(kFrame);
    EXPECT_STREQ(line.text.cStr(), "Saving completed.");
    EXPECT_FLOAT_EQ(line.getOpacity(), 1.0f) << "shown to the end of its sixth second";
    for (int frame = 0; frame < 15; ++frame)
        world->update(kFrame);
    EXPECT_GT(line.getOpacity(), 0.0f);
    EXPECT_LT(line.getOpacity(), 1.0f) << "fading out";
    for (int frame = 0; frame < 20; ++frame)
        world->update(kFrame);
    EXPECT_TRUE(line.text.isEmpty()) << "gone after seven seconds: " << line.text.cStr();
}

} // namespace
