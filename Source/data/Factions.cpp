/*
 * Numbers faction names on first sight and turns name lists into bit sets. All callers go through
 * findOrNumber, which reports a full table by -1 and a text; factionNumber turns that into an
 * exception, while the returning makeFactionBitSet logs it and carries on. The table lives for the
 * whole run and entries are not removed, so a number stays valid once given.
 */
#include "data/Factions.h"

#include "engine/core/Exception.h"
#include "engine/core/Hash.h"
#include "engine/io/Log.h"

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

// The name's number, numbering it when new; -1 with the refusal in refusal when every number is
// taken.
int32_t findOrNumber(const kj::String& name, kj::String& refusal)
{
    FactionTable& table = factions();
    // One lock covers lookup and insertion, so two threads meeting a new name cannot number it
    // twice.
    std::lock_guard<std::mutex> lock(table.mutex);
    if (const int32_t* found = table.numbers.find(name))
        return *found;
    // Known names have already returned, so a full table refuses only new ones; the last number
    // given is 319.
    if (table.count >= kMaxFactions) {
        refusal = kj::String::format("too many factions: \"%s\" would be faction number %d, but a faction bit set "
                                     "holds only %d (numbers 0 to %d)",
                                     name.cStr(), table.count, kMaxFactions, kMaxFactions - 1);
        return -1;
    }
    table.numbers.insert(name, table.count);
    return table.count++;
}

} // namespace

int32_t factionNumber(const kj::String& name)
{
    kj::String refusal;
    const int32_t number = findOrNumber(name, refusal);
    if (number < 0)
        throw kj::Exception(refusal);
    return number;
}

void makeFactionBitSet(FactionBits& bits, const kj::Array<kj::String>& names)
{
    // Built aside because factionNumber may throw midway, which must leave bits unchanged.
    FactionBits made;
    for (const kj::String& name : names)
        made.set(factionNumber(name));
    bits = made;
}

FactionBits makeFactionBitSet(const kj::Array<kj::String>& names)
{
    FactionBits bits;
    for (const kj::String& name : names) {
        kj::String refusal;
        const int32_t number = findOrNumber(name, refusal);
        if (number < 0)
            print_message("WARNING: %s\n", refusal.cStr());
        else
            bits.set(number);
    }
    return bits;
}
