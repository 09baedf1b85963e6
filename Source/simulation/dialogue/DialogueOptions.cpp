// Which choices the player has, the opening choice, and the option list with its texts.
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "game/DrunkenSpeech.h"
#include "game/RegisteredView.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/TickViews.h"
#include "simulation/dialogue/Dialogue.h"
#include "world/SoundAmbience.h"

namespace {

// Every entity with an inventory and a name: where a paired container is looked up.
struct ContainerViewCursor {
    InventoryComponent* inventory;
    NameComponent* name;
    kj::Entity* entity;
    // Both components are also listed as required by ContainerViewType, which the lookups here
    // rely on.
    void fetch(const kj::Entity& e)
    {
        inventory = kj::requiredComponent<InventoryComponent>(e);
        name = kj::requiredComponent<NameComponent>(e);
    }
    using Fields = kj::CursorFields<InventoryComponent, NameComponent>;
};
using ContainerViewType = tick::RequiringView<ContainerViewCursor, InventoryComponent, NameComponent>;

// Gives callers an empty table to bind a reference to when the context has none. It is static so
// that the reference stays valid after the return.
const kj::Hash<kj::String, bool>& noneDissolved()
{
    static const kj::Hash<kj::String, bool> none;
    return none;
}

bool isFlagSet(const QuestStorage& quests, const kj::String& flag)
{
    return quests.questFlags.contains(flag);
}

bool isPairedContainerMet(const DialogueChoice& choice, const InteractionComponent* interaction)
{
    // No paired container means no condition.
    if (!interaction || interaction->pairedContainerUniqueId.isEmpty())
        return true;
    for (const ContainerViewCursor& row : localView<ContainerViewType>()) {
        if (row.name->uniqueIdentifier != interaction->pairedContainerUniqueId)
            continue;
        // One required item missing from the container is enough to hide the choice.
        for (const kj::String& item : choice.requiredAllPairedContainerItemsOnShow)
            if (!hasItem(item, row.inventory))
                return false;
        // Only the complete set is forbidden. With [key, map], a container holding just the key
        // passes and one holding both fails. The emptiness test is needed because the loop below
        // would find an empty list complete.
        if (!choice.forbiddenAllPairedContainerItemsOnShow.isEmpty()) {
            bool all = true;
            for (const kj::String& item : choice.forbiddenAllPairedContainerItemsOnShow)
                all = all && hasItem(item, row.inventory);
            if (all)
                return false;
        }
        // The first container with the id decides; later rows are not looked at.
        return true;
    }
    // A container that is not among the rows does not hide the choice.
    return true;
}

// Counts how many entries of the list the player has, not how many pieces. For [a, b, c] and an
// inventory with two a and one b the count is 2, which meets "at least 2" and fails "at most 1".
bool isRequiredItemCountMet(const RequiredItemDesc& required, const InventoryComponent* inventory)
{
    // This mode stands for no condition at all.
    if (required.mode == RequiredItemComparisonMode::Last)
        return true;
    int32_t count = 0;
    for (const kj::String& item : required.items)
        count += hasItem(item, inventory) ? 1 : 0;
    if (required.mode == RequiredItemComparisonMode::AtLeast)
        return count >= required.count;
    // Whatever mode is left is treated as an upper limit.
    return count <= required.count;
}

// The quest a hand-in choice completes: the active one of that name, else its own offer of it.
const QuestDesc* handInQuest(const DialogueChoice& choice, const QuestStorage& quests)
{
    // The result points into the quest storage or the choice and is not owned by the caller, so it
    // is only good while they keep the quest.
    const int32_t index = findActiveQuestIndex(choice.completeQuest, quests);
    if (index >= 0)
        return quests.activeQuests[index].get();
    if (choice.addQuest && choice.addQuest->name == choice.completeQuest)
        return choice.addQuest.get();
    return nullptr;
}

// The player's carried items not held by a slot plus its slot items matching the pattern.
int32_t countMatchingItems(const kj::String& pattern, const InventoryComponent* inventory)
{
    if (!inventory)
        return 0;
    int32_t count = 0;
    for (const ItemSlot& slot : inventory->itemSlots)
        count += slot.item && matchesNamePattern(pattern, slot.item->templateName) ? 1 : 0;
    for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items) {
        if (!item || !matchesNamePattern(pattern, item->templateName))
            continue;
        // An equipped item can be in both lists, so it is recognised by identity and not counted
        // twice. A sword in a slot and in the item list plus a second loose sword makes 2.
        bool inSlot = false;
        for (const ItemSlot& slot : inventory->itemSlots)
            inSlot = inSlot || slot.item.get() == item.get();
        count += inSlot ? 0 : 1;
    }
    return count;
}

