/*
 * Registers the fields of both records with the reflection system, neither naming a parent class,
 * and defines their virtual destructors out of line.
 */
#include "data/QuestDesc.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

RequiredItemDesc::~RequiredItemDesc() = default;
KJ_REGISTER_CLASS(RequiredItemDesc, kj::RTTINoParent, KJ_FIELD(items), KJ_FIELD(mode), KJ_FIELD(count));

QuestDesc::~QuestDesc() = default;
// Lists all fourteen data members in declaration order; a member added to the class must be added
// here too, or reflection will not know of it.
KJ_REGISTER_CLASS(QuestDesc, kj::RTTINoParent,
                  KJ_FIELD(name),
                  KJ_FIELD(description),
                  KJ_FIELD(requiredFlags),
                  KJ_FIELD(requiredConsumeItems),
                  KJ_FIELD(requiredTakeItems),
                  KJ_FIELD(requiredVisitAreas),
                  KJ_FIELD(requiredMoney),
                  KJ_FIELD(startRewardItems),
                  KJ_FIELD(startRewardExperience),
                  KJ_FIELD(startRewardMoney),
                  KJ_FIELD(completionRewardItems),
                  KJ_FIELD(completionRewardExperience),
                  KJ_FIELD(completionRewardMoney),
                  KJ_FIELD(hasSeparateAcceptStep));
