// Reflection of the stream enums.
#include "engine/reflection/Reflect.h"
#include "engine/reflection/StreamTypes.h"

// Registers the enumerators of both stream enums that the header declares for reflection.
KJ_REGISTER_ENUM(kj::SeekOrigin, KJ_ENUM_VALUE(Begin), KJ_ENUM_VALUE(Current), KJ_ENUM_VALUE(End));
KJ_REGISTER_ENUM(kj::StreamMode, KJ_ENUM_VALUE(In), KJ_ENUM_VALUE(Out));
