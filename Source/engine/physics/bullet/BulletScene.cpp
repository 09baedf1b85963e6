// The physics context on Bullet: the scene (a dynamics world over a sweep-and-prune broad phase
// whose bounds are the world's and whose room grows), the pair filter, contact modification, the
// release queues and the material cache.
#include "engine/physics/bullet/BulletScene.h"

#include "engine/core/Exception.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace kj {

namespace {

// The broad phase holds one proxy for each collision object. It starts with room for the scene's
// 8192 dynamic and 16384 static shapes and doubles it whenever it is full.
constexpr unsigned kFirstProxies = 8192 + 16384;
// Bullet counts the two edges per axis of every proxy in an int; memory runs out long before.
constexpr unsigned kMostProxies = 0x3FFFFFFFu;
// The broad phase reaches this far beyond the world on every side.
constexpr float kBoundsMargin = 10.0f;

btVector3 toBullet(const Vector3<float>& v) noexcept { return btVector3(v.x, v.y, v.z); }

const PhysicsShape* shapeOf(const btCollisionObject* object) noexcept
{
    return static_cast<const PhysicsShape*>(object->getUserPointer());
}

FilterBodyKind kindOf(const btCollisionObject* object) noexcept
{
    if (object->isStaticObject())
        return FilterBodyKind::Static;
    if (object->isKinematicObject())
        return FilterBodyKind::Kinematic;
    return FilterBodyKind::Dynamic;
}

bool isTrigger(const btCollisionObject* object) noexcept
{
    const PhysicsShape* shape = shapeOf(object);
    return shape && shape->isTrigger;
}

// Decides each pair when the broad phase finds it. The sweep-and-prune broad phase offers a pair
// once when the two begin to overlap, so a suppressed pair stays suppressed until they part.
class ShapePairFilter : public btOverlapFilterCallback {
public:
    explicit ShapePairFilter(const IgnoredPairs* ignoredPairs) noexcept : m_callback(ignoredPairs) {}

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        const PhysicsShape* shapeA = a ? shapeOf(a) : nullptr;
        const PhysicsShape* shapeB = b ? shapeOf(b) : nullptr;
        if (!shapeA || !shapeB) {
            return (proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) != 0 &&
                   (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) != 0;
        }
        FilterObject objectA{shapeA->simulationFilterData, shapeA->isTrigger, kindOf(a)};
        FilterObject objectB{shapeB->simulationFilterData, shapeB->isTrigger, kindOf(b)};
        return decidePair(objectA, objectB, m_callback).result != FilterResult::Suppress;
    }

private:
    CustomSimulationFilterCallback m_callback;
};

// Leaves trigger pairs unsolved and turns the contacts of the pairs the filter marks for
// modification to the engine's up axis.
class ShapeDispatcher : public btCollisionDispatcher {
public:
    explicit ShapeDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration)
    {
        setNearCallback(&nearCallback);
    }

    bool needsResponse(const btCollisionObject* body0, const btCollisionObject* body1) override
    {
        if (isTrigger(body0) || isTrigger(body1))
            return false;
        return btCollisionDispatcher::needsResponse(body0, body1);
    }

private:
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
    {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        static_cast<ShapeDispatcher&>(dispatcher).modifyContacts(pair);
    }

    void modifyContacts(const btBroadphasePair& pair)
    {
        if (!pair.m_algorithm)
            return;
        const auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        const auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        const PhysicsShape* shapeA = shapeOf(a);
        const PhysicsShape* shapeB = shapeOf(b);
        if (!shapeA || !shapeB)
            return;
        PairFilter filter =
            physicsFilterShader(shapeA->isTrigger, shapeA->simulationFilterData, shapeB->isTrigger, shapeB->simulationFilterData);
        if ((filter.pairFlags & PairFlag::ModifyContacts) == 0)
            return;
        static const btVector3 up(1.0f, 0.0f, 0.0f);
        m_manifolds.resize(0);
        pair.m_algorithm->getAllContactManifolds(m_manifolds);
        for (int i = 0; i < m_manifolds.size(); ++i) {
            btPersistentManifold* manifold = m_manifolds[i];
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                manifold->getContactPoint(p).m_normalWorldOnB = up;
        }
    }

    btManifoldArray m_manifolds;
};

// The sweep-and-prune broad phase with room that grows. Growing moves the proxies into larger
// arrays, keeping their ids and edges: the pairs already found keep their decisions and contacts
// (their proxy pointers are rewritten) and the collision objects are given their moved proxies.
// Every proxy's client is a btCollisionObject; nothing but the pair cache holds proxies.
class GrowingAxisSweep : public bt32BitAxisSweep3 {
public:
    GrowingAxisSweep(const btVector3& min, const btVector3& max, unsigned proxies) : bt32BitAxisSweep3(min, max, proxies) {}

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                   int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override
    {
        // Handle 0 ends the free list: every other handle is in use.
        if (m_firstFreeHandle == 0)
            grow();
        return bt32BitAxisSweep3::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                              collisionFilterMask, dispatcher);
    }

