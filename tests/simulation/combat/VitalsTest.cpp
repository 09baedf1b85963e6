// Stamina coming back, the health display and armour upkeep, and entities expiring: the delay
// holds the regeneration, spending is capped, the display catches up without overshooting, recent
// changes and hit counters age and go, the player's armour mends, and an expired entity fades
// (lights, one-shot sounds, emitters, also of its attachments) and goes only once nothing of it
// can be seen; with health it is killed instead.
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/factory/EntityFactory.h"
#include "simulation/combat/Vitals.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

namespace {

// Adds an entity factory to the live world, because expiring entities need one. Entities are put
// together from bare components instead of templates, and the update functions are mostly called
// directly with a chosen time step; one test goes through the whole tick.
class Vitals : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        // An empty inventory config and a library with a single bare template are all the factory
        // needs here, as no test spawns from a template.
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText("Nothing { TransformComponent {} }\n");
        factory.reset(new EntityFactory(library.get(), &config, &params, {160.0f, 160.0f}));
        world.entityFactory = factory.get();
        nextId = 1000;
    }
    void TearDown() override
    {
        // The order matters: the entities go while the factory still exists, and the world lets go
        // of its pointer before the factory is destroyed, so nothing is left pointing at it.
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        LiveWorldTest::TearDown();
    }

    // Makes an entity whose time is already set, with further components added on request. Seconds
    // below zero mean it has expired before the first update.
    kj::Entity* expiring(float seconds, std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{ExpirationComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* entity = commitEntity(types);
        component<ExpirationComponent>(entity).seconds = seconds;
        return entity;
    }
    kj::Entity* attachedTo(kj::Entity* parent, std::initializer_list<uint32_t> extra)
    {
        std::vector<uint32_t> types{AttachmentComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* entity = commitEntity(types);
        // The link is held by the child alone, as the parent's id. The parent has no list of its
        // attachments.
        component<AttachmentComponent>(entity).parentEntityId = parent->m_id;
        return entity;
    }
    void expire(float dt = 0.1f)
    {
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            GameSystems::updateExpiration(transaction, dt, *factory, quests);
        });
    }
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

TEST_F(Vitals, StaminaComesBackAfterItsDelayAndStaysWithinItsBounds)
{
    struct Case {
        float delay, spent, maxSpent;
        float delayAfter, spentAfter, maxSpentAfter;
        const char* what;
    };
    // stamina 100, 10 back per second, exhaustion 2 s, the cap 20 per second; dt 0.5.
    const Case cases[] = {
        {0.0f, 50.0f, 10.0f, 0.0f, 45.0f, 0.0f, "no delay: regenerates"},
        {0.5f, 50.0f, 0.0f, 0.0f, 50.0f, 0.0f, "the tick that ends the delay only shortens it"},
        {0.2f, 50.0f, 0.0f, -0.3f, 50.0f, 0.0f, "the delay may end below zero"},
        {-0.3f, 50.0f, 0.0f, -0.3f, 45.0f, 0.0f, "a delay below zero regenerates"},
        {1.0f, 150.0f, 0.0f, 0.5f, 120.0f, 0.0f, "spending is capped at stamina plus the exhaustion"},
        {0.0f, 2.0f, 30.0f, 0.0f, 0.0f, 20.0f, "never below zero"},
    };
    kj::Entity* entity = commitEntity({StaminaComponent::s_typeId});
    StaminaComponent& stamina = component<StaminaComponent>(entity);
    // Every field is written again for each case, because the update changes the same component
    // that the next case uses.
    for (const Case& c : cases) {
        stamina.stamina = 100.0f;
        stamina.regenerationPerSecond = 10.0f;
        stamina.exhaustionDuration = 2.0f;
        stamina.maxStaminaRegenerationPerSecond = 20.0f;
        stamina.regenerationDelay = c.delay;
        stamina.staminaSpent = c.spent;
        stamina.maxStaminaSpent = c.maxSpent;
        GameSystems::updateStamina(0.5f);
        EXPECT_FLOAT_EQ(stamina.regenerationDelay, c.delayAfter) << c.what;
        EXPECT_FLOAT_EQ(stamina.staminaSpent, c.spentAfter) << c.what;
        EXPECT_FLOAT_EQ(stamina.maxStaminaSpent, c.maxSpentAfter) << c.what;
    }
}

TEST_F(Vitals, TheTickRegeneratesStaminaAndExpiresEntities)
{
    kj::Entity* runner = commitEntity({StaminaComponent::s_typeId});
    component<StaminaComponent>(runner).stamina = 100.0f;
    component<StaminaComponent>(runner).staminaSpent = 50.0f;
    component<StaminaComponent>(runner).regenerationPerSecond = 10.0f;
    // Only the id is kept, since the tick removes the entity.
    const int32_t gone = expiring(-1.0f)->m_id;
    // Runs the world's whole tick, so this shows that both updates are part of it. A tenth of a
    // second at 10 per second takes 1 off the 50 spent.
    tick(0.1f);
    EXPECT_FLOAT_EQ(component<StaminaComponent>(runner).staminaSpent, 49.0f);
    EXPECT_FALSE(exists(gone));
}

