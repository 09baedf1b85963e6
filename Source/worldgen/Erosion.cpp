/*
 * Simulates water wearing down layered terrain. The constructor adds the layers into the height
 * map and picks river sources; each iteration then moves water and derives its velocity, exchanges
 * soil between layers and suspended sediment, carries the sediment along, evaporates water and
 * lets steep or shallow drops slump. The steps share the caller's grids plus velocity, flux and
 * scratch grids kept between calls, so their order matters. Parallel loops draw only from
 * generators seeded by row or tile number, which keeps results independent of scheduling. The
 * filter node copies its inputs to its outputs and erodes those copies in place.
 */
#include "worldgen/Erosion.h"

#include "engine/core/Exception.h"
#include "engine/math/Random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Pipe p of a cell carries its flux toward the cell plus kPipes[p].
constexpr int32_t kPipes[4][2] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};

// Side of the square tiles that the dissolving step walks in a shuffled order of their own. The
// tile grid does not depend on the thread count.
constexpr int32_t kTile = 32;

// Smaller grids run on one thread: waking the team would cost more than the work.
constexpr int64_t kParallelCells = 64 * 64;

// Only chooses between one thread and the team; both paths walk the same rows and tiles with the
// same seeds, so changing the limit does not change the terrain.
bool worthThreads(const FloatGrid& grid)
{
    return grid.cellCount() >= kParallelCells;
}

// Seed of the generator of one row or tile, from one draw of the run's generator.
uint32_t streamSeed(uint32_t base, uint32_t index)
{
    // Depends on base and index alone, so a row or tile gets the same sequence whichever thread
    // takes it. The unsigned products wrap, and the shifts and multiplications scatter consecutive
    // indices into seeds that are far apart.
    uint32_t h = base ^ (index * 0x9E3779B9u);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// FloatGrid::findLowestNeighbour for a cell off the border: the same neighbour order and ties.
kj::Vector2<int32_t> lowestInnerNeighbour(const FloatGrid& grid, int32_t x, int32_t y)
{
    // The offsets and the values below are parallel lists and must stay in the same order. The
    // strict comparison lets the first of equally low neighbours win, and a cell with nothing
    // lower around it returns (0, 0).
    static constexpr int32_t kOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    const float* above = grid.row(y - 1) + x;
    const float* here = grid.row(y) + x;
    const float* below = grid.row(y + 1) + x;
    const float values[8] = {here[-1], above[-1], above[0], above[1], here[1], below[1], below[0], below[-1]};
    float best = here[0];
    int32_t lowest = -1;
    for (int32_t i = 0; i < 8; ++i)
        if (values[i] < best) {
            best = values[i];
            lowest = i;
        }
    return lowest < 0 ? kj::Vector2<int32_t>(0, 0) : kj::Vector2<int32_t>(kOffsets[lowest][0], kOffsets[lowest][1]);
}

} // namespace

