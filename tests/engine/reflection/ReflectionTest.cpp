/*
 * Checks the type objects returned by kj::typeOf, first as data and then by working on live
 * objects through them. The early tests compare them by address with what the name and id lookups
 * return, which settles which types are registered and how ids, fields and parents are recorded.
 * The later ones call the operations, hooks and attributes, which take untyped pointers, so each
 * call must pair an object with the type it really has. Type objects are shared by the whole
 * program, while the values worked on are local to each test.
 */
#include "support/ReflectionSupport.h"

#include "engine/reflection/StreamTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kjtest;

// The id of a basic type is the CRC of its registered name, so both lookups must lead to the very
// object that typeOf returns.
TEST(Reflection, BasicTypesAreRegisteredByNameAndId)
{
    struct Case {
        const char* name;
        const kj::RTTIType* type;
        uint32_t size;
    } cases[] = {
        {"bool", kj::typeOf<bool>(), 1},      {"i8", kj::typeOf<int8_t>(), 1},     {"u8", kj::typeOf<uint8_t>(), 1},
        {"i16", kj::typeOf<int16_t>(), 2},    {"u16", kj::typeOf<uint16_t>(), 2},  {"i32", kj::typeOf<int32_t>(), 4},
        {"u32", kj::typeOf<uint32_t>(), 4},   {"float", kj::typeOf<float>(), 4},   {"i64", kj::typeOf<int64_t>(), 8},
        {"u64", kj::typeOf<uint64_t>(), 8},   {"double", kj::typeOf<double>(), 8}, {"void", kj::typeOf<void>(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kj::findTypeByName(c.name), c.type) << c.name;
        EXPECT_EQ(kj::findTypeByCrc(kj::crc32(c.name)), c.type) << c.name;
        EXPECT_EQ(c.type->id, kj::crc32(c.name));
        EXPECT_EQ(c.type->size, c.size) << c.name;
        EXPECT_EQ(c.type->kind, kj::RTTIKind::Basic);
        // False here but true for String and the containers further down, so isPlain can't be read
        // as "may be copied byte by byte".
        EXPECT_FALSE(c.type->ops.isPlain);
    }
    // char has no type object of its own: a char field is reported as i8.
    EXPECT_EQ(kj::typeOf<char>(), kj::typeOf<int8_t>());
    // A template name such as Array finds nothing, just like an unknown name, because container
    // types stay out of the registry.
    EXPECT_EQ(kj::findTypeByName("Array"), nullptr);
    EXPECT_EQ(kj::findTypeByName("no such type"), nullptr);
    EXPECT_EQ(kj::findTypeByCrc(0x12345678u), nullptr);
}

TEST(Reflection, ClassesExistBeforeMainAndKeepTheirObject)
{
    // Registered during static initialisation, so found by name without calling the getter.
    const kj::RTTIType* byName = kj::findTypeByName("Record");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName, kj::typeOf<Record>());
    EXPECT_EQ(kj::typeOf<Record>(), kj::typeOf<Record>());
    EXPECT_EQ(kj::findTypeByCrc(kj::crc32("Record")), byName);
    EXPECT_STREQ(kj::findTypeByName("String")->name, "String");
    // A literal catches a change in the hash function itself, which a comparison with
    // crc32("String") would let through.
    EXPECT_EQ(kj::typeOf<kj::String>()->id, 0x9912B79Fu);
    EXPECT_TRUE(kj::typeOf<kj::String>()->ops.isPlain);
    EXPECT_EQ(kj::typeOf<Record>()->size, sizeof(Record));
    EXPECT_EQ(kj::typeOf<Record>()->parent, kj::typeOf<Base>());
    // A null parent marks the top of a hierarchy, also for a class that others derive from.
    EXPECT_EQ(kj::typeOf<Base>()->parent, nullptr);
}

