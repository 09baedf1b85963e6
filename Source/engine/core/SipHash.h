#pragma once
// kj::sipHash24: SipHash-2-4 (Aumasson and Bernstein), a 64-bit hash of bytes under a 128-bit key.
// Without the key nobody can pick inputs whose hashes collide, so a table keyed by it stays fast
// whatever names a file brings. kj::processSipKey() is a key drawn at random once per process:
// hashes under it differ from run to run, so nothing stored or walked in order may depend on them.
//
//   uint64_t h = kj::sipHash24(name, length, kj::processSipKey());
#include <bit>
#include <cstdint>

namespace kj {

struct SipKey {
    uint64_t k0;
    uint64_t k1;
};

constexpr uint64_t sipHash24(const char* data, int64_t length, SipKey key) noexcept
{
    uint64_t v0 = 0x736f6d6570736575ull ^ key.k0;
    uint64_t v1 = 0x646f72616e646f6dull ^ key.k1;
    uint64_t v2 = 0x6c7967656e657261ull ^ key.k0;
    uint64_t v3 = 0x7465646279746573ull ^ key.k1;
    auto round = [&] {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    };
    auto compress = [&](uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    };
    // Little-endian words; the last one holds the tail bytes and the length's low byte on top.
    const int64_t whole = length & ~int64_t(7);
    for (int64_t i = 0; i < whole; i += 8) {
        uint64_t m = 0;
        for (int k = 0; k < 8; ++k)
            m |= uint64_t(uint8_t(data[i + k])) << (8 * k);
        compress(m);
    }
    uint64_t last = uint64_t(length) << 56;
    for (int64_t k = 0; whole + k < length; ++k)
        last |= uint64_t(uint8_t(data[whole + k])) << (8 * k);
    compress(last);
    v2 ^= 0xff;
    round();
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

namespace detail {

// The test vectors of the SipHash paper: key 00 01 .. 0f, messages 00 01 .. (n - 1).
constexpr char kSipMessage[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr SipKey kSipPaperKey{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
static_assert(sipHash24(kSipMessage, 0, kSipPaperKey) == 0x726fdb47dd0e0e31ull);
static_assert(sipHash24(kSipMessage, 15, kSipPaperKey) == 0xa129ca6149be45e5ull);

} // namespace detail

// A key drawn once per process from the system's random source.
const SipKey& processSipKey() noexcept;

} // namespace kj
