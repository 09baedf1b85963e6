#pragma once
// The per-tick interaction rule: keeps every sensing entity's interaction state current: which
// entity it focuses, what the player's target says on its label, where heads turn, which
// characters start talking to the player by themselves, and the animal party's verdict.
//
//   GameSystemContext context = makeInteractionContext(tick);
//   updateInteractions(tick.dt, context);          // slot WorldEvents, before the talk input
//
// focusedEntity is valid only once the entity's pass of this tick has run; the player's action
// handling then reads focusedEntity, type and isInteractionActionable of the player's target.
// Automatic talks are requests (the player's talkEntityId) that the talk input opens. Main thread.
#include "data/components/ComponentTypes.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "simulation/WorldBubble.h"
#include "simulation/motion/CharacterMotion.h"

#include <cstdint>

class QuestStorage;
class TickRules;
struct TickContext;
namespace shared {
struct InteractionViewCursor;
}

// The whole rule: the animal party's flag, the reset of every sensing entity's focus, then the
// players without control, the players with control and the characters, in view order.
void updateInteractions(float dt, const GameSystemContext& context);

// One sensing entity's pass.
void updateEntityInteraction(const shared::InteractionViewCursor& row, float dt, const GameSystemContext& context);

// Puts the character's first greeting whose conditions hold on its label (none while it shows a
// far text set) and records that it has greeted the player.
void showGreetingLabel(const shared::InteractionViewCursor& character, const InventoryComponent* playerInventory,
                       const QuestStorage& quests);

// The first automatic-talk flag that is set and has not yet started a talk, or -1; sizes
// hasTalkedAutomatically to the flag list on first use.
int32_t findPendingAutomaticTalk(InteractionComponent& interaction, const kj::Set<kj::String>& flags);

// Re-evaluates, for the player's inventory now, the interaction the focused entity offers the
// player: its type and isInteractionActionable. Nothing without a player.
void refreshInteraction(const shared::InteractionViewCursor& focused, InventoryComponent& inventory,
                        const GameSystemContext& context);

// The interaction rules' view of the world, with the tick's camera and generator.
GameSystemContext makeInteractionContext(const WorldBubble::Impl& world);
GameSystemContext makeInteractionContext(const TickContext& tick);

// Fills the WorldEvents slot with updateInteractions.
void installInteractionRules(TickRules& rules);
