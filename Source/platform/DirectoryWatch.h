#pragma once
// Change notification for a directory tree (inotify). One thread waits in waitForChanges;
// another may call wake to make it return, which needs no file to be touched.
#include <cstdint>
#include <string>
#include <unordered_map>

namespace platform {

enum class FileChange {
    Added,    // created, or renamed to this name
    Removed,  // deleted, or renamed away from this name
    Modified, // written, truncated, or its time stamps changed
};

class DirectoryWatch {
public:
    static constexpr int32_t kBufferSize = 16384;

    // Receives a name relative to the watched directory, with "/" between levels.
    using Callback = void (*)(void* context, FileChange change, const char* name);

    DirectoryWatch() noexcept = default;
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;
    ~DirectoryWatch();

    // Starts watching directory and every directory below it (directories made later included).
    // Returns 0, or the error number when the directory cannot be watched.
    int open(const char* directory);
    bool isOpen() const noexcept { return m_inotify >= 0; }
    void close() noexcept;

    // Blocks until changes arrive and reports them, or until wake is called. Changes to
    // directories themselves are not reported, except that the files of a directory that
    // appears are reported as added.
    void waitForChanges(Callback callback, void* context);
    // Makes the waiting (or the next) waitForChanges return. Safe from any thread.
    void wake() noexcept;

private:
    // Watches the directory at relative (empty for the root) and the directories below it; with
    // reportFiles, reports the files found there as added.
    void watchTree(const std::string& relative, bool reportFiles, Callback callback, void* context);
    // Drops the watches of relative and of the directories below it.
    void unwatchTree(const std::string& relative);
    void handleEvent(int watch, uint32_t mask, const char* name, Callback callback, void* context);

    std::string m_root;
    int m_inotify = -1;
    int m_wake = -1;
    std::unordered_map<int, std::string> m_directories; // watch -> relative directory
    alignas(8) char m_buffer[kBufferSize];
};

} // namespace platform
