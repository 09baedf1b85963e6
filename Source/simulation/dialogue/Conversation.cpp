// A conversation from start to end: opening, the lines, the option picked and the pending
// outcomes.
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "game/EntityLabels.h"
#include "game/RegisteredView.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/camera/CinematicCameras.h"
#include "simulation/dialogue/Dialogue.h"
#include "simulation/dialogue/DialogueRules.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "worldgen/WorldMap.h"

namespace {

// Drives a conversation from its opening choice to its last queued outcome. startConversation
// selects a choice, carries it out and shows its first line; updateDialogueScreen then takes the
// confirmed option, pays for it and moves on to another line, another choice or the end. The steps
// share the character's current choice and line index, the HUD's option list and the queue in the
// quest storage. processPendingDialogueChoiceActions applies a queued outcome once the character's
// current choice has changed or the conversation is closed. Within a step the order is fixed:
// payment, older outcomes, then the new choice.
float hourOf(const DialogueContext& context)
{
    return context.timeOfDay ? *context.timeOfDay : 0.0f;
}

// Dereferences the character, its dialogue and the quest storage unchecked, so callers must have
// made sure of all three. A missing player only passes null components on.
kj::SharedPtr<DialogueChoice> selectFor(const DialogueContext& context)
{
    const shared::InteractionViewType::Cursor& npc = *context.npc;
    return selectDialogueChoice(*npc.dialogue, npc.interaction, npc.quest,
                                context.player ? context.player->levelUp : nullptr,
                                context.player ? context.player->inventory : nullptr, *context.questStorage,
                                hourOf(context));
}

// Pays the choice's price; false, with nothing paid, when the player cannot.
bool payChoiceCost(const DialogueChoice& choice, const DialogueContext& context)
{
    kj::Set<kj::String>& flags = context.questStorage->questFlags;
    // A choice paid for under its once-only flag is free from then on, items included.
    const bool isPaidBefore = !choice.choiceCostsOnlyOnceFlag.isEmpty() && flags.contains(choice.choiceCostsOnlyOnceFlag);
    const kj::String& consumeAll = choice.choiceRequiredConsumeAllItemsOfType;
    const bool hasCost = choice.choiceCost > 0 || !choice.choiceRequiredHaveItems.isEmpty() ||
                         !choice.choiceRequiredConsumeItems.isEmpty() || !consumeAll.isEmpty();
    if (isPaidBefore || !hasCost)
        return true;
    InventoryComponent* inventory = context.player ? context.player->inventory : nullptr;
    // Everything the player must own goes into one list, so a single test comes before anything is
    // taken. Have [A], consume [B] and consume-all C give [A, B, C]; lacking C alone refuses the
    // choice with A and B untouched.
    kj::Array<kj::String> needed = choice.choiceRequiredHaveItems;
    for (const kj::String& item : choice.choiceRequiredConsumeItems)
        needed.append(item);
    if (!consumeAll.isEmpty())
        needed.append(consumeAll);
    if (!inventory || inventory->money < choice.choiceCost ||
        (!needed.isEmpty() && !inventoryHasAllPatterns(needed, inventory)))
        return false;
    // Without this mark the player must still own the money, but it is not deducted here.
    if (choice.isChoiceCostPayableHere)
        inventory->money -= choice.choiceCost;
    // Items can only be taken with both a transaction and a factory; without them the money and
    // the flag are still handled.
    if (context.transaction && context.factory) {
        takeItemsByPatterns(*context.transaction, choice.choiceRequiredConsumeItems, inventory, *context.factory);
        if (!consumeAll.isEmpty()) {
            // One pattern per matching item: the loose ones, then the equipped ones with their slots.
            kj::Array<kj::String> every;
            for (const ItemSlot& slot : inventory->itemSlots)
                if (slot.item && matchesNamePattern(consumeAll, slot.item->templateName))
                    every.append(consumeAll);
            for (const kj::SharedPtr<PersistentEntityData>& item : inventory->items)
                if (item && matchesNamePattern(consumeAll, item->templateName))
                    every.append(consumeAll);
            takeItemsByPatterns(*context.transaction, std::move(every), inventory, *context.factory);
        }
    }
    // Reached only after a real payment: a choice without any cost has returned above and leaves
    // its flag unset.
    if (!choice.choiceCostsOnlyOnceFlag.isEmpty())
        setFlag(flags, choice.choiceCostsOnlyOnceFlag);
    return true;
}

// An index of -1 means no option is picked, which updateDialogueScreen takes as nothing to do.
void clearOptions(HUDComponent& hud)
{
    hud.questDialogCurrentInteractionOption = -1;
    hud.questDialogInteractionOptions.resize(0);
}

} // namespace

