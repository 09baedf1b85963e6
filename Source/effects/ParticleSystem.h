#pragma once
// ParticleSystem: the particles of the world, drawn from one atlas texture; the world owns one for
// the whole game. Each running frame, update builds the emitters of new effects from the particle
// effects file, emits from the active ones, moves the live particles under the forces and kills
// the finished ones. Each drawn frame, prepareAsync takes the live particles the camera may see
// and sorts them, farthest first, into the renderer's preparation on the background job queue's
// worker while the scene is drawn; the volumetric pass waits for them (sorting them itself when
// the worker has not begun) and draws them.
//
//   ParticleSystem particles(graphics.loadTexture(path, options));
//   particles.useJobQueue(context.jobQueue);
//   particles.loadEffects("Config/Particles.txt", &files);
//   particles.update(scratch, dt, time, camera, inputs);
//   particles.prepareAsync(particleRenderer.preparation(), camera, 1.0f);
#include "data/components/ParticleEmitters.h"
#include "engine/core/Hash.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"
#include "engine/math/Random.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <functional>
#include <vector>

class BackgroundJobQueue;
class Camera;
class ParticleComponent;
struct ParticlePreparation;
namespace kj {
class Entity;
}

// What the world hands the particle update besides the time.
struct ParticleUpdateInputs {
    // The ground height at (x, y); empty when there is no ground.
    std::function<float(float x, float y)> groundHeight;
    float waterLevel = -1.0e30f;
    // The world's flags, matched against each effect's requiredFlags.
    uint32_t worldFlags = 0xFFFFFFFFu;
};

class ParticleSystem {
public:
    // Seconds of pre-simulation a step, for effects that start already running.
    static constexpr float kPreSimulationStep = 0.1f;

    explicit ParticleSystem(const kj::Handle<kj::Texture2D>& atlas);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Reads the effects file (a ParticleEffectList block); throws kj::IOException or
    // kj::ParseError, keeping the effects it had.
    void loadEffects(const char* path, kj::FileSystem* files);
    // The effects by name. An effect an entity names that the list lacks shows nothing; the
    // update logs the first entity that names it, once a name until the effects are set again.
    void setEffects(const ParticleEffectList& list);
    const ParticleEffectParams* findEffect(const kj::String& name) const noexcept;

    // The queue whose worker sorts the prepared particles (borrowed; null: the draw's wait sorts
    // them). A preparation still pending keeps the queue it was handed to.
    void useJobQueue(BackgroundJobQueue* queue) noexcept { m_jobs = queue; }

    const kj::Handle<kj::Texture2D>& atlas() const noexcept { return m_atlas; }
    // Particles and mesh particles seen by the last prepared camera.
    int32_t visibleParticleCount() const noexcept { return m_visible; }
    int32_t visibleMeshParticleCount() const noexcept { return 0; }

    // One running frame over every effect of the shared particle view. scratch holds the frame's
    // dead particle slots; it grows once and keeps its room.
    void update(kj::Array<uint32_t>& scratch, float dt, double time, const Camera& camera,
                const ParticleUpdateInputs& inputs);
    // The same for one effect at origin (the update's inner step; also the benchmark's).
    void updateEffect(ParticleComponent& effect, const kj::Vector3<float>& origin, kj::Array<uint32_t>& scratch,
                      float dt, const ParticleUpdateInputs& inputs);

    // Reads the shared particle view on the calling (main) thread into out, whose earlier task,
    // if any, is finished first, and arms out's task, which sorts them (on the job queue's worker
    // when there is one). intensity scales every particle's alpha (the screen transition's
    // particle intensity).
    void prepareAsync(ParticlePreparation& out, const Camera& camera, float intensity);

private:
    struct Force {
        kj::Vector3<float> position;
        uint32_t layers = 0;
        float strength = 0.0f;
        float killRadius = 0.0f;
        // Line forces: the vertical segment's half length about position.
        float halfSegment = 0.0f;
        bool isLine = false;
    };

    void buildEmitters(ParticleComponent& effect, const kj::Vector3<float>& origin, kj::Array<uint32_t>& scratch,
                       const ParticleUpdateInputs& inputs);
    void emit(ParticleComponent& effect, const ParticleEffectParams& params, const kj::Vector3<float>& origin,
              float dt);
    void gatherForces();
    void reportMissingEffect(const ParticleComponent& effect, const kj::Entity& entity);

    kj::Handle<kj::Texture2D> m_atlas;
    kj::Hash<kj::String, kj::SharedPtr<ParticleEffectParams>> m_effects;
    // The missing effect names already logged.
    kj::Set<kj::String> m_missingLogged;
    kj::Random m_random;
    // The frame's forces and wind.
    std::vector<Force> m_forces;
    kj::Vector3<float> m_wind;
    float m_damp = 0.0f;
    BackgroundJobQueue* m_jobs = nullptr;
    int32_t m_visible = 0;
};
