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

} // namespace kj

#define KJ_CONCAT_IMPL(a, b) a##b
#define KJ_CONCAT(a, b) KJ_CONCAT_IMPL(a, b)

// A field of the class being registered; extra arguments are attribute objects the field owns.
#define KJ_FIELD(member, ...) ::kj::makeField<&Self::member>(#member, ::kj::nameId(#member) __VA_OPT__(, ) __VA_ARGS__)

#define KJ_REGISTER_CLASS_IMPL(Type, Name, Parent, Plain, ...)                                                          \
    const ::kj::RTTITypeClass* kj::TypeGetter<Type>::get()                                                             \
    {                                                                                                                  \
        /* one guard on the path taken after start-up */                                                               \
        static const ::kj::RTTITypeClass* const registered = [] {                                                      \
            static const ::kj::RTTITypeClass type = ::kj::makeClassType<Type, Parent>(Name, Plain);                    \
            ::kj::registerDynamicType<Type>(&type);                                                                    \
            return &type;                                                                                              \
        }();                                                                                                           \
        return registered;                                                                                             \
    }                                                                                                                  \
    template <>                                                                                                        \
    const ::kj::RTTIFieldList* kj::fieldsOf<Type>()                                                                    \
    {                                                                                                                  \
        using Self [[maybe_unused]] = Type;                                                                            \
        /* the entries are built in place; the last one only ends the list */                                          \
        static ::kj::RTTIField table[] = {__VA_ARGS__ __VA_OPT__(, )::kj::RTTIField::endOfList()};                    \
        static const ::kj::RTTIFieldList list(table, int32_t(sizeof(table) / sizeof(table[0])) - 1);                   \
        return &list;                                                                                                  \
    }                                                                                                                  \
    static const ::kj::TypeRegistrar KJ_CONCAT(kjTypeRegistrar, __LINE__)(::kj::typeOf<Type>())

#define KJ_REGISTER_CLASS(Type, Parent, ...)                                                                            \
    KJ_REGISTER_CLASS_IMPL(Type, ::kj::detail::unqualifiedName(#Type), Parent, false __VA_OPT__(, ) __VA_ARGS__)
#define KJ_REGISTER_CLASS_NAMED(Type, Name, Parent, ...)                                                                \
    KJ_REGISTER_CLASS_IMPL(Type, Name, Parent, false __VA_OPT__(, ) __VA_ARGS__)
// A plain class is written field by field without field ids (engine value types only).
#define KJ_REGISTER_PLAIN_CLASS(Type, Parent, ...)                                                                      \
    KJ_REGISTER_CLASS_IMPL(Type, ::kj::detail::unqualifiedName(#Type), Parent, true __VA_OPT__(, ) __VA_ARGS__)

#define KJ_ENUM_VALUE(value) ::kj::RTTIEnumValue(#value, ::kj::nameId(#value), int32_t(Self::value))

#define KJ_REGISTER_ENUM_NAMED(Type, Name, ...)                                                                         \
    const ::kj::RTTITypeEnum* kj::TypeGetter<Type>::get()                                                              \
    {                                                                                                                  \
        using Self [[maybe_unused]] = Type;                                                                            \
        static const ::kj::RTTIEnumValue values[] = {__VA_ARGS__};                                                     \
        static const ::kj::RTTITypeEnum type(Name, uint32_t(sizeof(Type)), ::kj::initTypeOps<Type>(false), values,     \
                                             int32_t(sizeof(values) / sizeof(values[0])));                             \
        return &type;                                                                                                  \
    }                                                                                                                  \
    static const ::kj::TypeRegistrar KJ_CONCAT(kjTypeRegistrar, __LINE__)(::kj::typeOf<Type>())

#define KJ_REGISTER_ENUM(Type, ...) KJ_REGISTER_ENUM_NAMED(Type, ::kj::detail::unqualifiedName(#Type), __VA_ARGS__)
