/*
 * Gives each sensing entity its focus for the tick and carries out what follows from it: head
 * tracking, gaze, labels and automatic talk. updateInteractions first resets the focus of all
 * sensing rows, keeping the old one in focusedEntityPrev, then runs updateEntityInteraction for
 * players before characters, because characters read the focus and interaction types that the
 * player's update leaves behind. Talk is only requested here, through fields of the player's
 * control component. installInteractionRules hooks this into the tick, while refreshInteraction
 * decides a single target's interaction again outside that pass.
 */
#include "simulation/interaction/Interactions.h"

#include "data/QuestStorage.h"
#include "engine/io/Log.h"
#include "engine/math/Quaternion.h"
#include "game/EntityLabels.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/ItemRules.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/interaction/Gaze.h"
#include "simulation/interaction/InteractionCandidates.h"
#include "simulation/interaction/InteractionTypes.h"
#include "simulation/motion/CharacterMotion.h"
#include "worldgen/WorldMap.h"

namespace {

using V3 = kj::Vector3<float>;
using Row = shared::InteractionViewCursor;

HUDComponent* firstHud()
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

const shared::PlayerViewCursor* firstPlayer()
{
    const shared::PlayerViewType& players = registeredView(shared::playerView);
    return players.isEmpty() ? nullptr : &players[0];
}

// The range test keeps -1, the value for no entity, out of the lookup.
bool isPlayer(int32_t id) { return id >= 0 && registeredView(shared::playerView).find(id) != nullptr; }

bool isSensing(const Row& row) noexcept { return row.sight && row.sight->sensorShape; }

const kj::Set<kj::String>& flagsOf(const GameSystemContext& context)
{
    static const kj::Set<kj::String> none;
    return context.questStorage ? context.questStorage->questFlags : none;
}

// The target list of the entity being updated, kept per thread.
kj::Array<const Row*>& targetList()
{
    // One list serves all entities in turn, so its contents last only until the next entity is
    // updated.
    thread_local kj::Array<const Row*> targets;
    return targets;
}

// The items' display names joined as a reward list ("a, c and b"); a template without a name (or
// without a template) shows its template name.
kj::String joinNames(const kj::Array<kj::String>& names, const GameSystemContext& context)
{
    static const kj::Hash<kj::String, bool> noneDissolved;
    const kj::Hash<kj::String, bool>& dissolved = context.dissolvedTemplates ? *context.dissolvedTemplates : noneDissolved;
    return joinRewardList(names, true, context.entityFactory, dissolved);
}

// What the label of a locked or exchanging target says when it becomes the player's focus;
// empty when it says nothing.
kj::String lockedLabelText(const Row& target, const GameSystemContext& context)
{
    const InteractionComponent& interaction = *target.interaction;
    const bool isOpenable = target.item && target.item->isOpenable;
    // An openable item never gets the "Opens with" text, even if it has unlock items; it can only
    // get the exchange text, and only when it has replaceable items.
    if (isOpenable || interaction.unlockItems.isEmpty()) {
        if (interaction.replaceableItems.isEmpty())
            return kj::String();
        if (!interaction.unlockText.isEmpty())
            return interaction.unlockText;
        kj::Array<kj::String> required;
        for (const ReplaceableItem& entry : interaction.replaceableItems)
            required.append(entry.requiredItem);
        // The article is added here for a single item only: one item displayed as "coin" gives
        // "Takes a coin."
        kj::String text("Takes ");
        if (required.count() == 1)
            text += "a ";
        text += joinNames(required, context).cStr();
        text += ".";
        return text;
    }
    if (!interaction.unlockText.isEmpty())
        return interaction.unlockText;
    kj::String text("Opens with ");
    if (interaction.unlockItems.count() == 1)
        text += "a ";
    text += joinNames(interaction.unlockItems, context).cStr();
    text += ".";
    return text;
}

// What the log calls a target: its name, else the text of its label (a crate is labelled but
// not named), else nothing.
const char* logNameOf(const Row& target) noexcept
{
    if (target.name && !target.name->name.isEmpty())
        return target.name->name.cStr();
    if (target.label && !target.label->text.text.isEmpty())
        return target.label->text.text.cStr();
    return "";
}

// There is one slot for a request, so a later call in the same tick overwrites an earlier one.
void requestTalk(PlayerControlComponent& control, int32_t entityId, const kj::String& dialogueChoiceId)
{
    control.talkEntityId = entityId;
    control.talkDialogueChoiceId = dialogueChoiceId;
}

void updateAnimalParty(const GameSystemContext& context)
{
    if (!context.worldMap || !context.questStorage || !context.worldMap->worldId.identifier.contains("AnimalParty"))
        return;
    // Starts true, so a party world without any guest counts as solved and sets the flag.
    bool allRight = true;
    for (const Row& row : registeredView(shared::interactionView)) {
        const InteractionComponent& guest = *row.interaction;
        if (!row.dialogue || !guest.isAnimalPartygoer)
            continue;
        // A guest is right when chosen and having the correct phrase agree. A guest with the
        // phrase who is not chosen is wrong, and so is a chosen one without it; a single wrong
        // guest settles the result.
        const bool right =
            guest.hasAnimalPartygoerCorrectPhrase ? guest.isAnimalPartygoerChosen : !guest.isAnimalPartygoerChosen;
        if (!right) {
            allRight = false;
            break;
        }
    }
    // The flag follows the current choice in both directions: changing a right answer to a wrong
    // one takes it away again. The set is touched only when the state differs.
    kj::Set<kj::String>& flags = context.questStorage->questFlags;
    static const kj::String chosen("FourTruthsChosen");
    const bool isSet = flags.contains(chosen);
    if (allRight && !isSet)
        flags.insert(chosen);
    else if (!allRight && isSet)
        flags.remove(chosen);
}

} // namespace

