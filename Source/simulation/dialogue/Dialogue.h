#pragma once
// Conversations with characters. A character's dialogue is a tree of DialogueChoice records in its
// DialogueComponent; a conversation shows the current choice's lines one by one on the HUD with
// the player's options, carries out the option picked (paying its cost first) and applies each
// choice's outcome once the conversation has moved past it:
//
//   DialogueServices services = dialogueServices(world);     // the world's audio, factory, ...
//   startConversation(playerId, npcId, kj::String(), services);
//   updateDialogueScreen(transaction, playerId, npcId, services);  // the player confirmed
//   processPendingDialogueChoiceActions(transaction, services);    // every tick
//
// Options (isDialogueChoiceVisible, selectDialogueChoice, buildDialogueOptions) only read the
// tree, but for a give-all choice's reward multiplier; executeDialogueChoiceAction does what a
// choice does at once (camera, sound, flags, sleep, a jump to another character, opening) and
// queues a DialogueChoiceAction in the quest storage, whose outcome applyDialogueOutcome applies
// (rewards, damage, quests, drunkenness, spawns, text sequences, time, a change of world).
// Missing components make their step do nothing. Main thread, inside the world tick; entity
// changes go through the transaction.
#include "data/DialogueChoice.h"
#include "data/components/HudComponents.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "game/SharedViews.h"
#include "simulation/camera/CameraSlot.h"

#include <cstdint>

class DisplayMessageComponent;
class EntityFactory;
class GameAudio;
class HUDComponent;
class InteractionComponent;
class InventoryComponent;
class LevelUpComponent;
class QuestComponent;
class QuestStorage;
class TextSequenceSet;
namespace kj {
class EntityTransaction;
class PhysicsContext;
}

// The world's services a conversation uses; any may be null, which turns the steps that need it
// into no-ops. The time-jump counter counts the immediate changes of the time of day (the day
// index: a jump lands on a new day).
struct DialogueServices {
    GameAudio* audio = nullptr;
    EntityFactory* factory = nullptr;
    kj::PhysicsContext* physics = nullptr;
    QuestStorage* questStorage = nullptr;
    TextSequenceSet* textSequences = nullptr;
    kj::Array<CameraSlot>* cameraSlots = nullptr;
    const kj::Hash<kj::String, bool>* dissolvedTemplates = nullptr;
    float* timeOfDay = nullptr;
    int32_t* timeJumpCount = nullptr;
};

// What every dialogue step receives, built afresh for each step: the character and the player
// (rows of the shared views), the HUD and the display messages of the first rows of their views,
// and the services.
struct DialogueContext {
    const shared::InteractionViewType::Cursor* npc = nullptr;
    const shared::PlayerViewType::Cursor* player = nullptr;
    HUDComponent* hud = nullptr;
    DisplayMessageComponent* display = nullptr;
    GameAudio* audio = nullptr;
    EntityFactory* factory = nullptr;
    kj::PhysicsContext* physics = nullptr;
    QuestStorage* questStorage = nullptr;
    TextSequenceSet* textSequences = nullptr;
    kj::Array<CameraSlot>* cameraSlots = nullptr;
    const kj::Hash<kj::String, bool>* dissolvedTemplates = nullptr;
    kj::EntityTransaction* transaction = nullptr;
    float* timeOfDay = nullptr;
    int32_t* timeJumpCount = nullptr;
};

// The player's option text slurred at the context's player's drunkenness (nothing without a
// player or its CharacterMotionComponent).
void addSpeechFiller(kj::String& text, const DialogueContext& context);

// The context for a character and a player found by id (either may be missing).
DialogueContext makeDialogueContext(int32_t npcId, int32_t playerId, const DialogueServices& services,
                                    kj::EntityTransaction* transaction);

// The character's lines for the choice: the first-time lines before it was ever shown (when
// there are any), else the mid-conversation lines once it was shown in this conversation (when
// there are any), else its ordinary lines.
const kj::Array<kj::String>& npcTextsOf(const DialogueChoice& choice);

