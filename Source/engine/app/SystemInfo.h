#pragma once
// What start-up reports of the machine: the processor, the memory, the store build id; and the
// executable's folder, which the application's data paths are rooted in.
#include "engine/core/String.h"

#include <cstdint>

struct SystemInfo {
    kj::String cpuName; // empty when the processor has no brand string
    kj::String gpuName; // the renderer's GPU description; empty without a GPU device
    int32_t buildId = 0; // 0 without the store runtime
    uint32_t pagefileUsageMB = 0;
    uint32_t workingSetMB = 0;
    uint32_t availablePhysicalMB = 0;
    uint32_t totalPhysicalMB = 0;
};

// Figures that cannot be read stay 0.
SystemInfo readSystemInfo();
// The executable's path up to and including its last "/"; "." when it has none.
kj::String getExecutableDirectory();
// The same rule for a given path.
kj::String directoryOfPath(const char* path);
