#pragma once
// Reads arbitrary bytes as a texture cache file. Shared by the fuzz target and the regression test.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A file the reader accepts has every payload inside the bytes; each is read through its texture
// data to its last byte, so a payload outside them is a sanitizer finding.
void runCacheInput(const uint8_t* data, std::size_t size);

void writeCacheSeeds(const char* folder);

} // namespace kj::fuzz
