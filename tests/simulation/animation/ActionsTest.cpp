// The action rules: an attack's sequence with its use window, spawns, effects and cooldown, its
// clip run on world time; which action runs when several are asked for; restarts before the
// interruption frame; held last frames; forced movement; the secondary attack's reach; the
// collisions of held objects.
#include "simulation/animation/Actions.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "data/QuestStorage.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/render/Camera.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/animation/ActionRules.h"
#include "simulation/animation/ActionSpawns.h"
#include "simulation/animation/AnimationUpdate.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/WeaponTrails.h"
#include "world/WorldParams.h"

#include "support/EntitySupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// Slash carries a damage sensor whose radius of 0.7 is the value a test reads back when a rule
// leaves the reach alone. Spark has a transform and nothing else, which is enough for effects that
// are just counted, placed or set to expire.
const char kTemplates[] = "Slash { TransformComponent {} HealthChangeComponent { sensor = { radius = 0.7 } } }\n"
                          "Spark { TransformComponent {} }\n";

// Creates entities through the real factory code but answers a despawn request by doing nothing.
// Tests can therefore go on counting or finding what an action spawned earlier.
class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

// At 30 fps, frame n lies at n / 30 s, so a clip of 30 frames ends at 1 s. An empty blend-out
// differs from a blend-out of 0; the test of held frames uses 0 and 5.
AnimationInfo clip(int32_t frames, kj::Maybe<int32_t> blendOut = {})
{
    AnimationInfo info;
    info.startFrame = 0;
    info.endFrame = frames;
    info.fps = 30;
    info.blendOutFrameCount = blendOut;
    return info;
}

// Appends to the sequence and creates it on first use, so the order of calls is the order in which
// the clips play.
AnimationDesc& addAnimation(ActionComponent& actions, const char* sequence, const char* clipName)
{
    kj::Array<AnimationDesc>* list = actions.animationSequences.find(kj::String(sequence));
    if (!list)
        list = actions.animationSequences.insert(kj::String(sequence), kj::Array<AnimationDesc>());
    AnimationDesc& desc = list->emplace();
    desc.animationName = clipName;
    return desc;
}

// Only the default sequence is set here; starting the action by name fills in animationSequence.
// Both ends of the cooldown range are 2 s, which makes a drawn cooldown exact enough to compare.
ActionDesc& addAction(ActionComponent& actions, const char* name, const char* sequence)
{
    ActionDesc& action = actions.actions.emplace();
    action.name = name;
    action.defaultAnimationSequence = sequence;
    action.cooldownRange = {2.0f, 2.0f};
    return action;
}

SpawnEntityInfo spawnOf(const char* templateName, kj::Vector3<float> offset = {})
{
    SpawnEntityInfo info;
    info.templateName = templateName;
    info.positionOffset = offset;
    return info;
}

