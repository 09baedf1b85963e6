/*
 * Replaces a file by writing the new content beside it and renaming that over the path. The
 * one-call form and the stream form share the same open, commit and abandon helpers, which pass
 * along a WholeFileTemporary whose file handle tells whether the write is still pending. Most
 * failures travel as errno: a step sets it, the cleanup preserves it and setError turns it into
 * text. A global hook can fail steps through stepDone.
 */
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

String describeFailure(const char* what, const char* path, int systemError)
{
    if (systemError != 0)
        return String::format("%s '%s': %s", what, path, platform::getErrorMessage(systemError).c_str());
    return String::format("%s '%s'", what, path);
}

void setError(String* error, const char* what, const char* path, int systemError)
{
    if (error)
        *error = describeFailure(what, path, systemError);
}

// Closes the temporary file when it is open and removes it, keeping errno.
void abandonTemporary(WholeFileTemporary& temporary) noexcept
{
    // Closing and deleting may change errno, and callers build their message from it afterwards.
    int systemError = errno;
    if (temporary.file != platform::kInvalidFile)
        platform::closeFile(temporary.file);
    // Marks the write as finished, so that the stream's close() and destructor leave it alone.
    temporary.file = platform::kInvalidFile;
    platform::deleteFile(temporary.writePath.cStr());
    errno = systemError;
}

// Creates "<path>.write" (and the folder, one level); false with the reason on failure.
bool openWholeFileTemporary(const char* path, WholeFileTemporary& temporary, String* error) noexcept
{
    try {
        temporary.path = path ? path : "";
        if (temporary.path.isEmpty()) {
            setError(error, "unable to write file", "", EINVAL);
            return false;
        }
        temporary.writePath = getWholeFileWritePath(path);
        temporary.directory = getDirectory(path);
        // The result of creating the folder is not looked at: if it is still missing, creating the
        // file below fails and reports that.
        if (!temporary.directory.isEmpty() && !platform::pathExists(temporary.directory.cStr()))
            platform::createDirectory(temporary.directory.cStr());
        errno = 0;
        temporary.file = platform::createFileForWrite(temporary.writePath.cStr());
        if (temporary.file == platform::kInvalidFile) {
            // As a file stream that cannot be created says it.
            setError(error, "unable to open file", temporary.writePath.cStr(), 0);
            return false;
        }
        if (!stepDone(WholeFileStep::Created)) {
            abandonTemporary(temporary);
            setError(error, "unable to write file", path, errno);
            return false;
        }
        return true;
    } catch (...) {
        setError(error, "unable to write file", path ? path : "", ENOMEM);
        return false;
    }
}

// Flushes and closes the temporary file and renames it over the path; on failure it is removed
// and the old file stays.
bool commitWholeFileTemporary(WholeFileTemporary& temporary, String* error) noexcept
{
    try {
        const char* path = temporary.path.cStr();
        errno = 0;
        // The bytes must be on the disk before the rename, or a power loss could leave the path
        // naming a file whose content never arrived.
        bool synced = platform::syncFile(temporary.file) && stepDone(WholeFileStep::Synced);
        if (!synced) {
            abandonTemporary(temporary);
            setError(error, "unable to write file", path, errno);
            return false;
        }
        errno = 0;
        bool closed = platform::closeFile(temporary.file);
        // Cleared whether or not the close succeeded, so that abandonTemporary does not close the
        // handle twice.
        temporary.file = platform::kInvalidFile;
        if (!closed || !stepDone(WholeFileStep::Closed)) {
            abandonTemporary(temporary);
            setError(error, "unable to write file", path, errno);
            return false;
        }
        errno = 0;
        if (!platform::replaceFile(temporary.writePath.cStr(), path)) {
            abandonTemporary(temporary);
            setError(error, "unable to replace file", path, errno);
            return false;
        }
        stepDone(WholeFileStep::Renamed);
        if (!platform::syncDirectory(temporary.directory.cStr()))
            print_message("unable to flush the folder of '%s'\n", path);
        stepDone(WholeFileStep::DirectorySynced);
        return true;
    } catch (...) {
        abandonTemporary(temporary);
        setError(error, "unable to write file", temporary.path.cStr(), ENOMEM);
        return false;
    }
}

} // namespace

String getWholeFileWritePath(const char* path)
{
    return String(path) + ".write";
}

bool writeFileWhole(const char* path, const void* data, std::size_t size, String* error) noexcept
{
    // Null data is accepted with size 0: the loop does not run and an empty file takes the path's
    // place.
    if (size > 0 && !data) {
        setError(error, "unable to write file", path ? path : "", EINVAL);
        return false;
    }
    WholeFileTemporary temporary;
    if (!openWholeFileTemporary(path, temporary, error))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A size of 600000 is written as 262144, 262144 and 75712 bytes at offsets 0, 262144 and
    // 524288.
    for (std::size_t done = 0; done < size;) {
        const std::size_t block = size - done < std::size_t(kWholeFileBlockSize) ? size - done
                                                                                  : std::size_t(kWholeFileBlockSize);
        errno = 0;
        if (!platform::writeFileAt(temporary.file, bytes + done, int64_t(done), int32_t(block))) {
            // A failure that left no error code is reported as a full disk, so the message still
            // carries a system text.
            if (errno == 0)
                errno = ENOSPC;
            abandonTemporary(temporary);
            setError(error, "unable to write file", path, errno);
            return false;
        }
        done += block;
        if (!stepDone(WholeFileStep::WroteBlock)) {
            abandonTemporary(temporary);
            setError(error, "unable to write file", path, errno);
            return false;
        }
    }
    return commitWholeFileTemporary(temporary, error);
}

void setWholeFileStepHook(WholeFileStepHook hook) noexcept
{
    g_stepHook = hook;
}

// WholeFileOutStream

WholeFileOutStream::WholeFileOutStream(const char* path)
{
    String error;
    // The destructor does not run when a constructor throws, so the helper removes a file it
    // created before it returns false.
    if (!openWholeFileTemporary(path, m_temporary, &error))
        throw IOException(error);
}

WholeFileOutStream::~WholeFileOutStream()
{
    // A file still open means close() was not called; buffered bytes are dropped, as the file is
    // deleted anyway.
    if (m_temporary.file != platform::kInvalidFile)
        abandonTemporary(m_temporary);
}

void WholeFileOutStream::close()
{
    // A second close() does nothing, even after one that failed, because failing clears the handle
    // too.
    if (m_temporary.file == platform::kInvalidFile)
        return;
    try {
        // This throws for an earlier failed write even when the buffer is empty, which keeps a
        // file with a lost block from being renamed into place.
        flush();
    } catch (...) {
        abandonTemporary(m_temporary);
        throw;
    }
    String error;
    if (!commitWholeFileTemporary(m_temporary, &error))
        throw IOException(error);
}

bool WholeFileOutStream::writeAt(const void* source, int64_t position, int32_t count)
{
    return platform::writeFileAt(m_temporary.file, source, position, count);
}

} // namespace kj
