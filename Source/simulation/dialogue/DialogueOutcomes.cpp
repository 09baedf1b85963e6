// What a dialogue choice does when it is taken, and its outcome once the conversation has moved on.
#include "data/Factions.h"
#include "data/QuestStorage.h"
#include "data/TextSequence.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Exception.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/animation/Actions.h"
#include "simulation/camera/CinematicCameras.h"
#include "simulation/combat/HealthChanges.h"
#include "simulation/dialogue/Dialogue.h"
#include "simulation/items/EquipmentOps.h"
#include "simulation/items/PickUpThrow.h"
#include "simulation/places/TextSequences.h"

#include <algorithm>
#include <cmath>

namespace {

// The choice's own generator: the narrator's lines.
kj::Random& choiceRandom()
{
    // One generator lives for the whole run, so successive picks continue a single random sequence
    // instead of restarting it at each call.
    static kj::Random random;
    return random;
}

// Callers can search the result without a null check. The empty fallback is static because a
// reference to it is returned.
const kj::Hash<kj::String, bool>& dissolvedOf(const DialogueContext& context)
{
    static const kj::Hash<kj::String, bool> none;
    return context.dissolvedTemplates ? *context.dissolvedTemplates : none;
}

void playSound(const DialogueContext& context, const kj::String& name, float volume)
{
    if (context.audio && !name.isEmpty())
        context.audio->playSoundByName(name.cStr(), volume, false, nullptr, false, false, false);
}

// Runs when a choice is selected, before applyDialogueOutcome marks it as shown, so the first-time
// camera id can still win here. That id is used only if it is set; otherwise the regular one
// applies.
void selectDialogueCamera(const DialogueChoice& choice, const DialogueContext& context)
{
    CinematicCameraComponent* cinematic = context.npc->cinematicCamera;
    if (!cinematic || !context.cameraSlots)
        return;
    PlayerControlComponent* control = context.player ? context.player->playerControl : nullptr;
    const kj::String& id = !choice.isShownBefore && !choice.useDialogueCameraIdFirstTime.isEmpty()
                               ? choice.useDialogueCameraIdFirstTime
                               : choice.useDialogueCameraId;
    // With no id at all, the pick is left to the first free slot.
    if (id.isEmpty()) {
        selectFirstFreeCameraSlot(cinematic, control, *context.cameraSlots);
        return;
    }
    // A matching camera that cannot be selected does not end the search, so several cameras may
    // share one id and the first that accepts is used.
    for (int32_t i = 0; i < cinematic->cameras.count(); ++i)
        if (cinematic->cameras[i].dialogueCameraId == id &&
            selectCameraSlot(i, cinematic, control, *context.cameraSlots, choice.isDialogueCameraCut))
            return;
}

// The player lies down (or stays at the campfire) until the hour; false when the sleep could not
// begin.
bool putPlayerToSleep(float sleepUntil, const DialogueContext& context)
{
    if (!context.player || !context.player->action || !context.npc->sleep)
        return false;
    ActionComponent& actions = *context.player->action;
    // A player already awake at the campfire keeps that action. Otherwise the Sleep action has to
    // start, and if it fails the sleep fields below stay untouched.
    if (!isActionPlaying("AwakeAtCampfire", actions) &&
        !startActionByName("Sleep", actions, context.player->inventory))
        return false;
    context.player->playerControl->isSleepFinishable = false;
    context.player->playerControl->isSleepFinishRequested = false;
    context.npc->sleep->sleepUntil = sleepUntil;
    context.npc->sleep->fadeStartTimer = 0.7f;
    return true;
}

// A template that is listed with the value false counts as not dissolved, just like one that is
// not listed.
bool isDissolved(const kj::String& templateName, const DialogueContext& context)
{
    const bool* dissolved = dissolvedOf(context).find(templateName);
    return dissolved && *dissolved;
}

// The ending the relics on their areas call for: flags, or a dream to sleep into.
void decideEnding(const DialogueChoice& choice, const DialogueContext& context)
{
    int32_t levitating = 0;
    int32_t dissolvedCount = 0;
    bool isAlignmentlessDissolved = false;
    bool isAlignedDissolved = false;
    // Last stands for "no alignment", both here and on the items.
    EndingAlignment alignment = EndingAlignment::Last;
    kj::String direction;
    kj::Array<kj::String> areas;
    for (const shared::ItemViewType::Cursor& row : registeredView(shared::itemView)) {
        const ItemComponent& item = *row.item;
        if (item.levitatingOnArea.isEmpty())
            continue;
        // Counted before the duplicate check, so two items on one area give 2 here although only
        // the first of them is examined further. Such a pair lacks either an alignment or a
        // direction and ends in the failure dream.
        ++levitating;
        bool isSeen = false;
        for (const kj::String& area : areas)
            isSeen = isSeen || area == item.levitatingOnArea;
        if (isSeen)
            continue;
        areas.append(item.levitatingOnArea);
        if (isDissolved(row.entity->m_name, context)) {
            ++dissolvedCount;
            if (item.endingAlignment == EndingAlignment::Last)
                isAlignmentlessDissolved = true;
            else
                isAlignedDissolved = true;
        } else if (alignment == EndingAlignment::Last && item.endingAlignment != EndingAlignment::Last) {
            // The first undissolved relic with an alignment decides whose ending it is.
            alignment = item.endingAlignment;
        } else {
            // Every other undissolved relic lands here and overwrites the direction, including a
            // second aligned one, whose alignment is then ignored. An empty direction fails the
            // test for a named ending below.
            direction = item.endingDirection;
        }
    }
    kj::Set<kj::String>& flags = context.questStorage->questFlags;
    // Needs exactly two dissolved relics, one with an alignment and one without. This is tested
    // first, so it takes precedence over the other endings and over both dreams.
    if (dissolvedCount == 2 && isAlignmentlessDissolved && isAlignedDissolved) {
        setFlag(flags, kj::String("CoboldEndingBegins"));
        setFlag(flags, kj::String("CoboldEnding"));
        return;
    }
    const char* dream = "CauldronRitualFailureDream";
    // Alignment Ingrid with a direction "X" sets "IngridEndingBegins" and "IngridXEnding". The
    // direction becomes part of the flag name, so its spelling has to match whatever reads the
    // flag.
    if (levitating == 2 && alignment != EndingAlignment::Last && !direction.isEmpty()) {
        const char* ending = alignment == EndingAlignment::Grimaldi ? "Gus"
                             : alignment == EndingAlignment::Ingrid ? "Ingrid"
                             : alignment == EndingAlignment::Elves  ? "Woldomyr"
                                                                    : nullptr;
        if (ending) {
            setFlag(flags, kj::String::format("%sEndingBegins", ending));
            setFlag(flags, kj::String::format("%s%sEnding", ending, direction.cStr()));
            return;
        }
        // Reached when two relics gave an alignment and a direction, but the alignment is none of
        // the three named above.
        dream = "CauldronRitualSirCoboldDream";
    }
    // A negative sleepUntil means the choice brings no sleep. The dream is stored only once the
    // sleep has begun; putPlayerToSleep itself never writes it, so a later call leaves it in
    // place.
    if (choice.sleepUntil >= 0.0f && putPlayerToSleep(choice.sleepUntil, context))
        context.npc->sleep->forceSpecificDream = dream;
}

// Hands the talk over to the character of id; true when one was found.
bool handTalkTo(int32_t entityId, const kj::String& choiceId, const DialogueContext& context)
{
    if (!context.player)
        return false;
    // Only a request is left on the player here: the entity and the choice to continue with. The
    // callers make sure that a suitable character exists.
    context.player->playerControl->talkEntityId = entityId;
    context.player->playerControl->talkDialogueChoiceId = choiceId;
    if (context.player->interactionCamera)
        context.player->interactionCamera->isNextTransitionCut = true;
    return true;
}

// Takes the first character in the view whose choices contain the wanted id, so an id used by two
// characters leads to whichever comes first. False means that nobody has it or there is no player.
bool jumpToOtherNpc(const DialogueChoice& choice, const DialogueContext& context)
{
    for (const shared::DialogueViewType::Cursor& row : registeredView(shared::dialogueView))
        if (findDialogueChoiceById(row.dialogue->choices, choice.jumpToOtherNpcDialogueChoiceId))
            return handTalkTo(row.entity->m_id, choice.jumpToOtherNpcDialogueChoiceId, context);
    return false;
}

// Passes the talk to the closest relic guard who is aware of the player. Without such a guard it
// returns false and changes nothing.
bool stealRelic(const DialogueContext& context)
{
    if (!context.player)
        return false;
    const kj::Vector3<float> at = context.player->transform->position;
    const shared::InteractionViewType::Cursor* nearest = nullptr;
    float best = 0.0f;
    for (const shared::InteractionViewType::Cursor& row : registeredView(shared::interactionView)) {
        if (!row.interaction->isRelicGuard || !row.interaction->isAwareOfPlayer)
            continue;
        const kj::Vector3<float> d = row.transform->position - at;
        const float distance = std::sqrt(dot(d, d));
        // The null test lets the first guard in; compared with the starting 0.0 alone, no distance
        // would ever be smaller.
        if (!nearest || distance < best) {
            nearest = &row;
            best = distance;
        }
    }
    return nearest && handTalkTo(nearest->entity->m_id, nearest->interaction->relicGuardDialogueChoiceId, context);
}

void showNarratorText(const DialogueChoice& choice, const DialogueContext& context)
{
    // The list must not be empty, since the count is the divisor. The caller checks this.
    const uint32_t pick = choiceRandom().nextU32() % uint32_t(choice.narratorTextChoices.count());
    const kj::String& text = choice.narratorTextChoices[int32_t(pick)];
    // The last argument grows with the text: 200 characters give 3.0.
    if (context.display)
        context.display->showMessage(text, 2, 0.015f * float(text.length()));
}

void damagePlayer(const DialogueChoice& choice, const DialogueContext& context)
{
    HealthComponent* health = context.player->health;
    if (choice.playerDamagePercentage <= 0.0f || !health)
        return;
    const float h = health->health;
    const float taken = health->healthDamageTaken;
    // The share is taken from full health, not from what is left: with health 100 and 50 already
    // taken, 0.6 means 60 damage, not 30.
    float damage = h * choice.playerDamagePercentage;
    // Non-lethal damage leaves at least 5% of full health. In the example above 100 - 50 - 60 is
    // below 5, so the damage becomes 100 - 50 - 5 = 45. If 97 were already taken, the result would
    // be negative and is raised to 0.
    if (!choice.isPlayerDamageAllowedToBeLethal && h - taken - damage < h * 0.05f)
        damage = std::max(h - taken - h * 0.05f, 0.0f);
    const kj::Vector3<float> from = context.npc->transform->position;
    const int32_t dealer = context.npc->entity->m_id;
    // Health stays as it is for an invulnerable player or zero damage, but the hit is still
    // counted and marked below.
    if (damage > 0.0f && !health->invulnerable) {
        health->healthDamageTaken = std::min(taken + damage, h);
        health->recordHealthChange(-damage, from, choice.isPlayerDamageAllowedToBeLethal, dealer, false);
    }
    countHit(*health, dealer);
    health->isDamaged = true;
    health->lastDamagePosition = from;
}

// The player's health change aimed at the character; a change used before is made ready again.
void damageNpc(const DialogueChoice& choice, const DialogueContext& context)
{
    if (choice.npcDamage <= 0.0f || !context.transaction)
        return;
    HealthChangeComponent* change = context.player->healthChange;
    // Owns the component only if it was created here. An empty pointer later tells that the player
    // already had one.
    kj::AutoPtr<kj::ComponentBase> added;
    if (!change) {
        change = new HealthChangeComponent();
        added = kj::AutoPtr<kj::ComponentBase>(change);
    }
    change->targetId = context.npc->entity->m_id;
    // Damage is a negative change: npcDamage 30 becomes -30.
    change->amount = -choice.npcDamage;
    change->disableOnImpact = true;
    change->isFriendlyFireForced = true;
    change->isActive = true;
    // Clears what an earlier use recorded, so that the reused component starts with empty lists
    // like a new one.
    change->affectedEntities.clear();
    change->soundedMaterials.clear();
    if (!added)
        return;
    // A failed attachment is logged and swallowed, so the remaining steps of the outcome still
    // run.
    try {
        context.transaction->addComponent(context.player->entity, std::move(added));
    } catch (const kj::Exception& e) {
        print_message("WARNING: %s\n", e.what());
    }
}

// Only the first slot with the given name is handled, and an unknown name does nothing.
void ejectSlotItem(const DialogueChoice& choice, const DialogueContext& context)
{
    InventoryComponent* inventory = context.player->inventory;
    if (choice.ejectItemFromSlot.isEmpty() || !inventory || !context.transaction || !context.factory ||
        !context.physics)
        return;
    for (int32_t i = 0; i < inventory->itemSlots.count(); ++i) {
        if (inventory->itemSlots[i].name != choice.ejectItemFromSlot)
            continue;
        // Unequips the item while the slot still refers to it, before releaseSlotItem takes over
        // the slot.
        if (inventory->itemSlots[i].item)
            removeItemFromEquipment(inventory->itemSlots[i].item, *inventory);
        releaseSlotItem(*context.transaction, i, context.player->entity->m_id, context.player->transform,
                        context.player->faction, context.player->pickUpThrow, *inventory, *context.factory,
                        *context.physics, kj::Maybe<float>(5.0f));
        return;
    }
}

// A negative setTimeOfDay means no change. A duration of zero or less jumps at once and counts the
// jump; otherwise the player's control component receives a timer and a speed.
void changeTimeOfDay(const DialogueChoice& choice, const DialogueContext& context)
{
    if (choice.setTimeOfDay < 0.0f || !context.timeOfDay)
        return;
    if (choice.timeOfDayChangeDuration <= 0.0f) {
        *context.timeOfDay = choice.setTimeOfDay;
        if (context.timeJumpCount)
            *context.timeJumpCount += 1;
        return;
    }
    float hours = choice.setTimeOfDay - *context.timeOfDay;
    if (hours < 0.0f)
        hours += 24.0f;
    // Any sweep shorter than 12 hours gets a full extra day. From 22 to 6 the difference is -16,
    // then 8, then 32 hours, and over a duration of 4 the speed is 8. From 6 to 20 it stays at 14.
    if (hours < 12.0f)
        hours += 24.0f;
    context.player->playerControl->timeOfDayChangeTimer = choice.timeOfDayChangeDuration;
    context.player->playerControl->timeOfDayChangeSpeed = hours / choice.timeOfDayChangeDuration;
}

// Without a target world the flags change at once. With one they travel inside the request, so
// they belong to the world change and not to this moment.
void changeWorld(const DialogueChoice& choice, const DialogueContext& context)
{
    kj::Set<kj::String>& flags = context.questStorage->questFlags;
    if (choice.teleportToWorld.isEmpty()) {
        setFlags(flags, choice.addFlags);
        removeFlags(flags, choice.removeFlags);
        // A choice without an entrance leaves a teleport already asked for.
        if (!choice.teleportToEntrance.isEmpty())
            context.player->playerControl->teleportToEntrance = choice.teleportToEntrance;
        return;
    }
    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    // With no transition to carry the request the player stays, but the flags are still applied so
    // that quest progress is kept.
    if (transitions.isEmpty()) {
        setFlags(flags, choice.addFlags);
        removeFlags(flags, choice.removeFlags);
        print_message("TransitionView does not exist\n");
        return;
    }
    ScreenTransitionComponent& transition = *transitions[0].screenTransition;
    // A world change already requested is kept as it is; nothing from this choice is merged into
    // it.
    if (transition.worldChangeRequest)
        return;
    WorldChangeRequest& request = transition.worldChangeRequest.set();
    request.world = WorldId(choice.teleportToWorld);
    request.entrance = choice.teleportToEntrance;
    request.flagsToSet = choice.addFlags;
    request.flagsToRemove = choice.removeFlags;
}

} // namespace

