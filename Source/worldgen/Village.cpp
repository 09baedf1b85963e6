/*
 * Lays out villages in cell coordinates and paints their roads into the biome grid. apply() walks
 * the landmarks; buildLandmarkRegion() hands a VillageBuilder its size, entry points, seed and
 * output array, and build() runs the stages in a fixed order: walls need the roads, streets need
 * both, and the stamp points need the paths that socket placement adds. The stages share the
 * builder's arrays, and roads, walls and streets draw from one random stream, so an added or
 * dropped draw changes what follows it. The result reaches the painters through roadStampPoints.
 */
#include "worldgen/Village.h"

#include "engine/core/Exception.h"
#include "engine/math/Geometry.h"
#include "engine/math/Rect.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/Grid.h"
#include "worldgen/LandmarkStamping.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cmath>
#include <cstdlib>

using kj::Line2f;
using kj::Vector2;

namespace {

using V2 = Vector2<float>;

// A zero vector comes back unchanged instead of being divided by zero, so a gate lying exactly on
// the centre gets a zero normal.
V2 normalised(V2 v)
{
    const float length = v.length();
    return length > 0.0f ? V2(v.x / length, v.y / length) : v;
}

// Whether the segment's box overlaps the rectangle's and the rectangle's corners do not all lie
// strictly on one side of its line.
bool touchesRect(const Line2f& segment, const kj::Rect2f& r)
{
    const float minX = std::min(segment.start.x, segment.end.x), maxX = std::max(segment.start.x, segment.end.x);
    const float minY = std::min(segment.start.y, segment.end.y), maxY = std::max(segment.start.y, segment.end.y);
    // Boxes that merely touch count as overlapping: a road that ends exactly on the border has to
    // pass here to become an entry point.
    if (maxX < r.x || minX > r.x + r.width || maxY < r.y || minY > r.y + r.height)
        return false;
    const V2 d = segment.end - segment.start;
    const V2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
    int32_t above = 0, below = 0;
    for (const V2& c : corners) {
        // The sign gives the corner's side of the line. A corner exactly on the line adds to
        // neither count, so a line through a single corner still touches. For a zero-length
        // segment all four products are zero and the box test alone decides.
        const float side = kj::cross(d, c - segment.start);
        above += side > 0.0f ? 1 : 0;
        below += side < 0.0f ? 1 : 0;
    }
    return above < 4 && below < 4;
}

// This measures against the four border lines at their full length, not just the edges, so the
// answer is meaningful only for a point already in or on the rectangle.
bool onBorder(V2 p, const kj::Rect2f& r)
{
    return std::fabs(p.x - r.x) < 1e-5f || std::fabs(p.x - (r.x + r.width)) < 1e-5f || std::fabs(p.y - r.y) < 1e-5f ||
           std::fabs(p.y - (r.y + r.height)) < 1e-5f;
}

bool inside(V2 p, V2 size)
{
    return p.x >= 0.0f && p.y >= 0.0f && p.x <= size.x && p.y <= size.y;
}

// The closest point of the segment to p (a zero-length segment has none).
bool closestPoint(const Line2f& s, V2 p, V2& closest)
{
    const V2 d = s.end - s.start;
    const float l2 = d.lengthSquared();
    // The negated comparison turns away NaN as well as zero; the division below needs a positive
    // value.
    if (!(l2 > 0.0f))
        return false;
    // Clamping keeps the point on the segment. For (0,0)-(10,0) and p = (13,4), 130 / 100 = 1.3
    // becomes 1 and the closest point is the end (10,0).
    const float t = std::clamp(kj::dot(p - s.start, d) / l2, 0.0f, 1.0f);
    closest = s.start + d * t;
    return true;
}

// What a candidate socket is tested against. The blockers point at the builder's own line arrays,
// which must outlive this object.
struct SocketChecks {
    kj::Array<const kj::Array<Line2f>*> blockers;
    kj::Array<kj::String> keepClear; // socket lists by name: the table's entries move as it grows
};

// Treats a socket as a circle whose radius is its value. Two sockets with radii 2 and 3 need
// centres at least 5 apart, and exactly 5 is accepted; a blocking line needs more than radius plus
// clearance, so there equality is refused.
bool isSocketFree(const SocketChecks& checks, const SocketTable& table, const SocketPoint& candidate,
                  float clearance)
{
    for (const kj::String& name : checks.keepClear) {
        const kj::Array<SocketPoint>* list = table.find(name);
        if (!list)
            continue;
        for (const SocketPoint& s : *list) {
            const float reach = candidate.value + s.value;
            if ((candidate.position - s.position).lengthSquared() < reach * reach)
                return false;
        }
    }
    for (const kj::Array<Line2f>* segments : checks.blockers)
        for (const Line2f& segment : *segments) {
            V2 closest;
            if (!closestPoint(segment, candidate.position, closest))
                continue;
            const float reach = candidate.value + clearance;
            if ((closest - candidate.position).lengthSquared() <= reach * reach)
                return false;
        }
    return true;
}

} // namespace