// Returns the index of the first flag that is set and not yet talked about, or -1. With flags A
// and B both set and hasTalkedAutomatically {true, false}, the result is 1. The caller must mark
// that index, or the same talk is found again on the next tick.
int32_t findPendingAutomaticTalk(InteractionComponent& interaction, const kj::Set<kj::String>& flags)
{
    if (!interaction.talkAutomaticallyFlags)
        return -1;
    const kj::Array<kj::String>& talkFlags = *interaction.talkAutomaticallyFlags;
    // A list shorter than the flags (an older save) is made long enough.
    while (interaction.hasTalkedAutomatically.count() < talkFlags.count())
        interaction.hasTalkedAutomatically.append(false);
    for (int32_t i = 0; i < talkFlags.count(); ++i)
        if (!interaction.hasTalkedAutomatically[i] && flags.contains(talkFlags[i]))
            return i;
    return -1;
}

void showGreetingLabel(const Row& character, const InventoryComponent* playerInventory, const QuestStorage& quests)
{
    const DialogueComponent* dialogue = character.dialogue;
    if (!character.label || !dialogue)
        return;
    // A valid far text set suppresses the greeting, and hasGreetedPlayer stays unset, so the
    // greeting can still come later.
    if (dialogue->currentFarTextSetIndex >= 0 && dialogue->currentFarTextSetIndex < dialogue->farTextSets.count())
        return;
    // Array order is priority: the first greeting whose flag, riding and equipment conditions all
    // hold is shown, and the rest are not looked at.
    for (const DialogueNpcGreetingInfo& greeting : dialogue->npcGreetings) {
        if (!areFlagConditionsMet(greeting.requiredAllFlagsOnShow, greeting.requiredAnyFlagOnShow,
                                  greeting.forbiddenAnyFlagOnShow, greeting.forbiddenAllFlagsOnShow, quests.questFlags))
            continue;
        if (greeting.isPlayerRidingWolfRequired && !isPlayerRidingWolf())
            continue;
        if (!areEquippedItemConditionsMet(greeting.requiredAllEquippedItemsOnShow, greeting.requiredAnyEquippedItemOnShow,
                                          greeting.forbiddenAnyEquippedItemOnShow,
                                          greeting.forbiddenAllEquippedItemsOnShow, playerInventory))
            continue;
        setEntityLabel(*character.label, greeting.text, false);
        break;
    }
    // Set even when no greeting matched, so the search is not repeated on every tick.
    character.interaction->hasGreetedPlayer = true;
}

