/*
 * Registers the terrain layer's three fields for reflection and defines its virtual destructor.
 */
#include "worldgen/GenTerrainLayer.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"

GenTerrainLayer::~GenTerrainLayer() = default;

KJ_REGISTER_CLASS(GenTerrainLayer, kj::RTTINoParent, KJ_FIELD(softness), KJ_FIELD(height), KJ_FIELD(debugColor));
