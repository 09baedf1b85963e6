/*
 * Runs one tick of control for each row of the player view: it clears the old motion requests,
 * checks whether the player may act, then turns keys, sticks and camera into motion, aiming,
 * action and quick-slot requests. updateOnePlayer fixes the order, and the steps depend on it: the
 * focus is settled before the action button, and the direction is known before the listed actions
 * read it. Most results stay on components; a body without character or debug motion gets a queued
 * physics impulse instead. Controls and stamina are the player's own, while playerCharacter gives
 * the body that moves, which can be a mount's.
 */
#include "simulation/player/PlayerActions.h"

#include "data/components/ComponentTypes.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/GameShell.h"
#include "game/InputState.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/items/PickUpThrow.h"
#include "simulation/player/PlayerActionList.h"
#include "simulation/player/PlayerCharacter.h"
#include "simulation/player/PlayerInteractions.h"
#include "simulation/player/PlayerTeleports.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

using V2 = kj::Vector2<float>;
using V3 = kj::Vector3<float>;

// Each axis has its own pair, so that keyAxis can settle two opposed keys by the order they were
// pressed.
constexpr InputConfigAction kForwardKeys[] = {InputConfigAction::MoveForward, InputConfigAction::MoveBackward};
constexpr InputConfigAction kLateralKeys[] = {InputConfigAction::MoveLeft, InputConfigAction::MoveRight};

const kj::Array<InputConfigEntry>& bindingsOf(const WorldBubble::Impl& world)
{
    // The function returns a reference, so the empty list must outlive the call. With no config at
    // all, the input is matched against no bindings.
    static const kj::Array<InputConfigEntry> none;
    const GameConfig* config = world.gameConfig ? world.gameConfig : ::gameConfig();
    return config ? config->inputConfig : none;
}

const GameConfig* configOf(const WorldBubble::Impl& world) { return world.gameConfig ? world.gameConfig : ::gameConfig(); }

float availableStamina(const StaminaComponent& stamina) noexcept
{
    return stamina.stamina - stamina.maxStaminaSpent - stamina.staminaSpent;
}

// Compares the squared length, so the limit is a length of about 0.0032.
bool isNonZero(const V2& v) noexcept { return v.lengthSquared() > 1e-5f; }

// The held move keys in the order pressed: a key held is added once, a key let go leaves.
void trackMoveKeys(kj::Array<InputConfigAction>& keys, const InputConfigAction (&actions)[2], const PlayerInput& input)
{
    for (InputConfigAction action : actions) {
        const int32_t at = keys.indexOf(action);
        if (input.held(action)) {
            if (at < 0)
                keys.append(action);
        } else if (at >= 0) {
            keys.removeAt(at);
        }
    }
}

float keyAxis(const kj::Array<InputConfigAction>& keys, InputConfigAction positive, InputConfigAction negative)
{
    // The key pressed last wins. Hold MoveLeft, then press MoveRight: the list is left, right and
    // the axis is 1. Let go of MoveRight and it returns to -1 without a new press.
    if (keys.isEmpty())
        return 0.0f;
    return keys.last() == positive ? 1.0f : keys.last() == negative ? -1.0f : 0.0f;
}

// The player may act at all this tick (before the teleports).
bool isControlOpen(const shared::PlayerViewType::Cursor& player, const HUDComponent* hud, const HudFadeState& fade)
{
    // The timer has to be below zero; written this way, the test also closes control at exactly 0.
    if (!(player.player->inventoryFocusTimer < 0.0f) || player.player->isInventoryOpenRequested)
        return false;
    if (player.action && isActionPlaying("Collapse", *player.action))
        return false;
    // A swimmer loses control at exactly 0 available stamina, while a dodge is refused only below
    // 0. Without a stamina component this check does not apply.
    if (player.characterMotion && player.characterMotion->isSwimming && player.stamina &&
        availableStamina(*player.stamina) <= 0.0f)
        return false;
    return !fade.hasActiveCaption && !isHudFadingOut(hud, fade);
}

