// The choice of a character's primary clip from its state, the variant bags and the held items'
// clip overrides.
#include "simulation/animation/AnimationSelection.h"

#include "AnimationTestSupport.h"

#include "data/QuestStorage.h"
#include "data/components/ActionComponent.h"
#include "data/components/HudComponents.h"
#include "data/components/InventoryComponent.h"
#include "data/components/ItemComponents.h"
#include "data/components/PlayerComponents.h"
#include "engine/render/Camera.h"
#include "simulation/LiveWorldRules.h"
#include "simulation/WorldBubbleImpl.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using kjtest::AnimationTest;

// The references point into the components of one entity, so a Character must not be used after
// the database is cleared. The tables below therefore build a new one for each case. The members'
// order matters, since commitCharacter fills them by position.
struct Character {
    kj::Entity* entity;
    AnimationComponent& animation;
    CharacterMotionComponent& motion;
    HealthComponent& health;
    HeadTrackingComponent& tracking;
    PhysicsComponent& physics;
};

class AnimationSelection : public AnimationTest {
protected:
    // The figure is committed first and the character's components follow in a second transaction;
    // the references are taken after that commit. A test names in extra what else it needs, such
    // as an inventory, before it can call holdSpear.
    Character commitCharacter(std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> ids = {CharacterMotionComponent::s_typeId, HealthComponent::s_typeId,
                                     HeadTrackingComponent::s_typeId, PhysicsComponent::s_typeId};
        ids.insert(ids.end(), extra.begin(), extra.end());
        kj::Entity* entity = commitFigure({});
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        for (uint32_t id : ids)
            transaction.addComponent(entity, kjtest::makeComponent(id));
        transaction.commit();
        CharacterMotionComponent& motion = get<CharacterMotionComponent>(entity);
        // Clip speeds are measured against this: a velocity of 4 plays a walk at speed 1, a
        // velocity of 1 plays it at 0.25.
        motion.currentMaxSpeed = 4.0f;
        get<HeadTrackingComponent>(entity).isEnabled = true;
        // Left on, the signature clip would take the place of the idle clip that many cases
        // expect.
        get<AnimationComponent>(entity).isSignatureAnimationEnabled = false;
        return {entity, get<AnimationComponent>(entity), motion, get<HealthComponent>(entity),
                get<HeadTrackingComponent>(entity), get<PhysicsComponent>(entity)};
    }

    // The name is found from the clip's pointer in the model's own table. The cases write "" where
    // no clip is chosen.
    std::string chosen(const Character& c) { return kjtest::clipName(*c.animation.animations, c.animation.nextPrimaryAnimation); }

    // An item entity in the item view, put in a new slot of the inventory.
    ItemComponent& holdItem(InventoryComponent& inventory, const char* slotName)
    {
        // The slot refers to its item by id, not by pointer, so a slot can outlive its item. The
        // order of the holdItem calls is the order of the slots, which decides between two items
        // that override the same name.
        kj::Entity* item = commitEntity({TransformComponent::s_typeId, ItemComponent::s_typeId});
        ItemSlot& slot = inventory.itemSlots.emplace();
        slot.name = slotName;
        slot.entityId = item->m_id;
        return get<ItemComponent>(item);
    }
    // A spear in the right hand whose armed idle and walk ("IdleArmed", "WalkArmed") replace
    // the owner's own.
    void holdSpear(Character& c)
    {
        ItemComponent& spear = holdItem(get<InventoryComponent>(c.entity), "Weapon_R");
        spear.equipOwnerAnimationOverrides = kj::makeShared<kj::Hash<kj::String, kj::String>>();
        spear.equipOwnerAnimationOverrides->insert(kj::String("Idle"), kj::String("IdleArmed"));
        spear.equipOwnerAnimationOverrides->insert(kj::String("Walk"), kj::String("WalkArmed"));
    }

    // Each test gets a new fixture and so a new storage: a flag set in one test does not reach
    // another, but it does last for the rest of its own.
    QuestStorage quests;
};

