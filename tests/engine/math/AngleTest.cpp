#include "engine/math/Angle.h"
#include "engine/math/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

struct ModuloCase {
    float a;
    float b;
    float expected;
};

TEST(Angle, PositiveModuloTakesTheSignOfTheDivisor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ModuloCase cases[] = {
        {-1, 3, 2}, {7, 3, 1}, {5, 0, 5}, {1, -3, -2}, {-7, -3, -1}, {6, 3, 0}, {-6, 3, 0}, {4.5f, nan, 4.5f},
        // A quotient beyond 32 bits is used as it is.
        {1e12f, 3, 0},
    };
    for (const ModuloCase& c : cases)
        EXPECT_FLOAT_EQ(kj::positiveModulo(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(Angle, PositiveModuloNeverReturnsThePeriod)
{
    // -1e-8 + 1 rounds to 1 in float: the guard gives 0, not b.
    EXPECT_EQ(kj::positiveModulo(-1e-8f, 1.0f), 0.0f);
    EXPECT_EQ(kj::positiveModulo(1e-8f, -1.0f), 0.0f);
    for (float a : {-10.3f, -0.1f, 0.0f, 2.9f, 1234.5f}) {
        float r = kj::positiveModulo(a, 3.0f);
        EXPECT_GE(r, 0.0f);
        EXPECT_LT(r, 3.0f);
    }
}

struct DeltaCase {
    float a;
    float b;
    float forward;
    float backward;
    float shortest;
};

TEST(Angle, DeltasInDegrees)
{
    const DeltaCase cases[] = {
        {350, 10, 20, 340, 20},
        {10, 350, 340, 20, -20},
        {0, 180, 180, 180, -180}, // the tie goes backwards
        {-90, 90, 180, 180, -180}, // -90 wraps to 270
        {720, 45, 45, 315, 45},
        {30, 30, 0, 0, 0},
        {-400, 0, 40, 320, 40},
    };
    for (const DeltaCase& c : cases) {
        EXPECT_FLOAT_EQ(kj::forwardAngleDelta(c.a, c.b, 360), c.forward) << c.a << " to " << c.b;
        EXPECT_FLOAT_EQ(kj::backwardAngleDelta(c.a, c.b, 360), c.backward) << c.a << " to " << c.b;
        EXPECT_FLOAT_EQ(kj::shortestAngleDelta(c.a, c.b, 360), c.shortest) << c.a << " to " << c.b;
    }
}

TEST(Angle, MidpointAlongTheShorterArc)
{
    EXPECT_NEAR(kj::angleMidpoint(0.1f, 6.0f), 6.1916f, 1e-4f); // across zero, wrapped
    EXPECT_NEAR(kj::angleMidpoint(0.1f, 6.2f), 0.0084f, 1e-4f);
    EXPECT_NEAR(kj::angleMidpoint(1.0f, 2.0f), 1.5f, 1e-6f);
    EXPECT_NEAR(kj::angleMidpoint(7.0f, 7.2f), 7.1f - 6.2831855f, 1e-5f);
}

TEST(Angle, FastAtan2StaysWithinItsBoundOfTheExactAngle)
{
    // Every direction in fine steps (the axes and diagonals among them), at lengths from tiny to
    // large, and vectors a hair off the diagonals, where the two halves of the range meet.
    double worst = 0.0;
    auto check = [&worst](float y, float x) {
        const float fast = kj::fastAtan2(y, x);
        const double exact = std::atan2(double(y), double(x));
        worst = std::max(worst, std::fabs(double(fast) - exact));
        EXPECT_LE(std::fabs(fast), 3.14159274f) << y << ", " << x;
    };
    for (const float length : {1e-6f, 1.0f, 3.7f, 1e6f})
        for (int32_t i = 0; i < 8192; ++i) {
            const double angle = -3.141592653589793 + 2.0 * 3.141592653589793 * double(i) / 8192.0;
            check(float(length * std::sin(angle)), float(length * std::cos(angle)));
        }
    for (const float off : {0.999999f, 1.0f, 1.000001f})
        for (const float sx : {1.0f, -1.0f})
            for (const float sy : {1.0f, -1.0f})
                check(sy * 2.5f * off, sx * 2.5f);
    EXPECT_LT(worst, 5e-7);

    EXPECT_EQ(kj::fastAtan2(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(kj::fastAtan2(0.0f, -1.0f), 3.14159274f);
    EXPECT_FLOAT_EQ(kj::fastAtan2(-0.0f, -1.0f), -3.14159274f);
    EXPECT_FLOAT_EQ(kj::fastAtan2(1.0f, 0.0f), 1.57079637f);
    EXPECT_FLOAT_EQ(kj::fastAtan2(-1.0f, 0.0f), -1.57079637f);
}

TEST(Quaternion, FromAxisAngle)
{
    kj::Quaternion out;
    EXPECT_EQ(&kj::Quaternion::fromAxisAngle(out, {0, 0, 1}, 3.14159265f), &out);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    EXPECT_NEAR(out.w, -4.37e-8f, 1e-9f);

    kj::Quaternion::fromAxisAngle(out, {1, 0, 0}, 3.14159265f / 2);
    EXPECT_NEAR(out.x, std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(out.w, std::sqrt(0.5f), 1e-6f);

    // The axis is not normalised.
    kj::Quaternion::fromAxisAngle(out, {0, 2, 0}, 3.14159265f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
}

TEST(Quaternion, NegationKeepsTheRotation)
{
    const kj::Quaternion q(0.1f, -0.2f, 0.3f, 0.9f);
    const kj::Quaternion n = -q;
    EXPECT_EQ(n, kj::Quaternion(-0.1f, 0.2f, -0.3f, -0.9f));
    EXPECT_EQ(-n, q);
}

} // namespace