TEST_F(Vitals, AnEntityExpiresTheTickAfterItsTimeReachedZero)
{
    const int32_t id = expiring(0.0f)->m_id;
    // The time is tested before it is reduced: 0 passes the test and becomes -0.1, and only the
    // next update finds it below zero.
    expire();
    ASSERT_TRUE(exists(id)) << "0 is not yet expired";
    EXPECT_FLOAT_EQ(component<ExpirationComponent>(kj::EntityDatabase::findEntity(id)).seconds, -0.1f);
    expire();
    EXPECT_FALSE(exists(id));
}

TEST_F(Vitals, TheTimeStandsStillUntilItsFlagsAreSet)
{
    kj::Entity* any = expiring(1.0f);
    component<ExpirationComponent>(any).startExpirationAnyFlag = kjtest::names({"Dusk", "Storm"});
    kj::Entity* all = expiring(1.0f);
    component<ExpirationComponent>(all).startExpirationAllFlags = kjtest::names({"Dusk", "Storm"});
    // Storm alone satisfies the list where any flag will do, so that time runs from 1 to 0.75. The
    // other list still lacks Dusk and its time stays at exactly 1.
    quests.questFlags.insert(kj::String("Storm"));
    expire(0.25f);
    EXPECT_FLOAT_EQ(component<ExpirationComponent>(any).seconds, 0.75f) << "one of them is enough";
    EXPECT_FLOAT_EQ(component<ExpirationComponent>(all).seconds, 1.0f) << "all are needed";
    quests.questFlags.insert(kj::String("Dusk"));
    expire(0.25f);
    EXPECT_FLOAT_EQ(component<ExpirationComponent>(all).seconds, 0.75f) << "it goes on from the stored time";
}

TEST_F(Vitals, ARangeIsDrawnOnce)
{
    kj::Entity* entity = expiring(60.0f);
    ExpirationComponent& expiration = component<ExpirationComponent>(entity);
    // The 60 s set above lie outside this range, so a value between 5 and 6 can only come from the
    // draw.
    expiration.secondsRange = kj::Vector2<float>(5.0f, 6.0f);
    expiration.isSecondsRangeEnabled = true;
    // A step of zero separates the draw from the passing of time, so the drawn value can be read
    // unreduced.
    expire(0.0f);
    const float drawn = expiration.seconds;
    EXPECT_GE(drawn, 5.0f);
    EXPECT_LE(drawn, 6.0f);
    // The switch is turned off by the draw itself. If it stayed on, each update would draw again
    // and the entity would never expire.
    EXPECT_FALSE(expiration.isSecondsRangeEnabled);
    expire(1.0f);
    EXPECT_FLOAT_EQ(expiration.seconds, drawn - 1.0f);
}

TEST_F(Vitals, AnExpiredEntityWaitsForItsLightAndParticlesAndDropsItsOneShotSounds)
{
    kj::Entity* torch = expiring(-1.0f, {PointLightComponent::s_typeId, ParticleComponent::s_typeId,
                                         SoundComponent::s_typeId});
    const int32_t id = torch->m_id;
    PointLightComponent& light = component<PointLightComponent>(torch);
    ParticleComponent& particles = component<ParticleComponent>(torch);
    light.currentIntensity = 3.0f;
    particles.particleCountMultiplier = 1.0f;
    particles.store.count = 1;
    // The looping sound sits on an attachment and the one-shot sound on the torch, so one update
    // shows both rules and also that attachments are visited.
    kj::Entity* loop = attachedTo(torch, {SoundComponent::s_typeId});
    component<SoundComponent>(loop).looping = true;

    expire();
    // Expiry sets the intensity the light is heading for. The current intensity does not follow by
    // itself, as no light update runs here, so the test lowers it by hand below.
    EXPECT_EQ(light.intensity, 0.0f);
    EXPECT_EQ(particles.particleCountMultiplier, 1.0f) << "the emitters run while the light fades";
    EXPECT_FALSE(torch->hasComponent<SoundComponent>()) << "a one-shot sound goes at once";
    EXPECT_TRUE(loop->hasComponent<SoundComponent>()) << "a looping one stays";
    ASSERT_TRUE(exists(id));

    // With the light out the next stage begins: the emitters stop making particles, but those
    // already alive still hold the entity.
    light.currentIntensity = 0.0f;
    expire();
    EXPECT_EQ(particles.particleCountMultiplier, 0.0f);
    ASSERT_TRUE(exists(id)) << "a particle still lives";

    // Nothing visible is left, so this update removes the torch. The references to its components
    // must not be used after it.
    particles.store.count = 0;
    expire();
    EXPECT_FALSE(exists(id));
}