// Expects focusedEntity to have been reset and focusedEntityPrev saved by updateInteractions. An
// early return therefore leaves the entity without a focus for this tick.
void updateEntityInteraction(const Row& row, float dt, const GameSystemContext& context)
{
    InteractionComponent& own = *row.interaction;
    if (!own.isEnabled)
        return;
    if (!own.isInteractionAllowedWhenUnconscious && row.action &&
        (isActionPlaying("Revive", *row.action) || isActionPlaying("Collapse", *row.action)))
        return;
    const int32_t id = row.entity->m_id;
    HUDComponent* hud = firstHud();
    // Without a HUD this is false, which blocks all three kinds of automatic talk below.
    const bool isTalkFree = hud && hud->questDialogFocusedEntity == -1;
    const shared::PlayerViewCursor* player = firstPlayer();
    const kj::Set<kj::String>& flags = flagsOf(context);

    if (player && player->action && isTalkFree && own.talkAutomaticallyActions) {
        // This needs no focus, only a forced action of the player. If several entries match, the
        // last one's choice id stands.
        for (const TalkWithActionDesc& entry : *own.talkAutomaticallyActions)
            if (const ActionDesc* action = findActionDesc(entry.action.cStr(), *player->action);
                action && action->isUseForced)
                requestTalk(*player->playerControl, id, entry.dialogueChoiceId);
    }

    const bool engaged = row.aiControl && !row.aiControl->s.aggroList.isEmpty() &&
                         row.aiControl->s.aggroList[0].isAggroedAt;
    kj::Array<const Row*>& targets = targetList();
    // Must run before the awareness tests below, since the scan recomputes isAwareOfPlayer.
    updateInteractionTargets(row, context, targets);
    if (own.isAwareOfPlayer && !own.isAwareOfPlayerPrev && !row.player && row.name && !row.name->name.isEmpty())
        print_message("Interaction: \"%s\" notices the player.\n", row.name->name.cStr());

    const int32_t previous = own.focusedEntityPrev;
    const Row* t = nullptr;
    // After the reset, -1 lets the first candidate become the focus; a focus set since then is
    // honoured instead, and gives no target if its row is gone.
    if (own.focusedEntity == -1) {
        t = targets.isEmpty() ? nullptr : targets[0];
        if (row.player && (!t || t->entity->m_id != previous) && previous != -1)
            clearEntityLabel(previous, false);
    } else {
        t = registeredView(shared::interactionView).find(own.focusedEntity);
    }
    const int32_t targetId = t ? t->entity->m_id : -1;

    // A new target restarts the timer at its full delay; otherwise it counts down and stops at 0,
    // so 0.1 left with a dt of 0.25 gives 0. Losing the player without a successor clears both
    // timers at once, whereas losing any other target just lets the countdown run on.
    bool changed = false;
    if (t && targetId != previous) {
        changed = true;
        own.focusedEntityChangeTimer = own.focusedEntityChangeDelay;
        if (isPlayer(previous))
            own.isStareStraightAheadPending = true;
    } else if (!t && isPlayer(previous)) {
        own.focusedEntityChangeTimer = 0.0f;
        own.focusChangeTimer = 0.0f;
        own.isStareStraightAheadPending = true;
    } else {
        own.focusedEntityChangeTimer = std::max(0.0f, own.focusedEntityChangeTimer - dt);
    }

    if (row.player) {
        if (HeadTrackingComponent* head = row.headTracking) {
            // With no target the head aims 50 units along the look direction. The return skips
            // nothing that is needed, as the remaining steps require a target and the label is
            // already cleared here.
            if (!t) {
                const V3 look = row.characterMotion ? row.characterMotion->lookDirection
                                                    : row.transform->orientation.rotateUnitX();
                head->targetPoint = row.transform->position + look * 50.0f;
                clearEntityLabel(id, false);
                return;
            }
            const InteractionComponent& target = *t->interaction;
            // Theft turns the gaze to the bone named by the target at full blend; any other focus
            // uses the head's own target bone and is limited by maxInterest.
            if (target.type == InteractionType::Steal && !target.stealBoneName.isEmpty()) {
                head->targetPoint = getGazePoint(target.stealBoneName, *t->transform, t->instance, *row.transform,
                                                 row.instance, 2.0f);
                head->wantedSystemBlend = 1.0f;
            } else {
                head->targetPoint = getGazePoint(head->targetBone, *t->transform, t->instance, *row.transform,
                                                 row.instance, 2.0f);
                head->wantedSystemBlend = own.maxInterest;
            }
            if (t->sleep) {
                if (t->sleep->isPlayerAbleToSleep)
                    clearEntityLabel(targetId, false);
                else if (t->label)
                    setEntityLabel(*t->label, kj::String("Sleep won't come with enemies nearby."), false);
            }
        }
    } else {
        // True for a character that has not noticed a player who is sneaking or is about to steal
        // from it. The second case reads the player's focus and the type given to this character,
        // both settled earlier in the tick.
        const bool unnoticing =
            !own.isAwareOfPlayer && player &&
            ((player->characterMotion && player->characterMotion->isSneakingRequested) ||
             (player->interaction->focusedEntity == id && own.type == InteractionType::Steal));
        bool newly = false;
        if (t && t->player && !unnoticing && own.type != InteractionType::FocusOnly) {
            newly = targetId != previous;
            // The greeting needs mutual focus: the character's target is a player and the first
            // player is focused on this character. It also counts as a new target, even if the
            // character was already looking.
            if (!own.hasGreetedPlayer && player && player->interaction->focusedEntity == id) {
                newly = true;
                own.focusOtherTargetCount = 0;
                static const QuestStorage empty;
                showGreetingLabel(row, player->inventory, context.questStorage ? *context.questStorage : empty);
                if (own.isFarInteractable)
                    own.isAwareOfPlayer = true;
            }
        }
        if (row.headTracking)
            updateGaze(GazeStep{row, dt, t, targets, changed, newly, unnoticing, engaged, hud});
    }

    // FocusOnly entities do not record their target, so their focus stays as the reset left it and
    // the player cannot be said to be met by them through focusedEntity.
    if (t && own.type != InteractionType::FocusOnly) {
        own.focusedEntity = targetId;
        if (row.player) {
            if (changed)
                print_message("Interaction: the player's focus is on \"%s\".\n", logNameOf(*t));
            const InteractionComponent& target = *t->interaction;
            // Keeps a character from walking off while the player can interact with it. Aggroed
            // characters and those with a mine assigned are exempt and go on moving.
            if (t->aiControl && target.type != InteractionType::FocusOnly &&
                (!t->characterMotion || !t->characterMotion->aggroed) && (!t->mineSeeker || t->mineSeeker->mineId == -1)) {
                t->aiControl->s.preventWander = true;
                t->aiControl->s.secondsToWalk = 0.0f;
            }
            // Written only when the focus changes, so a label set later during the same focus is
            // not overwritten on each tick.
            if (t->label && changed) {
                const kj::String text = lockedLabelText(*t, context);
                if (!text.isEmpty())
                    setEntityLabel(*t->label, text, false);
            }
            if (row.inventory && t->inventory)
                row.inventory->accessedEntity = targetId;
        }
        if (isTalkFree) {
            // The forced talk happens once and goes first; talks triggered by flags wait for a
            // later tick. Those are then taken one per tick, each marked as done when requested.
            if (own.forceTalkAutomaticallyToPlayer && !own.hasForceTalkedAutomaticallyToPlayer && player) {
                requestTalk(*player->playerControl, id, kj::String());
                own.hasForceTalkedAutomaticallyToPlayer = true;
            } else if (t->playerControl && own.talkAutomaticallyFlags && !own.talkAutomaticallyFlags->isEmpty()) {
                const int32_t pending = findPendingAutomaticTalk(own, flags);
                if (pending >= 0) {
                    requestTalk(*t->playerControl, id, kj::String());
                    own.hasTalkedAutomatically[pending] = true;
                }
            }
        }
    }
    if (!t || own.type == InteractionType::FocusOnly)
        clearEntityLabel(id, false);
}

