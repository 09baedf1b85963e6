/*
 * Stores the float and 16-bit cell grids of world generation and implements their fills, blends,
 * resampling, blur, neighbour filters and stamps. Each grid owns one 64-byte aligned block of
 * cells laid out row after row, and a null block marks a grid without cells. Large jobs are split
 * over OpenMP threads by slice, row or block so that no two threads write the same cell. Float
 * stamps run from stampScaled through stamp to stampRegion, 16-bit ones through stampQuarterTurns,
 * and both kinds share quarterTurnCell.
 */
#include "worldgen/Grid.h"

#include "engine/core/Exception.h"
#include "engine/core/Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <omp.h>

using kj::Exception;
using kj::Rect2i;
using kj::String;
using kj::Vector2;

namespace {

// Below this many cells a loop stays on the calling thread: waking the workers costs more.
constexpr int64_t kParallelCells = 1 << 15;
// Stamping a brush takes a few times the work of a cheap pass a cell.
constexpr int64_t kParallelStampCells = kParallelCheapCells / 4;

// Blocks of several megabytes are copied and set a slice a thread; below that one thread copies
// them faster than the team wakes.
constexpr std::size_t kParallelBytes = std::size_t(1) << 22;
// Must stay a multiple of the cell sizes, so that no slice boundary cuts a cell in two.
// Grid16::fill depends on this when it divides byte offsets by the cell size.
constexpr std::size_t kSliceBytes = std::size_t(1) << 16;

// Calls slice(offset, count) over ranges that cover all the bytes once without overlapping. Above
// the threshold the calls run at the same time and in no fixed order, so slice may touch only its
// own range and must not let an exception out of the parallel loop.
template <class Slice>
void bySlices(std::size_t bytes, Slice slice)
{
    if (bytes < kParallelBytes) {
        slice(std::size_t(0), bytes);
        return;
    }
    // Rounds up so that a remainder gets a slice of its own: 4 MiB plus 1 byte makes 65 slices,
    // the last of them 1 byte long.
    const int64_t slices = int64_t((bytes + kSliceBytes - 1) / kSliceBytes);
#pragma omp parallel for schedule(dynamic, 1)
    for (int64_t i = 0; i < slices; ++i) {
        const std::size_t at = std::size_t(i) * kSliceBytes;
        slice(at, std::min(kSliceBytes, bytes - at));
    }
}

// The two blocks must not overlap, as each slice is a memcpy.
void copyBytes(void* to, const void* from, std::size_t bytes)
{
    bySlices(bytes, [to, from](std::size_t at, std::size_t count) {
        std::memcpy(static_cast<char*>(to) + at, static_cast<const char*>(from) + at, count);
    });
}

// Serves both cell types, because all-zero bytes read as 0.0f and as the integer 0.
void clearBytes(void* to, std::size_t bytes)
{
    bySlices(bytes, [to](std::size_t at, std::size_t count) { std::memset(static_cast<char*>(to) + at, 0, count); });
}

int32_t clampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// A NaN becomes 0.
float clampUnit(float value)
{
    return value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
}

// The callers walk both grids with one running index, so a size mismatch would read past the
// smaller block. The check throws before a cell has been written.
void requireSameSize(const FloatGrid& grid, const FloatGrid& other, const char* operation)
{
    if (grid.width() != other.width() || grid.height() != other.height())
        throw Exception(String::format("%s: grid of %ix%i mixed with one of %ix%i", operation, grid.width(),
                                       grid.height(), other.width(), other.height()));
}

// The brush cell of footprint cell (rx, ry) under quarter turn q = (turns + 1) % 4.
inline void quarterTurnCell(int32_t q, int32_t rx, int32_t ry, int32_t bw, int32_t bh, int32_t& bx, int32_t& by)
{
    // The footprint keeps the unturned width and height, so with a brush that is not square the
    // odd turns can land outside it and the caller has to test the result. With a 3x2 brush and q
    // = 1, cell (0, 0) reads brush cell (0, 1), while (2, 0) gives (0, -1). A negative q takes the
    // default and stays unturned.
    switch (q) {
    case 1: bx = ry; by = bh - 1 - rx; break;
    case 2: bx = bw - 1 - rx; by = bh - 1 - ry; break;
    case 3: bx = bw - 1 - ry; by = rx; break;
    default: bx = rx; by = ry; break;
    }
}

// A stamp position as a whole cell; false for NaN or positions no grid reaches.
bool wholeCell(float value, int32_t& out)
{
    // Written as a negated comparison so that NaN fails it too. The limit keeps the conversion
    // within int32_t and leaves room for the callers to subtract half a brush.
    if (!(std::fabs(value) < 1.0e9f))
        return false;
    // Truncates towards zero: 2.9 becomes 2 and -0.5 becomes 0.
    out = int32_t(value);
    return true;
}

} // namespace

// ---- FloatGrid: storage --------------------------------------------------------------------

FloatGrid::FloatGrid(int32_t width, int32_t height, float value)
{
    // With a side of 0 or less nothing is allocated and the value is ignored.
    if (width > 0 && height > 0) {
        allocate(width, height);
        fill(value);
    }
}

FloatGrid::FloatGrid(const FloatGrid& other)
{
    *this = other;
}

// Takes over the block and leaves other at 0 by 0 without cells, so the block keeps one owner and
// is freed once.
FloatGrid::FloatGrid(FloatGrid&& other) noexcept : m_cells(other.m_cells), m_width(other.m_width), m_height(other.m_height)
{
    other.m_cells = nullptr;
    other.m_width = other.m_height = 0;
}

FloatGrid::~FloatGrid()
{
    release();
}

// The result has the source's size, whatever size this grid had before; an empty source drops the
// cells held here.
FloatGrid& FloatGrid::operator=(const FloatGrid& other)
{
    if (this == &other)
        return *this;
    if (other.isEmpty()) {
        release();
        return *this;
    }
    // A grid of the same size keeps its block, so repeated copies allocate nothing and pointers
    // into the cells stay valid. Otherwise the old block goes first, and the two are never held
    // together.
    if (!m_cells || m_width != other.m_width || m_height != other.m_height) {
        release();
        allocate(other.m_width, other.m_height);
    }
    copyBytes(m_cells, other.m_cells, std::size_t(cellCount()) * sizeof(float));
    return *this;
}

