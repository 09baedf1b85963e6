/*
 * Lets code that holds only a void* and a type object fill, inspect, save and load the engine's
 * containers. typeOf on a container builds its type object on the first call and returns that same
 * object afterwards. The object offers two paths: the attribute, where there is one, works on the
 * contents by element, pair or pointer, while the readEntry and writeEntry hooks lead to the
 * binary form. Each read takes values in the order and widths in which its write puts them out, so
 * the two must be changed together. A read that throws part way can leave a container partly
 * filled, but the pointer types change only once the pointer has been read.
 */
#pragma once
// Type objects of the container templates. Every instance of one template shares the template's
// name and id ("Array", "Hash", "Set", "Maybe", "SharedPtr", "AutoPtr", "Handle"), is plain, has
// no fields and is not registered; it carries one attribute object that describes its contents.
// kj::BitSet<N> is the registered class "BitSet" with the one field "m_words".
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/BitSet.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/io/Log.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"

namespace kj {

// Attribute objects.

template <class T>
class RTTIAttribArray : public RTTIAttribValueContainer {
public:
    const RTTIType* getValueType() const override { return typeOf<T>(); }
    void clear(void* container) const override { static_cast<Array<T>*>(container)->removeAll(); }
    void* appendDefault(void* container) const override { return &static_cast<Array<T>*>(container)->emplace(); }
};

// The casts undo the type erasure and check nothing: container must be a Hash with exactly these
// three arguments, and key and value must point to a K and a V. An attribute is therefore only
// good for objects of the type it was found on.
template <class K, class V, class Index>
class RTTIAttribHash : public RTTIAttribKeyValueContainer {
public:
    const RTTIType* getKeyType() const override { return typeOf<K>(); }
    const RTTIType* getValueType() const override { return typeOf<V>(); }
    void clear(void* container) const override { static_cast<Hash<K, V, Index>*>(container)->clear(); }
    void* insert(void* container, const void* key, const void* value) const override
    {
        return static_cast<Hash<K, V, Index>*>(container)->insert(*static_cast<const K*>(key),
                                                                  *static_cast<const V*>(value));
    }
};

template <class T>
class RTTIAttribMaybe : public RTTIAttribSingleValueContainer {
public:
    const RTTIType* getValueType() const override { return typeOf<T>(); }
    bool hasValue(const void* holder) const override { return static_cast<const Maybe<T>*>(holder)->hasValue(); }
    // Goes straight to value() without asking whether there is one, so call hasValue first.
    void* getValuePtr(void* holder) const override { return &static_cast<Maybe<T>*>(holder)->value(); }
    // Assigns over a held value; constructs one otherwise.
    void setValue(void* holder, const void* value) const override
    {
        Maybe<T>& maybe = *static_cast<Maybe<T>*>(holder);
        if (maybe.hasValue())
            maybe.value() = *static_cast<const T*>(value);
        else
            maybe.set(*static_cast<const T*>(value));
    }
};

template <class T>
class RTTIAttribHandle : public RTTIAttribSingleValueContainer {
public:
    const RTTIType* getValueType() const override { return typeOf<T>(); }
    bool hasValue(const void* holder) const override { return static_cast<const Handle<T>*>(holder)->hasValue(); }
    void* getValuePtr(void* holder) const override { return static_cast<Handle<T>*>(holder)->get(); }
    void setValue(void*, const void*) const override { print_message("Not implemented!"); }
};

template <class T>
class RTTIAttribAutoPtr : public RTTIAttribSmartPtr {
public:
    const RTTIType* getValueType() const override { return typeOf<T>(); }
    void* get(const void* pointer) const override { return static_cast<const AutoPtr<T>*>(pointer)->get(); }
    // The deleter argument is ignored; the object is handed to reset alone. object must be the
    // address of a T: a cast from void* cannot adjust the address of a derived object whose T part
    // lies at an offset.
    void reset(void* pointer, void* object, void (*)(void*)) const override
    {
        static_cast<AutoPtr<T>*>(pointer)->reset(static_cast<T*>(object));
    }
};

template <class T>
class RTTIAttribSharedPtr : public RTTIAttribSmartPtr {
public:
    const RTTIType* getValueType() const override { return typeOf<T>(); }
    void* get(const void* pointer) const override { return static_cast<const SharedPtr<T>*>(pointer)->get(); }
    void reset(void* pointer, void* object, void (*deleter)(void*)) const override
    {
        SharedPtr<T>& target = *static_cast<SharedPtr<T>*>(pointer);
        // A null object empties the target at once, so no control block is attached for nothing.
        if (!object) {
            target.release();
            return;
        }
        // The object gets its control block in a local pointer first. If attaching throws, target
        // has not been touched and still holds its old object; the assignment is the step that
        // replaces it.
        SharedPtr<T> fresh;
        fresh.attachControlBlock(static_cast<T*>(object), deleter);
        target = fresh;
    }
};

namespace detail {

// Builds the type object of a container instance C.
template <class C>
RTTITypeClass makeContainerType(const char* name, RTTIAttrib* attribute, void (*read)(BinaryInArchiver&, void*),
                                void (*write)(BinaryOutArchiver&, const void*), const RTTITypeOps& ops = initTypeOps<C>(true))
{
    // fields() dereferences what getFields returns, so a container supplies an empty list and not
    // a null hook.
    RTTIClassHooks hooks;
    hooks.getFields = &noFields<C>;
    // Containers answer with their static type, without looking at the object. The typeOf call
    // runs when the hook is called, not here: calling it while the type is being built would enter
    // the initialisation of the same static again.
    hooks.getDynamicType = [](const void*) -> const RTTITypeClass* { return typeOf<C>(); };
    hooks.getMostDerived = [](const void* object) { return object; };
    hooks.readEntry = read;
    hooks.writeEntry = write;
    // Without an attribute the list stays empty and findAttrib returns null, as it does for Set.
    ConstArray<RTTIAttrib*> attributes;
    if (attribute)
        attributes = ConstArray<RTTIAttrib*>{attribute};
    // The type object can be neither copied nor moved, so it must be returned as a temporary,
    // which is built directly in the getter's static. A named local could not be returned.
    // Array<int32_t> and Array<float> both get the id crc32("Array"), so an id cannot tell
    // instances apart; compare the type objects' addresses or the attribute's value types.
    return RTTITypeClass(name, uint32_t(sizeof(C)), ops, RTTIType::Registration::None, nullptr, 0, hooks,
                         std::move(attributes));
}

// Reads a pointer form into a shared pointer (the old reference is released only after success).
template <class T>
void readSharedPtr(BinaryInArchiver& reader, SharedPtr<T>& pointer)
{
    ReadPointer read = reader.readPointer(typeOf<T>());
    if (!read.object) {
        pointer.release();
        return;
    }
    // destroy comes from the type that was actually read, so it has to run on read.object, the
    // address of that whole object. The pointer itself hands out asBase, the same object seen as a
    // T, which may lie at another address when T is not the first base.
    pointer.adopt(static_cast<T*>(read.asBase), read.type->ops.destroy, read.object);
}

} // namespace detail

template <class T>
struct TypeGetter<Array<T>> {
    static const RTTITypeClass* get()
    {
        // Building this object does not ask for typeOf<T>(); getValueType asks for it when called.
        // A class that contains an Array of itself therefore causes no endless recursion here.
        static const RTTITypeClass type = detail::makeContainerType<Array<T>>("Array", new RTTIAttribArray<T>(), &read, &write);
        return &type;
    }

private:
    static void read(BinaryInArchiver& reader, void* object)
    {
        Array<T>& array = *static_cast<Array<T>*>(object);
        int32_t count = 0;
        reader.readI32(count);
        // Runs before the array is touched, so a count refused here leaves the old elements in
        // place.
        reader.checkCountFits(count, 4);
        // Basic values all buffered with their tags right: copied at once.
        if constexpr (BasicValue<T>) {
            // A null view means the values cannot be taken as a block; control then falls to the
            // loops below, which read the same count one by one.
            if (const uint8_t* view = reader.peekTaggedValues<T>(count)) {
                array.resize(count);
                reader.takeTaggedValues(view, array.data(), count);
                return;
            }
        }
        // The elements already there are read in place; the others are added as they arrive.
        if (count < array.count())
            array.resize(count);
        else
            array.reserve(reader.initialCapacity(count, sizeof(T)));
        // With 5 elements present and a count of 3, the array was cut to 3, all are read in place
        // and the next loop adds none. With 2 present and a count of 5, two are read in place and
        // three are added.
        for (T& element : array)
            reader.readValue(element);
        // The reserved room may be less than count, so the array can still grow here. Each element
        // is added before it is read: after a throw the array is short and its last element may be
        // only partly read.
        while (array.count() < count)
            reader.readValue(array.emplace());
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        const Array<T>& array = *static_cast<const Array<T>*>(object);
        writer.writeI32(array.count());
        // read may take these values as a block or one by one, so writeTaggedValues must put out
        // the same bytes as calling writeValue on each element.
        if constexpr (BasicValue<T>) {
            writer.writeTaggedValues(array.data(), array.count());
        } else {
            for (const T& element : array)
                writer.writeValue(element);
        }
    }
};

template <class K, class V, class Index>
struct TypeGetter<Hash<K, V, Index>> {
    using Table = Hash<K, V, Index>;
    static const RTTITypeClass* get()
    {
        static const RTTITypeClass type = detail::makeContainerType<Table>("Hash", new RTTIAttribHash<K, V, Index>(), &read, &write);
        return &type;
    }

private:
    static void read(BinaryInArchiver& reader, void* object)
    {
        Table& table = *static_cast<Table*>(object);
        int64_t count;
        // The width of the count follows Index, here and in write: two bytes for a 16-bit index,
        // four otherwise. Changing a table's Index across that line changes its binary form.
        if constexpr (sizeof(Index) == 2) {
            uint16_t n = 0;
            reader.readU16(n);
            count = n;
        } else {
            uint32_t n = 0;
            reader.readU32(n);
            count = n;
        }
        // Kept in 64 bits, a stored count of 3000000000 stays positive and compares correctly; as
        // an int32_t it would be negative. The check must come before the count is narrowed for
        // initialCapacity.
        if (count > Table::kMaxEntries)
            throw SerializationError(String::format("hash table of %lld entries: at most %lld fit", (long long)count,
                                                    (long long)Table::kMaxEntries));
        reader.checkCountFits(count, 8);
        // Only a count that can stand is a reason to drop what the table held.
        table.clear();
        // Room for the entries at once, as far as the stream backs them, not by doubling.
        int32_t room = reader.initialCapacity(int32_t(count), sizeof(typename Table::Entry));
        if (room > table.capacity())
            table.rehash(room);
        // Entries come in chain order, newest first. Each heads its chain as it is read, and the
        // chains are reversed once at the end (also when the read fails), so that every chain
        // keeps the stored order and the same entry is found first after a round trip, in time
        // linear in the count however many keys collide.
        struct InStoredOrder {
            // If a chain was stored as A, B, C, heading it with each entry in turn gives C, B, A,
            // and the reversal restores A, B, C. The whole table is reversed, which is right only
            // because it was cleared first: older entries would have their order flipped.
            Table& table;
            ~InStoredOrder() { table.reverseChains(); }
        } inStoredOrder{table};
        for (int64_t i = 0; i < count; ++i) {
            K key{};
            reader.readValue(key);
            const Index slot = table.insertSlot(std::move(key));
            // The value is read straight into its slot, so the entry is in the table before its
            // value is known to be good. key has been moved from by now, which is why the undo
            // takes the key from the table. The removal runs before the chains are reversed, and
            // entries read earlier stay.
            try {
                reader.readValue(table.valueAt(slot));
            } catch (...) {
                // An entry whose value could not be read is not kept.
                table.removeSlot(table.keyAt(slot), slot);
                throw;
            }
        }
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        const Table& table = *static_cast<const Table*>(object);
        if constexpr (sizeof(Index) == 2)
            writer.writeU16(uint16_t(table.count()));
        else
            writer.writeU32(uint32_t(table.count()));
        // The order counts as well as the contents: read rebuilds the chains from it, so the
        // iteration must give the entries of a chain from its head onwards.
        for (const auto& entry : table) {
            writer.writeValue(entry.key);
            writer.writeValue(entry.value);
        }
    }
};

template <class T>
struct TypeGetter<Set<T>> {
    static const RTTITypeClass* get()
    {
        // Set passes no attribute, so its keys are reachable through read and write but not
        // through a generic container interface.
        static const RTTITypeClass type = detail::makeContainerType<Set<T>>("Set", nullptr, &read, &write, ops());
        return &type;
    }

private:
    // A set made by construct or instantiate already has room for four keys.
    static RTTITypeOps ops()
    {
        RTTITypeOps result = initTypeOps<Set<T>>(true);
        // The AutoPtr owns the new set while rehash may still throw; detach then gives it to the
        // caller.
        result.instantiate = []() -> void* {
            AutoPtr<Set<T>> set(new Set<T>());
            set->rehash(kInitialRoom);
            return set.detach();
        };
        result.construct = [](void* memory) {
            if (!memory)
                return;
            // A failed rehash leaves an empty set without room, still a valid one.
            static_cast<Set<T>*>(::new (memory) Set<T>())->rehash(kInitialRoom);
        };
        return result;
    }
    static constexpr int64_t kInitialRoom = 4;

