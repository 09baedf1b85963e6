/*
 * Registers the aggro entry's data members for reflection and defines its virtual destructor.
 */
#include "data/AggroListItem.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

AggroListItem::~AggroListItem() = default;
// Registered without a parent although it derives from the pool base; a member added to the class
// needs its own entry here.
KJ_REGISTER_CLASS(AggroListItem, kj::RTTINoParent,
                  KJ_FIELD(entityId),
                  KJ_FIELD(factions),
                  KJ_FIELD(threateningTimer),
                  KJ_FIELD(removalTimer),
                  KJ_FIELD(hitCount),
                  KJ_FIELD(retaliationCountdown),
                  KJ_FIELD(isAggroedAt),
                  KJ_FIELD(isPlayer));
