#pragma once
// Reads arbitrary bytes as an effect's shader source: prepared for a stage, and read whole by the
// sampler-state and buffer-reference parsers. Shared by the fuzz target and the regression test.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// Malformed source may only end in kj::ParseError or kj::CompileError, caught here.
void runShaderInput(const uint8_t* data, std::size_t size);

void writeShaderSeeds(const char* folder);

} // namespace kj::fuzz