// Fixture for the action rules. A test commits an actor, gives it sequences and actions, requests
// one and ticks. Most tests then write the playback time by hand to jump to the frame they are
// about, since tick does not move clips on.
class Actions : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // The views are globals that outlive a single test, and an index below zero means not yet
        // registered. Without the check, the second test would register them again.
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{&shared::hudView, &shared::transformView,
                                                                          &shared::weaponTrailView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        // Entities left by an earlier test would otherwise show up in the views and in countNamed.
        kj::EntityDatabase::clear();
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    template <class... Components>
    kj::Entity* commitActor()
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        // Whatever its components, an entity made here is named "Hero", be it a sword or an apple.
        // Spawned entities bear the name of their template, so countNamed does not mix the two.
        kj::Entity* entity = transaction.createEntity(nextId++, "Hero");
        for (uint32_t typeId : {ActionComponent::s_typeId, TransformComponent::s_typeId, Components::s_typeId...})
            entity->addComponent(kjtest::makeComponent(typeId));
        transaction.commit();
        return entity;
    }

    // An actor with clips "WindUp" (10 frames), "Strike" (30), "Hold" (30, blend-out 5) and
    // "HoldSharp" (30, blend-out 0) at 30 fps.
    kj::Entity* commitAnimatedActor()
    {
        kj::Entity* actor = commitActor<AnimationComponent, InstanceComponent>();
        auto* clips = new AnimationComponent::ClipTable();
        clips->insert(kj::String("WindUp"), kj::Array<AnimationInfo>())->append(clip(10));
        clips->insert(kj::String("Strike"), kj::Array<AnimationInfo>())->append(clip(30));
        clips->insert(kj::String("Hold"), kj::Array<AnimationInfo>())->append(clip(30, 5));
        clips->insert(kj::String("HoldSharp"), kj::Array<AnimationInfo>())->append(clip(30, 0));
        actor->getComponent<AnimationComponent>()->animations.reset(clips);
        return actor;
    }

    void addComponent(kj::Entity* entity, uint32_t typeId)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        transaction.addComponent(entity, kjtest::makeComponent(typeId));
        transaction.commit();
    }

    // Runs the action rules in a transaction of their own and nothing else of the world tick.
    // Cooldowns go down by dt, while clip times stay where the test put them.
    void tick(float dt = 0.1f)
    {
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { updateActions(transaction, dt, *factory); });
    }

    // Goes through the whole database, so it counts what has been spawned since the last clear,
    // including effects already set to expire.
    int32_t countNamed(const char* name) const
    {
        int32_t count = 0;
        for (const auto& entry : kj::EntityDatabase::entities())
            if (entry.value->m_name == name)
                ++count;
        return count;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Built from plain pointers to the library, config and params. It is declared after them so
    // that it is destroyed first.
    kj::AutoPtr<Factory> factory;
    int32_t nextId = 1;
};

TEST_F(Actions, AnAttackPlaysItsSequenceSpawnsInItsUseWindowAndCoolsDown)
{
    kj::Entity* hero = commitAnimatedActor();
    hero->getComponent<TransformComponent>()->position = {10.0f, 20.0f, 0.0f};
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    // Frame 20 lies beyond the wind-up's 10 frames, so its use window never opens and nothing is
    // spawned before the strike.
    addAnimation(actions, "Attack", "WindUp").useStartFrame = 20;
    AnimationDesc& strike = addAnimation(actions, "Attack", "Strike");
    // Frames 6 to 12 are 0.2 to 0.4 s. The times set below fall inside at 7/30 and 11/30 s and
    // past the end at 15/30 s.
    strike.useStartFrame = 6;
    strike.useEndFrame = 12;
    ActionDesc& attack = addAction(actions, "Attack", "Attack");
    attack.useSpawns.reset(new kj::Array<SpawnEntityInfo>{spawnOf("Slash", {1.0f, 0.0f, 0.0f})});
    attack.useEffects.reset(new kj::Array<SpawnEntityInfo>{spawnOf("Spark"), spawnOf("Spark")});
    AnimationComponent& animation = *hero->getComponent<AnimationComponent>();

    // Starting puts in the request and chooses the sequence. The playback itself comes with the
    // next tick.
    ASSERT_TRUE(startActionByName("Attack", actions, nullptr));
    EXPECT_EQ(attack.animationSequence, "Attack");
    tick();
    ASSERT_TRUE(attack.animationPlayback);
    EXPECT_EQ(attack.animationPlayback->animation->endFrame, 10);
    EXPECT_EQ(animation.secondaryPlaybacks.count(), 1);
    EXPECT_FALSE(attack.isSpawned);

    // The wind-up ends: the strike starts in the same tick, before its use window.
    attack.animationPlayback->time = 10.0f / 30.0f;
    tick();
    EXPECT_EQ(attack.animationIndex, 1);
    ASSERT_TRUE(attack.animationPlayback);
    EXPECT_EQ(attack.animationPlayback->animation->endFrame, 30);
    // The finished wind-up is still listed next to the strike: updating the actions adds playbacks
    // but does not clear out old ones. The world tick does that, as the last test shows.
    EXPECT_EQ(animation.secondaryPlaybacks.count(), 2);
    EXPECT_EQ(countNamed("Slash"), 0);

    // Inside the window: one damage entity on the actor, the effects listed in order.
    attack.animationPlayback->time = 7.0f / 30.0f;
    tick();
    ASSERT_EQ(countNamed("Slash"), 1);
    EXPECT_EQ(countNamed("Spark"), 2);
    ASSERT_EQ(attack.useEffectIds.count(), 2);
    EXPECT_LT(attack.useEffectIds[0], attack.useEffectIds[1]);
    for (const shared::TransformViewCursor& row : shared::transformView)
        if (row.entity->m_name == "Slash") {
            // The spawn's offset of 1 is added to the actor's x of 10.
            EXPECT_FLOAT_EQ(row.transform->position.x, 11.0f);
            EXPECT_FLOAT_EQ(row.transform->position.y, 20.0f);
        }
    attack.animationPlayback->time = 11.0f / 30.0f;
    tick();
    EXPECT_EQ(countNamed("Slash"), 1) << "spawns are made once per start";

    // Past the window the effects are set to expire.
    attack.animationPlayback->time = 15.0f / 30.0f;
    // Kept before the tick, because the action forgets its effect ids once the window is past. The
    // entity still exists afterwards and can be looked up by this id.
    const int32_t effect = attack.useEffectIds[0];
    tick();
    EXPECT_TRUE(attack.useEffectIds.isEmpty());
    ASSERT_NE(kj::EntityDatabase::findEntity(effect)->getComponent<ExpirationComponent>(), nullptr);
    // A lifetime below zero has already run out, but the effect is merely marked here and is still
    // in the database after the tick.
    EXPECT_EQ(kj::EntityDatabase::findEntity(effect)->getComponent<ExpirationComponent>()->seconds, -1.0f);

    // The end of the sequence: a cooldown of 2 s; the request stays but waits for it.
    attack.animationPlayback->time = 1.0f;
    tick();
    EXPECT_FALSE(attack.animationPlayback);
    EXPECT_FLOAT_EQ(attack.cooldownTimer, 2.0f);
    EXPECT_FALSE(attack.isSpawned);
    EXPECT_EQ(attack.animationIndex, 0);
    EXPECT_TRUE(attack.isUseRequested);
    // 2.0 less 1.5 leaves 0.5, so the standing request keeps waiting. The next step of 0.7 would
    // give -0.2; the timer stops at 0 and the action starts again in that same tick, from the
    // wind-up.
    tick(1.5f);
    EXPECT_FLOAT_EQ(attack.cooldownTimer, 0.5f);
    EXPECT_FALSE(attack.animationPlayback);
    tick(0.7f);
    EXPECT_EQ(attack.cooldownTimer, 0.0f);
    ASSERT_TRUE(attack.animationPlayback);
    EXPECT_EQ(attack.animationPlayback->animation->endFrame, 10);
    EXPECT_TRUE(actions.isProcessed);
}

