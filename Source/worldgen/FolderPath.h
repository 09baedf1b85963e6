#pragma once
// The path of a file below a data or content folder: joined and normalised, and kept absolute
// when the folder is given as an absolute path.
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
