#pragma once
// Light, environment and map components (the drawn model's: InstanceComponents.h).
// Every sub-texture handle starts on the null texture, so constructing a component that has one
// throws kj::Exception while no sub-texture is registered under that name.
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"

// A point light. The point-light rule moves currentIntensity toward intensity (over fadeDuration,
// at fadeSpeed, -1 while no fade runs) and draws animatedIntensity from it with a wave.
class PointLightComponent : public kj::Component<PointLightComponent> {
    KJ_COMPONENT(PointLightComponent)

    kj::RGBA color;
    float animatedIntensity = 10.0f;
    // Smooth noise when true, a sine when false.
    bool isAnimatedIntensityRandom = true;
    float timer = 0.0f;
    float amplitude = 0.05f;
    float frequency = 1.0f;
    float intensity = 10.0f;
    float currentIntensity = 0.0f;
    float baseIntensity = 0.0f;
    float fadeDuration = 0.1f;
    float fadeSpeed = -1.0f;
    // Percentage of the lights with isIntensityRandom that are lit at full night.
    int32_t lightChance = 100;
    // A switch stored as a number: non-zero lets the light illuminate particles.
    float isPointLightParticleLightingEnabled = 1.0f;
    bool isDisabledDuringDay = false;
    bool isFogGlowEnabled = true;
    bool isShadowEnabled = true;
    bool isIntensityRandom = false;
    bool isVisible = true;
    // From the entity.
    kj::Vector3<float> offset;
};

// The sun and moon light of the weather entity: the live values and those per time of day.
class DirectionalLightComponent : public kj::Component<DirectionalLightComponent> {
    KJ_COMPONENT(DirectionalLightComponent)

    kj::Vector3<float> direction{0.0f, 0.0f, 1.0f};
    kj::Vector3<float> ambientDirection{0.0f, 0.0f, 1.0f};
    float invSunVertical = 1.0f;
    // Degrees.
    float verticalAngle = 90.0f;
    float horizontalAngle = 45.0f;
    kj::RGBA color;
    float intensity = 10.0f;
    kj::RGBA ambientColor;
    float ambientIntensity = 10.0f;
    kj::Vector3<float> atmosphereLight;
    kj::Vector3<float> cloudColor;
    kj::RGBA directColorDay;
    kj::RGBA directColorTwilightDaySide;
    kj::RGBA directColorTwilightNightSide;
    kj::RGBA directColorNight;
    float directIntensityDay = 10.0f;
    float directIntensityTwilight = 10.0f;
    float directIntensityNight = 10.0f;
    kj::RGBA ambientColorDay;
    kj::RGBA ambientColorTwilight;
    kj::RGBA ambientColorNight;
    float ambientIntensityDay = 0.0f;
    float ambientIntensityTwilight = 0.0f;
    float ambientIntensityNight = 0.0f;
    float directionalLightSpecialMultiplier = 1.0f;
    // When set, the sun's direction instead of one computed from the angles.
    kj::Maybe<kj::Vector3<float>> staticLightDirection;
};

// Cascaded sun shadows and the drifting cloud shadow (the cookie) of the weather entity. The
// per-cascade arrays and the cookie matrices are written by the shadow set-up every frame.
class CascadeShadowComponent : public kj::Component<CascadeShadowComponent> {
    KJ_COMPONENT(CascadeShadowComponent)

    kj::Array<OrthographicCamera> shadowCameras;
    kj::Array<kj::Matrix44> viewToShadowMap;
    kj::Array<kj::Vector4<float>> shadowCameraSizes;
    kj::Array<float> shadowSplits;
    float splitBias = 0.5f;
    // Used instead of splitBias during a dialogue.
    float splitBiasDialogue = 0.5f;
    kj::Matrix44 viewToCookieAmbient;
    kj::Matrix44 viewToCookie;
    kj::Vector2<float> speed;
    kj::Vector2<float> pos;
    kj::Vector2<float> scale{0.05f, 0.05f};
    kj::Matrix44 viewToCookieBlend;
    kj::Vector2<float> scaleBlend{1.0f, 1.0f};
    float cookieBlend = 1.0f;
    float cookieIntensity = 1.0f;
    kj::Handle<kj::SubTexture2D> cookieTexture = kj::nullTexture();
    kj::Handle<kj::SubTexture2D> cookieTextureBlend = kj::nullTexture();
};

// Volumetric fog, atmosphere and sky layers of the weather entity.
class FogComponent : public kj::Component<FogComponent> {
    KJ_COMPONENT(FogComponent)

