/*
 * Finds routes for roads over the height grid, from a landmark to another landmark or to a socket
 * on a road already drawn. Each finder shrinks the occupation grid to a search grid, turns the
 * landmark's road position into a start point and direction, runs an A*-style search over eight
 * neighbours, and scales the path back to full-grid cells. Points hold x and y in cells and z as a
 * fraction of the world height, while stored roads and sockets are in world units and are divided
 * by tileScale on the way in. Slopes at the ends are checked before heights are lifted above the
 * water, and width, biome and type are filled in last.
 */
#include "worldgen/RoadGenerator.h"

#include "engine/io/Log.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadPassParams.h"
#include "worldgen/WorldGenContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kDegreesPerRadian = 57.295776f;
// Squared distance in search cells at which a target counts as reached. A diagonal neighbour is 1
// + 1 = 2 away, so all eight neighbours qualify.
constexpr float kGoalDistanceSquared = 2.0f;

int32_t clampCell(float v, int32_t size) noexcept
{
    // Truncation towards zero, then into [0, size - 1]; NaN lands on 0.
    if (!(v > 0.0f))
        return 0;
    // Compared as floats before the cast, because converting a float too large for int32_t is
    // undefined.
    if (v >= float(size))
        return size - 1;
    return std::min(int32_t(v), size - 1);
}

} // namespace

// Each destination cell takes the largest source value under it, so an occupied cell survives
// however strong the reduction. Returns false and leaves the destination untouched when either
// grid is empty or the destination is larger than the source on either axis.
bool Grid16::downsampleMax(Grid16& destination) const
{
    const int32_t dw = destination.width(), dh = destination.height();
    if (dw <= 0 || dh <= 0 || isEmpty() || destination.isEmpty())
        return false;
    const float sx = float(m_width) / float(dw);
    const float sy = float(m_height) / float(dh);
    if (sx < 1.0f || sy < 1.0f)
        return false;
    const int32_t sw = m_width, sh = m_height;
    const uint16_t* source = m_cells;
    uint16_t* out = destination.cells();
#pragma omp parallel for schedule(static) if (cellCount() >= kParallelModerateCells)
    for (int32_t i = 0; i < dh; ++i) {
        // Floor and ceil widen a block to every source row it touches, so neighbouring blocks may
        // share one. From 10 rows to 4, sy is 2.5: output row 0 reads source rows 0 to 2 and
        // output row 1 reads rows 2 to 4. Each iteration writes only its own output row, which is
        // what lets the loop run in parallel.
        const int32_t y0 = std::max(int32_t(std::floor(float(i) * sy)), 0);
        const int32_t y1 = std::min(int32_t(std::ceil(float(i) * sy + sy)), sh);
        for (int32_t j = 0; j < dw; ++j) {
            const int32_t x0 = std::max(int32_t(std::floor(float(j) * sx)), 0);
            const int32_t x1 = std::min(int32_t(std::ceil(float(j) * sx + sx)), sw);
            // Cells are read as signed, so values above 32767 turn negative and lose to this 0.
            // The search reads cells the same way.
            int32_t best = 0;
            for (int32_t y = y0; y < y1; ++y) {
                const uint16_t* row = source + int64_t(y) * sw;
                for (int32_t x = x0; x < x1; ++x)
                    best = std::max(best, int32_t(int16_t(row[x])));
            }
            out[int64_t(i) * dw + j] = uint16_t(best);
        }
    }
    return true;
}

// Either borrows the source or builds a size by size reduction. A borrowed source must outlive
// out. In the reduced case out.grid points into out itself, so a plain memberwise copy would still
// point at the first object's grid.
void buildRoadSearchGrid(RoadSearchGrid& out, const Grid16& source, int32_t size)
{
    out.owned = Grid16();
    if (size >= source.width()) {
        out.grid = &source;
        out.scale = 1.0f;
        return;
    }
    const int32_t n = std::max(size, 1);
    // Search cells per source cell: a width of 2048 reduced to 512 gives 0.25. This one scale,
    // taken from the width, serves both axes, so the source is expected to be square.
    out.scale = float(n) / float(source.width());
    out.owned = Grid16(n, n);
    source.downsampleMax(out.owned);
    out.grid = &out.owned;
}

