#pragma once
// Loading a saved game: the pieces of the load job that a test can check alone.
#include "world/SaveData.h"

#include <cstdint>

class TimeParams;
struct WorldMap;

// The game hours an interior's entities have aged since its last visit: half the game time from
// the map's last visit to the originator's clock, rounded up; 0 for a world that is not an
// interior, without an originator, or when the clock lies before the last visit.
int32_t elapsedInteriorHours(const WorldOriginatorParams& originator, const WorldMap& map,
                             const kj::String& worldFileName);

// Removes from the save's quest flags every flag whose name contains "Ending": a loaded game
// never starts in an ending.
void removeEndingFlags(SaveData& data);

// The clock of a world entered through a portal: its start time of day unless that holds only for
// the first visit (or it has none), else the time of the world left; the day index of the world
// left; the world's own step multiplier.
void setPortalArrivalClock(WorldMap& map, const TimeParams& time, const WorldOriginatorParams& originator);