struct SelectionCase {
    const char* what;
    std::function<void(Character&)> set;
    const char* clip;
    // A negative value means that the speed is random and is checked against a range instead.
    float speed;
};

TEST_F(AnimationSelection, ChoosesTheClipOfTheCharactersState)
{
    // Several cases come in pairs around a threshold. A push of 0.6 against a top speed of 4 is 15
    // % and still idles, while 1 is 25 % and walks at that speed. Falling for 0.1 s is too short
    // to count, 0.5 s is enough. A sideways velocity of 2 is half the top speed, yet the walk
    // plays at 0.35, which is 0.5 * 0.7.
    const SelectionCase cases[] = {
        {"standing", [](Character&) {}, "Idle", -1},
        {"dead", [](Character& c) { c.health.healthDamageTaken = 100; }, "Death", 1},
        {"swimming and aggroed", [](Character& c) { c.motion.isSwimming = c.motion.aggroed = true; }, "Idle", 1},
        {"floating", [](Character& c) { c.animation.isFloatingInAirRequested = true; }, "FloatInAir", 1},
        {"threatening", [](Character& c) { c.motion.isThreatening = true; }, "Threaten", 1},
        {"jumping", [](Character& c) { c.motion.jumpsSinceLastGroundHit = 1; }, "Jump", 1},
        {"falling aggroed",
         [](Character& c) {
             // The combat state picks the "Aggro" form of the jump clip, which is also the falling
             // clip: no jump is counted here, just time off the ground and a downward velocity.
             c.motion.aggroed = true;
             c.motion.sinceLastGroundHit = 0.5f;
             c.motion.previousVelocity = {0, 0, -1};
         },
         "JumpAggro", 1},
        {"falling but not yet for fallDelay",
         [](Character& c) {
             c.motion.sinceLastGroundHit = 0.1f;
             c.motion.previousVelocity = {0, 0, -1};
         },
         "Idle", -1},
        {"walking ahead",
         [](Character& c) {
             // controlSpeed is the steering and previousVelocity the movement that results. The
             // two pushed cases below set a velocity without steering.
             c.motion.controlSpeed = 1;
             c.motion.previousVelocity = {4, 0, 0};
         },
         "Walk", 1},
        {"walking sideways at half speed",
         [](Character& c) {
             c.motion.controlSpeed = 1;
             c.motion.previousVelocity = {0, 2, 0};
         },
         "Walk", 0.35f},
        {"walking backwards",
         [](Character& c) {
             c.motion.controlSpeed = 1;
             // Both the flag and the velocity point backwards; the clip still plays forwards at
             // speed 1, because it is a clip of its own and not the walk reversed.
             c.motion.isMoveDirectionBackwards = true;
             c.motion.previousVelocity = {-4, 0, 0};
         },
         "WalkBackward", 1},
        {"walking aggroed",
         [](Character& c) {
             c.motion.controlSpeed = c.motion.aggroed = true;
             c.motion.previousVelocity = {4, 0, 0};
         },
         "WalkAggro", 1},
        {"sprinting",
         [](Character& c) {
             c.motion.controlSpeed = 1;
             // Sneaking is set as well to show that sprinting takes precedence over it.
             c.motion.isSprinting = c.motion.isSneaking = true;
             c.motion.previousVelocity = {4, 0, 0};
         },
         "Sprint", 1},
        {"pushed to 15 % of its top speed", [](Character& c) { c.motion.previousVelocity = {0.6f, 0, 0}; }, "Idle", -1},
        {"pushed to 25 % of its top speed", [](Character& c) { c.motion.previousVelocity = {1, 0, 0}; }, "Walk", 0.25f},
        {"standing aggroed", [](Character& c) { c.motion.aggroed = true; }, "IdleAggro", -1},
        {"with its signature", [](Character& c) { c.animation.isSignatureAnimationEnabled = true; }, "Signature", 1},
        {"riding",
         [](Character& c) {
             c.animation.isRiding = true;
             c.animation.rideAnimationName = "Ride";
         },
         "Ride", -1},
        {"an NPC on ice", [](Character& c) { c.physics.groundMaterialName = "Ice"; }, "Idle", -1},
        {"a model without the clip", [](Character& c) { c.animation.animations->remove("Threaten"), c.motion.isThreatening = true; }, "", 1},
    };
    for (const SelectionCase& test : cases) {
        SCOPED_TRACE(test.what);
        // This also ends the previous case's figure, so that the pass below handles one character
        // in a fresh state. A clip removed from one model is back for the next case.
        kj::EntityDatabase::clear();
        Character c = commitCharacter();
        c.animation.isSignatureAnimationEnabled = false;
        test.set(c);
        // With false as the last argument the pass covers every character; true restricts it to
        // those not seen before.
        AnimationSelector::update(nullptr, quests, false);
        EXPECT_EQ(chosen(c), test.clip);
        if (test.speed >= 0)
            EXPECT_NEAR(c.animation.nextPrimaryAnimationSpeed, test.speed, 1e-5f);
        else // an idle clip that changes gets a random speed
            EXPECT_TRUE(c.animation.nextPrimaryAnimationSpeed >= 0.9f && c.animation.nextPrimaryAnimationSpeed < 1.1f)
                << c.animation.nextPrimaryAnimationSpeed;
        // This holds for the last case too, where no clip was found.
        EXPECT_TRUE(c.animation.isInited);
    }
}