TEST(Reflection, FieldTables)
{
    const kj::RTTIFieldList& fields = kj::typeOf<Base>()->fields();
    // Fatal, since the lines below index both entries.
    ASSERT_EQ(fields.count(), 2);
    EXPECT_STREQ(fields[0].name, "m_state");
    // The stored CRC covers the full declared name, prefix included, whereas findField further
    // down wants the name without it. A CRC of "state" would not match this entry.
    EXPECT_EQ(fields[0].nameCrc, kj::crc32("m_state"));
    EXPECT_EQ(fields[0].offset, offsetof(Base, m_state));
    EXPECT_EQ(fields[0].type, kj::typeOf<int32_t>());
    EXPECT_EQ(fields[1].offset, offsetof(Base, speed));
    EXPECT_TRUE(fields[0].ownsAttributes);
    EXPECT_EQ(fields[0].attributes.count(), 0);

    const kj::RTTITypeClass* record = kj::typeOf<Record>();
    EXPECT_EQ(record->findField("state"), &fields[0]); // found through the parent, without "m_"
    EXPECT_EQ(record->findField("m_state"), nullptr);
    EXPECT_EQ(record->findField("tone")->type, kj::typeOf<Tone>());
    EXPECT_EQ(record->findField("nothing"), nullptr);

    const kj::RTTIField* matrix = record->findField("matrix");
    ASSERT_EQ(matrix->type->kind, kj::RTTIKind::Array);
    // The cast is valid only because the kind was checked just above; type is a pointer to the
    // common base.
    auto* array = static_cast<const kj::RTTITypeArray*>(matrix->type);
    EXPECT_EQ(array->count, 16);
    EXPECT_EQ(array->elementType, kj::typeOf<float>());
    // An array type takes its element's name CRC minus one, and pointer types use plus one. The
    // count plays no part in the id, so float arrays of different lengths would share it. The size
    // does depend on it: 16 floats of 4 bytes give 64.
    EXPECT_EQ(array->id, kj::crc32("float") - 1);
    EXPECT_EQ(array->size, 64u);
    EXPECT_EQ(kj::findTypeByCrc(array->id), nullptr);

    EXPECT_TRUE(kj::typeOf<Containers>()->findField("wide")->isTransient());
    EXPECT_FALSE(kj::typeOf<Containers>()->findField("ints")->isTransient());
    EXPECT_EQ(kj::typeOf<Secret>()->findField("hidden")->offset, 0u);
}

TEST(Reflection, Derivation)
{
    // A type counts as derived from itself, so a caller that needs a strict subclass must compare
    // the addresses as well.
    EXPECT_TRUE(kj::typeOf<Record>()->isDerivedFrom(kj::typeOf<Record>()));
    EXPECT_TRUE(kj::typeOf<Record>()->isDerivedFrom(kj::typeOf<Base>()));
    EXPECT_FALSE(kj::typeOf<Base>()->isDerivedFrom(kj::typeOf<Record>()));
    EXPECT_FALSE(kj::typeOf<Circle>()->isDerivedFrom(kj::typeOf<Base>()));

    Circle circle;
    // Seen through the base on purpose: the hook gets a Shape pointer and must still answer
    // Circle, so the result comes from the object and not from the static type.
    const Shape& shape = circle;
    EXPECT_EQ(kj::typeOf<Shape>()->hooks.getDynamicType(&shape), kj::typeOf<Circle>());
    Base base;
    EXPECT_EQ(kj::typeOf<Base>()->hooks.getDynamicType(&base), kj::typeOf<Base>());
}

TEST(Reflection, PointerTypesAreRegisteredByIdOnly)
{
    const kj::RTTITypePointer* pointer = kj::typeOf<Shape*>();
    EXPECT_EQ(pointer->id, kj::crc32("Shape") + 1);
    EXPECT_EQ(pointer->size, 8u);
    EXPECT_EQ(pointer->pointeeType, kj::typeOf<Shape>());
    EXPECT_EQ(kj::findTypeByCrc(pointer->id), pointer);
    // A pointer type does have a name, but looking it up finds nothing; only the id leads back to
    // it.
    EXPECT_EQ(kj::findTypeByName(pointer->name), nullptr);
}

