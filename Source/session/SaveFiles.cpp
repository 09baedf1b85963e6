/*
 * Derives every file name of a save from its path and world, checks names read from elsewhere
 * against that derivation, and restores or cleans up the files behind them. A table of member
 * pointers ties each kind to its final, temporary and backup name, so the passes loop over an
 * index instead of spelling out the fields. Disk access goes through one shared, replaceable file
 * system pointer. The backups are what restoreFromOld works from, so deleteTemporaryFiles may run
 * only once they are no longer needed.
 */
#include "session/SaveFiles.h"

#include "engine/io/WholeFile.h"
#include "worldgen/WorldCache.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

// Defined here because it is the class's only virtual that is not pure, which gives the vtable one
// home.
SaveFileSystem::~SaveFileSystem() = default;

namespace {

class DiskSaveFileSystem final : public SaveFileSystem {
public:
    bool exists(const char* path) override
    {
        struct stat info;
        // Only a regular file counts: a directory of that name gives false, while a symbolic link
        // is followed to its target.
        return ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    }
    bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) override
    {
        return kj::writeFileWhole(path, data, size, error);
    }
    bool readWhole(const char* path, kj::Array<uint8_t>& bytes) override
    {
        std::FILE* file = std::fopen(path, "rb");
        if (!file)
            return false;
        bool ok = std::fseek(file, 0, SEEK_END) == 0;
        const long size = ok ? std::ftell(file) : -1;
        // The upper bound keeps the size within the int32_t that the array counts with; a failed
        // seek or tell ends up here as -1 and is refused too.
        ok = ok && size >= 0 && size < 0x7FFFFFFF && std::fseek(file, 0, SEEK_SET) == 0;
        if (ok) {
            bytes.resize(int32_t(size));
            // An empty file is a successful read of zero bytes. A short read fails, but bytes has
            // been resized by then, so callers must not use it after false.
            ok = size == 0 || std::fread(bytes.data(), 1, std::size_t(size), file) == std::size_t(size);
        }
        std::fclose(file);
        return ok;
    }
    // A file already missing counts as deleted, so a cleanup pass can be repeated after being
    // stopped.
    bool deleteFile(const char* path) override { return ::unlink(path) == 0 || errno == ENOENT; }
};

DiskSaveFileSystem g_disk;
SaveFileSystem* g_fileSystem = &g_disk;

// The final, temporary and backup members of each kind, in kind order.
struct KindMembers {
    kj::String SavePaths::*final;
    kj::String SavePaths::*write;
    kj::String SavePaths::*old;
    const char* cacheKind;
};
// Indexed by the SaveFileKind value, so rows must stay in the enum's order. A missing row would
// still compile and leave null member pointers. The null cacheKind of the first row selects the
// ".sav" name in makeSavePaths.
constexpr KindMembers kKinds[kSaveFileKindCount] = {
    {&SavePaths::savePath, &SavePaths::savePathWrite, &SavePaths::savePathOld, nullptr},
    {&SavePaths::dynamicEntityPath, &SavePaths::dynamicEntityPathWrite, &SavePaths::dynamicEntityPathOld,
     "DynamicEntities"},
    {&SavePaths::heightPath, &SavePaths::heightPathWrite, &SavePaths::heightPathOld, "Height"},
    {&SavePaths::biomePath, &SavePaths::biomePathWrite, &SavePaths::biomePathOld, "Biome"},
    {&SavePaths::landscapePath, &SavePaths::landscapePathWrite, &SavePaths::landscapePathOld, "Landscape"},
    {&SavePaths::occupationPath, &SavePaths::occupationPathWrite, &SavePaths::occupationPathOld, "Occupation"},
    {&SavePaths::fogOfWarPath, &SavePaths::fogOfWarPathWrite, &SavePaths::fogOfWarPathOld, "FogOfWar"},
    {&SavePaths::dataPath, &SavePaths::dataPathWrite, &SavePaths::dataPathOld, "Data"},
};

} // namespace

SaveFileSystem& saveFileSystem()
{
    return *g_fileSystem;
}

// The pointer is borrowed, not owned: the object must outlive its use here.
void setSaveFileSystem(SaveFileSystem* fileSystem) noexcept
{
    g_fileSystem = fileSystem ? fileSystem : &g_disk;
}

bool copySaveFile(const char* source, const char* destination)
{
    kj::Array<uint8_t> bytes;
    if (!g_fileSystem->readWhole(source, bytes))
        return false;
    return g_fileSystem->writeWhole(destination, bytes.data(), std::size_t(bytes.size()), nullptr);
}

const char* saveCacheKindName(SaveFileKind kind) noexcept
{
    // Null for SaveFileKind::Save, which is not a cache.
    return kKinds[int32_t(kind)].cacheKind;
}

SaveFileNames saveFileNames(const SavePaths& paths, SaveFileKind kind) noexcept
{
    const KindMembers& members = kKinds[int32_t(kind)];
    // The result holds references into paths, so it must not outlive that object.
    return {paths.*members.final, paths.*members.write, paths.*members.old};
}

kj::String replaceExtension(const char* path, const char* extension)
{
    const kj::String text(path);
    const int32_t dot = text.findLast(".");
    kj::String result = dot > 0 ? text.substring(0, dot) : text;
    result += extension;
    return result;
}

