/*
 * Seeds the generator from a shared default seed while one is set, otherwise from the clocks, by
 * spreading one number over the four state words and stepping past the first states.
 */
#include "engine/math/Random.h"

#include "engine/core/Clock.h"

#include <atomic>

namespace kj {

namespace {

std::atomic<bool> g_hasDefaultSeed{false};
std::atomic<uint32_t> g_defaultSeed{0};

} // namespace

void Random::setDefaultSeed(uint32_t seed) noexcept
{
    // Stored before the flag: the release store pairs with the constructor's acquire load, so a
    // constructor that sees the flag also sees this seed.
    g_defaultSeed.store(seed, std::memory_order_relaxed);
    g_hasDefaultSeed.store(true, std::memory_order_release);
}

void Random::clearDefaultSeed() noexcept { g_hasDefaultSeed.store(false, std::memory_order_release); }

Random::Random() noexcept
{
    if (g_hasDefaultSeed.load(std::memory_order_acquire)) {
        seed(g_defaultSeed.load(std::memory_order_relaxed));
        return;
    }
    int64_t seconds = getWallClockTicks() / 10000000;
    uint64_t micros = uint64_t(getTimeSeconds() * 1000000.0);
    seed(uint32_t(seconds) + uint32_t(micros));
}

void Random::seed(uint32_t seed) noexcept
{
    m_state[0] = seed ^ kSeedMix;
    m_state[1] = kMat1;
    m_state[2] = kMat2;
    m_state[3] = kTmat;
    for (uint32_t i = 1; i < 8; ++i) {
        uint32_t p = m_state[(i - 1) & 3];
        // The index wraps: i = 4 feeds word 3 back into word 0, and 5 to 7 mix words 1 to 3 again.
        m_state[i & 3] ^= i + 1812433253u * (p ^ (p >> 30));
    }
    // An all-zero state would advance to itself for ever. The top bit of word 0 is left out
    // because advance() masks it off.
    if ((m_state[0] & 0x7fffffffu) == 0 && m_state[1] == 0 && m_state[2] == 0 && m_state[3] == 0) {
        m_state[0] = 'T';
        m_state[1] = 'I';
        m_state[2] = 'N';
        m_state[3] = 'Y';
    }
    for (int i = 0; i < 8; ++i)
        advance();
}

} // namespace kj