// After release this grid is 0 by 0 without cells, so the swaps hand exactly that state to other.
// Grid16's move assignment differs: there other receives the old cells.
FloatGrid& FloatGrid::operator=(FloatGrid&& other) noexcept
{
    if (this != &other) {
        release();
        std::swap(m_cells, other.m_cells);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
    }
    return *this;
}

// Leaves the cells uninitialised and does not free an earlier block, so callers release first and
// write every cell afterwards. The byte count is worked out in size_t because the product of two
// int32_t sides can overflow: 65536 by 65536 is already 2^32 cells.
void FloatGrid::allocate(int32_t width, int32_t height)
{
    m_cells = static_cast<float*>(kj::allocateAligned(std::size_t(width) * std::size_t(height) * sizeof(float), 64));
    m_width = width;
    m_height = height;
}

// Resets the size along with the pointer, because loops bounded by the width and height would
// otherwise run over a null block.
void FloatGrid::release() noexcept
{
    kj::deallocate(m_cells);
    m_cells = nullptr;
    m_width = m_height = 0;
}

// ---- FloatGrid: whole-grid and per-cell operations -----------------------------------------

void FloatGrid::fill(float value)
{
    if (!m_cells)
        return;
    const int64_t n = cellCount();
    if (value == 0.0f || std::isnan(value)) { // 0, -0 and NaN clear the bytes
        clearBytes(m_cells, std::size_t(n) * sizeof(float));
        return;
    }
    float* cells = m_cells;
#pragma omp parallel for simd schedule(static) if (n >= kParallelCheapCells)
    for (int64_t i = 0; i < n; ++i)
        cells[i] = value;
}

void FloatGrid::fillRect(float value, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The far edges are summed in 64 bits, since x + w can exceed int32_t, and then cut to the
    // grid. On a grid 10 wide, x = -3 with w = 5 fills columns 0 and 1. A negative w or an empty
    // grid leaves nothing to fill.
    const int32_t x0 = clampInt(x, 0, m_width), x1 = clampInt(int32_t(std::min<int64_t>(int64_t(x) + w, m_width)), 0, m_width);
    const int32_t y0 = clampInt(y, 0, m_height), y1 = clampInt(int32_t(std::min<int64_t>(int64_t(y) + h, m_height)), 0, m_height);
    if (x0 >= x1 || y0 >= y1)
        return;
#pragma omp parallel for schedule(dynamic, 16) if (int64_t(x1 - x0) * (y1 - y0) >= kParallelCheapCells)
    for (int32_t row = y0; row < y1; ++row)
        std::fill(this->row(row) + x0, this->row(row) + x1, value);
}

// Fills whole rows from fromFraction up to, but not including, toFraction of the height. The step
// divides by the row count, so the last row stops one step short of toValue: on 8 rows, 0 to 1
// over the fractions 0.25 to 0.75 writes 0, 0.25, 0.5 and 0.75 into rows 2 to 5. If the end is not
// after the start, n is 0 or less and the loop, with its division, never runs.
void FloatGrid::fillRowGradient(float fromValue, float fromFraction, float toValue, float toFraction)
{
    const int32_t r0 = int32_t(clampUnit(fromFraction) * float(m_height));
    const int32_t n = int32_t(clampUnit(toFraction) * float(m_height)) - r0;
    for (int32_t k = 0; k < n; ++k) {
        const float value = fromValue + float(k) * (toValue - fromValue) / float(n);
        std::fill(row(r0 + k), row(r0 + k) + m_width, value);
    }
}

void FloatGrid::clamp01()
{
    const int64_t n = cellCount();
    float* cells = m_cells;
#pragma omp parallel for simd schedule(static) if (n >= kParallelCheapCells)
    for (int64_t i = 0; i < n; ++i)
        cells[i] = clampUnit(cells[i]);
}

// Divides by the largest cell and clamps, so the cells -2, 1 and 4 become 0, 0.25 and 1. A NaN
// never wins the comparison for the maximum, and the clamp turns it into 0.
void FloatGrid::normalizeByMax()
{
    const int64_t n = cellCount();
    float m = 0.0f;
    for (int64_t i = 0; i < n; ++i)
        if (m_cells[i] > m)
            m = m_cells[i];
    // Without a positive cell there is nothing to divide by, and the grid stays as it is, negative
    // values included.
    if (!(m > 0.0f))
        return;
    float* cells = m_cells;
#pragma omp parallel for schedule(dynamic, 16) if (n >= kParallelCheapCells)
    for (int32_t y = 0; y < m_height; ++y) {
        float* r = cells + int64_t(y) * m_width;
        for (int32_t x = 0; x < m_width; ++x)
            r[x] = clampUnit(r[x] / m);
    }
}

namespace {

// Mirrors k into [0, n) with period 2(n - 1): -k becomes k, n + j becomes n - j - 2.
int32_t mirror(int32_t k, int32_t n)
{
    // One cell would make the period 0, and the remainder below would divide by it.
    if (n <= 1)
        return 0;
    const int64_t period = 2 * int64_t(n - 1);
    int64_t m = int64_t(k) % period;
    // The remainder takes the sign of k, so negative positions are lifted into the period first.
    // For n = 4 the period is 6: k = -1 becomes 5 and then 1, and k = 4 becomes 2.
    if (m < 0)
        m += period;
    return int32_t(m < n ? m : period - m);
}

// k wrapped into [0, n).
int32_t wrap(int32_t k, int32_t n)
{
    // n must be positive; the caller returns early for a grid without cells. For n = 5, k = -1
    // leaves the remainder -1 and ends as 4.
    int32_t m = k % n;
    return m < 0 ? m + n : m;
}

} // namespace

void FloatGrid::setMirrored(int32_t x, int32_t y, float value)
{
    if (!m_cells)
        return;
    at(mirror(x, m_width), mirror(y, m_height)) = value;
}

