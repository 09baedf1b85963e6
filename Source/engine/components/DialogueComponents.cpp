/*
 * Registers DialogueComponent and QuestComponent through the engine's component registration
 * macro.
 */
#include "engine/components/DialogueComponents.h"

#include "engine/Reflect.h"

KJ_REGISTER_COMPONENT(DialogueComponent);
KJ_REGISTER_COMPONENT(QuestComponent);