namespace {

enum : uint8_t { kUnvisited = 0, kOpen = 1, kClosed = 2 };

// One per search cell. x and y keep the fraction of the start point, since steps add whole cells
// to it, so they are not cell centres. height is a fraction of the world height. target is -1
// unless the node ends the search.
struct SearchNode {
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
    float value = std::numeric_limits<float>::infinity();
    int32_t predecessor = -1;
    int32_t target = -1;
    uint32_t order = 0; // when it last joined the open list
    uint8_t state = kUnvisited;
};

// The open list: ascending value, equal values in the order they joined. An entry is current
// while its node is open and joined with that order; others are skipped when they surface.
struct OpenEntry {
    float value;
    uint32_t order;
    int32_t node;
};

// True when a must surface later than b. Breaking ties by order keeps the search repeatable, since
// the heap alone gives no fixed order to equal values.
bool after(const OpenEntry& a, const OpenEntry& b) noexcept
{
    return a.value > b.value || (a.value == b.value && a.order > b.order);
}

// A binary min-heap in an array: the children of i are at 2i + 1 and 2i + 2. Entries are not
// changed in place, so a node that rejoins gets a second entry and the older one is recognised by
// its order.
class OpenList {
public:
    void push(const OpenEntry& entry)
    {
        m_heap.append(entry);
        int32_t i = m_heap.count() - 1;
        while (i > 0) {
            const int32_t parent = (i - 1) / 2;
            if (!after(m_heap[parent], entry))
                break;
            // Parents slide down into the gap and the entry is written once at the end, instead of
            // being swapped at each level.
            m_heap[i] = m_heap[parent];
            i = parent;
        }
        m_heap[i] = entry;
    }
    bool isEmpty() const noexcept { return m_heap.isEmpty(); }
    // The list must not be empty. The reference does not outlast a push or pop, so callers read
    // what they need first.
    const OpenEntry& top() const noexcept { return m_heap[0]; }
    void pop()
    {
        // Copied by value because the next line removes it from the array. It is then sifted down
        // from the root, which pop has just vacated.
        const OpenEntry last = m_heap.last();
        m_heap.removeLast();
        const int32_t n = m_heap.count();
        if (n == 0)
            return;
        int32_t i = 0;
        for (;;) {
            int32_t child = 2 * i + 1;
            if (child >= n)
                break;
            if (child + 1 < n && after(m_heap[child], m_heap[child + 1]))
                ++child;
            if (!after(last, m_heap[child]))
                break;
            m_heap[i] = m_heap[child];
            i = child;
        }
        m_heap[i] = last;
    }

private:
    kj::Array<OpenEntry> m_heap;
};

// Straight-line distance to the nearest target in search cells, times the horizontal cost. With no
// targets the distance would be infinite; findRoadPath returns before that can happen.
float heuristic(const RoadPathQuery& q, float x, float y) noexcept
{
    float best = std::numeric_limits<float>::infinity();
    for (int32_t t = 0; t < q.targetCount; ++t) {
        const float dx = q.targets[t].x - x, dy = q.targets[t].y - y;
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
    }
    return best * q.horizontalCost;
}

} // namespace

