#include "worldgen/ContinentFiles.h"

#include "engine/io/MemoryStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/reflection/BinaryArchive.h"
#include "platform/File.h"
#include "worldgen/FileBytes.h"
#include "worldgen/FolderPath.h"
#include "worldgen/WorldGenContext.h"
#include "worldgen/WorldMap.h"

kj::String continentCacheFile(const char* extension)
{
    return kj::String::format("%s/World-Trevinor%s", kContinentCacheFolder, extension);
}

kj::String continentDataFile(const WorldGenContext& context, const char* extension)
{
    const kj::String relative = kj::String::format("Worlds/World-Trevinor%s", extension);
    return pathBelowFolder(context.contentDirectory.cStr(), relative.cStr());
}

void writeContinentWorldFiles(const WorldMap& map)
{
    platform::createDirectory(kContinentCacheFolder); // an existing folder is fine
    kj::MemoryOutStream stream;
    stream.getArray().reserve(1 << 20);
    kj::BinaryOutArchiver archiver(stream);
    archiver.writeObject(kj::typeOf<WorldMap>(), &map);
    stream.flush();
    writeFileBytes(continentCacheFile(".worldmap").cStr(), stream.getArray());
    map.heights.saveHeightFile(continentCacheFile(".height").cStr());
    map.biomes.save(continentCacheFile(".biome").cStr());
    map.landscape.save(continentCacheFile(".laf").cStr());
    map.occupation.save(continentCacheFile(".occupation").cStr());
}

ContinentFileSource ContinentFileSource::find(const WorldGenContext& context)
{
    ContinentFileSource source;
    source.context = &context;
    kj::FileSystem& disk = kj::WinFileSystem::instance();
    source.fromCache = disk.exists(continentCacheFile(".worldmap").cStr());
    source.files = source.fromCache ? &disk : &context.files();
    return source;
}

kj::String ContinentFileSource::path(const char* extension) const
{
    return fromCache ? continentCacheFile(extension) : continentDataFile(*context, extension);
}
