#pragma once
// The conversations in the live world: the world's services for them, and the tick's rule that
// applies the pending outcomes of dialogue choices (step 32).
//
//   installDialogueRules(world.tickRules);
//   startConversation(playerId, npcId, kj::String(), dialogueServices(world));
#include "simulation/WorldBubble.h"
#include "simulation/dialogue/Dialogue.h"

class TickRules;

// The bubble's audio, factory, physics, quest storage, text sequences, camera slots and dissolved
// templates, with its world map's hour and day (the time-jump counter).
DialogueServices dialogueServices(WorldBubble::Impl& world);

void installDialogueRules(TickRules& rules);
