/*
 * Tests the arithmetic of the vectors, quaternions, matrices and planes against hand-worked values
 * and independent reference computations. Matrices are stored row by row and act on row vectors,
 * so the translation sits in elements 12 to 14 and the left factor of a product applies first; the
 * transform helper fixes that convention for the tests that move points. Slerp and matrix
 * inversion are compared with formulas written out here, the inversion down to the last bit, so
 * even a reordered sum in those routines can fail. Degenerate input such as zero quaternions,
 * singular matrices and parallel axes has its expected outcome pinned as well.
 */
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using kj::Matrix33;
using kj::Matrix44;
using kj::Plane;
using kj::Quaternion;
using V3 = kj::Vector3<float>;
using V2 = kj::Vector2<float>;

constexpr float kPi = 3.14159265358979f;

// Stricter than ==: it tells 0 from -0, and it accepts a NaN that has the same bits on both sides.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, 4) == 0;
}

// p·M for a row vector (x, y, z, 1), computed in double.
void transform(const Matrix44& m, double x, double y, double z, double out[4])
{
    // Column j of the matrix gives component j. out[3] is the homogeneous w, which stays 1 for
    // affine matrices and has to be divided out by the caller after a perspective one.
    for (int j = 0; j < 4; ++j)
        out[j] = x * m.a[j] + y * m.a[4 + j] + z * m.a[8 + j] + m.a[12 + j];
}

// A tolerance of 0 demands equality, which some callers use for values that must be copied without
// rounding.
void expectNear(const V3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// Compares component by component, so -q fails against q although both are the same rotation. Use
// expectSameRotation where the sign is free.
void expectNear(const Quaternion& q, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

// The same rotation: q or -q.
void expectSameRotation(const Quaternion& got, const Quaternion& want, float tolerance = 1e-5f)
{
    // A negative dot product means that the two lie on opposite hemispheres, so the expected value
    // is negated before the comparison.
    float sign = kj::dot(got, want) < 0 ? -1.0f : 1.0f;
    expectNear(got, sign * want.x, sign * want.y, sign * want.z, sign * want.w, tolerance);
}

// A matrix without special structure: its last column is not (0, 0, 0, 1), so a routine that
// assumes an affine matrix gets it wrong. The entries are exact in binary, which keeps small
// products free of rounding.
Matrix44 general()
{
    Matrix44 m;
    const float values[16] = {2, -1, 0.5f, 3, 0.25f, 4, -2, 1, 1, 0, 3, -0.5f, 7, -3, 2, 1};
    std::memcpy(m.a, values, sizeof(values));
    return m;
}

// Vectors.

TEST(Vector, DefaultsSizesAndOperators)
{
    // Sizes equal to component count times component size rule out padding, which byte-wise
    // comparison and storage of vectors depend on.
    static_assert(sizeof(kj::Vector2<float>) == 8 && sizeof(kj::Vector3<int>) == 12 && sizeof(kj::Vector4<double>) == 32);
    static_assert(sizeof(kj::Vector2<bool>) == 2 && sizeof(kj::Vector3<bool>) == 3 && sizeof(kj::Vector4<bool>) == 4);
    kj::Vector4<double> zero;
    EXPECT_EQ(zero, kj::Vector4<double>(0, 0, 0, 0));

    V3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a - b, V3(-3, 7, -3));
    EXPECT_EQ(a + b, V3(5, -3, 9));
    EXPECT_EQ(a * 2.0f, V3(2, 4, 6));
    EXPECT_EQ(kj::dot(a, b), 4.0f - 10.0f + 18.0f);
    // Written as the component formula; it works out to (27, 6, -13).
    EXPECT_EQ(kj::cross(a, b), V3(2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4));
    EXPECT_EQ(a.lengthSquared(), 14.0f);
    EXPECT_EQ(V3(2, 3, 6).length(), 7.0f);
    V3 c;
    // set returns the vector itself, so calls can be chained.
    EXPECT_EQ(&c.set(7, 8, 9), &c);
    EXPECT_EQ(c, V3(7, 8, 9));
}

// The test is on the squared length against 1e-5, so vectors shorter than about 0.00316 are
// refused. A refused vector keeps its value and the call returns false, so a caller that ignores
// the result may go on with a vector that is not unit.
TEST(Vector, NormalizeOnlyAboveTheThreshold)
{
    struct Case {
        V2 in;
        bool ok;
        V2 out;
    } cases[] = {
        {{3, 4}, true, {0.6f, 0.8f}},
        {{0.002f, 0.002f}, false, {0.002f, 0.002f}}, // squared length 8e-6
        {{0, 0}, false, {0, 0}},
        {{0, -2}, true, {0, -1}},
        {{0.01f, 0}, true, {1, 0}}, // 1e-4 > 1e-5
    };
    for (const Case& c : cases) {
        // normalize works in place, so it gets a copy and the table row stays intact for the
        // message.
        V2 v = c.in;
        EXPECT_EQ(v.normalize(), c.ok) << c.in.x << ", " << c.in.y;
        EXPECT_FLOAT_EQ(v.x, c.out.x);
        EXPECT_FLOAT_EQ(v.y, c.out.y);
    }
}

// Quaternions.

TEST(Quaternion, FromEulerAngles)
{
    Quaternion identity;
    expectNear(identity, 0, 0, 0, 1, 0);
    expectNear(Quaternion::fromEulerAngles(0, kPi / 2, 0), 0, std::sin(kPi / 4), 0, std::cos(kPi / 4));
    for (float ax : {0.3f, -1.2f, 2.5f})
        expectNear(Quaternion::fromEulerAngles(ax, 0, 0), std::sin(ax / 2), 0, 0, std::cos(ax / 2));
    // With all three angles the X rotation is the leftmost factor.
    float ax = 0.4f, ay = -0.7f, az = 1.1f;
    Quaternion qx(std::sin(ax / 2), 0, 0, std::cos(ax / 2));
    Quaternion qy(0, std::sin(ay / 2), 0, std::cos(ay / 2));
    Quaternion qz(0, 0, std::sin(az / 2), std::cos(az / 2));
    Quaternion product = qx * qy * qz;
    Quaternion q = Quaternion::fromEulerAngles(ax, ay, az);
    expectNear(q, product.x, product.y, product.z, product.w);
    Quaternion reversed = qz * qy * qx;
    // Makes sure the chosen angles can tell the two orders apart; otherwise the comparison above
    // would prove nothing about the order.
    EXPECT_GT(std::fabs(q.x - reversed.x) + std::fabs(q.z - reversed.z), 1e-3f);
}

// The basis products fix the handedness of the multiplication. In the last row w is 4 * 8 - 1 * 5
// - 2 * 6 - 3 * 7 = -6, and small integers keep each result exact.
TEST(Quaternion, HamiltonProductAndNormalized)
{
    struct Case {
        Quaternion p, q, product;
    } cases[] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},   // i·j = k
        {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, -1, 0}},  // j·i = -k
        {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, -1}},  // k·k = -1
        {{0, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.9f}},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
    };
    for (const Case& c : cases) {
        Quaternion r = c.p * c.q;
        EXPECT_EQ(r, c.product) << r.x << " " << r.y << " " << r.z << " " << r.w;
    }
    Quaternion n = Quaternion(0, 3, 0, 4).normalized();
    expectNear(n, 0, 0.6f, 0, 0.8f);
    // Division by a zero length gives NaN and no error, so callers have to rule out the zero
    // quaternion themselves.
    Quaternion zero = Quaternion(0, 0, 0, 0).normalized();
    EXPECT_TRUE(std::isnan(zero.w)); // no check for a zero quaternion
}

