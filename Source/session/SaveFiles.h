#pragma once
// The files of a save and what a save does to them. Every change is whole: a file written or
// copied goes to a temporary beside it, is flushed and renamed over its name, so a process
// stopped at any point leaves the old file or the new one, never a part of one.
//
// The files of world W of save S ("Saves/3") are the save file "S.sav", and the caches
// "S-W-<kind>.cache"; each but the static-entity cache has a temporary ("*.write") and a backup
// ("*.old") name. The recovery marker is "S.recover".
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "world/SaveData.h"

#include <cstddef>
#include <cstdint>

// The disk as a save sees it. Tests put their own (one that counts the changes and stops the
// process at one of them).
class SaveFileSystem {
public:
    virtual ~SaveFileSystem();
    virtual bool exists(const char* path) = 0;
    // Writes the whole file; false on failure (the old file stays), with the reason in error.
    virtual bool writeWhole(const char* path, const uint8_t* data, std::size_t size, kj::String* error) = 0;
    // Reads the whole file; false when it cannot be read.
    virtual bool readWhole(const char* path, kj::Array<uint8_t>& bytes) = 0;
    // True when the file is gone afterwards (also when it was not there).
    virtual bool deleteFile(const char* path) = 0;
};

// The one in use: the disk's unless a test set another. Set it while no save runs.
SaveFileSystem& saveFileSystem();
void setSaveFileSystem(SaveFileSystem* fileSystem) noexcept; // nullptr: the disk's

// Copies source over destination whole; false when source cannot be read or destination
// written (destination then stays as it was).
bool copySaveFile(const char* source, const char* destination);

// The eight kinds of a save's protected files, in the order every pass walks them.
enum class SaveFileKind : int32_t {
    Save,
    DynamicEntities,
    Height,
    Biome,
    Landscape,
    Occupation,
    FogOfWar,
    Data,
};
inline constexpr int32_t kSaveFileKindCount = 8;
// The cache kinds' names, from DynamicEntities on ("DynamicEntities", "Height", ...).
const char* saveCacheKindName(SaveFileKind kind) noexcept;

struct SaveFileNames {
    const kj::String& final;
    const kj::String& write;
    const kj::String& old;
};
SaveFileNames saveFileNames(const SavePaths& paths, SaveFileKind kind) noexcept;

// The path up to its last "." (the whole path when it has none, or when its only "." is its
// first character), followed by extension.
kj::String replaceExtension(const char* path, const char* extension);

// The names of world worldIdentifier's files in save savePath.
SavePaths makeSavePaths(const kj::String& savePath, const char* worldIdentifier);

// Whether text can be one part of a save's file name: not empty, no "/", "\" or "..".
bool isSafeSaveNamePart(const kj::String& text) noexcept;

// The save a marker belongs to: "<directory>/X.recover" gives "<directory>/X". Empty when the
// marker is not directly inside directory or X is not a safe name part.
kj::String saveNameOfMarker(const kj::String& markerPath, const char* directory);

// Replaces every name of paths by the one savePath and its world give. False, leaving paths as
// they were, when a name of paths is not the one of savePath and a safe world identifier: such
// a marker was damaged or made by someone else, and none of its names may be touched.
bool rebuildSavePaths(const kj::String& savePath, SavePaths& paths);

// The temporary files a whole write of path leaves when it is stopped halfway.
kj::String wholeWriteLeftover(const kj::String& path);

// Puts every final of paths back from its backup; a final without a backup did not exist
// before the save and is deleted. Failures are ignored.
void restoreFromOld(const SavePaths& paths);
// Deletes the backups, then the temporaries (and what stopped whole writes left of any of
// them); failures are ignored.
void deleteTemporaryFiles(const SavePaths& paths);
