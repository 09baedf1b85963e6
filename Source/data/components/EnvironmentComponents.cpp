/*
 * Registers the fields of the light, shadow, fog, map, icon, post-processing and weather
 * components for reflection. It holds data descriptions only: no function here computes or updates
 * a value. Each entry names a class member, so renaming a member means changing its entry too. The
 * order of the registrations does not set the component type ids, which come from the component
 * type list.
 */
#include "data/components/EnvironmentComponents.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

// intensity, currentIntensity and baseIntensity are three separate fields, and nothing here
// derives one from another. The two random switches, isAnimatedIntensityRandom and
// isIntensityRandom, are separate as well.
KJ_REGISTER_COMPONENT(PointLightComponent, KJ_FIELD(color), KJ_FIELD(animatedIntensity),
                      KJ_FIELD(isAnimatedIntensityRandom), KJ_FIELD(timer), KJ_FIELD(amplitude), KJ_FIELD(frequency),
                      KJ_FIELD(intensity), KJ_FIELD(currentIntensity), KJ_FIELD(baseIntensity),
                      KJ_FIELD(fadeDuration), KJ_FIELD(fadeSpeed), KJ_FIELD(lightChance),
                      KJ_FIELD(isPointLightParticleLightingEnabled), KJ_FIELD(isDisabledDuringDay),
                      KJ_FIELD(isFogGlowEnabled), KJ_FIELD(isShadowEnabled), KJ_FIELD(isIntensityRandom),
                      KJ_FIELD(isVisible), KJ_FIELD(offset));
// The direct color has four variants, with twilight split into a day side and a night side. The
// direct intensity and both ambient groups have three, with a single twilight value, so the groups
// do not match one to one.
KJ_REGISTER_COMPONENT(DirectionalLightComponent, KJ_FIELD(direction), KJ_FIELD(ambientDirection),
                      KJ_FIELD(invSunVertical), KJ_FIELD(verticalAngle), KJ_FIELD(horizontalAngle), KJ_FIELD(color),
                      KJ_FIELD(intensity), KJ_FIELD(ambientColor), KJ_FIELD(ambientIntensity),
                      KJ_FIELD(atmosphereLight), KJ_FIELD(cloudColor), KJ_FIELD(directColorDay),
                      KJ_FIELD(directColorTwilightDaySide), KJ_FIELD(directColorTwilightNightSide),
                      KJ_FIELD(directColorNight), KJ_FIELD(directIntensityDay), KJ_FIELD(directIntensityTwilight),
                      KJ_FIELD(directIntensityNight), KJ_FIELD(ambientColorDay), KJ_FIELD(ambientColorTwilight),
                      KJ_FIELD(ambientColorNight), KJ_FIELD(ambientIntensityDay), KJ_FIELD(ambientIntensityTwilight),
                      KJ_FIELD(ambientIntensityNight), KJ_FIELD(directionalLightSpecialMultiplier),
                      KJ_FIELD(staticLightDirection));
// viewToCookie, scale and cookieTexture each have a counterpart ending in Blend, while speed, pos
// and viewToCookieAmbient have none. cookieBlend is a field of its own and not half of such a
// pair.
KJ_REGISTER_COMPONENT(CascadeShadowComponent, KJ_FIELD(shadowCameras), KJ_FIELD(viewToShadowMap),
                      KJ_FIELD(shadowCameraSizes), KJ_FIELD(shadowSplits), KJ_FIELD(splitBias),
                      KJ_FIELD(splitBiasDialogue), KJ_FIELD(viewToCookieAmbient), KJ_FIELD(viewToCookie),
                      KJ_FIELD(speed), KJ_FIELD(pos), KJ_FIELD(scale), KJ_FIELD(viewToCookieBlend),
                      KJ_FIELD(scaleBlend), KJ_FIELD(cookieBlend), KJ_FIELD(cookieIntensity), KJ_FIELD(cookieTexture),
                      KJ_FIELD(cookieTextureBlend));