TEST_F(Actions, AnActionsClipRunsOnWorldTimeThroughItsUseWindowToItsEnd)
{
    kj::Entity* hero = commitAnimatedActor();
    hero->getComponent<InstanceComponent>()->isCulled = false;
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    AnimationDesc& strike = addAnimation(actions, "Attack", "Strike");
    strike.useStartFrame = 6;
    strike.useEndFrame = 12;
    ActionDesc& attack = addAction(actions, "Attack", "Attack");
    attack.useSpawns.reset(new kj::Array<SpawnEntityInfo>{spawnOf("Slash")});
    ASSERT_TRUE(startActionByName("Attack", actions, nullptr));

    // Frames of 1/32 s: the clips move on, then the tick runs the action. The strike's window
    // opens at 0.2 s (frame 7) and the clip ends at 1 s (frame 32).
    const float dt = 1.0f / 32.0f;
    int32_t usedAt = -1;
    int32_t endedAt = -1;
    // The loop stops at the frame in which the clip ends. Another tick would already count the
    // cooldown down, and the check for 2 s would fail.
    for (int32_t frame = 0; frame < 40 && endedAt < 0; ++frame) {
        GameSystems::advanceSecondaryAnimations(dt);
        tick(dt);
        if (usedAt < 0 && countNamed("Slash") > 0)
            usedAt = frame;
        if (frame > 0 && !attack.animationPlayback)
            endedAt = frame;
    }
    EXPECT_EQ(usedAt, 7);
    EXPECT_EQ(endedAt, 32);
    EXPECT_FLOAT_EQ(attack.cooldownTimer, 2.0f);
}

