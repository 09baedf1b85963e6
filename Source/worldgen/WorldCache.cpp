/*
 * Saves a generated world as six cache files and loads it back. Names come from one formatter, so
 * the writer and the loaders agree as long as they use the same kind strings. Loading reads
 * everything into local objects, checks that the grids fit together and only then moves them into
 * the caller's map, after which the village pass runs again. The Data file carries its own length
 * and checksum around the serialised records.
 */
#include "worldgen/WorldCache.h"

#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "worldgen/FileBytes.h"
#include "worldgen/Village.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

kj::String cachePath(const kj::String& savePrefix, const WorldGenContext& context, const char* kind)
{
    return formatWorldCacheFileName(savePrefix.cStr(), context.worldId.identifier.cStr(), kind);
}

} // namespace

// For example "slot1", "island" and "Height" give "slot1-island-Height.cache". The prefix may
// contain a directory, as it is put in front unchanged.
kj::String formatWorldCacheFileName(const char* savePrefix, const char* worldName, const char* kind)
{
    return kj::String::format("%s-%s-%s.cache", savePrefix, worldName, kind);
}

// The layout is a 4-byte length, the archive, then a 4-byte CRC-32 of the archive alone. The
// length counts archive and checksum but not itself: 100 archive bytes make a 108-byte file that
// starts with 104.
kj::Array<uint8_t> encodeWorldDataFile(const kj::Array<uint8_t>& archive)
{
    // Tested before the 8 extra bytes are added, so the sum cannot overflow a 32-bit count.
    if (archive.count() > INT32_MAX - 8)
        throw kj::IOException("world data is too large to save");
    kj::Array<uint8_t> file;
    file.resize(archive.count() + 8);
    writeU32(file.data(), uint32_t(archive.count() + 4));
    // An empty archive may have no data pointer, and memcpy must not be given a null one even for
    // zero bytes.
    if (archive.count() > 0)
        std::memcpy(file.data() + 4, archive.data(), std::size_t(archive.count()));
    writeU32(file.data() + 4 + archive.count(), kj::crc32(archive.data(), std::size_t(archive.count())));
    return file;
}

// The tests are ordered so that each makes the next read stay within the buffer: first room for
// the length, then a length that matches the file, then room for the checksum. The checksum is
// compared before the archive is parsed. Parsing writes straight into worldMap, so a caller that
// must keep its map intact on failure passes a temporary one.
void readWorldDataFile(const uint8_t* bytes, int64_t count, const char* name, WorldMap& worldMap)
{
    // Too short to hold its length.
    if (count <= 0)
        throw kj::Exception(kj::String::format("Corrupted file \"%s\" (it is empty)!\n", name));
    if (count < 4)
        throw kj::Exception(kj::String::format("Corrupted file \"%s\" (it holds only %d byte%s)!\n", name,
                                               int32_t(count), count == 1 ? "" : "s"));
    const uint32_t stored = readU32(bytes);
    if (int64_t(stored) != count - 4)
        throw kj::Exception(kj::String::format("Corrupted file \"%s\" (size is %d bytes, expected %d bytes)!\n", name,
                                               int32_t(count - 4), int32_t(stored)));
    if (stored < 4)
        throw kj::Exception(kj::String::format("Corrupted file \"%s\" (no checksum)!\n", name));
    const uint8_t* archive = bytes + 4;
    // For a 108-byte file stored is 104, so the archive is 100 bytes long and the checksum follows
    // at file offset 104.
    const int32_t archiveBytes = int32_t(stored - 4);
    const uint32_t checksum = readU32(archive + archiveBytes);
    if (kj::crc32(archive, std::size_t(archiveBytes)) != checksum)
        throw kj::Exception(kj::String::format("Corrupted file \"%s\" (checksum does not match)!\n", name));
    kj::MemoryInStream stream(archive, archiveBytes);
    kj::BinaryInArchiver reader(stream, kj::UnknownEnumValues::Refused);
    reader.readObject(kj::typeOf<WorldMap>(), &worldMap);
}

// A missing file returns false, while a damaged one throws. loadWorldCache() gives up in both
// cases but prints a warning only for the exception.
bool loadWorldDataCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap)
{
    const kj::String path = cachePath(savePrefix, context, "Data");
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    if (!disk.exists(path.cStr()))
        return false;
    const kj::Array<uint8_t> bytes = readFileBytes(path.cStr(), disk);
    readWorldDataFile(bytes.data(), bytes.count(), path.cStr(), worldMap);
    return true;
}