// The grids stay the caller's and are changed in place, and the generator is held by reference, so
// all of them must outlive this object. The parameters are copied.
HydraulicErosion::HydraulicErosion(const ErosionGrids& grids, const GenWaterErosionParams& water,
                                   const GenThermoErosionParams& thermo, kj::Random& random)
    : m_grids(grids), m_water(water), m_thermo(thermo), m_random(random)
{
    FloatGrid& heightMap = *m_grids.heightMap;
    const int32_t w = heightMap.width();
    const int32_t h = heightMap.height();
    const bool parallel = worthThreads(heightMap);
    // The layers are added onto what the height map already holds, so it has to come in zeroed to
    // end as their sum.
    for (FloatGrid* layer : m_grids.heightLayers) {
#pragma omp parallel for schedule(static) if (parallel)
        for (int32_t y = 0; y < h; ++y) {
            const float* source = layer->row(y);
            float* row = heightMap.row(y);
            for (int32_t x = 0; x < w; ++x)
                row[x] += source[x];
        }
    }
    m_velocityX = FloatGrid(w, h, 0.0f);
    m_velocityY = FloatGrid(w, h, 0.0f);
    m_scratch = FloatGrid(w, h, 0.0f);
    const FloatGrid* first = m_grids.heightLayers.isEmpty() ? &heightMap : m_grids.heightLayers[0];
    for (FloatGrid& flux : m_flux)
        flux = FloatGrid(first->width(), first->height(), 0.0f);
    // Without rivers no number is drawn here, so turning rivers on shifts every later draw of the
    // run.
    if (m_water.riverCount <= 0)
        return;
    // River sources: the first qualifying cells of a shuffled order.
    kj::Array<kj::Vector2<int32_t>> cells;
    cells.resize(int32_t(int64_t(w) * h));
    int32_t i = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            cells[i++] = kj::Vector2<int32_t>(x, y);
    const uint32_t n = uint32_t(cells.count());
    // Shuffling first and then taking cells in order gives distinct sources at random places. The
    // whole grid is shuffled, one draw per cell, however few sources are wanted. An empty grid
    // skips the loop and with it the modulo by zero.
    for (uint32_t k = 0; k < n; ++k)
        std::swap(cells[int32_t(k)], cells[int32_t(m_random.nextU32() % n)]);
    for (const kj::Vector2<int32_t>& cell : cells) {
        // Sources are chosen once, from the terrain before erosion. If too few cells reach the
        // threshold, the list simply ends up shorter than riverCount.
        if (heightMap.at(cell.x, cell.y) >= m_water.riverStartHeightThreshold)
            m_riverSources.append(cell);
        if (m_riverSources.count() >= m_water.riverCount)
            break;
    }
}

void HydraulicErosion::run()
{
    if (m_grids.heightLayers.isEmpty())
        return;
    for (int32_t i = 0; i < m_water.iterations; ++i)
        iterate(i);
}

// Flow comes first because dissolving and transport use the velocity it computes. River water is
// added after it, so it counts for the water depth in this iteration but starts to move in the
// next. Rivers run only while it rains: with a duration of 50, iterations 0 to 49 get both.
void HydraulicErosion::iterate(int32_t iteration)
{
    const bool raining = iteration < m_water.rainDurationInIterations;
    flow(raining);
    if (raining)
        rivers();
    erodeAndDeposit();
    transportAndEvaporate();
    applyThermalErosion(m_thermo, *m_grids.heightMap);
}

