/*
 * Wraps the system's file calls so that failure comes back as a plain value and never as an
 * exception. Functions taking a path convert it with toDiskPath, whose allocation may throw, and
 * so catch everything. Reads and writes take an absolute position and leave the descriptor's own
 * offset alone, so calls do not depend on each other's order. Calls interrupted by a signal are
 * repeated where that is harmless.
 */
#include "platform/File.h"

#include "platform/Directory.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string toDiskPath(const char* path)
{
    // A null path becomes an empty string.
    std::string result(path ? path : "");
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

int openFileForRead(const char* path) noexcept
{
    // The status is discarded; going through the other overload means directories are refused here
    // as well.
    FileStatus status;
    return openFileForRead(path, status);
}

int createFileForWrite(const char* path) noexcept
{
    try {
        int file;
        do
            file = ::open(toDiskPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        while (file < 0 && errno == EINTR);
        return file < 0 ? kInvalidFile : file;
    } catch (...) {
        return kInvalidFile;
    }
}

bool getFileSize(int file, int64_t& size) noexcept
{
    struct stat info;
    if (::fstat(file, &info) != 0)
        return false;
    size = int64_t(info.st_size);
    return true;
}

int32_t readFileAt(int file, void* destination, int64_t position, int32_t count) noexcept
{
    if (file < 0 || position < 0 || count <= 0)
        return 0;
    char* out = static_cast<char*>(destination);
    int32_t total = 0;
    while (total < count) {
        // A short read continues where it stopped: asked for 100 bytes at position 40 and given
        // 60, the loop next asks for 40 bytes at position 100.
        ssize_t got = ::pread(file, out + total, size_t(count - total), off_t(position + total));
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the file and an error both stop the loop, and bytes already read still count,
        // so a result below count does not tell which happened.
        if (got <= 0)
            break;
        total += int32_t(got);
    }
    return total;
}

bool writeFileAt(int file, const void* source, int64_t position, int32_t count) noexcept
{
    // Unlike in readFileAt, a count of 0 is accepted and succeeds without writing.
    if (file < 0 || position < 0 || count < 0)
        return false;
    const char* in = static_cast<const char*>(source);
    int32_t total = 0;
    while (total < count) {
        ssize_t put = ::pwrite(file, in + total, size_t(count - total), off_t(position + total));
        if (put < 0 && errno == EINTR)
            continue;
        // A failure part way leaves the bytes already written in the file.
        if (put <= 0)
            return false;
        total += int32_t(put);
    }
    return true;
}

bool syncFile(int file) noexcept
{
    if (file < 0)
        return false;
    int result;
    do
        result = ::fsync(file);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool closeFile(int file) noexcept
{
    if (file < 0)
        return false;
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    return ::close(file) == 0;
}

bool createDirectory(const char* path) noexcept
{
    try {
        return ::mkdir(toDiskPath(path).c_str(), 0755) == 0;
    } catch (...) {
        return false;
    }
}

bool replaceFile(const char* source, const char* destination) noexcept
{
    try {
        // rename works only within one file system; across two it fails.
        return ::rename(toDiskPath(source).c_str(), toDiskPath(destination).c_str()) == 0;
    } catch (...) {
        return false;
    }
}

bool syncDirectory(const char* path) noexcept
{
    try {
        const std::string directory = toDiskPath(path);
        const char* name = directory.empty() ? "." : directory.c_str();
        int file;
        // O_DIRECTORY makes the open fail when the path names something other than a directory.
        do
            file = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (file < 0 && errno == EINTR);
        if (file < 0)
            return false;
        bool synced = syncFile(file);
        ::close(file);
        return synced;
    } catch (...) {
        return false;
    }
}

} // namespace platform
