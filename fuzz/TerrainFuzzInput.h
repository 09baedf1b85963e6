#pragma once
// Reads arbitrary bytes as a world generator file: the first byte picks the reader (0 a ".height"
// file, 1 a raw height map, 2 a TIFF brush, 3 any other brush image), the rest is the file.
// Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Height files may only throw kj::IOException and brushes kj::Exception, both caught here; any
// other exception escapes, and a grid that breaks its invariants aborts.
void runTerrainInput(const uint8_t* data, std::size_t size);
// Well-formed height files, height maps and brushes of every kind the readers take.
void writeTerrainSeeds(const char* folder);

} // namespace kj::fuzz
