/*
 * Disk streams over platform file handles. Each object owns one handle, opened in its constructor
 * and replaced by kInvalidFile once closed; close and the destructors test that mark, so closing
 * twice does nothing the second time. Reads and writes pass their position along with each call.
 */
#include "engine/io/FileStream.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "platform/File.h"

namespace kj {

namespace {

[[noreturn]] void throwOpenFailed(const char* path)
{
    throw IOException(String::format("unable to open file '%s'", path));
}

} // namespace

// FileInStream

FileInStream::FileInStream(const char* path) : m_path(path)
{
    m_file = platform::openFileForRead(path);
    if (m_file == platform::kInvalidFile)
        throwOpenFailed(m_path.cStr());
    // A constructor that throws gets no destructor call, so the handle must be closed here.
    if (!platform::getFileSize(m_file, m_size)) {
        platform::closeFile(m_file);
        m_file = platform::kInvalidFile;
        throwOpenFailed(m_path.cStr());
    }
}

FileInStream::~FileInStream()
{
    close();
}

void FileInStream::close()
{
    if (m_file != platform::kInvalidFile) {
        platform::closeFile(m_file);
        m_file = platform::kInvalidFile;
    }
}

int32_t FileInStream::readAt(void* destination, int64_t position, int32_t count)
{
    return platform::readFileAt(m_file, destination, position, count);
}

// FileOutStream

FileOutStream::FileOutStream(const char* path) : m_path(path)
{
    // The result of creating the directory is not looked at: if it is still missing, creating the
    // file fails and that throws.
    String directory = getDirectory(path);
    if (!directory.isEmpty())
        platform::createDirectory(directory.cStr());
    m_file = platform::createFileForWrite(path);
    if (m_file == platform::kInvalidFile)
        throwOpenFailed(m_path.cStr());
}

FileOutStream::~FileOutStream()
{
    if (m_file == platform::kInvalidFile)
        return;
    // A write that failed earlier was thrown to the writer already.
    if (!hasWriteFailed())
        flushQuietly();
    if (!platform::closeFile(m_file) && !hasWriteFailed())
        print_message("unable to write file '%s'\n", m_path.cStr());
    m_file = platform::kInvalidFile;
}

void FileOutStream::close()
{
    if (m_file == platform::kInvalidFile)
        return;
    // A failed flush must not leak the handle, so it is closed and marked before the flush's own
    // exception goes on.
    try {
        flush();
    } catch (...) {
        platform::closeFile(m_file);
        m_file = platform::kInvalidFile;
        throw;
    }
    bool closed = platform::closeFile(m_file);
    // Marked before the throw below, so the destructor does not close the handle a second time.
    m_file = platform::kInvalidFile;
    if (!closed)
        throw IOException(String::format("unable to write file '%s'", m_path.cStr()));
}

bool FileOutStream::writeAt(const void* source, int64_t position, int32_t count)
{
    return platform::writeFileAt(m_file, source, position, count);
}

} // namespace kj
