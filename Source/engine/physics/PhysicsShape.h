#pragma once
// A collision or trigger shape of a body, as the scene's filters see it: its filter words for the
// simulation (which shapes it meets, PhysicsFilter.h) and for scene queries (which queries see it;
// the same four words), and whether it is a trigger, which reports touches instead of colliding.
// Set the words through PhysicsContext::setShapeFilterData; a change applies to the pairs the
// scene finds afterwards.
#include "engine/math/Vector.h"
#include "engine/physics/PhysicsFilter.h"

#include <cstdint>

namespace kj {

class PhysicsBody;
class PhysicsMaterial;

inline constexpr int32_t kNoFace = -1;
inline constexpr int32_t kHoleFace = -2;

class PhysicsShape {
public:
    FilterWords simulationFilterData;
    FilterWords queryFilterData;
    bool isTrigger = false;
    // The body the shape is attached to (null while it is on none) and its material, of which the
    // shape holds one reference when it was made by createShape (PhysicsActor.h).
    PhysicsBody* body = nullptr;
    PhysicsMaterial* material = nullptr;
    // For a shape whose faces differ (a terrain), called with faceUser: the face at an engine-space
    // point on it (kNoFace, or kHoleFace where queries pass through), and the material of a face
    // (null for none).
    int32_t (*faceAt)(const void* user, const Vector3<float>& point) = nullptr;
    PhysicsMaterial* (*faceMaterial)(const void* user, int32_t faceIndex) = nullptr;
    const void* faceUser = nullptr;
    // A name for the logs and debugging, a string literal.
    const char* name = "";
};

} // namespace kj