// Searches from q.start to whichever target, or road cell if those are goals, is taken from the
// open list first. An empty path means failure, and *cost is then left as it was. The path runs
// from start to goal in search cells. startDirection must be a unit vector or zero.
void findRoadPath(kj::Array<kj::Vector3<float>>& path, const RoadPathQuery& q, float* cost)
{
    path.removeAll();
    if (q.targetCount <= 0 || !q.grid || !q.grid->grid || !q.heights || q.heights->isEmpty())
        return;
    const Grid16& grid = *q.grid->grid;
    const int32_t w = grid.width(), h = grid.height();
    if (w <= 0 || h <= 0 || grid.isEmpty())
        return;
    const FloatGrid& heights = *q.heights;
    const float scale = q.grid->scale;
    const float Q = q.worldHeight, P = q.waterLevel, M = q.metersPerCell;

    kj::Array<SearchNode> nodes;
    // Sized once and never resized, so the SearchNode references held below stay valid while
    // neighbours are updated.
    nodes.resize(w * h);
    OpenList open;
    uint32_t order = 0;

    const int32_t startIndex = clampCell(q.start.y, h) * w + clampCell(q.start.x, w);
    SearchNode& start = nodes[startIndex];
    start.x = q.start.x;
    start.y = q.start.y;
    start.height = q.start.z;
    start.state = kOpen;
    start.value = heuristic(q, start.x, start.y);
    start.order = order++;
    open.push({start.value, start.order, startIndex});

    static constexpr int32_t kDx[8] = {1, 0, -1, 0, 1, 1, -1, -1};
    static constexpr int32_t kDy[8] = {0, 1, 0, -1, 1, -1, -1, 1};
    static constexpr float kStep[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.4142135f, 1.4142135f, 1.4142135f, 1.4142135f};

    int32_t last = -1;
    for (;;) {
        while (!open.isEmpty()) {
            const OpenEntry& head = open.top();
            if (nodes[head.node].state == kOpen && nodes[head.node].order == head.order)
                break;
            open.pop();
        }
        if (open.isEmpty())
            break;
        const int32_t ni = open.top().node;
        last = ni;
        SearchNode& n = nodes[ni];
        // The search ends when a goal node is taken from the list, not when it is first seen, so a
        // cheaper goal found meanwhile can still win.
        if (n.target >= 0)
            break;
        n.state = kClosed;
        open.pop();

        // The direction of arrival, from which the turn is measured. The start has no predecessor
        // and uses the direction in which its landmark is left.
        kj::Vector2<float> previous = q.startDirection;
        if (n.predecessor >= 0) {
            const SearchNode& p = nodes[n.predecessor];
            previous = kj::Vector2<float>(n.x - p.x, n.y - p.y);
            previous.normalize();
        }
        const bool previousIsZero = previous.x == 0.0f && previous.y == 0.0f;
        const float nearStartN = (n.x - q.start.x) * (n.x - q.start.x) + (n.y - q.start.y) * (n.y - q.start.y);

        for (int32_t k = 0; k < 8; ++k) {
            float x = n.x + float(kDx[k]), y = n.y + float(kDy[k]);
            // Tested on the float position, because clampCell would otherwise pull a step off the
            // grid back onto the border cell.
            if (!(x >= 0.0f && x < float(w) && y >= 0.0f && y < float(h)))
                continue;
            const float nearStart = (x - q.start.x) * (x - q.start.x) + (y - q.start.y) * (y - q.start.y);
            int32_t goal = -1;
            float height;
            for (int32_t t = 0; t < q.targetCount; ++t) {
                const float tx = q.targets[t].x - x, ty = q.targets[t].y - y;
                // The first target in range is taken, even if a later one is nearer.
                if (tx * tx + ty * ty <= kGoalDistanceSquared) {
                    goal = t;
                    break;
                }
            }
            if (goal >= 0) {
                // The step snaps to the target's exact position and height, so the path ends on it
                // and not up to 1.41 cells short.
                x = q.targets[goal].x;
                y = q.targets[goal].y;
                height = q.targets[goal].z;
            } else {
                // Heights are read at full resolution: with a scale of 0.25, x = 10.5 reads column
                // 42.
                height = heights.at(clampCell(x / scale, heights.width()), clampCell(y / scale, heights.height()));
            }

            const int32_t cx = clampCell(x, w), cy = clampCell(y, h);
            const int16_t v = int16_t(grid.at(cx, cy));
            float stepCost = 0.0f;
            if (q.roadCellsAreGoals && uint16_t(v) == kRoadOccupation) {
                // Only the sign of target is tested later, so 0 simply marks a goal here and need
                // not name the socket that was reached. The position stays that of the cell,
                // without snapping.
                goal = 0;
            } else if (v > 0) {
                // Occupied cells are closed except near the start or at a goal, since roads begin
                // and end at landmarks that occupy cells themselves. Testing the current node as
                // well allows one step more: from (1, 1) off the start, a step to (2, 2) still
                // passes.
                if (!(nearStart <= kGoalDistanceSquared || nearStartN <= kGoalDistanceSquared || goal >= 0))
                    continue;
                stepCost = q.landmarkCost;
            }

            // Ground length of the step in metres. It stays the nominal step length even when the
            // position has snapped to a target.
            const float L = M * kStep[k];
            const float H0 = Q * n.height, H1 = Q * height;
            const float climb = std::fabs(H0 - H1);
            // A hard limit, not a cost: a climb of 3 over a length of 4 is 36.9 degrees and is
            // refused if maxInclination is lower.
            if (std::fabs(std::atan2(climb, L)) * kDegreesPerRadian > q.maxInclination)
                continue;
            // The water cost also applies to ground up to 2 units above the water level, which
            // pays the height costs below as well.
            if (H1 <= P + 2.0f)
                stepCost += L * q.waterCost;
            stepCost += L * q.horizontalCost;
            if (H1 > P) {
                stepCost += climb * q.verticalCost;
                if (H1 >= Q)
                    stepCost += q.heightCostRange.y;
                else
                    stepCost += q.heightCostRange.x + (std::clamp(H1, P, Q) - P) / (Q - P) *
                                                          (q.heightCostRange.y - q.heightCostRange.x);
            }

            // Without a previous direction the turn counts as 90 degrees, which costs nothing and
            // passes the limits of 90 and 135 the callers set.
            float turn = 90.0f;
            if (!previousIsZero) {
                kj::Vector2<float> direction{float(kDx[k]), float(kDy[k])};
                direction.normalize();
                // Rounding can push the dot product of two unit vectors just past 1, where acos
                // returns NaN; the clamp prevents that.
                turn = std::acos(std::clamp(kj::dot(previous, direction), -1.0f, 1.0f)) * kDegreesPerRadian;
            }
            if (turn > q.maxTurn)
                continue;
            if (turn >= 180.0f)
                stepCost += q.turnCost * L;
            else if (turn > 90.0f)
                stepCost += (turn - 90.0f) * 0.011111111f * q.turnCost * L;

            const float candidate = n.value + stepCost + heuristic(q, x, y);
            const int32_t mi = cy * w + cx;
            SearchNode& m = nodes[mi];
            if (m.state == kUnvisited) {
                m.x = x;
                m.y = y;
                m.height = height;
                m.state = kOpen;
                m.predecessor = ni;
                m.value = candidate;
                m.target = goal;
                m.order = order++;
                open.push({m.value, m.order, mi});
            } else if (m.state == kOpen) {
                if (candidate < m.value)
                    m.state = kUnvisited;
            } else if (candidate < m.value) {
                m.state = kOpen;
                m.order = order++;
                open.push({m.value, m.order, mi});
            }
        }
    }

    // When the open list runs dry, last is the node expanded last, which has no target, so the
    // path stays empty.
    if (last < 0 || nodes[last].target < 0 || nodes[last].state == kUnvisited)
        return;
    // The chain back to the start; a chain longer than the grid would be a loop and finds nothing.
    int32_t length = 0;
    for (int32_t i = last; i >= 0; i = nodes[i].predecessor) {
        if (++length > nodes.count())
            return;
    }
    path.resize(length);
    int32_t at = length;
    // Predecessors lead from the goal back to the start, so the array is filled from its end.
    for (int32_t i = last; i >= 0; i = nodes[i].predecessor)
        path[--at] = kj::Vector3<float>(nodes[i].x, nodes[i].y, nodes[i].height);
    if (cost)
        *cost = nodes[last].value;
}

