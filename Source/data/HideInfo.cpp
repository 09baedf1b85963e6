/*
 * Registers HideInfo's three fields for reflection and defines its virtual destructor out of line.
 */
#include "data/HideInfo.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

HideInfo::~HideInfo() = default;

KJ_REGISTER_CLASS(HideInfo, kj::RTTINoParent, KJ_FIELD(includeAssets), KJ_FIELD(excludeAssets),
                  KJ_FIELD(assetOverrideSets));
