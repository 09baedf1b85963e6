#pragma once
// Reflection: one type object per reflected type, reached through kj::typeOf<T>(), with its name,
// id (the CRC-32 of the name), size, lifetime operations, attributes and, for classes, fields.
// Types with names of their own are registered by name and id; the registry is built on first use.
//
// Headers declare a reflected type with KJ_DECLARE_CLASS(T) / KJ_DECLARE_ENUM(T); one source file
// registers it (see Reflect.h).
#include "engine/core/ConstArray.h"
#include "engine/core/Crc32.h"
#include "engine/core/String.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace kj {

class BinaryInArchiver;
class BinaryOutArchiver;

// An empty base that forbids copying.
class NoCopy {
protected:
    constexpr NoCopy() noexcept = default;
    ~NoCopy() = default;

public:
    NoCopy(const NoCopy&) = delete;
    NoCopy& operator=(const NoCopy&) = delete;
};

// Lifetime operations of a type.
struct RTTITypeOps {
    void (*onLoaded)(void* object) = nullptr;
    void (*copy)(void* destination, const void* source) = nullptr;
    void* (*instantiate)() = nullptr;
    void (*destroy)(void* object) = nullptr;
    void (*construct)(void* memory) = nullptr;
    void (*destruct)(void* object) = nullptr;
    // Run by the text parser when it has read an object's block: a non-empty text refuses the
    // block with that reason. Null: nothing to check.
    String (*checkParsed)(const void* object) = nullptr;
    // Written field by field without field ids.
    bool isPlain = false;
};

enum class RTTIKind : uint8_t { Basic, Enum, Class, Array, Pointer, Meta };

class RTTIAttrib : NoCopy {
public:
    virtual ~RTTIAttrib();
};

// Marks a field that is not saved or parsed.
class RTTIAttribTransient : public RTTIAttrib {
public:
    ~RTTIAttribTransient() override;
};

class RTTIType;

// The first attribute of a list that is an A, or null.
template <class A>
const A* findAttribIn(const ConstArray<RTTIAttrib*>& attributes)
{
    for (RTTIAttrib* attribute : attributes)
        if (const A* found = dynamic_cast<const A*>(attribute))
            return found;
    return nullptr;
}

// Describes a container holding values: kj::Array<T>.
class RTTIAttribValueContainer : public RTTIAttrib {
public:
    ~RTTIAttribValueContainer() override;
    virtual const RTTIType* getValueType() const = 0;
    // Destroys the elements; the storage and the capacity stay.
    virtual void clear(void* container) const = 0;
    // Appends one default element and returns its address.
    virtual void* appendDefault(void* container) const = 0;
};

// Describes a container of key-value pairs: kj::Hash<K,V>.
class RTTIAttribKeyValueContainer : public RTTIAttrib {
public:
    ~RTTIAttribKeyValueContainer() override;
    virtual const RTTIType* getKeyType() const = 0;
    virtual const RTTIType* getValueType() const = 0;
    virtual void clear(void* container) const = 0;
    // Stores copies of both, without looking for an equal key; returns the stored value.
    virtual void* insert(void* container, const void* key, const void* value) const = 0;
};

// Describes a holder of at most one value: kj::Maybe<T>, kj::Handle<T>.
class RTTIAttribSingleValueContainer : public RTTIAttrib {
public:
    ~RTTIAttribSingleValueContainer() override;
    virtual const RTTIType* getValueType() const = 0;
    virtual bool hasValue(const void* holder) const = 0;
    virtual void* getValuePtr(void* holder) const = 0;
    virtual void setValue(void* holder, const void* value) const = 0;
};

// Describes an owning pointer: kj::AutoPtr<T>, kj::SharedPtr<T>.
class RTTIAttribSmartPtr : public RTTIAttrib {
public:
    ~RTTIAttribSmartPtr() override;
    virtual const RTTIType* getValueType() const = 0;
    virtual void* get(const void* pointer) const = 0;
    virtual void reset(void* pointer, void* object, void (*deleter)(void*)) const = 0;
};

