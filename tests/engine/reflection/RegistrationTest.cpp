/*
 * Checks how a reflected type is built on first use, both when an allocation fails midway and when
 * eight threads ask at once. Each test owns a type and skips if that type is already registered,
 * because a build happens once a process and cannot be repeated. kj::typeOf runs the type's
 * getter, and the tests then compare its pointer with what the registry finds by CRC or by name.
 * The racing test also reads a counter that the hand-written getter of the parent raises.
 */
#include "engine/core/Memory.h"
#include "engine/reflection/Reflect.h"

#include "support/ThreadSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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
// sizeof counts the closing zero, so the name has at least 125 characters. Shortening it below
// that stops the build instead of quietly losing the allocation.
static_assert(sizeof(kLateRecordName) > 125);

// A parent whose getter counts the builds of its children, and a child built by racing threads.
struct CountingParent {
    virtual ~CountingParent() = default;
};
// Atomic because the getter that raises it may run on any of the racing threads.
std::atomic<int> g_parentCalls{0};

struct RacedChild : CountingParent {
    int32_t value = 1;
};

} // namespace kjtest

template <>
struct kj::TypeGetter<kjtest::CountingParent> {
    static const kj::RTTITypeClass* get()
    {
        // Stands before the static, so it counts calls and not constructions. A later request for
        // this type raises it again.
        ++kjtest::g_parentCalls;
        static const kj::RTTITypeClass type("CountingParent", uint32_t(sizeof(kjtest::CountingParent)),
                                            kj::initTypeOps<kjtest::CountingParent>(false),
                                            kj::RTTIType::Registration::None, nullptr, 0, kj::RTTIClassHooks{
                                                .getFields = &kj::detail::noFields<kjtest::CountingParent>,
                                                .getDynamicType = &kj::detail::dynamicTypeOf<kjtest::CountingParent>,
                                                .getMostDerived = &kj::detail::mostDerivedOf<kjtest::CountingParent>,
                                                .readEntry = [](kj::BinaryInArchiver&, void*) {},
                                                .writeEntry = [](kj::BinaryOutArchiver&, const void*) {}});
        return &type;
    }
};

KJ_DECLARE_CLASS(kjtest::RacedChild);
KJ_CLASS_TYPE_GETTER(kjtest::RacedChild, "RacedChild", kjtest::CountingParent, false)
KJ_CLASS_FIELD_TABLE(kjtest::RacedChild, KJ_FIELD(value))

KJ_DECLARE_CLASS(kjtest::LateRecord);
KJ_CLASS_TYPE_GETTER(kjtest::LateRecord, kjtest::kLateRecordName, kj::RTTINoParent, false)
KJ_CLASS_FIELD_TABLE(kjtest::LateRecord, KJ_FIELD(value))

namespace {

TEST(Registration, ABuildThatFailsLeavesNothingRegisteredAndTheNextCallBuildsAgain)
{
    // The call doubles as a probe: false means failures cannot be injected, so the test has
    // nothing to check.
    if (!kj::failAllocationAfter(0))
        GTEST_SKIP() << "allocation failures need the engine allocator";
    // The probe has armed a failure, which must be off before the lookups below allocate.
    kj::stopFailingAllocations();
    const uint32_t id = kj::crc32(kjtest::kLateRecordName);
    // A type is built once a process: a repeated run finds it built.
    if (kj::findTypeByCrc(id))
        GTEST_SKIP() << "the type was built by an earlier run of this test";

    // Fail every allocation of the build in turn, until one build gets through.
    const kj::RTTITypeClass* type = nullptr;
    uint32_t failures = 0;
    // n is the number of allocations let through before one fails. A build that needs three would
    // throw for n = 0, 1 and 2, then succeed at n = 3. The bound of 64 ends the loop if no build
    // ever succeeds.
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
        // Also needed after success: that build never reached the armed failure, which would
        // otherwise strike a later allocation.
        kj::stopFailingAllocations();
    }
    // A build that never met a failure would make the checks in the catch block vacuous.
    EXPECT_GT(failures, 0u);
    EXPECT_EQ(kj::findTypeByCrc(id), type);
    EXPECT_EQ(kj::findTypeByName(kjtest::kLateRecordName), type);
    EXPECT_EQ(kj::typeOf<kjtest::LateRecord>(), type);
    EXPECT_EQ(type->fields().count(), 1);
}

TEST(Registration, ThreadsCallingTheGetterAtOnceBuildTheTypeOnce)
{
    // A type is built once a process: a repeated run finds it built.
    if (kj::findTypeByName("RacedChild"))
        GTEST_SKIP() << "the type was built by an earlier run of this test";
    const kj::RTTITypeClass* seen[8] = {};
    {
        std::atomic<bool> go{false};
        kjtest::ThreadGroup threads;
        // The lambda captures the array element itself, so each thread writes a slot of its own
        // and needs no lock. The slots are read after join.
        for (auto& slot : seen)
            ASSERT_TRUE(threads.start([&go, &slot] {
                // Holds the started threads back so that they reach the getter close together.
                while (!go.load())
                    std::this_thread::yield();
                slot = kj::typeOf<kjtest::RacedChild>();
            }));
        go = true;
        threads.join();
    }
    for (const kj::RTTITypeClass* type : seen)
        EXPECT_EQ(type, seen[0]);
    // Read before the last check, whose own call to the parent's getter would raise the count.
    EXPECT_EQ(kjtest::g_parentCalls.load(), 1) << "the parent is asked once, by the one build";
    EXPECT_EQ(kj::findTypeByName("RacedChild"), seen[0]);
    EXPECT_EQ(seen[0]->parent, kj::typeOf<kjtest::CountingParent>());
}

} // namespace
