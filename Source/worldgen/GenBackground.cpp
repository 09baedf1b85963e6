#include "worldgen/GenBackground.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

GenBackgroundGroup::~GenBackgroundGroup() = default;
KJ_REGISTER_CLASS(GenBackgroundGroup, kj::RTTINoParent, KJ_FIELD(distanceRange), KJ_FIELD(objectCount));

GenBackground::~GenBackground() = default;
KJ_REGISTER_CLASS(GenBackground, kj::RTTINoParent, KJ_FIELD(waterTextureName), KJ_FIELD(groups));
