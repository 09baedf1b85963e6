/*
 * Simulates particle effects on the CPU and hands the living particles, sorted by distance, to the
 * renderer. update gathers the frame's forces first, then steps each enabled effect through
 * updateEffect, which builds its emitters on first use, moves, kills and lastly emits. Particles
 * live in the effect's own ParticleStore as parallel arrays whose first count slots are the living
 * ones. prepareAsync copies them into a ParticlePreparation on the calling thread, so the sort
 * works on that copy alone and can run on a worker while the stores change.
 */
#include "effects/ParticleSystem.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/ParticleComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/app/BackgroundJobQueue.h"
#include "engine/core/Memory.h"
#include "engine/core/Sort.h"
#include "engine/entity/Entity.h"
#include "engine/io/Log.h"
#include "engine/render/Camera.h"
#include "engine/text/ConfigParser.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "world/render/ParticleResources.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace {

// The force components of one class with their places.
template <class Force>
struct ForceCursor {
    Force* force;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        force = kj::requiredComponent<Force>(e);
        transform = kj::requiredComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<Force, TransformComponent>;
};

template <class Force>
class ForceView : public kj::EntityCursorView<ForceCursor<Force>> {
public:
    // The filter demands both components, so the requiredComponent calls in fetch have something
    // to find on each row.
    ForceView() : kj::EntityCursorView<ForceCursor<Force>>(kj::EntityFilter().require<Force, TransformComponent>()) {}
};

float between(kj::Random& random, const kj::Vector2<float>& range) noexcept
{
    // Linear from range.x to range.y: for {2, 6} a draw of 0.25 gives 3.
    return range.x + (range.y - range.x) * random.nextUnit();
}

// The preparation's task: the gathered particles, farthest from the eye first (the gathering's
// order among equals), into particles.
void sortPreparation(void* context)
{
    ParticlePreparation& out = *static_cast<ParticlePreparation*>(context);
    const int32_t count = out.gathered.count();
    // Small keys are sorted instead of the instances, and each instance is then copied once into
    // its place. Squared distance orders the same as distance and spares the root.
    out.order.removeAll();
    out.order.reserve(count);
    for (int32_t i = 0; i < count; ++i)
        out.order.append({(out.gathered[i].position - out.eye).lengthSquared(), i});
    // The index breaks ties, so the order is total and particles at equal distance stay as
    // gathered whatever algorithm the sort uses.
    kj::sort(out.order.data(), count, [](const ParticleSortKey& a, const ParticleSortKey& b) {
        return a.distanceSquared > b.distanceSquared || (a.distanceSquared == b.distanceSquared && a.index < b.index);
    });
    out.particles.removeAll();
    out.particles.reserve(count);
    for (const ParticleSortKey& key : out.order)
        out.particles.append(out.gathered[key.index]);
}

// This and the next have the plain signature a queue job takes; the argument is the ticket block
// made in prepareAsync.
void runPreparationTicket(void* argument)
{
    kj::StealableTask::run(*static_cast<const kj::StealableTask::Ticket*>(argument));
}

void dropPreparationTicket(void* argument)
{
    kj::StealableTask::drop(*static_cast<const kj::StealableTask::Ticket*>(argument));
}

} // namespace

ParticleSystem::ParticleSystem(const kj::Handle<kj::Texture2D>& atlas) : m_atlas(atlas) {}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::loadEffects(const char* path, kj::FileSystem* files)
{
    ConfigParser parser(path, files);
    // Parsed into a local list, so a throw from parse leaves m_effects untouched.
    ParticleEffectList list;
    parser.parse(&list);
    setEffects(list);
}

void ParticleSystem::setEffects(const ParticleEffectList& list)
{
    // Effects already built hold their own share of their parameters and run on with the old ones;
    // later builds see the new list. Clearing the logged names lets a name that is still missing
    // be reported again.
    m_effects = {};
    m_missingLogged.clear();
    for (const ParticleEffectParams& params : list.effects) {
        // Each entry is a copy, independent of list. Of two effects with the same name the later
        // one wins.
        kj::SharedPtr<ParticleEffectParams> shared(new ParticleEffectParams(params));
        if (kj::SharedPtr<ParticleEffectParams>* known = m_effects.find(params.name))
            *known = shared;
        else
            m_effects.insert(params.name, shared);
    }
}

