#include "data/components/HudComponents.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_COMPONENT(LabelComponent);
KJ_REGISTER_COMPONENT(HUDComponent);
KJ_REGISTER_COMPONENT(ExpirationComponent);
KJ_REGISTER_COMPONENT(NameComponent);
KJ_REGISTER_COMPONENT(CrosshairComponent);
KJ_REGISTER_COMPONENT(DisplayMessageComponent);
KJ_REGISTER_COMPONENT(LevelUpComponent,
    KJ_FIELD(levelUpSpawns),
    KJ_FIELD(levelUpAction),
    KJ_FIELD(level),
    KJ_FIELD(experience),
    KJ_FIELD(experienceRequiredToLevelUp),
    KJ_FIELD(experienceRequiredMultiplierOnLevelUp),
    KJ_FIELD(levelUpMaxHealthIncrease),
    KJ_FIELD(maxHealthIncreaseMultiplierOnLevelUp),
    KJ_FIELD(levelUpMaxStaminaIncrease),
    KJ_FIELD(maxStaminaIncreaseMultiplierOnLevelUp));
KJ_REGISTER_COMPONENT(ExperienceComponent,
    KJ_FIELD(fingerprints),
    KJ_FIELD(isExperienceGrantingRequested),
    KJ_FIELD(experience));
KJ_REGISTER_COMPONENT(CategoryComponent,
    KJ_FIELD(category),
    KJ_FIELD(orderGlobal),
    KJ_FIELD(orderLocal),
    KJ_FIELD(blockSpawning));
