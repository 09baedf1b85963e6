#pragma once
// The Bullet side of a physics scene: the bodies it holds and the world itself.
//
// Every collision object in the world names, as its user pointer, the kj::PhysicsShape whose
// filter words decide its pairs, and carries its physics id as its user index:
//
//   object->setUserPointer(shape);         // a kj::PhysicsShape*
//   object->setUserIndex(physicsId);
//   kj::getBulletWorld(context)->addRigidBody(rigidBody);
//
// A pair is decided once, when the broad phase finds it (PhysicsFilter.h: decidePair), and keeps
// that decision while the two overlap; one suppressed because its entities were kept apart is
// offered again when that ends. Bodies without a shape are filtered by Bullet's own groups.
// Pairs with a trigger shape are not solved; pairs whose contacts are modified push along physics
// x (the engine's up axis), and two moving characters push each other across it only, never up.
// The bodies of entities (PhysicsActor.h) are made this way too; their user pointer is the union
// of their collision shapes' words, and each trigger is a ghost object whose user pointer is the
// trigger shape.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsShape.h"

class btCollisionObject;
class btCollisionShape;
class btDiscreteDynamicsWorld;
class btDynamicsWorld;
class btMotionState;

namespace kj {

// The shape through which a contact point or a hit touched an object: a child of an entity body's
// compound by the point's part index, else the object's own shape.
PhysicsShape* partShape(const btCollisionObject* object, int index) noexcept;

// A body of a physics scene: one Bullet collision object (a btRigidBody for static, kinematic and
// dynamic bodies), with its collision shape and motion state, all its own. It must be out of the
// world when it is deleted: the context takes it out when it releases the body or the scene.
class PhysicsBody {
public:
    PhysicsBody(AutoPtr<btCollisionObject> object, AutoPtr<btCollisionShape> shape, AutoPtr<btMotionState> motionState) noexcept;
    ~PhysicsBody();
    PhysicsBody(const PhysicsBody&) = delete;
    PhysicsBody& operator=(const PhysicsBody&) = delete;

    btCollisionObject* getObject() const noexcept { return m_object.get(); }
    btCollisionShape* getCollisionShape() const noexcept { return m_shape.get(); }

    // The parts of an entity's body (createBody, PhysicsActor.h); a body made from one object
    // alone has none of them. Its object is a btRigidBody whose shape is a btCompoundShape with
    // one child for each collision shape, in this order, and whose user pointer is `filter`, the
    // union of their words, which the broad phase decides pairs with; the contacts of each child
    // pair are then kept or dropped by the two children's own words. Each trigger is a ghost
    // object of its own that follows the body.
    Array<SharedPtr<PhysicsShape>> collisionShapes;
    Array<SharedPtr<PhysicsShape>> triggers;
    PhysicsShape filter;
    // The one collision shape when there is exactly one, else null.
    PhysicsShape* onlyShape = nullptr;
    bool isEntityBody = false;
    bool isDynamic = false;
    bool isKinematic = false;
    bool notifiesSleep = false;
    // Awake at the end of the last step (sleep reports are of bodies that were awake before).
    bool wasAwake = true;
    bool isInWorld = false;
    // The simulation is switched off (setSimulationDisabled); the object's activation state from
    // before, given back when it is switched on.
    bool isSimulationDisabled = false;
    int activationBeforeDisabled = 0;
    btDynamicsWorld* world = nullptr;
    // The mass and inertia the body has while it is not kinematic.
    float mass = 1.0f;
    Vector3<float> inertia{1.0f, 1.0f, 1.0f};
    // The centre of mass in the body's frame (physics space). The object's transform is that of
    // the centre of mass, which it turns about: the origin's pose shifted by this; the children
    // of the compound are shifted back by it. The pose the body reports is the origin's.
    Vector3<float> centreOfMass;
    // Limits of a dynamic body's motion (setBodyDynamics; none until it is set): the speed at
    // which contacts push it out of a penetration, and its angular speed.
    float maxDepenetrationVelocity = kNoVelocityLimit;
    float maxAngularVelocity = kNoVelocityLimit;
    static constexpr float kNoVelocityLimit = 3.0e38f;

private:
    // The object goes first: it refers to the others.
    AutoPtr<btCollisionShape> m_shape;
    AutoPtr<btMotionState> m_motionState;
    AutoPtr<btCollisionObject> m_object;
};

// The world of the context's scene, null without one.
btDiscreteDynamicsWorld* getBulletWorld(const PhysicsContext& context) noexcept;

} // namespace kj
