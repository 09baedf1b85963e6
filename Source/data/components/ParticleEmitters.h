#pragma once
// What an effect's particles are and where they come from: the effect's parameters (read from the
// game's particle effects file) and the emitters built from them, one shape each.
//
//   ParticleEffectParams smoke;            // a continuous box emitter, 10 particles a second
//   auto emitter = makeParticleEmitter(smoke);
//   emitter->setActive(false);             // emits nothing until switched on again
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class PointLightComponent;

// One effect of the particle effects file.
struct ParticleEffectParams {
    kj::String name;
    // 'Box', 'Cone' or 'Line'.
    kj::String shape = "Box";
    // Box: half sizes. Line: half the length along x. Cone: unused.
    kj::Vector3<float> extent{0.1f, 0.1f, 0.1f};
    // Cone: the half angle about +z, in degrees.
    float coneAngle = 20.0f;
    // Particles a second while emitting, and the seconds it emits (0: for ever).
    float rate = 10.0f;
    float duration = 0.0f;
    // Ranges (low, high) of each particle's seconds, start speed and half size.
    kj::Vector2<float> lifetime{1.0f, 1.0f};
    kj::Vector2<float> speed{0.0f, 0.0f};
    kj::Vector2<float> size{0.2f, 0.2f};
    // Half-size change a second.
    float growth = 0.0f;
    kj::RGBA color{255, 255, 255, 255};
    // The effect's own acceleration (buoyancy, fall), in world units a second squared.
    kj::Vector3<float> acceleration;
    // Bits matched against the forces' affectedParticleLayers.
    int32_t layers = 0;
    // Each particle's share of the effect's light, from birth (the lighting pass weighs it).
    float lightFactor = 0.0f;
    // The light each live particle gives (colour, intensity, its flicker and flags), none when
    // null; every effect made from these parameters gets a light of its own from it. Over
    // scaleInTime seconds after its birth a particle's light grows to its full share, and over the
    // last scaleOutTime seconds of its life it fades away (0: at once).
    kj::SharedPtr<PointLightComponent> pointLight;
    float scaleInTime = 0.0f;
    float scaleOutTime = 0.0f;
    bool isKilledBelowGround = false;
    bool isKilledBelowWater = false;
    // The most particles alive at once.
    int32_t maxParticles = 256;
};

// The particle effects file: one block of effects.
struct ParticleEffectList {
    kj::Array<ParticleEffectParams> effects;
};

// A shape that emits particles at the effect's rate while it is active.
class ParticleEmitterBase {
public:
    explicit ParticleEmitterBase(const ParticleEffectParams& params) noexcept;
    virtual ~ParticleEmitterBase();

    virtual bool isEmitting() const noexcept { return m_isActive && !isFinished(); }
    virtual void setActive(bool active) noexcept { m_isActive = active; }
    // A start point (about the effect's origin) and a unit direction within the shape.
    virtual void sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const = 0;
    // Emits for ever (the lighting pass keeps such effects' lights).
    virtual bool isContinuous() const noexcept { return !(duration > 0.0f); }

    bool isFinished() const noexcept { return !isContinuous() && elapsed >= duration; }
    // How many particles to emit over dt seconds, scaled by multiplier; keeps the fraction.
    int32_t take(float dt, float multiplier) noexcept;

    float rate = 0.0f;
    float duration = 0.0f;
    float elapsed = 0.0f;
    float carry = 0.0f;

private:
    bool m_isActive = true;
};

class BoxParticleEmitter final : public ParticleEmitterBase {
public:
    explicit BoxParticleEmitter(const ParticleEffectParams& params) noexcept;
    void sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const override;
    kj::Vector3<float> halfSize;
};

class ConeParticleEmitter final : public ParticleEmitterBase {
public:
    explicit ConeParticleEmitter(const ParticleEffectParams& params) noexcept;
    void sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const override;
    float halfAngle = 0.0f; // radians
};

class LineParticleEmitter final : public ParticleEmitterBase {
public:
    explicit LineParticleEmitter(const ParticleEffectParams& params) noexcept;
    void sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const override;
    float halfLength = 0.0f;
};

// The emitter of the effect's shape; an unknown shape is a box.
kj::SharedPtr<ParticleEmitterBase> makeParticleEmitter(const ParticleEffectParams& params);

KJ_DECLARE_CLASS(ParticleEffectParams);
KJ_DECLARE_CLASS(ParticleEffectList);
