#pragma once
// The rules of the world tick that decide when the player may act and when a conversation
// starts: guards that stop the player on entering the area they guard (step 14); the player's
// in-game control, the end of an arrest with its sentence, the pending talk, and the gamepad
// navigation and the confirmation of dialogue options while a dialogue is open (step 18).
//
//   updateGuardedAreas(world);          // tick step 14, skipped while a dialogue is open
//   updatePlayerControl(tick);          // tick step 18
//
// Conversations are opened and advanced by the game rules (WorldBubble::Impl::gameRules); while
// those are not bound no talk opens and a confirmation changes only the player's own state.
// Main thread only.
#include "data/WorldChangeRequest.h"
#include "engine/app/InputEvent.h"
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "game/InputState.h"
#include "simulation/WorldBubble.h"

#include <cstdint>

class HUDComponent;
class TickRules;
struct TickContext;
struct WorldMap;

// The most numbered suspects of the glass passage ("SuspectInGlassPassage_1" to "_100").
inline constexpr int32_t kMostNumberedSuspects = 100;

// The sentence at the end of an arrest: the player goes to the glass passage of the Snow Peak
// castle, keeping its position, and arrives with the suspect's flags set. The elf the story
// wants ("WoodElf_SnowPeak_05") is the guilty one; any other gets the first free numbered
// suspect flag (none once all are taken), the right-type flag when its template's factions
// include "WoodElfFodder", and the plain suspect flag.
WorldChangeRequest makeArrestSentence(const kj::String& arrestedTemplateName, bool isWoodElfFodder,
                                      const kj::Set<kj::String>& flags, const kj::Vector3<float>& playerPosition);

// Moves the dialogue's option cursor over the selectable options (mode Available), up by one
// (not before the first) or else down by one (not past the last); either sets isUsingGamePad.
// While the gamepad is in use the current option becomes the one under the cursor. scratch
// receives the selectable indices.
void navigateDialogueOptions(HUDComponent& hud, bool isUp, bool isDown, kj::Array<int>& scratch);

// The player's queued input events as the frame's input records: an event directly followed by
// an event of the same key or button has that one as its previous event (the world queues each
// event with the previous event of its key or button).
kj::Array<InputRecord> playerInputRecords(const kj::Array<kj::InputEvent>& queued);
// The player's records as they were queued.
inline const kj::Array<InputRecord>& playerInputRecords(const kj::Array<InputRecord>& queued) noexcept { return queued; }

// For every player without a pending entrance teleport: the guard of the last world-map area
// the player (or the mount it rides) is in, nearest first, becomes the player's pending talk
// with the guard's dialogue choice. A guard lets pass a player who holds, in an item slot, an
// item matching one of its required patterns.
void updateGuardedAreas(const WorldMap& map);

void updatePlayerControl(TickContext& tick);

// Fills the slots of the guarded areas (step 14) and the player control (step 18).
void installGuardAndDialogueRules(TickRules& rules);
