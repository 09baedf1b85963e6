#pragma once
// Label and HUD components, names, messages, levels and experience.
#include "data/SpawnEntityInfo.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"

class LabelComponent : public kj::Component<LabelComponent> {
    KJ_COMPONENT(LabelComponent)
};

class HUDComponent : public kj::Component<HUDComponent> {
    KJ_COMPONENT(HUDComponent)
};

class ExpirationComponent : public kj::Component<ExpirationComponent> {
    KJ_COMPONENT(ExpirationComponent)
};

class NameComponent : public kj::Component<NameComponent> {
    KJ_COMPONENT(NameComponent)
};

class CrosshairComponent : public kj::Component<CrosshairComponent> {
    KJ_COMPONENT(CrosshairComponent)
};

class DisplayMessageComponent : public kj::Component<DisplayMessageComponent> {
    KJ_COMPONENT(DisplayMessageComponent)
    KJ_ZERO_FILLED
};

// An entity's level, its experience towards the next one and the rules for gaining levels.
class LevelUpComponent : public kj::Component<LevelUpComponent> {
    KJ_COMPONENT(LevelUpComponent)
    KJ_ZERO_FILLED

    // Spawned at the owner, and the owner's action started, when it gains a level.
    kj::SharedPtr<kj::Array<SpawnEntityInfo>> levelUpSpawns;
    kj::String levelUpAction;
    int32_t level = 1;
    // Unstored: the level whose health and stamina increases the character has; the experience
    // rule raises it step by step to level. The entity's saved state keeps it.
    int32_t levelOfCharacterStats = 1;
    int32_t experience = 0;
    // Needed at level L: this times experienceRequiredMultiplierOnLevelUp to the power L.
    int32_t experienceRequiredToLevelUp = 1;
    float experienceRequiredMultiplierOnLevelUp = 1.0f;
    // Added per level gained, scaled by its multiplier to the power of the level.
    float levelUpMaxHealthIncrease = 0.0f;
    float maxHealthIncreaseMultiplierOnLevelUp = 1.0f;
    float levelUpMaxStaminaIncrease = 0.0f;
    float maxStaminaIncreaseMultiplierOnLevelUp = 1.0f;
};

// A pending grant of experience: once isExperienceGrantingRequested is set, the experience rule
// adds experience to the LevelUpComponent of every entity listed in fingerprints and removes this
// component, also when the list is empty.
class ExperienceComponent : public kj::Component<ExperienceComponent> {
    KJ_COMPONENT(ExperienceComponent)

    // Ids of the entities that earned the experience.
    kj::Array<int32_t> fingerprints;
    bool isExperienceGrantingRequested = false;
    int32_t experience = 0;
};

// The category of an entity (an item's kind, such as "Helmet"), its sort keys in the inventory
// (orderGlobal, then orderLocal), and whether new spawns keep clear of it.
class CategoryComponent : public kj::Component<CategoryComponent> {
    KJ_COMPONENT(CategoryComponent)

    kj::String category;
    int32_t orderGlobal = 0;
    int32_t orderLocal = 0;
    bool blockSpawning = true;
};