class RTTIType : NoCopy {
public:
    // Stores the name, id = crc32(name) (or the given id), size and ops. The registry takes the
    // type by id, and by name unless ByIdOnly, once registerType is called: type getters call it
    // last, after everything that can fail, so the registry never names a type that is gone.
    enum class Registration { ByNameAndId, ByIdOnly, None };
    RTTIType(const char* name, uint32_t size, const RTTITypeOps& ops, RTTIKind kind, Registration registration,
             uint32_t id);
    RTTIType(const char* name, uint32_t size, const RTTITypeOps& ops, RTTIKind kind, Registration registration)
        : RTTIType(name, size, ops, kind, registration, crc32(name))
    {
    }
    virtual ~RTTIType();

    // The first attribute that is an A, or null.
    template <class A>
    const A* findAttrib() const
    {
        return findAttribIn<A>(attributes);
    }

    bool isClass() const noexcept { return kind == RTTIKind::Class; }

    const char* name;
    uint32_t id;
    uint32_t size;
    RTTITypeOps ops;
    ConstArray<RTTIAttrib*> attributes;
    RTTIKind kind;
    Registration registration;
};

class RTTITypeBasic : public RTTIType {
public:
    using RTTIType::RTTIType;
    ~RTTITypeBasic() override;
};

class RTTITypeMeta : public RTTIType {
public:
    using RTTIType::RTTIType;
    ~RTTITypeMeta() override;
};

struct RTTIEnumValue {
    constexpr RTTIEnumValue(const char* name_, uint32_t nameCrc_, int32_t value_) noexcept
        : name(name_), nameCrc(nameCrc_), value(value_)
    {
    }
    virtual ~RTTIEnumValue();
    const char* name;
    uint32_t nameCrc;
    int32_t value;
};

// Stores an enum value into an enum of size bytes (1, 2, 4 or 8).
inline void storeEnumValue(void* destination, uint32_t size, int64_t value) noexcept
{
    switch (size) {
    case 1: {
        int8_t v = int8_t(value);
        std::memcpy(destination, &v, 1);
        break;
    }
    case 2: {
        int16_t v = int16_t(value);
        std::memcpy(destination, &v, 2);
        break;
    }
    case 8:
        std::memcpy(destination, &value, 8);
        break;
    default: {
        int32_t v = int32_t(value);
        std::memcpy(destination, &v, 4);
        break;
    }
    }
}

class RTTITypeEnum : public RTTIType {
public:
    RTTITypeEnum(const char* name, uint32_t size, const RTTITypeOps& ops, const RTTIEnumValue* values, int32_t count);
    ~RTTITypeEnum() override;

    const RTTIEnumValue* findValue(int32_t value) const noexcept;
    const RTTIEnumValue* findValueByCrc(uint32_t nameCrc) const noexcept;
    const RTTIEnumValue* findValueByName(const char* name) const noexcept;

    ConstArray<RTTIEnumValue> values;
};

class RTTITypeClass;

// One field of a reflected class.
struct RTTIField {
    using ReadFn = void (*)(BinaryInArchiver& reader, void* object, const RTTIField& field, bool plain);
    using WriteFn = void (*)(BinaryOutArchiver& writer, const void* object, const RTTIField& field, bool plain);

    RTTIField(const char* name, uint32_t nameCrc, uint32_t offset, const RTTIType* type, ConstArray<RTTIAttrib*>&& attributes,
              ReadFn read, WriteFn write) noexcept;
    RTTIField(RTTIField&& other) noexcept;
    // The entry after a field table's last field.
    static RTTIField endOfList() noexcept
    {
        RTTIField end(nullptr, 0, UINT32_MAX, nullptr, ConstArray<RTTIAttrib*>(), nullptr, nullptr);
        end.ownsAttributes = false;
        return end;
    }
    RTTIField(const RTTIField&) = delete;
    RTTIField& operator=(const RTTIField&) = delete;
    ~RTTIField();

    template <class A>
    const A* findAttrib() const
    {
        return findAttribIn<A>(attributes);
    }
    bool isTransient() const { return findAttrib<RTTIAttribTransient>() != nullptr; }

