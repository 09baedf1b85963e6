#include "worldgen/ContinentFiles.h"

#include "engine/core/Exception.h"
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
    // The five files are encoded side by side (the grids' compression is most of the work), then
    // written one after the other in their order.
    static const char* const kExtensions[] = {".worldmap", ".height", ".biome", ".laf", ".occupation"};
    kj::Array<uint8_t> bytes[5];
    bool failed[5] = {};
    kj::String errors[5];
#pragma omp parallel for schedule(dynamic, 1)
    for (int32_t i = 0; i < 5; ++i) {
        try {
            switch (i) {
            case 0: {
                kj::MemoryOutStream stream;
                stream.getArray().reserve(1 << 20);
                kj::BinaryOutArchiver archiver(stream);
                archiver.writeObject(kj::typeOf<WorldMap>(), &map);
                stream.flush();
                bytes[i].swap(stream.getArray());
                break;
            }
            case 1: bytes[i] = map.heights.encodeHeightFile(); break;
            case 2: bytes[i] = map.biomes.encodeFile(); break;
            case 3: bytes[i] = map.landscape.encodeFile(); break;
            default: bytes[i] = map.occupation.encodeFile(); break;
            }
        } catch (const kj::Exception& e) {
            failed[i] = true;
            errors[i] = e.what();
        }
    }
    for (int32_t i = 0; i < 5; ++i)
        if (failed[i])
            throw kj::IOException(kj::String::format("%s: %s", continentCacheFile(kExtensions[i]).cStr(),
                                                     errors[i].cStr()));
    platform::createDirectory(kContinentCacheFolder); // an existing folder is fine
    for (int32_t i = 0; i < 5; ++i)
        writeFileBytes(continentCacheFile(kExtensions[i]).cStr(), bytes[i]);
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
