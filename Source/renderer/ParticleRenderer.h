#pragma once
// ParticleRenderer: draws the frame's prepared particles as camera-facing quads in one instanced
// draw. The quad is four triangles about its centre (five corners, 12 indices); each instance is
// a 60-byte ParticleInstance from a dynamic buffer of kMaxParticles records, and the atlas goes in
// through the ParticleResource block.
//
//   ParticleRenderer particles;                            // with the renderer initialised
//   particleSystem.prepareAsync(particles.preparation(), camera, 1.0f);
//   ... the scene pass ...
//   particles.draw(*effect);                               // waits for the preparation
//
// Main thread only, except the preparation's task, which writes only the preparation.
#include "world/render/ParticleResources.h"

#include "engine/core/SharedPtr.h"

#include <cstdint>

namespace kj {
class BatchBase;
class GeometryBase;
class RenderEffect;
class ResourceBufferBase;
class VertexBufferBase;
} // namespace kj

class ParticleRenderer {
public:
    static constexpr int32_t kMaxParticles = 16384;
    static constexpr int32_t kIndicesPerParticle = 12;

    ParticleRenderer();
    ~ParticleRenderer();
    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;

    ParticlePreparation& preparation() noexcept { return m_prepared; }
    // Whether a preparation is pending or finished and not yet drawn.
    bool hasPreparation() const noexcept { return m_prepared.task.valid(); }
    // Waits for the preparation; then, with n > 0 particles (at most kMaxParticles), writes them,
    // applies the effect's states, binds the ParticleResource block and draws them; n becomes the
    // last drawn count and the prepared particles are used up, so a second call draws nothing.
    void draw(kj::RenderEffect& effect);
    int32_t lastDrawnCount() const noexcept { return m_lastDrawn; }

private:
    ParticlePreparation m_prepared;
    kj::SharedPtr<kj::VertexBufferBase> m_instances;
    kj::SharedPtr<kj::GeometryBase> m_quad;
    kj::SharedPtr<kj::BatchBase> m_batch;
    kj::SharedPtr<kj::ResourceBufferBase> m_resource;
    int32_t m_lastDrawn = 0;
};
