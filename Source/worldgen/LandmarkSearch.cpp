// The grid searches of landmark placement: the distance map of free space, the ranked cell
// searches, and the centred copies.
#include "worldgen/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include <omp.h>

namespace {

// Inserts the cell at index, moving the later cells up.
void insertCell(kj::Array<CandidateCell>& cells, int32_t index, const CandidateCell& cell)
{
    cells.append(cell);
    for (int32_t i = cells.count() - 1; i > index; --i)
        cells[i] = cells[i - 1];
    cells[index] = cell;
}

// Keeps the list ordered by key (ascending when lowFirst, else descending) with ties in visiting
// order, at most maxCount long.
template <class Key>
void rankCell(kj::Array<CandidateCell>& cells, int32_t maxCount, const CandidateCell& cell, Key key, bool lowFirst)
{
    const float k = key(cell);
    // The list's keys that are not NaN are in order: a full list whose last key is one and which
    // the new cell does not beat keeps as it is.
    if (cells.count() >= maxCount && cells.count() > 0) {
        const float last = key(cells[cells.count() - 1]);
        if (!std::isnan(last) && !(lowFirst ? k < last : k > last))
            return;
    }
    for (int32_t i = 0; i < cells.count(); ++i) {
        const float other = key(cells[i]);
        if (lowFirst ? k < other : k > other) {
            insertCell(cells, i, cell);
            if (cells.count() > maxCount)
                cells.removeLast();
            return;
        }
    }
    if (cells.count() < maxCount)
        cells.append(cell);
}

constexpr int64_t kParallelSearchCells = 1 << 15;
// A ranked search whose rows are tested before their cells takes a thread a fraction of a
// nanosecond a cell: it stays on the calling thread below this many cells.
constexpr int64_t kParallelTestedSearchCells = 1 << 22;

// No row test: every row is visited cell by cell.
struct EveryRow {
    bool operator()(int32_t, float) const { return true; }
};

// The ranked list of the cells pick accepts (pick(x, y, cell) fills the cell and says whether it
// counts), visited in row order. Keys must not be NaN: then the list of every band of rows holds
// all of its cells that can make the whole list, and ranking the bands' lists one band after the
// other gives the list of one pass over the grid, whatever the bands. Once the list is full,
// mayEnter(y, lastKey) may say that no cell of row y can beat its last key (not NaN): the row is
// skipped.
template <class Pick, class Key, class RowTest = EveryRow>
kj::Array<CandidateCell> rankGridCells(int32_t width, int32_t height, int32_t maxCount, Key key, bool lowFirst,
                                       bool parallel, Pick pick, RowTest mayEnter = RowTest())
{
    const auto rankRows = [&](kj::Array<CandidateCell>& cells, int32_t y0, int32_t y1) {
        CandidateCell cell{};
        for (int32_t y = y0; y < y1; ++y) {
            if (cells.count() >= maxCount && cells.count() > 0) {
                const float last = key(cells[cells.count() - 1]);
                if (!std::isnan(last) && !mayEnter(y, last))
                    continue;
            }
            for (int32_t x = 0; x < width; ++x)
                if (pick(x, y, cell))
                    rankCell(cells, maxCount, cell, key, lowFirst);
        }
    };
    kj::Array<CandidateCell> cells;
    if (!parallel || int64_t(width) * height < kParallelSearchCells) {
        rankRows(cells, 0, height);
        return cells;
    }
    // A few bands a thread, taken as threads come free.
    const int32_t count = std::min(std::max(omp_get_max_threads(), 1) * 4, height);
    std::vector<kj::Array<CandidateCell>> bands(size_t(std::max(count, 1)));
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t band = 0; band < count; ++band) {
        const int32_t y0 = int32_t(int64_t(height) * band / count), y1 = int32_t(int64_t(height) * (band + 1) / count);
        rankRows(bands[size_t(band)], y0, y1);
    }
    for (const kj::Array<CandidateCell>& band : bands)
        for (const CandidateCell& cell : band)
            rankCell(cells, maxCount, cell, key, lowFirst);
    return cells;
}

