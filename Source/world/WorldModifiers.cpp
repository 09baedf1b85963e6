/*
 * Registers the four modifier records with reflection, listing each field under its member name,
 * which is also the key the world settings file uses, so renaming a member changes the file
 * format.
 */
#include "world/WorldModifiers.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

WorldModifier::~WorldModifier() = default;
// A field left out of this list stays a plain member that reflection does not know, and it would
// keep its header default whatever the file says.
KJ_REGISTER_CLASS(WorldModifier, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(camera), KJ_FIELD(echoPreset),
                  KJ_FIELD(reverbPreset), KJ_FIELD(gravity), KJ_FIELD(isDreamWorld), KJ_FIELD(isPickUpCarryEnabled),
                  KJ_FIELD(isPlayerHudDisplayed), KJ_FIELD(isDisplayMessageDisplayed),
                  KJ_FIELD(isInventoryMapQuestsAllowed), KJ_FIELD(isWeaponAllowed), KJ_FIELD(isTimeDisplayAllowed),
                  KJ_FIELD(hasMultipleInstances), KJ_FIELD(isSleepingAfterThisWorld),
                  KJ_FIELD(isOutsideWorldAmbiencePlayed), KJ_FIELD(shadowMaxRange), KJ_FIELD(fixedCameraSlot));

LandmarkModifier::~LandmarkModifier() = default;
KJ_REGISTER_CLASS(LandmarkModifier, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(description), KJ_FIELD(landscapeId),
                  KJ_FIELD(insideClueRadius), KJ_FIELD(isNameAllowedInLocationTag), KJ_FIELD(isNameDisplayedInWorld),
                  KJ_FIELD(isNameDisplayedInSigns), KJ_FIELD(isNamePrefixedWithThe));

AreaModifier::~AreaModifier() = default;
// The three flags are Maybe values, so a key left out stays distinct from one set to false.
KJ_REGISTER_CLASS(AreaModifier, kj::RTTINoParent, KJ_FIELD(displayName), KJ_FIELD(isInventoryMapQuestsAllowed),
                  KJ_FIELD(isPlayerHudDisplayed), KJ_FIELD(isHostile));

RoadModifier::~RoadModifier() = default;
KJ_REGISTER_CLASS(RoadModifier, kj::RTTINoParent, KJ_FIELD(width));
