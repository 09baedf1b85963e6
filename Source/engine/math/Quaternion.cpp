/*
 * Builds rotations from Euler angles or from a direction, and reads a heading back out of one. The
 * angles go through half-angle products and normalized(), the direction through a matrix frame
 * that is then decomposed. The heading comes from the image of +X.
 */
#include "engine/math/Quaternion.h"

#include "engine/math/Matrix.h"

#include <cmath>

namespace kj {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

} // namespace

Quaternion Quaternion::fromEulerAngles(float ax, float ay, float az) noexcept
{
    float sx = std::sin(ax / 2), cx = std::cos(ax / 2);
    float sy = std::sin(ay / 2), cy = std::cos(ay / 2);
    float sz = std::sin(az / 2), cz = std::cos(az / 2);
    Quaternion q(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz, cy * cx * sz + sy * sx * cz,
                 cy * cx * cz - sy * sx * sz);
    return q.normalized();
}

Quaternion Quaternion::normalized() const noexcept
{
    float inv = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    return Quaternion(x * inv, y * inv, z * inv, w * inv);
}

Vector3<float> Quaternion::rotateUnitX() const noexcept
{
    return Vector3<float>(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y));
}

float Quaternion::getYawDegrees() const noexcept
{
    Vector3<float> r = rotateUnitX();
    // A positive z with a positive w turns +X towards -Y here: fromEulerAngles(0, 0, π/2) is about
    // (0, 0, 0.707, 0.707), its rotateUnitX() is (0, -1, 0) and the heading is -90.
    return std::atan2(r.y, r.x) * kRadiansToDegrees;
}

Quaternion Quaternion::lookRotation(const Vector3<float>& direction) noexcept
{
    Vector3<float> forward = direction;
    Vector3<float> up(0.0f, 0.0f, 1.0f);
    Matrix44 frame;
    frame.lookAtFrame(Vector3<float>(), forward, up);
    Vector3<float> translation, scale;
    Quaternion rotation;
    frame.decompose(translation, rotation, scale);
    return rotation;
}

} // namespace kj
