#pragma once
// The texture, sampler and shader enums of the renderer, reflected so that data files and binary
// archives can name them.
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

// Texture filtering. A texture made without a filter mode carries 4, one past the last.
enum class FilterMode : int32_t { Nearest = 0, Bilinear = 1, Trilinear = 2, Anisotropic = 3 };

enum class TextureAddressMode : int32_t { Wrap = 0, Mirror = 1, Clamp = 2, Border = 3, MirrorOnce = 4 };

// The order of the six faces in a cube texture's data.
enum class CubeFace : int32_t { PosX = 0, NegX = 1, PosY = 2, NegY = 3, PosZ = 4, NegZ = 5, Last = 6 };

// The kinds of texture unit.
enum class TexUnitType : int32_t { TexUnit2D = 0, TexUnit2DArray = 1, TexUnitCube = 2, Last = 3 };

// The kinds of shader sampler.
enum class SamplerType : int32_t {
    Sampler2D = 0,
    Sampler2DArray = 1,
    SamplerCube = 2,
    Sampler2DShadow = 3,
    Tbuffer = 4,
    Last = 5,
};

// The shader stages.
enum class ShaderType : int32_t { Vertex = 0, Hull = 1, Domain = 2, Geometry = 3, Pixel = 4, Compute = 5, Last = 6 };

} // namespace kj

KJ_DECLARE_ENUM(kj::FilterMode);
KJ_DECLARE_ENUM(kj::TextureAddressMode);
KJ_DECLARE_ENUM(kj::CubeFace);
KJ_DECLARE_ENUM(kj::TexUnitType);
KJ_DECLARE_ENUM(kj::SamplerType);
KJ_DECLARE_ENUM(kj::ShaderType);
