#pragma once
// Sampler state blocks and buffer reference lines of shader sources.
//
//   SamplerState linearClamp
//   {
//       Filter = MIN_MAG_MIP_LINEAR;  AddressU = WRAP;  BorderColor = (0, 0, 0);
//   };
//
//   uniformbuffer LightUniforms;
//
// Each parser object serves one call; errors are kj::ParseError with the source name and line.
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/render/TextureEnums.h"
#include "engine/text/ReflectParser.h"

#include <cstdint>
#include <limits>

namespace kj {

enum class CompareFunc : int32_t {
    Always = 0,
    Never = 1,
    Equal = 2,
    NotEqual = 3,
    Less = 4,
    LessEqual = 5,
    Greater = 6,
    GreaterEqual = 7,
};

struct SamplerStateDesc {
    int32_t slot = -1; // the s register, set by the source preparation
    String name;
    FilterMode filter = FilterMode::Trilinear;
    TextureAddressMode addressU = TextureAddressMode::Clamp;
    TextureAddressMode addressV = TextureAddressMode::Clamp;
    TextureAddressMode addressW = TextureAddressMode::Clamp;
    float mipLODBias = 0.0f;
    int32_t maxAnisotropy = 1;
    CompareFunc comparisonFunc = CompareFunc::Never;
    Color borderColor{1.0f, 1.0f, 1.0f, 1.0f};
    float minLOD = std::numeric_limits<float>::lowest();
    float maxLOD = std::numeric_limits<float>::max();
    // Opened with SamplerComparisonState or given a COMPARISON_ filter: lookups compare against
    // a reference value (shadow maps).
    bool comparison = false;
};

class SamplerStateParser : public ReflectParser {
public:
    SamplerStateDesc parse(const char* sourceName, const char* text);

private:
    void parseStatement(SamplerStateDesc& desc);
};

enum class BufferReferenceKind : int32_t { Uniform = 0, Texture = 1, Resource = 2, Type = 3 };

struct BufferReference {
    BufferReferenceKind kind = BufferReferenceKind::Uniform;
    String name; // of a reflected record type
};

class BufferReferenceParser : public ReflectParser {
public:
    // Empty when the text does not begin with a buffer keyword.
    Maybe<BufferReference> parse(const char* sourceName, const char* text);
};

} // namespace kj
