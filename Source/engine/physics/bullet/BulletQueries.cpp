// The scene queries of the physics context on Bullet: rays through the query filter, and the
// rays' cache slots, whose shapes the rays test first.
#include "engine/io/Log.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/bullet/BulletGeometry.h"
#include "engine/physics/bullet/BulletScene.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <mutex>

namespace kj {

namespace {

// The words of a query that is no entity's: -1 in the id and family words, which no entity has.
constexpr uint32_t kNoQueryId = 0xFFFFFFFFu;

// For an entity body this is the body's own filter shape, set by createBody, whose first two words
// are the union of the collision shapes' words. It is good for a first test and for reaching the
// body, but which child was hit has to come from partShape.
const PhysicsShape* shapeOfObject(const btCollisionObject* object) noexcept
{
    return static_cast<const PhysicsShape*>(object->getUserPointer());
}

// Bullet's ray callback over the query filter: the broad phase's objects are first tested by
// their bodies' words, then each hit by its own shape's.
class FilteredRayCallback : public btCollisionWorld::RayResultCallback {
public:
    // The query words and both end points are copied, but the filter is kept by reference, so it
    // has to outlive the callback.
    FilteredRayCallback(const FilterWords& query, const CustomQueryFilterCallback& filter, bool includeDynamic,
                        bool closestHit, const btVector3& from, const btVector3& to) noexcept
        : m_query(query), m_filter(filter), m_includeDynamic(includeDynamic), m_closestHit(closestHit), m_from(from),
          m_to(to)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // The body's own flags first: a static-only ray leaves the moving bodies' shapes untouched.
        if (!m_includeDynamic && !object->isStaticObject())
            return false;
        const PhysicsShape* shape = shapeOfObject(object);
        // An object without a user pointer has no words to test, and a trigger reports touches
        // only, so neither may stop a ray.
        if (!shape || shape->isTrigger)
            return false;
        // For a body of several shapes these are united words, so a pass means only that some
        // child may take the ray; addSingleResult asks again for the child that was hit. The user
        // index is the body's physics id.
        return m_filter.preFilter(m_query, object->getUserIndex(), shape->queryFilterData) != QueryHitType::None;
    }

    // Bullet cuts the ray to the fraction returned here. A refused hit returns the old fraction,
    // so the ray goes on behind it as if nothing had been there.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* object = result.m_collisionObject;
        // For a child of a compound Bullet passes the child's index as the triangle index. Without
        // shape info the index is -1, and partShape falls back to the only or first shape of an
        // entity body.
        int index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        const PhysicsShape* shape = partShape(object, index);
        // The object's own shape passed the filter in needsCollision; a part is filtered here.
        if (!shape || (shape != shapeOfObject(object) &&
                       m_filter.preFilter(m_query, object->getUserIndex(), shape->queryFilterData) == QueryHitType::None))
            return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                              : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        // The result is not needed: when the point lies in a hole, record leaves
        // m_closestHitFraction alone, and the line below returns it unchanged.
        record(object, shape, result.m_hitFraction, normal);
        return m_closestHitFraction;
    }

    // A hit on the shape of a query cache, found by testing that shape alone: taken as the scene
    // ray would take it (the same filters, holes let through).
    bool addCachedHit(const btCollisionObject* object, const PhysicsShape* shape, btScalar fraction,
                      const btVector3& normal)
    {
        // Both levels are asked, as in a scene ray: first the body's flags and united words, then
        // the words of the cached shape itself. The proxy must exist, which rayTestCached checks
        // before it comes here.
        if (!needsCollision(const_cast<btBroadphaseProxy*>(object->getBroadphaseHandle())) ||
            m_filter.preFilter(m_query, object->getUserIndex(), shape->queryFilterData) == QueryHitType::None)
            return false;
        return record(object, shape, fraction, normal);
    }

    // The point at hitFraction of the way: from x = 0 to x = 10 with a fraction of 0.25 gives x =
    // 2.5. Without a hit the fraction is 1 and this is the ray's end.
    btVector3 hitPoint() const noexcept { return m_from.lerp(m_to, hitFraction); }

