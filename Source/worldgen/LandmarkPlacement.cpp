/*
 * Finds a place for one landmark and writes it into the world's grids. placeLandmark gets its
 * centres from a fixed position, the world's centre, the shore, a road socket or the candidates of
 * findCandidates, and tries them until one passes the checks on bounds, slope, water and roads.
 * The maps are then stamped into a set of working grids that replace the pass's own at the end. An
 * attempt that can still fail works on copies; any other takes the grids by move and has to give
 * them back even when a step throws. Growing the world shifts all stored positions, so a failed
 * attempt undoes it with a negative resize before the next one starts.
 */
#include "worldgen/LandmarkPlacement.h"

#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/io/Log.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/LandmarkRoads.h"
#include "worldgen/LandmarkStamping.h"
#include "worldgen/RoadDrawing.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
// Used when there is no candidate list to run through: given positions, landmark worlds and
// landmarks beside roads.
constexpr int32_t kAttemptsWithoutCandidates = 20;

// The grids one attempt works on; empty until the attempt fills them.
struct WorkingGrids {
    // Emptiness is the signal between the helpers: growWorking fills all five grids, while
    // copyMissing and takeMissing touch just those still empty.
    FloatGrid height;
    FloatGrid roadMask;
    Grid16 occupation;
    Grid16 landscape;
    Grid16 biome;
};

// The cells of the reduced grid (made in scratch), or the source itself when it is smaller.
const FloatGrid& reduced(const FloatGrid& source, FloatGrid& scratch)
{
    // One short side is enough to keep the source. The result refers either to source or to
    // scratch, so both must outlive its use.
    if (source.isEmpty() || source.width() < kCandidateGridSize || source.height() < kCandidateGridSize)
        return source; // too small to reduce
    scratch = FloatGrid(kCandidateGridSize, kCandidateGridSize, 0.0f);
    scratch.downsampleFrom(source);
    return scratch;
}