// Yaw is measured in the XY plane from +X towards +Y, which is also the direction lookRotation
// starts from.
TEST(Quaternion, YawAndLookRotation)
{
    EXPECT_EQ(Quaternion().getYawDegrees(), 0.0f);
    EXPECT_NEAR(Quaternion::lookRotation(V3(0, 1, 0)).getYawDegrees(), 90.0f, 1e-4f);
    EXPECT_NEAR(Quaternion::lookRotation(V3(-1, 0, 0)).getYawDegrees(), 180.0f, 1e-4f);
    EXPECT_NEAR(Quaternion::lookRotation(V3(1, -1, 0)).getYawDegrees(), -45.0f, 1e-4f);

    // The image of +X is the normalised direction.
    const V3 directions[] = {{1, 0, 0}, {0, 3, 0}, {-2, 0, 0}, {1, 1, 0}, {1, 2, 0.5f}, {-3, -1, 2}, {0.2f, -0.9f, -0.4f}};
    for (const V3& d : directions) {
        // The list includes -X, where the turn is half a circle and the cross product with +X
        // gives no axis.
        Quaternion q = Quaternion::lookRotation(d);
        V3 n = kj::normalized(d);
        expectNear(q.rotateUnitX(), n.x, n.y, n.z, 1e-5f);
        EXPECT_NEAR(kj::dot(q, q), 1.0f, 1e-5f);
    }
    // rotateUnitX does not normalise q.
    Quaternion doubled(0, 0, 0, 2);
    expectNear(doubled.rotateUnitX(), 1, 0, 0);
    // For a unit quaternion the x of the image is 1 - 2(y² + z²). With z = 2 that formula gives 1
    // - 8 = -7, which shows that the length is not divided out.
    Quaternion scaled(0, 0, 2, 0);
    expectNear(scaled.rotateUnitX(), -7, 0, 0);
}

TEST(Quaternion, Slerp)
{
    Quaternion out;
    Quaternion a(0.1f, 0.2f, 0.3f, 0.9273618f);
    // Equal inputs must return the first operand unchanged, without the rounding a blend and a
    // normalisation would add.
    EXPECT_EQ(kj::slerp(out, 0.5f, a, a), a); // exactly a
    EXPECT_EQ(&kj::slerp(out, 0.5f, a, a), &out);

    Quaternion identity;
    Quaternion quarter(0, 0, std::sin(kPi / 4), std::cos(kPi / 4));
    // Half of a 90° turn is 45°, and a quaternion stores half angles, hence π/8.
    kj::slerp(out, 0.5f, identity, quarter);
    expectNear(out, 0, 0, std::sin(kPi / 8), std::cos(kPi / 8));
    kj::slerp(out, 0.0f, identity, quarter);
    expectNear(out, 0, 0, 0, 1);
    kj::slerp(out, 1.0f, identity, quarter);
    expectNear(out, quarter.x, quarter.y, quarter.z, quarter.w);

    // The other hemisphere takes the shorter arc.
    Quaternion flipped(-quarter.x, -quarter.y, -quarter.z, -quarter.w);
    kj::slerp(out, 0.5f, identity, flipped);
    expectSameRotation(out, Quaternion(0, 0, std::sin(kPi / 8), std::cos(kPi / 8)));

    // b = -a: the same rotation, never one in between.
    Quaternion negated(-a.x, -a.y, -a.z, -a.w);
    // The dot product is -1 here, the far end of the clamped range, where the sine of the angle is
    // almost zero and the blend weights become huge.
    for (float t : {0.25f, 0.5f, 0.75f}) {
        kj::slerp(out, t, a, negated);
        expectSameRotation(out, a, 1e-4f);
    }

    // Within 1e-4 of each other: a is returned as it is.
    Quaternion near = Quaternion(0, 0, 1e-5f, 1).normalized();
    // The fraction is 1, yet the expected result is the start and not the end: the cut-off for
    // close quaternions comes before the fraction is looked at.
    kj::slerp(out, 1.0f, identity, near);
    EXPECT_EQ(out, identity);
}

