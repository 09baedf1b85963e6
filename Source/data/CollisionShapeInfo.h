#pragma once
// One collision or sensor shape of an entity, described in the entity's own frame: a sphere, a
// capsule or a box (CollisionShapeType; Plane and Last describe no shape, and Last is the
// default). A sphere reads radius; a capsule radius and height, the distance between the centres
// of its caps; a box boxExtents, its half sizes. Offset, radius, height and boxExtents scale with
// the entity, and with its model's size as well when relative is set; orientation does not.
//
//   auto sight = kj::makeShared<CollisionShapeInfo>();
//   sight->type = CollisionShapeType::Sphere;
//   sight->radius = 12.0f;
//
// A pooled record (256 objects per chunk). Physics shape tables and sensors hold it through
// kj::SharedPtr, shared by every copy of their component; a health change holds one inline.
#include "data/GameEnums.h"
#include "engine/core/ObjectPool.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

class CollisionShapeInfo : public kj::ObjectPoolAllocated<CollisionShapeInfo, 256> {
public:
    virtual ~CollisionShapeInfo();

    CollisionShapeType type = CollisionShapeType::Last;
    kj::Vector3<float> offset;
    bool relative = false;
    kj::Quaternion orientation;
    kj::Vector3<float> boxExtents;
    float radius = 1.0f;
    float height = 1.0f;
};
KJ_DECLARE_CLASS(CollisionShapeInfo);
