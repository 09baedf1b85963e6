/*
 * Describes the particle instance and its texture slot to the renderer by reflection, pairing each
 * field with a shader name, and checks at compile time that the structs keep the byte layout
 * expected of them.
 */
#include "world/render/ParticleResources.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"
#include "world/render/WorldResources.h"

#include <cstddef>

// Only color passes true: its four bytes are scaled to the 0 to 1 range, while the float fields go
// through unchanged.
KJ_REGISTER_CLASS(ParticleInstance, kj::RTTINoParent,
                  KJ_FIELD(position, new kj::ReflectVertexAttribute("a_particlePosition", false)),
                  KJ_FIELD(size, new kj::ReflectVertexAttribute("a_particleSize", false)),
                  KJ_FIELD(rotation, new kj::ReflectVertexAttribute("a_particleRotation", false)),
                  KJ_FIELD(color, new kj::ReflectVertexAttribute("a_particleColor", true)),
                  KJ_FIELD(atlasRect, new kj::ReflectVertexAttribute("a_particleAtlasRect", false)),
                  KJ_FIELD(fade, new kj::ReflectVertexAttribute("a_particleFade", false)),
                  KJ_FIELD(lightFactor, new kj::ReflectVertexAttribute("a_particleLightFactor", false)),
                  KJ_FIELD(velocity, new kj::ReflectVertexAttribute("a_particleVelocity", false)));
static_assert(sizeof(ParticleInstance) == 60);
// Position, size and rotation take 12 + 4 + 4 = 20 bytes before color; color, atlasRect, fade and
// lightFactor add 4 + 16 + 4 + 4, which puts velocity at 48.
static_assert(offsetof(ParticleInstance, color) == 20 && offsetof(ParticleInstance, velocity) == 48);

KJ_REGISTER_CLASS(ParticleResource, kj::RTTINoParent,
                  KJ_FIELD(particleAtlas, new kj::ReflectResource("u_particleAtlas", kTexture2D)));
static_assert(sizeof(ParticleResource) == 8);