TEST_F(Actions, SelectionTakesTheForcedThenTheLowestRequestedOutOfCooldown)
{
    struct Case {
        const char* name;
        bool requested[3];
        bool forced[3];
        float cooldown[3];
        int32_t playing;
    };
    // Each row gives, for the three actions, the requests, the forced flags and the cooldowns,
    // then the index expected to play. With a step of 0.5 s a cooldown of 1.0 still has 0.5 left
    // and blocks its action, while one of 0.3 runs out and lets its action start.
    const Case cases[] = {
        {"lower index wins", {false, true, true}, {}, {}, 1},
        {"forced last wins over a request", {true, false, false}, {false, false, true}, {}, 2},
        {"cooling down is passed over", {true, true, false}, {}, {1.0f, 0.0f, 0.0f}, 1},
        {"a cooldown below dt ends in the same tick", {true, false, false}, {}, {0.3f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kj::EntityDatabase::clear();
        kj::Entity* hero = commitAnimatedActor();
        ActionComponent& actions = *hero->getComponent<ActionComponent>();
        addAnimation(actions, "Swing", "Strike");
        for (int32_t i = 0; i < 3; ++i) {
            ActionDesc& action = addAction(actions, "Action", "Swing");
            // The three actions share a name, and a start by name would reach just the first. So
            // the sequence and the flags that a start would set are written directly.
            action.animationSequence = "Swing";
            action.isUseRequested = c.requested[i];
            action.isUseForced = c.forced[i];
            action.cooldownTimer = c.cooldown[i];
        }
        tick(0.5f);
        // Compares every action with the expected index, which also proves that no second action
        // plays beside the chosen one.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(bool(actions.actions[i].animationPlayback), i == c.playing) << "action " << i;
        // In the forced case this action had no request of its own, so being forced must have
        // turned into a request.
        EXPECT_TRUE(actions.actions[c.playing].isUseRequested);
        EXPECT_GE(actions.actions[0].cooldownTimer, 0.0f);
    }
}

// Both actions are requested in the end, and the lower index wins even against one already
// running. The loser's playback ends and it goes on cooldown, but its request stays, so it can
// compete again once it has cooled down.
TEST_F(Actions, ALowerRequestEndsTheRunningActionWithItsCooldown)
{
    kj::Entity* hero = commitAnimatedActor();
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    addAnimation(actions, "Swing", "Strike");
    ActionDesc& first = addAction(actions, "First", "Swing");
    ActionDesc& second = addAction(actions, "Second", "Swing");
    ASSERT_TRUE(activateAction(second, nullptr));
    tick();
    ASSERT_TRUE(second.animationPlayback);
    ASSERT_TRUE(activateAction(first, nullptr));
    tick();
    EXPECT_TRUE(first.animationPlayback);
    EXPECT_FALSE(second.animationPlayback);
    // The full 2 s and not 1.9: the cooldown is set after this tick has counted the timers down.
    EXPECT_FLOAT_EQ(second.cooldownTimer, 2.0f);
    EXPECT_TRUE(second.isUseRequested);
}

TEST_F(Actions, ARequestBeforeTheInterruptionFrameRestartsWithoutCooldownAndSpawnsAgain)
{
    kj::Entity* hero = commitAnimatedActor();
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    addAnimation(actions, "Combo", "WindUp");
    AnimationDesc& strike = addAnimation(actions, "Combo", "Strike");
    // Frame 15 of the strike is at 0.5 s. The test asks again once before it, at 0.4 s or frame
    // 12, and once after it, at 0.6 s or frame 18.
    strike.interruptEndFrame = 15;
    ActionDesc& attack = addAction(actions, "Attack", "Combo");
    attack.useEffects.reset(new kj::Array<SpawnEntityInfo>{spawnOf("Spark")});
    ASSERT_TRUE(activateAction(attack, nullptr));
    tick();
    // No use window is set on the wind-up, so the effect appears in the very tick that starts the
    // action.
    EXPECT_EQ(countNamed("Spark"), 1);
    // The request lapses while the wind-up plays; the strike starts.
    attack.isUseRequested = false;
    attack.animationPlayback->time = 1.0f;
    tick();
    ASSERT_EQ(attack.animationIndex, 1);
    EXPECT_EQ(countNamed("Spark"), 1);

    // Asked again at frame 12 of 15: back to the wind-up, spawning again, no cooldown.
    attack.isUseRequested = true;
    attack.animationPlayback->time = 0.4f;
    tick();
    // Back at index 0 with no cooldown, unlike an action that is ended by another one. The restart
    // also allows spawning again, which brings the count from 1 to 2.
    EXPECT_EQ(attack.animationIndex, 0);
    EXPECT_EQ(attack.cooldownTimer, 0.0f);
    ASSERT_TRUE(attack.animationPlayback);
    EXPECT_EQ(attack.animationPlayback->animation->endFrame, 10);
    EXPECT_EQ(countNamed("Spark"), 2);

    // After the frame a new request no longer restarts it.
    attack.isUseRequested = false;
    // The restarted wind-up is run past its end once more to get back into the strike, again
    // without a request.
    attack.animationPlayback->time = 1.0f;
    tick();
    attack.isUseRequested = true;
    attack.animationPlayback->time = 0.6f;
    tick();
    EXPECT_EQ(attack.animationIndex, 1);
    EXPECT_EQ(countNamed("Spark"), 2);
}

TEST_F(Actions, AHeldLastFrameWaitsBeforeTheBlendOutWhileRequested)
{
    struct Case {
        const char* clipName;
        float holdTime;
    };
    // The clip is held where its blend-out would begin: (30 - 5) / 30 = 25/30 s for Hold. With a
    // blend-out of 0 that would be the end itself, so HoldSharp is held just short of it, at
    // 0.9999 s.
    for (const Case& c : {Case{"Hold", 25.0f / 30.0f}, Case{"HoldSharp", 0.9999f}}) {
        SCOPED_TRACE(c.clipName);
        kj::EntityDatabase::clear();
        kj::Entity* hero = commitAnimatedActor();
        ActionComponent& actions = *hero->getComponent<ActionComponent>();
        addAnimation(actions, "Aim", c.clipName).holdLastFrame = true;
        ActionDesc& aim = addAction(actions, "Aim", "Aim");
        ASSERT_TRUE(activateAction(aim, nullptr));
        tick();
        // This is the end of the clip, where the action would normally finish. Because the request
        // still stands, the tick sets the time back to the hold point and the speed to 0.
        aim.animationPlayback->time = 1.0f;
        tick();
        ASSERT_TRUE(aim.animationPlayback);
        EXPECT_FLOAT_EQ(aim.animationPlayback->time, c.holdTime);
        EXPECT_EQ(aim.animationPlayback->speed, 0.0f);

        // The request ends: the clip runs on at speed 1 and the action ends with it.
        aim.isUseRequested = false;
        tick();
        ASSERT_TRUE(aim.animationPlayback);
        EXPECT_TRUE(aim.hasUseRequestEverCeased);
        EXPECT_EQ(aim.animationPlayback->speed, 1.0f);
        aim.animationPlayback->time = 1.0f;
        tick();
        EXPECT_FALSE(aim.animationPlayback);
    }
}

TEST_F(Actions, AForcedDistanceDrivesTheActorUntilItIsCovered)
{
    kj::Entity* hero = commitAnimatedActor();
    addComponent(hero, CharacterMotionComponent::s_typeId);
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    auto* clips = hero->getComponent<AnimationComponent>()->animations.get();
    // 45 frames at 30 fps last 1.5 s, so a forced distance of 3 needs a speed of 3 / 1.5 = 2.
    clips->insert(kj::String("Lunge"), kj::Array<AnimationInfo>())->append(clip(45));
    addAnimation(actions, "Lunge", "Lunge").forcedMoveDistance = 3.0f;
    ActionDesc& lunge = addAction(actions, "Lunge", "Lunge");
    TransformComponent& transform = *hero->getComponent<TransformComponent>();
    CharacterMotionComponent& motion = *hero->getComponent<CharacterMotionComponent>();
    ASSERT_TRUE(activateAction(lunge, nullptr));
    tick();
    EXPECT_FLOAT_EQ(motion.forcedSpeed, 2.0f);
    EXPECT_TRUE(motion.isSpeedChangeInstantaneous);
    // Nothing moves the actor in this fixture, so the step is written by hand. The distance
    // covered is taken from the previous to the current position; 3 meets the full distance, and
    // the forced speed drops to 0 while the clip still plays.
    transform.previousPosition = {0.0f, 0.0f, 0.0f};
    transform.position = {3.0f, 0.0f, 0.0f};
    tick();
    EXPECT_FLOAT_EQ(lunge.movedDistance, 3.0f);
    EXPECT_EQ(motion.forcedSpeed, 0.0f);

    // Its end stops the actor.
    motion.controlSpeed = 1.0f;
    lunge.animationPlayback->time = 2.0f;
    tick();
    EXPECT_EQ(motion.controlSpeed, 0.0f);
    EXPECT_EQ(lunge.movedDistance, 0.0f);
}

// The radius comes from the lower end of the primary range plus the combined body radius: 2.0 +
// 1.5 = 3.5. It takes both an AI and the name AttackSecondary; in the other two cases the
// template's 0.7 stays.
TEST_F(Actions, TheSecondaryAttackOfAnAIReachesItsPrimaryRangeBeyondBothBodies)
{
    struct Case {
        const char* actionName;
        bool isAI;
        float radius;
    };
    const Case cases[] = {{"AttackSecondary", true, 3.5f}, {"AttackSecondary", false, 0.7f}, {"Attack", true, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.actionName << (c.isAI ? " of an AI" : ""));
        kj::EntityDatabase::clear();
        kj::Entity* hero = c.isAI ? commitActor<AIControlComponent>() : commitActor<>();
        if (c.isAI) {
            AIControlComponent& ai = *hero->getComponent<AIControlComponent>();
            ai.attackPrimaryRange = {2.0f, 4.0f};
            ai.s.totalRadiusEnemyAndAI = 1.5f;
        }
        ActionComponent& actions = *hero->getComponent<ActionComponent>();
        ActionDesc& attack = addAction(actions, c.actionName, "Missing");
        // The radius is changed on the spawned entity, so it is read from the Slash in the
        // database and not from this list.
        attack.useSpawns.reset(new kj::Array<SpawnEntityInfo>{spawnOf("Slash")});
        ASSERT_TRUE(activateAction(attack, nullptr));
        // Without a sequence the action is in use at once, and spawns only the first time.
        tick();
        tick();
        ASSERT_EQ(countNamed("Slash"), 1);
        for (const auto& entry : kj::EntityDatabase::entities()) {
            if (entry.value->m_name == "Slash") {
                EXPECT_FLOAT_EQ(entry.value->getComponent<HealthChangeComponent>()->sensor.radius, c.radius);
            }
        }
    }
}

// Follows an item from a refused start through its single use to the end of the action. While the
// action runs, further use requests are blocked, and its end lifts the block and asks for the
// former equipment back.
TEST_F(Actions, AnEdibleItemIsUsedInOneTickAndItsEndRestoresTheEquipment)
{
    kj::Entity* hero = commitAnimatedActor();
    addComponent(hero, InventoryComponent::s_typeId);
    kj::Entity* apple = commitActor<ItemComponent>();
    ItemComponent& item = *apple->getComponent<ItemComponent>();
    item.edible = true;
    InventoryComponent& inventory = *hero->getComponent<InventoryComponent>();
    ItemSlot& slot = inventory.itemSlots.emplace();
    slot.name = "Hand_R";
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    addAnimation(actions, "Eat", "Strike");
    ActionDesc& eat = addAction(actions, "Eat", "Eat");
    eat.useSlotName = "Hand_R";
    // Just an id to be handed on: the tick that uses the item copies it from the action to the
    // item.
    eat.targetId = 9;

    EXPECT_FALSE(startActionByName("Eat", actions, &inventory)) << "an empty slot";
    // From here the slot holds the apple. A filled slot is not enough for a start, as the item
    // must be actionable too.
    slot.entityId = apple->m_id;
    item.isActionable = false;
    EXPECT_FALSE(startActionByName("Eat", actions, &inventory)) << "an item that is not actionable";
    item.isActionable = true;
    ASSERT_TRUE(startActionByName("Eat", actions, &inventory));
    tick();
    EXPECT_TRUE(item.isInUse);
    EXPECT_EQ(item.targetId, 9);
    EXPECT_TRUE(eat.isUseRequestBlocked);
    // Cleared by hand, because this fixture's tick does not clear items in use. If the flag is
    // still false after the next tick, the item was used in one tick only, although the action
    // plays on.
    item.isInUse = false;
    tick();
    EXPECT_FALSE(item.isInUse);
    eat.animationPlayback->time = 1.0f;
    tick();
    EXPECT_TRUE(inventory.restorePreviouslyEquippedItems);
    EXPECT_FALSE(eat.isUseRequestBlocked);
}

// A look-up gives the first action of the name and minds upper and lower case, whereas a stop goes
// through all actions of that name.
TEST_F(Actions, NamedLookUpsAndStopsFindEveryActionOfTheName)
{
    kj::Entity* hero = commitAnimatedActor();
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    addAnimation(actions, "Swing", "Strike");
    ActionDesc& first = addAction(actions, "Shout", "Swing");
    ActionDesc& second = addAction(actions, "Shout", "Swing");
    EXPECT_EQ(findActionDesc("Shout", actions), &first);
    EXPECT_EQ(findActionDesc("shout", actions), nullptr);
    EXPECT_FALSE(startActionByName("Missing", actions, nullptr));
    EXPECT_FALSE(isActionPlaying("Shout", actions));
    ASSERT_TRUE(activateAction(first, nullptr));
    tick();
    ASSERT_TRUE(isActionPlaying("Shout", actions));
    // The second has a playback too, as if it had run.
    second.animationPlayback = first.animationPlayback;
    stopActionsByName("Shout", hero->m_id, nullptr, nullptr, hero->getComponent<AnimationComponent>(), actions, false);
    EXPECT_FALSE(first.animationPlayback);
    EXPECT_FALSE(second.animationPlayback);
    // Stopped by name with the last argument false, the action gets no cooldown, although it was
    // playing.
    EXPECT_EQ(first.cooldownTimer, 0.0f);
}

TEST_F(Actions, DisablingCollisionsChangesOnlySolidObjectsAtTheStrikingBones)
{
    kj::Entity* hero = commitActor<>();
    struct Held {
        const char* bone;
        bool solid;
        bool changes;
    };
    // A change needs a solid object and a bone whose name matches exactly. Nose01 qualifies, but
    // the longer Nose012 and the lower-case nose01 do not, and Forearm_L fails for not being
    // solid.
    const Held held[] = {{"Forearm_R", true, true}, {"Head", true, false}, {"Forearm_L", false, false},
                         {"Nose01", true, true},    {"Nose012", true, false}, {"nose01", true, false}};
    std::vector<kj::SharedPtr<kj::PhysicsShape>> shapes;
    for (const Held& h : held) {
        kj::Entity* object = commitActor<AttachmentComponent, PhysicsComponent>();
        object->getComponent<AttachmentComponent>()->parentEntityId = hero->m_id;
        object->getComponent<AttachmentComponent>()->boneName = h.bone;
        PhysicsComponent& physics = *object->getComponent<PhysicsComponent>();
        physics.solid = h.solid;
        // The same value the shapes start with in word1. Enabling collisions again must bring
        // every shape back to it, changed or not.
        physics.filterMask = 0xFFFFu;
        kj::SharedPtr<kj::PhysicsShape> shape(new kj::PhysicsShape());
        // The words hold different values, so a write to the wrong one would be noticed.
        // Simulation and query data start alike and must be changed together.
        shape->simulationFilterData = {0x11u, 0xFFFFu, uint32_t(object->m_id), 7u};
        shape->queryFilterData = shape->simulationFilterData;
        physics.namedShapes.insert(kj::String("Body"), shape);
        shapes.push_back(shape);
    }
    const AttachmentComponent attachment;
    // The expected mask is worked out by the component's own function from an attachment alone, so
    // the test does not repeat the bits. It must differ from 0xFFFF, or a changed shape could not
    // be told from an unchanged one.
    const uint32_t rolesMask = PhysicsComponent().computeFilterMask(nullptr, nullptr, nullptr, nullptr, &attachment,
                                                                    nullptr, nullptr, nullptr);
    ASSERT_NE(rolesMask, 0xFFFFu);
    enableShapeCollisionsAttachedToEntity(false, hero->m_id);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(held[i].bone);
        const kj::FilterWords& words = shapes[i]->simulationFilterData;
        EXPECT_EQ(words.word0, 0x11u);
        EXPECT_EQ(words.word3, 7u);
        EXPECT_EQ(words.word1, held[i].changes ? rolesMask : 0xFFFFu);
        EXPECT_EQ(shapes[i]->queryFilterData.word1, words.word1);
    }
    enableShapeCollisionsAttachedToEntity(true, hero->m_id);
    for (const auto& shape : shapes)
        EXPECT_EQ(shape->simulationFilterData.word1, 0xFFFFu);
}

// The list of spawns is dropped once it has been worked through, which is why the second call
// makes nothing. The ids of the effects made stay on the trail.
TEST_F(Actions, AWeaponTrailsEffectsAreMadeOnceOnTheWeapon)
{
    kj::Entity* sword = commitActor<ItemComponent, WeaponTrailComponent>();
    sword->getComponent<TransformComponent>()->position = {5.0f, 0.0f, 1.0f};
    WeaponTrailComponent& trail = *sword->getComponent<WeaponTrailComponent>();
    // The first spawn lands at the weapon's z of 1 plus the offset of 2, which is 3. The second
    // names no template in the library and must not leave an id behind.
    trail.spawns.reset(new kj::Array<SpawnEntityInfo>{spawnOf("Spark", {0.0f, 0.0f, 2.0f}), spawnOf("Nothing")});
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { spawnWeaponTrailEffects(transaction, *factory); });
    EXPECT_FALSE(trail.spawns);
    ASSERT_EQ(trail.particleIds.count(), 1) << "an unknown template makes nothing";
    const kj::Entity* spark = kj::EntityDatabase::findEntity(trail.particleIds[0]);
    ASSERT_NE(spark, nullptr);
    EXPECT_FLOAT_EQ(spark->getComponent<TransformComponent>()->position.z, 3.0f);
    kj::EntityDatabase::transact(
        [&](kj::EntityTransaction& transaction) { spawnWeaponTrailEffects(transaction, *factory); });
    EXPECT_EQ(countNamed("Spark"), 1);
}

