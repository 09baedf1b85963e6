/*
 * Registers DecorationConfig's fields with the reflection system and defines its virtual
 * destructor; a field added to the class takes part in reading and writing once it is listed here
 * too.
 */
#include "simulation/DecorationConfig.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

DecorationConfig::~DecorationConfig() = default;

KJ_REGISTER_CLASS(DecorationConfig, kj::RTTINoParent,
    KJ_FIELD(decorationObjects),
    KJ_FIELD(insertDistance),
    KJ_FIELD(removeDistance),
    KJ_FIELD(positionJitter),
    KJ_FIELD(terrainAngleWeight),
    KJ_FIELD(orientationOffset),
    KJ_FIELD(scaleRange),
    KJ_FIELD(snapMode),
    KJ_FIELD(heightMapModificationRadius),
    KJ_FIELD(heightMapRaiseLowerSpeed),
    KJ_FIELD(heightMapFlattenSpeed),
    KJ_FIELD(biomeName),
    KJ_FIELD(biomeMapModificationRadius));
