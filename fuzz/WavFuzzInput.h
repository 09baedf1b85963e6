#pragma once
// Reads arbitrary bytes as a WAV file the way the sound system loads a sound: the header, then
// every frame in blocks. Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A damaged file may only make the reader throw kj::IOException, which is caught here; any other
// exception escapes, and a broken read invariant aborts.
void runWavInput(const uint8_t* data, std::size_t size);
// Well-formed files of every format the reader plays.
void writeWavSeeds(const char* folder);

} // namespace kj::fuzz
