/*
 * Defines the shape record's destructor and registers all its fields with reflection, whichever
 * shape uses them.
 */
#include "data/CollisionShapeInfo.h"

#include "engine/reflection/Reflect.h"

CollisionShapeInfo::~CollisionShapeInfo() = default;

KJ_REGISTER_CLASS(CollisionShapeInfo, kj::RTTINoParent, KJ_FIELD(type), KJ_FIELD(offset), KJ_FIELD(relative),
                  KJ_FIELD(orientation), KJ_FIELD(boxExtents), KJ_FIELD(radius), KJ_FIELD(height));
