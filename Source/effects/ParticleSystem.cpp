#include "effects/ParticleSystem.h"

#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"
#include "world/render/ParticleResources.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

ParticleSystem::ParticleSystem(const kj::Handle<kj::Texture2D>& atlas) : m_atlas(atlas) {}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::prepareAsync(ParticlePreparation& out, const Camera& camera, float intensity)
{
    if (out.task.valid())
        out.task.get();
    out.particles.clear();
    out.atlas = m_atlas.hasValue() ? m_atlas.get() : nullptr;

    std::vector<ParticleInstance> found;
    const float alpha = std::clamp(intensity, 0.0f, 1.0f) * 255.0f;
    for (int32_t row = 0; row < shared::particleView.count(); ++row) {
        const shared::ParticleViewCursor& cursor = shared::particleView[row];
        const ParticleComponent& particle = *cursor.particle;
        if (!particle.isEnabled || !particle.isVisible || particle.isOutOfRange || !cursor.transform)
            continue;
        ParticleInstance& instance = found.emplace_back();
        instance.position = cursor.transform->position;
        instance.size = kParticleSize;
        instance.color = {255, 255, 255, uint8_t(alpha)};
        instance.lightFactor = 1.0f;
    }
    m_visible = int32_t(found.size());
    const kj::Vector3<float> eye = camera.position;
    out.task = std::async(std::launch::async, [&out, eye, particles = std::move(found)]() mutable {
        const auto distance = [&eye](const ParticleInstance& p) { return (p.position - eye).lengthSquared(); };
        std::stable_sort(particles.begin(), particles.end(),
                         [&](const ParticleInstance& a, const ParticleInstance& b) { return distance(a) > distance(b); });
        out.particles.reserve(int32_t(particles.size()));
        for (const ParticleInstance& p : particles)
            out.particles.append(p);
    });
}
