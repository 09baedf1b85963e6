// The named lookups of the world parameters, with their "Default" fallback.
#include "engine/core/Exception.h"
#include "world/WorldParams.h"

namespace {

// Both public lookups share this search; kind goes only into the exception text. The result is the
// table's own entry, so a change made through it changes the table.
template <class V>
V* findNamed(const kj::String& name, kj::Hash<kj::String, V>& table, const char* kind, const kj::String& worldName)
{
    // A name given outright has no fallback: a misspelt one throws even when the table holds
    // "Default".
    if (!name.isEmpty()) {
        if (V* entry = table.find(name))
            return entry;
        throw kj::Exception(kj::String::format("\"%s\" not found in %s (%s.txt)!", name.cStr(), kind, worldName.cStr()));
    }
    // The world's own entry must be tried before "Default", or the shared entry would hide it.
    if (V* own = table.find(worldName))
        return own;
    if (V* fallback = table.find(kj::String("Default")))
        return fallback;
    throw kj::Exception(kj::String::format("\"Default\" not found in %s (%s.txt)!", kind, worldName.cStr()));
}

} // namespace

GenBackground* WorldParams::findBackground(const kj::String& name, kj::Hash<kj::String, GenBackground>& table,
                                           const kj::String& worldName)
{
    return findNamed(name, table, "background", worldName);
}

TimeParams* WorldParams::findTime(const kj::String& name, kj::Hash<kj::String, TimeParams>& table,
                                  const kj::String& worldName)
{
    return findNamed(name, table, "time", worldName);
}