// Keeps pointers to passParams and generation, so both must outlive the generator. Seeding from
// the world's seed makes the random sequence repeat for the same world.
RoadGenerator::RoadGenerator(const GenRoadPassParams& passParams, const WorldGenContext& generation, float water,
                             kj::gpu::Device* drawingDevice)
    : params(&passParams), context(&generation), waterLevel(water), device(drawingDevice)
{
    random.seed(generation.seed);
}

// Without a world size the factor is 1, so heights keep their fractional values.
float RoadGenerator::worldHeight() const noexcept
{
    return context->worldSize ? context->worldSize->z : 1.0f;
}

void RoadGenerator::raiseRoadAboveWater(WorldMapRoad& road) const
{
    // waterOffset is in world units and is divided down to a height fraction: an offset of 2 in a
    // world 400 high with waterLevel 0.25 gives 0.255. Points already higher are left alone.
    const float lowest = params->waterOffset / worldHeight() + waterLevel;
    for (WorldMapRoadPoint& point : road.points)
        point.position.z = std::max(point.position.z, lowest);
}

// Tests the first two and last two segments only. Points must be in cells with z as a fraction.
// Fewer than two points fail.
bool RoadGenerator::checkEndSegmentSlopes(const WorldMapRoad& road, float maxAngleDegrees) const
{
    const int32_t n = road.points.count();
    if (n < 2)
        return false;
    // Turns a height fraction into cells, the unit of the distance: height 400 and tileScale 2
    // give 200, so a z difference of 0.01 is 2 cells, or 26.6 degrees over a distance of 4.
    const float rise = worldHeight() / context->tileScale;
    const int32_t segments[4] = {0, 1, n - 3, n - 2};
    for (const int32_t i : segments) {
        // Only a road of two points gets here, at i = 1, after its single segment has passed. With
        // three points the list is 0, 1, 0, 1 and both segments are checked.
        if (i < 0 || i + 1 >= n)
            return true;
        const kj::Vector3<float>& a = road.points[i].position;
        const kj::Vector3<float>& b = road.points[i + 1].position;
        const float distance = kj::Vector2<float>(b.x - a.x, b.y - a.y).length();
        if (std::fabs(std::atan2((b.z - a.z) * rise, distance)) * kDegreesPerRadian > maxAngleDegrees)
            return false;
    }
    return true;
}