// A figure that plays nothing yet (just spawned or loaded) and whose model lacks the clip takes
// one it has: the owner's own clip for a held item's override it lacks, the calmer clip of the
// same motion for a combat or backward one. A clip with no calmer one (a threat) is none.
TEST_F(AnimationSelection, AFigureThatPlaysNothingYetTakesAClipItsModelHas)
{
    // Both directions are aggroed, so the first choice is WalkAggro or WalkAggroBackward, and the
    // cases take those away from the model.
    const auto walk = [](Character& c, bool backwards) {
        c.motion.controlSpeed = 1;
        c.motion.aggroed = true;
        c.motion.isMoveDirectionBackwards = backwards;
        c.motion.previousVelocity = {backwards ? -4.0f : 4.0f, 0, 0};
    };
    // The fallback can take more than one step: without WalkAggroBackward and WalkBackward the
    // figure ends at Walk, keeping the motion and giving up the direction. An armed and aggroed
    // figure lacks both IdleArmed and IdleAggro and still arrives at Idle.
    const struct {
        const char* what;
        // These clips are removed from the model before the pass runs. The armed clips are not
        // listed, because the model never had them.
        std::vector<const char*> missing;
        bool armed; // holds a spear whose armed idle and walk the model lacks
        std::function<void(Character&)> set;
        const char* clip;
    } cases[] = {
        {"standing aggroed", {"IdleAggro"}, false, [](Character& c) { c.motion.aggroed = true; }, "Idle"},
        {"walking aggroed", {"WalkAggro"}, false, [&](Character& c) { walk(c, false); }, "Walk"},
        {"backwards aggroed", {"WalkAggroBackward"}, false, [&](Character& c) { walk(c, true); }, "WalkBackward"},
        {"backwards aggroed, no backward clip", {"WalkAggroBackward", "WalkBackward"}, false,
         [&](Character& c) { walk(c, true); }, "Walk"},
        {"falling aggroed", {"JumpAggro"}, false,
         [](Character& c) {
             // A counted jump leads to the same clip as a fall, so no time off the ground is
             // needed.
             c.motion.aggroed = true;
             c.motion.jumpsSinceLastGroundHit = 1;
         },
         "Jump"},
        {"standing armed", {}, true, [](Character&) {}, "Idle"},
        {"walking armed", {}, true,
         [](Character& c) {
             c.motion.controlSpeed = 1;
             c.motion.previousVelocity = {4, 0, 0};
         },
         "Walk"},
        {"standing armed and aggroed", {"IdleAggro"}, true, [](Character& c) { c.motion.aggroed = true; }, "Idle"},
        {"threatening", {"Threaten"}, false, [](Character& c) { c.motion.isThreatening = true; }, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        kj::EntityDatabase::clear();
        Character c = commitCharacter({InventoryComponent::s_typeId});
        // The clips have to go before the first pass: once something plays, a missing clip is no
        // longer replaced.
        for (const char* name : test.missing)
            c.animation.animations->remove(name);
        if (test.armed)
            holdSpear(c);
        test.set(c);
        AnimationSelector::update(nullptr, quests, false);
        EXPECT_EQ(chosen(c), test.clip);
    }
}

// Once a clip plays, a clip the model lacks is none as before: the queue keeps what it plays.
TEST_F(AnimationSelection, AFigureThatPlaysAClipKeepsItForAClipItsModelLacks)
{
    Character c = commitCharacter();
    c.animation.animations->remove("IdleAggro");
    // This pass starts the idle clip. The assertion after it matters, because with an empty queue
    // the second pass would fall back to "Idle" and the test would no longer cover a figure that
    // already plays.
    AnimationSelector::update(nullptr, quests, true);
    ASSERT_EQ(c.animation.primaryAnimationPlaybackQueue.items.count(), 1);
    c.motion.aggroed = true;
    AnimationSelector::update(nullptr, quests, false);
    // The same state on a figure that plays nothing gives "Idle" in the table above. Here null
    // means no new clip, so the queue goes on with its current one.
    EXPECT_EQ(c.animation.nextPrimaryAnimation, nullptr);
}

// The wanderer loaded from a save with his spear drawn (aggroed, the spear in the right hand),
// on a figure with neither combat nor armed clips: his first clip is his idle one, started at
// once, not none (which leaves him in the bind pose, arms straight out).
TEST_F(AnimationSelection, AWandererLoadedWithHisSpearDrawnStartsInHisIdleClip)
{
    Character c = commitCharacter({PlayerControlComponent::s_typeId, InventoryComponent::s_typeId});
    c.animation.animations->remove("IdleAggro");
    c.animation.animations->remove("WalkAggro");
    // The spear turns "Idle" into "IdleArmed", which the model lacks, and the combat idle is
    // removed above. That leaves the plain idle clip as the one he can start with.
    holdSpear(c);
    c.motion.aggroed = true;
    // The pass over new entities must also queue the clip, not just choose it, so the checks look
    // at the queue and not at nextPrimaryAnimation.
    AnimationSelector::update(nullptr, quests, true);
    ASSERT_EQ(c.animation.primaryAnimationPlaybackQueue.items.count(), 1) << "a clip plays from the start";
    EXPECT_EQ(kjtest::clipName(*c.animation.animations, c.animation.primaryAnimationPlaybackQueue.items[0].animation),
              "Idle");
}

TEST_F(AnimationSelection, DeathStartsAtItsEndWhenSkippedAndStopsTracking)
{
    Character c = commitCharacter();
    c.health.healthDamageTaken = 100;
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(c.animation.nextPrimaryAnimationStartTime, 0.0f);
    // headTracking is an optional that the update fills in, so it must hold a value before value()
    // is read. The character has tracking enabled; death still turns it off.
    ASSERT_TRUE(c.tracking.headTracking);
    EXPECT_FALSE(c.tracking.headTracking.value());
    EXPECT_FALSE(c.animation.isSignatureAnimationEnabled);

    c.health.isDeathAnimationSkipped = true;
    AnimationSelector::update(nullptr, quests, false);
    // The frame range divided by 30 frames per second is the clip's length in seconds, so a
    // skipped death begins in its final pose instead of playing the fall.
    EXPECT_FLOAT_EQ(c.animation.nextPrimaryAnimationStartTime, float(kjtest::kDeathEnd - kjtest::kDeathStart) / 30.0f);
}

TEST_F(AnimationSelection, LevitationStartsPartWayAndIsConsumed)
{
    Character c = commitCharacter();
    // The amount is a fraction of the clip: 0.5 of 2 s starts it at 1 s. The pass then sets it
    // back to zero, so one request is used once.
    c.animation.levitationAmount = 0.5f;
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Levitate");
    EXPECT_FLOAT_EQ(c.animation.nextPrimaryAnimationStartTime, 1.0f) << "half of a 2-second clip";
    EXPECT_EQ(c.animation.levitationAmount, 0.0f);
}

TEST_F(AnimationSelection, TrackerSetsFollowSneakingAndTheSignature)
{
    Character c = commitCharacter();
    c.motion.controlSpeed = 1;
    c.motion.isSneaking = true;
    c.motion.previousVelocity = {4, 0, 0};
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Sneak");
    // The selector just names the set; the head tracking update is what looks it up and switches
    // to it.
    EXPECT_EQ(c.tracking.currentTracker, "Sneaking");
    EXPECT_TRUE(c.tracking.headTracking.value());

    // Steering and sneaking stay set. With no actual movement the character still counts as
    // standing, which lets the signature clip show.
    c.motion.previousVelocity = {0, 0, 0};
    c.animation.isSignatureAnimationEnabled = true;
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Signature");
    EXPECT_EQ(c.tracking.currentTracker, "Signature");

    c.animation.isSignatureAnimationEnabled = false;
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Idle");
    // An empty name means no special set, so head tracking uses its default one.
    EXPECT_EQ(c.tracking.currentTracker, "");
}

TEST_F(AnimationSelection, ThePlayerSlidesOnIce)
{
    Character c = commitCharacter({PlayerControlComponent::s_typeId});
    // The player stands still here, without steering or velocity. The same ground under an NPC
    // gives "Idle" in the table of states, so the slide depends on the player component.
    c.physics.groundMaterialName = "Ice";
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Slide");

    c.motion.controlSpeed = 1;
    c.motion.previousVelocity = {4, 0, 0};
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Walk") << "steered on ice it walks";
}

TEST_F(AnimationSelection, AQuestFlagNamesTheIdleClip)
{
    Character c = commitCharacter();
    // The table maps a quest flag to the clip that replaces the idle one. Having an entry is not
    // enough, as the first pass shows: the flag must also be set in the quest storage.
    c.animation.animationsActivatedByFlags = kj::makeShared<kj::Hash<kj::String, kj::String, uint16_t>>();
    c.animation.animationsActivatedByFlags->insert(kj::String("Festival"), kj::String("Cheer"));
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Idle");
    quests.questFlags.insert(kj::String("Festival"));
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Cheer");
}

TEST_F(AnimationSelection, DuringADialogueOnlyThePlayerWalksAndActionsKeepTheirClip)
{
    kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
    // A focused entity in the HUD is what marks a dialogue as open. Neither character below is
    // tied to it, and both are affected.
    get<HUDComponent>(hud).questDialogFocusedEntity = 7;
    Character npc = commitCharacter({ActionComponent::s_typeId});
    Character player = commitCharacter({PlayerControlComponent::s_typeId});
    // Both get the state that gives "Walk" outside a dialogue, so an idle clip here can come from
    // nothing but the dialogue.
    for (Character* c : {&npc, &player}) {
        c->motion.controlSpeed = 1;
        c->motion.previousVelocity = {4, 0, 0};
    }
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(npc), "Idle") << "no locomotion during a dialogue";
    EXPECT_TRUE(npc.animation.isAnimationAllowedToPlayback) << "an idle clip keeps its clock running";
    EXPECT_EQ(chosen(player), "Idle") << "nobody walks while the dialogue is open";
    EXPECT_TRUE(player.animation.isAnimationAllowedToPlayback);

    // An NPC whose action plays keeps its clip; one that threatens stands frozen.
    ActionDesc& action = get<ActionComponent>(npc.entity).actions.emplace();
    // An empty playback is enough, since its presence is what marks the action as playing.
    action.animationPlayback = kj::makeShared<AnimationPlaybackInfo>();
    AnimationInfo* before = npc.animation.nextPrimaryAnimation;
    // Threatening would change the clip if the selector got that far, so an unchanged pointer
    // shows that the action held it back.
    npc.motion.isThreatening = true;
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(npc.animation.nextPrimaryAnimation, before);
    // The action stays in the list but no longer plays, and the threat takes effect. Its clip is
    // chosen with the clock stopped, while the idle clip above kept running.
    action.animationPlayback = nullptr;
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(npc), "Threaten");
    EXPECT_FALSE(npc.animation.isAnimationAllowedToPlayback);
}

