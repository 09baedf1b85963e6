/*
 * Moves quests from the active to the completed list of the quest storage and pays what each step
 * costs and grants. acceptQuest and completeQuest both go through insertFront, grantRewards and
 * formatRewardText, and both leave a flag made from the quest's name. completeFlaggedQuests works
 * the other way round: it starts from completion flags and calls completeQuest for those whose
 * quest is not in the completed list. The completed list, not the flag, is therefore what stops a
 * quest from being handed in twice.
 */
#include "simulation/places/Quests.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"

#include <algorithm>
#include <utility>

namespace {

// Appends and then swaps the new entry down to index 0, which keeps the order of the others: A, B
// with C added goes through A, C, B to C, A, B.
void insertFront(kj::Array<kj::SharedPtr<QuestDesc>>& list, const kj::SharedPtr<QuestDesc>& quest)
{
    list.append(quest);
    for (int32_t i = list.count() - 1; i > 0; --i)
        std::swap(list[i], list[i - 1]);
}

void play(GameAudio* audio, const char* name, float volume)
{
    if (audio)
        audio->playSoundByName(name, volume, false, nullptr, false, false, false);
}

} // namespace

void grantRewards(int32_t experience, int32_t money, const kj::Array<kj::String>& itemTemplates,
                  LevelUpComponent* levelUp, InventoryComponent* inventory, EntityFactory& factory)
{
    // Experience is independent of the inventory, so it is granted before the early return.
    if (levelUp)
        levelUp->experience += experience;
    if (!inventory)
        return;
    inventory->money += money;
    for (const kj::String& name : itemTemplates) {
        kj::SharedPtr<PersistentEntityData> item = factory.createPersistentEntityDataFromTemplate(name);
        if (item) {
            print_message("Quest: the player receives \"%s\".\n", name.cStr());
            inventory->items.append(std::move(item));
        }
    }
}

// The caller must make sure that the quest is not active yet: nothing here looks for it in the
// list, so a second call would list it again and grant the start rewards again.
void acceptQuest(const kj::SharedPtr<QuestDesc>& quest, InventoryComponent* inventory, LevelUpComponent* levelUp,
                 DisplayMessageComponent* messages, EntityFactory& factory, QuestStorage& quests, GameAudio* audio,
                 const DissolvedTemplateMap& dissolvedTemplates, bool fanfare)
{
    if (!quest)
        return;
    const QuestDesc& desc = *quest;
    insertFront(quests.activeQuests, quest);
    setFlag(quests.questFlags, kj::String::format("%s Accepted", desc.name.cStr()));
    grantRewards(desc.startRewardExperience, desc.startRewardMoney, desc.startRewardItems, levelUp, inventory, factory);
    if (messages) {
        const kj::String rewards = formatRewardText(desc.startRewardExperience, desc.startRewardMoney,
                                                    desc.startRewardItems, factory, dissolvedTemplates);
        if (!rewards.isEmpty())
            messages->showMessage(kj::String::format("You received %s.", rewards.cStr()), 2, 1.0f);
    }
    if (fanfare)
        play(audio, "Fanfare10", 0.2f);
}

