#include "data/components/DialogueComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(DialogueComponent);
KJ_REGISTER_COMPONENT(QuestComponent);