TEST(Reflection, ContainerTypesShareTheirTemplateNameAndAreNotRegistered)
{
    const kj::RTTITypeClass* ints = kj::typeOf<kj::Array<int32_t>>();
    const kj::RTTITypeClass* floats = kj::typeOf<kj::Array<float>>();
    // Two element types give two type objects with the same name and id, so neither of those tells
    // Array<int32_t> from Array<float>. Compare addresses, or ask the attribute for its value
    // type.
    EXPECT_NE(ints, floats);
    EXPECT_STREQ(ints->name, "Array");
    EXPECT_EQ(ints->id, 0x60CDC1B3u);
    EXPECT_EQ(floats->id, 0x60CDC1B3u);
    EXPECT_EQ(ints->size, 16u);
    struct Case {
        const kj::RTTITypeClass* type;
        const char* name;
        uint32_t id;
        uint32_t size;
        // How many attribute objects the type carries. Set is the one entry with none, so code
        // that fills containers through attributes finds nothing to call on it.
        int attributes;
    } cases[] = {
        {kj::typeOf<kj::SharedPtr<Shape>>(), "SharedPtr", 0xB98123B3u, 16, 1},
        {kj::typeOf<kj::Hash<kj::String, kj::String>>(), "Hash", 0x718ACD86u, 32, 1},
        {kj::typeOf<kj::Set<int32_t>>(), "Set", 0xDE59633Cu, 32, 0},
        {kj::typeOf<kj::Maybe<kj::String>>(), "Maybe", 0xD4E834AEu, 144, 1},
        {kj::typeOf<kj::Maybe<bool>>(), "Maybe", 0xD4E834AEu, 2, 1},
        {kj::typeOf<kj::Handle<Texture>>(), "Handle", 0x962C25EFu, 152, 1},
        {kj::typeOf<kj::AutoPtr<Shape>>(), "AutoPtr", kj::crc32("AutoPtr"), 8, 1},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type->name, c.name);
        EXPECT_EQ(c.type->id, c.id) << c.name;
        EXPECT_EQ(c.type->size, c.size) << c.name;
        EXPECT_EQ(c.type->attributes.count(), c.attributes) << c.name;
        EXPECT_TRUE(c.type->ops.isPlain) << c.name;
        EXPECT_EQ(c.type->fields().count(), 0) << c.name;
        EXPECT_EQ(c.type->parent, nullptr);
        // Null is accepted and the type itself comes back, so for containers the hook answers
        // without needing an object.
        EXPECT_EQ(c.type->hooks.getDynamicType(nullptr), c.type);
        EXPECT_NE(kj::findTypeByName(c.name) , c.type);
    }
    EXPECT_EQ(kj::findTypeByName("SharedPtr"), nullptr);
    EXPECT_EQ(kj::findTypeByCrc(0x60CDC1B3u), nullptr);
    // The attribute object is made once.
    EXPECT_EQ(kj::typeOf<kj::Array<int32_t>>()->attributes[0], ints->attributes[0]);
}

// Unlike the containers above, BitSet is found by name and by id, exposes its storage as a field
// and isn't plain. The size follows from the template argument: 320 bits / 8 = 40 bytes.
TEST(Reflection, BitSetIsARegisteredClassWithOneField)
{
    const kj::RTTITypeClass* bits = kj::typeOf<kj::BitSet<320>>();
    EXPECT_EQ(bits->id, 0xA235921Du);
    EXPECT_EQ(bits->size, 40u);
    EXPECT_FALSE(bits->ops.isPlain);
    EXPECT_EQ(kj::findTypeByName("BitSet"), bits);
    EXPECT_EQ(kj::findTypeByCrc(0xA235921Du), bits);
    ASSERT_EQ(bits->fields().count(), 1);
    EXPECT_STREQ(bits->fields()[0].name, "m_words");
    EXPECT_EQ(bits->fields()[0].nameCrc, 0x3D8AA1E8u);
    EXPECT_EQ(bits->fields()[0].type->id, 0x91C74718u);
}

