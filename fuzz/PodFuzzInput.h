#pragma once
// Reads arbitrary bytes as a POD model file the way the asset library imports one: the scene,
// then the import into meshes and skeletons, then the packing of each mesh's GPU buffers.
#include <cstddef>
#include <cstdint>

namespace kj::fuzz {

// A damaged file may only be refused by the reader or make the import throw kj::IOException;
// any other exception escapes, and a broken invariant aborts.
void runPodInput(const uint8_t* data, std::size_t size);
// Well-formed models written by the POD writer.
void writePodSeeds(const char* folder);

} // namespace kj::fuzz
