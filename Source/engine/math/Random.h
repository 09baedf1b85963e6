#pragma once
// The engine's pseudo-random generator: TinyMT32 with its published parameter set; seeds are
// mixed with 0xa649ac9b before the standard initialisation. The state is four words, reflected
// as "m_state", so a saved generator resumes its sequence exactly. Not thread-safe: one
// generator is used by one thread at a time.
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

class Random {
public:
    static constexpr uint32_t kMat1 = 0x8f7011eeu;
    static constexpr uint32_t kMat2 = 0xfc78ff1fu;
    static constexpr uint32_t kTmat = 0x3793fdffu;
    static constexpr uint32_t kSeedMix = 0xa649ac9bu;

    // Seeds from the wall clock's seconds plus the performance counter's microseconds, or with
    // the default seed while one is set.
    Random() noexcept;

    // Generators made without a seed from now on all take this one instead of the clocks, so a
    // scripted run plays the same every time; clearDefaultSeed() goes back to the clocks.
    static void setDefaultSeed(uint32_t seed) noexcept;
    static void clearDefaultSeed() noexcept;

    void seed(uint32_t seed) noexcept;
    // Starts the sequence from the four state words as they stand (no mixing).
    void setState(uint32_t s0, uint32_t s1, uint32_t s2, uint32_t s3) noexcept
    {
        m_state[0] = s0;
        m_state[1] = s1;
        m_state[2] = s2;
        m_state[3] = s3;
    }

    // The next output, uniform over all 2^32 values.
    uint32_t nextU32() noexcept
    {
        advance();
        uint32_t t1 = m_state[0] + (m_state[2] >> 8);
        uint32_t result = m_state[3] ^ t1;
        if (t1 & 1u)
            result ^= kTmat;
        return result;
    }

    // The low 28 bits of the next output over 2^28: uniform in [0, 1], where the float rounding
    // takes the 8 highest of the 2^28 values to 1.
    float nextUnit() noexcept { return float(nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f); }

private:
    KJ_REFLECT_FRIEND(Random);

    void advance() noexcept
    {
        uint32_t x = (m_state[0] & 0x7fffffffu) ^ m_state[1] ^ m_state[2];
        uint32_t y = m_state[3];
        x ^= x << 1;
        y ^= (y >> 1) ^ x;
        m_state[0] = m_state[1];
        m_state[1] = m_state[2];
        m_state[2] = x ^ (y << 10);
        m_state[3] = y;
        if (y & 1u) {
            m_state[1] ^= kMat1;
            m_state[2] ^= kMat2;
        }
    }

    uint32_t m_state[4];
};

static_assert(sizeof(Random) == 16);

} // namespace kj

KJ_DECLARE_CLASS(kj::Random);