    static void read(BinaryInArchiver& reader, void* object)
    {
        Set<T>& set = *static_cast<Set<T>*>(object);
        int32_t count = 0;
        reader.readI32(count);
        reader.checkCountFits(count, 4);
        // Cleared only after the count has passed its check. If a key fails to read later, the old
        // keys are gone and the set holds those read so far.
        set.clear();
        for (int32_t i = 0; i < count; ++i) {
            T key{};
            reader.readValue(key);
            set.insert(std::move(key));
        }
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        const Set<T>& set = *static_cast<const Set<T>*>(object);
        writer.writeI32(set.count());
        for (const T& key : set)
            writer.writeValue(key);
    }
};

template <class T>
struct TypeGetter<Maybe<T>> {
    static const RTTITypeClass* get()
    {
        static const RTTITypeClass type = detail::makeContainerType<Maybe<T>>("Maybe", new RTTIAttribMaybe<T>(), &read, &write);
        return &type;
    }

private:
    static void read(BinaryInArchiver& reader, void* object)
    {
        Maybe<T>& maybe = *static_cast<Maybe<T>*>(object);
        bool present = false;
        reader.readBool(present);
        // The form is one bool, followed by the value only when it is true. A value already held
        // is read over in place; an empty holder first gets a default one, which stays there if
        // the read then throws.
        if (present) {
            if (!maybe.hasValue())
                maybe.set();
            reader.readValue(maybe.value());
        } else {
            maybe.reset();
        }
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        const Maybe<T>& maybe = *static_cast<const Maybe<T>*>(object);
        writer.writeBool(maybe.hasValue());
        if (maybe.hasValue())
            writer.writeValue(maybe.value());
    }
};

template <class T>
struct TypeGetter<SharedPtr<T>> {
    static const RTTITypeClass* get()
    {
        static const RTTITypeClass type =
            detail::makeContainerType<SharedPtr<T>>("SharedPtr", new RTTIAttribSharedPtr<T>(), &read, &write);
        return &type;
    }

private:
    static void read(BinaryInArchiver& reader, void* object)
    {
        detail::readSharedPtr(reader, *static_cast<SharedPtr<T>*>(object));
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        // An empty pointer is written as null, which readSharedPtr turns back into release().
        writer.writePointer(typeOf<T>(), static_cast<const SharedPtr<T>*>(object)->get());
    }
};

template <class T>
struct TypeGetter<AutoPtr<T>> {
    static const RTTITypeClass* get()
    {
        static const RTTITypeClass type =
            detail::makeContainerType<AutoPtr<T>>("AutoPtr", new RTTIAttribAutoPtr<T>(), &read, &write, ops());
        return &type;
    }

private:
    // Copy moves ownership: the target's old object goes (unless it is the same), the source empties.
    static RTTITypeOps ops()
    {
        RTTITypeOps result = initTypeOps<AutoPtr<T>>(true);
        result.copy = [](void* destination, const void* source) {
            // The operation's signature promises a const source, but this copy empties it, so the
            // source must not be an object that was defined const. Copying a larger object through
            // its type's operations takes the pointer away from the original too.
            AutoPtr<T>& from = *const_cast<AutoPtr<T>*>(static_cast<const AutoPtr<T>*>(source));
            // detach runs before reset. When source and destination are the same pointer, it is
            // emptied first and then given its own object back, so nothing is destroyed.
            static_cast<AutoPtr<T>*>(destination)->reset(from.detach());
        };
        return result;
    }

