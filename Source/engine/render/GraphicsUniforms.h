#pragma once
// GraphicsUniforms: the graphics hub's uniform block of the blur passes, a reflected record whose
// fields name their shader uniforms. The hub creates one zeroed 48-byte buffer of it and binds it
// under this type; nothing writes values into it, so shaders that declare it read zeros.
#include "engine/math/Vector.h"
#include "engine/reflection/Reflection.h"

struct GraphicsUniforms {
    kj::Vector2<float> blurTexelStep{0.0f, 0.0f}; // "u_texelStep"
    kj::Vector2<float> blurAxis{0.0f, 0.0f};      // "u_axis"
    kj::Vector4<float> blurOffsets{0.0f, 0.0f, 0.0f, 0.0f}; // "u_blurOffsets"
    kj::Vector4<float> blurWeights{0.0f, 0.0f, 0.0f, 0.0f}; // "u_blurWeights"
};

static_assert(sizeof(GraphicsUniforms) == 48, "the block is four packed vectors");

KJ_DECLARE_CLASS(GraphicsUniforms);
