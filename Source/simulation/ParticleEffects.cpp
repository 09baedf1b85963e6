/*
 * Takes spent particle effects out of the world by walking the shared view on each call; a lit
 * effect may need several calls, one to dim it and a later one to remove it.
 */
#include "simulation/ParticleEffects.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/ParticleComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"

bool isParticleEffectFinished(const ParticleComponent& effect) noexcept
{
    return effect.areEmittersBuilt && effect.effect && effect.emitters.isEmpty() && effect.store.count == 0;
}

void despawnFinishedParticleEffects(kj::EntityTransaction& transaction, EntityFactory& factory)
{
    for (const shared::ParticleViewCursor& row : registeredView(shared::particleView)) {
        if (!isParticleEffectFinished(*row.particle))
            continue;
        if (row.pointLight) {
            row.pointLight->intensity = 0.0f;
            // While currentIntensity is still fading the entity stays, and a later call looks at
            // it again.
            if (row.pointLight->currentIntensity > 0.0f)
                continue;
        }
        factory.removeEntity(transaction, row.entity->m_id);
    }
}
