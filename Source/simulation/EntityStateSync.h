#pragma once
// WorldBubble::Impl::syncEntityState: brings entities that the last transactions added or
// changed into a usable state and refreshes what the bubble mirrors into components, once per
// tick before the physics results, after the streaming and again before the actions. Each set-up
// runs once per component (its set-up flag): new inventories get their default items and
// equipment (and every pass applies the queued equip operations), new characters their
// directions, new animated entities start
// their first clip, cameras take the field of view of their rig, sensor particles start switched
// off, dialogues have their choice references expanded; every tick third-person cameras take the
// screen's viewport, water takes the world's level and the bubble records the player's pose.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "simulation/WorldBubble.h"

class DialogueChoice;
class QuestStorage;

// Replaces each choice that names another (useDialogueChoiceId) by a deep copy of the first
// top-level choice of that id, through the whole tree, in order. A reference back into its own
// path is a cycle: the expansion stops there, keeping what it did. An id no top-level choice
// carries leaves the referring choice as it is.
void expandDialogueChoiceReferences(kj::Array<kj::SharedPtr<DialogueChoice>>& choices);

// Gives each character not yet set up (its motion component's set-up flag) its move, look and
// face directions from its orientation and a random start of its drunken sway (0 to 5 s).
void initCharacterDirections();

// The quest storage the synchronisation and the clip selection read: the bubble's, else the
// entity factory's, else an empty one.
const QuestStorage& syncQuests(const WorldBubble::Impl& world);