// The candidates of the free space (cells of the world grid): none for a landmark world, the
// centre for the first landmark on the shore.
kj::Array<CandidateCell> findCandidates(LandmarkPassData& data, const GenLandmarkParams& params, WorldMap& worldMap,
                                        const kj::Array<uint16_t>& roadBiomeIds, float water, int32_t fw, int32_t fh)
{
    // Marks taken cells with 1, turns the mask into a distance map at reduced size and picks cells
    // whose distance suits the footprint. The order of the returned list is the order in which
    // placeLandmark tries them.
    const FloatGrid& heights = *data.heightGrid;
    const bool onShore = params.isOnShore;
    kj::Array<CandidateCell> cells;
    if (params.isLandmarkWorld)
        return cells;
    if (onShore && worldMap.landmarks.isEmpty()) {
        cells.append(CandidateCell{float(heights.width() / 2), float(heights.height() / 2), 0.0f});
        return cells;
    }

    const Grid16& biomes = *data.biomeGrid;
    const Grid16& occupation = worldMap.occupation;
    const int32_t w = occupation.width(), h = occupation.height();
    // The mask has the size of the occupation grid, and the final scaling back is based on its
    // width.
    FloatGrid mask(w, h, 0.0f);
    // One flag per biome id: whether it is a road biome.
    std::vector<uint8_t> isRoad(size_t(1) << 16, 0);
    for (uint16_t id : roadBiomeIds)
        isRoad[id] = 1;
    // Taken: occupied, a road biome, or (off the shore) under water; the biome and height
    // grids count only where they reach.
#pragma omp parallel for schedule(static) if (int64_t(w) * h >= kParallelCheapCells)
    for (int32_t y = 0; y < h; ++y) {
        // The three passes over a row only ever add taken cells: a later test that does not apply
        // keeps the earlier value.
        float* out = mask.row(y);
        const uint16_t* taken = occupation.cells() + int64_t(y) * w;
        for (int32_t x = 0; x < w; ++x)
            out[x] = taken[x] != 0 ? 1.0f : 0.0f;
        // A row below the biome grid gets an end of 0, so the null pointer is never read.
        const int32_t biomeEnd = y < biomes.height() ? std::min(w, biomes.width()) : 0;
        const uint16_t* biome = biomeEnd > 0 ? biomes.cells() + int64_t(y) * biomes.width() : nullptr;
        for (int32_t x = 0; x < biomeEnd; ++x)
            out[x] = isRoad[biome[x]] ? 1.0f : out[x];
        // On the shore the water test is dropped by the same means, with an end of 0.
        const int32_t heightEnd = !onShore && y < heights.height() ? std::min(w, heights.width()) : 0;
        const float* height = heightEnd > 0 ? heights.row(y) : nullptr;
        for (int32_t x = 0; x < heightEnd; ++x)
            out[x] = height[x] < water ? 1.0f : out[x];
    }
    FloatGrid distances, scratch;
    reduced(mask, scratch).distanceMap(distances);

    if (onShore) {
        FloatGrid heightScratch;
        const FloatGrid& reducedHeights = reduced(heights, heightScratch);
        FloatGrid shrunk(reducedHeights.width(), reducedHeights.height(), 0.0f);
        shrunk.shrinkFrom(reducedHeights);
        const int32_t dw = std::min(distances.width(), reducedHeights.width());
        const int32_t dh = std::min(distances.height(), reducedHeights.height());
        // Clears cells that lie under water and land whose shrunk value is still land. What keeps
        // its distance is land whose shrunk value falls below the water level, which is a band
        // along the shore.
        for (int32_t y = 0; y < dh; ++y)
            for (int32_t x = 0; x < dw; ++x)
                if (water > reducedHeights.at(x, y) || shrunk.at(x, y) >= water)
                    distances.at(x, y) = 0.0f;
    }

    // World cells per reduced cell; 1 when the mask was too small to be reduced.
    const float s = distances.width() > 0 ? float(w) / float(distances.width()) : 1.0f;
    const int32_t m = std::max(fw, fh);
    // Half the diagonal of a square on the longer side, the room needed to fit any rotation. A
    // footprint of 40 cells gives 28.3, which at s = 4 is about 7.1 reduced cells.
    const float r = float(m) * 0.5f * 1.4142135f;
    if (onShore) {
        cells = distances.findCellsNearValue(r / s);
        for (const CandidateCell& c : distances.findHighestCells(20, r / s))
            cells.append(c);
    } else {
        // Asks for the full side plus a margin for the coarseness of the reduced grid: with m = 40
        // and s = 4 this is (4 + 2 + 40) / 4 = 11.5.
        kj::Array<CandidateCell> snug = distances.findSnugCells((std::ceil(s) + 2.0f + float(m)) / s);
        kj::Array<CandidateCell> open = distances.findHighestCells(10, r / s);
        // Compulsory landmarks try the most open places first, the others the tightest fit, which
        // leaves open ground for later ones.
        kj::Array<CandidateCell>& first = params.isCompulsory ? open : snug;
        kj::Array<CandidateCell>& second = params.isCompulsory ? snug : open;
        cells = std::move(first);
        for (const CandidateCell& c : second)
            cells.append(c);
    }
    // Back from reduced cells to world cells, positions and distances alike.
    for (CandidateCell& c : cells) {
        c.x *= s;
        c.y *= s;
        c.value *= s;
    }
    return cells;
}

// Turns by quarter circles from the x axis towards the y axis: (1, 0) with one turn becomes about
// (0, 1).
kj::Vector2<float> rotated(kj::Vector2<float> v, int32_t turns)
{
    const float a = float(turns) * kPi * 0.5f;
    const float c = std::cos(a), s = std::sin(a);
    return kj::Vector2<float>(v.x * c - v.y * s, v.x * s + v.y * c);
}

