#pragma once
// The storage of a particle effect's particles, one array per attribute: eighteen 4-byte arrays
// and one byte array in a single block aligned to 64 bytes (73 bytes per particle of capacity),
// beside it the emitters' 32-byte records and a byte array. Copies are byte copies of the block.
//
//   ParticleStore store;
//   store.reserve(256);            // a block for 256 particles, arrays bound
//   other = store;                 // a block of its own holding the same bytes
#include "engine/core/Array.h"

#include <cstdint>

// One emitter's running state.
struct ParticleEmitterRecord {
    float values[8] = {};
};
static_assert(sizeof(ParticleEmitterRecord) == 32);

class ParticleStore {
public:
    static constexpr int32_t kFloatArrays = 18;
    static constexpr int32_t kBytesPerParticle = kFloatArrays * 4 + 1;
    // The float arrays the particle system uses; the others stay zero. The byte array holds each
    // slot's alive flag: the live particles are the slots 0 to count - 1.
    enum Array : int32_t {
        kPositionX,
        kPositionY,
        kPositionZ,
        kVelocityX,
        kVelocityY,
        kVelocityZ,
        kAge,
        kLifetime,
        kSize,
        kLightFactor,
        kRotation,
        kUsedFloatArrays
    };

    ParticleStore() = default;
    ParticleStore(const ParticleStore& other);
    ~ParticleStore();
    ParticleStore& operator=(const ParticleStore& other);

    // A new, zeroed block for capacity particles (the count becomes 0); 0 leaves no block.
    void reserve(int32_t capacity);
    // A block for at least capacity particles keeping the live ones; never shrinks.
    void grow(int32_t capacity);
    // Points array i at block + i x capacity x 4 and the byte array at block + 72 x capacity.
    void bindArrays() noexcept;

    const uint8_t* block() const noexcept { return m_block; }
    float* floats(int32_t array) const noexcept { return m_floats[array]; }
    uint8_t* bytes() const noexcept { return m_bytes; }

    int32_t count = 0;
    int32_t capacity = 0;
    kj::Array<ParticleEmitterRecord> emitters;
    kj::Array<uint8_t> emitterBytes;

private:
    void releaseBlock() noexcept;

    uint8_t* m_block = nullptr;
    float* m_floats[kFloatArrays] = {};
    uint8_t* m_bytes = nullptr;
};
