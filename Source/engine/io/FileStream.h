#pragma once
// File streams on disk. Both constructors throw kj::IOException "unable to open file '%s'".
#include "engine/io/Stream.h"

namespace kj {

class FileInStream : public InStream {
public:
    explicit FileInStream(const char* path);
    ~FileInStream() override;

    const String& getName() const override { return m_path; }
    bool canSeek() const override { return true; }
    // The size taken when the file was opened.
    int64_t getSize() const override { return m_size; }
    int64_t getProvenSize() const override { return m_size; }
    void close() override;
    int32_t readAt(void* destination, int64_t position, int32_t count) override;

private:
    String m_path;
    int m_file = -1;
    int64_t m_size = 0;
};

// Creates the directory of the path (one level) and creates or truncates the file. A failed
// write, flush or close throws kj::IOException; the destructor flushes and closes but can only
// log a failure, so a caller that must know calls close.
class FileOutStream : public OutStream {
public:
    explicit FileOutStream(const char* path);
    ~FileOutStream() override;

    const String& getName() const override { return m_path; }
    bool canSeek() const override { return true; }
    void close() override;
    bool writeAt(const void* source, int64_t position, int32_t count) override;

private:
    String m_path;
    int m_file = -1;
};

} // namespace kj
