#pragma once
// Reads arbitrary bytes as the mod description "Mods/Trevinor/Mod.txt", the way the game reads
// it: from the data archive, merged over the defaults. Shared by the fuzz target and the
// regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A malformed description may only make the reader throw kj::ParseError or kj::IOException,
// which are caught here; any other exception escapes. An entry of a loaded description that
// leaves the mod folder aborts.
void runModInput(const uint8_t* data, std::size_t size);
// The game's own description and one of every field.
void writeModSeeds(const char* folder);

} // namespace kj::fuzz
