/*
 * Asks the CPU and the /proc file system about the machine and this process. Failures give empty
 * strings or zeros instead of errors.
 */
#include "platform/SystemInfo.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>

#include <limits.h>
#include <unistd.h>

namespace platform {

std::string getProcessorName()
{
    unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
    // The name takes the three extended leaves up to 0x80000004, so a processor that stops short
    // of them has none.
    if (highest < 0x80000004u)
        return {};
    char brand[64] = {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        unsigned int regs[4] = {};
        __cpuid(0x80000002u + leaf, regs[0], regs[1], regs[2], regs[3]);
        // Each leaf yields 16 characters in EAX, EBX, ECX, EDX order; three fill 48 bytes, and the
        // zeroed rest ends the string.
        std::memcpy(brand + leaf * 16, regs, 16);
    }
    brand[63] = 0;
    return brand;
}

namespace {

// A "Name: value kB" line of a /proc file, in bytes; 0 when absent.
uint64_t readKilobytes(const char* path, const char* name)
{
    FILE* file = std::fopen(path, "r");
    if (!file)
        return 0;
    char line[256];
    size_t length = std::strlen(name);
    uint64_t value = 0;
    // The colon must follow directly, so a longer name with the same beginning does not match.
    // "MemTotal: 16 kB" gives 16384.
    while (std::fgets(line, sizeof(line), file))
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            unsigned long long kb = 0;
            if (std::sscanf(line + length + 1, "%llu", &kb) == 1)
                value = uint64_t(kb) * 1024;
            break;
        }
    std::fclose(file);
    return value;
}

} // namespace

MemoryStatus getMemoryStatus() noexcept
{
    MemoryStatus status;
    status.totalPhysicalBytes = readKilobytes("/proc/meminfo", "MemTotal");
    status.availablePhysicalBytes = readKilobytes("/proc/meminfo", "MemAvailable");
    status.processWorkingSetBytes = readKilobytes("/proc/self/status", "VmRSS");
    status.processPeakWorkingSetBytes = readKilobytes("/proc/self/status", "VmHWM");
    status.processPagefileBytes = readKilobytes("/proc/self/status", "VmSize");
    return status;
}

std::string getExecutablePath()
{
    char path[PATH_MAX];
    ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminating zero, so the length bounds the string.
    return std::string(path, size_t(length));
}

} // namespace platform