// Matrices.

// The blend in double from the float k = a·b clamped: θ = acos k, a itself for θ up to 1e-4, else
// (sin(θ − θt) a ± sin(θt) b) / sin θ with the sign of k, normalised.
Quaternion slerpInDouble(float t, const Quaternion& a, const Quaternion& b)
{
    double k = std::fmin(std::fmax(kj::dot(a, b), -1.0f), 1.0f);
    // Clamping k first matters, because rounding can push the dot product of unit quaternions
    // slightly above 1, and acos would then give NaN. The angle stays acos k for negative k too;
    // just the weight of b changes sign.
    double theta = std::acos(k);
    if (theta <= 1e-4)
        return a;
    double s = std::sin(theta);
    // At t = 0 the weights are 1 and 0, at t = 1 they are 0 and ±1, so both ends are reproduced.
    // Fractions outside [0, 1] extrapolate along the same arc.
    double wa = std::sin(theta - theta * t) / s;
    double wb = std::sin(theta * t) / s * (k < 0 ? -1 : 1);
    double q[4] = {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
    // Brings the result back to unit length, which it would lose when the inputs are not unit or
    // when b's weight was negated.
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return Quaternion(float(q[0] / n), float(q[1] / n), float(q[2] / n), float(q[3] / n));
}

// Sweeps start, axis, angle, hemisphere and fraction against slerpInDouble. After the skipped
// cases 3 * 3 * 19 = 171 pairs remain, each tried with 10 fractions.
TEST(Quaternion, SlerpMatchesTheBlendInDouble)
{
    // Angles from tiny to nearly opposite on both hemispheres, fractions inside and outside [0, 1].
    const float angles[] = {1e-4f, 7e-4f, 1e-3f, 0.01f, 0.3f, 1.0f, 1.5707f, 2.0f, 2.8f, 3.1f, 3.14f};
    const float fractions[] = {0.0f, 1e-3f, 0.25f, 0.5f, 0.7f, 0.999f, 1.0f, -0.5f, 1.5f, 3.0f};
    const V3 axes[] = {{0, 0, 1}, {0.6f, -0.8f, 0}, {-0.267261f, 0.534522f, 0.801784f}};
    const Quaternion starts[] = {{0, 0, 0, 1}, {0.1f, 0.2f, 0.3f, 0.9273618f}, {-0.5f, 0.5f, -0.5f, 0.5f}};
    for (const Quaternion& a : starts)
        for (const V3& axis : axes)
            for (float angle : angles)
                for (float sign : {1.0f, -1.0f}) {
                    // Nearly opposite quaternions make a blend that float cannot resolve (the
                    // shorter arc is about π − θ): b = −a is a case of its own above.
                    if (sign < 0 && angle < 0.01f)
                        continue;
                    Quaternion turn;
                    Quaternion::fromAxisAngle(turn, axis, angle);
                    // The dot product of a and b is the cosine of half the turn, so the largest
                    // angle, 3.14, puts the two quaternions about 1.57 apart, and the negated b
                    // just as far on the other hemisphere.
                    Quaternion b = a * turn;
                    b = Quaternion(sign * b.x, sign * b.y, sign * b.z, sign * b.w);
                    for (float t : fractions) {
                        Quaternion out;
                        kj::slerp(out, t, a, b);
                        Quaternion want = slerpInDouble(t, a, b);
                        // Compared by component and not up to sign, so slerp must also land on the
                        // same hemisphere as the reference.
                        expectNear(out, want.x, want.y, want.z, want.w, 1e-6f);
                        EXPECT_NEAR(kj::dot(out, out), 1.0f, 1e-6f) << angle << " " << t;
                    }
                }
    // At the ends the result is the end itself, normalised as a blend of weight 1: bit for bit a
    // unit end, also on the other hemisphere and at θ = π.
    Quaternion identity;
    Quaternion quarter;
    Quaternion::fromAxisAngle(quarter, V3(0, 0, 1), kPi / 2);
    const Quaternion flipped(-quarter.x, -quarter.y, -quarter.z, -quarter.w);
    for (const Quaternion& b : {quarter, flipped, Quaternion(0, 0, 0, -1)}) {
        Quaternion out;
        EXPECT_EQ(kj::slerp(out, 0.0f, identity, b), identity);
        // At fraction 1 the result lies on the hemisphere of the start, so a b with a negative dot
        // product is expected negated.
        Quaternion unitB = kj::dot(identity, b) < 0 ? Quaternion(-b.x, -b.y, -b.z, -b.w) : b;
        // Normalised once more, because slerp does so too and the rounding of that step may change
        // the last bit.
        Quaternion want = Quaternion(unitB.x, unitB.y, unitB.z, unitB.w).normalized();
        EXPECT_EQ(kj::slerp(out, 1.0f, identity, b), want);
    }

    // Quaternions that are not unit are blended and normalised all the same.
    Quaternion a(0, 0, 0, 0.9f), b(0, 0, -0.5f, -0.5f);
    // The dot product is -0.45, so these also go through the branch that negates the second
    // weight.
    for (float t : {0.3f, 0.8f}) {
        Quaternion out;
        kj::slerp(out, t, a, b);
        Quaternion want = slerpInDouble(t, a, b);
        expectNear(out, want.x, want.y, want.z, want.w, 1e-6f);
    }
}

// The angle of the rotation between two unit quaternions, in radians.
float angleBetween(const Quaternion& a, const Quaternion& b)
{
    // The absolute value makes q and -q count as the same rotation, and the minimum keeps acos
    // inside its range when rounding lifts the dot product above 1. For a quarter turn the dot
    // product is 0.7071, whose acos 0.7854 is doubled to 1.5708.
    return 2.0f * std::acos(std::min(std::abs(kj::dot(a, b)), 1.0f));
}

// The turn is the smaller of fraction times full angle and the limit, both in radians: 0.5 *
// 1.5708 = 0.7854 is under the limit of 10, while the full quarter turn is cut to 0.1.
TEST(Quaternion, SlerpClampedTurnsByTheFractionButNoFurtherThanTheLimit)
{
    const Quaternion identity;
    const Quaternion quarter = Quaternion::lookRotation(V3(0, 1, 0));
    const struct {
        Quaternion to;
        float fraction, maxAngle, expectedAngle;
    } cases[] = {
        {quarter, 0.5f, 10.0f, 0.7853982f},  // half of a quarter turn
        {quarter, 1.0f, 0.1f, 0.1f},         // held to the limit
        {-quarter, 1.0f, 0.1f, 0.1f},        // the same rotation on the other hemisphere
        {quarter, 0.0f, 1.0f, 0.0f},
        {identity, 1.0f, 0.1f, 0.0f},        // nothing to turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fraction << " " << c.maxAngle);
        const Quaternion turned = kj::slerpClamped(c.fraction, c.maxAngle, identity, c.to);
        EXPECT_NEAR(angleBetween(identity, turned), c.expectedAngle, 1e-4f);
        // The way done and the way left must add up to the quarter turn. A turn of 0.1 in the
        // wrong direction would leave 1.67 instead of 1.47.
        EXPECT_NEAR(angleBetween(turned, quarter), 1.5707964f - c.expectedAngle, 1e-4f) << "towards the target";
    }
}

TEST(Matrix, DefaultsAreIdentity)
{
    Matrix33 m3;
    Matrix44 m4;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m3(r, c), r == c ? 1.0f : 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m4(r, c), r == c ? 1.0f : 0.0f);
    // An array shows that the alignment holds for each element and not just for the first.
    Matrix44 many[3];
    for (const Matrix44& m : many)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&m) % 16, 0u);
}