void updateLookInput(TickContext& tick, const PlayerSticks& sticks, HUDComponent* hud, bool& moved, bool& gamepad)
{
    const GameConfig* config = configOf(tick.world);
    // Without a config the sensitivity is 0.8, so a stick value of 1 gives 0.8 * 30 = 24.
    V2 look = sticks.right * ((config ? config->sensitivityGamepad : 0.8f) * 30.0f);
    if (config && config->invertGamepadY)
        look.y = -look.y;
    shared::ThirdPersonCameraViewType& thirds = registeredView(shared::thirdPersonCameraView);
    shared::FirstPersonCameraViewType& firsts = registeredView(shared::firstPersonCameraView);
    // Only the first row of each camera view is driven.
    ThirdPersonCameraComponent* third = thirds.isEmpty() ? nullptr : thirds[0].thirdPersonCamera;
    if (third && third->isControllableByPlayer) {
        third->yawController = look.x;
        third->pitchController = look.y;
    }
    if (!firsts.isEmpty()) {
        firsts[0].firstPersonCamera->yawController = look.x;
        firsts[0].firstPersonCamera->pitchController = look.y;
    }
    if (third) {
        if (third->yawController != 0.0f || third->pitchController != 0.0f)
            moved = gamepad = true;
        // Tested after the controller, so when both moved in one tick the mouse decides what the
        // HUD is told.
        if (third->yawMouse != 0.0f || third->pitchMouse != 0.0f) {
            moved = true;
            gamepad = false;
        }
    }
    // Without input the HUD keeps the device it was last told, instead of switching back while the
    // player rests.
    if (moved && hud)
        hud->isUsingGamePad = gamepad;
}

// Sleep, the campfire wake-up and a revival end on the first move; later parts of them swallow
// the input.
void updateStandingUp(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerCharacter& character,
                      bool actionStarted)
{
    // While swimming, or with a fade-in above 0.2, input neither ends these actions nor is
    // swallowed by them.
    if (!character.action || (character.motion && character.motion->isSwimming) || tick.world.hooks.fade().fadeIn > 0.2f)
        return;
    ActionComponent& actions = *character.action;
    ActionDesc* sleep = findActionDesc("Sleep", actions);
    ActionDesc* awake = findActionDesc("AwakeAtCampfire", actions);
    ActionDesc* revive = findActionDesc("Revive", actions);
    const bool sleeping = sleep && sleep->animationPlayback;
    const bool waking = awake && awake->animationPlayback;
    const bool reviving = revive && revive->animationPlayback;
    if (!sleeping && !waking && !reviving)
        return;
    PlayerControlComponent& control = *player.playerControl;
    CharacterMotionComponent* motion = character.motion;
    // Index 0 is the first part, the only one a move can end. From index 1 on no new finish
    // request is made, but the input is still swallowed below.
    const bool blocked = (sleeping && sleep->animationIndex >= 1) || (waking && awake->animationIndex >= 1);
    // A revival past its first part holds back the request even if a sleep or wake-up is playing
    // as well.
    if (!(reviving && revive->animationIndex >= 1)) {
        if (reviving)
            control.actionHintText = "Move to stand up.";
        // actionStarted stays false when the only action started consumes its input, so such an
        // action alone does not make the character stand up.
        if (!blocked &&
            (isNonZero(control.controllerDirection) || (motion && (motion->jumpRequested || motion->floatingRequested)) ||
             control.isAimingRequested || control.isShootingRequested || actionStarted))
            control.isSleepFinishRequested = true;
    }
    // Cleared only now, because the test above had to read these values first.
    control.controllerDirection = V2(0.0f, 0.0f);
    if (motion)
        motion->jumpRequested = motion->floatingRequested = false;
    control.isAimingRequested = control.isShootingRequested = false;
}