// The shore point on the line from the centre through the candidate, the landmark turned to face
// inland and moved so that its road point lies on the shore.
kj::Vector2<int32_t> shoreCentre(const LandmarkPassData& data, const GenLandmarkParams& params,
                                 const CandidateCell& candidate, float water, float tileScale, kj::Random& random,
                                 int32_t& rotation)
{
    const FloatGrid& heights = *data.heightGrid;
    const kj::Vector2<float> centre(float(heights.width() / 2), float(heights.height() / 2));
    const kj::Vector2<float> target(std::floor(candidate.x + 0.5f), std::floor(candidate.y + 0.5f));
    kj::Vector2<float> d = target - centre;
    const float length2 = d.x * d.x + d.y * d.y;
    // A candidate on the centre itself has no direction, so a random one is drawn. This is the
    // normal case for the first landmark on the shore, whose single candidate is the centre.
    if (length2 > 1e-5f) {
        const float length = std::sqrt(length2);
        d = kj::Vector2<float>(d.x / length, d.y / length);
    } else {
        const float a = random.nextUnit() * 2.0f * kPi;
        d = kj::Vector2<float>(std::cos(a), std::sin(a));
    }
    const float hw = float(data.gridWidth) * 0.5f, hh = float(data.gridHeight) * 0.5f;
    kj::Vector2<float> p = centre, shore = centre;
    bool wasLand = true;
    // Walks outwards in steps of one cell until half the grid's width or height is used up.
    while (p.x > centre.x - hw && p.x < centre.x + hw && p.y > centre.y - hh && p.y < centre.y + hh) {
        const int32_t x = int32_t(p.x), y = int32_t(p.y);
        // Points outside the height grid count as height 0.
        const float sample =
            x >= 0 && y >= 0 && x < heights.width() && y < heights.height() ? heights.at(x, y) : 0.0f;
        const bool land = sample >= water;
        // The walk does not stop at the first crossing from land to water, so the last one wins
        // and a lake on the way does not pass for the coast. As wasLand starts true, a centre
        // under water is itself the first crossing.
        if (!land && wasLand)
            shore = p;
        wasLand = land;
        p = p + d;
    }
    // Faces from the shore to the centre. If no crossing was found, both are the same point and a
    // random turn is drawn.
    rotation = quarterTurnTowards(shore, centre, random);
    const kj::Vector2<float> road = rotated(kj::Vector2<float>(params.roadPosition.x, params.roadPosition.y), rotation);
    // The road point is in world units and is divided down to cells: shore x 100, rotated road x 8
    // and tile scale 2 put the centre at 96.
    return kj::Vector2<int32_t>(int32_t(std::floor(shore.x - road.x / tileScale + 0.5f)),
                                int32_t(std::floor(shore.y - road.y / tileScale + 0.5f)));
}

// Grows every working grid to the new world size with the old one at (n, n).
void growWorking(WorkingGrids& working, LandmarkPassData& data, WorldMap& worldMap, const WorldGenContext& context,
                 int32_t n)
{
    // Needs resizeWorld to have run first, since it sizes the grids by the new gridWidth and
    // gridHeight. The pass's own grids are only read and keep their old size until keepWorking, so
    // undoing the growth means resizing back and dropping the working set.
    const uint16_t defaultBiome = context.biomeTable && context.generatorParams
                                      ? context.biomeTable->findBiomeId(context.generatorParams->defaultBiome.cStr())
                                      : BiomeTable::kNoBiome;
    // Thrown before any grid is made; placeLandmark catches it to shrink the world again.
    if (defaultBiome == BiomeTable::kNoBiome)
        throw kj::Exception(kj::String::format(
            "Default biome \"%s\" not found",
            context.generatorParams ? context.generatorParams->defaultBiome.cStr() : ""));
    const int32_t w = data.gridWidth, h = data.gridHeight;
    // The new border gets height 0, no road, no occupant, grass and the default biome.
    working.height = FloatGrid(w, h, 0.0f);
    working.height.copyAt(*data.heightGrid, n, n);
    working.roadMask = FloatGrid(w, h, 0.0f);
    working.roadMask.copyAt(data.roadMask, n, n);
    working.occupation = Grid16(w, h);
    working.occupation.copyAt(worldMap.occupation, n, n);
    working.landscape = Grid16(w, h);
    working.landscape.fill(uint16_t(LandscapeId::Grass));
    working.landscape.copyAt(worldMap.landscape, n, n);
    working.biome = Grid16(w, h);
    working.biome.fill(defaultBiome);
    working.biome.copyAt(*data.biomeGrid, n, n);
}

// Leaves the pass's grids untouched, so a failed attempt simply drops the working set. After
// growWorking nothing is empty and nothing is copied.
void copyMissing(WorkingGrids& working, LandmarkPassData& data, WorldMap& worldMap)
{
    if (working.height.isEmpty())
        working.height = *data.heightGrid;
    if (working.roadMask.isEmpty())
        working.roadMask = data.roadMask;
    if (working.occupation.isEmpty())
        working.occupation = worldMap.occupation;
    if (working.landscape.isEmpty())
        working.landscape = worldMap.landscape;
    if (working.biome.isEmpty())
        working.biome = *data.biomeGrid;
}