// a.premultiply(out, b) computes b·a. With row vectors b is then applied first and a second.
TEST(Matrix, PremultiplyIsOtherTimesThisInRowVectorOrder)
{
    Matrix44 t, r, s;
    t.translation(V3(1, 2, 3));
    r.rotationAxisAngle(V3(0, 0, 1), 90);
    s.scale(V3(2, 2, 2));
    // Three left factors with four right ones give twelve products; the general matrix appears on
    // the right, so its last column is covered too.
    const Matrix44* operands[] = {&t, &r, &s};
    Matrix44 g = general();
    for (const Matrix44* lhs : operands) {
        for (const Matrix44* rhs : {&t, &r, &s, &g}) {
            // out = other·this with other = lhs, this = rhs, each element summed in k order.
            Matrix44 out;
            rhs->premultiply(out, *lhs);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    // Float addition is not associative, so the terms must be added in this order
                    // for the bit comparison below to hold. A vectorised version has to keep the
                    // same order.
                    float want = lhs->a[4 * i] * rhs->a[j] + lhs->a[4 * i + 1] * rhs->a[4 + j] +
                                 lhs->a[4 * i + 2] * rhs->a[8 + j] + lhs->a[4 * i + 3] * rhs->a[12 + j];
                    EXPECT_TRUE(sameBits(out(i, j), want)) << i << "," << j;
                }
        }
    }

    // Scale first, then translate: the point (1, 0, 0) goes to (2, 0, 0) and then (3, 2, 3).
    Matrix44 st;
    // The receiver is the translation and the argument the scale, so the result is
    // scale·translation.
    t.premultiply(st, s);
    double p[4];
    transform(st, 1, 0, 0, p);
    EXPECT_DOUBLE_EQ(p[0], 3);
    EXPECT_DOUBLE_EQ(p[1], 2);
    EXPECT_DOUBLE_EQ(p[2], 3);

    // The output may be either operand.
    Matrix44 expected;
    g.premultiply(expected, r);
    Matrix44 aliasThis = g;
    // Writing into this must not disturb elements that are still to be read, and the same goes for
    // the other operand below. An implementation that stores rows as it goes needs a copy first.
    aliasThis.premultiply(aliasThis, r);
    EXPECT_EQ(aliasThis, expected);
    Matrix44 aliasOther = r;
    g.premultiply(aliasOther, aliasOther);
    EXPECT_EQ(aliasOther, expected);
}

TEST(Matrix, Matrix33Premultiply)
{
    Matrix33 a, b, out;
    // a holds 1 to 9 and b runs from 4.5 down to 0.5. The first element of the product is 4.5 * 1
    // + 4 * 4 + 3.5 * 7 = 45.
    for (int i = 0; i < 9; ++i) {
        a.a[i] = float(i + 1);
        b.a[i] = float(9 - i) * 0.5f;
    }
    a.premultiply(out, b);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(out(i, j), b(i, 0) * a(0, j) + b(i, 1) * a(1, j) + b(i, 2) * a(2, j));
}

