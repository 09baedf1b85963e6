#pragma once
// File queries, copying, deleting and directory listing on disk. Paths may use "\" as a
// separator; it becomes "/".
#include "platform/LocalTime.h"

#include <cstdint>
#include <string>

struct __dirstream;

namespace platform {

struct FileStatus {
    bool isDirectory = false;
    int64_t size = 0;           // 0 for directories
    uint64_t lastWriteTime = 0; // ticks since the file-time epoch (platform/Clock.h)
};

// True for files and directories (symbolic links are followed).
bool pathExists(const char* path) noexcept;
// False when the path cannot be queried.
bool getFileStatus(const char* path, FileStatus& status) noexcept;
// Opens an existing file for reading as openFileForRead does (platform/File.h) and gives its
// status, taken from the open file; kInvalidFile (status untouched) on failure.
int openFileForRead(const char* path, FileStatus& status) noexcept;
// The local calendar time of a FileStatus::lastWriteTime; false when it cannot be converted.
bool fileTimeToLocalTime(uint64_t fileTime, LocalTime& time) noexcept;

// Copies the bytes, permissions and modification time, replacing an existing destination.
// Fails without touching anything when both paths name the same file; a copy that fails after
// the destination was created removes it.
bool copyFile(const char* source, const char* destination) noexcept;
// Deletes a file (not a directory).
bool deleteFile(const char* path) noexcept;

// The system's text for an error number.
std::string getErrorMessage(int error);

struct DirectoryEntry {
    std::string name;
    bool isDirectory = false; // also for a symbolic link to a directory
    bool isLink = false;      // a symbolic link
};

// The entries of one directory, "." and ".." included, in the order the system returns them. An
// empty path reads the working directory.
class DirectoryReader {
public:
    explicit DirectoryReader(const char* path) noexcept;
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;
    ~DirectoryReader();

    bool isOpen() const noexcept { return m_directory != nullptr; }
    // The error number of a failed open.
    int getError() const noexcept { return m_error; }
    // False at the end.
    bool next(DirectoryEntry& entry);

private:
    __dirstream* m_directory = nullptr;
    int m_error = 0;
};

} // namespace platform
