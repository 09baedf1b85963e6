#pragma once
// The box an entity of a template takes up at a place, for testing spawn places for overlap
// (kj::obbOverlap); an all-zero box means no bounds are known and overlaps nothing.
//
//   kj::OrientedBox box = computeSpawnBoundsOfSpawnInfo(info, factory);
//   if (!kj::obbOverlap(box, taken)) ...
#include "engine/math/Geometry.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

class EntityFactory;
class InstanceComponent;
class SpawnBoundingBoxComponent;
class SpawnEntityInfo;
class TransformComponent;

// The box by the spawn bounding box when given (a sphere, capsule or box, scaled by the
// transform's scale, times the instance's half height when the box is relative), else by the
// instance's bounding box (its centre offset unscaled, turned a quarter about -z), else zero
// extents at the transform's position.
kj::OrientedBox computeSpawnBounds(const TransformComponent& transform, const InstanceComponent* instance,
                                   const SpawnBoundingBoxComponent* box);
// The box the drawn model fills, as it stands: the instance's bounding box, which keeps the
// model file's Y-up axes (the import turns only the model's root), taken into the entity's Z-up
// frame and placed by the transform (its scale applies to the centre offset as well). What lies
// under water and how high a body reaches are measured in it.
kj::OrientedBox computeModelBounds(const TransformComponent& transform, const InstanceComponent& instance);
// The height of that box's highest corner; without an instance, the transform's height.
float computeModelTop(const TransformComponent& transform, const InstanceComponent* instance);
// The box of the description's template placed at the description (its scaleFactor replaces the
// template's scale); all zero without the template or its transform.
kj::OrientedBox computeSpawnBoundsOfSpawnInfo(const SpawnEntityInfo& info, const EntityFactory& factory);
// The box of a placed map object: the template of the object's name ("EntrancePortal" for an
// entrance portal) at the place; its scale enters the half extents twice.
kj::OrientedBox computeSpawnBoundsOfEntrancePortal(const char* templateName, const kj::Vector3<float>& position,
                                                   const kj::Quaternion& orientation, float scale,
                                                   const EntityFactory& factory);
