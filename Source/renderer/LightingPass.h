#pragma once
// The deferred lighting of one frame: from the filled geometry buffer ("AlbedoBuffer",
// "NormalBuffer", "IdBuffer", "DepthBuffer") and the cascaded shadow map ("ShadowMap") to lit HDR
// colour in "HDR1": the light list and its blocks, linear depth, the depth pyramid, ambient
// occlusion (with screen-space effects), the sky behind everything, the screen shadow mask (the
// cascades and the cloud shadow), the projected depth, then the sun, one sphere per point light
// and the ambient light, and finally the depth kept for the next frame.
//
//   LightingSetup setup;                 // sun, ambient, cascades, the light sphere
//   kj::Array<LightRecord> lights;       // world positions, colours, intensities
//   renderLighting(renderer, camera, setup, lights);
//
// Everything is looked up by name where it is used; a missing effect or target throws
// kj::Exception "Resource \"%s\" (of type %s) not found" and the blocks bound so far stay bound.
#include "renderer/LightRecords.h"

#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;
class FogComponent;
class MeshRenderer;
struct CascadeShadowUniforms;
struct FogUniforms;
struct LightUniforms;

namespace kj {
class GeometryBase;
class SubTexture2D;
}

struct LightingSetup {
    // The sun: the direction its light travels (world space), colour 0 to 1 and intensity.
    kj::Vector3<float> sunDirection{0.0f, 0.0f, -1.0f};
    kj::Vector3<float> sunColor{1.0f, 1.0f, 1.0f};
    float sunIntensity = 1.0f;
    // The sky's light: the direction faces are lit from most (world space) and its colour.
    kj::Vector3<float> ambientDirection{0.0f, 0.0f, 1.0f};
    kj::Vector3<float> ambientColor{0.3f, 0.3f, 0.3f};
    // The direction of the player's soft shadow (world space); none: the ambient direction.
    kj::Maybe<kj::Vector3<float>> softShadowDirection;
    // The sky: the light the atmosphere scatters, the clouds' colour and the sun's inverse
    // height, and the fog with its sky layers (none: the fog block keeps its values and the sky
    // layers are the null texture).
    kj::Vector3<float> atmosphereLight;
    kj::Vector3<float> cloudColor;
    float invSunVertical = 1.0f;
    const FogComponent* fog = nullptr;
    // The blue noise the ambient occlusion samples (none: the null texture).
    const kj::SubTexture2D* blueNoise = nullptr;
    // The world's request to clear the terrain radiance first, with the colour to clear it to.
    bool clearRadiance = false;
    kj::Vector4<float> radianceClearColor;
    // The screen transition's master intensities.
    float directLightIntensity = 1.0f;
    float ambientLightIntensity = 1.0f;
    float pointLightIntensity = 1.0f;
    float particleIntensity = 1.0f;
    float fogIntensity = 1.0f;
    // The fog's point-light multiplier.
    float pointLightMultiplier = 1.0f;
    // The cascades: each cascade's view-to-shadow-map matrix (view space to the map's u, v and
    // depth), its camera size, and the view depths where cascades 1 to 3 begin (0: none).
    int32_t cascadeCount = 0;
    kj::Matrix44 viewToShadowMap[4];
    kj::Vector4<float> shadowCameraSizes[4];
    float shadowSplits[4] = {};
    float shadowRange = 100.0f;
    // The cloud shadow (the cookie): its strength (0: none), the weight of the second texture,
    // the matrices from view space to each texture's coordinates (x, y) and the two textures
    // (none: the null texture, which shades nothing).
    float cookieIntensity = 0.0f;
    float cookieBlend = 1.0f;
    kj::Matrix44 viewToCookie;
    kj::Matrix44 viewToCookieBlend;
    kj::Matrix44 viewToCookieAmbient;
    const kj::SubTexture2D* cookieTexture = nullptr;
    const kj::SubTexture2D* cookieTextureBlend = nullptr;
    // The light volume: its mesh and the scale that puts its corner at 1.13 on each axis.
    const kj::GeometryBase* lightSphere = nullptr;
    kj::Vector3<float> lightSphereFit{1.0f, 1.0f, 1.0f};
};

// The cascade block from the setup, the view matrix and the shadow range (at most 4 cascades),
// with the cloud shadow's strength, blend and matrices.
void fillCascadeShadowUniforms(CascadeShadowUniforms& block, const LightingSetup& setup, const kj::Matrix44& view);
// The view-dependent light fields: sun and ambient directions in view space, unit colours, and
// the sun's intensity times its colour's length.
void fillViewLightUniforms(LightUniforms& block, const LightingSetup& setup, const kj::Matrix44& view);

// The fog block from the fog component, the camera, the atmosphere's light, the shadow range and
// the world size W: heights and noise in the world's units, the camera in map units (x / W.x,
// y / W.y, z).
void fillFogUniforms(FogUniforms& block, const FogComponent& fog, const Camera& camera,
                     const kj::Vector3<float>& atmosphereLight, float shadowRange, const kj::Vector3<float>& worldSize);

// The whole lighting pass. lights holds the frame's lights with world positions; it is given its
// view positions and distances and sorted nearest first, and stays for later passes.
void renderLighting(MeshRenderer& renderer, const Camera& camera, const LightingSetup& setup,
                    kj::Array<LightRecord>& lights);
// The point-light step alone: one sphere per light of the list whose brightness gives a radius
// above 0.001 and whose sphere meets the camera's frustum, into the bound target, with the camera,
// light and geometry-buffer blocks already bound. The spheres go out in list order as instanced
// draws, one per run of lights with the same effect and at most kLightVolumesPerDraw each.
// Returns the number drawn.
int32_t drawPointLightVolumes(MeshRenderer& renderer, const Camera& camera, const kj::Matrix44& viewProj,
                              const LightingSetup& setup, const kj::Array<LightRecord>& lights);
// A sphere of radius 1 about the origin (rings x segments quads of default vertices, 16-bit
// indices), wound so that its outside faces front; for light volumes where the world's light-sphere
// asset is not loaded (tools, tests). Its fit is 1.13 on each axis.
kj::SharedPtr<kj::GeometryBase> makeLightSphereGeometry(int32_t rings, int32_t segments);
// The number of point-light volumes the last renderLighting drew.
int32_t lastDrawnLightVolumes() noexcept;
