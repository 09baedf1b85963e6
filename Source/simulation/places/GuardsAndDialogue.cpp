/*
 * Decides on each tick whether a player may act and carries a conversation from its trigger to its
 * options. A guarded area only leaves a target and a choice in the player's control component; the
 * later player control step spends them, opens the talk through the game rules and, if a dialogue
 * is open, turns queued input into option moves and a confirmation. A confirmed option can leave a
 * new pending talk, which is opened at once. The same step ends an arrest by placing its sentence
 * on the screen transition. Entity id -1 stands for none throughout.
 */
#include "simulation/places/GuardsAndDialogue.h"

#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Geometry.h"
#include "game/GameConfig.h"
#include "game/GameShell.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "game/factory/EntityFactory.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/camera/InteractionCamera.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// The gamepad's two ways up and down a list.
constexpr kj::GamePadButton kOptionUp[] = {kj::GamePadButton::StickUp, kj::GamePadButton::DirPadUp};
constexpr kj::GamePadButton kOptionDown[] = {kj::GamePadButton::StickDown, kj::GamePadButton::DirPadDown};
// Either action confirms; both are looked up through the input bindings, unlike the fixed buttons
// above.
constexpr InputConfigAction kConfirm[] = {InputConfigAction::UseRightHand, InputConfigAction::Action};

HUDComponent* firstHud() noexcept
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

// Without a HUD no dialogue counts as open, so a missing HUD does not lock the player's control.
bool isDialogueOpen() noexcept
{
    const HUDComponent* hud = firstHud();
    return hud && hud->questDialogFocusedEntity != -1;
}

float distanceBetween(const kj::Vector3<float>& a, const kj::Vector3<float>& b) noexcept
{
    const kj::Vector3<float> d = a - b;
    return std::sqrt(dot(d, d));
}

// Where the guards look for the player: its mount's place while it rides one.
kj::Vector3<float> guardedPosition(const shared::PlayerViewType::Cursor& player)
{
    // A parent that is not among the transform rows is passed over, and the player's own position
    // is used.
    if (player.attachment && player.attachment->parentEntityId != -1)
        if (const shared::TransformViewType::Cursor* parent =
                registeredView(shared::transformView).find(player.attachment->parentEntityId))
            return parent->transform->position;
    return player.transform->position;
}

// The area is an upright prism: the outline is tested in x and y only, the height against minZ and
// maxZ, both inclusive.
bool isInArea(const WorldMapArea& area, const kj::Vector3<float>& p)
{
    return area.minZ <= p.z && p.z <= area.maxZ &&
           kj::pointInPolygon(kj::Vector2<float>(p.x, p.y), area.points.begin(), uint32_t(area.points.count()));
}

// One matching item is enough. A guard with no list, or an empty one, stops everybody.
bool letsPass(const InteractionComponent& guard, const InventoryComponent* inventory)
{
    if (!guard.guardedAreaRequiredAnyEquippedItem)
        return false;
    for (const kj::String& pattern : *guard.guardedAreaRequiredAnyEquippedItem)
        if (isItemEquipped(pattern, inventory))
            return true;
    return false;
}

// The nearest guard of the area who stops this player; the first found wins a tie.
const shared::InteractionViewType::Cursor* findGuard(const kj::String& area, const kj::Vector3<float>& position,
                                                    const InventoryComponent* inventory)
{
    // Points at a row of the interaction view, so the result has to be used before anything
    // changes that view.
    const shared::InteractionViewType::Cursor* chosen = nullptr;
    float nearest = 0.0f;
    for (const shared::InteractionViewType::Cursor& row : registeredView(shared::interactionView)) {
        const InteractionComponent& guard = *row.interaction;
        if (guard.guardedAreaName.isEmpty() || guard.guardedAreaName != area || letsPass(guard, inventory))
            continue;
        const float distance = distanceBetween(row.transform->position, position);
        if (!chosen || distance < nearest) {
            chosen = &row;
            nearest = distance;
        }
    }
    return chosen;
}

// The placeholder values None and Last do not match even themselves, so two events without a real
// key or button are not taken for a pair. Other event types have no source to compare and are kept
// apart too.
bool isSameSource(const kj::InputEvent& a, const kj::InputEvent& b) noexcept
{
    if (a.type != b.type)
        return false;
    if (a.type == kj::kInputKey)
        return a.keyCode == b.keyCode && a.keyCode != kj::KeyCode::Last;
    if (a.type == kj::kInputMouse)
        return a.mouseButton == b.mouseButton && a.mouseButton != kj::MouseButton::None &&
               a.mouseButton != kj::MouseButton::Last;
    if (a.type == kj::kInputGamepad)
        return a.button == b.button && a.button != kj::GamePadButton::Last;
    return false;
}