// A body without character motion is pushed in bursts: one impulse a tick while the timer lies
// between -0.2 and 0, then a pause of impulseInterval.
void pushByImpulse(TickContext& tick, const shared::PlayerViewType::Cursor& player)
{
    PlayerControlComponent& control = *player.playerControl;
    kj::PhysicsBody* body = player.physics->body.get();
    // The direction was normalized or left at zero earlier in the tick, so the speed is either
    // maxLateralSpeed or 0.
    const float speed = std::sqrt(control.controllerDirection.lengthSquared()) * control.maxLateralSpeed;
    if (speed > 0.0f && control.impulseTimer <= 0.0f && body && tick.world.physics) {
        // The body's own facing is the fallback when there is no camera, or when it looks straight
        // up or down and its flattened direction has no length.
        const V3 facing = player.transform->orientation.rotateUnitX();
        V2 d(facing.x, facing.y);
        if (tick.camera) {
            V3 f = tick.camera->getDirection();
            f.z = 0.0f;
            if (f.normalize()) {
                // Forward crossed with up gives right: forward (1, 0, 0) gives (0, -1, 0).
                const V3 r = cross(f, V3(0.0f, 0.0f, 1.0f));
                V3 wanted = r * control.controllerDirection.x + f * control.controllerDirection.y;
                if (wanted.normalize())
                    d = V2(wanted.x, wanted.y);
            }
        }
        const V3 velocity = kj::getLinearVelocity(*body);
        V2 w(velocity.x, velocity.y);
        V2 push = d;
        // Taken before normalize turns w into a unit vector and the speed is lost.
        const float along = std::sqrt(w.lengthSquared());
        if (w.normalize()) {
            const V2 u = w;
            // The push is split into a part along the velocity u and a part across it, p. At top
            // speed the first is dropped, so the push only steers. With velocity (10, 0), a top
            // speed of 8 and d = (0.6, 0.8): sd = (4.8, 6.4), p = (0, -1), b = -6.4, a = 0, and
            // the push is (0, 6.4).
            const V2 p(u.y, -u.x);
            const V2 sd = d * speed;
            const float b = dot(sd, p);
            const float a = along >= control.maxLateralSpeed ? 0.0f : dot(sd, u);
            push = u * a + p * b;
        }
        // The impulse is queued as an actor command, not applied to the body here.
        kj::PhysicsContext::ActorCommand& command = tick.world.physics->queues.actorCommands.emplace();
        command.code = int32_t(kj::ActorCommandCode::AddImpulse);
        command.actor = body;
        command.vector = V3(push.x * control.impulseMagnitude, push.y * control.impulseMagnitude,
                            -0.1f * control.impulseMagnitude);
        // The tick that finds the timer below -0.2 still pushes, then starts the pause.
        if (isNonZero(push * control.impulseMagnitude) && control.impulseTimer < -0.2f)
            control.impulseTimer = control.impulseInterval;
    }
    // Falls by a fixed 1/60 s per call, whether or not an impulse went out, so the pause runs down
    // while the player is idle too.
    control.impulseTimer -= 1.0f / 60.0f;
}

void updateMotionDirections(TickContext& tick, const shared::PlayerViewType::Cursor& player,
                            const PlayerCharacter& character, float debugLift)
{
    PlayerControlComponent& control = *player.playerControl;
    const V2 c = control.controllerDirection;
    if (CharacterMotionComponent* motion = character.motion) {
        motion->controlSpeed = std::sqrt(c.lengthSquared());
        // Without a camera the speed is set, but the move and look directions keep their last
        // values.
        if (!tick.camera)
            return;
        V3 f = tick.camera->getDirection();
        f.z = 0.0f;
        if (f.normalize()) {
            const V3 r = cross(f, V3(0.0f, 0.0f, 1.0f));
            V3 move = f * c.y + r * c.x;
            // Without input the vector has no length, so the last direction stays while
            // controlSpeed is 0.
            if (move.normalize())
                motion->moveDirection = move;
        }
        const V3 eye = tick.camera->getPosition();
        const V3 target = tick.camera->target;
        V3 d = target - eye;
        // A look direction set here has length 1, so the offset then counts in full: a target 2
        // above the eye with an offset of 0.5 gives z = 2.5 before normalizing.
        d.z = std::sqrt(motion->lookDirection.lengthSquared()) * control.cameraTargetingZOffset + (target.z - eye.z);
        if (d.normalize())
            motion->lookDirection = d;
        return;
    }
    if (DebugMotionComponent* debug = player.debugMotion) {
        // The camera direction is not flattened here, so moving forward while looking up also
        // climbs; debugLift comes on top.
        const V3 f = tick.camera ? tick.camera->getDirection() : V3(1.0f, 0.0f, 0.0f);
        const V3 r = cross(f, V3(0.0f, 0.0f, 1.0f));
        debug->moveDirection = r * c.x + f * c.y;
        debug->moveDirection.z += debugLift;
        return;
    }
    // pushByImpulse uses player.physics without a check of its own, so this test has to stay in
    // front of it.
    if (player.physics && player.physics->body)
        pushByImpulse(tick, player);
}