// compose builds scale, then rotation, then translation, and decompose is checked as its reverse
// where the scale is one.
TEST(Matrix, ComposeAndDecompose)
{
    struct Case {
        V3 t;
        Quaternion q;
        V3 s;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
        {{1, -2, 3}, Quaternion::fromEulerAngles(0.3f, -0.5f, 1.2f), {1, 1, 1}},
        {{5, 6, 7}, {1, 0, 0, 0}, {1, 1, 1}},                   // 180° about X: the m00 branch
        {{-1, 0, 2}, {0, 1, 0, 0}, {1, 1, 1}},                  // 180° about Y: the m11 branch
        {{0, 4, 0}, {0, 0, 1, 0}, {1, 1, 1}},                   // 180° about Z: the m22 branch
        {{0, 0, 0}, Quaternion(0.7f, 0.1f, -0.7f, 0.05f).normalized(), {1, 1, 1}},
        {{10, 20, 30}, Quaternion::fromEulerAngles(2.9f, 0.1f, -2.8f), {2, 3, 0.5f}},
    };
    // In the three half turns w is 0 and the trace of the rotation is -1, so the quaternion cannot
    // be recovered by dividing by w and has to come from the largest diagonal element.
    for (const Case& c : cases) {
        Matrix44 m;
        EXPECT_EQ(&m.compose(c.t, c.q, c.s), &m);
        // A point on each local axis is scaled, rotated as v·R(q) and moved.
        double p[4];
        transform(m, 1, 0, 0, p);
        V3 x = c.q.rotateUnitX();
        EXPECT_NEAR(p[0], c.t.x + c.s.x * x.x, 1e-4);
        EXPECT_NEAR(p[1], c.t.y + c.s.x * x.y, 1e-4);
        EXPECT_NEAR(p[2], c.t.z + c.s.x * x.z, 1e-4);
        EXPECT_EQ(p[3], 1.0);

        V3 t, s;
        Quaternion q;
        m.decompose(t, q, s);
        // The translation must come back without any rounding, hence the tolerance of 0.
        expectNear(t, c.t.x, c.t.y, c.t.z, 0);
        expectNear(s, c.s.x, c.s.y, c.s.z, 1e-5f);
        if (!(c.s == V3(1, 1, 1)))
            continue; // the rotation is taken from the scaled block
        // The sign of the quaternion is lost in the matrix, so just the rotation can be compared.
        expectSameRotation(q, c.q);
        Matrix44 again;
        // Rebuilding the matrix from the parts closes the circle and would catch parts that pass
        // one by one but do not fit together.
        again.compose(t, q, s);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(again.a[i], m.a[i], 1e-5f) << i;
    }
}

