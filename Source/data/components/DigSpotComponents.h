#pragma once
// Dig spots and the treasure locator that marks them.
//
//   DigSpotComponent grave;     // one dig, a grave whose name is generated at spawn
//
// A spot can be dug while it has buried items (or needs none) and digCount is above 0.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"

#include <cstdint>

// A place that can be dug up: the item templates spawned there and what happens after.
class DigSpotComponent : public kj::Component<DigSpotComponent> {
    KJ_COMPONENT(DigSpotComponent)

    kj::Array<kj::String> buriedItems;
    // Digs left; each takes one.
    int32_t digCount = 1;
    // The spot can be dug without buried items.
    bool isNoItemsRequired = false;
    // With isGrave, the entity's name is replaced at spawn by a generated villager name.
    bool isNameGenerated = true;
    bool isGrave = true;
    // When digCount reaches 0 the entity is killed, else (with removeAfterDug) removed.
    bool killAfterDug = false;
    bool removeAfterDug = false;
};

// Marks, on its first update, every dig spot within distance with an entity of the template
// markerEntity, then removes itself.
class TreasureLocatorComponent : public kj::Component<TreasureLocatorComponent> {
    KJ_COMPONENT(TreasureLocatorComponent)

    kj::String markerEntity;
    float distance = 1.0f;
};
