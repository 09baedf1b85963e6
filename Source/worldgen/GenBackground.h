#pragma once
// The background of a world: its water texture and the groups of objects placed in rings around
// the world, beyond the length of its diagonal from its centre. WorldParams keeps them by name:
//
//   background = { 'Default' : { waterTextureName = 'Water-01'
//                                groups = [ { spawner = { name = 'Cliff' } objectCount = 12 } ] } }
//
// Copying a group moves its spawner: the copy owns it and the source is left without one.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/Spawners.h"

#include <cstdint>

// One ring of background objects.
class GenBackgroundGroup : public kj::ObjectPoolAllocated<GenBackgroundGroup, 256> {
public:
    GenBackgroundGroup() = default;
    GenBackgroundGroup(const GenBackgroundGroup& other);
    GenBackgroundGroup& operator=(const GenBackgroundGroup& other);
    virtual ~GenBackgroundGroup();

    kj::AutoPtr<SpawnerObject> spawner; // run at each position; none places nothing
    kj::Vector2<float> distanceRange{0.0f, 0.0f}; // beyond the diagonal, drawn in [x, y) per object
    int32_t objectCount = 1; // spread evenly around the full circle
};
KJ_DECLARE_CLASS(GenBackgroundGroup);

class GenBackground : public kj::ObjectPoolAllocated<GenBackground, 256> {
public:
    GenBackground() = default;
    GenBackground(const GenBackground&) = default;
    GenBackground& operator=(const GenBackground&) = default;
    virtual ~GenBackground();

    kj::String waterTextureName = "Water-01";
    kj::Array<GenBackgroundGroup> groups; // placed in this order
};
KJ_DECLARE_CLASS(GenBackground);
