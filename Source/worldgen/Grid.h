#pragma once
// The rasters of the world generator: FloatGrid (32-bit floats: heights, heat, moisture, masks,
// brushes) and Grid16 (unsigned 16-bit cells: biome ids, landscape ids, occupation). Cell (x, y)
// is at index y * width + x. A grid owns its cells; copying copies them.
//
// Per-cell loops over large grids run on the OpenMP workers, rows (or column strips) split into
// contiguous blocks with one writer per cell; the other grids of an operation are only read.
// Every operation here may run on several threads at once on different grids.
//
//   FloatGrid heights(512, 512, 0.0f);
//   heights.stamp(brush, nullptr, 3, 1.0f, 0.0f, {256.0f, 256.0f}, StampBlendMode::Max, {});
#include "engine/core/Array.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>
#include <functional>

namespace kj {
class FileSystem;
struct Color;
} // namespace kj

// The rotation of a stamp: a free angle in degrees, or (freeAngle false) the quarter-turn count
// passed beside it.
struct StampRotation {
    bool freeAngle = false;
    float angleDegrees = 0.0f;
};

// Blend modes of FloatGrid::stamp, passed as a number; any other number leaves cells unchanged.
namespace StampBlendMode {
enum : int32_t { Lerp = 0, Max = 1, Add = 2, Multiply = 3 };
}

class FloatGrid;

// A pass of a few operations a cell (a copy, a fill, a blend, a comparison) over fewer cells than
// this stays on the calling thread: one thread is done sooner than the team wakes and joins on a
// busy machine.
inline constexpr int64_t kParallelCheapCells = int64_t(1) << 20;
// The same for a pass of a few nanoseconds a cell (a climate or biome rule, a cross filter, a
// resampling): a 512 x 512 grid stays on the calling thread.
inline constexpr int64_t kParallelModerateCells = int64_t(1) << 19;

// The most cells a grid file may claim (16384 x 16384).
inline constexpr int64_t kMaxGridFileCells = int64_t(1) << 28;

// A cell a search found: its column and row, and the searched value (for findSnugCells the
// clearance rank).
struct CandidateCell {
    float x = 0.0f;
    float y = 0.0f;
    float value = 0.0f;
};

// What one stamp blends: the brush, an optional mask of the brush's size, the quarter turns
// (used when the rotation has no free angle), value scale and offset, and the blend mode.
struct StampSettings {
    const FloatGrid* brush = nullptr;
    const FloatGrid* mask = nullptr;
    int32_t quarterTurns = 0;
    float scale = 1.0f;
    float offset = 0.0f;
    int32_t mode = StampBlendMode::Lerp;
    StampRotation rotation;
};

class FloatGrid {
public:
    FloatGrid() noexcept = default;
    // A grid with no cells (width or height 0 or negative) is 0 by 0 without storage.
    FloatGrid(int32_t width, int32_t height, float value = 0.0f);
    FloatGrid(const FloatGrid& other);
    FloatGrid(FloatGrid&& other) noexcept;
    ~FloatGrid();
    // Takes the source's size (reallocating when it differs) and copies every cell.
    FloatGrid& operator=(const FloatGrid& other);
    FloatGrid& operator=(FloatGrid&& other) noexcept;

    int32_t width() const noexcept { return m_width; }
    int32_t height() const noexcept { return m_height; }
    int64_t cellCount() const noexcept { return int64_t(m_width) * m_height; }
    bool isEmpty() const noexcept { return m_cells == nullptr; }
    float* cells() noexcept { return m_cells; }
    const float* cells() const noexcept { return m_cells; }
    float* row(int32_t y) noexcept { return m_cells + int64_t(y) * m_width; }
    const float* row(int32_t y) const noexcept { return m_cells + int64_t(y) * m_width; }
    // No bounds check.
    float& at(int32_t x, int32_t y) noexcept { return m_cells[int64_t(y) * m_width + x]; }
    float at(int32_t x, int32_t y) const noexcept { return m_cells[int64_t(y) * m_width + x]; }

