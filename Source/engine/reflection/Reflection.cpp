/*
 * Holds the run-time registry of reflected types and builds the type objects for the basic types,
 * the meta types and String. A getter builds its type object once as a function-local static, with
 * the operations to copy, construct and destroy values, and then registers it. From there
 * registerType files it by id and, unless it is an id-only type, by name, which is where
 * findTypeByCrc and findTypeByName look. A separate table maps C++ type_info objects to class
 * types for lookups by dynamic type. Fields and attributes are owned through raw pointers, so
 * moves and destructors must agree on who deletes them.
 */
#include "engine/reflection/Reflection.h"

#include "engine/core/Hash.h"
#include "engine/io/Log.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Reflect.h"

#include <cstdlib>
#include <cxxabi.h>
#include <mutex>

namespace kj {

// Attributes are deleted through RTTIAttrib pointers, by ~RTTIType and ~RTTIField, so the
// destructor of a derived attribute runs only because the base destructor is virtual.
RTTIAttrib::~RTTIAttrib() = default;
RTTIAttribTransient::~RTTIAttribTransient() = default;
RTTIAttribValueContainer::~RTTIAttribValueContainer() = default;
RTTIAttribKeyValueContainer::~RTTIAttribKeyValueContainer() = default;
RTTIAttribSingleValueContainer::~RTTIAttribSingleValueContainer() = default;
RTTIAttribSmartPtr::~RTTIAttribSmartPtr() = default;
RTTIEnumValue::~RTTIEnumValue() = default;

namespace {

// Three indexes over type objects. They hold plain pointers and delete nothing: the getters keep
// the type objects as statics.
struct TypeRegistry {
    Hash<uint32_t, const RTTIType*> byId;
    Hash<String, const RTTIType*> byName;
    Hash<const void*, const RTTITypeClass*> byRuntimeType;