    const char* name; // as declared, with any "m_"
    uint32_t nameCrc;
    uint32_t offset;
    const RTTIType* type;
    bool ownsAttributes;
    ConstArray<RTTIAttrib*> attributes;
    // Binary form of the field's value, generated for its static type.
    ReadFn read;
    WriteFn write;
};

using RTTIFieldList = ConstArray<RTTIField>;

// Hooks of a class type, generated per class.
struct RTTIClassHooks {
    const RTTIFieldList* (*getFields)() = nullptr;
    // The type of the object's most-derived reflected class, and that object's address.
    const RTTITypeClass* (*getDynamicType)(const void* object) = nullptr;
    const void* (*getMostDerived)(const void* object) = nullptr;
    void (*readEntry)(BinaryInArchiver& reader, void* object) = nullptr;
    void (*writeEntry)(BinaryOutArchiver& writer, const void* object) = nullptr;
};

class RTTITypeClass : public RTTIType {
public:
    RTTITypeClass(const char* name, uint32_t size, const RTTITypeOps& ops, Registration registration,
                  const RTTITypeClass* parent, uint32_t parentOffset, const RTTIClassHooks& hooks,
                  ConstArray<RTTIAttrib*>&& attributes = ConstArray<RTTIAttrib*>());
    ~RTTITypeClass() override;

    const RTTIFieldList& fields() const { return *hooks.getFields(); }
    // The field by its name without a leading "m_", in this class and then its parents.
    const RTTIField* findField(const char* name) const;
    bool isDerivedFrom(const RTTIType* base) const noexcept;
    // Byte offset of base's subobject inside an object of this class; -1 when base is no base.
    int64_t offsetOfBase(const RTTIType* base) const noexcept;

    // The instance type of a template (containers) is not registered and has no parent.
    const RTTITypeClass* parent;
    uint32_t parentOffset; // of the parent subobject
    RTTIClassHooks hooks;
};

class RTTITypeArray : public RTTIType {
public:
    RTTITypeArray(const char* name, const RTTIType* element, int32_t count, const RTTITypeOps& ops);
    ~RTTITypeArray() override;

    int32_t count;
    const RTTIType* elementType;
};

class RTTITypePointer : public RTTIType {
public:
    RTTITypePointer(const char* name, const RTTIType* pointee, const RTTITypeOps& ops);
    ~RTTITypePointer() override;

    const RTTIType* pointeeType;
};

// Registry. addToTypeRegistry adds both entries or, when it throws, neither.
void addToTypeRegistry(const char* name, uint32_t id, const RTTIType* type);
// Enters a built type as its registration asks (nothing for Registration::None).
void registerType(const RTTIType* type);
const RTTIType* findTypeByCrc(uint32_t id);
const RTTIType* findTypeByName(const char* name);

// The last step of a type getter's first call: the whole type enters the registry.
template <class X>
const X* registered(const X& type)
{
    registerType(&type);
    return &type;
}

// The platform's run-time name of a type ("int [16]", "Foo*").
const char* runtimeTypeName(const std::type_info& info);

// Maps a polymorphic object's run-time type to its reflected class (filled as classes register).
void addDynamicType(const std::type_info& info, const RTTITypeClass* type);
const RTTITypeClass* findDynamicType(const std::type_info& info);

// The type getter of T: specialised per reflected type.
template <class T, class Enable = void>
struct TypeGetter;

template <class T>
auto typeOf()
{
    return TypeGetter<std::remove_cv_t<T>>::get();
}

// Per-class field tables, defined by the class's registration.
template <class T>
const RTTIFieldList* fieldsOf();

// Plain classes made of count floats and nothing else (vectors, quaternions), specialised beside
// them: the archive reads one as a single block.
template <class T>
struct PlainFloatTuple {
    static constexpr int count = 0;
};

// The marker parent of classes without a reflected base.
struct RTTINoParent {};

