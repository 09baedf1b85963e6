/*
 * Ties ImageRecord to reflection as a root type with one described field.
 */
#include "engine/render/ImageRecord.h"

#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

KJ_REGISTER_CLASS_NAMED(ImageRecord, "Image", kj::RTTINoParent, KJ_FIELD(m_texture, new kj::RTTIAttribTransient()));
