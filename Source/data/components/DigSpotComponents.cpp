/*
 * Registers the fields of the dig spot and treasure locator components for reflection; a new
 * member must be listed here too.
 */
#include "data/components/DigSpotComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_COMPONENT(DigSpotComponent,
    KJ_FIELD(buriedItems),
    KJ_FIELD(digCount),
    KJ_FIELD(isNoItemsRequired),
    KJ_FIELD(isNameGenerated),
    KJ_FIELD(isGrave),
    KJ_FIELD(killAfterDug),
    KJ_FIELD(removeAfterDug));

KJ_REGISTER_COMPONENT(TreasureLocatorComponent, KJ_FIELD(markerEntity), KJ_FIELD(distance));
