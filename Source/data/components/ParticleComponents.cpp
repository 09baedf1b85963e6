/*
 * Registers the particle force and effect components for reflection and switches an effect's
 * emitters on or off, recording when something starts to emit.
 */
#include "data/components/ParticleComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(ParticleGlobalForceComponent,
    KJ_FIELD(globalForce),
    KJ_FIELD(globalDamp),
    KJ_FIELD(globalAngularDamp),
    KJ_FIELD(waves));

KJ_REGISTER_COMPONENT(ParticleLocalForceComponent,
    KJ_FIELD(affectedParticleLayers),
    KJ_FIELD(localForce),
    KJ_FIELD(killRadius),
    KJ_FIELD(isEnabled));

KJ_REGISTER_COMPONENT(ParticleLineForceComponent,
    KJ_FIELD(affectedParticleLayers),
    KJ_FIELD(halfSegment),
    KJ_FIELD(offset),
    KJ_FIELD(force));

KJ_REGISTER_COMPONENT(ParticleComponent,
    KJ_FIELD(isEnabled),
    KJ_FIELD(isVisible),
    KJ_FIELD(isOutOfRange),
    KJ_FIELD(params),
    KJ_FIELD(random),
    KJ_FIELD(isPreSimulated),
    KJ_FIELD(localTime),
    KJ_FIELD(particleCountMultiplier),
    KJ_FIELD(requiredFlags));

void ParticleComponent::setEmittersActive(bool active) noexcept
{
    for (const kj::SharedPtr<ParticleEmitterBase>& emitter : emitters) {
        // The emitter is asked before setActive, which may change the answer.
        if (active && !emitter->isEmitting())
            isEmitterSwitchedOn = true;
        emitter->setActive(active);
    }
    // Covers an effect whose emitters are not built yet, where the loop finds nothing. It compares
    // with the previous state, so areEmittersActive must be updated last.
    if (active && !areEmittersActive)
        isEmitterSwitchedOn = true;
    areEmittersActive = active;
}
