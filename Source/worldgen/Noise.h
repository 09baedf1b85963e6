#pragma once
// Stateless gradient noise over fixed tables (Ken Perlin's permutation, the 12 cube-edge
// gradients): pure functions of their arguments, about -1 to 1, safe on any thread. Lattice
// indices wrap at 256.
float simplexNoise2D(float x, float y);
float simplexNoise3D(float x, float y, float z);
// Improved Noise; repeats every 256 units along each axis and is 0 at every lattice point.
float perlinNoise3D(float x, float y, float z);