// Reads the cell containing the point, without interpolation. Positions off the grid use the
// nearest border cell, and an empty grid gives 0.
float roadHeightAt(const FloatGrid& heights, float x, float y)
{
    if (heights.isEmpty())
        return 0.0f;
    return heights.at(clampCell(x, heights.width()), clampCell(y, heights.height()));
}

namespace {

// The road record of a search from the landmark, before its points.
void setUpRoad(WorldMapRoad& road, const LandmarkRoadEnd& start, const LandmarkRoadEnd* end)
{
    // Clears points left from an earlier attempt, so a caller can reuse one road object for
    // several searches.
    road = WorldMapRoad();
    road.startLandmark = start.landmarkId;
    if (end)
        road.endLandmark = end->landmarkId;
    road.isGenerated = true;
    road.hasLandmarkAtBothEnds = end != nullptr;
    road.width = 1.0f;
    road.depth = 0;
}

// Width, biome and type from the landmark the road starts at; the type's width wins when set.
void finishRoad(const RoadGenerator& generator, WorldMapRoad& road, const GenLandmarkParams& params)
{
    // Needs the points to be in place already, so finishRoad comes after the last appendPoint. A
    // water level of 0 or less leaves the heights alone.
    if (generator.waterLevel > 0.0f)
        generator.raiseRoadAboveWater(road);
    road.width = params.roadWidth;
    road.biome = params.roadBiome;
    road.name = params.roadType;
    if (const float* width = generator.context->roads.roadTypeWidths.find(road.name); width && *width > 0.0f)
        road.width = *width;
}

void appendPoint(WorldMapRoad& road, float x, float y, float z)
{
    WorldMapRoadPoint& point = road.points.emplace();
    point.position = kj::Vector3<float>(x, y, z);
}

// Fills in all but the start, its direction and the targets, which the caller must set. The query
// only points at search and the height grid, so both must outlive it.
RoadPathQuery makeQuery(const RoadGenerator& generator, const RoadPassGrids& grids, const RoadSearchGrid& search,
                        float maxInclination, float maxTurn, bool roadCellsAreGoals)
{
    const RoadSettings& s = generator.context->roads;
    RoadPathQuery q;
    q.heights = grids.height;
    q.grid = &search;
    // A search cell covers more ground than a grid cell: tileScale 2 at scale 0.25 gives 8 metres.
    q.metersPerCell = generator.context->tileScale / search.scale;
    q.worldHeight = generator.worldHeight();
    // findRoadPath compares this level with heights already multiplied by the world height,
    // whereas generator.waterLevel is added to height fractions. The two are not interchangeable.
    q.waterLevel = generator.context->waterLevel;
    q.horizontalCost = s.roadHorizontalCostPerMeter;
    q.verticalCost = s.roadVerticalCostPerMeter;
    q.waterCost = s.roadWaterCost;
    q.landmarkCost = s.roadLandmarkCost;
    q.turnCost = s.roadTurnCost;
    q.heightCostRange = s.roadWorldHeightCostRange;
    q.maxInclination = maxInclination;
    q.maxTurn = maxTurn;
    q.roadCellsAreGoals = roadCellsAreGoals;
    return q;
}

} // namespace

