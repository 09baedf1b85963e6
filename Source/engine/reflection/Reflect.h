#pragma once
// Registration of reflected classes and enums, one declarative block per type in its source file:
//
//   KJ_REGISTER_CLASS(Foo, Bar,          // class and reflected parent (kj::RTTINoParent for none)
//       KJ_FIELD(m_health),              // one line per field, in field-table order
//       KJ_FIELD(m_cache, new kj::RTTIAttribTransient()))
//
//   KJ_REGISTER_ENUM(Mode, KJ_ENUM_VALUE(In), KJ_ENUM_VALUE(Out))
//
// The header declares the type with KJ_DECLARE_CLASS(Foo) / KJ_DECLARE_ENUM(Mode). Every
// registered type and its field table exist before main runs. The registered name is the C++
// name without its namespaces; the _NAMED forms give another.
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Reflection.h"

namespace kj {

// Builds a type's field table during static initialisation.
struct TypeRegistrar {
    explicit TypeRegistrar(const RTTITypeClass* type) { type->hooks.getFields(); }
    explicit TypeRegistrar(const RTTIType*) {}
};

namespace detail {

// The field names of a registration as written ("KJ_FIELD(a), KJ_FIELD(b, attrib)"), with the
// chain of its reflected parents whose registrations the same source file holds.
struct FieldNameChain {
    const char* fields = nullptr;
    const FieldNameChain* parent = nullptr;
};

constexpr bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The ids of the names after each "KJ_FIELD(" of a registration text; returns how many.
constexpr int collectFieldIds(const char* text, uint32_t* ids, int count, int capacity)
{
    constexpr char kMarker[] = "KJ_FIELD(";
    for (const char* p = text; *p; ++p) {
        int m = 0;
        while (kMarker[m] && p[m] == kMarker[m])
            ++m;
        if (kMarker[m] || (p != text && isNameChar(p[-1])))
            continue;
        p += m;
        while (*p == ' ' || *p == '\n')
            ++p;
        char name[128] = {};
        int length = 0;
        while (isNameChar(p[length]) && length < 127) {
            name[length] = p[length];
            ++length;
        }
        if (count < capacity)
            ids[count] = crc32(name);
        ++count;
    }
    return count;
}

// True when no two fields of the chain share an id.
constexpr bool fieldIdsAreUnique(const char* own, const FieldNameChain& parents)
{
    constexpr int kCapacity = 512;
    uint32_t ids[kCapacity] = {};
    int count = collectFieldIds(own, ids, 0, kCapacity);
    for (const FieldNameChain* chain = &parents; chain; chain = chain->parent)
        if (chain->fields)
            count = collectFieldIds(chain->fields, ids, count, kCapacity);
    if (count > kCapacity)
        return false;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (ids[i] == ids[j])
                return false;
    return true;
}

} // namespace detail

} // namespace kj

// The field names of a parent registered in another source file, of the component levels and of
// RTTINoParent are not known here: the duplicate check then covers the fields it can see.
constexpr kj::detail::FieldNameChain kjFieldNamesOf(const void*)
{
    return {};
}

#define KJ_CONCAT_IMPL(a, b) a##b
#define KJ_CONCAT(a, b) KJ_CONCAT_IMPL(a, b)

// A field of the class being registered; extra arguments are attribute objects the field owns.
#define KJ_FIELD(member, ...) ::kj::makeField<&Self::member>(#member, ::kj::nameId(#member) __VA_OPT__(, ) __VA_ARGS__)

// The type getter alone (KJ_REGISTER_CLASS gives it with the field table and the start-up call).
// It builds the type object on its first call (kj::initTypeOf) and enters it into the registry
// as the last step: a build that throws leaves nothing registered, and the next call builds again.
#define KJ_CLASS_TYPE_GETTER(Type, Name, Parent, Plain)                                                                 \
    const ::kj::RTTITypeClass* kj::TypeGetter<Type>::get()                                                             \
    {                                                                                                                  \
        /* one guard on the path taken after start-up */                                                               \
        static const ::kj::RTTITypeClass* const built = [] {                                                           \
            static const ::kj::RTTITypeClass type = ::kj::initTypeOf<Type, Parent>(Name, Plain);                       \
            ::kj::registerDynamicType<Type>(&type);                                                                    \
            return ::kj::registered(type);                                                                             \
        }();                                                                                                           \
        return built;                                                                                                  \
    }