    // Every cell becomes the value; a value that compares equal to 0 (or a NaN) clears the bytes.
    void fill(float value);
    // Fills the overlap of the rectangle with the grid.
    void fillRect(float value, int32_t x, int32_t y, int32_t w, int32_t h);
    // Rows trunc(fromFraction * height) up to trunc(toFraction * height) get from + k * step, the
    // last one a step short of to; the fractions are clamped to [0, 1].
    void fillRowGradient(float fromValue, float fromFraction, float toValue, float toFraction);
    // Clamps every cell to [0, 1]; a NaN cell becomes 0.
    void clamp01();
    // Divides every cell by the largest (when it is above 0) and clamps to [0, 1].
    void normalizeByMax();
    // Writes one cell, mirroring coordinates outside the grid (-k to k, n + k to n - k - 2).
    void setMirrored(int32_t x, int32_t y, float value);
    // The offset to the lowest of the eight neighbours strictly below the centre, or (0, 0).
    kj::Vector2<int32_t> findLowestNeighbour(int32_t x, int32_t y) const;
    // Tiles the source over the first w by h cells (wrapping into this grid); nothing when either
    // grid is empty.
    void copyWrappedFrom(const FloatGrid& source, int32_t w, int32_t h);
    // Copies the source so that its centre lands on this grid's centre (halves truncated); cells
    // falling outside this grid are left out, cells the source does not reach keep their values.
    void copyIntoCentre(const FloatGrid& source);
    // Copies the source into this grid with its cell (0, 0) at (x, y), clipped to this grid.
    void copyAt(const FloatGrid& source, int32_t x, int32_t y);

    // The distance map of this grid read as a mask, written into result (which takes this
    // grid's size): the seeds are the points just outside the four corners and every inner cell
    // whose value differs from one of its eight neighbours; every other inner cell of value 0
    // holds its Euclidean distance (cells) to the nearest seed; seeds, inner cells of other
    // values and the outer ring hold 0. Exact, in time linear in the cell count.
    void distanceMap(FloatGrid& result) const;
    // At most maxCount cells, highest value first (ties in row order), each above threshold.
    kj::Array<CandidateCell> findHighestCells(int32_t maxCount, float threshold) const;
    // At most 10 cells of value >= size / 2 whose four footprint corners (size wide, clamped
    // into the grid) hold values above 0, tightest first: the rank is the least of the value
    // and the corners' values.
    kj::Array<CandidateCell> findSnugCells(float size) const;
    // At most 20 cells of value >= threshold, the closest to it first (ties in row order).
    kj::Array<CandidateCell> findCellsNearValue(float threshold) const;

    // Cell by cell with same-sized grids (a size mismatch throws kj::Exception):
    // d + strength * s; d * ((1 - s) * (1 - strength) + s); a + (b - a) * t.
    void addScaledFrom(const FloatGrid& source, float strength);
    void multiplyBlendFrom(const FloatGrid& source, float strength);
    void lerpFrom(const FloatGrid& a, const FloatGrid& b, const FloatGrid& t);

    // Bilinear sample in cell coordinates: whole numbers hit cells exactly, coordinates beyond
    // the grid (and NaN) hold the edge value. An empty grid gives 0.
    float sampleBilinear(float x, float y) const;
    // Makes this grid, keeping its size, a bilinear image of the source (pixel centres aligned,
    // deliberately: sampling at (x + 0.5) * ratio without taking the half cell off again would
    // shift the image by half a source cell); an equal size copies. An empty source fills with 0.
    void resampleFrom(const FloatGrid& source);
    // Box-averages a source at least as large into this grid (clamped to [0, 1]); false and no
    // change when the source is smaller in either direction.
    bool downsampleFrom(const FloatGrid& source);
    // Box blur of radius r in place, window 2r + 1, edges clamped; scratch must have this size
    // (it is resized when it has not). A radius of 0 or less changes nothing. Linear in the cell
    // count whatever the radius; any radius is safe.
    void boxBlur(FloatGrid& scratch, int32_t radius);
    // Minimum (shrink) and maximum (dilate) over the cell and its four edge neighbours, taken
    // per axis clamped to the grid. The source may be this grid; otherwise it has this size.
    // Deliberately not the neighbours by flat index (the cell above and below and two diagonal
    // cells below, wrapping at the row ends): the four edge neighbours are the neighbourhood the
    // landmark placement describes as well.
    void shrinkFrom(const FloatGrid& source);
    void dilateFrom(const FloatGrid& source);

    // Blends the brush centred at position (destination cells); see StampSettings. The footprint
    // is the brush's size, or its size times sqrt 2 for a free angle; quarter turn q = (turns +
    // 1) % 4 reads brush (ry, bh-1-rx), (bw-1-rx, bh-1-ry), (bw-1-ry, rx) for q = 1, 2, 3 and
    // (rx, ry) otherwise. Footprint cells that map outside the brush keep their values.
    void stamp(const FloatGrid& brush, const FloatGrid* mask, int32_t quarterTurns, float scale, float offset,
               kj::Vector2<float> position, int32_t mode, const StampRotation& rotation);
    // Stamps the brush resized by sizeFactor, mode Max, no mask, offset 0, quarter turns 0.
    void stampScaled(const FloatGrid& brush, float sizeFactor, float scale, kj::Vector2<float> position,
                     const StampRotation& rotation);
    // Runs the per-cell step of a stamp over the footprint (origin and size in destination
    // cells), clamped to this grid.
    void stampRegion(const kj::Rect2i& footprint, const StampSettings& settings);

