#pragma once
// Axis-aligned box: a center and the half sizes along X, Y and Z.
#include "engine/Reflection.h"
#include "engine/Vector.h"

struct AABB {
    kj::Vector3<float> center;
    kj::Vector3<float> halfExtents;
};

KJ_DECLARE_CLASS(AABB);
