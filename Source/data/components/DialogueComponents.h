#pragma once
// Dialogue and quest components, the quest's area rules (QuestAddFlagsOnVisitAreas), and the
// lines a character shows without a conversation: greetings (DialogueNpcGreetingInfo), put on its
// label when the player focuses it, and far text sets (FarTextSet), lines it shows above itself
// one after the other while a set's conditions hold. The records are pooled (256 objects per chunk).
#include "data/DialogueChoice.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"

#include <cstdint>

// One greeting and the conditions under which it is used, which work like a choice's.
class DialogueNpcGreetingInfo : public kj::ObjectPoolAllocated<DialogueNpcGreetingInfo, 256> {
public:
    DialogueNpcGreetingInfo() = default;
    DialogueNpcGreetingInfo(const DialogueNpcGreetingInfo& other);
    DialogueNpcGreetingInfo& operator=(const DialogueNpcGreetingInfo&) = default;
    virtual ~DialogueNpcGreetingInfo();

    kj::String text;
    kj::Array<kj::String> requiredAllFlagsOnShow;
    kj::Array<kj::String> requiredAnyFlagOnShow;
    kj::Array<kj::String> forbiddenAllFlagsOnShow;
    kj::Array<kj::String> forbiddenAnyFlagOnShow;
    kj::Array<kj::String> requiredAllEquippedItemsOnShow;
    kj::Array<kj::String> requiredAnyEquippedItemOnShow;
    kj::Array<kj::String> forbiddenAllEquippedItemsOnShow;
    kj::Array<kj::String> forbiddenAnyEquippedItemOnShow;
    bool isPlayerRidingWolfRequired = false;
    bool isClueGreetingInjectedHere = false;
};
KJ_DECLARE_CLASS(DialogueNpcGreetingInfo);

// One set of far texts. A set with a farTextSetId is chosen only by a dialogue choice's
// useFarTextSetId, never by its conditions. A line may hold "<DELAY>seconds</DELAY>", which
// replaces farTextChangeDelay for that line.
class FarTextSet : public kj::ObjectPoolAllocated<FarTextSet, 256> {
public:
    virtual ~FarTextSet();

    // One area: the character must be in it now; several: it must have visited each.
    kj::Array<kj::String> requiredVisitAreas;
    kj::Array<kj::String> requiredAllFlags;
    kj::Array<kj::String> requiredAnyFlag;
    kj::Array<kj::String> forbiddenAllFlags;
    kj::Array<kj::String> forbiddenAnyFlag;
    bool isPlayerFocusRequired = false;
    kj::String farTextSetId;
    kj::Array<kj::String> farTexts;
    // The lines advance only while every one of these entities exists.
    kj::Array<kj::String> linkedUniqueIdentifiers;
    // Seconds each line stays.
    float farTextChangeDelay = 1.0f;
    bool isFarTextCycling = true;
    bool isFarTextAllowedOnlyInFocus = false;
    bool isOnlyVisibleFarTextChanged = false;
    // State: the line shown next.
    int32_t nextFarTextIndex = 0;
};
KJ_DECLARE_CLASS(FarTextSet);

// The conversation of a character. A copy shares its choices with the source.
class DialogueComponent : public kj::Component<DialogueComponent> {
    KJ_COMPONENT(DialogueComponent)

    // Makes the first far text set whose farTextSetId is name, other than the current one, the
    // current set, from its first line and with no wait; nothing changes when there is none.
    void selectFarTextSet(const kj::String& name);

    // Equipment of the player that enables or disables talking.
    kj::Array<kj::String> requiredAllEquippedItemsToEnable;
    kj::Array<kj::String> forbiddenAnyEquippedItemsToEnable;

    // The top-level choices, the choice on show and the one before it.
    kj::Array<kj::SharedPtr<DialogueChoice>> choices;
    kj::SharedPtr<DialogueChoice> currentChoice;
    kj::SharedPtr<DialogueChoice> parentChoice;
    // Where the next conversation opens; empty or not found: the first choice that may open one.
    kj::String currentDialogueChoiceId;
    // The character's line on show within the current choice.
    int32_t currentNpcTextIndex = 0;

    kj::Array<DialogueNpcGreetingInfo> npcGreetings;
    kj::String interactionText;

    // The far text set on show (-1 or out of range: none), the sets and the time to the next line.
    int32_t currentFarTextSetIndex = -1;
    kj::Array<FarTextSet> farTextSets;
    float farTextChangeTimer = 0.0f;
    bool isFarTextEnabled = true;
    bool isFarTextAllowedInAggro = false;

    bool isTogglableByPlayer = true;
    // The dialogue state of entities sharing a unique identifier follows the master's.
    bool isMasterDialogue = false;
    bool isSyncedToMasterDialogue = false;
    // State: the choice tree has been set up.
    bool isInited = false;
};

// Flags added to the quest flags the first time an entity visits an area.
class QuestAddFlagsOnVisitAreas : public kj::ObjectPoolAllocated<QuestAddFlagsOnVisitAreas, 256> {
public:
    virtual ~QuestAddFlagsOnVisitAreas();

    kj::String requiredVisitArea;
    kj::Array<kj::String> addFlags;
};
KJ_DECLARE_CLASS(QuestAddFlagsOnVisitAreas);

// An entity's quest bookkeeping: the world areas it is in and has been in, and the flag rules of
// its area visits, applied in list order. The flags themselves live in QuestStorage.
class QuestComponent : public kj::Component<QuestComponent> {
    KJ_COMPONENT(QuestComponent)

    // Both sets start with room for four areas.
    QuestComponent();

    // State: recomputed by every area update.
    kj::Set<kj::String> currentAreas;
    // State: every area the entity has been in.
    kj::Set<kj::String> visitedAreas;
    kj::Array<QuestAddFlagsOnVisitAreas> addFlagsOnVisitAreas;
};
