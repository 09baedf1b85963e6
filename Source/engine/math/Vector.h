/*
 * Supplies the arithmetic that the rest of the math code is written in, for any element type that
 * has the operators used. Compound assignments compute new components and hand them to set(),
 * while the free operators leave their operands alone and return a new vector. Lengths are built
 * on the sum of squares, and scaling to unit length comes in a checked member form and an
 * unchecked free form. The closing part connects the templates to reflection: type getters are
 * declared for every element type, and the common instances are marked as built elsewhere.
 */
#pragma once
// Small vectors of 2, 3 and 4 components. Vectors are row vectors: a point p is transformed by a
// matrix M as p·M. Every instance of one template is reflected under the template's name
// ("Vector2", "Vector3", "Vector4") and is not entered in the type registry; the type objects of
// the float, int, double and bool instances are built in MathReflection.cpp, those of other
// element types by including engine/VectorReflection.h.
#include "engine/reflection/Reflection.h"

#include <cmath>

namespace kj {

template <class T>
struct Vector2 {
    // The empty braces zero the components, so a default-constructed vector is the zero vector
    // (false for bool).
    T x{};
    T y{};

    constexpr Vector2() noexcept = default;
    constexpr Vector2(T x_, T y_) noexcept : x(x_), y(y_) {}

    // The arguments are taken by value, so they are worked out before x or y is overwritten. The
    // compound operators rely on this: v -= v gives zero in both components although o is v
    // itself.
    constexpr Vector2& set(T x_, T y_) noexcept
    {
        x = x_;
        y = y_;
        return *this;
    }

    // Types narrower than int are promoted by the arithmetic; the T(...) casts bring the sums back
    // to the element type explicitly.
    constexpr Vector2& operator+=(const Vector2& o) noexcept { return set(T(x + o.x), T(y + o.y)); }
    constexpr Vector2& operator-=(const Vector2& o) noexcept { return set(T(x - o.x), T(y - o.y)); }
    // s is a copy, so scaling by one of the vector's own components works: (2, 3) *= its x gives
    // (4, 6).
    constexpr Vector2& operator*=(T s) noexcept { return set(T(x * s), T(y * s)); }
    // With an integer T the division truncates towards zero, (7, -7) / 2 giving (3, -3), and s
    // must not be 0.
    constexpr Vector2& operator/=(T s) noexcept { return set(T(x / s), T(y / s)); }

    // The sum stays in T, so int components have to be small enough for their squares: (50000, 0)
    // would need 2500000000, more than a 32-bit int holds. To compare two lengths, compare these
    // and save the square roots.
    constexpr T lengthSquared() const noexcept { return x * x + y * y; }
    // For an int vector the root is converted back to int and loses its fraction: (1, 1) has
    // length 1.
    T length() const noexcept { return std::sqrt(lengthSquared()); }

    // Divides by the length when the squared length exceeds 1e-5; otherwise leaves the vector
    // unchanged and returns false.
    bool normalize() noexcept
    {
        T squared = x * x + y * y;
        // Written as a negated comparison so that a NaN sum is refused too. The limit applies to
        // the square, so it corresponds to a length of about 0.00316: (0.003, 0) gives 0.000009
        // and is left as it is.
        if (!(squared > T(1e-5f)))
            return false;
        T len = std::sqrt(squared);
        x /= len;
        y /= len;
        return true;
    }
};

// Follows the same pattern as Vector2, including the by-value set() that lets an operand alias the
// target.
template <class T>
struct Vector3 {
    T x{};
    T y{};
    T z{};

    constexpr Vector3() noexcept = default;
    constexpr Vector3(T x_, T y_, T z_) noexcept : x(x_), y(y_), z(z_) {}

    constexpr Vector3& set(T x_, T y_, T z_) noexcept
    {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }

    constexpr Vector3& operator+=(const Vector3& o) noexcept { return set(T(x + o.x), T(y + o.y), T(z + o.z)); }
    constexpr Vector3& operator-=(const Vector3& o) noexcept { return set(T(x - o.x), T(y - o.y), T(z - o.z)); }
    constexpr Vector3& operator*=(T s) noexcept { return set(T(x * s), T(y * s), T(z * s)); }
    constexpr Vector3& operator/=(T s) noexcept { return set(T(x / s), T(y / s), T(z / s)); }

    constexpr T lengthSquared() const noexcept { return x * x + y * y + z * z; }
    T length() const noexcept { return std::sqrt(lengthSquared()); }

    // Scales to unit length when the squared length exceeds 1e-5; otherwise leaves the vector
    // unchanged and returns false.
    bool normalize() noexcept
    {
        T squared = lengthSquared();
        if (!(squared > T(1e-5f)))
            return false;
        // One division and three multiplications, where Vector2 divides by the length; the last
        // bit can differ from a direct division. For (0, 3, 4) the square is 25, the factor 0.2
        // and the result (0, 0.6, 0.8).
        T inv = T(1) / std::sqrt(squared);
        x *= inv;
        y *= inv;
        z *= inv;
        return true;
    }
};

// Treats w as an ordinary fourth component: it starts at 0 rather than 1 and is scaled, added and
// measured like the others. There is no normalize() for this size.
template <class T>
struct Vector4 {
    T x{};
    T y{};
    T z{};
    T w{};

