/*
 * Hands the bytes after the selector to a height reader or a brush decoder and judges the result,
 * calling abort() when a rule is broken. Height files are read into a small pre-filled grid, so a
 * refused read can be checked as well as an accepted one; brushes are checked for shape and value
 * range. The seed writer puts the same selector in front of its files, so they take the same
 * paths.
 */
#include "TerrainFuzzInput.h"

#include "engine/core/Exception.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/Grid.h"

#include "worldgen/TerrainFixtures.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "terrain fuzz: %s\n", what);
    std::abort();
}

void checkShape(const FloatGrid& grid)
{
    if (grid.width() < 0 || grid.height() < 0 || grid.isEmpty() != (grid.cellCount() == 0))
        broken("a grid of impossible shape");
}

void checkBrush(const FloatGrid& grid)
{
    checkShape(grid);
    // The test is negated so that NaN, for which both comparisons are false, is reported too.
    for (int64_t i = 0; i < grid.cellCount(); ++i)
        if (!(grid.cells()[i] >= 0.0f && grid.cells()[i] <= 1.0f))
            broken("a brush value outside [0, 1]");
}

std::string i32(int32_t v)
{
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

} // namespace

void runTerrainInput(const uint8_t* data, std::size_t size)
{
    if (size < 1 || size > std::size_t(INT32_MAX))
        return;
    const uint8_t kind = data[0] & 3;
    const uint8_t* file = data + 1;
    const int64_t count = int64_t(size) - 1;
    if (kind <= 1) {
        // Starting contents that a failed read must leave alone: the size of 2 by 3 and the 0.5 in
        // the last cell, (1, 2), are compared in the handler.
        FloatGrid grid(2, 3, 0.5f);
        try {
            grid.readHeightFile(file, count, kind == 0, "fuzz");
        } catch (const IOException&) {
            if (grid.width() != 2 || grid.height() != 3 || grid.at(1, 2) != 0.5f)
                broken("a failed read changed the grid");
            return;
        }
        checkShape(grid);
        // The raw kind needs 8 bytes for its two sizes and 4 per cell, so a 2 by 2 map needs 24.
        // The other kind is compressed, so only its fixed 12 bytes can be demanded.
        const int64_t needed = kind == 0 ? 12 : 8 + grid.cellCount() * 4;
        if (count < needed)
            broken("a grid larger than the file holds");
        if (kind == 0)
            for (int64_t i = 0; i < grid.cellCount(); ++i)
                if (!(grid.cells()[i] >= 0.0f && grid.cells()[i] <= 1.0f))
                    broken("a stored height outside [0, 1]");
        return;
    }
    try {
        checkBrush(decodeBrushImage(file, count, kind == 2, "fuzz"));
    } catch (const Exception&) {
    }
}

void writeTerrainSeeds(const char* folder)
{
    using namespace kjtest;
    const auto write = [&](const char* name, char kind, const std::string& bytes) {
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out << kind << bytes;
    };
    const std::string planes = "\xFF\x7F\x00\xFF\x3F\x00\xFF\xFF\x00\xFF\xFF\x00";
    // compress() reads the room available from length and leaves the bytes used there, to which
    // the block is then cut.
    uLongf length = compressBound(uLong(planes.size()));
    std::string block(length, '\0');
    compress(reinterpret_cast<Bytef*>(block.data()), &length, reinterpret_cast<const Bytef*>(planes.data()),
             uLong(planes.size()));
    block.resize(length);
    write("seed-height", 0, i32(3) + i32(2) + i32(int32_t(block.size())) + block);
    const float cells[4] = {0.0f, 0.25f, 1.5f, -1.0f};
    write("seed-heightmap", 1, i32(2) + i32(2) + std::string(reinterpret_cast<const char*>(cells), sizeof(cells)));

    TiffSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.samples = {0, 1000, 32768, 40000, 65535, 7};
    write("seed-tiff-raw", 2, tiffOf(spec));
    spec.compression = 8;
    write("seed-tiff-deflate", 2, tiffOf(spec));
    spec.compression = 32773;
    write("seed-tiff-packbits", 2, tiffOf(spec));
    spec.compression = 1;
    spec.samplesPerPixel = 2;
    // 3 by 2 pixels with two samples each need 12 values; the six added ones are 9.
    spec.samples.resize(12, 9);
    write("seed-tiff-two-samples", 2, tiffOf(spec));
    write("seed-tga", 3, tgaOf(2, 2, {0xFF0000FF, 0x00FF00FF, 0x800000FF, 0x000000FF}));
}

} // namespace kj::fuzz
