#pragma once
// Portal, transition and world-effect components: exit and entrance portals, teleport points, the
// screen transition of a change of world, water, focus bones, sleeping, growth, cinematic camera
// shots and time-and-weather changers. They hold data; the world's lifecycle and the game rules
// give it its effect.
//
//   ExitPortalComponent portal;          // open, no enter radius, open sound at volume and pitch 1
//   ScreenTransitionComponent fade;      // entered (enter 1), every intensity 0, no request
//   GrowthComponent plant;               // duration -1: drawn when the plant is spawned
//
// Members marked unstored are run-time state outside the field tables: never read from templates
// or archives, copied with the component. Copies are deep except for shared pointers.
#include "data/GameEnums.h"
#include "data/WorldChangeRequest.h"
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"

// A passage into another world (world, or the stages of compoundWorldDescs) that brings the player
// to the entrance of that name there.
class ExitPortalComponent : public kj::Component<ExitPortalComponent> {
    KJ_COMPONENT(ExitPortalComponent)

    kj::Array<CompoundWorldDesc> compoundWorldDescs;
    // Unstored: the change of world this portal started, shared with the transition carrying it
    // out; null until the portal is entered.
    kj::SharedPtr<WorldChangeRequest> enteredRequest;
    kj::Array<kj::String> openSounds;
    kj::Vector2<float> openSoundVolumeRange{1.0f, 1.0f};
    kj::Vector2<float> openSoundPitchRange{1.0f, 1.0f};
    float waitBeforePlayingOpenSound = 0.0f;
    WorldId world;
    kj::String entrance;
    // Unstored: the position of the entrance when known; among entrances of the same name the
    // nearest to it is chosen. The entity's saved state keeps it.
    kj::Maybe<kj::Vector3<float>> entrancePosition;
    kj::String objectNameMappingType;
    kj::String textSequence;
    // None: the portal is not entered by coming near.
    kj::Maybe<float> enterRadius;
    // Not reflected: the trigger shape made from enterRadius ("Portal enter sensor").
    kj::SharedPtr<kj::PhysicsShape> enterSensor;
    kj::Array<kj::String> enterFlags;
    bool isOpen = true;
};

// An arrival point of portals, found by its name and placed by its transform. No members.
class EntrancePortalComponent : public kj::Component<EntrancePortalComponent> {
    KJ_COMPONENT(EntrancePortalComponent)
};

class WaterComponent : public kj::Component<WaterComponent> {
    KJ_COMPONENT(WaterComponent)

    // Height of the water surface.
    float waterLevel = 0.0f;
};

// The fade of a change of world or of a dream: how far the world is entered, the intensities of
// lights, particles and fog with their fade durations, and the pending change of world.
class ScreenTransitionComponent : public kj::Component<ScreenTransitionComponent> {
    KJ_COMPONENT(ScreenTransitionComponent)

    // 1 when fully entered.
    float enter = 1.0f;
    float directLightIntensity = 0.0f;
    float ambientLightIntensity = 0.0f;
    float pointLightIntensity = 0.0f;
    float particleIntensity = 0.0f;
    float fogIntensity = 0.0f;
    float masterIntensity = 0.0f;
    float enterDuration = 1.0f;
    float directLightFadeDuration = 1.0f;
    float ambientLightFadeDuration = 1.0f;
    float pointLightFadeDuration = 1.0f;
    float particleFadeDuration = 1.0f;
    float fogFadeDuration = 1.0f;
    float masterIntensityFadeStartPoint = 0.1f;
    float stormyWaterIntensity = 0.0f;
    float dreamExitValue = 0.0f;
    // Frames drawn since the transition finished, counted up to 2.
    int32_t fullyTransitionedFrameCount = 0;
    // Unstored: the change of world the transition leads into; a copy holds its own request.
    kj::Maybe<WorldChangeRequest> worldChangeRequest;
};

// The skeleton bone others look at on this entity; boneIndex is -1 until looked up by name.
class FocusBoneComponent : public kj::Component<FocusBoneComponent> {
    KJ_COMPONENT(FocusBoneComponent)

    kj::String bone;
    int32_t boneIndex = -1;
};

// A place where the player sleeps until sleepUntil (hours of the day; moved to the next day when
// the sleep begins after it). The timers, sleepFrom and the two health-damage values are state
// of a sleep in progress.
class SleepComponent : public kj::Component<SleepComponent> {
    KJ_COMPONENT(SleepComponent)

