#include "renderer/Terrain.h"

#include "data/Mesh.h"
#include "engine/core/Exception.h"
#include "engine/core/Sort.h"
#include "engine/io/Log.h"
#include "engine/math/Angle.h"
#include "engine/render/Camera.h"
#include "engine/render/Geometry.h"
#include "engine/render/Texture.h"
#include "game/GameConfig.h"
#include "renderer/RegionRenderDataCache.h"
#include "renderer/TerrainParams.h"
#include "renderer/TileBaker.h"
#include "world/WorldParams.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/Grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Under TREVINOR_NO_FINE_CULLING=alternate, whether the last view drawn nearest first was culled
// finely.
std::atomic<bool> g_lastViewFinelyCulled{true};

// TREVINOR_NO_FINE_CULLING, or empty.
const char* fineCullingSwitch()
{
    const char* text = std::getenv("TREVINOR_NO_FINE_CULLING");
    return text ? text : "";
}

// The horizon test's blocks, in cells a side: a whole number of the coarsest grid step it
// trusts, so that every triangle of a tile lies in one block.
constexpr int32_t kHorizonBlock = 4;
// The squares a tile is tested in, in blocks a side.
constexpr int32_t kSquareBlocks = 2;
// Directions of the horizon around the eye.
constexpr int32_t kHorizonBins = 1024;
// Regions each way from the eye's that the horizon test takes.
constexpr int32_t kHorizonWindow = 6;
// What hides a box lies nearer than it by this much.
constexpr float kHorizonDistanceMargin = 2.0f;
// The distances at which the horizon is kept for boxes other than the tiles: a box is tested
// against the horizon of the farthest of them not beyond its nearest point.
constexpr int32_t kHorizonSnapshots = 12;
constexpr float kHorizonSnapshotDistances[kHorizonSnapshots] = {4,  8,  12, 16,  24,  32,
                                                                48, 64, 96, 128, 192, 256};
// Spans are narrowed (blocks) or widened (boxes, seams) by far more than the error of fastAtan2;
// slopes are widened for boxes and seams.
constexpr float kAngleMargin = 1e-4f;
constexpr float kSlopeMargin = 1e-3f;
constexpr float kPi = 3.14159265f;

// The directions of the view seen from above: the bins from first to last (last may pass
// kHorizonBins), with the sides right (at first) and left (at last) as directions. A sample's ray
// runs in one of them; every direction when on is false.
struct ViewBins {
    bool on = false;
    int32_t first = 0, last = 0;
    kj::Vector2<float> right, left;

    bool operator==(const ViewBins& other) const noexcept
    {
        return on == other.on && first == other.first && last == other.last && right == other.right &&
               left == other.left;
    }

    // Narrows the bins (first <= last, of any turn) to those in view; false when none is.
    bool narrow(kj::Vector2<int32_t>& bins) const noexcept
    {
        if (!on)
            return true;
        const int32_t past = bins.x - first;
        const int32_t turn = past >= 0 ? past / kHorizonBins
                                       : -((kHorizonBins - 1 - past) / kHorizonBins);
        for (int32_t k = turn - 1; k <= turn + 1; ++k) {
            const int32_t from = std::max(bins.x, first + k * kHorizonBins);
            const int32_t to = std::min(bins.y, last + k * kHorizonBins);
            if (from <= to) {
                bins = {from, to};
                return true;
            }
        }
        return false;
    }
    // Whether the rectangle [lo, hi] lies wholly outside the view's directions from e.
    bool misses(const kj::Vector2<float>& e, const kj::Vector2<float>& lo,
                const kj::Vector2<float>& hi) const noexcept
    {
        if (!on)
            return false;
        const kj::Vector2<float> corners[4] = {lo, hi, {lo.x, hi.y}, {hi.x, lo.y}};
        bool rightOfRight = true, leftOfLeft = true;
        for (const kj::Vector2<float>& corner : corners) {
            const kj::Vector2<float> p{corner.x - e.x, corner.y - e.y};
            rightOfRight = rightOfRight && right.x * p.y - right.y * p.x < 0.0f;
            leftOfLeft = leftOfLeft && p.x * left.y - p.y * left.x < 0.0f;
        }
        return rightOfRight || leftOfLeft;
    }
};

} // namespace

struct Terrain::Impl {
    Terrain* owner = nullptr;
    int32_t regionsX = 0;
    int32_t regionsY = 0;
    int32_t cellsX = 0;
    int32_t cellsY = 0;
    int32_t cellsZ = 0;
    kj::Vector3<float> worldSize;
    kj::Vector3<int32_t> regionCells;
    kj::Vector3<float> regionExtent;
    float invTileScale = 1.0f;
    const WorldParams* worldParams = nullptr;
    const FloatGrid* heights = nullptr;
    const Grid16* biomeIds = nullptr;
    kj::Array<RegionId> visibleRegions;
    kj::Array<kj::Vector2<float>> regionHeightRanges;
    kj::Array<RegionBox> regionBoxes;
    kj::SharedPtr<BiomeTable> biomeTable;
    kj::AutoPtr<RegionRenderDataCache> renderDataCache;
    Mesh minimapGrid;
    float foliageRenderDistance = 0.0f;
    // Benchmarks' switch: TREVINOR_NO_FINE_CULLING=1 leaves out the culling finer than the regions'
    // boxes (the tiles' squares against the view, the horizon test: no tile, foliage square or
    // mesh is proved hidden), to weigh what it costs against what it saves; "alternate" leaves it
    // out of every other view drawn nearest first (a frame's own), so that one run weighs both on
    // the same frames of a walk and under the same load.
    bool fineCulling = true;
    bool alternatesFineCulling = false;
    bool nextViewFinelyCulled = true;
    // The horizon test's scratch: the tiles in view, nearest first, the blocks near the eye, the
    // seams between levels and the tiles by their nearest distance, and the horizon by direction
    // (three rows: see dropHiddenTiles).
    struct HorizonBlock {
        float farthest;     // horizontal distance from the eye
        float slope;        // below which a ray passes under the block's lowest height
        int32_t first, last; // the directions wholly through the block
    };
    struct HorizonTile {
        float nearest;
        int32_t index;  // in tilesInView
        int32_t square; // of the tile's squares, or -1 for its whole box
        int32_t box;    // the square's box in squareBoxes, or -1
    };
    // A block's edge where tiles of two levels meet: the slopes between which a ray may cross it
    // within its heights, and the directions it spans.
    struct HorizonSeam {
        float nearest; // horizontal distance from the eye
        float lowSlope, highSlope;
        int32_t first, last;
    };
    kj::Array<const RegionRenderData*> tilesInView;
    kj::Array<const RegionRenderData*> foliageInView; // in reach, in the regions' order
    // The tiles whose region's box meets the view but none of whose squares does: no ray of the
    // view reaches their ground.
    kj::Array<RegionId> tilesMissed;
    // The heightfield is fixed for the terrain's life: each block's lowest and highest sample and
    // the lowest of each of its quarters (2 x 2 cells, both edges' samples), found once (NaN
    // until then), blocksX by blocksY blocks of kHorizonBlock cells with both edges' samples.
    struct BlockHeights {
        kj::Vector2<float> range;
        float quarterLowest[4]; // x first
    };
    kj::Array<BlockHeights> blockHeights;
    int32_t blocksX = 0;
    int32_t blocksY = 0;
    kj::Array<HorizonBlock> horizonBlocks;
    kj::Array<HorizonBlock> sortScratchBlocks;
    kj::Array<HorizonTile> sortScratchTiles;
    kj::Array<HorizonSeam> horizonSeams;
    kj::Array<HorizonTile> horizonTiles;
    kj::Array<int32_t> tileSquaresLeft; // by tile in view: its squares not yet proved hidden
    kj::Array<RegionBox> squareBoxes;   // the boxes of the tiles' squares the horizon tiles name
    kj::Array<float> horizon;
    // The horizon behind the depth pass's tiles at each of the first snapshotCount snapshot
    // distances this frame, seen from horizonEye (see isBoxHidden), and by direction how far
    // those tiles reach.
    kj::Array<float> horizonSnapshots;
    kj::Array<float> depthPassReach;
    int32_t snapshotCount = 0;
    kj::Vector3<float> horizonEye;
    ViewBins horizonView; // the directions of the view the horizon was taken for
    // What the last dropHiddenTiles found: whether it proved anything, the eye's region and the
    // radius of the surface around it.
    bool horizonReady = false;
    int32_t horizonRegionX = 0, horizonRegionY = 0;
    float horizonRadius = 0.0f;
    // What the horizon of the last frame was found from (its inputs and the tiles in view with
    // their bakers) and what it dropped: while a view stays still, the next frame finds the same.
    // keptSnapshots: whether the snapshots still stand for keptDepthPass, keptPlanes and
    // keptMissed.
    struct HorizonInputs {
        kj::Vector3<float> eye;
        float nearRadius = 0.0f, radius = 0.0f;
        ViewBins view;
        int32_t levels[(2 * kHorizonWindow + 1) * (2 * kHorizonWindow + 1)] = {};

        bool operator==(const HorizonInputs& other) const noexcept
        {
            return eye == other.eye && nearRadius == other.nearRadius && radius == other.radius &&
                   view == other.view && std::equal(std::begin(levels), std::end(levels), other.levels);
        }
    };
    struct KeptTile {
        const RegionRenderData* record;
        RegionId region;
        const TileBaker* baker;
        int32_t level;
        float clip;

        bool operator==(const KeptTile& other) const noexcept
        {
            return record == other.record && region == other.region && baker == other.baker &&
                   level == other.level && clip == other.clip;
        }
    };
    bool horizonKept = false;
    bool horizonReused = false; // this frame's horizon is the kept one
    HorizonInputs keptInputs;
    kj::Array<KeptTile> keptTiles;
    kj::Array<int32_t> keptDropped; // indices in tilesInView
    bool keptSnapshots = false;
    int32_t keptSnapshotCount = 0;
    kj::Vector4<float> keptPlanes[5];
    kj::Array<RegionId> keptDepthPass;
    kj::Array<RegionId> keptMissed;
    kj::Array<KeptTile> tilesScratch;

