#pragma once
// Where an entity is, and the free movement of debugging.
#include "engine/entity/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

// Where an entity is, how it is turned and how large it is: its world matrix is the rotation of
// orientation with every axis times scale, then moved to position. The previous values are the
// pose of the last simulation step, which drawing blends from.
class TransformComponent : public kj::Component<TransformComponent> {
    KJ_COMPONENT(TransformComponent)

    float scale = 1.0f;
    kj::Vector3<float> position;
    kj::Vector3<float> previousPosition;
    kj::Quaternion orientation;
    kj::Quaternion previousOrientation;
    // Not reflected: a point in the entity's own frame; turned by orientation and moved to
    // position, it is the point the AI tests for threat and aggression.
    kj::Vector3<float> localPointOffset;
    // Not reflected: the body's centre of mass in the entity's frame, set when its body is built.
    kj::Vector3<float> centerOfMassOffset;
    // Not reflected: the entity's centre in its own frame, which labels and distances use.
    kj::Vector3<float> centerOffset;

    // The orientation drawn a fraction t of the way from the last step's to the current one,
    // written to out and returned.
    static kj::Quaternion& getInterpolatedOrientation(const TransformComponent& transform, kj::Quaternion& out,
                                                      float t) noexcept
    {
        return kj::slerp(out, t, transform.previousOrientation, transform.orientation);
    }
};

// Moves the entity's transform by defaultSpeed * moveDirection * dt each frame, without physics;
// the length of moveDirection scales the speed.
class DebugMotionComponent : public kj::Component<DebugMotionComponent> {
    KJ_COMPONENT(DebugMotionComponent)

    float defaultSpeed = 10.0f;
    kj::Vector3<float> moveDirection;
};
