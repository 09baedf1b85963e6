#pragma once
// The end of particle effects whose emitters have all finished: once the last particle has died
// the effect goes, after its light (if any) has faded out.
//
//   despawnFinishedParticleEffects(transaction, factory);
class EntityFactory;
class ParticleComponent;

namespace kj {
class EntityTransaction;
}

// Built emitters, all finished, and no live particle. An effect the particle system has not
// set up yet, or whose parameters it did not find, is not finished.
bool isParticleEffectFinished(const ParticleComponent& effect) noexcept;

// For every finished effect of the shared particle view: with a point light, dims the light to 0
// and removes the entity once it is dark; without one, removes it at once.
void despawnFinishedParticleEffects(kj::EntityTransaction& transaction, EntityFactory& factory);