// Returns an offset from (x, y), not a position, and (0, 0) if no neighbour is lower. Neighbours
// beyond the border are clamped back onto the grid, so the offset found at an edge can point one
// cell outside it and callers must clamp the sum.
Vector2<int32_t> FloatGrid::findLowestNeighbour(int32_t x, int32_t y) const
{
    if (!m_cells)
        return {0, 0};
    // The order settles ties, as the first of several equally low neighbours is kept.
    static constexpr int32_t kOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
    float best = at(wrap(x, m_width), wrap(y, m_height));
    Vector2<int32_t> result(0, 0);
    for (const auto& offset : kOffsets) {
        const int32_t nx = clampInt(int32_t(std::clamp<int64_t>(int64_t(x) + offset[0], 0, m_width - 1)), 0, m_width - 1);
        const int32_t ny = clampInt(int32_t(std::clamp<int64_t>(int64_t(y) + offset[1], 0, m_height - 1)), 0, m_height - 1);
        const float value = at(nx, ny);
        // The strict comparison makes a flat area return (0, 0) and never picks a NaN neighbour.
        if (value < best) {
            best = value;
            result.set(offset[0], offset[1]);
        }
    }
    return result;
}

// Both sides wrap on their own, so the source repeats like a tile: a source 2 wide copied with w =
// 5 into a grid 5 wide gives the columns 0 1 0 1 0. Cells beyond w and h keep their values, and if
// w or h exceeds this grid, later cells overwrite earlier ones.
void FloatGrid::copyWrappedFrom(const FloatGrid& source, int32_t w, int32_t h)
{
    if (!m_cells || source.isEmpty())
        return;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            at(x % m_width, y % m_height) = source.at(x % source.m_width, y % source.m_height);
}

// The sum is not clamped, so cells may leave [0, 1] until clamp01 or normalizeByMax is called.
void FloatGrid::addScaledFrom(const FloatGrid& source, float strength)
{
    requireSameSize(*this, source, "addScaledFrom");
    const int64_t n = cellCount();
    float* d = m_cells;
    const float* s = source.m_cells;
#pragma omp parallel for simd schedule(static) if (n >= kParallelCheapCells)
    for (int64_t i = 0; i < n; ++i)
        d[i] = d[i] + strength * s[i];
}

// The factor slides from 1 at strength 0, which changes nothing, to the source's value at strength
// 1. A source cell of 0.2 at strength 0.5 gives 0.8 * 0.5 + 0.2 = 0.6.
void FloatGrid::multiplyBlendFrom(const FloatGrid& source, float strength)
{
    requireSameSize(*this, source, "multiplyBlendFrom");
    const int64_t n = cellCount();
    float* d = m_cells;
    const float* s = source.m_cells;
#pragma omp parallel for simd schedule(static) if (n >= kParallelCheapCells)
    for (int64_t i = 0; i < n; ++i)
        d[i] = d[i] * ((1.0f - s[i]) * (1.0f - strength) + s[i]);
}

// Each cell depends only on the cells with the same index, so a, b or t may be this grid itself.
// The weights are not clamped: a t outside [0, 1] extrapolates beyond a and b.
void FloatGrid::lerpFrom(const FloatGrid& a, const FloatGrid& b, const FloatGrid& t)
{
    requireSameSize(*this, a, "lerpFrom");
    requireSameSize(*this, b, "lerpFrom");
    requireSameSize(*this, t, "lerpFrom");
    const int64_t n = cellCount();
    float* d = m_cells;
    const float *pa = a.m_cells, *pb = b.m_cells, *pt = t.m_cells;
#pragma omp parallel for simd schedule(static) if (n >= kParallelCheapCells)
    for (int64_t i = 0; i < n; ++i)
        d[i] = pa[i] + (pb[i] - pa[i]) * pt[i];
}

// ---- Sampling and resampling ---------------------------------------------------------------

namespace {

// One axis of a bilinear sample: the two cells and the weight of the second.
struct SampleTap {
    // At the last cell both indices are equal, so the weight has no effect and nothing past the
    // line is read.
    int32_t i0;
    int32_t i1;
    float f;
};

// Coordinates below 0 (and NaN) read cell 0; beyond the last cell the edge is held.
inline SampleTap sampleTap(float coordinate, int32_t size)
{
    float c = coordinate > 0.0f ? coordinate : 0.0f;
    const float last = float(size - 1);
    if (c > last)
        c = last;
    // c is not negative here, so truncating equals rounding down. For size 4, coordinate 2.25
    // gives cells 2 and 3 with weight 0.25, and 9 is held at 3 and gives cell 3 twice with weight
    // 0.
    const int32_t i = int32_t(c);
    return {std::min(i, size - 1), std::min(i + 1, size - 1), c - float(i)};
}

// Interpolates along each of the two rows first and then between the two results.
inline float lerpTaps(const float* row0, const float* row1, const SampleTap& tx, float fy)
{
    const float top = row0[tx.i0] + (row0[tx.i1] - row0[tx.i0]) * tx.f;
    const float bottom = row1[tx.i0] + (row1[tx.i1] - row1[tx.i0]) * tx.f;
    return top + (bottom - top) * fy;
}

} // namespace

// Coordinates count cells, so whole numbers return a cell's value unblended. resampleFrom instead
// lines up cell centres and shifts by half a cell before it calls sampleTap.
float FloatGrid::sampleBilinear(float x, float y) const
{
    if (!m_cells)
        return 0.0f;
    const SampleTap tx = sampleTap(x, m_width);
    const SampleTap ty = sampleTap(y, m_height);
    return lerpTaps(row(ty.i0), row(ty.i1), tx, ty.f);
}

