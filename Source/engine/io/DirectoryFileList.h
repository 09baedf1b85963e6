#pragma once
// The paths found under a directory (the directory included in each path), built by one of the
// constructors and then used as a plain array.
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

class DirectoryFileList : public kj::Array<kj::String> {
public:
    enum Flags : uint32_t {
        Recurse = 1,        // descend into subdirectories
        ListFiles = 2,      // list files
        ListDirectories = 4,
        ListDotEntries = 8, // keep "." and ".." when listing directories without descending
    };

    // A breadth-first walk. A directory that cannot be read logs
    // "DirectoryFileList: error(%d) reading directory %s!\n" and ends the walk with what was found.
    // Links to directories are listed but not descended into.
    DirectoryFileList(const char* directory, uint32_t flags);
    // Files only, below the top level too when recursive.
    DirectoryFileList(const char* directory, bool recursive);
    // The files whose extension is one of extensions, sorted by byte comparison of the path.
    DirectoryFileList(const char* directory, const char* const* extensions, int32_t extensionCount,
                      bool recursive);

private:
    void walk(const char* directory, uint32_t flags);
};
