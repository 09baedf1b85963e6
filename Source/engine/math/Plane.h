#pragma once
// A plane a·x + b·y + c·z + d = 0; a point is on the inner side when the left-hand side is >= 0.

namespace kj {

struct Plane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    // Scales all four values to a unit normal when the normal is longer than 1e-4; otherwise
    // leaves the plane unchanged and returns false.
    bool normalize() noexcept;
};

} // namespace kj
