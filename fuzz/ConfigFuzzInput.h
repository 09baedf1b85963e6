#pragma once
// Reads arbitrary bytes as one of the game's configuration files, through the configuration
// parser over a data archive holding them, as the game reads them: the world and minimap
// settings (together, as "Settings-World.txt"), a world description's generator parameters and
// node list, the biome settings, formations, formation mappings, object groups, the text
// sequences, the sound settings, the inventory configuration, a dungeon room's content and a
// continent's landmark layout. The first byte picks the reader.
// Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A malformed file may only make the parser throw kj::ParseError or the archive kj::IOException,
// which are caught here; any other exception escapes.
void runConfigInput(const uint8_t* data, std::size_t size);

// Well-formed files of each reader, to seed the fuzzer.
void writeConfigSeeds(const char* folder);

} // namespace kj::fuzz