// Appends to out without clearing it, so several lines can share one array. Each split takes one
// random number, 2^iterations - 1 in total, and zero iterations append the line itself. The two
// outer ends never move, which keeps roads ending at the centre and walls passing through their
// towers.
void displaceSegment(const Line2f& line, float strength, float persistence, int32_t iterations, kj::Random& random,
                     kj::Array<Line2f>& out)
{
    kj::Array<Line2f> work;
    work.append(line);
    float amp = strength;
    for (int32_t round = 0; round < iterations; ++round) {
        kj::Array<Line2f> next;
        for (const Line2f& s : work) {
            const V2 h = (s.end - s.start) * 0.5f;
            const float r = random.nextUnit();
            // Maps the unit random number to the range -amp to amp. With the segment (0,0)-(10,0)
            // and v = 0.5, h is (5,0) and the split point becomes (5,-2.5).
            const float v = r * (amp - (-amp)) + (-amp);
            const V2 m(s.start.x + h.x + h.y * v, s.start.y + h.y - h.x * v);
            next.append(Line2f(s.start, m));
            next.append(Line2f(m, s.end));
        }
        work = std::move(next);
        amp *= persistence;
    }
    for (const Line2f& s : work)
        out.append(s);
}

// The segment itself is shortened at each hit, so a later line has to cross what is left of it.
// That is how the nearest crossing wins without comparing distances.
bool clipToNearestHit(const kj::Array<Line2f>& segments, Line2f& segment)
{
    bool hit = false;
    for (const Line2f& other : segments) {
        V2 points[2];
        if (kj::intersectSegments(segment, other, points) == 0)
            continue;
        // A crossing within 0.01 of the start on both axes is ignored. A street starts on the end
        // of the line it branches from and would otherwise be cut to nothing at once.
        if (std::fabs(points[0].x - segment.start.x) > 0.01f || std::fabs(points[0].y - segment.start.y) > 0.01f) {
            segment.end = points[0];
            hit = true;
        }
    }
    return hit;
}

// Returns q itself for an empty list; among equally near points the first one wins.
V2 findNearestPoint(const kj::Array<V2>& points, V2 q)
{
    V2 best = q;
    float bestDistance = INFINITY;
    for (const V2& p : points) {
        const float d = (p - q).lengthSquared();
        if (d < bestDistance) {
            bestDistance = d;
            best = p;
        }
    }
    return best;
}

// The returned reference holds only until another name is inserted, since growth moves the
// entries. Callers therefore look the list up again rather than keep it.
kj::Array<SocketPoint>& socketList(SocketTable& table, const char* name)
{
    if (kj::Array<SocketPoint>* list = table.find(kj::String(name)))
        return *list;
    table.insert(kj::String(name), kj::Array<SocketPoint>());
    return *table.find(kj::String(name));
}