SavePaths makeSavePaths(const kj::String& savePath, const char* worldIdentifier)
{
    SavePaths paths;
    for (int32_t k = 0; k < kSaveFileKindCount; ++k) {
        const KindMembers& members = kKinds[k];
        kj::String final = members.cacheKind
                               ? formatWorldCacheFileName(savePath.cStr(), worldIdentifier, members.cacheKind)
                               : kj::String::format("%s.sav", savePath.cStr());
        // Both side names replace the extension rather than add to it: "Saves/3.sav" gives
        // "Saves/3.write" and "Saves/3.old". The caches stay apart because the kind is part of the
        // name before the extension.
        paths.*members.write = replaceExtension(final.cStr(), ".write");
        paths.*members.old = replaceExtension(final.cStr(), ".old");
        paths.*members.final = final;
    }
    paths.staticEntityPath = formatWorldCacheFileName(savePath.cStr(), worldIdentifier, "StaticEntities");
    return paths;
}

bool isSafeSaveNamePart(const kj::String& text) noexcept
{
    // Two dots are refused anywhere, so "a..b" fails while "a.b" passes.
    return !text.isEmpty() && !text.contains("/") && !text.contains("\\") && !text.contains("..");
}

kj::String saveNameOfMarker(const kj::String& markerPath, const char* directory)
{
    const kj::String prefix = kj::String::format("%s/", directory);
    const char* suffix = ".recover";
    if (!markerPath.startsWith(prefix.cStr()) || !markerPath.endsWith(suffix))
        return kj::String();
    // For "Saves/3.recover" in "Saves" this is 15 - 6 - 8 = 1, the name "3". A bare
    // "Saves/.recover" gives 0 and is then refused as an empty name.
    const int32_t nameLength = markerPath.length() - prefix.length() - int32_t(std::char_traits<char>::length(suffix));
    const kj::String name = markerPath.substring(prefix.length(), nameLength > 0 ? nameLength : 0);
    if (!isSafeSaveNamePart(name))
        return kj::String();
    return prefix.concat(name);
}

bool rebuildSavePaths(const kj::String& savePath, SavePaths& paths)
{
    // The world is named by the data cache: "S-W-Data.cache".
    const kj::String prefix = kj::String::format("%s-", savePath.cStr());
    const char* suffix = "-Data.cache";
    const kj::String& data = paths.dataPath;
    if (!data.startsWith(prefix.cStr()) || !data.endsWith(suffix))
        return false;
    // "Saves/3-W-Data.cache" gives 20 - 8 - 11 = 1, the world "W". Prefix and suffix can share a
    // dash: "Saves/3-Data.cache" passes both tests above but gives -1, hence the check below.
    const int32_t length = data.length() - prefix.length() - int32_t(std::char_traits<char>::length(suffix));
    if (length <= 0)
        return false;
    const kj::String world = data.substring(prefix.length(), length);
    if (!isSafeSaveNamePart(world))
        return false;
    // Only the world is taken from the given names; everything else is derived again and must
    // match exactly, so one differing name rejects the whole entry.
    SavePaths rebuilt = makeSavePaths(savePath, world.cStr());
    for (int32_t k = 0; k < kSaveFileKindCount; ++k) {
        const KindMembers& members = kKinds[k];
        if (!(paths.*members.final == rebuilt.*members.final) || !(paths.*members.write == rebuilt.*members.write) ||
            !(paths.*members.old == rebuilt.*members.old))
            return false;
    }
    if (!(paths.staticEntityPath == rebuilt.staticEntityPath))
        return false;
    // These two are state, not names, so makeSavePaths cannot derive them; they must be carried
    // over before paths is overwritten.
    rebuilt.isSavingNeeded = paths.isSavingNeeded;
    rebuilt.savePhase = paths.savePhase;
    paths = rebuilt;
    return true;
}

kj::String wholeWriteLeftover(const kj::String& path)
{
    return kj::getWholeFileWritePath(path.cStr());
}

void restoreFromOld(const SavePaths& paths)
{
    for (int32_t k = 0; k < kSaveFileKindCount; ++k) {
        const SaveFileNames names = saveFileNames(paths, SaveFileKind(k));
        // The backup is copied, not moved, so a restore stopped halfway can run again from the
        // start. Run after the backups are gone, this loop would delete every final instead.
        if (g_fileSystem->exists(names.old.cStr()))
            copySaveFile(names.old.cStr(), names.final.cStr());
        else
            g_fileSystem->deleteFile(names.final.cStr());
    }
}

void deleteTemporaryFiles(const SavePaths& paths)
{
    for (int32_t k = 0; k < kSaveFileKindCount; ++k)
        g_fileSystem->deleteFile(saveFileNames(paths, SaveFileKind(k)).old.cStr());
    for (int32_t k = 0; k < kSaveFileKindCount; ++k)
        g_fileSystem->deleteFile(saveFileNames(paths, SaveFileKind(k)).write.cStr());
    // What a stopped whole write of a final, a backup or a temporary left.
    for (int32_t k = 0; k < kSaveFileKindCount; ++k) {
        const SaveFileNames names = saveFileNames(paths, SaveFileKind(k));
        for (const kj::String* name : {&names.final, &names.write, &names.old})
            g_fileSystem->deleteFile(wholeWriteLeftover(*name).cStr());
    }
    // The static-entity cache has no backup or temporary name of its own, so only the leftover of
    // its own whole write can exist.
    g_fileSystem->deleteFile(wholeWriteLeftover(paths.staticEntityPath).cStr());
}
