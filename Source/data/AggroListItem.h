#pragma once
// One entity an AI has noticed or been hit by: an entry of its aggro list, which the AI rules
// fill and the entity's saved state keeps. A pooled record (256 objects per chunk).
#include "engine/core/BitSet.h"
#include "engine/core/ObjectPool.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

class AggroListItem : public kj::ObjectPoolAllocated<AggroListItem, 256> {
public:
    virtual ~AggroListItem();

    // The other entity, -1 for none, and its faction bits when it was noticed or hit the AI.
    int32_t entityId = -1;
    kj::BitSet<320> factions;
    // Seconds left of threatening it, and until the entry is dropped.
    float threateningTimer = 0.0f;
    float removalTimer = 0.0f;
    // Hits taken from it; a second one makes the AI aggressive towards it.
    int32_t hitCount = 0;
    int32_t retaliationCountdown = 0;
    bool isAggroedAt = false;
    bool isPlayer = false;
};
KJ_DECLARE_CLASS(AggroListItem);