// From (0,0) to (2,1) the error starts at 2 and the cells set are (0,0), (1,0) and (2,1). The loop
// stops on reaching the end cell, which is set separately, so a line of zero length still paints
// one cell.
void drawRoadLine(Grid16& grid, uint16_t value, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const auto set = [&](int32_t x, int32_t y) {
        if (x >= 0 && y >= 0 && x < grid.width() && y < grid.height())
            grid.at(x, y) = value;
    };
    const int32_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t e = 2 * (dx - dy), x = x0, y = y0;
    while (x != x1 || y != y1) {
        set(x, y);
        // Both tests use the error from before this step, so x and y can advance together and give
        // a diagonal move.
        const int32_t e2 = e;
        if (e2 > -dy) {
            e -= 2 * dy;
            x += sx;
        }
        if (e2 < dx) {
            e += 2 * dx;
            y += sy;
        }
    }
    set(x1, y1);
}

void stampRoadDisc(Grid16& grid, uint16_t value, int32_t cx, int32_t cy, float radius)
{
    const int32_t d = int32_t(2.0f * radius + 0.5f);
    const int32_t bx = cx - d / 2, by = cy - d / 2;
    // The box is cut to the grid, so at(x, y) below needs no check of its own. If it starts left
    // of the grid it begins at 0 with its full size, and the distance test drops the surplus
    // cells.
    const int32_t xs = std::max(0, std::min(bx, grid.width())), xl = std::max(0, std::min(d, grid.width() - xs));
    const int32_t ys = std::max(0, std::min(by, grid.height())), yl = std::max(0, std::min(d, grid.height() - ys));
    for (int32_t y = ys; y < ys + yl; ++y)
        for (int32_t x = xs; x < xs + xl; ++x) {
            const int32_t r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // The comparison is strict: radius 2 scans cx - 2 to cx + 1 but paints only cx - 1 to
            // cx + 1 on the centre row.
            if (float(r2) < radius * radius)
                grid.at(x, y) = value;
        }
}

void stampRoadSegment(Grid16& grid, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t value, float width)
{
    const float half = width * 0.5f;
    // The range holds one parallel line per cell of width: width 3 gives offsets -1 to 1, width 4
    // gives -2 to 1. Width 0 gives an empty range and no caps either, so nothing is painted;
    // collectStampPoints() relies on that.
    const int32_t lo = int32_t(std::floor(0.5f - half)), hi = int32_t(std::floor(0.5f + half));
    if (width >= 1.0f) {
        stampRoadDisc(grid, value, x0, y0, half);
        stampRoadDisc(grid, value, x1, y1, half);
    }
    // The copies are shifted across the shorter axis, so they lie side by side instead of on top
    // of each other.
    const bool flat = std::abs(x1 - x0) > std::abs(y1 - y0);
    for (int32_t k = lo; k < hi; ++k) {
        if (flat)
            drawRoadLine(grid, value, x0, y0 + k, x1, y1 + k);
        else
            drawRoadLine(grid, value, x0 + k, y0, x1 + k, y1);
    }
}

// The caller must set size, entryPoints, seed and stampPoints first. Everything else is reset
// here, so one builder can be used again.
void VillageBuilder::build(const LandmarkVillageParams& given, SocketTable& sockets)
{
    params = given;
    random.seed(seed);
    roads.clear();
    walls.clear();
    wallPoints.clear();
    gatePoints.clear();
    streets.clear();
    paths.clear();
    stampPoints->clear();
    center = size * 0.5f;
    buildRoads();
    buildWalls();
    buildStreets();
    sockets = SocketTable();
    placeSockets(sockets);
    // Has to follow placeSockets(), which fills paths while it places the lots.
    collectStampPoints();
    // Up to here all positions count from the area's corner. They are shifted once, at the very
    // end, because the stages compare sockets with lines that stay in corner coordinates.
    for (auto& entry : sockets)
        for (SocketPoint& s : entry.value)
            s.position = s.position - center;
    for (kj::Vector4<float>& p : *stampPoints) {
        p.x -= center.x;
        p.y -= center.y;
    }
}

// Without entry points there are no roads, and then no gates and no streets either, because
// streets start from road pieces.
void VillageBuilder::buildRoads()
{
    for (const V2& p : entryPoints)
        displaceSegment(Line2f(p, center), params.roadDisplaceStrength, params.roadDisplacePersistence,
                        params.roadDisplaceIter, random, roads);
}

