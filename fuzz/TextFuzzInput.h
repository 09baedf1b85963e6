#pragma once
// Reads arbitrary bytes as reflected text, the way templates and configuration files are read:
// every token to the end, then values of a type with every kind of field, read and skipped; then
// as the story generator's story file, clue file and clue line, and as a menu description whose
// screens are built, run for a frame and drawn.
// Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Malformed text may only make the parser throw kj::ParseError, which is caught here; any other
// exception escapes, and a broken tokenizer invariant aborts.
void runTextInput(const uint8_t* data, std::size_t size);

// Well-formed texts of the types the input reader knows, to seed the fuzzer.
void writeTextSeeds(const char* folder);

} // namespace kj::fuzz
