// The player's rule of the tick: move keys and sticks, jumping and floating, sneaking and
// sprinting, the gates, the action button with a carried object, the action list's start rules,
// the teleports and the pointer queue.
#include "simulation/player/PlayerActions.h"

#include "data/PersistentEntityData.h"
#include "engine/physics/PhysicsActor.h"
#include "simulation/player/PlayerActionList.h"
#include "simulation/player/PlayerInteractions.h"
#include "simulation/player/PlayerTeleports.h"

#include "../LiveWorldSupport.h"

#include <string>
#include <vector>

namespace {

using V2 = kj::Vector2<float>;
using V3 = kj::Vector3<float>;

kj::InputEvent keyEvent(kj::KeyCode key, uint32_t phase)
{
    kj::InputEvent event;
    event.type = kj::kInputKey;
    event.keyCode = key;
    event.keyPhase = phase;
    return event;
}

class PlayerActions : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::interactionView, &shared::entrancePortalView, &shared::displayMessageView,
                 &shared::inventoryView, &shared::playerConfigView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        LiveWorldTest::SetUp();
        const std::pair<InputConfigAction, kj::KeyCode> keys[] = {
            {InputConfigAction::Action, kj::KeyCode::E},        {InputConfigAction::MoveForward, kj::KeyCode::W},
            {InputConfigAction::MoveBackward, kj::KeyCode::S},  {InputConfigAction::MoveLeft, kj::KeyCode::A},
            {InputConfigAction::MoveRight, kj::KeyCode::D},     {InputConfigAction::Jump, kj::KeyCode::Space},
            {InputConfigAction::Sneak, kj::KeyCode::C},         {InputConfigAction::Sprint, kj::KeyCode::Shift},
            {InputConfigAction::Dodge, kj::KeyCode::Q},         {InputConfigAction::UseRightHand, kj::KeyCode::F},
            {InputConfigAction::QuickSlot1, kj::KeyCode::Num1}, {InputConfigAction::QuickSlot2, kj::KeyCode::Num2},
            {InputConfigAction::UseLeftHand, kj::KeyCode::G}};
        for (const auto& [action, key] : keys) {
            InputConfigEntry& entry = config.inputConfig.emplace();
            entry.action = action;
            entry.keyboard = key;
            entry.gamePad = kj::GamePadButton::Last;
        }
        world.gameConfig = &config;
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId, TransformComponent::s_typeId,
                               InteractionComponent::s_typeId, CharacterMotionComponent::s_typeId,
                               StaminaComponent::s_typeId, ActionComponent::s_typeId, InventoryComponent::s_typeId,
                               PickUpThrowComponent::s_typeId});
        camera.position = V3(-5.0f, 0.0f, 2.0f);
        camera.target = V3(0.0f, 0.0f, 2.0f);
        camera.updateView();
    }

    template <class T>
    T& the() { return component<T>(player); }

    // The keys of one tick: pressed now (fresh) or still held from the tick before.
    void press(std::initializer_list<kj::KeyCode> fresh, std::initializer_list<kj::KeyCode> held = {})
    {
        kj::Array<InputRecord>& records = the<PlayerControlComponent>().inputEvents;
        records.removeAll();
        for (kj::KeyCode key : fresh) {
            InputRecord& record = records.emplace();
            record.event = keyEvent(key, kj::kKeyPressed);
            record.previous = keyEvent(key, kj::kKeyReleased);
        }
        for (kj::KeyCode key : held) {
            InputRecord& record = records.emplace();
            record.event = keyEvent(key, kj::kKeyPressed);
            record.previous = keyEvent(key, kj::kKeyPressed);
        }
    }
    bool run(PlayerSticks sticks = {})
    {
        TickContext tick(world);
        tick.camera = &camera;
        return updatePlayerActions(tick, sticks);
    }
    ActionDesc& addAction(const char* name, InputConfigAction input, bool consumeInput = true)
    {
        ActionDesc& action = the<ActionComponent>().actions.emplace();
        action.name = name;
        action.input = input;
        action.consumeInput = consumeInput;
        action.defaultAnimationSequence = name;
        return action;
    }
    // A carriable crate in the player's right hand.
    void carryCrate()
    {
        kj::Entity* crate = commitEntity({TransformComponent::s_typeId, ItemComponent::s_typeId});
        component<ItemComponent>(crate).isAllowedInInventory = false;
        ItemSlot& slot = the<InventoryComponent>().itemSlots.emplace();
        slot.name = "Weapon_R";
        slot.attachBoneName = "Weapon_R";
        slot.entityId = crate->m_id;
    }

    // An item in the player's slot of that name (the slot is made when missing).
    ItemComponent& holdInSlot(const char* slotName)
    {
        kj::Entity* item = commitEntity({TransformComponent::s_typeId, ItemComponent::s_typeId});
        ItemSlot& slot = the<InventoryComponent>().itemSlots.emplace();
        slot.name = slotName;
        slot.attachBoneName = slotName;
        slot.entityId = item->m_id;
        return component<ItemComponent>(item);
    }

    GameConfig config;
    kj::Entity* player = nullptr;
};