// Gives the landmark's road point in full-grid cells and the unit direction from its centre to
// that point. With rotation 1, roadPosition (10, 0), centre (100, 100) and tileScale 2, the point
// is (50, 55) and the direction (0, 1).
void landmarkRoadPoint(const RoadGenerator& generator, const FloatGrid& heights, const LandmarkRoadEnd& landmark,
                       kj::Vector3<float>& point, kj::Vector2<float>& direction)
{
    const float tileScale = generator.context->tileScale;
    // rotation counts quarter turns, each half of pi in radians.
    const float a = float(landmark.rotation) * 1.5707964f;
    const float rx = landmark.params->roadPosition.x / tileScale, ry = landmark.params->roadPosition.y / tileScale;
    const float cx = landmark.centre.x / tileScale, cy = landmark.centre.y / tileScale;
    const float c = std::cos(a), s = std::sin(a);
    point.x = cx + c * rx - s * ry;
    point.y = cy + s * rx + c * ry;
    point.z = roadHeightAt(heights, point.x, point.y);
    direction = kj::Vector2<float>(point.x - cx, point.y - cy);
    if (direction.lengthSquared() > 1e-5f)
        direction.normalize();
    else
        direction = kj::Vector2<float>(0.0f, 0.0f);
}

// On false the road must not be used: it may already hold points, but has no biome, type or final
// width.
bool findRoadBetweenLandmarks(RoadGenerator& generator, WorldMapRoad& road, const RoadPassGrids& grids,
                              const LandmarkRoadEnd& a, const LandmarkRoadEnd& b)
{
    const RoadSettings& settings = generator.context->roads;
    RoadSearchGrid search;
    buildRoadSearchGrid(search, *grids.occupation, settings.mainRoadMapDimensions);
    setUpRoad(road, a, &b);

    kj::Vector3<float> from, to;
    kj::Vector2<float> direction, unused;
    landmarkRoadPoint(generator, *grids.height, a, from, direction);
    landmarkRoadPoint(generator, *grids.height, b, to, unused);
    // Only x and y are scaled to the search grid; z is a height fraction at any resolution.
    const kj::Vector3<float> target(to.x * search.scale, to.y * search.scale, to.z);

    // Turns sharper than 90 degrees are refused, and existing road cells are not goals, so the
    // route must reach landmark b itself.
    RoadPathQuery q = makeQuery(generator, grids, search, settings.mainRoadMaxInclinationAngle, 90.0f, false);
    q.start = kj::Vector3<float>(from.x * search.scale, from.y * search.scale, from.z);
    q.startDirection = direction;
    q.targets = &target;
    q.targetCount = 1;
    kj::Array<kj::Vector3<float>> path;
    float cost = 0.0f;
    findRoadPath(path, q, &cost);
    if (path.isEmpty()) {
        print_message("Road \"%s\" -> \"%s\": A* failed to find a path!\n", a.params->filename.cStr(),
                      b.params->filename.cStr());
        return false;
    }
    for (const kj::Vector3<float>& p : path)
        appendPoint(road, p.x / search.scale, p.y / search.scale, p.z);
    // Checked before finishRoad, so the slopes judged are those of the terrain, not of points
    // raised above the water.
    if (!generator.checkEndSegmentSlopes(road, settings.mainRoadMaxInclinationAngle))
        return false;
    print_message("Road \"%s\" -> \"%s\": A* successful, path length = %i pixels, cost = %.2f.\n",
                  a.params->filename.cStr(), b.params->filename.cStr(), path.count(), double(cost));
    finishRoad(generator, road, *a.params);
    return true;
}