// Both passes write only their own cells and read what the other pass does not write, so rows run
// in parallel and the result does not depend on any cell order. Rain falls in the second pass,
// after the cell's water and velocity are updated; each row draws its amounts from a generator
// of its own, seeded from one draw of the run's.
void HydraulicErosion::flow(bool raining)
{
    FloatGrid& water = *m_grids.water;
    const FloatGrid& heightMap = *m_grids.heightMap;
    const FloatGrid& sediment = *m_grids.sediment;
    const int32_t w = heightMap.width();
    const int32_t h = heightMap.height();
    const bool parallel = worthThreads(heightMap);
    const float dt = m_water.timeStep;
    const float gain = dt * m_water.waterFlowRate;
    const float dampening = m_water.waterFlowDampening;
    const float maxOutflux = m_water.maxWaterOutflux;
    auto surface = [&](int32_t x, int32_t y) { return water.at(x, y) + heightMap.at(x, y) + sediment.at(x, y); };
    auto fluxAt = [&](int32_t k, int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : m_flux[k].at(x, y);
    };
    const kj::Vector2<float> range = m_water.rainAmountRange;
    const bool byAltitude = bool(m_water.maxRainAltitude);
    const float peak = byAltitude ? *m_water.maxRainAltitude : 0.0f;
    auto rainAt = [&](kj::Random& random, int32_t x, int32_t y) {
        float r = range.x + random.nextUnit() * (range.y - range.x);
        // Rain is strongest at the peak altitude and fades linearly to nothing at heights 0 and 1.
        // With the peak at 0.6, height 0.3 gets half the amount, and so does 0.8, as 1 - 0.2 /
        // 0.4. The tests on height also keep both divisors above zero.
        if (byAltitude) {
            const float height = heightMap.at(x, y);
            if (height < peak)
                r *= height > 0.0f ? height / peak : 0.0f;
            else if (height > peak)
                r *= height >= 1.0f ? 0.0f : 1.0f - (height - peak) / (1.0f - peak);
        }
        return r;
    };
    // Drawn once before the parallel region, since the shared generator must not be used by
    // several threads. A dry iteration makes no draw here.
    const uint32_t rainBase = raining ? m_random.nextU32() : 0u;
#pragma omp parallel if (parallel)
    {
#pragma omp for schedule(dynamic, 4)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                float total = 0.0f;
                const float here = surface(x, y);
                float next[4];
                for (int32_t k = 0; k < 4; ++k) {
                    const int32_t qx = x + kPipes[k][0];
                    const int32_t qy = y + kPipes[k][1];
                    if (qx < 0 || qy < 0 || qx >= w || qy >= h)
                        next[k] = 0.0f;
                    else
                        next[k] = std::max(0.0f, m_flux[k].at(x, y) * dampening + (here - surface(qx, qy)) * gain);
                    total += next[k];
                }
                // Scales the four pipes together so that a cell cannot send out more than its
                // water times maxOutflux. With water 0.02, a limit of 1, a step of 0.1 and a total
                // of 0.5, the pipes ask for 0.05 and are scaled by 0.4. A dry cell sends nothing.
                if (total * dt > 0.0f) {
                    const float k = std::min(1.0f, water.at(x, y) * maxOutflux / (total * dt));
                    for (float& f : next)
                        f *= k;
                }
                for (int32_t k = 0; k < 4; ++k)
                    m_flux[k].at(x, y) = next[k];
            }
        // One generator per thread, seeded afresh for each row. The second loop reads the
        // neighbours' new fluxes, so it relies on the implicit barrier at the end of the first; a
        // nowait there would mix old and new values.
        kj::Random rowRandom;
#pragma omp for schedule(dynamic, 4)
        for (int32_t y = 0; y < h; ++y) {
            if (raining)
                rowRandom.seed(streamSeed(rainBase, uint32_t(y)));
            for (int32_t x = 0; x < w; ++x) {
                float inflow = 0.0f;
                float outflow = 0.0f;
                for (int32_t k = 0; k < 4; ++k) {
                    // The neighbour lying opposite to pipe k's direction is the one whose pipe k
                    // ends here: for k = 0, which points left, that is the cell to the right.
                    // Outside the grid the flux reads as 0.
                    inflow += fluxAt(k, x - kPipes[k][0], y - kPipes[k][1]);
                    outflow += m_flux[k].at(x, y);
                }
                const float w0 = water.at(x, y);
                const float w1 = std::clamp(w0 + (inflow - outflow) * dt, 0.0f, 1.0f);
                if ((w1 + w0) * 0.5f == 0.0f) {
                    m_velocityX.at(x, y) = 0.0f;
                    m_velocityY.at(x, y) = 0.0f;
                } else {
                    // Half the sum of the net flow through the cell's left and right sides,
                    // positive toward larger x. The y velocity does the same with pipes 2 and 3.
                    m_velocityX.at(x, y) =
                        0.5f * (fluxAt(1, x - 1, y) - fluxAt(0, x, y) - fluxAt(0, x + 1, y) + fluxAt(1, x, y));
                    m_velocityY.at(x, y) =
                        0.5f * (fluxAt(2, x, y - 1) - fluxAt(3, x, y) - fluxAt(3, x, y + 1) + fluxAt(2, x, y));
                }
                water.at(x, y) = raining ? std::clamp(w1 + rainAt(rowRandom, x, y) * dt, 0.0f, 1.0f) : w1;
            }
        }
    }
}