void updateInteractions(float dt, const GameSystemContext& context)
{
    updateAnimalParty(context);
    shared::InteractionViewType& view = registeredView(shared::interactionView);
    // All rows are reset before any is updated, because updates read one another's focus;
    // resetting inside the later loops would let them see values from the previous tick.
    for (const Row& row : view) {
        if (!isSensing(row))
            continue;
        row.interaction->focusedEntityPrev = row.interaction->focusedEntity;
        row.interaction->focusedEntity = -1;
        if (row.inventory)
            row.inventory->accessedEntity = -1;
        if (row.headTracking)
            row.headTracking->wantedSystemBlend = 0.0f;
    }
    // Players without a control component go first, so whatever the controlled player then writes
    // to a shared target stands.
    for (const Row& row : view)
        if (isSensing(row) && row.player && !row.playerControl)
            updateEntityInteraction(row, dt, context);
    for (const Row& row : view)
        if (isSensing(row) && row.playerControl)
            updateEntityInteraction(row, dt, context);
    // Characters come last: whether they greet or stay unnoticing depends on the focus the player
    // has just received.
    for (const Row& row : view)
        if (isSensing(row) && !row.player)
            updateEntityInteraction(row, dt, context);
}

// Decides again as a near interaction for the first player, but with the given inventory, and
// writes the result straight to the target. Nothing happens without a player.
void refreshInteraction(const Row& focused, InventoryComponent& inventory, const GameSystemContext& context)
{
    const shared::PlayerViewCursor* player = firstPlayer();
    if (!player)
        return;
    InteractionSeeker seeker;
    seeker.inventory = &inventory;
    seeker.stamina = player->stamina;
    seeker.attachment = player->attachment;
    seeker.player = player->player;
    // Needs this starting value, because an aggroed target returns without setting it.
    bool enabled = true;
    const InteractionType type = getInteractionTypeOfCursor(focused, false, seeker, context, enabled);
    focused.interaction->type = type;
    focused.interaction->isInteractionActionable = enabled;
}

