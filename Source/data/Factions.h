#pragma once
// Faction names and their bits: each name has one bit number for the whole run, a name not seen
// before taking the next free one.
#include "engine/core/Array.h"
#include "engine/core/BitSet.h"
#include "engine/core/String.h"

constexpr int kMaxFactions = 320;
using FactionBits = kj::BitSet<kMaxFactions>;

// Clears bits, then sets the bit of every name. A name past the last bit number is logged and
// gets none.
void makeFactionBitSet(FactionBits& bits, const kj::Array<kj::String>& names);

// The bit number of a faction name (numbering it when new), or -1 when every number is taken.
int32_t factionNumber(const kj::String& name);
