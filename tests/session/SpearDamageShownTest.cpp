// The damage the inventory shows for the wanderer with the reeve's ash spear in his hand is the
// blow the spear deals when he strikes: the figure adds the spear's damage for a player and its
// change of the base damage to his own base damage, and so does the blow, the game's own player
// template holding the stats that the change adds to.
#include "data/PersistentEntityData.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/app/InputEvent.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "session/PlayedWorldFixture.h"
#include "session/WorldImpl.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class SpearDamageShownTest : public kjtest::PlayedWorldTest {
protected:
    void SetUp() override
    {
        PlayedWorldTest::SetUp();
        installPlayerControls({{InputConfigAction::UseRightHand, kj::KeyCode::F}});
        kjtest::StderrCapture quiet;
        prepare("Worlds/World-Trevinor.txt");
        startNewGame();
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
        for (int i = 0; i < 150; ++i)
            frame();
    }
    void frame()
    {
        if (InstanceComponent* figure = player().entity->getComponent<InstanceComponent>())
            figure->isCulled = false;
        world->update(kFrame);
    }
};

TEST_F(SpearDamageShownTest, TheFigureShownIsTheBlowDealt)
{
    kjtest::StderrCapture quiet;
    // The spear into the right hand, as the inventory screen puts it there.
    kj::SharedPtr<PersistentEntityData> spear;
    const int32_t spearId = takeInRightHand("AshSpear", [this] { frame(); }, &spear);
    ASSERT_NE(spearId, -1) << "the spear is in the hand";

    // The inventory's figure: the wanderer's base damage and, for the spear in its slot, its
    // damage for a player and its change of the base damage.
    const float base = player().stat ? player().stat->damageBase : 0.0f;
    const float shown = base + spear->itemDamageByPlayer + spear->itemDamageBaseChange;
    EXPECT_GT(spear->itemDamageBaseChange, 0.0f) << "the spear changes the base damage";

    // A wolf near, so that the spear is drawn; then one strike.
    SpawnEntityInfo wolf;
    wolf.templateName = "Wolf";
    wolf.position = player().transform->position + kj::Vector3<float>(0.0f, 10.0f, 0.5f);
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { ASSERT_NE(impl().entityFactory->spawn(transaction, wolf), nullptr); });
    for (int i = 0; i < 10; ++i)
        frame();
    float blow = 0.0f;
    bool held = false;
    for (int i = 0; i < 30; ++i) {
        if (i < 3)
            holdKey(kj::KeyCode::F, held);
        else if (held)
            releaseKey(kj::KeyCode::F, held);
        frame();
        if (const kj::Entity* entity = kj::EntityDatabase::findEntity(spearId))
            if (const HealthChangeComponent* change = entity->getComponent<HealthChangeComponent>())
                blow = std::max(blow, -change->amount);
    }
    ASSERT_GT(blow, 0.0f) << "the strike arms the spear";
    EXPECT_FLOAT_EQ(blow, shown) << "the inventory shows " << shown << ", the spear deals " << blow;
}

} // namespace
