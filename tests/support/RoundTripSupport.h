#pragma once
// A binary round trip that checks every reflected field of a type by hand-set values:
//
//   MineComponent mine;
//   mine.radius = 2.0f;  ...every field...
//   kjtest::expectEveryFieldRoundTrips(mine);
//
// Each field must read back as written and must differ from a fresh object's, so a field the
// test forgot to set, or one the reader or the writer leaves out, fails.
#include "engine/reflection/Reflection.h"

#include "support/ArchiveSupport.h"
#include "support/SchemaSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace kjtest {

template <class T>
void expectEveryFieldRoundTrips(const T& source)
{
    const kj::RTTITypeClass* type = kj::typeOf<T>();
    SCOPED_TRACE(type->name);
    auto* fresh = static_cast<T*>(type->ops.instantiate());
    auto* back = static_cast<T*>(type->ops.instantiate());
    readValue(writeValue(source), *back);
    const kj::RTTIFieldList& fields = type->fields();
    EXPECT_GT(fields.count(), 0);
    for (const kj::RTTIField& field : fields) {
        SCOPED_TRACE(field.name);
        auto at = [&](const T* object) {
            return describeValue(field.type, reinterpret_cast<const char*>(object) + field.offset);
        };
        EXPECT_EQ(at(back), at(&source));
        EXPECT_NE(at(&source), at(fresh)) << "set the field away from its default";
    }
    type->ops.destroy(fresh);
    type->ops.destroy(back);
}

} // namespace kjtest