    static void read(BinaryInArchiver& reader, void* object)
    {
        ReadPointer read = reader.readPointer(typeOf<T>());
        // reset comes after readPointer has returned, so a failed read leaves the old object
        // owned.
        static_cast<AutoPtr<T>*>(object)->reset(static_cast<T*>(read.asBase));
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        writer.writePointer(typeOf<T>(), static_cast<const AutoPtr<T>*>(object)->get());
    }
};

template <class T>
struct TypeGetter<Handle<T>> {
    static const RTTITypeClass* get()
    {
        static const RTTITypeClass type = detail::makeContainerType<Handle<T>>("Handle", new RTTIAttribHandle<T>(), &read, &write);
        return &type;
    }

private:
    // The resource's name; an empty name leaves the handle as it was.
    static void read(BinaryInArchiver& reader, void* object)
    {
        String name;
        reader.readValue(name);
        if (!name.isEmpty())
            getResource(*static_cast<Handle<T>*>(object), name.cStr());
    }
    static void write(BinaryOutArchiver& writer, const void* object)
    {
        // Only the name is written, not the resource's contents; read finds the resource again
        // through getResource.
        writer.writeValue(static_cast<const Handle<T>*>(object)->getName());
    }
};

template <int N>
struct TypeGetter<BitSet<N>> {
    using Bits = BitSet<N>;
    using Words = uint32_t[Bits::kWords];