    // Makes room ahead for the many types that arrive during start-up.
    TypeRegistry()
    {
        byId.rehash(256);
        byName.rehash(256);
        byRuntimeType.rehash(256);
    }
};

// Built on first use, because getters in other source files register types during static
// initialisation, whose order across files is not defined. A namespace-level object might not be
// constructed yet at that point.
TypeRegistry& registry()
{
    static TypeRegistry instance;
    return instance;
}

} // namespace

// Files a type under its id and, when name is not null, under its name. Either both entries are
// made or neither is: a failed name insert takes the id entry back.
void addToTypeRegistry(const char* name, uint32_t id, const RTTIType* type)
{
    TypeRegistry& r = registry();
    r.byId.insert(id, type);
    if (!name)
        return;
    try {
        r.byName.insert(name, type);
    } catch (...) {
        // The newest entry of an id heads its chain: this removes the one just added.
        r.byId.remove(id);
        // Passing the failure on leaves the getter's outer static uninitialised, so the next call
        // of the getter tries the registration again.
        throw;
    }
}

// Maps the registration mode to the tables. A type with Registration::None, such as an array type,
// matches neither branch and is entered nowhere.
void registerType(const RTTIType* type)
{
    if (type->registration == RTTIType::Registration::ByNameAndId)
        addToTypeRegistry(type->name, type->id, type);
    else if (type->registration == RTTIType::Registration::ByIdOnly)
        addToTypeRegistry(nullptr, type->id, type);
}

// Returns null for an id that was not registered. Pointer types can be found here but not by name,
// since they are registered by id only.
const RTTIType* findTypeByCrc(uint32_t id)
{
    const RTTIType* const* found = registry().byId.find(id);
    return found ? *found : nullptr;
}

const RTTIType* findTypeByName(const char* name)
{
    const RTTIType* const* found = registry().byName.find(name);
    return found ? *found : nullptr;
}

// The key is the address of the type_info object, not its name, so findDynamicType must be given
// that same object to find the entry.
void addDynamicType(const std::type_info& info, const RTTITypeClass* type)
{
    // A getter whose first build failed at its last step adds its type again.
    TypeRegistry& r = registry();
    // After such a failure the inner static type object is already built, so the retry brings the
    // same pointer; the test keeps it from being entered twice.
    if (!r.byRuntimeType.contains(static_cast<const void*>(&info)))
        r.byRuntimeType.insert(static_cast<const void*>(&info), type);
}

const RTTITypeClass* findDynamicType(const std::type_info& info)
{
    const RTTITypeClass* const* found = registry().byRuntimeType.find(static_cast<const void*>(&info));
    return found ? *found : nullptr;
}

// Returns a readable name for a C++ type, demangled on the first request and served from the cache
// afterwards. Callers must not free the result.
const char* runtimeTypeName(const std::type_info& info)
{
    // Demangled names live until exit.
    struct Names {
        // Guards byInfo. The lock is held from lookup to insert, so two threads asking for the
        // same new type cannot both add it.
        std::mutex mutex;
        Hash<const void*, char*> byInfo;
        ~Names()
        {
            for (auto& entry : byInfo)
                std::free(entry.value);
        }
    };
    static Names names;
    std::lock_guard<std::mutex> lock(names.mutex);
    if (char* const* found = names.byInfo.find(static_cast<const void*>(&info)))
        return *found;
    int status = 0;
    // With a null buffer the demangler allocates the result with malloc, which is why ~Names
    // releases the entries with free. A null result is the sign of failure; status is not read.
    char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    // Falls back to the raw name. It is copied into malloc memory, terminator included, so that
    // the cache can free each entry in the same way.
    if (!demangled) {
        std::size_t length = std::strlen(info.name());
        demangled = static_cast<char*>(std::malloc(length + 1));
        std::memcpy(demangled, info.name(), length + 1);
    }
    names.byInfo.insert(static_cast<const void*>(&info), demangled);
    return demangled;
}

// Type objects.

RTTIType::RTTIType(const char* name_, uint32_t size_, const RTTITypeOps& ops_, RTTIKind kind_, Registration registration_,
                   uint32_t id_)
    : name(name_), id(id_), size(size_), ops(ops_), kind(kind_), registration(registration_)
{
}

// A type owns its attribute objects. For classes they arrive through the RTTITypeClass
// constructor, for which ~RTTITypeClass has nothing more to do.
RTTIType::~RTTIType()
{
    for (RTTIAttrib* attribute : attributes)
        delete attribute;
}

RTTITypeBasic::~RTTITypeBasic() = default;
RTTITypeMeta::~RTTITypeMeta() = default;

RTTITypeEnum::RTTITypeEnum(const char* name_, uint32_t size_, const RTTITypeOps& ops_, const RTTIEnumValue* values_,
                           int32_t count)
    : RTTIType(name_, size_, ops_, RTTIKind::Enum, Registration::ByNameAndId), values(values_, count)
{
}

RTTITypeEnum::~RTTITypeEnum() = default;

// Linear search in declaration order. If two names share a value, the first one wins: with A = 1
// and B = 1, findValue(1) gives A. A value without a name, such as a combination of flags, gives
// null.
const RTTIEnumValue* RTTITypeEnum::findValue(int32_t value) const noexcept
{
    for (const RTTIEnumValue& entry : values)
        if (entry.value == value)
            return &entry;
    return nullptr;
}

const RTTIEnumValue* RTTITypeEnum::findValueByCrc(uint32_t nameCrc) const noexcept
{
    for (const RTTIEnumValue& entry : values)
        if (entry.nameCrc == nameCrc)
            return &entry;
    return nullptr;
}

// The match is exact and case-sensitive against the name as registered: KJ_ENUM_VALUE(In) is found
// by "In", not by "in" or "Mode::In".
const RTTIEnumValue* RTTITypeEnum::findValueByName(const char* valueName) const noexcept
{
    for (const RTTIEnumValue& entry : values)
        if (std::strcmp(entry.name, valueName) == 0)
            return &entry;
    return nullptr;
}

// Takes over the attribute objects: from here on the field deletes them, unless it is moved from.
RTTIField::RTTIField(const char* name_, uint32_t nameCrc_, uint32_t offset_, const RTTIType* type_,
                     ConstArray<RTTIAttrib*>&& attributes_, ReadFn read_, WriteFn write_) noexcept
    : name(name_), nameCrc(nameCrc_), offset(offset_), type(type_), ownsAttributes(true),
      attributes(std::move(attributes_)), read(read_), write(write_)
{
}

RTTIField::RTTIField(RTTIField&& other) noexcept
    : name(other.name), nameCrc(other.nameCrc), offset(other.offset), type(other.type),
      ownsAttributes(other.ownsAttributes), attributes(std::move(other.attributes)), read(other.read),
      write(other.write)
{
    // The duty to delete passes to the new field. Without this both destructors would delete the
    // same attributes if the moved-from array still held its pointers.
    other.ownsAttributes = false;
}

RTTIField::~RTTIField()
{
    if (ownsAttributes)
        for (RTTIAttrib* attribute : attributes)
            delete attribute;
}

RTTITypeClass::RTTITypeClass(const char* name_, uint32_t size_, const RTTITypeOps& ops_, Registration registration,
                             const RTTITypeClass* parent_, uint32_t parentOffset_, const RTTIClassHooks& hooks_,
                             ConstArray<RTTIAttrib*>&& attributes_)
    : RTTIType(name_, size_, ops_, RTTIKind::Class, registration), parent(parent_), parentOffset(parentOffset_),
      hooks(hooks_)
{
    // attributes is a member of the base RTTIType, so it cannot be set in the initialiser list
    // above.
    attributes = std::move(attributes_);
}

RTTITypeClass::~RTTITypeClass() = default;

// Searches the class itself first and then its parents, so a field of a derived class hides one of
// the same name further up. Returns null when the chain has no match.
const RTTIField* RTTITypeClass::findField(const char* fieldName) const
{
    for (const RTTITypeClass* type = this; type; type = type->parent) {
        for (const RTTIField& field : type->fields()) {
            const char* declared = field.name;
            // The prefix is dropped from the declared name only, so m_health is found by "health"
            // and not by "m_health". A name without the prefix is compared whole. Testing the
            // first character first keeps an empty name from being read past its end.
            if (declared[0] == 'm' && declared[1] == '_')
                declared += 2;
            if (std::strcmp(declared, fieldName) == 0)
                return &field;
        }
    }
    return nullptr;
}

// A class counts as derived from itself, since its own offset is 0.
bool RTTITypeClass::isDerivedFrom(const RTTIType* base) const noexcept
{
    return offsetOfBase(base) >= 0;
}

// Adds up the parent offsets on the way to base. If C holds parent B at 8 and B holds A at 16, the
// offset of A in C is 8 + 16 = 24. The result is -1 when base is null or not in the chain; the
// signed 64-bit type keeps that apart from real 32-bit offsets.
int64_t RTTITypeClass::offsetOfBase(const RTTIType* base) const noexcept
{
    int64_t offset = 0;
    for (const RTTITypeClass* type = this; type; type = type->parent) {
        // Compared before adding, so that a match returns the offset of this type and not that of
        // its parent.
        if (type == base)
            return offset;
        offset += type->parentOffset;
    }
    return -1;
}

// Size and id come from the element type, which must be complete by now: 4 elements of i32 give 16
// bytes and the id of i32 minus 1. The count does not enter the id, so arrays of 4 and of 8 share
// one; neither is put into the registry.
RTTITypeArray::RTTITypeArray(const char* name_, const RTTIType* element, int32_t count_, const RTTITypeOps& ops_)
    : RTTIType(name_, uint32_t(count_) * element->size, ops_, RTTIKind::Array, Registration::None, element->id - 1),
      count(count_), elementType(element)
{
}

RTTITypeArray::~RTTITypeArray() = default;

// The id is the pointee's plus 1, while arrays use minus 1, which keeps T, T* and T[n] apart. The
// size is that of a 64-bit pointer.
RTTITypePointer::RTTITypePointer(const char* name_, const RTTIType* pointee, const RTTITypeOps& ops_)
    : RTTIType(name_, 8, ops_, RTTIKind::Pointer, Registration::ByIdOnly, pointee->id + 1), pointeeType(pointee)
{
}

RTTITypePointer::~RTTITypePointer() = default;

namespace detail {

// Only reports: control returns to the caller and the destination stays as it was.
void refuseCopy(const char* typeName)
{
    print_message("trying to copy non-copyable type '%s'!", typeName);
}

void refuseConstruct(const char* typeName)
{
    print_message("trying to construct non-constructible type '%s'!", typeName);
}

void refuseInstantiate(const char* typeName)
{
    print_message("trying to instantiate non-constructible type '%s'!", typeName);
}

} // namespace detail

// Basic types: zero-constructed, copied bytewise, not plain.

namespace {

// Operations for arithmetic types, where copying bytes is enough and destruction has nothing to
// do.
template <class T>
RTTITypeOps basicOps()
{
    RTTITypeOps ops;
    ops.onLoaded = [](void*) {};
    // Source and destination must not overlap, as memcpy requires.
    ops.copy = [](void* destination, const void* source) { std::memcpy(destination, source, sizeof(T)); };
    // The parentheses matter: new T() gives zero, while new T would leave the value indeterminate.
    ops.instantiate = []() -> void* { return new T(); };
    ops.destroy = [](void* object) { delete static_cast<T*>(object); };
    // Null memory is skipped, since placement new would otherwise write the zero through it.
    ops.construct = [](void* memory) {
        if (memory)
            new (memory) T();
    };
    ops.destruct = [](void*) {};
    return ops;
}

// There are no void values, so each operation does nothing and instantiate gives null.
// RTTINoParent starts from this set too.
RTTITypeOps voidOps()
{
    RTTITypeOps ops;
    ops.onLoaded = [](void*) {};
    ops.copy = [](void*, const void*) {};
    ops.instantiate = []() -> void* { return nullptr; };
    ops.destroy = [](void*) {};
    ops.construct = [](void*) {};
    ops.destruct = [](void*) {};
    return ops;
}

// Operations of the type-object classes: they refuse to be copied, constructed or instantiated.
template <class T>
RTTITypeOps metaOps()
{
    RTTITypeOps ops;
    ops.onLoaded = [](void*) {};
    ops.copy = [](void*, const void*) { detail::refuseCopy(runtimeTypeName(typeid(T))); };
    // Callers get null after the message, so they must check the result before using it.
    ops.instantiate = []() -> void* {
        detail::refuseInstantiate(runtimeTypeName(typeid(T)));
        return nullptr;
    };
    ops.construct = [](void*) { detail::refuseConstruct(runtimeTypeName(typeid(T))); };
    // Destroying is still allowed, in contrast to the three refused operations. The object must
    // really be a T, as the cast does not check it.
    ops.destroy = [](void* object) { delete static_cast<T*>(object); };
    ops.destruct = [](void* object) { static_cast<T*>(object)->~T(); };
    return ops;
}

} // namespace

// Two statics are nested on purpose of retrying: the inner one holds the type object, the outer
// one is set only after registration succeeds. If registration throws, the next call registers the
// existing object again. Both initialisations are thread-safe by the language rules.
#define KJ_BASIC_TYPE(Type, Name)                                                                                       \
    const RTTITypeBasic* TypeGetter<Type>::get()                                                                       \
    {                                                                                                                  \
        static const RTTITypeBasic* const built = [] {                                                                 \
            static const RTTITypeBasic type(Name, uint32_t(sizeof(Type)), basicOps<Type>(), RTTIKind::Basic,           \
                                            RTTIType::Registration::ByNameAndId);                                      \
            return registered(type);                                                                                   \
        }();                                                                                                           \
        return built;                                                                                                  \
    }

// The quoted string is the key for lookups by name: findTypeByName("i32") gives the type of
// int32_t.
KJ_BASIC_TYPE(bool, "bool")
KJ_BASIC_TYPE(int8_t, "i8")
KJ_BASIC_TYPE(uint8_t, "u8")
KJ_BASIC_TYPE(int16_t, "i16")
KJ_BASIC_TYPE(uint16_t, "u16")
KJ_BASIC_TYPE(int32_t, "i32")
KJ_BASIC_TYPE(uint32_t, "u32")
KJ_BASIC_TYPE(float, "float")
KJ_BASIC_TYPE(int64_t, "i64")
KJ_BASIC_TYPE(uint64_t, "u64")
KJ_BASIC_TYPE(double, "double")
#undef KJ_BASIC_TYPE

const RTTITypeBasic* TypeGetter<void>::get()
{
    // Written out because sizeof(void) and new void are not valid C++, so the macro cannot serve
    // void.
    static const RTTITypeBasic* const built = [] {
        static const RTTITypeBasic type("void", 0, voidOps(), RTTIKind::Basic, RTTIType::Registration::ByNameAndId);
        return registered(type);
    }();
    return built;
}

// Same pattern as KJ_BASIC_TYPE, with the refusing operations and the kind Meta.
#define KJ_META_TYPE(Type, Name)                                                                                        \
    const RTTITypeMeta* TypeGetter<Type>::get()                                                                        \
    {                                                                                                                  \
        static const RTTITypeMeta* const built = [] {                                                                  \
            static const RTTITypeMeta type(Name, uint32_t(sizeof(Type)), metaOps<Type>(), RTTIKind::Meta,              \
                                           RTTIType::Registration::ByNameAndId);                                       \
            return registered(type);                                                                                   \
        }();                                                                                                           \
        return built;                                                                                                  \
    }

KJ_META_TYPE(RTTIType, "RTTIType")
KJ_META_TYPE(RTTITypeBasic, "RTTITypeBasic")
KJ_META_TYPE(RTTITypeEnum, "RTTITypeEnum")
KJ_META_TYPE(RTTITypePointer, "RTTITypePointer")
KJ_META_TYPE(RTTITypeClass, "RTTITypeClass")
#undef KJ_META_TYPE

const RTTITypeMeta* TypeGetter<RTTINoParent>::get()
{
    static const RTTITypeMeta* const built = [] {
        // Unlike void, this type has size 1, so it needs an instance that exists: the lambda takes
        // voidOps and replaces just the pair that allocates and frees one char. The two must
        // change together, as delete has to match new.
        static const RTTITypeMeta type("RTTINoParent", 1, [] {
            RTTITypeOps ops = voidOps();
            ops.instantiate = []() -> void* { return new char(0); };
            ops.destroy = [](void* object) { delete static_cast<char*>(object); };
            return ops;
        }(), RTTIKind::Meta, RTTIType::Registration::ByNameAndId);
        return registered(type);
    }();
    return built;
}

// kj::String: a tagged i32 length, then one tagged u8 per character.

namespace {

void readString(BinaryInArchiver& reader, void* object)
{
    reader.readStringEntry(*static_cast<String*>(object));
}

// The length goes first so that a reader knows how many characters follow: "abc" writes 3 and then
// three bytes, without the terminating zero. An empty string writes just the length 0 and no
// characters.
void writeString(BinaryOutArchiver& writer, const void* object)
{
    const String& text = *static_cast<const String*>(object);
    writer.writeI32(text.length());
    writer.writeTaggedBytes(reinterpret_cast<const uint8_t*>(text.cStr()), text.length());
}

} // namespace

// Sets up by hand what KJ_REGISTER_CLASS does for other classes, because String has no fields to
// list and brings its own read and write functions.
const RTTITypeClass* TypeGetter<String>::get()
{
    static const RTTITypeClass* const built = [] {
        RTTIClassHooks hooks;
        hooks.getFields = &detail::noFields<String>;
        // The getter is called when the hook runs, not here. Calling it during this build would
        // re-enter the static that is being initialised, which is undefined behaviour.
        hooks.getDynamicType = [](const void*) { return TypeGetter<String>::get(); };
        // A String is treated as its own most derived object, so the pointer comes back unchanged.
        hooks.getMostDerived = [](const void* object) { return object; };
        hooks.readEntry = &readString;
        hooks.writeEntry = &writeString;
        // The hooks must be filled in before this line, since the constructor takes them. The null
        // parent and offset 0 make String the root of its chain.
        static const RTTITypeClass type("String", uint32_t(sizeof(String)), initTypeOps<String>(true),
                                        RTTIType::Registration::ByNameAndId, nullptr, 0, hooks);
        return registered(type);
    }();
    return built;
}

// Every basic and meta type exists before main.
static const TypeRegistrar s_basicTypes[] = {
    TypeRegistrar(typeOf<void>()),          TypeRegistrar(typeOf<bool>()),          TypeRegistrar(typeOf<int8_t>()),
    TypeRegistrar(typeOf<uint8_t>()),       TypeRegistrar(typeOf<int16_t>()),       TypeRegistrar(typeOf<uint16_t>()),
    TypeRegistrar(typeOf<int32_t>()),       TypeRegistrar(typeOf<uint32_t>()),      TypeRegistrar(typeOf<float>()),
    TypeRegistrar(typeOf<int64_t>()),       TypeRegistrar(typeOf<uint64_t>()),      TypeRegistrar(typeOf<double>()),
    TypeRegistrar(typeOf<RTTIType>()),      TypeRegistrar(typeOf<RTTITypeBasic>()), TypeRegistrar(typeOf<RTTITypeEnum>()),
    TypeRegistrar(typeOf<RTTITypePointer>()), TypeRegistrar(typeOf<RTTITypeClass>()), TypeRegistrar(typeOf<RTTINoParent>()),
    TypeRegistrar(typeOf<String>()),
};

} // namespace kj
