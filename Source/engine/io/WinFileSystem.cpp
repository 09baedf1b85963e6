/*
 * Answers file queries through the platform layer and turns directory changes into listener
 * callbacks. Adding a listener creates a watcher whose constructor opens the watch and starts a
 * thread; that thread loops in run and hands changes to report, so callbacks arrive on the
 * watcher's thread and not on the caller's. Deleting the watcher stops and joins its thread. The
 * list of watchers has no lock, so adding and removing must not overlap.
 */
#include "engine/io/WinFileSystem.h"

#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/Log.h"
#include "platform/Directory.h"
#include "platform/DirectoryWatch.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

// Reports the changes under one directory to one listener, from a thread of its own.
class WinDirectoryWatcher {
public:
    static constexpr int32_t kMaxNameLength = 255;

    WinDirectoryWatcher(const char* directory, kj::DirectoryListener* listener);
    WinDirectoryWatcher(const WinDirectoryWatcher&) = delete;
    WinDirectoryWatcher& operator=(const WinDirectoryWatcher&) = delete;
    ~WinDirectoryWatcher();

    const kj::String& getDirectory() const noexcept { return m_directory; }
    kj::DirectoryListener* getListener() const noexcept { return m_listener; }

private:
    void run();
    void stop();
    static void report(void* context, platform::FileChange change, const char* name);

    kj::String m_directory;
    kj::DirectoryListener* m_listener;
    // Atomic because the deleting thread clears it while the watcher thread reads it.
    std::atomic<bool> m_running{true};
    platform::DirectoryWatch m_watch;
    std::thread m_thread; // not started when the directory could not be watched
};

WinDirectoryWatcher::WinDirectoryWatcher(const char* directory, kj::DirectoryListener* listener)
    : m_directory(directory), m_listener(listener)
{
    // The watch is opened before the thread starts, so run never waits on an unopened one. On
    // failure m_thread stays empty, which stop recognises.
    int error = m_watch.open(directory);
    if (error != 0) {
        print_message("Error opening directory: %s\n", platform::getErrorMessage(error).c_str());
        return;
    }
    m_thread = platform::startThread([this] { run(); });
}

WinDirectoryWatcher::~WinDirectoryWatcher()
{
    stop();
}

void WinDirectoryWatcher::run()
{
    while (m_running.load()) {
        try {
            m_watch.waitForChanges(&WinDirectoryWatcher::report, this);
        } catch (const std::exception& e) {
            // A listener's failure must not end the process from this thread.
            print_message("WinDirectoryWatcher: %s\n", e.what());
        }
    }
    print_message("WinDirectoryWatcher finished!\n");
}

void WinDirectoryWatcher::report(void* context, platform::FileChange change, const char* name)
{
    // The watch takes a plain function and a context pointer, so the object comes back through the
    // pointer that run passed in.
    WinDirectoryWatcher* watcher = static_cast<WinDirectoryWatcher*>(context);
    // A name of 255 bytes passes unchanged and one of 256 is replaced, but the listener is still
    // told of the change.
    if (std::strlen(name) > std::size_t(kMaxNameLength))
        name = "";
    switch (change) {
    case platform::FileChange::Added:
        watcher->m_listener->onFileAdded(name);
        break;
    case platform::FileChange::Removed:
        watcher->m_listener->onFileRemoved(name);
        break;
    case platform::FileChange::Modified:
        watcher->m_listener->onFileModified(name);
        break;
    }
}

void WinDirectoryWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    // The flag is cleared before the wake: the other way round, the thread could wake, still read
    // true and wait again, and join would block. The watch is closed after the join, when the
    // thread no longer uses it. A thread cannot join itself, so a listener must not remove its own
    // registration from inside a callback.
    m_running.exchange(false);
    m_watch.wake();
    m_thread.join();
    m_watch.close();
}

namespace kj {

WinFileSystem& WinFileSystem::instance()
{
    static WinFileSystem fileSystem;
    return fileSystem;
}

WinFileSystem::~WinFileSystem()
{
    for (WinDirectoryWatcher* watcher : m_watchers)
        delete watcher;
    m_watchers.clear();
}

void WinFileSystem::addDirectoryListener(const char* directory, DirectoryListener* listener)
{
    // Duplicates are not checked: the same pair added twice gets two watchers and needs two
    // removals.
    m_watchers.append(new WinDirectoryWatcher(directory, listener));
}

void WinFileSystem::removeDirectoryListener(const char* directory, DirectoryListener* listener)
{
    for (int32_t i = 0; i < m_watchers.count(); ++i) {
        WinDirectoryWatcher* watcher = m_watchers[i];
        if (watcher->getListener() == listener && watcher->getDirectory() == directory) {
            // The delete returns only after the watcher's thread has been joined, so no callback
            // from this registration comes later.
            delete watcher;
            m_watchers.removeAt(i);
            return;
        }
    }
    print_message("trying to delete non-existent directory listener");
}

bool WinFileSystem::exists(const char* path)
{
    return platform::pathExists(path);
}

int64_t WinFileSystem::getFileSize(const char* path)
{
    platform::FileStatus status;
    return platform::getFileStatus(path, status) ? status.size : -1;
}

uint64_t WinFileSystem::getModificationTime(const char* path)
{
    platform::FileStatus status;
    return platform::getFileStatus(path, status) ? status.lastWriteTime : 0;
}

FileDate WinFileSystem::getModificationDate(const char* path)
{
    platform::FileStatus status;
    platform::LocalTime time;
    if (!platform::getFileStatus(path, status) || !platform::fileTimeToLocalTime(status.lastWriteTime, time))
        return FileDate{0, 0, 0, 0, 0, 0};
    return FileDate{time.year, time.month, time.day, time.hour, time.minute, time.second};
}

namespace {

// Collects files as paths relative to directory, which stays the same through the recursion while
// relative grows. With directory data and relative maps, an entry a.txt is stored as maps joined
// with a.txt. Directories themselves are not stored.
void visitDirectory(const char* directory, const String& relative, bool recursive, Array<String>& result)
{
    platform::DirectoryReader reader(joinPath(directory, relative.cStr()).cStr());
    if (!reader.isOpen()) {
        print_message("WARNING: path not found: [%s]\n", directory);
        return;
    }
    platform::DirectoryEntry entry;
    while (reader.next(entry)) {
        // Descending into these two would visit the same directory or its parent again without
        // end.
        if (entry.name == "." || entry.name == "..")
            continue;
        String name = joinPath(relative.cStr(), entry.name.c_str());
        if (entry.isDirectory) {
            // A link can point to a directory above it, which would make the walk endless.
            if (recursive && !entry.isLink)
                visitDirectory(directory, name, recursive, result);
        } else {
            result.append(static_cast<String&&>(name));
        }
    }
}

} // namespace

Array<String> WinFileSystem::listFiles(const char* directory, bool recursive)
{
    Array<String> result;
    visitDirectory(directory, String(), recursive, result);
    return result;
}

AutoPtr<InStream> WinFileSystem::openRead(const char* path)
{
    return AutoPtr<InStream>(new FileInStream(path));
}

AutoPtr<OutStream> WinFileSystem::openWrite(const char* path)
{
    return AutoPtr<OutStream>(new FileOutStream(path));
}

bool WinFileSystem::copyFile(const char* source, const char* destination)
{
    return platform::copyFile(source, destination);
}

bool WinFileSystem::deleteFile(const char* path)
{
    return platform::deleteFile(path);
}

bool WinFileSystem::unimplemented12()
{
    print_message("Not Implemented!");
    return false;
}

} // namespace kj
