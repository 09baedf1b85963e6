// The physics context on Bullet: the scene (a dynamics world over a sweep-and-prune broad phase
// whose bounds are the world's and whose room grows), the pair filter, contact modification, the
// release queues, the material cache, and the sweep that keeps small fast bodies from passing
// through the static world.
#include "engine/physics/bullet/BulletScene.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsGeometry.h"
#include "engine/physics/PhysicsGeometryQuery.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"

#include "engine/physics/bullet/BulletGeometry.h"
#include "platform/Thread.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <new>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace kj {

namespace {

// The broad phase holds one proxy for each collision object. It starts with room for the scene's
// 8192 dynamic and 16384 static shapes and doubles it whenever it is full.
constexpr unsigned kFirstProxies = 8192 + 16384;
// Bullet counts the two edges per axis of every proxy in an int; memory runs out long before.
constexpr unsigned kMostProxies = 0x3FFFFFFFu;
// The broad phase reaches this far beyond the world on every side.
constexpr float kBoundsMargin = 10.0f;
// Of the contact between two moving characters, across the ground.
constexpr btScalar kCharacterFriction = 1;

btVector3 toBullet(const Vector3<float>& v) noexcept { return btVector3(v.x, v.y, v.z); }
btQuaternion toBullet(const Quaternion& q) noexcept { return btQuaternion(q.x, q.y, q.z, q.w); }
Vector3<float> fromBullet(const btVector3& v) noexcept { return Vector3<float>(v.x(), v.y(), v.z()); }
Quaternion fromBullet(const btQuaternion& q) noexcept { return Quaternion(q.x(), q.y(), q.z(), q.w()); }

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


// Whether the shape's faces differ (a terrain): their materials are read at a point.
bool hasFaces(const PhysicsShape* shape) noexcept
{
    return shape && shape->faceAt && shape->faceMaterial;
}

// The material of the face of a shape with faces at a physics-space point on it; null for other
// shapes, off the faces and in a hole.
const PhysicsMaterial* faceMaterialAt(const PhysicsShape* shape, const btVector3& point) noexcept
{
    if (!hasFaces(shape))
        return nullptr;
    int32_t face = shape->faceAt(shape->faceUser, exchangeAxes(fromBullet(point)));
    return face >= 0 ? shape->faceMaterial(shape->faceUser, face) : nullptr;
}

// Two coefficients by the stronger of their modes (Average, Min, Multiply, Max in rising order).
float combineCoefficients(float a, PhysicsCombineMode modeA, float b, PhysicsCombineMode modeB) noexcept
{
    switch (std::max(modeA, modeB)) {
    case PhysicsCombineMode::Average:
        return (a + b) * 0.5f;
    case PhysicsCombineMode::Min:
        return std::min(a, b);
    case PhysicsCombineMode::Multiply:
        return a * b;
    case PhysicsCombineMode::Max:
        return std::max(a, b);
    }
    return a * b;
}

// Whether two shapes of a pair the broad phase let through meet by their own words.
bool shapesMeet(const PhysicsShape& a, const PhysicsShape& b) noexcept
{
    return physicsFilterShader(a.isTrigger, a.simulationFilterData, b.isTrigger, b.simulationFilterData).result !=
           FilterResult::Suppress;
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

// Turns a contact point between two characters sideways (defined below, where the shapes are).
void separateCharacters(const btPersistentManifold& manifold, btManifoldPoint& point) noexcept;

// Leaves trigger pairs unsolved, turns the contacts of the pairs the filter marks for
// modification to the engine's up axis, and those between two characters sideways.
// The two collision objects of a broadphase pair.
inline std::pair<const btCollisionObject*, const btCollisionObject*> pairObjects(const btBroadphasePair& pair) noexcept
{
    return {static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject),
            static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject)};
}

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

    // The solver's settings, which tell how fast a penetration is recovered.
    const btContactSolverInfo* solverInfo = nullptr;

private:
    static void nearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
    {
        btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
        static_cast<ShapeDispatcher&>(dispatcher).filterChildren(pair);
        static_cast<ShapeDispatcher&>(dispatcher).modifyContacts(pair);
        static_cast<ShapeDispatcher&>(dispatcher).separateCharacterPairs(pair);
        static_cast<ShapeDispatcher&>(dispatcher).applyFaceMaterials(pair);
        static_cast<ShapeDispatcher&>(dispatcher).limitDepenetration(pair, info.m_timeStep);
    }

    // The contact manifolds of a pair. Bullet's algorithm for two compounds without AABB trees
    // (the bodies of entities) collides them as a compound against a whole shape and keeps the
    // manifolds with those children, where its own getAllContactManifolds does not look.
    void collectManifolds(const btBroadphasePair& pair)
    {
        m_manifolds.resize(0);
        pair.m_algorithm->getAllContactManifolds(m_manifolds);
        if (m_manifolds.size() > 0)
            return;
        const auto [a, b] = pairObjects(pair);
        const btCollisionShape* shapeA = a ? a->getCollisionShape() : nullptr;
        const btCollisionShape* shapeB = b ? b->getCollisionShape() : nullptr;
        if (!shapeA || !shapeB || !shapeA->isCompound() || !shapeB->isCompound())
            return;
        const auto* compoundA = static_cast<const btCompoundShape*>(shapeA);
        const auto* compoundB = static_cast<const btCompoundShape*>(shapeB);
        if (compoundA->getDynamicAabbTree() || compoundB->getDynamicAabbTree())
            return;
        auto* algorithm = static_cast<btCompoundCollisionAlgorithm*>(pair.m_algorithm);
        algorithm->btCompoundCollisionAlgorithm::getAllContactManifolds(m_manifolds);
    }

    static float depenetrationLimit(const btCollisionObject* object) noexcept
    {
        const PhysicsShape* shape = shapeOf(object);
        if (!shape || !shape->body || object->isStaticOrKinematicObject())
            return PhysicsBody::kNoVelocityLimit;
        return shape->body->maxDepenetrationVelocity;
    }

    // The solver pushes a penetration of depth d apart at d * erp / timeStep; the contacts of a
    // body with a depenetration limit count no deeper than that speed allows for this step (the
    // depths are measured anew before every step).
    void limitDepenetration(const btBroadphasePair& pair, btScalar timeStep)
    {
        if (!pair.m_algorithm || !solverInfo || timeStep <= 0)
            return;
        const auto [a, b] = pairObjects(pair);
        // The solver leaves pairs of sleeping bodies alone.
        if (!a->isActive() && !b->isActive())
            return;
        const float most = std::min(depenetrationLimit(a), depenetrationLimit(b));
        if (most >= PhysicsBody::kNoVelocityLimit)
            return;
        const btScalar erp = std::max(solverInfo->m_erp, solverInfo->m_erp2);
        if (erp <= 0)
            return;
        const btScalar deepest = -most * timeStep / erp;
        collectManifolds(pair);
        for (int i = 0; i < m_manifolds.size(); ++i) {
            btPersistentManifold* manifold = m_manifolds[i];
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                btManifoldPoint& point = manifold->getContactPoint(p);
                if (point.m_distance1 < deepest)
                    point.m_distance1 = deepest;
            }
        }
    }

    static bool hasChildren(const btCollisionObject* object) noexcept
    {
        const PhysicsShape* shape = shapeOf(object);
        return shape && shape->body && shape->body->isEntityBody && shape->body->collisionShapes.count() > 1;
    }

    // The broad phase decided the pair by the union of each body's words: the contacts of child
    // pairs whose own words keep them apart are dropped.
    void filterChildren(const btBroadphasePair& pair)
    {
        if (!pair.m_algorithm)
            return;
        const auto [a, b] = pairObjects(pair);
        if (!hasChildren(a) && !hasChildren(b))
            return;
        collectManifolds(pair);
        for (int i = 0; i < m_manifolds.size(); ++i) {
            btPersistentManifold* manifold = m_manifolds[i];
            for (int p = manifold->getNumContacts() - 1; p >= 0; --p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                const PhysicsShape* shapeA = partShape(manifold->getBody0(), point.m_index0);
                const PhysicsShape* shapeB = partShape(manifold->getBody1(), point.m_index1);
                if (shapeA && shapeB && !shapesMeet(*shapeA, *shapeB))
                    manifold->removeContactPoint(p);
            }
        }
    }

    void modifyContacts(const btBroadphasePair& pair)
    {
        if (!pair.m_algorithm)
            return;
        const auto [a, b] = pairObjects(pair);
        const PhysicsShape* shapeA = shapeOf(a);
        const PhysicsShape* shapeB = shapeOf(b);
        if (!shapeA || !shapeB)
            return;
        if (((shapeA->simulationFilterData.word0 | shapeB->simulationFilterData.word0) & kCollisionPushesUp) == 0)
            return;
        PairFilter filter =
            physicsFilterShader(shapeA->isTrigger, shapeA->simulationFilterData, shapeB->isTrigger, shapeB->simulationFilterData);
        if ((filter.pairFlags & PairFlag::ModifyContacts) == 0)
            return;
        static const btVector3 up(1.0f, 0.0f, 0.0f);
        collectManifolds(pair);
        for (int i = 0; i < m_manifolds.size(); ++i) {
            btPersistentManifold* manifold = m_manifolds[i];
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                manifold->getContactPoint(p).m_normalWorldOnB = up;
        }
    }

    // Characters push each other aside, never up: one that comes down on another, or that the
    // solver finds inside another once their collisions are no longer ignored, is put beside it.
    void separateCharacterPairs(const btBroadphasePair& pair)
    {
        if (!pair.m_algorithm)
            return;
        const auto [a, b] = pairObjects(pair);
        const PhysicsShape* shapeA = shapeOf(a);
        const PhysicsShape* shapeB = shapeOf(b);
        const uint32_t characters = uint32_t(CollisionFilter::Characters);
        if (!shapeA || !shapeB || (shapeA->simulationFilterData.word0 & shapeB->simulationFilterData.word0 & characters) == 0)
            return;
        collectManifolds(pair);
        for (int i = 0; i < m_manifolds.size(); ++i) {
            btPersistentManifold* manifold = m_manifolds[i];
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                separateCharacters(*manifold, manifold->getContactPoint(p));
        }
    }

    static bool hasFaces(const btCollisionObject* object) noexcept { return kj::hasFaces(shapeOf(object)); }

    // The friction and restitution of the other side of a contact with a face: its shape's
    // material, else the object's own coefficients.
    static void sideCoefficients(const btCollisionObject* object, int index, float& friction, float& restitution,
                                 PhysicsCombineMode& frictionMode, PhysicsCombineMode& restitutionMode) noexcept
    {
        const PhysicsShape* shape = partShape(object, index);
        if (shape && shape->material && !shape->faceAt) {
            friction = shape->material->dynamicFriction;
            restitution = shape->material->restitution;
            frictionMode = shape->material->frictionCombineMode;
            restitutionMode = shape->material->restitutionCombineMode;
            return;
        }
        friction = float(object->getFriction());
        restitution = float(object->getRestitution());
        frictionMode = restitutionMode = PhysicsCombineMode::Multiply;
    }

    // Contacts with a shape whose faces differ (a terrain) take the coefficients of the face
    // they touch, combined with the other side's.
    void applyFaceMaterials(const btBroadphasePair& pair)
    {
        if (!pair.m_algorithm)
            return;
        const auto [a, b] = pairObjects(pair);
        if (!hasFaces(a) && !hasFaces(b))
            return;
        collectManifolds(pair);
        for (int i = 0; i < m_manifolds.size(); ++i) {
            btPersistentManifold* manifold = m_manifolds[i];
            const btCollisionObject* body0 = manifold->getBody0();
            const btCollisionObject* body1 = manifold->getBody1();
            const bool facesOn0 = hasFaces(body0);
            if (!facesOn0 && !hasFaces(body1))
                continue;
            const PhysicsShape* faced = shapeOf(facesOn0 ? body0 : body1);
            const btCollisionObject* other = facesOn0 ? body1 : body0;
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                btManifoldPoint& point = manifold->getContactPoint(p);
                const PhysicsMaterial* face =
                    faceMaterialAt(faced, facesOn0 ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
                if (!face)
                    continue;
                float friction = 0, restitution = 0;
                PhysicsCombineMode frictionMode{}, restitutionMode{};
                sideCoefficients(other, facesOn0 ? point.m_index1 : point.m_index0, friction, restitution, frictionMode,
                                 restitutionMode);
                // Bullet's own limit of a combined friction.
                const float combined =
                    combineCoefficients(face->dynamicFriction, face->frictionCombineMode, friction, frictionMode);
                point.m_combinedFriction = std::clamp(combined, -10.0f, 10.0f);
                point.m_combinedRestitution =
                    combineCoefficients(face->restitution, face->restitutionCombineMode, restitution, restitutionMode);
            }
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

// The first static surface (the ground, a wall) that a body's swept ball meets head on, among
// those the body collides with by the pair filter and that answer contacts: triggers and
// surfaces left behind do not stop it.
class StaticSweep : public btCollisionWorld::ClosestConvexResultCallback {
public:
    StaticSweep(btCollisionObject* body, const btVector3& from, const btVector3& to, btOverlappingPairCache* pairs,
                btDispatcher* dispatcher, btScalar allowedPenetration)
        : ClosestConvexResultCallback(from, to), m_body(body), m_pairs(pairs), m_dispatcher(dispatcher),
          m_allowedPenetration(allowedPenetration)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        auto* other = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (other == m_body || !other->isStaticObject() || !other->hasContactResponse())
            return false;
        if (m_pairs->getOverlapFilterCallback() && !m_pairs->needsBroadphaseCollision(proxy, m_body->getBroadphaseHandle()))
            return false;
        return m_dispatcher->needsCollision(m_body, other) && m_dispatcher->needsResponse(m_body, other);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                    : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                          result.m_hitNormalLocal;
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= -m_allowedPenetration)
            return 1.0f;
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }

private:
    btCollisionObject* m_body;
    btOverlappingPairCache* m_pairs;
    btDispatcher* m_dispatcher;
    btScalar m_allowedPenetration;
};

