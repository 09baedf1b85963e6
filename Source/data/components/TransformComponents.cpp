/*
 * Registers both components for reflection; the transform's three local offsets are not listed and
 * so stay unreflected.
 */
#include "data/components/TransformComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(TransformComponent, KJ_FIELD(position), KJ_FIELD(orientation), KJ_FIELD(scale),
                      KJ_FIELD(previousPosition), KJ_FIELD(previousOrientation));
KJ_REGISTER_COMPONENT(DebugMotionComponent, KJ_FIELD(defaultSpeed), KJ_FIELD(moveDirection));
