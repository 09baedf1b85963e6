/*
 * Grows a set of spaced points outward from one random start. A lattice records which point
 * occupies each cell, so a candidate is compared only with its neighbouring cells and not with all
 * points. The active list holds the points that may still get neighbours; a point leaves it after
 * enough failed tries in a row, and sampling ends when the list is empty.
 */
#include "worldgen/PoissonDisk.h"

#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "worldgen/GenRandom.h"

#include <cmath>

namespace {

constexpr int32_t kAttempts = 30;
constexpr float kTwoPi = 6.2831855f;

// The lattice and its rules; cells hold -1 or the index of their point.
struct PoissonLattice {
    int32_t n = 0;
    int32_t m = 0; // n - 1: a point's coordinate in [-1, 1] maps to 0 .. m
    int32_t cells = 0;
    float d2 = 0.0f;
    kj::Array<int32_t> cell;

    int32_t cellOf(const kj::Vector2<float>& p) const
    {
        const float fm = float(m);
        // Both factors are non-negative for points in the square, so the cast rounds down. With n
        // = 5 the point (0, 0) gives column 2 and row 2, hence cell 12, and a coordinate of
        // exactly 1 still lands in the last column or row.
        return int32_t((p.x + 1.0f) * 0.5f * fm) + n * int32_t((p.y + 1.0f) * 0.5f * fm);
    }

    // The lattice point of a cell index, which may lie outside the lattice.
    kj::Vector2<float> latticePoint(int32_t i) const
    {
        const int32_t col = i % n;
        const int32_t row = (i - col) / n;
        const float inv = 1.0f / float(m);
        return {float(col) * inv * 2.0f - 1.0f, float(row) * inv * 2.0f - 1.0f};
    }

    // k must be a free cell inside the lattice.
    bool neighbourConflict(const kj::Vector2<float>& p, int32_t k, const kj::Array<kj::Vector2<float>>& points) const
    {
        const int32_t offsets[4] = {-1, 1, -n, n};
        for (int32_t o : offsets) {
            const int32_t i = k + o;
            // A neighbour index outside the lattice counts as a point sitting at that lattice
            // position, which also keeps samples away from parts of the border.
            if (i >= 0 && i < cells) {
                const int32_t q = cell[i];
                if (q >= 0 && (p - points[q]).lengthSquared() < d2)
                    return true;
            } else if ((p - latticePoint(i)).lengthSquared() < d2) {
                return true;
            }
        }
        return false;
    }

    bool conflict(const kj::Vector2<float>& p, int32_t k, const kj::Array<kj::Vector2<float>>& points) const
    {
        // The range test comes first so that cell[k] is not read past the end. A negative k must
        // be ruled out by the caller.
        return k >= cells || cell[k] >= 0 || neighbourConflict(p, k, points);
    }
};

} // namespace

kj::Array<kj::Vector2<float>> samplePoissonDisk(float halfDistance, kj::Random& random)
{
    kj::Array<kj::Vector2<float>> points;
    // Written as a negated comparison because a NaN fails every comparison and so ends up here
    // too.
    if (!(halfDistance > 0.0f)) {
        print_message("Poisson-disk sampling: half distance %g is not above 0, no points placed\n",
                          double(halfDistance));
        return points;
    }
    const float d = 2.0f * halfDistance;
    const float quotient = 2.0f / d;
    int32_t n = kMaxPoissonLatticeSide;
    // Comparing as floats before the cast keeps a huge or infinite quotient from being converted
    // to an integer. Below the limit this rounds up: a half distance of 0.4 gives 2.5 and so n =
    // 3.
    if (quotient < float(kMaxPoissonLatticeSide)) {
        n = int32_t(quotient);
        if (float(n) != quotient)
            ++n;
    }
    // An infinite half distance makes the quotient 0.
    if (n <= 0)
        return points;
    // With one cell m would be 0, and latticePoint divides by m. The centre is returned without a
    // random draw.
    if (n == 1) {
        points.append(kj::Vector2<float>(0.0f, 0.0f));
        return points;
    }

    PoissonLattice lattice;
    lattice.n = n;
    lattice.m = n - 1;
    lattice.cells = n * n;
    lattice.d2 = d * d;
    lattice.cell.resize(lattice.cells);
    for (int32_t& c : lattice.cell)
        c = -1;

    bool placed = false;
    // No point exists yet, so only closeness to the border can reject a try.
    for (int32_t attempt = 0; attempt < kAttempts && !placed; ++attempt) {
        kj::Vector2<float> p;
        p.x = random.nextUnit() * 2.0f - 1.0f;
        p.y = random.nextUnit() * 2.0f - 1.0f;
        const int32_t k = lattice.cellOf(p);
        if (k < 0 || lattice.conflict(p, k, points))
            continue;
        lattice.cell[k] = 0;
        points.append(p);
        placed = true;
    }
    if (!placed)
        return points;

    kj::Array<int32_t> active;
    active.append(0);
    int32_t slot = 0;
    int32_t failures = 0;
    while (active.count() > 0) {
        // Candidates lie in the ring from d to 2d around the base. Both draws happen before any
        // test, so each try uses up the same two numbers.
        const float angle = random.nextUnit() * kTwoPi;
        const float dist = random.nextUnit() * d + d;
        const kj::Vector2<float> base = points[active[slot]];
        const kj::Vector2<float> e(base.x + dist * std::cos(angle), base.y + dist * std::sin(angle));
        bool accepted = false;
        if (e.x >= -1.0f && e.x <= 1.0f && e.y >= -1.0f && e.y <= 1.0f) {
            const int32_t k = lattice.cellOf(e);
            if (k >= 0 && k < lattice.cells && lattice.cell[k] < 0 && !lattice.neighbourConflict(e, k, points)) {
                // The count is read before the append, so the cell and the active list both hold
                // the new point's index.
                lattice.cell[k] = points.count();
                active.append(points.count());
                points.append(e);
                accepted = true;
            }
        }
        if (accepted) {
            slot = int32_t(drawIndex(random, uint32_t(active.count())));
            failures = 0;
            continue;
        }
        if (++failures < kAttempts)
            continue;
        // The last entry fills the gap; order is irrelevant because the next slot is drawn at
        // random.
        active[slot] = active[active.count() - 1];
        active.removeAt(active.count() - 1);
        if (active.count() > 0)
            slot = int32_t(drawIndex(random, uint32_t(active.count())));
        failures = 0;
    }
    return points;
}
