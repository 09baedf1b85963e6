// Registration of the collision groups, in value order.
#include "engine/physics/CollisionFilter.h"

#include "engine/reflection/Reflect.h"

// Gives reflection the named values of the collision group enum, after checking that one value
// fills exactly one 32-bit group or mask word.
static_assert(sizeof(kj::CollisionFilter) == 4);

// The list is kept by hand, so an enumerator added to the header needs an entry here too; bit 0x4
// has none because it is a plain constant, not an enumerator.
KJ_REGISTER_ENUM(kj::CollisionFilter, KJ_ENUM_VALUE(None), KJ_ENUM_VALUE(Characters), KJ_ENUM_VALUE(CharactersGiant),
                 KJ_ENUM_VALUE(Environment), KJ_ENUM_VALUE(Objects), KJ_ENUM_VALUE(Interactions),
                 KJ_ENUM_VALUE(Collectables), KJ_ENUM_VALUE(Damages), KJ_ENUM_VALUE(Damageables),
                 KJ_ENUM_VALUE(Waveables), KJ_ENUM_VALUE(StompSensors), KJ_ENUM_VALUE(Sensors),
                 KJ_ENUM_VALUE(SightSensors), KJ_ENUM_VALUE(LootDrop), KJ_ENUM_VALUE(All), KJ_ENUM_VALUE(AllReal));
