#include "data/Factions.h"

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

} // namespace

int32_t factionNumber(const kj::String& name)
{
    FactionTable& table = factions();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (const int32_t* found = table.numbers.find(name))
        return *found;
    if (table.count >= kMaxFactions) {
        print_message("too many factions: '%s' gets no bit (at most %d)\n", name.cStr(), kMaxFactions);
        return -1;
    }
    table.numbers.insert(name, table.count);
    return table.count++;
}

void makeFactionBitSet(FactionBits& bits, const kj::Array<kj::String>& names)
{
    bits = FactionBits();
    for (const kj::String& name : names) {
        int32_t number = factionNumber(name);
        if (number >= 0)
            bits.set(number);
    }
}
