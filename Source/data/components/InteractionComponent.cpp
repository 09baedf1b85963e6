#include "data/components/InteractionComponent.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(InteractionComponent);