// Walks the whole tree by recursion, since npcTextsOf reads this mark on sub-choices as well as on
// top-level ones. Null entries are skipped.
void clearShownInConversation(const kj::Array<kj::SharedPtr<DialogueChoice>>& choices)
{
    for (const kj::SharedPtr<DialogueChoice>& choice : choices)
        if (choice) {
            choice->isShownInThisConversation = false;
            clearShownInConversation(choice->choices);
        }
}

// currentNpcTextIndex names the line to show next, not the one on screen. Returning false leaves
// the HUD and the index as they were, which callers use to decide whether to close.
bool showNextNpcText(const DialogueContext& context)
{
    if (!context.npc || !context.npc->dialogue || !context.npc->dialogue->currentChoice || !context.hud)
        return false;
    DialogueComponent& dialogue = *context.npc->dialogue;
    const kj::Array<kj::String>& texts = npcTextsOf(*dialogue.currentChoice);
    if (dialogue.currentNpcTextIndex < 0 || dialogue.currentNpcTextIndex >= texts.count())
        return false;
    showQuestDialogText(context.npc->entity->m_id, texts[dialogue.currentNpcTextIndex], kj::String());
    context.hud->questDialogCurrentInteractionOption = -1;
    // Must run before the index moves on: buildDialogueOptions adds one itself to see whether a
    // line follows the one being shown.
    context.hud->questDialogInteractionOptions = buildDialogueOptions(context);
    // With nothing to pick, the line stays up for a limited time of 2 and may be interrupted.
    if (context.hud->questDialogInteractionOptions.isEmpty() && context.npc->label) {
        context.npc->label->textShowDuration.set(2.0f);
        context.npc->label->isTextShowDurationInterruptible = true;
    }
    dialogue.currentNpcTextIndex += 1;
    return true;
}

// Carries the choice out but shows no line; callers follow it with showNextNpcText.
bool startDialogue(const DialogueContext& context)
{
    kj::SharedPtr<DialogueChoice> choice = selectFor(context);
    if (!choice)
        return false;
    return executeDialogueChoiceAction(choice, kj::SharedPtr<DialogueChoice>(), context);
}

bool closeOrRestart(const DialogueContext& context)
{
    if (!context.npc || !context.npc->dialogue)
        return true;
    // Holds its own reference, because startDialogue can replace the character's current choice
    // before the comparison at the end.
    const kj::SharedPtr<DialogueChoice> before = context.npc->dialogue->currentChoice;
    // A talk that is being handed to another entity, a choice not marked for restart and a choice
    // that completes a quest all end the conversation.
    if (!before || (context.player && context.player->playerControl->talkEntityId != -1) || !before->restartOnClose ||
        !before->completeQuest.isEmpty())
        return true;
    if (!startDialogue(context) || !showNextNpcText(context))
        return true;
    // Landing on the same choice again counts as an end, or leaving the opening choice would only
    // reopen it. Leaving sub-choice B and landing on opening A gives false and the talk goes on;
    // leaving A and landing on A gives true.
    return context.npc->dialogue->currentChoice.get() == before.get();
}

// Clearing the current choice also releases its queued outcome, since
// processPendingDialogueChoiceActions holds an outcome back only while its choice is current. The
// player's interaction component must exist; the action component may be missing.
void endConversation(const shared::InteractionViewType::Cursor& npc, const shared::PlayerViewType::Cursor& player)
{
    if (player.action)
        for (ActionDesc& action : player.action->actions)
            action.isUseForced = false;
    player.interaction->isTargetLocked = false;
    clearEntityLabel(npc.entity->m_id, false);
    if (npc.dialogue)
        npc.dialogue->currentChoice = kj::SharedPtr<DialogueChoice>();
}