// Opens the player's pending talk; a talk from the dialogue's options cuts the camera back to
// the conversation instead of the greeting sound. The request is spent either way.
void startPendingTalk(WorldBubble::Impl& world, const shared::PlayerViewType::Cursor& player, bool isFromOptions)
{
    PlayerControlComponent& control = *player.playerControl;
    if (control.talkEntityId == -1)
        return;
    const int32_t target = control.talkEntityId;
    // An unbound rule counts as a refused talk: the focus stays as it is and only the request is
    // cleared.
    const bool started = world.gameRules.startTalkWithEntity &&
                         world.gameRules.startTalkWithEntity(player.entity->m_id, target, control.talkDialogueChoiceId);
    if (started) {
        // Both fields get the same entity, so the previous focus does not differ from the new one
        // after the talk opens.
        player.interaction->focusedEntity = target;
        player.interaction->focusedEntityPrev = target;
        if (world.gameRules.updateWeaponSlotAttachment)
            world.gameRules.updateWeaponSlotAttachment(0);
        if (!isFromOptions) {
            control.isConversationSoundRequested = true;
        } else {
            // Only the first enabled follow camera is reset; the loop stops there even if it has
            // no interaction camera.
            for (const shared::CameraFollowViewType::Cursor& camera : registeredView(shared::cameraFollowView)) {
                if (!camera.cameraFollow->isEnabled)
                    continue;
                if (camera.interactionCamera)
                    resetInteractionCamera(*camera.interactionCamera);
                break;
            }
        }
    }
    // Clearing the request after a refusal as well keeps the same talk from being tried again on
    // the next tick.
    control.talkEntityId = -1;
    control.talkDialogueChoiceId = kj::String();
}

// Reads the factions of the template, not of the living entity, so changes made to the entity
// during play do not count. A template without factions is no fodder.
bool isFodder(const EntityFactory& factory, const kj::String& templateName)
{
    const FactionComponent* faction = factory.getTemplateComponent<FactionComponent>(templateName.cStr());
    if (!faction || !faction->ownFactions)
        return false;
    for (const kj::String& name : *faction->ownFactions)
        if (name == "WoodElfFodder")
            return true;
    return false;
}

// Runs once the arrest's action is no longer playing; setting arrestingItemId to -1 keeps it from
// running again on the next tick. Control and equipment are given back before the checks, so the
// player gets them even when a missing spawn info, transition or quest storage rules out a
// sentence.
void endArrest(TickContext& tick, const shared::PlayerViewType::Cursor& player)
{
    PlayerControlComponent& control = *player.playerControl;
    control.isInGameControlAllowed = true;
    if (player.inventory)
        player.inventory->restorePreviouslyEquippedItems = true;
    control.arrestingItemId = -1;
    EntityFactory* factory = tick.world.entityFactory;
    const SpawnEntityInfo* arrested = factory ? factory->getSpawnEntityInfo(control.arrestedEntityId) : nullptr;
    tick::TransitionViewType& transitions = tick::transitionView();
    if (!arrested || transitions.isEmpty() || !tick.world.questStorage)
        return;
    transitions[0].screenTransition->worldChangeRequest =
        makeArrestSentence(arrested->templateName, isFodder(*factory, arrested->templateName),
                           tick.world.questStorage->questFlags, player.transform->position);
}

// The dialogue step runs on its own transaction, after which the player is looked up again.
void confirmDialogueOption(TickContext& tick, int32_t playerId, int32_t focused)
{
    // Takes ids instead of a row because the transaction may change the views. If the player is
    // gone afterwards, nothing more is done.
    WorldBubble::Impl& world = tick.world;
    if (world.gameRules.updateDialogueScreen)
        kj::EntityDatabase::transact([&world, playerId, focused](kj::EntityTransaction& transaction) {
            world.gameRules.updateDialogueScreen(transaction, playerId, focused);
        });
    const shared::PlayerViewType::Cursor* player = registeredView(shared::playerView).find(playerId);
    if (!player)
        return;
    // Opens the talk that the chosen option may have left pending; true selects the camera reset
    // in place of the greeting sound.
    startPendingTalk(world, *player, true);
    player->interaction->isInteractionAllowedWhenUnconscious = false;
    if (world.questStorage)
        removeFlag(world.questStorage->questFlags, kj::String("RescuedFromDrowningInElvenCitadel"));
    // Sets the earliest frame for in-game control to the one after this: confirmed on frame 500,
    // it becomes 501. The confirming press is thus kept apart from play. Without the hook the
    // frame counts as 0 and the result is 1.
    player->playerControl->inGameControlMinFrame = (world.hooks.frameNumber ? world.hooks.frameNumber() : 0u) + 1u;
}