// The grids an attempt that cannot fail any more works on: the pass's own, taken rather than
// copied; they go back whole (as far as the attempt got) when a step throws.
void takeMissing(WorkingGrids& working, LandmarkPassData& data, WorldMap& worldMap)
{
    // From here on the pass's grid is moved-from and must not be read until keepWorking puts it
    // back. After growth the working grid is already filled, and the old one stays until it is
    // replaced.
    if (working.height.isEmpty())
        working.height = std::move(*data.heightGrid);
    if (working.roadMask.isEmpty())
        working.roadMask = std::move(data.roadMask);
    if (working.occupation.isEmpty())
        working.occupation = std::move(worldMap.occupation);
    if (working.landscape.isEmpty())
        working.landscape = std::move(worldMap.landscape);
    if (working.biome.isEmpty())
        working.biome = std::move(*data.biomeGrid);
}

// Puts the working grids in the pass's place.
void keepWorking(WorkingGrids& working, LandmarkPassData& data, WorldMap& worldMap)
{
    *data.heightGrid = std::move(working.height);
    // The grids are moved, so the working set must not be used afterwards.
    data.roadMask = std::move(working.roadMask);
    worldMap.occupation = std::move(working.occupation);
    worldMap.landscape = std::move(working.landscape);
    *data.biomeGrid = std::move(working.biome);
}

// A grid of value where the source is not 0, 0 elsewhere.
Grid16 maskOf(const Grid16& source, uint16_t value)
{
    Grid16 out(source.width(), source.height());
    const int64_t count = source.cellCount();
    for (int64_t i = 0; i < count; ++i)
        out.cells()[i] = source.cells()[i] != 0 ? value : 0;
    return out;
}

void stampBiomeMaps(WorkingGrids& working, const WorldMapLandmark& record, const GenLandmarkParams& params,
                    const WorldGenContext& context, uint16_t occupationValue, float tileScale)
{
    // With a biome image, its non-zero pixels decide which cells are stamped; without one the
    // whole rectangle is filled and the biome grid stays as it is.
    const kj::Rect2i cells = areaInCells(record.areaWU, tileScale);
    const uint16_t landscape = uint16_t(uint16_t(params.landscapeId) & 0xFF);
    const int32_t turns = int32_t(record.rotation);
    if (!params.biomeMap.isEmpty()) {
        if (!context.biomeTable)
            throw kj::Exception("No biome table for the landmark's biome map");
        Grid16 image;
        context.biomeTable->loadBiomeImage(image, landmarkFiles(context), landmarkMapPath(params.biomeMap.cStr()).cStr(),
                                           cells.width, cells.height);
        // Kept as a fraction of a cell, because the area has its exact size in world units and its
        // middle need not fall on a whole cell.
        const kj::Vector2<float> centre((record.areaWU.x + record.areaWU.width / 2.0f) / tileScale,
                                        (record.areaWU.y + record.areaWU.height / 2.0f) / tileScale);
        working.biome.stampRotatedIds(image, turns, centre, {});
        // A landmark that is biome only does not claim its cells, so later landmarks can still be
        // placed there.
        if (!params.isBiomeOnly)
            working.occupation.stampRotatedIds(maskOf(image, occupationValue), turns, centre, {});
        working.landscape.stampRotated(maskOf(image, landscape), turns, centre, {});
    } else {
        if (!params.isBiomeOnly)
            working.occupation.fillRect(occupationValue, cells.x, cells.y, cells.width, cells.height);
        working.landscape.fillRect(landscape, cells.x, cells.y, cells.width, cells.height);
    }
}

double elapsedSince(double started)
{
    return kj::getTimeSeconds() - started;
}

} // namespace

// Rounds the angle to the nearest quarter turn: 0 is +x, 1 is +y, 2 is -x and 3 is -y. The factor
// is 2 / pi. For (0, -1) the angle becomes 1.5 pi, then 3; an angle of 350 degrees rounds to 4,
// and the remainder brings it back to 0.
int32_t quarterTurnOfDirection(kj::Vector2<float> d)
{
    float a = std::atan2(d.y, d.x);
    if (a < 0.0f)
        a += 2.0f * kPi;
    return int32_t(std::floor(a * 0.63661975f + 0.5f)) % 4;
}

int32_t quarterTurnTowards(kj::Vector2<float> from, kj::Vector2<float> to, kj::Random& random)
{
    const kj::Vector2<float> d = to - from;
    if (d.x != 0.0f || d.y != 0.0f)
        return quarterTurnOfDirection(d);
    // Drawn only when the points coincide, so the number of draws depends on the positions.
    return int32_t(random.nextU32() & 3u);
}