    constexpr Vector4() noexcept = default;
    constexpr Vector4(T x_, T y_, T z_, T w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}

    constexpr Vector4& set(T x_, T y_, T z_, T w_) noexcept
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
        return *this;
    }

    constexpr Vector4& operator+=(const Vector4& o) noexcept
    {
        return set(T(x + o.x), T(y + o.y), T(z + o.z), T(w + o.w));
    }
    constexpr Vector4& operator-=(const Vector4& o) noexcept
    {
        return set(T(x - o.x), T(y - o.y), T(z - o.z), T(w - o.w));
    }
    constexpr Vector4& operator*=(T s) noexcept { return set(T(x * s), T(y * s), T(z * s), T(w * s)); }
    constexpr Vector4& operator/=(T s) noexcept { return set(T(x / s), T(y / s), T(z / s), T(w / s)); }

    // w counts as well: (1, 2, 2, 4) gives 1 + 4 + 4 + 16 = 25, so length() is 5.
    constexpr T lengthSquared() const noexcept { return x * x + y * y + z * z + w * w; }
    T length() const noexcept { return std::sqrt(lengthSquared()); }
};

using Vector2f = Vector2<float>;
using Vector3f = Vector3<float>;
using Vector4f = Vector4<float>;
using Vector2i = Vector2<int>;
using Vector3i = Vector3<int>;

// Component-wise operators.

template <class T>
constexpr Vector2<T> operator+(const Vector2<T>& a, const Vector2<T>& b) noexcept
{
    return Vector2<T>(T(a.x + b.x), T(a.y + b.y));
}
template <class T>
constexpr Vector2<T> operator-(const Vector2<T>& a, const Vector2<T>& b) noexcept
{
    return Vector2<T>(T(a.x - b.x), T(a.y - b.y));
}
template <class T>
constexpr Vector2<T> operator-(const Vector2<T>& a) noexcept
{
    return Vector2<T>(T(-a.x), T(-a.y));
}
// T is deduced from the vector and from s, and both must agree: a Vector2<float> needs 2.0f here,
// as 2 or 2.0 would not compile. The member *= converts its argument instead.
template <class T>
constexpr Vector2<T> operator*(const Vector2<T>& a, T s) noexcept
{
    return Vector2<T>(T(a.x * s), T(a.y * s));
}
template <class T>
constexpr Vector2<T> operator*(T s, const Vector2<T>& a) noexcept
{
    return Vector2<T>(T(s * a.x), T(s * a.y));
}
// Divides component by component without testing s, so a float vector over 0 gets infinities or
// NaNs.
template <class T>
constexpr Vector2<T> operator/(const Vector2<T>& a, T s) noexcept
{
    return Vector2<T>(T(a.x / s), T(a.y / s));
}
// Exact comparison with no tolerance: +0 equals -0, and a vector holding a NaN is unequal even to
// itself.
template <class T>
constexpr bool operator==(const Vector2<T>& a, const Vector2<T>& b) noexcept
{
    return a.x == b.x && a.y == b.y;
}
template <class T>
constexpr T dot(const Vector2<T>& a, const Vector2<T>& b) noexcept
{
    return a.x * b.x + a.y * b.y;
}
// The z of the 3D cross product: a.x·b.y − a.y·b.x.
template <class T>
constexpr T cross(const Vector2<T>& a, const Vector2<T>& b) noexcept
{
    // The sign tells the side: (1, 0) with (0, 1) gives 1, a turn from +X towards +Y, and swapping
    // them gives -1. Parallel vectors give 0.
    return a.x * b.y - a.y * b.x;
}

