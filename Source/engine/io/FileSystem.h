#pragma once
// The file-system interface: the disk and the read-only data archive implement it, and loaders
// read through whichever one they are handed. Paths are NUL-terminated byte strings with "/" or
// "\" as separators.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/String.h"

#include <cstdint>

namespace kj {

class InStream;
class OutStream;

// A modification time in local time.
struct FileDate {
    int32_t year;
    int32_t month; // 1-12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// Receives the changes under a watched directory, on the watcher's own thread. Names are UTF-8,
// relative to the watched directory, with the system's separator between subdirectory levels
// ("/" on disk here; "\" on systems that report it).
class DirectoryListener {
public:
    virtual ~DirectoryListener();
    virtual void onFileAdded(const char* name);
    virtual void onFileRemoved(const char* name);
    virtual void onFileModified(const char* name);
};

class FileSystem {
public:
    virtual ~FileSystem();

    // Starts reporting changes under directory to listener.
    virtual void addDirectoryListener(const char* directory, DirectoryListener* listener) = 0;
    // Stops a registration made with the same directory and listener.
    virtual void removeDirectoryListener(const char* directory, DirectoryListener* listener) = 0;

    // Directories count as existing.
    virtual bool exists(const char* path) = 0;
    // -1 when the file cannot be queried.
    virtual int64_t getFileSize(const char* path) = 0;
    // 100-nanosecond ticks since 1601-01-01 UTC; 0 when the file cannot be queried.
    virtual uint64_t getModificationTime(const char* path) = 0;
    // Local time; all fields 0 when the file cannot be queried.
    virtual FileDate getModificationDate(const char* path) = 0;
    // Names relative to directory ("sub/file.ext" below the top level), unsorted.
    virtual Array<String> listFiles(const char* directory, bool recursive) = 0;

    // Both throw kj::IOException when the file cannot be opened.
    virtual AutoPtr<InStream> openRead(const char* path) = 0;
    virtual AutoPtr<OutStream> openWrite(const char* path) = 0;

    // Overwrites an existing destination; true on success.
    virtual bool copyFile(const char* source, const char* destination) = 0;
    virtual bool deleteFile(const char* path) = 0;

    // No file system provides this operation: it fails.
    virtual bool unimplemented12() = 0;
};

// Resolves a path named by a data file (a template, a mod's text file) inside root. The path must
// be relative and must not climb above root with ".." steps; "\" counts as a separator, "." steps
// and repeated separators vanish. Returns root + "/" + the resolved path with "/" separators (the
// resolved path alone when root is empty), or root itself for a path that resolves to nothing.
// Throws kj::IOException "path outside the data folder: '%s'" for an absolute path ("/x", "\x",
// "C:x") or one that climbs out ("../x", "a/../../x"). Paths the program makes itself (saves,
// configuration, the log) do not go through here.
String resolveDataPath(const char* root, const char* path);

} // namespace kj
