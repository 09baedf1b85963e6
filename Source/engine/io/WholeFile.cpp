#include "engine/io/WholeFile.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "platform/Directory.h"
#include "platform/File.h"

#include <cerrno>

namespace kj {

namespace {

WholeFileStepHook g_stepHook = nullptr;

// Runs the hook after a step that succeeded; false (with errno set) when the hook fails it.
bool stepDone(WholeFileStep step) noexcept
{
    if (g_stepHook && !g_stepHook(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

void setError(String* error, const char* what, const char* path, int systemError)
{
    if (!error)
        return;
    if (systemError != 0)
        *error = String::format("%s '%s': %s", what, path, platform::getErrorMessage(systemError).c_str());
    else
        *error = String::format("%s '%s'", what, path);
}

// Writes, flushes and closes the temporary file; closes it on failure too, keeping errno.
bool writeTemporary(int file, const uint8_t* bytes, std::size_t size) noexcept
{
    bool written = true;
    for (std::size_t done = 0; written && done < size;) {
        std::size_t block = size - done < std::size_t(kWholeFileBlockSize) ? size - done : std::size_t(kWholeFileBlockSize);
        written = platform::writeFileAt(file, bytes + done, int64_t(done), int32_t(block));
        if (!written && errno == 0)
            errno = ENOSPC;
        done += block;
        written = written && stepDone(WholeFileStep::WroteBlock);
    }
    written = written && platform::syncFile(file) && stepDone(WholeFileStep::Synced);
    int error = errno;
    bool closed = platform::closeFile(file);
    if (!written) {
        errno = error;
        return false;
    }
    return closed && stepDone(WholeFileStep::Closed);
}

} // namespace

String getWholeFileWritePath(const char* path)
{
    return String(path) + ".write";
}

bool writeFileWhole(const char* path, const void* data, std::size_t size, String* error) noexcept
{
    try {
        if (!path || !*path || (size > 0 && !data)) {
            setError(error, "unable to write file", path ? path : "", EINVAL);
            return false;
        }
        const String writePath = getWholeFileWritePath(path);
        const String directory = getDirectory(path);
        if (!directory.isEmpty() && !platform::pathExists(directory.cStr()))
            platform::createDirectory(directory.cStr());

        errno = 0;
        int file = platform::createFileForWrite(writePath.cStr());
        if (file == platform::kInvalidFile) {
            setError(error, "unable to write file", path, errno);
            return false;
        }
        if (!stepDone(WholeFileStep::Created)) {
            int systemError = errno;
            platform::closeFile(file);
            platform::deleteFile(writePath.cStr());
            setError(error, "unable to write file", path, systemError);
            return false;
        }
        errno = 0;
        if (!writeTemporary(file, static_cast<const uint8_t*>(data), size)) {
            int systemError = errno;
            platform::deleteFile(writePath.cStr());
            setError(error, "unable to write file", path, systemError);
            return false;
        }
        errno = 0;
        if (!platform::replaceFile(writePath.cStr(), path)) {
            int systemError = errno;
            platform::deleteFile(writePath.cStr());
            setError(error, "unable to replace file", path, systemError);
            return false;
        }
        stepDone(WholeFileStep::Renamed);
        if (!platform::syncDirectory(directory.cStr()))
            print_message("unable to flush the folder of '%s'\n", path);
        stepDone(WholeFileStep::DirectorySynced);
        return true;
    } catch (...) {
        setError(error, "unable to write file", path ? path : "", ENOMEM);
        return false;
    }
}

void setWholeFileStepHook(WholeFileStepHook hook) noexcept
{
    g_stepHook = hook;
}

// WholeFileOutStream

WholeFileOutStream::WholeFileOutStream(const char* path) : m_path(path) {}

WholeFileOutStream::~WholeFileOutStream() = default;

void WholeFileOutStream::close()
{
    if (m_closed)
        return;
    flush();
    m_closed = true;
    String error;
    const Array<uint8_t>& bytes = getArray();
    if (!writeFileWhole(m_path.cStr(), bytes.data(), std::size_t(bytes.size()), &error))
        throw IOException(error);
}

} // namespace kj
