#pragma once
// Shadow cascade fitting: the main camera's visible depth is split into cascades (a blend of
// logarithmic and uniform splits), shortened where the view drops below the ground, and one
// orthographic light camera is fitted around each slice as seen from the light, its box snapped
// to shadow-map texels.
//
//   fitShadowCascades(camera, rectMin, rectMax, light, 4, 0.5f, splits, cameras, sizes,
//                     waterLevel, 60.0f, true, &terrain);
//
// Each cascade's light-space box is the slice's bounds cut by the rectangle around the camera and
// by the ground; edges are padded by 0.2 and snapped down to whole texels of the camera's
// viewport; the box reaches toward the light by its own depth, at least 40 units. A light camera
// sits at the origin looking along the light; for a vertical light, whose look-at the camera's
// straight-down guard would refuse, the view is built with a horizontal up vector.
#include "engine/math/Vector.h"
#include "engine/render/Camera.h"

#include <cstdint>

// What the fitting asks of the ground: the lowest height of the terrain inside a camera's frustum
// (0 when no terrain lies inside).
class ShadowGround {
public:
    virtual ~ShadowGround();
    virtual float getMinHeightInFrustum(const Camera& camera) const = 0;
};

// Splits, clips and fits cascadeCount cascades. splits, cameras and sizes hold cascadeCount
// entries: splits[i] is the view distance where cascade i starts (splits[0] the near plane);
// sizes[i] gets the fitted box's width, height and depth (w is left alone). light points from the
// light into the scene, unit length. A null ground counts as height 0 everywhere.
void fitShadowCascades(const PerspectiveCamera& camera, const kj::Vector2<float>& rectMin,
                       const kj::Vector2<float>& rectMax, const kj::Vector3<float>& light, int32_t cascadeCount,
                       float splitBias, float* splits, OrthographicCamera* cameras, kj::Vector4<float>* sizes,
                       float waterLevel, float shadowRange, bool orientationFit, const ShadowGround* ground);

// Fits one cascade camera to the world-space box and points (pointCount of them, transformed into
// the light's view space in place). With orientationFit the up vector is the one of 60 turns
// through a quarter circle that gives the smallest light-space rectangle.
void fitShadowCamera(const kj::Vector3<float>& light, const kj::Vector3<float>& boxMin,
                     const kj::Vector3<float>& boxMax, OrthographicCamera& camera, kj::Vector4<float>& size,
                     kj::Vector3<float>* points, int32_t pointCount, bool orientationFit);

// value rounded down to a whole multiple of texel; left as it is when the quotient lies outside
// the 32-bit integer range (or is not a number).
float snapToTexel(float value, float texel) noexcept;

// The split distances of n cascades from near to far (n + 1 values, the last = far): splitBias 0
// is logarithmic, 1 uniform.
void computeCascadeSplits(float nearPlane, float farPlane, int32_t n, float splitBias, float* splits) noexcept;