const kj::Array<InputConfigEntry>& inputBindings(const WorldBubble::Impl& world)
{
    // Static, so that the returned reference stays valid when neither the world nor the game has a
    // config.
    static const kj::Array<InputConfigEntry> none;
    const GameConfig* config = world.gameConfig ? world.gameConfig : ::gameConfig();
    return config ? config->inputConfig : none;
}

} // namespace

WorldChangeRequest makeArrestSentence(const kj::String& arrestedTemplateName, bool isWoodElfFodder,
                                      const kj::Set<kj::String>& flags, const kj::Vector3<float>& playerPosition)
{
    WorldChangeRequest request;
    request.world = WorldId("Interior-SnowPeakCastle");
    request.entrance = "Marker_SnowPeak_GlassPassage_Player";
    request.position = playerPosition;
    // The early return leaves this elf without a numbered flag, so an arrest of it uses up none of
    // the numbers.
    if (arrestedTemplateName == "WoodElf_SnowPeak_05") {
        request.flagsToSet.append(kj::String("SuspectInGlassPassage"));
        request.flagsToSet.append(kj::String("GuiltyElfInGlassPassage"));
        request.flagsToSet.append(kj::String("RightElfTypeInGlassPassage"));
        return request;
    }
    // With _1 and _2 already set, the new suspect gets _3. Numbers are tried in rising order, so a
    // gap is filled first: with _1 and _3 set, it gets _2.
    for (int32_t n = 1; n <= kMostNumberedSuspects; ++n) {
        kj::String numbered = kj::String::format("SuspectInGlassPassage_%d", n);
        if (!flags.contains(numbered)) {
            request.flagsToSet.append(std::move(numbered));
            break;
        }
    }
    if (isWoodElfFodder)
        request.flagsToSet.append(kj::String("RightElfTypeInGlassPassage"));
    request.flagsToSet.append(kj::String("SuspectInGlassPassage"));
    return request;
}

// Works on positions in the list of selectable options, not on option indices. With options 0, 2
// and 3 available and 2 current, scratch is {0, 2, 3} and the cursor 1; down moves it to 2, which
// is option 3, and up moves it to 0, which is option 0. Up wins when both are pressed.
void navigateDialogueOptions(HUDComponent& hud, bool isUp, bool isDown, kj::Array<int>& scratch)
{
    scratch.removeAll();
    for (int32_t i = 0; i < hud.questDialogInteractionOptions.count(); ++i)
        if (hud.questDialogInteractionOptions[i].mode == QuestDialogOptionMode::Available)
            scratch.append(i);
    // Stays 0 when the current option is not selectable, so with a gamepad in use the choice falls
    // on the first selectable one, even without a press.
    int32_t cursor = 0;
    for (int32_t i = 0; i < scratch.count(); ++i)
        if (scratch[i] == hud.questDialogCurrentInteractionOption)
            cursor = i;
    if (isUp) {
        hud.isUsingGamePad = true;
        cursor = std::max(cursor - 1, 0);
    } else if (isDown) {
        hud.isUsingGamePad = true;
        // The inner max matters for an empty list: the cursor becomes 0 rather than -1, and the
        // check below then leaves the current option alone.
        cursor = std::min(cursor + 1, std::max(scratch.count() - 1, 0));
    }
    if (hud.isUsingGamePad && cursor < scratch.count())
        hud.questDialogCurrentInteractionOption = scratch[cursor];
}

kj::Array<InputRecord> playerInputRecords(const kj::Array<kj::InputEvent>& queued)
{
    kj::Array<InputRecord> records;
    for (int32_t i = 0; i < queued.count(); ++i) {
        InputRecord& record = records.emplace();
        record.event = queued[i];
        // The extra step of i consumes the second event, so it gets no record of its own. Queued
        // events A, A, B give two records: A with the other A as its previous event, and B with
        // none set.
        if (i + 1 < queued.count() && isSameSource(queued[i], queued[i + 1]))
            record.previous = queued[++i];
    }
    return records;
}

