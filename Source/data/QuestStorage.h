#pragma once
// The quest state of one game: accepted and completed quests (the latest first), the selected
// dialogue choices whose outcome waits for both of their entities, and the game's flag set,
// which quests, dialogues, spawners and transformations test and change. The world holds one and
// the save keeps it. A pooled record (256 objects per chunk).
#include "data/DialogueChoice.h"
#include "data/QuestDesc.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/Set.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

class QuestStorage : public kj::ObjectPoolAllocated<QuestStorage, 256> {
public:
    // Reserves room for four flags.
    QuestStorage();
    virtual ~QuestStorage();

    kj::Array<kj::SharedPtr<QuestDesc>> activeQuests;
    kj::Array<kj::SharedPtr<QuestDesc>> completedQuests;
    kj::Array<DialogueChoiceAction> pendingDialogueChoiceActions;
    kj::Set<kj::String> questFlags;
};
KJ_DECLARE_CLASS(QuestStorage);
