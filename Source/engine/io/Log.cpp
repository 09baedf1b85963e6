#include "engine/io/Log.h"

#include "engine/core/Exception.h"
#include "engine/io/FileStream.h"
#include "engine/io/TextStream.h"
#include "platform/DebugOutput.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace kj {

namespace {

constexpr int32_t kMessageBufferSize = 512;
// Messages kept for the file while none is open; later ones are only counted.
constexpr size_t kPendingLimit = 64 * 1024;

struct LogState {
    std::mutex mutex;
    FileOutStream* stream = nullptr;
    TextWriter* writer = nullptr;
    bool lineStart = true;
    // Stamped messages logged before the first file opened, written first into it.
    std::string pending;
    int32_t droppedCount = 0;
};

// Lives until the process ends, so messages from static destructors still find it.
LogState& logState()
{
    static LogState* state = new LogState;
    return *state;
}

std::atomic<LogTimeSource> g_timeSource{nullptr};

platform::LocalTime currentTime()
{
    LogTimeSource source = g_timeSource.load(std::memory_order_relaxed);
    return source ? source() : platform::getLocalTime();
}

const char* pad(int32_t value)
{
    return value < 10 ? "0" : "";
}

} // namespace

String getLogFileName(const char* product)
{
    String name(product);
    name.removeChar(' ');
    name.removeChar(':');
    return String::format("%s.log", name.cStr());
}

String formatLogTimeStamp(const platform::LocalTime& time)
{
    const char* msPad = time.milliseconds < 10 ? "00" : time.milliseconds < 100 ? "0" : "";
    return String::format("[%s%d:%s%d:%s%d.%s%d] ", pad(time.hour), time.hour, pad(time.minute), time.minute,
                          pad(time.second), time.second, msPad, time.milliseconds);
}

void setLogTimeSource(LogTimeSource source)
{
    g_timeSource.store(source, std::memory_order_relaxed);
}

void openLogFile(const char* path)
{
    FileOutStream* stream = nullptr;
    try {
        stream = new FileOutStream(path);
    } catch (const IOException& e) {
        print_message("LOG_CREATE_FILE: %s\n", e.what());
        return;
    }
    TextWriter* writer = new TextWriter(stream);

    LogState& state = logState();
    FileOutStream* oldStream;
    TextWriter* oldWriter;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        oldStream = state.stream;
        oldWriter = state.writer;
        state.stream = stream;
        state.writer = writer;
        if (state.pending.empty() && state.droppedCount == 0) {
            state.lineStart = true; // a new file starts with a stamped line
        } else {
            // The messages from before the file opened come first, stamped when they were logged.
            try {
                writer->write(state.pending.data(), int32_t(state.pending.size()));
                if (state.droppedCount > 0) {
                    String note =
                        String::format("%s%s%d further messages from before the log file opened were not kept.\n",
                                       state.lineStart ? "" : "\n", formatLogTimeStamp(currentTime()).cStr(),
                                       int(state.droppedCount));
                    writer->write(note.cStr(), note.length());
                    state.lineStart = true;
                }
                stream->flush();
            } catch (...) {
            }
            std::string().swap(state.pending);
            state.droppedCount = 0;
        }
    }
    // Outside the lock: closing the old stream may log.
    delete oldWriter;
    delete oldStream;
}

bool isLogFileOpen()
{
    LogState& state = logState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.writer != nullptr;
}

void debugPrint(const char* format, ...) {}

} // namespace kj

void print_message(const char* format, ...)
{
    // Formatting needs no lock; the output of one message is one unit under the mutex.
    char message[kj::kMessageBufferSize];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (written < 0)
        message[0] = 0;
    int32_t length = int32_t(std::strlen(message));

    kj::LogState& state = kj::logState();
    std::lock_guard<std::mutex> lock(state.mutex);

    platform::outputDebugString(message);

    if (!state.writer) {
        // Kept for the file; a log that never opens keeps at most kPendingLimit bytes.
        try {
            if (state.pending.size() + size_t(length) + 15 > kj::kPendingLimit) {
                ++state.droppedCount;
                return;
            }
            if (state.lineStart)
                state.pending += kj::formatLogTimeStamp(kj::currentTime()).cStr();
            state.lineStart = std::memchr(message, '\n', size_t(length)) != nullptr;
            state.pending.append(message, size_t(length));
        } catch (...) {
        }
        return;
    }
    try {
        if (state.lineStart) {
            kj::String prefix = kj::formatLogTimeStamp(kj::currentTime());
            state.writer->write(prefix.cStr(), prefix.length());
            state.lineStart = false;
        }
        if (std::memchr(message, '\n', size_t(length)))
            state.lineStart = true;
        state.writer->write(message, length);
        state.stream->flush();
    } catch (...) {
        // The log reports nothing; the message has reached the debugger output.
    }
}
