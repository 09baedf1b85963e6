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
// the tables and the scene only between steps. The scene queries are the exception: issued
// while a step is outstanding, they wait for it.
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsBinding.h"
#include "engine/physics/PhysicsFilter.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>
#include <utility>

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

    // One contact of the last step, under the body that touched: its own shape, what it touched,
    // the name of the other shape's material (null without one), and the first contact point and
    // its normal, in engine space.
    struct CollisionInfo {
        PhysicsShape* shape = nullptr;
        PhysicsBody* otherActor = nullptr;
        PhysicsShape* otherShape = nullptr;
        const String* otherMaterialName = nullptr;
        Vector3<float> point;
        Vector3<float> normal;
    };

    // A trigger pair touching now, under one of its two shapes.
    struct OverlapInfo {
        PhysicsShape* shape = nullptr;
        PhysicsBody* otherActor = nullptr;
        PhysicsShape* otherShape = nullptr;
        friend bool operator==(const OverlapInfo&, const OverlapInfo&) = default;
    };

    // The contacts sorted by body, so that a body's records are together (in no set order among
    // themselves); the storage is kept from step to step.
    using Contacts = std::vector<std::pair<PhysicsBody*, CollisionInfo>>;
    using TriggerOverlaps = std::unordered_multimap<PhysicsShape*, OverlapInfo>;
    using ContactRange = std::pair<Contacts::const_iterator, Contacts::const_iterator>;
    using OverlapRange = std::pair<TriggerOverlaps::const_iterator, TriggerOverlaps::const_iterator>;

    // Called on the game thread by finishSimulation, once for each kinematic body that a dynamic
    // body touched during the step, with the kinematic body's physics id.
    using KinematicTouchHandler = void (*)(void* user, int32_t physicsId);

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
    // still in the world out of it, drops the scene and empties the ignored pairs and every ray
    // cache slot (all given back). Without a scene the queues are applied all the same.
    void releaseScene();
    bool hasScene() const noexcept { return bool(m_scene); }
    Scene* getScene() const noexcept { return m_scene.get(); }

    // Starts a step of timeStep seconds on a thread of its own: it applies the queues (detaches,
    // additions, commands but those of disabled bodies, removals, releases, materials), simulates
    // and gathers the reports. Until finishSimulation nothing else may touch the context, its
    // scene or its bodies, but the scene queries, which wait for the step to have run; queries
    // running when it is called are waited for. Clears `contacts` first. Throws kj::Exception without a scene, while a
    // step is outstanding, for a time step that is not positive and finite, and once a step has
    // failed (the context is broken: its queues were half applied).
    void startSimulation(float timeStep);
    // Waits for the outstanding step, then ages the ignored pairs, refreshes actorCount, hands the
    // kinematic bodies touched to the handler and sets hasResults. An exception that escaped the
    // step is logged and rethrown, and the context is broken from then on. Throws kj::Exception
    // when no step is outstanding.
    void finishSimulation();
    bool isBroken() const noexcept { return m_isBroken; }
    void setKinematicTouchHandler(KinematicTouchHandler handler, void* user) noexcept
    {
        m_kinematicTouchHandler = handler;
        m_kinematicTouchUser = user;
    }

    // The contacts of a body in the last step; whether it touched something through `shape` (any
    // of its shapes when shape is null).
    ContactRange findContacts(PhysicsBody* body) const;
    bool hasContact(PhysicsBody* body, const PhysicsShape* shape) const;
    OverlapRange findTriggerOverlaps(PhysicsShape* shape) const { return triggerOverlaps.equal_range(shape); }
    bool hasTriggerOverlap(PhysicsShape* shape) const { return triggerOverlaps.count(shape) != 0; }

    // The last hit of a ray caller that keeps a cache index: what it hit and where (-1: no face).
    struct QueryCache {
        PhysicsShape* shape = nullptr;
        PhysicsBody* actor = nullptr;
        int32_t faceIndex = -1;
    };

    // One ray from origin along ray (engine space; its length is the distance) over the static
    // shapes and, with includeDynamic, the dynamic ones, skipping the bodies of ignoreIds and the
    // shapes whose group word misses mask. The closest hit, or any hit when closestHit is clear;
    // true when something was hit. A ray of zero length (or not finite) hits nothing. hitOut gets
    // the hit (shape null, point and normal in engine space). With cacheIndex (the caller's own,
    // -1 while it has none) a hit with hitOut is stored in the caller's slot, one being taken
    // when it has none; an index out of bounds is logged and reset. Any thread, the queries of
    // several threads taking turns; a query issued while a step is outstanding waits for the
    // step and answers for the scene after it.
    bool raycastImpl(const Vector3<float>& origin, const Vector3<float>& ray, bool includeDynamic, bool closestHit,
                     uint32_t mask, CollisionInfo* hitOut, int* cacheIndex, const int32_t* ignoreIds,
                     int32_t ignoreCount);
    // The same with one id to ignore, -1 for none.
    bool raycast(const Vector3<float>& origin, const Vector3<float>& ray, bool includeDynamic, bool closestHit,
                 uint32_t mask, CollisionInfo* hitOut, int* cacheIndex, int32_t ignoreId);

    // A pose in physics space, for the geometries of batchOverlap.
    struct PhysicsPose {
        Vector3<float> position;
        Quaternion rotation;
    };
    // Called once for each touch of a batched query; false drops the rest of that query's touches.
    using OverlapCallback = std::function<bool(const OverlapInfo&)>;
    using SweepCallback = std::function<bool(const CollisionInfo&)>;

    // The damageable shapes (static and dynamic) that each of the first kMostOverlapQueries
    // geometries touches at its pose, both in physics space: at most kMostTouches touches a query,
    // the queries in order. Any thread; waits for an outstanding step.
    void batchOverlap(const PhysicsGeometry* const* geometries, const PhysicsPose* poses, int32_t count,
                      const OverlapCallback& callback);
    // The shapes that the query shape passes through when swept from position (oriented by
    // orientation) along a unit direction over distance, all in engine space; skips the shapes of
    // its own entity and family and those outside its mask. The shapes it overlaps where it starts
    // come first, at distance 0 with no normal, so a sweep over no distance reports what it covers.
    // At most kMostTouches touches; a touch's point is position + direction * its distance. Any
    // thread; waits for an outstanding step.
    void batchSweep(const SensorQueryShape& query, const Vector3<float>& position, const Quaternion& orientation,
                    const Vector3<float>& direction, float distance, const SweepCallback& callback);
    static constexpr int32_t kMostOverlapQueries = 512;
    static constexpr int32_t kMostTouches = 20;

    // Sets a shape's four words, as simulation and then as query filter data.
    void setShapeFilterData(PhysicsShape* shape, uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) noexcept;
    // Keeps the shapes of two entities (and of their families) apart for the next `steps` steps,
    // from the next step on, also where they already touch. Outside a running step.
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
    // Reports of the last step: contacts (cleared when a step starts) and the trigger pairs
    // touching now, one record for each direction (kept across steps).
    Contacts contacts;
    TriggerOverlaps triggerOverlaps;
    // Bodies whose simulation is switched off; commands queued for them are dropped.
    Array<PhysicsBody*> disabledActors;
    Queues queues;
    IgnoredPairs ignoredPairs;
    // In acquisition order; a removed entry's place is taken by the last one.
    Array<MaterialCacheEntry> materialCache;
    // The rays' cache slots and the slots given back. Read and written only under the query-cache
    // mutex (queryCacheMutex), since another thread's ray may grow the array.
    Array<QueryCache> queryCaches;
    Array<int> freeQueryCacheSlots;
    static std::mutex& queryCacheMutex() noexcept;
    // Empties the slots that name the body or the shape (either may be null) and gives them back.
    // On the game thread between steps; a ray of another thread may be storing its slot meanwhile.
    void emptyQueryCaches(const PhysicsBody* body, const PhysicsShape* shape) noexcept;

