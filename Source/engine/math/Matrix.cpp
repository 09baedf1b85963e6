/*
 * Builds, combines and takes apart the matrices, and normalises planes. The 4x4 builders work out
 * their elements and pass them to setRows, perspective by way of frustum. Because vectors are
 * rows, the images of the local axes are the matrix rows and clip coordinates come from its
 * columns, which getFrustumPlanes uses to read planes from a view-projection matrix.
 */
#include "engine/math/Matrix.h"

#include <cmath>

namespace kj {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Halves the angle and converts it to radians in one step, for perspective.
constexpr double kHalfDegreesToRadians = 0.008726646502812704;

// The elements arrive by value, so all sixteen are computed before the first one is written.
void setRows(float* a, float r00, float r01, float r02, float r03, float r10, float r11, float r12, float r13, float r20,
             float r21, float r22, float r23, float r30, float r31, float r32, float r33) noexcept
{
    a[0] = r00, a[1] = r01, a[2] = r02, a[3] = r03;
    a[4] = r10, a[5] = r11, a[6] = r12, a[7] = r13;
    a[8] = r20, a[9] = r21, a[10] = r22, a[11] = r23;
    a[12] = r30, a[13] = r31, a[14] = r32, a[15] = r33;
}

} // namespace

bool Plane::normalize() noexcept
{
    float len = std::sqrt(a * a + b * b + c * c);
    // Also catches NaN. The plane is then left as it was; otherwise d is scaled with the normal,
    // so the plane stays in place: (0, 0, 2, 6) becomes (0, 0, 1, 3).
    if (!(len > 1e-4f))
        return false;
    float inv = 1.0f / len;
    a *= inv;
    b *= inv;
    c *= inv;
    d *= inv;
    return true;
}

Matrix33& Matrix33::premultiply(Matrix33& out, const Matrix33& other) const noexcept
{
    // Results go straight into out while both operands are still being read, so sharing storage
    // with either would corrupt later elements.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.a[3 * i + j] = other.a[3 * i] * a[j] + other.a[3 * i + 1] * a[3 + j] + other.a[3 * i + 2] * a[6 + j];
    return out;
}

// Dividing by the squared length lets q have any non-zero length. The sense of rotation is
// opposite to rotationAxisAngle: q = (0, 0, 0.7071, 0.7071) sends +X to -Y, while 90 degrees about
// +Z there sends it to +Y.
Matrix44& Matrix44::compose(const Vector3<float>& t, const Quaternion& q, const Vector3<float>& s) noexcept
{
    float f = 2.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    float xx = q.x * q.x * f, yy = q.y * q.y * f, zz = q.z * q.z * f;
    float xy = q.x * q.y * f, xz = q.x * q.z * f, yz = q.y * q.z * f;
    float wx = q.w * q.x * f, wy = q.w * q.y * f, wz = q.w * q.z * f;
    setRows(a, s.x * (1.0f - (yy + zz)), s.x * (xy - wz), s.x * (xz + wy), 0.0f, //
            s.y * (xy + wz), s.y * (1.0f - (xx + zz)), s.y * (yz - wx), 0.0f,   //
            s.z * (xz - wy), s.z * (yz + wx), s.z * (1.0f - (xx + yy)), 0.0f,   //
            t.x, t.y, t.z, 1.0f);
    return *this;
}

void Matrix44::decompose(Vector3<float>& t, Quaternion& q, Vector3<float>& s) const noexcept
{
    t.set(a[12], a[13], a[14]);
    float m00 = a[0], m11 = a[5], m22 = a[10];
    float trace = m00 + m11 + m22;
    float x, y, z, w;
    // Each branch divides by the square root of a different sum. Choosing by the trace and then
    // the largest diagonal element keeps that sum at 1 or more for an unscaled rotation.
    if (trace > 0.0f) {
        float v = trace + 1.0f;
        float k = 0.5f / std::sqrt(v);
        w = k * v;
        z = (a[1] - a[4]) * k;
        y = (a[8] - a[2]) * k;
        x = (a[6] - a[9]) * k;
    } else if (m00 > m11 && m00 > m22) {
        float v = m00 - m11 - m22 + 1.0f;
        float k = 0.5f / std::sqrt(v);
        x = k * v;
        y = (a[4] + a[1]) * k;
        z = (a[8] + a[2]) * k;
        w = (a[6] - a[9]) * k;
    } else if (m11 > m22) {
        float v = m11 - m00 - m22 + 1.0f;
        float k = 0.5f / std::sqrt(v);
        y = k * v;
        x = (a[4] + a[1]) * k;
        w = (a[8] - a[2]) * k;
        z = (a[9] + a[6]) * k;
    } else {
        float v = m22 - m00 - m11 + 1.0f;
        float k = 0.5f / std::sqrt(v);
        z = k * v;
        w = (a[1] - a[4]) * k;
        x = (a[8] + a[2]) * k;
        y = (a[9] + a[6]) * k;
    }
    // Matches the sense of rotation used by compose. Its example q gives z = -0.7071 and w =
    // 0.7071 above; after the flip the result is -q, which is the same rotation.
    w = -w;
    float inv = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    q = Quaternion(x * inv, y * inv, z * inv, w * inv);
    // Row lengths, so the scales come out non-negative whatever signs compose was given.
    s.set(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), std::sqrt(a[4] * a[4] + a[5] * a[5] + a[6] * a[6]),
          std::sqrt(a[8] * a[8] + a[9] * a[9] + a[10] * a[10]));
}

Matrix44& Matrix44::translation(const Vector3<float>& v) noexcept
{
    setRows(a, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, v.x, v.y, v.z, 1);
    return *this;
}