void VillageBuilder::buildWalls()
{
    const float inset = 2.0f * size.x * params.wallBoundsInset;
    const float rx = (size.x - inset) * 0.5f, ry = (size.y - inset) * 0.5f;
    const int32_t n = params.wallTowerCount;
    // Without towers there is no ring: the wall and gate lists stay empty and nothing stops
    // streets short of the area's edge.
    if (n <= 0)
        return;
    const float step = 6.2831855f / float(n);
    const float theta = params.wallRotationAngle * 0.017453292f;
    for (int32_t i = 0; i < n; ++i) {
        // Towers are spaced evenly by angle and then turned by the rotation, which is given in
        // degrees. With 4 towers, no rotation, no inset and a 100 x 100 area they stand at
        // (100,50), (50,100), (0,50) and (50,0).
        const float a = float(i) * step;
        const float c = std::cos(a), s = std::sin(a);
        const float x = c * std::cos(theta) - s * std::sin(theta), y = c * std::sin(theta) + s * std::cos(theta);
        wallPoints.append(V2(rx + rx * x, ry + ry * y));
    }
    // The modulo joins the last tower to the first and closes the ring.
    for (int32_t i = 0; i < n; ++i)
        displaceSegment(Line2f(wallPoints[i], wallPoints[(i + 1) % n]), params.wallDisplaceStrength,
                        params.wallDisplacePersistence, params.wallDisplaceIter, random, walls);
    // A gate is recorded wherever a displaced wall piece meets a displaced road piece, so one
    // winding road can give several. Overlapping ones are dropped later, when the gate sockets are
    // placed.
    for (const Line2f& wall : walls)
        for (const Line2f& road : roads) {
            V2 points[2];
            if (kj::intersectSegments(wall, road, points) != 0)
                gatePoints.append(points[0]);
        }
}

void VillageBuilder::buildStreets()
{
    // The first generation branches off every road piece, each later one off the open pieces of
    // the generation before. Seeds must be taken before tips is cleared, as growStreets() refills
    // it.
    kj::Array<Line2f> tips = roads;
    for (int32_t generation = 0; generation < params.streetIterations && !tips.isEmpty(); ++generation) {
        const kj::Array<Line2f> seeds = spawnStreetSeeds(tips);
        tips.clear();
        kj::Array<Line2f> grown;
        growStreets(seeds, grown, tips);
        for (const Line2f& s : grown)
            streets.append(s);
    }
}

kj::Array<Line2f> VillageBuilder::spawnStreetSeeds(const kj::Array<Line2f>& tips)
{
    kj::Array<Line2f> seeds;
    for (const Line2f& tip : tips) {
        // The draw is 0 to 99, so a chance of 100 or more always branches and 0 never does. It is
        // taken before the length test, so even a piece that is then skipped uses up a number.
        if (!(int32_t(random.nextU32() % 100u) < params.streetBranchChance))
            continue;
        if (std::fabs(tip.start.x - tip.end.x) < 0.001f && std::fabs(tip.start.y - tip.end.y) < 0.001f)
            continue;
        const V2 d = normalised(tip.end - tip.start);
        // A unit-long stub at a right angle, to either side with equal odds: for d = (1,0) it is
        // (0,-1) or (0,1). growStreets() reads only its start and direction.
        const V2 stub = random.nextU32() % 100u < 50u ? V2(d.y, -d.x) : V2(-d.y, d.x);
        seeds.append(Line2f(tip.end, tip.end + stub));
    }
    return seeds;
}

