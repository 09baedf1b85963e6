/*
 * Defines two colour values, one in floats and one in bytes, that start as opaque white, compare
 * channel by channel and are declared to the reflection system.
 */
#pragma once
// Colours: four float channels, and four bytes in the order r, g, b, a.
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() noexcept = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) noexcept : r(r_), g(g_), b(b_), a(a_) {}
};

struct RGBA {
    uint8_t r = 255;
    uint8_t g = 255;
    uint8_t b = 255;
    uint8_t a = 255;

    constexpr RGBA() noexcept = default;
    constexpr RGBA(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) noexcept : r(r_), g(g_), b(b_), a(a_) {}
};

// Exact float comparison: a channel that is NaN makes a colour unequal even to itself.
constexpr bool operator==(const Color& x, const Color& y) noexcept
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}
constexpr bool operator==(const RGBA& x, const RGBA& y) noexcept
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// No padding may creep in: four floats and four bytes fill the types exactly.
static_assert(sizeof(Color) == 16 && sizeof(RGBA) == 4);

} // namespace kj

KJ_DECLARE_CLASS(kj::Color);
KJ_DECLARE_CLASS(kj::RGBA);