bool loadFogOfWarCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap)
{
    const kj::String path = cachePath(savePrefix, context, "FogOfWar");
    if (!kj::WinFileSystem::instance().exists(path.cStr()))
        return false;
    worldMap.fogOfWar.load(path.cStr());
    return true;
}

namespace {

// Throws when the four grids read from the caches are not of one size.
void checkGridSizes(const FloatGrid& heights, const Grid16& biomes, const Grid16& landscape, const Grid16& occupation)
{
    const int32_t w = heights.width();
    const int32_t h = heights.height();
    const struct {
        const char* kind;
        int32_t width, height;
    } grids[] = {{"Biome", biomes.width(), biomes.height()},
                 {"Landscape", landscape.width(), landscape.height()},
                 {"Occupation", occupation.width(), occupation.height()}};
    // The height grid is the yardstick, and the message names the first grid that differs from it.
    for (const auto& grid : grids)
        if (grid.width != w || grid.height != h)
            throw kj::Exception(kj::String::format("the %s cache has %d x %d cells, the height cache %d x %d", grid.kind,
                                                   grid.width, grid.height, w, h));
}

// Throws when the grids read from the caches cannot be the world's.
void checkCacheShapes(const WorldGenContext& context, const FloatGrid& heights, const Grid16& biomes,
                      const Grid16& landscape, const Grid16& occupation, const BitGrid& fogOfWar, bool sizeFromCache)
{
    const int32_t w = heights.width();
    const int32_t h = heights.height();
    // Without a world size and a positive tile scale there is nothing to compare with, and only
    // the grids' agreement with each other is checked.
    const bool isSizeKnown = context.worldSize && context.tileScale > 0.0f;
    float sizeX = isSizeKnown ? context.worldSize->x : 0.0f;
    float sizeY = isSizeKnown ? context.worldSize->y : 0.0f;
    // Here the height grid decides how large the world is, so it cannot be wrong about the size;
    // the derived size is still used for the fog check below.
    if (isSizeKnown && sizeFromCache) {
        sizeX = float(w) * context.tileScale;
        sizeY = float(h) * context.tileScale;
    } else if (isSizeKnown) {
        // A world of n tiles has n or n + 1 height samples a side.
        const double cellsX = double(sizeX) / double(context.tileScale);
        const double cellsY = double(sizeY) / double(context.tileScale);
        // The margin of 1.5 admits the extra sample and small rounding in the division: for 512
        // cells, 511 to 513 pass and 514 does not.
        if (std::fabs(double(w) - cellsX) > 1.5 || std::fabs(double(h) - cellsY) > 1.5)
            throw kj::Exception(kj::String::format("the height cache has %d x %d cells, the world %.0f x %.0f", w, h,
                                                   cellsX, cellsY));
    }
    checkGridSizes(heights, biomes, landscape, occupation);
    if (isSizeKnown && context.fogOfWarCellSize > 0.0f) {
        // The fog grid must match exactly, with a partly covered cell counted as a whole one: a
        // side of 1000 with fog cells of 300 needs 4.
        const double fogX = std::ceil(double(sizeX) / double(context.fogOfWarCellSize));
        const double fogY = std::ceil(double(sizeY) / double(context.fogOfWarCellSize));
        if (double(fogOfWar.width()) != fogX || double(fogOfWar.height()) != fogY)
            throw kj::Exception(kj::String::format("the FogOfWar cache has %d x %d cells, the world %.0f x %.0f",
                                                   fogOfWar.width(), fogOfWar.height(), fogX, fogY));
    }
}

} // namespace

