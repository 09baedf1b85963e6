#include "engine/core/SipHash.h"

#include <chrono>
#include <random>

namespace kj {

namespace {

SipKey drawKey() noexcept
{
    try {
        std::random_device device;
        auto word = [&] { return (uint64_t(device()) << 32) ^ uint64_t(device()); };
        const uint64_t k0 = word();
        return SipKey{k0, word()};
    } catch (...) {
        // No random source: the clock and an address still differ between runs.
        const uint64_t now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        static const int anchor = 0;
        return SipKey{now, uint64_t(reinterpret_cast<uintptr_t>(&anchor)) ^ (now << 17)};
    }
}

} // namespace

const SipKey& processSipKey() noexcept
{
    static const SipKey key = drawKey();
    return key;
}

} // namespace kj
