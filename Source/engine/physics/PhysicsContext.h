#pragma once
// kj::PhysicsContext: the one owner of the physics world of the loaded game world. It makes a
// scene for each world (gravity, bounce threshold, bounds) and releases it when the world goes;
// it holds the queues of scene changes that the next step applies, the entity pairs whose
// collisions are ignored for a number of steps, and the material cache.
//
//   kj::PhysicsContext physics;
//   physics.createScene(worldSize, kj::Vector3<float>(0, 0, -20));   // engine space
//   kj::PhysicsMaterial* wood = physics.acquireMaterial("Wood", 0.5f, 0.4f, 0.1f, false);
//   ...
//   physics.releaseMaterial(wood);   // queued; released by a step once no shape uses it
//   physics.releaseScene();          // applies the queued releases, then drops the scene
//
// Everything the context keeps for the game is in engine space; the scene is in physics space
// (PhysicsSpace.h). The scene runs on Bullet (physics/bullet/): that file defines the context's
// operations, and physics/bullet/BulletScene.h reaches the world itself. Bullet is built without
// thread safety: nothing here may run while a step runs, and the game thread touches the queues,
// the tables and the scene only between steps.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"
#include "engine/physics/PhysicsFilter.h"

#include <cstdint>

namespace kj {

// What the step does with a queued command's actor (its vector and rotation in engine space).
enum class ActorCommandCode : int32_t {
    SetPosition = 0,
    SetRotation = 1,
    SetKinematicTarget = 2,
    SetLinearVelocity = 3,
    AddAngularVelocityChange = 4,
    AddImpulse = 5,
    AddForce = 6,
    PutToSleep = 7,
};

class PhysicsContext {
public:
    // A shape leaving a body; the queue's reference keeps the shape until the step detaches it.
    struct ShapeDetach {
        PhysicsBody* actor = nullptr;
        SharedPtr<PhysicsShape> shape;
    };

    struct ActorCommand {
        int32_t code = 0;
        PhysicsBody* actor = nullptr;
        Vector3<float> vector;
        Quaternion rotation;
    };

    // Scene changes requested by the game, applied by the next step in this order. Bodies queued
    // here belong to their components until they are queued for release, which hands them over.
    struct Queues {
        Array<ShapeDetach> shapesToDetach;
        Array<PhysicsBody*> actorsToAdd;
        Array<PhysicsBody*> actorsToRemove;
        Array<PhysicsBody*> actorsToRelease;
        Array<ActorCommand> actorCommands;
        Array<PhysicsMaterial*> materialsToRelease;
    };

    // One material of the cache: its key, the material, how many users hold it through this
    // entry, and whether the entry belongs to one user only.
    struct MaterialCacheEntry {
        String key;
        PhysicsMaterial* material = nullptr;
        int32_t refCount = 0;
        bool isExclusive = false;
    };

    // The Bullet objects of one scene (defined by the Bullet backend).
    struct Scene;

    PhysicsContext();
    // Releases the scene (applying the queued releases) and every material still cached or
    // queued. No step may be running; shapes must not outlive the context.
    ~PhysicsContext();
    PhysicsContext(const PhysicsContext&) = delete;
    PhysicsContext& operator=(const PhysicsContext&) = delete;

    // Makes the scene of a world of worldSize (from the origin) with gravity, both in engine space.
    // Gravity is exchanged into physics space, the bounce threshold is a quarter of gravity's
    // |z| (the velocity below which contacts do not bounce), and the broad phase covers the world
    // with 10 to spare on every side; its room for bodies grows as they come. A scene still there
    // is released first. Throws kj::Exception for a world size that is negative or not a number,
    // or a gravity that is not finite.
    void createScene(const Vector3<float>& worldSize, const Vector3<float>& gravity);
    // Applies the queued detaches, removals and releases of bodies and the queued material releases
    // (a material still used stays queued), drops the queued additions and commands, takes the bodies
    // still in the world out of it, drops the scene and empties the ignored pairs. Without a scene
    // the queues are applied all the same.
    void releaseScene();
    bool hasScene() const noexcept { return bool(m_scene); }
    Scene* getScene() const noexcept { return m_scene.get(); }

    // Sets a shape's four words, as simulation and then as query filter data.
    void setShapeFilterData(PhysicsShape* shape, uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) noexcept;
    // Keeps the shapes of two entities (and of their families) apart for the next `steps` steps.
    void ignoreCollisionsBetween(int32_t entityId, int32_t otherEntityId, int32_t steps);

    // A material of the name and coefficients, of which the caller now holds one reference. Shared
    // between every caller with the same key "%s_%f_%f_%f" (name, static and dynamic friction,
    // restitution; so coefficients that agree to six decimals share), unless isExclusive, which
    // always makes a new one that is never shared. Coefficients combine by multiplying. Throws
    // kj::Exception for a coefficient that is negative or not finite.
    PhysicsMaterial* acquireMaterial(const String& name, float staticFriction, float dynamicFriction, float restitution,
                                     bool isExclusive);
    // Gives one reference back; the last one queues the material for release by the step. A
    // material the cache does not hold is ignored.
    void releaseMaterial(PhysicsMaterial* material);

    // Fields the game reads and writes directly on the game thread, between steps.
    // Static and dynamic actors in the scene, refreshed after each step.
    uint32_t actorCount = 0;
    bool isSimulating = false;
    // False until the first step has been collected.
    bool hasResults = false;
    // Physics ids of the bodies that fell asleep, as last reported.
    Array<int32_t> sleepingEntityIds;
    // Bodies whose simulation is switched off; commands queued for them are dropped.
    Array<PhysicsBody*> disabledActors;
    Queues queues;
    IgnoredPairs ignoredPairs;
    // In acquisition order; a removed entry's place is taken by the last one.
    Array<MaterialCacheEntry> materialCache;

private:
    // The release queues, applied as the step applies them.
    void applyReleaseQueues();

    AutoPtr<Scene> m_scene;
};

} // namespace kj