// Adds n cells on each side, or removes them when n is negative, so a call with -n undoes one with
// n. It changes sizes and stored positions but no grid; the caller has to bring the grids in line.
void resizeWorld(LandmarkPassData& data, int32_t n, WorldGenContext& context, WorldMap& worldMap)
{
    data.gridWidth += 2 * n;
    data.gridHeight += 2 * n;
    // The old origin moves by n cells, so positions shift by one border while the world grows by
    // two: n = 8 at tile scale 2 shifts by 16 and widens by 32.
    const float b = float(n) * context.tileScale;
    if (context.worldSize) {
        context.worldSize->x += 2.0f * b;
        context.worldSize->y += 2.0f * b;
    }
    for (WorldMapLandmark& landmark : worldMap.landmarks) {
        landmark.areaWU.x += b;
        landmark.areaWU.y += b;
    }
    for (WorldMapRoad& road : worldMap.roads)
        for (WorldMapRoadPoint& point : road.points) {
            point.position.x += b;
            point.position.y += b;
        }
    for (RoadSocket& socket : data.roadSockets)
        socket.position = socket.position + kj::Vector2<float>(b, b);
    print_message("  %s the world to %ix%i.\n", n < 0 ? "Reverting" : "Expanding", data.gridWidth, data.gridHeight);
}