bool startConversation(int32_t playerId, int32_t npcId, const kj::String& choiceId, const DialogueServices& services)
{
    DialogueContext context = makeDialogueContext(npcId, playerId, services, &kj::EntityDatabase::getTransaction());
    if (!context.hud || !context.player || !context.npc || !context.questStorage)
        return false;
    const shared::InteractionViewType::Cursor& npc = *context.npc;
    if (!npc.dialogue || npc.dialogue->choices.isEmpty())
        return false;
    if (npc.sleep && !npc.sleep->isPlayerAbleToSleep)
        return false;
    // A call while a conversation has the focus closes instead of opening, and reports false.
    if (context.hud->questDialogFocusedEntity != -1) {
        endConversation(npc, *context.player);
        return false;
    }
    // Comes before the selection, because visibility depends on npcTextsOf, which reads these
    // marks.
    clearShownInConversation(npc.dialogue->choices);
    // selectFor reads the id from here, so it has to be stored first. An empty id leaves the
    // selection to the first fitting visible choice.
    npc.dialogue->currentDialogueChoiceId = choiceId;
    kj::SharedPtr<DialogueChoice> choice = selectFor(context);
    if (!choice)
        return false;
    // The camera slot still pending for the previously focused character is dealt with before the
    // new choice is carried out.
    if (context.cameraSlots)
        if (const shared::InteractionViewType::Cursor* previous =
                registeredView(shared::interactionView).find(context.hud->questDialogFocusedEntityPrev))
            applyPendingCameraSlot(previous->cinematicCamera, *context.cameraSlots, true);
    // Taken first: the choice's spawns may move the view's rows.
    const kj::String npcName = npc.name ? npc.name->name : kj::String();
    executeDialogueChoiceAction(choice, kj::SharedPtr<DialogueChoice>(), context);
    const bool isShown = showNextNpcText(context);
    if (isShown)
        print_message("Dialogue: the player talks with \"%s\".\n", npcName.cStr());
    return isShown;
}

void updateDialogueScreen(kj::EntityTransaction& transaction, int32_t playerId, int32_t npcId,
                          const DialogueServices& services)
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    if (huds.isEmpty() || !services.questStorage)
        return;
    HUDComponent& hud = *huds[0].hud;
    // Nothing happens without a focused entity, while the option timer is running or before an
    // option is picked.
    if (hud.questDialogFocusedEntity == -1 || hud.questDialogOptionTimer > 0.0f ||
        hud.questDialogCurrentInteractionOption < 0)
        return;
    const shared::InteractionViewType::Cursor* npc = registeredView(shared::interactionView).find(npcId);
    if (!npc)
        return;
    if (!npc->dialogue) {
        print_message("There is a bug where the dialogue screen can be entered (or switched to) even if the focused "
                      "entity has no dialogue (%s)!\n",
                      npc->entity->m_name.cStr());
        return;
    }
    DialogueContext context = makeDialogueContext(npcId, playerId, services, &transaction);
    const int32_t index = hud.questDialogCurrentInteractionOption;
    // Kept alive by this reference, as carrying out a sub-choice can replace the character's
    // current choice while the code below still uses the old one.
    const kj::SharedPtr<DialogueChoice> current = npc->dialogue->currentChoice;
    if (!current || index >= hud.questDialogInteractionOptions.count())
        return;
    // Copied, because showNextNpcText replaces the array it comes from.
    const QuestDialogOption option = hud.questDialogInteractionOptions[index];
    kj::SharedPtr<DialogueChoice> sub;
    // Sub-choice options stand at the index of their sub-choice, hidden ones included. With 3
    // sub-choices, index 1 is the second and index 3 is the close option, which has no sub-choice.
    if (index < current->choices.count())
        sub = current->choices[index];
    // A refused payment leaves the queue, the current choice and the options unchanged.
    if (sub && !payChoiceCost(*sub, context))
        return;

    // "Continue." stays within the same choice, so its outcome keeps waiting; every other option
    // moves on and applies what is queued.
    if (option.action != QuestDialogOptionAction::NpcText) {
        // The queue is emptied before the loop, so an outcome that queues another one does not
        // change the array being walked.
        kj::Array<DialogueChoiceAction> pending = std::move(services.questStorage->pendingDialogueChoiceActions);
        services.questStorage->pendingDialogueChoiceActions = kj::Array<DialogueChoiceAction>();
        for (const DialogueChoiceAction& action : pending)
            applyDialogueOutcome(action, context);
    }
    if (option.isPlayingQuestAdvancingSound && services.audio)
        services.audio->playSoundByName("HeartBeatGreenText", 0.2f, false, nullptr, false, false, false);

    bool isClosing = false;
    switch (option.action) {
    case QuestDialogOptionAction::Choice:
        if (sub)
            executeDialogueChoiceAction(sub, current, context);
        // Closing is considered only when the new choice has no line to show.
        isClosing = !showNextNpcText(context) && closeOrRestart(context);
        break;
    case QuestDialogOptionAction::NpcText:
        showNextNpcText(context);
        break;
    case QuestDialogOptionAction::QuestAccept:
        if (current->addQuest)
            acceptDialogueQuest(current->addQuest, context, true);
        isClosing = closeOrRestart(context);
        break;
    case QuestDialogOptionAction::QuestDecline:
        // Declining a quest named "Wolves" sets the flag "Wolves Declined".
        if (current->addQuest)
            setFlag(services.questStorage->questFlags,
                    kj::String::format("%s Declined", current->addQuest->name.cStr()));
        isClosing = closeOrRestart(context);
        break;
    case QuestDialogOptionAction::Sleep:
        if (sub)
            executeDialogueChoiceAction(sub, current, context);
        // The options go away, but the label's text stays for 3 and cannot be interrupted.
        clearOptions(hud);
        if (npc->label) {
            npc->label->textShowDuration.set(3.0f);
            npc->label->isTextShowDurationInterruptible = false;
        }
        isClosing = true;
        break;
    // Closes without asking closeOrRestart, so restartOnClose has no effect here.
    case QuestDialogOptionAction::ImmediateClose:
        if (sub)
            executeDialogueChoiceAction(sub, current, context);
        clearOptions(hud);
        isClosing = true;
        break;
    case QuestDialogOptionAction::Exit:
        isClosing = closeOrRestart(context);
        break;
    default:
        print_message("Invalid code path!\n");
        break;
    }
    if (isClosing && context.player)
        endConversation(*npc, *context.player);
    // Runs after the close, so an outcome queued in this very step is applied now if its
    // conversation ended. If the talk goes on, the new current choice's outcome stays queued.
    processPendingDialogueChoiceActions(transaction, services);
}

