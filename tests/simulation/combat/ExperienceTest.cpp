// Experience and levels: a grant reaches every listed earner once, experience turns into levels
// at the thresholds, a level heals and raises health and stamina, and the quiet form of a wake-up
// does all that without effects.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/combat/Experience.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const char kTemplates[] = "LevelUpSparkle { TransformComponent {} }\n";

// Gives the world a real entity factory with a single small template. Effects of a level-up can
// then be read from the factory's list of filed spawns.
class Experience : public kjtest::LiveWorldTest {
protected:
    // A negative index means the message view is not registered yet; the test guards against
    // registering it a second time, as it is shared between tests. The archive is written and the
    // library loaded before the factory is built from them.
    void SetUp() override
    {
        if (shared::displayMessageView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::displayMessageView);
        LiveWorldTest::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        factory.reset(new EntityFactory(library.get(), &config, &params, {160.0f, 160.0f}));
        world.entityFactory = factory.get();
        nextId = 1000;
    }
    // Entities go first, then the world's pointer to the factory, then the factory itself, so the
    // world is not left pointing at a destroyed one.
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        LiveWorldTest::TearDown();
    }

    // A character with a level, health 100 with 30 taken, stamina 100 with 40 spent, and an action
    // "Flex" that plays without an item.
    kj::Entity* earner(int32_t experience, int32_t base = 10, float multiplier = 1.5f)
    {
        // With the default arguments the thresholds are 15 at level 1 and 23 at level 2. Tests
        // that want no level-up pass a base of 1000, which puts the first threshold at 1500.
        kj::Entity* entity =
            commitEntity({LevelUpComponent::s_typeId, HealthComponent::s_typeId, StaminaComponent::s_typeId,
                          ActionComponent::s_typeId, TransformComponent::s_typeId});
        LevelUpComponent& levelUp = component<LevelUpComponent>(entity);
        levelUp.experience = experience;
        levelUp.experienceRequiredToLevelUp = base;
        levelUp.experienceRequiredMultiplierOnLevelUp = multiplier;
        levelUp.levelUpAction = "Flex";
        component<HealthComponent>(entity).health = 100.0f;
        component<HealthComponent>(entity).healthDamageTaken = 30.0f;
        component<StaminaComponent>(entity).stamina = 100.0f;
        component<StaminaComponent>(entity).staminaSpent = 40.0f;
        ActionDesc& flex = component<ActionComponent>(entity).actions.emplace();
        flex.name = "Flex";
        flex.defaultAnimationSequence = "Flex";
        component<TransformComponent>(entity).position = kj::Vector3<float>(5, 6, 7);
        return entity;
    }
    kj::Entity* messages()
    {
        // A level-up message needs such an entity to show on; a test that leaves it out checks the
        // silent case.
        return commitEntity({DisplayMessageComponent::s_typeId});
    }
    kj::Entity* victim(std::initializer_list<int32_t> fingerprints, bool requested, int32_t experience)
    {
        // The ids are appended as given, duplicates included, so a test can list an earner twice.
        kj::Entity* entity = commitEntity({ExperienceComponent::s_typeId});
        ExperienceComponent& granted = component<ExperienceComponent>(entity);
        for (int32_t id : fingerprints)
            granted.fingerprints.append(id);
        granted.isExperienceGrantingRequested = requested;
        granted.experience = experience;
        return entity;
    }
    void run(bool quiet)
    {
        // The transaction is finished when transact returns, so components removed by the update
        // are already gone when the test looks.
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { GameSystems::updateExperience(transaction, *factory, quiet); });
    }
    int spawnsFiled() const
    {
        // Counts requests in the factory's list, not entities in the world. Entries may be null
        // and are skipped.
        int count = 0;
        for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
            count += info && info->templateName == "LevelUpSparkle";
        return count;
    }
    void giveSpawn(kj::Entity* entity)
    {
        LevelUpComponent& levelUp = component<LevelUpComponent>(entity);
        // The array is created here, new for each entity, before an entry can be added to it.
        levelUp.levelUpSpawns = kj::SharedPtr<kj::Array<SpawnEntityInfo>>(new kj::Array<SpawnEntityInfo>());
        levelUp.levelUpSpawns->emplace().templateName = "LevelUpSparkle";
    }

    kjtest::GameDir dir;
    // The factory is given the addresses of the config, the params and the library. They are
    // declared before it, and members are destroyed in reverse order, so they outlast it.
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