QuestDialogOption makeOption(QuestDialogOptionMode mode, QuestDialogOptionAction action, const kj::String& text)
{
    QuestDialogOption option;
    option.mode = mode;
    option.action = action;
    option.text = text;
    return option;
}

// The order matters: a choice that sleeps is Sleep even if it also opens something or has narrator
// texts. A negative sleepUntil means no sleep, while 0 is a valid hour.
QuestDialogOptionAction subChoiceAction(const DialogueChoice& choice)
{
    if (choice.sleepUntil >= 0.0f)
        return QuestDialogOptionAction::Sleep;
    // Opening closes the conversation at once only if it is not put off until the close.
    if ((choice.open && !choice.isOpenOnClose) || !choice.narratorTextChoices.isEmpty())
        return QuestDialogOptionAction::ImmediateClose;
    return QuestDialogOptionAction::Choice;
}

// The text of a visible sub-choice before the drunken speech and the cost.
kj::String subChoiceText(DialogueChoice& sub, const DialogueContext& context, const QuestStorage& quests)
{
    kj::String text = sub.playerText;
    const kj::Hash<kj::String, bool>& dissolved = context.dissolvedTemplates ? *context.dissolvedTemplates
                                                                             : noneDissolved();
    // Written player text wins; the two generated texts are fallbacks, with the quest hand-in
    // tried before the consume-all cost.
    if (text.isEmpty() && !sub.completeQuest.isEmpty() && context.factory) {
        const int32_t index = findActiveQuestIndex(sub.completeQuest, quests);
        if (index >= 0) {
            const kj::String wanted = formatQuestRequirementText(*quests.activeQuests[index], *context.factory, dissolved);
            // A requirement text W and a character named N give "Give W to N."; without a name it
            // stays "Give W". An empty requirement text leaves the next fallback its turn.
            if (!wanted.isEmpty()) {
                text = kj::String::format("Give %s", wanted.cStr());
                if (context.npc && context.npc->name)
                    text += kj::String::format(" to %s.", context.npc->name->name.cStr()).cStr();
            }
        }
    }
    if (text.isEmpty() && !sub.choiceRequiredConsumeAllItemsOfType.isEmpty() && context.factory) {
        const kj::String& pattern = sub.choiceRequiredConsumeAllItemsOfType;
        // The pattern is used as a template name here, so a pattern for which no name component is
        // found produces no text.
        if (const NameComponent* name = context.factory->getTemplateComponent<NameComponent>(pattern.cStr())) {
            const int32_t count = countMatchingItems(pattern, context.player ? context.player->inventory : nullptr);
            const kj::String itemName = getItemMessageName(name->name, name->isProperNoun, pattern, dissolved);
            // Counts of 0 and 1 both use the singular form. With the item name "pelt", 3 matches
            // give "Give 3 pelts."
            text = count < 2 ? kj::String::format("Give %s.", itemName.cStr())
                             : kj::String::format("Give %d %ss.", count, itemName.cStr());
            // Writes to the choice itself, so building the options changes the tree. It happens
            // only when this generated text is used, and the value is as old as the last time the
            // options were built.
            sub.rewardMultiplier = count;
        }
    }
    return text;
}

