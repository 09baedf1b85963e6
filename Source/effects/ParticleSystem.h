#pragma once
// ParticleSystem: the particles of the world, drawn from one atlas texture; the world owns one for
// the whole game. Each drawn frame, prepareAsync takes the particle entities the camera may see
// and sorts them, farthest first, on a task of its own into the renderer's preparation, while the
// scene is drawn; the volumetric pass waits for it and draws them.
//
//   ParticleSystem particles(graphics.loadTexture(path, options));
//   particles.prepareAsync(particleRenderer.preparation(), camera, 1.0f);
//
// Until emitters simulate particles of their own, every enabled, visible particle entity in range
// with a transform is one camera-facing particle at its position.
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <cstdint>

class Camera;
struct ParticlePreparation;

class ParticleSystem {
public:
    // Half the side of an entity's particle, in world units.
    static constexpr float kParticleSize = 0.5f;

    explicit ParticleSystem(const kj::Handle<kj::Texture2D>& atlas);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    const kj::Handle<kj::Texture2D>& atlas() const noexcept { return m_atlas; }
    // Particles and mesh particles seen by the last prepared camera.
    int32_t visibleParticleCount() const noexcept { return m_visible; }
    int32_t visibleMeshParticleCount() const noexcept { return 0; }

    // Reads the shared particle view on the calling (main) thread, then sorts on a task into out,
    // whose earlier task, if any, is finished first. intensity scales every particle's alpha
    // (the screen transition's particle intensity).
    void prepareAsync(ParticlePreparation& out, const Camera& camera, float intensity);

private:
    kj::Handle<kj::Texture2D> m_atlas;
    int32_t m_visible = 0;
};
