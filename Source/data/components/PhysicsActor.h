#pragma once
// The body of an entity, built from its PhysicsComponent (PhysicsComponent::createActor) and the
// components beside it, and the geometry of one collision shape description. The game answers the
// step's report of kinematic bodies touched by dynamic ones (PhysicsContext::setKinematicTouchHandler)
// with PhysicsComponent::onTouchedWhileKinematic of the body's component.
//
//   kj::Vector3<float> centre = physics.createActor(context, kj::Maybe<float>(), transform, entity, id, -1);
//   if (physics.hasShapes) { context.queues.actorsToAdd.append(physics.body.get()); physics.isInScene = true; }
#include "data/components/CharacterComponents.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsGeometry.h"

#include <cstdint>

// One shape description turned into a geometry of its type (the other two zero) and a local
// pose, both in physics space; offset is the scaled offset in engine space, and volume the weight
// of the shape when shape offsets are averaged (of the unscaled sizes).
struct ShapeGeometry {
    CollisionShapeType type = CollisionShapeType::Last;
    kj::SphereGeometry sphere{0.0f};
    kj::CapsuleGeometry capsule{0.0f, 0.0f};
    kj::BoxGeometry box{kj::Vector3<float>()};
    kj::Vector3<float> localPosition;
    kj::Quaternion localRotation;
    kj::Vector3<float> offset;
    float volume = 0.0f;

    bool hasGeometry() const noexcept
    {
        return type == CollisionShapeType::Sphere || type == CollisionShapeType::Capsule ||
               type == CollisionShapeType::Box;
    }
    const kj::PhysicsGeometry& geometry() const noexcept;
};