template <class T>
void copyGridAt(T* destination, int32_t dw, int32_t dh, const T* source, int32_t sw, int32_t sh, int32_t ox,
                int32_t oy)
{
    if (!destination || !source)
        return;
    const int32_t x0 = std::max(0, -ox), x1 = std::min(sw, dw - ox);
    const int32_t y0 = std::max(0, -oy), y1 = std::min(sh, dh - oy);
    if (x0 >= x1)
        return;
#pragma omp parallel for schedule(static) if (int64_t(y1 - y0) * (x1 - x0) >= kParallelCheapCells)
    for (int32_t y = y0; y < y1; ++y)
        std::copy(source + int64_t(y) * sw + x0, source + int64_t(y) * sw + x1,
                  destination + int64_t(y + oy) * dw + x0 + ox);
}

constexpr double kFar = std::numeric_limits<double>::infinity();

// The lower envelope of the parabolas (q - p)^2 + f(q) over the finite f (Felzenszwalb and
// Huttenlocher), sampled at every p into out. f and out have n entries of stride 1; v and z are
// scratch of n and n + 1 entries. Squared distances are whole numbers, held exactly.
void lowerEnvelope(const double* f, double* out, int32_t n, int32_t* v, double* z)
{
    int32_t k = -1;
    for (int32_t q = 0; q < n; ++q) {
        if (f[q] == kFar)
            continue;
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -kFar;
            z[1] = kFar;
            continue;
        }
        // z[0] is minus infinity, so the loop stops at the first parabola at the latest.
        double s = 0.0;
        for (;;) {
            const int32_t r = v[k];
            s = ((f[q] + double(q) * q) - (f[r] + double(r) * r)) / (2.0 * (q - r));
            if (s > z[k])
                break;
            --k;
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = kFar;
    }
    if (k < 0) {
        std::fill(out, out + n, kFar);
        return;
    }
    int32_t j = 0;
    for (int32_t p = 0; p < n; ++p) {
        while (z[j + 1] < p)
            ++j;
        const double d = double(p - v[j]);
        out[p] = d * d + f[v[j]];
    }
}

// The largest of from and the row's values; NaN values are passed over. Eight running maxima
// side by side keep the loop in vector registers.
float rowLargest(const float* cells, int32_t n, float from)
{
    float lanes[8] = {from, from, from, from, from, from, from, from};
    int32_t x = 0;
    for (; x + 8 <= n; x += 8)
        for (int32_t k = 0; k < 8; ++k)
            lanes[k] = lanes[k] < cells[x + k] ? cells[x + k] : lanes[k];
    float largest = from;
    for (; x < n; ++x)
        largest = largest < cells[x] ? cells[x] : largest;
    for (float lane : lanes)
        largest = largest < lane ? lane : largest;
    return largest;
}

} // namespace

void FloatGrid::copyAt(const FloatGrid& source, int32_t x, int32_t y)
{
    copyGridAt(m_cells, m_width, m_height, source.cells(), source.width(), source.height(), x, y);
}

void FloatGrid::copyIntoCentre(const FloatGrid& source)
{
    copyAt(source, m_width / 2 - source.width() / 2, m_height / 2 - source.height() / 2);
}

void Grid16::copyAt(const Grid16& source, int32_t x, int32_t y)
{
    copyGridAt(m_cells, m_width, m_height, source.cells(), source.width(), source.height(), x, y);
}

void Grid16::copyIntoCentre(const Grid16& source)
{
    copyAt(source, m_width / 2 - source.width() / 2, m_height / 2 - source.height() / 2);
}