    const PhysicsShape* hitShapeOut = nullptr;
    int faceIndex = kNoFace;
    btVector3 hitNormal{0, 0, 0};
    // Kept apart from m_closestHitFraction, which an any-hit ray sets to 0 to stop Bullet; the hit
    // point still needs the true fraction.
    btScalar hitFraction = 1;

private:
    // Stores a hit that passed the filters, or returns false for one in a hole. Nothing is written
    // before the hole test, so an earlier hit survives a later one that falls into a hole.
    bool record(const btCollisionObject* object, const PhysicsShape* shape, btScalar fraction, const btVector3& normal)
    {
        int face = kNoFace;
        if (shape->faceAt) {
            btVector3 point = m_from.lerp(m_to, fraction);
            // faceAt takes a point in the engine's axes, while the ray runs in physics space.
            face = shape->faceAt(shape->faceUser, exchangeAxes(Vector3<float>(point.x(), point.y(), point.z())));
            // Queries pass through a hole.
            if (face == kHoleFace)
                return false;
        }
        // This is what makes hasHit() true, so it is set only once the hit is accepted.
        m_collisionObject = object;
        hitShapeOut = shape;
        faceIndex = face;
        hitNormal = normal;
        hitFraction = fraction;
        // Any hit: a fraction of 0 ends the ray.
        m_closestHitFraction = m_closestHit ? fraction : btScalar(0);
        return true;
    }

    FilterWords m_query;
    const CustomQueryFilterCallback& m_filter;
    bool m_includeDynamic;
    bool m_closestHit;
    btVector3 m_from;
    btVector3 m_to;
};

// Converts the type only. Engine-space vectors must go through exchangeAxes first.
btVector3 toBullet(const Vector3<float>& v) noexcept { return btVector3(v.x, v.y, v.z); }

// The closest hit of a ray on one shape.
class SingleShapeRayCallback : public btCollisionWorld::RayResultCallback {
public:
    explicit SingleShapeRayCallback(const btTransform& pose) noexcept : m_pose(pose) {}

    // Bullet reports a hit only when it is nearer than m_closestHitFraction, so overwriting the
    // earlier one leaves the closest.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_collisionObject = result.m_collisionObject;
        m_closestHitFraction = result.m_hitFraction;
        normal = normalInWorldSpace ? result.m_hitNormalLocal : m_pose.getBasis() * result.m_hitNormalLocal;
        return m_closestHitFraction;
    }

    btVector3 normal{0, 0, 0};

private:
    btTransform m_pose;
};

// Tests the shape of a query cache alone, when it is still on its body in the scene; a hit the
// ray's filters take is recorded in the callback.
bool rayTestCached(const PhysicsContext::QueryCache& cache, const btVector3& from, const btVector3& to,
                   FilteredRayCallback& callback)
{
    // The slot may be out of date: a shape that left its body has a null body or a new one, and
    // then no longer matches the cached actor.
    if (!cache.shape || !cache.actor || cache.shape->isTrigger || cache.shape->body != cache.actor)
        return false;
    const btCollisionObject* object = cache.actor->getObject();
    // A body out of the world has no proxy. It must not be hit, and the filter test that follows a
    // hit reads the proxy.
    if (!object || !object->getBroadphaseHandle())
        return false;
    const btCollisionShape* shape = object->getCollisionShape();
    btTransform pose = object->getWorldTransform();
    // A body has several shapes, or one away from its centre of mass, when it collides through its
    // compound. A single shape in place is used directly (refreshCollisionShape), and that case
    // goes to the else branch.
    if (cache.actor->isEntityBody && shape->isCompound()) {
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        int index = 0;
        const Array<SharedPtr<PhysicsShape>>& children = cache.actor->collisionShapes;
        // The compound's children stand in the same order as collisionShapes, which
        // rebuildCompound preserves, so the index found here is valid for both.
        while (index < children.count() && children[index].get() != cache.shape)
            ++index;
        if (index == children.count() || index >= compound->getNumChildShapes())
            return false;
        shape = compound->getChildShape(index);
        // From the child's frame to the compound's, then to the world: the ray is tested against
        // the child where it stands now.
        pose = pose * compound->getChildTransform(index);
    } else if (partShape(object, 0) != cache.shape) {
        // The body now collides through another shape than the one in the slot.
        return false;
    }
    SingleShapeRayCallback single(pose);
    // The whole ray is used, not a part of it, so the fraction found can be recorded in the
    // callback without rescaling.
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), const_cast<btCollisionObject*>(object),
                                    shape, pose, single);
    // False also when the ray meets the shape but a filter or a hole lets it through; the caller
    // then casts the full ray.
    return single.hasHit() && callback.addCachedHit(object, cache.shape, single.m_closestHitFraction, single.normal);
}