private:
    // Doubles the room; only while full, so that every handle but the sentinel 0 is in use.
    void grow()
    {
        const unsigned oldMax = m_maxHandles;
        const unsigned proxies = oldMax - 1;
        if (proxies >= kMostProxies)
            throw Exception(String::format("broad phase: no room for more than %u bodies", kMostProxies));
        const unsigned newMax = (proxies > kMostProxies / 2 ? kMostProxies : proxies * 2) + 1;
        const std::size_t oldEdges = std::size_t(oldMax) * 2, newEdges = std::size_t(newMax) * 2;

        // All the new storage first: a failed allocation leaves the broad phase as it was.
        void* edgesRaw[3] = {};
        for (void*& raw : edgesRaw) {
            raw = btAlignedAlloc(sizeof(Edge) * newEdges, 16);
            if (!raw) {
                for (void* allocated : edgesRaw)
                    btAlignedFree(allocated);
                throw std::bad_alloc();
            }
        }
        Handle* handles = nullptr;
        try {
            handles = new Handle[newMax];
        } catch (...) {
            for (void* allocated : edgesRaw)
                btAlignedFree(allocated);
            throw;
        }

        std::copy(m_pHandles, m_pHandles + oldMax, handles);
        for (unsigned i = oldMax; i < newMax; ++i)
            handles[i].SetNextFree(i + 1);
        handles[newMax - 1].SetNextFree(0);
        btBroadphasePairArray& pairs = m_pairCache->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            if (pairs[i].m_pProxy0)
                pairs[i].m_pProxy0 = handles + pairs[i].m_pProxy0->m_uniqueId;
            if (pairs[i].m_pProxy1)
                pairs[i].m_pProxy1 = handles + pairs[i].m_pProxy1->m_uniqueId;
        }
        for (unsigned i = 1; i < oldMax; ++i)
            static_cast<btCollisionObject*>(handles[i].m_clientObject)->setBroadphaseHandle(&handles[i]);
        for (int axis = 0; axis < 3; ++axis) {
            Edge* edges = new (edgesRaw[axis]) Edge[newEdges];
            std::copy(m_pEdges[axis], m_pEdges[axis] + oldEdges, edges);
            btAlignedFree(m_pEdgesRawPtr[axis]);
            m_pEdgesRawPtr[axis] = edgesRaw[axis];
            m_pEdges[axis] = edges;
        }
        delete[] m_pHandles;
        m_pHandles = handles;
        m_maxHandles = newMax;
        m_firstFreeHandle = oldMax;
    }
};

bool isSize(float value) noexcept { return std::isfinite(value) && value >= 0.0f; }

void removeFromWorld(btDiscreteDynamicsWorld* world, btCollisionObject* object)
{
    if (world && object && object->getBroadphaseHandle())
        world->removeCollisionObject(object);
}

void removeFirst(Array<PhysicsBody*>& bodies, PhysicsBody* body)
{
    int32_t index = bodies.indexOf(body);
    if (index >= 0)
        bodies.removeAt(index);
}

} // namespace

struct PhysicsContext::Scene {
    Scene(const btVector3& min, const btVector3& max, const IgnoredPairs* ignoredPairs)
        : dispatcher(&configuration), broadphase(min, max, kFirstProxies), pairFilter(ignoredPairs),
          world(&dispatcher, &broadphase, &solver, &configuration)
    {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
    }

    ~Scene()
    {
        // Bodies still in the world belong to their components: out of the world, not deleted.
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
            world.removeCollisionObject(world.getCollisionObjectArray()[i]);
    }

    btDefaultCollisionConfiguration configuration;
    ShapeDispatcher dispatcher;
    GrowingAxisSweep broadphase;
    ShapePairFilter pairFilter;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
};

PhysicsBody::PhysicsBody(AutoPtr<btCollisionObject> object, AutoPtr<btCollisionShape> shape,
                         AutoPtr<btMotionState> motionState) noexcept
    : m_shape(std::move(shape)), m_motionState(std::move(motionState)), m_object(std::move(object))
{
}

PhysicsBody::~PhysicsBody() = default;

btDiscreteDynamicsWorld* getBulletWorld(const PhysicsContext& context) noexcept
{
    PhysicsContext::Scene* scene = context.getScene();
    return scene ? &scene->world : nullptr;
}

PhysicsContext::PhysicsContext() = default;

PhysicsContext::~PhysicsContext()
{
    releaseScene();
    // Materials still held or still used go with the context.
    for (PhysicsMaterial* material : queues.materialsToRelease) {
        delete material->userData;
        material->userData = nullptr;
        while (material->getReferenceCount() > 1)
            material->release();
        material->release();
    }
    queues.materialsToRelease.removeAll();
    for (MaterialCacheEntry& entry : materialCache) {
        delete entry.material->userData;
        entry.material->userData = nullptr;
        while (entry.material->getReferenceCount() > 1)
            entry.material->release();
        entry.material->release();
    }
    materialCache.removeAll();
}

