#pragma once
// Reads arbitrary bytes as "Config/User.cfg", the way the game loads the user's settings: the
// whole configuration from the binary archive, the defaults when it is of another version or
// damaged, then the default bindings; what was loaded is written back as a save writes it.
// Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A damaged file may only make the reader throw kj::SerializationError or kj::IOException, which
// are caught here (the game then uses the defaults); any other exception escapes.
void runUserInput(const uint8_t* data, std::size_t size);
// The default settings as the game saves them, and one of another version.
void writeUserSeeds(const char* folder);

} // namespace kj::fuzz