// Keeps this grid's size and fills it from the whole source, stretched on each axis separately.
// The target must therefore have its cells before the call.
void FloatGrid::resampleFrom(const FloatGrid& source)
{
    if (!m_cells)
        return;
    if (source.isEmpty()) {
        fill(0.0f);
        return;
    }
    if (source.m_width == m_width && source.m_height == m_height) {
        *this = source;
        return;
    }
    // Source cells per destination cell. The half-cell shifts line up the centres: going from 4
    // columns to 2 the ratio is 2, and column 0 samples at 0.5, halfway between source cells 0 and
    // 1.
    const float rx = float(source.m_width) / float(m_width);
    const float ry = float(source.m_height) / float(m_height);
    // The column taps are the same on every row.
    SampleTap* columns = static_cast<SampleTap*>(kj::allocate(std::size_t(m_width) * sizeof(SampleTap)));
    for (int32_t x = 0; x < m_width; ++x)
        columns[x] = sampleTap((float(x) + 0.5f) * rx - 0.5f, source.m_width);
    // Each source row is interpolated across once per block of destination rows and kept while
    // the next destination rows read it too.
    float* cells = m_cells;
    const int32_t width = m_width, height = m_height;
    constexpr int32_t kRows = 16;
    const int32_t blocks = (height + kRows - 1) / kRows;
#pragma omp parallel for schedule(dynamic, 1) if (cellCount() >= kParallelModerateCells)
    for (int32_t block = 0; block < blocks; ++block) {
        // Both row buffers share one allocation, so only across[0] is freed. They belong to the
        // block, which means threads share no buffer.
        float* across[2] = {static_cast<float*>(kj::allocate(std::size_t(width) * 2 * sizeof(float))), nullptr};
        across[1] = across[0] + width;
        // The source row that each buffer holds now; -1 matches no row.
        int32_t held[2] = {-1, -1};
        auto interpolated = [&](int32_t sourceRow, int32_t keep) -> const float* {
            for (int32_t k = 0; k < 2; ++k)
                if (held[k] == sourceRow)
                    return across[k];
            // Moving from rows 3 and 4 to rows 4 and 5, row 4 is found in its buffer and row 5
            // overwrites row 3, so one new row is computed instead of two.
            const int32_t k = held[0] == keep ? 1 : 0; // never drop the row still needed
            const float* in = source.row(sourceRow);
            float* out = across[k];
            for (int32_t x = 0; x < width; ++x) {
                const SampleTap& tx = columns[x];
                out[x] = in[tx.i0] + (in[tx.i1] - in[tx.i0]) * tx.f;
            }
            held[k] = sourceRow;
            return out;
        };
        const int32_t yEnd = std::min(height, (block + 1) * kRows);
        for (int32_t y = block * kRows; y < yEnd; ++y) {
            const SampleTap ty = sampleTap((float(y) + 0.5f) * ry - 0.5f, source.m_height);
            // The top row must be fetched first: the second call names it as the row to keep, or
            // it could overwrite the buffer that top points to. At the bottom edge both calls
            // return the same buffer.
            const float* top = interpolated(ty.i0, -1);
            const float* bottom = interpolated(ty.i1, ty.i0);
            float* out = cells + int64_t(y) * width;
            const float fy = ty.f;
#pragma omp simd
            for (int32_t x = 0; x < width; ++x)
                out[x] = top[x] + (bottom[x] - top[x]) * fy;
        }
        kj::deallocate(across[0]);
    }
    kj::deallocate(columns);
}

// Averages a window of source cells for each cell and clamps the mean to [0, 1]. It returns false
// and writes nothing if either grid is empty or this one is larger on any axis, so the caller has
// to check the result and fill the grid another way.
bool FloatGrid::downsampleFrom(const FloatGrid& source)
{
    if (!m_cells || source.isEmpty())
        return false;
    const float rx = float(source.m_width) / float(m_width);
    const float ry = float(source.m_height) / float(m_height);
    if (rx < 1.0f || ry < 1.0f)
        return false;
    // Window of destination column x: source columns [floor(x rx), ceil(x rx + rx)).
    int32_t* windows = static_cast<int32_t*>(kj::allocate(std::size_t(m_width) * 2 * sizeof(int32_t)));
    // The column windows are the same for every row and are worked out once. They overlap when the
    // ratio is not whole: from 5 columns to 2 the ratio is 2.5, the windows are [0, 3) and [2, 5),
    // and column 2 counts in both.
    for (int32_t x = 0; x < m_width; ++x) {
        windows[2 * x] = int32_t(std::floor(float(x) * rx));
        windows[2 * x + 1] = int32_t(std::ceil(float(x) * rx + rx));
    }
    float* cells = m_cells;
    const int32_t width = m_width;
#pragma omp parallel for schedule(dynamic, 16) if (source.cellCount() >= kParallelModerateCells)
    for (int32_t y = 0; y < m_height; ++y) {
        const int32_t r0 = int32_t(std::floor(float(y) * ry));
        const int32_t r1 = int32_t(std::ceil(float(y) * ry + ry));
        // Keeps the reads inside the source if rounding of the ratio puts the window's end past
        // the last row.
        const int32_t rowsInside = std::min(r1, source.m_height) - r0;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t c0 = windows[2 * x], c1 = windows[2 * x + 1];
            const int32_t count = (c1 - c0) * (r1 - r0); // cells outside the source count as 0
            const int32_t columnsInside = std::min(c1, source.m_width) - c0;
            float sum = 0.0f;
            for (int32_t r = 0; r < rowsInside; ++r) {
                const float* in = source.row(r0 + r) + c0;
                for (int32_t c = 0; c < columnsInside; ++c)
                    sum += in[c];
            }
            if (count > 0)
                cells[int64_t(y) * width + x] = clampUnit(sum / float(count));
        }
    }
    kj::deallocate(windows);
    return true;
}