TEST_F(AnimationSelection, NewEntitiesStartTheirFirstClipAtOnce)
{
    Character c = commitCharacter();
    // Passing true both chooses the clip and puts it in the playback queue, within the same pass.
    AnimationSelector::update(nullptr, quests, true);
    ASSERT_EQ(c.animation.primaryAnimationPlaybackQueue.items.count(), 1);
    EXPECT_EQ(kjtest::clipName(*c.animation.animations, c.animation.primaryAnimationPlaybackQueue.items[0].animation),
              "Idle");

    // A pass over all characters would now choose "Threaten". The entity was handled above, so the
    // second pass over new ones leaves its choice as it was.
    c.motion.isThreatening = true;
    AnimationSelector::update(nullptr, quests, true);
    EXPECT_EQ(chosen(c), "Idle") << "an entity seen before is passed over";
}

TEST_F(AnimationSelection, AimingWithARangedWeapon)
{
    Character c = commitCharacter({PlayerControlComponent::s_typeId, InventoryComponent::s_typeId,
                                   ActionComponent::s_typeId});
    // Aiming takes the equipped weapon, the request and a clip name from the item in the right
    // hand. While it lasts, it also sets the orientation and turns head tracking off.
    get<PlayerControlComponent>(c.entity).isRangedWeaponEquipped = true;
    get<PlayerControlComponent>(c.entity).isAimingRequested = true;
    holdItem(get<InventoryComponent>(c.entity), "Weapon_R").aimAnimationOverride = "Aim";
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Aim");
    EXPECT_EQ(c.motion.orientation, OrientationType::LookDirection3D);
    EXPECT_FALSE(c.tracking.headTracking.value());

    ActionDesc& dodge = get<ActionComponent>(c.entity).actions.emplace();
    // The name counts as well as the playback. The aim request stays set, so the return to the
    // idle clip and to the normal orientation is due to the dodge alone.
    dodge.name = "Dodge";
    dodge.animationPlayback = kj::makeShared<AnimationPlaybackInfo>();
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(chosen(c), "Idle") << "no aim while dodging";
    EXPECT_EQ(c.motion.orientation, OrientationType::MoveStandDirection);
}

