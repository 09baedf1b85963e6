#pragma once
// Values that repeat with a period: clip times of looping animations, angles in radians or
// degrees, hours of the day. Each caller passes its own period.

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

} // namespace kj
