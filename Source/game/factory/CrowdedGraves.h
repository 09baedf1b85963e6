#pragma once
// The last thinning of a populated world: graves that stand too close to another.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"

class EntityFactory;
struct MapObjectBase;

// Graves are the objects whose template has a DigSpotComponent with isGrave. In list order,
// every grave that still may be a grave withdraws the permission (isGraveAllowed) of every other
// grave less than 2 world units from it (3D distance).
void removeCrowdedGraves(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const EntityFactory& factory);
