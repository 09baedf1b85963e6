#pragma once
// Hot-reload support: collects the names of changed files under a directory and hands them out
// once they have been quiet for half a second, so a burst of saves gives one report.
#include "engine/core/Array.h"
#include "engine/core/Clock.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/io/FileSystem.h"

#include <mutex>

namespace kj {

class FileWatcher : public DirectoryListener {
public:
    static constexpr float kQuietSeconds = 0.5f;

    // The clock of the change times: kj::getTimeSeconds unless a test supplies its own.
    using TimeSource = double (*)();

    // Registers with fileSystem for directory; fileSystem must outlive the watcher.
    FileWatcher(FileSystem* fileSystem, const char* directory, TimeSource clock = &getTimeSeconds);
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    // Unregisters first, so no change reaches a destroyed watcher.
    ~FileWatcher() override;

    // Additions, removals and modifications are all one kind of change.
    void onFileAdded(const char* name) override { onFileChanged(name); }
    void onFileRemoved(const char* name) override { onFileChanged(name); }
    void onFileModified(const char* name) override { onFileChanged(name); }
    // Records the time of the name's latest change ("\" becomes "/"). Any thread.
    void onFileChanged(const char* name);

    // The names whose latest change is at least half a second old, now forgotten; the list stays
    // valid until the next call. Called from one thread (once per frame).
    const Array<String>& takeChangedFiles();

private:
    FileSystem* m_fileSystem;
    String m_directory;
    Array<String> m_changedFiles;
    std::mutex m_mutex;
    Hash<String, float> m_pending; // name -> time of its latest change
    TimeSource m_clock;
};

} // namespace kj