void completeQuest(kj::EntityTransaction& transaction, const kj::String& questName,
                   const shared::InteractionViewCursor* giver, const shared::PlayerViewCursor& player,
                   DisplayMessageComponent* messages, EntityFactory& factory, QuestStorage& quests, GameAudio* audio,
                   const DissolvedTemplateMap& dissolvedTemplates)
{
    // The index stays right until removeAt at the end, because no step in between is handed the
    // active list. A new step that adds or removes active quests would break this.
    const int32_t index = findActiveQuestIndex(questName, quests);
    if (index < 0)
        return;
    // Held by this pointer while it moves between the lists.
    const kj::SharedPtr<QuestDesc> quest = quests.activeQuests[index];
    const QuestDesc& desc = *quest;
    InventoryComponent* giverInventory = giver ? giver->inventory : nullptr;

    // Payment comes before the rewards, so the reward money cannot help to pay: with 30 gold, a
    // price of 50 and a reward of 20, the player goes to 0 and ends with 20.
    if (desc.requiredMoney > 0) {
        if (player.inventory)
            player.inventory->money = std::max(player.inventory->money - desc.requiredMoney, 0);
        if (giverInventory)
            giverInventory->money += desc.requiredMoney;
    }
    kj::Array<kj::SharedPtr<PersistentEntityData>> taken =
        takeItemsByPatterns(transaction, desc.requiredTakeItems, player.inventory, factory);
    // Logged before the hand-over below, which moves the pointers out and leaves the array with
    // empty ones.
    for (const kj::SharedPtr<PersistentEntityData>& item : taken)
        if (item)
            print_message("Quest: the player hands over \"%s\".\n", item->templateName.cStr());
    // Without a giver's inventory the taken items are not passed on; the local array drops its
    // references when the function returns.
    if (giverInventory)
        for (kj::SharedPtr<PersistentEntityData>& item : taken)
            giverInventory->items.append(std::move(item));
    // The result is ignored on purpose of the rule: consumed items go to nobody, not even to the
    // giver.
    takeItemsByPatterns(transaction, desc.requiredConsumeItems, player.inventory, factory);

    setFlag(quests.questFlags, kj::String::format("%s Completed", desc.name.cStr()));
    grantRewards(desc.completionRewardExperience, desc.completionRewardMoney, desc.completionRewardItems,
                 player.levelUp, player.inventory, factory);
    if (messages) {
        // The title is shown even when there are no rewards, unlike in acceptQuest, which then
        // shows nothing.
        kj::String message = kj::String::format("\"%s\"\n", kj::toUpper(desc.name.cStr()).cStr());
        const kj::String rewards = formatRewardText(desc.completionRewardExperience, desc.completionRewardMoney,
                                                    desc.completionRewardItems, factory, dissolvedTemplates);
        if (!rewards.isEmpty())
            message = kj::String::format("%sReceived %s.", message.cStr(), rewards.cStr());
        messages->showMessage(message, 4, 1.0f);
    }
    play(audio, "Fanfare3", 0.7f);

    insertFront(quests.completedQuests, quest);
    quests.activeQuests.removeAt(index);
}

void completeFlaggedQuests(kj::EntityTransaction& transaction, const shared::PlayerViewCursor& player,
                           DisplayMessageComponent* messages, EntityFactory& factory, QuestStorage& quests,
                           GameAudio* audio, const DissolvedTemplateMap& dissolvedTemplates)
{
    // The leading space belongs to the marker, so it does not end up in the name: in "Cold Forge
    // Completed" the marker is found at 10 and the first 10 characters give "Cold Forge".
    static const char kCompleted[] = " Completed";
    // The names first: completing a quest sets flags.
    thread_local kj::Array<kj::String> names;
    // The array keeps its contents between calls, so the names of the last call have to go first.
    names.removeAll();
    for (const kj::String& flag : quests.questFlags) {
        const int32_t at = flag.findLast(kCompleted);
        if (at < 0)
            continue;
        kj::String name(flag.cStr(), at);
        const bool isDone = std::any_of(quests.completedQuests.begin(), quests.completedQuests.end(),
                                        [&name](const kj::SharedPtr<QuestDesc>& quest) {
                                            return quest && quest->name == name;
                                        });
        if (!isDone)
            names.append(std::move(name));
    }
    // A name may belong to no active quest. completeQuest then returns without doing anything, and
    // the name is collected again on the next call.
    for (const kj::String& name : names)
        completeQuest(transaction, name, nullptr, player, messages, factory, quests, audio, dissolvedTemplates);
}

kj::String formatGoldAmount(int32_t amount) { return kj::String::format("%d gold", int(amount)); }
