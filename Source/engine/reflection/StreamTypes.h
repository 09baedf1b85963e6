#pragma once
// Type objects of the stream enums: streams sit below reflection, so their reflection lives here.
#include "engine/io/Stream.h"
#include "engine/reflection/Reflection.h"

KJ_DECLARE_ENUM(kj::SeekOrigin);
KJ_DECLARE_ENUM(kj::StreamMode);