// The Action key acts on the focus the last drawn frame showed, its label and verb on screen. This
// tick found the focus before it read the key, from the view as the mouse left it: turned on a
// little, it may be another thing in reach whose label the player has not seen. A shown focus
// that offered nothing to do, or is gone, leaves this tick's.
void keepShownFocusForAction(const shared::PlayerViewType::Cursor& player, const PlayerInput& input)
{
    InteractionComponent& own = *player.interaction;
    const int32_t shown = own.focusedEntityPrev;
    if (shown == -1 || shown == own.focusedEntity || !input.pressed(InputConfigAction::Action))
        return;
    const shared::InteractionViewType::Cursor* row = registeredView(shared::interactionView).find(shown);
    if (!row || !row->interaction->isEnabled || row->interaction->type == InteractionType::FocusOnly ||
        row->interaction->type == InteractionType::Last)
        return;
    // The accessed inventory has to follow the focus. Otherwise it could still name the entity
    // that this tick's focus had chosen; -1 means the shown one has no inventory.
    own.focusedEntity = shown;
    if (player.inventory)
        player.inventory->accessedEntity = row->inventory ? shown : -1;
}

void updateOnePlayer(TickContext& tick, const shared::PlayerViewType::Cursor& player, const PlayerSticks& sticks,
                     HUDComponent* hud, bool isHudDisplayed, DisplayMessageComponent* messages, bool& teleported)
{
    const PlayerInput input{player.playerControl->inputEvents, bindingsOf(tick.world)};
    PlayerControlComponent& control = *player.playerControl;
    const PlayerCharacter character = playerCharacter(player);
    CharacterMotionComponent* motion = character.motion;

    // Reset before the first return, so a tick with closed control leaves no direction or motion
    // request from the tick before.
    control.controllerDirection = V2(0.0f, 0.0f);
    control.actionHintText = kj::String();
    if (motion) {
        motion->floatingRequested = motion->jumpRequested = false;
        motion->isSprintRequested = motion->isSneakingRequested = false;
        motion->controlSpeed = 0.0f;
        motion->orientation = OrientationType::MoveDirection;
    }
    float debugLift = 0.0f;
    if (player.debugMotion) {
        // UseRightHand lowers and UseLeftHand raises; both together cancel out to 0.
        if (input.held(InputConfigAction::UseRightHand))
            debugLift = -1.0f;
        if (input.held(InputConfigAction::UseLeftHand))
            debugLift += 1.0f;
    }
    // Tracked before the control check, so keys pressed or let go while control is closed still
    // leave the lists in the right order.
    trackMoveKeys(control.verticalMoveInputs, kForwardKeys, input);
    trackMoveKeys(control.horizontalMoveInputs, kLateralKeys, input);

    const HudFadeState fade = tick.world.hooks.fade();
    if (!isControlOpen(player, hud, fade))
        return;
    // Teleports and revivals come before the isInGameControlAllowed test, so they are carried out
    // even when the player has no control in the game.
    if (carryOutTeleportRequests(tick.world, player))
        teleported = true;
    carryOutRevivalRequest(player);
    if (!control.isInGameControlAllowed || (character.health && character.health->isDrowning) || fade.fadeIn >= 0.7f)
        return;
    // The press that closed a dialogue does not act again in the world on that frame.
    if (tick.world.hooks.frameNumber && tick.world.hooks.frameNumber() < control.inGameControlMinFrame)
        return;

    // Must run before the lookup below, since it may change focusedEntity.
    keepShownFocusForAction(player, input);
    const shared::InteractionViewType::Cursor* focused =
        registeredView(shared::interactionView).find(player.interaction->focusedEntity);
    // In this mode the handler is the last step of the tick: movement, aiming, listed actions and
    // quick slots are all skipped.
    if (control.isOnlyCinematicCameraInteractionAllowed) {
        handleCinematicCameraMode(tick, player, focused, input);
        return;
    }
    handleActionButton(tick, player, character, focused, input);
    const bool carrying = isCarrying(player.inventory);

    bool moved = false, gamepad = false;
    V2 stick = sticks.left;
    // The stick goes before the keys, which are read only when it has no direction. Both are
    // normalized, so a stick pushed halfway gives length 1, and two keys held diagonally give
    // about (0.71, 0.71), not a faster (1, 1).
    if (stick.normalize()) {
        control.controllerDirection = stick;
        moved = gamepad = true;
    } else {
        V2 keys(keyAxis(control.horizontalMoveInputs, InputConfigAction::MoveRight, InputConfigAction::MoveLeft),
                keyAxis(control.verticalMoveInputs, InputConfigAction::MoveForward, InputConfigAction::MoveBackward));
        if (keys.normalize()) {
            control.controllerDirection = keys;
            moved = true;
        }
    }
    updateLookInput(tick, sticks, hud, moved, gamepad);

    if (motion && !carrying) {
        motion->isSneakingRequested = input.held(InputConfigAction::Sneak);
        // Sneaking wins when both keys are held.
        if (!motion->isSneakingRequested)
            motion->isSprintRequested = input.held(InputConfigAction::Sprint);
        // Keeps stamina from recovering during a sprint request and for 0.1 after it; a longer
        // delay already running is not shortened.
        if (motion->isSprintRequested && player.stamina)
            player.stamina->regenerationDelay = std::max(player.stamina->regenerationDelay, 0.1f);
    }

    // Gives back the permission that updateAimingRequests takes. It stands outside the block
    // below, so letting go of the key also counts while swimming or carrying.
    if (!input.held(InputConfigAction::UseRightHand))
        control.isShootingRequestAllowed = true;
    bool actionStarted = false;
    const bool usesLeftHand = character.action && isActionPlaying("UseLeftHand", *character.action);
    if (!usesLeftHand && !(motion && (motion->isSwimming || motion->isFloating)) && !carrying) {
        updateAimingRequests(player, character, input);
        actionStarted = startListedActions(player, character, input, messages);
    }

    if (motion && !motion->isSwimming) {
        // One key serves both: the tick of the press asks for a jump, later ticks with the key
        // held ask to float, and the two are not set together.
        if (input.pressed(InputConfigAction::Jump))
            motion->jumpRequested = true;
        else if (input.held(InputConfigAction::Jump))
            motion->floatingRequested = true;
    }
    // Runs after the aiming, action and jump steps because it reads and clears their requests, and
    // before updateMotionDirections, which would otherwise turn a swallowed direction into speed.
    updateStandingUp(tick, player, character, actionStarted);
    if (isHudDisplayed)
        updateQuickSlotKeys(player, input, tick.world.entityFactory);
    updateMotionDirections(tick, player, character, debugLift);
}

} // namespace

