// The HUD bound to a world: the world's frame counts the messages on the screen down, so a
// message goes once its fade-in, hold and fade-out are over.
#include "hud/WorldHud.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/SharedViews.h"

#include "session/WorldFixture.h"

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

} // namespace