const ParticleEffectParams* ParticleSystem::findEffect(const kj::String& name) const noexcept
{
    // The result is borrowed: setEffects drops the table's share of it, so it must not be kept
    // across that call.
    const kj::SharedPtr<ParticleEffectParams>* found = m_effects.find(name);
    return found ? found->get() : nullptr;
}

void ParticleSystem::gatherForces()
{
    // Rebuilt from nothing each frame, so a force switched off or removed since the last one no
    // longer acts.
    m_forces.clear();
    m_wind = {0.0f, 0.0f, 0.0f};
    m_damp = 0.0f;
    // The first weather row sets wind and damping; without one both stay zero. Negative damping
    // counts as none, since it would speed the particles up.
    if (!shared::weatherView.isEmpty()) {
        const ParticleGlobalForceComponent& global = *shared::weatherView[0].particleGlobalForce;
        m_wind = global.globalForce;
        m_damp = std::max(global.globalDamp, 0.0f);
    }
    for (const auto& row : localView<ForceView<ParticleLocalForceComponent>>()) {
        if (!row.force->isEnabled || row.force->affectedParticleLayers == 0)
            continue;
        // A kill radius of 0 kills nothing, because no squared distance is below 0.
        m_forces.push_back({row.transform->position, row.force->affectedParticleLayers, row.force->localForce,
                            std::max(row.force->killRadius, 0.0f), 0.0f, false});
    }
    for (const auto& row : localView<ForceView<ParticleLineForceComponent>>()) {
        if (row.force->affectedParticleLayers == 0)
            continue;
        kj::Vector3<float> at = row.transform->position;
        // The middle of the segment lies offset above the entity along z.
        at.z += row.force->offset;
        m_forces.push_back({at, row.force->affectedParticleLayers, row.force->force, 0.0f,
                            std::max(row.force->halfSegment, 0.0f), true});
    }
}

void ParticleSystem::update(kj::Array<uint32_t>& scratch, float dt, double time, const Camera& camera,
                            const ParticleUpdateInputs& inputs)
{
    (void)time;
    (void)camera;
    // The negated test turns away a NaN dt along with zero and negative ones.
    if (!(dt > 0.0f))
        return;
    // Must come before the loop: updateEffect, and the pre-simulation inside buildEmitters, read
    // m_forces, m_wind and m_damp.
    gatherForces();
    for (const shared::ParticleViewCursor& row : shared::particleView) {
        if (!row.particle->isEnabled)
            continue;
        // Asked before updateEffect, which sets areEmittersBuilt even when the name is not found;
        // afterwards this test would no longer pass.
        if (!row.particle->areEmittersBuilt)
            reportMissingEffect(*row.particle, *row.entity);
        const kj::Vector3<float> origin = row.transform ? row.transform->position : kj::Vector3<float>();
        updateEffect(*row.particle, origin, scratch, dt, inputs);
    }
}

void ParticleSystem::reportMissingEffect(const ParticleComponent& effect, const kj::Entity& entity)
{
    // An effect without a name is passed over in silence.
    if (effect.params.isEmpty() || m_effects.find(effect.params) || m_missingLogged.contains(effect.params))
        return;
    m_missingLogged.insert(effect.params);
    print_message("ParticleSystem: no effect \"%s\" in the effects file (entity %d, \"%s\").\n", effect.params.cStr(),
                  entity.m_id, entity.m_name.cStr());
}

