#pragma once
// The player's components: the control state passed between the input handling and the game
// rules, picking up and throwing, the player's own record, and the configuration of the
// characters the player can be.
//
//   PlayerControlComponent control;      // control allowed, every entity id -1, no teleport
//   control.horizontalMoveInputs.append(InputConfigAction::MoveLeft);
//
// Every member is copied with the component: strings and arrays deeply, the pending input
// events each by its own copy, the shelved player's description by its copy.
#include "data/GameEnums.h"
#include "data/InputConfigAction.h"
#include "data/InputRecord.h"
#include "data/SpawnEntityInfo.h"
#include "engine/app/InputEvent.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"

#include <cstdint>

// What the player may do now, and the requests and timers between the input handling and the
// rules. Entity ids are -1 for none.
class PlayerControlComponent : public kj::Component<PlayerControlComponent> {
    KJ_COMPONENT(PlayerControlComponent)

    // The player's input of this tick: each event with the previous state of its key or button
    // when known.
    kj::Array<InputRecord> inputEvents;
    // The left/right and the forward/backward move actions being held, in the order pressed.
    kj::Array<InputConfigAction> horizontalMoveInputs;
    kj::Array<InputConfigAction> verticalMoveInputs;
    // The action prompt offered to the player now ("Press [ACTION_ICON] to unmount."), emptied
    // every tick, and the tutorial hint ("Press [MAP_ICON] for the map."), which stays until a
    // rule clears it. The HUD shows the prompt, else the hint.
    kj::String actionHintText;
    kj::String hintText;

    float cameraTargetingZOffset = 0.0f;
    // Gold nearer than goldPullRange is pulled towards the player with a strength falling from
    // goldPullMaxStrength to 0 at the range; the pull runs while goldPullEnabled is not 0.
    float goldPullRange = 5.0f;
    float goldPullMaxStrength = 100.0f;
    float goldPullZOffset = 0.0f;
    float goldPullEnabled = 1.0f;
    bool isInGameControlAllowed = true;
    bool isOnlyCinematicCameraInteractionAllowed = false;
    uint32_t inGameControlMinFrame = 0;
    bool isWeaponEquippingAllowed = true;
    bool isUnhealedWoundVisible = false;
    bool isAggroAllowed = false;
    bool isRangedWeaponEquipped = false;
    bool isAimingRequested = false;
    bool isShootingRequested = false;
    bool isShootingRequestAllowed = true;
    // A teleport requested from the map, by kind; emptied when carried out.
    kj::String teleportOnMapType;
    bool isConversationSoundRequested = false;
    // While positive the world pauses; counts down to 0.
    float gamePauseTimer = 0.0f;
    float armorRegenerationPerSecond = 0.0f;
    // Pushes given to the player.
    float impulseMagnitude = 1.0f;
    float maxLateralSpeed = 1.0f;
    float impulseInterval = 0.0f;
    float impulseTimer = 0.0f;
    float timeOfDayChangeTimer = 0.0f;
    float timeOfDayChangeSpeed = 0.0f;
    kj::String dreamType;
    bool isDreamPlayable = false;
    bool isSleepFinishable = false;
    bool isSleepFinishRequested = false;
    bool isRevivalRequested = false;
    // Time left on the current cinematic camera; -1 when none runs.
    float cinematicCameraTimer = -1.0f;
    int32_t nextCinematicCameraIndex = -1;
    bool isNextCinematicCameraTransitionCut = true;
    int32_t arrestingItemId = -1;
    int32_t arrestedEntityId = -1;
    int32_t talkEntityId = -1;
    kj::String talkDialogueChoiceId;
    // Pending teleports: to an entrance, an entity or a map position.
    kj::String teleportToEntrance;
    int32_t teleportToEntityId = -1;
    kj::Maybe<kj::Vector2<float>> teleportToPosition;
    bool isCameraOrientedToPlayerOnTeleport = false;
    kj::String selectedItemTabName;
    // The movement input's direction.
    kj::Vector2<float> controllerDirection;
};

// Picking up, placing down and throwing objects. While the button is held with an object
// carried, strengthMultiplier charges from 0 (up to 0.2 seconds) to 1 (at throwChargeTime).
class PickUpThrowComponent : public kj::Component<PickUpThrowComponent> {
    KJ_COMPONENT(PickUpThrowComponent)

    float throwChargeTime = 1.0f;
    float throwMinStrength = 6.0f;
    float throwMaxStrength = 15.0f;
    float placeDownStrength = 3.0f;
    // Run time: the button state, whether this press already picked something up, how long the
    // button has been held while carrying, the charge (-1 when none) and the object in focus.
    bool buttonIsDown = false;
    bool actionPerformed = false;
    float secondsButtonDown = 0.0f;
    float strengthMultiplier = -1.0f;
    int32_t focusedEntity = -1;
};

// The player's own record.
class PlayerComponent : public kj::Component<PlayerComponent> {
    KJ_COMPONENT(PlayerComponent)

    kj::Array<kj::String> consumedItems;
    // The last point outside a forbidden area, absent until the forbidden-area rule sets it, and
    // the distance into the area.
    kj::Maybe<kj::Vector3<float>> forbiddenAreaPrevPoint;
    float forbiddenAreaDistance = 0.0f;
    // -1 when not running.
    float inventoryFocusTimer = -1.0f;
    bool isInventoryOpenRequested = false;
    float fluteIntensity = 0.0f;
    float fluteIntensityTarget = 0.0f;
    PlayerFace face = PlayerFace::Normal;
};

// The templates the player can be played as, the one in use, and the spawn description of the
// character put aside while another is played.
class PlayerConfigComponent : public kj::Component<PlayerConfigComponent> {
    KJ_COMPONENT(PlayerConfigComponent)

    kj::Array<kj::String> playerTemplateNames;
    int32_t currentPlayerIndex = 0;
    SpawnEntityInfo shelvedPlayer;
};
