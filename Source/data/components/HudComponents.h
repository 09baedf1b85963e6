#pragma once
// Player configuration, label and HUD components.
#include "engine/entity/Component.h"

class PlayerConfigComponent : public kj::Component<PlayerConfigComponent> {
    KJ_COMPONENT(PlayerConfigComponent)
};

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

class LevelUpComponent : public kj::Component<LevelUpComponent> {
    KJ_COMPONENT(LevelUpComponent)
    KJ_ZERO_FILLED
};

class ExperienceComponent : public kj::Component<ExperienceComponent> {
    KJ_COMPONENT(ExperienceComponent)
};

class CategoryComponent : public kj::Component<CategoryComponent> {
    KJ_COMPONENT(CategoryComponent)
};