TEST_F(Vitals, AnAttachmentsLightAndParticlesHoldTheExpiredEntity)
{
    kj::Entity* parent = expiring(-1.0f);
    const int32_t id = parent->m_id;
    // The parent has neither light nor particles of its own, so whatever delays its removal comes
    // from the child. The stages are the same as for a single entity: light first, then emitters,
    // then the last particle.
    kj::Entity* child = attachedTo(parent, {PointLightComponent::s_typeId, ParticleComponent::s_typeId});
    component<PointLightComponent>(child).currentIntensity = 1.0f;
    component<ParticleComponent>(child).particleCountMultiplier = 1.0f;
    component<ParticleComponent>(child).store.count = 1;
    expire();
    EXPECT_EQ(component<PointLightComponent>(child).intensity, 0.0f);
    EXPECT_EQ(component<ParticleComponent>(child).particleCountMultiplier, 1.0f);
    ASSERT_TRUE(exists(id));
    component<PointLightComponent>(child).currentIntensity = 0.0f;
    expire();
    EXPECT_EQ(component<ParticleComponent>(child).particleCountMultiplier, 0.0f);
    ASSERT_TRUE(exists(id));
    component<ParticleComponent>(child).store.count = 0;
    expire();
    EXPECT_FALSE(exists(id));
}

TEST_F(Vitals, OneThatWaitsForCullingStaysWhileItIsSeen)
{
    struct Case {
        bool isCulled, isHidden, lightVisible, childShown;
        bool removed;
    };
    // Being culled or hidden is enough to let the entity go, as the second and third rows show.
    // The last two rows are culled too, but a visible light or a shown attachment still keeps the
    // entity.
    const Case cases[] = {
        {false, false, false, false, false}, {true, false, false, false, true}, {false, true, false, false, true},
        {true, false, true, false, false},   {true, false, false, true, false},
    };
    for (const Case& c : cases) {
        kj::Entity* entity = expiring(-1.0f, {InstanceComponent::s_typeId, PointLightComponent::s_typeId});
        const int32_t id = entity->m_id;
        component<ExpirationComponent>(entity).removeOnlyWhenCulled = true;
        component<InstanceComponent>(entity).isCulled = c.isCulled;
        component<InstanceComponent>(entity).isHidden = c.isHidden;
        component<PointLightComponent>(entity).isVisible = c.lightVisible;
        // A light that was still fading would hold the entity for a different reason and hide what
        // is tested here.
        component<PointLightComponent>(entity).currentIntensity = 0.0f;
        kj::Entity* child = attachedTo(entity, {InstanceComponent::s_typeId});
        component<InstanceComponent>(child).isCulled = !c.childShown;
        expire();
        EXPECT_EQ(!exists(id), c.removed) << c.isCulled << c.isHidden << c.lightVisible << c.childShown;
        // Cleans up so that no entity is carried into the next case. The child is removed
        // separately, because it stays behind when its parent goes.
        if (exists(id))
            removeEntity(kj::EntityDatabase::findEntity(id));
        removeEntity(child);
    }
}

TEST_F(Vitals, AnExpiredEntityWithHealthIsKilledNotRemoved)
{
    kj::Entity* entity = expiring(-1.0f, {HealthComponent::s_typeId});
    HealthComponent& health = component<HealthComponent>(entity);
    health.health = 40.0f;
    // The damage must rise from 5 to exactly the health of 40, so the entity counts as dead and
    // the usual death can follow. Being invulnerable must not prevent that, hence the flag is
    // cleared as well.
    health.healthDamageTaken = 5.0f;
    health.invulnerable = true;
    expire();
    ASSERT_TRUE(exists(entity->m_id));
    EXPECT_EQ(health.healthDamageTaken, 40.0f);
    EXPECT_FALSE(health.invulnerable);
}

TEST_F(Vitals, TheHealthDisplayFollowsTheDamageAtAFullBarASecondWithoutOvershooting)
{
    struct Case {
        float taken, shown, shownAfter;
        const char* what;
    };
    // health 50, dt 0.1: at most 5 a tick.
    const Case cases[] = {
        {30.0f, 10.0f, 15.0f, "damage: the display catches up"},
        {12.0f, 10.0f, 12.0f, "a small gap lands exactly"},
        {0.0f, 20.0f, 15.0f, "a heal moves it down as fast"},
        {20.0f, 20.0f, 20.0f, "settled"},
    };
    kj::Entity* entity = commitEntity({HealthComponent::s_typeId, TransformComponent::s_typeId});
    HealthComponent& health = component<HealthComponent>(entity);
    health.health = 50.0f;
    for (const Case& c : cases) {
        health.healthDamageTaken = c.taken;
        health.healthDamageTakenVisualization = c.shown;
        GameSystems::updateHealth(0.1f);
        EXPECT_FLOAT_EQ(health.healthDamageTakenVisualization, c.shownAfter) << c.what;
    }
}

