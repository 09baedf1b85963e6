#pragma once
// The crash handler: on a fatal signal (segmentation fault, bus error, arithmetic or illegal
// instruction, abort) it writes "Crashed due to <signal>!\n" and "Error: Unknown exception!\n" to
// the debugger output and appends them to the log file, then ends the process with status -1.
//
// It runs on an alternate stack (a stack overflow still reports) and uses only calls that are
// safe in a signal handler: it never takes the log's lock, so a crash while another thread, or
// the crashing code itself, holds that lock cannot hang the process. Shutdown does not run.
namespace platform {

// Installs the handler; the log file at logPath (copied, at most 511 characters) gets the lines.
void installCrashHandler(const char* logPath) noexcept;
// Whether a debugger (a tracer) is attached to the process.
bool isDebuggerPresent() noexcept;

} // namespace platform
