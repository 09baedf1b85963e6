#include "data/components/HudComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(PlayerConfigComponent);
KJ_REGISTER_COMPONENT(LabelComponent);
KJ_REGISTER_COMPONENT(HUDComponent);
KJ_REGISTER_COMPONENT(ExpirationComponent);
KJ_REGISTER_COMPONENT(NameComponent);
KJ_REGISTER_COMPONENT(CrosshairComponent);
KJ_REGISTER_COMPONENT(DisplayMessageComponent);
KJ_REGISTER_COMPONENT(LevelUpComponent);
KJ_REGISTER_COMPONENT(ExperienceComponent);
KJ_REGISTER_COMPONENT(CategoryComponent);
