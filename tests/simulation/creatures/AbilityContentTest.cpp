// The sample world's abilities from the packed data: the bog witch summons at the watchtower's
// fallen guards, her acolyte heals, the gas pocket throws the player off its feet, the hazel
// clumps bend, and the crossroads inn's door leads into the taproom.
#include "engine/entity/EntityTemplate.h"
#include "game/EntityTemplateFiles.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/animation/Actions.h"
#include "simulation/creatures/Abilities.h"
#include "world/WorldParams.h"

#include "support/GameDirSupport.h"

#include "CreatureSupport.h"

#include <gtest/gtest.h>

namespace {

// Checks that the packed game data fits the ability rules: templates are spawned by name, one
// update is run on them, and the expected action must be requested. Setup packs the data, mounts
// it and loads the templates, and the factory is then built on that library. Tests go through
// spawn() for templates and action() to look up an entity's action by name. Amounts and times
// belong to the data, so checks use the loaded values or only ask for more than zero. Components
// the templates may lack, and states such as standing on the ground, are set by hand.
class AbilityContent : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        if (shared::healthView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::healthView);
        CreatureTest::SetUp();
        dir.packGameData();
        library = loadEntityTemplates(*mountDataArchive(), nullptr);
        // A fatal failure here ends the setup before the factory is built on a null library, and
        // the test body is then not run.
        ASSERT_TRUE(library);
        factory.reset(new EntityFactory(library.get(), &config, &params, {160.0f, 160.0f}));
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        factory.reset();
        CreatureTest::TearDown();
    }
    // Commits the template under a fresh id and adds an InstanceComponent if it has none. The
    // position is written after the commit, so it replaces whatever the template gave; the
    // template therefore needs a transform.
    kj::Entity* spawn(const char* name, const kj::Vector3<float>& position = {})
    {
        const kj::EntityTemplate* found = library->getTemplate(name);
        EXPECT_NE(found, nullptr) << name;
        if (!found)
            return nullptr;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = const_cast<kj::EntityTemplate*>(found)->instantiate(transaction, nextId++);
        if (!entity->hasComponent<InstanceComponent>())
            entity->addComponent(kjtest::makeComponent(InstanceComponent::s_typeId));
        transaction.commit();
        component<TransformComponent>(entity).position = position;
        return entity;
    }
    // The result is null when no action has that name, so tests assert on it before reading the
    // request.
    static const ActionDesc* action(kj::Entity* entity, const char* name)
    {
        return findActionDesc(name, component<ActionComponent>(entity));
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(AbilityContent, TheBogWitchSummonsWhereAWatchtowerGuardFell)
{
    kj::Entity* witch = spawn("BogWitch");
    addComponent(witch, AIControlComponent::s_typeId);
    spawn("CausewayWatchtower", {8, 0, 0});
    const MageComponent& mage = component<MageComponent>(witch);
    // The interval comes from the data, so the steps are derived from it: the first stops 0.1
    // short and the second reaches it, whatever its length.
    for (float dt : {mage.spawnInterval - 0.1f, 0.1f})
        kj::EntityDatabase::transact([&](kj::EntityTransaction& t) { GameSystems::updateMage(t, dt, *factory); });
    EXPECT_TRUE(mage.isCasting);
    ASSERT_NE(action(witch, "Summon"), nullptr);
    EXPECT_TRUE(action(witch, "Summon")->isUseRequested);
}

TEST_F(AbilityContent, TheAcolyteAsksForItsHealForAHurtWitch)
{
    kj::Entity* acolyte = spawn("WitchAcolyte");
    for (uint32_t type : {AIControlComponent::s_typeId, FactionComponent::s_typeId})
        addComponent(acolyte, type);
    // A bare entity stands in for the witch, so its faction and damage are set here alone. Both
    // are left at their default positions, within the acolyte's reach.
    kj::Entity* witch = commitEntity({TransformComponent::s_typeId, HealthComponent::s_typeId,
                                      FactionComponent::s_typeId});
    setFactions(component<FactionComponent>(acolyte), {"Witch"}, {}, {"Witch"});
    component<FactionComponent>(witch).factionBits = component<FactionComponent>(acolyte).ownFactionBits;
    component<HealthComponent>(witch).healthDamageTaken = 40.0f;
    GameSystems::updateHealer();
    ASSERT_NE(action(acolyte, "Heal"), nullptr);
    EXPECT_TRUE(action(acolyte, "Heal")->isUseRequested);
    // The acolyte has a heal action, so the update only requests it and remembers the target; the
    // healing itself waits for the action's use.
    EXPECT_EQ(component<HealerComponent>(acolyte).healingTargetId, witch->m_id);
}

TEST_F(AbilityContent, TheGasPocketThrowsThePlayerOffItsFeet)
{
    kj::Entity* pocket = spawn("GasPocket", {5, 5, 0});
    kj::Entity* player = spawn("Player", {5.5f, 5, 0});
    component<CharacterMotionComponent>(player).feetContact = true;
    // Set by hand so the player is heavy enough for the pocket's mass limit, whatever mass the
    // template brings.
    component<PhysicsComponent>(player).mass = 80.0f;
    GameSystems::updateMines(*factory);
    EXPECT_GT(component<HealthComponent>(player).healthDamageTaken, 0.0f);
    // updateMines requests this action on the character it hits; the name links the rule to the
    // player's data, so renaming one side breaks the throw.
    ASSERT_NE(action(player, "DamageMine"), nullptr);
    EXPECT_TRUE(action(player, "DamageMine")->isUseRequested);
    const HealthComponent& gas = component<HealthComponent>(pocket);
    EXPECT_EQ(gas.healthDamageTaken, gas.health) << "spent";
}

// A character without health sets the gas pocket off unhurt, so it shows no hurt either.
TEST_F(AbilityContent, OnlyACharacterWithHealthIsThrownOffItsFeet)
{
    float x = 5.0f;
    for (const bool hasHealth : {true, false}) {
        SCOPED_TRACE(hasHealth);
        kj::Entity* pocket = spawn("GasPocket", {x, 5, 0});
        kj::Entity* player = spawn("Player", {x + 0.5f, 5, 0});
        // Entities are not cleared between rounds, so the next pair is placed 50 away, out of
        // reach of the first.
        x += 50.0f;
        component<CharacterMotionComponent>(player).feetContact = true;
        component<PhysicsComponent>(player).mass = 80.0f;
        // Without health there is nothing to damage, so no throw is requested, yet the pocket
        // still spends itself.
        if (!hasHealth)
            removeComponent(player, HealthComponent::s_typeId);
        GameSystems::updateMines(*factory);
        ASSERT_NE(action(player, "DamageMine"), nullptr);
        EXPECT_EQ(action(player, "DamageMine")->isUseRequested, hasHealth);
        const HealthComponent& gas = component<HealthComponent>(pocket);
        EXPECT_EQ(gas.healthDamageTaken, gas.health) << "spent either way";
    }
}

TEST_F(AbilityContent, ReedsBendAndTheInnDoorLeadsToTheTaproom)
{
    kj::Entity* bush = spawn("Reeds");
    EXPECT_TRUE(bush->hasComponent<WaveAnimationComponent>());
    EXPECT_FALSE(component<PhysicsComponent>(bush).solid) << "walked through";
    const StompComponent& wolf = component<StompComponent>(spawn("Wolf"));
    ASSERT_TRUE(wolf.sensor);
    // A stomper whose sensor radius is 0 bends nothing, so the data has to give the wolf a real
    // one.
    EXPECT_GT(wolf.sensor->radius, 0.0f);

    const ExitPortalComponent& door = component<ExitPortalComponent>(spawn("CrossroadsInnDoor"));
    EXPECT_EQ(door.world.identifier, "Interior-Inn");
    EXPECT_EQ(door.entrance, "Inn Door");
    // Flags and sounds only have to be present; which ones is left to the data.
    EXPECT_FALSE(door.enterFlags.isEmpty());
    EXPECT_FALSE(door.openSounds.isEmpty());
    ASSERT_TRUE(door.enterRadius.hasValue());
    const ExitPortalComponent& out = component<ExitPortalComponent>(spawn("InnDoorOut"));
    // Compared as literal text: the way out carries this marker and not the name of a fixed world
    // file.
    EXPECT_EQ(out.world.filename, "<ORIGINATOR>");
}

} // namespace