    // The tiles in view with their bakers, as keptTiles holds them.
    void listTiles(kj::Array<KeptTile>& out) const;

    // The squares of 2 x 2 blocks a side of the record's tile when each of its triangles lies
    // inside one, else 0.
    int32_t squaresOf(const RegionRenderData& record) const noexcept;
    // The box of square k (x first) of the tile of region, from its blocks' heights.
    RegionBox squareBox(const RegionId& region, int32_t k, int32_t squares) noexcept;
    // Whether the record's tile has squares and none meets the view's sides with a triangle left
    // after the clip (a square no higher than the clip height has none).
    bool missesAllSquares(const RegionRenderData& record, const kj::Vector4<float> (&sides)[5]) noexcept;

    // Clears from tilesInView the tiles hidden behind the ground near the eye (see
    // collectRenderLists); planes are the view's, near plane aside.
    void dropHiddenTiles(const Camera& camera, const kj::Vector4<float> (&planes)[5]);
    // Takes the seams and the blocks of the last dropHiddenTiles up to limit (see there) into the
    // horizon rows, from the next seam and block on; a block raises the directions whose reach (if
    // given) it lies within.
    void advanceHorizon(float* rows, float limit, int32_t& added, int32_t& seamsAdded,
                        const float* reach) const noexcept;
    // The snapshots for isBoxHidden, behind the tiles of the given regions alone.
    void snapshotDepthPassHorizon(const kj::Vector4<float> (&planes)[5], const RegionId* depthPass,
                                  int32_t count);
    // Whether the horizon of the last dropHiddenTiles, seen from eye, proves the box hidden
    // behind the depth pass's tiles.
    bool isBoxHidden(const kj::Vector3<float>& eye, const kj::Vector3<float>& lo,
                     const kj::Vector3<float>& hi) const noexcept;

    kj::Vector2<float> computeRegionHeightRange(int32_t x, int32_t y) const;
    // The lowest and highest height sample of block (bx, by), edges included.
    kj::Vector2<float> rangeOfBlock(int32_t bx, int32_t by) { return heightsOfBlock(bx, by).range; }
    // The block's heights (kept where the block is on the heightfield).
    BlockHeights heightsOfBlock(int32_t bx, int32_t by);

    // The region's world height range, (lowest, highest).
    kj::Vector2<float> worldHeightRange(int32_t index) const noexcept
    {
        const kj::Vector2<float>& range = regionHeightRanges[index];
        return {worldSize.z * range.x, worldSize.z * range.y};
    }

    // The box of a region from lo to hi.
    RegionBox regionBox(int32_t x, int32_t y, float lo, float hi) const noexcept
    {
        const float hx = regionExtent.x / 2.0f;
        const float hy = regionExtent.y / 2.0f;
        const float hz = (hi - lo) / 2.0f;
        return RegionBox{RegionId{x, y}, {float(x) * regionExtent.x + hx, float(y) * regionExtent.y + hy, lo + hz},
                         {hx, hy, hz}};
    }

    // The lowest corner of a region's footprint.
    kj::Vector2<float> regionCorner(const RegionId& region) const noexcept
    {
        return {float(region.x) * regionExtent.x, float(region.y) * regionExtent.y};
    }

    RegionRenderData* findRecord(int32_t x, int32_t y) const
    {
        RegionRenderData* record = renderDataCache->find(RegionId{x, y});
        if (!record)
            print_message("Render data does not exist for region (%d, %d)\n", x, y);
        return record;
    }
};

