#pragma once
// The action rules: once per world tick each acting entity runs at most one action, the lowest
// requested (or a forced one), plays its sequence's animations one after another as secondary
// playbacks, applies what each animation asks of movement and head tracking, uses the action
// inside its use window (the item in its slot, the healer, the spawns once per start, the
// collisions of attached shapes) and ends it with a cooldown drawn from its range.
//
//   startActionByName("Attack", *row.action, row.inventory);   // asks for it
//   updateActions(transaction, dt, factory);          // the tick runs it
//
// Other rules only ask for an action (isUseRequested, usually through startActionByName); the
// requesting rule also clears the request.
#include "engine/core/Array.h"

#include <cstdint>

class ActionComponent;
class ActionDesc;
class AnimationComponent;
class CharacterMotionComponent;
class EntityFactory;
class HeadTrackingComponent;
class InventoryComponent;
class ItemComponent;
class ItemSlot;
namespace kj {
class EntityTransaction;
class String;
}

// The first action of that exact name, or null.
ActionDesc* findActionDesc(const char* name, ActionComponent& actions);
// The action exists and has a playback.
bool isActionPlaying(const char* name, ActionComponent& actions);
// The inventory slot the action uses: null without a slot name, an inventory or a slot of it.
ItemSlot* findActionItemSlot(const ActionDesc& action, InventoryComponent* inventory);
// Decides the sequence the action plays: fails when it uses a slot whose live item is missing or
// not actionable; else sequence (when given) gets the default sequence or the item's override
// for the action's name, itemName the item entity's name and item its component.
bool resolveActionAnimation(const ActionDesc& action, InventoryComponent* inventory, kj::String* sequence,
                            kj::String* itemName, ItemComponent** item);
// Resolves the sequence into animationSequence and requests the action; false sets nothing.
bool activateAction(ActionDesc& action, InventoryComponent* inventory);
// findActionDesc, then activateAction; false when either fails.
bool startActionByName(const char* name, ActionComponent& actions, InventoryComponent* inventory);

// Ends a playing action (nothing without a playback): movement and head tracking back to normal,
// the use effects removed, the attached shapes colliding again, the cooldown drawn (or 0) and the
// use state cleared; the request is left alone.
void stopAction(kj::EntityTransaction& transaction, ActionDesc& action, int32_t entityId,
                CharacterMotionComponent* motion, HeadTrackingComponent* headTracking,
                AnimationComponent* animation, ActionComponent& actions, bool applyCooldown);
// stopAction on the database's current transaction, committed at once.
void stopActionNow(ActionDesc& action, int32_t entityId, CharacterMotionComponent* motion,
                   HeadTrackingComponent* headTracking, AnimationComponent* animation, ActionComponent& actions,
                   bool applyCooldown);
// stopActionNow for every action of that name, in list order.
void stopActionsByName(const char* name, int32_t entityId, CharacterMotionComponent* motion,
                       HeadTrackingComponent* headTracking, AnimationComponent* animation, ActionComponent& actions,
                       bool applyCooldown);

// The per-tick rule over every entity with actions and a transform.
void updateActions(kj::EntityTransaction& transaction, float dt, EntityFactory& factory);

// Removes the live effect entities of a use and empties the list.
void removeAndClearUseEffects(kj::EntityTransaction& transaction, kj::Array<int32_t>& useEffectIds);
