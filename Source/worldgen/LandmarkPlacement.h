#pragma once
// Placing one landmark: a position and quarter turn (fixed, on the shore, from the candidates of
// the free space's distance map, or beside a road socket), the fit tests, the stamping of its
// maps into working copies of the world grids, and the commit of those copies together with the
// landmark. An attempt that needs more room grows the world on every side and shrinks it back
// when it fails; nothing of a failed attempt stays but the random numbers it drew.
//
//   if (!placeLandmark(*data, params, context, random, map, &roadGenerator, roadBiomeIds, water))
//       ... // left out
//
// Positions are cells of the world grid; sizes and stored areas are world units (cells times the
// tile scale); water is in fractions of the world height.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/math/Random.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>

struct GenLandmarkParams;
struct LandmarkPassData;
struct RoadSocket;
struct WorldGenContext;
struct WorldMap;
class RoadGenerator;

// The side of the reduced grid the candidate search works on.
constexpr int32_t kCandidateGridSize = 588;

// Places the landmark; true when it was added to the map. roads is null when roads are off.
bool placeLandmark(LandmarkPassData& data, const GenLandmarkParams& params, WorldGenContext& context,
                   kj::Random& random, WorldMap& worldMap, kj::AutoPtr<RoadGenerator>* roads,
                   const kj::Array<uint16_t>& roadBiomeIds, float water);

// Grows the world by n cells on every side (n < 0 shrinks it back): sizes, extent, placed areas,
// road points and sockets move; the grids are the caller's.
void resizeWorld(LandmarkPassData& data, int32_t n, WorldGenContext& context, WorldMap& worldMap);

// 0 faces +x, 1 +y, 2 -x, 3 -y.
int32_t quarterTurnOfDirection(kj::Vector2<float> d);
// The quarter turn from one point towards the other; a random one when they coincide.
int32_t quarterTurnTowards(kj::Vector2<float> from, kj::Vector2<float> to, kj::Random& random);
