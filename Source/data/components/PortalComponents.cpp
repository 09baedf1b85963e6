/*
 * Names, for each portal, transition and world-effect component, the members that templates and
 * archives can reach; no game rule runs here. Camera shots and time-and-weather changers, held by
 * value in arrays, have tables of their own beside those of their components. A member without an
 * entry starts from its default in the header when a component is loaded.
 */
#include "data/components/PortalComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// Since these destructors are declared, neither record gets an implicit move: moving one copies
// its strings and arrays.
CinematicCamera::~CinematicCamera() = default;
TimeAndWeatherChanger::~TimeAndWeatherChanger() = default;

// enteredRequest and enterSensor have no entry: a loaded portal has no change of world under way,
// and its trigger shape must be made again from the stored enterRadius.
KJ_REGISTER_COMPONENT(ExitPortalComponent,
    KJ_FIELD(compoundWorldDescs),
    KJ_FIELD(openSounds),
    KJ_FIELD(openSoundVolumeRange),
    KJ_FIELD(openSoundPitchRange),
    KJ_FIELD(waitBeforePlayingOpenSound),
    KJ_FIELD(world),
    KJ_FIELD(entrance),
    KJ_FIELD(objectNameMappingType),
    KJ_FIELD(textSequence),
    KJ_FIELD(enterRadius),
    KJ_FIELD(enterFlags),
    KJ_FIELD(isOpen));
KJ_REGISTER_COMPONENT(EntrancePortalComponent);
KJ_REGISTER_COMPONENT(WaterComponent, KJ_FIELD(waterLevel));
// The fade's progress is listed but worldChangeRequest is not, so a stored transition does not
// remember where it was leading.
KJ_REGISTER_COMPONENT(ScreenTransitionComponent,
    KJ_FIELD(enter),
    KJ_FIELD(directLightIntensity),
    KJ_FIELD(ambientLightIntensity),
    KJ_FIELD(pointLightIntensity),
    KJ_FIELD(particleIntensity),
    KJ_FIELD(fogIntensity),
    KJ_FIELD(masterIntensity),
    KJ_FIELD(enterDuration),
    KJ_FIELD(directLightFadeDuration),
    KJ_FIELD(ambientLightFadeDuration),
    KJ_FIELD(pointLightFadeDuration),
    KJ_FIELD(particleFadeDuration),
    KJ_FIELD(fogFadeDuration),
    KJ_FIELD(masterIntensityFadeStartPoint),
    KJ_FIELD(stormyWaterIntensity),
    KJ_FIELD(dreamExitValue),
    KJ_FIELD(fullyTransitionedFrameCount));
KJ_REGISTER_COMPONENT(FocusBoneComponent, KJ_FIELD(bone), KJ_FIELD(boneIndex));
KJ_REGISTER_COMPONENT(SleepComponent,
    KJ_FIELD(addFlagsOnWakeUp),
    KJ_FIELD(forceSpecificDream),
    KJ_FIELD(fadeStartTimer),
    KJ_FIELD(timeOfDayChangeTimer),
    KJ_FIELD(sleepFrom),
    KJ_FIELD(sleepUntil),
    KJ_FIELD(playerHealthDamageTakenFrom),
    KJ_FIELD(playerHealthDamageTakenTo),
    KJ_FIELD(isPlayerAbleToSleep));
// duration is listed beside the range it is drawn from: a drawn value, no longer below 0, survives
// loading, while a template that leaves it at -1 gets a fresh draw.
KJ_REGISTER_COMPONENT(GrowthComponent,
    KJ_FIELD(durationRangeInHours),
    KJ_FIELD(startStateRange),
    KJ_FIELD(duration),
    KJ_FIELD(targetScale),
    KJ_FIELD(startWorldTime),
    KJ_FIELD(elapsedTime),
    KJ_FIELD(isFullyGrownTransformUpdated));
KJ_REGISTER_CLASS(CinematicCamera, kj::RTTINoParent,
    KJ_FIELD(textSide),
    KJ_FIELD(timeMultiplier),
    KJ_FIELD(duration),
    KJ_FIELD(cameraSlot),
    KJ_FIELD(nextCameraIndex),
    KJ_FIELD(teleportToEntrance),
    KJ_FIELD(dialogueCameraId),
    KJ_FIELD(isNextTransitionCut),
    KJ_FIELD(isLabelRenderingEnabled),
    KJ_FIELD(isPlayerHudDisplayed));
KJ_REGISTER_COMPONENT(CinematicCameraComponent, KJ_FIELD(cameras), KJ_FIELD(activeCameraIndex));
// For timeOfDay 0 is a real setting; leaving it out keeps -1, which changes nothing.
KJ_REGISTER_CLASS(TimeAndWeatherChanger, kj::RTTINoParent,
    KJ_FIELD(uniqueId),
    KJ_FIELD(worldNames),
    KJ_FIELD(areaName),
    KJ_FIELD(notInAreaName),
    KJ_FIELD(requiredAllFlags),
    KJ_FIELD(requiredAnyFlag),
    KJ_FIELD(forbiddenAllFlags),
    KJ_FIELD(forbiddenAnyFlag),
    KJ_FIELD(resetWeatherChangerIds),
    KJ_FIELD(setFlags),
    KJ_FIELD(removeFlags),
    KJ_FIELD(weather),
    KJ_FIELD(timeOfDay),
    KJ_FIELD(timeOfDayStepMultiplier));
KJ_REGISTER_COMPONENT(TimeAndWeatherChangerComponent, KJ_FIELD(changers));
KJ_REGISTER_COMPONENT(TeleportComponent,
    KJ_FIELD(teleportType),
    KJ_FIELD(teleportToWorld),
    KJ_FIELD(teleportToEntrance),
    KJ_FIELD(textSequence),
    KJ_FIELD(eldestKingActivationDistance),
    KJ_FIELD(cost),
    KJ_FIELD(isTeleportationEnabled));
