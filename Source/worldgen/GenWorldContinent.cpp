// The generated continent: its landmarks imported and pinned by layout files, the terrain node
// graph (which places the landmarks and routes the roads), the villages, the grown occupation,
// the fog of war, the road-side spawners and the wilderness decorations; populating adds the
// landmark and decoration objects, the forests and the background, then writes the world files.
#include "engine/core/Clock.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/text/ConfigParser.h"
#include "platform/File.h"
#include "worldgen/BiomeParams.h"
#include "worldgen/ContinentFiles.h"
#include "worldgen/FolderPath.h"
#include "worldgen/ForestAreas.h"
#include "worldgen/GenNode.h"
#include "worldgen/GenWorlds.h"
#include "worldgen/Grid.h"
#include "worldgen/LandmarkLoading.h"
#include "worldgen/MapObject.h"
#include "worldgen/MapObjectServices.h"
#include "worldgen/RoadSpawners.h"
#include "worldgen/SmallWorlds.h"
#include "worldgen/SpawnAll.h"
#include "worldgen/Village.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

#include <cstring>

namespace {

// Matches "Layout" anywhere in the name, folders included, and is case-sensitive. Such imports pin
// landmarks and are never landmarks themselves.
bool isLayout(const kj::String& filename)
{
    return std::strstr(filename.cStr(), "Layout") != nullptr;
}

// Overwrites what the landmark's own file set with the values of the import entry. An import
// without an elevation also clears the one from the file, hence the reset.
void applyImport(GenLandmarkParams& params, const GenWorldContinent::ImportLandmark& import)
{
    params.filename = import.filename;
    params.isOnShore = import.isOnShore;
    params.isRoadConnected = import.isRoadConnected;
    params.roadType = import.roadType;
    params.attachedToRoadType = import.attachedToRoadType;
    if (import.elevation)
        params.elevation.set(*import.elevation);
    else
        params.elevation.reset();
    params.isCompulsory = import.isCompulsory;
    params.terrainAngleRange = import.terrainAngleRange;
}

// Gives landmarks that are already loaded a fixed position and rotation from a layout file.
// Entries are matched by exact filename; one that matches no loaded landmark is skipped without an
// error.
void pinLayout(const GenWorldContinent::ImportLandmark& import, WorldGenContext& context, WorldMap& worldMap)
{
    const char* name = import.filename.cStr();
    refuseParentSegments(name, "Layout");
    const kj::String relative = kj::String::format("Worlds/Landmarks/%s", name);
    const kj::String path = pathBelowFolder(context.contentDirectory.cStr(), relative.cStr());
    GenLayoutParams layout;
    ConfigParser(path.cStr(), &context.files()).parse(&layout);
    for (const GenLayoutLandmarkParams& entry : layout.landmarks)
        for (GenLandmarkParams& params : worldMap.landmarkParamsArray)
            if (params.filename == entry.filename) {
                // An entry pins only the first landmark of its filename. With the same file
                // imported twice the second stays free, and a repeated entry moves the first one
                // again.
                params.position.set(entry.position);
                params.rotation.set(RotationType(entry.rotation));
                break;
            }
}

// The seconds of the steps one after the other: each lap is the time since the last.
class StepClock {
public:
    StepClock() : m_start(kj::getTimeSeconds()), m_last(m_start) {}
    double lap()
    {
        const double now = kj::getTimeSeconds();
        const double seconds = now - m_last;
        m_last = now;
        return seconds;
    }
    // Runs to the last lap, not to now, so it equals the sum of the laps; take the final lap
    // before asking for it.
    double total() const { return m_last - m_start; }

private:
    // Must stay declared before m_last, whose initialiser reads it.
    double m_start;
    double m_last;
};

} // namespace

const kj::RTTITypeClass* GenWorldContinent::getType() const
{
    return kj::typeOf<GenWorldContinent>();
}

