#pragma once
// Particle force and emitter components. The particle system gives these members their full
// types; until then they hold plain values, zero by default.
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
};
