/*
 * Registers the sample block and the component for reflection, and looks up the trail's texture in
 * the constructor. WeaponTrail lists no fields, so weaponTrail is reflected without its samples.
 */
#include "data/components/WeaponTrailComponent.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_CLASS(WeaponTrail, kj::RTTINoParent);

WeaponTrailComponent::WeaponTrailComponent()
{
    kj::getResource(texture, "WeaponTrail-01");
}

KJ_REGISTER_COMPONENT(WeaponTrailComponent,
    KJ_FIELD(spawns),
    KJ_FIELD(particleIds),
    KJ_FIELD(weaponTrail),
    KJ_FIELD(startTime),
    KJ_FIELD(endTime),
    KJ_FIELD(duration),
    KJ_FIELD(startOffset),
    KJ_FIELD(length),
    KJ_FIELD(color),
    KJ_FIELD(intensity),
    KJ_FIELD(texture));
