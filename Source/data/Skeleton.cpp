#include "data/Skeleton.h"

#include "engine/reflection/Reflect.h"

StaticSkeleton::~StaticSkeleton() = default;
DynamicSkeleton::~DynamicSkeleton() = default;

KJ_REGISTER_CLASS(StaticSkeleton, kj::RTTINoParent);
KJ_REGISTER_CLASS(DynamicSkeleton, kj::RTTINoParent);