// Lifetime operations generated from T's constructors, assignment and destructor.
namespace detail {

template <class T>
concept HasOnLoaded = requires(T& t) { t.onLoaded(); };

template <class T>
concept HasCheckParsed = requires(const T& t) {
    { t.checkParsed() } -> std::same_as<String>;
};

// Classes marked KJ_ZERO_FILLED.
template <class T>
concept ZeroFilled = requires { requires T::kZeroFilled; };

void refuseCopy(const char* typeName);
void refuseConstruct(const char* typeName);
void refuseInstantiate(const char* typeName);

// A zero-filled T from T's own allocator (its pool, when it has one). A throwing constructor
// gives the storage back.
template <class T>
void* instantiateZeroFilled()
{
    constexpr bool kClassAllocator = requires { T::operator new(sizeof(T)); };
    void* memory;
    if constexpr (kClassAllocator) {
        memory = T::operator new(sizeof(T));
    } else {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned classes need their own allocator");
        memory = ::operator new(sizeof(T));
    }
    std::memset(memory, 0, sizeof(T));
    try {
        return ::new (memory) T();
    } catch (...) {
        if constexpr (kClassAllocator)
            T::operator delete(memory);
        else
            ::operator delete(memory);
        throw;
    }
}

} // namespace detail

// instantiate takes T from its class allocator (the pool of a pooled class); construct ignores
// null storage. Both clear the whole object first for a class marked KJ_ZERO_FILLED.
template <class T>
RTTITypeOps initTypeOps(bool isPlain)
{
    RTTITypeOps ops;
    ops.isPlain = isPlain;
    if constexpr (detail::HasOnLoaded<T>)
        ops.onLoaded = [](void* object) { static_cast<T*>(object)->onLoaded(); };
    else
        ops.onLoaded = [](void*) {};
    if constexpr (detail::HasCheckParsed<T>)
        ops.checkParsed = [](const void* object) { return static_cast<const T*>(object)->checkParsed(); };
    if constexpr (std::is_copy_assignable_v<T>)
        ops.copy = [](void* destination, const void* source) {
            *static_cast<T*>(destination) = *static_cast<const T*>(source);
        };
    else
        ops.copy = [](void*, const void*) { detail::refuseCopy(runtimeTypeName(typeid(T))); };
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        if constexpr (detail::ZeroFilled<T>) {
            ops.instantiate = &detail::instantiateZeroFilled<T>;
            ops.construct = [](void* memory) {
                if (memory)
                    ::new (std::memset(memory, 0, sizeof(T))) T();
            };
        } else {
            ops.instantiate = []() -> void* { return new T(); };
            ops.construct = [](void* memory) {
                if (memory)
                    ::new (memory) T();
            };
        }
    } else {
        ops.instantiate = []() -> void* {
            detail::refuseInstantiate(runtimeTypeName(typeid(T)));
            return nullptr;
        };
        ops.construct = [](void*) { detail::refuseConstruct(runtimeTypeName(typeid(T))); };
    }
    if constexpr (std::is_destructible_v<T>) {
        ops.destroy = [](void* object) { delete static_cast<T*>(object); };
        ops.destruct = [](void* object) { static_cast<T*>(object)->~T(); };
    }
    return ops;
}

namespace detail {

// The name after the last "::" of a qualified C++ name.
constexpr const char* unqualifiedName(const char* name)
{
    const char* last = name;
    for (const char* p = name; *p; ++p)
        if (p[0] == ':' && p[1] == ':')
            last = p + 2;
    return last;
}

// Offset of Base inside Derived (0 for the usual single inheritance).
template <class Derived, class Base>
uint32_t baseOffset()
{
    if constexpr (std::is_same_v<Base, RTTINoParent> || std::is_same_v<Base, Derived>) {
        return 0;
    } else {
        alignas(Derived) static unsigned char storage[sizeof(Derived)];
        Derived* derived = reinterpret_cast<Derived*>(storage);
        return uint32_t(reinterpret_cast<unsigned char*>(static_cast<Base*>(derived)) - storage);
    }
}

// A class with a virtual getType (components, spawn descriptions) answers for itself.
template <class T>
concept HasVirtualGetType = std::is_polymorphic_v<T> && requires(const T& t) {
    { t.getType() } -> std::convertible_to<const RTTITypeClass*>;
};

template <class T>
const RTTITypeClass* dynamicTypeOf(const void* object)
{
    if constexpr (HasVirtualGetType<T>) {
        return static_cast<const T*>(object)->getType();
    } else if constexpr (std::is_polymorphic_v<T>) {
        // An object of T itself, the usual case, needs no lookup.
        const std::type_info& info = typeid(*static_cast<const T*>(object));
        if (&info != &typeid(T))
            if (const RTTITypeClass* found = findDynamicType(info))
                return found;
    }
    return typeOf<T>();
}

template <class T>
const void* mostDerivedOf(const void* object)
{
    if constexpr (std::is_polymorphic_v<T>)
        return dynamic_cast<const void*>(static_cast<const T*>(object));
    else
        return object;
}

template <class T>
const RTTIFieldList* noFields()
{
    static const RTTIFieldList empty;
    return &empty;
}

} // namespace detail