    kj::Array<kj::String> addFlagsOnWakeUp;
    // A text sequence played as the dream of the next sleep; cleared once started.
    kj::String forceSpecificDream;
    float fadeStartTimer = 0.0f;
    float timeOfDayChangeTimer = 0.0f;
    float sleepFrom = 0.0f;
    float sleepUntil = 8.0f;
    float playerHealthDamageTakenFrom = 0.0f;
    float playerHealthDamageTakenTo = 0.0f;
    // While false: "Sleep won't come with enemies nearby."
    bool isPlayerAbleToSleep = true;
};

// Growth to targetScale over world time. duration (seconds) below 0 means not drawn yet: the
// spawn draws it from durationRangeInHours and the start fraction from startStateRange.
class GrowthComponent : public kj::Component<GrowthComponent> {
    KJ_COMPONENT(GrowthComponent)

    kj::Vector2<float> durationRangeInHours{1.0f, 1.0f};
    kj::Vector2<float> startStateRange{0.0f, 1.0f};
    double duration = -1.0;
    float targetScale = 1.0f;
    double startWorldTime = 0.0;
    double elapsedTime = 0.0;
    bool isFullyGrownTransformUpdated = false;
};

// One shot of a cinematic camera, in the camera slot cameraSlot; selecting it hands duration,
// nextCameraIndex, teleportToEntrance and the transition to the player, and the label and HUD
// switches to the HUD. A duration of -1 and a nextCameraIndex of -1 mean none.
class CinematicCamera : public kj::ObjectPoolAllocated<CinematicCamera, 256> {
public:
    virtual ~CinematicCamera();

    // Left and Right place the dialogue options; Any leaves them.
    DialogueTextSide textSide = DialogueTextSide::Any;
    float timeMultiplier = 1.0f;
    float duration = -1.0f;
    int32_t cameraSlot = 1;
    int32_t nextCameraIndex = -1;
    kj::String teleportToEntrance;
    kj::String dialogueCameraId;
    bool isNextTransitionCut = true;
    bool isLabelRenderingEnabled = true;
    bool isPlayerHudDisplayed = true;
};
KJ_DECLARE_CLASS(CinematicCamera);

class CinematicCameraComponent : public kj::Component<CinematicCameraComponent> {
    KJ_COMPONENT(CinematicCameraComponent)

    kj::Array<CinematicCamera> cameras;
    // The selected shot; -1 while none is.
    int32_t activeCameraIndex = -1;
};

// One conditional change of time, weather and flags. It applies when the player is in one of
// worldNames (empty: any) and the area conditions and flag conditions hold, and is then marked
// with the flag "Changer_<uniqueId>_Applied"; an empty uniqueId never applies. A negative
// timeOfDay or timeOfDayStepMultiplier leaves that value alone; the weather "<CURRENT_WEATHER>"
// keeps the current one.
class TimeAndWeatherChanger : public kj::ObjectPoolAllocated<TimeAndWeatherChanger, 256> {
public:
    virtual ~TimeAndWeatherChanger();

    kj::String uniqueId;
    kj::Array<kj::String> worldNames;
    kj::String areaName;
    kj::String notInAreaName;
    kj::Array<kj::String> requiredAllFlags;
    kj::Array<kj::String> requiredAnyFlag;
    kj::Array<kj::String> forbiddenAllFlags;
    kj::Array<kj::String> forbiddenAnyFlag;
    // Changers whose applied flags this one removes, so that they can apply again.
    kj::Array<kj::String> resetWeatherChangerIds;
    kj::Array<kj::String> setFlags;
    kj::Array<kj::String> removeFlags;
    kj::String weather;
    float timeOfDay = -1.0f;
    float timeOfDayStepMultiplier = -1.0f;
};
KJ_DECLARE_CLASS(TimeAndWeatherChanger);

class TimeAndWeatherChangerComponent : public kj::Component<TimeAndWeatherChangerComponent> {
    KJ_COMPONENT(TimeAndWeatherChangerComponent)

    kj::Array<TimeAndWeatherChanger> changers;
};

// A teleport point to an entrance of a world, for a price. A negative
// eldestKingActivationDistance never wakes the creatures that wait for the player.
class TeleportComponent : public kj::Component<TeleportComponent> {
    KJ_COMPONENT(TeleportComponent)

    kj::String teleportType;
    kj::String teleportToWorld;
    kj::String teleportToEntrance;
    kj::String textSequence;
    float eldestKingActivationDistance = -1.0f;
    int32_t cost = 0;
    bool isTeleportationEnabled = false;
};
