/*
 * Formats and throws the error for a table asked to exceed its entry limit.
 */
#include "engine/core/ChainedTable.h"

#include "engine/core/Exception.h"

namespace kj::detail {

void throwHashTableFull(int64_t maxEntries)
{
    throw Exception(String::format("Hash table full: it holds at most %lld entries", (long long)maxEntries));
}

} // namespace kj::detail