    static const RTTITypeClass* get()
    {
        // Registration is part of initialising built, so it happens once. If it throws, built
        // stays uninitialised and the next call tries again, with type already constructed.
        static const RTTITypeClass* const built = [] {
            RTTIClassHooks hooks;
            hooks.getFields = &fields;
            hooks.getDynamicType = [](const void*) -> const RTTITypeClass* { return TypeGetter::get(); };
            hooks.getMostDerived = [](const void* object) { return object; };
            // The entry is handed to the single field's own read function. The false is the plain
            // argument and matches the one given to initTypeOps; the field's function ignores it.
            hooks.readEntry = [](BinaryInArchiver& reader, void* object) {
                const RTTIField& field = (*fields())[0];
                field.read(reader, object, field, false);
            };
            hooks.writeEntry = [](BinaryOutArchiver& writer, const void* object) {
                const RTTIField& field = (*fields())[0];
                field.write(writer, object, field, false);
            };
            static const RTTITypeClass type("BitSet", uint32_t(sizeof(Bits)), initTypeOps<Bits>(false),
                                            RTTIType::Registration::ByNameAndId, nullptr, 0, hooks);
            return registered(type);
        }();
        return built;
    }

private:
    static const RTTIFieldList* fields()
    {
        // The table is static because the type keeps handing out its fields for as long as the
        // program runs. Offset 0 states that the words begin at the first byte of the BitSet; the
        // two functions go through words() instead, so a change of layout would have to be matched
        // here. The name appears twice and both must agree, since lookups may go by its id.
        static RTTIField table[] = {RTTIField(
            "m_words", nameId("m_words"), 0, typeOf<Words>(), ConstArray<RTTIAttrib*>(),
            [](BinaryInArchiver& reader, void* object, const RTTIField& field, bool) {
                reader.readField(static_cast<Bits*>(object)->words(), field);
            },
            [](BinaryOutArchiver& writer, const void* object, const RTTIField& field, bool) {
                writer.writeField(static_cast<const Bits*>(object)->words(), field);
            })};
        static const RTTIFieldList list(table, 1);
        return &list;
    }
};

} // namespace kj