namespace {

// The sum of the clamped window [centre - radius, centre + radius] over a line of n values: the
// edge values counted once per position outside the line, the rest added in order. Costs at most
// n additions whatever the radius.
double clampedWindowSum(const float* line, int32_t n, int64_t centre, int64_t radius)
{
    const int64_t first = centre - radius, last = centre + radius;
    double sum = first < 0 ? double(-first) * double(line[0]) : 0.0;
    for (int64_t i = std::max<int64_t>(first, 0); i <= std::min<int64_t>(last, n - 1); ++i)
        sum += line[i];
    if (last > n - 1)
        sum += double(last - (n - 1)) * double(line[n - 1]);
    return sum;
}

// The horizontal blur of one row, for a radius below the width. The row is first copied with its
// edge cells repeated radius times on each side (pad holds width + 2 radius + 1 floats), so the
// window never clamps. The row is cut into four stretches whose running sums are independent and
// advance together, so the pipeline does not wait on one sum.
void blurRow(const float* in, float* out, int32_t width, int32_t radius, double inverse, float* pad)
{
    for (int32_t i = 0; i < radius; ++i)
        pad[i] = in[0];
    std::memcpy(pad + radius, in, std::size_t(width) * sizeof(float));
    // One cell more than the radius, because the update after the last column still reads
    // pad[width + 2 * radius].
    for (int32_t i = 0; i <= radius; ++i)
        pad[radius + width + i] = in[width - 1];
    // The padding shifts the row by the radius, so the window of out[x] is pad[x] to pad[x + n -
    // 1].
    const int32_t n = 2 * radius + 1;
    // Stretch starts are not 4 KiB apart, which would make their loads alias in the cache.
    const int32_t length = (width + 3) / 4 + 8;
    int32_t x[4], end[4];
    double sum[4];
    // Each stretch sums its own first window in full. For width 100 the length is 33 and the
    // stretches start at 0, 33, 66 and 99, the last holding a single cell. For width 8 the first
    // stretch takes the whole row and the others are empty.
    for (int32_t k = 0; k < 4; ++k) {
        x[k] = std::min(width, k * length);
        end[k] = std::min(width, x[k] + length);
        double s = 0.0;
        if (x[k] < end[k])
            for (int32_t j = 0; j < n; ++j)
                s += pad[x[k] + j];
        sum[k] = s;
    }
    double s0 = sum[0], s1 = sum[1], s2 = sum[2], s3 = sum[3];
    int32_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
    const int32_t together = std::max(0, end[3] - x[3]); // the last stretch is the shortest
    // Each step writes the mean and then slides the window by one: the cell at x + n enters and
    // the cell at x leaves.
    for (int32_t i = 0; i < together; ++i) {
        out[x0] = float(s0 * inverse);
        out[x1] = float(s1 * inverse);
        out[x2] = float(s2 * inverse);
        out[x3] = float(s3 * inverse);
        s0 += double(pad[x0 + n]) - double(pad[x0]);
        s1 += double(pad[x1 + n]) - double(pad[x1]);
        s2 += double(pad[x2 + n]) - double(pad[x2]);
        s3 += double(pad[x3 + n]) - double(pad[x3]);
        ++x0, ++x1, ++x2, ++x3;
    }
    // The fourth stretch is finished by now; the other three carry on from their sums and
    // positions, one after another.
    const double left[3] = {s0, s1, s2};
    const int32_t at[3] = {x0, x1, x2};
    for (int32_t k = 0; k < 3; ++k) {
        double s = left[k];
        for (int32_t xi = at[k]; xi < end[k]; ++xi) {
            out[xi] = float(s * inverse);
            s += double(pad[xi + n]) - double(pad[xi]);
        }
    }
}

// The same for a radius of the width or more: every window holds the whole row, so each step
// moves one copy of the first cell out and one of the last cell in.
void blurWideRow(const float* in, float* out, int32_t width, int32_t radius, double inverse)
{
    // For the cells 0 and 1 with radius 2, the first window is 0, 0, 0, 1, 1 with sum 2, and the
    // step of 1 makes the next sum 3.
    double s = clampedWindowSum(in, width, 0, radius);
    const double step = double(in[width - 1]) - double(in[0]);
    for (int32_t x = 0; x < width; ++x) {
        out[x] = float(s * inverse);
        s += step;
    }
}

// Rows per block of the vertical pass. Each block starts its running sums afresh, so the blocks
// must not depend on the thread count: the sums of extreme values round differently from each
// start.
constexpr int32_t kBlurBlockRows = 128;

} // namespace

// Replaces each cell with the mean of the square of 2 * radius + 1 cells a side around it, with
// edge cells repeated outwards. The square is split into a pass along the rows into scratch and a
// pass down the columns back into this grid. scratch must be a different grid; it is resized if
// needed, keeps the half-blurred rows afterwards, and can be passed again to save the allocation.
void FloatGrid::boxBlur(FloatGrid& scratch, int32_t radius)
{
    if (!m_cells || radius <= 0)
        return;
    if (scratch.m_width != m_width || scratch.m_height != m_height || scratch.isEmpty())
        scratch = FloatGrid(m_width, m_height);
    // The running sums are doubles: a constant grid stays exactly constant for any radius. The
    // value leaving the window is read back from the unchanged input, so no state outlives a
    // call and calls on different grids may run at once. No buffer grows with the radius.
    const int32_t width = m_width, height = m_height;
    // The window length is computed in 64 bits because doubling a large radius overflows int32_t.
    // The factor is applied once per direction: radius 1 gives 1/3 each time, 1/9 in total.
    const double inverse = 1.0 / double(2 * int64_t(radius) + 1);
    float* cells = m_cells;
    float* between = scratch.m_cells;
    const bool parallel = cellCount() >= kParallelCells;

    // Horizontal: this grid into the scratch grid.
    constexpr int32_t kRows = 16;
    const int32_t rowBlocks = (height + kRows - 1) / kRows;
    // Rows no wider than the radius take the path without padding, which keeps the padded row
    // below three times the width plus one.
    const bool wide = radius >= width;
    const int32_t blocks = (height + kBlurBlockRows - 1) / kBlurBlockRows;
    // One team for both directions.
#pragma omp parallel if (parallel)
    {
#pragma omp for schedule(dynamic, 1)
        // This loop ends in a barrier, which the vertical pass relies on: its windows read scratch
        // rows that other threads have written. A nowait here would let it read unfinished rows.
        for (int32_t block = 0; block < rowBlocks; ++block) {
            const std::size_t padBytes = (std::size_t(width) + 2 * std::size_t(radius) + 1) * sizeof(float);
            float* pad = wide ? nullptr : static_cast<float*>(kj::allocate(padBytes));
            for (int32_t y = block * kRows; y < std::min(height, (block + 1) * kRows); ++y) {
                float* out = between + int64_t(y) * width;
                if (wide)
                    blurWideRow(cells + int64_t(y) * width, out, width, radius, inverse);
                else
                    blurRow(cells + int64_t(y) * width, out, width, radius, inverse, pad);
            }
            kj::deallocate(pad);
        }

        // Vertical: the scratch grid back into this grid. Each block of rows keeps one running sum
        // per column, started from its own first window, and walks down along the rows.
#pragma omp for schedule(dynamic, 1)
        for (int32_t block = 0; block < blocks; ++block) {
            const int32_t y0 = block * kBlurBlockRows, y1 = std::min(height, y0 + kBlurBlockRows);
            const int64_t last = height - 1;
            double* sums = static_cast<double*>(kj::allocateAligned(std::size_t(width) * sizeof(double), 64));
            // The first window, row by row, in the order of clampedWindowSum.
            const int64_t first = int64_t(y0) - radius, end = int64_t(y0) + radius;
            // Rows above the grid count as copies of row 0: a block starting at row 0 with radius
            // 3 gives that row a weight of 3 before the loop below adds it once more as itself.
            const double above = first < 0 ? double(-first) : 0.0;
            for (int32_t x = 0; x < width; ++x)
                sums[x] = above * double(between[x]);
            for (int64_t k = std::max<int64_t>(first, 0); k <= std::min(end, last); ++k) {
                const float* in = between + k * width;
#pragma omp simd
                for (int32_t x = 0; x < width; ++x)
                    sums[x] += in[x];
            }
            // Rows below the grid count as copies of the last row in the same way.
            if (end > last) {
                const double below = double(end - last);
                const float* in = between + last * width;
                for (int32_t x = 0; x < width; ++x)
                    sums[x] += below * double(in[x]);
            }
            float* out = cells + int64_t(y0) * width;
#pragma omp simd
            for (int32_t x = 0; x < width; ++x)
                out[x] = float(sums[x] * inverse);
            // Moves the window down a row at a time. With radius 2, going from row 0 to row 1
            // removes row -2, clamped to row 0, and adds row 3. Both are read from scratch, as the
            // rows of this grid above y are already overwritten.
            for (int32_t y = y0 + 1; y < y1; ++y) {
                const float* leaving = between + std::clamp<int64_t>(int64_t(y) - radius - 1, 0, last) * width;
                const float* entering = between + std::clamp<int64_t>(int64_t(y) + radius, 0, last) * width;
                out = cells + int64_t(y) * width;
#pragma omp simd
                for (int32_t x = 0; x < width; ++x) {
                    sums[x] += double(entering[x]) - double(leaving[x]);
                    out[x] = float(sums[x] * inverse);
                }
            }
            kj::deallocate(sums);
        }
    }
}

