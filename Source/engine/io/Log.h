#pragma once
// The log: every message goes to the debugger output (standard error) and, once the log file is
// open, to the file with a "[HH:MM:SS.mmm] " stamp before each message that begins a line.
// Messages logged before the first file opens are kept (up to 64 KiB) and written first into it.
#include "engine/core/String.h"
#include "platform/LocalTime.h"

#include <cstdint>

// Formats (at most 511 characters) and logs one message. Safe from any thread.
void print_message(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace kj {

// Creates (truncates) the log file at path and sends later messages to it. On failure logs
// "LOG_CREATE_FILE: %s\n" and goes on without a file.
void openLogFile(const char* path);
// Whether a log file is open.
bool isLogFileOpen();
// The engine's debug message call: produces no output.
void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "%s.log" with the product string less its spaces and colons.
String getLogFileName(const char* product);
// The line prefix for a time: "[HH:MM:SS.mmm] ".
String formatLogTimeStamp(const platform::LocalTime& time);
// Replaces the clock of the log's time stamps (null restores the local time); for tests.
using LogTimeSource = platform::LocalTime (*)();
void setLogTimeSource(LogTimeSource source);

} // namespace kj
