#pragma once
// Reads arbitrary bytes as an entity template file, the way the world reads its templates: the
// library is loaded, every template is instantiated (with and without parameters) and committed.
// The same text is also read as a value of a type with containers, pointers and "#" parameter
// references at every depth. Shared by the fuzz target and the regression test over the kept
// inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Malformed text may only make the parser throw kj::ParseError, which is caught here; any other
// exception escapes.
void runTemplateInput(const uint8_t* data, std::size_t size);

// Well-formed template files and hostile ones, to seed the fuzzer.
void writeTemplateSeeds(const char* folder);

} // namespace kj::fuzz
