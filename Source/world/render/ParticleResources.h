#pragma once
// What the particle system hands the world renderer each frame: the 60-byte instance record of
// one camera-facing particle (a vertex format of instance attributes, read in field order as
// INSTANCE_A to INSTANCE_H), the texture-slot record of the particle draw, and the preparation
// the particle system fills while the scene is drawn: it gathers the particles on the main thread
// and arms the task that orders them, which a worker or the draw's wait runs.
//
//   ParticlePreparation& prepared = particleRenderer.preparation();
//   prepared.task.arm(&fillParticles, &prepared);     // the task writes prepared.particles
//   // later, on the main thread: ParticleRenderer::draw waits for the task
#include "engine/core/Array.h"
#include "engine/core/StealableTask.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {
class Texture2D;
}

// One particle as the vertex shader reads it.
struct ParticleInstance {
    kj::Vector3<float> position;
    // Half the quad's side in world units.
    float size = 0.0f;
    // Radians about the view axis.
    float rotation = 0.0f;
    // Reaches the shader as four floats from 0 to 1.
    kj::RGBA color;
    // The atlas rectangle: u scale, v scale, u offset, v offset.
    kj::Vector4<float> atlasRect{1.0f, 1.0f, 0.0f, 0.0f};
    // 1 while the particle is fully shown, toward 0 as it scales in or out.
    float fade = 1.0f;
    // How much the scene's light colours it (0: its own colour only).
    float lightFactor = 0.0f;
    kj::Vector3<float> velocity;
};

struct ParticleResource {
    kj::Texture2D* particleAtlas = nullptr;
};

// A gathered particle's place in the drawing order: its squared distance from the eye and its
// index among the gathered.
struct ParticleSortKey {
    float distanceSquared = 0.0f;
    int32_t index = 0;
};

// The frame's particles, nearest last. The task is valid from the start of a preparation until
// the draw has waited for it; while it is valid, particles, gathered, eye and order belong to the
// task. Every array keeps its storage from frame to frame.
struct ParticlePreparation {
    kj::Array<ParticleInstance> particles;
    kj::Texture2D* atlas = nullptr;
    // What the task orders: the particles as gathered, the eye they are ordered from, and the
    // order's keys.
    kj::Array<ParticleInstance> gathered;
    kj::Vector3<float> eye;
    kj::Array<ParticleSortKey> order;
    // Last, so that it goes first: its end waits for the work, which uses the members above.
    kj::StealableTask task;
};

KJ_DECLARE_CLASS(ParticleInstance);
KJ_DECLARE_CLASS(ParticleResource);