namespace {

// Every cell of target becomes pick over the source's cell and its four edge neighbours, taken
// per axis clamped to the grid. The grids have one size; the source may be the target.
template <class Grid, class Pick>
void crossFilter(Grid& target, const Grid& source, Pick pick)
{
    if (target.isEmpty())
        return;
    // The filter reads neighbours while rows are being written, so it works from a copy. Without
    // it, a call with the target as its own source would feed filtered values into the next cells.
    const Grid copy(source);
    const int32_t width = target.width(), height = target.height();
    const auto row = [width](auto* cells, int32_t y) { return cells + int64_t(y) * width; };
#pragma omp parallel for schedule(dynamic, 16) if (target.cellCount() >= kParallelModerateCells)
    for (int32_t y = 0; y < height; ++y) {
        const auto* above = row(copy.cells(), y > 0 ? y - 1 : 0);
        const auto* here = row(copy.cells(), y);
        const auto* below = row(copy.cells(), y + 1 < height ? y + 1 : y);
        auto* out = row(target.cells(), y);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t left = x > 0 ? x - 1 : 0;
            const int32_t right = x + 1 < width ? x + 1 : x;
            // The five cells are folded by nested calls, so pick has to be a choice whose order
            // does not matter, such as a minimum or maximum.
            out[x] = pick(pick(pick(here[x], here[left]), pick(here[right], above[x])), below[x]);
        }
    }
}

} // namespace

// Each cell takes the lowest of itself and its four edge neighbours, so high areas lose a cell all
// round and a peak one cell wide disappears.
void FloatGrid::shrinkFrom(const FloatGrid& source)
{
    requireSameSize(*this, source, "shrink/dilate");
    crossFilter(*this, source, [](float a, float b) { return b < a ? b : a; });
}

// The counterpart of shrinkFrom: one high cell grows into a plus of five, and repeated calls widen
// it into a diamond.
void FloatGrid::dilateFrom(const FloatGrid& source)
{
    requireSameSize(*this, source, "shrink/dilate");
    crossFilter(*this, source, [](float a, float b) { return b > a ? b : a; });
}

// ---- Stamps --------------------------------------------------------------------------------

void FloatGrid::stamp(const FloatGrid& brush, const FloatGrid* mask, int32_t quarterTurns, float scale, float offset,
                      Vector2<float> position, int32_t mode, const StampRotation& rotation)
{
    if (brush.isEmpty() || !m_cells)
        return;
    int32_t px = 0, py = 0;
    if (!wholeCell(position.x, px) || !wholeCell(position.y, py))
        return;
    int32_t fw = brush.m_width, fh = brush.m_height;
    // A freely turned brush needs room for its corners, so the footprint grows by the square root
    // of 2: a 10 by 10 brush gets 14 by 14. Quarter turns keep the brush's own size.
    if (rotation.freeAngle) {
        fw = int32_t(double(brush.m_width) * 1.4142135623730951);
        fh = int32_t(double(brush.m_height) * 1.4142135623730951);
    }
    StampSettings settings;
    settings.brush = &brush;
    settings.mask = mask;
    settings.quarterTurns = quarterTurns;
    settings.scale = scale;
    settings.offset = offset;
    settings.mode = mode;
    settings.rotation = rotation;
    // Centres the footprint on the position. At column 10, a width of 5 covers columns 8 to 12 and
    // a width of 4 covers 8 to 11.
    stampRegion(Rect2i(px - fw / 2, py - fh / 2, fw, fh), settings);
}

void FloatGrid::stampScaled(const FloatGrid& brush, float sizeFactor, float scale, Vector2<float> position,
                            const StampRotation& rotation)
{
    // At factor 1 the brush is stamped directly, without an allocation or resampling.
    if (sizeFactor == 1.0f) {
        stamp(brush, nullptr, 0, scale, 0.0f, position, StampBlendMode::Max, rotation);
        return;
    }
    const float w = std::floor(float(brush.m_width) * sizeFactor + 0.5f);
    const float h = std::floor(float(brush.m_height) * sizeFactor + 0.5f);
    // Written as a negated test so that a NaN size is refused too; the upper bound keeps the
    // conversions to int32_t in range.
    if (!(w >= 1.0f && h >= 1.0f && w < 1.0e6f && h < 1.0e6f))
        return;
    FloatGrid resized(int32_t(w), int32_t(h), 0.0f);
    resized.resampleFrom(brush);
    stamp(resized, nullptr, 0, scale, 0.0f, position, StampBlendMode::Max, rotation);
}

