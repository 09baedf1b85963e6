#pragma once
// Reads arbitrary bytes as an atlas file. Shared by the fuzz target and the regression test.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Every input reads to the end; the rectangles of the entries kept are computed.
void runAtlasInput(const uint8_t* data, std::size_t size);

void writeAtlasSeeds(const char* folder);

} // namespace kj::fuzz