Matrix44& Matrix44::scale(const Vector3<float>& v) noexcept
{
    setRows(a, v.x, 0, 0, 0, 0, v.y, 0, 0, 0, 0, v.z, 0, 0, 0, 0, 1);
    return *this;
}

// The axis is used as given, so it must have unit length. For 90 degrees about +Z the first row is
// (0, 1, 0).
Matrix44& Matrix44::rotationAxisAngle(const Vector3<float>& axis, float degrees) noexcept
{
    float theta = degrees * kDegreesToRadians;
    float co = std::cos(theta), si = std::sin(theta);
    float x = axis.x, y = axis.y, z = axis.z;
    float k = 1.0f - co;
    setRows(a, x * x * k + co, x * y * k + z * si, x * z * k - y * si, 0.0f, //
            x * y * k - z * si, y * y * k + co, y * z * k + x * si, 0.0f,   //
            x * z * k + y * si, y * z * k - x * si, z * z * k + co, 0.0f,   //
            0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
}

Matrix44& Matrix44::scaleTranslation(const Vector3<float>& t, const Vector3<float>& s) noexcept
{
    setRows(a, s.x, 0.0f, 0.0f, 0.0f, 0.0f, s.y, 0.0f, 0.0f, 0.0f, 0.0f, s.z, 0.0f, t.x, t.y, t.z, 1.0f);
    return *this;
}

// The camera axes form the columns, and -f puts the viewing direction on -Z. With eye (0,0,5),
// target at the origin and up +Y, the origin lands at z = -5.
Matrix44& Matrix44::lookAt(const Vector3<float>& eye, const Vector3<float>& target, const Vector3<float>& up) noexcept
{
    Vector3<float> f = normalized(target - eye);
    Vector3<float> s = normalized(cross(f, up));
    Vector3<float> u = cross(s, f);
    setRows(a, s.x, u.x, -f.x, 0.0f, //
            s.y, u.y, -f.y, 0.0f,   //
            s.z, u.z, -f.z, 0.0f,   //
            -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f);
    return *this;
}

Matrix44& Matrix44::fromFrame(const Vector3<float>& position, const Vector3<float>& forward, const Vector3<float>& up) noexcept
{
    // up need not be perpendicular to forward: it only fixes the plane, and y is rebuilt from d
    // and x.
    Vector3<float> d = normalized(forward);
    Vector3<float> x = normalized(cross(up, d));
    Vector3<float> y = cross(d, x);
    setRows(a, x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, d.x, d.y, d.z, 0.0f, position.x, position.y, position.z, 1.0f);
    return *this;
}

Matrix44& Matrix44::lookAtFrame(const Vector3<float>& position, Vector3<float>& direction, Vector3<float>& up) noexcept
{
    direction = normalized(direction);
    const Vector3<float> d = direction;
    // Needs the caller's up, so it has to come before up is overwritten with the corrected vector.
    Vector3<float> s = normalized(cross(up, d));
    up = cross(d, s);
    const Vector3<float> u = up;
    setRows(a, d.x, d.y, d.z, 0.0f, s.x, s.y, s.z, 0.0f, u.x, u.y, u.z, 0.0f, position.x, position.y, position.z, 1.0f);
    return *this;
}

// With n = 1 and f = 3, depth becomes -z - 2: z = -1 gives -1 and z = -3 gives +1.
Matrix44& Matrix44::orthographic(float l, float r, float b, float t, float n, float f) noexcept
{
    setRows(a, 2.0f / (r - l), 0.0f, 0.0f, 0.0f, //
            0.0f, 2.0f / (t - b), 0.0f, 0.0f,   //
            0.0f, 0.0f, -2.0f / (f - n), 0.0f,  //
            -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.0f);
    return *this;
}

// The -1 in the third row makes clip w equal to -z, positive in front of the camera. With n = 1
// and f = 3, z = -3 gives clip z 3 and w 3, hence depth +1.
Matrix44& Matrix44::frustum(float l, float r, float b, float t, float n, float f) noexcept
{
    setRows(a, 2.0f * n / (r - l), 0.0f, 0.0f, 0.0f, //
            0.0f, 2.0f * n / (t - b), 0.0f, 0.0f,   //
            (r + l) / (r - l), (t + b) / (t - b), -(f + n) / (f - n), -1.0f, //
            0.0f, 0.0f, -2.0f * f * n / (f - n), 0.0f);
    return *this;
}

Matrix44& Matrix44::perspective(float fovY, float aspect, float n, float f) noexcept
{
    // Half the height of the near plane: 90 degrees with n = 1 gives 1, and an aspect of 2 then
    // makes xmax 2.
    float ymax = float(double(n) * std::tan(double(fovY) * kHalfDegreesToRadians));
    float xmax = ymax * aspect;
    return frustum(-xmax, xmax, -ymax, ymax, n, f);
}

void Matrix44::getFrustumPlanes(Plane planes[6]) const noexcept
{
    // Column j is (a[j], a[4 + j], a[8 + j], a[12 + j]).
    for (int i = 0; i < 3; ++i) {
        Plane& low = planes[2 * i];
        Plane& high = planes[2 * i + 1];
        // A point is inside when -w <= x <= w, and likewise for y and z. So x + w >= 0 gives the
        // low plane and w - x >= 0 the high one.
        low = Plane{a[i] + a[3], a[4 + i] + a[7], a[8 + i] + a[11], a[12 + i] + a[15]};
        high = Plane{a[3] - a[i], a[7] - a[4 + i], a[11] - a[8 + i], a[15] - a[12 + i]};
        // sphereInFrustum compares plane distances with a radius, which needs unit normals.
        low.normalize();
        high.normalize();
    }
}

} // namespace kj
