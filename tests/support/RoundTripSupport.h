#pragma once
// A filled game object through the binary archive: every field of its table must differ from a
// fresh object's (so the test really sets them all) and come back as written, each compared as
// the schema test spells values (support/SchemaSupport.h). Containers show only their counts
// there, so the caller checks their contents on the object read back.
//
//   PlayerComponent player;
//   ...set every field...
//   kjtest::expectEveryFieldRoundTrips(player, [](const PlayerComponent& back) {
//       EXPECT_EQ(back.consumedItems[0], "Apple");
//   });
#include "support/ArchiveSupport.h"
#include "support/SchemaSupport.h"

#include "engine/reflection/Reflection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace kjtest {

template <class T>
void expectEveryFieldRoundTrips(const T& filled, const std::function<void(const T&)>& checkBack = {})
{
    const kj::RTTITypeClass* type = kj::typeOf<T>();
    SCOPED_TRACE(type->name);
    auto text = [](const kj::RTTIField& field, const void* object) {
        return describeValue(field.type, static_cast<const char*>(object) + field.offset);
    };

    T* back = static_cast<T*>(type->ops.instantiate());
    ASSERT_NE(back, nullptr);
    const kj::RTTIFieldList& fields = type->fields();
    for (const kj::RTTIField& field : fields)
        EXPECT_NE(text(field, &filled), text(field, back)) << field.name << " is left at its default";

    Bytes object = writeValue(filled);
    uint32_t count;
    std::memcpy(&count, object.data() + 4, 4);
    EXPECT_EQ(count, uint32_t(fields.count()));
    readValue(object, *back);
    for (const kj::RTTIField& field : fields)
        EXPECT_EQ(text(field, back), text(field, &filled)) << field.name;
    if (checkBack)
        checkBack(*back);
    type->ops.destroy(back);
}

} // namespace kjtest