// Returns false when no place is found, with the world size back as it was, and throws on errors.
// A null roads means that none are built. Draws from random happen in the order of the attempts,
// so a check that accepts or rejects differently changes all later landmarks too.
bool placeLandmark(LandmarkPassData& data, const GenLandmarkParams& params, WorldGenContext& context,
                   kj::Random& random, WorldMap& worldMap, kj::AutoPtr<RoadGenerator>* roads,
                   const kj::Array<uint16_t>& roadBiomeIds, float water)
{
    const double t0 = kj::getTimeSeconds();
    print_message("Placing landmark \"%s\"...\n", params.filename.cStr());
    const float tileScale = context.tileScale > 0.0f ? context.tileScale : 1.0f;

    // Odd sizes count as the next even one.
    const auto even = [](int32_t v) { return int32_t(std::ceil(float(v) / 2.0f) - std::floor(float(-v) / 2.0f)); };
    // A size of 5 gives 3 - (-3) = 6, while 4 stays 4. Biome-only landmarks search with a token
    // footprint of 2 by 2 cells.
    int32_t fw = params.isBiomeOnly ? 2 : even(params.landmarkPlacementSizeT.x);
    int32_t fh = params.isBiomeOnly ? 2 : even(params.landmarkPlacementSizeT.y);
    // Shore landmarks and landmark worlds are let through, since their fixed centre may grow the
    // world.
    if (!params.isOnShore && !params.isLandmarkWorld && (fw > data.gridWidth || fh > data.gridHeight))
        return false;

    const bool attached = !params.attachedToRoadType.isEmpty();
    kj::Array<CandidateCell> candidates;
    bool searched = false;
    if (!attached && !params.position.hasValue()) {
        const double started = kj::getTimeSeconds();
        candidates = findCandidates(data, params, worldMap, roadBiomeIds, water, fw, fh);
        // A landmark world gets an empty list from findCandidates; leaving searched false gives it
        // the fixed number of attempts instead of none.
        searched = !params.isLandmarkWorld;
        data.distanceMapSeconds += elapsedSince(started);
    }
    const int32_t attempts = searched ? candidates.count() : kAttemptsWithoutCandidates;
    // Part of a cell counts as a whole one: 9 units at tile scale 2 take 5 cells.
    const int32_t sizeX = int32_t(std::ceil(params.sizeWU.x / tileScale));
    const int32_t sizeY = int32_t(std::ceil(params.sizeWU.y / tileScale));
    // Turns cell heights into world units for the slope and elevation checks.
    const float worldHeight = context.worldSize && context.worldSize->z > 0.0f ? context.worldSize->z : 1.0f;

    for (int32_t k = 0; k < attempts; ++k) {
        // Outside the quarter turns 0 to 3; it remains when no branch below picks one, as for a
        // landmark world.
        int32_t rotation = 4;
        bool hasElevation = params.elevation.hasValue();
        // A given elevation is measured from the water level, so it is raised by that level.
        float elevation = hasElevation ? params.elevation.value() + context.waterLevel : 0.0f;
        const double positioning = kj::getTimeSeconds();
        int32_t xc = 0, yc = 0;
        bool fixed = false;
        const RoadSocket* socket = nullptr;
        RoadSocket chosen;
        // A given position comes before the shore, and both come before the world's centre and a
        // road socket.
        if (params.position.hasValue() || params.isOnShore || params.isLandmarkWorld) {
            if (params.position.hasValue()) {
                const kj::Vector2<float> p = params.position.value();
                // The position is an offset in cells from the middle of the grid: 3.2 on a grid
                // 100 wide rounds to cell 53.
                xc = int32_t(std::floor(float(data.gridWidth) * 0.5f + p.x + 0.5f));
                yc = int32_t(std::floor(float(data.gridHeight) * 0.5f + p.y + 0.5f));
                if (params.rotation.hasValue())
                    rotation = int32_t(params.rotation.value());
            } else if (params.isOnShore) {
                const kj::Vector2<int32_t> c =
                    shoreCentre(data, params, candidates[k], water, tileScale, random, rotation);
                xc = c.x;
                yc = c.y;
            } else {
                xc = data.gridWidth / 2;
                yc = data.gridHeight / 2;
            }
            // Only a fixed centre may grow the world; the others have to fit as it is.
            fixed = true;
        } else if (!attached) {
            xc = int32_t(std::floor(candidates[k].x + 0.5f));
            yc = int32_t(std::floor(candidates[k].y + 0.5f));
            rotation = int32_t(random.nextU32() & 3u);
        } else {
            // Collects the sockets on roads with the wanted name, skipping any whose road index is
            // out of range.
            kj::Array<int32_t> matching;
            for (int32_t i = 0; i < data.roadSockets.count(); ++i) {
                const int32_t road = data.roadSockets[i].roadIndex;
                if (road >= 0 && road < worldMap.roads.count() && worldMap.roads[road].name == params.attachedToRoadType)
                    matching.append(i);
            }
            // Further attempts would see the same sockets, so the search ends at once.
            if (matching.isEmpty())
                return false;
            // A copy, so later changes to data.roadSockets cannot alter it.
            chosen = data.roadSockets[matching[int32_t(random.nextU32() % uint32_t(matching.count()))]];
            socket = &chosen;
            const WorldMapRoad& road = worldMap.roads[chosen.roadIndex];
            // Without a given elevation, the landmark takes the height of the road at the socket.
            if (!hasElevation && chosen.pointIndex >= 0 && chosen.pointIndex < road.points.count()) {
                elevation = road.points[chosen.pointIndex].position.z;
                hasElevation = true;
            }
            kj::Vector2<float> normal = chosen.normal;
            // Picks one of the two sides of the road with even odds.
            if (random.nextU32() % 100u < 50u)
                normal = kj::Vector2<float>(-normal.x, -normal.y);
            const int32_t q = quarterTurnOfDirection(normal);
            const float qa = float(q) * kPi * 0.5f;
            // The landmark stands in direction q from the road and is turned the opposite way to
            // face it: q = 0 gives rotation 2.
            rotation = quarterTurnOfDirection(kj::Vector2<float>(-std::cos(qa), -std::sin(qa)));
            const float ra = float(rotation) * kPi * 0.5f;
            // The landmark's edge stays one unit off the road. For q = 0, road width 4 and size 20
            // the centre lies 2 + 1 + 10 = 13 units along x, and the last terms move it by py
            // along y, so that the turned road point is level with the socket.
            const float gap = road.width * 0.5f + 1.0f, py = params.roadPosition.y;
            const float x = chosen.position.x + (gap + params.sizeWU.x * 0.5f) * std::cos(qa) + std::sin(ra) * py;
            const float y = chosen.position.y + (gap + params.sizeWU.y * 0.5f) * std::sin(qa) - std::cos(ra) * py;
            xc = int32_t(std::floor(x / tileScale));
            yc = int32_t(std::floor(y / tileScale));
        }

        // Room: a fixed centre near the border grows the world.
        WorkingGrids working;
        int32_t grown = 0;
        if (fixed) {
            const int32_t x0 = xc - sizeX / 2, y0 = yc - sizeY / 2;
            // The largest overhang on any side, or 0. With grid 100, size 20 and centre 5, x0 is
            // -5, so the grid grows by 5 on each side to 110 and the centre moves to 10.
            grown = std::max({0, x0 + sizeX - data.gridWidth, -x0, y0 + sizeY - data.gridHeight, -y0});
            if (grown > 0) {
                resizeWorld(data, grown, context, worldMap);
                try {
                    growWorking(working, data, worldMap, context, grown);
                } catch (...) {
                    // The grids of the pass are still the old ones, so shrinking the sizes and
                    // positions again restores a matching state.
                    resizeWorld(data, -grown, context, worldMap);
                    throw;
                }
                xc += grown;
                yc += grown;
            }
        }
        data.positioningSeconds += elapsedSince(positioning);
        const double placing = kj::getTimeSeconds();

        // Has to run before each continue after this point; otherwise the next attempt would start
        // from a grown size with the old grids.
        const auto fail = [&]() {
            if (grown > 0)
                resizeWorld(data, -grown, context, worldMap);
        };
        const int32_t x0 = xc - sizeX / 2, y0 = yc - sizeY / 2;
        const int32_t x1 = x0 + sizeX - 1, y1 = y0 + sizeY - 1;
        if (!(x0 >= 0 && x1 >= 0 && x0 < data.gridWidth && x1 < data.gridWidth && y0 >= 0 && y1 >= 0 &&
              y0 < data.gridHeight && y1 < data.gridHeight)) {
            print_message("  Out of bounds!\n");
            data.placingSeconds += elapsedSince(placing);
            fail();
            continue;
        }

        // A negative bound switches the check off. After growth it is skipped, because the height
        // grid of the pass still has the old size and x0, y0 refer to the new one.
        if (params.terrainAngleRange.x >= 0.0f && params.terrainAngleRange.y >= 0.0f && grown == 0) {
            const auto tangent = [](float degrees) {
                const float a = degrees * 0.017453292f;
                // Clamping both parts keeps the result from going negative: 45 degrees gives 1,
                // and 90 degrees or more gives a huge or infinite limit.
                return std::max(std::sin(a), 0.0f) / std::max(std::cos(a), 0.0f);
            };
            const float tmin = tangent(params.terrainAngleRange.x), tmax = tangent(params.terrainAngleRange.y);
            const FloatGrid& h = *data.heightGrid;
            const float cs = context.worldSize && h.width() > 0 ? context.worldSize->x / float(h.width()) : 1.0f;
            bool steep = false;
            // Stops one short of the last row and column, since each cell is compared with its
            // right and lower neighbours.
            for (int32_t y = y0; y < y1 && !steep; ++y)
                for (int32_t x = x0; x < x1; ++x) {
                    // Rise over run in world units: a difference of 0.01 in a world 100 high with
                    // cells 2 wide is a slope of 0.5.
                    const float sx = std::fabs(h.at(x, y) - h.at(x + 1, y)) * worldHeight / cs;
                    const float sy = std::fabs(h.at(x, y) - h.at(x, y + 1)) * worldHeight / cs;
                    // Both axes must lie within the range, so with a lower bound above 0 flat
                    // ground fails too. The negated form also rejects NaN.
                    if (!(sx >= tmin && sx <= tmax && sy >= tmin && sy <= tmax)) {
                        steep = true;
                        break;
                    }
                }
            if (steep) {
                print_message("  Slope requirements not met!\n");
                data.placingSeconds += elapsedSince(placing);
                fail();
                continue;
            }
        }

        if (attached) {
            // Free candidates had their water cells masked out already, but a place beside a road
            // was never checked.
            if (!fixed && data.overlapsWater(kj::Rect2i(x0, y0, sizeX, sizeY), water)) {
                print_message("  In water!\n");
                data.placingSeconds += elapsedSince(placing);
                fail();
                continue;
            }
            bool onRoad = false;
            // Road cells are known by their biome, so one cell of a road biome in the footprint
            // rejects the place.
            for (int32_t y = y0; y <= y1 && !onRoad; ++y)
                for (int32_t x = x0; x <= x1 && !onRoad; ++x)
                    onRoad = roadBiomeIds.contains(data.biomeGrid->at(x, y));
            if (onRoad) {
                data.placingSeconds += elapsedSince(placing);
                fail();
                continue;
            }
        }

        WorldMapLandmark record;
        // Keeps the address, so the parameters must outlive the record in the world map.
        record.params = &params;
        // The corner lies on a whole cell, while the size keeps its exact value in world units.
        record.areaWU = kj::Rect2f(float(x0) * tileScale, float(y0) * tileScale, params.sizeWU.x, params.sizeWU.y);
        record.rotation = RotationType(rotation);
        if (hasElevation)
            record.baseObjectZ.set(elevation);
        record.landmarkId = kj::String::format("%s|xT%i_yT%i\n", params.filename.cStr(), xc, yc);
        record.heightMapOpacitySizeMultiplier = params.heightMapOpacitySizeMultiplier;
        data.placingSeconds += elapsedSince(placing);

        if (attached && hasElevation) {
            const FloatGrid& h = *data.heightGrid;
            const kj::Rect2i cells = areaInCells(record.areaWU, tileScale);
            float lo = INFINITY, hi = -INFINITY;
            for (int32_t y = std::max(cells.y, 0); y < std::min(cells.y + cells.height, h.height()); ++y)
                for (int32_t x = std::max(cells.x, 0); x < std::min(cells.x + cells.width, h.width()); ++x) {
                    lo = std::min(lo, h.at(x, y));
                    hi = std::max(hi, h.at(x, y));
                }
            const float e = elevation;
            // Allows the landmark to stand at most 12 units above the lowest ground and 6 below
            // the highest. At elevation 30 with ground from 20 to 35 the gaps are 10 and 5, which
            // pass; a low point of 17 would fail.
            if (e - lo * worldHeight > 12.0f || hi * worldHeight - e > 6.0f) {
                fail();
                continue;
            }
        }

        // Only a road that cannot be built fails the attempt from here on; any other attempt works
        // on the grids themselves.
        const bool mayFail = roads && *roads && !attached && !params.isCompulsory;
        double started = kj::getTimeSeconds();
        // Copies cost time and memory, so they are made only when a failed road may force the
        // attempt to be dropped.
        if (mayFail)
            copyMissing(working, data, worldMap);
        else
            takeMissing(working, data, worldMap);
        data.candidateCopyingSeconds += elapsedSince(started);
        try {
            started = kj::getTimeSeconds();
            if (!params.isBiomeOnly)
                stampLandmarkMaps(working.height, working.roadMask, record, context);
            data.heightMapSeconds += elapsedSince(started);
            started = kj::getTimeSeconds();
            // The index the landmark is about to get, plus 1, so that 0 stays the mark of a free
            // cell.
            stampBiomeMaps(working, record, params, context, uint16_t(worldMap.landmarks.count() + 1), tileScale);
            data.biomeMapSeconds += elapsedSince(started);

            started = kj::getTimeSeconds();
            // The new record goes into a copy of the list, so a failed road leaves the world's
            // list without it.
            kj::Array<WorldMapLandmark> landmarks = worldMap.landmarks;
            const int32_t index = landmarks.count();
            landmarks.append(record);
            data.candidateCopyingSeconds += elapsedSince(started);

            if (roads && *roads) {
                // The four grids are working ones, but the road list is the world's own.
                RoadPassGrids grids{&working.height, &working.roadMask, &working.biome, &working.occupation,
                                    &worldMap.roads};
                if (attached && socket) {
                    WorldMapRoad road;
                    connectLandmarkToSocket(**roads, road, grids, landmarkRoadEnd(landmarks[index]), *socket);
                    // The socket is used up only if the road was drawn; a negative result leaves
                    // it for others.
                    if (renderRoadsOnGpu(**roads, grids, road, nullptr) >= 0)
                        data.removeRoadSocket(*socket);
                } else if (!attached && !params.isCompulsory) {
                    // Reached under the same conditions that set mayFail, so the pass's grids are
                    // whole and the copies can be dropped.
                    if (!buildRoads(data, grids, *roads, landmarks, index, water)) {
                        fail();
                        continue;
                    }
                }
            }

            started = kj::getTimeSeconds();
            // The grids go back before the list is replaced; from here the landmark is part of the
            // world.
            keepWorking(working, data, worldMap);
            worldMap.landmarks = std::move(landmarks);
            data.candidateCopyingSeconds += elapsedSince(started);
            data.placementSeconds += elapsedSince(t0);
            return true;
        } catch (...) {
            // Taken grids are handed back with whatever was stamped so far, so the caller is not
            // left with moved-from ones. Copies are dropped, since the originals were never
            // touched.
            if (!mayFail)
                keepWorking(working, data, worldMap);
            throw;
        }
    }
    data.placementSeconds += elapsedSince(t0);
    print_message("Landmark \"%s\": No valid place found on the map!\n", params.filename.cStr());
    return false;
}
