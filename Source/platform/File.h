#pragma once
// Files on disk by descriptor. Paths may use "\" as a separator; it becomes "/".
#include <cstdint>
#include <string>

namespace platform {

constexpr int kInvalidFile = -1;

// The path with every "\" turned into "/".
std::string toDiskPath(const char* path);

// Opens an existing file for reading; kInvalidFile on failure.
int openFileForRead(const char* path) noexcept;
// Creates or truncates a file for writing; kInvalidFile on failure.
int createFileForWrite(const char* path) noexcept;
// The size of an open file; false on failure.
bool getFileSize(int file, int64_t& size) noexcept;
// Reads up to count bytes at the absolute position; the number read, 0 at the end or on failure.
int32_t readFileAt(int file, void* destination, int64_t position, int32_t count) noexcept;
// Writes all count bytes at the absolute position; false when any could not be written.
bool writeFileAt(int file, const void* source, int64_t position, int32_t count) noexcept;
// Flushes the file's data to the disk (fsync); false when the system reports an error.
bool syncFile(int file) noexcept;
// Closes the file; false when the system reports an error (buffered data may be lost).
bool closeFile(int file) noexcept;
// Creates one directory level; false when it could not be made (also when it exists).
bool createDirectory(const char* path) noexcept;
// Renames source to destination, replacing an existing destination in one step: a reader finds
// the old file or the new one, never a mix. False on failure, when both stay as they were.
bool replaceFile(const char* source, const char* destination) noexcept;
// Flushes a directory's entries to the disk, so a rename inside it survives a power loss. An
// empty path names the working directory. False when it cannot be opened or flushed.
bool syncDirectory(const char* path) noexcept;

} // namespace platform
