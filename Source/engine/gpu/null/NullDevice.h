#pragma once
// A device that draws nothing, for tests that need no pixels: buffers and textures are bytes in
// memory, maps hand out those bytes, clears fill R8G8B8A8 textures, and read-backs copy them. A
// discarding map fills the buffer with 0xcd first, so code that relies on contents a discard
// drops reads garbage here as it would on a device. Everything is made at once on any thread.
#include "engine/gpu/Device.h"

namespace kj::gpu {

// A null device whose swap chain has buffers of the given size; the caller deletes it.
Device* createNullDevice(uint32_t width, uint32_t height);

} // namespace kj::gpu
