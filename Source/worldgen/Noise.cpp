/*
 * Computes 2D and 3D simplex noise, a cube-lattice 3D noise and a sum of absolute octaves built on
 * the latter. Each noise function floors its input to a lattice cell, hashes the cell's corners
 * through the permutation and combines one gradient term per corner. The lookup tables are built
 * and checked at compile time, so no set-up call is needed and the functions share only constants.
 * The grid filler at the end evaluates the octave sum once per cell.
 */
#include "worldgen/Noise.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr uint8_t kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// 256 byte entries without a repeat must hold each of 0 to 255 exactly once, so looking for a
// duplicate is proof enough. The static_assert below stops the build if an edit repeats a value.
constexpr bool isPermutation()
{
    bool seen[256] = {};
    for (uint8_t value : kPermutation) {
        if (seen[value])
            return false;
        seen[value] = true;
    }
    return true;
}
static_assert(isPermutation());

struct Tables {
    uint8_t perm[512];
    uint8_t mod12[512];
};

constexpr Tables makeTables()
{
    Tables tables{};
    for (int i = 0; i < 512; ++i) {
        // The table is stored twice in a row so that adding a corner offset to a hash needs no
        // second wrap: the largest index used is 255 + 1 + 255 = 511.
        tables.perm[i] = kPermutation[i & 255];
        tables.mod12[i] = uint8_t(tables.perm[i] % 12);
    }
    return tables;
}

constexpr Tables kTables = makeTables();
constexpr const uint8_t* perm = kTables.perm;
constexpr const uint8_t* mod12 = kTables.mod12;

constexpr float kGradients[12][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                     {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1}};

inline int32_t fastFloor(float x)
{
    // The cast truncates toward zero, so negative fractions need one step down: -1.5 becomes -1,
    // then -2, while -2.0 stays -2. The value must fit an int32_t.
    const int32_t i = int32_t(x);
    return x < float(i) ? i - 1 : i;
}

inline float dot2(const float* g, float x, float y)
{
    return g[0] * x + g[1] * y;
}

inline float dot3(const float* g, float x, float y, float z)
{
    return g[0] * x + g[1] * y + g[2] * z;
}

inline float corner2(int gi, float x, float y)
{
    float t = 0.5f - x * x - y * y;
    // Beyond a squared distance of 0.5 the corner has no influence. The test must come before the
    // squaring, which would turn a negative t positive and bring far corners back.
    if (t < 0.0f)
        return 0.0f;
    t *= t;
    return t * t * dot2(kGradients[gi], x, y);
}

inline float corner3(int gi, float x, float y, float z)
{
    float t = 0.6f - x * x - y * y - z * z;
    if (t < 0.0f)
        return 0.0f;
    t *= t;
    return t * t * dot3(kGradients[gi], x, y, z);
}

