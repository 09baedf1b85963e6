#pragma once
// What the lighting pass reads of the live world: the weather entity's first row gives the sun,
// the sky's light, the master intensities, the cascades and the fog; the visible point lights
// give the frame's light list; the light-volume sphere is the model "LightSphere-02".
//
//   renderDeferredLighting(renderer, camera, shadowRange, lights);   // each frame, after the shadows
#include "renderer/LightingPass.h"

namespace shared {
struct WeatherViewCursor;
}

// The sun, the sky, the master intensities, the fog and the cascades of one weather row; the
// shadow range is given.
void fillLightingSetup(LightingSetup& setup, const shared::WeatherViewCursor& row, float shadowRange);
// Appends one record per visible point light (world position, colour, intensity, flags); a light
// whose entity has both a hide and an instance component is skipped while the instance is
// hidden, and otherwise lowered by the hide value.
void collectPointLights(kj::Array<LightRecord>& lights);
// Appends one record per lit particle of the visible particle effects in range whose parameters
// give a point light: for each live particle the weight particleLightWeight(age, lifetime,
// scale-in time, scale-out time, light factor); a weight above 0 gives a record at the particle
// with the light's colour, shadow and fog-glow flags, intensity weight x animatedIntensity and no
// particle lighting.
void collectParticleLights(kj::Array<LightRecord>& lights);
// With a torch in the player's inventory (the first slot holding an item named "Torch"): the
// direction from the player's origin to the last point light attached to it, (0, 0, 0) when the
// light sits at the origin; none without a torch or a light on it.
kj::Maybe<kj::Vector3<float>> torchShadowDirection(const kj::Vector3<float>& playerOrigin);
// The lighting pass on the live world: the setup from the first weather row (the defaults
// without one), lights rebuilt as the frame's light list (point lights, then particle lights,
// sorted nearest first, for the later passes), and the light sphere. Throws kj::Exception "Resource \"LightSphere-02\" (of type
// AssetData) not found" without the model.
void renderDeferredLighting(MeshRenderer& renderer, const Camera& camera, float shadowRange,
                            kj::Array<LightRecord>& lights);
