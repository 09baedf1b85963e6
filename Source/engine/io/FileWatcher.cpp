/*
 * Gathers change reports from the watcher's thread in a table under a mutex, and lets the polling
 * thread collect the names that have gone quiet.
 */
#include "engine/io/FileWatcher.h"

namespace kj {

FileWatcher::FileWatcher(FileSystem* fileSystem, const char* directory, TimeSource clock)
    : m_fileSystem(fileSystem), m_directory(directory), m_clock(clock)
{
    m_fileSystem->addDirectoryListener(m_directory.cStr(), this);
}

FileWatcher::~FileWatcher()
{
    m_fileSystem->removeDirectoryListener(m_directory.cStr(), this);
}

void FileWatcher::onFileChanged(const char* name)
{
    String key(name);
    key.replaceAll("\\", "/");
    float now = float(m_clock());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replacing the entry restarts the wait: after changes at 1.0 and 1.3, a call at 1.7 holds the
    // name back and one at 1.9 returns it.
    m_pending.remove(key);
    // A full table drops the change rather than failing on the watcher thread.
    if (int64_t(m_pending.count()) < Hash<String, float>::kMaxEntries)
        m_pending.insert(static_cast<String&&>(key), now);
}

const Array<String>& FileWatcher::takeChangedFiles()
{
    float now = float(m_clock());
    m_changedFiles.resize(0);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_pending)
        if (now - entry.value >= kQuietSeconds)
            m_changedFiles.append(entry.key);
    // Removed in a second pass, so the table does not change while it is being walked.
    for (const String& name : m_changedFiles)
        m_pending.remove(name);
    return m_changedFiles;
}

} // namespace kj
