/*
 * Registers the quest state's four containers with reflection, pending dialogue choices included,
 * and gives new flag sets their initial room.
 */
#include "data/QuestStorage.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

QuestStorage::QuestStorage()
{
    questFlags.rehash(4);
}

QuestStorage::~QuestStorage() = default;
KJ_REGISTER_CLASS(QuestStorage, kj::RTTINoParent, KJ_FIELD(activeQuests), KJ_FIELD(completedQuests),
                  KJ_FIELD(pendingDialogueChoiceActions), KJ_FIELD(questFlags));