// Hooks of a registered class T with its own field table (readEntry/writeEntry in BinaryArchive.h).
template <class T>
void readEntry(BinaryInArchiver& reader, void* object);
template <class T>
void writeEntry(BinaryOutArchiver& writer, const void* object);

template <class T>
RTTIClassHooks classHooks()
{
    RTTIClassHooks hooks;
    hooks.getFields = &fieldsOf<T>;
    hooks.getDynamicType = &detail::dynamicTypeOf<T>;
    hooks.getMostDerived = &detail::mostDerivedOf<T>;
    hooks.readEntry = &readEntry<T>;
    hooks.writeEntry = &writeEntry<T>;
    return hooks;
}

// Builds the type object of a registered class T with reflected parent P (or RTTINoParent):
// operations, then the class part with its parent (built first when it is not yet) and hooks.
// The getter registers the result once it is whole.
template <class T, class P>
RTTITypeClass initTypeOf(const char* name, bool isPlain, RTTIType::Registration registration = RTTIType::Registration::ByNameAndId)
{
    const RTTITypeClass* parent = nullptr;
    if constexpr (!std::is_same_v<P, RTTINoParent>) {
        static_assert(std::is_base_of_v<P, T>, "the parent must be a base of the class");
        parent = typeOf<P>();
    }
    return RTTITypeClass(name, uint32_t(sizeof(T)), initTypeOps<T>(isPlain), registration, parent,
                         detail::baseOffset<T, P>(), classHooks<T>());
}

// Registers T's run-time type for dynamic lookups (polymorphic classes only).
template <class T>
void registerDynamicType(const RTTITypeClass* type)
{
    if constexpr (std::is_polymorphic_v<T>)
        addDynamicType(typeid(T), type);
}

// Basic types.
#define KJ_DECLARE_BASIC_TYPE(Type)                                                                                     \
    template <>                                                                                                        \
    struct TypeGetter<Type> {                                                                                          \
        static const RTTITypeBasic* get();                                                                             \
    };

KJ_DECLARE_BASIC_TYPE(void)
KJ_DECLARE_BASIC_TYPE(bool)
KJ_DECLARE_BASIC_TYPE(int8_t)
KJ_DECLARE_BASIC_TYPE(uint8_t)
KJ_DECLARE_BASIC_TYPE(int16_t)
KJ_DECLARE_BASIC_TYPE(uint16_t)
KJ_DECLARE_BASIC_TYPE(int32_t)
KJ_DECLARE_BASIC_TYPE(uint32_t)
KJ_DECLARE_BASIC_TYPE(float)
KJ_DECLARE_BASIC_TYPE(int64_t)
KJ_DECLARE_BASIC_TYPE(uint64_t)
KJ_DECLARE_BASIC_TYPE(double)
#undef KJ_DECLARE_BASIC_TYPE

// char is an i8; long long and unsigned long long share the 64-bit types.
template <>
struct TypeGetter<char> {
    static const RTTITypeBasic* get() { return TypeGetter<int8_t>::get(); }
};
template <>
struct TypeGetter<long long> {
    static const RTTITypeBasic* get() { return TypeGetter<int64_t>::get(); }
};
template <>
struct TypeGetter<unsigned long long> {
    static const RTTITypeBasic* get() { return TypeGetter<uint64_t>::get(); }
};

