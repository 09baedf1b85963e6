/*
 * Measures how far apart two values lie on a repeating scale, going up, down or the shorter way.
 * The directed distances wrap both values first, the shortest picks the smaller of the two, and
 * the midpoint adds half of that to a. Quotients are range-checked before they are cut to 32-bit
 * integers.
 */
#include "engine/math/Angle.h"

#include <cmath>
#include <cstdint>

namespace kj {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;

// Converting a float outside this range to int32_t is undefined. NaN fails both comparisons and is
// refused too.
bool fitsInt32(float q) noexcept
{
    return q >= -2147483648.0f && q < 2147483648.0f;
}

// x brought into [0, p) by whole periods, the quotient truncated to 32 bits.
float wrap(float x, float p) noexcept
{
    if (!fitsInt32(x / p))
        return x;
    if (x >= 0.0f) {
        if (x < p)
            return x;
        return x - float(int32_t(x / p)) * p;
    }
    // Truncation rounds towards zero, hence the extra period: -370 with period 360 gives n = -1
    // and becomes 350. Negating in 64 bits keeps the lowest int32_t from overflowing.
    int32_t n = int32_t(x / p);
    return x + float((n < 0 ? -int64_t(n) : int64_t(n)) + 1) * p;
}

} // namespace

float positiveModulo(float a, float b) noexcept
{
    if (b == 0.0f || std::isnan(b))
        return a;
    float q = a / b;
    float fl = q;
    if (fitsInt32(q)) {
        int32_t t = int32_t(q);
        // Turns truncation into floor: for -30 and 360, t goes from 0 to -1 and r is 330.
        if (q < 0.0f && float(t) != q)
            --t;
        fl = float(t);
    }
    float r = a - fl * b;
    if (b > 0.0f) {
        if (r >= b)
            return 0.0f;
        if (r >= 0.0f)
            return r;
        // A tiny negative r can vanish in the sum and give b itself, so that case returns 0.
        return b + r == b ? 0.0f : b + r;
    }
    if (r <= b)
        return 0.0f;
    if (r <= 0.0f)
        return r;
    return b + r == b ? 0.0f : b + r;
}

float forwardAngleDelta(float a, float b, float period) noexcept
{
    a = wrap(a, period);
    b = wrap(b, period);
    // From 350 to 10 with period 360 this gives 20; backwards it is 340.
    if (a > b)
        return period - a + b;
    if (a == b)
        return 0.0f;
    return b - a;
}

float backwardAngleDelta(float a, float b, float period) noexcept
{
    a = wrap(a, period);
    b = wrap(b, period);
    if (a > b)
        return a - b;
    if (a == b)
        return 0.0f;
    return period - b + a;
}

float shortestAngleDelta(float a, float b, float period) noexcept
{
    float back = backwardAngleDelta(a, b, period);
    float fwd = forwardAngleDelta(a, b, period);
    return back <= fwd ? -back : fwd;
}

float angleMidpoint(float a, float b) noexcept
{
    float m = (shortestAngleDelta(a, b, kTwoPi) + a + a) * 0.5f;
    if (!fitsInt32(m * kInvTwoPi))
        return m;
    if (m < 0.0f) {
        int32_t n = int32_t(m * kInvTwoPi);
        return m + float((n < 0 ? -int64_t(n) : int64_t(n)) + 1) * kTwoPi;
    }
    if (m >= kTwoPi)
        return m - float(int32_t(m * kInvTwoPi)) * kTwoPi;
    return m;
}

} // namespace kj
