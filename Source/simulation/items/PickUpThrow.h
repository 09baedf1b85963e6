#pragma once
// What a character does with the object in front of it and with what it holds: taking an item
// into the inventory (coins into the purse, arrows onto a matching quiver), opening a door or a
// chest, lifting a heavy object into the hands (paid for with stamina), and throwing, tossing or
// putting down what a slot holds.
//
//   if (pickUpOrOpen(factory, physics, audio, quests, factory.inventoryEntries, targetId, playerId,
//                    faction, inventory, stamina, action, playerControl))
//       pickUpThrow.actionPerformed = true;
//   releaseSlotItem(transaction, slot, playerId, transform, faction, pickUpThrow, inventory, factory,
//                   physics, kj::Maybe<float>(12.0f));            // thrown at strength 12
//
// Every removal and spawn goes through the entity database's one transaction; pickUpOrOpen
// commits before it returns true. Main thread, inside the world tick.
#include "data/InventoryConfig.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "simulation/items/Equipping.h"

#include <cstdint>

class ActionComponent;
class EntityFactory;
class FactionComponent;
class GameAudio;
class InventoryComponent;
class PickUpThrowComponent;
class PlayerControlComponent;
class QuestStorage;
class StaminaComponent;
class TransformComponent;
namespace kj {
class EntityTransaction;
class PhysicsContext;
} // namespace kj

// The hint shown at the first pick-up of a game, and the flag that keeps it from coming back.
inline constexpr const char* kFirstPickUpHint = "Press [INVENTORY_ICON] for the inventory.";
inline constexpr const char* kFirstPickUpFlag = "FirstItemPickedUp";
// Shown when a lift fails for want of stamina.
inline constexpr const char* kTooTiredToLift = "You're too tired to lift it.";

// Whether picking up an item of the category rings the chime (exact comparison).
bool isChimeItemCategory(const kj::String& category);

// The picker's interaction with the object targetId: opens a door or a chest, picks an item up
// into the inventory, or lifts a carriable object into the hands. The five component pointers
// may be null. True when something happened (including a failed lift that shows the
// too-tired message); false, with no effect, for a target that is not an interactive item, a
// pick-up without inventory, a lift the stamina ceiling rules out, or a lift no slot takes.
bool pickUpOrOpen(EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio, QuestStorage& quests,
                  const kj::Array<GuiIconGridEntry>& iconGridEntries, int32_t targetId, int32_t pickerId,
                  FactionComponent* faction, InventoryComponent* inventory, StaminaComponent* stamina,
                  ActionComponent* action, PlayerControlComponent* playerControl);

// The strength a slot's item leaves with: a requested one as it is; without one, none for an
// item the inventory may hold (it goes back in), the put-down strength for anything else.
ReleaseStrength resolveReleaseStrength(int32_t slotIndex, const PickUpThrowComponent* pickUpThrow,
                                       const InventoryComponent& inventory, kj::Maybe<float> requested);

// Unequips the slot, throwing its item when the resolved strength has a value (a throw above the
// put-down strength, a put-down at or below it).
void releaseSlotItem(kj::EntityTransaction& transaction, int32_t slotIndex, int32_t ownerId,
                     TransformComponent* ownerTransform, FactionComponent* ownerFaction,
                     PickUpThrowComponent* pickUpThrow, InventoryComponent& inventory, EntityFactory& factory,
                     kj::PhysicsContext& physics, kj::Maybe<float> requested);

// Turns a slot's item into a free world entity: tossed at random (negative strength), else sent
// along the owner's facing, tilted up, at the owner's velocity plus strength. The item leaves the
// inventory's items only once the throw (or, for an item that is only a waiting description, the
// put-down) is committed; an item neither live nor known to the factory is logged ("Trying to
// throw an item that does not exist.") and stays. The thrown entity ignores its thrower and the
// thrower's other slot items for 30 steps.
void throwItem(kj::EntityTransaction& transaction, int32_t slotIndex, int32_t ownerId, TransformComponent* ownerTransform,
               FactionComponent* ownerFaction, InventoryComponent& inventory, float strength, bool thrown,
               EntityFactory& factory, kj::PhysicsContext& physics);

// The charge of a hold of s seconds while carrying: 0 up to 0.2 s, 1 from chargeTime on, linear
// between (full at once for a charge time of 0.2 s or less).
float throwCharge(float seconds, float chargeTime) noexcept;

namespace GameSystems {
// The action button of every entity that lifts and throws (the player's interaction rule writes
// buttonIsDown and focusedEntity): with empty hands a press picks up, opens or lifts the focused
// object, once a press; while carrying, holding charges "Throw" and letting go puts the object
// down (a tap of 0.2 s or less) or throws it at a strength that grows with the hold, limited by
// the stamina its carrying costs.
void updatePickUpThrow(float dt, EntityFactory& factory, kj::PhysicsContext& physics, GameAudio* audio,
                       QuestStorage& quests, const kj::Array<GuiIconGridEntry>& iconGridEntries);
} // namespace GameSystems
