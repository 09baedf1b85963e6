/*
 * Builds, multiplies, inverts and splits transform matrices, stored row by row for row vectors: a
 * point is multiplied from the left and the translation sits in a[12] to a[14]. The builders
 * overwrite the whole matrix and return it, so calls can be chained, and premultiply joins the
 * results with the transform to apply first as its argument. A view matrix from lookAt and a
 * projection from perspective or orthographic, joined that way, give the matrix from which
 * getFrustumPlanes reads world-space culling planes. The methods share no state beyond the matrix
 * they work on.
 */
#include "engine/Matrix.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
// Selects the body of Matrix44::premultiply. Both bodies add the four products in the same order,
// so rounding follows the same sequence.
#define KJ_MATRIX_SSE 1
#else
#define KJ_MATRIX_SSE 0
#endif

namespace kj {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
// Turns a full angle in degrees into half that angle in radians: 90 becomes about 0.785, a quarter
// of pi.
constexpr double kHalfDegreesToRadians = 0.008726646502812704;

// The values arrive by copy, so callers may compute them from the matrix being overwritten.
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
    // Written as a negated comparison so that a NaN length also fails; the plane is then left as
    // it was.
    if (!(len > 1e-4f))
        return false;
    float inv = 1.0f / len;
    a *= inv;
    b *= inv;
    c *= inv;
    // d shrinks with the normal so the plane stays in place: (0, 0, 2, 6) becomes (0, 0, 1, 3),
    // and d is now a true distance.
    d *= inv;
    return true;
}

// Computes other * this, so a row vector meets other first. Results go straight into out while
// both inputs are still being read, so out must be a different object from this and from other.
Matrix33& Matrix33::premultiply(Matrix33& out, const Matrix33& other) const noexcept
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.a[3 * i + j] = other.a[3 * i] * a[j] + other.a[3 * i + 1] * a[3 + j] + other.a[3 * i + 2] * a[6 + j];
    return out;
}

// Computes other * this: projection.premultiply(out, view) gives view followed by projection. Here
// out may be this or other. The SSE loads and stores need this matrix and out on 16-byte
// boundaries.
Matrix44& Matrix44::premultiply(Matrix44& out, const Matrix44& other) const noexcept
{
#if KJ_MATRIX_SSE
    // Row i of the product is the sum over k of other(i, k) times row k of this, summed in k order.
    __m128 r0 = _mm_load_ps(a), r1 = _mm_load_ps(a + 4), r2 = _mm_load_ps(a + 8), r3 = _mm_load_ps(a + 12);
    // Finished rows wait here until the last one is done, because storing early would spoil rows
    // of other still to be read when out is other.
    __m128 o[4];
    for (int i = 0; i < 4; ++i) {
        const float* row = other.a + 4 * i;
        __m128 sum = _mm_mul_ps(_mm_set1_ps(row[0]), r0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[1]), r1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[2]), r2));
        o[i] = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[3]), r3));
    }
    _mm_store_ps(out.a, o[0]);
    _mm_store_ps(out.a + 4, o[1]);
    _mm_store_ps(out.a + 8, o[2]);
    _mm_store_ps(out.a + 12, o[3]);
#else
    float result[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[4 * i + j] = other.a[4 * i] * a[j] + other.a[4 * i + 1] * a[4 + j] + other.a[4 * i + 2] * a[8 + j] +
                                other.a[4 * i + 3] * a[12 + j];
    for (int i = 0; i < 16; ++i)
        out.a[i] = result[i];
#endif
    return out;
}