bool lacksCost(const DialogueChoice& sub, const DialogueContext& context, const QuestStorage& quests)
{
    const InventoryComponent* inventory = context.player ? context.player->inventory : nullptr;
    // Items that must merely be owned and items that will be consumed are tested alike; nothing is
    // taken here.
    if (!inventoryHasAllPatterns(sub.choiceRequiredHaveItems, inventory) ||
        !inventoryHasAllPatterns(sub.choiceRequiredConsumeItems, inventory))
        return true;
    if (!sub.choiceRequiredConsumeAllItemsOfType.isEmpty()) {
        // The test takes a list, so the single pattern is wrapped. One matching item is enough, as
        // the cost is however many there are.
        kj::Array<kj::String> one;
        one.append(sub.choiceRequiredConsumeAllItemsOfType);
        if (!inventoryHasAllPatterns(one, inventory))
            return true;
    }
    // Having exactly the price is enough: 50 pays a cost of 50, 49 does not.
    if (sub.choiceCost > 0 && (!inventory || inventory->money < sub.choiceCost))
        return true;
    // A hand-in also needs its quest to be found, active or offered by this same choice, and to be
    // completable now. Otherwise the option stays in the list but cannot be picked.
    if (!sub.completeQuest.isEmpty()) {
        const QuestDesc* quest = handInQuest(sub, quests);
        if (!quest || !quest->isCompletable(context.npc ? context.npc->quest : nullptr, inventory, quests))
            return true;
    }
    return false;
}

// Takes the text by value because the speech filler alters it.
void addCloseOption(kj::Array<QuestDialogOption>& options, kj::String text, const DialogueChoice& current,
                    const DialogueContext& context)
{
    addSpeechFiller(text, context);
    // The reference points into the array, so the flags must be set before anything else is
    // appended.
    QuestDialogOption& option = options.append(
        makeOption(QuestDialogOptionMode::Available, QuestDialogOptionAction::Exit, text));
    option.isQuestAdvancing = current.isCloseChoiceHighlighted;
    // The sound goes with a highlighted close option only until the choice counts as shown before.
    option.isPlayingQuestAdvancingSound = current.isCloseChoiceHighlighted && !current.isShownBefore;
}

} // namespace

// The pointers lead to live rows and components, which spawns can move, so a context is meant for
// one step and should not be stored.
DialogueContext makeDialogueContext(int32_t npcId, int32_t playerId, const DialogueServices& services,
                                    kj::EntityTransaction* transaction)
{
    DialogueContext context;
    context.npc = registeredView(shared::interactionView).find(npcId);
    context.player = registeredView(shared::playerView).find(playerId);
    shared::HUDViewType& huds = registeredView(shared::hudView);
    // The HUD and the messages come from the first row of their views and are null when there is
    // none, so users must test them.
    context.hud = huds.isEmpty() ? nullptr : huds[0].hud;
    shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
    context.display = messages.isEmpty() ? nullptr : messages[0].displayMessage;
    context.audio = services.audio;
    context.factory = services.factory;
    context.physics = services.physics;
    context.questStorage = services.questStorage;
    context.textSequences = services.textSequences;
    context.cameraSlots = services.cameraSlots;
    context.dissolvedTemplates = services.dissolvedTemplates;
    context.transaction = transaction;
    context.timeOfDay = services.timeOfDay;
    context.timeJumpCount = services.timeJumpCount;
    return context;
}

void addSpeechFiller(kj::String& text, const DialogueContext& context)
{
    // Passes on to the overload that takes a drunkenness value; without a player or motion
    // component the text stays as it is.
    if (context.player && context.player->characterMotion)
        addSpeechFiller(text, context.player->characterMotion->drunkenness);
}

// Returns a reference into the choice, which must outlive its use. currentNpcTextIndex counts
// within whichever list this picks, so a change of the two shown marks between lines would point
// the same index into another list.
const kj::Array<kj::String>& npcTextsOf(const DialogueChoice& choice)
{
    if (!choice.isShownBefore && !choice.npcTextsFirstTime.isEmpty())
        return choice.npcTextsFirstTime;
    if (choice.isShownInThisConversation && !choice.npcTextsMidConversation.isEmpty())
        return choice.npcTextsMidConversation;
    return choice.npcTexts;
}

