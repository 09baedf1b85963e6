#pragma once
// A terrain layer's softness and height, read with the terrain configuration; the terrain layer
// node carries its own values, so no generation step reads this record.
#include "engine/core/ObjectPool.h"
#include "engine/math/Color.h"
#include "engine/reflection/Reflection.h"

struct GenTerrainLayer : public kj::ObjectPoolAllocated<GenTerrainLayer, 256> {
    virtual ~GenTerrainLayer();

    float softness = 0.5f;
    float height = 1.0f;
    kj::Color debugColor{0.5f, 0.5f, 0.5f, 1.0f};
};
KJ_DECLARE_CLASS(GenTerrainLayer);