void ParticleSystem::buildEmitters(ParticleComponent& effect, const kj::Vector3<float>& origin,
                                   kj::Array<uint32_t>& scratch, const ParticleUpdateInputs& inputs)
{
    // Set before anything else: the pre-simulation below calls updateEffect, which would otherwise
    // come back here without end. It also means the name is looked up once, whether or not it is
    // found.
    effect.areEmittersBuilt = true;
    const kj::SharedPtr<ParticleEffectParams>* found = m_effects.find(effect.params);
    if (!found)
        return;
    effect.effect = *found;
    // The effect's own light, dark until the light rule animates it.
    const ParticleEffectParams& params = **found;
    if (params.pointLight && !effect.particleLight) {
        // A copy, so that animating this effect's light leaves the shared parameters as they are.
        effect.particleLight = kj::makeShared<PointLightComponent>(*params.pointLight);
        effect.particleLight->animatedIntensity = 0.0f;
    }
    effect.scaleInTime = params.scaleInTime;
    effect.scaleOutTime = params.scaleOutTime;
    kj::SharedPtr<ParticleEmitterBase> emitter = makeParticleEmitter(**found);
    emitter->setActive(effect.areEmittersActive);
    effect.emitters.append(std::move(emitter));
    // There is room for one particle at least, even when maxParticles is zero or negative.
    effect.store.grow(std::max((*found)->maxParticles, 1));
    // An effect that starts running (a fire already burning) is run for its local time first,
    // unless it was handed live particles. Only its emission and the life of its last particles
    // can show; the local time stays its own (each step would add to it).
    if (effect.isPreSimulated && effect.store.count == 0) {
        // With a local time of 60, a duration of 5 and lifetimes up to 2, 7 seconds are simulated
        // rather than 60. A local time of 0.25 is rounded up to 3 steps of 0.1.
        const float localTime = effect.localTime;
        const float shown = std::min(localTime, (*found)->duration + (*found)->lifetime.y);
        const int32_t steps = int32_t(std::ceil(shown / kPreSimulationStep));
        for (int32_t i = 0; i < steps; ++i)
            updateEffect(effect, origin, scratch, kPreSimulationStep, inputs);
        effect.localTime = localTime;
    }
}

void ParticleSystem::emit(ParticleComponent& effect, const ParticleEffectParams& params,
                          const kj::Vector3<float>& origin, float dt)
{
    ParticleStore& store = effect.store;
    for (const kj::SharedPtr<ParticleEmitterBase>& emitter : effect.emitters) {
        const int32_t due = emitter->take(dt, effect.particleCountMultiplier);
        // Only as many are made as there are free slots: with a capacity of 100, 95 alive and 8
        // due, 5 are made.
        const int32_t room = std::min(due, store.capacity - store.count);
        for (int32_t n = 0; n < room; ++n) {
            kj::Vector3<float> at;
            kj::Vector3<float> direction;
            emitter->sample(m_random, at, direction);
            const float speed = between(m_random, params.speed);
            // The newcomer takes the slot after the last living particle, which keeps the living
            // ones together below count. The slot may hold a dead particle's values, so each array
            // has to be written here.
            const int32_t i = store.count++;
            store.floats(ParticleStore::kPositionX)[i] = origin.x + at.x;
            store.floats(ParticleStore::kPositionY)[i] = origin.y + at.y;
            store.floats(ParticleStore::kPositionZ)[i] = origin.z + at.z;
            store.floats(ParticleStore::kVelocityX)[i] = direction.x * speed;
            store.floats(ParticleStore::kVelocityY)[i] = direction.y * speed;
            store.floats(ParticleStore::kVelocityZ)[i] = direction.z * speed;
            store.floats(ParticleStore::kAge)[i] = 0.0f;
            // The floor keeps the lifetime above zero, so that a newborn passes the age test and
            // age / lifetime has a divisor.
            store.floats(ParticleStore::kLifetime)[i] = std::max(between(m_random, params.lifetime), 0.001f);
            store.floats(ParticleStore::kSize)[i] = between(m_random, params.size);
            store.floats(ParticleStore::kLightFactor)[i] = params.lightFactor;
            store.floats(ParticleStore::kRotation)[i] = m_random.nextUnit() * 6.2831853f;
            store.bytes()[i] = 1;
        }
    }
}