// A chain of tests in which the first failure hides the choice. Conditions left empty or unset
// pass, so a choice without conditions is visible as long as it has something to say.
bool isDialogueChoiceVisible(const DialogueChoice& choice, const InteractionComponent* npcInteraction,
                             const QuestComponent* npcQuest, const LevelUpComponent* playerLevelUp,
                             const InventoryComponent* playerInventory, const QuestStorage& questStorage,
                             float timeOfDay)
{
    if (!choice.noRepeatFlag.isEmpty() && isFlagSet(questStorage, choice.noRepeatFlag))
        return false;
    // For a quest named "Wolves" the flags looked up here and below are "Wolves Choice Disabled"
    // and "Wolves Accepted".
    if (!choice.completeQuest.isEmpty() &&
        isFlagSet(questStorage, kj::String::format("%s Choice Disabled", choice.completeQuest.cStr())))
        return false;
    if (choice.addQuest && isFlagSet(questStorage, kj::String::format("%s Accepted", choice.addQuest->name.cStr())))
        return false;
    // One of the two is enough: a choice with only player text, or only character lines, still
    // counts.
    if (npcTextsOf(choice).isEmpty() && choice.playerText.isEmpty())
        return false;
    // Thresholds below 1 mean no condition, so a player without the component fails only when
    // something is actually asked for. The same goes for money.
    if (choice.requiredExperienceOnShow >= 1 &&
        (!playerLevelUp || playerLevelUp->experience < choice.requiredExperienceOnShow))
        return false;
    if (choice.requiredMoneyOnShow >= 1 && (!playerInventory || playerInventory->money < choice.requiredMoneyOnShow))
        return false;
    if (choice.isPlayerRidingWolfRequired && !isPlayerRidingWolf())
        return false;
    if (!isTimeOfDayInRange(timeOfDay, choice.requiredTimeRange.x, choice.requiredTimeRange.y))
        return false;
    if (!areFlagConditionsMet(choice.requiredAllFlagsOnShow, choice.requiredAnyFlagOnShow,
                              choice.forbiddenAnyFlagOnShow, choice.forbiddenAllFlagsOnShow, questStorage.questFlags))
        return false;
    // A required area cannot be met by a character without a quest component.
    if (!choice.requiredCurrentNpcAreaOnShow.isEmpty() &&
        (!npcQuest || !npcQuest->currentAreas.contains(choice.requiredCurrentNpcAreaOnShow)))
        return false;
    if (!isRequiredItemCountMet(choice.requiredItemsOnShow, playerInventory))
        return false;
    if (!choice.requiredAllItemsOnShow.isEmpty() && !inventoryHasAllPatterns(choice.requiredAllItemsOnShow, playerInventory))
        return false;
    // One match out of the list is enough, and an empty list is no condition; without the
    // emptiness test it would hide the choice.
    if (!choice.requiredAnyItemOnShow.isEmpty()) {
        bool any = false;
        for (const kj::String& item : choice.requiredAnyItemOnShow)
            any = any || hasItem(item, playerInventory);
        if (!any)
            return false;
    }
    // A single forbidden item hides the choice, unlike the paired container's list, where the
    // whole set has to be present.
    for (const kj::String& item : choice.forbiddenItemsOnShow)
        if (hasItem(item, playerInventory))
            return false;
    if (!areEquippedItemConditionsMet(choice.requiredAllEquippedItemsOnShow, choice.requiredAnyEquippedItemOnShow,
                                      choice.forbiddenAnyEquippedItemOnShow, choice.forbiddenAllEquippedItemsOnShow,
                                      playerInventory))
        return false;
    if (!isPairedContainerMet(choice, npcInteraction))
        return false;
    for (const kj::String& name : choice.requiredCompletableQuestsOnShow) {
        const int32_t index = findActiveQuestIndex(name, questStorage);
        // The index is tested first, because a quest that is not active gives a negative one that
        // must not reach the array.
        if (index < 0 || !questStorage.activeQuests[index]->isCompletable(npcQuest, playerInventory, questStorage))
            return false;
    }
    return true;
}

