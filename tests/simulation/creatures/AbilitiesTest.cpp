// What characters and objects do of their own: mines set off by heavy feet, spawners, healers,
// mages, eaters, the gold pull, plants bent by stompers and debug motion.
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/creatures/Abilities.h"
#include "world/WorldParams.h"

#include "CreatureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs the creature ability updates by hand on small entities built from just the components a
// rule reads, then checks what the update wrote back. A test sets component fields, calls one
// update with a chosen time step and reads the same components again, so no game loop or physics
// step is involved. Updates that create or remove entities run inside a transaction through
// onTransaction, and their results are read after it returns. Spawns are counted from the
// factory's records, and pulls on bodies from the queued physics commands. The templates here are
// bare names with a transform, enough for a spawn to find them.
const char kTemplates[] = "Sprout { TransformComponent {} }\n"
                          "Ghoul { TransformComponent {} }\n"
                          "Sparks { TransformComponent {} }\n";

class Abilities : public kjtest::CreatureTest {
protected:
    void SetUp() override
    {
        // The views are shared objects that outlive a single test, so the index check keeps later
        // tests in the same process from registering them a second time.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::healthView, &shared::debugMotionView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        CreatureTest::SetUp();
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // The factory gets raw pointers to the library, config and params, so these members must
        // stay alive as long as it does.
        factory.reset(new EntityFactory(library.get(), &config, &params, {160.0f, 160.0f}));
        world.entityFactory = factory.get();
        nextId = 1000;
    }
    void TearDown() override
    {
        // Order matters: the entities go first while the factory still exists, then the world
        // drops its pointer before the factory is destroyed, so it is never left pointing at a
        // dead object.
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        CreatureTest::TearDown();
    }