// One step: build if needed, move and age, apply the forces, kill, then emit. The forces change
// velocities after the move and so show in the next step's positions. Particles emitted here are
// first moved and aged in the next step.
void ParticleSystem::updateEffect(ParticleComponent& effect, const kj::Vector3<float>& origin,
                                  kj::Array<uint32_t>& scratch, float dt, const ParticleUpdateInputs& inputs)
{
    if (!effect.areEmittersBuilt)
        buildEmitters(effect, origin, scratch, inputs);
    ParticleStore& store = effect.store;
    const ParticleEffectParams* params = effect.effect.get();
    // No parameters means the name was not found: the effect holds no live particles.
    if (!params) {
        store.count = 0;
        return;
    }
    if (effect.isEmitterSwitchedOn) {
        // A switched-on emitter starts afresh rather than making up for the time it was off.
        for (const kj::SharedPtr<ParticleEmitterBase>& emitter : effect.emitters)
            emitter->carry = 0.0f;
        effect.isEmitterSwitchedOn = false;
    }
    effect.localTime += dt;

    // Move and age.
    const int32_t count = store.count;
    // Fetched only now, after buildEmitters has grown the store.
    float* px = store.floats(ParticleStore::kPositionX);
    float* py = store.floats(ParticleStore::kPositionY);
    float* pz = store.floats(ParticleStore::kPositionZ);
    float* vx = store.floats(ParticleStore::kVelocityX);
    float* vy = store.floats(ParticleStore::kVelocityY);
    float* vz = store.floats(ParticleStore::kVelocityZ);
    float* age = store.floats(ParticleStore::kAge);
    float* size = store.floats(ParticleStore::kSize);
    const kj::Vector3<float> a = (m_wind + params->acceleration) * dt;
    // The share of the velocity that outlasts the step: damping 2 with dt 0.1 keeps 0.8. The floor
    // of 0 stops a long step from reversing the motion.
    const float keep = std::max(0.0f, 1.0f - m_damp * dt);
    const float grow = params->growth * dt;
    for (int32_t i = 0; i < count; ++i) {
        // The velocity is updated first and the position then moves with the new velocity.
        vx[i] = (vx[i] + a.x) * keep;
        vy[i] = (vy[i] + a.y) * keep;
        vz[i] = (vz[i] + a.z) * keep;
        px[i] += vx[i] * dt;
        py[i] += vy[i] * dt;
        pz[i] += vz[i] * dt;
        age[i] += dt;
        size[i] = std::max(size[i] + grow, 0.0f);
    }

    // The forces of the effect's layers: local ones push from (or, negative, pull toward) their
    // point and kill within their radius; line ones pull toward their vertical segment.
    uint8_t* alive = store.bytes();
    for (const Force& force : m_forces) {
        // Layers are bit sets, and one bit in common is enough.
        if ((force.layers & uint32_t(params->layers)) == 0)
            continue;
        const float radius2 = force.killRadius * force.killRadius;
        for (int32_t i = 0; i < count; ++i) {
            kj::Vector3<float> d{px[i] - force.position.x, py[i] - force.position.y, pz[i] - force.position.z};
            // Leaves the offset from the nearest point of the segment: with a half length of 2, a
            // d.z of 5 becomes 3 and a d.z of 1 becomes 0.
            if (force.isLine)
                d.z -= std::clamp(d.z, -force.halfSegment, force.halfSegment);
            const float d2 = d.lengthSquared();
            if (!force.isLine && d2 < radius2) {
                // Only marked here; the particle keeps its slot until the kill pass, so indices
                // hold while the forces are applied.
                alive[i] = 0;
                continue;
            }
            // Too near to have a direction, and dividing by a distance close to 0 would fling the
            // particle away.
            if (d2 < 1.0e-8f)
                continue;
            // d times push is the unit direction times strength * dt, so the force does not fade
            // with distance. The sign flips for lines, so a positive strength attracts there.
            const float push = (force.isLine ? -force.strength : force.strength) * dt / std::sqrt(d2);
            vx[i] += d.x * push;
            vy[i] += d.y * push;
            vz[i] += d.z * push;
        }
    }

    // Kill the finished, the sunk and the grounded, then close the gaps from the end.
    scratch.removeAll();
    const float* lifetime = store.floats(ParticleStore::kLifetime);
    // With an override groundHeight is not called, so it may be empty then.
    const bool byGround = params->isKilledBelowGround && (effect.isGroundOverridden || inputs.groundHeight);
    const bool byWater = params->isKilledBelowWater;
    for (int32_t i = 0; i < count; ++i) {
        // An age equal to the lifetime is already finished.
        bool dies = alive[i] == 0 || !(age[i] < lifetime[i]);
        if (byWater && pz[i] < inputs.waterLevel)
            dies = true;
        // The height is asked only for particles still alive, as it can cost a function call for
        // each.
        if (byGround && !dies) {
            const float ground = effect.isGroundOverridden ? effect.groundOverride : inputs.groundHeight(px[i], py[i]);
            dies = pz[i] < ground;
        }
        if (dies)
            scratch.append(uint32_t(i));
    }
    // From the highest dead index down, so the last slot is either the dead one itself or a living
    // particle. With 5 slots and 1 and 4 dead, slot 4 is just cut off, then slot 3 moves into 1
    // and 3 remain. Going upward could move a dead particle into a gap.
    for (int32_t k = scratch.count() - 1; k >= 0; --k) {
        const int32_t i = int32_t(scratch[k]);
        const int32_t last = --store.count;
        if (i != last) {
            for (int32_t array = 0; array < ParticleStore::kUsedFloatArrays; ++array)
                store.floats(array)[i] = store.floats(array)[last];
            alive[i] = alive[last];
        }
        alive[last] = 0;
    }

    // Emit, and drop the emitters that have finished.
    if ((effect.requiredFlags & ~inputs.worldFlags) == 0)
        emit(effect, *params, origin, dt);
    // Backward, so that removing one does not shift those still to be visited.
    for (int32_t k = effect.emitters.count() - 1; k >= 0; --k) {
        if (effect.emitters[k]->isFinished())
            effect.emitters.removeAt(k);
    }
}

