#include "data/Factions.h"

#include "engine/core/Exception.h"
#include "engine/core/Hash.h"

#include <mutex>

namespace {

struct FactionTable {
    std::mutex mutex;
    kj::Hash<kj::String, int32_t> numbers;
    int32_t count = 0;
};

FactionTable& factions()
{
    static FactionTable table;
    return table;
}

} // namespace

int32_t factionNumber(const kj::String& name)
{
    FactionTable& table = factions();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (const int32_t* found = table.numbers.find(name))
        return *found;
    if (table.count >= kMaxFactions)
        throw kj::Exception(kj::String::format("too many factions: \"%s\" would be faction number %d, but a faction "
                                               "bit set holds only %d (numbers 0 to %d)",
                                               name.cStr(), table.count, kMaxFactions, kMaxFactions - 1));
    table.numbers.insert(name, table.count);
    return table.count++;
}

void makeFactionBitSet(FactionBits& bits, const kj::Array<kj::String>& names)
{
    FactionBits made;
    for (const kj::String& name : names)
        made.set(factionNumber(name));
    bits = made;
}
