/*
 * Builds one world's description by parsing the shared settings files and the world's own file in
 * turn, then picks this world's background and time out of the shared tables. The order counts:
 * the shared settings and the world's file must both be parsed before those lookups, and the
 * checks need the finished result. A throw on the way releases the half-filled description and
 * carries on to the caller. A world name is checked before it becomes part of a path. The sound
 * settings can be read again on their own, without a description.
 */
#include "session/WorldDescription.h"

#include "data/TextSequence.h"
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/sound/GameAudio.h"
#include "engine/text/ConfigParser.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/GameConfig.h"
#include "session/GameContext.h"

#include <utility>

namespace {

const DataPaths& dataPaths()
{
    const DataPaths* paths = getDataPaths();
    if (!paths)
        throw kj::Exception("World: the data path table is not built");
    return *paths;
}

// The checks' texts carry this file and a fixed line, whatever the layout of the file.
[[noreturn]] void failCheck(int line, const char* expression)
{
    throw kj::RequireError(
        kj::String::format("Require error in %s:%d:\n\nExpression: '%s'\n", __FILE__, line, expression));
}

// Stops at the first failed check. Each condition is tested in its positive form and then negated,
// so a NaN fails as well: a NaN tileScale is not greater than 0 and throws.
void checkDescription(const WorldDescription& d)
{
    {
        const WorldParams& p = d.worldParams;
        if (!(p.regionSize.x > 0 && p.regionSize.y > 0))
            failCheck(291, "p.regionSize.x > 0 && p.regionSize.y > 0");
        if (!(p.tileScale > 0.0f))
            failCheck(292, "p.tileScale > 0.0f");
        // This is the background that loadWorldDescription copied in by lookup, so the check has
        // to run after that copy.
        if (!(d.generatorParams.background.waterTextureName.length() > 0))
            failCheck(293, "params->generator.background.waterTextureName.getLength() > 0");
        // Gravity may be zero or point straight down: (0, 0, -9.8) passes, while a sideways part
        // or a positive z throws.
        if (!(p.gravity.x == 0.0f && p.gravity.y == 0.0f && p.gravity.z <= 0.0f))
            failCheck(294, "p.gravity.x == 0.0f && p.gravity.y == 0.0f && p.gravity.z <= 0.0f");
    }
    const MinimapParams& p = d.minimapParams;
    if (!(p.resolution > 0))
        failCheck(302, "p.resolution > 0");
    if (!(p.areaWidth > 0))
        failCheck(303, "p.areaWidth > 0");
    if (!(p.scale > 0.01f))
        failCheck(307, "p.scale > 0.01f");
    if (!(p.scaleHeight > 0.01f))
        failCheck(308, "p.scaleHeight > 0.01f");
    if (!(p.scalePlayerMarker > 0.01f))
        failCheck(309, "p.scalePlayerMarker > 0.01f");
}

} // namespace

// The generator belongs to this description alone, which cannot be copied, so it is deleted once.
// The member is null until a generator is set, and deleting null does nothing.
WorldDescription::~WorldDescription()
{
    delete storyGenerator;
}

void checkWorldFileName(const kj::String& worldName)
{
    // Two dots are refused anywhere in the name, so "Old..Mill" fails too, while a single dot
    // passes.
    if (worldName.isEmpty() || worldName.contains("/") || worldName.contains("\\") || worldName.contains(".."))
        throw kj::Exception(kj::String::format("Invalid world name \"%s\"!", worldName.cStr()));
}

kj::String getWorldConfigPath(const GameConfig& config, const kj::String& worldName)
{
    checkWorldFileName(worldName);
    const char* pattern = "Worlds/%s.txt";
    // The tests look anywhere in the name and the first match wins: "Landmark-Interior-Mill" goes
    // to the Interiors folder.
    if (worldName.contains("Interior-"))
        pattern = "Worlds/Interiors/%s.txt";
    else if (worldName.contains("Landmark-"))
        pattern = "Worlds/Landmarks/%s.txt";
    else if (worldName.contains("Room-"))
        pattern = "Worlds/Rooms/%s.txt";
    const kj::String relative = kj::String::format(pattern, worldName.cStr());
    return kj::normalizePath(kj::joinPath(config.contentDirectory.cStr(), relative.cStr()).cStr());
}