// Goes through the whole world tick instead of the fixture's own, so it also covers the steps
// around the actions: clearing the flag of items in use and removing finished playbacks.
TEST_F(Actions, TheTickRunsTheActionsAfterClearingTheItemsInUse)
{
    kj::Entity* hero = commitAnimatedActor();
    ActionComponent& actions = *hero->getComponent<ActionComponent>();
    addAnimation(actions, "Swing", "Strike");
    ActionDesc& swing = addAction(actions, "Swing", "Swing");
    ASSERT_TRUE(activateAction(swing, nullptr));
    kj::Entity* sword = commitActor<ItemComponent>();
    sword->getComponent<ItemComponent>()->isInUse = true;
    AnimationComponent& animation = *hero->getComponent<AnimationComponent>();
    // A playback that belongs to no action and has no clip, put in to be cleared away beside the
    // one the swing adds.
    animation.secondaryPlaybacks.append(kj::SharedPtr<AnimationPlaybackInfo>(new AnimationPlaybackInfo()));
    hero->getComponent<InstanceComponent>()->isCulled = false;

    WorldBubble::Impl world;
    // A plain pointer: the fixture keeps the factory and outlives this local world.
    world.entityFactory = factory.get();
    QuestStorage quests;
    // Fills in the world's tick rules before the tick, since it is through them that the tick gets
    // to the actions.
    installActionRules(world.tickRules, quests);
    PerspectiveCamera camera;
    world.updateTick(0.1f, 0.016f, false, 1.0f, camera);
    EXPECT_FALSE(sword->getComponent<ItemComponent>()->isInUse);
    EXPECT_TRUE(swing.animationPlayback);
    // The finished playback went; the swing's own stays.
    ASSERT_EQ(animation.secondaryPlaybacks.count(), 1);
    // The same object and not an equal copy: the action and the animation component share one
    // playback, so a time or speed set on either side is seen by both.
    EXPECT_EQ(animation.secondaryPlaybacks[0].get(), swing.animationPlayback.get());
}

} // namespace
