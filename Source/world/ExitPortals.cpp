/*
 * Decides which world an exit portal leads to and fills the target with it. A portal back to the
 * originator takes over the originator's data; any other takes its world from the originator's
 * list of compound worlds, from a compound chosen out of the named world's file, or from the given
 * name itself. What remains of the list goes into the target. Random numbers are drawn only while
 * a compound is chosen and its counts are rolled, so a change to those draws shifts the caller's
 * later ones.
 */
#include "world/ExitPortals.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/FileSystem.h"
#include "engine/io/WinFileSystem.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/text/ConfigParser.h"
#include "world/WorldModifiers.h"
#include "world/WorldOriginatorParams.h"
#include "worldgen/CompoundWorlds.h"
#include "worldgen/Erosion.h"
#include "worldgen/WorldGenContext.h"

#include <cstring>

namespace {

// Used for the existence test and for the parsers alike, so that they look at the same files.
kj::FileSystem& dataFilesOf(const WorldGenContext& context)
{
    return context.dataFiles ? *context.dataFiles : kj::WinFileSystem::instance();
}

// The compounds of the world's file; none when it cannot be read, and those read before an
// error when it is malformed (the error is logged). The record that failed its check may be
// among them: the draw leaves out a world whose count range ends below its start.
void readCompounds(const WorldGenContext& context, const kj::String& worldFilename, CompoundWorldParams& compounds)
{
    const kj::String path = worldConfigPathIn(context.contentDirectory, worldFilename);
    kj::FileSystem& files = dataFilesOf(context);
    if (!files.exists(path.cStr()))
        return;
    try {
        ConfigParser parser(path.cStr(), &files);
        parser.parse(&compounds);
    } catch (const kj::Exception& error) {
        print_message("WARNING: %s\n", error.what());
    }
}

} // namespace

// The markers match anywhere in the name and the first test that hits wins:
// "Landmark-A-Interior-1" goes to Worlds/Interiors. A name with none of them lies directly under
// Worlds.
kj::String worldConfigPathIn(const kj::String& contentDirectory, const kj::String& worldFilename)
{
    const char* name = worldFilename.cStr();
    const char* pattern = "Worlds/%s.txt";
    if (std::strstr(name, "Interior-"))
        pattern = "Worlds/Interiors/%s.txt";
    else if (std::strstr(name, "Landmark-"))
        pattern = "Worlds/Landmarks/%s.txt";
    else if (std::strstr(name, "Room-"))
        pattern = "Worlds/Rooms/%s.txt";
    return kj::joinPath(contentDirectory.cStr(), kj::String::format(pattern, name).cStr());
}