void HydraulicErosion::rivers()
{
    FloatGrid& water = *m_grids.water;
    const int32_t w = water.width();
    const int32_t h = water.height();
    const int32_t jitter = m_water.riverStartPositionJitter;
    // The modulo then yields offsets from -jitter to +jitter: a jitter of 2 gives a span of 5 and
    // offsets -2 to 2. The jitter must not be negative.
    const uint32_t span = uint32_t(2 * int64_t(jitter) + 1);
    const int32_t radius = m_water.riverStartRadius;
    const float amount = m_water.timeStep * m_water.riverWaterAmount;
    for (const kj::Vector2<int32_t>& source : m_riverSources) {
        // Two separate statements fix which draw goes to x and which to y. The jittered centre may
        // fall outside the grid; the loop below then fills just the part of the disc that lies
        // inside.
        const uint32_t r1 = m_random.nextU32();
        const uint32_t r2 = m_random.nextU32();
        const int32_t cx = source.x + int32_t(r1 % span) - jitter;
        const int32_t cy = source.y + int32_t(r2 % span) - jitter;
        for (int32_t dy = -radius; dy <= radius; ++dy)
            for (int32_t dx = -radius; dx <= radius; ++dx) {
                const int32_t x = cx + dx;
                const int32_t y = cy + dy;
                if (x < 0 || y < 0 || x >= w || y >= h || dx * dx + dy * dy > radius * radius)
                    continue;
                // Full amount at the centre, fading to nothing at the rim: with radius 4, a cell 2
                // away gets half. A radius of 0 would divide zero by zero at the centre, hence the
                // caller's check.
                const float fall = 1.0f - std::sqrt(float(dx * dx + dy * dy)) / float(radius);
                water.at(x, y) = std::clamp(water.at(x, y) + fall * amount, 0.0f, 1.0f);
            }
    }
}