GameSystemContext makeInteractionContext(const WorldBubble::Impl& world)
{
    GameSystemContext context;
    context.entityFactory = world.entityFactory;
    context.physics = world.physics;
    context.audio = world.audio;
    context.questStorage = world.questStorage;
    context.worldMap = world.worldMap;
    context.worldParams = world.worldParams;
    // Points into the world, so the context must not outlive it.
    context.dissolvedTemplates = &world.dissolvedTemplateNames;
    context.timeOfDay = world.worldMap ? world.worldMap->timeOfDay : 0.0f;
    context.waterLevel = world.waterLevel;
    return context;
}

// Adds the random source and camera, which the world alone does not supply.
GameSystemContext makeInteractionContext(const TickContext& tick)
{
    GameSystemContext context = makeInteractionContext(tick.world);
    context.random = tick.random;
    context.camera = tick.camera;
    return context;
}

void installInteractionRules(TickRules& rules)
{
    // The world events of the slot, when a rule holds it already, run first.
    TickRules::Rule before = rules[TickRule::WorldEvents];
    // The earlier rule is captured by value because this assignment replaces it in the slot. The
    // context is rebuilt on each run, so time of day and camera are current. Installing twice
    // would chain the update and run it twice per tick.
    rules[TickRule::WorldEvents] = [before](TickContext& tick) {
        if (before)
            before(tick);
        updateInteractions(tick.dt, makeInteractionContext(tick));
    };
}