kj::SharedPtr<DialogueChoice> findDialogueChoiceById(const kj::Array<kj::SharedPtr<DialogueChoice>>& choices,
                                                     const kj::String& id)
{
    // Without this an empty id would match the first choice that has no id of its own.
    if (id.isEmpty())
        return kj::SharedPtr<DialogueChoice>();
    for (const kj::SharedPtr<DialogueChoice>& choice : choices) {
        if (!choice)
            continue;
        // A choice is tested before its children, and its whole subtree before its next sibling.
        if (choice->dialogueChoiceId == id)
            return choice;
        if (kj::SharedPtr<DialogueChoice> found = findDialogueChoiceById(choice->choices, id))
            return found;
    }
    return kj::SharedPtr<DialogueChoice>();
}

kj::SharedPtr<DialogueChoice> selectDialogueChoice(const DialogueComponent& dialogue,
                                                   const InteractionComponent* npcInteraction,
                                                   const QuestComponent* npcQuest, const LevelUpComponent* playerLevelUp,
                                                   const InventoryComponent* playerInventory,
                                                   const QuestStorage& questStorage, float timeOfDay)
{
    // A choice asked for by id is returned without a visibility test. An id that matches nothing
    // falls through to the search below.
    if (kj::SharedPtr<DialogueChoice> named = findDialogueChoiceById(dialogue.choices, dialogue.currentDialogueChoiceId))
        return named;
    // A choice with an id is skipped here unless it is marked selectable, so it can be reserved
    // for being called by that id. Array order is the priority: the first visible one wins.
    for (const kj::SharedPtr<DialogueChoice>& choice : dialogue.choices)
        if (choice && (choice->hasSelectableChoiceId || choice->dialogueChoiceId.isEmpty()) &&
            isDialogueChoiceVisible(*choice, npcInteraction, npcQuest, playerLevelUp, playerInventory, questStorage,
                                    timeOfDay))
            return choice;
    return kj::SharedPtr<DialogueChoice>();
}

