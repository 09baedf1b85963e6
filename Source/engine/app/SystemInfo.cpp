/*
 * Collects the processor name, the store build id and the process's memory figures into one
 * struct, and cuts a path down to its folder.
 */
#include "engine/app/SystemInfo.h"

#include "engine/app/StoreRuntime.h"
#include "platform/SystemInfo.h"

#include <cstring>

SystemInfo readSystemInfo()
{
    SystemInfo info;
    info.buildId = kj::storeRuntime().buildId();
    info.cpuName = platform::getProcessorName().c_str();
    platform::MemoryStatus memory = platform::getMemoryStatus();
    // Shifting right by 20 turns bytes into whole MiB, rounded down: 1,572,864 bytes gives 1.
    info.pagefileUsageMB = uint32_t(memory.processPagefileBytes >> 20);
    info.workingSetMB = uint32_t(memory.processWorkingSetBytes >> 20);
    info.availablePhysicalMB = uint32_t(memory.availablePhysicalBytes >> 20);
    info.totalPhysicalMB = uint32_t(memory.totalPhysicalBytes >> 20);
    return info;
}

kj::String directoryOfPath(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return kj::String(".");
    // The + 1 keeps the slash: "/a/b" gives "/a/".
    return kj::String(path, int32_t(slash - path + 1));
}

kj::String getExecutableDirectory()
{
    return directoryOfPath(platform::getExecutablePath().c_str());
}