// The quaternion need not be unit: multiples of it give the same matrix, so its length drops out.
// The price is a division by zero for the zero quaternion, which shows up as non-finite elements
// and not as an error.
TEST(Matrix, ComposeAcceptsAnyQuaternionLength)
{
    Matrix44 unit, doubled;
    unit.compose(V3(1, 2, 3), Quaternion(0, 0, 0, 1), V3(1, 1, 1));
    doubled.compose(V3(1, 2, 3), Quaternion(0, 0, 0, 2), V3(1, 1, 1));
    EXPECT_EQ(unit, doubled);
    Matrix44 moved;
    moved.translation(V3(1, 2, 3));
    EXPECT_EQ(unit, moved);
    Quaternion q = Quaternion::fromEulerAngles(0.5f, 0.2f, -0.3f);
    Matrix44 a, b;
    a.compose(V3(), q, V3(1, 1, 1));
    b.compose(V3(), Quaternion(q.x * 3, q.y * 3, q.z * 3, q.w * 3), V3(1, 1, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.a[i], b.a[i], 1e-6f);
    Matrix44 zero;
    zero.compose(V3(), Quaternion(0, 0, 0, 0), V3(1, 1, 1));
    EXPECT_FALSE(std::isfinite(zero.a[0]));
}

// The inverse in double precision by Gauss-Jordan elimination.
bool referenceInverse(const Matrix44& m, double out[16])
{
    // Holds the matrix in the left four columns and the identity in the right four. Row operations
    // turn the left half into the identity, and the right half is then the inverse.
    double w[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            w[r][c] = c < 4 ? m.a[4 * r + c] : (c - 4 == r ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c) {
        // Taking the largest entry of the column as pivot avoids a zero on the diagonal and keeps
        // rounding errors small.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c]))
                pivot = r;
        // Just an exact zero counts as singular here, so this is meant for matrices known to be
        // invertible.
        if (w[pivot][c] == 0)
            return false;
        for (int k = 0; k < 8; ++k)
            std::swap(w[c][k], w[pivot][k]);
        // Read before the loop, because the division overwrites the pivot itself at k = c. The
        // factor f below is saved for the same reason.
        double d = w[c][c];
        for (int k = 0; k < 8; ++k)
            w[c][k] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                double f = w[r][c];
                for (int k = 0; k < 8; ++k)
                    w[r][k] -= f * w[c][k];
            }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = w[r][4 + c];
    return true;
}

TEST(Matrix, InvertGeneralMatrices)
{
    // The first matrix stays the identity; the others add translation, a full transform, a general
    // matrix, a projection and a view.
    Matrix44 cases[6];
    cases[1].translation(V3(3, -4, 5));
    cases[2].compose(V3(1, 2, 3), Quaternion::fromEulerAngles(0.4f, 1.0f, -2.0f), V3(2, 0.5f, 3));
    cases[3] = general();
    cases[4].perspective(60, 16.0f / 9.0f, 0.1f, 1000);
    cases[5].lookAt(V3(4, 5, 6), V3(0, 0, 1), V3(0, 0, 1));
    for (const Matrix44& m : cases) {
        double want[16];
        ASSERT_TRUE(referenceInverse(m, want));
        // invert works in place and reports success, while inverse below returns a copy. The two
        // must agree exactly.
        Matrix44 inverted = m;
        ASSERT_TRUE(inverted.invert());
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(inverted.a[i], want[i], 1e-4 * (1 + std::fabs(want[i]))) << i;
        Matrix44 copy = m.inverse();
        EXPECT_EQ(copy, inverted);
    }
}

// The adjugate over the determinant from the twelve 2x2 sub-determinants of the top two and
// bottom two rows, each element summed from the left.
bool formulaInverse(const Matrix44& matrix, float r[16])
{
    // Reference for the bit comparison below, so the order of operations is part of it. For a
    // scale by (2, 3, 4), s0 is 6 and c5 is 4, the determinant is 24, and the first element is 3 *
    // 4 / 24 = 0.5.
    const float* m = matrix.a;
    float s0 = m[0] * m[5] - m[4] * m[1], s1 = m[0] * m[6] - m[4] * m[2], s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2], s4 = m[1] * m[7] - m[5] * m[3], s5 = m[2] * m[7] - m[6] * m[3];
    float c0 = m[8] * m[13] - m[12] * m[9], c1 = m[8] * m[14] - m[12] * m[10], c2 = m[8] * m[15] - m[12] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10], c4 = m[9] * m[15] - m[13] * m[11], c5 = m[10] * m[15] - m[14] * m[11];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written as a negated comparison so that a NaN determinant is refused too; a test for
    // equality with zero would let it through.
    if (!(std::fabs(det) > 0.0f))
        return false;
    // Multiplying by the reciprocal rounds differently from dividing each element, so the tested
    // routine has to do the same.
    float inv = 1.0f / det;
    const float cofactors[16] = {
        m[5] * c5 - m[6] * c4 + m[7] * c3,    -m[1] * c5 + m[2] * c4 - m[3] * c3,
        m[13] * s5 - m[14] * s4 + m[15] * s3, -m[9] * s5 + m[10] * s4 - m[11] * s3,
        -m[4] * c5 + m[6] * c2 - m[7] * c1,   m[0] * c5 - m[2] * c2 + m[3] * c1,
        -m[12] * s5 + m[14] * s2 - m[15] * s1, m[8] * s5 - m[10] * s2 + m[11] * s1,
        m[4] * c4 - m[5] * c2 + m[7] * c0,    -m[0] * c4 + m[1] * c2 - m[3] * c0,
        m[12] * s4 - m[13] * s2 + m[15] * s0, -m[8] * s4 + m[9] * s2 - m[11] * s0,
        -m[4] * c3 + m[5] * c1 - m[6] * c0,   m[0] * c3 - m[1] * c1 + m[2] * c0,
        -m[12] * s3 + m[13] * s1 - m[14] * s0, m[8] * s3 - m[9] * s1 + m[10] * s0,
    };
    for (int i = 0; i < 16; ++i)
        r[i] = cofactors[i] * inv;
    return true;
}

TEST(Matrix, InvertIsTheFormulaBitForBit)
{
    // A fixed start makes the sequence the same in each run, so a reported case number can be
    // reproduced. Unsigned overflow wraps, as the generator needs.
    uint32_t state = 99;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    // Random elements, with zeros, negative zeros and small integers mixed in.
    for (int n = 0; n < 20000; ++n) {
        Matrix44 m;
        for (float& v : m.a) {
            // Uses the top bits, since the low bits of such a generator repeat quickly. Of 16
            // outcomes, 0 gives zero, 1 gives negative zero, 2 to 4 give integers from -4 to 3,
            // and the rest give values up to about ±2.15.
            uint32_t pick = next() >> 28;
            v = pick == 0 ? 0.0f : pick == 1 ? -0.0f : pick < 5 ? float(int(next() >> 29) - 4) : float(int32_t(next())) * 1e-9f;
        }
        float want[16];
        bool ok = formulaInverse(m, want);
        Matrix44 got = m;
        // Both must agree on which matrices are singular. After a refusal the elements are
        // compared with the input, which has to be untouched.
        ASSERT_EQ(got.invert(), ok) << n;
        for (int i = 0; i < 16; ++i)
            ASSERT_TRUE(sameBits(got.a[i], ok ? want[i] : m.a[i])) << "case " << n << ", element " << i;
    }
}

// Covers a zero row, two equal rows, all zeros, a NaN and a flattened axis. The entries are simple
// enough for the determinant to cancel to exactly zero, as the refusal requires; a nearly singular
// matrix would be inverted.
TEST(Matrix, InvertRefusesSingularMatrices)
{
    Matrix44 zeroRow = general();
    for (int c = 0; c < 4; ++c)
        zeroRow(2, c) = 0;
    Matrix44 equalRows = general();
    for (int c = 0; c < 4; ++c)
        equalRows(3, c) = equalRows(0, c);
    Matrix44 zeros;
    std::memset(zeros.a, 0, sizeof(zeros.a));
    Matrix44 notANumber;
    notANumber.a[5] = std::nanf("");
    Matrix44 flat;
    flat.scale(V3(1, 0, 1));
    for (const Matrix44& m : {zeroRow, equalRows, zeros, notANumber, flat}) {
        Matrix44 copy = m;
        EXPECT_FALSE(copy.invert());
        // Compared as bytes, because the NaN in one of the matrices is not equal to itself.
        EXPECT_EQ(std::memcmp(copy.a, m.a, sizeof(m.a)), 0) << "left unchanged";
        Matrix44 inverse = m.inverse();
        EXPECT_EQ(std::memcmp(inverse.a, m.a, sizeof(m.a)), 0) << "the inverse of a singular matrix is itself";
    }
}