void HydraulicErosion::erodeCell(int32_t x, int32_t y, float sinMin)
{
    FloatGrid& heightMap = *m_grids.heightMap;
    FloatGrid& sediment = *m_grids.sediment;
    FloatGrid& sedimentSoftness = *m_grids.sedimentSoftness;
    const FloatGrid& water = *m_grids.water;
    const int32_t w = sediment.width();
    const int32_t h = sediment.height();
    const float dt = m_water.timeStep;
    const int32_t layers = m_grids.heightLayers.count();
    const float vx = m_velocityX.at(x, y);
    const float vy = m_velocityY.at(x, y);
    // Differences across both neighbours; on the border the cell itself stands in for the missing
    // one. These reads are why neighbouring cells must not be eroded at the same time.
    const float gx = heightMap.at(std::min(x + 1, w - 1), y) - heightMap.at(std::max(x - 1, 0), y);
    const float gy = heightMap.at(x, std::min(y + 1, h - 1)) - heightMap.at(x, std::max(y - 1, 0));
    const float nl = std::sqrt(gx * gx + gy * gy + 1.0f);
    const float nx = -gx / nl, ny = -gy / nl, nz = 1.0f / nl;
    const float wd = water.at(x, y);
    // Erosion weakens under deeper water: with a maximum depth of 0.4, water of 0.1 gives 0.75,
    // and at 0.4 or more nothing can be carried. Testing for those ends first also avoids dividing
    // by a maximum of zero.
    const float depth = wd <= 0.0f                      ? 1.0f
                        : wd >= m_water.maxErosionDepth ? 0.0f
                                                        : 1.0f - wd / m_water.maxErosionDepth;
    // Projection of the velocity onto the two tangents.
    const float l1 = std::sqrt(1.0f + gx * gx), l2 = std::sqrt(1.0f + gy * gy);
    const float e1x = 1.0f / l1, e1z = gx / l1;
    const float e2y = 1.0f / l2, e2z = gy / l2;
    const float d1 = vx * e1x;
    const float d2 = vy * e2y;
    const float px = d1 * e1x, py = d2 * e2y, pz = d1 * e1z + d2 * e2z;
    const float pp = px * px + py * py + pz * pz;
    float dot = 0.0f;
    if (pp > 1e-5f) {
        const float scale = std::sqrt(vx * vx + vy * vy) / std::sqrt(pp);
        dot = (px * nx + py * ny + pz * nz) * scale;
    }
    const float slope = std::max(std::min(-dot, 1.0f), sinMin);
    // Still water has no capacity, so whatever it carries begins to settle. When capacity equals
    // the sediment exactly, neither branch runs and the cell stays as it is.
    const float capacity = std::sqrt(vx * vx + vy * vy) * slope * m_water.sedimentCapacityConstant * depth;
    float s = sediment.at(x, y);
    if (capacity > s) {
        // Works from the top layer down until the sediment reaches capacity. Each bite is limited
        // by what the layer holds and by the room left, so no layer goes below zero and the
        // capacity is not overshot.
        for (int32_t i = 0; i < layers && s < capacity; ++i) {
            float& layer = m_grids.heightLayers[i]->at(x, y);
            if (!(layer > 0.0f))
                continue;
            const float softness = m_grids.softnessLayers[i]->at(x, y);
            const float room = capacity - s;
            const float amount =
                std::min(softness * m_water.sedimentDissolvingConstant * room * dt, std::min(layer, room));
            if (!(amount > 0.0f))
                continue;
            layer -= amount;
            float sum = 0.0f;
            for (FloatGrid* each : m_grids.heightLayers)
                sum += each->at(x, y);
            heightMap.at(x, y) = sum;
            s += amount;
            sediment.at(x, y) = s;
            // The share of the new material in the load, used to blend softness by amount. With
            // 0.03 carried and 0.01 added, f is 0.25, so the old softness keeps a weight of 0.75.
            const float f = amount / s;
            sedimentSoftness.at(x, y) = std::min(m_water.maxSoilSoftness, (1.0f - f) * sedimentSoftness.at(x, y) +
                                                                              (m_water.soilSoftening + 1.0f) * softness * f);
        }
    } else if (capacity < s && layers > 0) {
        // The uppermost layer that still holds material, or the bottom one when all are empty.
        int32_t top = layers - 1;
        for (int32_t i = 0; i < layers - 1; ++i)
            if (m_grids.heightLayers[i]->at(x, y) > 0.0f) {
                top = i;
                break;
            }
        const float carried = sedimentSoftness.at(x, y);
        // Sediment settles on the first layer down to top whose softness is no greater than its
        // own, so it can refill an emptied upper layer. With layer 0 empty at softness 0.3, a load
        // of softness 0.5 lands there. If no layer qualifies, it lands on top.
        int32_t target = top;
        for (int32_t i = 0; i <= top; ++i)
            if (m_grids.softnessLayers[i]->at(x, y) <= carried) {
                target = i;
                break;
            }
        // Capped at s, so the sediment cannot fall below zero.
        const float amount = std::min(m_water.sedimentDepositionConstant * carried * (s - capacity) * dt, s);
        float& layer = m_grids.heightLayers[target]->at(x, y);
        layer += amount;
        heightMap.at(x, y) += amount;
        // Nothing may have settled on an empty layer, and the share would then divide by zero.
        if (layer != 0.0f) {
            const float f = amount / layer;
            float& softness = m_grids.softnessLayers[target]->at(x, y);
            softness = std::min(m_water.maxSoilSoftness, (1.0f - f) * softness + f * carried);
        }
        sediment.at(x, y) = s - amount;
    }
}