// Returns true only if all six caches were read and fit together. On false the caller's map and
// the context's world size are as they were, so the caller can still generate the world.
bool loadWorldCache(const kj::String& savePrefix, WorldGenContext& context, WorldMap& worldMap, bool sizeFromCache)
{
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    const kj::String heightPath = cachePath(savePrefix, context, "Height");
    const kj::String biomePath = cachePath(savePrefix, context, "Biome");
    const kj::String landscapePath = cachePath(savePrefix, context, "Landscape");
    const kj::String occupationPath = cachePath(savePrefix, context, "Occupation");
    // A world that was never saved is an ordinary case, so a missing file ends the load without a
    // warning.
    for (const kj::String* path : {&heightPath, &biomePath, &landscapePath, &occupationPath})
        if (!disk.exists(path->cStr()))
            return false;

    // Everything is read and checked before the map changes.
    WorldMap read;
    FloatGrid heights;
    Grid16 biomes;
    Grid16 landscape;
    Grid16 occupation;
    try {
        if (!loadWorldDataCache(savePrefix, context, read) || !loadFogOfWarCache(savePrefix, context, read))
            return false;
        heights.loadHeightFile(heightPath.cStr(), true, disk);
        biomes.load(biomePath.cStr(), disk);
        landscape.load(landscapePath.cStr(), disk);
        occupation.load(occupationPath.cStr(), disk);
        checkCacheShapes(context, heights, biomes, landscape, occupation, read.fogOfWar, sizeFromCache);
    } catch (const kj::Exception& e) {
        print_message("WARNING: the saved world \"%s\" is not loaded from its caches: %s\n",
                       context.worldId.identifier.cStr(), e.what());
        return false;
    }

    worldMap.takeRecordsFrom(read);
    worldMap.fogOfWar = std::move(read.fogOfWar);
    // This adds to the context's height rather than setting it, so it must wait until nothing can
    // reject the caches any more. It also needs the records taken over above.
    context.worldSize->z += worldMap.highestLandmarkHeight;
    // The village pass below reads each landmark's params to recognise villages, so the landmarks
    // are linked before it runs.
    WorldMap::linkLandmarkParams(worldMap.landmarks, worldMap.landmarkParamsArray, context.worldParams);
    // The grids must be in place before the village pass, which paints into worldMap.biomes.
    worldMap.heights = std::move(heights);
    worldMap.biomes = std::move(biomes);
    worldMap.landscape = std::move(landscape);
    worldMap.occupation = std::move(occupation);
    // The villages' layouts are not cached: they are laid out again, as when generated.
    MapGenRegionTerrain(context, worldMap).apply();
    return true;
}

// Returns the reason the grid caches cannot be loaded, or an empty string if they can. It loads
// them all into temporaries and discards them; the Data file is not looked at, and the fog grid is
// loaded but not compared in size.
kj::String findUnloadableGridCache(const kj::String& savePrefix, const char* worldName)
{
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    const auto pathOf = [&](const char* kind) { return formatWorldCacheFileName(savePrefix.cStr(), worldName, kind); };
    for (const char* kind : {"Height", "Biome", "Landscape", "Occupation", "FogOfWar"})
        if (!disk.exists(pathOf(kind).cStr()))
            return kj::String::format("'%s' is missing", pathOf(kind).cStr());
    try {
        FloatGrid heights;
        Grid16 biomes;
        Grid16 landscape;
        Grid16 occupation;
        BitGrid fogOfWar;
        heights.loadHeightFile(pathOf("Height").cStr(), true, disk);
        biomes.load(pathOf("Biome").cStr(), disk);
        landscape.load(pathOf("Landscape").cStr(), disk);
        occupation.load(pathOf("Occupation").cStr(), disk);
        fogOfWar.load(pathOf("FogOfWar").cStr());
        checkGridSizes(heights, biomes, landscape, occupation);
    } catch (const std::exception& e) {
        kj::String reason(e.what());
        // Some exception messages end in a line break; it is cut off so that the reason can stand
        // inside a longer message.
        while (reason.endsWith("\n"))
            reason = reason.substring(0, reason.length() - 1);
        return reason;
    }
    return kj::String();
}

// loadWorldCache() needs all six files, so a kind added or renamed here must change there too. The
// village layouts are left out on purpose of size and order: they are rebuilt on loading.
void saveWorldCaches(const char* savePrefix, const char* worldName, const WorldMapSaveState& state)
{
    const auto write = [&](const char* kind, const kj::Array<uint8_t>& bytes) {
        writeFileBytes(formatWorldCacheFileName(savePrefix, worldName, kind).cStr(), bytes);
    };
    write("Height", state.grids->heights.encodeHeightFile());
    write("Biome", state.grids->biomes.encodeFile());
    write("Landscape", state.grids->landscape.encodeFile());
    write("Occupation", state.grids->occupation.encodeFile());
    write("FogOfWar", state.fogOfWar.encodeFile());
    write("Data", encodeWorldDataFile(state.data));
}