// Integrates each dynamic body with its angular speed held to its limit. A body that would move
// further in one step than its own thickness is swept first as a ball inside it, against the
// static world: meeting a surface on the way, it moves only up to it in that step, so that a
// small thing thrown or falling fast lands on the ground instead of passing through it (Bullet's
// own clamping leaves out the compound bodies of entities).
class LimitedWorld : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    void integrateTransforms(btScalar timeStep) override
    {
        m_free.clear();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* rigid = m_nonStaticRigidBodies[i];
            if (rigid->isStaticOrKinematicObject() || !rigid->isActive()) {
                m_free.push_back(rigid);
                continue;
            }
            if (const PhysicsShape* shape = shapeOf(rigid); shape && shape->body) {
                const btScalar most = shape->body->maxAngularVelocity;
                const btVector3 velocity = rigid->getAngularVelocity();
                const btScalar speed2 = velocity.length2();
                if (speed2 > most * most)
                    rigid->setAngularVelocity(velocity * (most / std::sqrt(speed2)));
            }
            if (!stopAtStaticSurface(*rigid, timeStep))
                m_free.push_back(rigid);
        }
        if (!m_free.empty())
            integrateTransformsInternal(m_free.data(), int(m_free.size()), timeStep);
    }

private:
    // The radius of a ball inside the body about its centre of mass: most of the smallest half
    // extent of its shapes' box.
    static btScalar innerRadius(const btRigidBody& rigid)
    {
        const btCollisionShape* shape = rigid.getCollisionShape();
        if (!shape)
            return 0;
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * btScalar(0.5);
        return btScalar(0.8) * std::min(half.x(), std::min(half.y(), half.z()));
    }

    // Moves the body up to the first static surface its ball meets in the step; false, with the
    // body not moved, when the step is short of its ball's size or meets nothing.
    bool stopAtStaticSurface(btRigidBody& rigid, btScalar timeStep)
    {
        const btScalar radius = innerRadius(rigid);
        if (!(radius > 0) || !getDispatchInfo().m_useContinuous)
            return false;
        btTransform predicted;
        rigid.predictIntegratedTransform(timeStep, predicted);
        const btVector3& from = rigid.getWorldTransform().getOrigin();
        if ((predicted.getOrigin() - from).length2() <= radius * radius)
            return false;
        StaticSweep sweep(&rigid, from, predicted.getOrigin(), getBroadphase()->getOverlappingPairCache(),
                          getDispatcher(), getDispatchInfo().m_allowedCcdPenetration);
        const btSphereShape ball(radius);
        btTransform to = predicted;
        to.setBasis(rigid.getWorldTransform().getBasis());
        convexSweepTest(&ball, rigid.getWorldTransform(), to, sweep);
        if (!sweep.hasHit() || !(sweep.m_closestHitFraction < 1))
            return false;
        rigid.setHitFraction(sweep.m_closestHitFraction);
        rigid.predictIntegratedTransform(timeStep * rigid.getHitFraction(), predicted);
        rigid.setHitFraction(0);
        rigid.proceedToTransform(predicted);
        return true;
    }

    std::vector<btRigidBody*> m_free;
};

bool isSize(float value) noexcept { return std::isfinite(value) && value >= 0.0f; }

void removeFirst(Array<PhysicsBody*>& bodies, PhysicsBody* body)
{
    int32_t index = bodies.indexOf(body);
    if (index >= 0)
        bodies.removeAt(index);
}

// The index of the last holder of shape among shapes; -1 for none.
int32_t lastIndexOf(const Array<SharedPtr<PhysicsShape>>& shapes, const PhysicsShape* shape) noexcept
{
    for (int32_t i = shapes.count() - 1; i >= 0; --i) {
        if (shapes[i].get() == shape)
            return i;
    }
    return -1;
}

// A shape made by createShape: its Bullet shape and local pose, and for a trigger the ghost
// object that carries it.
class BulletShape : public PhysicsShape {
public:
    ~BulletShape()
    {
        if (material)
            material->release();
    }

