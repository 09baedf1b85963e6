#include "data/WorldId.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_CLASS(WorldId, kj::RTTINoParent, KJ_FIELD(identifier), KJ_FIELD(filename));

CompoundWorldDesc::~CompoundWorldDesc() = default;
KJ_REGISTER_CLASS(CompoundWorldDesc, kj::RTTINoParent, KJ_FIELD(worldName), KJ_FIELD(index), KJ_FIELD(count));
