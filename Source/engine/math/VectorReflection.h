#pragma once
// Type objects of the vector templates: plain classes named "Vector2", "Vector3" and "Vector4"
// whatever the element type, built on first use and not entered in the registry. A value is
// written as its components in order, each as a tagged value of the element type.
//
// The float, int, double and bool instances are built in MathReflection.cpp; a module with
// vectors of another element type includes this header where it reflects them.
#include "engine/math/Vector.h"
#include "engine/reflection/BinaryArchive.h"

namespace kj {

namespace detail {

// The type object of the vector instance V with the given field table getter.
template <class V>
RTTITypeClass makeVectorType(const char* name, const RTTIFieldList* (*fields)())
{
    RTTIClassHooks hooks;
    hooks.getFields = fields;
    hooks.getDynamicType = [](const void*) -> const RTTITypeClass* { return typeOf<V>(); };
    hooks.getMostDerived = [](const void* object) { return object; };
    hooks.readEntry = [](BinaryInArchiver& reader, void* object) {
        for (const RTTIField& field : *typeOf<V>()->hooks.getFields())
            field.read(reader, object, field, true);
    };
    hooks.writeEntry = [](BinaryOutArchiver& writer, const void* object) {
        for (const RTTIField& field : *typeOf<V>()->hooks.getFields())
            field.write(writer, object, field, true);
    };
    return RTTITypeClass(name, uint32_t(sizeof(V)), initTypeOps<V>(true), RTTIType::Registration::None, nullptr, 0,
                         hooks);
}

} // namespace detail

template <class T>
const RTTITypeClass* TypeGetter<Vector2<T>>::get()
{
    static const RTTITypeClass type = detail::makeVectorType<Vector2<T>>("Vector2", &fields);
    return &type;
}

template <class T>
const RTTIFieldList* TypeGetter<Vector2<T>>::fields()
{
    using V = Vector2<T>;
    static RTTIField table[] = {makeField<&V::x>("x", nameId("x")), makeField<&V::y>("y", nameId("y")),
                                RTTIField::endOfList()};
    static const RTTIFieldList list(table, 2);
    return &list;
}

template <class T>
const RTTITypeClass* TypeGetter<Vector3<T>>::get()
{
    static const RTTITypeClass type = detail::makeVectorType<Vector3<T>>("Vector3", &fields);
    return &type;
}

template <class T>
const RTTIFieldList* TypeGetter<Vector3<T>>::fields()
{
    using V = Vector3<T>;
    static RTTIField table[] = {makeField<&V::x>("x", nameId("x")), makeField<&V::y>("y", nameId("y")),
                                makeField<&V::z>("z", nameId("z")), RTTIField::endOfList()};
    static const RTTIFieldList list(table, 3);
    return &list;
}

template <class T>
const RTTITypeClass* TypeGetter<Vector4<T>>::get()
{
    static const RTTITypeClass type = detail::makeVectorType<Vector4<T>>("Vector4", &fields);
    return &type;
}

template <class T>
const RTTIFieldList* TypeGetter<Vector4<T>>::fields()
{
    using V = Vector4<T>;
    static RTTIField table[] = {makeField<&V::x>("x", nameId("x")), makeField<&V::y>("y", nameId("y")),
                                makeField<&V::z>("z", nameId("z")), makeField<&V::w>("w", nameId("w")),
                                RTTIField::endOfList()};
    static const RTTIFieldList list(table, 4);
    return &list;
}

} // namespace kj
