#pragma once
// The interaction component: what makes an entity usable by the player, and the three small
// records it holds (automatic talk, item exchanges, guarded interactions).
//
//   InteractionComponent door;       // type Last: no interaction until a template names one
//   door.type = InteractionType::Unlock;
//
// A copy shares the five lists held through shared pointers (talkAutomaticallyActions,
// talkAutomaticallyFlags, guardedInteractions, guardedAreaRequiredAnyEquippedItem,
// allowedTargetFactions) with its source and copies everything else deeply. Reading the component
// leaves allowedTargetFactionBits as stored; the spawn rule rebuilds it from the names.
#include "data/GameEnums.h"
#include "engine/core/Array.h"
#include "engine/core/BitSet.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

// An action of the player that makes the entity open a dialogue choice with the player while the
// action's use is forced and the player is in no dialogue.
class TalkWithActionDesc : public kj::ObjectPoolAllocated<TalkWithActionDesc, 256> {
public:
    virtual ~TalkWithActionDesc();

    kj::String action;
    kj::String dialogueChoiceId;
};
KJ_DECLARE_CLASS(TalkWithActionDesc);

// An item exchange of the ReplaceItems interaction: the player hands over requiredItem and gets
// resultItem in its place.
class ReplaceableItem : public kj::ObjectPoolAllocated<ReplaceableItem, 256> {
public:
    virtual ~ReplaceableItem();

    kj::String requiredItem;
    kj::String resultItem;
};
KJ_DECLARE_CLASS(ReplaceableItem);

// An interaction of another entity (by its interactionId) that a guard answers by opening
// dialogueChoiceId with the player. An entry that hasHappened and is not isRepeating, or that
// isRequiredToBeAwareOfPlayer while its guard is not, does not react; of the entries that do, the
// guard nearest to the player wins and the target's own interaction is not carried out.
class GuardedInteraction : public kj::ObjectPoolAllocated<GuardedInteraction, 256> {
public:
    virtual ~GuardedInteraction();

    kj::String interactionId;
    kj::String dialogueChoiceId;
    bool isRequiredToBeAwareOfPlayer = true;
    bool isRepeating = true;
    bool hasHappened = false;
};
KJ_DECLARE_CLASS(GuardedInteraction);

// What the player can do with the entity and how the entity reacts: the kind of interaction and
// its texts, unlocking, automatic talk, guarding, item exchanges, where the player is placed, the
// close-up interaction camera, and where the character looks. The NEAR_ values apply while the
// entity is the player's current interaction target, the FAR_ values otherwise; durations and
// counts are drawn within their ranges (x the lower bound, y the upper). Entity ids are -1 for
// none. Every member is a reflected field.
class InteractionComponent : public kj::Component<InteractionComponent> {
    KJ_COMPONENT(InteractionComponent)

    // While false the entity's interaction update does nothing.
    bool isEnabled = true;
    // Guards refer to the interaction by this id.
    kj::String interactionId;
    kj::String interactionText;
    // Last: the entity offers no interaction of its own.
    InteractionType type = InteractionType::Last;
    kj::Array<kj::String> unlockItems;
    kj::String unlockText;
    bool isUnlockableWithoutItems = false;
    bool isDoor = false;
    // Recomputed every update; the previous update's value is kept beside it.
    bool isAwareOfPlayer = false;
    bool isAwareOfPlayerPrev = false;
    bool isFarInteractable = false;
    // The holder keeps its previous target instead of choosing a new one.
    bool isTargetLocked = false;
    bool isCloseUpCameraForced = false;
    // When false, the interaction stops while the "Revive" or "Collapse" action plays.
    bool isInteractionAllowedWhenUnconscious = false;
    bool isPlayerFocusAllowed = false;
    // The player's action input performs the interaction (for a type other than FocusOnly, Last).
    bool isInteractionActionable = false;

    // Automatic talk: by forced actions of the player, once per world flag that is set (one
    // entry of hasTalkedAutomatically per flag, sized on first use), or once unconditionally.
    kj::SharedPtr<kj::Array<TalkWithActionDesc>> talkAutomaticallyActions;
    kj::SharedPtr<kj::Array<kj::String>> talkAutomaticallyFlags;
    kj::Array<bool> hasTalkedAutomatically;
    bool forceTalkAutomaticallyToPlayer = false;
    bool hasForceTalkedAutomaticallyToPlayer = false;

