/*
 * Places the landmarks' own roads and areas in the world and links the roads where they meet.
 * Landmark points pass through a LandmarkFrame, and road points then take the height of the ground
 * under them. The network is built in three passes whose order matters: the scan moves road ends
 * at once but only records new points, the recorded points are then inserted, and linking comes
 * last because connections store final point indices. Both WorldMap methods empty their list
 * first, so a second run replaces the earlier result.
 */
#include "worldgen/RoadNetwork.h"

#include "engine/io/Log.h"
#include "engine/math/Geometry.h"
#include "engine/math/Line.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/RoadGenerator.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

int compareRoadSplits(const RoadSplit& a, const RoadSplit& b) noexcept
{
    return a.insertIndex < b.insertIndex ? -1 : a.insertIndex > b.insertIndex ? 1 : 0;
}

// Projects the point onto the segment and clamps to its ends. With s0 (0, 0), s1 (10, 0) and the
// point (4, 0.3), along is 40 and lengthSquared 100, so t is 0.4 and the gap 0.3: moved becomes
// the place 0.4 of the way from r0 to r1, height included, and the split gets index segment + 1.
bool snapPointToSegment(kj::Vector2<float> point, kj::Vector2<float> s0, kj::Vector2<float> s1,
                        kj::Vector3<float>& moved, const WorldMapRoadPoint& r0, const WorldMapRoadPoint& r1,
                        int32_t segment, kj::Array<RoadSplit>& splits)
{
    const kj::Vector2<float> d = s1 - s0;
    const float lengthSquared = d.lengthSquared();
    const float along = kj::dot(point - s0, d);
    // A segment of no length gives along 0 and so t 0, which keeps the division from running on 0.
    const float t = along <= 0.0f ? 0.0f : along >= lengthSquared ? 1.0f : along / lengthSquared;
    if ((point - (s0 + d * t)).length() > 0.5f)
        return false;
    const kj::Vector3<float> a = r0.position, b = r1.position;
    if ((point - s0).length() <= 0.5f) {
        moved = a;
    } else if ((point - s1).length() <= 0.5f) {
        moved = b;
    } else {
        const kj::Vector3<float> x = a + (b - a) * t;
        splits.append(RoadSplit{x, segment + 1});
        moved = x;
    }
    return true;
}

bool connectRoadPoints(WorldMapRoadPoint& a, WorldMapRoadPoint& b, int32_t roadA, int32_t roadB, int32_t pointA,
                       int32_t pointB)
{
    if (roadA == roadB && pointA == pointB)
        return false;
    // Only x and y count, so points at different heights still link.
    const kj::Vector2<float> d(a.position.x - b.position.x, a.position.y - b.position.y);
    if (d.length() > 0.01f)
        return false;
    // Links are made in pairs, so a's list alone shows whether this pair is already joined; the
    // caller may offer the same pair several times.
    for (const WorldMapRoadConnection& c : a.connections)
        if (c.roadIndex == roadB && c.pointIndex == pointB)
            return false;
    WorldMapRoadConnection& there = a.connections.emplace();
    there.roadIndex = roadB;
    there.pointIndex = pointB;
    WorldMapRoadConnection& back = b.connections.emplace();
    back.roadIndex = roadA;
    back.pointIndex = pointA;
    return true;
}

