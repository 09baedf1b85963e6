#pragma once
// Axis-aligned box: a center and the half sizes along X, Y and Z.
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

struct AABB {
    kj::Vector3<float> center;
    kj::Vector3<float> halfExtents;
};

KJ_DECLARE_CLASS(AABB);