// A cell reads the height map of its four neighbours and writes only itself. The tiles form a
// checkerboard: all tiles of one colour run at once, each in a shuffled order drawn from a
// generator of its own, while the neighbouring tiles they read wait for the other colour.
void HydraulicErosion::erodeAndDeposit()
{
    const int32_t w = m_grids.sediment->width();
    const int32_t h = m_grids.sediment->height();
    const bool parallel = worthThreads(*m_grids.sediment);
    const float sinMin = std::clamp(std::sin(m_water.minCollisionErosion * 0.017453292f), 0.0f, 1.0f);
    // Rounded up so that a partial tile covers the rest: a width of 70 gives 3 tiles, the last one
    // 6 cells wide.
    const int32_t tilesX = (w + kTile - 1) / kTile;
    const int32_t tilesY = (h + kTile - 1) / kTile;
    const int32_t tiles = tilesX * tilesY;
    const uint32_t base = m_random.nextU32();
#pragma omp parallel if (parallel)
    {
        kj::Random tileRandom;
        uint16_t order[kTile * kTile];
        for (int32_t colour = 0; colour < 2; ++colour) {
#pragma omp for schedule(dynamic, 1)
            for (int32_t t = 0; t < tiles; ++t) {
                const int32_t tx = t % tilesX;
                const int32_t ty = t / tilesX;
                // Tiles sharing an edge differ in colour, while diagonal ones share it. That is
                // enough as long as erodeCell reads only the four direct neighbours; reading a
                // diagonal one would race. The barrier ending each parallel loop keeps the colours
                // apart.
                if (((tx + ty) & 1) != colour)
                    continue;
                const int32_t x0 = tx * kTile;
                const int32_t y0 = ty * kTile;
                const int32_t tw = std::min(kTile, w - x0);
                const uint32_t n = uint32_t(tw * std::min(kTile, h - y0));
                for (uint32_t i = 0; i < n; ++i)
                    order[i] = uint16_t(i);
                // Seeded by tile number, so the shuffle does not depend on which thread takes the
                // tile or when.
                tileRandom.seed(streamSeed(base, uint32_t(t)));
                for (uint32_t i = 0; i < n; ++i)
                    std::swap(order[i], order[tileRandom.nextU32() % n]);
                // An entry counts cells row by row inside the tile, using its real width: with tw
                // = 6, entry 20 is column 2, row 3.
                for (uint32_t i = 0; i < n; ++i)
                    erodeCell(x0 + int32_t(order[i]) % tw, y0 + int32_t(order[i]) / tw, sinMin);
            }
        }
    }
}

// The sediment is carried into the scratch grid, which then takes the sediment's place.
void HydraulicErosion::transportAndEvaporate()
{
    FloatGrid& sediment = *m_grids.sediment;
    FloatGrid& water = *m_grids.water;
    const int32_t w = sediment.width();
    const int32_t h = sediment.height();
    const bool parallel = worthThreads(sediment);
    const float dt = m_water.timeStep;
    const float keep = 1.0f - m_water.waterEvaporationConstant * dt;
    const float threshold = m_water.waterEvaporatedThreshold;
#pragma omp parallel for schedule(dynamic, 4) if (parallel)
    for (int32_t y = 0; y < h; ++y) {
        float* out = m_scratch.row(y);
        // Traces each cell back along its velocity and takes the sediment found there. The source
        // has to stay unchanged while other cells sample it, so the results go to the scratch
        // grid.
        for (int32_t x = 0; x < w; ++x)
            out[x] = sediment.sampleBilinear(float(x) - m_velocityX.at(x, y) * dt, float(y) - m_velocityY.at(x, y) * dt);
        float* row = water.row(y);
        for (int32_t x = 0; x < w; ++x) {
            // The lower bound matters when evaporation times the step exceeds 1 and keep turns
            // negative. Remnants under the threshold become exactly 0, which the flow step then
            // treats as dry.
            const float v = std::max(0.0f, keep * row[x]);
            row[x] = v < threshold ? 0.0f : v;
        }
    }
    // Swaps the grids' contents, not the pointers, so the caller's sediment pointer still leads to
    // the current values. The old ones left in the scratch grid are fully overwritten next time.
    std::swap(sediment, m_scratch);
}