    AutoPtr<btCollisionShape> collision;
    btTransform localPose = btTransform::getIdentity();
    AutoPtr<btGhostObject> ghost;
};

BulletShape& bulletOf(PhysicsShape& shape) noexcept { return static_cast<BulletShape&>(shape); }

btRigidBody* rigidOf(const PhysicsBody& body) noexcept { return btRigidBody::upcast(body.getObject()); }

btTransform centreOffset(const PhysicsBody& body) noexcept
{
    return btTransform(btQuaternion::getIdentity(), toBullet(body.centreOfMass));
}

// The pose of the body's origin, from that of its centre of mass, and back.
btTransform originPose(const PhysicsBody& body) noexcept
{
    const btTransform& centre = body.getObject()->getWorldTransform();
    return btTransform(centre.getBasis(), centre.getOrigin() - centre.getBasis() * toBullet(body.centreOfMass));
}

btTransform centrePose(const PhysicsBody& body, const btTransform& origin) noexcept
{
    return origin * centreOffset(body);
}

// A collision shape's pose in the compound, whose frame is the centre of mass's.
btTransform childPose(const PhysicsBody& body, const BulletShape& shape) noexcept
{
    return btTransform(btQuaternion::getIdentity(), -toBullet(body.centreOfMass)) * shape.localPose;
}

// The horizontal radius of an upright round shape (a sphere, or a capsule along physics x, the
// engine's up axis) posed by pose; 0 for any other.
btScalar uprightRadius(const btCollisionShape& shape, const btTransform& pose) noexcept
{
    if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE)
        return static_cast<const btSphereShape&>(shape).getRadius();
    if (shape.getShapeType() != CAPSULE_SHAPE_PROXYTYPE)
        return 0;
    const auto& capsule = static_cast<const btCapsuleShape&>(shape);
    const btVector3 axis = pose.getBasis().getColumn(capsule.getUpAxis());
    return std::fabs(axis.x()) > btScalar(0.999) ? capsule.getRadius() : btScalar(0);
}

// A point where the round, upright shapes of two moving characters touch gets a horizontal
// normal, from the axis of the one on side B to that of the one on side A, the depth by which
// they overlap across the ground, and friction across the ground only: the solver pushes the
// two apart sideways and holds them against sliding round each other (a man who walks into a
// wolf stops at its head, not slips along it and past), but nothing holds one up, so neither
// finds a footing on the other (the feet of one on the head of another, a wolf under the man it
// ran into). Other pairs are left as they are.
void separateCharacters(const btPersistentManifold& manifold, btManifoldPoint& point) noexcept
{
    const uint32_t characters = uint32_t(CollisionFilter::Characters);
    PhysicsShape* shapeA = partShape(manifold.getBody0(), point.m_index0);
    PhysicsShape* shapeB = partShape(manifold.getBody1(), point.m_index1);
    if (!shapeA || !shapeB || shapeA->isTrigger || shapeB->isTrigger || !shapeA->body || !shapeB->body)
        return;
    if ((shapeA->simulationFilterData.word0 & characters) == 0 || (shapeB->simulationFilterData.word0 & characters) == 0)
        return;
    const PhysicsBody& bodyA = *shapeA->body;
    const PhysicsBody& bodyB = *shapeB->body;
    if (!bodyA.isDynamic || bodyA.isKinematic || !bodyB.isDynamic || bodyB.isKinematic)
        return;
    const BulletShape& madeA = bulletOf(*shapeA);
    const BulletShape& madeB = bulletOf(*shapeB);
    if (!madeA.collision || !madeB.collision)
        return;
    const btTransform poseA = bodyA.getObject()->getWorldTransform() * childPose(bodyA, madeA);
    const btTransform poseB = bodyB.getObject()->getWorldTransform() * childPose(bodyB, madeB);
    const btScalar radiusA = uprightRadius(*madeA.collision, poseA);
    const btScalar radiusB = uprightRadius(*madeB.collision, poseB);
    if (radiusA <= 0 || radiusB <= 0)
        return;
    // Across the ground: physics y and z.
    const auto across = [](btVector3 v) {
        v.setX(0);
        return v;
    };
    btVector3 apart = across(poseA.getOrigin() - poseB.getOrigin());
    if (apart.length2() < btScalar(1e-8))
        apart = across(bodyA.getObject()->getWorldTransform().getOrigin() - bodyB.getObject()->getWorldTransform().getOrigin());
    // One squarely on the other: either way will do, the same for every point of the pair.
    if (apart.length2() < btScalar(1e-8))
        apart = btVector3(0, 0, 1);
    const btScalar distance = apart.length();
    const btVector3 normal = apart / distance;
    btVector3 onB = poseB.getOrigin() + normal * radiusB;
    btVector3 onA = poseA.getOrigin() - normal * radiusA;
    onB.setX(point.m_positionWorldOnB.x());
    onA.setX(point.m_positionWorldOnA.x());
    point.m_normalWorldOnB = normal;
    point.m_positionWorldOnB = onB;
    point.m_positionWorldOnA = onA;
    point.m_distance1 = (onA - onB).dot(normal);
    // The one friction direction the solver uses for the point (the scene's solver keeps given
    // directions): along the ground, across the normal.
    point.m_lateralFrictionDir1 = normal.cross(btVector3(1, 0, 0)).normalized();
    point.m_lateralFrictionDir2 = btVector3(1, 0, 0);
    point.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
    point.m_contactMotion1 = point.m_contactMotion2 = 0;
    point.m_combinedFriction = kCharacterFriction;
    point.m_combinedRestitution = 0;
}

// Moves the centre of mass's transform (the object's, its interpolation's and its motion state's).
void setCentrePose(PhysicsBody& body, const btTransform& pose) noexcept
{
    body.getObject()->setWorldTransform(pose);
    if (btRigidBody* rigid = rigidOf(body)) {
        rigid->setInterpolationWorldTransform(pose);
        if (rigid->getMotionState())
            rigid->getMotionState()->setWorldTransform(pose);
    }
}

// A trigger pair touching now: the trigger shape and the other shape, with their bodies.
struct TriggerPair {
    PhysicsShape* trigger = nullptr;
    PhysicsShape* other = nullptr;
    PhysicsBody* triggerBody = nullptr;
    PhysicsBody* otherBody = nullptr;
    friend bool operator<(const TriggerPair& a, const TriggerPair& b) noexcept
    {
        return std::tie(a.trigger, a.other) < std::tie(b.trigger, b.other);
    }
};

} // namespace

// The shape of an object through which a contact point touched: a child of an entity body's
// compound by the point's part index, else the object's own shape.
PhysicsShape* partShape(const btCollisionObject* object, int index) noexcept
{
    auto* shape = const_cast<PhysicsShape*>(shapeOf(object));
    if (!shape || shape->isTrigger || !shape->body || !shape->body->isEntityBody)
        return shape;
    if (shape->body->onlyShape)
        return shape->body->onlyShape;
    const Array<SharedPtr<PhysicsShape>>& children = shape->body->collisionShapes;
    if (children.isEmpty())
        return nullptr;
    return index >= 0 && index < children.count() ? children[index].get() : children[0].get();
}

struct PhysicsContext::Scene {
    Scene(const btVector3& min, const btVector3& max, const IgnoredPairs* ignoredPairs)
        : dispatcher(&configuration), broadphase(min, max, kFirstProxies), pairFilter(ignoredPairs),
          world(&dispatcher, &broadphase, &solver, &configuration)
    {
        broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
        dispatcher.solverInfo = &world.getSolverInfo();
        // A contact's own friction direction, where it has one, is kept (separateCharacters).
        world.getSolverInfo().m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
        // Boxes carry their faces (createBulletShape): their contacts are clipped face to face.
        world.getDispatchInfo().m_enableSatConvex = true;
        world.setInternalTickCallback(&followBodies, this, true);
    }

