#pragma once
// A 2D line segment from start to end.
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

namespace kj {

struct Line2f {
    Vector2<float> start;
    Vector2<float> end;

    constexpr Line2f() noexcept = default;
    constexpr Line2f(const Vector2<float>& start_, const Vector2<float>& end_) noexcept : start(start_), end(end_) {}

    // Whether p's x lies in the segment's x range (the y range for a vertical segment), ends
    // included; meant for points already known to be on the segment's line.
    bool inExtent(const Vector2<float>& p) const noexcept;
    // Whether the segment touches or crosses the rectangle.
    bool intersectsRect(const Rect2f& rect) const noexcept;
};

static_assert(sizeof(Line2f) == 16);

} // namespace kj

KJ_DECLARE_CLASS(kj::Line2f);