// Walks the destination cells of the footprint that lie on the grid and looks up the brush cell
// behind each one. Going from destination to brush means a turned brush leaves no holes.
void FloatGrid::stampRegion(const Rect2i& footprint, const StampSettings& settings)
{
    const FloatGrid* brush = settings.brush;
    if (!m_cells || !brush || brush->isEmpty())
        return;
    const int64_t fx1 = int64_t(footprint.x) + footprint.width, fy1 = int64_t(footprint.y) + footprint.height;
    const int32_t x0 = clampInt(footprint.x, 0, m_width), x1 = int32_t(std::clamp<int64_t>(fx1, 0, m_width));
    const int32_t y0 = clampInt(footprint.y, 0, m_height), y1 = int32_t(std::clamp<int64_t>(fy1, 0, m_height));
    if (x0 >= x1 || y0 >= y1)
        return;

    const int32_t bw = brush->m_width, bh = brush->m_height;
    const int32_t fw = footprint.width, fh = footprint.height;
    const FloatGrid* mask = settings.mask;
    // An empty mask counts as no mask. The mask is indexed by brush cell, so it turns with the
    // brush, and only the Lerp mode reads it.
    const bool useMask = mask && !mask->isEmpty();
    const bool free = settings.rotation.freeAngle;
    const float angle = settings.rotation.angleDegrees * 0.017453292f;
    const float sn = std::sin(angle), cs = std::cos(angle);
    // 0 becomes case 1, 1 becomes 2, 2 becomes 3, and 3 becomes 0, which is unturned. The 64-bit
    // sum keeps the largest int32_t from overflowing.
    const int32_t q = int32_t((int64_t(settings.quarterTurns) + 1) % 4); // negative: unturned
    const float scale = settings.scale, offset = settings.offset;
    const int32_t mode = settings.mode;
    // Relies on Lerp being the lowest mode value and Multiply the highest. The switch below treats
    // whatever is left as Multiply, so a mode added between them needs its own case.
    if (mode < StampBlendMode::Lerp || mode > StampBlendMode::Multiply)
        return;

    // Tiles of 16 rows by 64 columns: a turned brush is read along its columns, and a tile keeps
    // the brush lines it reads in the cache.
    constexpr int32_t kTileRows = 16, kTileColumns = 64;
    const int32_t tileRows = (y1 - y0 + kTileRows - 1) / kTileRows;
    auto stampRow = [&](int32_t y, int32_t xBegin, int32_t xEnd) {
        float* out = row(y);
        const int32_t ry = y - footprint.y;
        for (int32_t x = xBegin; x < xEnd; ++x) {
            const int32_t rx = x - footprint.x;
            int32_t bx, by;
            if (free) {
                // Takes the offset from the footprint's centre, turns it and adds the brush's
                // centre, so the two centres coincide even though the footprint is larger than the
                // brush.
                const float dx = float(rx - fw / 2), dy = float(ry - fh / 2);
                bx = int32_t(dx * cs + dy * sn + float(bw / 2));
                by = int32_t(-dx * sn + dy * cs + float(bh / 2));
            } else {
                quarterTurnCell(q, rx, ry, bw, bh, bx, by);
            }
            if (bx < 0 || bx >= bw || by < 0 || by >= bh)
                continue; // outside the brush: the destination stays
            const float v = brush->at(bx, by) * scale + offset;
            float& d = out[x];
            switch (mode) {
            case StampBlendMode::Lerp: {
                float weight = 1.0f;
                // Brush cells beyond a smaller mask get weight 0, which leaves the destination as
                // it was. Without a mask the weight stays 1 and the brush value replaces it.
                if (useMask)
                    weight = bx < mask->m_width && by < mask->m_height ? mask->at(bx, by) : 0.0f;
                d = d + (v - d) * weight;
                break;
            }
            // Max stores the value unclamped, while Add and Multiply clamp to [0, 1]: adding 0.5
            // to 0.7 gives 1.
            case StampBlendMode::Max: d = std::max(d, v); break;
            case StampBlendMode::Add: d = clampUnit(d + v); break;
            default: d = clampUnit(d * v); break;
            }
        }
    };
#pragma omp parallel for schedule(dynamic, 1) if (int64_t(x1 - x0) * (y1 - y0) >= kParallelStampCells)
    // A thread takes a whole band of 16 rows and walks its tiles from left to right, so two
    // threads never write to the same row.
    for (int32_t tileRow = 0; tileRow < tileRows; ++tileRow) {
        const int32_t rowEnd = std::min(y1, y0 + (tileRow + 1) * kTileRows);
        for (int32_t tx = x0; tx < x1; tx += kTileColumns)
            for (int32_t y = y0 + tileRow * kTileRows; y < rowEnd; ++y)
                stampRow(y, tx, std::min(x1, tx + kTileColumns));
    }
}

// ---- Grid16 --------------------------------------------------------------------------------

Grid16::Grid16(int32_t width, int32_t height) : m_width(width), m_height(height)
{
    // A size with a side of 0 or less is kept as given but gets no cells, which is why the methods
    // below test m_cells and not just the size.
    if (width > 0 && height > 0) {
        const std::size_t bytes = std::size_t(width) * std::size_t(height) * sizeof(uint16_t);
        m_cells = static_cast<uint16_t*>(kj::allocateAligned(bytes, 64));
        clearBytes(m_cells, bytes);
    }
}

Grid16::Grid16(const Grid16& other)
{
    *this = other;
}

Grid16::Grid16(Grid16&& other) noexcept : m_cells(other.m_cells), m_width(other.m_width), m_height(other.m_height)
{
    other.m_cells = nullptr;
    other.m_width = other.m_height = 0;
}

Grid16::~Grid16()
{
    kj::deallocate(m_cells);
}

// Copies the size even from a source that has no cells.
Grid16& Grid16::operator=(const Grid16& other)
{
    if (this == &other)
        return *this;
    // Compares the cells as well as the sizes, because a grid can have a size without having
    // cells.
    if (m_width != other.m_width || m_height != other.m_height || !m_cells || !other.m_cells) {
        uint16_t* cells = nullptr;
        if (other.m_width > 0 && other.m_height > 0) {
            const std::size_t bytes = std::size_t(other.m_width) * std::size_t(other.m_height) * sizeof(uint16_t);
            cells = static_cast<uint16_t*>(kj::allocateAligned(bytes, 64));
            // A source with a size but no cells is copied as a grid of zeros.
            if (!other.m_cells)
                clearBytes(cells, bytes);
        }
        // The old block is freed only after the new one exists, so an allocation that throws
        // leaves this grid unchanged.
        kj::deallocate(m_cells);
        m_cells = cells;
        m_width = other.m_width;
        m_height = other.m_height;
    }
    if (m_cells && other.m_cells)
        copyBytes(m_cells, other.m_cells, std::size_t(cellCount()) * sizeof(uint16_t));
    return *this;
}