    kj::Vector3<float> fogColorDay{1.0f, 1.0f, 1.0f};
    kj::Vector3<float> fogColorNight{-1.0f, -1.0f, -1.0f};
    kj::Vector3<float> densityNoiseScale{0.0035f, 0.0035f, 0.075f};
    kj::Vector3<float> densityNoiseOffset;
    kj::Vector3<float> fogSpeed;
    // Share of fogSpeed kept per second.
    float fogSpeedDamp = 0.9f;
    float fogSpeedMultiplier = 1.0f;
    float playerAltitude = 0.0f;
    float density = 0.1f;
    float heightDensity = 0.2f;
    float scatteringCoef = 0.1f;
    float aerosolWeight = 0.5f;
    float godrayWeight = 1.0f;
    float interiorSkyWeight = 1.0f;
    // Switches stored as numbers: non-zero hides the water plane, marks an interior weather.
    int32_t removeWaterPlane = 0;
    int32_t interiorWeather = 0;
    kj::Vector2<float> aerosolSizes{0.1f, 0.6f};
    // Per colour channel, overhead and toward the horizon.
    kj::Vector3<float> atmosphereThickness{25.0f, 15.0f, 10.0f};
    kj::Vector3<float> atmosphereThicknessHorizon{100.0f, 15.0f, 10.0f};
    float skyBlendWeight = 1.0f;
    float frontCloudSpeed = 0.002f;
    float backCloudSpeed = 0.001f;
    float frontCloudSpeedBlend = 0.002f;
    float backCloudSpeedBlend = 0.001f;
    float nightAmount = 0.0f;
    float dayAmount = 0.0f;
    float pointLightMultiplier = 1.0f;
    kj::Handle<kj::SubTexture2D> skyBackTexture = kj::nullTexture();
    kj::Handle<kj::SubTexture2D> skyFrontTexture = kj::nullTexture();
    kj::Handle<kj::SubTexture2D> skyBackTextureBlend = kj::nullTexture();
    kj::Handle<kj::SubTexture2D> skyFrontTextureBlend = kj::nullTexture();
};

// How an entity stamps itself into the baked terrain (ambient occlusion, cover and object
// splats; an intensity of 0 stamps none) and how far it keeps grass away.
class MapSplatComponent : public kj::Component<MapSplatComponent> {
    KJ_COMPONENT(MapSplatComponent)

    float aoIntensity = 0.0f;
    float aoSize = 2.0f;
    kj::Handle<kj::SubTexture2D> aoSplatTexture = kj::nullTexture();
    float coverIntensity = 0.0f;
    float coverSize = 2.0f;
    kj::Handle<kj::SubTexture2D> coverSplatTexture = kj::nullTexture();
    float objectIntensity = 0.0f;
    float objectSize = 2.0f;
    // Under "Mods/Trevinor/Textures/"; empty stamps none.
    kj::String objectSplatTextureName;
    // On the footprint radius inside which no grass grows.
    float grassBlockerScale = 1.0f;
};

// An entity's icon on the world map.
class MapMarkerComponent : public kj::Component<MapMarkerComponent> {
    KJ_COMPONENT(MapMarkerComponent)

    kj::String textureName;
    // The scale is drawn from scaleRange (lower x, upper y) instead of taken from scale.
    bool useScaleRange = false;
    kj::Vector2<float> scaleRange{1.0f, 1.0f};
    float scale = 1.0f;
    // Drawing order, lower first.
    int32_t layer = 0;
    // Of every skip + 1 markers with one texture only the first stays; 0 or less keeps all.
    int32_t skip = 0;
};

// An item's icon in inventory grids and quick slots, and its ammunition's.
class InventoryIconComponent : public kj::Component<InventoryIconComponent> {
    KJ_COMPONENT(InventoryIconComponent)

    kj::String textureName;
    kj::String bulletTextureName;
};

// Post-processing of the weather entity: exposure, bloom, grain, vignette, depth of field.
class PostProcessConfigComponent : public kj::Component<PostProcessConfigComponent> {
    KJ_COMPONENT(PostProcessConfigComponent)

    float exposure = 1.0f;
    float exposureDay = 1.0f;
    float exposureNight = 1.0f;
    float bloomIntensity = 0.25f;
    float heatDistortIntensity = 0.0f;
    float heatDistortSize = 0.0f;
    float lensFlareIntensity = 0.5f;
    float tonemapBlackCutoff = 0.0f;
    float filmGrainMultiplierIntensity = 0.4f;
    float filmGrainAdditiveIntensity = 0.03f;
    kj::Vector3<float> vignetteColorScale{1.0f, 1.0f, 1.0f};
    // Written by the gameplay camera every frame.
    float dofFocalPlane = 0.0f;
    float dofFocalLength = 0.0f;
    float dofAperture = 0.0f;
    float dofNearMaxCoc = 0.0f;
    float dofFarMaxCoc = 0.0f;
    // Largest change per second of the two blur limits.
    float dofSmoothingSpeed = 0.25f;
    float nightIntensity = 0.0f;
    float sharpness = 1.0f;
    float introMonochromaticity = 0.0f;
    float monochromaticity = 0.0f;
    kj::Handle<kj::SubTexture2D> blueNoiseTexture = kj::nullTexture();
    kj::Handle<kj::SubTexture2D> vignetteTexture = kj::nullTexture();
    kj::Handle<kj::SubTexture2D> vignetteNightTexture = kj::nullTexture();
};

// The weather's identity and blend state: the live entity blends from prevWeather to
// currentWeather while smoothTime counts down over smoothDuration.
class WeatherComponent : public kj::Component<WeatherComponent> {
    KJ_COMPONENT(WeatherComponent)

    // Sky and sun follow the world's clock; when false, timeOfDay.
    bool isDynamicWeather = true;
    float timeOfDay = -0.001f;
    float smoothTime = 0.0f;
    float smoothDuration = 10.0f;
    bool forceDayTimeUpdate = true;
    float desertShaderStrength = 0.0f;
    float snowShaderStrength = 0.0f;
    float wetShaderStrength = 0.0f;
    float rainShaderStrength = 0.0f;
    kj::String prevWeather;
    kj::String currentWeather;
    // The ambient sound loop.
    kj::String ambientLoop;
    float ambientLoopVolume = 1.0f;
    // Templates of the weather's particle entities, and the ids of those spawned.
    kj::Array<kj::String> particleTemplates;
    kj::Array<int32_t> currentWeatherParticlesIds;
    kj::Array<int32_t> oldWeatherParticlesIds;
};
