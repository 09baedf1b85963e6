// The quest steps of dialogue choices.
#include "simulation/dialogue/Dialogue.h"

void acceptDialogueQuest(const kj::SharedPtr<QuestDesc>&, const DialogueContext&, bool) {}

void completeDialogueQuest(const kj::String&, const DialogueContext&) {}

void grantDialogueRewards(int32_t, int32_t, const kj::Array<kj::String>&, const DialogueContext&) {}