void VillageBuilder::growStreets(const kj::Array<Line2f>& seeds, kj::Array<Line2f>& grown, kj::Array<Line2f>& tips)
{
    const float minLength = params.streetMinLength;
    for (const Line2f& seedLine : seeds) {
        // This street's pieces stay apart until it is finished. They count for crossings, but not
        // for the snapping below, where the street would otherwise snap to its own previous piece.
        kj::Array<Line2f> own;
        V2 p = seedLine.start;
        V2 dir = seedLine.end - seedLine.start;
        for (int32_t step = 0; step < params.streetGrowIterations; ++step) {
            const float r1 = random.nextUnit(), r2 = random.nextUnit();
            const float len = r1 * (params.streetGrowAmountMax - params.streetGrowAmountMin) + params.streetGrowAmountMin;
            const float jit = r2 * (2.0f * params.streetDisplaceAmount) - params.streetDisplaceAmount;
            // The step goes len forward and jit sideways, measured from the current direction, so
            // bends add up from step to step.
            const V2 q0 = p + dir * len + V2(dir.y, -dir.x) * jit;
            Line2f segment(p, q0);
            if (!inside(p, size) || !inside(q0, size))
                break;
            {
                // The wall test works on a copy: a street that would cross a wall stops before it,
                // without a shortened last piece.
                Line2f probe = segment;
                if (clipToNearestHit(walls, probe))
                    break;
            }
            bool hit = false;
            // The clip call stands before "|| hit" so that it runs for every list. The other way
            // round, the first hit would skip the remaining lists and could leave a farther
            // crossing as the end.
            for (const kj::Array<Line2f>* list : {&own, &grown, &streets, &roads})
                hit = clipToNearestHit(*list, segment) || hit;
            V2 q = segment.end;
            kj::Array<V2> ends;
            for (const kj::Array<Line2f>* list : {&grown, &streets, &roads})
                for (const Line2f& s : *list)
                    if ((s.end - q).lengthSquared() < minLength * minLength)
                        ends.append(s.end);
            // An end that comes within the minimum length of an existing line's end is moved onto
            // it. This counts as a hit, so the two streets join and this one stops.
            if (!ends.isEmpty()) {
                q = findNearestPoint(ends, q);
                hit = true;
            }
            const float length = (q - p).length();
            if (length <= minLength) {
                if (hit)
                    break;
            } else {
                own.append(Line2f(p, q));
                if (hit)
                    break;
                // Only pieces that ended in the open become tips; one that ran into something is
                // kept as a street but starts no branches.
                tips.append(Line2f(p, q));
            }
            const V2 next = q0 - p;
            if (next.x != 0.0f || next.y != 0.0f)
                dir = normalised(next);
            // Any hit has left the loop by now, so q equals q0 and the next step starts where this
            // one ended.
            p = q0;
        }
        for (const Line2f& s : own)
            grown.append(s);
    }
}