TEST(Reflection, ContainerAttributes)
{
    kj::Array<int32_t> ints;
    auto* arrayAttrib = kj::typeOf<kj::Array<int32_t>>()->findAttrib<kj::RTTIAttribValueContainer>();
    ASSERT_NE(arrayAttrib, nullptr);
    EXPECT_EQ(arrayAttrib->getValueType(), kj::typeOf<int32_t>());
    *static_cast<int32_t*>(arrayAttrib->appendDefault(&ints)) = 4;
    EXPECT_EQ(ints.count(), 1);
    EXPECT_EQ(ints[0], 4);
    arrayAttrib->clear(&ints);
    EXPECT_EQ(ints.count(), 0);
    // findAttrib goes by attribute class and returns null when the type has none of that class,
    // which is how a caller can tell a list from a key-value table.
    EXPECT_EQ(kj::typeOf<kj::Array<int32_t>>()->findAttrib<kj::RTTIAttribKeyValueContainer>(), nullptr);

    kj::Hash<kj::String, kj::String> table;
    auto* hashAttrib = kj::typeOf<kj::Hash<kj::String, kj::String>>()->findAttrib<kj::RTTIAttribKeyValueContainer>();
    kj::String key("k"), value("v");
    // Key and value are passed by address, with no type check possible at the call; they must be
    // of the types that getKeyType and its value counterpart report.
    hashAttrib->insert(&table, &key, &value);
    EXPECT_STREQ(table.find("k")->cStr(), "v");
    EXPECT_EQ(hashAttrib->getKeyType(), kj::typeOf<kj::String>());

    kj::Maybe<float> maybe;
    auto* maybeAttrib = kj::typeOf<kj::Maybe<float>>()->findAttrib<kj::RTTIAttribSingleValueContainer>();
    EXPECT_FALSE(maybeAttrib->hasValue(&maybe));
    float two = 2;
    maybeAttrib->setValue(&maybe, &two);
    EXPECT_EQ(*static_cast<float*>(maybeAttrib->getValuePtr(&maybe)), 2.0f);

    kj::SharedPtr<Shape> shared;
    auto* sharedAttrib = kj::typeOf<kj::SharedPtr<Shape>>()->findAttrib<kj::RTTIAttribSmartPtr>();
    // The object arrives untyped, so the destroy function of its real class, Circle, is handed
    // over along with it, although the pointer is declared for Shape.
    sharedAttrib->reset(&shared, new Circle, kj::typeOf<Circle>()->ops.destroy);
    EXPECT_NE(dynamic_cast<Circle*>(shared.get()), nullptr);
    EXPECT_EQ(sharedAttrib->get(&shared), shared.get());
    // Resetting to null empties the pointer, and no destroy function is needed for that.
    sharedAttrib->reset(&shared, nullptr, nullptr);
    EXPECT_FALSE(shared);

    kj::AutoPtr<Shape> owned;
    auto* autoAttrib = kj::typeOf<kj::AutoPtr<Shape>>()->findAttrib<kj::RTTIAttribSmartPtr>();
    // No destroy function is given here. AutoPtr is 8 bytes, the size of the pointer alone, where
    // SharedPtr has 16.
    autoAttrib->reset(&owned, new Shape, nullptr);
    EXPECT_NE(owned.get(), nullptr);

    kj::Handle<Texture> handle;
    auto* handleAttrib = kj::typeOf<kj::Handle<Texture>>()->findAttrib<kj::RTTIAttribSingleValueContainer>();
    testing::internal::CaptureStderr();
    handleAttrib->setValue(&handle, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Not implemented!"), std::string::npos);
}

TEST(Reflection, TypeOperations)
{
    const kj::RTTITypeClass* type = kj::typeOf<Record>();
    // Default-constructed on the heap, as the 7 in m_state shows; the object belongs to the test
    // until destroy is called with the same type.
    void* object = type->ops.instantiate();
    EXPECT_EQ(static_cast<Record*>(object)->m_state, 7);
    Record source;
    source.name = "copied";
    // The destination comes first. Both arguments are untyped, so swapping them would compile and
    // overwrite source instead.
    type->ops.copy(object, &source);
    EXPECT_STREQ(static_cast<Record*>(object)->name.cStr(), "copied");
    type->ops.onLoaded(object);
    EXPECT_EQ(static_cast<Record*>(object)->loads, 1);
    type->ops.destroy(object);

    // The buffer needs the alignment of Record as well as its size, because construct builds the
    // object right in it.
    alignas(Record) unsigned char storage[sizeof(Record)];
    type->ops.construct(storage);
    EXPECT_EQ(reinterpret_cast<Record*>(storage)->speed, 1.5f);
    type->ops.destruct(storage);
}

TEST(Reflection, ConstructIgnoresNullStorage)
{
    const kj::RTTIType* types[] = {kj::typeOf<int32_t>(), kj::typeOf<double>(), kj::typeOf<kj::String>(),
                                   kj::typeOf<Tone>(), kj::typeOf<Record>(), kj::typeOf<Circle>()};
    for (const kj::RTTIType* type : types) {
        SCOPED_TRACE(type->name);
        // There is nothing to compare: the test passes if neither call touches the null address.
        // The types cover basic, class and enum kinds, which may each have their own
        // implementation.
        type->ops.construct(nullptr);
        type->ops.destroy(nullptr);
    }
}

TEST(Reflection, TypeObjectsRefuseToBeCopiedOrMade)
{
    // The classes that describe types are themselves described, with kind Meta, and can be found
    // by name like any other registered type.
    const kj::RTTITypeMeta* meta = kj::typeOf<kj::RTTIType>();
    EXPECT_EQ(kj::findTypeByName("RTTIType"), meta);
    // An empty class still occupies one byte in C++.
    EXPECT_EQ(kj::findTypeByName("RTTINoParent")->size, 1u);
    for (const char* name : {"RTTITypeBasic", "RTTITypeEnum", "RTTITypePointer", "RTTITypeClass"})
        EXPECT_EQ(kj::findTypeByName(name)->kind, kj::RTTIKind::Meta) << name;

    const kj::RTTIType* floatType = kj::typeOf<float>();
    const char* nameBefore = floatType->name;
    testing::internal::CaptureStderr();
    // The target is the live type object of float, hence the const_cast. If the copy went through,
    // float would carry the name and id of i32 for the rest of the run, so the name is compared
    // afterwards.
    meta->ops.copy(const_cast<kj::RTTIType*>(floatType), kj::typeOf<int32_t>());
    // A refused instantiate logs and returns null, so callers have to check the result before
    // using it.
    void* made = meta->ops.instantiate();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(floatType->name, nameBefore);
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(log.find("trying to copy non-copyable type 'kj::RTTIType'!"), std::string::npos) << log;
    EXPECT_NE(log.find("trying to instantiate non-constructible type 'kj::RTTIType'!"), std::string::npos) << log;
}

TEST(Reflection, Enums)
{
    struct Case {
        const kj::RTTITypeEnum* type;
        const char* name;
        const char* value;
        uint32_t crc;
        int32_t number;
    } cases[] = {
        {kj::typeOf<kj::SeekOrigin>(), "SeekOrigin", "Begin", 0xbb44ba11u, 0},
        {kj::typeOf<kj::SeekOrigin>(), "SeekOrigin", "Current", 0x134e0d97u, 1},
        {kj::typeOf<kj::SeekOrigin>(), "SeekOrigin", "End", 0x38b17551u, 2},
        {kj::typeOf<kj::StreamMode>(), "StreamMode", "In", 0xCA68AAECu, 0},
        {kj::typeOf<kj::StreamMode>(), "StreamMode", "Out", 0x81A72B79u, 1},
        {kj::typeOf<Tone>(), "Tone", "High", kj::crc32("High"), 5},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.type->name, c.name);
        EXPECT_EQ(kj::findTypeByName(c.name), c.type);
        EXPECT_EQ(c.type->size, 4u);
        const kj::RTTIEnumValue* value = c.type->findValueByName(c.value);
        // Fatal, because value is dereferenced next.
        ASSERT_NE(value, nullptr) << c.value;
        EXPECT_EQ(value->nameCrc, c.crc) << c.value;
        EXPECT_EQ(value->value, c.number) << c.value;
        // Looking up by name, number or CRC must give the same entry, not just an equal one.
        EXPECT_EQ(c.type->findValue(c.number), value);
        EXPECT_EQ(c.type->findValueByCrc(c.crc), value);
    }
    // Enum numbers may have gaps: Tone has High at 5 but nothing at 3. findValue therefore has to
    // match the number and can't use it as an index.
    EXPECT_EQ(kj::typeOf<Tone>()->findValue(3), nullptr);
}

} // namespace
