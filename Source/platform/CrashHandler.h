#pragma once
// The crash handler: on a fatal signal (segmentation fault, bus error, arithmetic or illegal
// instruction, abort) it logs "Crashed due to <description>!\n" and "Writing minidump...\n",
// writes a crash report named "<product>_BuildID<id>_<yyyy>-<mm>-<dd>_<hh>-<mm>-<ss>.mdmp" beside
// the log file, logs "Error: Unknown exception!\n" and ends the process with status -1.
// Lines go to the debugger output and are appended to the log file.
//
// The description names the signal as the Windows exception it stands for (a null read is
// "continuable exception EXCEPTION_ACCESS_VIOLATION at address 0x... while reading address
// 0x0000000000000000\n"). The report is text of our own: the description, the exception code,
// the signal (for a signal another process sent, "sent by pid N" in place of a fault address),
// the registers, a backtrace and the memory map, whose paths under $HOME (as it was at
// installation) are written "~/...", in the backtrace as in the map. A backtrace that faults on
// a broken stack is cut short with a note, and the rest of the report is still written.
//
// It runs on an alternate stack (a stack overflow still reports): the installing thread's, and
// on other threads the one each thread started by platform::startThread has. It uses only calls
// that are safe in a signal handler: it never takes the log's lock, so a crash while another
// thread, or the crashing code itself, holds that lock cannot hang the process. Shutdown does
// not run.
#include "platform/LocalTime.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// What the handler knows of a fault, in the terms of a Windows exception record.
struct ExceptionRecord {
    uint32_t code = 0;
    uint32_t flags = 0; // 0 continuable, 1 non-continuable
    uintptr_t address = 0;
    uint32_t parameterCount = 0;
    // Access faults: 0 read, 1 write, 8 execution; then the address whose access failed.
    uintptr_t parameters[2] = {};
};

// Fills the record for a signal and its siginfo_t and ucontext_t (either may be null).
ExceptionRecord exceptionRecordForSignal(int signal, const void* info, const void* context) noexcept;
// The description above, cut to size (signal-safe). Addresses are 16 upper-case hex digits.
void formatExceptionDescription(const ExceptionRecord& record, char* out, size_t size) noexcept;
// The report's file name for the product, build id and local time (signal-safe).
void formatCrashReportName(const char* product, int32_t buildId, const LocalTime& time, char* out,
                           size_t size) noexcept;

// Installs the handler: the log file at logPath gets the lines, the report is named after the
// product and build id (both texts copied, at most 511 characters).
void installCrashHandler(const char* logPath, const char* product, int32_t buildId) noexcept;
// Whether a debugger (a tracer) is attached to the process.
bool isDebuggerPresent() noexcept;

} // namespace platform