// The lambdas installed as hooks capture nothing, so what they record has to be static.
struct ActionLog {
    static inline std::vector<std::string> started;
    static inline std::vector<std::string> stopped;
};

TEST_F(AnimationSelection, StartsTheCarryAndUpperBodyActions)
{
    // The hooks log the calls and add no action to the component. Each pass therefore finds the
    // character without a running carry action and asks for one again.
    AnimationSelector::s_startActionByName = [](const char* name, ActionComponent&, InventoryComponent*) {
        ActionLog::started.push_back(name);
    };
    AnimationSelector::s_stopActionsByName = [](kj::PhysicsContext*, const char* name, int32_t,
                                                CharacterMotionComponent*, HeadTrackingComponent*,
                                                AnimationComponent&, ActionComponent&,
                                                bool) { ActionLog::stopped.push_back(name); };
    Character c = commitCharacter({InventoryComponent::s_typeId, ActionComponent::s_typeId});
    InventoryComponent& inventory = get<InventoryComponent>(c.entity);
    ItemComponent& sword = holdItem(inventory, "Weapon_L");
    // An item held in Weapon_L with these slot lists leads to the two-handed carry action, as long
    // as no item names a carry action of its own.
    sword.usableSlots = kj::makeShared<kj::Array<kj::String>>(kj::Array<kj::String>{"Shield_R"});
    sword.wastedSlots = kj::makeShared<kj::Array<kj::String>>(kj::Array<kj::String>{"Weapon_L"});
    // Being aggroed while walking is what asks for the upper body action. The second pass keeps
    // the character aggroed but stops it, and the action is stopped.
    c.motion.aggroed = true;
    c.motion.controlSpeed = 1;
    c.motion.previousVelocity = {4, 0, 0};
    AnimationSelector::update(nullptr, quests, false);
    // The order is part of the check: the carry action starts before the upper body one.
    EXPECT_EQ(ActionLog::started, (std::vector<std::string>{"CarryTwoHandedWeapon", "TargetUpperBody"}));
    EXPECT_TRUE(ActionLog::stopped.empty());

    // The other log needs no clearing, since it was just checked to be empty.
    ActionLog::started.clear();
    holdItem(inventory, "Weapon_R").carryActionOverride = "CarrySpear";
    c.motion.previousVelocity = {0, 0, 0};
    AnimationSelector::update(nullptr, quests, false);
    EXPECT_EQ(ActionLog::started, (std::vector<std::string>{"CarrySpear"})) << "the right hand's own carry wins";
    EXPECT_EQ(ActionLog::stopped, (std::vector<std::string>{"TargetUpperBody"}));
    // The hooks are static and outlive the fixture, so later tests would go on writing to the log.
    // An assertion that returns early above this point would skip the reset; the EXPECT checks do
    // not.
    AnimationSelector::s_startActionByName = nullptr;
    AnimationSelector::s_stopActionsByName = nullptr;
}