// Gives the player's own components, or the parent's when the player is attached to an entity with
// a character motion row. The mount's set replaces the player's as a whole, so a component the
// mount lacks is null and does not fall back to the rider's. If the parent has no such row, the
// player's own set stays and isMount is not set here.
PlayerCharacter playerCharacter(const shared::PlayerViewType::Cursor& player)
{
    PlayerCharacter c;
    c.transform = player.transform;
    c.motion = player.characterMotion;
    c.physics = player.physics;
    c.health = player.health;
    c.inventory = player.inventory;
    c.action = player.action;
    c.animation = player.animation;
    c.undoTransformation = player.characterUndoTransformation;
    c.quest = player.quest;
    if (player.attachment && player.attachment->parentEntityId != -1)
        if (const shared::CharacterMotionViewType::Cursor* mount =
                registeredView(shared::characterMotionView).find(player.attachment->parentEntityId)) {
            c.transform = mount->transform;
            c.motion = mount->characterMotion;
            c.physics = mount->physics;
            c.health = mount->health;
            c.inventory = mount->inventory;
            c.action = mount->action;
            c.animation = mount->animation;
            c.undoTransformation = mount->characterUndoTransformation;
            c.quest = mount->quest;
            c.isMount = true;
        }
    return c;
}

// The names cross over: pressed asks isActionDown, while held asks isActionEvent.
bool PlayerInput::pressed(InputConfigAction action) const { return InputState::isActionDown(action, records, bindings); }
bool PlayerInput::held(InputConfigAction action) const { return InputState::isActionEvent(action, records, bindings); }

