/*
 * Lists a directory tree into the array that the object itself is: walk appends the paths, and the
 * constructors differ in the flags they pass and in whether they filter and sort afterwards.
 * Directories still to be read wait in a queue taken from front to back, so shallower entries come
 * before deeper ones. Within one directory the order is whatever the reader yields.
 */
#include "engine/io/DirectoryFileList.h"

#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "platform/Directory.h"

#include <algorithm>
#include <cstring>

namespace {

// The walk's directories may be empty (the working directory): their entries get no prefix.
kj::String childPath(const kj::String& directory, const char* name)
{
    if (directory.isEmpty())
        return kj::String(name);
    kj::String path(directory);
    path.appendPath(name);
    return path;
}

} // namespace

DirectoryFileList::DirectoryFileList(const char* directory, uint32_t flags)
{
    walk(directory, flags);
}

DirectoryFileList::DirectoryFileList(const char* directory, bool recursive)
{
    walk(directory, recursive ? Recurse | ListFiles : ListFiles);
}

DirectoryFileList::DirectoryFileList(const char* directory, const char* const* extensions, int32_t extensionCount,
                                     bool recursive)
{
    walk(directory, recursive ? Recurse | ListFiles : ListFiles);
    int32_t kept = 0;
    // Compacts in place: kept never passes i, so a match only moves onto a slot already tested.
    // With matches at 0 and 2, element 2 moves to slot 1 and resize(2) cuts off the rest.
    for (int32_t i = 0; i < count(); ++i) {
        bool match = false;
        for (int32_t e = 0; e < extensionCount && !match; ++e)
            match = kj::matchExtension((*this)[i].cStr(), extensions[e]) != 0;
        if (match) {
            // Without this test a match already in its slot would be moved onto itself.
            if (kept != i)
                (*this)[kept] = static_cast<kj::String&&>((*this)[i]);
            ++kept;
        }
    }
    resize(kept);
    std::sort(begin(), end(), [](const kj::String& a, const kj::String& b) { return a < b; });
}

void DirectoryFileList::walk(const char* directory, uint32_t flags)
{
    kj::Array<kj::String> queue;
    queue.append(kj::normalizePath(directory));
    // Too long to normalise: read as given rather than as the working directory.
    if (queue[0].isEmpty() && std::strlen(directory) > std::size_t(kj::kMaxNormalizedPathLength))
        queue[0] = directory;
    // Normalising drops a leading separator, which on this system is the root of an absolute path.
    else if (kj::isPathSeparator(directory[0]))
        queue[0] = "/" + queue[0];
    for (int32_t q = 0; q < queue.count(); ++q) {
        // Copied: the queue may grow (and move) while this directory is read.
        kj::String current = queue[q];
        platform::DirectoryReader reader(current.cStr());
        if (!reader.isOpen()) {
            print_message("DirectoryFileList: error(%d) reading directory %s!\n", reader.getError(), current.cStr());
            return;
        }
        platform::DirectoryEntry entry;
        while (reader.next(entry)) {
            bool dotEntry = entry.name == "." || entry.name == "..";
            if (entry.isDirectory) {
                // Dot entries never reach the queue: following "." would read the same directory
                // again without end.
                if (dotEntry) {
                    if ((flags & ListDirectories) && (flags & ListDotEntries) && !(flags & Recurse))
                        append(childPath(current, entry.name.c_str()));
                    continue;
                }
                kj::String path = childPath(current, entry.name.c_str());
                // A link can point to a directory above it, which would make the walk circular.
                // The queue takes path before the list moves it away, so these two steps cannot be
                // swapped.
                if ((flags & Recurse) && !entry.isLink)
                    queue.append(path);
                if (flags & ListDirectories)
                    append(static_cast<kj::String&&>(path));
            } else if (flags & ListFiles) {
                append(childPath(current, entry.name.c_str()));
            }
        }
    }
}
