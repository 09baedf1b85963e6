// Reflection of the generator node base.
#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/GenNode.h"

KJ_REGISTER_CLASS(GenNode, kj::RTTINoParent,
                  KJ_FIELD(input),
                  KJ_FIELD(output),
                  KJ_FIELD(resolution));
