#pragma once
// Whole-file reads of the grid and brush readers.
#include "engine/core/Array.h"

#include <cstdint>

namespace kj {
class InStream;
}

// Every byte the stream delivers, at most its claimed size; memory is taken as the bytes arrive,
// so a claimed size the source cannot back costs nothing. Throws kj::IOException when the claim
// is above 2 GiB.
kj::Array<uint8_t> readStreamBytes(kj::InStream& stream);
