#pragma once
// What world generation has placed and world creation turns into entities: a single object, a
// formation or an entrance portal, always held through an owning pointer. So far the part that
// populating reads: the placement, the scale, the grave permission and the name.
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

struct MapObjectBase {
    MapObjectBase() = default;
    MapObjectBase(const kj::Vector3<float>& position_, const kj::Quaternion& orientation_)
        : position(position_), orientation(orientation_)
    {
    }
    virtual ~MapObjectBase();

    // The entity template the object becomes (empty for a formation).
    virtual kj::String getName() const = 0;

    kj::Vector3<float> position{0.0f, 0.0f, 0.0f}; // world units, z up
    kj::Quaternion orientation;
    float scale = 1.0f;
    // Handed on to the spawn; thinning crowded graves clears it.
    bool isGraveAllowed = true;
};
