#pragma once
// Collision geometries as plain values: each begins with its type tag, followed by the
// parameters of that type in the order they are declared. The values are in physics space: the
// caller exchanges the engine's x and z before it fills them, so physics x is the engine's up
// axis. Geometries are shared through kj::SharedPtr<PhysicsGeometry>, made by kj::makeShared:
//
//   kj::SharedPtr<kj::PhysicsGeometry> body = kj::makeShared<kj::CapsuleGeometry>(0.5f, 0.5f);
//   if (body->getType() == kj::PhysicsGeometryType::Capsule) ...
#include "engine/core/SharedPtr.h"
#include "engine/math/Vector.h"

#include <concepts>
#include <cstdint>
#include <utility>

namespace kj {

// The tag a geometry begins with. The values are fixed; 1 names no geometry here.
enum class PhysicsGeometryType : int32_t {
    Sphere = 0,
    Capsule = 2,
    Box = 3,
};

// The tag alone. A geometry is made as one of the types below, which the tag names; it is
// never deleted through this base (the destructor is protected).
class PhysicsGeometry {
public:
    PhysicsGeometryType getType() const noexcept { return m_type; }

protected:
    explicit constexpr PhysicsGeometry(PhysicsGeometryType type) noexcept : m_type(type) {}
    PhysicsGeometry(const PhysicsGeometry&) noexcept = default;
    PhysicsGeometry& operator=(const PhysicsGeometry&) noexcept = default;
    ~PhysicsGeometry() = default;

    PhysicsGeometryType m_type;
};

struct SphereGeometry : PhysicsGeometry {
    explicit constexpr SphereGeometry(float radius_) noexcept
        : PhysicsGeometry(PhysicsGeometryType::Sphere), radius(radius_)
    {
    }

    float radius;
};

// A capsule along the physics x axis (upright in the engine). halfHeight is half the distance
// between the centres of its caps; the whole capsule is 2 * (halfHeight + radius) long.
struct CapsuleGeometry : PhysicsGeometry {
    constexpr CapsuleGeometry(float radius_, float halfHeight_) noexcept
        : PhysicsGeometry(PhysicsGeometryType::Capsule), radius(radius_), halfHeight(halfHeight_)
    {
    }

    float radius;
    float halfHeight;
};

struct BoxGeometry : PhysicsGeometry {
    explicit constexpr BoxGeometry(const Vector3<float>& halfExtents_) noexcept
        : PhysicsGeometry(PhysicsGeometryType::Box), halfExtents(halfExtents_)
    {
    }

    Vector3<float> halfExtents;
};

// The geometry makers: kj::makeShared<SphereGeometry>(radius),
// kj::makeShared<CapsuleGeometry>(radius, halfHeight), kj::makeShared<BoxGeometry>(halfExtents).
// Unlike the generic kj::makeShared, which this one outranks for geometry types, they return
// the shared base. The geometry is allocated first, then its count block {count 1, a deleter
// that frees it as the T it was made as}; when the block cannot be allocated the geometry is
// freed and the allocator's exception propagates.
template <class T, class... Args>
    requires std::derived_from<T, PhysicsGeometry> && std::constructible_from<T, Args...>
SharedPtr<PhysicsGeometry> makeShared(Args&&... args)
{
    return SharedPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace kj