kj::Array<QuestDialogOption> buildDialogueOptions(const DialogueContext& context)
{
    kj::Array<QuestDialogOption> options;
    if (!context.npc || !context.npc->dialogue || !context.npc->dialogue->currentChoice || !context.questStorage)
        return options;
    const DialogueComponent& dialogue = *context.npc->dialogue;
    const DialogueChoice& current = *dialogue.currentChoice;
    const QuestStorage& quests = *context.questStorage;

    // The index still names the line being shown. With 3 lines, indexes 0 and 1 offer only
    // "Continue." and index 2 goes on to the real options.
    if (dialogue.currentNpcTextIndex + 1 < npcTextsOf(current).count()) {
        options.append(makeOption(QuestDialogOptionMode::Available, QuestDialogOptionAction::NpcText,
                                  kj::String("Continue.")));
        return options;
    }
    kj::String closeText = current.closeChoiceText;

    // An offer with its own accept step takes the place of the sub-choices, which are not listed
    // in this case. A choice that also completes a quest is not treated as an offer.
    if (current.addQuest && current.addQuest->hasSeparateAcceptStep && current.completeQuest.isEmpty()) {
        QuestDialogOption& accept = options.append(
            makeOption(QuestDialogOptionMode::Available, QuestDialogOptionAction::QuestAccept, kj::String("Accept.")));
        accept.isQuestAdvancing = true;
        accept.isPlayingQuestAdvancingSound = true;
        // With a close text of its own, the offer gets that closing option at the end instead of
        // "Decline."
        if (closeText.isEmpty()) {
            options.append(makeOption(QuestDialogOptionMode::Available, QuestDialogOptionAction::QuestDecline,
                                      kj::String("Decline.")));
            return options;
        }
    } else if (!current.choices.isEmpty()) {
        const InteractionComponent* interaction = context.npc->interaction;
        const QuestComponent* npcQuest = context.npc->quest;
        const LevelUpComponent* levelUp = context.player ? context.player->levelUp : nullptr;
        const InventoryComponent* inventory = context.player ? context.player->inventory : nullptr;
        const float hour = context.timeOfDay ? *context.timeOfDay : 0.0f;
        // Appends exactly one option per entry, whatever its state, because updateDialogueScreen
        // uses the option's index to find the sub-choice. Skipping a hidden or null entry would
        // make the player pick the wrong one.
        for (const kj::SharedPtr<DialogueChoice>& entry : current.choices) {
            QuestDialogOption option;
            option.mode = QuestDialogOptionMode::Hidden;
            if (!entry) {
                options.append(std::move(option));
                continue;
            }
            DialogueChoice& sub = *entry;
            option.action = subChoiceAction(sub);
            if (isDialogueChoiceVisible(sub, interaction, npcQuest, levelUp, inventory, quests, hour)) {
                kj::String text = subChoiceText(sub, context, quests);
                bool isRepeated = false;
                // An option whose text equals that of an earlier one stays hidden but keeps its
                // place.
                for (const QuestDialogOption& earlier : options)
                    isRepeated = isRepeated || earlier.text == text;
                if (!isRepeated) {
                    // Comes before the price is added, so the cost stays readable however drunk
                    // the player is.
                    if (sub.isDrunkenWordScrambleAllowed)
                        addSpeechFiller(text, context);
                    // A cost of 20 adds " (costs 20 G)". The price disappears once the once-only
                    // flag is set.
                    if (sub.choiceCost > 0 &&
                        (sub.choiceCostsOnlyOnceFlag.isEmpty() || !isFlagSet(quests, sub.choiceCostsOnlyOnceFlag)))
                        text += kj::String::format(" (costs %d G)", sub.choiceCost).cStr();
                    option.text = std::move(text);
                    // What the player cannot pay for is still shown, only marked as unavailable.
                    option.mode = lacksCost(sub, context, quests) ? QuestDialogOptionMode::Unavailable
                                                                  : QuestDialogOptionMode::Available;
                    // An explicit setting wins, even an explicit false. Without one, the option is
                    // highlighted if it completes a quest or offers one without a separate accept
                    // step.
                    if (sub.isHighlighted)
                        option.isQuestAdvancing = sub.isHighlighted.value();
                    else
                        option.isQuestAdvancing = !sub.completeQuest.isEmpty() ||
                                                  (sub.addQuest && !sub.addQuest->hasSeparateAcceptStep);
                    option.isPlayingQuestAdvancingSound = option.isQuestAdvancing && !sub.isShownBefore;
                }
            }
            options.append(std::move(option));
        }
        // The closing option goes after all sub-choices, so their indexes are not shifted.
        if (closeText.isEmpty()) {
            if (current.isCloseChoiceEnabled) {
                kj::String text(dialogue.parentChoice ? "Back." : "Leave.");
                addSpeechFiller(text, context);
                options.append(makeOption(QuestDialogOptionMode::Available, QuestDialogOptionAction::Exit, text));
            }
            return options;
        }
    } else if (closeText.isEmpty()) {
        // An empty list is a valid result: showNextNpcText then puts a time limit on the
        // character's label.
        if (!current.isCloseChoiceEnabled)
            return options;
        // "Back." appears only with a parent and when restartOnClose and the lack of a quest to
        // complete would let closeOrRestart reopen the talk; otherwise it reads "Leave."
        closeText = dialogue.parentChoice && current.restartOnClose && current.completeQuest.isEmpty() ? "Back."
                                                                                                       : "Leave.";
    }
    // Reached with a close text of the choice's own, or with the default for a choice without
    // sub-choices. A text of its own brings this option even when isCloseChoiceEnabled is off.
    addCloseOption(options, std::move(closeText), current, context);
    return options;
}
