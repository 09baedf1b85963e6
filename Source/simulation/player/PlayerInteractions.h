#pragma once
// The action button (the player's rule, step 9): what a press does with the entity the player
// focuses, by its kind of interaction: talk, sleep, unlock a door or a chest, take a crafting
// product or feed a container, open the inventory screens for stealing, looting, trading,
// repairing, crafting and the like, hand carrying and picking up to the pick-up rule, choose,
// cinematic cameras and actions, ride, transform, arrest and the teleport map. Guards may answer
// a guarded interaction first. With nothing in focus the button throws what the player carries
// or returns a transformed player to its own body.
//
//   handleActionButton(tick, player, character, focused, input);
//
// Main thread, inside the tick; the entity changes run on the world's transaction, committed at
// once.
#include "simulation/player/PlayerCharacter.h"

#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"

#include <cstdint>

class CraftingRecipe;
class EntityFactory;
class InventoryComponent;
class PersistentEntityData;
class QuestStorage;
class PlayerControlComponent;
struct TickContext;
namespace kj {
class Random;
}
namespace shared {
struct InteractionViewCursor;
struct PlayerViewCursor;
}

inline constexpr const char* kThrowPrompt = "Hold [ACTION_ICON] to throw.";
inline constexpr const char* kUnmountPrompt = "Press [ACTION_ICON] to unmount.";
inline constexpr const char* kStandUpPrompt = "Press [ACTION_ICON] to stand up.";

// The player carries an object its inventory may not hold.
bool isCarrying(const InventoryComponent* inventory);

// The cinematic-camera mode: Action toggles the focused entity's cinematic camera.
void handleCinematicCameraMode(TickContext& tick, const shared::PlayerViewCursor& player,
                               const shared::InteractionViewCursor* focused, const PlayerInput& input);
// The prompts and the action button with the focused entity (null for none).
void handleActionButton(TickContext& tick, const shared::PlayerViewCursor& player, const PlayerCharacter& character,
                        const shared::InteractionViewCursor* focused, const PlayerInput& input);

// A finished recipe gives what it makes besides its products: its flags set in quests, and for
// a recipe of another entity, the fed items that match its pattern and the items it makes for
// that entity put into the first inventory of that name. A null quests or factory skips its part.
void finishCraftingRecipe(const CraftingRecipe& recipe, const kj::Array<kj::SharedPtr<PersistentEntityData>>& fed,
                          QuestStorage* quests, EntityFactory* factory);

// The player rules' own generator, seeded from the clock on first use.
kj::Random& playerRuleRandom();
