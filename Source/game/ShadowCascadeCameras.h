#pragma once
// The frame's shadow cascades: for each entity of the weather view, the sun's cascade cameras are
// fitted to the main camera (engine/render/ShadowCascades.h) and the shaders' matrices published:
// per cascade, main-camera view space straight to the shadow atlas (the cascades side by side
// across u, v flipped), and the three cloud-shadow projections.
//
//   computeShadowCascadeCameras(camera, config, &terrain, {x - r, y - r}, {x + r, y + r}, r, waterLevel);
//
// A cascade camera's viewport is its column of the atlas (shadowMapSize square); the fitting
// reads it for the texel size before it is assigned, so a new camera is snapped with its
// construction viewport on its first frame.
#include "engine/math/Vector.h"

class GameConfig;
class PerspectiveCamera;
class ShadowGround;

void computeShadowCascadeCameras(const PerspectiveCamera& camera, const GameConfig& config, const ShadowGround* ground,
                                 const kj::Vector2<float>& rectMin, const kj::Vector2<float>& rectMax,
                                 float shadowRange, float waterLevel);
