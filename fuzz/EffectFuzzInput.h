#pragma once
// Reads arbitrary bytes as an effect file. Shared by the fuzz target and the regression test.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Malformed files may only end in kj::ParseError, caught here. No programs are compiled.
void runEffectInput(const uint8_t* data, std::size_t size);

void writeEffectSeeds(const char* folder);

} // namespace kj::fuzz
