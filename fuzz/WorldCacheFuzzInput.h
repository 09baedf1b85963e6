#pragma once
// Reads arbitrary bytes as a world cache file: the first byte picks the reader (0 a 16-bit grid
// file, 1 a fog-of-war bit grid file, 2 a "Data" file), the rest is the file. Shared by the fuzz
// target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A refused file may only throw kj::Exception, caught here, and must leave the target as it
// was; a grid read whole must be no larger than its file can back.
void runWorldCacheInput(const uint8_t* data, std::size_t size);
// A well-formed file of each kind.
void writeWorldCacheSeeds(const char* folder);

} // namespace kj::fuzz
