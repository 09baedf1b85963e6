// The prebuilt continent: the world map and grids a generated continent wrote, read back (from
// the player's cache folder, else from the game's files), the landmark descriptions read again,
// and the decoration lists; populating places landmark, decoration and background objects only.
#include "engine/core/Exception.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "engine/math/Random.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/render/Image.h"
#include "platform/File.h"
#include "worldgen/ContinentFiles.h"
#include "worldgen/FileBytes.h"
#include "worldgen/FolderPath.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Grid.h"
#include "worldgen/LandmarkLoading.h"
#include "worldgen/MapObject.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/RoadSpawners.h"
#include "worldgen/SmallWorlds.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cstring>

namespace {

// Every channel must match exactly, alpha included, so a colour that is off by one falls through
// to the caller's default.
bool samePixel(const kj::RGBA& p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return p.r == r && p.g == g && p.b == b && p.a == a;
}

// Four reserved colours become codes just below 32768. Any other pixel is numbered by its red
// channel plus one, so red 0 gives 1 and red 255 gives 256, clear of the reserved codes. The
// result is never negative, so readGridImage writes every cell with it.
uint16_t occupationOfPixel(const kj::RGBA& p)
{
    if (samePixel(p, 128, 128, 128, 255))
        return 32767;
    if (samePixel(p, 255, 255, 0, 255))
        return 32765;
    if (samePixel(p, 0, 255, 0, 255))
        return 32764;
    if (samePixel(p, 0, 0, 255, 255))
        return 32766;
    return uint16_t(p.r + 1);
}

// -1: the cell keeps its value.
int32_t landscapeOfPixel(const kj::RGBA& p)
{
    if (samePixel(p, 0, 0, 0, 255))
        return 0;
    if (samePixel(p, 0, 255, 0, 255))
        return 1;
    if (samePixel(p, 255, 0, 0, 255))
        return 2;
    if (samePixel(p, 0, 0, 255, 255))
        return 3;
    return -1;
}

// Decodes the image into the grid, row 0 the image's bottom row; a grid of another size is made
// again at the image's size with every cell 0.
template <class Decode>
void readGridImage(const char* path, kj::FileSystem& files, Grid16& grid, Decode decode)
{
    kj::Image image;
    {
        kj::AutoPtr<kj::InStream> stream = files.openRead(path);
        image.load(*stream);
    }
    // An image without pixels leaves the grid as it was, neither resized nor cleared.
    if (!image.pixels())
        return;
    image.flipVertically();
    if (image.width() != grid.width() || image.height() != grid.height())
        grid = Grid16(image.width(), image.height());
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            const int32_t value = decode(image.pixel(x, y));
            // A negative value skips the cell, which keeps what the grid held before, or 0 if the
            // grid was just made again above.
            if (value >= 0)
                grid.at(x, y) = uint16_t(value);
        }
}

// Cuts a landmark id at its first bar: "Landmark-Oakford.txt|2" gives "Landmark-Oakford.txt". An
// id without a bar is returned whole.
kj::String landmarkFileName(const kj::String& landmarkId)
{
    const char* bar = std::strchr(landmarkId.cStr(), '|');
    if (!bar)
        return landmarkId;
    return kj::String(landmarkId.cStr(), int32_t(bar - landmarkId.cStr()));
}

} // namespace

const kj::RTTITypeClass* GenWorldContinentSimple::getType() const
{
    return kj::typeOf<GenWorldContinentSimple>();
}

