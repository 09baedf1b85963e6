#pragma once
// Rectangles of int, float and double: x to x + width and y to y + height (sizes, not far
// corners); and the four edge widths of a GUI box.
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

template <class T>
struct Rect2 {
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr Rect2() noexcept = default;
    constexpr Rect2(T x_, T y_, T width_, T height_) noexcept : x(x_), y(y_), width(width_), height(height_) {}
};

template <class T>
constexpr bool operator==(const Rect2<T>& p, const Rect2<T>& q) noexcept
{
    return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
}

using Rect2i = Rect2<int32_t>;
using Rect2f = Rect2<float>;
using Rect2d = Rect2<double>;

struct Thickness {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

static_assert(sizeof(Rect2i) == 16 && sizeof(Rect2f) == 16 && sizeof(Rect2d) == 32 && sizeof(Thickness) == 16);

} // namespace kj

KJ_DECLARE_CLASS(kj::Rect2i);
KJ_DECLARE_CLASS(kj::Rect2f);
KJ_DECLARE_CLASS(kj::Rect2d);
KJ_DECLARE_CLASS(kj::Thickness);
