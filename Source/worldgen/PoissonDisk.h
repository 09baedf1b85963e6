#pragma once
// Poisson-disk points over the square [-1, 1] x [-1, 1]: a lattice of n x n cells (n = ceil(2 / d),
// d = 2 x halfDistance) holds at most one point each, and a new point must lie at least d from the
// points of the four edge-neighbour cells of its own (diagonals are not looked at, and the linear
// cell index wraps from the end of one row to the next). The caller maps the points onto its area:
//
//   kj::Random random;  random.seed(worldSeed);
//   for (const kj::Vector2<float>& p : samplePoissonDisk(0.05f, random)) place(centre + p * radius);
//
// The draws follow a fixed order, so a seed gives the same points. A half distance of 0 or below
// (or not a number) gives no points and a log line; a very small one is held to a lattice of
// kMaxPoissonLatticeSide cells per side, so the work stays bounded.
#include "engine/core/Array.h"
#include "engine/math/Vector.h"

#include <cstdint>

namespace kj {
class Random;
}

constexpr int32_t kMaxPoissonLatticeSide = 512;

kj::Array<kj::Vector2<float>> samplePoissonDisk(float halfDistance, kj::Random& random);
