#include "platform/CrashHandler.h"

#include <initializer_list>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

char g_logPath[512];
// Large enough for the handler's frames; SIGSTKSZ is not a constant in newer C libraries.
constexpr size_t kAltStackSize = 64 * 1024;
alignas(16) char g_altStack[kAltStackSize];

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV (segmentation fault)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "<unknown>";
    }
}

void writeAll(int file, const char* text)
{
    size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = ::write(file, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

// Appends to the out buffer without the C library's formatting (not signal-safe).
void append(char* out, size_t size, const char* text)
{
    size_t used = std::strlen(out);
    size_t length = std::strlen(text);
    if (used + length >= size)
        length = size - used - 1;
    std::memcpy(out + used, text, length);
    out[used + length] = 0;
}

void onFatalSignal(int signal)
{
    // The debugger output ends lines with "\n", the log file (as the log writes it) with "\r\n".
    char report[256] = {};
    char fileReport[256] = {};
    for (const char* end : {"\n", "\r\n"}) {
        char* out = end[0] == '\n' ? report : fileReport;
        append(out, sizeof(report), "Crashed due to ");
        append(out, sizeof(report), signalName(signal));
        append(out, sizeof(report), "!");
        append(out, sizeof(report), end);
        append(out, sizeof(report), "Error: Unknown exception!");
        append(out, sizeof(report), end);
    }
    writeAll(STDERR_FILENO, report);
    if (g_logPath[0] != 0) {
        int file = ::open(g_logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (file >= 0) {
            writeAll(file, fileReport);
            ::close(file);
        }
    }
    _exit(255);
}

} // namespace

void installCrashHandler(const char* logPath) noexcept
{
    std::snprintf(g_logPath, sizeof(g_logPath), "%s", logPath ? logPath : "");
    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    // A second fault inside the handler ends the process by the default action.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

bool isDebuggerPresent() noexcept
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof(line), status))
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::atoi(line + 10) != 0;
            break;
        }
    std::fclose(status);
    return traced;
}

} // namespace platform
