#pragma once
// A shared list of names, as the faction, spawn-list and override fields of game types hold them.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"

#include <initializer_list>

namespace kjtest {

inline kj::SharedPtr<kj::Array<kj::String>> names(std::initializer_list<const char*> list)
{
    auto result = kj::makeShared<kj::Array<kj::String>>();
    for (const char* name : list)
        result->append(name);
    return result;
}

} // namespace kjtest
