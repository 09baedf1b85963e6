#pragma once
// Reads arbitrary bytes as a line the player says and the player's drunkenness: the first byte
// over 255 gives the drunkenness in [0, 1], the rest is the text, which drunken speech rewrites
// several times over. A sober line must come back unchanged, a changed line never empty.
// Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A broken invariant aborts.
void runSpeechInput(const uint8_t* data, std::size_t size);

// Lines with sentence marks, pauses and separators at several drunkenness values.
void writeSpeechSeeds(const char* folder);

} // namespace kj::fuzz