// Types and objects are paired by position. The objects are untyped pointers, so the compiler
// would not notice if the two lists fell out of step; keep both in the same order.
void parseWorldSettings(ConfigParser& parser, WorldParams* world, MinimapParams* minimap, TerrainParams* terrain)
{
    kj::Array<const kj::RTTIType*> types;
    types.append(kj::typeOf<WorldParams>());
    types.append(kj::typeOf<MinimapParams>());
    types.append(kj::typeOf<TerrainParams>());
    kj::Array<void*> objects;
    objects.append(world);
    objects.append(minimap);
    objects.append(terrain);
    parser.setSource(parser.getPath().cStr(), parser.getText().cStr());
    parser.parseAll(types, std::move(objects));
}

void loadWorldDescription(kj::SharedPtr<WorldDescription>& out, const GameConfig& config, const kj::String& worldName,
                          TextSequenceSet* sequences)
{
    print_message("Loading world parameters.\n");
    const DataPaths& paths = dataPaths();
    kj::FileSystem* data = mountDataArchive();
    // Lets go of whatever out held before anything is read, so a failed load does not bring the
    // earlier description back. A missing data path table throws before this point and leaves out
    // as it was.
    out.reset(new WorldDescription());
    try {
        WorldDescription& d = *out;
        {
            ConfigParser parser(paths.worldSettingsFile.cStr(), data);
            parseWorldSettings(parser, &d.worldParams, &d.minimapParams, &d.terrainParams);
        }
        // Comes after the settings are parsed, so it replaces their tileScale for a name with
        // "Dungeon" anywhere in it.
        if (worldName.contains("Dungeon"))
            d.worldParams.tileScale = 0.5f;
        {
            const kj::String path = getWorldConfigPath(config, worldName);
            ConfigParser parser(path.cStr(), data);
            parser.parse(&d.generatorParams);
        }
        // Needs both files: the world's own file gives backgroundType, the shared settings give
        // the table to search.
        d.generatorParams.background =
            *WorldParams::findBackground(d.generatorParams.backgroundType, d.worldParams.background, worldName);
        d.timeParams = *WorldParams::findTime(kj::String(), d.worldParams.time, worldName);
        // Unlike the background and the time, these tables are copied whole, with the entries of
        // other worlds; drawScene, for one, looks up worldModifiers by file name later.
        d.dreamRecipes = d.worldParams.dreamRecipes;
        d.landmarkEntitySpawners = d.worldParams.landmarkEntitySpawners;
        d.biomeEntitySpawners = d.worldParams.biomeEntitySpawners;
        d.worldModifiers = d.worldParams.worldModifiers;
        d.landmarkModifiers = d.worldParams.landmarkModifiers;
        d.areaModifiers = d.worldParams.areaModifiers;
        d.roadModifiers = d.worldParams.roadModifiers;
        ConfigParser(paths.biomeSettingsFile.cStr(), data).parse(&d.biomeParams);
        ConfigParser(paths.formationFile.cStr(), data).parse(&d.formationParams);
        ConfigParser(paths.formationMappingFile.cStr(), data).parse(&d.formationMappingParams);
        if (sequences)
            ConfigParser(paths.textSequenceFile.cStr(), data).parse(sequences);
        for (const kj::String& file : paths.objectGroupFiles) {
            ObjectGroupParams groups;
            ConfigParser(file.cStr(), data).parse(&groups);
            for (auto& entry : groups.groups)
                d.objectGroupParams.groups.insert(entry.key, entry.value);
        }
        checkDescription(d);
        // The water level comes from the world's file and the terrain from the shared settings, so
        // they can only be combined once both are read.
        applyWaterLevelAndCheck(d.terrainParams, d.generatorParams.waterLevel);
    } catch (...) {
        // The bare throw passes on the original exception, so the caller can still tell a parse
        // error from a missing file.
        out.reset();
        throw;
    }
}

void reloadSoundSettings(GameContext& context)
{
    // Starts again from the defaults, so old values do not linger. If the parse throws, the old
    // settings are already gone, while the audio still has its earlier presets.
    context.soundParams = SoundParams();
    ConfigParser parser(dataPaths().soundSettingsFile.cStr(), mountDataArchive());
    parser.parse(&context.soundParams);
    if (context.audio) {
        context.audio->echoPresets() = context.soundParams.echoPresets;
        context.audio->reverbPresets() = context.soundParams.reverbPresets;
    }
}