// Called either at selection or, for isOpenOnClose, from applyDialogueOutcome. A portal opens in
// both cases, while the lasting changes below need isLeftOpen.
void openChoiceTarget(const DialogueChoice& choice, const DialogueContext& context)
{
    if (!context.npc)
        return;
    if (context.npc->exitPortal)
        context.npc->exitPortal->isOpen = true;
    if (!choice.isLeftOpen)
        return;
    if (context.npc->item)
        context.npc->item->isOpenable = true;
    // "Locked Chest" becomes "Chest"; a name without that text stays the same.
    if (context.npc->name)
        context.npc->name->name.replaceFirst("Locked ", "");
    // Without its dialogue component the opened object can no longer be talked to.
    if (context.npc->dialogue && context.transaction)
        context.transaction->removeComponent(context.npc->entity, DialogueComponent::s_typeId);
}

// Does what must happen at the moment of selection, then records the choice as pending for
// applyDialogueOutcome. A successful handover to another character returns before that, so nothing
// is queued for this choice. The result is true on every path.
bool executeDialogueChoiceAction(const kj::SharedPtr<DialogueChoice>& selected,
                                 const kj::SharedPtr<DialogueChoice>& parent, const DialogueContext& context)
{
    if (!selected || !context.npc || !context.questStorage)
        return true;
    const DialogueChoice& choice = *selected;
    kj::Set<kj::String>& flags = context.questStorage->questFlags;
    selectDialogueCamera(choice, context);
    if (choice.isTriggeringEnding)
        decideEnding(choice, context);
    if (!choice.sound.isEmpty())
        playSound(context, choice.sound, choice.soundVolume);
    if (!choice.teleportOnMapType.isEmpty() && context.player)
        context.player->playerControl->teleportOnMapType = choice.teleportOnMapType;
    if (!choice.noRepeatFlag.isEmpty())
        setFlag(flags, choice.noRepeatFlag);
    // Adding comes before removing, so a flag named in both lists ends up removed.
    setFlags(flags, choice.addFlagsOnSelect);
    removeFlags(flags, choice.removeFlagsOnSelect);

    // The branches exclude each other, with sleep first, then the jump, then the theft. A jump or
    // theft that fails does not fall back to narrator text or opening; it goes straight on to the
    // bookkeeping below.
    if (choice.sleepUntil >= 0.0f) {
        putPlayerToSleep(choice.sleepUntil, context);
    } else if (!choice.jumpToOtherNpcDialogueChoiceId.isEmpty() && jumpToOtherNpc(choice, context)) {
        return true;
    } else if (choice.jumpToOtherNpcDialogueChoiceId.isEmpty() && choice.isStealingRelic && stealRelic(context)) {
        return true;
    } else if (choice.jumpToOtherNpcDialogueChoiceId.isEmpty() && !choice.isStealingRelic &&
               (choice.isOpenOnClose || !choice.open)) {
        if (!choice.narratorTextChoices.isEmpty()) {
            showNarratorText(choice, context);
        } else if (!choice.completeQuest.isEmpty()) {
            // A choice that both gives and completes a quest accepts it already here, without
            // fanfare, ahead of the completion in applyDialogueOutcome.
            if (choice.addQuest)
                acceptDialogueQuest(choice.addQuest, context, false);
            // Completing "Wolves" sets the flag "Wolves Choice Disabled" right at selection,
            // before the quest itself is completed.
            setFlag(flags, kj::String::format("%s Choice Disabled", choice.completeQuest.cStr()));
        }
    } else if (choice.jumpToOtherNpcDialogueChoiceId.isEmpty() && !choice.isStealingRelic) {
        // What remains is a choice that opens something immediately; isOpenOnClose is false here.
        openChoiceTarget(choice, context);
    }

    if (DialogueComponent* dialogue = context.npc->dialogue) {
        dialogue->parentChoice = parent;
        dialogue->currentChoice = selected;
        // The new choice's text starts from its first line, whatever index the previous one had
        // reached.
        dialogue->currentNpcTextIndex = 0;
    }
    DialogueChoiceAction& pending = context.questStorage->pendingDialogueChoiceActions.emplace();
    pending.choice = selected;
    // -1 marks a missing player. Ids are stored instead of pointers, along with a shared reference
    // that keeps the choice alive.
    pending.questTakerId = context.player ? context.player->entity->m_id : -1;
    pending.questGiverId = context.npc->entity->m_id;
    return true;
}

