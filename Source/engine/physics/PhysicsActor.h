#pragma once
// Building the bodies of entities, without naming the physics backend: a body is made out of
// the scene, shapes are made and attached to it, its dynamics and mass are set, and then it is
// queued on the context for the next step to add:
//
//   kj::PhysicsBody* body = kj::createBody(context, true, position, orientation, physicsId);  // engine space
//   kj::SharedPtr<kj::PhysicsShape> ball = kj::createShape(context, kj::SphereGeometry(0.5f),
//                                                          localPosition, localRotation, material, false);
//   kj::attachShape(*body, ball);
//   context.queues.actorsToAdd.append(body);
//
// Geometry and the local pose of a shape are in physics space (PhysicsSpace.h), the body's pose in
// engine space. A body belongs to whoever made it until it is queued for release; a shape lives
// while its body or any other holder keeps it.
#include "engine/core/SharedPtr.h"
#include "engine/math/Geometry.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"

#include <cstdint>

namespace kj {

// A static or dynamic body at the pose, with no shape yet, whose user data is physicsId.
PhysicsBody* createBody(PhysicsContext& context, bool isDynamic, const Vector3<float>& position,
                        const Quaternion& orientation, int32_t physicsId);
// A new shape of the geometry at the local pose, with one reference to material (may be null).
// A trigger reports touches and never collides. Throws kj::Exception for a geometry Bullet cannot
// make (PhysicsGeometry.h: a size that is negative or not a number).
SharedPtr<PhysicsShape> createShape(PhysicsContext& context, const PhysicsGeometry& geometry,
                                    const Vector3<float>& localPosition, const Quaternion& localRotation,
                                    PhysicsMaterial* material, bool isTrigger);
// Attaches a shape to a body that is not in the scene yet; the body keeps it.
void attachShape(PhysicsBody& body, const SharedPtr<PhysicsShape>& shape);
// Replaces a collision shape's geometry and local pose (physics space), for a body out of the
// scene or between steps.
void setShapeGeometry(PhysicsShape& shape, const PhysicsGeometry& geometry, const Vector3<float>& localPosition,
                      const Quaternion& localRotation);

struct BodyDynamics {
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    float maxDepenetrationVelocity = 1.0f;
    float maxAngularVelocity = 50.0f;
    float sleepThreshold = 0.02f;
    bool isGravityDisabled = false;
};

// Dynamic bodies only; a static body ignores these. Contacts push the body out of a penetration
// at no more than maxDepenetrationVelocity, and its angular speed is held to maxAngularVelocity
// at every step; a limit that is negative or not a number is logged and taken as none.
void setBodyDynamics(PhysicsBody& body, const BodyDynamics& dynamics);
// Gives the body mass spread evenly over the volume of its collision shapes (triggers have none),
// with the inertia that follows, or none at all (the body does not turn) when isRotationLocked.
// Returns the centre of mass in the body's frame, in engine space.
Vector3<float> setMassAndUpdateInertia(PhysicsBody& body, float mass, bool isRotationLocked);
void setKinematic(PhysicsBody& body, bool isKinematic);
bool isKinematic(const PhysicsBody& body) noexcept;
bool isDynamic(const PhysicsBody& body) noexcept;
// Whether the step lists the body's physics id when it falls asleep.
void setSleepNotification(PhysicsBody& body, bool notifies) noexcept;
bool isSleeping(const PhysicsBody& body) noexcept;
// Switches the body's simulation off: it stays in the scene but takes no part in the step (no
// motion, contacts or trigger reports) until it is switched on again, which gives it back the
// sleep state it had. Between steps only.
void setSimulationDisabled(PhysicsBody& body, bool isDisabled) noexcept;
bool isSimulationDisabled(const PhysicsBody& body) noexcept;
// Wakes a dynamic body that is not kinematic; nothing for others or while its simulation is off.
void wakeUp(PhysicsBody& body) noexcept;
int32_t getPhysicsId(const PhysicsBody& body) noexcept;
// The body's pose and velocity, in engine space.
Vector3<float> getPosition(const PhysicsBody& body) noexcept;
Quaternion getOrientation(const PhysicsBody& body) noexcept;
Vector3<float> getLinearVelocity(const PhysicsBody& body) noexcept;
Vector3<float> getAngularVelocity(const PhysicsBody& body) noexcept;
// The body's mass, its principal moments of inertia (zero when it does not turn) and the rotation
// of its principal frame, in engine space.
float getMass(const PhysicsBody& body) noexcept;
Vector3<float> getMassSpaceInertia(const PhysicsBody& body) noexcept;
Quaternion getMassFrameRotation(const PhysicsBody& body) noexcept;
// Sets a dynamic body's linear and angular damping (rates per second: the velocity falls as
// e^(-rate t)); nothing for a static one.
void setDamping(PhysicsBody& body, float linearDamping, float angularDamping) noexcept;
// The friction of the body's contacts from the next step on (Bullet keeps one per body).
void setBodyFriction(PhysicsBody& body, float friction) noexcept;
// The shapes attached to the body, collision shapes first, in attachment order.
int32_t getShapeCount(const PhysicsBody& body) noexcept;
PhysicsShape* getShape(const PhysicsBody& body, int32_t index) noexcept;
// The box a shape of a body fills in the world as the scene holds it, in engine space: its own
// box (a sphere's or a capsule's reach) placed by the body's pose and the shape's local pose. All
// zero for a shape on no body.
OrientedBox getShapeWorldBox(const PhysicsShape& shape) noexcept;

} // namespace kj