// Whether a query may touch an object at all: no trigger, of the kinds asked for, and passed by the
// batch pre-filter on its body's words.
bool queryMayTouch(const btCollisionObject* object, const FilterWords& query, bool includeStatic,
                   bool includeDynamic) noexcept
{
    // As for rays, the words tested here are the whole body's. The collectors test the touched
    // child's own words afterwards.
    const PhysicsShape* shape = shapeOfObject(object);
    if (!shape || shape->isTrigger)
        return false;
    if (object->isStaticObject() ? !includeStatic : !includeDynamic)
        return false;
    return batchQueryPreFilterShader(query, shape->queryFilterData) != QueryHitType::None;
}

// The touches of one query, each shape once, at most PhysicsContext::kMostTouches.
struct Touches {
    struct Touch {
        const btCollisionObject* object;
        const PhysicsShape* shape;
        btScalar fraction;
        btVector3 normal;
    };

    // A shape already held counts as added and keeps its first record. False means the list is
    // full and the touch is dropped.
    bool add(const Touch& touch) noexcept
    {
        for (int32_t i = 0; i < count; ++i)
            if (touches[i].shape == touch.shape)
                return true;
        if (count == PhysicsContext::kMostTouches)
            return false;
        touches[count++] = touch;
        return true;
    }

    Touch touches[PhysicsContext::kMostTouches];
    int32_t count = 0;
};

class OverlapCollector : public btCollisionWorld::ContactResultCallback {
public:
    // The touches are the caller's, so that one list can gather the results of several collectors.
    OverlapCollector(const FilterWords& query, const btCollisionObject* probe, Touches& touches,
                     bool includeStatic = true, bool includeDynamic = true) noexcept
        : m_query(query), m_probe(probe), m_touches(touches), m_includeStatic(includeStatic),
          m_includeDynamic(includeDynamic)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object != m_probe && queryMayTouch(object, m_query, m_includeStatic, m_includeDynamic);
    }

    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override
    {
        // Bullet may hand over the pair in either order, so the side that is not the probe has to
        // be found before its part index is used.
        bool probeIsA = a->getCollisionObject() == m_probe;
        const btCollisionObject* object = probeIsA ? b->getCollisionObject() : a->getCollisionObject();
        const PhysicsShape* shape = partShape(object, probeIsA ? indexB : indexA);
        // Fraction 0 and a zero normal mark a touch that was found without movement.
        if (shape && batchQueryPreFilterShader(m_query, shape->queryFilterData) != QueryHitType::None)
            m_touches.add({object, shape, 0, btVector3(0, 0, 0)});
        return 0;
    }

private:
    FilterWords m_query;
    const btCollisionObject* m_probe;
    Touches& m_touches;
    bool m_includeStatic;
    bool m_includeDynamic;
};

class SweepCollector : public btCollisionWorld::ConvexResultCallback {
public:
    SweepCollector(const FilterWords& query, const SensorQueryShape& shape, Touches& touches) noexcept
        : m_query(query), m_shape(shape), m_touches(touches)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return queryMayTouch(object, m_query, m_shape.includeStatic, m_shape.includeDynamic);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* object = result.m_hitCollisionObject;
        int index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        const PhysicsShape* shape = partShape(object, index);
        if (shape && batchQueryPreFilterShader(m_query, shape->queryFilterData) != QueryHitType::None) {
            btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                                  : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
            // A shape that the sweep already overlapped at its start is in the list, and add keeps
            // that record with its fraction of 0.
            m_touches.add({object, shape, result.m_hitFraction, normal});
        }
        // Touches only: the sweep goes on to the end.
        return m_closestHitFraction;
    }

private:
    FilterWords m_query;
    const SensorQueryShape& m_shape;
    Touches& m_touches;
};

bool isFinite(const Vector3<float>& v) noexcept
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// One mutex for all contexts, made on first use. It guards queryCaches and freeQueryCacheSlots,
// which rays and the step both change.
std::mutex& PhysicsContext::queryCacheMutex() noexcept
{
    static std::mutex mutex;
    return mutex;
}

