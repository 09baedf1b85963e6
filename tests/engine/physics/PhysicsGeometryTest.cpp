/*
 * Checks that each geometry maker yields a shared pointer to the common base, that the object
 * begins with a 32-bit tag followed directly by its float parameters, and that it is destroyed as
 * the type it was made as. The layout test reads every geometry twice, once through its typed
 * fields and once as raw bytes, and compares both with the same expected list. The lifetime test
 * counts destructor runs while two references are given up one after the other.
 */
#include "engine/physics/PhysicsGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

using kj::PhysicsGeometry;
using kj::PhysicsGeometryType;
using kj::SharedPtr;

// The geometry makers outrank the generic kj::makeShared and return the shared base, whatever
// the argument types; other types still get the generic one.
static_assert(std::is_same_v<decltype(kj::makeShared<kj::SphereGeometry>(1.0f)), SharedPtr<PhysicsGeometry>>);
// An int here and doubles in the next check show that arguments needing conversion to float do not
// change the returned type.
static_assert(std::is_same_v<decltype(kj::makeShared<kj::SphereGeometry>(1)), SharedPtr<PhysicsGeometry>>);
static_assert(std::is_same_v<decltype(kj::makeShared<kj::CapsuleGeometry>(1.0, 2.0)), SharedPtr<PhysicsGeometry>>);
static_assert(std::is_same_v<decltype(kj::makeShared<kj::BoxGeometry>(kj::Vector3<float>())), SharedPtr<PhysicsGeometry>>);
static_assert(std::is_same_v<decltype(kj::makeShared<int>(1)), SharedPtr<int>>);
// A geometry is never copied or deleted as the bare base.
static_assert(!std::is_copy_constructible_v<PhysicsGeometry>);
static_assert(!std::is_destructible_v<PhysicsGeometry>);

// The first 4 bytes of the geometry as a tag, then `count` floats.
struct Words {
    int32_t tag;
    std::vector<float> parameters;
};

// Copies with memcpy, so no float is read through a pointer of another type. The object must hold
// at least 4 + 4 * count bytes: a box with count 3 is read up to byte 16.
Words wordsOf(const PhysicsGeometry& geometry, std::size_t count)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&geometry);
    Words words{0, std::vector<float>(count)};
    std::memcpy(&words.tag, bytes, sizeof(int32_t));
    std::memcpy(words.parameters.data(), bytes + sizeof(int32_t), count * sizeof(float));
    return words;
}

// The downcasts rely on getType() naming the real type; a type without a case gives an empty list,
// which matches no expected parameters.
std::vector<float> fieldsOf(const PhysicsGeometry& geometry)
{
    switch (geometry.getType()) {
    case PhysicsGeometryType::Sphere:
        return {static_cast<const kj::SphereGeometry&>(geometry).radius};
    case PhysicsGeometryType::Capsule: {
        const auto& capsule = static_cast<const kj::CapsuleGeometry&>(geometry);
        return {capsule.radius, capsule.halfHeight};
    }
    case PhysicsGeometryType::Box: {
        const kj::Vector3<float>& h = static_cast<const kj::BoxGeometry&>(geometry).halfExtents;
        return {h.x, h.y, h.z};
    }
    }
    return {};
}

TEST(PhysicsGeometry, MakersStoreTheTagThenTheParametersInOrder)
{
    struct Case {
        const char* name;
        std::function<SharedPtr<PhysicsGeometry>()> make;
        PhysicsGeometryType type;
        int32_t tag;
        std::vector<float> parameters;
    } cases[] = {
        {"sphere", [] { return kj::makeShared<kj::SphereGeometry>(0.75f); }, PhysicsGeometryType::Sphere, 0, {0.75f}},
        {"capsule", [] { return kj::makeShared<kj::CapsuleGeometry>(0.5f, 1.25f); }, PhysicsGeometryType::Capsule, 2,
         {0.5f, 1.25f}},
        {"box", [] { return kj::makeShared<kj::BoxGeometry>(kj::Vector3<float>(1.0f, 2.0f, 3.0f)); },
         PhysicsGeometryType::Box, 3, {1.0f, 2.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SharedPtr<PhysicsGeometry> geometry = c.make();
        ASSERT_TRUE(geometry);
        EXPECT_EQ(geometry.useCount(), 1);
        EXPECT_EQ(geometry->getType(), c.type);
        EXPECT_EQ(fieldsOf(*geometry), c.parameters);
        Words words = wordsOf(*geometry, c.parameters.size());
        EXPECT_EQ(words.tag, c.tag);
        EXPECT_EQ(words.parameters, c.parameters);
    }
}

// Its destructor does the counting, so the count moves only if the deletion through a base pointer
// reaches this derived type.
struct CountedSphere : kj::SphereGeometry {
    static int destroyed;
    using SphereGeometry::SphereGeometry;
    ~CountedSphere() { ++destroyed; }
};
int CountedSphere::destroyed = 0;

TEST(PhysicsGeometry, TheLastReferenceFreesTheGeometryAsTheTypeItWasMadeAs)
{
    // The counter is static and outlives a run, so a repeated run must start from zero.
    CountedSphere::destroyed = 0;
    SharedPtr<PhysicsGeometry> first = kj::makeShared<CountedSphere>(2.0f);
    EXPECT_EQ(first.useCount(), 1);
    SharedPtr<PhysicsGeometry> second = first;
    EXPECT_EQ(first.useCount(), 2);
    first.release();
    EXPECT_EQ(CountedSphere::destroyed, 0);
    EXPECT_EQ(static_cast<const kj::SphereGeometry&>(*second).radius, 2.0f);
    second.release();
    EXPECT_EQ(CountedSphere::destroyed, 1);
}

} // namespace
