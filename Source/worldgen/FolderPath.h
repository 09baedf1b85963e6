#pragma once
// The path of a file below a data or content folder: joined and normalised, and kept absolute
// when the folder is given as an absolute path.
#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/core/String.h"

inline kj::String pathBelowFolder(const char* folder, const char* relative)
{
    const kj::String joined = kj::joinPath(folder, relative);
    kj::String path = kj::normalizePath(joined.cStr());
    if (!joined.isEmpty() && kj::isPathSeparator(joined[0]))
        path = kj::String("/") + path.cStr();
    return path;
}

// Throws kj::Exception naming the file when a segment of the path is "..", so a name read from
// data cannot reach outside the folder it belongs to.
inline void refuseParentSegments(const char* path, const char* what)
{
    const char* segment = path;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == '\0') {
            if (p - segment == 2 && segment[0] == '.' && segment[1] == '.')
                throw kj::Exception(
                    kj::String::format("%s file \"%s\" may not name a parent folder (\"..\")", what, path));
            if (*p == '\0')
                return;
            segment = p + 1;
        }
    }
}