TEST_F(Vitals, HealthChangesAndHitCountersAgeAndGo)
{
    kj::Entity* entity = commitEntity({HealthComponent::s_typeId, TransformComponent::s_typeId});
    HealthComponent& health = component<HealthComponent>(entity);
    // After five ticks of 0.03 s the timers stand at 0.15, 0.49 and 0.25, all below 0.5. The sixth
    // brings the middle one to 0.52 and removes it, which also shows that a removal in the middle
    // does not skip its neighbour.
    for (float timer : {0.0f, 0.34f, 0.1f}) {
        HealthChangeDisplayInfo& change = health.lastHealthChanges.emplace();
        change.timer = timer;
    }
    // The first counter reaches 2.98 s after five ticks and 3.01 s after six, so it goes on the
    // sixth. The second starts at 0 and stays.
    health.hitCounters.append(HitCounter{7, 2.83f, 2});
    health.hitCounters.append(HitCounter{8, 0.0f, 1});
    // Used up on the second tick; the later ticks must leave it at 0 and not drive it below.
    health.armorHitTimer = 0.05f;
    for (int i = 0; i < 5; ++i)
        GameSystems::updateHealth(0.03f);
    ASSERT_EQ(health.lastHealthChanges.count(), 3) << "nothing has reached 0.5 s yet";
    EXPECT_TRUE(health.lastHealthChanges[0].isAccumulating) << "still on its fifth tick";
    EXPECT_EQ(health.hitCounters.count(), 2) << "2.83 s + 0.15 s is not yet 3 s";
    EXPECT_FLOAT_EQ(health.armorHitTimer, 0.0f);
    GameSystems::updateHealth(0.03f);
    ASSERT_EQ(health.lastHealthChanges.count(), 2) << "0.34 s + 0.18 s is past 0.5 s";
    EXPECT_FALSE(health.lastHealthChanges[0].isAccumulating) << "from the sixth tick";
    EXPECT_FLOAT_EQ(health.lastHealthChanges[1].timer, 0.28f) << "the later entry moved down";
    ASSERT_EQ(health.hitCounters.count(), 1);
    EXPECT_EQ(health.hitCounters[0].dealerId, 8);
}

TEST_F(Vitals, ThePlayersArmourMendsAndItsTotalsFollowTheWornArmour)
{
    // The helmet is a separate entity that the player does not wear yet. It stays as it is during
    // the first update and starts to count once a slot names it.
    kj::Entity* helmet = commitEntity({ItemComponent::s_typeId, HealthComponent::s_typeId});
    component<HealthComponent>(helmet).armor = 10.0f;
    component<HealthComponent>(helmet).armorDamageTaken = 4.0f;
    kj::Entity* player = commitEntity({HealthComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       InventoryComponent::s_typeId, TransformComponent::s_typeId});
    component<PlayerControlComponent>(player).armorRegenerationPerSecond = 2.0f;
    InventoryComponent& inventory = component<InventoryComponent>(player);
    for (float taken : {3.0f, 0.5f}) {
        kj::SharedPtr<PersistentEntityData> item(new PersistentEntityData());
        item->armorDamageTaken = taken;
        inventory.items.append(item);
    }
    // Half a second at 2 per second mends 1: the first item goes from 3 to 2, and the second from
    // 0.5 to 0 rather than to -0.5.
    GameSystems::updateHealth(0.5f);
    EXPECT_FLOAT_EQ(inventory.items[0]->armorDamageTaken, 2.0f);
    EXPECT_FLOAT_EQ(inventory.items[1]->armorDamageTaken, 0.0f) << "never below 0";
    EXPECT_FLOAT_EQ(component<HealthComponent>(player).armor, 0.0f) << "no item slots: no totals";
    // The slot refers to the helmet by entity id. The next update mends it from 4 to 3, which
    // shows that the update before had not touched it, and the player's totals then match the
    // mended value.
    inventory.itemSlots.emplace().entityId = helmet->m_id;
    GameSystems::updateHealth(0.5f);
    EXPECT_FLOAT_EQ(component<HealthComponent>(helmet).armorDamageTaken, 3.0f) << "the worn item mends too";
    EXPECT_FLOAT_EQ(component<HealthComponent>(player).armor, 10.0f);
    EXPECT_FLOAT_EQ(component<HealthComponent>(player).armorDamageTaken, 3.0f);
}

} // namespace
