#pragma once
// Reads arbitrary bytes as a texture file: the first byte picks the DDS reader, the PVR reader,
// or the 2D loader on a ".dds", ".pvr" or ".png" file; the second is the skip count. Shared by
// the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A damaged file may only make the readers and the loader throw kj::IOException, which is caught
// here; any other exception escapes, and a broken read invariant aborts.
void runTextureInput(const uint8_t* data, std::size_t size);
// Well-formed DDS and PVR files, each for the readers and the loader.
void writeTextureSeeds(const char* folder);

} // namespace kj::fuzz
