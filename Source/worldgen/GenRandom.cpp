#include "worldgen/GenRandom.h"

#include "engine/core/Exception.h"

float drawFloat(kj::Random& random, float low, float high) noexcept
{
    const float unit = float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
    return low + unit * (high - low);
}

int32_t drawInt(kj::Random& random, int32_t low, int32_t high)
{
    if (high < low)
        throw kj::Exception(kj::String::format("random draw over (%d, %d): the maximum is below the minimum", low, high));
    const uint32_t span = uint32_t(high) - uint32_t(low) + 1u;
    const uint32_t u = random.nextU32();
    // The whole 32-bit range wraps the span to 0: every output is a value of it. A span of a
    // power of two (0 among them) takes the low bits, as the remainder would.
    return int32_t(uint32_t(low) + ((span & (span - 1u)) == 0 ? u & (span - 1u) : u % span));
}

uint32_t drawIndex(kj::Random& random, uint32_t n)
{
    if (n == 0)
        throw kj::Exception("random index below 0 items");
    return random.nextU32() % n;
}

kj::String checkIntRange(const char* field, const kj::Vector2<int32_t>& range)
{
    if (range.y >= range.x)
        return kj::String();
    return kj::String::format("%s (%d, %d): the maximum is below the minimum", field, range.x, range.y);
}
