#pragma once
// Dialogue choices. A conversation is a tree of DialogueChoice nodes held through shared
// pointers, so one choice may sit in several places of the tree and a copied dialogue shares its
// choices with the original; a choice is also found by its dialogueChoiceId. A selected choice
// waits in the quest storage as a DialogueChoiceAction until its outcome is applied. Both are
// pooled records (256 objects per chunk).
//
//   auto greet = kj::makeShared<DialogueChoice>();
//   greet->playerText = "Hello.";
//   greet->choices.append(kj::makeShared<DialogueChoice>()); // a follow-up choice
//
// Flags are names in the quest storage's flag set; a name field that is empty names nothing.
// The four optional hours and drunkenness values hold -1 for not set.
#include "data/QuestDesc.h"
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class DialogueChoice : public kj::ObjectPoolAllocated<DialogueChoice, 256> {
public:
    DialogueChoice() = default;
    DialogueChoice(const DialogueChoice& other);
    DialogueChoice& operator=(const DialogueChoice&) = default;
    virtual ~DialogueChoice();

    // Identity, the choice to use in its place, the cameras, and a hand-over to another
    // character's choice.
    kj::String dialogueChoiceId;
    kj::String useDialogueChoiceId;
    kj::String useDialogueCameraIdFirstTime;
    kj::String useDialogueCameraId;
    kj::String jumpToOtherNpcDialogueChoiceId;
    bool isDialogueCameraCut = true;

    // Conditions for the choice to be shown; an empty list tests nothing.
    kj::String requiredCurrentNpcAreaOnShow;
    kj::Array<kj::String> requiredAllFlagsOnShow;
    kj::Array<kj::String> requiredAnyFlagOnShow;
    kj::Array<kj::String> forbiddenAllFlagsOnShow;
    kj::Array<kj::String> forbiddenAnyFlagOnShow;
    kj::Array<kj::String> requiredCompletableQuestsOnShow;
    RequiredItemDesc requiredItemsOnShow;
    kj::Array<kj::String> requiredAllItemsOnShow;
    kj::Array<kj::String> requiredAnyItemOnShow;
    kj::Array<kj::String> forbiddenItemsOnShow;
    kj::Array<kj::String> requiredAllPairedContainerItemsOnShow;
    kj::Array<kj::String> forbiddenAllPairedContainerItemsOnShow;
    kj::Array<kj::String> requiredAllEquippedItemsOnShow;
    kj::Array<kj::String> requiredAnyEquippedItemOnShow;
    kj::Array<kj::String> forbiddenAllEquippedItemsOnShow;
    kj::Array<kj::String> forbiddenAnyEquippedItemOnShow;
    int32_t requiredExperienceOnShow = 0;
    int32_t requiredMoneyOnShow = 0;
    // Hours of the day (from, to); from above to runs past midnight.
    kj::Vector2<float> requiredTimeRange{0.0f, 24.0f};
    bool isPlayerRidingWolfRequired = false;
    bool hasSelectableChoiceId = false;

    // The player's line and the price of the choice.
    kj::String playerText;
    int32_t choiceCost = 0;
    kj::String choiceCostsOnlyOnceFlag;
    kj::Array<kj::String> choiceRequiredHaveItems;
    kj::Array<kj::String> choiceRequiredConsumeItems;
    kj::String choiceRequiredConsumeAllItemsOfType;
    bool isChoiceCostPayableHere = true;
    // Without a value the option is highlighted when it completes or gives a quest.
    kj::Maybe<bool> isHighlighted;
    bool isClueInjectedHere = false;
    bool isDrunkenWordScrambleAllowed = true;

    // The character's and the narrator's lines.
    kj::Array<kj::String> npcTextsFirstTime;
    kj::Array<kj::String> npcTexts;
    kj::Array<kj::String> npcTextsMidConversation;
    kj::Array<kj::String> narratorTextChoices;

    // Flags changed on selecting, then when the outcome is applied.
    kj::Array<kj::String> addFlagsOnSelect;
    kj::Array<kj::String> removeFlagsOnSelect;
    kj::Array<kj::String> addFlags;
    kj::Array<kj::String> removeFlags;

    // The outcome: far text, sound, rewards (times rewardMultiplier), damage, spawns, a text
    // sequence, travel, quests, a hostile faction, an ejected item, sleep, time and drunkenness.
    kj::String useFarTextSetId;
    kj::String sound;
    float soundVolume = 1.0f;
    kj::String rewardName;
    kj::Array<kj::String> rewardItems;
    int32_t rewardExperience = 0;
    int32_t rewardMoney = 0;
    // A fraction of the player's maximum health.
    float playerDamagePercentage = 0.0f;
    bool isPlayerDamageAllowedToBeLethal = true;
    float npcDamage = 0.0f;
    kj::Array<SpawnEntityInfo> spawns;
    kj::Array<kj::String> setFlagsAtTextSequenceEnd;
    kj::String textSequence;
    bool isTextSequencePlayerCollapseEnabled = true;
    kj::String teleportToWorld;
    kj::String teleportToEntrance;
    kj::String completeQuest;
    kj::SharedPtr<QuestDesc> addQuest;
    kj::String addNpcHostileFaction;
    kj::String ejectItemFromSlot;
    kj::String teleportOnMapType;
    float sleepUntil = -1.0f;
    float setTimeOfDay = -1.0f;
    float setPlayerDrunkenness = -1.0f;
    float setNpcDrunkenness = -1.0f;
    float timeOfDayChangeDuration = 0.0f;

    // Opening the entity that holds the dialogue, and other effects of selecting.
    bool open = false;
    bool isLeftOpen = true;
    bool isOpenOnClose = false;
    bool isStealingRelic = false;
    bool isTriggeringEnding = false;
    bool isTransforming = false;
    kj::String noRepeatFlag;

    // The option that closes the choice: "Back." to the start or "Leave." unless a text is given.
    bool restartOnClose = true;
    kj::String closeChoiceText;
    bool isCloseChoiceHighlighted = false;
    bool isCloseChoiceEnabled = true;

    // The follow-up choices, in the order they are offered.
    kj::Array<kj::SharedPtr<DialogueChoice>> choices;

    // State: the outcome applied ever and in this conversation, and the reward factor.
    bool isShownBefore = false;
    bool isShownInThisConversation = false;
    int32_t rewardMultiplier = 1;
};
KJ_DECLARE_CLASS(DialogueChoice);

// A selected choice, with the player who took it and the character whose dialogue holds it
// (-1 for none).
class DialogueChoiceAction : public kj::ObjectPoolAllocated<DialogueChoiceAction, 256> {
public:
    virtual ~DialogueChoiceAction();

    kj::SharedPtr<DialogueChoice> choice;
    int32_t questTakerId = -1;
    int32_t questGiverId = -1;
};
KJ_DECLARE_CLASS(DialogueChoiceAction);
