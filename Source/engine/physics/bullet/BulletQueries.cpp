// The scene queries of the physics context on Bullet: rays through the query filter, and the
// rays' cache slots.
#include "engine/io/Log.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/bullet/BulletScene.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <mutex>

namespace kj {

namespace {

// The words of a query that is no entity's: -1 in the id and family words, which no entity has.
constexpr uint32_t kNoQueryId = 0xFFFFFFFFu;

const PhysicsShape* shapeOfObject(const btCollisionObject* object) noexcept
{
    return static_cast<const PhysicsShape*>(object->getUserPointer());
}

// The shape of an object that a ray hit: a child of an entity body's compound by its index, else
// the object's own shape.
const PhysicsShape* hitShape(const btCollisionObject* object, int childIndex) noexcept
{
    const PhysicsShape* shape = shapeOfObject(object);
    if (!shape || shape->isTrigger || !shape->body || !shape->body->isEntityBody)
        return shape;
    if (shape->body->onlyShape)
        return shape->body->onlyShape;
    const Array<SharedPtr<PhysicsShape>>& children = shape->body->collisionShapes;
    if (children.isEmpty())
        return nullptr;
    return childIndex >= 0 && childIndex < children.count() ? children[childIndex].get() : children[0].get();
}

// Bullet's ray callback over the query filter: the broad phase's objects are first tested by
// their bodies' words, then each hit by its own shape's.
class FilteredRayCallback : public btCollisionWorld::RayResultCallback {
public:
    FilteredRayCallback(const FilterWords& query, const CustomQueryFilterCallback& filter, bool includeDynamic,
                        bool closestHit, const btVector3& from, const btVector3& to) noexcept
        : m_query(query), m_filter(filter), m_includeDynamic(includeDynamic), m_closestHit(closestHit), m_from(from),
          m_to(to)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const PhysicsShape* shape = shapeOfObject(object);
        if (!shape || shape->isTrigger)
            return false;
        if (!object->isStaticObject() && !m_includeDynamic)
            return false;
        return m_filter.preFilter(m_query, object->getUserIndex(), shape->queryFilterData) != QueryHitType::None;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* object = result.m_collisionObject;
        int index = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        const PhysicsShape* shape = hitShape(object, index);
        if (!shape || m_filter.preFilter(m_query, object->getUserIndex(), shape->queryFilterData) == QueryHitType::None)
            return m_closestHitFraction;
        int face = kNoFace;
        if (shape->faceAt) {
            btVector3 point = m_from.lerp(m_to, result.m_hitFraction);
            face = shape->faceAt(shape->faceUser, Vector3<float>(point.z(), point.y(), point.x()));
            // Queries pass through a hole.
            if (face == kHoleFace)
                return m_closestHitFraction;
        }
        m_collisionObject = object;
        hitShapeOut = shape;
        faceIndex = face;
        hitNormal = normalInWorldSpace ? result.m_hitNormalLocal
                                       : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        hitFraction = result.m_hitFraction;
        // Any hit: a fraction of 0 ends the ray.
        m_closestHitFraction = m_closestHit ? result.m_hitFraction : btScalar(0);
        return m_closestHitFraction;
    }

    const PhysicsShape* hitShapeOut = nullptr;
    int faceIndex = kNoFace;
    btVector3 hitNormal{0, 0, 0};
    btScalar hitFraction = 1;

private:
    FilterWords m_query;
    const CustomQueryFilterCallback& m_filter;
    bool m_includeDynamic;
    bool m_closestHit;
    btVector3 m_from;
    btVector3 m_to;
};

btVector3 toBullet(const Vector3<float>& v) noexcept { return btVector3(v.x, v.y, v.z); }

bool isFinite(const Vector3<float>& v) noexcept
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

std::mutex& PhysicsContext::queryCacheMutex() noexcept
{
    static std::mutex mutex;
    return mutex;
}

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

bool PhysicsContext::raycastImpl(const Vector3<float>& origin, const Vector3<float>& ray, bool includeDynamic,
                                 bool closestHit, uint32_t mask, CollisionInfo* hitOut, int* cacheIndex,
                                 const int32_t* ignoreIds, int32_t ignoreCount)
{
    if (!m_scene)
        return false;
    float distance = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // A ray of no length has no direction.
    if (!(distance > 0.0f) || !std::isfinite(distance) || !isFinite(origin))
        return false;

    if (cacheIndex && *cacheIndex >= 0) {
        QueryCache cache;
        {
            std::lock_guard<std::mutex> lock(queryCacheMutex());
            if (*cacheIndex < queryCaches.count())
                cache = queryCaches[*cacheIndex];
            else
                print_message("Query cache index %d out of bounds", *cacheIndex);
        }
        if (!cache.shape)
            *cacheIndex = -1;
    }

    FilterWords query{0xFFFFFFFFu, mask, kNoQueryId, kNoQueryId};
    CustomQueryFilterCallback filter(ignoreIds, ignoreCount);
    btVector3 from = toBullet(exchangeAxes(origin));
    btVector3 to = toBullet(exchangeAxes(origin + ray));
    FilteredRayCallback callback(query, filter, includeDynamic, closestHit, from, to);
    getBulletWorld(*this)->rayTest(from, to, callback);
    if (!callback.hasHit())
        return false;

    if (hitOut) {
        const btCollisionObject* object = callback.m_collisionObject;
        auto* shape = const_cast<PhysicsShape*>(callback.hitShapeOut);
        btVector3 point = from.lerp(to, callback.hitFraction);
        btVector3 normal = callback.hitNormal.safeNormalize();
        *hitOut = CollisionInfo{nullptr, shapeOfObject(object)->body, shape,
                                getShapeMaterialUserData(shape, callback.faceIndex),
                                exchangeAxes(Vector3<float>(point.x(), point.y(), point.z())),
                                exchangeAxes(Vector3<float>(normal.x(), normal.y(), normal.z()))};
        if (cacheIndex) {
            // Under the mutex: another thread's ray may grow the slots while this one stores.
            std::lock_guard<std::mutex> lock(queryCacheMutex());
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
    return raycastImpl(origin, ray, includeDynamic, closestHit, mask, hitOut, cacheIndex, &ignoreId,
                       ignoreId == -1 ? 0 : 1);
}

} // namespace kj
