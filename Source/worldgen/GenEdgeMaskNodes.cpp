// The nodes that stamp brushes at points along the border of the map: at random places on each
// edge (GenerateEdgeMask) or evenly spaced once around it (GenerateEdgeMaskFixedStep).
#include "engine/core/Array.h"
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/math/Random.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

#include <cstdint>
#include <utility>

namespace {

using Points = kj::Array<kj::Vector2<int32_t>>;

// low + (next output modulo (high - low + 1)); the range was checked.
int32_t drawCount(kj::Random& random, kj::Vector2<int32_t> range)
{
    // Widening to 64 bits keeps the subtraction from overflowing for a range such as (0,
    // 2147483647). For (2, 5) the span is 4, so an output of 10 gives 2 + 2 = 4.
    const uint32_t span = uint32_t(int64_t(range.y) - range.x + 1);
    return range.x + int32_t(random.nextU32() % span);
}

void checkRange(const char* node, kj::Vector2<int32_t> range, int32_t least)
{
    if (range.x < least || range.y < range.x)
        throw kj::Exception(kj::String::format("%s: pointsPerEdge (%d, %d) must be a range of counts from %d up!",
                                               node, range.x, range.y, least));
}

// Stamps a brush at every point in order, each brush drawn from a shuffled bag.
void stampPoints(const char* node, GenNodeContext& context, const GenEdgeMaskParams& params, const Points& points,
                 kj::Random& random, FloatGrid& out)
{
    // With no points to stamp, an empty brush list is not an error.
    if (points.isEmpty())
        return;
    const int32_t count = params.brushes.count();
    if (count == 0)
        throw kj::Exception(kj::String::format("%s: No brushes to stamp with!", node));
    const WorldGenContext* world = context.worldGenContext();
    BrushLibrary* library = world ? world->brushLibrary : nullptr;
    const float tileScale = world ? world->tileScale : 1.0f;
    if (!(tileScale > 0.0f))
        throw kj::Exception(kj::String::format("%s: The tile scale must be above 0!", node));
    const int32_t w = out.width();

    kj::Array<int32_t> bag;
    for (const kj::Vector2<int32_t>& point : points) {
        // A brush comes up again only after the bag has run out: with 3 brushes and 7 points the
        // bag is filled at points 1, 4 and 7. Each refill also takes one random number per brush,
        // so the number of brushes affects the later sizes and angles.
        if (bag.isEmpty()) {
            for (int32_t i = 0; i < count; ++i)
                bag.append(i);
            for (int32_t j = 0; j < count; ++j)
                std::swap(bag[j], bag[int32_t(random.nextU32() % uint32_t(count))]);
        }
        const GenEdgeMaskBrush& choice = params.brushes[bag.last()];
        bag.removeLast();

        const char* file = choice.filename.cStr();
        const FloatGrid* brush = library ? library->findBrush(file) : nullptr;
        if (!brush && library) {
            library->loadBrush(file);
            brush = library->findBrush(file);
        }
        if (!brush)
            throw kj::Exception(kj::String::format("Unknown brush '%s'", file));
        // Both numbers are drawn before the empty-brush test, so a skipped stamp uses up as many
        // as a real one and the following points keep their values.
        const float r1 = random.nextUnit();
        const float r2 = random.nextUnit();
        if (brush->isEmpty() || w <= 0)
            continue;
        const float sizeMeters = choice.sizeMetersRange.x + r1 * (choice.sizeMetersRange.y - choice.sizeMetersRange.x);
        const float angle = r2 * 360.0f;
        // The size as a share of the map's width, turned into cells and divided by the brush's
        // width. 30 metres at tile scale 0.5 on a map 200 wide is 0.3 of it, or 60 cells; a brush
        // 40 wide is scaled by 1.5.
        const float factor = sizeMeters / (float(w) * tileScale) * float(w) / float(brush->width());
        StampRotation rotation;
        rotation.freeAngle = true;
        rotation.angleDegrees = angle;
        out.stampScaled(*brush, factor, 1.0f, {float(point.x), float(point.y)}, rotation);
    }
}

} // namespace

void GenerateEdgeMask::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    checkRange(name(), params.pointsPerEdge, 0);
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    // Each edge and the brush choice have their own generator, so the number of points drawn for
    // one edge does not shift the positions on another.
    kj::Random brushRandom, edge1, edge2, edge3, edge4;
    brushRandom.seed(seed);
    edge1.seed(seed);
    edge2.seed(seed + 1);
    edge3.seed(seed + 2);
    edge4.seed(seed + 3);

    Points points;
    // Corners go in first and so take the first brushes from the bag.
    if (params.stampCorners) {
        points.append({0, h});
        points.append({w, h});
        points.append({0, 0});
        points.append({w, 0});
    }
    // The + 1 makes the far end reachable: w = 100 gives positions 0 to 100. It also keeps the
    // modulo from dividing by 0 on an empty grid.
    const uint32_t across = uint32_t(w) + 1;
    const uint32_t down = uint32_t(h) + 1;
    int32_t n = drawCount(edge1, params.pointsPerEdge);
    for (int32_t i = 0; i < n; ++i)
        points.append({int32_t(edge1.nextU32() % across), h});
    n = drawCount(edge2, params.pointsPerEdge);
    for (int32_t i = 0; i < n; ++i)
        points.append({int32_t(edge2.nextU32() % across), 0});
    n = drawCount(edge3, params.pointsPerEdge);
    for (int32_t i = 0; i < n; ++i)
        points.append({0, int32_t(edge3.nextU32() % down)});
    n = drawCount(edge4, params.pointsPerEdge);
    for (int32_t i = 0; i < n; ++i)
        points.append({w, int32_t(edge4.nextU32() % down)});

    stampPoints(name(), context, params, points, brushRandom, *out);
}

void GenerateEdgeMaskFixedStep::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    checkRange(name(), params.pointsPerEdge, 1);
    FloatGrid* out = context.createFloatOutput("out");
    const int32_t w = out->width();
    const int32_t h = out->height();
    kj::Random random;
    random.seed(seed);
    const int32_t n = drawCount(random, params.pointsPerEdge);
    // checkRange has made sure that n is at least 1. The four loops go once round the border, each
    // starting in a corner and ending a step before the next, so no corner is listed twice: w =
    // 100 and n = 3 give x = 0, 33, 66 along y = 0 and 99, 66, 33 on the way back.
    const int32_t stepX = w / n;
    const int32_t stepY = h / n;
    Points points;
    for (int32_t k = 0; k < n; ++k)
        points.append({k * stepX, 0});
    for (int32_t k = 0; k < n; ++k)
        points.append({w - 1, k * stepY});
    for (int32_t k = 0; k < n; ++k)
        points.append({w - 1 - k * stepX, h - 1});
    for (int32_t k = 0; k < n; ++k)
        points.append({0, h - 1 - k * stepY});

    stampPoints(name(), context, params, points, random, *out);
}