    // A character on its feet of the mass, with health 200.
    kj::Entity* walker(const kj::Vector3<float>& position, float mass, bool isPlayer)
    {
        // Health 200 leaves room for a whole mine hit of 100, so a capped hit can be told from a
        // full one.
        std::vector<uint32_t> types{TransformComponent::s_typeId, InstanceComponent::s_typeId,
                                    CharacterMotionComponent::s_typeId, PhysicsComponent::s_typeId,
                                    HealthComponent::s_typeId};
        // This component is what makes the character the player to the rules; in the mine test it
        // lowers the damage from 100 to 70.
        if (isPlayer)
            types.push_back(PlayerControlComponent::s_typeId);
        kj::Entity* entity = commitEntity(types);
        component<TransformComponent>(entity).position = position;
        component<PhysicsComponent>(entity).mass = mass;
        component<CharacterMotionComponent>(entity).feetContact = true;
        component<HealthComponent>(entity).health = 200.0f;
        return entity;
    }
    // The mine starts invulnerable and loses that flag when it goes off. Its health keeps the
    // component's default, so tests compare its damage with its own health field and not with a
    // fixed number.
    kj::Entity* mine(const kj::Vector3<float>& position, float radius, float massLimit)
    {
        kj::Entity* entity =
            commitEntity({TransformComponent::s_typeId, MineComponent::s_typeId, HealthComponent::s_typeId});
        component<TransformComponent>(entity).position = position;
        component<MineComponent>(entity).radius = radius;
        component<MineComponent>(entity).massLimit = massLimit;
        component<HealthComponent>(entity).invulnerable = true;
        return entity;
    }
    // Counts spawn records and not living entities, skipping null entries. The records add up over
    // a test, so a second spawn of the same template gives 2.
    int32_t countSpawned(const char* templateName) const
    {
        int32_t count = 0;
        for (const kj::SharedPtr<SpawnEntityInfo>& info : factory->spawnInfos)
            if (info && info->templateName == templateName)
                ++count;
        return count;
    }
    // The rule is called while the transaction is open, so lambdas may capture the test's locals
    // by reference.
    template <class Rule>
    void onTransaction(Rule&& rule)
    {
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) { rule(transaction); });
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Declared after the library, config and params it points to, so it would also be destroyed
    // before them.
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(Abilities, AMineGoesOffUnderTheFirstHeavyEnoughCharacterOnItsFeetWithinItsRadius)
{
    // The mine below has radius 2 and mass limit 10, and both limits are inclusive: mass 10 at
    // distance 2.0 sets it off, while 9.9 or 2.01 does not. The player's 70 is 0.35 of the 200
    // health, where another character takes 100.
    const struct {
        const char* name;
        float distance, mass;
        bool isPlayer, onFeet, goesOff;
        float damage;
    } cases[] = {
        {"too light", 0.5f, 9.9f, false, true, false, 0.0f},
        {"in the air", 0.5f, 20.0f, false, false, false, 0.0f},
        {"exactly at the radius", 2.0f, 10.0f, false, true, true, 100.0f},
        {"beyond the radius", 2.01f, 10.0f, false, true, false, 0.0f},
        {"the player takes 35 of 200", 1.0f, 80.0f, true, true, true, 70.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case puts its mine at the same spot, so what the last case left must go or its
        // character could set off the new mine.
        kj::EntityDatabase::clear();
        kj::Entity* trap = mine({10, 10, 0}, 2.0f, 10.0f);
        kj::Entity* who = walker({10.0f + c.distance, 10, 0}, c.mass, c.isPlayer);
        // Overrides the foot contact that walker() turns on, which is how the airborne case is
        // made.
        component<CharacterMotionComponent>(who).feetContact = c.onFeet;
        GameSystems::updateMines(*factory);
        const HealthComponent& health = component<HealthComponent>(who);
        const HealthComponent& mineHealth = component<HealthComponent>(trap);
        EXPECT_FLOAT_EQ(health.healthDamageTaken, c.damage);
        EXPECT_EQ(health.isDamaged, c.goesOff);
        // A mine that goes off spends itself by taking damage equal to its whole health; one that
        // stays quiet takes none and remains invulnerable.
        EXPECT_EQ(mineHealth.healthDamageTaken, c.goesOff ? mineHealth.health : 0.0f);
        EXPECT_EQ(mineHealth.invulnerable, !c.goesOff);
        if (c.goesOff) {
            // The hit is booked under the mine's id, and the damage position is the mine's x of
            // 10, not the character's own position.
            ASSERT_EQ(health.hitCounters.count(), 1);
            EXPECT_EQ(health.hitCounters[0].dealerId, trap->m_id);
            EXPECT_EQ(health.lastDamagePosition.x, 10.0f);
        }
    }
}

TEST_F(Abilities, AMineNeverDealsMoreThanIsLeftAndCountsAnInvulnerableCharacter)
{
    kj::Entity* trap = mine({0, 0, 0}, 1.0f, 0.0f);
    kj::Entity* hurt = walker({0.5f, 0, 0}, 1.0f, false);
    // With 150 of 200 already taken only 50 is left, so a hit of 100 is cut to 50 and the total
    // stops at exactly 200.
    component<HealthComponent>(hurt).healthDamageTaken = 150.0f;
    GameSystems::updateMines(*factory);
    EXPECT_EQ(component<HealthComponent>(hurt).healthDamageTaken, 200.0f) << "100 asked, 50 left";

    // A dead mine stays dead; a new one under an invulnerable character.
    kj::Entity* second = mine({20, 0, 0}, 1.0f, 0.0f);
    // Twenty units from the first pair, far outside either radius of 1, so each character can only
    // meet its own mine.
    kj::Entity* guarded = walker({20.5f, 0, 0}, 1.0f, false);
    HealthComponent& health = component<HealthComponent>(guarded);
    health.invulnerable = true;
    // A counter for this dealer already exists with count 2 and timer 3. The hit must find it by
    // dealer id, raise it to 3 and restart the timer at 0, not append a second entry.
    health.hitCounters.append(HitCounter{second->m_id, 3.0f, 2});
    GameSystems::updateMines(*factory);
    EXPECT_EQ(health.healthDamageTaken, 0.0f);
    // Invulnerability stops the damage but not the signs of a hit: the damaged flag and the hit
    // counter still change.
    EXPECT_TRUE(health.isDamaged);
    ASSERT_EQ(health.hitCounters.count(), 1);
    EXPECT_EQ(health.hitCounters[0].count, 3);
    EXPECT_EQ(health.hitCounters[0].timer, 0.0f);
    EXPECT_EQ(component<HealthComponent>(second).healthDamageTaken, component<HealthComponent>(second).health)
        << "it still explodes";
    // The second update must leave the spent mine alone, so its damage still equals its health and
    // has not grown past it.
    EXPECT_EQ(component<HealthComponent>(trap).healthDamageTaken, component<HealthComponent>(trap).health);
}

TEST_F(Abilities, ANegativeIntervalSpawnerSpawnsOnceAndAGatedOneWaitsForItsFlag)
{
    kj::Entity* once = commitEntity({SpawnerComponent::s_typeId, TransformComponent::s_typeId});
    SpawnerInfo& info = component<SpawnerComponent>(once).spawners.emplace();
    info.spawn.templateName = "Sprout";
    // A negative interval means one spawn and no repeat: it fires on the first tick, and the later
    // ticks add nothing.
    info.interval = -1.0f;
    component<SpawnerComponent>(once).setFlags = kjtest::names({"Nest Seen"});
    kj::Entity* gated = commitEntity({SpawnerComponent::s_typeId, TransformComponent::s_typeId});
    SpawnerInfo& gate = component<SpawnerComponent>(gated).spawners.emplace();
    gate.spawn.templateName = "Ghoul";
    gate.interval = 5.0f;
    // The spawner needs this flag in the set passed to updateSpawners; a due timer alone is not
    // enough.
    gate.requireFlags = kjtest::names({"Night"});

    kj::Set<kj::String> flags;
    for (int i = 0; i < 3; ++i)
        onTransaction([&](kj::EntityTransaction& t) { GameSystems::updateSpawners(3.0f, &t, *factory, flags); });
    EXPECT_EQ(countSpawned("Sprout"), 1);
    EXPECT_EQ(countSpawned("Ghoul"), 0) << "its flag is not set";
    EXPECT_TRUE(flags.contains(kj::String("Nest Seen")));
    // Three ticks of 3 give 9. The timer passed its interval of 5 on the second tick but was not
    // reset, because the missing flag held the spawn back while time kept adding up.
    EXPECT_FLOAT_EQ(gate.timer, 9.0f);

    flags.insert(kj::String("Night"));
    // A step of 0 is enough, as the timer already stands at 9. After the spawn it goes back to 0
    // and does not keep the 4 left over.
    onTransaction([&](kj::EntityTransaction& t) { GameSystems::updateSpawners(0.0f, &t, *factory, flags); });
    EXPECT_EQ(countSpawned("Ghoul"), 1);
    EXPECT_EQ(gate.timer, 0.0f);
    // Without a transaction the spawn is queued on the factory.
    GameSystems::updateSpawners(5.0f, nullptr, *factory, flags);
    // The timer was at 0, so a step of 5 lands exactly on the interval and counts as due.
    EXPECT_EQ(countSpawned("Ghoul"), 2);
    EXPECT_EQ(countSpawned("Sprout"), 1);
}

TEST_F(Abilities, AHealerHealsTheFirstHurtFriendInReachAndPaysItsStamina)
{
    // This healer has no ActionComponent, so updateHealer heals at once; the next test adds one
    // and gets a request instead.
    kj::Entity* healer = commitEntity({TransformComponent::s_typeId, AIControlComponent::s_typeId,
                                       FactionComponent::s_typeId, HealerComponent::s_typeId,
                                       StaminaComponent::s_typeId});
    setFactions(component<FactionComponent>(healer), {"Village"}, {}, {"Village"});
    HealerComponent& heal = component<HealerComponent>(healer);
    heal.healingAmount = 5.0f;
    heal.healingDistance = 3.0f;
    heal.healingStaminaCost = 10.0f;
    heal.healingStaminaHoldRegenerationDuration = 2.0f;
    StaminaComponent& stamina = component<StaminaComponent>(healer);
    // Enough for two heals at 10 each, leaving 5, so the third is refused.
    stamina.stamina = 25.0f;

    // The healer is left at its default position and patients are placed along x, so x serves as
    // the distance to it.
    auto patient = [&](const char* faction, float x, float damage) {
        kj::Entity* entity =
            commitEntity({TransformComponent::s_typeId, HealthComponent::s_typeId, FactionComponent::s_typeId});
        component<TransformComponent>(entity).position = kj::Vector3<float>(x, 0, 0);
        component<HealthComponent>(entity).healthDamageTaken = damage;
        component<FactionComponent>(entity).factionBits = makeFactionBitSet(kjtest::names({faction}));
        return entity;
    };
    // The three patients to be passed over each fail one condition: the wrong faction, a distance
    // equal to the healing distance of 3, and no damage. Unlike a mine's radius, the healing
    // distance itself is out of reach.
    kj::Entity* foe = patient("Bandits", 1.0f, 20.0f);
    kj::Entity* far = patient("Village", 3.0f, 20.0f);
    kj::Entity* unhurt = patient("Village", 1.0f, 0.0f);
    kj::Entity* friendly = patient("Village", 2.0f, 3.0f);

    GameSystems::updateHealer();
    EXPECT_EQ(component<HealthComponent>(friendly).healthDamageTaken, 0.0f) << "5 asked, 3 taken";
    EXPECT_TRUE(component<HealthComponent>(friendly).isHealed);
    for (kj::Entity* other : {foe, far, unhurt})
        EXPECT_FALSE(component<HealthComponent>(other).isHealed);
    // The full cost of 10 is paid although only 3 of the 5 points were needed.
    EXPECT_EQ(stamina.staminaSpent, 10.0f);
    EXPECT_EQ(stamina.regenerationDelay, 2.0f);
    // After the heal the target id is back at -1 and no request is pending, so the next update
    // chooses afresh.
    EXPECT_EQ(heal.healingTargetId, -1);
    EXPECT_FALSE(heal.isUseRequested);

    // 8 minus the healing amount of 5 leaves 3, showing an uncapped heal next to the capped one
    // above.
    component<HealthComponent>(friendly).healthDamageTaken = 8.0f;
    GameSystems::updateHealer();
    EXPECT_EQ(component<HealthComponent>(friendly).healthDamageTaken, 3.0f);
    EXPECT_EQ(stamina.staminaSpent, 20.0f);
    GameSystems::updateHealer();
    EXPECT_EQ(component<HealthComponent>(friendly).healthDamageTaken, 3.0f) << "5 left, 10 needed";
    EXPECT_EQ(stamina.staminaSpent, 20.0f);
}

TEST_F(Abilities, AHealerWithActionsAsksForItsHealAndHealsWhenItIsUsed)
{
    kj::Entity* healer = commitEntity({TransformComponent::s_typeId, AIControlComponent::s_typeId,
                                       FactionComponent::s_typeId, HealerComponent::s_typeId,
                                       ActionComponent::s_typeId, HealthComponent::s_typeId});
    setFactions(component<FactionComponent>(healer), {"Village"}, {}, {"Village"});
    // The healer gets its own faction's bits, so it counts as its own friend; it is also the one
    // hurt entity here.
    component<FactionComponent>(healer).factionBits = component<FactionComponent>(healer).ownFactionBits;
    component<HealthComponent>(healer).healthDamageTaken = 10.0f;
    // The update finds the action by its name and raises the request on it, so the name must
    // match.
    ActionDesc& heal = component<ActionComponent>(healer).actions.emplace();
    heal.name = "Heal";
    GameSystems::updateHealer();
    EXPECT_TRUE(heal.isUseRequested) << "it may heal itself";
    EXPECT_EQ(component<HealerComponent>(healer).healingTargetId, healer->m_id);
    EXPECT_EQ(component<HealthComponent>(healer).healthDamageTaken, 10.0f) << "not before the action's use";

    // Set by hand in place of the action being carried out. This is the healer's own flag,
    // separate from the action's flag of the same name; it tells updateHealer to do the heal. The
    // amount is left at its default, which takes the damage from 10 to 9.
    component<HealerComponent>(healer).isUseRequested = true;
    GameSystems::updateHealer();
    EXPECT_EQ(component<HealthComponent>(healer).healthDamageTaken, 9.0f);
}

TEST_F(Abilities, AMageCastsAtEachRespawnPointOfAFallenGuardAndSummonsThere)
{
    kj::Entity* mage = commitEntity({TransformComponent::s_typeId, AIControlComponent::s_typeId,
                                     MageComponent::s_typeId, HeadTrackingComponent::s_typeId});
    MageComponent& caster = component<MageComponent>(mage);
    // Timeline for the runs below: 1 second of waiting starts a cast, 2 more finish it, then the
    // wait starts again.
    caster.spawnInterval = 1.0f;
    caster.castingDuration = 2.0f;
    caster.castingDistance = 10.0f;
    caster.spawn.templateName = "Ghoul";
    caster.castingSpawnsAtDestination.emplace().templateName = "Sparks";
    kj::Entity* far = commitEntity({DefensePointComponent::s_typeId, TransformComponent::s_typeId});
    component<TransformComponent>(far).position = kj::Vector3<float>(30, 0, 0);
    // At distance 30 this point lies beyond the casting distance of 10, so its respawn point must
    // still be there at the end.
    component<DefensePointComponent>(far).respawnPoints.append(kj::Vector3<float>(30, 0, 0));
    kj::Entity* point = commitEntity({DefensePointComponent::s_typeId, TransformComponent::s_typeId});
    component<TransformComponent>(point).position = kj::Vector3<float>(5, 0, 0);
    kj::Array<kj::Vector3<float>>& points = component<DefensePointComponent>(point).respawnPoints;
    points.append(kj::Vector3<float>(6, 0, 0));
    points.append(kj::Vector3<float>(7, 0, 0));

    auto run = [&](float dt) {
        onTransaction([&](kj::EntityTransaction& t) { GameSystems::updateMage(t, dt, *factory); });
    };
    run(0.5f);
    EXPECT_FALSE(caster.isCasting);
    // 0.5 + 0.5 reaches the interval exactly, which starts the cast. The respawn point is used up
    // now, not when the summon appears.
    run(0.5f);
    ASSERT_TRUE(caster.isCasting);
    EXPECT_EQ(caster.castingDestination.x, 6.0f);
    EXPECT_EQ(points.count(), 1);
    EXPECT_EQ(points[0].x, 7.0f) << "the last point takes the used one's place";
    EXPECT_EQ(component<HeadTrackingComponent>(mage).targetPoint.x, 6.0f);
    ASSERT_EQ(caster.castingSpawnIds.count(), 1);
    // The id is copied because the mage empties its list when the cast ends, and the check after
    // that still needs it.
    const int32_t sparks = caster.castingSpawnIds[0];
    EXPECT_EQ(countSpawned("Ghoul"), 0);
    run(1.0f);
    // The second of two 1-second steps completes the casting time of 2. Only then does the summon
    // appear.
    run(1.0f);
    EXPECT_FALSE(caster.isCasting);
    EXPECT_EQ(countSpawned("Ghoul"), 1);
    ASSERT_NE(kj::EntityDatabase::findEntity(sparks), nullptr);
    // The casting effect is not removed at once: it still exists and has been given an expiration.
    EXPECT_NE(kj::EntityDatabase::findEntity(sparks)->getComponent<ExpirationComponent>(), nullptr);
    EXPECT_TRUE(caster.castingSpawnIds.isEmpty());

    run(1.0f);
    EXPECT_EQ(caster.castingDestination.x, 7.0f);
    EXPECT_TRUE(points.isEmpty());
    EXPECT_EQ(component<DefensePointComponent>(far).respawnPoints.count(), 1) << "beyond the casting distance";
}

TEST_F(Abilities, TwoEatersOnOneBodyInOneTickEatItOnce)
{
    auto eater = [&](float x) {
        kj::Entity* entity = commitBall({x, 0, 0}, true, {EatComponent::s_typeId, HealthComponent::s_typeId});
        EatComponent& eat = component<EatComponent>(entity);
        eat.duration = 2.0f;
        // The sensor only needs to exist as a key for overlap(), which enters the contacts by
        // hand.
        eat.physicsSensor =
            kj::createShape(physics, kj::SphereGeometry(1.0f), kj::Vector3<float>(), kj::Quaternion(), nullptr, true);
        component<HealthComponent>(entity).healthDamageTaken = 30.0f;
        return entity;
    };
    kj::Entity* first = eater(0.0f);
    kj::Entity* second = eater(1.0f);
    kj::Entity* living = commitBall({0.5f, 1, 0}, true, {HealthComponent::s_typeId});
    kj::Entity* body = commitBall({0.5f, 0, 0}, true, {HealthComponent::s_typeId});
    HealthComponent& dead = component<HealthComponent>(body);
    dead.health = 50.0f;
    dead.healthDrain = 2.0f;
    dead.isNowDead = true;
    // The living body is entered first in both sensors, so an eater has to skip it to get to the
    // dead one.
    for (kj::Entity* e : {first, second}) {
        overlap(component<EatComponent>(e).physicsSensor.get(), living);
        overlap(component<EatComponent>(e).physicsSensor.get(), body);
    }
    // Saved beforehand because the update removes the body, after which neither its pointer nor
    // the health reference may be used.
    const int32_t bodyId = body->m_id;
    onTransaction([&](kj::EntityTransaction& t) { GameSystems::updateEating(t, 0.5f, *factory, physics); });

    EXPECT_EQ(kj::EntityDatabase::findEntity(bodyId), nullptr);
    ASSERT_NE(kj::EntityDatabase::findEntity(living->m_id), nullptr);
    // The body's 50 health outweighs the 30 damage, so the damage stops at 0 and does not go
    // negative. The eater also takes over the body's drain of 2.
    EXPECT_EQ(component<HealthComponent>(first).healthDamageTaken, 0.0f);
    EXPECT_EQ(component<HealthComponent>(first).healthDrain, 2.0f);
    // The timer starts at the duration of 2 and already loses this tick's 0.5.
    EXPECT_EQ(component<EatComponent>(first).timer, 1.5f);
    EXPECT_EQ(component<HealthComponent>(second).healthDamageTaken, 30.0f) << "the body was taken already";
    EXPECT_EQ(component<HealthComponent>(second).healthDrain, 0.0f);
    EXPECT_EQ(component<EatComponent>(second).timer, 0.0f);
}

TEST_F(Abilities, TheGoldPullDrawsOnlyDynamicAutoCollectableCoinsInRange)
{
    kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       TransformComponent::s_typeId, InteractionComponent::s_typeId});
    PlayerControlComponent& control = component<PlayerControlComponent>(player);
    control.goldPullEnabled = 1.0f;
    control.goldPullRange = 10.0f;
    control.goldPullMaxStrength = 4.0f;
    // Raises the pull point to (0, 0, 1), which is why the coins lie at z 1: the pull on the first
    // one is then purely along x.
    control.goldPullZOffset = 1.0f;
    auto coin = [&](const kj::Vector3<float>& at, bool collectable, bool dynamic) {
        kj::Entity* entity = commitBall(at, !dynamic, {MoneyComponent::s_typeId});
        component<MoneyComponent>(entity).isAutoCollectable = collectable;
        component<PhysicsComponent>(entity).isDynamic = dynamic;
        return entity;
    };
    // At distance 5 of 10 the pull is half: 4 x 0.5 strength x 0.5 seconds gives an impulse of 1
    // along negative x.
    kj::Entity* half = coin({5, 0, 1}, true, true);
    kj::Entity* atRange = coin({0, 10, 1}, true, true);
    // On the pull point itself there is no direction to pull in, so no command may be queued.
    kj::Entity* atPoint = coin({0, 0, 1}, true, true);
    kj::Entity* fixed = coin({2, 0, 1}, true, false);
    kj::Entity* plain = coin({2, 0, 1}, false, true);

    GameSystems::updateGoldPull(0.5f, physics);
    const auto pulled = commandsFor(half);
    ASSERT_EQ(pulled.size(), 1u);
    EXPECT_EQ(pulled[0].code, int32_t(kj::ActorCommandCode::AddImpulse));
    EXPECT_FLOAT_EQ(pulled[0].vector.x, -1.0f) << "half of 4 x 0.5, towards the player";
    EXPECT_FLOAT_EQ(pulled[0].vector.y, 0.0f);
    for (kj::Entity* e : {atRange, atPoint, fixed, plain})
        EXPECT_TRUE(commandsFor(e).empty());

    // The queue still holds the first run's impulse; without clearing it the check below would
    // fail even with the pull turned off.
    physics.queues.actorCommands.clear();
    control.goldPullEnabled = 0.0f;
    GameSystems::updateGoldPull(0.5f, physics);
    EXPECT_TRUE(physics.queues.actorCommands.isEmpty());
}

