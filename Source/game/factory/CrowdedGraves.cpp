/*
 * Gathers the objects whose template marks them as graves, then compares them pairwise; it only
 * clears a flag, so the object list keeps its entries and order.
 */
#include "game/factory/CrowdedGraves.h"

#include "data/components/DigSpotComponents.h"
#include "game/factory/EntityFactory.h"
#include "worldgen/MapObject.h"

#include <vector>

void removeCrowdedGraves(kj::Array<kj::AutoPtr<MapObjectBase>>& objects, const EntityFactory& factory)
{
    std::vector<MapObjectBase*> graves;
    for (kj::AutoPtr<MapObjectBase>& object : objects) {
        if (!object)
            continue;
        const kj::String name = object->getName();
        const DigSpotComponent* spot = factory.getTemplateComponent<DigSpotComponent>(name.cStr());
        if (spot && spot->isGrave)
            graves.push_back(object.get());
    }
    constexpr float kMinDistanceSquared = 2.0f * 2.0f;
    for (MapObjectBase* grave : graves) {
        // A grave already refused refuses no other: with graves at x = 0, 1.5 and 3, the first
        // refuses the second, and the third stays allowed because it is 3 from the first.
        if (!grave->isGraveAllowed)
            continue;
        for (MapObjectBase* other : graves) {
            if (other == grave)
                continue;
            const float dx = other->position.x - grave->position.x;
            const float dy = other->position.y - grave->position.y;
            const float dz = other->position.z - grave->position.z;
            if (dx * dx + dy * dy + dz * dz < kMinDistanceSquared)
                other->isGraveAllowed = false;
        }
    }
}
