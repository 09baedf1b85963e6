#pragma once
// Reads arbitrary bytes as a binary archive of reflected values, the way saves and caches are
// read. Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A damaged archive may only make the reader throw kj::SerializationError or kj::IOException,
// which are caught here; any other exception escapes.
void runArchiveInput(const uint8_t* data, std::size_t size);

// A well-formed archive of each type the input reader knows, to seed the fuzzer.
void writeArchiveSeeds(const char* folder);

} // namespace kj::fuzz
