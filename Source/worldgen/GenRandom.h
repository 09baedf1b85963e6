#pragma once
// The draws of the world generators, each from one output u of kj::Random: a float in [a, b) is
// a + (u & 0x0FFFFFFF) * 2^-28 * (b - a) in single precision, an integer in [a, b] is
// a + (u mod (b - a + 1)) on unsigned values, an index below n is u mod n. The same seed gives
// the same world only while the draws keep their order.
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "engine/math/Vector.h"

#include <cstdint>

float drawFloat(kj::Random& random, float low, float high) noexcept;
// Throws kj::Exception for a range whose maximum is below its minimum (records refuse such
// ranges when they are read, so only a caller's own range gets here).
int32_t drawInt(kj::Random& random, int32_t low, int32_t high);
// Throws kj::Exception for n = 0.
uint32_t drawIndex(kj::Random& random, uint32_t n);

// The refusal of an integer range field whose maximum is below its minimum, or empty.
kj::String checkIntRange(const char* field, const kj::Vector2<int32_t>& range);
