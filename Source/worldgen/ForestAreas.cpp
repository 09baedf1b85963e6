/*
 * Grows forests along generated roads and on open ground, and returns the objects placed.
 * growForests cuts the roads into areas, shares the gameplay objects out, and runs
 * sampleSpawnPoints once per area; that stamps brushes into a cover grid, trims it by occupation
 * and landscape, and spawns objects where cover and noise allow. The areas share one cover grid,
 * which is cleared for each forest, and the map's occupation, through which an earlier forest
 * keeps later ones off its cells. One random stream feeds all steps, so adding or moving a draw
 * changes everything after it.
 */
#include "worldgen/ForestAreas.h"

#include "data/WorldEnums.h"
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/Forest.h"
#include "worldgen/FootprintTests.h"
#include "worldgen/GenRandom.h"
#include "worldgen/Grid.h"
#include "worldgen/MapObject.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/Noise.h"
#include "worldgen/PoissonDisk.h"
#include "worldgen/SpawnGround.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>

namespace {

// The forest passes are a comparison or two a cell.
bool parallelPass(int32_t width, int32_t height)
{
    // Multiplied in 64 bits, so that a large grid cannot overflow the product.
    return int64_t(width) * height >= kParallelCheapCells;
}

// The passes index several grids with the same x and y, so a mismatch has to stop the work before
// a row is read past its end.
void requireSameSize(const char* what, int32_t w0, int32_t h0, int32_t w1, int32_t h1)
{
    if (w0 != w1 || h0 != h1)
        throw kj::Exception(kj::String::format("Forests: the %s must have the same size (%dx%d and %dx%d)", what, w0,
                                               h0, w1, h1));
}

float draw01(kj::Random& random)
{
    return drawFloat(random, 0.0f, 1.0f);
}

// Draws a set by weight; the forest must have at least one set. The draw runs from 0 to the total,
// and both of these ends fall to the first set. Chances 1 and 3 give draws 0 to 4: 1, 2 and 3 pick
// the second set, 0 and 4 the first.
const ForestObjectSet& chooseObjectSet(const Forest& forest, kj::Random& random)
{
    uint32_t total = 0;
    for (const ForestObjectSet& set : forest.objectSets)
        total += uint32_t(std::max(set.selectionChance, 0));
    // The added 1 keeps the divisor above zero when every chance is 0 or negative; the first set
    // is then returned.
    const uint32_t v = random.nextU32() % (total + 1u);
    uint32_t low = 0;
    for (const ForestObjectSet& set : forest.objectSets) {
        const uint32_t high = low + uint32_t(std::max(set.selectionChance, 0));
        if (v != 0 && v >= low && v < high)
            return set;
        low = high;
    }
    return forest.objectSets[0];
}

// The cells of a grid a forest's passes visit: columns [x0, x1) of rows [y0, y1).
struct CellSpan {
    // The upper ends are exclusive, so the default span is empty and a loop over it does nothing.
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
    // Grows to take in the footprint's cells on a grid of that size.
    void take(const kj::Rect2i& footprint, int32_t width, int32_t height)
    {
        // Clips the footprint to the grid: x = -3 with width 10 becomes columns [0, 7). One wholly
        // outside collapses to an empty range and is dropped below.
        const int32_t fx0 = std::clamp(footprint.x, 0, width), fy0 = std::clamp(footprint.y, 0, height);
        // The sum is taken in 64 bits so that it cannot overflow before it is clamped.
        const int32_t fx1 = int32_t(std::clamp<int64_t>(int64_t(footprint.x) + footprint.width, 0, width));
        const int32_t fy1 = int32_t(std::clamp<int64_t>(int64_t(footprint.y) + footprint.height, 0, height));
        if (fx0 >= fx1 || fy0 >= fy1)
            return;
        // An empty span is replaced, not merged: taking the minimum with its zeros would stretch
        // the result to the grid's origin.
        if (isEmpty()) {
            *this = CellSpan{fx0, fy0, fx1, fy1};
            return;
        }
        // The result is a bounding box, so it can hold cells between two stamps that neither of
        // them touched.
        x0 = std::min(x0, fx0), y0 = std::min(y0, fy0), x1 = std::max(x1, fx1), y1 = std::max(y1, fy1);
    }
};

// The cover's cells of the span that are free take the forest's occupation.
void markForestSpan(Grid16& occupation, const FloatGrid& cover, const CellSpan& span)
{
#pragma omp parallel for schedule(static) if (parallelPass(span.x1 - span.x0, span.y1 - span.y0))
    // Each thread writes rows of its own, so the pass needs no locking.
    for (int32_t y = span.y0; y < span.y1; ++y) {
        uint16_t* taken = &occupation.at(0, y);
        const float* covered = cover.row(y);
        // A cell that is already occupied keeps its value, so earlier marks survive.
        for (int32_t x = span.x0; x < span.x1; ++x)
            taken[x] = taken[x] == 0 && covered[x] > 0.0f ? kForestOccupation : taken[x];
    }
}

// Stamps one brush per seed cell into the cover; brushes the library cannot find skip their cell.
// Returns the cells the stamps reach: the cover is left unchanged outside them.
CellSpan stampBrushes(const kj::Array<kj::Vector2<int32_t>>& cells, const Forest& forest, kj::Vector2<float> sizeRange,
                      FloatGrid& cover, kj::Random& random, WorldGenContext& context)
{
    CellSpan stamped;
    for (const kj::Vector2<int32_t>& cell : cells) {
        // Drawn before the lookup, so a missing brush still uses up this draw, though not those
        // for size and angle. The forest must list at least one brush.
        const kj::String& name = forest.brushes[int32_t(drawIndex(random, uint32_t(forest.brushes.count())))];
        const FloatGrid* brush = context.brushLibrary ? context.brushLibrary->findBrush(name.cStr()) : nullptr;
        // A brush that is not in the library yet is loaded on first need and looked up again.
        if (!brush && context.brushLibrary) {
            context.brushLibrary->loadBrush(name.cStr());
            brush = context.brushLibrary->findBrush(name.cStr());
        }
        if (!brush)
            continue;
        // The range is in metres and the stamp in cells: 10 metres at a tile scale of 2 make 5
        // cells.
        const float size = drawFloat(random, sizeRange.x, sizeRange.y) / context.tileScale;
        const float angle = draw01(random) * 360.0f;
        const int32_t n = int32_t(std::ceil(size));
        // Bounds the memory of one stamp: 16384 cells a side already take 1 GiB of floats.
        if (n <= 0 || n > 16384)
            continue;
        FloatGrid sized(n, n);
        sized.resampleFrom(*brush);
        // The brush may be turned to any angle, so the stamped square is widened to the brush's
        // diagonal: 10 cells become 14.
        const int32_t w = int32_t(double(n) * 1.4142135623730951);
        StampSettings settings;
        settings.brush = &sized;
        // Where stamps overlap the higher cover stays, so that crowded brushes do not add up.
        settings.mode = StampBlendMode::Max;
        settings.rotation.freeAngle = true;
        settings.rotation.angleDegrees = angle;
        // Centred on the cell: with w = 14, cell 50 covers columns 43 to 56.
        const kj::Rect2i footprint(cell.x - w / 2, cell.y - w / 2, w, w);
        cover.stampRegion(footprint, settings);
        // Must take the same rectangle that was stamped, since later passes visit nothing outside
        // the span.
        stamped.take(footprint, cover.width(), cover.height());
    }
    return stamped;
}

// The offsets of the noise patterns: one per non-negative group up to the largest, then one per
// kind without a group.
kj::Array<kj::Vector2<float>> noiseOffsets(const ForestObjectSet& set, const FloatGrid& cover, kj::Random& random,
                                           int32_t& next)
{
    // Groups 0 and 2 with two ungrouped kinds give largest = 2 and ungrouped = 2, hence five
    // offsets, the unused group 1 included; next then starts at 3.
    int32_t largest = -1, ungrouped = 0;
    for (const ForestObject& object : set.objects) {
        largest = std::max(largest, object.noiseGroupId);
        if (object.noiseGroupId < 0)
            ++ungrouped;
    }
    kj::Array<kj::Vector2<float>> offsets;
    float x = 0.0f, y = 0.0f;
    for (int32_t i = 0; i < largest + 1 + ungrouped; ++i) {
        // Each step adds about 0.2 to 0.5 of the grid's size to the last offset, so the patterns
        // are read from places well apart.
        x += (draw01(random) * 0.3f + 0.2f) * float(cover.width());
        y += (draw01(random) * 0.3f + 0.2f) * float(cover.height());
        offsets.append(kj::Vector2<float>(x, y));
    }
    next = largest + 1;
    return offsets;
}

// Keeps an object that stands clear of the water and, when the spawner asks for it, on ground
// even enough under its footprint.
SpawnAccept groundAccept(const SpawnerObject& spawner, const SpawnGround& ground, const EntityFactory& factory,
                         float waterLevel)
{
    // The range is copied into the returned function, but the ground and the factory are held by
    // reference and must outlive it.
    const kj::Vector2<float> range = spawner.terrainHeightDiffRange;
    return [range, &ground, &factory, waterLevel](const MapObjectBase& object) {
        // Objects less than 0.2 above the water level are refused.
        if (waterLevel + 0.2f > object.position.z)
            return false;
        if (range.x < 0.0f)
            return true;
        // Comes last because it is the costly test: it needs the object's bounds and nine ground
        // heights.
        return footprintHeightDiffInRange(range, ground, mapObjectServices().spawnBoundsOf(object, factory));
    };
}

} // namespace

