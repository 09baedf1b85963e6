#pragma once
// ImageRecord: the reflected record registered under the type name "Image": one sub-texture
// handle, carrying the transient marker. An archive holds the handle as the sub-texture's name
// (an empty name reads back as "leave the handle as it is"). Unrelated to the CPU-side picture of
// the image loader, which is not reflected.
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"

struct ImageRecord {
    kj::Handle<kj::SubTexture2D> m_texture;
};

KJ_DECLARE_CLASS(ImageRecord);
