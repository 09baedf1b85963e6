#pragma once
// 3x3 and 4x4 float matrices, stored row by row: element (r, c) is a[3r + c] or a[4r + c].
// Vectors are row vectors multiplied on the left (p' = p·M), so the translation of an affine
// 4x4 matrix is its last row and the transform that applies A first and B second is A·B.
//
// Builders overwrite the matrix they are called on and return it. Angles are in degrees;
// projections map view-space depth to -1 (near) .. +1 (far) with the camera looking down -Z.
#include "engine/math/Plane.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#define KJ_MATRIX_SSE 1
#else
#define KJ_MATRIX_SSE 0
#endif

namespace kj {

struct Matrix33 {
    float a[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& operator()(int row, int column) noexcept { return a[3 * row + column]; }
    float operator()(int row, int column) const noexcept { return a[3 * row + column]; }

    // out = other·this; out must be a third matrix.
    Matrix33& premultiply(Matrix33& out, const Matrix33& other) const noexcept;
};

// Rows are loaded and stored as aligned groups of four floats.
struct alignas(16) Matrix44 {
    float a[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& operator()(int row, int column) noexcept { return a[4 * row + column]; }
    float operator()(int row, int column) const noexcept { return a[4 * row + column]; }

    // out = other·this (other applied first). Both operands are read before out is written, so
    // out may be either of them.
    Matrix44& premultiply(Matrix44& out, const Matrix44& other) const noexcept;

    // World matrix: rows s.x·R0, s.y·R1, s.z·R2 of the rotation of q (any non-zero length), then t.
    Matrix44& compose(const Vector3<float>& translation, const Quaternion& rotation, const Vector3<float>& scale) noexcept;
    // The reverse of compose; the rotation is taken from the upper 3x3 block, scale included.
    void decompose(Vector3<float>& translation, Quaternion& rotation, Vector3<float>& scale) const noexcept;

    // Inverts in place; a singular matrix (determinant zero or not a number) is left unchanged
    // and gives false.
    bool invert() noexcept;
    // An inverted copy; the matrix itself when it is singular.
    Matrix44 inverse() const noexcept;

    Matrix44& translation(const Vector3<float>& v) noexcept;
    Matrix44& scale(const Vector3<float>& v) noexcept;
    // Diagonal (s.x, s.y, s.z, 1) with the translation t in the last row: scales, then moves.
    Matrix44& scaleTranslation(const Vector3<float>& t, const Vector3<float>& s) noexcept;
    // Turns by degrees about a unit axis, counter-clockwise when the axis points at the viewer.
    Matrix44& rotationAxisAngle(const Vector3<float>& axis, float degrees) noexcept;

    // View matrix; eye = target or up parallel to the view direction gives non-finite elements.
    Matrix44& lookAt(const Vector3<float>& eye, const Vector3<float>& target, const Vector3<float>& up) noexcept;
    // World matrix carrying local +Z onto forward.
    Matrix44& fromFrame(const Vector3<float>& position, const Vector3<float>& forward, const Vector3<float>& up) noexcept;
    // World matrix carrying local +X onto direction; writes the normalised direction and the
    // corrected up vector back.
    Matrix44& lookAtFrame(const Vector3<float>& position, Vector3<float>& direction, Vector3<float>& up) noexcept;

    Matrix44& orthographic(float left, float right, float bottom, float top, float nearZ, float farZ) noexcept;
    Matrix44& frustum(float left, float right, float bottom, float top, float nearZ, float farZ) noexcept;
    // fovY is the full vertical angle in degrees.
    Matrix44& perspective(float fovY, float aspect, float nearZ, float farZ) noexcept;

    // The six clipping planes of a view-projection matrix, normals inwards, in the order left,
    // right, bottom, top, near, far, each normalised.
    void getFrustumPlanes(Plane planes[6]) const noexcept;
};

static_assert(sizeof(Matrix33) == 36 && sizeof(Matrix44) == 64 && alignof(Matrix44) == 16);

// The product and the inverse are inline: they run in tight loops over many matrices.

inline Matrix44& Matrix44::premultiply(Matrix44& out, const Matrix44& other) const noexcept
{
#if KJ_MATRIX_SSE
    // Row i of the product is the sum over k of other(i, k) times row k of this, summed in k order.
    __m128 r0 = _mm_load_ps(a), r1 = _mm_load_ps(a + 4), r2 = _mm_load_ps(a + 8), r3 = _mm_load_ps(a + 12);
    __m128 o[4];
    for (int i = 0; i < 4; ++i) {
        const __m128 row = _mm_load_ps(other.a + 4 * i);
        __m128 sum = _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(0, 0, 0, 0)), r0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(1, 1, 1, 1)), r1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(2, 2, 2, 2)), r2));
        o[i] = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(row, row, _MM_SHUFFLE(3, 3, 3, 3)), r3));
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

// a·b: a applied first.
inline Matrix44 multiply(const Matrix44& a, const Matrix44& b) noexcept
{
    Matrix44 out;
    b.premultiply(out, a);
    return out;
}

