#pragma once
// Rotation quaternion (x, y, z, w), w the scalar part. A vector v is rotated as v·R(q), with R(q)
// the rotation matrix that kj::Matrix44::compose builds. The world's up axis is +Z and a heading
// is measured in the XY plane from +X towards +Y.
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <algorithm>
#include <cmath>

namespace kj {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() noexcept = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}

    // The product qX·qY·qZ of the rotations about X by ax, Y by ay and Z by az (radians),
    // normalised.
    static Quaternion fromEulerAngles(float ax, float ay, float az) noexcept;
    // The rotation that turns +X onto the direction, with +Z as up.
    static Quaternion lookRotation(const Vector3<float>& direction) noexcept;

    // The rotation by angle (radians) about axis, written to out and returned; the axis is taken
    // as it is, so only a unit axis gives a unit quaternion.
    static Quaternion& fromAxisAngle(Quaternion& out, const Vector3<float>& axis, float angle) noexcept
    {
        float h = angle * 0.5f;
        float s = std::sin(h);
        out = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(h));
        return out;
    }

    // All four components negated: the same rotation on the other hemisphere.
    constexpr Quaternion operator-() const noexcept { return Quaternion(-x, -y, -z, -w); }

    // A copy scaled to unit length (no check for a zero quaternion).
    Quaternion normalized() const noexcept;
    // The image of (1, 0, 0): the first row of R(q), q taken as it is.
    Vector3<float> rotateUnitX() const noexcept;
    // The heading of rotateUnitX() in degrees, in (-180, 180].
    float getYawDegrees() const noexcept;
};

// The Hamilton product p·q.
inline Quaternion operator*(const Quaternion& p, const Quaternion& q) noexcept
{
    return Quaternion(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                      p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

inline bool operator==(const Quaternion& a, const Quaternion& b) noexcept
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// v rotated by q, v·R(q): v - w·t + q⃗ × t with t = 2 (q⃗ × v), q taken as it is.
inline Vector3<float> rotate(const Quaternion& q, const Vector3<float>& v) noexcept
{
    const Vector3<float> axis(q.x, q.y, q.z);
    const Vector3<float> t = 2.0f * cross(axis, v);
    return v - q.w * t + cross(axis, t);
}

inline float dot(const Quaternion& a, const Quaternion& b) noexcept
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

namespace detail {

// −1 for a negative k, else 1 (for −0 too). Arithmetic rather than a choice, as the sign changes
// from one call to the next: adding +0 turns −0 into +0.
inline float hemisphere(float k) noexcept
{
    return std::copysign(1.0f, k + 0.0f);
}

// Four floats in one register, for polynomial terms and the two weights' sines side by side.
using Float4 = float __attribute__((vector_size(16)));

// acos of k in [-1, 1]: acos |k| = √(1 − |k|)·P(|k|) with P a fitted polynomial of degree 7
// (relative error below 2e-8), its four pairs of terms at once, and π − acos |k| for a negative
// k. No branch and no library call, so that slerp stays a short straight run of arithmetic.
inline float slerpAcos(float k) noexcept
{
    const float x = std::fabs(k);
    const float x2 = x * x;
    const Float4 pairs = Float4{1.5707963006f, 0.088972256513f, 0.0307774587763f, 0.00654857408372f} -
                         Float4{0.214598376854f, 0.0501341253847f, 0.0169207125396f, 0.00122783044755f} * x;
    const Float4 quads = pairs + __builtin_shufflevector(pairs, pairs, 1, 1, 3, 3) * x2;
    const float p = quads[0] + (x2 * x2) * quads[2];
    const float r = std::sqrt(1.0f - x) * p;
    const float sign = hemisphere(k);
    return (1.0f - sign) * 1.57079637f + sign * r;
}

// sin x for each x in [0, π]: x or π − x (π in two parts, so that sin of the float nearest π is
// its small negative value), whichever is smaller, into an odd polynomial on [0, π/2] (relative
// error below 1e-8).
inline Float4 slerpSin(Float4 x) noexcept
{
    const Float4 mirrored = (3.14159274f - x) - 8.74227766e-8f;
    const Float4 y = x < mirrored ? x : mirrored;
    const Float4 y2 = y * y;
    const Float4 y4 = y2 * y2;
    const Float4 p = (-0.166666608728f + 0.0083330974253f * y2) + y4 * (-0.000198117261902f + 2.61018013935e-6f * y2);
    return y + (y * y2) * p;
}

} // namespace detail

// The rotation a fraction t of the way from a to b along the shorter arc, written to out and
// returned. When the angle between them is at most 1e-4 the result is a. Inline: animation
// blends run it per bone.
inline Quaternion& slerp(Quaternion& out, float t, const Quaternion& a, const Quaternion& b) noexcept
{
    out = a;
    float k = dot(a, b);
    k = std::min(std::max(k, -1.0f), 1.0f);
    // On the other hemisphere b is taken negated (θ is kept as it is).
    const float sign = detail::hemisphere(k);
    const Quaternion near(sign * b.x, sign * b.y, sign * b.z, sign * b.w);
    const float theta = detail::slerpAcos(k);
    // A unit b equal to a gives a bit for bit (a blend of a with itself would round it).
    if (!(theta > 1e-4f) || (k > 0.9999f && a == b))
        return out;
    float wa, wb;
    if (t == 0.0f || t == 1.0f) {
        // The ends are the weights 1 and 0, exactly.
        wa = 1.0f - t;
        wb = t;
    } else if (t > 0.0f && t < 1.0f) {
        // The weights are sin(θ − θt) and sin(θt) over sin θ; the normalisation takes the common
        // 1 / sin θ out but for its sign, which is negative only for θ the float just above π.
        const detail::Float4 w = detail::slerpSin(detail::Float4{1.0f - t, t, 0.0f, 0.0f} * theta);
        wa = w[0];
        wb = w[1];
        if (theta >= 3.14159274f) {
            wa = -wa;
            wb = -wb;
        }
    } else {
        const float s = std::sin(theta);
        wa = std::sin(theta - theta * t) / s;
        wb = std::sin(theta * t) / s;
    }
    const Quaternion blend(wa * a.x + wb * near.x, wa * a.y + wb * near.y, wa * a.z + wb * near.z,
                           wa * a.w + wb * near.w);
    const float inv = 1.0f / std::sqrt((blend.x * blend.x + blend.y * blend.y) + (blend.z * blend.z + blend.w * blend.w));
    out = Quaternion(blend.x * inv, blend.y * inv, blend.z * inv, blend.w * inv);
    return out;
}

// from turned towards to by the fraction of the shorter arc between them, but by no more than
// maxAngle radians.
inline Quaternion slerpClamped(float fraction, float maxAngle, const Quaternion& from, const Quaternion& to) noexcept
{
    // On from's hemisphere, where slerp takes the shorter arc.
    const Quaternion near = dot(from, to) < 0.0f ? -to : to;
    const float arc = 2.0f * std::acos(std::min(dot(from, near), 1.0f));
    float t = fraction;
    if (arc * t > maxAngle)
        t = arc > 0.0f ? maxAngle / arc : 0.0f;
    Quaternion out;
    return slerp(out, t, from, near);
}

} // namespace kj

template <>
struct kj::PlainFloatTuple<kj::Quaternion> {
    static constexpr int count = 4;
};
KJ_DECLARE_CLASS(kj::Quaternion);