    // Guarding a relic, other entities' interactions, and an area.
    bool isRelicGuard = false;
    kj::String relicGuardDialogueChoiceId;
    kj::String relicGuardDisguiseItem;
    kj::SharedPtr<kj::Array<GuardedInteraction>> guardedInteractions;
    kj::String guardedAreaName;
    kj::String guardedAreaDialogueChoiceId;
    kj::SharedPtr<kj::Array<kj::String>> guardedAreaRequiredAnyEquippedItem;
    kj::String activeFromAreaName;

    kj::Array<ReplaceableItem> replaceableItems;
    kj::Array<kj::String> filterPlayerItemsAllowed;
    kj::String selectInventoryTab;
    kj::String pairedContainerUniqueId;
    kj::Array<kj::String> setFlagsOnPlayerInteraction;

    // The player's action, and with isPlayerRepositioned its place relative to the entity.
    kj::String playerAction;
    kj::Vector3<float> playerOffset;
    kj::Quaternion playerOrientationOffset;
    bool isPlayerRepositioned = false;

    bool isAnimalPartygoer = false;
    bool isAnimalPartygoerChosen = false;
    bool hasAnimalPartygoerCorrectPhrase = false;
    bool isArrestable = false;
    kj::String teleportOnMapType;

    // The close-up interaction camera.
    kj::Vector3<float> closeUpCameraLocalDirection;
    float interactionCameraFov = 45.0f;
    float interactionCameraDofNearMaxCoc = 0.0f;

    // The holder's interaction target; the timer is set to the delay when the target changes
    // and counts down to 0.
    int32_t focusedEntity = -1;
    int32_t focusedEntityPrev = -1;
    float focusedEntityChangeTimer = 0.0f;
    float focusedEntityChangeDelay = 0.0f;

    // Look-at focus: maxInterest while the interaction raises the character's attention.
    float maxInterest = 1.0f;
    bool isMainTargetFocusOnlyEnabledWhenTalking = false;
    kj::Vector2<float> NEAR_mainTargetFocusDurationRange;
    kj::Vector2<float> NEAR_otherTargetFocusDurationRange;
    kj::Vector2<int32_t> NEAR_otherTargetFocusCountRange;
    float NEAR_otherTargetBoundingBoxScale = 1.0f;
    float NEAR_maxInterest = 1.0f;
    bool NEAR_isLookingAtOtherInteractionTargets = false;
    kj::Vector2<float> FAR_mainTargetFocusDurationRange;
    kj::Vector2<float> FAR_otherTargetFocusDurationRange;
    kj::Vector2<int32_t> FAR_otherTargetFocusCountRange;
    kj::Vector2<float> FAR_otherTargetHorizontalAngleRange;
    kj::Vector2<float> FAR_otherTargetVerticalAngleRange;
    float FAR_maxInterest = 1.0f;
    bool FAR_isLookingAtOtherInteractionTargets = false;
    // Run-time state of the look-at: what is looked at (an entity and bone, or a point).
    float focusChangeTimer = 0.0f;
    int32_t focusOtherTargetCount = 0;
    int32_t focusTrackEntity = -1;
    kj::String focusTrackBone;
    kj::Maybe<kj::Vector3<float>> focusTrackOffset;
    bool isStareStraightAheadPending = false;
    bool hasGreetedPlayer = false;

    kj::Array<kj::String> allowInteractionThroughEntities;
    kj::String stealBoneName;
    // The bits of allowedTargetFactions, rebuilt when the entity is spawned and the list is set.
    kj::BitSet<320> allowedTargetFactionBits;
    kj::SharedPtr<kj::Array<kj::String>> allowedTargetFactions;

    // The text sequence the interaction starts, and what its end sets (a negative time of day
    // leaves the clock alone).
    kj::String textSequence;
    bool isTextSequencePlayerCollapseEnabled = true;
    kj::Array<kj::String> setFlagsAtTextSequenceEnd;
    float setTimeOfDayAtTextSequenceEnd = -1.0f;
};
