#pragma once
// The swoosh behind a swung weapon: the ribbon's look and timing, the particles that go with it,
// and the trail of samples the animation records.
//
//   WeaponTrailComponent trail;   // texture "WeaponTrail-01", half-transparent blue, no samples
//
// Constructing one looks up the sub-texture "WeaponTrail-01" in the resource registry: it must be
// registered first (the asset library does it before templates are read), else the constructor
// throws the registry's "Resource \"%s\" (of type %s) not found". A copy takes the 256 samples
// as one block and shares the spawn list and the texture's cell.
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/entity/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

#include <cstdint>

// The samples of a weapon's swing: two edge points and an age per sample. The live samples run
// from firstSample up to sampleEnd (never above kMaxSamples); the weapon hit test has swept those
// below hitTestedEnd. A plain block without virtual functions, cleared to zero before it is
// constructed and copied bit for bit; it has no reflected fields, so neither text nor archives
// carry its content.
struct WeaponTrail {
    KJ_ZERO_FILLED
    static constexpr int32_t kMaxSamples = 256;

    kj::Vector3<float> pointsA[kMaxSamples];
    // The weapon hit test sweeps these.
    kj::Vector3<float> pointsB[kMaxSamples];
    // Seconds since each sample was made.
    float ages[kMaxSamples] = {};
    int32_t firstSample = 0;
    int32_t sampleEnd = 0;
    int32_t hitTestedEnd = 0;
};
KJ_DECLARE_CLASS(WeaponTrail);

class WeaponTrailComponent : public kj::Component<WeaponTrailComponent> {
    KJ_COMPONENT(WeaponTrailComponent)

    // Takes texture from the registry; throws kj::Exception when "WeaponTrail-01" is not there.
    WeaponTrailComponent();

    // Spawned once with the trail (the pointer is then released); the ids of what they made.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> spawns;
    kj::Array<int32_t> particleIds;
    WeaponTrail weaponTrail;
    // Stored and copied; no rule reads them.
    float startTime = 0.0f;
    float endTime = 0.5f;
    // Seconds a sample lives.
    float duration = 0.3f;
    // Where the edge is sampled along the weapon's axis, and its extent there.
    float startOffset = 0.2f;
    float length = 0.9f;
    kj::RGBA color{0, 0, 255, 128};
    float intensity = 1.0f;
    kj::Handle<kj::SubTexture2D> texture;
};
