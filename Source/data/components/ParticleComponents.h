#pragma once
// Particle force and emitter components. The particle system gives these members their full
// types; until then they hold plain values, zero by default.
#include "data/components/ParticleStore.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"

#include <cstdint>

class ParticleGlobalForceComponent : public kj::Component<ParticleGlobalForceComponent> {
    KJ_COMPONENT(ParticleGlobalForceComponent)

public:
    kj::Vector3<float> globalForce;
    float globalDamp = 0;
    float globalAngularDamp = 0;
    int32_t waves = 0;
};

class ParticleLocalForceComponent : public kj::Component<ParticleLocalForceComponent> {
    KJ_COMPONENT(ParticleLocalForceComponent)

public:
    uint32_t affectedParticleLayers = 0;
    float localForce = 0;
    float killRadius = 0;
    bool isEnabled = false;
};

class ParticleLineForceComponent : public kj::Component<ParticleLineForceComponent> {
    KJ_COMPONENT(ParticleLineForceComponent)

public:
    uint32_t affectedParticleLayers = 0;
    float halfSegment = 0;
    float offset = 0;
    float force = 0;
};

class PointLightComponent;

// One particle of an effect's storage, as far as its light goes.
struct LiveParticle {
    bool isAlive = false;
    // Seconds since the particle was emitted, and the seconds it lives.
    float age = 0.0f;
    float lifetime = 0.0f;
    // In the world.
    kj::Vector3<float> position;
    // The share of the effect's light the particle gives.
    float lightFactor = 0.0f;
};

class ParticleComponent : public kj::Component<ParticleComponent> {
    KJ_COMPONENT(ParticleComponent)

public:
    bool isEnabled = false;
    bool isVisible = false;
    bool isOutOfRange = false;
    int32_t params = 0;
    int32_t random = 0;
    bool isPreSimulated = false;
    float localTime = 0;
    float particleCountMultiplier = 0;
    int32_t emitters = 0;
    uint32_t requiredFlags = 0;

    // Not stored: the light each particle gives (from the effect's parameters; none when its
    // particles give none), the seconds a particle takes to scale in and to scale out, and the
    // particle storage.
    kj::SharedPtr<PointLightComponent> particleLight;
    float scaleInTime = 0.0f;
    float scaleOutTime = 0.0f;
    kj::Array<LiveParticle> particles;
    // The effect's particles and emitters by attribute; a transformation hands them over.
    ParticleStore store;
};
