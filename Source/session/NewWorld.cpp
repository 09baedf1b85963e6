/*
 * Formats the key that files a world's record in the table.
 */
#include "session/NewWorld.h"

kj::String worldRecordKey(const kj::String& savePath, const WorldId& worldId)
{
    return kj::String::format("%s-%s-%s.cache", savePath.cStr(), worldId.identifier.cStr(), "");
}
