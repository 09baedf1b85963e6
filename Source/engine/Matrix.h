#pragma once
// 3x3 and 4x4 float matrices, stored row by row: element (r, c) is a[3r + c] or a[4r + c].
// Vectors are row vectors multiplied on the left (p' = p·M), so the translation of an affine
// 4x4 matrix is its last row and the transform that applies A first and B second is A·B.
//
// Builders overwrite the matrix they are called on and return it. Angles are in degrees;
// projections map view-space depth to -1 (near) .. +1 (far) with the camera looking down -Z.
#include "engine/Plane.h"
#include "engine/Quaternion.h"
#include "engine/Reflection.h"
#include "engine/Vector.h"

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
