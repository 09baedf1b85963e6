#pragma once
// Values that repeat with a period: clip times of looping animations, angles in radians or
// degrees, hours of the day. Each caller passes its own period.
#include <cmath>

namespace kj {

// a modulo b with the sign of b; a when b is 0 or not a number. Never returns b itself.
float positiveModulo(float a, float b) noexcept;

// How far one goes from a to b in the increasing direction, in [0, period).
float forwardAngleDelta(float a, float b, float period) noexcept;
// How far one goes from a to b in the decreasing direction, in [0, period).
float backwardAngleDelta(float a, float b, float period) noexcept;
// The signed shorter way from a to b; half a period away goes backwards (-period / 2).
float shortestAngleDelta(float a, float b, float period) noexcept;
// The angle (radians) halfway from a to b along the shorter arc, in [0, 2π).
float angleMidpoint(float a, float b) noexcept;

// atan2(y, x) in [-π, π] within 5e-7 radians of the exact angle, about twice as fast as
// std::atan2 on floats; 0 for (0, 0). For loops that take many directions with margins far wider.
inline float fastAtan2(float y, float x) noexcept
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    const float most = steep ? ay : ax;
    const float a = most > 0.0f ? (steep ? ax : ay) / most : 0.0f;
    const float s = a * a;
    // atan(a) on [0, 1], odd powers to the 15th.
    float r = -0.0040540580f;
    r = r * s + 0.0218612288f;
    r = r * s - 0.0559098861f;
    r = r * s + 0.0964200441f;
    r = r * s - 0.1390853351f;
    r = r * s + 0.1994653599f;
    r = r * s - 0.3332985605f;
    r = (r * s + 0.9999993329f) * a;
    if (steep)
        r = 1.57079637f - r;
    if (x < 0.0f)
        r = 3.14159274f - r;
    return std::signbit(y) ? -r : r;
}

} // namespace kj
