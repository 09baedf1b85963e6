/*
 * Defines the record's virtual destructor and registers its class without listing fields.
 */
#include "data/PersistentEntityData.h"

#include "engine/reflection/Reflect.h"

PersistentEntityData::~PersistentEntityData() = default;
KJ_REGISTER_CLASS(PersistentEntityData, kj::RTTINoParent);