void processPendingDialogueChoiceActions(kj::EntityTransaction& transaction, const DialogueServices& services)
{
    if (!services.questStorage)
        return;
    kj::Array<DialogueChoiceAction>& pending = services.questStorage->pendingDialogueChoiceActions;
    shared::HUDViewType& huds = registeredView(shared::hudView);
    const bool isOpen = !huds.isEmpty() && huds[0].hud->questDialogFocusedEntity != -1;
    for (int32_t i = 0; i < pending.count();) {
        const DialogueChoiceAction& action = pending[i];
        const shared::InteractionViewType::Cursor* npc = registeredView(shared::interactionView).find(action.questGiverId);
        const shared::PlayerViewType::Cursor* player = registeredView(shared::playerView).find(action.questTakerId);
        // Compared by identity: the outcome waits only while the HUD has a focused entity and this
        // exact choice is the giver's current one.
        const bool isStillOn = npc && npc->dialogue && isOpen && npc->dialogue->currentChoice.get() == action.choice.get();
        // An outcome whose giver or taker has no row stays queued and is tried again on the next
        // call.
        if (!npc || !player || isStillOn) {
            ++i;
            continue;
        }
        // Copied before its slot is overwritten, and removed before it is applied, so the outcome
        // no longer finds itself in the queue.
        const DialogueChoiceAction taken = pending[i];
        // The last entry fills the gap and the index stays put. Taking A from [A, B, C] leaves [C,
        // B], and C is looked at next, so the queue's order is not kept.
        pending[i] = pending[pending.count() - 1];
        pending.removeAt(pending.count() - 1);
        applyDialogueOutcome(taken, makeDialogueContext(taken.questGiverId, taken.questTakerId, services, &transaction));
    }
}

// Hands out pointers into the world rather than copies, so the result must not outlive it. Without
// a world map the time pointers stay null and the hour reads as 0.
DialogueServices dialogueServices(WorldBubble::Impl& world)
{
    DialogueServices services;
    services.audio = world.audio;
    services.factory = world.entityFactory;
    services.physics = world.physics;
    services.questStorage = world.questStorage;
    services.textSequences = world.textSequences;
    services.cameraSlots = &world.cameraSlots;
    services.dissolvedTemplates = &world.dissolvedTemplateNames;
    if (world.worldMap) {
        services.timeOfDay = &world.worldMap->timeOfDay;
        services.timeJumpCount = &world.worldMap->dayIndex;
    }
    return services;
}

void installDialogueRules(TickRules& rules)
{
    rules[TickRule::DialogueOutcomes] = [](TickContext& tick) {
        // A tick without a transaction leaves the queue for a later one.
        if (tick.transaction)
            processPendingDialogueChoiceActions(*tick.transaction, dialogueServices(tick.world));
    };
}
