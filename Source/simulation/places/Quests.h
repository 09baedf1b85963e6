#pragma once
// Quests and their rewards. A quest is offered while it is in neither list of the quest storage,
// active once accepted and completed once handed in; the flags "%s Accepted" and "%s Completed"
// record the steps for conditions.
//
//   acceptQuest(quest, inventory, levelUp, messages, factory, quests, audio, dissolved, true);
//   completeQuest(transaction, "Cold Forge", giver, player, messages, factory, quests, audio, dissolved);
//   joinRewardList({"Arrow", "Arrow", "Bread"}, true, factory, dissolved);   // "2x Arrow and Bread"
//
// Main thread.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "game/factory/ItemRules.h"

#include <cstdint>

class DisplayMessageComponent;
class EntityFactory;
class GameAudio;
class InventoryComponent;
class LevelUpComponent;
class QuestDesc;
class QuestStorage;
namespace kj {
class EntityTransaction;
}
namespace shared {
struct InteractionViewCursor;
struct PlayerViewCursor;
}

using DissolvedTemplateMap = kj::Hash<kj::String, bool, unsigned short>;

// Puts the quest first among the active ones, sets "<name> Accepted", grants the start rewards
// and shows "You received ...." for them; fanfare plays "Fanfare10". Any pointer may be null.
void acceptQuest(const kj::SharedPtr<QuestDesc>& quest, InventoryComponent* inventory, LevelUpComponent* levelUp,
                 DisplayMessageComponent* messages, EntityFactory& factory, QuestStorage& quests, GameAudio* audio,
                 const DissolvedTemplateMap& dissolvedTemplates, bool fanfare);

// Hands the active quest of that name in: the player pays the money (never below 0) and the items
// to take and to consume, the giver (may be null) gets the money and the taken items, then
// "<name> Completed", the completion rewards, the message and "Fanfare3"; the quest moves to the
// front of the completed ones. Nothing happens for a quest that is not active.
void completeQuest(kj::EntityTransaction& transaction, const kj::String& questName,
                   const shared::InteractionViewCursor* giver, const shared::PlayerViewCursor& player,
                   DisplayMessageComponent* messages, EntityFactory& factory, QuestStorage& quests, GameAudio* audio,
                   const DissolvedTemplateMap& dissolvedTemplates);
// Hands in every quest whose completion flag is set ("Wolves Completed" for "Wolves", the name
// being the text before the last " Completed") and which is not completed yet, without a giver.
// Flags that these completions add are looked at on the next call.
void completeFlaggedQuests(kj::EntityTransaction& transaction, const shared::PlayerViewCursor& player,
                           DisplayMessageComponent* messages, EntityFactory& factory, QuestStorage& quests,
                           GameAudio* audio, const DissolvedTemplateMap& dissolvedTemplates);

// Experience to the level-up component; money and the items of the templates (unknown ones
// skipped) to the inventory. Without an inventory money and items are lost.
void grantRewards(int32_t experience, int32_t money, const kj::Array<kj::String>& itemTemplates,
                  LevelUpComponent* levelUp, InventoryComponent* inventory, EntityFactory& factory);

// joinRewardList and formatSingleItemName: game/factory/ItemRules.h.
// "25 gold".
kj::String formatGoldAmount(int32_t amount);