void ParticleSystem::prepareAsync(ParticlePreparation& out, const Camera& camera, float intensity)
{
    // The earlier task reads gathered and writes particles, so it has to end before they are
    // refilled.
    out.task.wait();
    out.atlas = m_atlas.hasValue() ? m_atlas.get() : nullptr;

    out.gathered.removeAll();
    const float alpha = std::clamp(intensity, 0.0f, 1.0f);
    for (int32_t row = 0; row < shared::particleView.count(); ++row) {
        const ParticleComponent& effect = *shared::particleView[row].particle;
        const ParticleEffectParams* params = effect.effect.get();
        // Hidden and out-of-range effects are left out of the drawing only; update goes on
        // stepping them while they are enabled.
        if (!effect.isEnabled || !effect.isVisible || effect.isOutOfRange || !params)
            continue;
        const ParticleStore& store = effect.store;
        const float* age = store.floats(ParticleStore::kAge);
        const float* lifetime = store.floats(ParticleStore::kLifetime);
        out.gathered.reserve(out.gathered.count() + store.count);
        for (int32_t i = 0; i < store.count; ++i) {
            ParticleInstance instance;
            instance.position = {store.floats(ParticleStore::kPositionX)[i], store.floats(ParticleStore::kPositionY)[i],
                                 store.floats(ParticleStore::kPositionZ)[i]};
            instance.velocity = {store.floats(ParticleStore::kVelocityX)[i], store.floats(ParticleStore::kVelocityY)[i],
                                 store.floats(ParticleStore::kVelocityZ)[i]};
            instance.size = store.floats(ParticleStore::kSize)[i];
            instance.rotation = store.floats(ParticleStore::kRotation)[i];
            instance.lightFactor = store.floats(ParticleStore::kLightFactor)[i];
            // Fades in over the first tenth of its life and out over the last third.
            const float t = lifetime[i] > 0.0f ? age[i] / lifetime[i] : 1.0f;
            // At t = 0.05 the fade is 0.5, from 0.1 to 2/3 it is 1, and at t = 0.9 it is 0.3.
            const float fade = std::clamp(std::min(t * 10.0f, (1.0f - t) * 3.0f), 0.0f, 1.0f);
            instance.fade = fade;
            instance.color = params->color;
            instance.color.a = uint8_t(std::lround(float(params->color.a) * alpha * fade));
            out.gathered.append(instance);
        }
    }
    m_visible = out.gathered.count();
    out.eye = camera.position;
    // Armed last, when gathered and eye are complete. From here until the next wait, out belongs
    // to the task.
    out.task.arm(&sortPreparation, &out);
    if (!m_jobs)
        return;
    // The ticket gets a heap block of its own because the job carries a bare pointer and can run
    // after this call has returned.
    void* block = kj::allocate(sizeof(kj::StealableTask::Ticket));
    new (block) kj::StealableTask::Ticket(out.task.ticket());
    const BackgroundJobQueue::Job job{&runPreparationTicket, block, &dropPreparationTicket};
    m_jobs->push(&job, 1);
}
