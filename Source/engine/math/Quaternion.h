#pragma once
// Rotation quaternion (x, y, z, w), w the scalar part. A vector v is rotated as v·R(q), with R(q)
// the rotation matrix that kj::Matrix44::compose builds. The world's up axis is +Z and a heading
// is measured in the XY plane from +X towards +Y.
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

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

// The rotation a fraction t of the way from a to b along the shorter arc, written to out and
// returned. When the angle between them is at most 1e-4 the result is a. Inline: animation
// blends run it per bone.
inline Quaternion& slerp(Quaternion& out, float t, const Quaternion& a, const Quaternion& b) noexcept
{
    out = a;
    float k = dot(a, b);
    k = k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k);
    float theta = std::acos(k);
    if (!(theta > 1e-4f))
        return out;
    float s = std::sin(theta);
    float wa = std::sin(theta - theta * t) / s;
    float wb = std::sin(theta * t) / s;
    if (k < 0.0f)
        wb = -wb;
    Quaternion blend(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    float inv = 1.0f / std::sqrt(dot(blend, blend));
    out = Quaternion(blend.x * inv, blend.y * inv, blend.z * inv, blend.w * inv);
    return out;
}

} // namespace kj

template <>
struct kj::PlainFloatTuple<kj::Quaternion> {
    static constexpr int count = 4;
};
KJ_DECLARE_CLASS(kj::Quaternion);
