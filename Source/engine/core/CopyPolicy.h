#pragma once
// Pointer members that a class's default copy constructor and copy assignment must not copy:
//
//   class PhysicsComponent : public kj::Component<PhysicsComponent> {
//       ...
//       kj::Binding<physics::Body> body;           // the engine object this component made
//       kj::InnerPointer<SensorChannel> current;   // one element of this object's own array
//   };
//
// so that a clone or an assignment never leaves two objects holding one engine binding, nor one
// object pointing into another's storage. Each is one pointer with pointer-like access; the
// owner's own code sets it from a T* (`body = made;`). T may be incomplete where it is declared.
#include <cstddef>

namespace kj {

namespace detail {

// The access both share: get, ->, *, bool and comparison with a pointer or nullptr.
template <class T>
class PointerMember {
public:
    constexpr T* get() const noexcept { return m_pointer; }
    constexpr T* operator->() const noexcept { return m_pointer; }
    constexpr T& operator*() const noexcept { return *m_pointer; }
    constexpr explicit operator bool() const noexcept { return m_pointer != nullptr; }

    friend constexpr bool operator==(const PointerMember& a, std::nullptr_t) noexcept { return a.m_pointer == nullptr; }
    friend constexpr bool operator==(const PointerMember& a, const T* b) noexcept { return a.m_pointer == b; }

protected:
    constexpr PointerMember() noexcept = default;
    constexpr explicit PointerMember(T* pointer) noexcept : m_pointer(pointer) {}

    T* m_pointer = nullptr;
};

} // namespace detail

// A binding to an engine object (a physics body, a sound voice) that belongs to the object
// holding it, so that only that object releases the engine object.
// A copy starts unbound and copy assignment keeps the destination's own binding; a move carries
// the binding with the value (construction leaves the source unbound, assignment swaps the two).
template <class T>
class Binding : public detail::PointerMember<T> {
    using Base = detail::PointerMember<T>;

public:
    constexpr Binding() noexcept = default;
    constexpr Binding(T* pointer) noexcept : Base(pointer) {}
    constexpr Binding(const Binding&) noexcept : Base() {}
    constexpr Binding(Binding&& other) noexcept : Base(other.m_pointer) { other.m_pointer = nullptr; }
    constexpr Binding& operator=(const Binding&) noexcept { return *this; }
    constexpr Binding& operator=(Binding&& other) noexcept
    {
        T* own = this->m_pointer;
        this->m_pointer = other.m_pointer;
        other.m_pointer = own;
        return *this;
    }
    constexpr Binding& operator=(T* pointer) noexcept
    {
        this->m_pointer = pointer;
        return *this;
    }
};

// The id of an engine object (a playing sound's channel) that belongs to the object holding it,
// copied as a Binding is: a copy starts with none (Id{}), copy assignment keeps the destination's
// own id, a move carries the id with the value. Reads as the id itself.
template <class Id>
class BoundId {
public:
    constexpr BoundId() noexcept = default;
    constexpr BoundId(Id id) noexcept : m_id(id) {}
    constexpr BoundId(const BoundId&) noexcept {}
    constexpr BoundId(BoundId&& other) noexcept : m_id(other.m_id) { other.m_id = Id{}; }
    constexpr BoundId& operator=(const BoundId&) noexcept { return *this; }
    constexpr BoundId& operator=(BoundId&& other) noexcept
    {
        Id own = m_id;
        m_id = other.m_id;
        other.m_id = own;
        return *this;
    }
    constexpr BoundId& operator=(Id id) noexcept
    {
        m_id = id;
        return *this;
    }
    constexpr operator Id() const noexcept { return m_id; }

private:
    Id m_id{};
};

// A pointer into the storage of the object holding it (one of its own array elements).
// Every copy or move, construction or assignment, leaves it null in the destination (and in a
// moved-from source), since it would point into storage the destination does not own; only
// assigning an object to itself keeps it.
template <class T>
class InnerPointer : public detail::PointerMember<T> {
    using Base = detail::PointerMember<T>;

public:
    constexpr InnerPointer() noexcept = default;
    constexpr InnerPointer(T* pointer) noexcept : Base(pointer) {}
    constexpr InnerPointer(const InnerPointer&) noexcept : Base() {}
    constexpr InnerPointer(InnerPointer&& other) noexcept : Base() { other.m_pointer = nullptr; }
    constexpr InnerPointer& operator=(const InnerPointer& other) noexcept
    {
        if (this != &other)
            this->m_pointer = nullptr;
        return *this;
    }
    constexpr InnerPointer& operator=(InnerPointer&& other) noexcept
    {
        if (this != &other) {
            this->m_pointer = nullptr;
            other.m_pointer = nullptr;
        }
        return *this;
    }
    constexpr InnerPointer& operator=(T* pointer) noexcept
    {
        this->m_pointer = pointer;
        return *this;
    }
};

static_assert(sizeof(Binding<int>) == sizeof(int*) && sizeof(InnerPointer<int>) == sizeof(int*) &&
              sizeof(BoundId<unsigned long long>) == sizeof(unsigned long long));

} // namespace kj