    ~Scene()
    {
        // Bodies still in the world belong to their components: out of the world, not deleted.
        for (PhysicsBody* body : bodies) {
            body->isInWorld = false;
            body->world = nullptr;
        }
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i)
            world.removeCollisionObject(world.getCollisionObjectArray()[i]);
    }

    // Before every internal step the triggers of moving bodies take their bodies' poses.
    static void followBodies(btDynamicsWorld* world, btScalar)
    {
        auto* scene = static_cast<Scene*>(world->getWorldUserInfo());
        for (PhysicsBody* body : scene->movingTriggers)
            placeTriggers(*body);
    }

    static void placeTriggers(PhysicsBody& body)
    {
        const btTransform pose = originPose(body);
        for (const SharedPtr<PhysicsShape>& trigger : body.triggers) {
            BulletShape& shape = bulletOf(*trigger);
            shape.ghost->setWorldTransform(pose * shape.localPose);
        }
    }

    void add(PhysicsBody* body)
    {
        if (body->isInWorld || body->getObject()->getBroadphaseHandle())
            throw Exception("physics step: a body queued for adding is in the scene already");
        // A body with triggers only is no collision object of its own: its ghosts are.
        if (!body->isEntityBody || !body->collisionShapes.isEmpty()) {
            if (btRigidBody* rigid = rigidOf(*body))
                world.addRigidBody(rigid);
            else
                world.addCollisionObject(body->getObject());
        }
        if (body->isEntityBody) {
            placeTriggers(*body);
            for (const SharedPtr<PhysicsShape>& trigger : body->triggers)
                world.addCollisionObject(bulletOf(*trigger).ghost.get());
            body->isInWorld = true;
            body->world = &world;
            body->wasAwake = true;
            bodies.append(body);
            if (body->isDynamic && !body->triggers.isEmpty())
                movingTriggers.append(body);
        }
    }

    // The broad phase offers a pair only when the two begin to overlap, so a pair it found while
    // its entities were kept apart stays suppressed as long as they overlap. Once the two are no
    // longer kept apart, their objects that overlap now are offered again and decided anew: two
    // characters that ran into each other during a blow's few steps collide again after them.
    // The pairs the broad phase holds between the shapes of two entities leave it, with their
    // contacts: two entities newly kept apart while their boxes overlap would otherwise go on
    // touching, since a pair is decided once, as the boxes begin to overlap.
    void dropPairs(int32_t entityId, int32_t otherEntityId)
    {
        collectProxies(entityId, otherEntityId);
        btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
        for (btBroadphaseProxy* a : m_sideA)
            for (btBroadphaseProxy* b : m_sideB)
                if (cache->findPair(a, b))
                    cache->removeOverlappingPair(a, b, &dispatcher);
    }

    void offerAgain(const Array<IgnoredEntityPair>& lapsed)
    {
        btOverlappingPairCache* cache = broadphase.getOverlappingPairCache();
        for (const IgnoredEntityPair& pair : lapsed) {
            collectProxies(pair.entityId, pair.otherEntityId);
            for (btBroadphaseProxy* a : m_sideA)
                for (btBroadphaseProxy* b : m_sideB)
                    if (TestAabbAgainstAabb2(a->m_aabbMin, a->m_aabbMax, b->m_aabbMin, b->m_aabbMax))
                        cache->addOverlappingPair(a, b);
        }
    }

    // Out of the world; the trigger pairs of its shapes are lost.
    void remove(PhysicsBody* body, PhysicsContext& context)
    {
        btCollisionObject* object = body->getObject();
        if (object && object->getBroadphaseHandle())
            world.removeCollisionObject(object);
        if (!body->isEntityBody)
            return;
        for (const SharedPtr<PhysicsShape>& trigger : body->triggers) {
            btGhostObject* ghost = bulletOf(*trigger).ghost.get();
            if (ghost->getBroadphaseHandle())
                world.removeCollisionObject(ghost);
        }
        if (body->isInWorld) {
            body->isInWorld = false;
            body->world = nullptr;
            removeFirst(bodies, body);
            removeFirst(movingTriggers, body);
        }
        loseTriggerPairs(body, context);
    }

    void loseTriggerPairs(PhysicsBody* body, PhysicsContext& context)
    {
        for (auto it = touching.begin(); it != touching.end();) {
            if (it->triggerBody == body || it->otherBody == body) {
                eraseOverlaps(context, *it);
                it = touching.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void eraseOverlap(PhysicsContext::TriggerOverlaps& overlaps, const PhysicsContext::OverlapInfo& info)
    {
        auto [first, last] = overlaps.equal_range(info.shape);
        for (auto it = first; it != last;) {
            if (it->second == info)
                it = overlaps.erase(it);
            else
                ++it;
        }
    }

    static void eraseOverlaps(PhysicsContext& context, const TriggerPair& pair)
    {
        eraseOverlap(context.triggerOverlaps, {pair.trigger, pair.otherBody, pair.other});
        eraseOverlap(context.triggerOverlaps, {pair.other, pair.triggerBody, pair.trigger});
    }

    btDefaultCollisionConfiguration configuration;
    ShapeDispatcher dispatcher;
    GrowingAxisSweep broadphase;
    ShapePairFilter pairFilter;
    btSequentialImpulseConstraintSolver solver;
    LimitedWorld world;
    // The entity bodies in the world, in the order they came, and those of them that move
    // triggers along.
    Array<PhysicsBody*> bodies;
    Array<PhysicsBody*> movingTriggers;
    // The trigger pairs touching at the end of the last step.
    std::set<TriggerPair> touching;
    // The proxies of the shapes that name each entity (by id or family) into m_sideA and m_sideB.
    void collectProxies(int32_t entityId, int32_t otherEntityId)
    {
        const auto names = [](const btCollisionObject* object, int32_t id) {
            const PhysicsShape* shape = shapeOf(object);
            return shape && id != -1 &&
                   (int32_t(shape->simulationFilterData.word2) == id || int32_t(shape->simulationFilterData.word3) == id);
        };
        m_sideA.clear();
        m_sideB.clear();
        const btCollisionObjectArray& objects = world.getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            btCollisionObject* object = objects[i];
            if (!object->getBroadphaseHandle())
                continue;
            if (names(object, entityId))
                m_sideA.push_back(object->getBroadphaseHandle());
            else if (names(object, otherEntityId))
                m_sideB.push_back(object->getBroadphaseHandle());
        }
    }

    // The lists of the two entities' proxies, kept from call to call.
    std::vector<btBroadphaseProxy*> m_sideA;
    std::vector<btBroadphaseProxy*> m_sideB;
};

float pointDistance(const PhysicsShape& shape, const Vector3<float>& point, Vector3<float>* closest) noexcept
{
    const PhysicsBody* body = shape.body;
    if (shape.isTrigger || !body || !body->isEntityBody || !body->getObject() ||
        lastIndexOf(body->collisionShapes, &shape) < 0)
        return -1.0f;
    const auto& own = static_cast<const BulletShape&>(shape);
    if (!own.collision || !own.collision->isConvex())
        return -1.0f;
    const btTransform pose = body->getObject()->getWorldTransform() * childPose(*body, own);
    btGjkEpaSolver2::sResults results;
    const btScalar distance = btGjkEpaSolver2::SignedDistance(
        toBullet(exchangeAxes(point)), 0, static_cast<const btConvexShape*>(own.collision.get()), pose, results);
    if (!(distance > 0) || results.status != btGjkEpaSolver2::sResults::Separated)
        return 0.0f;
    if (closest)
        *closest = exchangeAxes(fromBullet(results.witnesses[0]));
    return float(distance);
}

PhysicsBody::PhysicsBody(AutoPtr<btCollisionObject> object, AutoPtr<btCollisionShape> shape,
                         AutoPtr<btMotionState> motionState) noexcept
    : m_shape(std::move(shape)), m_motionState(std::move(motionState)), m_object(std::move(object))
{
}

PhysicsBody::~PhysicsBody()
{
    // Shapes that other holders keep are on no body from now on.
    for (const SharedPtr<PhysicsShape>& shape : collisionShapes) {
        if (shape->body == this)
            shape->body = nullptr;
    }
    for (const SharedPtr<PhysicsShape>& shape : triggers) {
        if (shape->body == this)
            shape->body = nullptr;
    }
}

btDiscreteDynamicsWorld* getBulletWorld(const PhysicsContext& context) noexcept
{
    PhysicsContext::Scene* scene = context.getScene();
    return scene ? &scene->world : nullptr;
}

PhysicsContext::PhysicsContext() = default;

PhysicsContext::~PhysicsContext()
{
    // releaseScene collects an outstanding step first.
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
    // The queue's references to detached shapes go; releasing a body detaches all of its own.
    queues.shapesToDetach.removeAll();
    // Not added yet, and still their components'.
    queues.actorsToAdd.removeAll();
    queues.actorCommands.removeAll();
    for (PhysicsBody* body : queues.actorsToRemove) {
        if (m_scene)
            m_scene->remove(body, *this);
        removeFirst(disabledActors, body);
    }
    queues.actorsToRemove.removeAll();
    for (PhysicsBody* body : queues.actorsToRelease) {
        if (m_scene)
            m_scene->remove(body, *this);
        removeFirst(disabledActors, body);
        delete body;
    }
    queues.actorsToRelease.removeAll();
    releaseUnusedMaterials(queues.materialsToRelease);
}

void PhysicsContext::releaseScene()
{
    waitForStep();
    applyReleaseQueues();
    // The slots name shapes and bodies of this scene, which are gone.
    {
        std::lock_guard<std::mutex> lock(queryCacheMutex());
        freeQueryCacheSlots.removeAll();
        for (int32_t i = queryCaches.count() - 1; i >= 0; --i) {
            queryCaches[i] = QueryCache{};
            freeQueryCacheSlots.append(i);
        }
    }
    m_scene.reset();
    contacts.clear();
    triggerOverlaps.clear();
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
    const bool isNew = !kj::areKeptApart(ignoredPairs, entityId, otherEntityId);
    kj::ignoreCollisionsBetween(ignoredPairs, entityId, otherEntityId, steps);
    // Kept apart from now on, not only once their boxes part and meet again.
    if (isNew && m_scene && !isSimulating)
        m_scene->dropPairs(entityId, otherEntityId);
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

// Bodies and shapes of entities.

PhysicsBody* createBody(PhysicsContext&, bool isDynamic, const Vector3<float>& position, const Quaternion& orientation,
                        int32_t physicsId)
{
    btTransform pose(toBullet(exchangeAxes(orientation)), toBullet(exchangeAxes(position)));
    AutoPtr<btCollisionShape> compound(new btCompoundShape(false, 0));
    AutoPtr<btMotionState> motionState(new btDefaultMotionState(pose));
    btScalar mass = isDynamic ? 1.0f : 0.0f;
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState.get(), compound.get(), btVector3(1, 1, 1));
    if (!isDynamic)
        info.m_localInertia = btVector3(0, 0, 0);
    AutoPtr<btCollisionObject> object(new btRigidBody(info));
    object->setUserIndex(physicsId);
    auto* body = new PhysicsBody(std::move(object), std::move(compound), std::move(motionState));
    body->isEntityBody = true;
    body->isDynamic = isDynamic;
    body->mass = isDynamic ? 1.0f : 0.0f;
    body->filter.body = body;
    body->filter.simulationFilterData.word2 = uint32_t(physicsId);
    body->filter.simulationFilterData.word3 = uint32_t(physicsId);
    body->filter.queryFilterData = body->filter.simulationFilterData;
    body->getObject()->setUserPointer(&body->filter);
    return body;
}

SharedPtr<PhysicsShape> createShape(PhysicsContext&, const PhysicsGeometry& geometry, const Vector3<float>& localPosition,
                                    const Quaternion& localRotation, PhysicsMaterial* material, bool isTrigger)
{
    auto made = SharedPtr<BulletShape>(new BulletShape);
    made->collision = createBulletShape(geometry);
    made->localPose = btTransform(toBullet(localRotation), toBullet(localPosition));
    made->isTrigger = isTrigger;
    if (isTrigger) {
        made->ghost = AutoPtr<btGhostObject>(new btGhostObject);
        made->ghost->setCollisionShape(made->collision.get());
        made->ghost->setCollisionFlags(made->ghost->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        made->ghost->setUserPointer(static_cast<PhysicsShape*>(made.get()));
        // A trigger never sleeps: it would stop reporting what comes near.
        made->ghost->setActivationState(DISABLE_DEACTIVATION);
    }
    if (material) {
        material->addReference();
        made->material = material;
    }
    return SharedPtr<PhysicsShape>(std::move(made));
}

namespace {

// The union of the collision shapes' words, with which the broad phase decides the body's pairs.
void refreshFilter(PhysicsBody& body) noexcept
{
    FilterWords words;
    words.word2 = body.filter.simulationFilterData.word2;
    words.word3 = body.filter.simulationFilterData.word3;
    bool first = true;
    for (const SharedPtr<PhysicsShape>& shape : body.collisionShapes) {
        const FilterWords& w = shape->simulationFilterData;
        words.word0 |= w.word0;
        words.word1 |= w.word1;
        if (first) {
            words.word2 = w.word2;
            words.word3 = w.word3;
            first = false;
        }
    }
    body.filter.simulationFilterData = words;
    body.filter.queryFilterData = words;
}

void applyMass(PhysicsBody& body)
{
    btRigidBody* rigid = rigidOf(body);
    if (body.isKinematic)
        rigid->setMassProps(0.0f, btVector3(0, 0, 0));
    else
        rigid->setMassProps(body.mass, toBullet(body.inertia));
    rigid->updateInertiaTensor();
}

// A body of one collision shape at its origin collides through that shape itself, which Bullet
// handles faster than a compound of one child; otherwise through the compound. A body in the
// world goes out and back in, so that its pairs are found anew for the shape it now has.
void refreshCollisionShape(PhysicsBody& body)
{
    btRigidBody* rigid = rigidOf(body);
    btCollisionShape* shape = body.getCollisionShape();
    body.onlyShape = body.collisionShapes.count() == 1 ? body.collisionShapes[0].get() : nullptr;
    if (body.collisionShapes.count() == 1) {
        const BulletShape& only = bulletOf(*body.collisionShapes[0]);
        if (childPose(body, only) == btTransform::getIdentity())
            shape = only.collision.get();
    }
    if (rigid->getCollisionShape() == shape)
        return;
    btDynamicsWorld* world = rigid->getBroadphaseHandle() ? body.world : nullptr;
    if (world)
        world->removeRigidBody(rigid);
    rigid->setCollisionShape(shape);
    if (world)
        world->addRigidBody(rigid);
}

// Refills an entity body's compound with its collision shapes, in their order (Bullet moves the
// last child into a removed one's place), and lets the body collide through the compound until
// refreshCollisionShape decides again. For a body out of the world.
void rebuildCompound(PhysicsBody& body)
{
    auto* compound = static_cast<btCompoundShape*>(body.getCollisionShape());
    rigidOf(body)->setCollisionShape(compound);
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    for (const SharedPtr<PhysicsShape>& child : body.collisionShapes)
        compound->addChildShape(childPose(body, bulletOf(*child)), bulletOf(*child).collision.get());
}

// A trigger's ghost is of its body's kind, so that the pair filter treats it as the body.
void setTriggerKind(const PhysicsBody& body, btCollisionObject& ghost) noexcept
{
    int flags = ghost.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!body.isDynamic)
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    else if (body.isKinematic)
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    ghost.setCollisionFlags(flags);
}

} // namespace

void attachShape(PhysicsBody& body, const SharedPtr<PhysicsShape>& shape)
{
    if (!shape || !body.isEntityBody)
        throw Exception("attachShape: no shape, or a body that was not made by createBody");
    if (body.isInWorld)
        throw Exception("attachShape: the body is in the scene");
    BulletShape& made = bulletOf(*shape);
    if (made.isTrigger) {
        body.triggers.reserve(body.triggers.count() + 1);
        made.ghost->setUserIndex(body.getObject()->getUserIndex());
        setTriggerKind(body, *made.ghost);
        body.triggers.append(shape);
    } else {
        body.collisionShapes.reserve(body.collisionShapes.count() + 1);
        static_cast<btCompoundShape*>(body.getCollisionShape())->addChildShape(childPose(body, made), made.collision.get());
        body.collisionShapes.append(shape);
        refreshCollisionShape(body);
        // Bullet has one material per body: the first collision shape's. Both multiply when two
        // bodies touch, as the cache's materials do.
        if (body.collisionShapes.count() == 1 && made.material) {
            body.getObject()->setFriction(made.material->dynamicFriction);
            body.getObject()->setRestitution(made.material->restitution);
        }
    }
    shape->body = &body;
    refreshFilter(body);
}

void setShapeGeometry(PhysicsShape& shape, const PhysicsGeometry& geometry, const Vector3<float>& localPosition,
                      const Quaternion& localRotation)
{
    BulletShape& made = bulletOf(shape);
    AutoPtr<btCollisionShape> collision = createBulletShape(geometry);
    btTransform pose(toBullet(localRotation), toBullet(localPosition));
    PhysicsBody* body = shape.body;
    if (body && !made.isTrigger) {
        // Out of the world while its shape changes: the pairs are found anew for the new one.
        btRigidBody* rigid = rigidOf(*body);
        btDynamicsWorld* world = rigid->getBroadphaseHandle() ? body->world : nullptr;
        if (world)
            world->removeRigidBody(rigid);
        // The old shape lives until the compound no longer names it.
        AutoPtr<btCollisionShape> old = std::move(made.collision);
        made.collision = std::move(collision);
        made.localPose = pose;
        rebuildCompound(*body);
        refreshCollisionShape(*body);
        if (world)
            world->addRigidBody(rigid);
        return;
    }
    made.collision = std::move(collision);
    made.localPose = pose;
    if (made.ghost)
        made.ghost->setCollisionShape(made.collision.get());
}

namespace {

// A speed limit of a body; one that is negative or not a number is none.
float velocityLimit(const char* what, float limit)
{
    if (std::isnan(limit) || limit < 0.0f) {
        print_message("setBodyDynamics: %s %f is not a speed; the body has no such limit\n", what, double(limit));
        return PhysicsBody::kNoVelocityLimit;
    }
    return std::min(limit, PhysicsBody::kNoVelocityLimit);
}

} // namespace

void setBodyDynamics(PhysicsBody& body, const BodyDynamics& dynamics)
{
    btRigidBody* rigid = rigidOf(body);
    if (!rigid || !body.isDynamic)
        return;
    rigid->setDamping(dynamics.linearDamping, dynamics.angularDamping);
    // Bullet sleeps below velocities, PhysX below a kinetic energy per mass: 1/2 v^2 < threshold.
    float velocity = std::sqrt(2.0f * std::max(dynamics.sleepThreshold, 0.0f));
    rigid->setSleepingThresholds(velocity, velocity);
    if (dynamics.isGravityDisabled) {
        rigid->setFlags(rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rigid->setGravity(btVector3(0, 0, 0));
    }
    body.maxDepenetrationVelocity = velocityLimit("maximum depenetration velocity", dynamics.maxDepenetrationVelocity);
    body.maxAngularVelocity = velocityLimit("maximum angular velocity", dynamics.maxAngularVelocity);
}

namespace {

// Moves the centre of mass (body frame, physics space) while the origin stays where it is.
void setCentreOfMass(PhysicsBody& body, const Vector3<float>& centre)
{
    if (body.centreOfMass == centre)
        return;
    btRigidBody* rigid = rigidOf(body);
    btDynamicsWorld* world = rigid->getBroadphaseHandle() ? body.world : nullptr;
    if (world)
        world->removeRigidBody(rigid);
    const btTransform origin = originPose(body);
    body.centreOfMass = centre;
    rebuildCompound(body);
    refreshCollisionShape(body);
    setCentrePose(body, centrePose(body, origin));
    if (world)
        world->addRigidBody(rigid);
}

} // namespace

namespace {

// The volume a collision shape encloses; its bounding box's for a shape of another kind.
btScalar shapeVolume(const btCollisionShape& shape) noexcept
{
    constexpr btScalar kPi = SIMD_PI;
    switch (shape.getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE: {
        const btScalar r = static_cast<const btSphereShape&>(shape).getRadius();
        return btScalar(4) / btScalar(3) * kPi * r * r * r;
    }
    case BOX_SHAPE_PROXYTYPE: {
        const btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
        return btScalar(8) * h.x() * h.y() * h.z();
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
        const auto& capsule = static_cast<const btCapsuleShape&>(shape);
        const btScalar r = capsule.getRadius();
        return kPi * r * r * (btScalar(4) / btScalar(3) * r + btScalar(2) * capsule.getHalfHeight());
    }
    default: {
        btVector3 min, max;
        shape.getAabb(btTransform::getIdentity(), min, max);
        const btVector3 size = max - min;
        return size.x() * size.y() * size.z();
    }
    }
}

} // namespace

Vector3<float> setMassAndUpdateInertia(PhysicsBody& body, float mass, bool isRotationLocked)
{
    btRigidBody* rigid = rigidOf(body);
    if (!rigid || !body.isDynamic)
        return Vector3<float>();
    // Even density: each collision shape weighs its share of the volume.
    btVector3 centre(0, 0, 0), inertia(0, 0, 0);
    btScalar volumeSum = 0;
    Array<btScalar> volumes;
    for (const SharedPtr<PhysicsShape>& shape : body.collisionShapes) {
        const BulletShape& made = bulletOf(*shape);
        btScalar volume = shapeVolume(*made.collision);
        volumes.append(volume);
        volumeSum += volume;
        centre += made.localPose.getOrigin() * volume;
    }
    if (volumeSum > 0)
        centre /= volumeSum;
    for (int32_t i = 0; i < body.collisionShapes.count(); ++i) {
        const BulletShape& made = bulletOf(*body.collisionShapes[i]);
        btScalar share = volumeSum > 0 ? mass * volumes[i] / volumeSum : 0;
        btVector3 local(0, 0, 0);
        made.collision->calculateLocalInertia(share, local);
        btVector3 d = made.localPose.getOrigin() - centre;
        // Parallel axes: the child's inertia about the centre of mass.
        inertia += local + share * btVector3(d.y() * d.y() + d.z() * d.z(), d.x() * d.x() + d.z() * d.z(),
                                             d.x() * d.x() + d.y() * d.y());
    }
    body.mass = mass;
    body.inertia = isRotationLocked ? Vector3<float>() : fromBullet(inertia);
    applyMass(body);
    setCentreOfMass(body, fromBullet(centre));
    return exchangeAxes(fromBullet(centre));
}

void setKinematic(PhysicsBody& body, bool kinematic)
{
    btRigidBody* rigid = rigidOf(body);
    if (!rigid || !body.isDynamic || body.isKinematic == kinematic)
        return;
    // The pairs were decided for the old kind: the body goes out and comes back so that the
    // broad phase finds them anew.
    btDynamicsWorld* world = body.isInWorld ? body.world : nullptr;
    const bool isRigidInWorld = rigid->getBroadphaseHandle() != nullptr;
    if (world) {
        if (isRigidInWorld)
            world->removeRigidBody(rigid);
        for (const SharedPtr<PhysicsShape>& trigger : body.triggers)
            world->removeCollisionObject(bulletOf(*trigger).ghost.get());
    }
    body.isKinematic = kinematic;
    for (const SharedPtr<PhysicsShape>& trigger : body.triggers)
        setTriggerKind(body, *bulletOf(*trigger).ghost);
    int flags = rigid->getCollisionFlags();
    rigid->setCollisionFlags(kinematic ? flags | btCollisionObject::CF_KINEMATIC_OBJECT
                                       : flags & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    applyMass(body);
    if (kinematic) {
        rigid->setLinearVelocity(btVector3(0, 0, 0));
        rigid->setAngularVelocity(btVector3(0, 0, 0));
        rigid->setActivationState(DISABLE_DEACTIVATION);
    } else {
        rigid->forceActivationState(ACTIVE_TAG);
        rigid->setDeactivationTime(0);
    }
    if (world) {
        if (isRigidInWorld)
            world->addRigidBody(rigid);
        for (const SharedPtr<PhysicsShape>& trigger : body.triggers)
            world->addCollisionObject(bulletOf(*trigger).ghost.get());
    }
}

bool isKinematic(const PhysicsBody& body) noexcept { return body.isKinematic; }
bool isDynamic(const PhysicsBody& body) noexcept { return body.isDynamic; }
void setSleepNotification(PhysicsBody& body, bool notifies) noexcept { body.notifiesSleep = notifies; }

bool isSleeping(const PhysicsBody& body) noexcept
{
    return body.getObject()->getActivationState() == ISLAND_SLEEPING;
}

void setSimulationDisabled(PhysicsBody& body, bool isDisabled) noexcept
{
    if (body.isSimulationDisabled == isDisabled)
        return;
    body.isSimulationDisabled = isDisabled;
    btCollisionObject* object = body.getObject();
    if (isDisabled) {
        body.activationBeforeDisabled = object->getActivationState();
        object->forceActivationState(DISABLE_SIMULATION);
    } else {
        object->forceActivationState(body.activationBeforeDisabled);
    }
    // The triggers follow the body: none reports while it is off.
    for (const SharedPtr<PhysicsShape>& trigger : body.triggers)
        bulletOf(*trigger).ghost->forceActivationState(isDisabled ? DISABLE_SIMULATION : DISABLE_DEACTIVATION);
}

bool isSimulationDisabled(const PhysicsBody& body) noexcept { return body.isSimulationDisabled; }

void wakeUp(PhysicsBody& body) noexcept
{
    btRigidBody* rigid = rigidOf(body);
    if (!rigid || !body.isDynamic || body.isKinematic || body.isSimulationDisabled)
        return;
    rigid->activate(true);
    rigid->setDeactivationTime(0);
}

int32_t getPhysicsId(const PhysicsBody& body) noexcept { return body.getObject()->getUserIndex(); }

Vector3<float> getPosition(const PhysicsBody& body) noexcept
{
    return exchangeAxes(fromBullet(originPose(body).getOrigin()));
}

Quaternion getOrientation(const PhysicsBody& body) noexcept
{
    return exchangeAxes(fromBullet(originPose(body).getRotation()));
}

Vector3<float> getLinearVelocity(const PhysicsBody& body) noexcept
{
    const btRigidBody* rigid = rigidOf(body);
    return rigid ? exchangeAxes(fromBullet(rigid->getLinearVelocity())) : Vector3<float>();
}

Vector3<float> getAngularVelocity(const PhysicsBody& body) noexcept
{
    const btRigidBody* rigid = rigidOf(body);
    return rigid ? exchangeAxes(fromBullet(rigid->getAngularVelocity())) : Vector3<float>();
}

float getMass(const PhysicsBody& body) noexcept { return body.mass; }

Vector3<float> getMassSpaceInertia(const PhysicsBody& body) noexcept
{
    const btRigidBody* rigid = rigidOf(body);
    if (!rigid)
        return Vector3<float>();
    // Bullet keeps the inverse; a locked axis has none.
    const btVector3 inverse = rigid->getInvInertiaDiagLocal();
    const auto moment = [](btScalar v) { return v > 0 ? float(1 / v) : 0.0f; };
    return exchangeAxes(Vector3<float>(moment(inverse.x()), moment(inverse.y()), moment(inverse.z())));
}

// The compound's frame is the principal frame: only its origin moves to the centre of mass.
Quaternion getMassFrameRotation(const PhysicsBody&) noexcept { return Quaternion(); }

void setDamping(PhysicsBody& body, float linearDamping, float angularDamping) noexcept
{
    // A rate per second as a fraction lost per second (Bullet keeps 0 .. 1): v' = v e^(-rate t).
    const auto fraction = [](float rate) { return rate > 0.0f ? 1.0f - std::exp(-rate) : 0.0f; };
    if (btRigidBody* rigid = rigidOf(body); rigid && body.isDynamic)
        rigid->setDamping(fraction(linearDamping), fraction(angularDamping));
}

void setBodyFriction(PhysicsBody& body, float friction) noexcept { body.getObject()->setFriction(friction); }

int32_t getShapeCount(const PhysicsBody& body) noexcept { return body.collisionShapes.count() + body.triggers.count(); }

PhysicsShape* getShape(const PhysicsBody& body, int32_t index) noexcept
{
    if (index < 0 || index >= getShapeCount(body))
        return nullptr;
    int32_t collisions = body.collisionShapes.count();
    return index < collisions ? body.collisionShapes[index].get() : body.triggers[index - collisions].get();
}

OrientedBox getShapeWorldBox(const PhysicsShape& shape) noexcept
{
    OrientedBox box;
    const auto& own = static_cast<const BulletShape&>(shape);
    if (!shape.body || !shape.body->getObject() || !own.collision)
        return box;
    btVector3 lo, hi;
    own.collision->getAabb(btTransform::getIdentity(), lo, hi);
    const btTransform pose = originPose(*shape.body) * own.localPose;
    const btMatrix3x3& basis = pose.getBasis();
    const btVector3 half = (hi - lo) * btScalar(0.5);
    box.center = exchangeAxes(fromBullet(pose(btScalar(0.5) * (lo + hi))));
    // The engine's x, y and z are the physics space's z, y and x, in the shape's frame as well.
    box.axisX = exchangeAxes(fromBullet(basis.getColumn(2)));
    box.axisY = exchangeAxes(fromBullet(basis.getColumn(1)));
    box.axisZ = exchangeAxes(fromBullet(basis.getColumn(0)));
    box.halfExtents = Vector3<float>(float(half.z()), float(half.y()), float(half.x()));
    return box;
}

// The step.

namespace {

void applyCommand(const PhysicsContext::ActorCommand& command)
{
    PhysicsBody& body = *command.actor;
    btRigidBody* rigid = rigidOf(body);
    const btVector3 vector = toBullet(exchangeAxes(command.vector));
    const btQuaternion rotation = toBullet(exchangeAxes(command.rotation));
    bool isMoving = rigid && body.isDynamic;
    switch (ActorCommandCode(command.code)) {
    case ActorCommandCode::SetPosition:
    case ActorCommandCode::SetRotation: {
        btTransform pose = originPose(body);
        if (ActorCommandCode(command.code) == ActorCommandCode::SetPosition)
            pose.setOrigin(vector);
        else
            pose.setRotation(rotation);
        setCentrePose(body, centrePose(body, pose));
        if (rigid)
            rigid->activate(true);
        if (body.isEntityBody)
            PhysicsContext::Scene::placeTriggers(body);
        return;
    }
    case ActorCommandCode::SetKinematicTarget:
        // A kinematic body reads its pose from its motion state at the start of the step; one
        // that is not in the world (triggers only) is put there.
        if (isMoving && body.isKinematic && rigid->getMotionState()) {
            const btTransform target = centrePose(body, btTransform(rotation, vector));
            rigid->getMotionState()->setWorldTransform(target);
            // Bullet moves no sleeping kinematic body: a target wakes it, for good as it was made.
            rigid->forceActivationState(DISABLE_DEACTIVATION);
            if (!rigid->getBroadphaseHandle()) {
                rigid->setWorldTransform(target);
                PhysicsContext::Scene::placeTriggers(body);
            }
        }
        return;
    case ActorCommandCode::SetLinearVelocity:
        if (isMoving) {
            rigid->setLinearVelocity(vector);
            rigid->activate(true);
        }
        return;
    case ActorCommandCode::AddAngularVelocityChange:
        if (isMoving) {
            setKinematic(body, false);
            rigid->setAngularVelocity(rigid->getAngularVelocity() + vector);
            rigid->activate(true);
        }
        return;
    case ActorCommandCode::AddImpulse:
        if (isMoving) {
            setKinematic(body, false);
            rigid->applyCentralImpulse(vector);
            rigid->activate(true);
        }
        return;
    case ActorCommandCode::AddForce:
        if (isMoving) {
            setKinematic(body, false);
            rigid->applyCentralForce(vector);
            rigid->activate(true);
        }
        return;
    case ActorCommandCode::PutToSleep:
        if (isMoving) {
            rigid->setLinearVelocity(btVector3(0, 0, 0));
            rigid->setAngularVelocity(btVector3(0, 0, 0));
            rigid->forceActivationState(ISLAND_SLEEPING);
        }
        return;
    }
}

// The name of the material a contact point met on shape: its face's for a shape with faces.
const String* materialName(const PhysicsShape* shape, const btVector3& point) noexcept
{
    if (const PhysicsMaterial* face = faceMaterialAt(shape, point))
        if (face->userData)
            return face->userData;
    return shape && shape->material ? shape->material->userData : nullptr;
}

} // namespace

namespace {

struct ByBody {
    using Record = std::pair<PhysicsBody*, PhysicsContext::CollisionInfo>;
    bool operator()(const Record& a, const Record& b) const noexcept { return std::less<>()(a.first, b.first); }
    bool operator()(const Record& a, PhysicsBody* b) const noexcept { return std::less<>()(a.first, b); }
    bool operator()(PhysicsBody* a, const Record& b) const noexcept { return std::less<>()(a, b.first); }
};

} // namespace

PhysicsContext::ContactRange PhysicsContext::findContacts(PhysicsBody* body) const
{
    return std::equal_range(contacts.begin(), contacts.end(), body, ByBody());
}

bool PhysicsContext::hasContact(PhysicsBody* body, const PhysicsShape* shape) const
{
    auto [first, last] = findContacts(body);
    for (auto it = first; it != last; ++it) {
        if (!shape || it->second.shape == shape)
            return true;
    }
    return false;
}

void PhysicsContext::startSimulation(float timeStep)
{
    if (m_isBroken)
        throw Exception("startSimulation: an earlier step failed; the physics context is broken");
    if (m_step.valid())
        throw Exception("startSimulation: a step is outstanding");
    if (!m_scene)
        throw Exception("startSimulation: no scene");
    if (!std::isfinite(timeStep) || timeStep <= 0.0f)
        throw Exception(String::format("startSimulation: time step %f is not positive", double(timeStep)));
    contacts.clear();
    m_kinematicTouches.removeAll();
    m_queryGate.closeForStep();
    isSimulating = true;
    try {
        m_step = m_stepThread.run([this, timeStep] {
            struct Reopen {
                QueryGate& gate;
                ~Reopen() { gate.openAfterStep(); }
            } reopen{m_queryGate};
            simulationTask(timeStep);
        });
    } catch (...) {
        isSimulating = false;
        m_queryGate.openAfterStep();
        throw;
    }
}

void PhysicsContext::QueryGate::closeForStep()
{
    // No query goes in from now on; the step waits for the one inside.
    m_state.fetch_or(kClosed);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_waiters.fetch_add(1);
    m_changed.wait(lock, [this] { return (m_state.load() & kHeld) == 0; });
    m_waiters.fetch_sub(1);
}

void PhysicsContext::QueryGate::openAfterStep() noexcept
{
    m_state.fetch_and(~kClosed);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}

namespace {

// The gate whose passes the thread holds, if any: a query run by a callback of another query
// goes in at once.
thread_local const void* t_passGate = nullptr;

} // namespace

PhysicsContext::QueryGate::Pass::Pass(QueryGate& gate) : m_gate(gate)
{
    if (t_passGate == &gate) {
        ++gate.m_passes;
        return;
    }
    int32_t open = 0;
    if (!gate.m_state.compare_exchange_strong(open, kHeld)) {
        // A waiter counts itself before it looks, so a leaving query that finds no waiter
        // leaves the gate free for the waiter's look.
        std::unique_lock<std::mutex> lock(gate.m_mutex);
        gate.m_waiters.fetch_add(1);
        gate.m_changed.wait(lock, [&gate] {
            int32_t free = 0;
            return gate.m_state.compare_exchange_strong(free, kHeld);
        });
        gate.m_waiters.fetch_sub(1);
    }
    t_passGate = &gate;
    gate.m_passes = 1;
}

PhysicsContext::QueryGate::Pass::~Pass()
{
    if (--m_gate.m_passes > 0)
        return;
    t_passGate = nullptr;
    m_gate.m_state.fetch_and(~kHeld);
    // The next query, or a step that waits.
    if (m_gate.m_waiters.load() > 0) {
        std::lock_guard<std::mutex> lock(m_gate.m_mutex);
        m_gate.m_changed.notify_all();
    }
}

void PhysicsContext::finishSimulation()
{
    if (!m_step.valid()) {
        print_message("finishSimulation: no step is outstanding\n");
        throw Exception("finishSimulation: no step is outstanding");
    }
    std::future<void> step = std::move(m_step);
    try {
        m_stepThread.runIfNotBegun();
        step.get();
    } catch (const std::exception& e) {
        isSimulating = false;
        m_isBroken = true;
        print_message("Physics step failed: %s\n", e.what());
        throw;
    } catch (...) {
        isSimulating = false;
        m_isBroken = true;
        print_message("Physics step failed\n");
        throw;
    }
    isSimulating = false;
    actorCount = m_scene ? uint32_t(m_scene->world.getNumCollisionObjects()) : 0;
    thread_local Array<IgnoredEntityPair> lapsed;
    lapsed.removeAll();
    ageIgnoredPairs(ignoredPairs, &lapsed);
    if (m_scene && !lapsed.isEmpty())
        m_scene->offerAgain(lapsed);
    // On this thread, after the join: the handler reads and writes the game's components.
    if (m_kinematicTouchHandler) {
        for (int32_t physicsId : m_kinematicTouches)
            m_kinematicTouchHandler(m_kinematicTouchUser, physicsId);
    }
    m_kinematicTouches.removeAll();
    hasResults = true;
}

PhysicsContext::StepThread::~StepThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_isStopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::future<void> PhysicsContext::StepThread::run(std::function<void()> step)
{
    std::packaged_task<void()> task(std::move(step));
    std::future<void> done = task.get_future();
    if (!m_thread.joinable())
        m_thread = platform::startThread([this] {
            // The game thread wakes it at the end of its update: as batch work the step waits
            // for a free core rather than taking the game thread's.
            platform::markCurrentThreadAsBatchWork();
            serve();
        });
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = std::move(task);
        m_hasTask = true;
    }
    m_wake.notify_one();
    return done;
}

void PhysicsContext::StepThread::runIfNotBegun()
{
    std::packaged_task<void()> task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hasTask)
            return;
        task = std::move(m_task);
        m_hasTask = false;
    }
    task();
}

