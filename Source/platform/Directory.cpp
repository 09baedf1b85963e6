/*
 * Answers file queries by turning each path into its "/" form and asking the system. Metadata,
 * whether read by path or from an open descriptor, goes through setStatus, which converts
 * modification times to file-time ticks; fileTimeToLocalTime turns such ticks back into a calendar
 * time. Building the disk path allocates and may throw, so the noexcept functions that do it catch
 * everything and report plain failure. DirectoryReader holds one directory stream from
 * construction to destruction and gives one entry per next call.
 */
#include "platform/Directory.h"

#include "platform/Clock.h"
#include "platform/File.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool statPath(const char* path, struct stat& info) noexcept
{
    try {
        return ::stat(toDiskPath(path).c_str(), &info) == 0;
    } catch (...) {
        return false;
    }
}

bool writeAll(int file, const char* data, ssize_t count) noexcept
{
    // write may take fewer bytes than offered, so the loop advances by what was taken: if 60 of
    // 100 bytes go out, the next call offers the last 40.
    while (count > 0) {
        ssize_t written = ::write(file, data, size_t(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        count -= written;
    }
    return true;
}

// Copies the bytes of in to out; false on a read or write error.
bool copyBytes(int in, int out) noexcept
{
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(in, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        if (!writeAll(out, buffer, got))
            return false;
    }
}

} // namespace

bool pathExists(const char* path) noexcept
{
    struct stat info;
    return statPath(path, info);
}

namespace {

void setStatus(const struct stat& info, FileStatus& status) noexcept
{
    status.isDirectory = S_ISDIR(info.st_mode);
    status.size = status.isDirectory ? 0 : int64_t(info.st_size);
    int64_t seconds = unixToFileTimeSeconds(int64_t(info.st_mtim.tv_sec));
    // A tick is 100 ns, so 123456789 ns adds 1234567 ticks, which fileTimeToLocalTime later reads
    // as 123 ms. Times before the file-time epoch become 0, since the unsigned field cannot hold
    // them.
    status.lastWriteTime = seconds < 0 ? 0 : uint64_t(seconds) * kTicksPerSecond + uint64_t(info.st_mtim.tv_nsec / 100);
}

} // namespace

bool getFileStatus(const char* path, FileStatus& status) noexcept
{
    struct stat info;
    if (!statPath(path, info))
        return false;
    setStatus(info, status);
    return true;
}

int openFileForRead(const char* path, FileStatus& status) noexcept
{
    try {
        int file;
        do
            file = ::open(toDiskPath(path).c_str(), O_RDONLY | O_CLOEXEC);
        while (file < 0 && errno == EINTR);
        if (file < 0)
            return kInvalidFile;
        // The status is read from the descriptor, so it describes the file actually opened even if
        // the path is renamed meanwhile. A read-only open of a directory succeeds, hence the
        // explicit refusal.
        struct stat info;
        if (::fstat(file, &info) != 0 || S_ISDIR(info.st_mode)) {
            ::close(file);
            return kInvalidFile;
        }
        setStatus(info, status);
        return file;
    } catch (...) {
        return kInvalidFile;
    }
}

bool fileTimeToLocalTime(uint64_t fileTime, LocalTime& time) noexcept
{
    time_t seconds = time_t(fileTimeToUnixSeconds(int64_t(fileTime / kTicksPerSecond)));
    struct tm local;
    if (!::localtime_r(&seconds, &local))
        return false;
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.milliseconds = int32_t(fileTime % kTicksPerSecond / 10000);
    return true;
}

bool copyFile(const char* source, const char* destination) noexcept
{
    try {
        std::string from = toDiskPath(source);
        std::string to = toDiskPath(destination);
        int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return false;
        struct stat inInfo;
        if (::fstat(in, &inInfo) != 0 || !S_ISREG(inInfo.st_mode)) {
            ::close(in);
            return false;
        }

        // Opened without truncating, so a copy onto the source itself is refused before it can
        // destroy the data.
        bool created = ::access(to.c_str(), F_OK) != 0;
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (out < 0) {
            ::close(in);
            return false;
        }
        struct stat outInfo;
        // Device and inode together identify a file, so this also catches a link to the source or
        // a different spelling of its path.
        if (::fstat(out, &outInfo) != 0 || (outInfo.st_dev == inInfo.st_dev && outInfo.st_ino == inInfo.st_ino)) {
            ::close(out);
            ::close(in);
            return false;
        }

        // Truncation waits until the check above has passed; from here on the old contents of the
        // destination are gone.
        bool ok = ::ftruncate(out, 0) == 0 && copyBytes(in, out);
        if (ok) {
            ::fchmod(out, inInfo.st_mode & 07777);
            // The times are set after the last write, because writing would move the modification
            // time again.
            struct timespec times[2] = {inInfo.st_atim, inInfo.st_mtim};
            ::futimens(out, times);
        }
        // close stands first in the condition so that it runs even when the copy has already
        // failed; an error it reports fails the copy too.
        ok = ::close(out) == 0 && ok;
        ::close(in);
        if (!ok && created)
            ::unlink(to.c_str());
        return ok;
    } catch (...) {
        return false;
    }
}

bool deleteFile(const char* path) noexcept
{
    try {
        return ::unlink(toDiskPath(path).c_str()) == 0;
    } catch (...) {
        return false;
    }
}

std::string getErrorMessage(int error)
{
    char buffer[256];
    // This relies on the GNU strerror_r, which returns the text and may leave the buffer unused,
    // so the returned pointer is what gets copied.
    return std::string(::strerror_r(error, buffer, sizeof(buffer)));
}

DirectoryReader::DirectoryReader(const char* path) noexcept
{
    try {
        std::string diskPath = toDiskPath(path);
        m_directory = ::opendir(diskPath.empty() ? "." : diskPath.c_str());
        m_error = m_directory ? 0 : errno;
    } catch (...) {
        m_error = ENOMEM;
    }
}

DirectoryReader::~DirectoryReader()
{
    if (m_directory)
        ::closedir(m_directory);
}

bool DirectoryReader::next(DirectoryEntry& entry)
{
    if (!m_directory)
        return false;
    // readdir returns null both at the end and on an error, so the two look the same to the
    // caller.
    struct dirent* item = ::readdir(m_directory);
    if (!item)
        return false;
    entry.name = item->d_name;
    entry.isDirectory = item->d_type == DT_DIR;
    entry.isLink = item->d_type == DT_LNK;
    // Some file systems give no type, and for a link the type says nothing about its target; only
    // these entries cost a stat call.
    if (item->d_type == DT_UNKNOWN || item->d_type == DT_LNK) {
        struct stat info;
        int directory = ::dirfd(m_directory);
        if (item->d_type == DT_UNKNOWN && ::fstatat(directory, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            entry.isLink = S_ISLNK(info.st_mode);
        // This call follows links, so a link to a directory ends with both flags set, while a
        // broken link fails here and keeps isDirectory false.
        if (::fstatat(directory, item->d_name, &info, 0) == 0)
            entry.isDirectory = S_ISDIR(info.st_mode);
    }
    return true;
}

} // namespace platform