// Works in place and row by row, so material moved from one cell already counts for the cells
// visited after it. Splitting the rows among threads or changing the order would change the
// result.
void applyThermalErosion(const GenThermoErosionParams& params, FloatGrid& grid)
{
    const int32_t w = grid.width();
    const int32_t h = grid.height();
    const bool ridges = params.mode == ThermoErosionMode::PreserveRidges;
    float threshold = params.heightThreshold;
    for (int32_t pass = 0; pass < params.iterations; ++pass) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool inside = x > 0 && y > 0 && x < w - 1 && y < h - 1;
                const kj::Vector2<int32_t> step =
                    inside ? lowestInnerNeighbour(grid, x, y) : grid.findLowestNeighbour(x, y);
                if (step.x == 0 && step.y == 0)
                    continue;
                const int32_t nx = std::clamp(x + step.x, 0, w - 1);
                const int32_t ny = std::clamp(y + step.y, 0, h - 1);
                const float drop = grid.at(x, y) - grid.at(nx, ny);
                // Preserving ridges levels only drops below the threshold and leaves steep ones
                // standing; the other mode moves only drops above it.
                if (ridges ? !(drop < threshold) : !(drop > threshold))
                    continue;
                // Half the drop at a scale of 1 makes both cells level: 0.8 and 0.6 move 0.1 and
                // meet at 0.7. Smaller scales leave part of the drop.
                const float moved = drop * params.heightTransferScale * 0.5f;
                grid.at(x, y) = std::clamp(grid.at(x, y) - moved, 0.0f, 1.0f);
                grid.at(nx, ny) = std::clamp(grid.at(nx, ny) + moved, 0.0f, 1.0f);
            }
        // A threshold of 0.1 with a scale of 0.5 is 0.1, 0.05 and 0.025 over three passes.
        threshold *= params.heightThresholdScalePerIteration;
    }
}

kj::String formatTwoDigits(int32_t n)
{
    // Zero is handled apart because its logarithm is not finite. For 7 the logarithm is about
    // 0.85, giving one digit and so one leading zero.
    const int32_t digits = n == 0 ? 1 : int32_t(std::floor(std::log10(std::abs(double(n))))) + 1;
    kj::String text;
    for (int32_t i = digits; i < 2; ++i)
        text += "0";
    text += kj::String::format("%d", n).cStr();
    return text;
}

void FilterErosion::run(GenNodeContext& context, uint32_t seed, WorldMap&)
{
    // Checked before any output is created: the river step divides by this radius.
    const GenWaterErosionParams& water = waterErosionParams;
    if (water.riverCount > 0 && water.riverStartRadius < 1)
        throw kj::Exception(kj::String::format("%s: riverStartRadius must be 1 or more!", name()));
    static const char* const kPorts[7] = {"heightLayerFirst", "softnessLayerFirst", "heightLayerSecond",
                                          "softnessLayerSecond", "water", "sediment", "sedimentSoftness"};
    const FloatGrid* inputs[7];
    for (int32_t i = 0; i < 7; ++i)
        inputs[i] = context.getFloatInput(kPorts[i], true);
    FloatGrid* outputs[7];
    // The outputs are created in the order of the ports except that heightMap comes between water
    // and sediment, while the array keeps the indices of kPorts so that inputs and outputs pair
    // up.
    for (int32_t i = 0; i < 5; ++i)
        outputs[i] = context.createFloatOutput(kPorts[i]);
    FloatGrid* heightMap = context.createFloatOutput("heightMap");
    outputs[5] = context.createFloatOutput("sediment");
    outputs[6] = context.createFloatOutput("sedimentSoftness");
    // The erosion changes its grids in place, so it gets copies and the input grids stay as they
    // were.
    for (int32_t i = 0; i < 7; ++i)
        *outputs[i] = *inputs[i];
    kj::Random random;
    random.seed(seed);
    ErosionGrids grids;
    // Even places among the first four hold heights and odd ones softness. Both lists must have
    // the same length and order, top layer first, because erodeCell uses one index for both.
    grids.heightLayers.append(outputs[0]);
    grids.heightLayers.append(outputs[2]);
    grids.softnessLayers.append(outputs[1]);
    grids.softnessLayers.append(outputs[3]);
    grids.water = outputs[4];
    grids.sediment = outputs[5];
    grids.sedimentSoftness = outputs[6];
    grids.heightMap = heightMap;
    HydraulicErosion erosion(grids, waterErosionParams, thermoErosionParams, random);
    erosion.run();
}