// Whether the choice exists for the player now. Tests, in order: its no-repeat flag, a hand-in
// already disabled, a quest already accepted, something to say, experience, money, the wolf ride,
// the hours, the flags, the character's area, the counted items, all items, any item, forbidden
// items, equipped items, the paired container's items, the completable quests.
bool isDialogueChoiceVisible(const DialogueChoice& choice, const InteractionComponent* npcInteraction,
                             const QuestComponent* npcQuest, const LevelUpComponent* playerLevelUp,
                             const InventoryComponent* playerInventory, const QuestStorage& questStorage,
                             float timeOfDay);

// Depth first, in array order: the first choice of that id; null for none and for an empty id.
kj::SharedPtr<DialogueChoice> findDialogueChoiceById(const kj::Array<kj::SharedPtr<DialogueChoice>>& choices,
                                                     const kj::String& id);

// The choice a conversation opens with: the one named by currentDialogueChoiceId (visible or
// not), else the first visible top-level choice that may open one; null for none.
kj::SharedPtr<DialogueChoice> selectDialogueChoice(const DialogueComponent& dialogue,
                                                   const InteractionComponent* npcInteraction,
                                                   const QuestComponent* npcQuest, const LevelUpComponent* playerLevelUp,
                                                   const InventoryComponent* playerInventory,
                                                   const QuestStorage& questStorage, float timeOfDay);

// The player's options for the character's current choice: "Continue." while lines are left, the
// quest offer's "Accept." and "Decline.", one option per sub-choice (hidden ones kept in place),
// "Give ..." texts and costs, and "Back." or "Leave.". Empty without a current choice.
kj::Array<QuestDialogOption> buildDialogueOptions(const DialogueContext& context);

// What the choice does at once, selected under parent (null for an opening choice). It becomes
// the character's current choice and its outcome is queued, unless it jumps the talk to another
// character. Always true.
bool executeDialogueChoiceAction(const kj::SharedPtr<DialogueChoice>& choice,
                                 const kj::SharedPtr<DialogueChoice>& parent, const DialogueContext& context);

// Applies a queued choice's outcome for its giver and taker (the context's character and player).
void applyDialogueOutcome(const DialogueChoiceAction& action, const DialogueContext& context);

// Opens the character as a portal, and when the choice leaves it open as an unlocked door or
// chest that can no longer be talked to.
void openChoiceTarget(const DialogueChoice& choice, const DialogueContext& context);

// The quest steps of a choice for the context's player and character, through the quest rules:
// accepting a quest (with its fanfare or quietly), handing one in to the character, and rewards.
void acceptDialogueQuest(const kj::SharedPtr<QuestDesc>& quest, const DialogueContext& context, bool fanfare);
void completeDialogueQuest(const kj::String& questName, const DialogueContext& context);
void grantDialogueRewards(int32_t experience, int32_t money, const kj::Array<kj::String>& itemTemplates,
                          const DialogueContext& context);

// Opens a conversation of the player with the character at the choice of that id (empty: the
// character's own opening); false when none opened (or one open before was closed instead).
bool startConversation(int32_t playerId, int32_t npcId, const kj::String& choiceId, const DialogueServices& services);

// Shows the current choice's next line with the options; false when no line is left.
bool showNextNpcText(const DialogueContext& context);
// Re-selects the opening choice inside a running conversation and carries it out.
bool startDialogue(const DialogueContext& context);
// Whether the conversation ends now (true) or restarts at a newly selected opening choice.
bool closeOrRestart(const DialogueContext& context);
// Frees the player's actions and target, clears the character's label and its current choice.
void endConversation(const shared::InteractionViewType::Cursor& npc, const shared::PlayerViewType::Cursor& player);
// Every choice of the tree is no longer shown in this conversation.
void clearShownInConversation(const kj::Array<kj::SharedPtr<DialogueChoice>>& choices);

// The step for the option the player confirmed in the conversation with npcId.
void updateDialogueScreen(kj::EntityTransaction& transaction, int32_t playerId, int32_t npcId,
                          const DialogueServices& services);
// Applies the queued outcomes whose conversation has moved on (or closed).
void processPendingDialogueChoiceActions(kj::EntityTransaction& transaction, const DialogueServices& services);