TEST(Matrix, TranslationScaleRotation)
{
    Matrix44 m;
    m.translation(V3(1, 2, 3));
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    EXPECT_EQ(std::memcmp(m.a, translation, 64), 0);
    // Reuses the matrix that held a translation, so this also shows that scale sets all sixteen
    // elements instead of changing the old ones.
    m.scale(V3(2, 3, 4));
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(m.a, scale, 64), 0);

    struct Case {
        V3 axis;
        float degrees;
        V3 in, out;
    } cases[] = {
        {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}}, // counter-clockwise seen from +Z
        {{0, 0, 1}, -90, {1, 0, 0}, {0, -1, 0}},
        {{1, 0, 0}, 90, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, 180, {1, 1, 5}, {-1, -1, 5}},
        {{0.6f, 0.8f, 0}, 360, {1, 2, 3}, {1, 2, 3}},
        {{0.6f, 0.8f, 0}, 0, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // Takes degrees, unlike Quaternion::fromAxisAngle, which is given radians in the slerp
        // tests. The axes in the table are of unit length.
        m.rotationAxisAngle(c.axis, c.degrees);
        double p[4];
        transform(m, c.in.x, c.in.y, c.in.z, p);
        EXPECT_NEAR(p[0], c.out.x, 1e-5);
        EXPECT_NEAR(p[1], c.out.y, 1e-5);
        EXPECT_NEAR(p[2], c.out.z, 1e-5);
        EXPECT_EQ(m(3, 3), 1.0f);
        EXPECT_EQ(m(0, 3), 0.0f);
    }
}

// The view matrix moves the eye to the origin with -Z ahead, +Y up and +X to the right, so a
// target 10 units away lands at z = -10.
TEST(Matrix, LookAt)
{
    Matrix44 view;
    V3 eye(1, 2, 10), target(1, 2, 0);
    view.lookAt(eye, target, V3(0, 1, 0));
    double p[4];
    transform(view, eye.x, eye.y, eye.z, p);
    EXPECT_NEAR(p[0], 0, 1e-5);
    EXPECT_NEAR(p[1], 0, 1e-5);
    EXPECT_NEAR(p[2], 0, 1e-5);
    transform(view, target.x, target.y, target.z, p); // straight ahead is -Z
    EXPECT_NEAR(p[0], 0, 1e-5);
    EXPECT_NEAR(p[2], -10, 1e-5);
    transform(view, 1, 3, 10, p); // up stays up
    EXPECT_NEAR(p[1], 1, 1e-5);
    transform(view, 2, 2, 10, p); // +X is to the right
    EXPECT_NEAR(p[0], 1, 1e-5);

    Matrix44 degenerate;
    // With no view direction, or with up parallel to it, a zero vector gets normalised. The result
    // is non-finite and nothing is reported, so callers must avoid both.
    degenerate.lookAt(eye, eye, V3(0, 1, 0));
    EXPECT_FALSE(std::isfinite(degenerate.a[0]));
    degenerate.lookAt(eye, target, V3(0, 0, 1)); // up parallel to the view direction
    EXPECT_FALSE(std::isfinite(degenerate.a[0]));
}

TEST(Matrix, Frames)
{
    V3 position(1, 2, 3), forward(0, 2, 0), up(0, 0, 1);
    Matrix44 frame;
    // Forward has length 2, yet the point one unit along local +Z moves by 1, from y = 2 to y = 3,
    // so the axis is normalised inside. The caller's vectors stay as they were.
    frame.fromFrame(position, forward, up);
    double p[4];
    transform(frame, 0, 0, 1, p); // local +Z goes onto forward
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 3, 1e-6);
    EXPECT_NEAR(p[2], 3, 1e-6);
    EXPECT_EQ(forward, V3(0, 2, 0));
    EXPECT_EQ(up, V3(0, 0, 1));

    V3 direction(0, 0, 0);
    direction.set(3, 0, 4);
    V3 lookUp(0, 0, 2);
    // Unlike fromFrame, this one changes its arguments. (3, 0, 4) becomes (0.6, 0, 0.8), and up
    // loses its part along that direction: (0, 0, 1) - 0.8 * (0.6, 0, 0.8) = (-0.48, 0, 0.36),
    // which has length 0.6 and normalises to (-0.8, 0, 0.6).
    frame.lookAtFrame(position, direction, lookUp);
    expectNear(direction, 0.6f, 0, 0.8f); // written back normalised
    expectNear(lookUp, -0.8f, 0, 0.6f);   // corrected up, perpendicular to the direction
    transform(frame, 1, 0, 0, p);        // local +X goes onto the direction
    EXPECT_NEAR(p[0], 1.6, 1e-6);
    EXPECT_NEAR(p[1], 2, 1e-6);
    EXPECT_NEAR(p[2], 3.8, 1e-6);
    EXPECT_EQ(frame(3, 0), 1.0f);
    EXPECT_EQ(frame(3, 3), 1.0f);
}