// Marks from the whole cover grid; sampleSpawnPoints uses the span version directly, as it knows
// which cells its stamps reached.
void markForestOccupation(Grid16& occupation, const FloatGrid& cover)
{
    requireSameSize("occupation and cover grids", occupation.width(), occupation.height(), cover.width(),
                    cover.height());
    markForestSpan(occupation, cover, CellSpan{0, 0, cover.width(), cover.height()});
}

// Grows one forest around the given cells. The most frequent landscape among them selects the
// forest; its cover is stamped, cleared where occupied or of another landscape, and then filled
// kind by kind. The landscape's high byte and the occupation are updated in place, and the cover
// is left holding this forest's area. An area without a matching forest, or with nothing covered,
// returns an empty array and marks nothing.
kj::Array<PlacedMapObject> sampleSpawnPoints(const kj::Array<kj::Vector2<int32_t>>& cells, FloatGrid& cover,
                                             Grid16& landscape, kj::Random& random, EntityFactory& factory,
                                             ForestTimes& times, WorldGenContext& context, const Terrain&)
{
    kj::Array<PlacedMapObject> result;
    if (!context.biomeParams || !context.worldMap)
        return result;
    Grid16& occupation = context.worldMap->occupation;
    requireSameSize("landscape and cover grids", landscape.width(), landscape.height(), cover.width(), cover.height());
    requireSameSize("occupation and cover grids", occupation.width(), occupation.height(), cover.width(),
                    cover.height());
    const int32_t width = cover.width(), height = cover.height();

    // Cells outside the grid, or of a landscape beyond the known four, are not counted.
    int32_t counts[4] = {0, 0, 0, 0};
    // Cells are scattered around a road or a centre, so some can lie beyond the edge of the grid.
    for (const kj::Vector2<int32_t>& cell : cells)
        if (cell.x >= 0 && cell.y >= 0 && cell.x < width && cell.y < height) {
            // The low byte is the landscape, the high byte the forest kind, which must not take
            // part in the count.
            const uint32_t id = landscape.at(cell.x, cell.y) & 0xFFu;
            if (id < 4)
                ++counts[id];
        }
    // The comparison is strict, so a tie goes to the lower id: counts 2, 5, 5, 0 choose 1. With
    // nothing counted the id stays 0.
    int32_t id = 0;
    for (int32_t i = 1; i < 4; ++i)
        if (counts[i] > counts[id])
            id = i;
    const Forest* forest = context.biomeParams->forests.find(LandscapeId(id));
    if (!forest || forest->objectSets.isEmpty() || forest->brushes.isEmpty())
        return result;

    // The grid still holds the previous area's cover, which would otherwise join this one.
    cover.fill(0.0f);
    const double t0 = kj::getTimeSeconds();
    const ForestObjectSet& set = chooseObjectSet(*forest, random);
    const kj::Vector2<float> sizeRange =
        set.brushSizeRangeInMeters ? *set.brushSizeRangeInMeters : forest->brushSizeRangeInMeters;
    // The passes below leave the uncovered cells as they are: they visit only the stamped ones.
    const CellSpan span = stampBrushes(cells, *forest, sizeRange, cover, random, context);
    const int32_t spanWidth = span.x1 - span.x0, spanHeight = span.y1 - span.y0;

    // Occupied cells lose their cover; the rest bound the area.
    int32_t minX = width - 1, minY = height - 1, maxX = 0, maxY = 0;
#pragma omp parallel for schedule(static) if (parallelPass(spanWidth, spanHeight)) reduction(min : minX, minY) \
    reduction(max : maxX, maxY)
    // The bounds start inverted, so any covered cell narrows them properly; the reduction gives
    // each thread its own copy and merges them at the end.
    for (int32_t y = span.y0; y < span.y1; ++y) {
        float* values = cover.row(y);
        const uint16_t* taken = &occupation.at(0, y);
        // A free cell (0) multiplies its cover by 1, a cell occupied with 1 by 0.
        for (int32_t x = span.x0; x < span.x1; ++x)
            values[x] *= std::clamp(1.0f - float(int16_t(taken[x])), 0.0f, 1.0f);
        // The row's first and last covered cells bound the area.
        int32_t first = span.x0;
        while (first < span.x1 && !(values[first] > 0.0f))
            ++first;
        if (first == span.x1)
            continue;
        int32_t last = span.x1 - 1;
        // Needs no lower limit, because the search above has found a covered cell in this row.
        while (!(values[last] > 0.0f))
            --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // The sampling square takes the longer extent of the area. With no covered cell the bounds are
    // still inverted and the side is not positive; a single covered cell gives 0. Both end here,
    // before any grid but the cover is changed.
    const int32_t side = std::max(maxX - minX, maxY - minY);
    if (side <= 0)
        return result;
    times.brushSeconds += kj::getTimeSeconds() - t0;

    // Places the kind in the high byte: BirchForest, 2, becomes 0x0200.
    const uint16_t forestByte = uint16_t(uint16_t(set.forestId) << 8);
    const bool marksForest = set.forestId != ForestId::Unset;
#pragma omp parallel for schedule(static) if (parallelPass(spanWidth, spanHeight))
    for (int32_t y = span.y0; y < span.y1; ++y) {
        float* values = cover.row(y);
        uint16_t* kinds = &landscape.at(0, y);
        for (int32_t x = span.x0; x < span.x1; ++x) {
            const uint16_t kind = kinds[x];
            // Cells of another landscape lose their cover, so the forest stops at the border of
            // its own landscape even where a brush reaches across it.
            const bool own = (kind & 0xFFu) == uint32_t(id);
            const bool wooded = own && marksForest && values[x] > 0.0f;
            values[x] = own ? values[x] : 0.0f;
            // Replaces the old forest kind instead of adding to it: 0x0103 marked as birch becomes
            // 0x0203.
            kinds[x] = wooded ? uint16_t((kind & 0xFFu) | forestByte) : kind;
        }
    }

    int32_t next = 0;
    const kj::Array<kj::Vector2<float>> offsets = noiseOffsets(set, cover, random, next);
    const SpawnGround ground = SpawnGround::ofContext(context);
    const MapObjectServices& services = mapObjectServices();
    const float ts = context.tileScale;

    // The order of the kinds is their priority: a later kind gives way to the objects that earlier
    // ones have placed.
    for (const ForestObject& kind : set.objects) {
        // The kind's box at its largest scale, from the template its name stands for.
        const kj::String templateName =
            context.storyGenerator ? services.resolveMappedName(*context.storyGenerator, kind.name) : kind.name;
        // The largest scale is measured so that the spacing also suffices for the smaller ones.
        const kj::OrientedBox probeBounds = services.spawnBoundsOfTemplate(templateName, kind.scaleRange.y, factory);
        // Half the diagonal of a square around the box's longer side, which holds whatever way the
        // object is turned: half extents 1 and 2 give about 2.83.
        const float radius = std::max(probeBounds.halfExtents.x, probeBounds.halfExtents.y) * 1.4142135f;
        const float separation = drawFloat(random, kind.separationRange.x, kind.separationRange.y);
        // Separation is counted in radii and then expressed as a share of the square's side:
        // separation 9, radius 2, tile scale 1 and side 100 give (9 + 1) * 2 / 100 = 0.2.
        const kj::Array<kj::Vector2<float>> points =
            samplePoissonDisk((separation + 1.0f) * radius / ts * (1.0f / float(side)), random);
        // Moves the cut-off from [0, 1] to the noise's own scale of [-1, 1]: 0.25 becomes -0.5.
        const float lo = std::clamp(kind.noiseCutOffRange.x * 2.0f - 1.0f, -1.0f, 1.0f);
        const float hi = std::clamp(kind.noiseCutOffRange.y * 2.0f - 1.0f, -1.0f, 1.0f);
        int32_t offsetIndex = kind.noiseGroupId;
        // Ungrouped kinds take the offsets behind the groups one by one. noiseOffsets has made
        // exactly one for each, so this must run once per kind.
        if (offsetIndex < 0)
            offsetIndex = next++;
        const kj::Vector2<float> offset = offsets[offsetIndex];

        kj::Array<kj::Vector2<float>> accepted;
        // These counts serve the message below and do not steer the placement.
        int32_t outOfBounds = 0, outOfArea = 0, outOfCover = 0;
        for (const kj::Vector2<float>& p : points) {
            // Maps [-1, 1] onto the square and holds outliers at its edges: with low = 40 and side
            // = 20, 0 lands on 50.
            const auto toGrid = [side](float v, int32_t low) {
                if (v <= -1.0f)
                    return float(low);
                if (v >= 1.0f)
                    return float(low + side);
                return float(low) + (v + 1.0f) * 0.5f * float(side);
            };
            const float gx = toGrid(p.x, minX), gy = toGrid(p.y, minY);
            // The square overhangs the area on its shorter axis, and points there are dropped. The
            // test also keeps the cover lookup inside the grid, since maxX and maxY are cells of
            // it.
            if (gx > float(maxX) || gy > float(maxY)) {
                ++outOfBounds;
            } else if (!(cover.at(int32_t(gx), int32_t(gy)) > 0.5f)) {
                // Objects need a cover above 0.5, while the forest's marks need just more than 0,
                // so the thin rim of a stamp is marked but stays bare.
                ++outOfArea;
            } else {
                // Kinds of one group have the same offset, so with equal scales they read the same
                // pattern; cut-off ranges that do not meet then keep them in separate patches.
                const float v = simplexNoise2D((offset.x + gx) * kind.noiseScale, (offset.y + gy) * kind.noiseScale);
                if (v < lo || v > hi)
                    ++outOfCover;
                else
                    accepted.append(kj::Vector2<float>(gx, gy));
            }
        }
        print_message("\"%s\": %i -> %i spawn points (bounds = %i, areas = %i, cover = %i) @ radius = %.2f, "
                      "separation = %.2f\n",
                      kind.name.cStr(), points.count(), accepted.count(), outOfBounds, outOfArea, outOfCover,
                      double(radius), double(separation));

        SpawnerObject spawner;
        spawner.name = kind.name;
        spawner.scaleRange = kind.scaleRange;
        // Vertical jitter carries the offset above the ground; x and y are left alone, as the
        // sampled point has already set them.
        spawner.positionJitterMin.z = kind.verticalOffsetRange.x;
        spawner.positionJitterMax.z = kind.verticalOffsetRange.y;
        spawner.terrainHeightDiffRange = kind.terrainHeightDiffRange;
        spawner.terrainAngleWeight = kind.terrainAngleWeight;
        spawner.decorationType = DecorationType::Wilderness;
        // Refers to the ground and factory of this call, both of which outlive the loop.
        const SpawnAccept accept = groundAccept(spawner, ground, factory, context.waterLevel);

        kj::Array<PlacedMapObject> kept; // this kind's; not tested against each other
        for (const kj::Vector2<float>& point : accepted) {
            const double t1 = kj::getTimeSeconds();
            SpawnResult spawned;
            spawner.spawn(spawned, factory, context, kj::Vector3<float>(point.x * ts, point.y * ts, 0.0f),
                          kj::Quaternion(), ground, accept, random);
            const double t2 = kj::getTimeSeconds();
            times.spawningSeconds += t2 - t1;
            // No result means that nothing could be placed at this point; the other points go on.
            if (!spawned)
                continue;
            kj::Array<PlacedMapObject> records;
            bool overlaps = false;
            // One point can yield several objects, which stand or fall together: the first overlap
            // discards them all.
            for (kj::AutoPtr<MapObjectBase>& object : *spawned) {
                // The tilt is applied before the bounds are taken, so that the overlap test sees
                // the object as it will stand.
                object->orientation = alignToTerrain(kj::Vector2<float>(object->position.x, object->position.y),
                                                     object->orientation, ground, kind.terrainAngleWeight);
                PlacedMapObject record;
                record.bounds = services.spawnBoundsOf(*object, factory);
                const kj::OrientedBox& b = record.bounds;
                // Built from half extents, so it is a quarter of the full rectangle: 2 and 3 with
                // unit axes give 6, not 24.
                record.footprintArea = b.halfExtents.x * b.halfExtents.y * b.axisX.length() * b.axisY.length();
                // The result holds this area's earlier kinds alone; objects of other areas are not
                // compared here.
                for (const PlacedMapObject& earlier : result)
                    if (kj::obbOverlap(record.bounds, earlier.bounds)) {
                        overlaps = true;
                        break;
                    }
                if (overlaps)
                    break;
                record.object = std::move(object);
                records.append(std::move(record));
            }
            if (!overlaps)
                for (PlacedMapObject& record : records)
                    kept.append(std::move(record));
            times.overlapSeconds += kj::getTimeSeconds() - t2;
        }
        // Joined only after all points are done, which is what keeps objects of one kind out of
        // each other's overlap test.
        for (PlacedMapObject& record : kept)
            result.append(std::move(record));
    }
    // Done last, with the cover already cut down to free cells of the forest's own landscape. From
    // here on, later areas lose their cover on these cells.
    markForestSpan(occupation, cover, span);
    return result;
}

namespace {

// One area's share. The two arrays run in parallel: an index names an object in one and its height
// range in the other.
struct ForestAreaGameplay {
    kj::Array<kj::String> names;
    kj::Array<kj::Vector2<float>> heightDiffRanges;
};

// Moves the records over; the source array keeps its length but its records are spent.
void append(kj::Array<PlacedMapObject>& into, kj::Array<PlacedMapObject>&& from)
{
    for (PlacedMapObject& record : from)
        into.append(std::move(record));
}

// The distance between two points in all three axes, so a climbing road counts as longer than its
// plan.
float length3(const kj::Vector3<float>& a, const kj::Vector3<float>& b)
{
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The areas of the generated roads, in road order.
void cutRoadAreas(const WorldMap& map, const BiomeParams& params, float tileScale, kj::Random& random,
                  kj::Array<kj::Array<kj::Vector2<int32_t>>>& areas)
{
    const float k = 1.0f / tileScale;
    for (const WorldMapRoad& road : map.roads) {
        // Roads that were not generated get no forest and use no random draws.
        if (!road.isGenerated)
            continue;
        const kj::Array<WorldMapRoadPoint>& points = road.points;
        float total = 0.0f;
        for (int32_t i = 0; i + 1 < points.count(); ++i)
            total += length3(points[i].position, points[i + 1].position);
        // The start range serves twice: for the first stretch and for the margin kept before the
        // end of the road.
        const kj::Vector2<float> startRange = params.forestRoadLandmarkStartSegmentLengthRange;
        const float s1 = drawFloat(random, startRange.x, startRange.y);
        const float margin = drawFloat(random, startRange.x, startRange.y);
        float spacing = s1;
        // Without a landmark at its start, the road's first stretch is an ordinary segment; the
        // draw for s1 has been made all the same.
        if (road.startLandmark.isEmpty())
            spacing = drawFloat(random, params.forestRoadSegmentLengthRange.x, params.forestRoadSegmentLengthRange.y);
        float acc = 0.0f;
        int32_t first = 0;
        // The last segment's index. A road of fewer than two points makes it negative, and the
        // loop does not run.
        const int32_t last = points.count() - 2;
        for (int32_t i = 0; i <= last; ++i) {
            acc += length3(points[i].position, points[i + 1].position);
            // True only on a road with an end landmark: on its last segment, or once the length
            // since the previous cut reaches total - margin. Elsewhere a cut waits for the
            // spacing: segments of 10 with spacing 25 cut after the third, at 30.
            const bool final = !(road.endLandmark.isEmpty() || (acc < total - margin && i != last));
            if (!final && !(spacing <= acc))
                continue;
            const int32_t n = drawInt(random, params.forestRoadBrushCountRange.x, params.forestRoadBrushCountRange.y);
            kj::Array<kj::Vector2<int32_t>>& area = areas.emplace();
            // One shift of up to 50 either way for the whole area, so its cells move off the road
            // together.
            const float oy = draw01(random) * 100.0f - 50.0f;
            const float ox = draw01(random) * 100.0f - 50.0f;
            for (int32_t c = 0; c < n; ++c) {
                // The segment is picked by index, not by length. As i stops at count - 2, the
                // point s + 1 exists.
                const int32_t s = drawInt(random, first, i);
                const float t = draw01(random);
                const kj::Vector3<float>& p = points[s].position;
                const kj::Vector3<float>& q = points[s + 1].position;
                // Floor, not a plain cast, so that a spot just outside stays outside: -0.3 becomes
                // cell -1, where a cast would give 0.
                const int32_t y = int32_t(std::floor((t * (q.y - p.y) + p.y + oy) * k));
                const int32_t x = int32_t(std::floor((p.x + t * (q.x - p.x) + ox) * k));
                area.append(kj::Vector2<int32_t>(x, y));
            }
            // The next area starts behind this one, so no two areas of a road share a segment.
            first = i + 1;
            if (final)
                break;
            acc = 0.0f;
            spacing = drawFloat(random, params.forestRoadSegmentLengthRange.x, params.forestRoadSegmentLengthRange.y);
        }
    }
}

// Shares the gameplay objects out among the areas, at most three names each.
kj::Array<ForestAreaGameplay> shareGameplay(const BiomeParams& params, int32_t areaCount, kj::Random& random)
{
    kj::Array<ForestAreaGameplay> shares;
    // Every area gets a share, even an empty one, because growForests looks them up by area index.
    for (int32_t i = 0; i < areaCount; ++i)
        shares.emplace();
    if (areaCount <= 0)
        return shares;
    for (const GameplayObject& object : params.gameplayObjects) {
        const int32_t count = drawInt(random, object.countRange.x, object.countRange.y);
        for (int32_t c = 0; c < count; ++c) {
            // Looks for room first, since the redraw below would never end with every share full.
            // Two areas hold six names; a seventh copy is dropped.
            bool room = false;
            for (const ForestAreaGameplay& share : shares)
                room = room || share.names.count() < 3;
            if (!room)
                break;
            uint32_t index = drawIndex(random, uint32_t(areaCount));
            // Redraws until the area has room. An area may receive the same object more than once.
            while (shares[int32_t(index)].names.count() >= 3)
                index = drawIndex(random, uint32_t(areaCount));
            shares[int32_t(index)].names.append(object.name);
            shares[int32_t(index)].heightDiffRanges.append(object.terrainHeightDiffRange);
        }
    }
    return shares;
}

} // namespace

// Plants the whole world: areas are cut from the roads, gameplay objects are dealt out, and then
// the roads' forests and the standalone ones are grown. Missing parameters, map or world size give
// an empty result. The map's landscape and occupation change along the way, so the order of the
// areas matters.
kj::Array<PlacedMapObject> growForests(WorldGenContext& context, const Terrain& terrain, EntityFactory& factory,
                                       kj::Random& random)
{
    kj::Array<PlacedMapObject> placed;
    if (!context.biomeParams || !context.worldMap || !context.worldSize)
        return placed;
    const BiomeParams& params = *context.biomeParams;
    WorldMap& map = *context.worldMap;
    requireSameSize("occupation and height grids", map.occupation.width(), map.occupation.height(),
                    map.heights.width(), map.heights.height());
    const double start = kj::getTimeSeconds();
    FloatGrid cover(map.heights.width(), map.heights.height());
    ForestTimes times;
    const float ts = context.tileScale;

    kj::Array<kj::Array<kj::Vector2<int32_t>>> roadAreas;
    cutRoadAreas(map, params, ts, random, roadAreas);
    const int32_t standalone =
        drawInt(random, params.forestStandaloneCountRange.x, params.forestStandaloneCountRange.y);
    // Shares are numbered with the road areas first: with 5 of them, the first standalone forest
    // uses share 5. A negative count adds none.
    kj::Array<ForestAreaGameplay> shares = shareGameplay(params, roadAreas.count() + std::max(standalone, 0), random);

    for (int32_t a = 0; a < roadAreas.count(); ++a) {
        // A copy is handed over, so the area's own cells are unchanged when its forest is grown
        // below.
        kj::Array<kj::Vector2<int32_t>> candidates = roadAreas[a];
        append(placed, placeGameplayObjects(shares[a].names, shares[a].heightDiffRanges, candidates, random, factory,
                                            context, terrain));
    }
    // Starts only after the gameplay objects of all road areas have been placed.
    for (const kj::Array<kj::Vector2<int32_t>>& area : roadAreas)
        append(placed, sampleSpawnPoints(area, cover, map.landscape, random, factory, times, context, terrain));

    // The height grid holds fractions of the world's height, so the water level is brought to the
    // same scale: 10 in a world 200 high gives 0.05.
    const float threshold = map.heights.isEmpty() ? 0.0f : context.waterLevel / context.worldSize->z;
    // The grids of the search, made once for every forest.
    const int32_t width = map.occupation.width(), height = map.occupation.height();
    // Grids of up to 384 cells a side are searched on a 384 by 384 resampling, larger ones at
    // their own size.
    const bool reduce = width <= 384 && height <= 384;
    FloatGrid blocked, reduced, distances;
    if (standalone > 0) {
        blocked = FloatGrid(width, height);
        if (reduce)
            reduced = FloatGrid(384, 384);
    }
    for (int32_t a = 0; a < standalone; ++a) {
#pragma omp parallel for schedule(static) if (parallelPass(width, height))
        // Rebuilt for each forest, because the one before has occupied cells of its own.
        for (int32_t y = 0; y < height; ++y) {
            float* out = blocked.row(y);
            const uint16_t* taken = &map.occupation.at(0, y);
            const float* ground = map.heights.row(y);
            // A cell is blocked (1) when occupied or below the water. The single bar evaluates
            // both sides, which spares the loop a branch.
            for (int32_t x = 0; x < width; ++x)
                out[x] = ((taken[x] != 0) | (threshold > ground[x])) ? 1.0f : 0.0f;
        }
        if (reduce)
            reduced.resampleFrom(blocked);
        const FloatGrid& search = reduce ? reduced : blocked;
        search.distanceMap(distances);
        const kj::Array<CandidateCell> best = distances.findHighestCells(1, 0.0f);
        // Nothing has changed since the search, so further rounds would find no place either.
        if (best.isEmpty())
            break;
        // Leads from the searched grid back to the map's cells: a map 192 wide searched at 384
        // gives 0.5, so column 100 stands for 50.
        const float ratio = float(width) / float(search.width());
        const int32_t b = drawInt(random, params.forestStandaloneBrushCountRange.x,
                                  params.forestStandaloneBrushCountRange.y);
        kj::Array<kj::Vector2<int32_t>> area;
        for (int32_t c = 0; c < b; ++c) {
            // An angle in radians and a distance scatter the brushes around the centre; as the
            // distance is drawn directly, they crowd towards the middle.
            const float theta = draw01(random) * 360.0f * 0.017453292f;
            const float r = draw01(random) * params.forestStandaloneJitterRadius;
            const int32_t y = int32_t(std::floor((ratio * best[0].y + r * std::sin(theta)) * (1.0f / ts)));
            const int32_t x = int32_t(std::floor((std::cos(theta) * r + ratio * best[0].x) * (1.0f / ts)));
            area.append(kj::Vector2<int32_t>(x, y));
        }
        const ForestAreaGameplay& share = shares[roadAreas.count() + a];
        kj::Array<kj::Vector2<int32_t>> candidates = area;
        // As with the roads, the area's gameplay objects go in before its forest.
        append(placed, placeGameplayObjects(share.names, share.heightDiffRanges, candidates, random, factory,
                                            context, terrain));
        append(placed, sampleSpawnPoints(area, cover, map.landscape, random, factory, times, context, terrain));
    }

    // The total also covers the search and the gameplay objects, so the three parts do not add up
    // to it.
    print_message("Forest generation took %.2f seconds (brushes = %.2f, spawning = %.2f, overlaps = %.2f)\n",
                  kj::getTimeSeconds() - start, times.brushSeconds, times.spawningSeconds, times.overlapSeconds);
    return placed;
}
