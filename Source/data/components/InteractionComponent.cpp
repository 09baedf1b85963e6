/*
 * Defines the destructor of TalkWithActionDesc and registers it and InteractionComponent with the
 * reflection system.
 */
#include "data/components/InteractionComponent.h"

#include "engine/reflection/Reflect.h"

TalkWithActionDesc::~TalkWithActionDesc() = default;

KJ_REGISTER_CLASS(TalkWithActionDesc, kj::RTTINoParent, KJ_FIELD(action), KJ_FIELD(dialogueChoiceId));
KJ_REGISTER_COMPONENT(InteractionComponent);