// Requests run in list order and share the checks, so their order matters. Lots use whatever
// blockers are in force: walls, roads and streets at first, but only roads after a wall or tower
// request.
void VillageBuilder::placeSockets(SocketTable& sockets)
{
    SocketChecks checks;
    checks.blockers.append(&walls);
    checks.blockers.append(&roads);
    checks.blockers.append(&streets);
    for (const LandmarkVillageSocketParams& request : params.socketParams) {
        const char* name = request.name.cStr();
        switch (request.type) {
        case LandmarkVillageSocketType::LotRoad:
        case LandmarkVillageSocketType::LotStreet: {
            const bool road = request.type == LandmarkVillageSocketType::LotRoad;
            const float width = road ? params.roadWidth : params.streetWidth;
            const kj::Array<Line2f>& lines = road ? roads : streets;
            socketList(sockets, name);
            // The name is added before placing, so sockets of this list also keep clear of each
            // other.
            checks.keepClear.append(request.name);
            const float half = width * 0.5f, radius = request.radius;
            // With a road width of 4, roadside 1 and offset 2, reach is 2 + 1 + 2 = 5. A lot of
            // radius 6 then passes 11 as its distance, and its path runs from 6 to 11 along the
            // normal.
            const float reach = width * 0.5f + params.roadsideWidth + request.offset;
            for (const Line2f& line : lines) {
                kj::Array<SocketPoint> candidates;
                addSocketPairsAlongLine(line, request.density, radius, radius + reach, candidates);
                for (const SocketPoint& candidate : candidates) {
                    if (!isSocketFree(checks, sockets, candidate, half))
                        continue;
                    socketList(sockets, name).append(candidate);
                    const V2 near = candidate.position + candidate.normal * radius;
                    const V2 far = candidate.position + candidate.normal * (radius + reach);
                    if ((far - near).lengthSquared() > params.pathMinLength * params.pathMinLength)
                        paths.append(Line2f(near, far));
                }
            }
            break;
        }
        case LandmarkVillageSocketType::ClearSocketDependencies:
            // Later sockets may now overlap earlier ones; the blocking lines stay in force.
            checks.keepClear.clear();
            break;
        case LandmarkVillageSocketType::Wall: {
            // These sockets sit on the walls, so the walls must not block them.
            checks.blockers.clear();
            checks.blockers.append(&roads);
            socketList(sockets, name);
            checks.keepClear.append(request.name);
            for (const Line2f& wall : walls) {
                kj::Array<SocketPoint> candidates;
                // As many sockets as fit side by side: a piece of length 10 with radius 1.5 gives
                // 10 / 3, cut to 3.
                const int32_t count = int32_t((wall.end - wall.start).length() / (request.radius * 2.0f));
                addSocketsAlongLine(wall, count, request.radius, 0.0f, 1, true, candidates);
                for (SocketPoint candidate : candidates) {
                    if (!isSocketFree(checks, sockets, candidate, params.roadWidth))
                        continue;
                    // The offset is applied after the test, so clearance is judged at the position
                    // on the wall.
                    candidate.position = candidate.position + candidate.normal * request.offset;
                    socketList(sockets, name).append(candidate);
                }
            }
            break;
        }
        case LandmarkVillageSocketType::Tower:
        case LandmarkVillageSocketType::Gate: {
            const bool gate = request.type == LandmarkVillageSocketType::Gate;
            // Gates lie on both a wall and a road, so no line may block them, and they keep clear
            // only of each other. Towers still give way to roads.
            checks.blockers.clear();
            if (gate)
                checks.keepClear.clear();
            else
                checks.blockers.append(&roads);
            socketList(sockets, name);
            checks.keepClear.append(request.name);
            for (const V2& v : gate ? gatePoints : wallPoints) {
                const V2 normal = normalised(center - v);
                const SocketPoint candidate{v + normal * request.offset, normal, request.radius};
                if (isSocketFree(checks, sockets, candidate, params.roadWidth))
                    socketList(sockets, name).append(candidate);
            }
            break;
        }
        // Uses the paths made by lot requests earlier in the list, so with none before it the list
        // stays empty. With no blockers left, the clearance argument has no effect.
        case LandmarkVillageSocketType::People: {
            checks.blockers.clear();
            socketList(sockets, name);
            checks.keepClear.append(request.name);
            for (const Line2f& path : paths) {
                V2 normal = path.end - path.start;
                if (normal.lengthSquared() > 1e-5f)
                    normal = normalised(normal);
                const SocketPoint candidate{path.start + (path.end - path.start) * 0.5f, normal, 2.0f};
                if (isSocketFree(checks, sockets, candidate, params.roadWidth))
                    socketList(sockets, name).append(candidate);
            }
            break;
        }
        default:
            break;
        }
    }
}

// Each line becomes two points, and a point's w is the width of the stretch to the next point. The
// end carries 0, so the jump to the next line's start is walked by apply() but paints nothing.
void VillageBuilder::collectStampPoints()
{
    const struct {
        const kj::Array<Line2f>* lines;
        float width;
    } kinds[] = {{&roads, params.roadWidth}, {&streets, params.streetWidth}, {&paths, params.pathWidth}};
    for (const auto& kind : kinds)
        for (const Line2f& s : *kind.lines) {
            stampPoints->append(kj::Vector4<float>(s.start.x, s.start.y, 0.0f, kind.width));
            stampPoints->append(kj::Vector4<float>(s.end.x, s.end.y, 0.0f, 0.0f));
        }
}

MapGenRegionTerrain::MapGenRegionTerrain(WorldGenContext& context, WorldMap& map) : m_context(context), m_map(map) {}

