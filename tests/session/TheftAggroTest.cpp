// The installed world's game rules: theft turns the owner on the thief with the owner's whole
// alert, through the aggro list the AI rules keep.
#include "data/Factions.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

namespace {

using TheftAggroTest = kjtest::InstalledWorldTest;

// Calls the aggro rule that an installed world binds and checks what it changes on the owner. A
// first call with thief 77 puts one entry with the thief's factions on the owner's aggro list,
// starts the label's alert timer and requests the Alert action; a second call with the same thief
// returns false. The rule takes a row of the transform view, so the entities are created in a
// transaction and looked up there before it is called.
TEST_F(TheftAggroTest, TheOwnerOfATakenItemAggroesTheThiefWithItsAlert)
{
    kjtest::StderrCapture quiet;
    prepare("Worlds/Interiors/Interior-Mill.txt");
    startNewGame();
    const GameRuleHooks& rules = impl().bubble->impl().gameRules;
    ASSERT_TRUE(rules.addToAggroList) << "bound when the world is installed";

    // An owner with a label and an "Alert" action, and an entity with neither.
    kj::Entity* owner = nullptr;
    // Has a transform and so a row in the view, but no AI, label or action; the rule must answer
    // it with false.
    kj::Entity* plain = nullptr;
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        owner = transaction.createEntity(90001, nullptr);
        owner->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
        owner->addComponent(kj::AutoPtr<kj::ComponentBase>(new AIControlComponent()));
        auto* label = new LabelComponent();
        // The alert timer is expected to start from this duration; a value other than 0 shows that
        // it was really set.
        label->alertDuration = 3.0f;
        owner->addComponent(kj::AutoPtr<kj::ComponentBase>(label));
        auto* action = new ActionComponent();
        // The action refers to its animation sequence by name, so the same key, Growl, gets an
        // entry below for the alert to find.
        ActionDesc& alert = action->actions.emplace();
        alert.name = "Alert";
        alert.defaultAnimationSequence = "Growl";
        action->animationSequences.insert(kj::String("Growl"), kj::Array<AnimationDesc>())->emplace().animationName =
            "Growl";
        owner->addComponent(kj::AutoPtr<kj::ComponentBase>(action));
        plain = transaction.createEntity(90002, nullptr);
        plain->addComponent(kj::AutoPtr<kj::ComponentBase>(new TransformComponent()));
    });
    shared::TransformViewType& transforms = registeredView(shared::transformView);
    const shared::TransformViewCursor* ownerRow = transforms.find(90001);
    ASSERT_NE(ownerRow, nullptr);
    kj::Array<kj::String> thief;
    thief.append(kj::String("Thieves"));
    const FactionBits factions = makeFactionBitSet(thief);

    EXPECT_TRUE(rules.addToAggroList(*ownerRow, 77, factions)) << "the owner was not aggroed before";
    const AIControlComponent& ai = *owner->getComponent<AIControlComponent>();
    ASSERT_EQ(ai.s.aggroList.count(), 1);
    EXPECT_EQ(ai.s.aggroList[0].entityId, 77);
    EXPECT_TRUE(ai.s.aggroList[0].isAggroedAt);
    EXPECT_EQ(ai.s.aggroList[0].factions, factions);
    EXPECT_FLOAT_EQ(owner->getComponent<LabelComponent>()->alertTimer, 3.0f) << "the label's alert";
    EXPECT_TRUE(owner->getComponent<ActionComponent>()->actions[0].isUseRequested) << "the Alert action";
    EXPECT_FALSE(rules.addToAggroList(*ownerRow, 77, factions)) << "already aggroed: no second alert";

    EXPECT_FALSE(rules.addToAggroList(*transforms.find(90002), 77, factions)) << "no AI, nothing to aggro";
}

} // namespace