Matrix44& Matrix44::compose(const Vector3<float>& t, const Quaternion& q, const Vector3<float>& s) noexcept
{
    // Dividing by the squared length lets a quaternion of any length but zero give a pure
    // rotation. Each row is then multiplied by its own scale factor, so scaling acts before
    // rotation, and translation last.
    float f = 2.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    float xx = q.x * q.x * f, yy = q.y * q.y * f, zz = q.z * q.z * f;
    float xy = q.x * q.y * f, xz = q.x * q.z * f, yz = q.y * q.z * f;
    float wx = q.w * q.x * f, wy = q.w * q.y * f, wz = q.w * q.z * f;
    // The signs of the w terms make this turn opposite to rotationAxisAngle: for a quarter turn
    // about z, q = (0, 0, 0.707, 0.707), the x axis goes to -y here and to +y there.
    setRows(a, s.x * (1.0f - (yy + zz)), s.x * (xy - wz), s.x * (xz + wy), 0.0f, //
            s.y * (xy + wz), s.y * (1.0f - (xx + zz)), s.y * (yz - wx), 0.0f,   //
            s.z * (xz - wy), s.z * (yz + wx), s.z * (1.0f - (xx + yy)), 0.0f,   //
            t.x, t.y, t.z, 1.0f);
    return *this;
}

// Splits a matrix in the layout compose writes. The rotation is read from the rows as they stand,
// so it expects rows of unit length; the scale comes from row lengths and is never negative.
void Matrix44::decompose(Vector3<float>& t, Quaternion& q, Vector3<float>& s) const noexcept
{
    t.set(a[12], a[13], a[14]);
    float m00 = a[0], m11 = a[5], m22 = a[10];
    float trace = m00 + m11 + m22;
    float x, y, z, w;
    // Each branch solves first for a component that is large enough, which keeps the square root
    // and the division away from zero. A half turn about x has the diagonal 1, -1, -1 and trace
    // -1, so the next branch runs with v = 4, k = 0.25 and x = 1.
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
    // The branches extract the opposite rotation to the one compose encodes; flipping w alone
    // gives the conjugate and makes the two agree. The result may be the negative of the original
    // quaternion, which is the same rotation.
    w = -w;
    float inv = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    q = Quaternion(x * inv, y * inv, z * inv, w * inv);
    s.set(std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]), std::sqrt(a[4] * a[4] + a[5] * a[5] + a[6] * a[6]),
          std::sqrt(a[8] * a[8] + a[9] * a[9] + a[10] * a[10]));
}