PlayerSticks readPlayerSticks()
{
    PlayerSticks sticks;
    const kj::Point2f left = InputState::getStick(0), right = InputState::getStick(1);
    sticks.left = V2(left.x, left.y);
    sticks.right = V2(right.x, right.y);
    return sticks;
}

// Appends the event to the records of every player row, where PlayerInput finds it in the tick.
// Without a previous event that field of the record keeps its default. The result is false whether
// or not there was a player.
bool queuePointerEvent(const kj::InputEvent& event, const kj::InputEvent* previous)
{
    for (const shared::PlayerViewType::Cursor& row : registeredView(shared::playerView)) {
        InputRecord& record = row.playerControl->inputEvents.emplace();
        record.event = event;
        if (previous)
            record.previous = *previous;
    }
    return false;
}

bool isHudFadingOut(const HUDComponent* hud, const HudFadeState& fade) noexcept
{
    // A fade-out counts from its request on the HUD, before the fade value has begun to rise. A
    // null HUD leaves only the fade value to decide.
    return (hud && hud->fadeOutRequestDuration > 0.0f) || fade.fadeOut > 0.0f;
}

bool updatePlayerActions(TickContext& tick, const PlayerSticks& sticks)
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (players.isEmpty())
        return false;
    shared::HUDViewType& huds = registeredView(shared::hudView);
    HUDComponent* hud = huds.isEmpty() ? nullptr : huds[0].hud;
    // Without a HUD this is true, so the quick-slot keys still work.
    const bool isHudDisplayed = !hud || hud->isPlayerHudDisplayed;
    shared::DisplayMessageViewType& messageRows = registeredView(shared::displayMessageView);
    DisplayMessageComponent* messages = messageRows.isEmpty() ? nullptr : messageRows[0].displayMessage;
    bool teleported = false;
    // By index: a teleport streams entities in and may grow the view.
    for (int32_t i = 0; i < players.count(); ++i) {
        // Copied, not held by reference, because a reference into the view could dangle once the
        // view grows during the update.
        const shared::PlayerViewType::Cursor player = players[i];
        updateOnePlayer(tick, player, sticks, hud, isHudDisplayed, messages, teleported);
    }
    return teleported;
}

void installPlayerActionRules(TickRules& rules)
{
    rules[TickRule::PlayerActions] = [](TickContext& tick) {
        // updatePlayerActions stands first because || skips its right side: the other way round, a
        // flag already set would skip the players' whole tick.
        tick.wasPlayerMoved = updatePlayerActions(tick, readPlayerSticks()) || tick.wasPlayerMoved;
    };
    // The pick-up and throw runs after whatever else fills its step.
    TickRules::Rule earlier = std::move(rules[TickRule::MinesHealerAndPickUp]);
    // The rule found in this step is moved into the new one and called first. Install order
    // therefore matters: a rule assigned to the step afterwards replaces both, unless it wraps
    // them in the same way.
    rules[TickRule::MinesHealerAndPickUp] = [earlier = std::move(earlier)](TickContext& tick) {
        // The step may have had no rule before, and an empty one must not be called.
        if (earlier)
            earlier(tick);
        if (tick.world.entityFactory && tick.world.physics && tick.world.questStorage)
            GameSystems::updatePickUpThrow(tick.dt, *tick.world.entityFactory, *tick.world.physics, tick.world.audio,
                                           *tick.world.questStorage, tick.world.entityFactory->inventoryEntries);
    };
}
