#pragma once
// Dialogue and quest components.
#include "engine/entity/Component.h"

class DialogueComponent : public kj::Component<DialogueComponent> {
    KJ_COMPONENT(DialogueComponent)
};

class QuestComponent : public kj::Component<QuestComponent> {
    KJ_COMPONENT(QuestComponent)
};
