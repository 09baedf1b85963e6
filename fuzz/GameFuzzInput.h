#pragma once
// Reads arbitrary bytes as a binary archive of game data (components, spawn descriptions, saved
// entity state, quest storage and the containers they hold), the way saves are read, or as an
// entity file, read alone and loaded into an entity factory. Shared by the fuzz target and the
// regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A damaged archive may only make the reader throw kj::SerializationError or kj::IOException,
// which are caught here; any other exception escapes.
void runGameInput(const uint8_t* data, std::size_t size);

// A well-formed archive of each game type the input reader knows, to seed the fuzzer.
void writeGameSeeds(const char* folder);

} // namespace kj::fuzz
