#pragma once
// The interaction component: what makes an entity usable by the player.
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"

// An action of the player that makes the entity open a dialogue choice with the player.
class TalkWithActionDesc : public kj::ObjectPoolAllocated<TalkWithActionDesc, 256> {
public:
    virtual ~TalkWithActionDesc();

    kj::String action;
    kj::String dialogueChoiceId;
};
KJ_DECLARE_CLASS(TalkWithActionDesc);

class InteractionComponent : public kj::Component<InteractionComponent> {
    KJ_COMPONENT(InteractionComponent)
};