TEST_F(AnimationSelection, VariantBagsHandOutVariantsInTurn)
{
    // The 3 gives each clip three variants, so a bag holds the indices 0, 1 and 2.
    kj::Entity* figure = commitFigure({}, 3);
    AnimationComponent& animation = get<AnimationComponent>(figure);
    const kj::Array<AnimationInfo>& walks = *animation.animations->find("Walk");
    std::vector<int> order;
    for (int i = 0; i < 7; ++i) {
        // getAnimation reads the variant whose turn it is without using it up; refillVariantBag is
        // what moves on. The second call right after it must therefore return the same clip.
        const AnimationInfo* walk = getAnimation(animation, nullptr, "Walk");
        EXPECT_EQ(getAnimation(animation, nullptr, "Walk"), walk) << "only a move changes the variant";
        // The variants lie in one array, so the distance from its start is the variant's index.
        order.push_back(int(walk - walks.data()));
        refillVariantBag(animation, nullptr, "Walk", false);
    }
    // Seven moves make two full rounds and the start of a third. The last argument is false here,
    // which keeps the variants in order.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
    // An unknown clip has nothing to hand out: the count is 0, and neither this call nor
    // getAnimation leaves an empty bag behind.
    EXPECT_EQ(refillVariantBag(animation, nullptr, "Fly", true), 0);
    EXPECT_EQ(animation.animationIndices.find("Fly"), nullptr);
    EXPECT_EQ(getAnimation(animation, nullptr, "Fly"), nullptr);

    // The returned count is what the bag still holds. After the seven moves above it holds 2, so
    // the first call leaves 1, the next uses that up and refills to 3, and the last leaves 2 for
    // the following round. With true the order is free, so the contents are checked and not the
    // sequence.
    for (int refill = 0; refill < 5; ++refill) {
        EXPECT_EQ(refillVariantBag(animation, nullptr, "Walk", true), 1);
        EXPECT_EQ(refillVariantBag(animation, nullptr, "Walk", true), 3) << "a spent bag is refilled";
        const kj::Array<uint32_t>& bag = *animation.animationIndices.find("Walk");
        EXPECT_TRUE(bag.contains(0u) && bag.contains(1u) && bag.contains(2u)) << "each variant once";
        EXPECT_EQ(refillVariantBag(animation, nullptr, "Walk", true), 2);
    }
}

