// The particle renderer.
#include "renderer/ParticleRenderer.h"

#include "engine/core/Array.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/VertexLayout.h"
#include "engine/shader/ShaderProgram.h"
#include "world/render/WorldResources.h"

#include <algorithm>
#include <cstring>

// Draws prepared particles as instances of one shared quad. The constructor builds what stays the
// same from frame to frame: the quad, an instance buffer of fixed capacity, the batch that steps
// through it and the atlas block. Each draw waits for the preparation's task, copies its particles
// into the instance buffer, issues one instanced call and empties the list. The task writes into
// m_prepared, so neither draw nor the destructor may touch that member before waiting.
ParticleRenderer::ParticleRenderer()
{
    // The quad's corners (x, y in -1 to 1) about its centre, fanned into four triangles.
    const DefaultVertex corners[5] = {{{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f}, {255, 255, 255, 255}},
                                      {{-1.0f, -1.0f, 0.0f}, {0.0f, 1.0f}, {255, 255, 255, 255}},
                                      {{1.0f, -1.0f, 0.0f}, {1.0f, 1.0f}, {255, 255, 255, 255}},
                                      {{1.0f, 1.0f, 0.0f}, {1.0f, 0.0f}, {255, 255, 255, 255}},
                                      {{-1.0f, 1.0f, 0.0f}, {0.0f, 0.0f}, {255, 255, 255, 255}}};
    // Each triple starts at the centre, corner 0, and takes two neighbouring outer corners; the
    // last, 0, 4, 1, closes the ring.
    const uint16_t indices[kIndicesPerParticle] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1};
    m_quad = RendererD3D11::createGeometry(
        kj::createBatch<TriangleU16>(), RendererD3D11::createIndexBuffer(int32_t(sizeof(indices)), 0, indices),
        kj::createGeometry<DefaultVertex>(), RendererD3D11::createVertexBuffer(int32_t(sizeof(corners)), 0, corners));
    m_instances = RendererD3D11::createVertexBuffer(kMaxParticles * int32_t(sizeof(ParticleInstance)),
                                                    kj::MemoryMappable::kDynamic, nullptr);
    kj::Array<kj::SharedPtr<kj::VertexLayout>> layouts;
    layouts.append(kj::createGeometry<ParticleInstance>());
    kj::Array<kj::SharedPtr<kj::VertexBufferBase>> buffers;
    buffers.append(m_instances);
    kj::Array<int32_t> rates;
    // The three arrays run in parallel, one entry per buffer; rate 1 moves on one record per
    // instance, not per vertex.
    rates.append(1);
    m_batch = RendererD3D11::createBatch(layouts, buffers, rates);
    m_resource = RendererD3D11::createResourceBuffer(*kj::typeOf<ParticleResource>());
}

// The task must end before m_prepared, which it writes, is destroyed.
ParticleRenderer::~ParticleRenderer() { m_prepared.task.wait(); }

void ParticleRenderer::draw(kj::RenderEffect& effect)
{
    if (!m_prepared.task.valid())
        return;
    m_prepared.task.wait();
    // The buffer cannot grow, so of 20000 prepared particles the first 16384 are drawn and the
    // rest dropped.
    const int32_t count = std::min(m_prepared.particles.count(), kMaxParticles);
    // Returning here leaves m_lastDrawn at its earlier value.
    if (count <= 0 || !m_instances || !m_resource)
        return;
    const int32_t bytes = count * int32_t(sizeof(ParticleInstance));
    if (void* mapped = m_instances->map(0, bytes))
        std::memcpy(mapped, m_prepared.particles.data(), size_t(bytes));
    m_instances->unmap(0, bytes);
    RendererD3D11::applyRenderStates(effect);
    const ParticleResource slots{m_prepared.atlas};
    if (void* mapped = m_resource->map(0, int32_t(sizeof(slots))))
        std::memcpy(mapped, &slots, sizeof(slots));
    m_resource->unmap(0, int32_t(sizeof(slots)));
    const kj::RTTIType& type = *kj::typeOf<ParticleResource>();
    RendererD3D11::bindResourceBuffer(type, m_resource.get());
    if (effect.program && m_quad)
        kj::ShaderProgramD3D11::drawInstanced(static_cast<kj::ShaderProgramD3D11&>(*effect.program),
                                              static_cast<kj::GeometryD3D11&>(*m_quad), 0, kIndicesPerParticle,
                                              static_cast<kj::BatchD3D11*>(m_batch.get()), count);
    RendererD3D11::unbindResourceBuffer(type, m_resource.get());
    m_lastDrawn = count;
    // The empty list gives a count of 0 next time, which stops a repeated draw even if the task
    // still reads as valid.
    m_prepared.particles.removeAll();
}