namespace {

// Such roads are still placed and given ground heights, but the scan and the linking skip them:
// their ends stay put and they gain no points or connections here.
bool isFixed(const WorldMapRoad& road)
{
    return road.name.contains("_NoModify");
}

kj::Vector2<float> flat(const WorldMapRoadPoint& point) noexcept
{
    return kj::Vector2<float>(point.position.x, point.position.y);
}

// Opens a slot by appending an empty point and shifting the later ones up. The connection lists
// are swapped along, so the appended point's empty list ends up in the slot. An index equal to the
// count simply appends.
void insertPoint(kj::Array<WorldMapRoadPoint>& points, int32_t index, const kj::Vector3<float>& position)
{
    index = std::clamp(index, 0, points.count());
    points.emplace();
    for (int32_t k = points.count() - 1; k > index; --k) {
        points[k].position = points[k - 1].position;
        points[k].connections.swap(points[k - 1].connections);
    }
    points[index].position = position;
    points[index].connections.removeAll();
}

// Landmark frames turn by (rotation + 1) quarter turns about the landmark's centre.
struct LandmarkFrame {
    explicit LandmarkFrame(const WorldMapLandmark& landmark)
    {
        // Rotation 0 already turns by 90 degrees: c is about 0 and s is 1, so the local point (3,
        // 0) lands 3 units along y from the centre.
        const float theta = float(int32_t(landmark.rotation) + 1) * 90.0f * 0.017453292f;
        c = std::cos(theta);
        s = std::sin(theta);
        centre = kj::Vector2<float>(landmark.areaWU.x + landmark.areaWU.width * 0.5f,
                                    landmark.areaWU.y + landmark.areaWU.height * 0.5f);
    }
    kj::Vector2<float> apply(float x, float y) const noexcept
    {
        return kj::Vector2<float>(x * c - y * s + centre.x, x * s + y * c + centre.y);
    }
    float c = 1.0f, s = 0.0f;
    kj::Vector2<float> centre{0.0f, 0.0f};
};

// Points off the grid read its nearest edge cell.
float groundHeight(const FloatGrid& heights, float x, float y, float tileScale)
{
    // The negated test also catches a NaN scale, which then gives height 0 instead of reaching the
    // division.
    if (!(tileScale > 0.0f))
        return 0.0f;
    return roadHeightAt(heights, x / tileScale, y / tileScale);
}

} // namespace