TEST_F(AnimationSelection, HeldItemsOverrideClipNames)
{
    kj::Entity* figure = commitFigure({InventoryComponent::s_typeId});
    AnimationComponent& animation = get<AnimationComponent>(figure);
    InventoryComponent& inventory = get<InventoryComponent>(figure);
    using Overrides = kj::Hash<kj::String, kj::String>;
    // The torch is added first and so has the earlier slot. Both items override "Walk", and just
    // the sword overrides "Idle".
    ItemComponent& torch = holdItem(inventory, "Weapon_L");
    ItemComponent& sword = holdItem(inventory, "Weapon_R");
    torch.equipOwnerAnimationOverrides = kj::makeShared<Overrides>();
    torch.equipOwnerAnimationOverrides->insert(kj::String("Walk"), kj::String("WalkWithTorch"));
    sword.equipOwnerAnimationOverrides = kj::makeShared<Overrides>();
    sword.equipOwnerAnimationOverrides->insert(kj::String("Walk"), kj::String("WalkWithSword"));
    sword.equipOwnerAnimationOverrides->insert(kj::String("Idle"), kj::String("IdleAggro"));
    // This table names another clip for "Idle" than the equip table does, so the checks can tell
    // which one answered. It has no effect until the item is in use.
    sword.useOwnerAnimationOverrides = kj::makeShared<Overrides>();
    sword.useOwnerAnimationOverrides->insert(kj::String("Idle"), kj::String("Threaten"));

    EXPECT_STREQ(getAnimationNameOverride(inventory, "Walk"), "WalkWithTorch") << "the earlier slot wins";
    EXPECT_STREQ(getAnimationNameOverride(inventory, "Idle"), "IdleAggro");
    EXPECT_STREQ(getAnimationNameOverride(inventory, "Eat"), "Eat");
    sword.isInUse = true;
    EXPECT_STREQ(getAnimationNameOverride(inventory, "Idle"), "Threaten") << "in use, its use table comes first";
    // The override is applied before the clip is looked up, so the caller asks for "Walk" and
    // needs to know nothing of the items.
    EXPECT_EQ(kjtest::clipName(*animation.animations, getAnimation(animation, &inventory, "Walk")), "WalkWithTorch");
    EXPECT_NE(animation.animationIndices.find("WalkWithTorch"), nullptr) << "bags are kept by the overriding name";

    // No entity has this id, so the torch's slot no longer leads to an item and the sword in the
    // next slot answers.
    inventory.itemSlots[0].entityId = 999;
    EXPECT_STREQ(getAnimationNameOverride(inventory, "Walk"), "WalkWithSword") << "a slot whose item is gone is passed over";
}

} // namespace

namespace {

using AnimationTickSlots = kjtest::AnimationTest;

TEST_F(AnimationTickSlots, TheTickChoosesAndStartsTheFirstClip)
{
    // The figure has none of the components that commitCharacter adds, such as motion or health;
    // the choice has to work without them and give the idle clip.
    kj::Entity* figure = commitFigure({});
    AnimationComponent& animation = get<AnimationComponent>(figure);
    animation.isSignatureAnimationEnabled = false;
    WorldBubble::Impl world;
    // The rules must be in place before the tick, because this test never calls the selector
    // itself: both results below have to come out of updateTick.
    installLiveWorldRules(world.tickRules);
    PerspectiveCamera camera;
    world.updateTick(0.1f, 0.016f, false, 1.0f, camera);
    EXPECT_EQ(kjtest::clipName(*animation.animations, animation.nextPrimaryAnimation), "Idle");
    EXPECT_EQ(animation.primaryAnimationPlaybackQueue.items.count(), 1)
        << "started by the synchronisation's pass over new entities";
}

} // namespace
