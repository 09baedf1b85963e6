#pragma once
// The block fills of the deferred lighting pass and of the terrain bakes: the forward light block
// (the 32 nearest lights), the per-light blocks of the light volumes, the particle light weight,
// the terrain bake block and the triangle of the world map that the camera sees.
//
//   finishLightList(lights.data(), lights.count(), camera.view);   // view positions, nearest first
//   fillForwardLightUniforms(forward, lights.data(), lights.count());
//   const float b = pointLightBrightness(lights[i], fog.pointLightMultiplier);
//   const float r = pointLightRadius(b);                           // skip when r <= 0.001
#include "renderer/LightRecords.h"

#include "engine/math/Matrix.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

class Camera;
struct ForwardRendererUniforms;
struct PerObjectUniforms;
struct PointLightUniforms;
struct TerrainUniforms;

// Capacity of the forward light block.
constexpr int32_t kForwardLightCapacity = 32;

// p x M with w = 1 (row vectors, translation in row 3), returning all four components.
kj::Vector4<float> transformPoint(const kj::Vector3<float>& p, const kj::Matrix44& m) noexcept;

// Fills every record's view-space position (world position x view) and distance (its length),
// then sorts the records nearest first.
void finishLightList(LightRecord* records, int32_t count, const kj::Matrix44& view);

// pointLightCount = min(count, 32); for each of those records its view position (w 1), colour
// (w 1) and particle-lighting flag. Records beyond the count keep their last values.
void fillForwardLightUniforms(ForwardRendererUniforms& block, const LightRecord* records, int32_t count) noexcept;

// The light weight of a particle of age t and lifetime L: min(t / scaleIn, 1) x factor x
// min((L - t) / scaleOut, 1). A light is added only when the weight is above 0.
float particleLightWeight(float age, float lifetime, float scaleInTime, float scaleOutTime, float lightFactor) noexcept;

// b = length(colour) x intensity x multiplier.
float pointLightBrightness(const LightRecord& light, float multiplier) noexcept;
// r = sqrt(8.333334 b), so that b / r^2 is about 0.12 at the sphere's edge.
float pointLightRadius(float brightness) noexcept;

// Position in view space and projected to texture space, unit colour and brightness.
void fillPointLightUniforms(PointLightUniforms& block, const LightRecord& light, const kj::Matrix44& viewProj,
                            float brightness) noexcept;
// objectToClip = scale by fit x radius, translate to the light, then viewProj.
void fillLightVolumeTransform(PerObjectUniforms& block, const kj::Matrix44& viewProj, const LightRecord& light,
                              float radius, const kj::Vector3<float>& fit) noexcept;

// One light volume of the instanced point-light draw, a vertex format of instance attributes read
// in field order as INSTANCE_A to INSTANCE_G: the columns of the sphere's object-to-clip matrix
// (clip = (p, 1) . column), then the light's view position, brightness and unit colour.
struct PointLightVolumeInstance {
    kj::Vector4<float> toClipX;
    kj::Vector4<float> toClipY;
    kj::Vector4<float> toClipZ;
    kj::Vector4<float> toClipW;
    kj::Vector3<float> viewPosition;
    float brightness = 0.0f;
    kj::Vector3<float> color;
};

// Light volumes drawn by one instanced draw at most.
constexpr int32_t kLightVolumesPerDraw = 256;

// The instance record of a light: the matrix of fillLightVolumeTransform, and the view position,
// unit colour and brightness of fillPointLightUniforms.
void fillPointLightVolumeInstance(PointLightVolumeInstance& out, const kj::Matrix44& viewProj, const LightRecord& light,
                                  float brightness, float radius, const kj::Vector3<float>& fit) noexcept;

// log2(2048 / ((S.x + S.y) / 2)) clamped to [0, 4].
float terrainRadianceMipBias(const kj::Vector3<float>& worldSize) noexcept;

// The colour bake's block from the world size S, the width in texels of the height texture, the
// water height and the size of the colour target. blendMapSize, invBlendMapSize, colorize and
// tileScale are left as they are.
void fillBakeTerrainUniforms(TerrainUniforms& block, const kj::Vector3<float>& worldSize, int32_t heightTexels,
                             float waterHeight, int32_t colorWidth, int32_t colorHeight) noexcept;

// The fraction of the camera's depth that reaches the far corner of the world map:
// min(length((W.x, W.y) - camera xy) / far, 1).
float mapCoverageFraction(const Camera& camera, const kj::Vector3<float>& worldSize) noexcept;
// The triangle of the world map seen by the camera up to depth fraction f: the camera position
// and the mid-points of the slice's far left and far right edges, in map coordinates, as clip
// positions (2u - 1, 1 - 2v, 1) with texture coordinate (u, v). Corners are pushed 0.02 map units
// away from the centroid; the camera corner only when pushCamera is set.
void buildCoverageTriangle(const Camera& camera, const kj::Vector3<float>& worldSize, float fraction,
                           bool pushCamera, DefaultVertex out[3]) noexcept;

KJ_DECLARE_CLASS(PointLightVolumeInstance);
