#pragma once
// Quests and item conditions: a quest with what completing it requires and what accepting and
// completing it give (QuestDesc), and a counted condition on the items the player carries
// (RequiredItemDesc), which dialogue choices test before they are shown. Pooled records (256
// objects per chunk).
//
// Item names here match exactly, or, when they hold a '*', by the text before the first '*'
// beginning the item's name.
#include "data/GameEnums.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

// How many of the listed items the player must (AtLeast) or may at most (AtMost) have; a mode of
// Last imposes no condition.
class RequiredItemDesc : public kj::ObjectPoolAllocated<RequiredItemDesc, 256> {
public:
    virtual ~RequiredItemDesc();

    kj::Array<kj::String> items;
    RequiredItemComparisonMode mode = RequiredItemComparisonMode::Last;
    int32_t count = 0;
};
KJ_DECLARE_CLASS(RequiredItemDesc);

class InventoryComponent;
class QuestComponent;
class QuestStorage;

class QuestDesc : public kj::ObjectPoolAllocated<QuestDesc, 256> {
public:
    virtual ~QuestDesc();

    // Whether the requirements are met now: money, flags, the items to take and consume (by
    // pattern), and the areas. Quest and inventory may be null. Defined with the item patterns
    // it relies on (game/factory/ItemRules.cpp).
    bool isCompletable(const QuestComponent* quest, const InventoryComponent* inventory,
                       const QuestStorage& questStorage) const;

    // The quest's name, by which its flags "%s Accepted" and "%s Completed" are made, and its text.
    kj::String name;
    kj::String description;

    // What completing requires: flags, items taken and destroyed, items handed to the giver,
    // areas (one: be in it now; several: have visited each) and money (when at least 1).
    kj::Array<kj::String> requiredFlags;
    kj::Array<kj::String> requiredConsumeItems;
    kj::Array<kj::String> requiredTakeItems;
    kj::Array<kj::String> requiredVisitAreas;
    int32_t requiredMoney = 0;

    // What accepting gives, then what completing gives.
    kj::Array<kj::String> startRewardItems;
    int32_t startRewardExperience = 0;
    int32_t startRewardMoney = 0;
    kj::Array<kj::String> completionRewardItems;
    int32_t completionRewardExperience = 0;
    int32_t completionRewardMoney = 0;

    // A choice that offers the quest leads to "Accept." and "Decline." first.
    bool hasSeparateAcceptStep = true;
};
KJ_DECLARE_CLASS(QuestDesc);
