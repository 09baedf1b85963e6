#pragma once
// Entering a dream: the request that takes the player into a dream world while the screen fades,
// and the dream's opening text. The sleep and eldest-king rules start them.
//
//   requestDreamWorldChange("Dream-Marsh", "Entrance", *world.worldMap, playerRow);
//
// The request rides on the screen-transition entity, which carries it out at the end of its fade;
// without one nothing happens.
#include "engine/core/String.h"

struct WorldMap;
namespace shared {
struct PlayerViewCursor;
}

// Asks for the world worldName (its identifier and file name) at the entrance, made from the
// world of worldMap; with a player, the request remembers the landmark under the player, its
// position and its rotation, and the player becomes playable in the dream. Shows the dream text.
// player may be null.
void requestDreamWorldChange(const kj::String& worldName, const kj::String& entranceName, const WorldMap& worldMap,
                             const shared::PlayerViewCursor* player);

// Replaces the HUD's text sequence with "You dream." and "You dream deeper." (3 s each, fading in
// and out over 1 s) and holds the screen dark for a second; nothing without a HUD entity.
void showDreamText();
