#pragma once
// The place caption: the name of the place the player has entered in the HUD's first caption and,
// where the world shows the time and the player carries the "Hourglass", the time of day in the
// second, held for 4 seconds.
//
//   showLocationMessage(kj::String("Oakford"), worldMap, hud);   // "Oakford" over "9.05 a.m."
#include "engine/core/String.h"

class HUD;
struct WorldMap;

// The clock's text of an hour of the day: "2.30 p.m." for 14.5, "12.00 a.m." for 0; the whole
// minutes go to the nearest five (2 to 0, 3 to 5), and from 58 on to the next hour ("10.00 a.m."
// for 9.99). An hour outside [0, 24) is wrapped into it first.
kj::String formatTimeOfDay(float hours);

// Shows place; then, when the map allows the time and the player (if there is one) carries an
// item named "Hourglass", the time of the map's clock. True when the time is shown.
bool showLocationMessage(const kj::String& place, const WorldMap& map, HUD& hud);
