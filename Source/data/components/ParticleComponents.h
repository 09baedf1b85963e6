#pragma once
// Particle force and emitter components: the forces that move particles of the layers they
// affect, and the effects with their emitters and live particles.
#include "data/components/ParticleEmitters.h"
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

class ParticleComponent : public kj::Component<ParticleComponent> {
    KJ_COMPONENT(ParticleComponent)

public:
    bool isEnabled = false;
    bool isVisible = false;
    bool isOutOfRange = false;
    // The effect's name in the particle effects file.
    kj::String params;
    int32_t random = 0;
    bool isPreSimulated = false;
    float localTime = 0;
    float particleCountMultiplier = 0;
    kj::Array<kj::SharedPtr<ParticleEmitterBase>> emitters;
    // Emits only while every one of these world flags is set.
    uint32_t requiredFlags = 0;

    // Switches every emitter on or off, and those the particle system builds later.
    void setEmittersActive(bool active) noexcept;

    // Not stored: the light each particle gives (from the effect's parameters; none when its
    // particles give none), the seconds a particle takes to scale in and to scale out, and the
    // particle storage.
    kj::SharedPtr<PointLightComponent> particleLight;
    float scaleInTime = 0.0f;
    float scaleOutTime = 0.0f;
    // The effect's live particles by attribute; a transformation hands them over.
    ParticleStore store;
    // The effect's parameters once the particle system found them by name, and whether it built
    // the emitters (an effect whose emitters have all finished has none left).
    kj::SharedPtr<ParticleEffectParams> effect;
    bool areEmittersBuilt = false;
    bool areEmittersActive = true;
    // Set when an emitter that was not emitting is switched on; the particle system clears it.
    bool isEmitterSwitchedOn = false;
    // The ground height particles die below, in place of the terrain's.
    bool isGroundOverridden = false;
    float groundOverride = 0.0f;
};
