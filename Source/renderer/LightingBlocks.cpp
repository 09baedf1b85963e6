// Block fills of the deferred lighting pass and the terrain bakes.
#include "renderer/LightingBlocks.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/render/Camera.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <bit>
#include <cmath>

kj::Vector4<float> transformPoint(const kj::Vector3<float>& p, const kj::Matrix44& m) noexcept
{
    float out[4];
    // Sums down column j with w = 1, so row 3 is added unscaled; w is returned undivided, and
    // projecting callers must divide by it themselves.
    for (int j = 0; j < 4; ++j)
        out[j] = p.x * m(0, j) + p.y * m(1, j) + p.z * m(2, j) + m(3, j);
    return {out[0], out[1], out[2], out[3]};
}

void finishLightList(LightRecord* records, int32_t count, const kj::Matrix44& view)
{
    for (int32_t i = 0; i < count; ++i) {
        const kj::Vector4<float> v = transformPoint(records[i].worldPosition, view);
        // Dropping w relies on view being affine, where w stays 1.
        records[i].viewPosition = {v.x, v.y, v.z};
        records[i].distance = records[i].viewPosition.length();
    }
    // Must come last: the sort key is the distance written above, and fillForwardLightUniforms
    // keeps the front of the array.
    sortLightRecords(records, count);
}

void fillForwardLightUniforms(ForwardRendererUniforms& block, const LightRecord* records, int32_t count) noexcept
{
    // With 40 records the last 8 are dropped, the farthest ones once finishLightList has run; a
    // negative count becomes 0.
    const int32_t kept = std::clamp(count, 0, kForwardLightCapacity);
    block.pointLightCount = kept;
    for (int32_t i = 0; i < kept; ++i) {
        const LightRecord& r = records[i];
        block.pointLightPositions[i] = {r.viewPosition.x, r.viewPosition.y, r.viewPosition.z, 1.0f};
        block.pointLightColors[i] = {r.color.r, r.color.g, r.color.b, 1.0f};
        block.isPointLightParticleLightingEnabled[i] = {float(r.isParticleLightingEnabled), 0.0f, 0.0f, 0.0f};
    }
}

float particleLightWeight(float age, float lifetime, float scaleInTime, float scaleOutTime, float lightFactor) noexcept
{
    // Age 0.5 of 4 with scale-in 2, scale-out 7 and factor 2 gives 0.25 x 2 x 0.5 = 0.25. There is
    // no lower clamp: past its lifetime a particle's last term turns negative, so the weight fails
    // the caller's above-zero test.
    return std::min(age / scaleInTime, 1.0f) * lightFactor * std::min((lifetime - age) / scaleOutTime, 1.0f);
}

float pointLightBrightness(const LightRecord& light, float multiplier) noexcept
{
    const kj::Vector3<float> colour{light.color.r, light.color.g, light.color.b};
    // The colour's length moves into the brightness here because fillPointLightUniforms stores the
    // colour at unit length; their product restores the full strength.
    return colour.length() * light.intensity * multiplier;
}

float pointLightRadius(float brightness) noexcept
{
    // The bit pattern fixes the exact float factor. Brightness 12 gives a radius of about 10; a
    // negative brightness would give NaN.
    return std::sqrt(std::bit_cast<float>(0x41055556u) * brightness);
}

void fillPointLightUniforms(PointLightUniforms& block, const LightRecord& light, const kj::Matrix44& viewProj,
                            float brightness) noexcept
{
    block.pointLightPosition = light.viewPosition;
    const kj::Vector4<float> clip = transformPoint(light.worldPosition, viewProj);
    // Perspective divide, then -1..1 to 0..1 with y flipped, since texture v runs downwards: clip
    // x 1, y 1, w 2 gives (0.75, 0.25). Depth is divided but not remapped.
    block.pointLightPositionProjected = {clip.x / clip.w * 0.5f + 0.5f, -(clip.y / clip.w) * 0.5f + 0.5f,
                                         clip.z / clip.w};
    kj::Vector3<float> colour{light.color.r, light.color.g, light.color.b};
    const float length = colour.length();
    // A black light keeps its zero colour instead of dividing by zero and passing NaN on.
    if (length > 0.0f)
        colour /= length;
    block.pointLightColor = colour;
    block.pointLightIntensity = brightness;
}

void fillLightVolumeTransform(PerObjectUniforms& block, const kj::Matrix44& viewProj, const LightRecord& light,
                              float radius, const kj::Vector3<float>& fit) noexcept
{
    kj::Matrix44 placement;
    placement.scaleTranslation(light.worldPosition, {fit.x * radius, fit.y * radius, fit.z * radius});
    // Vectors are rows, so the placement stands on the left and is applied first; swapping the
    // operands would scale and move in clip space.
    block.objectToClip = kj::multiply(placement, viewProj);
}

