#include "worldgen/GenWorld.h"

#include "engine/reflection/Reflect.h"

GenWorld::~GenWorld() = default;
GenSpawner::~GenSpawner() = default;

KJ_REGISTER_CLASS(GenWorld, kj::RTTINoParent);
KJ_REGISTER_CLASS(GenSpawner, kj::RTTINoParent);
