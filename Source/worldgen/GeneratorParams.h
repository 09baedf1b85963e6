#pragma once
// The configuration of one world as its generator reads it: the generator itself (an object of
// the GenWorld family, written in text as its class name and block), the world's extent and
// water level, what the world shows of the HUD, the spawners along each road type and the
// background. One top-level block of a world's description file:
//
//   GeneratorParams { worldSize = (512, 512, 64) waterLevel = 8 defaultBiome = 'Grass' }
//
// Copying moves the generator: the copy owns it and the source is left without one.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/Hash.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "worldgen/DisposableEntitySpawner.h"
#include "worldgen/GenBackground.h"
#include "worldgen/GenWorld.h"

struct GeneratorParams : public kj::ObjectPoolAllocated<GeneratorParams, 256> {
    GeneratorParams() = default;
    GeneratorParams(const GeneratorParams& other);
    GeneratorParams& operator=(const GeneratorParams& other);
    virtual ~GeneratorParams();

    kj::Vector3<float> worldSize{0.0f, 0.0f, 0.0f}; // x, y horizontal; z vertical
    kj::AutoPtr<GenWorld> worldGen;
    float simulationDistanceMultiplier = 1.0f;
    float waterLevel = 0.0f; // world units
    bool hasMultipleInstancesOfWorld = false;
    bool isPlayerHudDisplayed = true;
    bool isInventoryMapQuestsAllowed = true;
    kj::String startPlayerEntity;
    kj::String startPlayerEntrance;
    kj::String defaultBiome;
    kj::Array<kj::String> forests;
    kj::Hash<kj::String, DisposableEntitySpawner> roadSpawners; // by road type
    kj::Hash<kj::String, kj::Hash<kj::String, kj::String>> objectNameMapping;
    kj::String backgroundType; // empty: the world's own name, then "Default"

    // Not reflected: filled from the world parameters when the world is loaded.
    GenBackground background;
};
KJ_DECLARE_CLASS(GeneratorParams);
