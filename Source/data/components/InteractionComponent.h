#pragma once
// The interaction component: what makes an entity usable by the player.
#include "engine/entity/Component.h"

class InteractionComponent : public kj::Component<InteractionComponent> {
    KJ_COMPONENT(InteractionComponent)
};