void WorldMap::resolveRoadConnections(const WorldGenContext& context)
{
    roads.clear();
    const float worldHeight = context.worldSize ? context.worldSize->z : 1.0f;
    for (const WorldMapLandmark& landmark : landmarks) {
        if (!landmark.params || landmark.params->roads.isEmpty())
            continue;
        const LandmarkFrame frame(landmark);
        for (const WorldMapRoad& own : landmark.params->roads) {
            // The road is a copy, so the changes below leave the landmark's parameters as they
            // were.
            WorldMapRoad& road = roads.append(own);
            road.isGenerated = false;
            if (const float* width = context.roads.roadTypeWidths.find(road.name); width && *width > 0.0f)
                road.width = *width;
            for (WorldMapRoadPoint& point : road.points) {
                const kj::Vector2<float> p = frame.apply(point.position.x, point.position.y);
                // The point's own z is dropped: the grid holds fractions, and worldHeight turns
                // them into world units.
                point.position = kj::Vector3<float>(p.x, p.y,
                                                    groundHeight(heights, p.x, p.y, context.tileScale) * worldHeight);
            }
        }
    }
    print_message("Resolving road connections...\n");

    const int32_t count = roads.count();
    // New points wait here, one list per road, because inserting during the scan would shift the
    // indices the loops and the earlier splits rely on.
    kj::Array<kj::Array<RoadSplit>> splits;
    splits.resize(count);
    for (int32_t a = 0; a < count; ++a) {
        if (isFixed(roads[a]))
            continue;
        for (int32_t b = a; b < count; ++b) {
            if (isFixed(roads[b]))
                continue;
            kj::Array<WorldMapRoadPoint>& pa = roads[a].points;
            kj::Array<WorldMapRoadPoint>& pb = roads[b].points;
            const int32_t lastA = pa.count() - 2, lastB = pb.count() - 2;
            for (int32_t i = 0; i <= lastA; ++i) {
                // Within one road j starts past i, so each pair of segments is met once and no
                // segment is tested against itself.
                const int32_t firstJ = b == a ? i + 1 : 0;
                for (int32_t j = firstJ; j <= lastB; ++j) {
                    const kj::Vector2<float> a0 = flat(pa[i]), a1 = flat(pa[i + 1]);
                    const kj::Vector2<float> b0 = flat(pb[j]), b1 = flat(pb[j + 1]);
                    if (i == 0)
                        snapPointToSegment(a0, b0, b1, pa[0].position, pb[j], pb[j + 1], j, splits[b]);
                    if (j == 0)
                        snapPointToSegment(b0, a0, a1, pb[0].position, pa[i], pa[i + 1], i, splits[a]);
                    if (i == lastA)
                        snapPointToSegment(a1, b0, b1, pa[i + 1].position, pb[j], pb[j + 1], j, splits[b]);
                    if (j == lastB)
                        snapPointToSegment(b1, a0, a1, pb[j + 1].position, pa[i], pa[i + 1], i, splits[a]);
                }
                // A loop of its own, which reads the points again, so that ends moved by the loop
                // above are tested where they now lie.
                for (int32_t j = firstJ; j <= lastB; ++j) {
                    // Neighbouring segments of one road already share a point.
                    if (b == a && j == i + 1)
                        continue;
                    // A crossing lies inside both segments: one that meets the other at its own
                    // end (a snapped end among them) is already a shared point.
                    float t = 0.0f, u = 0.0f;
                    const kj::Line2f sa{flat(pa[i]), flat(pa[i + 1])};
                    const kj::Line2f sb{flat(pb[j]), flat(pb[j + 1])};
                    if (!kj::segmentIntersectionParam(sa, sb, t) || !(t > 0.0f && t < 1.0f) ||
                        !kj::segmentIntersectionParam(sb, sa, u) || !(u > 0.0f && u < 1.0f))
                        continue;
                    // Both roads get the very same position, with the height taken from road a, so
                    // the linking pass finds the two new points at distance 0.
                    const kj::Vector3<float> x = pa[i].position + (pa[i + 1].position - pa[i].position) * t;
                    splits[a].append(RoadSplit{x, i + 1});
                    splits[b].append(RoadSplit{x, j + 1});
                }
            }
        }
    }

    for (int32_t r = 0; r < count; ++r) {
        kj::Array<RoadSplit>& list = splits[r];
        // Insert indices count the points before any insertion, so going upwards and adding k
        // makes up for those already inserted: indices 1, 1 and 3 go in at 1, 2 and 5.
        std::stable_sort(list.begin(), list.end(),
                         [](const RoadSplit& x, const RoadSplit& y) { return compareRoadSplits(x, y) < 0; });
        for (int32_t k = 0; k < list.count(); ++k)
            insertPoint(roads[r].points, list[k].insertIndex + k, list[k].position);
    }

    for (int32_t a = 0; a < count; ++a) {
        if (isFixed(roads[a]))
            continue;
        for (int32_t b = a; b < count; ++b) {
            if (isFixed(roads[b]))
                continue;
            kj::Array<WorldMapRoadPoint>& pa = roads[a].points;
            kj::Array<WorldMapRoadPoint>& pb = roads[b].points;
            for (int32_t i = 0; i + 1 < pa.count(); ++i) {
                // Within one road the first j shares point i + 1 with segment i; connectRoadPoints
                // turns that pair down because road and index are equal.
                for (int32_t j = b == a ? i + 1 : 0; j + 1 < pb.count(); ++j) {
                    connectRoadPoints(pa[i], pb[j], a, b, i, j);
                    connectRoadPoints(pa[i], pb[j + 1], a, b, i, j + 1);
                    connectRoadPoints(pa[i + 1], pb[j], a, b, i + 1, j);
                    connectRoadPoints(pa[i + 1], pb[j + 1], a, b, i + 1, j + 1);
                }
            }
        }
    }
}

void WorldMap::rebuildAreas()
{
    areas.clear();
    for (const WorldMapLandmark& landmark : landmarks) {
        if (!landmark.params)
            continue;
        const LandmarkFrame frame(landmark);
        const float base = landmark.baseObjectZ.hasValue() ? landmark.baseObjectZ.value() : 0.0f;
        for (const WorldMapArea& own : landmark.params->areas) {
            WorldMapArea& area = areas.append(own);
            for (kj::Vector2<float>& point : area.points)
                point = frame.apply(point.x, point.y);
            // The heights in the parameters are relative to the landmark's base; without a base
            // height they stay as they are.
            area.minZ += base;
            area.maxZ += base;
        }
    }
}
