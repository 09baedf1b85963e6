#include "engine/core/Memory.h"
#include "engine/reflection/Reflect.h"

#include <gtest/gtest.h>

#include <new>

namespace kjtest {

// Built only by the test: no start-up call. Its long name makes the registry allocate.
struct LateRecord {
    virtual ~LateRecord() = default;
    int32_t value = 3;
};

constexpr char kLateRecordName[] =
    "LateRecord_with_a_name_long_enough_that_the_registry_keeps_it_in_a_heap_block_of_its_own_"
    "rather_than_inline_in_the_key_string";
static_assert(sizeof(kLateRecordName) > 125);

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::LateRecord);
KJ_CLASS_TYPE_GETTER(kjtest::LateRecord, kjtest::kLateRecordName, kj::RTTINoParent, false)
KJ_CLASS_FIELD_TABLE(kjtest::LateRecord, KJ_FIELD(value))

namespace {

TEST(Registration, ABuildThatFailsLeavesNothingRegisteredAndTheNextCallBuildsAgain)
{
    if (!kj::failAllocationAfter(0))
        GTEST_SKIP() << "allocation failures need the engine allocator";
    kj::stopFailingAllocations();
    const uint32_t id = kj::crc32(kjtest::kLateRecordName);

    // Fail every allocation of the build in turn, until one build gets through.
    const kj::RTTITypeClass* type = nullptr;
    uint32_t failures = 0;
    for (uint32_t n = 0; !type; ++n) {
        ASSERT_LT(n, 64u);
        kj::failAllocationAfter(n);
        try {
            type = kj::typeOf<kjtest::LateRecord>();
        } catch (const std::bad_alloc&) {
            ++failures;
            EXPECT_EQ(kj::findTypeByCrc(id), nullptr) << "after failing allocation " << n;
            EXPECT_EQ(kj::findTypeByName(kjtest::kLateRecordName), nullptr) << "after failing allocation " << n;
        }
        kj::stopFailingAllocations();
    }
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(kj::findTypeByCrc(id), type);
    EXPECT_EQ(kj::findTypeByName(kjtest::kLateRecordName), type);
    EXPECT_EQ(kj::typeOf<kjtest::LateRecord>(), type);
    EXPECT_EQ(type->fields().count(), 1);
}

} // namespace