private:
    // The release queues, applied as the step applies them.
    void applyReleaseQueues();
    // The step itself, on the step thread.
    void simulationTask(float timeStep);
    // Collects an outstanding step before the scene goes; a failure was logged and breaks the context.
    void waitForStep() noexcept;

    // The thread the steps run on, made by the first step and kept for the context's life: one
    // step at a time is handed to it, its outcome (or exception) coming back through m_step.
    class StepThread {
    public:
        ~StepThread();
        std::future<void> run(std::function<void()> step);
        // Runs the handed step on the calling thread when the thread has not begun it yet: the
        // caller waits for it anyway, and saves two thread switches.
        void runIfNotBegun();

    private:
        void serve();

        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::packaged_task<void()> m_task;
        bool m_hasTask = false;
        bool m_isStopping = false;
        std::thread m_thread;
    };

    // Keeps the queries and the steps apart: a query waits while a step is outstanding (from
    // startSimulation until the step has run), and a step waits for the query running when it is
    // started. Queries take turns too: Bullet's broad phase walks every ray and sweep with one
    // stack of its own, and its dispatcher makes and frees the overlaps' collision algorithms. A
    // query that a callback of another query runs on the same thread goes in with it.
    class QueryGate {
    public:
        class Pass {
        public:
            explicit Pass(QueryGate& gate);
            ~Pass();
            Pass(const Pass&) = delete;
            Pass& operator=(const Pass&) = delete;

        private:
            QueryGate& m_gate;
        };
        void closeForStep();
        void openAfterStep() noexcept;

    private:
        static constexpr int32_t kHeld = 1;   // a query thread is inside
        static constexpr int32_t kClosed = 2; // from the start of a step until it has run

        // A free, open gate is taken by one exchange; the mutex and condition are for waiting.
        std::atomic<int32_t> m_state{0};
        std::atomic<int32_t> m_waiters{0};
        std::mutex m_mutex;
        std::condition_variable m_changed;
        // The passes held, all by the thread inside (one query and those its callbacks run).
        int32_t m_passes = 0;
    };

    AutoPtr<Scene> m_scene;
    QueryGate m_queryGate;
    StepThread m_stepThread;
    std::future<void> m_step;
    bool m_isBroken = false;
    // Physics ids of kinematic bodies touched during the step, handed over after the join.
    Array<int32_t> m_kinematicTouches;
    KinematicTouchHandler m_kinematicTouchHandler = nullptr;
    void* m_kinematicTouchUser = nullptr;
};

// The name of the material a query or contact hit on shape: that of the face when faceIndex is not
// -1 and the face has a named material, else that of the shape's material; null without one.
const String* getShapeMaterialUserData(const PhysicsShape* shape, int32_t faceIndex) noexcept;

} // namespace kj
