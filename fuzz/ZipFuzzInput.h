#pragma once
// Mounts arbitrary bytes as a zip archive and reads every entry it indexed, the way the game
// reads its data archive. Shared by the fuzz target and the regression test over the kept inputs.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A malformed archive may only make the engine throw kj::IOException, which is caught here; any
// other exception escapes, and a broken read invariant aborts.
void runZipInput(const uint8_t* data, std::size_t size);

} // namespace kj::fuzz