template <class T>
concept BasicValue = std::is_arithmetic_v<T>;

// Meta types and the no-parent marker.
#define KJ_DECLARE_META_TYPE(Type)                                                                                      \
    template <>                                                                                                        \
    struct TypeGetter<Type> {                                                                                          \
        static const RTTITypeMeta* get();                                                                              \
    };

KJ_DECLARE_META_TYPE(RTTINoParent)
KJ_DECLARE_META_TYPE(RTTIType)
KJ_DECLARE_META_TYPE(RTTITypeBasic)
KJ_DECLARE_META_TYPE(RTTITypeEnum)
KJ_DECLARE_META_TYPE(RTTITypePointer)
KJ_DECLARE_META_TYPE(RTTITypeClass)
#undef KJ_DECLARE_META_TYPE

// kj::String is the registered plain class "String".
template <>
struct TypeGetter<String> {
    static const RTTITypeClass* get();
};

// Fixed-size arrays: id = element id - 1, not registered.
template <class E, std::size_t N>
struct TypeGetter<E[N]> {
    static const RTTITypeArray* get()
    {
        static const RTTITypeArray type(runtimeTypeName(typeid(E[N])), typeOf<E>(), int32_t(N), initArrayOps());
        return &type;
    }

private:
    static RTTITypeOps initArrayOps()
    {
        RTTITypeOps ops;
        ops.onLoaded = [](void*) {};
        ops.copy = [](void* destination, const void* source) {
            // Elements without copy assignment (owning pointers) copy through their type's operation.
            for (std::size_t i = 0; i < N; ++i) {
                if constexpr (std::is_copy_assignable_v<E>)
                    static_cast<E*>(destination)[i] = static_cast<const E*>(source)[i];
                else
                    typeOf<E>()->ops.copy(static_cast<E*>(destination) + i, static_cast<const E*>(source) + i);
            }
        };
        // Fixed arrays live only inside their enclosing objects: they are not made on their own.
        ops.instantiate = []() -> void* {
            detail::refuseInstantiate(runtimeTypeName(typeid(E)));
            return nullptr;
        };
        ops.destroy = [](void* object) { delete[] static_cast<E*>(object); };
        ops.construct = [](void*) { detail::refuseConstruct(runtimeTypeName(typeid(E))); };
        ops.destruct = [](void* object) {
            for (std::size_t i = 0; i < N; ++i)
                static_cast<E*>(object)[i].~E();
        };
        return ops;
    }
};

// Raw pointers: id = pointee id + 1, registered by id only.
template <class E>
struct TypeGetter<E*> {
    static const RTTITypePointer* get()
    {
        static const RTTITypePointer* const built = [] {
            static const RTTITypePointer type(runtimeTypeName(typeid(E*)), typeOf<E>(), initTypeOps<E*>(false));
            return registered(type);
        }();
        return built;
    }
};

} // namespace kj

// Declares the type getter of a reflected class or enum (in the type's header, at global scope).
#define KJ_DECLARE_CLASS(Type)                                                                                          \
    template <>                                                                                                        \
    struct kj::TypeGetter<Type> {                                                                                      \
        static const ::kj::RTTITypeClass* get();                                                                       \
    }
#define KJ_DECLARE_ENUM(Type)                                                                                           \
    template <>                                                                                                        \
    struct kj::TypeGetter<Type> {                                                                                      \
        static const ::kj::RTTITypeEnum* get();                                                                        \
    }
// Inside a class: its type object's construct and instantiate clear the whole object before the
// constructor runs, so every member the constructor leaves alone starts at zero.
#define KJ_ZERO_FILLED                                                                                                 \
public:                                                                                                                \
    static constexpr bool kZeroFilled = true;
// Lets the registration of Type read its private members (inside the class).
#define KJ_REFLECT_FRIEND(Type) friend struct ::kj::TypeGetter<Type>; template <class> friend const ::kj::RTTIFieldList* ::kj::fieldsOf()
