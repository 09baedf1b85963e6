#pragma once
// Faction names and their bits: each name has one bit number for the whole run, a name not seen
// before taking the next free one (0, 1, 2 ... in the order names are first met).
//
//   FactionBits hostile;
//   makeFactionBitSet(hostile, *component.hostileFactions);
//
// A bit set holds kMaxFactions bits, so a run tells at most that many names apart: a name met
// when every number is taken is refused with a kj::Exception that names it, and no bit is set
// (the returning makeFactionBitSet logs the refusal and goes on instead).
#include "engine/core/Array.h"
#include "engine/core/BitSet.h"
#include "engine/core/String.h"

constexpr int kMaxFactions = 320;
using FactionBits = kj::BitSet<kMaxFactions>;

// Sets exactly the bits of the names. When a name is refused, bits is left as it was (the names
// before it keep the numbers they were given).
void makeFactionBitSet(FactionBits& bits, const kj::Array<kj::String>& names);
// The bits of the names, for the rules that build a set while the world runs: a name refused
// because every number is taken is logged ("WARNING: %s\n" with the refusal's text) and left
// out, and the other names keep their bits.
FactionBits makeFactionBitSet(const kj::Array<kj::String>& names);

// The bit number of a faction name, numbering it when new: always below kMaxFactions.
// Throws kj::Exception for a new name when every number is taken.
int32_t factionNumber(const kj::String& name);
