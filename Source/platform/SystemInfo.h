#pragma once
// What the machine and the process tell about themselves: the processor's name, memory figures
// and the executable's folder.
#include <cstdint>
#include <string>

namespace platform {

// The processor's brand string; empty when it has none.
std::string getProcessorName();

struct MemoryStatus {
    uint64_t totalPhysicalBytes = 0;
    uint64_t availablePhysicalBytes = 0;
    uint64_t processWorkingSetBytes = 0; // resident set
    uint64_t processPeakWorkingSetBytes = 0; // the resident set's high-water mark
    uint64_t processPagefileBytes = 0;   // virtual size
};
// Figures that cannot be read stay 0.
MemoryStatus getMemoryStatus() noexcept;

// The full path of the running executable; empty when unknown.
std::string getExecutablePath();

} // namespace platform
