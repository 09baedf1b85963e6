// The sample world's creatures from the packed data: the rabbit that fears the player, the
// sapling that grows with its trunk, the fireflies of the bramble and the foxgloves, the
// watchtower's guards and the eldest king's blood lust.
#include "engine/entity/EntityTemplate.h"
#include "game/EntityTemplateFiles.h"
#include "simulation/WorldTick.h"

#include "support/GameDirSupport.h"

#include "CreatureSupport.h"

#include <gtest/gtest.h>

namespace {

// Packs the game data into an archive, loads the template library from it and instantiates
// creatures by template name, so the checks see the values the data really carries instead of
// components filled in by hand. SetUp() has to load the library before spawn() can look anything
// up in it. Most checks compare components straight after spawning; the firefly test also runs the
// world for a while. The directory and the library belong to the fixture, so they are made anew
// for each test.
class CreatureContent : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        // The views are shared objects that outlive a single test, and a negative index marks one
        // not registered yet, so the check keeps a later test in the same process from registering
        // them twice.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::transformView, &shared::dummyView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        CreatureTest::SetUp();
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        ASSERT_TRUE(library);
    }
    // An unknown name records a failure and returns null. The position is written after the commit
    // and replaces whatever the template gave.
    kj::Entity* spawn(const char* name, const kj::Vector3<float>& position = {})
    {
        const kj::EntityTemplate* found = library->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        if (!found)
            return nullptr;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
        transaction.commit();
        component<TransformComponent>(entity).position = position;
        return entity;
    }

    kjtest::GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
};

TEST_F(CreatureContent, TheRabbitFearsThePlayerAndJumpsAwayFromIt)
{
    const FactionComponent& rabbit = component<FactionComponent>(spawn("Rabbit"));
    const FactionComponent& player = component<FactionComponent>(spawn("Player"));
    EXPECT_TRUE((rabbit.fleeFromFactionBits & player.ownFactionBits).any());
    const FactionComponent& wolf = component<FactionComponent>(spawn("Wolf"));
    EXPECT_TRUE((rabbit.fleeFromFactionBits & wolf.ownFactionBits).any());
    const FactionComponent& sheep = component<FactionComponent>(spawn("Sheep"));
    EXPECT_TRUE((rabbit.fleeFromFactionBits & sheep.ownFactionBits).none());

    const DartingComponent& darting = component<DartingComponent>(spawn("Rabbit"));
    // The strength is drawn from base - range to base + range, so a negative upper end rules out a
    // dart towards the feared: -20 and 5 would give -25 to -15.
    EXPECT_LT(darting.impulseMagnitudeBase + darting.impulseMagnitudeRange, 0.0f) << "always away";
    // The upward push is the drawn strength times the multiplier, so with a negative strength the
    // multiplier must be negative too.
    EXPECT_GT(darting.impulseMagnitudeBase * darting.impulseMultiplierZ, 0.0f) << "and upwards";
}

TEST_F(CreatureContent, TheSaplingGrowsWithItsTrunk)
{
    kj::Entity* sapling = spawn("HazelSapling");
    EXPECT_GT(component<GrowthComponent>(sapling).durationRangeInHours.x, 0.0f);
    ASSERT_TRUE(component<PhysicsComponent>(sapling).shapes);
    EXPECT_NE(component<PhysicsComponent>(sapling).shapes->find(kj::String("Trunk")), nullptr);
    EXPECT_TRUE(sapling->hasComponent<LabelComponent>());
}

TEST_F(CreatureContent, FirefliesFindTheirBramble)
{
    kj::Entity* bush = spawn("FireflyBush", {10, 10, 0});
    // The firefly starts about 2.45 from the foxgloves and 3 from the bush, so choosing the bush
    // is not a matter of the nearest entity.
    spawn("Foxgloves", {13, 10, 0});
    kj::Entity* firefly = spawn("Firefly", {12, 12, 1});
    ASSERT_TRUE(firefly->hasComponent<PointLightComponent>());
    for (int i = 0; i < 10; ++i)
        tick(0.1f);
    EXPECT_EQ(component<SwarmComponent>(firefly).parentId, bush->m_id);
    EXPECT_NE(component<TransformComponent>(firefly).position, kj::Vector3<float>(12, 12, 1));
    EXPECT_TRUE(component<SwarmTargetComponent>(bush).positionBase.hasValue()) << "the bush's middle drifts";
}

TEST_F(CreatureContent, TheWatchtowerIsDefendedByItsGuardsAndTheKingLustsForBlood)
{
    kj::Entity* tower = spawn("CausewayWatchtower");
    EXPECT_NE(tick::defendedView().find(tower->m_id), nullptr);
    const FactionComponent& guard = component<FactionComponent>(spawn("TowerGuard"));
    EXPECT_TRUE((component<FactionComponent>(tower).ownFactionBits & guard.friendFactionBits).any());

    kj::Entity* king = spawn("EldestKing");
    EXPECT_TRUE(king->hasComponent<LabelComponent>());
    EXPECT_TRUE(king->hasComponent<PhysicsComponent>());
    DialogueComponent& dialogue = component<DialogueComponent>(king);
    dialogue.selectFarTextSet(kj::String("BloodLust"));
    // Stops the test before a negative index could be used on the array below.
    ASSERT_GE(dialogue.currentFarTextSetIndex, 0);
    EXPECT_EQ(dialogue.farTextSets[dialogue.currentFarTextSetIndex].farTextSetId, "BloodLust");
}

} // namespace
