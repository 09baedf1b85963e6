#pragma once
// The generators' uniform draw in [0, 1): the low 28 bits of the next output.
#include "engine/math/Random.h"

inline float nextUnit(kj::Random& random)
{
    return float(random.nextU32() & 0x0FFFFFFFu) * (1.0f / 268435456.0f);
}