// Everything that builds the world sits in the callback, so it is skipped when the caches supply
// the maps. The steps depend on each other's results in the order written.
bool GenWorldContinent::generateMaps(WorldGenContext& context, const kj::String& savePath, WorldMap& worldMap,
                                     bool tryCache, bool allowGenerate, bool keepFogOfWar)
{
    platform::createDirectory("Debug"); // the debug images' folder; one that exists is fine
    // The literal true is sizeFromCache: a cached continent sets the world's x and y size from its
    // height grid. Capturing by reference works because the callback runs before this call
    // returns.
    return generateMapsByFlags(context, savePath, worldMap, tryCache, allowGenerate, true, [&] {
        if (!context.biomeTable || !context.worldSize)
            throw kj::Exception("GenWorldContinent: the world has no biome table or no size");
        StepClock clock;
        kj::FileSystem& files = context.files();
        nameWorldMap(context, worldMap, name, descriptionShort, weatherName);
        // Both lists are appended to or refilled below, so a second build on the same object must
        // start from empty ones.
        worldMap.landmarkParamsArray.clear();
        decorations.spawners.clear();

        for (const ImportLandmark& import : importLandmarks) {
            if (isLayout(import.filename))
                continue;
            GenLandmarkParams& params = worldMap.landmarkParamsArray.emplace();
            // The order sets who wins: the landmark's file, then the import entry, then the
            // world's modifiers. The placement size comes last because it has to reflect the final
            // parameters.
            loadLandmarkParams(params, import.filename.cStr(), context, files, true);
            applyImport(params, import);
            if (context.landmarkModifiers && !context.landmarkModifiers->isEmpty())
                mapObjectServices().applyLandmarkModifier(*context.landmarkModifiers, import.filename, params);
            params.updatePlacementSize(*context.biomeTable, files);
        }
        // A second pass, so that a layout listed ahead of its landmarks still finds them loaded.
        for (const ImportLandmark& import : importLandmarks)
            if (isLayout(import.filename))
                pinLayout(import, context, worldMap);
        setDefaultRoadBiome(worldMap.landmarkParamsArray);
        const double imports = clock.lap();

        {
            // The block ends the node context's life before the next step, releasing whatever it
            // owns.
            GenNodeContext nodes(&context);
            nodes.setThreadCount(threadCount);
            runGenNodes(nodes, terrain.nodes, context.seed, worldMap);
        }
        const double nodeSeconds = clock.lap();
        MapGenRegionTerrain(context, worldMap).apply();
        const double regionTerrain = clock.lap();

        // The copy keeps the occupation as the nodes left it, to serve as the source while the
        // map's own grid is rewritten.
        const Grid16 occupied = worldMap.occupation;
        worldMap.occupation.dilate(occupied);
        makeFogOfWar(context, savePath, worldMap, keepFogOfWar);
        const double fogOfWar = clock.lap();

        kj::Random random;
        // A fresh generator from the world's seed, so the road spawners do not depend on how many
        // numbers the nodes drew.
        random.seed(context.seed);
        if (context.generatorParams)
            placeRoadSegmentSpawners(context.generatorParams->roadSpawners, worldMap, random);
        const kj::String wilderness = continentDataFile(context, "-Decorations.txt");
        // Fills the member that populate later reads.
        loadDecorations(wilderness.cStr(), files, decorations, DecorationType::Wilderness);
        const double spawners = clock.lap();
        print_message("Continent maps took %.2f seconds (imports = %.2f, nodes = %.2f, region terrain = %.2f, "
                      "occupation and fog of war = %.2f, road spawners and decorations = %.2f)\n",
                      clock.total(), imports, nodeSeconds, regionTerrain, fogOfWar, spawners);
    });
}

// Can answer without building because the imports name every landmark. Layout files are left out,
// and a file imported twice is listed twice.
bool GenWorldContinent::listLandmarkFiles(kj::Array<kj::String>& mayPlace, kj::Array<kj::String>& mustPlace) const
{
    mayPlace.clear();
    mustPlace.clear();
    for (const ImportLandmark& import : importLandmarks) {
        if (isLayout(import.filename))
            continue;
        mayPlace.append(import.filename);
        if (import.isCompulsory)
            mustPlace.append(import.filename);
    }
    return true;
}

// Adds the objects in a fixed order of steps that share one random generator. A step that draws
// more or fewer numbers shifts the results of all the steps after it, even for the same seed.
kj::Array<kj::AutoPtr<MapObjectBase>>& GenWorldContinent::populate(kj::Array<kj::AutoPtr<MapObjectBase>>& objects,
                                                                   WorldGenContext& context, const Terrain& terrain,
                                                                   EntityFactory& factory)
{
    objects.clear();
    if (!context.worldMap)
        throw kj::Exception("GenWorldContinent: the world has no world map");
    WorldMap& worldMap = *context.worldMap;
    StepClock clock;
    EarlyWorldFiles early; // the height and biome files are encoded while the world is populated
    // From here until the files are written the height and biome grids should stay as they are,
    // since they are being encoded alongside the steps below.
    early.start(worldMap);
    kj::Random random;
    random.seed(context.seed);
    spawnLandmarkSpawners(objects, worldMap, factory, context, random);
    const double landmarks = clock.lap();
    // Uses the decorations loaded by generateMaps, so the maps must have been built on this same
    // generator object beforehand.
    spawnDecorationsAtCentre(objects, decorations, factory, context, random);
    const double decorated = clock.lap();
    // Without biome parameters or forests this step draws nothing, and the background continues
    // from the state the decorations left. Only the object of each placement is kept, moved into
    // the list.
    if (context.biomeParams && !context.biomeParams->forests.isEmpty())
        for (PlacedMapObject& placed : growForests(context, terrain, factory, random))
            objects.append(std::move(placed.object));
    const double forests = clock.lap();
    finishSmallWorld(objects, context, terrain, factory, random);
    const double background = clock.lap();
    // Takes the early encoder started above, so early has to outlive this call.
    writeContinentWorldFiles(worldMap, &early);
    const double worldFiles = clock.lap();
    print_message("Populating the continent took %.2f seconds (landmark spawners = %.2f, decorations = %.2f, "
                  "forests = %.2f, background = %.2f, world files = %.2f)\n",
                  clock.total(), landmarks, decorated, forests, background, worldFiles);
    // The caller's own array, returned for convenience; nothing new is allocated for the result.
    return objects;
}
