#pragma once
// The road pass's settings taken from the world parameters, as world creation hands them to the
// generator (the tile scale travels on its own in the generation context).
#include "worldgen/RoadSettings.h"

class WorldParams;

// The road weights, angles, search sizes and subdivision, and the width of every road type
// whose modifier is found first under its name.
RoadSettings roadSettingsOf(const WorldParams& params);