    // ".height" file through the disk: width, height (i32), the zlib block's length (i32) and the
    // block, which inflates to the high bytes then the low bytes of trunc(clamp(v, 0, 1) * 65535).
    // Throws kj::IOException when the file cannot be written or the block cannot be made.
    void saveHeightFile(const char* path) const;
    // The bytes of the ".height" file.
    kj::Array<uint8_t> encodeHeightFile() const;
    // Replaces size and cells with the file's: compressed is the ".height" form, otherwise width,
    // height and width * height raw floats (".heightmap"). A file that is short, damaged or whose
    // sizes the file cannot back throws kj::IOException and leaves the grid as it was.
    void loadHeightFile(const char* path, bool compressed, kj::FileSystem& files);
    // The same from bytes in memory (name is for messages).
    void readHeightFile(const uint8_t* bytes, int64_t count, bool compressed, const char* name);
    // Writes path + ".tga" (32-bit, top row first), grid row 0 at the bottom. Without a colour
    // function each cell is grey trunc(v * 255 + 0.5) (low 8 bits) with alpha 255.
    void saveTga(const char* path, const std::function<kj::Color(int32_t, int32_t, float)>& colour = {}) const;

private:
    void allocate(int32_t width, int32_t height);
    void release() noexcept;

    float* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

class Grid16 {
public:
    Grid16() noexcept = default;
    // Keeps the sizes passed in; cells are zeroed, and there is no storage when there are none.
    Grid16(int32_t width, int32_t height);
    Grid16(const Grid16& other);
    Grid16(Grid16&& other) noexcept;
    ~Grid16();
    Grid16& operator=(const Grid16& other);
    Grid16& operator=(Grid16&& other) noexcept;

    int32_t width() const noexcept { return m_width; }
    int32_t height() const noexcept { return m_height; }
    int64_t cellCount() const noexcept { return m_cells ? int64_t(m_width) * m_height : 0; }
    bool isEmpty() const noexcept { return m_cells == nullptr; }
    uint16_t* cells() noexcept { return m_cells; }
    const uint16_t* cells() const noexcept { return m_cells; }
    uint16_t& at(int32_t x, int32_t y) noexcept { return m_cells[int64_t(y) * m_width + x]; }
    uint16_t at(int32_t x, int32_t y) const noexcept { return m_cells[int64_t(y) * m_width + x]; }

    void fill(uint16_t value);
    // Fills the overlap of the rectangle with the grid, as FloatGrid::fillRect does.
    void fillRect(uint16_t value, int32_t x, int32_t y, int32_t w, int32_t h);
    // As FloatGrid::copyIntoCentre and FloatGrid::copyAt.
    void copyIntoCentre(const Grid16& source);
    void copyAt(const Grid16& source, int32_t x, int32_t y);
    // Copies the source centred at position under the quarter-turn rule of FloatGrid::stamp
    // (the free angle is not used), skipping source cells whose low byte is 0 (stampRotated) or
    // that are 0 or 0xFFFE (stampRotatedIds, the transparent biomes). Cells outside this grid are
    // skipped.
    void stampRotated(const Grid16& source, int32_t quarterTurns, kj::Vector2<float> position, const StampRotation& rotation);
    void stampRotatedIds(const Grid16& source, int32_t quarterTurns, kj::Vector2<float> position,
                         const StampRotation& rotation);
    // Nearest-cell resampling at cell centres into this grid's size; equal sizes copy.
    void resampleNearestFrom(const Grid16& source);
    // Every cell becomes the signed 16-bit maximum of the source's cell and its four edge
    // neighbours (those inside the grid). The source may be this grid; otherwise it has this
    // grid's size (a mismatch throws kj::Exception).
    void dilate(const Grid16& source);

    // The 16-bit grid file: width and height (i32), the zlib block's length (i32) and the block,
    // which inflates to the width * height cells, row-major, little-endian. save writes it whole
    // through the disk (kj::IOException on failure).
    kj::Array<uint8_t> encodeFile() const;
    void save(const char* path) const;
    // Replaces size and cells with the file's. A file that is cut short, has bytes after its
    // block, claims a size beyond kMaxGridFileCells or beyond what its block can hold, or whose
    // block does not inflate to exactly the cells throws kj::IOException and leaves the grid as
    // it was.
    void load(const char* path, kj::FileSystem& files);
    void readFile(const uint8_t* bytes, int64_t count, const char* name);

    // This grid reduced into the destination: each of its cells the largest value (as a signed
    // 16-bit number, never below 0) of the cells it covers. False and no change when this grid
    // is smaller than the destination in either direction.
    bool downsampleMax(Grid16& destination) const;

private:
    template <class Skip>
    void stampQuarterTurns(const Grid16& source, int32_t quarterTurns, kj::Vector2<float> position, Skip skip);

    uint16_t* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

