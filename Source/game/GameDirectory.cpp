/*
 * Keeps one folder text behind a mutex and builds file paths from it. The executable's folder is
 * looked up on demand, so a folder set earlier wins and a reset makes the next call look it up
 * again.
 */
#include "game/GameDirectory.h"

#include "engine/app/SystemInfo.h"
#include "engine/core/Path.h"

#include <mutex>

namespace {

struct DirectoryState {
    std::mutex mutex;
    kj::String directory; // empty: the executable's folder, looked up on first use
};

DirectoryState& state()
{
    // Never deleted, so code running during static destruction can still ask for the folder.
    static DirectoryState* directory = new DirectoryState;
    return *directory;
}

kj::String withSeparator(const kj::String& directory)
{
    if (!directory.isEmpty() && kj::isPathSeparator(directory.cStr()[directory.length() - 1]))
        return directory;
    return directory + "/";
}

} // namespace

kj::String gameDirectory()
{
    DirectoryState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.directory.isEmpty())
        s.directory = withSeparator(getExecutableDirectory());
    return s.directory;
}

void setGameDirectory(const char* directory)
{
    DirectoryState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.directory = directory && *directory ? withSeparator(kj::String(directory)) : kj::String();
}

kj::String gameFilePath(const char* name)
{
    return kj::joinPath(gameDirectory().cStr(), name);
}