// Swaps, so other ends up with this grid's old cells and frees them when it is destroyed or
// assigned to.
Grid16& Grid16::operator=(Grid16&& other) noexcept
{
    if (this != &other) {
        std::swap(m_cells, other.m_cells);
        std::swap(m_width, other.m_width);
        std::swap(m_height, other.m_height);
    }
    return *this;
}

void Grid16::fill(uint16_t value)
{
    if (!m_cells)
        return;
    uint16_t* cells = m_cells;
    // The slices are given in bytes and converted to cell indices: the second slice starts at byte
    // 65536, which is cell 32768.
    bySlices(std::size_t(cellCount()) * sizeof(uint16_t), [cells, value](std::size_t at, std::size_t count) {
        std::fill(cells + at / sizeof(uint16_t), cells + (at + count) / sizeof(uint16_t), value);
    });
}

void Grid16::fillRect(uint16_t value, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!m_cells)
        return;
    // The ends are summed in 64 bits and cut to the grid: x = -2 with w = 5 fills columns 0 to 2,
    // and a negative w fills nothing.
    const int32_t x0 = clampInt(x, 0, m_width), x1 = int32_t(std::clamp<int64_t>(int64_t(x) + w, 0, m_width));
    const int32_t y0 = clampInt(y, 0, m_height), y1 = int32_t(std::clamp<int64_t>(int64_t(y) + h, 0, m_height));
    for (int32_t row = y0; row < y1; ++row)
        for (int32_t column = x0; column < x1; ++column)
            at(column, row) = value;
}

// Copies the source, centred on the position and turned, except for the values that skip accepts,
// which leave the destination cell alone. The template is defined here, so its callers have to be
// in this file too.
template <class Skip>
void Grid16::stampQuarterTurns(const Grid16& source, int32_t quarterTurns, Vector2<float> position, Skip skip)
{
    if (!m_cells || !source.m_cells)
        return;
    int32_t px = 0, py = 0;
    if (!wholeCell(position.x, px) || !wholeCell(position.y, py))
        return;
    const int32_t bw = source.m_width, bh = source.m_height;
    // Uses the same centring as FloatGrid::stamp without a free angle, so a float brush and a
    // 16-bit brush of one size stamped at one position cover the same cells.
    const int32_t x0 = px - bw / 2, y0 = py - bh / 2;
    const int32_t q = int32_t((int64_t(quarterTurns) + 1) % 4);
    for (int32_t ry = 0; ry < bh; ++ry) {
        const int64_t y = int64_t(y0) + ry;
        if (y < 0 || y >= m_height)
            continue;
        for (int32_t rx = 0; rx < bw; ++rx) {
            const int64_t x = int64_t(x0) + rx;
            if (x < 0 || x >= m_width)
                continue;
            int32_t bx, by;
            quarterTurnCell(q, rx, ry, bw, bh, bx, by);
            // Cells that a turn moves outside a source that is not square read as 0. Both callers
            // skip 0, so the destination keeps its value there; a new skip test has to do the
            // same.
            const uint16_t value = bx >= 0 && bx < bw && by >= 0 && by < bh ? source.at(bx, by) : 0;
            if (!skip(value))
                at(int32_t(x), int32_t(y)) = value;
        }
    }
}

// Tests only the low byte, so a value such as 0x0100 is skipped here although stampRotatedIds
// writes it.
void Grid16::stampRotated(const Grid16& source, int32_t quarterTurns, Vector2<float> position, const StampRotation&)
{
    stampQuarterTurns(source, quarterTurns, position, [](uint16_t v) { return (v & 0xFF) == 0; });
}

// Compares all 16 bits: only 0 and 0xFFFE leave the destination as it is.
void Grid16::stampRotatedIds(const Grid16& source, int32_t quarterTurns, Vector2<float> position, const StampRotation&)
{
    stampQuarterTurns(source, quarterTurns, position, [](uint16_t v) { return v == 0 || v == 0xFFFE; });
}

void Grid16::resampleNearestFrom(const Grid16& source)
{
    // A source without cells leaves this grid unchanged, whereas FloatGrid::resampleFrom fills
    // with 0 in that case.
    if (!m_cells || !source.m_cells)
        return;
    if (source.m_width == m_width && source.m_height == m_height) {
        *this = source;
        return;
    }
    const int32_t sw = source.m_width, sh = source.m_height;
    for (int32_t i = 0; i < m_height; ++i) {
        // Takes the source row under the centre of the destination row and never blends, so the
        // result holds only values found in the source. Going from 4 rows to 2 picks rows 1 and 3.
        // The minimum guards against rounding up to sh.
        const int32_t sy = std::min(sh - 1, int32_t((float(i) + 0.5f) * float(sh) / float(m_height)));
        uint16_t* out = m_cells + int64_t(i) * m_width;
        const uint16_t* in = source.m_cells + int64_t(sy) * sw;
        for (int32_t j = 0; j < m_width; ++j)
            out[j] = in[std::min(sw - 1, int32_t((float(j) + 0.5f) * float(sw) / float(m_width)))];
    }
}


void Grid16::dilate(const Grid16& source)
{
    // crossFilter steps through both grids with the target's width, so the sizes must match before
    // it runs.
    if (source.m_width != m_width || source.m_height != m_height)
        throw kj::Exception(kj::String::format("Grid16::dilate: a %dx%d source for a %dx%d grid", source.m_width,
                                               source.m_height, m_width, m_height));
    // Values are compared as signed numbers, so those from 0x8000 up rank below 0: 0xFFFE counts
    // as -2 and never spreads over a 0, while 5 spreads over both 3 and 0.
    crossFilter(*this, source, [](uint16_t a, uint16_t b) { return int16_t(b) > int16_t(a) ? b : a; });
}
