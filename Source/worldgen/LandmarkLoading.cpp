/*
 * Parses a landmark's text file into its parameters and, on request, a sibling decorations file
 * whose spawners are marked with a decoration type and appended to the same parameters.
 */
#include "worldgen/LandmarkLoading.h"

#include "engine/io/FileSystem.h"
#include "engine/text/ConfigParser.h"
#include "worldgen/FolderPath.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"

void loadDecorations(const char* path, kj::FileSystem& files, GenLandmarkParams& target, DecorationType type)
{
    if (!files.exists(path))
        return;
    // A separate block takes the parsed file, so its other fields cannot overwrite the target's.
    GenLandmarkParams decorations;
    ConfigParser parser(path, &files);
    parser.parse(&decorations);
    for (kj::SharedPtr<GenSpawner>& spawner : decorations.spawners) {
        // Spawners of neither kind are appended without changes.
        if (auto* object = dynamic_cast<SpawnerObject*>(spawner.get())) {
            object->decorationType = type;
            object->isScaleBaked = true;
        } else if (auto* portal = dynamic_cast<SpawnerEntrancePortal*>(spawner.get())) {
            portal->decorationType = type;
        }
        target.spawners.append(spawner);
    }
}

void loadLandmarkParams(GenLandmarkParams& params, const char* fileName, const WorldGenContext& context,
                        kj::FileSystem& files, bool withDecorations)
{
    const kj::String relative = kj::String::format("Worlds/Landmarks/%s", fileName);
    kj::String path = pathBelowFolder(context.contentDirectory.cStr(), relative.cStr());
    {
        // The scope ends this parser before the decorations file is opened with another one.
        ConfigParser parser(path.cStr(), &files);
        parser.parse(&params);
    }
    if (withDecorations) {
        // "Tower.txt" becomes "Tower-Decorations.txt"; with no such file, loadDecorations returns
        // without adding anything.
        path.replaceFirst(".txt", "-Decorations.txt");
        loadDecorations(path.cStr(), files, params, DecorationType::Landmark);
    }
}