void fillPointLightVolumeInstance(PointLightVolumeInstance& out, const kj::Matrix44& viewProj, const LightRecord& light,
                                  float brightness, float radius, const kj::Vector3<float>& fit) noexcept
{
    PerObjectUniforms placement;
    // Goes through the per-object fill, so instanced volumes get the same matrix as singly drawn
    // ones.
    fillLightVolumeTransform(placement, viewProj, light, radius, fit);
    const kj::Matrix44& m = placement.objectToClip;
    kj::Vector4<float>* const columns[4] = {&out.toClipX, &out.toClipY, &out.toClipZ, &out.toClipW};
    // Takes columns, not rows, so that the dot product of (p, 1) with toClipX is clip x, the same
    // sum as in transformPoint.
    for (int j = 0; j < 4; ++j)
        *columns[j] = {m(0, j), m(1, j), m(2, j), m(3, j)};
    PointLightUniforms block;
    fillPointLightUniforms(block, light, viewProj, brightness);
    out.viewPosition = block.pointLightPosition;
    out.brightness = block.pointLightIntensity;
    out.color = block.pointLightColor;
}

float terrainRadianceMipBias(const kj::Vector3<float>& worldSize) noexcept
{
    // A mean side of 1024 gives 1; sides averaging 2048 or more give 0, and 128 or less give 4.
    return std::clamp(std::log2(2048.0f / ((worldSize.x + worldSize.y) * 0.5f)), 0.0f, 4.0f);
}

void fillBakeTerrainUniforms(TerrainUniforms& block, const kj::Vector3<float>& s, int32_t heightTexels,
                             float waterHeight, int32_t colorWidth, int32_t colorHeight) noexcept
{
    block.worldMapScale = s;
    // No component of s may be zero, here or in the divisions by s.z below.
    block.invWorldMapScale = {1.0f / s.x, 1.0f / s.y, 1.0f / s.z};
    // One height texel's world width over the height scale: 1024 across 512 texels with s.z 100
    // gives 0.02.
    block.normalScale = s.x / (float(heightTexels) * s.z);
    block.waterLevel = waterHeight;
    block.waterLevelScaled = waterHeight / s.z;
    block.heightFieldPenumbraSizeMapScale = 2.0f * s.z;
    block.invTerrainColorSize = {1.0f / float(colorWidth), 1.0f / float(colorHeight)};
    block.terrainRadianceMipBias = terrainRadianceMipBias(s);
}

float mapCoverageFraction(const Camera& camera, const kj::Vector3<float>& worldSize) noexcept
{
    // Height is ignored. A camera at (100, 200) on a 400 by 600 map has reach (300, 400), length
    // 500; with a far plane of 1000 the fraction is 0.5.
    const kj::Vector2<float> reach{worldSize.x - camera.position.x, worldSize.y - camera.position.y};
    return std::min(reach.length() / camera.farPlane, 1.0f);
}

void buildCoverageTriangle(const Camera& camera, const kj::Vector3<float>& worldSize, float fraction,
                           bool pushCamera, DefaultVertex out[3]) noexcept
{
    Frustum part;
    camera.frustumCorners.slice(0.0f, fraction, part);
    auto toMap = [&](const kj::Vector3<float>& p) { return kj::Vector2<float>{p.x / worldSize.x, p.y / worldSize.y}; };
    // Averaging corners 4 with 7 and 5 with 6 flattens the slice's far face to one point per side,
    // leaving a triangle with the camera.
    kj::Vector2<float> corners[3] = {toMap(camera.position), toMap((part.corners[4] + part.corners[7]) * 0.5f),
                                     toMap((part.corners[5] + part.corners[6]) * 0.5f)};
    // Taken before the loop moves a corner, so the pushes don't influence one another.
    const kj::Vector2<float> centre = (corners[0] + corners[1] + corners[2]) / 3.0f;
    for (int i = pushCamera ? 0 : 1; i < 3; ++i) {
        kj::Vector2<float> away = corners[i] - centre;
        const float length = away.length();
        // Dividing by the length makes the push 0.02 whatever the triangle's size; a corner lying
        // on the centroid has no direction and stays put.
        if (length > 0.0f)
            corners[i] += away * (0.02f / length);
    }
    for (int i = 0; i < 3; ++i) {
        // Map (0.25, 0.75) lands at clip (-0.5, -0.5). The pushed corner also serves as texture
        // coordinate, so widening the triangle doesn't shift the image on the map.
        out[i].position = {2.0f * corners[i].x - 1.0f, 1.0f - 2.0f * corners[i].y, 1.0f};
        out[i].texCoord0 = corners[i];
        out[i].color = kj::RGBA{255, 255, 255, 255};
    }
}

// Keep these entries in step with the struct's fields, whose order is the order the instance
// attributes are read in.
KJ_REGISTER_CLASS(PointLightVolumeInstance, kj::RTTINoParent,
                  KJ_FIELD(toClipX, new kj::ReflectVertexAttribute("a_lightToClipX", false)),
                  KJ_FIELD(toClipY, new kj::ReflectVertexAttribute("a_lightToClipY", false)),
                  KJ_FIELD(toClipZ, new kj::ReflectVertexAttribute("a_lightToClipZ", false)),
                  KJ_FIELD(toClipW, new kj::ReflectVertexAttribute("a_lightToClipW", false)),
                  KJ_FIELD(viewPosition, new kj::ReflectVertexAttribute("a_lightViewPosition", false)),
                  KJ_FIELD(brightness, new kj::ReflectVertexAttribute("a_lightBrightness", false)),
                  KJ_FIELD(color, new kj::ReflectVertexAttribute("a_lightColor", false)));
// Four 16-byte columns, 12 for the position, 4 for the brightness and 12 for the colour make 92;
// padding or an added field stops the build.
static_assert(sizeof(PointLightVolumeInstance) == 92);