// Empties the slots that name the body or the shape; a null argument matches nothing. The step
// calls this when a shape is detached or a body leaves the scene, so that no slot keeps a pointer
// to it.
void PhysicsContext::emptyQueryCaches(const PhysicsBody* body, const PhysicsShape* shape) noexcept
{
    std::lock_guard<std::mutex> lock(queryCacheMutex());
    for (int32_t i = 0; i < queryCaches.count(); ++i) {
        const QueryCache& cache = queryCaches[i];
        // The null checks matter: an empty slot holds null pointers, and matching it would put its
        // index on the free list a second time.
        if ((body && cache.actor == body) || (shape && cache.shape == shape)) {
            queryCaches[i] = QueryCache{};
            freeQueryCacheSlots.append(i);
        }
    }
}

// The face's material name comes first. A negative face, or a face without a named material, falls
// back to the shape's own material.
const String* getShapeMaterialUserData(const PhysicsShape* shape, int32_t faceIndex) noexcept
{
    if (!shape)
        return nullptr;
    if (faceIndex >= 0 && shape->faceMaterial) {
        PhysicsMaterial* material = shape->faceMaterial(shape->faceUser, faceIndex);
        if (material && material->userData)
            return material->userData;
    }
    return shape->material ? shape->material->userData : nullptr;
}

// The cache index goes in and out: negative means no slot, and a hit may assign one. The slot is
// written only when hitOut is given too; a miss leaves a filled slot as it was.
bool PhysicsContext::raycastImpl(const Vector3<float>& origin, const Vector3<float>& ray, bool includeDynamic,
                                 bool closestHit, uint32_t mask, CollisionInfo* hitOut, int* cacheIndex,
                                 const int32_t* ignoreIds, int32_t ignoreCount)
{
    if (!m_scene)
        return false;
    // Very long rays overflow here: a component of 1e20 squares to infinity in a float, and the
    // test below refuses the ray.
    float distance = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // A ray of no length has no direction.
    if (!(distance > 0.0f) || !std::isfinite(distance) || !isFinite(origin))
        return false;
    // Held until the return: while a query is inside, no step can begin and no other thread's
    // query gets in, so the shapes and bodies named by the slot and the hit stay in place.
    QueryGate::Pass pass(m_queryGate);

    QueryCache cache;
    if (cacheIndex && *cacheIndex >= 0) {
        {
            std::lock_guard<std::mutex> lock(queryCacheMutex());
            // The slot is copied, so the mutex is free again before the ray is tested.
            if (*cacheIndex < queryCaches.count())
                cache = queryCaches[*cacheIndex];
            else
                print_message("Query cache index %d out of bounds", *cacheIndex);
        }
        if (!cache.shape)
            *cacheIndex = -1;
    }

    // All bits in the first word, the caller's mask in the second, and no id or family for the
    // filter to match.
    FilterWords query{0xFFFFFFFFu, mask, kNoQueryId, kNoQueryId};
    CustomQueryFilterCallback filter(ignoreIds, ignoreCount);
    btVector3 from = toBullet(exchangeAxes(origin));
    btVector3 to = toBullet(exchangeAxes(origin + ray));
    btDiscreteDynamicsWorld* world = getBulletWorld(*this);
    FilteredRayCallback callback(query, filter, includeDynamic, closestHit, from, to);
    // The last hit shape first: when the ray meets it, any hit is found, and the closest hit
    // is looked for only short of it.
    if (cacheIndex && *cacheIndex >= 0 && rayTestCached(cache, from, to, callback)) {
        if (closestHit && callback.hitFraction > 0) {
            // The same ray, ended at the cached hit. Only something nearer can be found, and
            // Bullet has less of the world to search.
            FilteredRayCallback shorter(query, filter, includeDynamic, closestHit, from, callback.hitPoint());
            world->rayTest(from, callback.hitPoint(), shorter);
            if (shorter.hasHit()) {
                callback.m_collisionObject = shorter.m_collisionObject;
                callback.hitShapeOut = shorter.hitShapeOut;
                callback.faceIndex = shorter.faceIndex;
                callback.hitNormal = shorter.hitNormal;
                // The short ray's fraction counts along the short ray only. With the cached hit at
                // 0.5 and a nearer one at 0.4 of that, the hit lies at 0.5 * 0.4 = 0.2 of the
                // whole ray.
                callback.hitFraction *= shorter.hitFraction;
            }
        }
    } else {
        world->rayTest(from, to, callback);
    }
    if (!callback.hasHit())
        return false;

    if (hitOut) {
        const btCollisionObject* object = callback.m_collisionObject;
        auto* shape = const_cast<PhysicsShape*>(callback.hitShapeOut);
        btVector3 point = callback.hitPoint();
        btVector3 normal = callback.hitNormal.safeNormalize();
        *hitOut = CollisionInfo{nullptr, shapeOfObject(object)->body, shape,
                                getShapeMaterialUserData(shape, callback.faceIndex),
                                exchangeAxes(Vector3<float>(point.x(), point.y(), point.z())),
                                exchangeAxes(Vector3<float>(normal.x(), normal.y(), normal.z()))};
        if (cacheIndex) {
            // Under the mutex: another thread's ray may grow the slots while this one stores.
            std::lock_guard<std::mutex> lock(queryCacheMutex());
            // A slot emptied since this ray began was given back: it is no longer the caller's.
            if (*cacheIndex >= 0 && (*cacheIndex >= queryCaches.count() || !queryCaches[*cacheIndex].shape))
                *cacheIndex = -1;
            // A slot that is still the caller's is overwritten in place. Otherwise a freed one is
            // reused before the array grows.
            if (*cacheIndex < 0) {
                if (!freeQueryCacheSlots.isEmpty()) {
                    *cacheIndex = freeQueryCacheSlots.last();
                    freeQueryCacheSlots.removeLast();
                } else {
                    *cacheIndex = queryCaches.count();
                    queryCaches.append(QueryCache{});
                }
            }
            queryCaches[*cacheIndex] = QueryCache{shape, hitOut->otherActor, callback.faceIndex};
        }
    }
    return true;
}