// The threshold is base * multiplier^level, rounded, with 1 as the floor. For 10 and 1.5, level 2
// gives 22.5 and so 23, and level 3 gives 33.75 and so 34. A base of 0 or -5 ends at the floor.
TEST(ExperienceThreshold, RoundsHalfUpAndNeverFallsBelowOne)
{
    struct Case {
        int32_t base;
        float multiplier;
        int level;
        int threshold;
    };
    const Case cases[] = {
        {10, 1.5f, 1, 15}, {10, 1.5f, 2, 23}, {10, 1.5f, 3, 34}, {3, 1.0f, 7, 3},
        {0, 1.5f, 1, 1},   {-5, 1.0f, 2, 1},  {10, 0.0f, 1, 1},  {10, 0.01f, 3, 1},
    };
    for (const Case& c : cases) {
        LevelUpComponent levelUp;
        levelUp.experienceRequiredToLevelUp = c.base;
        levelUp.experienceRequiredMultiplierOnLevelUp = c.multiplier;
        EXPECT_EQ(experienceThreshold(levelUp, c.level), c.threshold)
            << c.base << " x " << c.multiplier << "^" << c.level;
    }
}

TEST_F(Experience, AGrantReachesEveryListedEarnerOnceAndIsThenGone)
{
    kj::Entity* first = earner(0, 1000);
    kj::Entity* second = earner(0, 1000);
    kj::Entity* other = earner(0, 1000);
    const int32_t a = first->m_id, b = second->m_id;
    // Naming a twice must not pay twice: 25 and not 50. The third earner is not listed and stays
    // at 0.
    kj::Entity* grant = victim({a, b, a}, true, 25);
    kj::Entity* waiting = victim({a}, false, 7);
    run(false);
    EXPECT_EQ(component<LevelUpComponent>(first).experience, 25) << "listed twice, granted once";
    EXPECT_EQ(component<LevelUpComponent>(second).experience, 25);
    EXPECT_EQ(component<LevelUpComponent>(other).experience, 0);
    EXPECT_FALSE(grant->hasComponent<ExperienceComponent>());
    EXPECT_TRUE(waiting->hasComponent<ExperienceComponent>()) << "not asked for yet";
    // The granting component was removed by the first run, so a second one adds nothing.
    run(false);
    EXPECT_EQ(component<LevelUpComponent>(first).experience, 25);
}

// Runs a whole world tick instead of the experience update alone, so it also shows that the tick
// includes that update. Reaching the threshold of 15 exactly is enough for the level and leaves 0.
TEST_F(Experience, ALevelUpHealsShowsItsMessageSpawnsAndStartsItsAction)
{
    kj::Entity* display = messages();
    kj::Entity* hero = earner(15);
    giveSpawn(hero);
    tick();
    const LevelUpComponent& levelUp = component<LevelUpComponent>(hero);
    EXPECT_EQ(levelUp.level, 2);
    EXPECT_EQ(levelUp.experience, 0) << "exactly the threshold";
    EXPECT_EQ(component<HealthComponent>(hero).healthDamageTaken, 0.0f);
    EXPECT_EQ(component<StaminaComponent>(hero).staminaSpent, 0.0f);
    EXPECT_STREQ(component<DisplayMessageComponent>(display).message.cStr(), "You have reached level 2!");
    EXPECT_EQ(component<DisplayMessageComponent>(display).currentPriority, 5);
    EXPECT_TRUE(component<ActionComponent>(hero).actions[0].isUseRequested);
    EXPECT_EQ(spawnsFiled(), 1);
    // Both originators of the effect must be the one who levelled up.
    for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
        if (info && info->templateName == "LevelUpSparkle") {
            EXPECT_EQ(info->logicalOriginatorId, hero->m_id);
            EXPECT_EQ(info->physicalOriginatorId, hero->m_id);
        }
}

TEST_F(Experience, TheQuietFormLevelsAndHealsWithoutEffects)
{
    kj::Entity* display = messages();
    kj::Entity* hero = earner(40);
    giveSpawn(hero);
    // From 40, level 1 takes 15 and leaves 25, level 2 takes 23 and leaves 2, which is below the
    // next threshold of 34. The result is level 3 with 2 over.
    run(true);
    EXPECT_EQ(component<LevelUpComponent>(hero).level, 3) << "15, then 23 of 40";
    EXPECT_EQ(component<LevelUpComponent>(hero).experience, 2);
    // The level the stats were last raised to must catch up in the quiet form as well.
    EXPECT_EQ(component<LevelUpComponent>(hero).levelOfCharacterStats, 3);
    EXPECT_EQ(component<HealthComponent>(hero).healthDamageTaken, 0.0f);
    EXPECT_TRUE(component<DisplayMessageComponent>(display).message.isEmpty());
    EXPECT_FALSE(component<ActionComponent>(hero).actions[0].isUseRequested);
    EXPECT_EQ(spawnsFiled(), 0);
}

