/*
 * Turns an effect's parameters into an emitter that answers two questions at each step: how many
 * particles to start and where each one begins. makeParticleEmitter picks the class from the
 * shape's name; the shared base keeps the rate and duration, and each shape its own size. take
 * advances the clock and the fraction left over, so its results depend on earlier calls, while
 * sample draws from the caller's random source and leaves the emitter as it was.
 */
#include "data/components/ParticleEmitters.h"

#include "data/components/EnvironmentComponents.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <algorithm>
#include <cmath>

KJ_REGISTER_CLASS(ParticleEffectParams, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(shape), KJ_FIELD(extent),
                  KJ_FIELD(coneAngle), KJ_FIELD(rate), KJ_FIELD(duration), KJ_FIELD(lifetime), KJ_FIELD(speed),
                  KJ_FIELD(size), KJ_FIELD(growth), KJ_FIELD(color), KJ_FIELD(acceleration), KJ_FIELD(layers),
                  KJ_FIELD(lightFactor), KJ_FIELD(pointLight), KJ_FIELD(scaleInTime), KJ_FIELD(scaleOutTime),
                  KJ_FIELD(isKilledBelowGround), KJ_FIELD(isKilledBelowWater), KJ_FIELD(maxParticles));
KJ_REGISTER_CLASS(ParticleEffectList, kj::RTTINoParent, KJ_FIELD(effects));

namespace {

float between(kj::Random& random, float low, float high) noexcept { return low + (high - low) * random.nextUnit(); }

} // namespace

ParticleEmitterBase::ParticleEmitterBase(const ParticleEffectParams& params) noexcept
    : rate(std::max(params.rate, 0.0f)), duration(params.duration)
{
}

ParticleEmitterBase::~ParticleEmitterBase() = default;

int32_t ParticleEmitterBase::take(float dt, float multiplier) noexcept
{
    // A paused emitter returns before elapsed moves, so a pause uses up none of a finite duration.
    // Writing the test as !(dt > 0) turns away NaN as well as zero and negative steps.
    if (!isEmitting() || !(dt > 0.0f))
        return 0;
    float span = dt;
    // Only the part of the step before the end counts: with duration 1, elapsed 0.9 and dt 0.25
    // the span is 0.1.
    if (!isContinuous())
        span = std::min(dt, duration - elapsed);
    elapsed += dt;
    const float due = carry + rate * std::max(multiplier, 0.0f) * std::max(span, 0.0f);
    const float whole = std::floor(due);
    // At rate 10, steps of 0.25 s give 2.5 due, so 2 are returned and 0.5 is kept; the next step
    // has 3.0 due and returns 3.
    carry = due - whole;
    // The cap keeps the conversion within int32_t; whole particles beyond it are dropped, since
    // carry holds just the fraction.
    return whole < 1.0e6f ? int32_t(whole) : 1000000;
}

BoxParticleEmitter::BoxParticleEmitter(const ParticleEffectParams& params) noexcept
    : ParticleEmitterBase(params), halfSize(params.extent)
{
}

void BoxParticleEmitter::sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const
{
    position = {between(random, -halfSize.x, halfSize.x), between(random, -halfSize.y, halfSize.y),
                between(random, -halfSize.z, halfSize.z)};
    direction = {0.0f, 0.0f, 1.0f};
}

ConeParticleEmitter::ConeParticleEmitter(const ParticleEffectParams& params) noexcept
    : ParticleEmitterBase(params), halfAngle(std::clamp(params.coneAngle, 0.0f, 180.0f) * 0.017453292f)
{
}

void ConeParticleEmitter::sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const
{
    // Uniform over the spherical cap about +z.
    const float cosMax = std::cos(halfAngle);
    // Slices of a sphere of equal height have equal area, so an even z gives an even spread. A
    // half angle of 90 degrees makes cosMax about 0, a hemisphere.
    const float z = between(random, cosMax, 1.0f);
    // Rounding can take 1 - z * z just below zero, which would make the root NaN.
    const float ring = std::sqrt(std::max(0.0f, 1.0f - z * z));
    const float turn = between(random, 0.0f, 6.2831853f);
    position = {0.0f, 0.0f, 0.0f};
    direction = {ring * std::cos(turn), ring * std::sin(turn), z};
}

LineParticleEmitter::LineParticleEmitter(const ParticleEffectParams& params) noexcept
    : ParticleEmitterBase(params), halfLength(params.extent.x)
{
}

void LineParticleEmitter::sample(kj::Random& random, kj::Vector3<float>& position, kj::Vector3<float>& direction) const
{
    position = {between(random, -halfLength, halfLength), 0.0f, 0.0f};
    direction = {0.0f, 0.0f, 1.0f};
}

kj::SharedPtr<ParticleEmitterBase> makeParticleEmitter(const ParticleEffectParams& params)
{
    if (params.shape == "Cone")
        return kj::SharedPtr<ParticleEmitterBase>(new ConeParticleEmitter(params));
    if (params.shape == "Line")
        return kj::SharedPtr<ParticleEmitterBase>(new LineParticleEmitter(params));
    return kj::SharedPtr<ParticleEmitterBase>(new BoxParticleEmitter(params));
}