TEST(Matrix, Projections)
{
    Matrix44 m;
    // Arguments are the vertical angle in degrees, aspect ratio, near and far. At 90° the
    // cotangent of the half angle is 1, and the depth terms are -(100 + 1) / (100 - 1) and -2 *
    // 100 * 1 / (100 - 1).
    m.perspective(90, 1, 1, 100);
    float expected[16] = {};
    expected[0] = 1;
    expected[5] = 1;
    expected[10] = -101.0f / 99.0f;
    expected[11] = -1;
    expected[14] = -200.0f / 99.0f;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(m.a[i], expected[i]) << i;

    // Near and far planes land on -1 and +1.
    m.perspective(70, 1.5f, 0.5f, 200);
    double p[4];
    transform(m, 0, 0, -0.5, p);
    EXPECT_NEAR(p[2] / p[3], -1, 1e-5);
    transform(m, 0, 0, -200, p);
    EXPECT_NEAR(p[2] / p[3], 1, 1e-4);
    // Half of 70° at depth 10 gives the height of the view's edge, about 7.0. The division by w =
    // 10 must bring it to 1.
    transform(m, 0, std::tan(35.0 * M_PI / 180.0) * 10, -10, p); // top edge of the view
    EXPECT_NEAR(p[1] / p[3], 1, 1e-5);

    // An off-centre frustum, checked at its upper right corner on the near plane, which has to
    // reach (1, 1, -1).
    m.frustum(-1, 3, -2, 2, 1, 10);
    transform(m, 3, 2, -1, p);
    EXPECT_NEAR(p[0] / p[3], 1, 1e-6);
    EXPECT_NEAR(p[1] / p[3], 1, 1e-6);
    EXPECT_NEAR(p[2] / p[3], -1, 1e-6);

    // Two opposite corners of the box are enough, as each axis is mapped linearly. w stays 1, so
    // no division follows.
    m.orthographic(-2, 6, -1, 3, 1, 11);
    transform(m, -2, -1, -1, p);
    EXPECT_NEAR(p[0], -1, 1e-6);
    EXPECT_NEAR(p[1], -1, 1e-6);
    EXPECT_NEAR(p[2], -1, 1e-6);
    transform(m, 6, 3, -11, p);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);
    EXPECT_NEAR(p[2], 1, 1e-6);
    EXPECT_EQ(p[3], 1.0);
}

TEST(Matrix, FrustumPlanes)
{
    Matrix44 view, projection, viewProjection;
    view.lookAt(V3(0, 0, 0), V3(0, 10, 0), V3(0, 0, 1)); // looking down +Y, Z up
    projection.perspective(90, 1, 1, 100);
    // Gives view·projection, the order in which a row vector passes through them. Planes extracted
    // from this product are in world space.
    projection.premultiply(viewProjection, view);
    Plane planes[6];
    viewProjection.getFrustumPlanes(planes);
    for (const Plane& p : planes)
        EXPECT_NEAR(p.a * p.a + p.b * p.b + p.c * p.c, 1.0f, 1e-5f);
    // With unit normals this is the signed distance to the plane, positive inside the frustum.
    auto side = [](const Plane& p, V3 v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; };
    // Each plane has the point in front of the camera on its inner side.
    for (const Plane& p : planes)
        EXPECT_GT(side(p, V3(0, 50, 0)), 0.0f);
    struct Outside {
        int plane;
        V3 point;
    } outside[] = {{0, {-60, 50, 0}}, {1, {60, 50, 0}}, {2, {0, 50, -60}}, {3, {0, 50, 60}}, {4, {0, 0.5f, 0}}, {5, {0, 101, 0}}};
    // The index order is left, right, bottom, top, near, far. At y = 50 the 90° view reaches 50
    // units to each side, so a point at 60 is outside one side plane.
    for (const Outside& o : outside)
        EXPECT_LT(side(planes[o.plane], o.point), 0.0f) << "plane " << o.plane;
    EXPECT_NEAR(side(planes[4], V3(0, 1, 0)), 0.0f, 1e-5f); // the near plane at distance 1
    EXPECT_NEAR(side(planes[5], V3(0, 100, 0)), 0.0f, 1e-3f);

    // Planes too short to normalise are left as extracted.
    Matrix44 zero;
    std::memset(zero.a, 0, sizeof(zero.a));
    // With just this element set, the normals come out as zero and d as 2 for all six planes, so
    // there is nothing to normalise by.
    zero.a[15] = 2;
    zero.getFrustumPlanes(planes);
    for (const Plane& p : planes) {
        EXPECT_EQ(p.a, 0.0f);
        EXPECT_EQ(p.d, 2.0f);
    }
}

TEST(Plane, Normalize)
{
    // The normal has length 5, and d is divided along with it, 10 / 5 = 2; otherwise the plane
    // would move.
    Plane p{0, 3, 4, 10};
    EXPECT_TRUE(p.normalize());
    EXPECT_FLOAT_EQ(p.b, 0.6f);
    EXPECT_FLOAT_EQ(p.c, 0.8f);
    EXPECT_FLOAT_EQ(p.d, 2.0f);
    Plane tiny{0, 0, 5e-5f, 1};
    // A normal this short is refused, and d must stay unscaled as well, so the plane is never left
    // half normalised.
    EXPECT_FALSE(tiny.normalize());
    EXPECT_EQ(tiny.c, 5e-5f);
    EXPECT_EQ(tiny.d, 1.0f);
    Plane none{0, 0, 0, 0};
    EXPECT_FALSE(none.normalize());
}

} // namespace