inline float fade(float t)
{
    // The quintic 6t^5 - 15t^4 + 10t^3 maps 0 to 0, 0.5 to 0.5 and 1 to 1. Its first and second
    // derivatives vanish at both ends, so neighbouring cells join without a visible crease.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

inline float lerp(float t, float a, float b)
{
    return a + t * (b - a);
}

inline float grad(int hash, float x, float y, float z)
{
    // The low four bits pick two of the three axes and their signs, which gives the dot product
    // with an edge direction without a table. Hash 14, for example, gives y - x. Sixteen codes
    // cover twelve directions, so four of them occur twice.
    const int h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

} // namespace

float simplexNoise2D(float x, float y)
{
    constexpr float F2 = 0.36602542f;
    constexpr float G2 = 0.21132487f;
    // Skewing by F2 turns the triangular lattice into unit squares, so a plain floor finds the
    // cell; G2 undoes the skew to get the offset from the cell's origin in input space.
    const float s = (x + y) * F2;
    const int32_t i = fastFloor(x + s);
    const int32_t j = fastFloor(y + s);
    const float t = float(i + j) * G2;
    const float x0 = x - (float(i) - t);
    const float y0 = y - (float(j) - t);
    // The diagonal splits the skewed square into two triangles. An offset of (0.5, 0.2) has x0 >
    // y0, so the middle corner is (1, 0); otherwise it is (0, 1).
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;
    const float x1 = x0 - float(i1) + G2;
    const float y1 = y0 - float(j1) + G2;
    const float x2 = x0 - 1.0f + 2.0f * G2;
    const float y2 = y0 - 1.0f + 2.0f * G2;
    // Masking also wraps negative cells correctly: -1 & 255 is 255.
    const int ii = i & 255;
    const int jj = j & 255;
    const int gi0 = mod12[ii + perm[jj]];
    const int gi1 = mod12[ii + i1 + perm[jj + j1]];
    const int gi2 = mod12[ii + 1 + perm[jj + 1]];
    return 70.0f * (corner2(gi0, x0, y0) + corner2(gi1, x1, y1) + corner2(gi2, x2, y2));
}

float simplexNoise3D(float x, float y, float z)
{
    constexpr float F3 = 1.0f / 3.0f;
    constexpr float G3 = 1.0f / 6.0f;
    const float s = (x + y + z) * F3;
    const int32_t i = fastFloor(x + s);
    const int32_t j = fastFloor(y + s);
    const int32_t k = fastFloor(z + s);
    const float t = float(i + j + k) * G3;
    const float x0 = x - (float(i) - t);
    const float y0 = y - (float(j) - t);
    const float z0 = z - (float(k) - t);
    // The order of the offsets selects one of six tetrahedra: the first step goes along the
    // largest offset, the second adds the next largest. With (0.3, 0.1, 0.2) the path is x, then
    // z, giving corners (1, 0, 0) and (1, 0, 1).
    int i1, j1, k1, i2, j2, k2;
    if (x0 >= y0) {
        if (y0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        } else if (x0 >= z0) {
            i1 = 1, j1 = 0, k1 = 0, i2 = 1, j2 = 0, k2 = 1;
        } else {
            i1 = 0, j1 = 0, k1 = 1, i2 = 1, j2 = 0, k2 = 1;
        }
    } else {
        if (y0 < z0) {
            i1 = 0, j1 = 0, k1 = 1, i2 = 0, j2 = 1, k2 = 1;
        } else if (x0 < z0) {
            i1 = 0, j1 = 1, k1 = 0, i2 = 0, j2 = 1, k2 = 1;
        } else {
            i1 = 0, j1 = 1, k1 = 0, i2 = 1, j2 = 1, k2 = 0;
        }
    }
    const float x1 = x0 - float(i1) + G3, y1 = y0 - float(j1) + G3, z1 = z0 - float(k1) + G3;
    const float x2 = x0 - float(i2) + 2.0f * G3, y2 = y0 - float(j2) + 2.0f * G3, z2 = z0 - float(k2) + 2.0f * G3;
    // The far corner (1, 1, 1) is unskewed by 3 * G3, which is exactly 0.5.
    const float x3 = x0 - 1.0f + 0.5f, y3 = y0 - 1.0f + 0.5f, z3 = z0 - 1.0f + 0.5f;
    const int ii = i & 255;
    const int jj = j & 255;
    const int kk = k & 255;
    const int gi0 = mod12[ii + perm[jj + perm[kk]]];
    const int gi1 = mod12[ii + i1 + perm[jj + j1 + perm[kk + k1]]];
    const int gi2 = mod12[ii + i2 + perm[jj + j2 + perm[kk + k2]]];
    const int gi3 = mod12[ii + 1 + perm[jj + 1 + perm[kk + 1]]];
    return 32.0f * (corner3(gi0, x0, y0, z0) + corner3(gi1, x1, y1, z1) + corner3(gi2, x2, y2, z2) +
                    corner3(gi3, x3, y3, z3));
}

float perlinNoise3D(float x, float y, float z)
{
    const int32_t fx = fastFloor(x);
    const int32_t fy = fastFloor(y);
    const int32_t fz = fastFloor(z);
    const int X = fx & 255;
    const int Y = fy & 255;
    const int Z = fz & 255;
    x -= float(fx);
    y -= float(fy);
    z -= float(fz);
    const float u = fade(x);
    const float v = fade(y);
    const float w = fade(z);
    // A and B hash the two x sides of the cell, and AA to BB add y and z. Adding 1 to an index
    // moves one step along the next axis, and no index passes 511.
    const int A = perm[X] + Y, AA = perm[A] + Z, AB = perm[A + 1] + Z;
    const int B = perm[X + 1] + Y, BA = perm[B] + Z, BB = perm[B + 1] + Z;
    return lerp(w,
                lerp(v, lerp(u, grad(perm[AA], x, y, z), grad(perm[BA], x - 1, y, z)),
                     lerp(u, grad(perm[AB], x, y - 1, z), grad(perm[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(perm[AA + 1], x, y, z - 1), grad(perm[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(perm[AB + 1], x, y - 1, z - 1), grad(perm[BB + 1], x - 1, y - 1, z - 1))));
}

float accumulateOctaveNoise(float x, float y)
{
    constexpr float z0 = 123.333f;
    float sum = std::fabs(perlinNoise3D(x, y, z0));
    // The frequencies are 2, 4, 6, 8 and 10, rising evenly rather than doubling, and each octave
    // is divided by its own frequency.
    for (int32_t k = 1; k <= 5; ++k) {
        const float f = float(2 * k);
        sum += std::fabs(perlinNoise3D(f * x, f * y, f * z0)) / f;
    }
    return sum;
}

// Each cell is computed from its own row and column alone, so the result does not depend on how
// the rows are shared out. The index is 64-bit because width * height may exceed an int32_t.
void fillOctaveNoiseGrid(float* values, int32_t width, int32_t height, float step, float scale, float offset)
{
#pragma omp parallel for schedule(static)
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            values[int64_t(row) * width + column] =
                accumulateOctaveNoise(float(column) * step, float(row) * step) * scale + offset;
}
