/*
 * Keeps one inotify watch per directory of the tree, with a map from watch number to relative path
 * that lets an event be turned back into a name. open fills the map without reporting anything;
 * afterwards waitForChanges reads events in batches and handleEvent either calls the callback or
 * grows and shrinks the map as directories come and go. The callback runs on the waiting thread,
 * inside waitForChanges. An eventfd polled beside the inotify descriptor lets wake end the wait.
 */
#include "platform/DirectoryWatch.h"

#include "platform/Directory.h"
#include "platform/File.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t kWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_ONLYDIR;

std::string childPath(const std::string& directory, const char* name)
{
    // The root's relative path is empty and must not yield a leading "/": "" and "a" give "a",
    // while "a" and "b" give "a/b".
    std::string path(directory);
    if (!path.empty())
        path.push_back('/');
    path.append(name);
    return path;
}

} // namespace

DirectoryWatch::~DirectoryWatch()
{
    close();
}

int DirectoryWatch::open(const char* directory)
{
    close();
    m_root = toDiskPath(directory);
    if (m_root.empty())
        m_root.push_back('.');
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify < 0)
        return errno;
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0) {
        // The error is saved first because close makes system calls that may overwrite errno.
        int error = errno;
        close();
        return error;
    }
    int root = ::inotify_add_watch(m_inotify, m_root.c_str(), kWatchMask);
    if (root < 0) {
        int error = errno;
        close();
        return error;
    }
    m_directories[root] = std::string();
    DirectoryReader reader(m_root.c_str());
    DirectoryEntry entry;
    // With reportFiles false the callback is never called, so passing null is fine here. Files
    // that already exist are therefore not reported.
    while (reader.next(entry))
        if (entry.isDirectory && !entry.isLink && entry.name != "." && entry.name != "..")
            watchTree(entry.name, false, nullptr, nullptr);
    return 0;
}

void DirectoryWatch::close() noexcept
{
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_wake >= 0)
        ::close(m_wake);
    m_inotify = m_wake = -1;
    m_directories.clear();
}

void DirectoryWatch::watchTree(const std::string& relative, bool reportFiles, Callback callback, void* context)
{
    std::string path(m_root);
    path.push_back('/');
    path.append(relative);
    // Linked directories are not followed, so a link loop cannot make the tree endless.
    int watch = ::inotify_add_watch(m_inotify, path.c_str(), kWatchMask | IN_DONT_FOLLOW);
    if (watch < 0)
        return;
    // The watch is in place before the directory is read, so a file created in between is not
    // missed, though it may be reported twice: once from this listing and once from its event.
    m_directories[watch] = relative;
    DirectoryReader reader(path.c_str());
    DirectoryEntry entry;
    while (reader.next(entry)) {
        if (entry.name == "." || entry.name == "..")
            continue;
        std::string child = childPath(relative, entry.name.c_str());
        if (entry.isDirectory && !entry.isLink)
            watchTree(child, reportFiles, callback, context);
        else if (!entry.isDirectory && reportFiles)
            callback(context, FileChange::Added, child.c_str());
    }
}

void DirectoryWatch::unwatchTree(const std::string& relative)
{
    // The trailing "/" keeps siblings apart: removing "a" drops "a" and "a/b" but leaves "ab".
    std::string below(relative);
    below.push_back('/');
    for (auto it = m_directories.begin(); it != m_directories.end();) {
        if (it->second == relative || it->second.compare(0, below.size(), below) == 0) {
            ::inotify_rm_watch(m_inotify, it->first);
            it = m_directories.erase(it);
        } else {
            ++it;
        }
    }
}

void DirectoryWatch::handleEvent(int watch, uint32_t mask, const char* name, Callback callback, void* context)
{
    // The kernel sends this once a watch is gone, whether removed by unwatchTree or because its
    // directory was deleted; erasing an entry that is already gone does nothing.
    if (mask & IN_IGNORED) {
        m_directories.erase(watch);
        return;
    }
    // Events still queued for a dropped watch find no entry and are ignored. An event without a
    // name concerns the watched directory itself.
    auto it = m_directories.find(watch);
    if (it == m_directories.end() || !*name)
        return;
    std::string relative = childPath(it->second, name);
    if (mask & IN_ISDIR) {
        if (mask & (IN_CREATE | IN_MOVED_TO))
            watchTree(relative, true, callback, context);
        else if (mask & (IN_DELETE | IN_MOVED_FROM))
            unwatchTree(relative);
        return;
    }
    if (mask & (IN_CREATE | IN_MOVED_TO))
        callback(context, FileChange::Added, relative.c_str());
    else if (mask & (IN_DELETE | IN_MOVED_FROM))
        callback(context, FileChange::Removed, relative.c_str());
    else if (mask & (IN_MODIFY | IN_ATTRIB))
        callback(context, FileChange::Modified, relative.c_str());
}

void DirectoryWatch::waitForChanges(Callback callback, void* context)
{
    if (m_inotify < 0)
        return;
    struct pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_wake, POLLIN, 0}};
    // The wait has no time limit, but a signal can interrupt it, so a call may return with nothing
    // reported.
    if (::poll(fds, 2, -1) <= 0)
        return;
    if (fds[1].revents) {
        // Reading resets the counter to zero; otherwise the next wait would return at once. A
        // wake-up takes precedence, and file events that are already pending stay queued for the
        // next call.
        uint64_t count;
        if (::read(m_wake, &count, sizeof(count)) < 0) {
            // Nothing to do: the wake-up has been seen either way.
        }
        return;
    }
    if (!(fds[0].revents & POLLIN))
        return;
    ssize_t n = ::read(m_inotify, m_buffer, sizeof(m_buffer));
    // The queue's own overflow record has no name and is skipped like any nameless event.
    for (ssize_t offset = 0; n > 0 && offset + ssize_t(sizeof(inotify_event)) <= n;) {
        const inotify_event* event = reinterpret_cast<const inotify_event*>(m_buffer + offset);
        // Records vary in length: len covers the name with its padding and is 0 when there is
        // none. The offset moves on before the event is handled.
        offset += ssize_t(sizeof(inotify_event)) + ssize_t(event->len);
        if (offset > n)
            break;
        handleEvent(event->wd, event->mask, event->len ? event->name : "", callback, context);
    }
}

void DirectoryWatch::wake() noexcept
{
    // The counter stays non-zero until it is read, so a wake sent before the wait starts is not
    // lost.
    uint64_t one = 1;
    if (m_wake >= 0 && ::write(m_wake, &one, sizeof(one)) < 0) {
        // The counter is already non-zero: the waiter wakes anyway.
    }
}

} // namespace platform