// A road that passes straight through gives two points, one that ends inside gives one, and one
// wholly inside without touching the border gives none.
kj::Array<V2> MapGenRegionTerrain::collectRoadEntryPoints(const WorldMapLandmark& landmark) const
{
    kj::Array<V2> points;
    const float tileScale = m_context.tileScale > 0.0f ? m_context.tileScale : 1.0f;
    const kj::Rect2i cells = areaInCells(landmark.areaWU, tileScale);
    const kj::Rect2f r(float(cells.x), float(cells.y), float(cells.width), float(cells.height));
    const V2 corner(r.x, r.y);
    for (const WorldMapRoad& road : m_map.roads) {
        for (int32_t k = 0; k + 1 < road.points.count(); ++k) {
            // Road points are world units; the area is cells.
            V2 a(road.points[k].position.x / tileScale, road.points[k].position.y / tileScale);
            V2 b(road.points[k + 1].position.x / tileScale, road.points[k + 1].position.y / tileScale);
            if (!touchesRect(Line2f(a, b), r))
                continue;
            float t0 = 0.0f, t1 = 1.0f;
            const auto within = [&r](V2 p) { return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height; };
            if (!(within(a) && within(b)) && !kj::clipSegment(r, a, b, t0, t1))
                continue;
            // A start parameter above 0 means the beginning was cut off at the border. A segment
            // that begins exactly on the border is not cut, hence the second test.
            const bool enters = t0 > 0.0f || onBorder(a, r);
            const bool exits = t1 < 1.0f || onBorder(b, r);
            if (enters)
                points.append(a - corner);
            if (exits)
                points.append(b - corner);
        }
    }
    return points;
}

void MapGenRegionTerrain::buildLandmarkRegion(WorldMapLandmark& landmark)
{
    const GenLandmarkParams* description = landmark.params;
    // Stamp points that already exist mark a finished layout, so a repeated pass does not build it
    // again.
    if (!description || description->type != GenLandmarkType::VillageBranch || !landmark.roadStampPoints.isEmpty())
        return;
    const float tileScale = m_context.tileScale > 0.0f ? m_context.tileScale : 1.0f;
    const kj::Rect2i cells = areaInCells(landmark.areaWU, tileScale);
    VillageBuilder builder;
    builder.size = V2(float(cells.width), float(cells.height));
    builder.entryPoints = collectRoadEntryPoints(landmark);
    // Mixes the area's cell position with the world seed, so villages in different places differ.
    // Cell (3,5) gives 196608 ^ 5 = 196613 before the seed is added. The mask keeps a negative y
    // from flipping the bits that hold x.
    builder.seed = ((uint32_t(cells.x) << 16) ^ (uint32_t(cells.y) & 0xFFFFu)) + m_context.seed;
    builder.stampPoints = &landmark.roadStampPoints;
    const LandmarkVillageParams defaults;
    builder.build(description->paramsVillage.hasValue() ? description->paramsVillage.value() : defaults,
                  landmark.villageSockets);
}

void MapGenRegionTerrain::apply()
{
    const float tileScale = m_context.tileScale > 0.0f ? m_context.tileScale : 1.0f;
    for (WorldMapLandmark& landmark : m_map.landmarks) {
        buildLandmarkRegion(landmark);
        const float inv = 1.0f / tileScale;
        // The stamp points count from the area's centre, so the centre in cells is added back.
        // With a tile scale of 2, an area starting at 100 and 40 wide has cx = 60, and a point at
        // -10 lands in cell 50.
        const float cx = inv * (landmark.areaWU.x + landmark.areaWU.width * 0.5f);
        const float cy = inv * (landmark.areaWU.y + landmark.areaWU.height * 0.5f);
        // Looked up for every landmark, village or not, so a missing "Road" biome throws even when
        // there is nothing to paint.
        const int32_t index = m_context.biomeTable ? m_context.biomeTable->findBiomeIndex("Road") : -1;
        const uint16_t road = index >= 0 ? m_context.biomeTable->ids[index] : BiomeTable::kNoBiome;
        if (road == BiomeTable::kNoBiome)
            throw kj::Exception("MapGenRegionTerrain: Biome \"Road\" not defined!");
        const kj::Array<kj::Vector4<float>>& p = landmark.roadStampPoints;
        for (int32_t i = 0; i + 1 < p.count(); ++i)
            stampRoadSegment(m_map.biomes, int32_t(p[i].x + cx), int32_t(p[i].y + cy), int32_t(p[i + 1].x + cx),
                             int32_t(p[i + 1].y + cy), road, p[i].w);
    }
}