bool GenWorldContinentSimple::generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                           bool tryCache, bool allowGenerate, bool keepFogOfWar)
{
    platform::createDirectory("Debug");
    return generateMapsByFlags(context, savePath, worldMap, tryCache, allowGenerate, true, [&] {
        if (!context.worldSize)
            throw kj::Exception("GenWorldContinentSimple: the world has no size");
        // One source is chosen for the whole build, so the map, heights, biomes and both grids
        // come from the same place. The landmark descriptions and decorations go through
        // context.files() instead, whichever source was found.
        const ContinentFileSource source = ContinentFileSource::find(context);
        kj::FileSystem& files = *source.files;
        {
            const kj::String path = source.path(".worldmap");
            const kj::Array<uint8_t> bytes = readFileBytes(path.cStr(), files);
            kj::MemoryInStream stream(bytes.data(), bytes.count());
            kj::BinaryInArchiver reader(stream);
            reader.readObject(kj::typeOf<WorldMap>(), &worldMap);
        }

        // Rebuilt from nothing with one entry per landmark, in the order of worldMap.landmarks.
        // Two landmarks of the same file get two entries.
        worldMap.landmarkParamsArray.clear();
        for (const WorldMapLandmark& landmark : worldMap.landmarks) {
            const kj::String fileName = landmarkFileName(landmark.landmarkId);
            refuseParentSegments(fileName.cStr(), "Landmark");
            GenLandmarkParams& params = worldMap.landmarkParamsArray.emplace();
            loadLandmarkParams(params, fileName.cStr(), context, context.files(), false);
            params.filename = fileName;
            // The modifier comes after loading so that it acts on the file's values, and it is
            // given the bare file name, without the part of the id after the bar.
            if (context.landmarkModifiers && !context.landmarkModifiers->isEmpty())
                mapObjectServices().applyLandmarkModifier(*context.landmarkModifiers, fileName, params);
        }
        nameWorldMap(context, worldMap, name, descriptionShort, weatherName);
        setDefaultRoadBiome(worldMap.landmarkParamsArray);
        WorldMap::linkLandmarkParams(worldMap.landmarks, worldMap.landmarkParamsArray, context.worldParams);
        context.worldSize->z += worldMap.highestLandmarkHeight;

        worldMap.heights.loadHeightFile(source.path(".height").cStr(), true, files);
        worldMap.biomes.load(source.path(".biome").cStr(), files);
        if (source.fromCache) {
            // The generated continent's own grids, exact.
            worldMap.occupation.load(source.path(".occupation").cStr(), files);
            worldMap.landscape.load(source.path(".laf").cStr(), files);
        } else {
            // Without the cached grids the cells are decoded from colours. A landscape pixel of no
            // known colour leaves its cell alone, so after a resize that cell stays 0.
            readGridImage(source.path("-Occupation.tga").cStr(), files, worldMap.occupation, occupationOfPixel);
            readGridImage(source.path("-Landscape.tga").cStr(), files, worldMap.landscape, landscapeOfPixel);
        }
        // Compared once both grids are loaded. A difference is only logged, and the build goes on
        // with both sizes as they are.
        if (worldMap.occupation.width() != worldMap.heights.width() ||
            worldMap.occupation.height() != worldMap.heights.height())
            print_message("GenWorldContinentSimple: the occupation grid (%dx%d) and the height grid (%dx%d) "
                          "differ in size\n",
                          worldMap.occupation.width(), worldMap.occupation.height(), worldMap.heights.width(),
                          worldMap.heights.height());

        makeFogOfWar(context, savePath, worldMap, keepFogOfWar);
        worldMap.resolveRoadConnections(context);
        worldMap.rebuildAreas();

        // Cleared so that building twice does not list the spawners twice.
        decorations.spawners.clear();
        const kj::String wilderness = continentDataFile(context, "-Decorations.txt");
        loadDecorations(wilderness.cStr(), context.files(), decorations, DecorationType::Wilderness);
        GenLandmarkParams landmarkDecorations;
        const kj::String landmarks = continentDataFile(context, "-Decorations-Landmarks.txt");
        loadDecorations(landmarks.cStr(), context.files(), landmarkDecorations, DecorationType::Landmark);
        // The landmark spawners follow the wilderness ones. They are shared pointers, so they
        // outlive the temporary params they were loaded into.
        for (const kj::SharedPtr<GenSpawner>& spawner : landmarkDecorations.spawners)
            decorations.spawners.append(spawner);
    });
}

// Clears objects before the world map check, so the array is empty when the exception is thrown.
// The decorations member is filled by the build steps of generateMaps, so those must have run for
// the decoration pass to have anything to place.
kj::Array<kj::AutoPtr<MapObjectBase>>& GenWorldContinentSimple::populate(
    kj::Array<kj::AutoPtr<MapObjectBase>>& objects, WorldGenContext& context, const Terrain& terrain,
    EntityFactory& factory)
{
    objects.clear();
    if (!context.worldMap)
        throw kj::Exception("GenWorldContinentSimple: the world has no world map");
    kj::Random random;
    // Seeding from the world's seed starts the same random sequence on every call. The passes take
    // it in this order, so reordering them can change what is placed.
    random.seed(context.seed);
    spawnLandmarkSpawners(objects, *context.worldMap, factory, context, random);
    spawnDecorationsAtCentre(objects, decorations, factory, context, random);
    finishSmallWorld(objects, context, terrain, factory, random);
    return objects;
}
