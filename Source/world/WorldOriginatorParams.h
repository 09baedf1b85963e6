#pragma once
// Where the last portal transition came from: the world and landmark the player left, where the
// player stood and faced, the entrance used, and the compound-world and time-of-day state of
// that world. The save keeps it; exit portals to "<ORIGINATOR>" lead back through it.
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class WorldOriginatorParams : public kj::ObjectPoolAllocated<WorldOriginatorParams, 256> {
public:
    WorldOriginatorParams() = default;
    WorldOriginatorParams(const WorldOriginatorParams&) = default;
    WorldOriginatorParams& operator=(const WorldOriginatorParams&) = default;
    virtual ~WorldOriginatorParams();

    WorldId worldId;
    kj::String landmarkId;
    kj::Maybe<kj::Vector3<float>> playerPosition;
    kj::Maybe<kj::Quaternion> playerOrientation;
    kj::Maybe<kj::Vector3<float>> entrancePosition;
    kj::String objectNameMappingType;
    kj::Array<CompoundWorldDesc> compoundWorldDescs;
    int32_t dayIndex = 0;
    float timeOfDay = 0.0f; // hours
};
KJ_DECLARE_CLASS(WorldOriginatorParams);
