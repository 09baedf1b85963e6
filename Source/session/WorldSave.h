#pragma once
// The pieces of a save that the save screens' header shows and the tests look at.
#include "engine/core/String.h"

struct WorldMapLandmark;

// The area a save names: in a world whose identifier contains "Random", "Wilderness" or the
// name of the landmark under the player, followed by " in " and the world's display name; in
// any other world the display name. The area alone when it equals the display name.
kj::String saveAreaName(const kj::String& worldIdentifier, const WorldMapLandmark* landmark,
                        const kj::String& displayName);