// The second half of a choice, working from the pending action. It needs both player and
// character, and the helpers below rely on this check when they use them directly.
void applyDialogueOutcome(const DialogueChoiceAction& action, const DialogueContext& context)
{
    if (!context.player || !context.npc || !action.choice || !context.questStorage)
        return;
    DialogueChoice& choice = *action.choice;
    // Written to the shared choice itself, so the next selection uses the regular camera id.
    choice.isShownBefore = true;
    choice.isShownInThisConversation = true;

    if (choice.addQuest && !choice.addQuest->hasSeparateAcceptStep)
        acceptDialogueQuest(choice.addQuest, context, true);

    // The multiplier applies to experience, money and items alike: 3 with items A and B lists A,
    // B, A, B, A, B, and 0 grants nothing.
    const int32_t multiplier = choice.rewardMultiplier;
    kj::Array<kj::String> items;
    for (int32_t i = 0; i < multiplier; ++i)
        for (const kj::String& item : choice.rewardItems)
            items.append(item);
    grantDialogueRewards(multiplier * choice.rewardExperience, multiplier * choice.rewardMoney, items, context);
    if (context.display && context.factory) {
        const kj::String text = formatRewardText(multiplier * choice.rewardExperience,
                                                 multiplier * choice.rewardMoney, items, *context.factory,
                                                 dissolvedOf(context));
        if (!text.isEmpty())
            context.display->showMessage(kj::String::format("Received %s.", text.cStr()), 4, 1.0f);
    }

    damagePlayer(choice, context);
    damageNpc(choice, context);
    if (!choice.addNpcHostileFaction.isEmpty() && context.npc->faction) {
        kj::Array<kj::String> one;
        one.append(choice.addNpcHostileFaction);
        // The new faction is added to the existing bits, so earlier hostilities remain. The array
        // exists only because makeFactionBitSet takes a list.
        context.npc->faction->hostileFactionBits = context.npc->faction->hostileFactionBits | makeFactionBitSet(one);
        if (context.player->characterMotion)
            context.player->characterMotion->noiseTimer = 1.0f;
    }
    if (!choice.completeQuest.isEmpty())
        completeDialogueQuest(choice.completeQuest, context);
    // Counterpart of the immediate opening at selection: the two conditions differ in
    // isOpenOnClose, so a choice opens its target at one of the two moments.
    if (choice.open && choice.isOpenOnClose)
        openChoiceTarget(choice, context);
    // Zero is a real target that sobers the player up; only a negative value means no change.
    if (choice.setPlayerDrunkenness >= 0.0f && context.player->characterMotion)
        context.player->characterMotion->drunkennessTarget = choice.setPlayerDrunkenness;
    if (choice.setNpcDrunkenness >= 0.0f && context.npc->characterMotion)
        context.npc->characterMotion->drunkennessTarget = choice.setNpcDrunkenness;
    if (!choice.useFarTextSetId.isEmpty() && context.npc->dialogue) {
        DialogueComponent& dialogue = *context.npc->dialogue;
        for (int32_t i = 0; i < dialogue.farTextSets.count(); ++i)
            if (dialogue.farTextSets[i].farTextSetId == choice.useFarTextSetId) {
                dialogue.currentFarTextSetIndex = i;
                // Timer and index are both reset so that the new set begins with its first text.
                dialogue.farTextChangeTimer = 0.0f;
                dialogue.farTextSets[i].nextFarTextIndex = 0;
                break;
            }
    }
    ejectSlotItem(choice, context);
    if (choice.isTransforming && context.npc->characterTransformation &&
        !context.npc->characterTransformation->transformations.isEmpty()) {
        context.npc->characterTransformation->transformations[0].isRequested.set(true);
        if (context.player->interactionCamera)
            context.player->interactionCamera->isNextMoveOutCut = true;
    }
    if (context.factory && context.transaction)
        for (const SpawnEntityInfo& spawn : choice.spawns) {
            // Placement changes the spawn info, so a copy is used. Otherwise a second use of the
            // choice would start from coordinates that were already moved.
            SpawnEntityInfo copy(spawn);
            const TransformComponent& at = *context.npc->transform;
            copy.placeRelativeTo(at.position, at.orientation, at.scale);
            copy.isSpawnedImmediately = true;
            context.factory->spawn(*context.transaction, copy);
        }

    // A started sequence takes over the time change and its own flags, to be applied when it ends.
    // If none starts, the time changes right away.
    if (context.hud && context.textSequences &&
        startTextSequence(choice.textSequence, *context.textSequences, *context.hud)) {
        ActionComponent* actions = context.player->action;
        // Revival is requested only if the collapse action really started.
        if (choice.isTextSequencePlayerCollapseEnabled && actions &&
            startActionByName("Collapse", *actions, context.player->inventory)) {
            context.hud->waitBeforeFadeOutRequestDuration = 2.0f;
            context.player->playerControl->isRevivalRequested = true;
            playSound(context, kj::String("water_drown_death"), 0.7f);
        }
        context.hud->setFlagsAtTextSequenceEnd = choice.setFlagsAtTextSequenceEnd;
        context.hud->setTimeOfDayAtTextSequenceEnd = choice.setTimeOfDay;
    } else {
        changeTimeOfDay(choice, context);
    }
    // Runs with or without a text sequence, after the other effects have been applied to the
    // current world.
    changeWorld(choice, context);
}