void PhysicsContext::createScene(const Vector3<float>& worldSize, const Vector3<float>& gravity)
{
    if (!isSize(worldSize.x) || !isSize(worldSize.y) || !isSize(worldSize.z))
        throw Exception(String::format("createScene: world size (%f, %f, %f) is not a size", double(worldSize.x),
                                       double(worldSize.y), double(worldSize.z)));
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y) || !std::isfinite(gravity.z))
        throw Exception(String::format("createScene: gravity (%f, %f, %f) is not finite", double(gravity.x),
                                       double(gravity.y), double(gravity.z)));
    if (m_scene)
        releaseScene();

    Vector3<float> reach = exchangeAxes(worldSize);
    btVector3 min(-kBoundsMargin, -kBoundsMargin, -kBoundsMargin);
    btVector3 max = toBullet(reach) + btVector3(kBoundsMargin, kBoundsMargin, kBoundsMargin);
    m_scene = AutoPtr<Scene>(new Scene(min, max, &ignoredPairs));
    m_scene->world.setGravity(toBullet(exchangeAxes(gravity)));
    m_scene->world.getSolverInfo().m_restitutionVelocityThreshold = std::fabs(gravity.z) * 0.25f;
}

void PhysicsContext::applyReleaseQueues()
{
    btDiscreteDynamicsWorld* world = m_scene ? &m_scene->world : nullptr;
    // The shapes are the bodies' own until the bodies take shape lists; the queue's references go.
    queues.shapesToDetach.removeAll();
    // Not added yet, and still their components'.
    queues.actorsToAdd.removeAll();
    queues.actorCommands.removeAll();
    for (PhysicsBody* body : queues.actorsToRemove) {
        removeFromWorld(world, body->getObject());
        removeFirst(disabledActors, body);
    }
    queues.actorsToRemove.removeAll();
    for (PhysicsBody* body : queues.actorsToRelease) {
        removeFromWorld(world, body->getObject());
        removeFirst(disabledActors, body);
        delete body;
    }
    queues.actorsToRelease.removeAll();
    releaseUnusedMaterials(queues.materialsToRelease);
}

void PhysicsContext::releaseScene()
{
    applyReleaseQueues();
    m_scene.reset();
    sleepingEntityIds.removeAll();
    disabledActors.removeAll();
    ignoredPairs.clear();
}

void PhysicsContext::setShapeFilterData(PhysicsShape* shape, uint32_t word0, uint32_t word1, uint32_t word2,
                                        uint32_t word3) noexcept
{
    FilterWords words{word0, word1, word2, word3};
    shape->simulationFilterData = words;
    shape->queryFilterData = words;
}

void PhysicsContext::ignoreCollisionsBetween(int32_t entityId, int32_t otherEntityId, int32_t steps)
{
    kj::ignoreCollisionsBetween(ignoredPairs, entityId, otherEntityId, steps);
}

PhysicsMaterial* PhysicsContext::acquireMaterial(const String& name, float staticFriction, float dynamicFriction,
                                                 float restitution, bool isExclusive)
{
    if (!isSize(staticFriction) || !isSize(dynamicFriction) || !isSize(restitution))
        throw Exception(String::format("acquireMaterial: material \"%s\" has a negative or invalid coefficient (%f, %f, %f)",
                                       name.cStr(), double(staticFriction), double(dynamicFriction), double(restitution)));
    String key = String::format("%s_%f_%f_%f", name.cStr(), double(staticFriction), double(dynamicFriction),
                                double(restitution));
    if (!isExclusive) {
        for (MaterialCacheEntry& entry : materialCache) {
            if (!entry.isExclusive && entry.key == key) {
                ++entry.refCount;
                return entry.material;
            }
        }
    }
    MaterialCacheEntry entry;
    entry.key = key;
    entry.refCount = 1;
    entry.isExclusive = isExclusive;
    materialCache.reserve(materialCache.count() + 1);
    auto* material = new PhysicsMaterial(staticFriction, dynamicFriction, restitution);
    material->frictionCombineMode = PhysicsCombineMode::Multiply;
    material->restitutionCombineMode = PhysicsCombineMode::Multiply;
    try {
        material->userData = new String(name);
    } catch (...) {
        material->release();
        throw;
    }
    entry.material = material;
    materialCache.append(std::move(entry));
    return material;
}

void PhysicsContext::releaseMaterial(PhysicsMaterial* material)
{
    for (int32_t i = 0; i < materialCache.count(); ++i) {
        MaterialCacheEntry& entry = materialCache[i];
        if (entry.material != material)
            continue;
        queues.materialsToRelease.reserve(queues.materialsToRelease.count() + 1);
        if (--entry.refCount > 0)
            return;
        queues.materialsToRelease.append(material);
        if (i != materialCache.count() - 1)
            entry = std::move(materialCache.last());
        materialCache.removeLast();
        return;
    }
}

} // namespace kj
