#pragma once
// Stateless gradient noise over fixed tables (Ken Perlin's permutation, the 12 cube-edge
// gradients): pure functions of their arguments, about -1 to 1, safe on any thread. Lattice
// indices wrap at 256.
float simplexNoise2D(float x, float y);
float simplexNoise3D(float x, float y, float z);
// Improved Noise; repeats every 256 units along each axis and is 0 at every lattice point.
float perlinNoise3D(float x, float y, float z);

#include <cstdint>

// The fog cloud's layered noise: |N(x, y, z0)| plus |N(2k x, 2k y, 2k z0)| / 2k for k = 1 to 5,
// N being perlinNoise3D and z0 = 123.333; never negative.
float accumulateOctaveNoise(float x, float y);
// values[column + row * width] = accumulateOctaveNoise(column * step, row * step) * scale +
// offset for every cell, the rows split among the OpenMP workers.
void fillOctaveNoiseGrid(float* values, int32_t width, int32_t height, float step, float scale, float offset);
