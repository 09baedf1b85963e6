#pragma once
// ScenePasses: the world renderer's passes as the scene draw (World::Impl::drawScene) calls them,
// one operation per step, so that the order is the scene draw's alone. The world draws through
// makeMeshScenePasses (the game context's mesh renderer); tests put a recorder in its place.
//
//   passes.prepareParticles(camera, nightFactor);
//   passes.fitShadowCameras(camera, range, min, max, waterLevel);
//   passes.renderMeshes(gameCamera, terrain, waterLevel);
//   passes.beginGeometryBuffer(camera);        // bound and cleared
//   passes.cameraPass(camera, 1, water);       // the terrain and foliage pass
//   passes.beginShadowMap();
//   passes.cameraPass(cascade, 0, water);      // per shadow camera
//   passes.deferredLighting(camera, range, isRenderHistoryReset);
//   passes.volumetric(camera);
//   passes.postProcess(camera, directory, target);
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;
class PerspectiveCamera;
class ParticleSystem;
class Terrain;
class GameContext;
namespace kj {
class FrameBuffer;
class GeometryBase;
class SubTexture2D;
}

// The water plane one camera pass draws: none when geometry is null.
struct ScenePassWater {
    kj::SharedPtr<kj::GeometryBase> geometry;
    kj::SubTexture2D* albedo = nullptr;
    kj::SubTexture2D* normal = nullptr;
    kj::SubTexture2D* roughness = nullptr;
    kj::Vector2<float> centre;
    float height = 0.0f;
};

class ScenePasses {
public:
    virtual ~ScenePasses();
    // Starts the particles' preparation for the camera (joined by the first camera pass).
    virtual void prepareParticles(const Camera& camera, float nightFactor) = 0;
    virtual void fitShadowCameras(const PerspectiveCamera& camera, float shadowRange, const kj::Vector2<float>& min,
                                  const kj::Vector2<float>& max, float waterLevel) = 0;
    virtual void renderMeshes(const Camera& gameCamera, Terrain* terrain, float waterLevel) = 0;
    // Binds "GBuffer" with the camera's viewport and clears colour targets 0 to 2 and the depth;
    // throws kj::Exception when the frame buffer is missing.
    virtual void beginGeometryBuffer(const Camera& camera) = 0;
    // One camera's terrain and foliage pass: kind 1 into the geometry buffer, 0 into the shadow map.
    virtual void cameraPass(const Camera& camera, int32_t kind, const ScenePassWater& water) = 0;
    // Binds "ShadowMap" and clears its depth; throws kj::Exception when it is missing.
    virtual void beginShadowMap() = 0;
    virtual void deferredLighting(const Camera& camera, float shadowRange, bool* isRenderHistoryReset) = 0;
    virtual void volumetric(const Camera& camera) = 0;
    virtual void postProcess(const Camera& camera, const char* textureDirectory, kj::FrameBuffer* target) = 0;
};

// The passes on the context's mesh renderer, over the world's terrain and particle system (either
// may be null: no ground, no particles). The frame's light list and the particle renderer are
// the passes' own.
kj::AutoPtr<ScenePasses> makeMeshScenePasses(GameContext& context, Terrain* const* terrain,
                                            ParticleSystem* const* particles);
