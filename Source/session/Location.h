#pragma once
// Where the player is: whether a world is the continent, the record the statistics overlay shows
// of the player's place, and the rule that says whether the player may take its combat stance.
// World::Impl::updateAreaTracking (session/Location.cpp) follows the player's area and landmark
// every frame, announces a newly entered place, gives the first hints and writes the stance.
//
//   if (classifyWorldName(worldId.filename)) ...   // "World-Trevinor" or "World-Landmark"
//   LocationInfo info;
//   world.getLocationInfo(info);
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

#include <cstdint>

struct WorldMap;
struct WorldMapArea;

// Whether the world identifier names the continent: it contains "World-Trevinor" or
// "World-Landmark".
bool classifyWorldName(const kj::String& worldName);

// The place of the player, for the statistics overlay; every field cleared while no world is
// installed or a job runs.
struct LocationInfo {
    int32_t physicsObjectCount = 0;
    int32_t physicsOverlapCount = 0;
    int32_t entityCount = 0;
    kj::Vector2<int32_t> playerRegion{0, 0};
    kj::Vector3<float> playerPosition{0.0f, 0.0f, 0.0f};
    kj::String landscapeName;
    kj::String materialName;
    kj::String biomeName;
    int32_t visibleParticleCount = 0;
    int32_t visibleMeshParticleCount = 0;
};

// Whether the point lies in the area: z in its height band (inclusive) and (x, y) inside its
// outline by the even-odd rule; an outline of fewer than 3 points holds nothing.
bool isInArea(const WorldMapArea& area, const kj::Vector3<float>& point);

// Whether the inventory, the map and the quests may open among the areas: as the first of them
// that says so, else as the HUD says (allowed without a HUD).
bool areMenuScreensAllowedIn(const kj::Array<WorldMapArea*>& areas);

// The combat stance of the first player, written to its isAggroAllowed (nothing without a
// player). A hostile creature within 11 units that is not a chicken, a sheep or a pig allows it;
// any other creature near that is not hostile forbids it; else the ground decides: hostile when
// an area at the player says so (true before false), else when the map has landmarks; and the
// stance also needs character motion, no floating item and no slot item that may not be carried
// in the inventory.
void updateCombatStance(const kj::Array<WorldMapArea*>& areasAtPlayer, bool mapHasLandmarks);
