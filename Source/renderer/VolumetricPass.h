#pragma once
// The volumetric pass of one drawn frame, between the lighting ("HDR1") and post-processing
// ("HDR2"): screen-space god rays (with screen-space effects, into "Godray1" and "Godray2" by turns,
// the other one as history), the height fog with its atmosphere as one full-screen draw from
// "HDR1" into "HDR2", a glow around the night's fog-glow point lights, the particles and the
// weapon trails.
//
//   VolumetricSetup setup;   // the light sphere the glows are drawn with
//   renderVolumetric(renderer, particles, camera, lights, setup);   // the weather's rows
//
// Without a weather entity the parts that read it are skipped: "HDR1" is copied into "HDR2"
// instead of the fog, no glow is drawn, the light blocks keep their values and the cookie slots
// hold the null texture. A missing effect, texture or target throws kj::Exception "Resource \"%s\"
// (of type %s) not found" and the blocks bound so far stay bound. Main thread only; the particle
// preparation is waited for right before the particles are drawn.
#include "renderer/LightRecords.h"

#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;
class DirectionalLightComponent;
class FogComponent;
class MeshRenderer;
class ParticleRenderer;
class WeaponTrailComponent;
struct LightUniforms;
struct WeaponTrailVertex;

namespace kj {
class GeometryBase;
}
namespace shared {
struct WeatherViewCursor;
}

struct VolumetricSetup {
    // The glow's sphere mesh and the scale that puts its half extent at 1.13 on each axis.
    const kj::GeometryBase* lightSphere = nullptr;
    kj::Vector3<float> lightSphereFit{1.0f, 1.0f, 1.0f};
};

// The sun and sky fields of LightUniforms from the weather's light (directions in view space).
void fillVolumetricLightUniforms(LightUniforms& out, const kj::Matrix44& view, const DirectionalLightComponent& light);
// The same with the light's special multiplier, for the particles.
void fillParticleLightUniforms(LightUniforms& out, const DirectionalLightComponent& light, const kj::Matrix44& view);

// The glow of a fog-glow light seen from camera through the height fog: its colour and sphere
// radius; false when the light has no fog glow or the radius is below 0.001.
bool computeFogGlow(const LightRecord& light, const FogComponent& fog, const kj::Vector3<float>& camera,
                    kj::Vector3<float>& colour, float& radius) noexcept;

// Whether the particles are drawn straight into "HDR2" (the define "HIGH_QUALITY" or
// "ULTRA_QUALITY", exactly) rather than through "ParticleBuffer".
bool drawsParticlesDirectly(const kj::String& shaderDefine) noexcept;

// Five vertices per live sample of the trail (oldest first) into out, which holds room for
// 5 x 256; the number of samples written, 0 when fewer than two are live.
int32_t writeTrailVertices(const WeaponTrailComponent& trail, WeaponTrailVertex* out) noexcept;

// The pass with the rows of the shared weather view.
void renderVolumetric(MeshRenderer& renderer, ParticleRenderer& particles, const Camera& camera,
                      const kj::Array<LightRecord>& lights, const VolumetricSetup& setup);
// The same with given weather rows (count 0: none).
void renderVolumetric(MeshRenderer& renderer, ParticleRenderer& particles, const Camera& camera,
                      const kj::Array<LightRecord>& lights, const VolumetricSetup& setup,
                      const shared::WeatherViewCursor* weather, int32_t weatherCount);

// What the last pass drew: fog-glow spheres, weapon trails.
struct VolumetricCounts {
    int32_t glows = 0;
    int32_t trails = 0;
    bool godrays = false;
    bool fog = false;
};
const VolumetricCounts& lastVolumetricCounts() noexcept;
