/*
 * Registers InteractionComponent through the engine's component registration macro.
 */
#include "engine/components/InteractionComponent.h"

#include "engine/Reflect.h"

KJ_REGISTER_COMPONENT(InteractionComponent);
