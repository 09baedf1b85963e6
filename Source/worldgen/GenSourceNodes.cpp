// The nodes that bring grids into a node list (brushes, biome images, height maps) and carry
// results out (the world's height and biome grids, another float variable).
#include "engine/core/Exception.h"
#include "engine/core/String.h"
#include "engine/io/WinFileSystem.h"
#include "worldgen/BiomeTable.h"
#include "worldgen/BrushLibrary.h"
#include "worldgen/FolderPath.h"
#include "worldgen/GenNodeTypes.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldGenContext.h"

namespace {

// "Brushes/<file>.<extension>" under the first data directory, normalised; a data directory
// given as an absolute path stays absolute.
kj::String brushFolderPath(const GenNodeContext& context, const kj::String& file, const char* extension)
{
    const WorldGenContext* world = context.worldGenContext();
    const kj::String relative = kj::String::format("Brushes/%s.%s", file.cStr(), extension);
    return pathBelowFolder(world ? world->dataDirectory.cStr() : "", relative.cStr());
}

} // namespace

// Replaces the world's height grid, so the last such node to run decides it. Input may lie outside
// 0..1, as summed gradients are not clamped, hence the clamp on the map's grid.
void OutputHeight::run(GenNodeContext& context, uint32_t, WorldMap& map)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    map.heights = *in;
    map.heights.clamp01();
}

// Replaces the world's biome grid; the values are ids, so they are taken over without any
// clamping.
void OutputBiome::run(GenNodeContext& context, uint32_t, WorldMap& map)
{
    const Grid16* in = context.getBiomeInput("in", true);
    map.biomes = *in;
}

// Hands the input to the float variable named by outputVariable and leaves the world map alone.
void Output::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    const FloatGrid* in = context.getFloatInput("in", true);
    FloatGrid* target = context.getFloatVariable(outputVariable.cStr(), true);
    *target = *in;
}

// Looks the brush up first and loads it only on a miss. The second lookup decides whether loading
// worked; a missing context or library leaves the brush null and ends in the same "not found"
// exception.
void LoadImage::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    BrushLibrary* brushes = context.worldGenContext() ? context.worldGenContext()->brushLibrary : nullptr;
    const FloatGrid* brush = brushes ? brushes->findBrush(filename.cStr()) : nullptr;
    if (!brush && brushes) {
        brushes->loadBrush(filename.cStr());
        brush = brushes->findBrush(filename.cStr());
    }
    if (!brush)
        throw kj::Exception(kj::String::format("Brush \"%s\" not found!", filename.cStr()));
    *out = *brush;
}

// Reads an image through the world's biome table at the size of the output grid, so both the
// context and its table are required.
void LoadBiomeImage::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    Grid16* out = context.createBiomeOutput("out");
    const WorldGenContext* world = context.worldGenContext();
    if (!world || !world->biomeTable)
        throw kj::Exception(kj::String::format("%s: No biome table!", name()));
    const kj::String path = brushFolderPath(context, filename, "tga");
    // The world's own data files take precedence; the Windows file system serves when none are
    // set.
    kj::FileSystem& files = world->dataFiles ? *world->dataFiles : kj::WinFileSystem::instance();
    // Loading goes into a local grid, so a load that throws leaves the output without a half-read
    // image.
    Grid16 image;
    world->biomeTable->loadBiomeImage(image, files, path.cStr(), out->width(), out->height());
    *out = image;
}

// Loads straight into the output grid, always through the Windows file system.
void LoadHeightMap::run(GenNodeContext& context, uint32_t, WorldMap&)
{
    FloatGrid* out = context.createFloatOutput("out");
    const kj::String path = brushFolderPath(context, filename, "heightmap");
    out->loadHeightFile(path.cStr(), false, kj::WinFileSystem::instance());
}
