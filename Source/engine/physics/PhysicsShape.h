#pragma once
// A collision or trigger shape of a body, as the scene's filters see it: its filter words for the
// simulation (which shapes it meets, PhysicsFilter.h) and for scene queries (which queries see it;
// the same four words), and whether it is a trigger, which reports touches instead of colliding.
// Set the words through PhysicsContext::setShapeFilterData; a change applies to the pairs the
// scene finds afterwards.
#include "engine/physics/PhysicsFilter.h"

#include <cstdint>

namespace kj {

class PhysicsBody;
class PhysicsMaterial;

class PhysicsShape {
public:
    FilterWords simulationFilterData;
    FilterWords queryFilterData;
    bool isTrigger = false;
    // The body the shape is attached to (null while it is on none) and its material, of which the
    // shape holds one reference when it was made by createShape (PhysicsActor.h).
    PhysicsBody* body = nullptr;
    PhysicsMaterial* material = nullptr;
    // The material of one face (a terrain triangle) for shapes whose faces differ: called with
    // faceMaterialsUser and the face index; null when the face has none.
    PhysicsMaterial* (*faceMaterials)(const void* user, int32_t faceIndex) = nullptr;
    const void* faceMaterialsUser = nullptr;
    // A name for the logs and debugging, a string literal.
    const char* name = "";
};

} // namespace kj