TEST_F(Abilities, AStomperBendsPlantsInItsSensorByTheirNearness)
{
    auto stomper = [&](const kj::Vector3<float>& at, float radius) {
        kj::Entity* entity = commitEntity(
            {InstanceComponent::s_typeId, StompComponent::s_typeId, TransformComponent::s_typeId});
        component<TransformComponent>(entity).position = at;
        component<InstanceComponent>(entity).isCulled = false;
        StompComponent& stomp = component<StompComponent>(entity);
        stomp.sensor = kj::SharedPtr<CollisionShapeInfo>(new CollisionShapeInfo());
        // Nearness is judged by this radius and not by the sphere of 1 created below, so one
        // stomper can be given size 0 with the same shape.
        stomp.sensor->radius = radius;
        stomp.sensorShape =
            kj::createShape(physics, kj::SphereGeometry(1.0f), kj::Vector3<float>(), kj::Quaternion(), nullptr, true);
        return entity;
    };
    // maxBend is in degrees while bendValue is in radians, hence the pi / 180 in the checks.
    auto plant = [&](const kj::Vector3<float>& at, float maxBend) {
        kj::Entity* entity = commitBall(at, true, {WaveAnimationComponent::s_typeId});
        component<WaveAnimationComponent>(entity).maxBend = maxBend;
        return entity;
    };
    kj::Entity* feet = stomper({0, 0, 0}, 3.0f);
    kj::Entity* under = plant({0, 0, 0}, 30.0f);
    kj::Entity* near = plant({0, 2, 0}, 60.0f);
    kj::Entity* stiff = plant({2, 0, 0}, 5.0f);
    kj::Entity* sizeless = stomper({0, 0, 0}, 0.0f);
    // Contacts are entered for the stomper of radius 0 as well, to show that it neither changes
    // the bends nor leaves a value that is not finite.
    for (kj::Entity* p : {under, near, stiff}) {
        overlap(component<StompComponent>(feet).sensorShape.get(), p);
        overlap(component<StompComponent>(sizeless).sensorShape.get(), p);
    }
    GameSystems::updateStomp(0.1f, physics);

    const WaveAnimationComponent& full = component<WaveAnimationComponent>(under);
    // At distance 0 the bend is stopped by the plant's limit, 30 degrees or about 0.524. There is
    // no direction to bend away in, so the axis falls back to x.
    EXPECT_FLOAT_EQ(full.bendValue, 30.0f * 3.14159265f / 180.0f);
    EXPECT_EQ(full.bendAxis.x, 1.0f);
    const WaveAnimationComponent& quarter = component<WaveAnimationComponent>(near);
    // Both other plants are at distance 2. This one gets 0.25, well below its limit of about 1.05,
    // while the stiff one is cut to 5 degrees, about 0.087.
    EXPECT_FLOAT_EQ(quarter.bendValue, 0.25f);
    EXPECT_FLOAT_EQ(quarter.bendAxis.x, 1.0f) << "across the line to the stomper";
    EXPECT_FLOAT_EQ(quarter.bendAxis.y, 0.0f);
    EXPECT_FLOAT_EQ(component<WaveAnimationComponent>(stiff).bendValue, 5.0f * 3.14159265f / 180.0f);
    for (kj::Entity* p : {under, near, stiff})
        EXPECT_TRUE(std::isfinite(component<WaveAnimationComponent>(p).bendValue));

    // Hidden, it bends nothing; the plants relax by 5 a second only while something stomps.
    component<InstanceComponent>(feet).isHidden = true;
    GameSystems::updateStomp(0.1f, physics);
    // Relaxing at 5 a second for 0.1 would take off 0.5, more than the whole bend, so an unchanged
    // 0.25 shows that none took place.
    EXPECT_FLOAT_EQ(quarter.bendValue, 0.25f);
}

TEST_F(Abilities, DebugMotionFliesStraightAtItsSpeed)
{
    kj::Entity* rig = commitEntity({TransformComponent::s_typeId, DebugMotionComponent::s_typeId});
    component<TransformComponent>(rig).position = kj::Vector3<float>(1, 1, 1);
    component<DebugMotionComponent>(rig).defaultSpeed = 3.0f;
    // The direction is not normalised: its length of 2 multiplies the speed, so y moves 2 x 3 x
    // 0.5 = 3, from 1 to 4.
    component<DebugMotionComponent>(rig).moveDirection = kj::Vector3<float>(0, 2, 0);
    updateDebugMotion(0.5f);
    const TransformComponent& transform = component<TransformComponent>(rig);
    EXPECT_EQ(transform.position.y, 4.0f);
    EXPECT_EQ(transform.previousPosition.y, 1.0f);
    component<DebugMotionComponent>(rig).moveDirection = kj::Vector3<float>();
    updateDebugMotion(0.5f);
    EXPECT_EQ(transform.position.y, 4.0f);
    // Standing still must also update the previous position, or the rig would seem to be moving
    // still.
    EXPECT_EQ(transform.previousPosition.y, 4.0f);
}

} // namespace