// Searches for all sockets at once and keeps the route that ends first, at a socket or on a road
// cell. As with landmark pairs, a false return can leave points in the road.
bool findRoadToSocket(RoadGenerator& generator, WorldMapRoad& road, const RoadPassGrids& grids,
                      const LandmarkRoadEnd& landmark, const RoadSocket* sockets, int32_t socketCount)
{
    if (socketCount <= 0 || !sockets)
        return false;
    const RoadSettings& settings = generator.context->roads;
    const float tileScale = generator.context->tileScale;
    RoadSearchGrid search;
    buildRoadSearchGrid(search, *grids.occupation, settings.sideRoadMapDimensions);
    setUpRoad(road, landmark, nullptr);

    kj::Vector3<float> from;
    kj::Vector2<float> direction;
    landmarkRoadPoint(generator, *grids.height, landmark, from, direction);
    kj::Array<kj::Vector3<float>> targets;
    targets.reserve(socketCount);
    for (int32_t i = 0; i < socketCount; ++i) {
        const float x = sockets[i].position.x / tileScale, y = sockets[i].position.y / tileScale;
        targets.append(kj::Vector3<float>(x * search.scale, y * search.scale, roadHeightAt(*grids.height, x, y)));
    }

    RoadPathQuery q = makeQuery(generator, grids, search, settings.sideRoadMaxInclinationAngle, 135.0f, true);
    q.start = kj::Vector3<float>(from.x * search.scale, from.y * search.scale, from.z);
    q.startDirection = direction;
    // The query points into this array, so it must not grow or go away before the search is done.
    q.targets = targets.begin();
    q.targetCount = targets.count();
    kj::Array<kj::Vector3<float>> path;
    float cost = 0.0f;
    findRoadPath(path, q, &cost);
    const char* name = landmark.params->filename.cStr();
    if (path.isEmpty()) {
        print_message("Road \"%s\" -> socket: A* failed to find a path!\n", name);
        return false;
    }
    for (const kj::Vector3<float>& p : path)
        appendPoint(road, p.x / search.scale, p.y / search.scale, p.z);

    // Joined to the nearest point of the drawn roads (stored in world units).
    const kj::Vector3<float> end = road.points.last().position;
    float best = std::numeric_limits<float>::infinity();
    kj::Vector2<float> nearest(0.0f, 0.0f);
    int32_t depth = 0;
    bool found = false;
    if (grids.roads) {
        for (const WorldMapRoad& other : *grids.roads) {
            for (const WorldMapRoadPoint& point : other.points) {
                const float x = point.position.x / tileScale, y = point.position.y / tileScale;
                const float d = (x - end.x) * (x - end.x) + (y - end.y) * (y - end.y);
                // The strict comparison keeps the first of equally near points, so the order of
                // the road list decides ties.
                if (d < best) {
                    best = d;
                    nearest = kj::Vector2<float>(x, y);
                    // A side road is one level deeper than the road it joins: 1 off a road of
                    // depth 0, 2 off that one. With no roads drawn it stays 0.
                    depth = other.depth + 1;
                    found = true;
                }
            }
        }
    }
    road.depth = depth;
    // Adds the joining point only if the path does not already end there, which avoids a segment
    // of zero length.
    if (found && best > 0.0f)
        appendPoint(road, nearest.x, nearest.y, roadHeightAt(*grids.height, nearest.x, nearest.y));

    // Runs after the joining point is added, so that last segment must pass the slope limit too.
    if (!generator.checkEndSegmentSlopes(road, settings.sideRoadMaxInclinationAngle)) {
        print_message("Road \"%s\" -> socket: A* successful, but rejected due to too steep start/end segments!\n",
                      name);
        return false;
    }
    print_message("Road \"%s\" -> socket: A* successful, path length = %i pixels, cost = %.2f.\n", name,
                  path.count(), double(cost));
    finishRoad(generator, road, *landmark.params);
    return true;
}

// Lays a straight road of two points without a search. Neither slopes nor occupied cells are
// checked, so it always produces a road.
void connectLandmarkToSocket(RoadGenerator& generator, WorldMapRoad& road, const RoadPassGrids& grids,
                             const LandmarkRoadEnd& landmark, const RoadSocket& socket)
{
    setUpRoad(road, landmark, nullptr);
    kj::Vector3<float> from;
    kj::Vector2<float> direction;
    landmarkRoadPoint(generator, *grids.height, landmark, from, direction);
    appendPoint(road, from.x, from.y, from.z);
    const float tileScale = generator.context->tileScale;
    const float x = socket.position.x / tileScale, y = socket.position.y / tileScale;
    appendPoint(road, x, y, roadHeightAt(*grids.height, x, y));
    finishRoad(generator, road, *landmark.params);
    // setUpRoad has set the depth to 0, so the socket's depth has to be written after it.
    road.depth = socket.depth;
}