void PhysicsContext::StepThread::serve()
{
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_hasTask || m_isStopping; });
            if (!m_hasTask)
                return;
            task = std::move(m_task);
            m_hasTask = false;
        }
        // An exception is kept in the future.
        task();
    }
}

void PhysicsContext::waitForStep() noexcept
{
    if (!m_step.valid())
        return;
    try {
        finishSimulation();
    } catch (...) {
        // Logged by finishSimulation; the context is broken.
    }
}

void PhysicsContext::simulationTask(float timeStep)
{
    Scene& scene = *m_scene;
    btDiscreteDynamicsWorld& world = scene.world;

    // 1. Shapes leaving their bodies.
    for (ShapeDetach& detach : queues.shapesToDetach) {
        PhysicsBody* body = detach.actor;
        PhysicsShape* shape = detach.shape.get();
        if (!body || !shape || !body->isEntityBody)
            continue;
        emptyQueryCaches(nullptr, shape); // the rays' cache slots that name it
        for (auto it = scene.touching.begin(); it != scene.touching.end();) {
            if (it->trigger == shape || it->other == shape) {
                Scene::eraseOverlaps(*this, *it);
                it = scene.touching.erase(it);
            } else {
                ++it;
            }
        }
        if (shape->isTrigger) {
            btGhostObject* ghost = bulletOf(*shape).ghost.get();
            if (ghost->getBroadphaseHandle())
                world.removeCollisionObject(ghost);
            int32_t index = lastIndexOf(body->triggers, shape);
            if (index >= 0)
                body->triggers.removeAt(index);
        } else {
            int32_t index = lastIndexOf(body->collisionShapes, shape);
            if (index < 0)
                continue;
            btRigidBody* rigid = rigidOf(*body);
            bool inWorld = rigid->getBroadphaseHandle() != nullptr;
            if (inWorld)
                world.removeRigidBody(rigid);
            // The queue's reference keeps the shape alive while the compound still names it.
            body->collisionShapes.removeAt(index);
            rebuildCompound(*body);
            refreshCollisionShape(*body);
            refreshFilter(*body);
            if (inWorld)
                world.addRigidBody(rigid);
            rigid->activate(true);
        }
        if (shape->body == body)
            shape->body = nullptr;
    }
    queues.shapesToDetach.removeAll();

    // 2. Additions, all at once.
    for (PhysicsBody* body : queues.actorsToAdd)
        scene.add(body);
    queues.actorsToAdd.removeAll();

    // 3. and 4. Commands in queue order, but none for a disabled body.
    for (ActorCommand& command : queues.actorCommands) {
        if (command.actor && disabledActors.contains(command.actor))
            command.actor = nullptr;
    }
    for (const ActorCommand& command : queues.actorCommands) {
        if (command.actor)
            applyCommand(command);
    }
    queues.actorCommands.removeAll();

    // 5. and 6. Removals, then releases.
    auto leaveScene = [this, &scene](PhysicsBody* body) {
        scene.remove(body, *this);
        removeFirst(disabledActors, body);
        emptyQueryCaches(body, nullptr);
    };
    for (PhysicsBody* body : queues.actorsToRemove)
        leaveScene(body);
    queues.actorsToRemove.removeAll();
    for (PhysicsBody* body : queues.actorsToRelease) {
        leaveScene(body);
        delete body;
    }
    queues.actorsToRelease.removeAll();

    // 7. Materials no shape uses any more.
    releaseUnusedMaterials(queues.materialsToRelease);

    // 8. One step of exactly timeStep, then the reports.
    world.stepSimulation(timeStep, 1, timeStep);

    std::set<TriggerPair> touching;
    btDispatcher* dispatcher = world.getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        if (manifold->getNumContacts() == 0)
            continue;
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        const PhysicsShape* ownA = shapeOf(objectA);
        const PhysicsShape* ownB = shapeOf(objectB);
        if (!ownA || !ownB || !ownA->body || !ownB->body)
            continue;
        PhysicsBody* bodyA = ownA->body;
        PhysicsBody* bodyB = ownB->body;
        if (ownA->isTrigger || ownB->isTrigger) {
            if (ownA->isTrigger && ownB->isTrigger)
                continue;
            // Every child of the other body that the trigger touches, by its own words.
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                const btManifoldPoint& point = manifold->getContactPoint(p);
                if (point.getDistance() > 0)
                    continue;
                PhysicsShape* shapeA = partShape(objectA, point.m_index0);
                PhysicsShape* shapeB = partShape(objectB, point.m_index1);
                if (!shapeA || !shapeB)
                    continue;
                const FilterWords& a = shapeA->simulationFilterData;
                const FilterWords& b = shapeB->simulationFilterData;
                if ((a.word0 & b.word1) == 0 || (a.word1 & b.word0) == 0)
                    continue;
                if (ownA->isTrigger)
                    touching.insert({shapeA, shapeB, bodyA, bodyB});
                else
                    touching.insert({shapeB, shapeA, bodyB, bodyA});
            }
            continue;
        }
        const btManifoldPoint& point = manifold->getContactPoint(0);
        PhysicsShape* shapeA = partShape(objectA, point.m_index0);
        PhysicsShape* shapeB = partShape(objectB, point.m_index1);
        Vector3<float> where = exchangeAxes(fromBullet(point.getPositionWorldOnB()));
        Vector3<float> normal = exchangeAxes(fromBullet(point.m_normalWorldOnB));
        contacts.emplace_back(bodyA, CollisionInfo{shapeA, bodyB, shapeB, materialName(shapeB, point.getPositionWorldOnB()),
                                                   where, normal});
        contacts.emplace_back(bodyB, CollisionInfo{shapeB, bodyA, shapeA, materialName(shapeA, point.getPositionWorldOnA()),
                                                   where, normal});
        if (bodyA->isDynamic && bodyB->isDynamic && bodyA->isKinematic != bodyB->isKinematic) {
            int32_t id = getPhysicsId(bodyA->isKinematic ? *bodyA : *bodyB);
            if (!m_kinematicTouches.contains(id))
                m_kinematicTouches.append(id);
        }
    }

    std::sort(contacts.begin(), contacts.end(), ByBody());

    // Trigger pairs: lost ones first, then the new ones.
    for (const TriggerPair& pair : scene.touching) {
        if (!touching.count(pair))
            Scene::eraseOverlaps(*this, pair);
    }
    for (const TriggerPair& pair : touching) {
        if (!scene.touching.count(pair)) {
            triggerOverlaps.emplace(pair.trigger, OverlapInfo{pair.trigger, pair.otherBody, pair.other});
            triggerOverlaps.emplace(pair.other, OverlapInfo{pair.other, pair.triggerBody, pair.trigger});
        }
    }
    scene.touching = std::move(touching);

    // Bodies that fell asleep during this step; the list is replaced only when some did.
    bool isFirstAsleep = true;
    for (PhysicsBody* body : scene.bodies) {
        bool awake = body->getObject()->isActive();
        if (body->wasAwake && !awake && body->isDynamic && !body->isKinematic && body->notifiesSleep) {
            if (isFirstAsleep) {
                sleepingEntityIds.removeAll();
                isFirstAsleep = false;
            }
            sleepingEntityIds.append(getPhysicsId(*body));
        }
        body->wasAwake = awake;
    }
}

} // namespace kj
