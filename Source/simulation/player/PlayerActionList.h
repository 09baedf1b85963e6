#pragma once
// The player's fighting and abilities (the player's rule, steps 13 and 16): the aiming and
// shooting requests of a ranged weapon, the actions of the character's list that the held inputs
// start ("Flute", "Dig", "Kick", "Dodge", attacks and shots on UseRightHand, any other on its
// input), and the quick-slot keys.
//
//   updateAimingRequests(player, character, input);
//   const bool started = startListedActions(player, character, input, messages);
//   updateQuickSlotKeys(player, input, factory);
//
// Actions are only requested here; the action rules play them. Main thread, inside the tick.
#include "simulation/player/PlayerCharacter.h"

class DisplayMessageComponent;
class EntityFactory;
class InventoryComponent;
namespace shared {
struct PlayerViewCursor;
}

inline constexpr const char* kTooTiredToDodge = "You're too tired to dodge.";
inline constexpr const char* kOutOfAmmo = "You're out of ammo.";

// Some slot hanging at "Weapon_R" or "Back" holds an item with bullets or damage by the player.
bool hasWeaponInHand(const InventoryComponent* inventory);

// Out of combat no aiming; in combat the ranged weapon's aim and one shot request per press.
void updateAimingRequests(const shared::PlayerViewCursor& player, const PlayerCharacter& character,
                          const PlayerInput& input);
// Starts the actions of the character's list that the input asks for, in list order, up to the
// first one that consumes its input; true when one that does not was started. messages may be
// null.
bool startListedActions(const shared::PlayerViewCursor& player, const PlayerCharacter& character,
                        const PlayerInput& input, DisplayMessageComponent* messages);
// QuickSlot1 empties the hands, QuickSlot2 to 4 take the quick slots 0 to 2 (those there are;
// without a factory to look their templates up, only QuickSlot1).
void updateQuickSlotKeys(const shared::PlayerViewCursor& player, const PlayerInput& input,
                         const EntityFactory* factory);