namespace {

// Whether any of a region's foliage lies within the foliage render distance of the eye: the
// foliage shader drops every blade beyond it, so a region wholly beyond draws nothing. A blade
// sways at most a twentieth of the wind speed off its place, well within the margin.
constexpr float kSwayMargin = 5.0f;

bool isFoliageInReach(const RegionBox& box, const kj::Vector3<float>& eye, float distance)
{
    if (distance <= 0.0f)
        return true;
    const float dx = std::max(std::abs(box.centre.x - eye.x) - box.halfExtent.x, 0.0f);
    const float dy = std::max(std::abs(box.centre.y - eye.y) - box.halfExtent.y, 0.0f);
    const float reach = distance + kSwayMargin;
    return dx * dx + dy * dy <= reach * reach;
}

// A foliage square's box with the sway's margin around it in x and y.
RegionBox swayBox(const FoliageChunk& chunk, const kj::Vector2<float>& margin) noexcept
{
    const kj::Vector3<float> lo{chunk.lo.x - margin.x, chunk.lo.y - margin.y, chunk.lo.z};
    const kj::Vector3<float> hi{chunk.hi.x + margin.x, chunk.hi.y + margin.y, chunk.hi.z};
    return RegionBox{RegionId{}, (lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// How far the foliage sways off its place in x and y: the shader moves a vertex by the wind times
// a twentieth of its v (packed into 0 to 1), with room for rounding; kSwayMargin without the wind.
kj::Vector2<float> swayMargin(const kj::Vector3<float>* wind) noexcept
{
    if (!wind)
        return {kSwayMargin, kSwayMargin};
    return {std::fabs(wind->x) * 0.05f * 1.01f + 0.01f, std::fabs(wind->y) * 0.05f * 1.01f + 0.01f};
}

// Whether any point of the box lies within distance of the eye (any, without a distance).
bool isBoxInReach(const RegionBox& box, const kj::Vector3<float>& eye, float distance) noexcept
{
    if (distance <= 0.0f)
        return true;
    const float dx = std::max(std::abs(box.centre.x - eye.x) - box.halfExtent.x, 0.0f);
    const float dy = std::max(std::abs(box.centre.y - eye.y) - box.halfExtent.y, 0.0f);
    const float dz = std::max(std::abs(box.centre.z - eye.z) - box.halfExtent.z, 0.0f);
    return dx * dx + dy * dy + dz * dz <= distance * distance;
}

// Outside the plane (n, d) when even the box's corner farthest along n lies behind it.
bool isBoxOutside(const kj::Vector4<float>& plane, const RegionBox& box) noexcept
{
    const kj::Vector3<float>& c = box.centre;
    const kj::Vector3<float>& h = box.halfExtent;
    return plane.x * c.x + plane.y * c.y + plane.z * c.z + std::fabs(plane.x) * h.x + std::fabs(plane.y) * h.y +
               std::fabs(plane.z) * h.z <
           -plane.w;
}

// Whether the box meets the view: outside none of its five sides (the near plane aside).
bool isBoxInView(const kj::Vector4<float> (&sides)[5], const RegionBox& box) noexcept
{
    for (const kj::Vector4<float>& side : sides)
        if (isBoxOutside(side, box))
            return false;
    return true;
}

// Sorts count items by increasing key(item) (a distance: finite and not negative) in three
// passes over the key's bits, through scratch; items of equal keys keep their order.
template <class T, class Key>
void sortByDistance(T* items, int32_t count, kj::Array<T>& scratch, Key key)
{
    if (count < 64) {
        kj::sort(items, count, [&](const T& a, const T& b) { return key(a) < key(b); });
        return;
    }
    scratch.resizeForOverwrite(count);
    T* from = items;
    T* to = scratch.data();
    constexpr int32_t kBits = 11;
    constexpr uint32_t kMask = (1u << kBits) - 1u;
    int32_t counts[1u << kBits];
    for (int32_t pass = 0; pass < 3; ++pass) {
        const int32_t shift = pass * kBits;
        std::fill(std::begin(counts), std::end(counts), 0);
        for (int32_t i = 0; i < count; ++i) {
            uint32_t bits;
            const float k = key(from[i]);
            std::memcpy(&bits, &k, sizeof(bits));
            ++counts[(bits >> shift) & kMask];
        }
        int32_t total = 0;
        for (int32_t& c : counts) {
            const int32_t here = c;
            c = total;
            total += here;
        }
        for (int32_t i = 0; i < count; ++i) {
            uint32_t bits;
            const float k = key(from[i]);
            std::memcpy(&bits, &k, sizeof(bits));
            to[counts[(bits >> shift) & kMask]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != items)
        std::copy(from, from + count, items);
}

// Whether a square's box lies no higher than the clip height: the bake drops every triangle whose
// corners are all at or below it, and each of the square's triangles lies inside the square. The
// margin is far past the rounding of the box's centre and half extent.
bool isClippedAway(const RegionBox& box, float clipThreshold) noexcept
{
    const float top = box.centre.z + box.halfExtent.z;
    return top + 1e-4f * (1.0f + std::fabs(top)) <= clipThreshold;
}

kj::Vector4<float> planeVector(const kj::Plane& plane) noexcept { return {plane.a, plane.b, plane.c, plane.d}; }


// Whether value is a power of two (so that sums of its multiples stay exact).
bool isPowerOfTwo(float value) noexcept
{
    int exponent = 0;
    return value > 0.0f && std::frexp(value, &exponent) == 0.5f;
}

// The nearest and farthest horizontal distances from p to the rectangle [lo, hi].
kj::Vector2<float> distanceRange(const kj::Vector2<float>& p, const kj::Vector2<float>& lo,
                                 const kj::Vector2<float>& hi) noexcept
{
    const float nx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
    const float ny = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
    const float fx = std::max(std::abs(lo.x - p.x), std::abs(hi.x - p.x));
    const float fy = std::max(std::abs(lo.y - p.y), std::abs(hi.y - p.y));
    return {std::sqrt(nx * nx + ny * ny), std::sqrt(fx * fx + fy * fy)};
}

// The directions (radians, the first in [-pi, pi), the second above it by less than pi) between
// which the rectangle [lo, hi] lies as seen from p: beside it, those of the two corners its
// outline turns at from p.
kj::Vector2<float> angularSpan(const kj::Vector2<float>& p, const kj::Vector2<float>& lo,
                               const kj::Vector2<float>& hi) noexcept
{
    // The corner the span starts at (clockwise-most) and the one it ends at.
    const int32_t side = (p.x < lo.x ? 0 : p.x > hi.x ? 2 : 1) + 3 * (p.y < lo.y ? 0 : p.y > hi.y ? 2 : 1);
    kj::Vector2<float> from, to;
    switch (side) {
    case 0: from = {hi.x, lo.y}; to = {lo.x, hi.y}; break; // below left
    case 1: from = {hi.x, lo.y}; to = {lo.x, lo.y}; break; // below
    case 2: from = {hi.x, hi.y}; to = {lo.x, lo.y}; break; // below right
    case 3: from = {lo.x, lo.y}; to = {lo.x, hi.y}; break; // left
    case 5: from = {hi.x, hi.y}; to = {hi.x, lo.y}; break; // right
    case 6: from = {lo.x, lo.y}; to = {hi.x, hi.y}; break; // above left
    case 7: from = {lo.x, hi.y}; to = {hi.x, hi.y}; break; // above
    case 8: from = {lo.x, hi.y}; to = {hi.x, lo.y}; break; // above right
    default: {
        // On the rectangle (a seam through p): every corner's direction about the centre's.
        const float centre = kj::fastAtan2((lo.y + hi.y) * 0.5f - p.y, (lo.x + hi.x) * 0.5f - p.x);
        float low = 0.0f, high = 0.0f;
        const kj::Vector2<float> corners[4] = {lo, hi, {lo.x, hi.y}, {hi.x, lo.y}};
        for (const kj::Vector2<float>& corner : corners) {
            float a = kj::fastAtan2(corner.y - p.y, corner.x - p.x) - centre;
            if (a > kPi)
                a -= 2.0f * kPi;
            if (a < -kPi)
                a += 2.0f * kPi;
            low = std::min(low, a);
            high = std::max(high, a);
        }
        float first = centre + low;
        if (first < -kPi)
            first += 2.0f * kPi;
        if (first >= kPi)
            first -= 2.0f * kPi;
        return {first, first + (high - low)};
    }
    }
    const kj::Vector2<float> a{from.x - p.x, from.y - p.y}, b{to.x - p.x, to.y - p.y};
    float first = kj::fastAtan2(a.y, a.x);
    if (first >= kPi)
        first -= 2.0f * kPi;
    const float width = std::max(kj::fastAtan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y), 0.0f);
    return {first, first + width};
}

// The bins of the horizon that directions from span.x to span.y touch, widened.
kj::Vector2<int32_t> widenedBins(const kj::Vector2<float>& span) noexcept
{
    const float binWidth = 2.0f * kPi / float(kHorizonBins);
    return {int32_t(std::floor((span.x - kAngleMargin + kPi) / binWidth)),
            int32_t(std::floor((span.y + kAngleMargin + kPi) / binWidth))};
}

int32_t horizonBin(int32_t i) noexcept
{
    return ((i % kHorizonBins) + kHorizonBins) % kHorizonBins;
}

// The view's directions from the eye: the rays of a perspective view run from the eye through
// its far rectangle, so their directions seen from above lie between its corners' unless the
// view holds the vertical through the eye. Widened far past the temporal jitter's half pixel;
// every direction where the corners span near a half turn.
ViewBins findViewBins(const Camera& camera) noexcept
{
    constexpr float kMostAngle = 0.45f * kPi;
    constexpr float kWidening = 0.05f;
    ViewBins view;
    const kj::Vector3<float> eye = camera.getPosition();
    kj::Vector2<float> forward{0.0f, 0.0f};
    for (int32_t c = 0; c < 4; ++c) {
        const kj::Vector3<float>& corner = camera.frustumCorners.farCorner(c);
        forward = forward + kj::Vector2<float>{corner.x - eye.x, corner.y - eye.y};
    }
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    if (camera.projection(3, 3) != 0.0f || !(length > 1e-3f))
        return view;
    forward = forward * (1.0f / length);
    float low = 0.0f, high = 0.0f;
    for (int32_t c = 0; c < 4; ++c) {
        const kj::Vector3<float>& corner = camera.frustumCorners.farCorner(c);
        const kj::Vector2<float> p{corner.x - eye.x, corner.y - eye.y};
        const float angle =
            std::atan2(forward.x * p.y - forward.y * p.x, forward.x * p.x + forward.y * p.y);
        if (!(std::fabs(angle) < kMostAngle))
            return view;
        low = std::min(low, angle);
        high = std::max(high, angle);
    }
    low -= kWidening;
    high += kWidening;
    const float ahead = std::atan2(forward.y, forward.x);
    const float binWidth = 2.0f * kPi / float(kHorizonBins);
    view.on = true;
    view.first = int32_t(std::floor((ahead + low + kPi) / binWidth));
    view.last = int32_t(std::floor((ahead + high + kPi) / binWidth));
    view.right = {std::cos(ahead + low), std::sin(ahead + low)};
    view.left = {std::cos(ahead + high), std::sin(ahead + high)};
    return view;
}

// Whether every ray from eye to the box of footprint [lo, hi] (nearest distance d.x, farthest
// d.y) and heights [bottom, top] that runs in the view's directions is hidden by the horizon rows
// clean, slipped and high (see Terrain::Impl::dropHiddenTiles).
bool isHiddenBehind(const float* clean, const kj::Vector3<float>& eye, const kj::Vector2<float>& lo,
                    const kj::Vector2<float>& hi, const kj::Vector2<float>& d, float bottom,
                    float top, const ViewBins& view) noexcept
{
    const float* slipped = clean + kHorizonBins;
    const float* high = slipped + kHorizonBins;
    const float topSlope = (top - eye.z) / (top >= eye.z ? d.x : d.y) + kSlopeMargin;
    const float bottomSlope = (bottom - eye.z) / (bottom < eye.z ? d.x : d.y) - kSlopeMargin;
    // A footprint round the eye has no span of directions.
    if (!(d.x > 0.0f))
        return false;
    kj::Vector2<int32_t> bins = widenedBins(angularSpan({eye.x, eye.y}, lo, hi));
    if (!view.narrow(bins))
        return true; // no ray of the view reaches it
    for (int32_t i = bins.x; i <= bins.y; ++i) {
        const int32_t b = horizonBin(i);
        if (!(topSlope < clean[b] || (bottomSlope > slipped[b] && topSlope < high[b])))
            return false;
    }
    return true;
}

// Cells per axis a world may have (the cell counts stay far inside int32).
constexpr float kMaxCellsPerAxis = 1048576.0f;
// Regions the cache's table can hold.
constexpr int64_t kMaxRegions = 32768;

int32_t ceilToInt(float value) noexcept { return int32_t(std::ceil(value)); }

// The normal (dx, dy, 1) scaled to unit length.
kj::Vector3<float> unitNormal(float dx, float dy) noexcept
{
    const float inverseLength = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
    return {dx * inverseLength, dy * inverseLength, inverseLength};
}

} // namespace

void sortRegionBoxes(RegionBox* boxes, int32_t count, const kj::Vector3<float>& cameraPosition)
{
    kj::sort(boxes, count, [&](const RegionBox& a, const RegionBox& b) {
        return (a.centre - cameraPosition).lengthSquared() < (b.centre - cameraPosition).lengthSquared();
    });
}

Terrain::Terrain(const kj::Vector3<float>& worldSize, const WorldParams& worldParams, const GraphicsConfig& graphics,
                 const FloatGrid& heights, const Grid16& biomeIds, const kj::SharedPtr<BiomeTable>& biomeTable,
                 const TerrainParams& terrainParams, BackgroundJobQueue* jobQueue)
    : m_impl(new Impl)
{
    // World settings whose regions have no area or whose cell counts overflow would make no grid.
    const float tileScale = worldParams.tileScale;
    if (!(tileScale > 0.0f) || std::isinf(tileScale) || worldParams.regionSize.x <= 0 || worldParams.regionSize.y <= 0)
        throw kj::Exception(kj::String::format("Terrain: regions of %d x %d cells of %g world units have no area",
                                               worldParams.regionSize.x, worldParams.regionSize.y, double(tileScale)));
    const float s = 1.0f / tileScale;
    for (float extent : {worldSize.x, worldSize.y, worldSize.z})
        if (!(extent >= 0.0f && s * extent <= kMaxCellsPerAxis))
            throw kj::Exception(kj::String::format("Terrain: a world of %g x %g x %g world units in cells of %g is out "
                                                   "of range",
                                                   double(worldSize.x), double(worldSize.y), double(worldSize.z),
                                                   double(tileScale)));

    Impl& t = *m_impl;
    t.owner = this;
    t.worldSize = worldSize;
    t.cellsX = ceilToInt(s * worldSize.x);
    t.cellsY = ceilToInt(s * worldSize.y);
    t.cellsZ = ceilToInt(s * worldSize.z);
    t.regionsX = ceilToInt(worldSize.x / (worldParams.tileScale * float(worldParams.regionSize.x)));
    t.regionsY = ceilToInt(worldSize.y / (worldParams.tileScale * float(worldParams.regionSize.y)));
    t.regionCells = {worldParams.regionSize.x, worldParams.regionSize.y, t.cellsZ};
    t.regionExtent = {float(t.regionCells.x) * worldParams.tileScale, float(t.regionCells.y) * worldParams.tileScale,
                      float(t.regionCells.z) * worldParams.tileScale};
    t.invTileScale = s;
    t.worldParams = &worldParams;
    t.heights = &heights;
    t.biomeIds = &biomeIds;
    t.biomeTable = biomeTable;
    t.fineCulling = std::strcmp(fineCullingSwitch(), "1") != 0;
    t.alternatesFineCulling = takesFineCullingInTurns();
    t.renderDataCache.reset(new RegionRenderDataCache(terrainParams, graphics, t.regionCells, jobQueue));

    const int64_t regionCount = int64_t(t.regionsX) * int64_t(t.regionsY);
    if (regionCount > kMaxRegions)
        throw kj::Exception(kj::String::format("Terrain: %d x %d regions are more than %d", t.regionsX, t.regionsY,
                                               int32_t(kMaxRegions)));
    t.regionHeightRanges.resize(int32_t(regionCount));
    for (int32_t y = 0; y < t.regionsY; ++y)
        for (int32_t x = 0; x < t.regionsX; ++x)
            t.regionHeightRanges[x + y * t.regionsX] = t.computeRegionHeightRange(x, y);
    for (int32_t y = 0; y < t.regionsY; ++y)
        for (int32_t x = 0; x < t.regionsX; ++x)
            t.renderDataCache->addRegion(RegionId{x, y});
}

Terrain::~Terrain() = default;

Terrain::Impl::BlockHeights Terrain::Impl::heightsOfBlock(int32_t bx, int32_t by)
{
    const FloatGrid& grid = *heights;
    if (blockHeights.isEmpty() && grid.width() > kHorizonBlock && grid.height() > kHorizonBlock) {
        blocksX = (grid.width() - 1) / kHorizonBlock;
        blocksY = (grid.height() - 1) / kHorizonBlock;
        blockHeights.resize(blocksX * blocksY);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::fill(blockHeights.begin(), blockHeights.end(), BlockHeights{{nan, nan}, {nan, nan, nan, nan}});
    }
    BlockHeights* cached = bx < blocksX && by < blocksY ? &blockHeights[bx + by * blocksX] : nullptr;
    if (cached && !std::isnan(cached->range.x))
        return *cached;
    BlockHeights found{{1.0f, -std::numeric_limits<float>::infinity()}, {1.0f, 1.0f, 1.0f, 1.0f}};
    constexpr int32_t kHalf = kHorizonBlock / 2;
    for (int32_t y = by * kHorizonBlock; y <= (by + 1) * kHorizonBlock; ++y)
        for (int32_t x = bx * kHorizonBlock; x <= (bx + 1) * kHorizonBlock; ++x) {
            const float h = grid.at(x, y);
            found.range = {std::min(found.range.x, h), std::max(found.range.y, h)};
            // A sample on the middle line belongs to the quarters on both sides.
            const int32_t qx = x - bx * kHorizonBlock, qy = y - by * kHorizonBlock;
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t i = 0; i < 2; ++i)
                    if (qx >= i * kHalf && qx <= (i + 1) * kHalf && qy >= j * kHalf && qy <= (j + 1) * kHalf)
                        found.quarterLowest[i + 2 * j] = std::min(found.quarterLowest[i + 2 * j], h);
        }
    if (cached)
        *cached = found;
    return found;
}

int32_t Terrain::Impl::squaresOf(const RegionRenderData& record) const noexcept
{
    // Each triangle lies inside one square where the tile's grid steps at most a square's side
    // and the squares fall on exact cell positions, as the tile's vertices do.
    constexpr int32_t kSquareCells = kSquareBlocks * kHorizonBlock;
    const RegionId region = record.region;
    const FloatGrid& grid = *heights;
    if (!record.currentBaker || cellsX <= 0 || cellsY <= 0 || regionCells.x != regionCells.y ||
        regionCells.x % kSquareCells != 0 || (region.x + 1) * regionCells.x >= grid.width() ||
        (region.y + 1) * regionCells.y >= grid.height())
        return 0;
    const float cellX = worldSize.x / float(cellsX), cellY = worldSize.y / float(cellsY);
    if (!isPowerOfTwo(cellX) || !isPowerOfTwo(cellY) || regionExtent.x != float(regionCells.x) * cellX ||
        regionExtent.y != float(regionCells.y) * cellY)
        return 0;
    const int32_t lod = record.currentBaker->getParams().lodLevel;
    if (lod < 0 || (1 << std::min(lod, 30)) > kSquareCells)
        return 0;
    return regionCells.x / kSquareCells;
}

RegionBox Terrain::Impl::squareBox(const RegionId& region, int32_t k, int32_t squares) noexcept
{
    const int32_t bx = (region.x * regionCells.x) / kHorizonBlock + (k % squares) * kSquareBlocks;
    const int32_t by = (region.y * regionCells.y) / kHorizonBlock + (k / squares) * kSquareBlocks;
    kj::Vector2<float> range{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int32_t j = 0; j < kSquareBlocks; ++j)
        for (int32_t i = 0; i < kSquareBlocks; ++i) {
            const kj::Vector2<float> block = rangeOfBlock(bx + i, by + j);
            range = {std::min(range.x, block.x), std::max(range.y, block.y)};
        }
    const float cellX = worldSize.x / float(cellsX), cellY = worldSize.y / float(cellsY);
    const kj::Vector3<float> lo{float(bx * kHorizonBlock) * cellX, float(by * kHorizonBlock) * cellY,
                                range.x * worldSize.z};
    const kj::Vector3<float> hi{float((bx + kSquareBlocks) * kHorizonBlock) * cellX,
                                float((by + kSquareBlocks) * kHorizonBlock) * cellY, range.y * worldSize.z};
    return RegionBox{region, (lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool Terrain::Impl::missesAllSquares(const RegionRenderData& record, const kj::Vector4<float> (&sides)[5]) noexcept
{
    const int32_t squares = squaresOf(record);
    if (squares <= 0)
        return false;
    const float clip = record.currentBaker->getParams().clipThreshold;
    for (int32_t k = 0; k < squares * squares; ++k) {
        const RegionBox box = squareBox(record.region, k, squares);
        if (!isClippedAway(box, clip) && isBoxInView(sides, box))
            return false;
    }
    return true;
}

kj::Vector2<float> Terrain::Impl::computeRegionHeightRange(int32_t x, int32_t y) const
{
    const int32_t x0 = x * regionCells.x;
    const int32_t y0 = y * regionCells.y;
    int32_t w = regionCells.x;
    int32_t h = regionCells.y;
    if (x == regionsX - 1 && cellsX % regionCells.x != 0)
        w = cellsX % regionCells.x;
    if (y == regionsY - 1 && cellsY % regionCells.y != 0)
        h = cellsY % regionCells.y;
    float lowest = 1.0f;
    float highest = 0.0f;
    for (int32_t cy = y0 - 1; cy <= y0 + h; ++cy)
        for (int32_t cx = x0 - 1; cx <= x0 + w; ++cx) {
            const float value = owner->getCellHeight(cx, cy, Border);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
    return {std::clamp(lowest, 0.0f, 1.0f), std::clamp(highest, 0.0f, 1.0f)};
}

void Terrain::update(const GameConfig& config, const kj::Vector2<float>& viewPosition, float waterLevel,
                     float foliageRenderDistance, float terrainRenderDistance, const kj::Array<uint8_t>& foliageMask,
                     bool async)
{
    (void)config;
    Impl& t = *m_impl;
    t.foliageRenderDistance = foliageRenderDistance;
    const int32_t regionCount = t.regionHeightRanges.count();
    for (int32_t i = 0; i < regionCount; ++i) {
        const kj::Vector2<float> range = t.worldHeightRange(i);
        if (waterLevel >= range.y)
            continue;
        const int32_t x = i % t.regionsX;
        const int32_t y = i / t.regionsX;
        const RegionBox box = t.regionBox(x, y, range.x, range.y);
        const float dx = box.centre.x - viewPosition.x;
        const float dy = box.centre.y - viewPosition.y;
        const float radius = 1.4142135f * std::max({box.halfExtent.x, box.halfExtent.y, box.halfExtent.z});
        const float d2 = dx * dx + dy * dy;
        RegionDetail wanted;
        if (d2 <= (radius + foliageRenderDistance) * (radius + foliageRenderDistance))
            wanted = RegionDetail::Near;
        else if (d2 <= (radius + terrainRenderDistance) * (radius + terrainRenderDistance))
            wanted = RegionDetail::Far;
        else
            continue;
        RegionRenderData* record = t.renderDataCache->find(RegionId{x, y});
        if (!record) {
            print_message("Region not found!\n");
            continue;
        }
        record->wantedDetail = wanted;
    }
    t.renderDataCache->update(viewPosition, *this, foliageMask, *t.worldParams, async);
}

float Terrain::getHeight(float x, float y, kj::Vector3<float>& normal) const
{
    const Impl& t = *m_impl;
    const FloatGrid& grid = *t.heights;
    // Past the far edge every position reads the edge cells alike, so the position is held at
    // the edge there (and NaN at 0), which keeps the truncation defined.
    const float fx = std::min(x * t.invTileScale > 0.0f ? x * t.invTileScale : 0.0f, float(grid.width()));
    const float fy = std::min(y * t.invTileScale > 0.0f ? y * t.invTileScale : 0.0f, float(grid.height()));
    const int32_t ix = int32_t(fx);
    const int32_t iy = int32_t(fy);
    const int32_t x0 = std::min(ix, grid.width() - 1);
    const int32_t x1 = std::min(ix + 1, grid.width() - 1);
    const int32_t y0 = std::min(iy, grid.height() - 1);
    const int32_t y1 = std::min(iy + 1, grid.height() - 1);
    const float tx = fx - float(ix);
    const float ty = fy - float(iy);
    const float h00 = grid.at(x0, y0);
    const float h10 = grid.at(x1, y0);
    const float h01 = grid.at(x0, y1);
    const float h11 = grid.at(x1, y1);
    const float b = h00 + (h10 - h00) * tx;
    const float a = h01 + (h11 - h01) * tx;
    const float cellsZ = float(t.cellsZ);
    normal = unitNormal((h00 - h10) * cellsZ, (h00 - h01) * cellsZ);
    return (b + (a - b) * ty) * t.worldSize.z;
}

float Terrain::getCellHeight(int32_t x, int32_t y, EdgeMode mode) const
{
    const FloatGrid& grid = *m_impl->heights;
    switch (mode) {
    case Border:
        if (uint32_t(x) >= uint32_t(grid.width()) || uint32_t(y) >= uint32_t(grid.height()))
            return -1.0f;
        return grid.at(x, y);
    case Clamp:
        return grid.at(std::clamp(x, 0, grid.width() - 1), std::clamp(y, 0, grid.height() - 1));
    }
    print_message("Not implemented!\n");
    return -1.0f;
}

kj::Vector3<float> Terrain::getCellNormal(int32_t x, int32_t y) const
{
    const float cellsZ = float(m_impl->cellsZ);
    const float h = getCellHeight(x, y, Border) * cellsZ;
    const float hl = getCellHeight(x - 1, y, Border) * cellsZ;
    const float hd = getCellHeight(x, y - 1, Border) * cellsZ;
    return unitNormal(hl - h, hd - h);
}

int32_t Terrain::getBiomeId(float x, float y) const
{
    const Impl& t = *m_impl;
    const Grid16& grid = *t.biomeIds;
    const float fx = x * t.invTileScale;
    const float fy = y * t.invTileScale;
    // Checked before the conversion, which is undefined outside the int32 range.
    if (!(fx > -1.0f && fy > -1.0f && fx < float(grid.width()) && fy < float(grid.height())))
        return -1;
    const int32_t cx = int32_t(fx);
    const int32_t cy = int32_t(fy);
    if (uint32_t(cx) >= uint32_t(grid.width()) || uint32_t(cy) >= uint32_t(grid.height()))
        return -1;
    return grid.cells()[int64_t(cy) * grid.width() + cx];
}

const GenBiome* Terrain::findBiome(int16_t id) const
{
    const BiomeTable* table = m_impl->biomeTable.get();
    if (!table)
        return nullptr;
    const int32_t index = table->ids.indexOf(uint16_t(id));
    return index >= 0 ? &table->biomes[index] : nullptr;
}

void Terrain::cullRegions(const kj::Vector4<float> (&planes)[6], float minimumHeight)
{
    Impl& t = *m_impl;
    t.visibleRegions.removeAll();
    const int32_t regionCount = t.regionHeightRanges.count();
    for (int32_t i = 0; i < regionCount; ++i) {
        const kj::Vector2<float> range = t.worldHeightRange(i);
        if (minimumHeight > range.y)
            continue;
        const float lo = std::max(range.x, minimumHeight);
        const int32_t x = i % t.regionsX;
        const int32_t y = i / t.regionsX;
        const RegionRenderData* record = t.findRecord(x, y);
        if (!record || (!record->terrain && !record->foliage))
            continue;
        const RegionBox box = t.regionBox(x, y, lo, range.y);
        bool inside = true;
        for (const kj::Vector4<float>& plane : planes)
            if (isBoxOutside(plane, box)) {
                inside = false;
                break;
            }
        if (inside)
            t.visibleRegions.append(RegionId{x, y});
    }
}

float Terrain::getMinHeightInFrustum(const Camera& camera) const
{
    const Impl& t = *m_impl;
    kj::Vector3<float> low = camera.frustumCorners.corners[0];
    kj::Vector3<float> high = low;
    for (const kj::Vector3<float>& corner : camera.frustumCorners.corners) {
        low = {std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z)};
        high = {std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z)};
    }
    if (t.regionsX <= 0 || t.regionsY <= 0)
        return low.z;
    // Clamped before the conversion, so corners far outside the world stay defined.
    auto regionIndex = [](float value, float extent, int32_t count) {
        const float index = std::clamp(value / extent, 0.0f, float(count - 1));
        return std::clamp(int32_t(index), 0, count - 1);
    };
    const int32_t x0 = regionIndex(low.x, t.regionExtent.x, t.regionsX);
    const int32_t x1 = regionIndex(high.x, t.regionExtent.x, t.regionsX);
    const int32_t y0 = regionIndex(low.y, t.regionExtent.y, t.regionsY);
    const int32_t y1 = regionIndex(high.y, t.regionExtent.y, t.regionsY);
    const int tested[5] = {0, 1, 2, 3, 5}; // left, right, bottom, top, far
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            const kj::Vector2<float> range = t.worldHeightRange(x + y * t.regionsX);
            if (range.x >= best)
                continue;
            const RegionBox box = t.regionBox(x, y, range.x, range.y);
            bool inside = true;
            for (int plane : tested)
                if (isBoxOutside(planeVector(camera.frustumPlanes[plane]), box)) {
                    inside = false;
                    break;
                }
            if (inside) {
                best = range.x;
                found = true;
            }
        }
    return found ? best : low.z;
}

bool Terrain::takesFineCullingInTurns()
{
    return std::strcmp(fineCullingSwitch(), "alternate") == 0;
}

bool Terrain::wasLastViewFinelyCulled()
{
    return g_lastViewFinelyCulled.load(std::memory_order_relaxed);
}

void Terrain::collectRenderLists(const Camera& camera, TerrainRenderLists& lists, bool sortFrontToBack,
                                 const kj::SubTexture2D& waterTexture,
                                 const kj::Vector3<float>* wind)
{
    Impl& t = *m_impl;
    lists.invTileScale = t.invTileScale;
    lists.ground = this;
    t.regionBoxes.removeAll();
    for (const RegionId& region : t.visibleRegions) {
        const kj::Vector2<float> range = t.worldHeightRange(region.x + region.y * t.regionsX);
        t.regionBoxes.append(t.regionBox(region.x, region.y, range.x, range.y));
    }
    if (sortFrontToBack)
        sortRegionBoxes(t.regionBoxes.data(), t.regionBoxes.count(), camera.getPosition());
    t.tilesInView.removeAll();
    t.tilesMissed.removeAll();
    t.foliageInView.removeAll();
    t.snapshotCount = 0;
    const kj::Vector3<float> eye = camera.getPosition();

    kj::Matrix44 m;
    camera.getBiasedViewProjection(m);
    auto column = [&](int k) { return kj::Vector4<float>{m(0, k), m(1, k), m(2, k), m(3, k)}; };
    const kj::Vector4<float> c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    const kj::Vector4<float> planes[5] = {c3 + c0, c3 - c0, c3 + c1, c3 - c1, c3 - c2};
    // The foliage squares' sides are widened a little: the temporal jitter moves the picture by
    // less than a pixel.
    const kj::Vector4<float> w = c3 * 1.01f;
    const kj::Vector4<float> widened[5] = {w + c0, w - c0, w + c1, w - c1, c3 - c2};

    bool fineCulling = t.fineCulling;
    if (sortFrontToBack && t.alternatesFineCulling) {
        fineCulling = t.nextViewFinelyCulled;
        t.nextViewFinelyCulled = !fineCulling;
        g_lastViewFinelyCulled.store(fineCulling, std::memory_order_relaxed);
    }
    const bool drawsGround = std::strstr(waterTexture.name.cStr(), "Water-Interior-01") == nullptr;
    for (const RegionBox& box : t.regionBoxes) {
        if (!isBoxInView(planes, box))
            continue;
        const RegionRenderData* record = t.findRecord(box.region.x, box.region.y);
        if (!record)
            continue;
        if (drawsGround && record->terrain) {
            if (sortFrontToBack && fineCulling && t.missesAllSquares(*record, widened))
                t.tilesMissed.append(record->region);
            else
                t.tilesInView.append(record);
        }
        if (record->foliage && isFoliageInReach(box, eye, t.foliageRenderDistance))
            t.foliageInView.append(record);
    }
    t.horizonReady = false;
    if (sortFrontToBack && fineCulling)
        t.dropHiddenTiles(camera, planes);
    RegionId depthPass[kDepthPassTiles];
    int32_t depthPassCount = 0;
    for (const RegionRenderData* record : t.tilesInView)
        if (record) {
            if (depthPassCount < kDepthPassTiles)
                depthPass[depthPassCount++] = record->region;
            lists.terrain.append(record->terrain.get());
        }
    // What is drawn before the ground's own pass, behind its depth pass alone, leaves no sample.
    t.snapshotDepthPassHorizon(planes, depthPass, depthPassCount);
    const kj::Vector2<float> sway = swayMargin(wind);
    for (const RegionRenderData* record : t.foliageInView) {
        kj::Vector2<int32_t> range{-1, -1};
        if (!record->foliageChunks.isEmpty()) {
            int32_t first = -1, end = -1;
            for (const FoliageChunk& chunk : record->foliageChunks) {
                const RegionBox swayed = swayBox(chunk, sway);
                const bool inReach = isBoxInReach(swayed, eye, t.foliageRenderDistance);
                if (!inReach || !isBoxInView(widened, swayed) ||
                    t.isBoxHidden(eye, swayed.centre - swayed.halfExtent,
                                  swayed.centre + swayed.halfExtent))
                    continue;
                if (first < 0)
                    first = chunk.firstIndex;
                end = chunk.firstIndex + chunk.indexCount;
            }
            if (first < 0)
                continue;
            range = {first, end - first};
        }
        lists.foliage.append(record->foliage.get());
        lists.foliageRanges.append(range);
    }
}

bool Terrain::Impl::isBoxHidden(const kj::Vector3<float>& eye, const kj::Vector3<float>& lo,
                                const kj::Vector3<float>& hi) const noexcept
{
    if (snapshotCount == 0 || !(eye == horizonEye) ||
        !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
        return false;
    const kj::Vector2<float> footLo{lo.x, lo.y}, footHi{hi.x, hi.y};
    const kj::Vector2<float> d = distanceRange({eye.x, eye.y}, footLo, footHi);
    int32_t snapshot = -1;
    while (snapshot + 1 < snapshotCount && kHorizonSnapshotDistances[snapshot + 1] <= d.x)
        ++snapshot;
    if (snapshot < 0)
        return false;
    const float* rows = horizonSnapshots.data() + snapshot * 3 * kHorizonBins;
    return isHiddenBehind(rows, eye, footLo, footHi, d, lo.z, hi.z, horizonView);
}

void Terrain::Impl::dropHiddenTiles(const Camera& camera, const kj::Vector4<float> (&planes)[5])
{
    // The reasoning: a ray from the eye that passes below the ground's lowest height somewhere
    // near the eye, while the ground there is one unbroken surface of drawn tiles without holes,
    // meets that surface's upper side first, beyond the near plane, and what lies farther along
    // it is hidden. Where tiles of two levels meet, their edges part between the shared corners:
    // a ray crossing such a seam within its heights may slip through, and proves nothing after.
    // Rays leave the eye only under a perspective projection.
    const bool reusable = horizonKept;
    horizonKept = false;
    horizonReused = false;
    if (camera.projection(3, 3) != 0.0f || cellsX <= 0 || cellsY <= 0 || regionsX <= 0 ||
        regionsY <= 0)
        return;
    // Tiles of one level meet exactly when their corners are exact sums of a power of two.
    const float cellX = worldSize.x / float(cellsX), cellY = worldSize.y / float(cellsY);
    if (!isPowerOfTwo(cellX) || !isPowerOfTwo(cellY) || regionCells.x != regionCells.y ||
        regionCells.x % kHorizonBlock != 0 || regionExtent.x != float(regionCells.x) * cellX ||
        regionExtent.y != float(regionCells.y) * cellY)
        return;
    const FloatGrid& grid = *heights;
    const kj::Vector3<float> eye = camera.getPosition();
    const kj::Vector2<float> e{eye.x, eye.y};
    if (!(eye.x >= 0.0f && eye.y >= 0.0f && eye.x < worldSize.x && eye.y < worldSize.y))
        return;
    const int32_t ex = std::min(int32_t(eye.x / regionExtent.x), regionsX - 1);
    const int32_t ey = std::min(int32_t(eye.y / regionExtent.y), regionsY - 1);

    // Every ray of a sample starts on the near plane's rectangle: where that lies above the ground
    // beneath it, a ray that later passes below the ground crossed its upper side first. The
    // rectangle's footprint (widened for the jitter) lies within nearRadius of the eye, inside the
    // surface (checked with its radius below), whose triangles each lie inside one block: the
    // blocks under the footprint bound the ground's height there.
    float nearRadius = 0.0f;
    kj::Vector2<float> nearLo{eye.x, eye.y}, nearHi = nearLo;
    float nearBottom = eye.z;
    for (int32_t c = 0; c < 4; ++c) {
        const kj::Vector3<float>& corner = camera.frustumCorners.nearCorner(c);
        nearRadius = std::max(nearRadius, (corner - eye).length());
        nearLo = {std::min(nearLo.x, corner.x), std::min(nearLo.y, corner.y)};
        nearHi = {std::max(nearHi.x, corner.x), std::max(nearHi.y, corner.y)};
        nearBottom = std::min(nearBottom, corner.z);
    }
    const float nearMargin = nearRadius * 0.01f + 0.01f;
    nearRadius += nearMargin;
    nearLo = nearLo - kj::Vector2<float>{nearMargin, nearMargin};
    nearHi = nearHi + kj::Vector2<float>{nearMargin, nearMargin};
    // The surface must hold the footprint's every point.
    const float footprintReach = distanceRange(e, nearLo, nearHi).y;
    {
        const float blockX = float(kHorizonBlock) * cellX, blockY = float(kHorizonBlock) * cellY;
        const int32_t bx0 = int32_t(std::floor(nearLo.x / blockX));
        const int32_t by0 = int32_t(std::floor(nearLo.y / blockY));
        const int32_t bx1 = int32_t(std::floor(nearHi.x / blockX));
        const int32_t by1 = int32_t(std::floor(nearHi.y / blockY));
        if (bx0 < 0 || by0 < 0 || (bx1 + 1) * kHorizonBlock >= grid.width() ||
            (by1 + 1) * kHorizonBlock >= grid.height())
            return;
        float highest = 0.0f;
        for (int32_t by = by0; by <= by1; ++by)
            for (int32_t bx = bx0; bx <= bx1; ++bx)
                highest = std::max(highest, rangeOfBlock(bx, by).y);
        if (!(nearBottom - nearMargin > highest * worldSize.z))
            return;
    }

    // The radius around the eye within which every region belongs to the surface, and which of
    // its regions' tiles are drawn.
    constexpr int32_t kWindowSide = 2 * kHorizonWindow + 1;
    bool drawnInWindow[kWindowSide * kWindowSide] = {};
    for (const RegionRenderData* drawn : tilesInView) {
        const int32_t wx = drawn->region.x - ex + kHorizonWindow;
        const int32_t wy = drawn->region.y - ey + kHorizonWindow;
        if (wx >= 0 && wy >= 0 && wx < kWindowSide && wy < kWindowSide)
            drawnInWindow[wx + wy * kWindowSide] = true;
    }
    // A ray of the view meets no ground of a tile the view misses: the surface goes without it.
    for (const RegionId& missed : tilesMissed) {
        const int32_t wx = missed.x - ex + kHorizonWindow;
        const int32_t wy = missed.y - ey + kHorizonWindow;
        if (wx >= 0 && wy >= 0 && wx < kWindowSide && wy < kWindowSide)
            drawnInWindow[wx + wy * kWindowSide] = true;
    }

    // The surface: regions baked at a level whose every triangle lies inside one block, their
    // tiles wholly on the heightfield and wholly above their level's clip height (no triangle
    // dropped), drawn unless the view misses them. A sample's ray stays inside these planes: the
    // temporal jitter moves it by under half a pixel. The region's level, or -1 off the surface.
    auto levelOf = [&](int32_t x, int32_t y) -> int32_t {
        if (x < 0 || y < 0 || x >= regionsX || y >= regionsY ||
            (x + 1) * regionCells.x >= grid.width() || (y + 1) * regionCells.y >= grid.height())
            return -1;
        const RegionRenderData* record = renderDataCache->find(RegionId{x, y});
        if (!record || !record->terrain || !record->currentBaker)
            return -1;
        const TerrainBakeParams& params = record->currentBaker->getParams();
        const kj::Vector2<float> range = worldHeightRange(x + y * regionsX);
        if (params.lodLevel < 0 || (1 << std::min(params.lodLevel, 30)) > kHorizonBlock ||
            !(range.x > params.clipThreshold))
            return -1;
        const RegionBox box = regionBox(x, y, range.x, range.y);
        for (const kj::Vector4<float>& plane : planes)
            if (isBoxOutside(plane, box))
                return params.lodLevel;
        for (const kj::Plane& plane : camera.frustumPlanes)
            if (isBoxOutside(planeVector(plane), box))
                return params.lodLevel;
        const int32_t w = (x - ex + kHorizonWindow) + (y - ey + kHorizonWindow) * kWindowSide;
        return drawnInWindow[w] ? params.lodLevel : -1;
    };
    int32_t levels[kWindowSide * kWindowSide];
    float radius = std::min({eye.x - float(ex - kHorizonWindow) * regionExtent.x,
                             float(ex + kHorizonWindow + 1) * regionExtent.x - eye.x,
                             eye.y - float(ey - kHorizonWindow) * regionExtent.y,
                             float(ey + kHorizonWindow + 1) * regionExtent.y - eye.y});
    for (int32_t y = ey - kHorizonWindow; y <= ey + kHorizonWindow; ++y)
        for (int32_t x = ex - kHorizonWindow; x <= ex + kHorizonWindow; ++x) {
            const int32_t level = levelOf(x, y);
            levels[(x - ex + kHorizonWindow) + (y - ey + kHorizonWindow) * kWindowSide] = level;
            const kj::Vector2<float> lo{float(x) * regionExtent.x, float(y) * regionExtent.y};
            const kj::Vector2<float> hi = lo + kj::Vector2<float>{regionExtent.x, regionExtent.y};
            const float nearest = distanceRange(e, lo, hi).x;
            if (nearest < radius && level < 0)
                radius = nearest;
        }
    if (radius <= std::max(nearRadius, footprintReach))
        return;

    // Only the view's directions are tested, so blocks wholly outside them are left out.
    const ViewBins view = findViewBins(camera);

    // A still view finds what the last frame found.
    HorizonInputs inputs;
    inputs.eye = eye;
    inputs.nearRadius = nearRadius;
    inputs.radius = radius;
    inputs.view = view;
    std::copy(std::begin(levels), std::end(levels), inputs.levels);
    listTiles(tilesScratch);
    horizonEye = eye;
    horizonView = view;
    horizonRegionX = ex;
    horizonRegionY = ey;
    horizonRadius = radius;
    if (reusable && inputs == keptInputs && tilesScratch.count() == keptTiles.count() &&
        std::equal(tilesScratch.begin(), tilesScratch.end(), keptTiles.begin())) {
        for (const int32_t i : keptDropped)
            tilesInView[i] = nullptr;
        horizonReady = true;
        horizonKept = true;
        horizonReused = true;
        return;
    }
    keptSnapshots = false;
    keptInputs = inputs;
    std::swap(keptTiles, tilesScratch);

    // The blocks wholly inside the radius: for the directions wholly through one, a slope below
    // which every ray passes under its lowest height (where that is below the eye at the block's
    // nearest distance, else at its farthest).
    horizonBlocks.removeAll();
    const float binWidth = 2.0f * kPi / float(kHorizonBins);
    const float blockX = float(kHorizonBlock) * cellX, blockY = float(kHorizonBlock) * cellY;
    const int32_t bx0 = std::max(int32_t((eye.x - radius) / blockX), 0);
    const int32_t by0 = std::max(int32_t((eye.y - radius) / blockY), 0);
    const int32_t bx1 = int32_t((eye.x + radius) / blockX);
    const int32_t by1 = int32_t((eye.y + radius) / blockY);
    auto addBlock = [&](const kj::Vector2<float>& lo, const kj::Vector2<float>& hi, const kj::Vector2<float>& d,
                        float lowest) {
        if (d.y > radius || d.x <= nearRadius)
            return;
        const float floor = lowest * worldSize.z;
        const float slope = (floor - eye.z) / (floor < eye.z ? d.x : d.y);
        const kj::Vector2<float> span = angularSpan(e, lo, hi);
        const int32_t first = int32_t(std::ceil((span.x + kAngleMargin + kPi) / binWidth));
        const int32_t last = int32_t(std::floor((span.y - kAngleMargin + kPi) / binWidth)) - 1;
        if (first <= last)
            horizonBlocks.append(HorizonBlock{d.y, slope, first, last});
    };
    // Regions of a level of at most 2 cells a step are also taken in blocks of 2 x 2 cells: their
    // triangles lie inside those too. The whole block still covers the directions that run
    // through two of them.
    for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            const kj::Vector2<float> lo{float(bx) * blockX, float(by) * blockY};
            const kj::Vector2<float> hi = lo + kj::Vector2<float>{blockX, blockY};
            const kj::Vector2<float> d = distanceRange(e, lo, hi);
            if (d.y > radius || d.x <= nearRadius || view.misses(e, lo, hi))
                continue;
            const int32_t wx = bx * kHorizonBlock / regionCells.x - ex + kHorizonWindow;
            const int32_t wy = by * kHorizonBlock / regionCells.y - ey + kHorizonWindow;
            const bool inWindow = wx >= 0 && wy >= 0 && wx < kWindowSide && wy < kWindowSide;
            const int32_t level = inWindow ? levels[wx + wy * kWindowSide] : -1;
            const BlockHeights block = heightsOfBlock(bx, by);
            addBlock(lo, hi, d, block.range.x);
            if (level < 0 || level > 1)
                continue;
            const kj::Vector2<float> fine{blockX / 2.0f, blockY / 2.0f};
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t i = 0; i < 2; ++i) {
                    const kj::Vector2<float> at{lo.x + float(i) * fine.x, lo.y + float(j) * fine.y};
                    addBlock(at, at + fine, distanceRange(e, at, at + fine), block.quarterLowest[i + 2 * j]);
                }
        }
    sortByDistance(horizonBlocks.data(), horizonBlocks.count(), sortScratchBlocks,
                   [](const HorizonBlock& b) { return b.farthest; });

    // The seams inside the radius, a block's edge at a time: a ray may pass the seam anywhere
    // between the lowest and the highest height sample along it (both edges run through them).
    horizonSeams.removeAll();
    auto addSeam = [&](const kj::Vector2<float>& lo, const kj::Vector2<float>& hi, float low,
                       float high) {
        const kj::Vector2<float> d = distanceRange(e, lo, hi);
        if (d.x >= radius)
            return;
        low *= worldSize.z;
        high *= worldSize.z;
        const float infinity = std::numeric_limits<float>::infinity();
        const float lowSlope = d.x > 0.0f || low >= eye.z
                                   ? (low - eye.z) / (low < eye.z ? d.x : d.y) - kSlopeMargin
                                   : -infinity;
        const float highSlope = d.x > 0.0f || high <= eye.z
                                    ? (high - eye.z) / (high > eye.z ? d.x : d.y) + kSlopeMargin
                                    : infinity;
        const kj::Vector2<int32_t> bins = widenedBins(angularSpan(e, lo, hi));
        horizonSeams.append(HorizonSeam{d.x, lowSlope, highSlope, bins.x, bins.y});
    };
    const int32_t segments = regionCells.x / kHorizonBlock;
    for (int32_t y = ey - kHorizonWindow; y <= ey + kHorizonWindow; ++y)
        for (int32_t x = ex - kHorizonWindow; x <= ex + kHorizonWindow; ++x) {
            const int32_t wx = x - ex + kHorizonWindow, wy = y - ey + kHorizonWindow;
            const int32_t level = levels[wx + wy * kWindowSide];
            if (level < 0)
                continue;
            // The seam on the region's upper x side, then on its upper y side.
            for (int32_t side = 0; side < 2; ++side) {
                const int32_t nx = wx + (side == 0), ny = wy + (side == 1);
                if (nx >= kWindowSide || ny >= kWindowSide)
                    continue;
                const int32_t other = levels[nx + ny * kWindowSide];
                if (other < 0 || other == level)
                    continue;
                // The seam's first sample, the step along it, and the world's.
                const int32_t cx = (x + (side == 0)) * regionCells.x;
                const int32_t cy = (y + (side == 1)) * regionCells.y;
                const int32_t sx = side == 1, sy = side == 0;
                const kj::Vector2<float> step{float(sx) * cellX, float(sy) * cellY};
                for (int32_t k = 0; k < segments; ++k) {
                    float low = std::numeric_limits<float>::infinity(), high = -low;
                    for (int32_t i = k * kHorizonBlock; i <= (k + 1) * kHorizonBlock; ++i) {
                        const float h = grid.at(cx + i * sx, cy + i * sy);
                        low = std::min(low, h);
                        high = std::max(high, h);
                    }
                    const kj::Vector2<float> start{float(cx) * cellX, float(cy) * cellY};
                    addSeam(start + step * float(k * kHorizonBlock),
                            start + step * float((k + 1) * kHorizonBlock), low, high);
                }
            }
        }
    kj::sort(horizonSeams.data(), horizonSeams.count(),
             [](const HorizonSeam& a, const HorizonSeam& b) { return a.nearest < b.nearest; });

    // Nearest first, a tile is hidden when every ray to its box lies below the horizon of the
    // blocks nearer than it (by a margin) in every direction it spans, or, where every triangle of
    // the tile lies inside one square of 2 x 2 blocks, when each square is hidden so by its own
    // heights behind the blocks nearer than the square. What hides a box is then nearer than
    // it: a ray to it crossed the ground nearer still, on a square not proved hidden (else the ray
    // passed below the ground before it), so the surface a ray meets first is never left out.
    // By direction the horizon keeps the slopes below which every ray is hidden (clean), the
    // highest slope a ray may have slipped through a seam with (slipped, none: -infinity), and
    // the blocks' highest slope (high): the rays hidden are those below clean and those between
    // slipped and high. Seams are taken before the blocks they may lie in front of.
    horizonTiles.removeAll();
    squareBoxes.removeAll();
    tileSquaresLeft.resize(tilesInView.count());
    for (int32_t i = 0; i < tilesInView.count(); ++i) {
        const RegionRenderData& record = *tilesInView[i];
        const kj::Vector2<float> lo = regionCorner(record.region);
        const kj::Vector2<float> hi = lo + kj::Vector2<float>{regionExtent.x, regionExtent.y};
        horizonTiles.append(HorizonTile{distanceRange(e, lo, hi).x, i, -1, -1});
        const int32_t squares = squaresOf(record);
        tileSquaresLeft[i] = squares > 0 ? squares * squares : -1;
        for (int32_t k = 0; k < squares * squares; ++k) {
            const RegionBox box = squareBox(record.region, k, squares);
            const kj::Vector2<float> at{box.centre.x - box.halfExtent.x, box.centre.y - box.halfExtent.y};
            const kj::Vector2<float> to{box.centre.x + box.halfExtent.x, box.centre.y + box.halfExtent.y};
            horizonTiles.append(HorizonTile{distanceRange(e, at, to).x, i, k, int32_t(squareBoxes.count())});
            squareBoxes.append(box);
        }
    }
    sortByDistance(horizonTiles.data(), horizonTiles.count(), sortScratchTiles,
                   [](const HorizonTile& t) { return t.nearest; });
    const float infinity = std::numeric_limits<float>::infinity();
    horizon.resize(3 * kHorizonBins);
    std::fill(horizon.begin(), horizon.end(), -infinity);
    float* const clean = horizon.data();
    int32_t added = 0, seamsAdded = 0;
    for (const HorizonTile& tile : horizonTiles) {
        int32_t& left = tileSquaresLeft[tile.index];
        const RegionRenderData*& record = tilesInView[tile.index];
        if (!record || (tile.square >= 0 && left <= 0))
            continue; // dropped already, or a square of it seen
        advanceHorizon(clean, tile.nearest, added, seamsAdded, nullptr);
        const RegionId region = record->region;
        const kj::Vector2<float> corner = regionCorner(region);
        bool hidden = false;
        if (tile.square < 0) {
            const kj::Vector2<float> hi = corner + kj::Vector2<float>{regionExtent.x, regionExtent.y};
            const kj::Vector2<float> range = worldHeightRange(region.x + region.y * regionsX);
            hidden = added > 0 &&
                     isHiddenBehind(clean, eye, corner, hi, distanceRange(e, corner, hi), range.x, range.y, view);
        } else {
            const RegionBox& box = squareBoxes[tile.box];
            const kj::Vector2<float> lo{box.centre.x - box.halfExtent.x, box.centre.y - box.halfExtent.y};
            const kj::Vector2<float> hi{box.centre.x + box.halfExtent.x, box.centre.y + box.halfExtent.y};
            hidden = isClippedAway(box, record->currentBaker->getParams().clipThreshold) ||
                     (added > 0 && isHiddenBehind(clean, eye, lo, hi, distanceRange(e, lo, hi),
                                                  box.centre.z - box.halfExtent.z, box.centre.z + box.halfExtent.z,
                                                  view));
        }
        if (tile.square < 0) {
            if (hidden)
                record = nullptr;
        } else if (!hidden) {
            left = 0;
        } else if (--left == 0) {
            record = nullptr;
        }
    }
    keptDropped.removeAll();
    for (int32_t i = 0; i < tilesInView.count(); ++i)
        if (!tilesInView[i])
            keptDropped.append(i);
    horizonReady = true;
    horizonKept = true;
}

void Terrain::Impl::listTiles(kj::Array<KeptTile>& out) const
{
    out.removeAll();
    for (const RegionRenderData* record : tilesInView) {
        const TileBaker* baker = record->currentBaker;
        out.append(KeptTile{record, record->region, baker, baker ? baker->getParams().lodLevel : -1,
                            baker ? baker->getParams().clipThreshold : 0.0f});
    }
}

void Terrain::Impl::advanceHorizon(float* rows, float limit, int32_t& added, int32_t& seamsAdded,
                                   const float* reach) const noexcept
{
    float* const clean = rows;
    float* const slipped = clean + kHorizonBins;
    float* const high = slipped + kHorizonBins;
    const float infinity = std::numeric_limits<float>::infinity();
    for (;;) {
        const bool seamNext =
            seamsAdded < horizonSeams.count() &&
            (added == horizonBlocks.count() ||
             horizonSeams[seamsAdded].nearest <= horizonBlocks[added].farthest);
        if (seamNext) {
            const HorizonSeam& seam = horizonSeams[seamsAdded];
            if (seam.nearest + kHorizonDistanceMargin > limit)
                return;
            ++seamsAdded;
            // In every direction: a seam only takes proof away.
            for (int32_t i = seam.first; i <= seam.last; ++i) {
                const int32_t b = horizonBin(i);
                if (seam.highSlope <= clean[b] ||
                    (seam.lowSlope >= slipped[b] && seam.highSlope <= high[b]))
                    continue;
                slipped[b] = std::max(slipped[b], seam.highSlope);
            }
            continue;
        }
        if (added == horizonBlocks.count())
            return;
        const HorizonBlock& block = horizonBlocks[added];
        if (block.farthest + kHorizonDistanceMargin > limit)
            return;
        ++added;
        for (int32_t i = block.first; i <= block.last; ++i) {
            const int32_t b = i % kHorizonBins;
            if (reach && block.farthest + kHorizonDistanceMargin > reach[b])
                continue;
            high[b] = std::max(high[b], block.slope);
            if (slipped[b] == -infinity)
                clean[b] = high[b];
        }
    }
}

void Terrain::Impl::snapshotDepthPassHorizon(const kj::Vector4<float> (&planes)[5],
                                             const RegionId* depthPass, int32_t count)
{
    // A ray that passes under a block's lowest height met the ground first nearer than the
    // block; where every region that near in its direction is a tile of the depth pass or out
    // of view, it met that pass's depth. By direction, the reach is the nearest distance of a
    // region in view (within the surface's radius) whose tile is not in that pass.
    snapshotCount = 0;
    if (!horizonReady)
        return;
    if (horizonReused && keptSnapshots && std::equal(std::begin(planes), std::end(planes), keptPlanes) &&
        std::equal(depthPass, depthPass + count, keptDepthPass.begin(), keptDepthPass.end()) &&
        std::equal(tilesMissed.begin(), tilesMissed.end(), keptMissed.begin(), keptMissed.end())) {
        snapshotCount = keptSnapshotCount;
        return;
    }
    keptSnapshots = false;
    const float infinity = std::numeric_limits<float>::infinity();
    const kj::Vector2<float> e{horizonEye.x, horizonEye.y};
    depthPassReach.resize(kHorizonBins);
    std::fill(depthPassReach.begin(), depthPassReach.end(), infinity);
    float farthestReach = 0.0f;
    for (int32_t y = horizonRegionY - kHorizonWindow; y <= horizonRegionY + kHorizonWindow; ++y)
        for (int32_t x = horizonRegionX - kHorizonWindow; x <= horizonRegionX + kHorizonWindow;
             ++x) {
            if (x < 0 || y < 0 || x >= regionsX || y >= regionsY)
                continue;
            const kj::Vector2<float> lo = regionCorner(RegionId{x, y});
            const kj::Vector2<float> hi = lo + kj::Vector2<float>{regionExtent.x, regionExtent.y};
            const float nearest = distanceRange(e, lo, hi).x;
            if (nearest >= horizonRadius)
                continue;
            bool inDepthPass = false;
            for (int32_t i = 0; i < count; ++i)
                inDepthPass = inDepthPass || depthPass[i] == RegionId{x, y};
            for (const RegionId& missed : tilesMissed)
                inDepthPass = inDepthPass || missed == RegionId{x, y};
            if (inDepthPass)
                continue; // drawn by the depth pass, or no ray of the view meets its ground
            const kj::Vector2<float> range = worldHeightRange(x + y * regionsX);
            const RegionBox box = regionBox(x, y, range.x, range.y);
            if (!isBoxInView(planes, box))
                continue;
            if (!(nearest > 0.0f))
                return; // the eye's own region
            const kj::Vector2<int32_t> bins = widenedBins(angularSpan(e, lo, hi));
            for (int32_t i = bins.x; i <= bins.y; ++i) {
                float& reach = depthPassReach[horizonBin(i)];
                reach = std::min(reach, nearest);
            }
        }
    for (const float reach : depthPassReach)
        farthestReach = std::max(farthestReach, reach);

    // The horizon as it stands at each snapshot distance, no farther than the radius; past the
    // farthest reach it stays as it is.
    horizon.resize(3 * kHorizonBins);
    std::fill(horizon.begin(), horizon.end(), -infinity);
    horizonSnapshots.resize(kHorizonSnapshots * 3 * kHorizonBins);
    int32_t added = 0, seamsAdded = 0;
    while (snapshotCount < kHorizonSnapshots &&
           kHorizonSnapshotDistances[snapshotCount] <= horizonRadius + kHorizonDistanceMargin &&
           (snapshotCount == 0 ||
            kHorizonSnapshotDistances[snapshotCount - 1] < farthestReach)) {
        advanceHorizon(horizon.data(), kHorizonSnapshotDistances[snapshotCount], added,
                       seamsAdded, depthPassReach.data());
        std::copy(horizon.begin(), horizon.end(),
                  horizonSnapshots.begin() + snapshotCount * 3 * kHorizonBins);
        ++snapshotCount;
    }
    keptSnapshots = true;
    keptSnapshotCount = snapshotCount;
    std::copy(std::begin(planes), std::end(planes), keptPlanes);
    keptDepthPass.removeAll();
    for (int32_t i = 0; i < count; ++i)
        keptDepthPass.append(depthPass[i]);
    keptMissed = tilesMissed;
}

namespace {

// A grid of (2 columns + 1) x (2 rows + 1) vertices half a unit apart, its quads' diagonals
// alternating in a checkerboard.
void buildMinimapGrid(Mesh& mesh, int32_t columns, int32_t rows)
{
    mesh.reset();
    const int32_t width = 2 * columns + 1;
    for (int32_t i = 0; i <= 2 * rows; ++i)
        for (int32_t j = 0; j <= 2 * columns; ++j)
            mesh.positions.append({float(j) * 0.5f, float(i) * 0.5f, 0.0f});
    auto v = [&](int32_t i, int32_t j) { return uint32_t(i * width + j); };
    for (int32_t i = 0; i < 2 * rows; ++i)
        for (int32_t j = 0; j < 2 * columns; ++j) {
            if ((i % 2) == (j % 2)) {
                for (uint32_t index : {v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i, j), v(i + 1, j + 1), v(i + 1, j)})
                    mesh.indices.append(index);
            } else {
                for (uint32_t index : {v(i, j), v(i, j + 1), v(i + 1, j), v(i, j + 1), v(i + 1, j + 1), v(i + 1, j)})
                    mesh.indices.append(index);
            }
        }
}

} // namespace

void Terrain::buildMinimapMesh(Mesh& mesh, const kj::Vector4<int32_t>& cellRect, const kj::Vector4<float>& texRect,
                               int32_t resolution)
{
    Impl& t = *m_impl;
    // A grid needs at least one quad per side.
    if (resolution < 1) {
        mesh.reset();
        return;
    }
    if (t.minimapGrid.positions.isEmpty())
        buildMinimapGrid(t.minimapGrid, resolution, resolution);
    mesh.positions = t.minimapGrid.positions;
    mesh.indices = t.minimapGrid.indices;
    const int32_t vertexCount = mesh.positions.count();
    mesh.texCoords.removeAll();
    mesh.texCoords.resize(vertexCount);
    mesh.colors.removeAll();
    mesh.colors.resize(vertexCount);

    const Grid16& biomes = *t.biomeIds;
    const BiomeTable* table = t.biomeTable.get();
    const float step = 1.0f / float(resolution);
    const float x = float(cellRect.x), y = float(cellRect.y), w = float(cellRect.z), h = float(cellRect.w);
    for (int32_t i = 0; i < vertexCount; ++i) {
        kj::Vector3<float>& position = mesh.positions[i];
        const float fx = position.x * step;
        const float fy = position.y * step;
        const float cellX = x + w * fx;
        const float cellY = y + h * fy;
        const int32_t cx = int32_t(cellX);
        const int32_t cy = int32_t(cellY);
        bool valid = uint32_t(cx) < uint32_t(biomes.width()) && uint32_t(cy) < uint32_t(biomes.height()) &&
                     x < cellX && cellX < x + w && y < cellY && cellY < y + h;
        uint16_t id = 0;
        if (valid) {
            id = biomes.cells()[int64_t(cy) * biomes.width() + cx];
            valid = id != 0 && id != 0xFFFF;
        }
        float g = 0.0f;
        if (valid) {
            g = getCellHeight(cx, cy, Border);
            mesh.texCoords[i] = {fx * texRect.z + texRect.x, fy * texRect.w + texRect.y};
            kj::RGBA colour(255, 0, 255, 255);
            if (table) {
                const int32_t index = table->ids.indexOf(id);
                if (index >= 0 && index < table->minimapColors.count())
                    colour = table->minimapColors[index];
            }
            const float k = (1.0f - g) * 0.9f + 0.1f;
            mesh.colors[i] = kj::Color(float(colour.r) / 255.0f * k, float(colour.g) / 255.0f * k,
                                       float(colour.b) / 255.0f * k, 1.0f);
        } else {
            mesh.texCoords[i] = {0.0f, 0.0f};
            mesh.colors[i] = kj::Color(0.0f, 0.0f, 0.0f, 0.0f);
        }
        position = {cellX, cellY, g * t.worldSize.z};
    }
}

bool Terrain::isBoxHidden(const kj::Vector3<float>& eye, const kj::Vector3<float>& lo,
                          const kj::Vector3<float>& hi) const noexcept
{
    return m_impl->isBoxHidden(eye, lo, hi);
}

const kj::Array<RegionId>& Terrain::getVisibleRegions() const noexcept { return m_impl->visibleRegions; }

const kj::Vector2<float>& Terrain::getRegionHeightRange(int32_t x, int32_t y) const noexcept
{
    return m_impl->regionHeightRanges[x + y * m_impl->regionsX];
}

int32_t Terrain::getRegionsX() const noexcept { return m_impl->regionsX; }
int32_t Terrain::getRegionsY() const noexcept { return m_impl->regionsY; }
const FloatGrid& Terrain::getHeights() const noexcept { return *m_impl->heights; }
int32_t Terrain::getCellsX() const noexcept { return m_impl->cellsX; }
int32_t Terrain::getCellsY() const noexcept { return m_impl->cellsY; }
const kj::Vector3<float>& Terrain::getWorldSize() const noexcept { return m_impl->worldSize; }
RegionRenderDataCache& Terrain::getRenderDataCache() noexcept { return *m_impl->renderDataCache; }
