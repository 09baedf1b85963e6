/*
 * Turns a transform and optional bounds components into an oriented box, for testing spawn places
 * and for measuring the drawn model. Both routes end in placeBox and differ in the extents, offset
 * and turn they hand it. The functions that start from a template name first build a placed copy
 * of the template's transform and then go through computeSpawnBounds, so templates and live
 * entities follow the same rules.
 */
#include "game/factory/SpawnBounds.h"

#include "data/SpawnEntityInfo.h"
#include "data/components/ComponentTypes.h"
#include "game/factory/EntityFactory.h"

#include <cmath>

namespace {

// The box with the half extents along the axes of q, its centre offset along them from position.
kj::OrientedBox placeBox(const kj::Quaternion& q, const kj::Vector3<float>& position, const kj::Vector3<float>& offset,
                         const kj::Vector3<float>& halfExtents)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    kj::OrientedBox result;
    // The three axes are the rows of q's rotation matrix, and they have unit length only if q
    // does. With z = w = 0.7071 and x = y = 0, axisX is (0, -1, 0) and axisY is (1, 0, 0).
    result.axisX = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y)};
    result.axisY = {2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x)};
    result.axisZ = {2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y)};
    result.center = position + result.axisX * offset.x + result.axisY * offset.y + result.axisZ * offset.z;
    result.halfExtents = halfExtents;
    return result;
}

kj::OrientedBox placeTemplate(const char* templateName, const kj::Vector3<float>& position,
                              const kj::Quaternion& orientation, float scale, const EntityFactory& factory)
{
    const auto* prototype = factory.getTemplateComponent<TransformComponent>(templateName);
    if (!prototype)
        return kj::OrientedBox{};
    // A copy, because the prototype belongs to the template and must keep its values.
    TransformComponent placed(*prototype);
    // The template's own position is a plain offset that the orientation does not turn: (0, 0, 1)
    // placed at (5, 5, 0) gives (5, 5, 1).
    placed.position = prototype->position + position;
    placed.orientation = prototype->orientation * orientation;
    placed.scale = scale;
    return computeSpawnBounds(placed, factory.getTemplateComponent<InstanceComponent>(templateName),
                              factory.getTemplateComponent<SpawnBoundingBoxComponent>(templateName));
}

} // namespace

kj::OrientedBox computeSpawnBounds(const TransformComponent& transform, const InstanceComponent* instance,
                                   const SpawnBoundingBoxComponent* box)
{
    // These defaults are the result when neither component is given, and the extents also stay so
    // for an unknown shape type.
    kj::Vector3<float> halfExtents;
    kj::Vector3<float> offset;
    kj::Quaternion local;
    if (box) {
        bool known = true;
        switch (box->type) {
        case CollisionShapeType::Sphere:
            halfExtents = {box->radius, box->radius, box->radius};
            break;
        case CollisionShapeType::Capsule:
            halfExtents = {box->radius * 0.5f, box->radius * 0.5f, box->height * 0.5f + box->radius};
            break;
        case CollisionShapeType::Box:
            halfExtents = box->halfExtents;
            break;
        default:
            known = false;
            break;
        }
        if (known)
            offset = box->offset;
        local = box->orientation;
        float scale = transform.scale;
        // Example: scale 2 and half height 0.9 give 1.8, so a sphere of radius 0.5 gets half
        // extents of 0.9. Without an instance a relative box uses the transform's scale alone.
        if (box->relative && instance)
            scale *= instance->getHalfHeight();
        halfExtents = halfExtents * scale;
        offset = offset * scale;
    } else if (instance) {
        halfExtents = instance->aabb.halfExtents * transform.scale;
        offset = instance->aabb.center;
        kj::Quaternion::fromAxisAngle(local, {0.0f, 0.0f, 1.0f}, -1.5707964f);
    }
    // Quaternion products depend on order: the box's own turn stands on the left, as the
    // template's does in placeTemplate.
    return placeBox(local * transform.orientation, transform.position, offset, halfExtents);
}

kj::OrientedBox computeModelBounds(const TransformComponent& transform, const InstanceComponent& instance)
{
    // The model's (x, y, z) is the entity's (z, x, y).
    const kj::Vector3<float>& c = instance.aabb.center;
    const kj::Vector3<float>& h = instance.aabb.halfExtents;
    const float scale = transform.scale;
    // Half extents (0.3, 0.9, 0.2) become (0.2, 0.3, 0.9), which puts the model's height on z.
    return placeBox(transform.orientation, transform.position, kj::Vector3<float>(c.z, c.x, c.y) * scale,
                    kj::Vector3<float>(h.z, h.x, h.y) * scale);
}

float computeModelTop(const TransformComponent& transform, const InstanceComponent* instance)
{
    if (!instance)
        return transform.position.z;
    const kj::OrientedBox box = computeModelBounds(transform, *instance);
    // The absolute values pick the upper end of each axis. With the centre at 2, and two axes of
    // half extent 1 tilted to a z of 0.707 while the third lies level, the top is 3.41.
    return box.center.z + std::fabs(box.axisX.z) * box.halfExtents.x + std::fabs(box.axisY.z) * box.halfExtents.y +
           std::fabs(box.axisZ.z) * box.halfExtents.z;
}

kj::OrientedBox computeSpawnBoundsOfSpawnInfo(const SpawnEntityInfo& info, const EntityFactory& factory)
{
    return placeTemplate(info.templateName.cStr(), info.position, info.orientation, info.scaleFactor, factory);
}

kj::OrientedBox computeSpawnBoundsOfEntrancePortal(const char* templateName, const kj::Vector3<float>& position,
                                                   const kj::Quaternion& orientation, float scale,
                                                   const EntityFactory& factory)
{
    kj::OrientedBox box = placeTemplate(templateName, position, orientation, scale, factory);
    // A template half extent of 1 at scale 2 arrives as 2 and leaves as 4; the centre is not
    // touched.
    box.halfExtents = box.halfExtents * scale;
    return box;
}
