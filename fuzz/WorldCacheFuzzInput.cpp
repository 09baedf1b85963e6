/*
 * Sends one input to one of three cache readers and checks what is left afterwards. The two grid
 * readers start from a small grid with one marked cell, so a refusal that touched it shows; a grid
 * that was accepted is checked for its shape and then read cell by cell. The seed writer puts the
 * same leading byte before each encoded file.
 */
#include "WorldCacheFuzzInput.h"

#include "engine/core/Exception.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "world cache fuzz: %s\n", what);
    std::abort();
}

void writeSeed(const char* folder, const char* name, uint8_t kind, const kj::Array<uint8_t>& file)
{
    std::ofstream out(std::string(folder) + "/" + name, std::ios::binary | std::ios::trunc);
    out.put(char(kind));
    out.write(reinterpret_cast<const char*>(file.data()), file.count());
}

} // namespace

void runWorldCacheInput(const uint8_t* data, std::size_t size)
{
    // One byte is enough: it picks the reader, which then gets an empty file.
    if (size < 1 || size > std::size_t(INT32_MAX))
        return;
    // The remainder gives every byte value a reader, so 5 picks the third; the seeds' 0, 1 and 2
    // stand for themselves.
    const uint8_t kind = data[0] % 3;
    const uint8_t* file = data + 1;
    const int64_t count = int64_t(size) - 1;
    if (kind == 0) {
        Grid16 grid(2, 3);
        grid.at(1, 2) = 7;
        try {
            grid.readFile(file, count, "fuzz");
        } catch (const Exception&) {
            if (grid.width() != 2 || grid.height() != 3 || grid.at(1, 2) != 7)
                broken("a refused grid file changed the grid");
            return;
        }
        if (grid.cellCount() > kMaxGridFileCells || (grid.cellCount() > 0 && grid.isEmpty()))
            broken("a grid of impossible shape");
        // The sum is not used; reading each cell lets a sanitizer notice storage shorter than the
        // cell count.
        uint64_t sum = 0;
        for (int64_t i = 0; i < grid.cellCount(); ++i)
            sum += grid.cells()[i];
        (void)sum;
    } else if (kind == 1) {
        BitGrid bits;
        bits.setSize(3, 3);
        bits.set(2, 2, true);
        try {
            bits.readFile(file, count, "fuzz");
        } catch (const Exception&) {
            if (bits.width() != 3 || !bits.get(2, 2))
                broken("a refused bit grid file changed the grid");
            return;
        }
        // Widened before multiplying, since the product of two int32_t sizes can overflow.
        const int64_t cells = int64_t(bits.width()) * bits.height();
        // Bits round up to bytes, then bytes to groups of four: 10 by 10 is 100 bits, 13 bytes, 4
        // words.
        if (bits.words().count() != ((cells + 7) / 8 + 3) / 4)
            broken("bit grid storage that does not fit its size");
        for (int32_t y = 0; y < bits.height(); ++y)
            for (int32_t x = 0; x < bits.width(); ++x)
                (void)bits.get(x, y);
    } else {
        WorldMap map;
        try {
            readWorldDataFile(file, count, "fuzz", map);
        } catch (const Exception&) {
        }
    }
}

void writeWorldCacheSeeds(const char* folder)
{
    Grid16 grid(5, 3);
    // The last of the 15 cells gets 14 * 4099 = 57386, so no value wraps in 16 bits.
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        grid.cells()[i] = uint16_t(i * 4099);
    writeSeed(folder, "seed-grid16", 0, grid.encodeFile());
    BitGrid bits;
    bits.setSize(10, 10);
    bits.set(3, 4, true);
    writeSeed(folder, "seed-bitgrid", 1, bits.encodeFile());
    WorldMap map;
    map.displayName = "Seed";
    map.landmarks.emplace().landmarkId = "Mill.txt|1|1";
    map.roads.emplace().points.emplace();
    writeSeed(folder, "seed-data", 2, encodeWorldDataFile(map.takeSaveState().data));
}

} // namespace kj::fuzz
