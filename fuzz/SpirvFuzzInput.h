#pragma once
// Reads arbitrary bytes as a shader cache file, and as SPIR-V words behind a checksum that
// matches them (past the checksum, to the validator), and gives what is accepted to the GLSL
// translation and the reflection as a cached stage would. Shared by the fuzz target and the
// regression test.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Refused input ends in a false return, never in an exception or a crash.
void runSpirvInput(const uint8_t* data, std::size_t size);

void writeSpirvSeeds(const char* folder);

} // namespace kj::fuzz
