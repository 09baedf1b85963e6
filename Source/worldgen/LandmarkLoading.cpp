#include "worldgen/LandmarkLoading.h"

#include "engine/core/Path.h"
#include "engine/io/FileSystem.h"
#include "engine/text/ConfigParser.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/Spawners.h"
#include "worldgen/WorldGenContext.h"

void loadDecorations(const char* path, kj::FileSystem& files, GenLandmarkParams& target, DecorationType type)
{
    if (!files.exists(path))
        return;
    GenLandmarkParams decorations;
    ConfigParser parser(path, &files);
    parser.parse(&decorations);
    for (kj::SharedPtr<GenSpawner>& spawner : decorations.spawners) {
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
    const kj::String joined = kj::joinPath(context.contentDirectory.cStr(), relative.cStr());
    kj::String path = kj::normalizePath(joined.cStr());
    // A content folder given as an absolute path stays absolute.
    if (!joined.isEmpty() && kj::isPathSeparator(joined[0]))
        path = kj::String("/") + path.cStr();
    {
        ConfigParser parser(path.cStr(), &files);
        parser.parse(&params);
    }
    if (withDecorations) {
        path.replaceFirst(".txt", "-Decorations.txt");
        loadDecorations(path.cStr(), files, params, DecorationType::Landmark);
    }
}