// The move keys, the stick and the jump key over a few ticks, as a table of what each tick holds
// and what it gives.
TEST_F(PlayerActions, KeysAndSticksBecomeRequests)
{
    using K = kj::KeyCode;
    struct Step {
        const char* what;
        std::vector<K> fresh, held;
        V2 stick;
        V2 direction;
        bool jump, floating, sprint, sneak;
    };
    const Step steps[] = {
        {"a press of left moves left", {K::A}, {}, {}, {-1, 0}, false, false, false, false},
        {"right pressed while left is held wins", {K::D}, {K::A}, {}, {1, 0}, false, false, false, false},
        {"releasing right hands back to left", {}, {K::A}, {}, {-1, 0}, false, false, false, false},
        {"a stick overrides the keys, always unit", {}, {K::A}, {0.3f, 0.4f}, {0.6f, 0.8f}, false, false, false, false},
        {"a press of jump jumps", {K::Space}, {}, {}, {0, 0}, true, false, false, false},
        {"holding jump floats", {}, {K::Space}, {}, {0, 0}, false, true, false, false},
        {"sprint with forward", {}, {K::W, K::Shift}, {}, {0, 1}, false, false, true, false},
        {"sneaking rules sprinting out", {}, {K::Shift, K::C}, {}, {0, 0}, false, false, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        kj::Array<InputRecord>& records = the<PlayerControlComponent>().inputEvents;
        records.removeAll();
        for (K key : s.fresh) {
            InputRecord& record = records.emplace();
            record.event = keyEvent(key, kj::kKeyPressed);
        }
        for (K key : s.held) {
            InputRecord& record = records.emplace();
            record.event = keyEvent(key, kj::kKeyPressed);
            record.previous = keyEvent(key, kj::kKeyPressed);
        }
        EXPECT_FALSE(run({s.stick, {}}));
        const V2 d = the<PlayerControlComponent>().controllerDirection;
        EXPECT_NEAR(d.x, s.direction.x, 1e-5f);
        EXPECT_NEAR(d.y, s.direction.y, 1e-5f);
        const CharacterMotionComponent& motion = the<CharacterMotionComponent>();
        EXPECT_EQ(motion.jumpRequested, s.jump);
        EXPECT_EQ(motion.floatingRequested, s.floating);
        EXPECT_EQ(motion.isSprintRequested, s.sprint);
        EXPECT_EQ(motion.isSneakingRequested, s.sneak);
        EXPECT_NEAR(motion.controlSpeed, std::sqrt(s.direction.lengthSquared()), 1e-5f);
    }
    // Forward along the camera's flattened view: +x here.
    press({}, {K::W});
    run();
    EXPECT_NEAR(the<CharacterMotionComponent>().moveDirection.x, 1.0f, 1e-5f);
}

// A carried object blocks sprinting and the action list, and turns the held action button into
// the pick-up rule's throw; let go, the button is up again.
TEST_F(PlayerActions, CarryingBlocksSprintAndTurnsActionIntoAThrow)
{
    carryCrate();
    ActionDesc& dodge = addAction("Dodge", InputConfigAction::Dodge);
    press({kj::KeyCode::E, kj::KeyCode::Q}, {kj::KeyCode::W, kj::KeyCode::Shift});
    run();
    EXPECT_FALSE(the<CharacterMotionComponent>().isSprintRequested);
    EXPECT_FALSE(dodge.isUseRequested);
    EXPECT_TRUE(the<PickUpThrowComponent>().buttonIsDown);
    EXPECT_EQ(std::string(the<PlayerControlComponent>().actionHintText.cStr()), kThrowPrompt);
    press({});
    run();
    EXPECT_FALSE(the<PickUpThrowComponent>().buttonIsDown);
}

// While the inventory is opening, or a swimmer has no stamina left, the requests keep their
// reset values.
TEST_F(PlayerActions, TheGatesHoldTheRequestsAtTheirResetValues)
{
    const struct {
        const char* what;
        float focusTimer;
        bool swimming;
        float staminaSpent;
    } cases[] = {{"inventory opening", 0.0f, false, 0.0f}, {"drowning swimmer", -1.0f, true, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        the<PlayerComponent>().inventoryFocusTimer = c.focusTimer;
        the<CharacterMotionComponent>().isSwimming = c.swimming;
        the<StaminaComponent>().staminaSpent = c.staminaSpent;
        the<CharacterMotionComponent>().jumpRequested = true;
        press({kj::KeyCode::Space}, {kj::KeyCode::W});
        run();
        EXPECT_EQ(the<PlayerControlComponent>().controllerDirection, V2(0.0f, 0.0f));
        EXPECT_FALSE(the<CharacterMotionComponent>().jumpRequested);
    }
}

// The press that confirmed a dialogue's last option leaves control from the next frame on.
TEST_F(PlayerActions, ControlReturnsOnTheFrameTheDialogueLeftItFor)
{
    uint32_t frame = 0;
    world.hooks.frameNumber = [&frame] { return frame; };
    the<PlayerControlComponent>().inGameControlMinFrame = 42;
    const struct {
        uint32_t frame;
        V2 direction;
    } cases[] = {{41, {0, 0}}, {42, {0, 1}}, {43, {0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        frame = c.frame;
        the<PlayerControlComponent>().controllerDirection = V2(0.0f, 0.0f);
        press({}, {kj::KeyCode::W});
        run();
        EXPECT_NEAR(the<PlayerControlComponent>().controllerDirection.y, c.direction.y, 1e-5f);
    }
}

// The start rules of the action list.
TEST_F(PlayerActions, TheActionListStartsWhatItsRulesAllow)
{
    kj::Entity* messages = commitEntity({DisplayMessageComponent::s_typeId});
    struct Case {
        const char* what;
        const char* action;
        InputConfigAction input;
        kj::KeyCode key;
        bool aggroed;
        float staminaSpent;
        bool moving;
        bool started;
        const char* message;
    };
    const Case cases[] = {
        {"a dodge with exactly no stamina left goes", "Dodge", InputConfigAction::Dodge, kj::KeyCode::Q, false, 100.0f,
         true, true, ""},
        {"an exhausted player cannot dodge", "Dodge", InputConfigAction::Dodge, kj::KeyCode::Q, false, 100.5f, true,
         false, kTooTiredToDodge},
        {"no dodge standing still", "Dodge", InputConfigAction::Dodge, kj::KeyCode::Q, false, 0.0f, false, false, ""},
        {"no attack out of combat", "Attack", InputConfigAction::UseRightHand, kj::KeyCode::F, false, 0.0f, false,
         false, ""},
        {"an attack in combat", "Attack", InputConfigAction::UseRightHand, kj::KeyCode::F, true, 0.0f, false, true, ""},
        {"a kick with empty hands", "Kick", InputConfigAction::Dodge, kj::KeyCode::Q, true, 0.0f, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        the<ActionComponent>().actions.removeAll();
        ActionDesc& action = addAction(c.action, c.input);
        the<CharacterMotionComponent>().aggroed = c.aggroed;
        the<StaminaComponent>().staminaSpent = c.staminaSpent;
        component<DisplayMessageComponent>(messages).message = kj::String();
        if (c.moving)
            press({c.key}, {kj::KeyCode::W});
        else
            press({c.key});
        run();
        EXPECT_EQ(action.isUseRequested, c.started);
        EXPECT_EQ(std::string(component<DisplayMessageComponent>(messages).message.cStr()), c.message);
    }
    // With consumeInput on the first of two actions of one input only the first starts.
    the<ActionComponent>().actions.removeAll();
    ActionDesc& first = addAction("Spin", InputConfigAction::Dodge, true);
    ActionDesc& second = addAction("Shout", InputConfigAction::Dodge, false);
    press({kj::KeyCode::Q});
    run();
    EXPECT_TRUE(the<ActionComponent>().actions[0].isUseRequested);
    EXPECT_FALSE(the<ActionComponent>().actions[1].isUseRequested);
    (void)first;
    (void)second;
}

// The flute plays only as the own flute ("Flute_Yours" through the item's sequence override) and
// the spade digs only with an item used for digging, both only out of combat and only with the
// item in the action's slot.
TEST_F(PlayerActions, TheFluteAndTheSpadeNeedTheirItemAndPeace)
{
    struct Case {
        const char* what;
        const char* action;
        InputConfigAction input;
        kj::KeyCode key;
        const char* slot; // null: the slot holds nothing
        bool isOwnFlute;
        bool isForDigging;
        bool aggroed;
        bool started;
    };
    using A = InputConfigAction;
    using K = kj::KeyCode;
    const Case cases[] = {
        {"the own flute plays", "Flute", A::UseLeftHand, K::G, "Weapon_L", true, false, false, true},
        {"no flute in combat", "Flute", A::UseLeftHand, K::G, "Weapon_L", true, false, true, false},
        {"another left-hand item is no flute", "Flute", A::UseLeftHand, K::G, "Weapon_L", false, false, false, false},
        {"an empty hand plays nothing", "Flute", A::UseLeftHand, K::G, nullptr, true, false, false, false},
        {"a shovel digs", "Dig", A::UseRightHand, K::F, "Weapon_R", false, true, false, true},
        {"no digging in combat", "Dig", A::UseRightHand, K::F, "Weapon_R", false, true, true, false},
        {"a spear does not dig", "Dig", A::UseRightHand, K::F, "Weapon_R", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        the<ActionComponent>().actions.removeAll();
        the<InventoryComponent>().itemSlots.removeAll();
        ActionDesc& action = addAction(c.action, c.input);
        action.useSlotName = c.slot ? c.slot : "Weapon_L";
        if (c.slot) {
            ItemComponent& item = holdInSlot(c.slot);
            item.isUsedForDigging = c.isForDigging;
            if (c.isOwnFlute) {
                item.useOwnerActionAnimationSequenceOverrides.reset(new kj::Hash<kj::String, kj::String>());
                item.useOwnerActionAnimationSequenceOverrides->insert(kj::String("Flute"), kj::String("Flute_Yours"));
            }
        }
        the<CharacterMotionComponent>().aggroed = c.aggroed;
        press({c.key});
        run();
        EXPECT_EQ(action.isUseRequested, c.started);
        if (c.started) {
            EXPECT_STREQ(action.animationSequence.cStr(), c.isOwnFlute ? "Flute_Yours" : c.action);
        }
    }
}

// With a ranged weapon, in combat, a press of the right hand asks for one shot and the shooting
// action starts with the weapon in use; holding on asks for no second shot until the button was
// let go; an empty weapon says so and shoots nothing; out of combat nothing aims.
TEST_F(PlayerActions, AShotNeedsCombatAFreshPressAndAmmunition)
{
    kj::Entity* messages = commitEntity({DisplayMessageComponent::s_typeId});
    ItemComponent& bow = holdInSlot("Weapon_L");
    bow.maxBulletCount = 6;
    bow.bulletCount = 3;
    ActionDesc& shoot = addAction("Shoot", InputConfigAction::UseRightHand);
    PlayerControlComponent& control = the<PlayerControlComponent>();
    using K = kj::KeyCode;

    press({K::F});
    run();
    EXPECT_FALSE(control.isAimingRequested) << "out of combat";
    EXPECT_FALSE(control.isShootingRequested);
    EXPECT_FALSE(shoot.isUseRequested);

    the<CharacterMotionComponent>().aggroed = true;
    press({}, {K::F});
    run();
    EXPECT_TRUE(control.isRangedWeaponEquipped);
    EXPECT_TRUE(control.isAimingRequested);
    EXPECT_TRUE(control.isShootingRequested) << "no clips to wait for: the request stays";
    EXPECT_FALSE(control.isShootingRequestAllowed);
    EXPECT_TRUE(shoot.isUseRequested);
    EXPECT_TRUE(bow.isUseRequested && bow.isInUse);

    shoot.isUseRequested = false;
    control.isShootingRequested = false;
    press({}, {K::F});
    run();
    EXPECT_FALSE(control.isShootingRequested) << "held on: no second shot";
    EXPECT_FALSE(shoot.isUseRequested);
    EXPECT_TRUE(control.isAimingRequested) << "still aiming";
    press({});
    run();
    EXPECT_TRUE(control.isShootingRequestAllowed) << "let go";
    EXPECT_FALSE(control.isAimingRequested);
    press({}, {K::G});
    run();
    EXPECT_TRUE(control.isAimingRequested) << "the left hand aims too";
    EXPECT_FALSE(control.isShootingRequested);

    bow.bulletCount = 0;
    press({K::F});
    run();
    EXPECT_FALSE(control.isShootingRequested);
    EXPECT_FALSE(shoot.isUseRequested);
    EXPECT_STREQ(component<DisplayMessageComponent>(messages).message.cStr(), kOutOfAmmo);
}

// QuickSlot1 always means empty hands; a key past the quick-slot items does nothing.
TEST_F(PlayerActions, QuickSlotKeysChooseTheActiveSlot)
{
    InventoryComponent& inventory = the<InventoryComponent>();
    inventory.activeQuickEquipSlot = 0;
    press({kj::KeyCode::Num1});
    run();
    EXPECT_EQ(inventory.activeQuickEquipSlot, -1);
    EXPECT_FALSE(inventory.isQuickEquipActiveSlotInUse);
    inventory.isQuickEquipActiveSlotInUse = true;
    press({kj::KeyCode::Num2});
    run();
    EXPECT_EQ(inventory.activeQuickEquipSlot, -1);
    EXPECT_TRUE(inventory.isQuickEquipActiveSlotInUse);
}

// A teleport to a map position lands on what lies below (the physics scene, else the terrain,
// else -1 outside it); the request is spent and the tick reports the move.
TEST_F(PlayerActions, ATeleportLandsOnTheGroundBelow)
{
    withScene();
    kj::TerrainSource terrain;
    terrain.columns = terrain.rows = 2;
    terrain.extentX = terrain.extentY = 20.0f;
    terrain.maxHeight = 10.0f;
    terrain.heights = {0.5f, 0.5f, 0.5f, 0.5f};
    world.terrain = &terrain;
    commitBall(V3(3.0f, 3.0f, 7.0f), true);
    step();
    const struct {
        const char* what;
        V2 at;
        float z;
    } cases[] = {{"onto the ball", {3.0f, 3.0f}, 7.5f}, {"onto the terrain", {6.0f, 6.0f}, 5.0f},
                 {"outside every cell", {-50.0f, -50.0f}, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        the<PlayerControlComponent>().teleportToPosition = c.at;
        press({});
        EXPECT_TRUE(run());
        EXPECT_FALSE(bool(the<PlayerControlComponent>().teleportToPosition));
        EXPECT_NEAR(the<TransformComponent>().position.z, c.z, 0.01f);
        EXPECT_EQ(the<TransformComponent>().previousPosition, the<TransformComponent>().position);
    }
}

// The entrance request wins over the others of the same tick, which wait for the next.
TEST_F(PlayerActions, AnEntranceTeleportComesFirst)
{
    kj::Entity* entrance =
        commitEntity({EntrancePortalComponent::s_typeId, TransformComponent::s_typeId, NameComponent::s_typeId});
    component<NameComponent>(entrance).name = "Entrance_Gate";
    component<TransformComponent>(entrance).position = V3(4.0f, 5.0f, 6.0f);
    PlayerControlComponent& control = the<PlayerControlComponent>();
    control.teleportToEntrance = "Entrance_Gate";
    control.teleportToPosition = V2(1.0f, 1.0f);
    press({});
    EXPECT_TRUE(run());
    EXPECT_EQ(the<TransformComponent>().position, V3(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(control.teleportToEntrance.isEmpty());
    EXPECT_TRUE(bool(control.teleportToPosition));
    EXPECT_TRUE(run());
    EXPECT_FALSE(bool(control.teleportToPosition));
    EXPECT_FALSE(run());
}

// A player out of sight (culled or hidden) is still posed with the Idle clip the teleport starts:
// the pose is asked for, and the culling is left to the next cull.
TEST_F(PlayerActions, ATeleportAsksForThePlayersPoseEvenOutOfSight)
{
    addComponent(player, InstanceComponent::s_typeId);
    InstanceComponent& instance = the<InstanceComponent>();
    instance.isCulled = true;
    instance.isHidden = true;
    the<PlayerControlComponent>().teleportToPosition = V2(1.0f, 1.0f);
    press({});
    EXPECT_TRUE(run());
    EXPECT_TRUE(instance.isPoseUpdateRequested);
    EXPECT_TRUE(instance.isCulled);
    EXPECT_TRUE(instance.isHidden);
}

// An entrance teleport puts the player on the entrance itself, facing its way: an entrance made
// on the ground (as the world makes them) lands the player on the ground there, and one that
// hangs above the ground keeps its height, where a map teleport to the same spot snaps down.
TEST_F(PlayerActions, AnEntranceTeleportLandsOnTheEntranceNotSnapped)
{
    withScene();
    commitBall(V3(3.0f, 3.0f, 7.0f), true);
    step();
    const kj::Quaternion north(0.0f, 0.0f, -0.7071068f, 0.7071068f);
    const struct {
        const char* what;
        const char* name;
        float z;
    } entrances[] = {{"on the ball's top", "Entrance_OnTop", 7.5f}, {"above it", "Entrance_Above", 9.0f}};
    for (const auto& e : entrances) {
        kj::Entity* entrance =
            commitEntity({EntrancePortalComponent::s_typeId, TransformComponent::s_typeId, NameComponent::s_typeId});
        component<NameComponent>(entrance).name = e.name;
        component<TransformComponent>(entrance).position = V3(3.0f, 3.0f, e.z);
        component<TransformComponent>(entrance).orientation = north;
    }
    PlayerControlComponent& control = the<PlayerControlComponent>();
    for (const auto& e : entrances) {
        SCOPED_TRACE(e.what);
        the<TransformComponent>().position = V3(0.0f, 0.0f, 0.0f);
        control.teleportToEntrance = e.name;
        press({});
        EXPECT_TRUE(run());
        const TransformComponent& at = the<TransformComponent>();
        EXPECT_NEAR(at.position.x, 3.0f, 1e-5f);
        EXPECT_NEAR(at.position.y, 3.0f, 1e-5f);
        EXPECT_NEAR(at.position.z, e.z, 1e-4f);
        EXPECT_EQ(at.previousPosition, at.position);
        EXPECT_NEAR(the<CharacterMotionComponent>().faceDirection.y, 1.0f, 1e-4f) << "facing the entrance's way";
    }
    control.teleportToPosition = V2(3.0f, 3.0f);
    press({});
    EXPECT_TRUE(run());
    EXPECT_NEAR(the<TransformComponent>().position.z, 7.5f, 0.01f) << "a map teleport snaps to the ball";
    control.teleportToEntrance = "Entrance_Nowhere";
    press({});
    EXPECT_TRUE(run()) << "a missing entrance still counts as the tick's teleport";
    EXPECT_TRUE(control.teleportToEntrance.isEmpty());
    EXPECT_NEAR(the<TransformComponent>().position.z, 7.5f, 0.01f) << "and moves no one";
}

// Two pointer events give two records in order, each with its previous state when known; with no
// player nothing is queued.
TEST_F(PlayerActions, PointerEventsQueueOneRecordEach)
{
    the<PlayerControlComponent>().inputEvents.removeAll();
    const kj::InputEvent up = keyEvent(kj::KeyCode::E, kj::kKeyReleased);
    EXPECT_FALSE(queuePointerEvent(keyEvent(kj::KeyCode::E, kj::kKeyPressed), &up));
    EXPECT_FALSE(queuePointerEvent(keyEvent(kj::KeyCode::F, kj::kKeyPressed), nullptr));
    const kj::Array<InputRecord>& records = the<PlayerControlComponent>().inputEvents;
    ASSERT_EQ(records.count(), 2);
    EXPECT_EQ(records[0].event.keyCode, kj::KeyCode::E);
    EXPECT_TRUE(bool(records[0].previous));
    EXPECT_FALSE(bool(records[1].previous));
    removeEntity(player);
    EXPECT_FALSE(queuePointerEvent(up, nullptr));
}

class PlayerInteractionsTest : public PlayerActions {
protected:
    kj::Entity* focus(std::initializer_list<uint32_t> types, InteractionType type)
    {
        std::vector<uint32_t> all{InteractionComponent::s_typeId, TransformComponent::s_typeId,
                                  PhysicsComponent::s_typeId};
        all.insert(all.end(), types.begin(), types.end());
        kj::Entity* target = commitEntity(all);
        component<InteractionComponent>(target).type = type;
        the<InteractionComponent>().focusedEntity = target->m_id;
        return target;
    }
};

// Without the key nothing changes: the door stays shut, the flags unset. Opened, it keeps no lock.
TEST_F(PlayerInteractionsTest, UnlockingWithoutTheKeyChangesNothing)
{
    kj::Entity* door = focus({ExitPortalComponent::s_typeId, NameComponent::s_typeId}, InteractionType::Unlock);
    component<ExitPortalComponent>(door).isOpen = false;
    component<NameComponent>(door).name = "Locked Door";
    InteractionComponent& lock = component<InteractionComponent>(door);
    lock.unlockItems = kjtest::names({"IronKey"});
    lock.setFlagsOnPlayerInteraction = kjtest::names({"DoorUnlocked"});
    lock.unlockText = "Unlock the door";
    press({kj::KeyCode::E});
    run();
    EXPECT_FALSE(component<ExitPortalComponent>(door).isOpen);
    EXPECT_EQ(lock.unlockItems.count(), 1);
    EXPECT_EQ(std::string(lock.unlockText.cStr()), "Unlock the door");
    EXPECT_EQ(std::string(component<NameComponent>(door).name.cStr()), "Locked Door");
    EXPECT_FALSE(quests.questFlags.contains(kj::String("DoorUnlocked")));
    // Unlockable without items: it opens and loses its "Locked ".
    lock.isUnlockableWithoutItems = true;
    press({kj::KeyCode::E});
    run();
    EXPECT_TRUE(component<ExitPortalComponent>(door).isOpen);
    EXPECT_EQ(std::string(component<NameComponent>(door).name.cStr()), "Door");
    EXPECT_TRUE(quests.questFlags.contains(kj::String("DoorUnlocked")));
    // Open for good: the door asks for no key and offers no unlock any more.
    EXPECT_TRUE(lock.unlockItems.isEmpty());
    EXPECT_TRUE(lock.unlockText.isEmpty());
    EXPECT_FALSE(lock.isUnlockableWithoutItems);
}

// A saved recipe index out of range resets the crafting with a log line and makes nothing.
TEST_F(PlayerInteractionsTest, ACraftingProductWithABadRecipeIndexResetsTheCrafting)
{
    kj::Entity* pot = focus({InventoryComponent::s_typeId}, InteractionType::TakeCraftingProduct);
    InventoryComponent& inventory = component<InventoryComponent>(pot);
    inventory.craftingRecipes.emplace().producedFlags = kjtest::names({"StewCooked"});
    for (int32_t index : {1, -2}) {
        SCOPED_TRACE(index);
        inventory.craftingCurrentRecipeIndex = index;
        inventory.isCraftingProductReady = true;
        inventory.craftingItems.append(kj::SharedPtr<PersistentEntityData>(new PersistentEntityData()));
        press({kj::KeyCode::E});
        run();
        EXPECT_EQ(inventory.craftingCurrentRecipeIndex, -1);
        EXPECT_FALSE(inventory.isCraftingProductReady);
        EXPECT_TRUE(inventory.craftingItems.isEmpty());
        EXPECT_FALSE(quests.questFlags.contains(kj::String("StewCooked")));
    }
    inventory.craftingCurrentRecipeIndex = 0;
    press({kj::KeyCode::E});
    run();
    EXPECT_TRUE(quests.questFlags.contains(kj::String("StewCooked")));
    EXPECT_EQ(inventory.craftingCurrentRecipeIndex, -1);
}

// A guard answers a guarded interaction once when it does not repeat; then the interaction
// itself happens.
TEST_F(PlayerInteractionsTest, AGuardAnswersFirst)
{
    kj::Entity* chest = focus({}, InteractionType::Choose);
    InteractionComponent& target = component<InteractionComponent>(chest);
    target.isInteractionActionable = true;
    target.interactionId = "TakeTheCake";
    kj::Entity* guard =
        commitEntity({InteractionComponent::s_typeId, TransformComponent::s_typeId, PhysicsComponent::s_typeId});
    InteractionComponent& watch = component<InteractionComponent>(guard);
    watch.guardedInteractions.reset(new kj::Array<GuardedInteraction>());
    GuardedInteraction& guarded = watch.guardedInteractions->emplace();
    guarded.interactionId = "TakeTheCake";
    guarded.dialogueChoiceId = "HandsOff";
    guarded.isRequiredToBeAwareOfPlayer = false;
    guarded.isRepeating = false;
    press({kj::KeyCode::E});
    run();
    EXPECT_EQ(the<PlayerControlComponent>().talkEntityId, guard->m_id);
    EXPECT_FALSE(target.isAnimalPartygoerChosen);
    press({kj::KeyCode::E});
    run();
    EXPECT_TRUE(target.isAnimalPartygoerChosen);
}

} // namespace