bool PhysicsContext::raycast(const Vector3<float>& origin, const Vector3<float>& ray, bool includeDynamic,
                             bool closestHit, uint32_t mask, CollisionInfo* hitOut, int* cacheIndex, int32_t ignoreId)
{
    // -1 stands for nobody to ignore, so the list is passed with a count of 0.
    return raycastImpl(origin, ray, includeDynamic, closestHit, mask, hitOut, cacheIndex, &ignoreId,
                       ignoreId == -1 ? 0 : 1);
}

// Geometries and poses are in physics space already, so no axes are exchanged here, unlike in
// batchSweep. Null geometries are skipped.
void PhysicsContext::batchOverlap(const PhysicsGeometry* const* geometries, const PhysicsPose* poses, int32_t count,
                                  const OverlapCallback& callback)
{
    if (!m_scene || count <= 0)
        return;
    // Geometries beyond the limit are not tested and get no callback.
    if (count > kMostOverlapQueries)
        count = kMostOverlapQueries;
    QueryGate::Pass pass(m_queryGate);
    const FilterWords query{uint32_t(CollisionFilter::All), uint32_t(CollisionFilter::Damageables), kNoQueryId,
                            kNoQueryId};
    btDiscreteDynamicsWorld* world = getBulletWorld(*this);
    for (int32_t i = 0; i < count; ++i) {
        if (!geometries[i])
            continue;
        // Built in place: a batch of hundreds of probes makes no heap block of its own.
        BulletShapeStorage storage;
        btCollisionShape* shape = placeBulletShape(*geometries[i], storage);
        // Ends the shape on every way out, a throwing callback included. It is declared before the
        // probe, so it is destroyed after the probe that points to the shape.
        struct Ending {
            btCollisionShape* shape;
            ~Ending() { destroyBulletShape(shape); }
        } ending{shape};
        btCollisionObject probe;
        probe.setCollisionShape(shape);
        const PhysicsPose& pose = poses[i];
        probe.setWorldTransform(btTransform(
            btQuaternion(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w),
            btVector3(pose.position.x, pose.position.y, pose.position.z)));
        Touches touches;
        OverlapCollector collector(query, &probe, touches);
        world->contactTest(&probe, collector);
        for (int32_t t = 0; t < touches.count; ++t) {
            const Touches::Touch& touch = touches.touches[t];
            // A callback that returns false ends the reports of this geometry only; the next one
            // is still tested. A query made inside the callback on this thread shares the pass
            // already held.
            if (!callback(OverlapInfo{nullptr, shapeOfObject(touch.object)->body, const_cast<PhysicsShape*>(touch.shape)}))
                break;
        }
    }
}

