#pragma once
// The entity files of a world save ("StaticEntities", "DynamicEntities"): the highest id H and
// the record count N as tagged i32s, then N records, each a tagged i32 entity id and the
// description as a kj::SharedPtr<SpawnEntityInfo> value (its dynamic type, so a
// SpawnMultiEntityInfo stays one). Records go in ascending id order; H is -1 for a file
// without descriptions.
//
//   writeEntityFile(out, factory.highestDynamicId, factory.dynamicIds, factory.spawnInfos);
//   readEntityFile(in, table);          // table grows to H + 1 slots; slots of the file are set
//
// EntityFactory's load and save operations read and write them through these two.
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"

#include <cstdint>

namespace kj {
class InStream;
class OutStream;
} // namespace kj

// Ids of an entity file stay below this: a higher H is refused by reader and writer alike, so
// that a damaged H cannot make the reader allocate a table of billions of slots.
inline constexpr int32_t kEntityFileIdLimit = int32_t(1) << 24;

// Writes H, the count of ids, then one record per id from the table (an id outside the table
// or an empty slot writes an empty pointer). Throws kj::SerializationError, before writing
// anything, unless -1 <= highestId < kEntityFileIdLimit and every id lies in [0, highestId].
void writeEntityFile(kj::OutStream& out, int32_t highestId, const kj::Array<int32_t>& ids,
                     const kj::Array<kj::SharedPtr<SpawnEntityInfo>>& table);

// Reads a file into table, which grows to H + 1 slots when it is smaller; each record replaces
// its slot. Returns H. Throws kj::SerializationError (naming the stream) when H is outside
// [-1, kEntityFileIdLimit), the count is negative, an id lies outside [0, H] or a value is
// damaged, and kj::IOException for a file cut short; table may then hold part of the file.
int32_t readEntityFile(kj::InStream& in, kj::Array<kj::SharedPtr<SpawnEntityInfo>>& table);