void updateGuardedAreas(const WorldMap& map)
{
    for (const shared::PlayerViewType::Cursor& player : registeredView(shared::playerView)) {
        PlayerControlComponent& control = *player.playerControl;
        // A player about to be moved to an entrance is still at its old position, where a guard
        // would stop it for nothing.
        if (!control.teleportToEntrance.isEmpty())
            continue;
        const kj::Vector3<float> position = guardedPosition(player);
        // There is no break after a guard is found: areas may overlap, and each later one with a
        // guard overwrites the talk set before.
        for (const WorldMapArea& area : map.areas) {
            if (!isInArea(area, position))
                continue;
            const shared::InteractionViewType::Cursor* guard = findGuard(area.name, position, player.inventory);
            if (!guard)
                continue;
            control.talkEntityId = guard->entity->m_id;
            control.talkDialogueChoiceId = guard->interaction->guardedAreaDialogueChoiceId;
            if (player.interactionCamera)
                player.interactionCamera->isNextTransitionCut = true;
        }
    }
}

void updatePlayerControl(TickContext& tick)
{
    tick::TransitionViewType& transitions = tick::transitionView();
    shared::PlayerViewType& players = registeredView(shared::playerView);
    // By index: a confirmed option commits the dialogue's transaction.
    for (int32_t row = 0; row < players.count(); ++row) {
        // A copy of the row, not a reference into the view, which a confirmation further down may
        // change.
        const shared::PlayerViewType::Cursor player = players[row];
        PlayerControlComponent& control = *player.playerControl;
        // Control is worked out anew on each tick while no arrest is running. During one it is
        // left untouched until the UseRightHand action stops or the player has no action
        // component; endArrest then gives it back.
        if (control.arrestingItemId == -1) {
            const bool isDreamExit = !transitions.isEmpty() && transitions[0].screenTransition->dreamExitValue >= 1.0f;
            control.isInGameControlAllowed = !isDialogueOpen() && !isDreamExit && !tick.lockControl;
        } else if (!player.action || !isActionPlaying("UseRightHand", *player.action)) {
            endArrest(tick, player);
        }
        if (player.cameraFollow)
            control.isOnlyCinematicCameraInteractionAllowed = !player.cameraFollow->isEnabled;
        // A timer of zero or more holds back the talk and the options alike. The pending talk is
        // not lost: it stays in the control component until the timer is negative.
        if (!(player.player->inventoryFocusTimer < 0.0f))
            continue;

        // Comes before the HUD is read, so a dialogue that this talk opens can already take input
        // in the same tick.
        startPendingTalk(tick.world, player, false);
        HUDComponent* hud = firstHud();
        // Options are chosen and confirmed only in an open dialogue.
        if (!hud || hud->questDialogFocusedEntity == -1)
            continue;
        const kj::Array<InputRecord> records = playerInputRecords(control.inputEvents);
        const auto anyTriggered = [&records](const kj::GamePadButton(&buttons)[2]) {
            return InputState::isActionTriggered(buttons[0], records) || InputState::isActionTriggered(buttons[1], records);
        };
        // Stands in for the scratch list when the tick context brings none.
        kj::Array<int> local;
        navigateDialogueOptions(*hud, anyTriggered(kOptionUp), anyTriggered(kOptionDown),
                                tick.dialogueOptions ? *tick.dialogueOptions : local);
        // Falls back from the world's config to the game's; with neither, the bindings are empty.
        const kj::Array<InputConfigEntry>& bindings = inputBindings(tick.world);
        const bool isConfirmed = std::any_of(std::begin(kConfirm), std::end(kConfirm), [&](InputConfigAction action) {
            return InputState::isActionPhaseEvent(action, records, bindings);
        });
        // Has to stay last in the loop body: it commits a transaction, after which the HUD pointer
        // and the component pointers in the copied row may be out of date. The options are moved
        // before this, so a press of down and confirm in one tick confirms the new option.
        if (isConfirmed)
            confirmDialogueOption(tick, player.entity->m_id, player.interaction->focusedEntity);
    }
}

// The areas go before the player control within a tick, so a guard's talk is opened in the tick
// that found it. Without a world map the first rule does nothing, while the second still runs.
void installGuardAndDialogueRules(TickRules& rules)
{
    rules[TickRule::GuardedAreas] = [](TickContext& tick) {
        if (tick.world.worldMap)
            updateGuardedAreas(*tick.world.worldMap);
    };
    rules[TickRule::PlayerControl] = updatePlayerControl;
}