// Takes engine-space values and works in physics space. Touches are reported in the order found,
// not by distance: those at the start come first, then those along the way.
void PhysicsContext::batchSweep(const SensorQueryShape& query, const Vector3<float>& position,
                                const Quaternion& orientation, const Vector3<float>& direction, float distance,
                                const SweepCallback& callback)
{
    // Written as !(distance >= 0) so that NaN is refused along with negative values. A distance of
    // 0 is valid.
    if (!m_scene || !query.geometry || !(distance >= 0.0f) || !std::isfinite(distance) || !isFinite(position) ||
        !isFinite(direction))
        return;
    // Made before the gate is entered: a geometry that throws, or a shape that is not convex,
    // never holds up a step.
    AutoPtr<btCollisionShape> shape = createBulletShape(*query.geometry);
    if (!shape->isConvex())
        return;
    QueryGate::Pass pass(m_queryGate);
    const FilterWords words{uint32_t(CollisionFilter::All), query.queryMask, uint32_t(query.physicsId),
                            uint32_t(query.familyId)};
    Quaternion rotation = query.orientation * orientation;
    // A quaternion of almost no length (below about 0.003) is left as it is, since dividing by its
    // length would give garbage.
    if (dot(rotation, rotation) > 1e-5f)
        rotation = rotation.normalized();
    // In physics space the exchanged quaternions rotate the exchanged vectors.
    Quaternion given = exchangeAxes(orientation);
    // The offset turns with the given orientation only; the query's own orientation turns the
    // shape but does not move it.
    btVector3 offset = quatRotate(btQuaternion(given.x, given.y, given.z, given.w), toBullet(exchangeAxes(query.offset)));
    btVector3 start = toBullet(exchangeAxes(position)) + offset;
    // The direction is not normalized, so its length scales the path: length 2 with distance 3
    // moves the shape by 6.
    btVector3 end = start + toBullet(exchangeAxes(direction)) * distance;
    Quaternion turned = exchangeAxes(rotation);
    btQuaternion physicsRotation(turned.x, turned.y, turned.z, turned.w);
    btTransform from(physicsRotation, start);
    btTransform to(physicsRotation, end);
    Touches touches;
    btDiscreteDynamicsWorld* world = getBulletWorld(*this);
    // What the shape overlaps where it starts: Bullet's cast skips it, and a still sweep (a bite
    // made standing) covers nothing else.
    {
        btCollisionObject probe;
        probe.setCollisionShape(shape.get());
        probe.setWorldTransform(from);
        // Runs before the sweep on the same list, so a shape touched at the start is reported with
        // fraction 0 even if the cast meets it again.
        OverlapCollector overlaps(words, &probe, touches, query.includeStatic, query.includeDynamic);
        world->contactTest(&probe, overlaps);
    }
    if (distance > 0.0f) {
        SweepCollector collector(words, query, touches);
        // The cast is valid because shapes that are not convex were turned away above.
        world->convexSweepTest(static_cast<btConvexShape*>(shape.get()), from, to, collector);
    }
    for (int32_t t = 0; t < touches.count; ++t) {
        const Touches::Touch& touch = touches.touches[t];
        // Touches at the start carry a zero normal, which cannot be normalized and is passed on as
        // zero.
        btVector3 normal = touch.normal.fuzzyZero() ? touch.normal : touch.normal.normalized();
        // The place reported is how far position has moved when the touch happens, not the contact
        // point: with a unit direction, distance 4 and fraction 0.25 it lies 1 along the
        // direction. The query's offset is not in it.
        CollisionInfo info{nullptr, shapeOfObject(touch.object)->body, const_cast<PhysicsShape*>(touch.shape),
                           getShapeMaterialUserData(touch.shape, kNoFace),
                           position + direction * (distance * float(touch.fraction)),
                           exchangeAxes(Vector3<float>(normal.x(), normal.y(), normal.z()))};
        if (!callback(info))
            break;
    }
}

} // namespace kj
