/*
 * Defines the virtual destructor and registers the class for reflection without a parent.
 */
#include "engine/render/SubTexture2D.h"

#include "engine/reflection/Reflect.h"

kj::SubTexture2D::~SubTexture2D() = default;

KJ_REGISTER_CLASS(kj::SubTexture2D, kj::RTTINoParent);
