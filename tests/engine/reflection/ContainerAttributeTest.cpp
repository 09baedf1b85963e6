// The attribute objects of container types, as the text parsers drive them: emptying keeps the
// storage, appending grows by doubling, inserts keep duplicates and hand back the stored value,
// an optional value is assigned over when it holds one.
#include "engine/core/Memory.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <gtest/gtest.h>

namespace kjtest {

// Counts how it is made and assigned.
struct Counted {
    // Both counters are shared by every Counted object, so a test has to zero them right before
    // the calls it measures. Copy construction raises the first, copy assignment the second.
    static inline int constructions = 0;
    static inline int assignments = 0;
    Counted() { ++constructions; }
    Counted(const Counted& other) : value(other.value) { ++constructions; }
    Counted& operator=(const Counted& other)
    {
        value = other.value;
        ++assignments;
        return *this;
    }
    virtual ~Counted() = default;
    int32_t value = 0;
};

} // namespace kjtest

KJ_DECLARE_CLASS(kjtest::Counted);
KJ_REGISTER_CLASS(kjtest::Counted, kj::RTTINoParent, KJ_FIELD(value));

namespace {

// Finds attribute A on the type object of C. A missing one is reported with EXPECT_NE because
// gtest's fatal assertions only work in functions that return void.
template <class C, class A>
const A* attributeOf()
{
    // The template keyword is required: the type of typeOf<C>() depends on C, so without it the <
    // after findAttrib would parse as less-than.
    const A* attribute = kj::typeOf<C>()->template findAttrib<A>();
    EXPECT_NE(attribute, nullptr);
    return attribute;
}

TEST(ContainerAttributes, ClearingAnArrayKeepsItsStorageForTheNextElements)
{
    auto* attribute = attributeOf<kj::Array<kj::String>, kj::RTTIAttribValueContainer>();
    kj::Array<kj::String> names;
    attribute->clear(&names);
    EXPECT_EQ(names.data(), nullptr) << "an empty array is left as it was";
    EXPECT_EQ(names.capacity(), 0);

    for (const char* text : {"a", "b", "c"})
        *static_cast<kj::String*>(attribute->appendDefault(&names)) = text;
    ASSERT_EQ(names.capacity(), 4);
    // Three appends fit in the first block of four, so this address can only change if clear gives
    // the block up.
    const kj::String* block = names.data();
    attribute->clear(&names);
    EXPECT_EQ(names.count(), 0);
    EXPECT_EQ(names.capacity(), 4);
    EXPECT_EQ(names.data(), block);

    // Made after the first fill, so it covers only the refill. Zero allocations also means that a
    // default String takes no heap memory.
    kj::AllocationCounter allocations;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(static_cast<kj::String*>(attribute->appendDefault(&names))->isEmpty());
    if (kj::allocationCountingAvailable()) {
        EXPECT_EQ(allocations.count(), 0u);
    }
    EXPECT_EQ(names.data(), block);
}

TEST(ContainerAttributes, AppendingGrowsByDoublingFromFour)
{
    // The new capacity is twice the old one, but at least four: 1 would double to 2 and becomes 4,
    // while 5 becomes 10.
    auto* attribute = attributeOf<kj::Array<int32_t>, kj::RTTIAttribValueContainer>();
    struct Case {
        int32_t full; // a full array of this capacity
        int32_t grown;
    } cases[] = {{0, 4}, {1, 4}, {4, 8}, {5, 10}};
    for (const Case& c : cases) {
        // A copy has exactly its source's count as capacity.
        kj::Array<int32_t> source;
        for (int32_t i = 0; i < c.full; ++i)
            source.append(i + 1);
        kj::Array<int32_t> values;
        values = source;
        // Fatal because the growth check needs a full array: with spare room the append would
        // leave the capacity alone.
        ASSERT_EQ(values.capacity(), c.full);
        int32_t* added = static_cast<int32_t*>(attribute->appendDefault(&values));
        EXPECT_EQ(values.capacity(), c.grown) << c.full;
        EXPECT_EQ(values.count(), c.full + 1);
        EXPECT_EQ(added, &values.last());
        // The copied elements start at 1, so a 0 shows that the new slot was initialised and is
        // not one of them.
        EXPECT_EQ(*added, 0);
    }
    auto* flags = attributeOf<kj::Array<bool>, kj::RTTIAttribValueContainer>();
    kj::Array<bool> bools;
    EXPECT_FALSE(*static_cast<bool*>(flags->appendDefault(&bools)));
}

TEST(ContainerAttributes, HashInsertKeepsDuplicatesAndReturnsTheStoredValue)
{
    auto* attribute = attributeOf<kj::Hash<kj::String, kj::String>, kj::RTTIAttribKeyValueContainer>();
    kj::Hash<kj::String, kj::String> table;
    kj::String key("k"), first("first"), second("second");
    auto* stored = static_cast<kj::String*>(attribute->insert(&table, &key, &first));
    EXPECT_EQ(stored, table.find("k"));
    attribute->insert(&table, &key, &second);
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(*table.find("k"), "second") << "a lookup finds the value given last";
    // Read through the pointer from the first insert, so the second insert must have left the
    // first entry both unchanged and in place.
    EXPECT_EQ(*stored, "first");
}

TEST(ContainerAttributes, SettingAHeldOptionalValueAssignsOverIt)
{
    auto* attribute = attributeOf<kj::Maybe<kjtest::Counted>, kj::RTTIAttribSingleValueContainer>();
    kj::Maybe<kjtest::Counted> maybe;
    kjtest::Counted given;
    given.value = 4;
    // Zeroed once given exists, since its own construction has been counted too.
    kjtest::Counted::constructions = kjtest::Counted::assignments = 0;
    // The optional is empty here, so the value is copy-constructed into it. The second call finds
    // a value and assigns, which leaves constructions at 1.
    attribute->setValue(&maybe, &given);
    EXPECT_EQ(kjtest::Counted::constructions, 1);
    EXPECT_EQ(kjtest::Counted::assignments, 0);
    given.value = 9;
    attribute->setValue(&maybe, &given);
    EXPECT_EQ(kjtest::Counted::constructions, 1);
    EXPECT_EQ(kjtest::Counted::assignments, 1);
    EXPECT_EQ(maybe.value().value, 9);
}

TEST(ContainerAttributes, ANewSetHasRoomForFourKeys)
{
    const kj::RTTITypeClass* type = kj::typeOf<kj::Set<int32_t>>();
    auto* made = static_cast<kj::Set<int32_t>*>(type->ops.instantiate());
    EXPECT_EQ(made->count(), 0);
    EXPECT_EQ(made->capacity(), 4);
    type->ops.destroy(made);
    // Raw storage for the other pair of operations: construct builds in memory the caller
    // supplies, and destruct ends the object without freeing it. instantiate and destroy above
    // handle the memory as well, so the pairs must not be mixed.
    alignas(kj::Set<int32_t>) unsigned char storage[sizeof(kj::Set<int32_t>)];
    type->ops.construct(storage);
    EXPECT_EQ(reinterpret_cast<kj::Set<int32_t>*>(storage)->capacity(), 4);
    type->ops.destruct(storage);
    EXPECT_TRUE(type->attributes.count() == 0);
}

} // namespace