// The field table alone.
#define KJ_CLASS_FIELD_TABLE(Type, ...)                                                                                 \
    template <>                                                                                                        \
    const ::kj::RTTIFieldList* kj::fieldsOf<Type>()                                                                    \
    {                                                                                                                  \
        using Self [[maybe_unused]] = Type;                                                                            \
        /* the entries are built in place; the last one only ends the list */                                          \
        static ::kj::RTTIField table[] = {__VA_ARGS__ __VA_OPT__(, )::kj::RTTIField::endOfList()};                    \
        static const ::kj::RTTIFieldList list(table, int32_t(sizeof(table) / sizeof(table[0])) - 1);                   \
        return &list;                                                                                                  \
    }

// The whole registration: the duplicate-id check over the fields of the chain that this file can
// see, the getter, the field table and the start-up call that builds both before main.
#define KJ_REGISTER_CLASS_IMPL(Type, Name, Parent, Plain, FieldText, ...)                                               \
    static constexpr ::kj::detail::FieldNameChain KJ_CONCAT(kjParentFields, __LINE__) =                                 \
        kjFieldNamesOf(static_cast<Parent*>(nullptr));                                                                 \
    static_assert(::kj::detail::fieldIdsAreUnique(FieldText, KJ_CONCAT(kjParentFields, __LINE__)),                     \
                  "two fields of " #Type "'s chain have the same id");                                                 \
    [[maybe_unused]] static constexpr ::kj::detail::FieldNameChain kjFieldNamesOf(Type*)                                \
    {                                                                                                                  \
        return {FieldText, &KJ_CONCAT(kjParentFields, __LINE__)};                                                      \
    }                                                                                                                  \
    KJ_CLASS_TYPE_GETTER(Type, Name, Parent, Plain)                                                                    \
    KJ_CLASS_FIELD_TABLE(Type __VA_OPT__(, ) __VA_ARGS__)                                                              \
    static const ::kj::TypeRegistrar KJ_CONCAT(kjTypeRegistrar, __LINE__)(::kj::typeOf<Type>())

#define KJ_REGISTER_CLASS(Type, Parent, ...)                                                                            \
    KJ_REGISTER_CLASS_IMPL(Type, ::kj::detail::unqualifiedName(#Type), Parent, false, #__VA_ARGS__ __VA_OPT__(, )      \
                               __VA_ARGS__)
#define KJ_REGISTER_CLASS_NAMED(Type, Name, Parent, ...)                                                                \
    KJ_REGISTER_CLASS_IMPL(Type, Name, Parent, false, #__VA_ARGS__ __VA_OPT__(, ) __VA_ARGS__)
// A plain class is written field by field without field ids (engine value types only).
#define KJ_REGISTER_PLAIN_CLASS(Type, Parent, ...)                                                                      \
    KJ_REGISTER_CLASS_IMPL(Type, ::kj::detail::unqualifiedName(#Type), Parent, true, #__VA_ARGS__ __VA_OPT__(, )       \
                               __VA_ARGS__)

#define KJ_ENUM_VALUE(value) ::kj::RTTIEnumValue(#value, ::kj::nameId(#value), int32_t(Self::value))

#define KJ_REGISTER_ENUM_NAMED(Type, Name, ...)                                                                         \
    const ::kj::RTTITypeEnum* kj::TypeGetter<Type>::get()                                                              \
    {                                                                                                                  \
        using Self [[maybe_unused]] = Type;                                                                            \
        static const ::kj::RTTIEnumValue values[] = {__VA_ARGS__};                                                     \
        static const ::kj::RTTITypeEnum* const built = [] {                                                            \
            static const ::kj::RTTITypeEnum type(Name, uint32_t(sizeof(Type)), ::kj::initTypeOps<Type>(false), values, \
                                                 int32_t(sizeof(values) / sizeof(values[0])));                         \
            return ::kj::registered(type);                                                                             \
        }();                                                                                                           \
        return built;                                                                                                  \
    }                                                                                                                  \
    static const ::kj::TypeRegistrar KJ_CONCAT(kjTypeRegistrar, __LINE__)(::kj::typeOf<Type>())

#define KJ_REGISTER_ENUM(Type, ...) KJ_REGISTER_ENUM_NAMED(Type, ::kj::detail::unqualifiedName(#Type), __VA_ARGS__)