TEST_F(Experience, SeveralLevelsAtOnceGrowTheStatsWithTheNewLevelAsExponent)
{
    // A multiplier of 1 keeps the threshold at 3, so 10 experience falls to 7, 4 and 1 over three
    // levels, from 1 to 4.
    kj::Entity* hero = earner(10, 3, 1.0f);
    LevelUpComponent& levelUp = component<LevelUpComponent>(hero);
    levelUp.levelUpMaxHealthIncrease = 2.0f;
    levelUp.maxHealthIncreaseMultiplierOnLevelUp = 2.0f;
    run(false);
    EXPECT_EQ(levelUp.level, 4);
    EXPECT_EQ(levelUp.experience, 1);
    // All three levels use the final level as the exponent: 3 * 2 * 2^4 = 96, which makes 196.
    // Raising level by level would give 2 * (4 + 8 + 16) = 56 instead.
    EXPECT_FLOAT_EQ(component<HealthComponent>(hero).health, 100.0f + 3 * 2.0f * 16.0f);
}

TEST_F(Experience, AStaminaIncreaseKeepsTheSpentShare)
{
    kj::Entity* hero = earner(0, 1000);
    LevelUpComponent& levelUp = component<LevelUpComponent>(hero);
    // Sets the level ahead of the stats without any experience, so the stats must catch up while
    // no level-up takes place.
    levelUp.level = 2;
    levelUp.levelUpMaxStaminaIncrease = 20.0f;
    StaminaComponent& stamina = component<StaminaComponent>(hero);
    stamina.staminaSpent = 50.0f;
    stamina.regenerationPerSecond = 5.0f;
    stamina.maxStaminaRegenerationPerSecond = 2.0f;
    run(false);
    // The maximum grows from 100 to 120, a factor of 1.2, and the other values grow with it: spent
    // 50 to 60, and the two regeneration rates 5 to 6 and 2 to 2.4. Half of the stamina was spent
    // before and half is after.
    EXPECT_FLOAT_EQ(stamina.stamina, 120.0f);
    EXPECT_FLOAT_EQ(stamina.staminaSpent, 60.0f);
    EXPECT_FLOAT_EQ(stamina.regenerationPerSecond, 6.0f);
    EXPECT_FLOAT_EQ(stamina.maxStaminaRegenerationPerSecond, 2.4f);
    EXPECT_EQ(levelUp.levelOfCharacterStats, 2);
    EXPECT_EQ(levelUp.level, 2) << "no level-up: the health stays damaged";
    EXPECT_EQ(component<HealthComponent>(hero).healthDamageTaken, 30.0f);
}

// Bad data: a threshold of 0 ends the loop at once per level, a stamina of 0 is left alone.
TEST_F(Experience, AZeroThresholdAndAZeroStaminaDoNotHangOrDivide)
{
    // A base of 0 is raised to the floor of 1, so 5 experience buys five levels, from 1 to 6, and
    // the loop ends.
    kj::Entity* hero = earner(5, 0, 1.0f);
    LevelUpComponent& levelUp = component<LevelUpComponent>(hero);
    levelUp.levelUpMaxStaminaIncrease = 20.0f;
    StaminaComponent& stamina = component<StaminaComponent>(hero);
    stamina.stamina = 0.0f;
    // With both values at 0, scaling by the share would compute 0 / 0, which gives NaN and would
    // then stay in the component. The check below looks for that.
    stamina.staminaSpent = 0.0f;
    run(false);
    EXPECT_EQ(levelUp.level, 6) << "each level took 1";
    EXPECT_EQ(levelUp.experience, 0);
    EXPECT_EQ(stamina.stamina, 0.0f);
    EXPECT_FALSE(std::isnan(stamina.staminaSpent));
    // The stats count as raised to level 6 even though the stamina was left as it was.
    EXPECT_EQ(levelUp.levelOfCharacterStats, 6);
}

TEST_F(Experience, WithoutADisplayALevelUpHappensSilently)
{
    // No display entity is created here, so the update finds nowhere to put its message and must
    // still grant the level.
    kj::Entity* hero = earner(15);
    run(false);
    EXPECT_EQ(component<LevelUpComponent>(hero).level, 2);
}

} // namespace
