#pragma once
// Procedural heightmaps: diamond-square midpoint displacement, fault lines and particle
// deposition. Each fills the grid with heights for the seed; the same seed and parameters give
// the same grid.
#include <cstdint>

class FloatGrid;
class GenDiamondSquareParams;
class GenFaultGenerationParams;
class GenParticleDepositParams;

// 0 on success; -1 when the width is neither 2^k nor 2^k + 1, -2 when the height is neither,
// -3 when the two sides differ (the levels halve both steps together).
int32_t generateDiamondSquare(const GenDiamondSquareParams& params, uint32_t seed, FloatGrid& grid);
// Always 0.
int32_t generateFaultLines(const GenFaultGenerationParams& params, uint32_t seed, FloatGrid& grid);
int32_t generateParticleDeposit(const GenParticleDepositParams& params, uint32_t seed, FloatGrid& grid);
