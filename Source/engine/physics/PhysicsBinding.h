#pragma once
// What game components hold of the physics engine: the engine objects of a body, declared here and
// defined by the physics binding that makes them, and the query shape a health change sweeps.
// Components point at a body and its material through kj::Binding (only the component that made
// them releases them) and share shapes through kj::SharedPtr (the last holder releases one):
//
//   kj::Binding<kj::PhysicsBody> body;              // null until the binding builds the body
//   kj::SharedPtr<kj::PhysicsShape> sensorShape;    // a trigger shape made from a sensor description
#include "engine/core/SharedPtr.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsGeometry.h"

#include <cstdint>

namespace kj {

// A physics world: its scene, its materials and the queues of bodies to add, remove and release.
class PhysicsContext;
// A rigid body, static or dynamic, of one entity.
class PhysicsBody;
// The friction and restitution of a body's shapes.
class PhysicsMaterial;
// A collision or trigger shape attached to a body.
class PhysicsShape;

// A shape swept from one pose to the next to find what it touches: its geometry (none while
// geometry is null), its place on the entity, and which shapes the sweep may hit.
struct SensorQueryShape {
    SharedPtr<PhysicsGeometry> geometry;
    Vector3<float> offset;
    Quaternion orientation;
    // Every collision class but the one of 0x80000.
    uint32_t queryMask = 0xFFF7FFFFu;
    // The entity the sweep speaks for and its family (-1 for none).
    int32_t physicsId = -1;
    int32_t familyId = -1;
    bool includeStatic = true;
    bool includeDynamic = true;
};

} // namespace kj
