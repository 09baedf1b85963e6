#pragma once
// DecorationConfig: decoration placement and terrain-brush settings, a reflected record read and
// written in both reflection formats ("DecorationConfig { insertDistance = 2 ... }"). The live
// world keeps it registered; none of its rules reads the fields.
#include "data/WorldEnums.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

class DecorationConfig : public kj::ObjectPoolAllocated<DecorationConfig, 256> {
public:
    DecorationConfig() = default;
    DecorationConfig(const DecorationConfig&) = default;
    DecorationConfig& operator=(const DecorationConfig&) = default;
    virtual ~DecorationConfig();

    kj::Array<kj::String> decorationObjects;
    float insertDistance = 1.0f;
    float removeDistance = 0.9f;
    float positionJitter = 0.0f;
    float terrainAngleWeight = 0.0f;
    float orientationOffset = -1.0f;
    kj::Vector2<float> scaleRange{1.0f, 1.0f};
    SpawnerSnapMode snapMode = SpawnerSnapMode::None;
    float heightMapModificationRadius = 2.0f;
    float heightMapRaiseLowerSpeed = 1.0f;
    float heightMapFlattenSpeed = 1.0f;
    kj::String biomeName;
    float biomeMapModificationRadius = 1.0f;
};
KJ_DECLARE_CLASS(DecorationConfig);
