/*
 * Registers the three clue records and their fields with the reflection system and defines their
 * destructors.
 */
#include "world/ClueSet.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

ClueSetByRelic::~ClueSetByRelic() = default;
KJ_REGISTER_CLASS(ClueSetByRelic, kj::RTTINoParent, KJ_FIELD(insidePublic), KJ_FIELD(insidePrivate),
                  KJ_FIELD(outsidePublic), KJ_FIELD(outsidePrivate));

ClueSetByNpcCategory::~ClueSetByNpcCategory() = default;
// The two counts of lines handed out are registered beside the configured lists, so reflection
// covers the progress made as well as the configuration.
KJ_REGISTER_CLASS(ClueSetByNpcCategory, kj::RTTINoParent, KJ_FIELD(generalPublic), KJ_FIELD(generalPrivate),
                  KJ_FIELD(leadingToRelicAt), KJ_FIELD(requestedClueCountByRelic), KJ_FIELD(generalClueCount));

ClueSet::~ClueSet() = default;
KJ_REGISTER_CLASS(ClueSet, kj::RTTINoParent, KJ_FIELD(npcCategories), KJ_FIELD(relicLandmarkIds),
                  KJ_FIELD(exhaustInsideCluesFirstForLandmarkIds), KJ_FIELD(ratioOfCluesLeadingToThisRelic),
                  KJ_FIELD(ratioOfCluesLeadingToOtherRelics));
