// The quest steps of dialogue choices, through the quest rules.
#include "data/components/ComponentTypes.h"
#include "simulation/dialogue/Dialogue.h"
#include "simulation/places/Quests.h"

namespace {

// Gives the quest rules a valid map even when the context has none; static, because a reference is
// returned.
const DissolvedTemplateMap& dissolvedOf(const DialogueContext& context)
{
    static const DissolvedTemplateMap none;
    return context.dissolvedTemplates ? *context.dissolvedTemplates : none;
}

} // namespace

// A missing player is allowed: inventory and levelUp are then passed as null. The selection step
// calls this with fanfare off, the outcome step with it on.
void acceptDialogueQuest(const kj::SharedPtr<QuestDesc>& quest, const DialogueContext& context, bool fanfare)
{
    if (!quest || !context.factory || !context.questStorage)
        return;
    acceptQuest(quest, context.player ? context.player->inventory : nullptr,
                context.player ? context.player->levelUp : nullptr, context.display, *context.factory,
                *context.questStorage, context.audio, dissolvedOf(context), fanfare);
}

// Unlike accepting, completion needs the player and a transaction, and does nothing without them.
void completeDialogueQuest(const kj::String& questName, const DialogueContext& context)
{
    if (!context.player || !context.factory || !context.questStorage || !context.transaction)
        return;
    completeQuest(*context.transaction, questName, context.npc, *context.player, context.display, *context.factory,
                  *context.questStorage, context.audio, dissolvedOf(context));
}

// Expects totals, since the caller has already applied the reward multiplier. Without a player or
// factory nothing is granted.
void grantDialogueRewards(int32_t experience, int32_t money, const kj::Array<kj::String>& itemTemplates,
                          const DialogueContext& context)
{
    if (!context.player || !context.factory)
        return;
    grantRewards(experience, money, itemTemplates, context.player->levelUp, context.player->inventory,
                 *context.factory);
}
