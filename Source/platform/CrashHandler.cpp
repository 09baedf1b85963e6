// Sections: text building without the C library's formatting; the record for a signal; the
// report; the handler and its installation.
#include "platform/CrashHandler.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

// --- Text building (signal-safe) ------------------------------------------------------------

// Appends to a NUL-terminated buffer, cutting what does not fit.
void append(char* out, size_t size, const char* text)
{
    // The buffer must already hold a terminated string shorter than size. With size 8, 5
    // characters used and 4 to add, length becomes 2, which leaves the last byte for the
    // terminator. A full buffer takes nothing more.
    size_t used = std::strlen(out);
    size_t length = std::strlen(text);
    if (used + length >= size)
        length = size - used - 1;
    std::memcpy(out + used, text, length);
    out[used + length] = 0;
}

// Fills the digits from the right, so 0x1F with 4 digits gives "001F". Digits may not exceed 16,
// the room in text; higher bits of value that do not fit are dropped.
void appendHex(char* out, size_t size, uint64_t value, int digits)
{
    char text[17] = {};
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = "0123456789ABCDEF"[value & 15];
    append(out, size, text);
}

// Decimal, zero-padded to width.
void appendNumber(char* out, size_t size, int64_t value, int width = 1)
{
    char text[24] = {};
    bool negative = value < 0;
    // Negating the smallest int64_t would overflow, so one is added before the negation and again
    // afterwards as unsigned.
    uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    int length = 0;
    char digits[21];
    // Digits come out lowest first and are copied backwards below. The loop runs at least once, so
    // 0 prints as "0".
    do {
        digits[length++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int at = 0;
    if (negative)
        text[at++] = '-';
    // Width counts digits without the sign: 7 at width 2 gives "07", -5 gives "-05". A width above
    // 22 could overrun text.
    for (int pad = length; pad < width; ++pad)
        text[at++] = '0';
    while (length > 0)
        text[at++] = digits[--length];
    append(out, size, text);
}

// A write may take only part of the text, so the rest is sent again. An error ends it silently,
// because a crash handler has nowhere to report it.
void writeAll(int file, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t written = ::write(file, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void writeText(int file, const char* text)
{
    writeAll(file, text, std::strlen(text));
}

struct CodeName {
    uint32_t code;
    const char* name;
};
// Windows exception codes and their names, searched by formatExceptionDescription. A code without
// a row prints as "<unknown>".
constexpr CodeName kCodeNames[] = {
    {0x80000002u, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0x80000003u, "EXCEPTION_BREAKPOINT"},
    {0x80000004u, "EXCEPTION_SINGLE_STEP"},
    {0xC0000005u, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC0000006u, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC000001Du, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000025u, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026u, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC000008Cu, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008Du, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008Eu, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008Fu, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090u, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091u, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092u, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093u, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000094u, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095u, "EXCEPTION_INT_OVERFLOW"},
    {0xC0000096u, "EXCEPTION_PRIV_INSTRUCTION"},
    {0xC00000FDu, "EXCEPTION_STACK_OVERFLOW"},
};

// Only records with one of these two codes get an access kind and an address in the description.
constexpr uint32_t kAccessViolation = 0xC0000005u;
constexpr uint32_t kInPageError = 0xC0000006u;

// --- The record for a signal ----------------------------------------------------------------

uintptr_t instructionPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(context->uc_mcontext.pc);
#else
    (void)context;
    return 0;
#endif
}

uintptr_t stackPointer(const ucontext_t* context)
{
#if defined(__x86_64__)
    return uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uintptr_t(context->uc_mcontext.sp);
#else
    (void)context;
    // A stack pointer of 0 makes exceptionRecordForSignal skip its stack overflow test.
    return 0;
#endif
}

// 0 read, 1 write, 8 execution, from the page-fault error code where the processor gives one.
uintptr_t accessKind(const ucontext_t* context, uintptr_t faultAddress)
{
    if (!context)
        return 0;
    // When the address that faulted is the instruction's own, the processor failed to fetch it, so
    // this counts as execution.
    if (faultAddress == instructionPointer(context))
        return 8;
#if defined(__x86_64__)
    // In the x86 page-fault error code bit 4 marks an instruction fetch and bit 1 a write. An
    // error of 6 has bit 1 set and gives 1.
    uint64_t error = uint64_t(context->uc_mcontext.gregs[REG_ERR]);
    if (error & 0x10)
        return 8;
    return (error & 0x2) ? 1 : 0;
#else
    return 0;
#endif
}

// --- The handler ----------------------------------------------------------------------------

char g_logPath[512];
char g_reportFolder[512]; // the log file's folder with its trailing '/', empty for the working folder
char g_product[512];
char g_home[512]; // $HOME without its trailing '/', empty when unset or "/"
// The handler only reads these settings. installCrashHandler fills them before it registers any
// signal, so the handler need not query the environment or the time zone.
int32_t g_buildId = 0;
long g_utcOffset = 0; // seconds east of UTC when installed
// Large enough for the handler's frames; SIGSTKSZ is not a constant in newer C libraries.
constexpr size_t kAltStackSize = 64 * 1024;
// After a stack overflow the normal stack has no room for a handler, so it runs on this one. The
// buffers of the whole report path live here too, the largest being the 8 KiB of writeMemoryMap;
// new ones must fit.
alignas(16) char g_altStack[kAltStackSize];

// SIGTRAP is not caught here, although exceptionRecordForSignal can translate it.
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

// Local time from the offset taken at installation (localtime_r is not signal-safe).
LocalTime localTimeNow()
{
    int64_t seconds = int64_t(::time(nullptr)) + g_utcOffset;
    // Rounds down for times before 1970 too: -1 second gives day -1 and a rest of 86399, which is
    // 23:59:59.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t rest = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    int64_t z = days + 719468;
    // The calendar repeats every 400 years, or 146097 days. Years are counted from 1 March, which
    // puts the leap day at the end of a year and keeps it out of the month arithmetic.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. For day 0, z is 719468, era 4 and doe
    // 135080, which gives yoe 369 and doy 306.
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March follow a repeating pattern of 153 days in five months. Continuing the
    // example, doy 306 gives mp 10, so day 1 and month 1.
    int64_t mp = (5 * doy + 2) / 153;
    LocalTime time;
    time.day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    time.month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added 1: 369 + 1600 +
    // 1 = 1970.
    time.year = int32_t(yoe + era * 400 + (time.month <= 2 ? 1 : 0));
    time.hour = int32_t(rest / 3600);
    time.minute = int32_t(rest / 60 % 60);
    time.second = int32_t(rest % 60);
    return time;
}

// A line to the debugger output ("\n") and the log file ("\r\n", as the log writes it).
void logLine(const char* text)
{
    // The debugger output comes first, so the line appears there even when the log has no path or
    // cannot be opened.
    writeText(STDERR_FILENO, text);
    writeText(STDERR_FILENO, "\n");
    if (g_logPath[0] == 0)
        return;
    // Opened for each line and without O_CREAT: a missing log is not created, and an existing one
    // is extended at its end.
    int file = ::open(g_logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0)
        return;
    writeText(file, text);
    writeText(file, "\r\n");
    ::close(file);
}

void writeRegisters(int file, const ucontext_t* context)
{
#if defined(__x86_64__)
    struct Row {
        const char* name;
        int index;
    };
    static constexpr Row kRegisters[] = {
        {"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
        {"rdi", REG_RDI}, {"rbp", REG_RBP}, {"rsp", REG_RSP}, {"r8", REG_R8},   {"r9", REG_R9},
        {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14},
        {"r15", REG_R15}, {"rip", REG_RIP}, {"efl", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO},
    };
    // A row is at most 6 characters of name, 5 of separator, 16 digits and a newline, well within
    // the buffer.
    for (const Row& row : kRegisters) {
        char line[64] = {};
        append(line, sizeof(line), row.name);
        append(line, sizeof(line), " = 0x");
        appendHex(line, sizeof(line), uint64_t(context->uc_mcontext.gregs[row.index]), 16);
        append(line, sizeof(line), "\n");
        writeText(file, line);
    }
#elif defined(__aarch64__)
    // Covers x0 to x30. The stack pointer and program counter are separate members of the context
    // and are not listed.
    for (int i = 0; i < 31; ++i) {
        char line[64] = "x";
        appendNumber(line, sizeof(line), i);
        append(line, sizeof(line), " = 0x");
        appendHex(line, sizeof(line), uint64_t(context->uc_mcontext.regs[i]), 16);
        append(line, sizeof(line), "\n");
        writeText(file, line);
    }
#else
    (void)file;
    (void)context;
#endif
}

// A line of the memory map or the backtrace with a path under the home folder written with "~"
// in its place.
void writeHomeLine(int file, const char* line, size_t length)
{
    // Looks only at the first '/' in the line. With a home of "/home/a", "/home/a/lib" becomes
    // "~/lib", while "/home/ab" stays, because the home must end at a separator or at the end of
    // the line. The line need not be terminated; length bounds all access.
    size_t home = std::strlen(g_home);
    const char* path = static_cast<const char*>(std::memchr(line, '/', length));
    size_t at = path ? size_t(path - line) : length;
    // Without a '/' at equals length, so the second test succeeds and memcmp never sees the null
    // path.
    if (home == 0 || length - at < home || std::memcmp(path, g_home, home) != 0 ||
        (at + home < length && path[home] != '/' && path[home] != '\n' && path[home] != ' ')) {
        writeAll(file, line, length);
        return;
    }
    writeAll(file, line, at);
    writeText(file, "~");
    writeAll(file, path + home, length - at - home);
}

// The process's memory map, line by line (a line longer than the buffer goes out in pieces).
void writeMemoryMap(int file)
{
    // Reads in blocks, writes out the complete lines and carries the unfinished one over to the
    // next read. Without the file the section stays empty.
    int in = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char buffer[8192];
    size_t used = 0;
    for (;;) {
        ssize_t length = ::read(in, buffer + used, sizeof(buffer) - used);
        if (length <= 0)
            break;
        used += size_t(length);
        size_t start = 0;
        for (size_t i = 0; i < used; ++i)
            if (buffer[i] == '\n') {
                writeHomeLine(file, buffer + start, i + 1 - start);
                start = i + 1;
            }
        // A full buffer without a newline must be emptied here. Otherwise the next read would ask
        // for 0 bytes, get 0 and end the map early.
        if (start == 0 && used == sizeof(buffer)) {
            writeHomeLine(file, buffer, used);
            used = 0;
            continue;
        }
        // Moves the unfinished line to the front; the ranges can overlap, which memcpy does not
        // allow.
        std::memmove(buffer, buffer + start, used - start);
        used -= start;
    }
    if (used > 0)
        writeHomeLine(file, buffer, used);
    ::close(in);
}

// A fault while the backtrace walks a broken stack comes back here, so the report goes on.
sigjmp_buf g_backtraceEscape;

// Does not return to the faulting instruction, which would only fault again, but jumps to the
// sigsetjmp in writeBacktrace. It may therefore be installed only after that buffer's use is
// imminent, as there.
void onFaultInBacktrace(int)
{
    siglongjmp(g_backtraceEscape, 1);
}

void writeBacktrace(int file)
{
    // Both signals get a temporary action for the walk. The one being handled was reset to its
    // default by SA_RESETHAND, so a further fault would otherwise end the process in the middle of
    // the report.
    struct sigaction escape = {};
    escape.sa_handler = onFaultInBacktrace;
    escape.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&escape.sa_mask);
    struct sigaction previousSegv = {}, previousBus = {};
    sigaction(SIGSEGV, &escape, &previousSegv);
    sigaction(SIGBUS, &escape, &previousBus);
    // Returns 0 at first and 1 after a jump from onFaultInBacktrace. The second argument saves the
    // signal mask so that the jump restores it. Frames written before the fault stay in the
    // report.
    if (sigsetjmp(g_backtraceEscape, 1) == 0) {
        void* frames[64];
        int count = ::backtrace(frames, 64);
        // Each frame's line through a pipe, so that the home folder can be written "~"; one line
        // always fits the pipe. Without a pipe the lines go out as they are.
        int channel[2];
        // O_NONBLOCK lets a read of the empty pipe return at once; the draining loop below would
        // otherwise wait forever, since this process also holds the writing end.
        if (::pipe2(channel, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::backtrace_symbols_fd(frames, count, file);
        } else {
            char line[4096];
            for (int i = 0; i < count; ++i) {
                ::backtrace_symbols_fd(frames + i, 1, channel[1]);
                ssize_t length = ::read(channel[0], line, sizeof(line));
                if (length > 0)
                    writeHomeLine(file, line, size_t(length));
                // What a line longer than the buffer left behind.
                while (::read(channel[0], line, sizeof(line)) > 0) {
                }
            }
            ::close(channel[0]);
            ::close(channel[1]);
        }
    } else {
        writeText(file, "(the stack could not be read)\n");
    }
    // Puts back what was set before the walk, so a fault in the rest of the report is handled as
    // it would have been.
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
}

// Failures to create or write the report are not reported.
void writeReport(int signal, const siginfo_t* info, const ucontext_t* context, const char* description,
                 const ExceptionRecord& record)
{
    // Sized for the largest parts: the product has up to 511 characters, and a folder of 511 with
    // a name of 767 still fits the path.
    char name[768] = {};
    formatCrashReportName(g_product, g_buildId, localTimeNow(), name, sizeof(name));
    char path[1300] = {};
    append(path, sizeof(path), g_reportFolder);
    append(path, sizeof(path), name);
    // Names differ only by the second, so a second report of the same product and build within it
    // replaces the first.
    int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    char line[256] = "Crash report of ";
    append(line, sizeof(line), g_product);
    append(line, sizeof(line), ", build ");
    appendNumber(line, sizeof(line), g_buildId);
    append(line, sizeof(line), "\n\nException: ");
    writeText(file, line);
    writeText(file, description);
    // append continues at the terminator, so the buffer is emptied before it is used again.
    line[0] = 0;
    append(line, sizeof(line), "\nCode: 0x");
    appendHex(line, sizeof(line), record.code, 8);
    append(line, sizeof(line), "\nSignal: ");
    appendNumber(line, sizeof(line), signal);
    append(line, sizeof(line), " ");
    append(line, sizeof(line), signalName(signal));
    append(line, sizeof(line), ", code ");
    appendNumber(line, sizeof(line), info ? info->si_code : 0);
    if (info && info->si_code <= 0) {
        // Sent by a process (kill, raise, sigqueue): there is no fault address.
        append(line, sizeof(line), ", sent by pid ");
        appendNumber(line, sizeof(line), info->si_pid);
    } else {
        append(line, sizeof(line), "\nFault address: 0x");
        appendHex(line, sizeof(line), info ? uint64_t(uintptr_t(info->si_addr)) : 0, 16);
    }
    append(line, sizeof(line), "\n\nRegisters:\n");
    writeText(file, line);
    if (context)
        writeRegisters(file, context);
    // The backtrace is the step most likely to fail, so the exception and registers are already in
    // the file when it starts.
    writeText(file, "\nBacktrace:\n");
    writeBacktrace(file);
    writeText(file, "\nMemory map:\n");
    writeMemoryMap(file);
    ::close(file);
}

// Runs on the alternate stack where one is set. The log gets the description before the report is
// tried, so the cause is recorded even if the report cannot be written.
void onFatalSignal(int signal, siginfo_t* info, void* rawContext)
{
    const ucontext_t* context = static_cast<const ucontext_t*>(rawContext);
    ExceptionRecord record = exceptionRecordForSignal(signal, info, context);
    char description[256] = {};
    formatExceptionDescription(record, description, sizeof(description));
    char line[300] = "Crashed due to ";
    append(line, sizeof(line), description);
    append(line, sizeof(line), "!");
    logLine(line);
    logLine("Writing minidump...");
    writeReport(signal, info, context, description, record);
    logLine("Error: Unknown exception!");
    // Leaves without exit handlers, static destructors or flushing of stdio, all of which could
    // trip over the damaged state.
    _exit(255);
}

} // namespace

// Translates a signal into the matching Windows exception code and parameters. Either pointer may
// be null: without info the signal counts as sent, and without context the address is 0.
ExceptionRecord exceptionRecordForSignal(int signal, const void* rawInfo, const void* rawContext) noexcept
{
    const siginfo_t* info = static_cast<const siginfo_t*>(rawInfo);
    const ucontext_t* context = static_cast<const ucontext_t*>(rawContext);
    ExceptionRecord record;
    record.address = context ? instructionPointer(context) : 0;
    // A signal sent by a process (raise, kill) has no fault behind it.
    bool fault = info && info->si_code > 0;
    // A sent signal is treated as code 0, so the inner choices below fall to their defaults; a
    // raised SIGFPE becomes an integer division by zero.
    int code = fault ? info->si_code : 0;
    uintptr_t faultAddress = fault ? uintptr_t(info->si_addr) : 0;
    switch (signal) {
    case SIGSEGV: {
        record.code = kAccessViolation;
        uintptr_t sp = context ? stackPointer(context) : 0;
        // A fault within 64 KiB of the stack pointer is the guard page below the stack (a frame
        // is entered by moving the pointer, so the faulting write may lie on either side).
        uintptr_t distance = faultAddress > sp ? faultAddress - sp : sp - faultAddress;
        // With sp at 0x7000 and a fault at 0x6FF8 the distance is 8, a stack overflow. A null
        // access lies far from the stack and stays an access violation. The overflow record gets
        // no parameters.
        if (fault && sp != 0 && distance < 65536) {
            record.code = 0xC00000FDu;
            break;
        }
        if (fault) {
            record.parameterCount = 2;
            record.parameters[0] = accessKind(context, faultAddress);
            record.parameters[1] = faultAddress;
        }
        break;
    }
    case SIGBUS:
        // Only a misaligned address has its own code. Every other bus error, including a sent one,
        // becomes an in-page error, with parameters only for a real fault.
        record.code = code == BUS_ADRALN ? 0x80000002u : kInPageError;
        if (record.code == kInPageError && fault) {
            record.parameterCount = 2;
            record.parameters[0] = accessKind(context, faultAddress);
            record.parameters[1] = faultAddress;
        }
        break;
    case SIGFPE:
        switch (code) {
        case FPE_INTOVF: record.code = 0xC0000095u; break;
        case FPE_FLTDIV: record.code = 0xC000008Eu; break;
        case FPE_FLTOVF: record.code = 0xC0000091u; break;
        case FPE_FLTUND: record.code = 0xC0000093u; break;
        case FPE_FLTRES: record.code = 0xC000008Fu; break;
        case FPE_FLTINV: record.code = 0xC0000090u; break;
        case FPE_FLTSUB: record.code = 0xC000008Cu; break;
        default: record.code = 0xC0000094u; break; // FPE_INTDIV, and a raised SIGFPE
        }
        break;
    case SIGILL:
        // Privileged opcodes and registers are told apart from the other causes, which all count
        // as an illegal instruction.
        record.code = (code == ILL_PRVOPC || code == ILL_PRVREG) ? 0xC0000096u : 0xC000001Du;
        break;
    case SIGTRAP:
        record.code = code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
        break;
    default:
        // An abort has no exception of its own: "<unknown>".
        record.code = 0;
        // Makes the description begin with "non-continuable exception"; the other signals leave
        // the record's initial flags.
        record.flags = 1;
        break;
    }
    return record;
}

// Builds one sentence by repeated append, so a small buffer cuts the text instead of overflowing.
// An access violation with parameters 1 and 0x10 ends in "while writing to address
// 0x0000000000000010" and a newline.
void formatExceptionDescription(const ExceptionRecord& record, char* out, size_t size) noexcept
{
    if (size == 0)
        return;
    out[0] = 0;
    // Flags other than 0 and 1 add no prefix.
    if (record.flags == 0)
        append(out, size, "continuable exception ");
    else if (record.flags == 1)
        append(out, size, "non-continuable exception ");
    const char* name = "<unknown>";
    for (const CodeName& row : kCodeNames)
        if (row.code == record.code)
            name = row.name;
    append(out, size, name);
    append(out, size, " at address 0x");
    appendHex(out, size, record.address, 16);
    if ((record.code != kAccessViolation && record.code != kInPageError) || record.parameterCount < 2)
        return;
    const char* detail = record.parameters[0] == 0   ? " while reading address 0x"
                         : record.parameters[0] == 1 ? " while writing to address 0x"
                         : record.parameters[0] == 8 ? " triggering data execution prevention (DEP) at address 0x"
                                                     : nullptr;
    // An access kind other than 0, 1 or 8 ends the text after the instruction address, without the
    // newline.
    if (!detail)
        return;
    append(out, size, detail);
    appendHex(out, size, record.parameters[1], 16);
    append(out, size, "\n");
}

// Zero-padding keeps the fields at fixed width, month 3 as "03", so the names of one product and
// build sort by time. Dashes stand between hours, minutes and seconds. A size of 0 writes nothing.
void formatCrashReportName(const char* product, int32_t buildId, const LocalTime& time, char* out,
                           size_t size) noexcept
{
    if (size == 0)
        return;
    out[0] = 0;
    append(out, size, product);
    append(out, size, "_BuildID");
    appendNumber(out, size, buildId);
    append(out, size, "_");
    appendNumber(out, size, time.year, 4);
    append(out, size, "-");
    appendNumber(out, size, time.month, 2);
    append(out, size, "-");
    appendNumber(out, size, time.day, 2);
    append(out, size, "_");
    appendNumber(out, size, time.hour, 2);
    append(out, size, "-");
    appendNumber(out, size, time.minute, 2);
    append(out, size, "-");
    appendNumber(out, size, time.second, 2);
    append(out, size, ".mdmp");
}

// The order matters: settings, time offset, first backtrace and alternate stack are all ready
// before any handler is registered, since a signal may arrive right after that. sigaltstack
// applies to the calling thread only.
void installCrashHandler(const char* logPath, const char* product, int32_t buildId) noexcept
{
    std::snprintf(g_logPath, sizeof(g_logPath), "%s", logPath ? logPath : "");
    // The report goes beside the log.
    std::snprintf(g_reportFolder, sizeof(g_reportFolder), "%s", g_logPath);
    // Keeps the slash, so the report name can be appended directly: "logs/game.log" gives "logs/".
    // A path without a slash gives an empty folder.
    char* slash = std::strrchr(g_reportFolder, '/');
    if (slash)
        slash[1] = 0;
    else
        g_reportFolder[0] = 0;
    std::snprintf(g_product, sizeof(g_product), "%s", product ? product : "");
    g_buildId = buildId;
    // A home too long to keep whole is not replaced.
    const char* home = std::getenv("HOME");
    std::snprintf(g_home, sizeof(g_home), "%s", home && std::strlen(home) < sizeof(g_home) ? home : "");
    // Strips trailing slashes so that the comparison in writeHomeLine finds the separator after
    // the home. A home of "/" becomes empty, which turns the replacement off.
    for (size_t length = std::strlen(g_home); length > 0 && g_home[length - 1] == '/'; --length)
        g_home[length - 1] = 0;
    time_t now = ::time(nullptr);
    struct tm local = {};
    // Taken once, so a later change to or from daylight saving time does not show in report names.
    // If the call fails the offset stays 0 and the names use UTC.
    if (localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;
    // The first backtrace loads the unwinder, which is not safe inside the handler.
    void* frames[4];
    ::backtrace(frames, 4);
    stack_t stack = {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    // A second fault inside the handler ends the process by the default action.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // The actions set before are not kept, so no earlier handler is called or restored.
    for (int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

// On Linux the TracerPid line holds the tracing process's id, or 0 for none; atoi skips the white
// space before it. If the file cannot be opened or has no such line, the answer is false.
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
