#pragma once
// ParticleSystem: the particles of the world, drawn from one atlas texture. So far it keeps the
// atlas and holds no particles; the world owns one for the whole game.
//
//   ParticleSystem particles(graphics.loadTexture(path, options));
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <cstdint>

class ParticleSystem {
public:
    explicit ParticleSystem(const kj::Handle<kj::Texture2D>& atlas);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    const kj::Handle<kj::Texture2D>& atlas() const noexcept { return m_atlas; }
    // Particles and mesh particles seen by the last prepared camera.
    int32_t visibleParticleCount() const noexcept { return 0; }
    int32_t visibleMeshParticleCount() const noexcept { return 0; }

private:
    kj::Handle<kj::Texture2D> m_atlas;
};