// Both cloud speeds and both sky textures come with a Blend counterpart. dayAmount and nightAmount
// are registered independently, so no rule here makes them add up to a fixed total.
KJ_REGISTER_COMPONENT(FogComponent, KJ_FIELD(fogColorDay), KJ_FIELD(fogColorNight), KJ_FIELD(densityNoiseScale),
                      KJ_FIELD(densityNoiseOffset), KJ_FIELD(fogSpeed), KJ_FIELD(fogSpeedDamp),
                      KJ_FIELD(fogSpeedMultiplier), KJ_FIELD(playerAltitude), KJ_FIELD(density),
                      KJ_FIELD(heightDensity), KJ_FIELD(scatteringCoef), KJ_FIELD(aerosolWeight),
                      KJ_FIELD(godrayWeight), KJ_FIELD(interiorSkyWeight), KJ_FIELD(removeWaterPlane),
                      KJ_FIELD(interiorWeather), KJ_FIELD(aerosolSizes), KJ_FIELD(atmosphereThickness),
                      KJ_FIELD(atmosphereThicknessHorizon), KJ_FIELD(skyBlendWeight), KJ_FIELD(frontCloudSpeed),
                      KJ_FIELD(backCloudSpeed), KJ_FIELD(frontCloudSpeedBlend), KJ_FIELD(backCloudSpeedBlend),
                      KJ_FIELD(nightAmount), KJ_FIELD(dayAmount), KJ_FIELD(pointLightMultiplier),
                      KJ_FIELD(skyBackTexture), KJ_FIELD(skyFrontTexture), KJ_FIELD(skyBackTextureBlend),
                      KJ_FIELD(skyFrontTextureBlend));
// Three groups of intensity, size and texture. The object group's texture field ends in Name,
// unlike the other two, and grassBlockerScale stands outside the groups.
KJ_REGISTER_COMPONENT(MapSplatComponent, KJ_FIELD(aoIntensity), KJ_FIELD(aoSize), KJ_FIELD(aoSplatTexture),
                      KJ_FIELD(coverIntensity), KJ_FIELD(coverSize), KJ_FIELD(coverSplatTexture),
                      KJ_FIELD(objectIntensity), KJ_FIELD(objectSize), KJ_FIELD(objectSplatTextureName),
                      KJ_FIELD(grassBlockerScale));
// scale and scaleRange are both registered whatever useScaleRange holds, so neither entry depends
// on the switch.
KJ_REGISTER_COMPONENT(MapMarkerComponent,
    KJ_FIELD(textureName),
    KJ_FIELD(useScaleRange),
    KJ_FIELD(scaleRange),
    KJ_FIELD(scale),
    KJ_FIELD(layer),
    KJ_FIELD(skip));
KJ_REGISTER_COMPONENT(InventoryIconComponent, KJ_FIELD(textureName), KJ_FIELD(bulletTextureName));
// exposure is registered together with its day and night variants. The vignette has a separate
// night texture but one color scale, and introMonochromaticity is held apart from
// monochromaticity.
KJ_REGISTER_COMPONENT(PostProcessConfigComponent, KJ_FIELD(exposure), KJ_FIELD(exposureDay), KJ_FIELD(exposureNight),
                      KJ_FIELD(bloomIntensity), KJ_FIELD(heatDistortIntensity), KJ_FIELD(heatDistortSize),
                      KJ_FIELD(lensFlareIntensity), KJ_FIELD(tonemapBlackCutoff),
                      KJ_FIELD(filmGrainMultiplierIntensity), KJ_FIELD(filmGrainAdditiveIntensity),
                      KJ_FIELD(vignetteColorScale), KJ_FIELD(dofFocalPlane), KJ_FIELD(dofFocalLength),
                      KJ_FIELD(dofAperture), KJ_FIELD(dofNearMaxCoc), KJ_FIELD(dofFarMaxCoc),
                      KJ_FIELD(dofSmoothingSpeed), KJ_FIELD(nightIntensity), KJ_FIELD(sharpness),
                      KJ_FIELD(introMonochromaticity), KJ_FIELD(monochromaticity), KJ_FIELD(blueNoiseTexture),
                      KJ_FIELD(vignetteTexture), KJ_FIELD(vignetteNightTexture));
// The weather pair is named prev and current, but the particle id pair is named old and current.
// particleTemplates is a separate field from both id fields.
KJ_REGISTER_COMPONENT(WeatherComponent, KJ_FIELD(isDynamicWeather), KJ_FIELD(timeOfDay), KJ_FIELD(smoothTime),
                      KJ_FIELD(smoothDuration), KJ_FIELD(forceDayTimeUpdate), KJ_FIELD(desertShaderStrength),
                      KJ_FIELD(snowShaderStrength), KJ_FIELD(wetShaderStrength), KJ_FIELD(rainShaderStrength),
                      KJ_FIELD(prevWeather), KJ_FIELD(currentWeather), KJ_FIELD(ambientLoop),
                      KJ_FIELD(ambientLoopVolume), KJ_FIELD(particleTemplates), KJ_FIELD(currentWeatherParticlesIds),
                      KJ_FIELD(oldWeatherParticlesIds));
