#pragma once
// The disk as a file system: paths relative to the working directory, "/" or "\" as separators.
// It also watches directories, each with a thread of its own that reports to a listener.
#include "engine/io/FileSystem.h"

class WinDirectoryWatcher;

namespace kj {

class WinFileSystem : public FileSystem {
public:
    // The process-wide instance, built on first use and destroyed at exit.
    static WinFileSystem& instance();

    WinFileSystem() noexcept = default;
    WinFileSystem(const WinFileSystem&) = delete;
    WinFileSystem& operator=(const WinFileSystem&) = delete;
    // Stops, joins and deletes every watcher still registered, in registration order.
    ~WinFileSystem() override;

    // Starts a watcher thread for the pair. A directory that cannot be watched logs
    // "Error opening directory: %s\n"; the registration then exists but never reports.
    void addDirectoryListener(const char* directory, DirectoryListener* listener) override;
    // Stops and deletes the first watcher of the same listener and the same (byte-equal) path;
    // logs "trying to delete non-existent directory listener" when there is none.
    void removeDirectoryListener(const char* directory, DirectoryListener* listener) override;

    bool exists(const char* path) override;
    int64_t getFileSize(const char* path) override;
    uint64_t getModificationTime(const char* path) override;
    FileDate getModificationDate(const char* path) override;
    // A depth-first walk; logs "WARNING: path not found: [%s]\n" for a directory that cannot be
    // read. Links to directories are not descended into.
    Array<String> listFiles(const char* directory, bool recursive) override;
    // A kj::FileInStream / kj::FileOutStream on the path.
    AutoPtr<InStream> openRead(const char* path) override;
    AutoPtr<OutStream> openWrite(const char* path) override;
    bool copyFile(const char* source, const char* destination) override;
    bool deleteFile(const char* path) override;
    // Logs "Not Implemented!" and fails.
    bool unimplemented12() override;

    // The number of registrations (running or inert).
    int32_t getWatcherCount() const noexcept { return m_watchers.count(); }

private:
    Array<WinDirectoryWatcher*> m_watchers;
};

} // namespace kj