// False means that there is no portal. The originator branch has filled target even when it
// returns false for an empty identifier; the other false returns leave target untouched.
bool createExitPortals(kj::String worldFilename, kj::String entranceName, kj::String objectNameMappingType,
                       WorldGenContext& context, kj::Random& random, ExitPortalTarget& target)
{
    const WorldOriginatorParams* originator = context.originator;
    if (worldFilename == "<ORIGINATOR>") {
        if (!originator) {
            print_message("Unable to create an exit portal to \"<ORIGINATOR>\", because there is no originating world\n");
            return false;
        }
        target.worldId = originator->worldId;
        target.entranceName = entranceName;
        target.entrancePosition = originator->entrancePosition;
        target.nameMappingType = originator->objectNameMappingType;
        print_message("Create an exit portal to \"%s\" (filename = \"%s.txt\")\n", target.worldId.identifier.cStr(),
                      target.worldId.filename.cStr());
        return !target.worldId.identifier.isEmpty();
    }

    kj::Array<CompoundWorldDesc> descs;
    if (originator)
        descs = originator->compoundWorldDescs;
    kj::String mapping;
    // The originator's list takes precedence: the world's file is searched for compounds only when
    // that list is empty.
    if (descs.isEmpty()) {
        CompoundWorldParams params;
        readCompounds(context, worldFilename, params);
        if (!params.compounds.isEmpty()) {
            const Compound* chosen = nullptr;
            if (!objectNameMappingType.isEmpty()) {
                for (const Compound& compound : params.compounds) {
                    if (compound.objectNameMappingType == objectNameMappingType) {
                        chosen = &compound;
                        break;
                    }
                }
            }
            // Without a compound of the requested mapping type one is drawn at random. This uses
            // up a random number even when there is just one compound; a match uses none.
            if (!chosen)
                chosen = &params.compounds[int32_t(random.nextU32() % uint32_t(params.compounds.count()))];
            for (const CompoundWorldTemplate& world : chosen->worlds) {
                if (world.countRange.y < world.countRange.x)
                    continue;
                // Unsigned arithmetic lets extreme ranges wrap: 2..4 gives span 3, and u = 7 gives
                // 2 + 7 % 3 = 3. The full 32-bit range wraps span to 0, where u is used as it is
                // instead of dividing by zero.
                const uint32_t span = uint32_t(world.countRange.y) - uint32_t(world.countRange.x) + 1u;
                const uint32_t u = random.nextU32();
                const int32_t n = int32_t(uint32_t(world.countRange.x) + (span == 0 ? u : u % span));
                // A range that starts at 0 makes the world optional: with 0..1 an even u leaves it
                // out.
                if (n >= 1) {
                    CompoundWorldDesc& desc = descs.emplace();
                    desc.worldName = world.worldName;
                    desc.index = 0;
                    desc.count = n;
                }
            }
            // The emptied name tells the code below to take the world from the list. If every
            // world of the compound dropped out, the given world and entrance stay in force.
            if (!descs.isEmpty()) {
                worldFilename = kj::String();
                entranceName = chosen->entranceName;
                mapping = chosen->objectNameMappingType;
            }
        }
    } else {
        worldFilename = kj::String();
    }
    // A mapping set in the context overrides the compound's.
    if (!context.objectNameMapping.isEmpty())
        mapping = context.objectNameMapping;

    WorldId id(worldFilename);
    if (!descs.isEmpty() && worldFilename.isEmpty()) {
        // The name is read before the entry can be removed. An entry with count 2 serves two
        // portals: the first leaves index at 1, the second raises it to 2 and removes the entry.
        id = WorldId(descs[0].worldName);
        if (++descs[0].index >= descs[0].count)
            descs.removeAt(0);
    }
    if (id.identifier.isEmpty())
        return false;

    // The target world must have a file.
    {
        const kj::String path = worldConfigPathIn(context.contentDirectory, id.filename);
        ConfigParser parser(path.cStr(), &dataFilesOf(context));
    }

    if (context.worldModifiers && context.worldModifiers->count() > 0) {
        const WorldModifier* modifier = context.worldModifiers->find(id.filename);
        if (modifier && modifier->hasMultipleInstances) {
            if (!context.worldInstanceCounts)
                throw kj::Exception("exit portal: the world has no instance counter table");
            int32_t* counter = context.worldInstanceCounts->find(id.filename);
            if (!counter)
                counter = context.worldInstanceCounts->insert(id.filename, 0);
            // Only the identifier becomes unique; the filename still names the shared file.
            // Numbering starts at 1 for a counter of 0, and each filename has its own counter.
            id.identifier = kj::String::format("%s-Instance-%s", id.filename.cStr(), formatTwoDigits(*counter + 1).cStr());
            ++*counter;
        }
    }

    // Written only after every check has passed; descs has already been advanced past the world
    // used here.
    target.worldId = id;
    target.entranceName = entranceName;
    target.nameMappingType = mapping;
    target.compoundWorldDescs = descs;
    print_message("Create an exit portal to \"%s\" in \"%s\" (filename = \"%s.txt\")\n", target.entranceName.cStr(),
                  target.worldId.identifier.cStr(), target.worldId.filename.cStr());
    return true;
}
