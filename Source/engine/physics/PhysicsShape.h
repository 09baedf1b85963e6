#pragma once
// A collision or trigger shape of a body, as the scene's filters see it: its filter words for the
// simulation (which shapes it meets, PhysicsFilter.h) and for scene queries (which queries see it;
// the same four words), and whether it is a trigger, which reports touches instead of colliding.
// Set the words through PhysicsContext::setShapeFilterData; a change applies to the pairs the
// scene finds afterwards.
#include "engine/physics/PhysicsFilter.h"

namespace kj {

class PhysicsShape {
public:
    FilterWords simulationFilterData;
    FilterWords queryFilterData;
    bool isTrigger = false;
};

} // namespace kj