inline bool Matrix44::invert() noexcept
{
    // The determinant and the adjugate from the 2x2 sub-determinants of the top two rows
    // (s0..s5) and of the bottom two rows (c0..c5). Element (i, j) of the result is
    // ((A1·T1 + A2·T2) + A3·T3) / det, with A the signed elements and T the sub-determinants
    // below; the SSE path computes every element with the same operations in the same order.
#if KJ_MATRIX_SSE
    const __m128 r0 = _mm_load_ps(a), r1 = _mm_load_ps(a + 4), r2 = _mm_load_ps(a + 8), r3 = _mm_load_ps(a + 12);
    // s0..s3 = R0[i]·R1[j] - R1[i]·R0[j] for (i, j) = (0,1), (0,2), (0,3), (1,2); c0..c3 alike with R2, R3.
    auto pairs = [](__m128 upper, __m128 lower) {
        const __m128 ui = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(1, 0, 0, 0));
        const __m128 lj = _mm_shuffle_ps(lower, lower, _MM_SHUFFLE(2, 3, 2, 1));
        const __m128 li = _mm_shuffle_ps(lower, lower, _MM_SHUFFLE(1, 0, 0, 0));
        const __m128 uj = _mm_shuffle_ps(upper, upper, _MM_SHUFFLE(2, 3, 2, 1));
        return _mm_sub_ps(_mm_mul_ps(ui, lj), _mm_mul_ps(li, uj));
    };
    const __m128 s = pairs(r0, r1), c = pairs(r2, r3);
    // (s4, s5, c4, c5) for (i, j) = (1,3), (2,3).
    const __m128 x02 = _mm_shuffle_ps(r0, r2, _MM_SHUFFLE(2, 1, 2, 1)), y13 = _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 x13 = _mm_shuffle_ps(r1, r3, _MM_SHUFFLE(2, 1, 2, 1)), y02 = _mm_shuffle_ps(r0, r2, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 e = _mm_sub_ps(_mm_mul_ps(x02, y13), _mm_mul_ps(x13, y02));

    // det = s0·c5 - s1·c4 + s2·c3 + s3·c2 - s4·c1 + s5·c0, summed from the left.
    const __m128 c5432 = _mm_shuffle_ps(e, c, _MM_SHUFFLE(2, 3, 2, 3));
    const __m128 p = _mm_mul_ps(s, c5432);
    const __m128 q = _mm_mul_ps(e, _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 1)));
    __m128 det = _mm_sub_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    det = _mm_add_ss(det, _mm_movehl_ps(p, p));
    det = _mm_add_ss(det, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    det = _mm_sub_ss(det, q);
    det = _mm_add_ss(det, _mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 1, 1, 1)));
    if (!(std::fabs(_mm_cvtss_f32(det)) > 0.0f))
        return false;
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_shuffle_ps(det, det, 0));

    // V_k = (R1[k], R0[k], R3[k], R2[k]); the signs alternate along a row.
    const __m128 lo10 = _mm_unpacklo_ps(r1, r0), lo32 = _mm_unpacklo_ps(r3, r2);
    const __m128 hi10 = _mm_unpackhi_ps(r1, r0), hi32 = _mm_unpackhi_ps(r3, r2);
    const __m128 v0 = _mm_movelh_ps(lo10, lo32), v1 = _mm_movehl_ps(lo32, lo10);
    const __m128 v2 = _mm_movelh_ps(hi10, hi32), v3 = _mm_movehl_ps(hi32, hi10);
    const __m128 plusMinus = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f), minusPlus = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 p0 = _mm_xor_ps(v0, plusMinus), n0 = _mm_xor_ps(v0, minusPlus);
    const __m128 p1 = _mm_xor_ps(v1, plusMinus), n1 = _mm_xor_ps(v1, minusPlus);
    const __m128 p2 = _mm_xor_ps(v2, plusMinus), n2 = _mm_xor_ps(v2, minusPlus);
    const __m128 p3 = _mm_xor_ps(v3, plusMinus), n3 = _mm_xor_ps(v3, minusPlus);

    // T_k = (c_k, c_k, s_k, s_k).
    const __m128 t0 = _mm_shuffle_ps(c, s, _MM_SHUFFLE(0, 0, 0, 0)), t1 = _mm_shuffle_ps(c, s, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 t2 = _mm_shuffle_ps(c, s, _MM_SHUFFLE(2, 2, 2, 2)), t3 = _mm_shuffle_ps(c, s, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 t4 = _mm_shuffle_ps(e, e, _MM_SHUFFLE(0, 0, 2, 2)), t5 = _mm_shuffle_ps(e, e, _MM_SHUFFLE(1, 1, 3, 3));

    auto row = [inv](__m128 a1, __m128 x1, __m128 a2, __m128 x2, __m128 a3, __m128 x3) {
        return _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a1, x1), _mm_mul_ps(a2, x2)), _mm_mul_ps(a3, x3)), inv);
    };
    _mm_store_ps(a, row(p1, t5, n2, t4, p3, t3));
    _mm_store_ps(a + 4, row(n0, t5, p2, t2, n3, t1));
    _mm_store_ps(a + 8, row(p0, t4, n1, t2, p3, t0));
    _mm_store_ps(a + 12, row(n0, t3, p1, t1, n2, t0));
    return true;
#else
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
    if (!(std::fabs(det) > 0.0f))
        return false;
    float inv = 1.0f / det;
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
#endif
}

inline Matrix44 Matrix44::inverse() const noexcept
{
    Matrix44 copy = *this;
    copy.invert();
    return copy;
}

inline bool operator==(const Matrix44& x, const Matrix44& y) noexcept
{
    for (int i = 0; i < 16; ++i)
        if (x.a[i] != y.a[i])
            return false;
    return true;
}

} // namespace kj

KJ_DECLARE_CLASS(kj::Matrix33);
KJ_DECLARE_CLASS(kj::Matrix44);