namespace {

// Columns of the field one worker scans at a time: a cache line of floats.
constexpr int32_t kStripColumns = 16;

// Four floats, and the masks their comparisons give (all bits set where true).
using Floats4 = float __attribute__((vector_size(16)));
using Masks4 = int32_t __attribute__((vector_size(16)));

Floats4 loadFour(const float* p)
{
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The seed test of seedRow four cells at a time over grid columns [x, end) of a row (above,
// here and below are its rows): the field cells (0 on a seed, infinity elsewhere) and the open
// flags. Returns the first column left for the cell-by-cell test; sets rowOpen when a cell is
// open. A comparison with NaN counts as different, as it does cell by cell.
int32_t seedFours(const float* above, const float* here, const float* below, float* seeds, uint8_t* free, int32_t x,
                  int32_t end, bool& rowOpen)
{
    const Masks4 farBits = Masks4{} + 0x7F800000; // +infinity
    const Floats4 zero = Floats4{};
    Masks4 anyOpen = Masks4{};
    for (; x + 4 <= end; x += 4) {
        const Floats4 v = loadFour(here + x);
        const Masks4 seed = (loadFour(above + x - 1) != v) | (loadFour(above + x) != v) |
                            (loadFour(above + x + 1) != v) | (loadFour(here + x - 1) != v) | (v != v) |
                            (loadFour(here + x + 1) != v) | (loadFour(below + x - 1) != v) |
                            (loadFour(below + x) != v) | (loadFour(below + x + 1) != v);
        const Masks4 cells = farBits & ~seed;
        std::memcpy(seeds + x + 1, &cells, sizeof cells);
        const Masks4 open = ~seed & (v == zero);
        for (int32_t k = 0; k < 4; ++k)
            free[x + k] = uint8_t(open[k] & 1);
        anyOpen |= open;
    }
    rowOpen = rowOpen || (anyOpen[0] | anyOpen[1] | anyOpen[2] | anyOpen[3]) != 0;
    return x;
}

// The seeds of padded row py within columns [x0, x1) of the field (0 on a seed, far elsewhere)
// and the open cells of its grid row there; whether one of them is open.
template <class Cell>
bool seedRow(const FloatGrid& grid, Cell* seeds, uint8_t* open, int32_t py, int32_t x0, int32_t x1)
{
    const int32_t w = grid.width(), h = grid.height(), pw = w + 2, ph = h + 2;
    const Cell far = std::numeric_limits<Cell>::infinity();
    std::fill(seeds + x0, seeds + x1, far);
    if (py == 0 || py == ph - 1) {
        // The points just outside the grid's corners.
        if (x0 == 0)
            seeds[0] = Cell(0);
        if (x1 == pw)
            seeds[pw - 1] = Cell(0);
        return false;
    }
    const int32_t y = py - 1;
    // Grid column gx is field column gx + 1.
    uint8_t* free = open + size_t(y) * w;
    const int32_t g0 = std::max(x0 - 1, 0), g1 = std::min(x1 - 1, w);
    if (g0 < g1)
        std::fill(free + g0, free + g1, uint8_t(0));
    if (y < 1 || y + 1 >= h)
        return false;
    // A seed differs from one of its neighbours (or is NaN, which differs from itself).
    const float* above = grid.row(y - 1);
    const float* here = grid.row(y);
    const float* below = grid.row(y + 1);
    bool rowOpen = false;
    const int32_t end = std::min(g1, w - 1);
    int32_t x = std::max(g0, 1);
    if constexpr (std::is_same_v<Cell, float>)
        x = seedFours(above, here, below, seeds, free, x, end, rowOpen);
    for (; x < end; ++x) {
        const float v = here[x];
        const bool seed = (above[x - 1] != v) | (above[x] != v) | (above[x + 1] != v) | (here[x - 1] != v) |
                          (here[x] != v) | (here[x + 1] != v) | (below[x - 1] != v) | (below[x] != v) |
                          (below[x + 1] != v);
        seeds[x + 1] = seed ? Cell(0) : far;
        const bool isOpen = !seed & (v == 0.0f);
        free[x] = uint8_t(isOpen);
        rowOpen |= isOpen;
    }
    return rowOpen;
}

// Columns [x0, x1) of the field: the seeds, then each cell's squared distance to the nearest
// seed of its column (far when the column has none), by one scan down and one up; whether a
// grid cell of these columns is open. The distances are whole numbers, held exactly.
template <class Cell>
bool columnDistances(const FloatGrid& grid, Cell* field, uint8_t* open, int32_t x0, int32_t x1)
{
    const int32_t pw = grid.width() + 2, ph = grid.height() + 2;
    bool anyOpen = false;
    const Cell* previous = nullptr;
    for (int32_t py = 0; py < ph; ++py) {
        Cell* row = field + size_t(py) * pw;
        anyOpen |= seedRow(grid, row, open, py, x0, x1);
        if (previous)
            for (int32_t x = x0; x < x1; ++x)
                row[x] = std::min(row[x], previous[x] + Cell(1));
        previous = row;
    }
    Cell below[kStripColumns];
    Cell* last = field + size_t(ph - 1) * pw;
    for (int32_t x = x0; x < x1; ++x) {
        below[x - x0] = last[x];
        last[x] = last[x] * last[x];
    }
    for (int32_t py = ph - 2; py >= 0; --py) {
        Cell* row = field + size_t(py) * pw;
        for (int32_t x = x0; x < x1; ++x) {
            const Cell d = std::min(row[x], below[x - x0] + Cell(1));
            below[x - x0] = d;
            row[x] = d * d;
        }
    }
    return anyOpen;
}

// The rows of the field, on the team that calls it: the distance of every open cell.
template <class Cell>
void rowDistances(const Cell* field, const uint8_t* open, int32_t w, int32_t h, FloatGrid& result)
{
    const size_t pw = size_t(w) + 2;
    std::vector<double> f(pw), out(pw), z(pw + 1);
    std::vector<int32_t> v(pw);
#pragma omp for schedule(dynamic, 8)
    for (int32_t gy = 1; gy < h - 1; ++gy) {
        const uint8_t* free = open + size_t(gy) * w;
        if (!std::memchr(free, 1, size_t(w)))
            continue; // no cell of the row takes a distance
        const Cell* cells = field + size_t(gy + 1) * pw;
        for (size_t x = 0; x < pw; ++x)
            f[x] = double(cells[x]);
        lowerEnvelope(f.data(), out.data(), int32_t(pw), v.data(), z.data());
        float* target = result.row(gy);
        for (int32_t gx = 1; gx + 1 < w; ++gx)
            target[gx] = free[gx] ? std::sqrt(float(out[gx + 1])) : target[gx];
    }
}

// The squared distances of distanceMap on a field of Cell (float when every squared distance the
// grid can hold is a whole number below 2^24, so held exactly; else double). The rows' envelopes
// are worked out in double either way.
template <class Cell>
void squaredDistanceMap(const FloatGrid& grid, FloatGrid& result, bool parallel)
{
    const int32_t w = grid.width(), h = grid.height();
    const int32_t pw = w + 2, ph = h + 2;
    std::unique_ptr<Cell[]> field(new Cell[size_t(pw) * ph]);
    std::unique_ptr<uint8_t[]> open(new uint8_t[size_t(w) * h]);
    const int32_t strips = (pw + kStripColumns - 1) / kStripColumns;
    bool anyOpen = false;
    // One team for the columns and the rows.
#pragma omp parallel if (parallel)
    {
#pragma omp for schedule(dynamic, 1) reduction(|| : anyOpen)
        for (int32_t strip = 0; strip < strips; ++strip) {
            const int32_t x0 = strip * kStripColumns;
            const bool stripOpen = columnDistances(grid, field.get(), open.get(), x0, std::min(pw, x0 + kStripColumns));
            anyOpen = anyOpen || stripOpen;
        }
        if (anyOpen)
            rowDistances(field.get(), open.get(), w, h, result);
    }
}

} // namespace

void FloatGrid::distanceMap(FloatGrid& result) const
{
    const int32_t w = m_width, h = m_height;
    if (result.width() != w || result.height() != h)
        result = FloatGrid(w, h, 0.0f);
    else
        result.fill(0.0f);
    if (w <= 2 || h <= 2)
        return;

    // The squared distances on a grid one cell larger on every side, whose corners are the
    // seeds outside the mask's corners.
    const int64_t pw = int64_t(w) + 2, ph = int64_t(h) + 2;
    const bool parallel = pw * ph > kParallelSearchCells;
    if ((pw - 1) * (pw - 1) + (ph - 1) * (ph - 1) < (int64_t(1) << 24))
        squaredDistanceMap<float>(*this, result, parallel);
    else
        squaredDistanceMap<double>(*this, result, parallel);
}

kj::Array<CandidateCell> FloatGrid::findHighestCells(int32_t maxCount, float threshold) const
{
    if (!m_cells || maxCount <= 0)
        return {};
    if (maxCount == 1) {
        // The first of the highest cells above the threshold: a row whose largest value beats
        // the best so far holds the next best at the first cell of that value. NaN never counts.
        // Bands of rows find their own best; a later band's replaces only a lower one.
        struct Best {
            float value;
            int32_t x = -1, y = -1;
        };
        const auto scanRows = [this](Best& best, int32_t y0, int32_t y1) {
            for (int32_t y = y0; y < y1; ++y) {
                const float* cells = row(y);
                const float largest = rowLargest(cells, m_width, best.value);
                if (!(largest > best.value))
                    continue;
                best = Best{largest, int32_t(std::find(cells, cells + m_width, largest) - cells), y};
            }
        };
        Best best{threshold};
        if (cellCount() >= kParallelTestedSearchCells) {
            const int32_t count = std::min(std::max(omp_get_max_threads(), 1) * 4, m_height);
            std::vector<Best> bands(size_t(count), Best{threshold});
#pragma omp parallel for schedule(dynamic, 1)
            for (int32_t band = 0; band < count; ++band)
                scanRows(bands[size_t(band)], int32_t(int64_t(m_height) * band / count),
                         int32_t(int64_t(m_height) * (band + 1) / count));
            for (const Best& band : bands)
                if (band.x >= 0 && band.value > best.value)
                    best = band;
        } else {
            scanRows(best, 0, m_height);
        }
        kj::Array<CandidateCell> cells;
        if (best.x >= 0)
            cells.append(CandidateCell{float(best.x), float(best.y), best.value});
        return cells;
    }
    // A full list takes only a cell above its last value (and so above the threshold).
    const auto mayEnter = [this, threshold](int32_t y, float last) {
        const float* cells = row(y);
        bool any = false;
        for (int32_t x = 0; x < m_width; ++x)
            any |= (cells[x] > threshold) & (cells[x] > last);
        return any;
    };
    return rankGridCells(
        m_width, m_height, maxCount, [](const CandidateCell& c) { return c.value; }, false,
        cellCount() >= kParallelTestedSearchCells,
        [&](int32_t x, int32_t y, CandidateCell& cell) {
            const float v = at(x, y);
            cell = CandidateCell{float(x), float(y), v};
            return v > threshold;
        },
        mayEnter);
}

kj::Array<CandidateCell> FloatGrid::findSnugCells(float size) const
{
    if (!m_cells)
        return {};
    const float h = size * 0.5f;
    const auto clampX = [this](float v) { return int32_t(std::clamp(v, 0.0f, float(m_width - 1))); };
    const auto clampY = [this](float v) { return int32_t(std::clamp(v, 0.0f, float(m_height - 1))); };
    // The footprint's columns and rows, worked out once for every column and row.
    const size_t columns = size_t(m_width), rows = size_t(m_height);
    std::vector<int32_t> lefts(columns), rights(columns), tops(rows), bottoms(rows);
    for (int32_t x = 0; x < m_width; ++x) {
        lefts[size_t(x)] = clampX(std::floor(float(x) - h));
        rights[size_t(x)] = clampX(std::ceil(float(x) + h));
    }
    for (int32_t y = 0; y < m_height; ++y) {
        tops[size_t(y)] = clampY(std::floor(float(y) - h));
        bottoms[size_t(y)] = clampY(std::ceil(float(y) + h));
    }
    return rankGridCells(
        m_width, m_height, 10, [](const CandidateCell& c) { return c.value; }, true, true,
        [&](int32_t x, int32_t y, CandidateCell& cell) {
            const float v = at(x, y);
            if (!(v >= h))
                return false;
            const int32_t left = lefts[size_t(x)], right = rights[size_t(x)];
            const int32_t top = tops[size_t(y)], bottom = bottoms[size_t(y)];
            const float corners[4] = {at(left, top), at(right, top), at(left, bottom), at(right, bottom)};
            float rank = v;
            for (float c : corners) {
                if (!(c > 0.0f))
                    return false;
                rank = std::min(rank, c);
            }
            cell = CandidateCell{float(x), float(y), rank};
            return true;
        });
}

kj::Array<CandidateCell> FloatGrid::findCellsNearValue(float threshold) const
{
    if (!m_cells)
        return {};
    // Only an infinite threshold makes a NaN key (infinity less infinity).
    // A full list takes only a cell whose key is below its last one.
    const auto mayEnter = [this, threshold](int32_t y, float last) {
        const float* cells = row(y);
        bool any = false;
        for (int32_t x = 0; x < m_width; ++x)
            any |= (cells[x] >= threshold) & (cells[x] - threshold < last);
        return any;
    };
    return rankGridCells(
        m_width, m_height, 20, [threshold](const CandidateCell& c) { return c.value - threshold; }, true,
        !std::isinf(threshold) && cellCount() >= kParallelTestedSearchCells,
        [&](int32_t x, int32_t y, CandidateCell& cell) {
            const float v = at(x, y);
            cell = CandidateCell{float(x), float(y), v};
            return v >= threshold;
        },
        mayEnter);
}
