#pragma once
// The schema test's view of a reflected value: a short text that the schema table spells out.
//   bool, numbers     true, 3, -1, 0.5
//   String            "text"
//   enum              the value's name
//   plain classes     (1, 0, 0) — their fields in order
//   other classes     {name: value, ...}
//   Array, Hash, Set  [] when empty, else [n]
//   Maybe             none, or the value
//   SharedPtr, AutoPtr, pointers   null, or -> followed by the object's type name
//   Handle            the resource name, quoted
//   BitSet            {} when no bit is set, else {3, 17}
//   fixed arrays      [e0, e1, ...]
#include "engine/reflection/Reflection.h"

#include <string>

namespace kjtest {

std::string describeValue(const kj::RTTIType* type, const void* value);

} // namespace kjtest