bool Matrix44::invert() noexcept
{
    // 2x2 sub-determinants of the top two rows (s) and of the bottom two rows (c).
    const float* m = a;
    float s0 = m[0] * m[5] - m[4] * m[1];
    float s1 = m[0] * m[6] - m[4] * m[2];
    float s2 = m[0] * m[7] - m[4] * m[3];
    float s3 = m[1] * m[6] - m[5] * m[2];
    float s4 = m[1] * m[7] - m[5] * m[3];
    float s5 = m[2] * m[7] - m[6] * m[3];
    float c0 = m[8] * m[13] - m[12] * m[9];
    float c1 = m[8] * m[14] - m[12] * m[10];
    float c2 = m[8] * m[15] - m[12] * m[11];
    float c3 = m[9] * m[14] - m[13] * m[10];
    float c4 = m[9] * m[15] - m[13] * m[11];
    float c5 = m[10] * m[15] - m[14] * m[11];
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Rejects a zero or NaN determinant before anything is written, so a failed call leaves the
    // matrix unchanged.
    if (!(std::fabs(det) > 0.0f))
        return false;
    float inv = 1.0f / det;
    // Collected apart because m points at the matrix itself and later terms still need its old
    // elements. For a uniform scale of 2, det is 8, c5 is 2 and r[0] is 2 * 2 / 8 = 0.5.
    float r[16];
    r[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * inv;
    r[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * inv;
    r[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * inv;
    r[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * inv;
    r[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * inv;
    r[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * inv;
    r[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * inv;
    r[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * inv;
    r[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * inv;
    r[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * inv;
    r[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * inv;
    r[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * inv;
    r[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * inv;
    r[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * inv;
    r[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * inv;
    r[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * inv;
    for (int i = 0; i < 16; ++i)
        a[i] = r[i];
    return true;
}

// Gives an unchanged copy when the matrix cannot be inverted; call invert directly where that must
// be noticed.
Matrix44 Matrix44::inverse() const noexcept
{
    Matrix44 copy = *this;
    copy.invert();
    return copy;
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

// The axis must have unit length, as it is not normalized here.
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

// World-to-view matrix: the axes fill the columns and the eye maps to the origin, looking down -z.
// With the eye at (0, 0, 5) and the target at the origin, the target lands at (0, 0, -5). up must
// not be parallel to the view direction, or the cross product leaves no side axis.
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

// The reverse direction of lookAt, local to world: the axes fill the rows, and local +z points
// along forward.
Matrix44& Matrix44::fromFrame(const Vector3<float>& position, const Vector3<float>& forward, const Vector3<float>& up) noexcept
{
    Vector3<float> d = normalized(forward);
    Vector3<float> x = normalized(cross(up, d));
    Vector3<float> y = cross(d, x);
    setRows(a, x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, d.x, d.y, d.z, 0.0f, position.x, position.y, position.z, 1.0f);
    return *this;
}

// Like fromFrame, but local +x follows the direction. Both vectors are also outputs: direction (0,
// 0, 2) and up (0, 1, 1) come back as (0, 0, 1) and (0, 1, 0).
Matrix44& Matrix44::lookAtFrame(const Vector3<float>& position, Vector3<float>& direction, Vector3<float>& up) noexcept
{
    direction = normalized(direction);
    const Vector3<float> d = direction;
    Vector3<float> s = normalized(cross(up, d));
    up = cross(d, s);
    const Vector3<float> u = up;
    setRows(a, d.x, d.y, d.z, 0.0f, s.x, s.y, s.z, 0.0f, u.x, u.y, u.z, 0.0f, position.x, position.y, position.z, 1.0f);
    return *this;
}

// Maps view z = -n to -1 and z = -f to 1. Opposite bounds must differ, since their differences are
// divisors.
Matrix44& Matrix44::orthographic(float l, float r, float b, float t, float n, float f) noexcept
{
    setRows(a, 2.0f / (r - l), 0.0f, 0.0f, 0.0f, //
            0.0f, 2.0f / (t - b), 0.0f, 0.0f,   //
            0.0f, 0.0f, -2.0f / (f - n), 0.0f,  //
            -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1.0f);
    return *this;
}

// The -1 puts -z into the clip w, which makes the later division shrink distant points. With n = 1
// and f = 3, z = -1 gives -1 / 1 = -1 and z = -3 gives 3 / 3 = 1.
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
    // Half the height of the view at the near plane; a fovY of 90 and n = 1 give 1. aspect is
    // width over height.
    float ymax = float(double(n) * std::tan(double(fovY) * kHalfDegreesToRadians));
    float xmax = ymax * aspect;
    return frustum(-xmax, xmax, -ymax, ymax, n, f);
}

// Writes low and high planes in pairs for x, y and z, normals inwards as sphereInFrustum expects.
// The planes lie in the space the matrix maps from: world space for view times projection, view
// space for a projection alone.
void Matrix44::getFrustumPlanes(Plane planes[6]) const noexcept
{
    // Column j is (a[j], a[4 + j], a[8 + j], a[12 + j]).
    for (int i = 0; i < 3; ++i) {
        Plane& low = planes[2 * i];
        Plane& high = planes[2 * i + 1];
        // A point is inside when -w <= x <= w in clip space, so x + w and w - x must not be
        // negative. For the identity this gives (1, 0, 0, 1) and (-1, 0, 0, 1), which bound x to
        // -1 and 1.
        low = Plane{a[i] + a[3], a[4 + i] + a[7], a[8 + i] + a[11], a[12 + i] + a[15]};
        high = Plane{a[3] - a[i], a[7] - a[4 + i], a[11] - a[8 + i], a[15] - a[12 + i]};
        // Unit normals turn the plane equation into a distance that can be compared with a
        // sphere's radius.
        low.normalize();
        high.normalize();
    }
}

} // namespace kj