template <class T>
constexpr Vector3<T> operator+(const Vector3<T>& a, const Vector3<T>& b) noexcept
{
    return Vector3<T>(T(a.x + b.x), T(a.y + b.y), T(a.z + b.z));
}
template <class T>
constexpr Vector3<T> operator-(const Vector3<T>& a, const Vector3<T>& b) noexcept
{
    return Vector3<T>(T(a.x - b.x), T(a.y - b.y), T(a.z - b.z));
}
template <class T>
constexpr Vector3<T> operator-(const Vector3<T>& a) noexcept
{
    return Vector3<T>(T(-a.x), T(-a.y), T(-a.z));
}
template <class T>
constexpr Vector3<T> operator*(const Vector3<T>& a, T s) noexcept
{
    return Vector3<T>(T(a.x * s), T(a.y * s), T(a.z * s));
}
template <class T>
constexpr Vector3<T> operator*(T s, const Vector3<T>& a) noexcept
{
    return Vector3<T>(T(s * a.x), T(s * a.y), T(s * a.z));
}
template <class T>
constexpr Vector3<T> operator/(const Vector3<T>& a, T s) noexcept
{
    return Vector3<T>(T(a.x / s), T(a.y / s), T(a.z / s));
}
template <class T>
constexpr bool operator==(const Vector3<T>& a, const Vector3<T>& b) noexcept
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
template <class T>
constexpr T dot(const Vector3<T>& a, const Vector3<T>& b) noexcept
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The order matters, as swapping a and b flips the sign: +X cross +Y is +Z. Parallel or zero
// inputs give the zero vector, which normalize() then reports as false.
template <class T>
constexpr Vector3<T> cross(const Vector3<T>& a, const Vector3<T>& b) noexcept
{
    return Vector3<T>(T(a.y * b.z - a.z * b.y), T(a.z * b.x - a.x * b.z), T(a.x * b.y - a.y * b.x));
}
// v divided by its length, without a check: a zero vector gives non-finite components.
template <class T>
Vector3<T> normalized(const Vector3<T>& v) noexcept
{
    // Short vectors are scaled as well, unlike in normalize(): (0.001, 0, 0) becomes (1, 0, 0)
    // here, while the member refuses it because its square is below 1e-5.
    T len = v.length();
    return Vector3<T>(v.x / len, v.y / len, v.z / len);
}

template <class T>
constexpr Vector4<T> operator+(const Vector4<T>& a, const Vector4<T>& b) noexcept
{
    return Vector4<T>(T(a.x + b.x), T(a.y + b.y), T(a.z + b.z), T(a.w + b.w));
}
template <class T>
constexpr Vector4<T> operator-(const Vector4<T>& a, const Vector4<T>& b) noexcept
{
    return Vector4<T>(T(a.x - b.x), T(a.y - b.y), T(a.z - b.z), T(a.w - b.w));
}
template <class T>
constexpr Vector4<T> operator-(const Vector4<T>& a) noexcept
{
    return Vector4<T>(T(-a.x), T(-a.y), T(-a.z), T(-a.w));
}
template <class T>
constexpr Vector4<T> operator*(const Vector4<T>& a, T s) noexcept
{
    return Vector4<T>(T(a.x * s), T(a.y * s), T(a.z * s), T(a.w * s));
}
template <class T>
constexpr Vector4<T> operator*(T s, const Vector4<T>& a) noexcept
{
    return Vector4<T>(T(s * a.x), T(s * a.y), T(s * a.z), T(s * a.w));
}
template <class T>
constexpr Vector4<T> operator/(const Vector4<T>& a, T s) noexcept
{
    return Vector4<T>(T(a.x / s), T(a.y / s), T(a.z / s), T(a.w / s));
}
template <class T>
constexpr bool operator==(const Vector4<T>& a, const Vector4<T>& b) noexcept
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
// Sums four products, w included, so a plane's (a, b, c, d) dotted with (x, y, z, 1) gives the
// left-hand side of its equation.
template <class T>
constexpr T dot(const Vector4<T>& a, const Vector4<T>& b) noexcept
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// Type getters (definitions in engine/VectorReflection.h).
template <class T>
struct TypeGetter<Vector2<T>> {
    // Just declared here, so code calling it for an element type not listed at the end has to see
    // the definition as well.
    static const RTTITypeClass* get();

private:
    static const RTTIFieldList* fields();
};
template <class T>
struct TypeGetter<Vector3<T>> {
    static const RTTITypeClass* get();

private:
    static const RTTIFieldList* fields();
};
template <class T>
struct TypeGetter<Vector4<T>> {
    static const RTTITypeClass* get();

private:
    static const RTTIFieldList* fields();
};

// Built once in MathReflection.cpp.
template <>
struct PlainFloatTuple<Vector2<float>> {
    // Has to equal the number of float members in the vector. The specialisations here cover
    // float; the int, double and bool instances get none.
    static constexpr int count = 2;
};
template <>
struct PlainFloatTuple<Vector3<float>> {
    static constexpr int count = 3;
};
template <>
struct PlainFloatTuple<Vector4<float>> {
    static constexpr int count = 4;
};

// The extern declarations stop including files from instantiating these getters implicitly, so
// each one listed needs a matching explicit instantiation in one source file. An instance added
// here without it fails at link time when used.
extern template struct TypeGetter<Vector2<float>>;
extern template struct TypeGetter<Vector2<int>>;
extern template struct TypeGetter<Vector2<double>>;
extern template struct TypeGetter<Vector2<bool>>;
extern template struct TypeGetter<Vector3<float>>;
extern template struct TypeGetter<Vector3<int>>;
extern template struct TypeGetter<Vector3<double>>;
extern template struct TypeGetter<Vector3<bool>>;
extern template struct TypeGetter<Vector4<float>>;
extern template struct TypeGetter<Vector4<int>>;
extern template struct TypeGetter<Vector4<double>>;
extern template struct TypeGetter<Vector4<bool>>;

} // namespace kj
