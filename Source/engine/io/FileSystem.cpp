/*
 * Holds the listener's do-nothing defaults, so a listener overrides just the events it wants, and
 * the resolver that keeps paths named by data files under a root. The resolver works on the text
 * alone: it rejects absolute paths, reduces the rest to a list of components and joins those to
 * the root.
 */
#include "engine/io/FileSystem.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"

namespace kj {

DirectoryListener::~DirectoryListener() = default;
void DirectoryListener::onFileAdded(const char* name) {}
void DirectoryListener::onFileRemoved(const char* name) {}
void DirectoryListener::onFileModified(const char* name) {}

FileSystem::~FileSystem() = default;

String resolveDataPath(const char* root, const char* path)
{
    if (!path)
        path = "";
    auto refuse = [path] { throw IOException(String::format("path outside the data folder: '%s'", path)); };

    // Absolute paths: "/x", "\x", "\\server\share", "C:x", "C:/x".
    if (isPathSeparator(path[0]))
        refuse();
    // path[1] is read only after a letter, so an empty path is not read past its terminator.
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        refuse();

    // Offsets of the kept components in path, resolved lexically.
    Array<int32_t> starts;
    Array<int32_t> lengths;
    int32_t i = 0;
    // For "a/./b//../c" this keeps a, skips ".", keeps b, drops it again at ".." and keeps c,
    // which leaves "a/c".
    for (;;) {
        while (isPathSeparator(path[i]))
            ++i;
        if (!path[i])
            break;
        int32_t start = i;
        while (path[i] && !isPathSeparator(path[i]))
            ++i;
        int32_t n = i - start;
        if (n == 1 && path[start] == '.')
            continue;
        if (n == 2 && path[start] == '.' && path[start + 1] == '.') {
            // refuse always throws, so removeLast never meets an empty list.
            if (starts.isEmpty())
                refuse();
            starts.removeLast();
            lengths.removeLast();
            continue;
        }
        starts.append(start);
        lengths.append(n);
    }

    Array<char> resolved;
    for (int32_t k = 0; k < starts.count(); ++k) {
        if (k > 0)
            resolved.append("/");
        resolved.append(String(path + starts[k], lengths[k]).cStr());
    }
    return joinPath(root ? root : "", resolved.toString().cStr());
}

} // namespace kj
