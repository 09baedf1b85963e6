#pragma once
// DXGI formats as OpenGL sees them: texture storage and upload formats, vertex attribute
// formats, the Direct3D 11 sampler values as sampler parameters and its blend values. GL enums are plain numbers
// here so this header needs no GL header.
#include "engine/gpu/Device.h"

#include <cstdint>

namespace kj::gpu {

struct GlTextureFormat {
    uint32_t internal = 0;   // sized internal format; 0 when GL has none for the DXGI format
    uint32_t format = 0;     // upload format (GL_RGBA, GL_DEPTH_COMPONENT...); 0 for compressed
    uint32_t type = 0;       // upload type
    uint32_t pixelBytes = 0; // bytes a texel, or a 4 by 4 block when compressed
    bool compressed = false;
    bool depth = false;   // a depth (or depth and stencil) format
    bool stencil = false; // with stencil
    uint8_t swizzle = 0;  // GlSwizzle: how the shader sees the channels
};
enum GlSwizzle : uint8_t { GlSwizzleNone = 0, GlSwizzleAlphaFromRed = 1, GlSwizzleAlphaOne = 2 };
GlTextureFormat glTextureFormat(Format format);
// The storage of a texture: typeless formats take the typed format of their family, a depth
// one when the texture is bound as a depth/stencil buffer.
GlTextureFormat glStorageFormat(Format format, uint32_t bindFlags);
// The signed-normalised formats that core OpenGL need not render into.
bool glIsSnorm(Format format);
// 16-bit float with the same channels, for a signed-normalised target the driver cannot render.
Format glSnormFallback(Format format);

struct GlVertexFormat {
    uint32_t type = 0; // 0 when the DXGI format is not a vertex format
    int32_t size = 0;  // components, or GL_BGRA
    bool normalized = false;
    bool integer = false; // read as ivec/uvec (glVertexArrayAttribIFormat)
};
GlVertexFormat glVertexFormat(Format format);

// Bytes one row (or one row of blocks) of a mip level takes, and how many such rows it has.
uint32_t glRowBytes(const GlTextureFormat& format, uint32_t width);
uint32_t glRowCount(const GlTextureFormat& format, uint32_t height);

struct GlSamplerParameters {
    uint32_t minFilter = 0;
    uint32_t magFilter = 0;
    uint32_t wrap[3] = {};
    uint32_t compareMode = 0;
    uint32_t compareFunc = 0;
    float maxAnisotropy = 1.0f; // 1 unless the filter is anisotropic
};
GlSamplerParameters glSamplerParameters(const SamplerDesc& desc);
uint32_t glComparisonFunc(ComparisonFunc func);

// Direct3D 11 blend factors and operations as glBlendFunc and glBlendEquation values.
uint32_t glBlendFactor(Blend blend);
uint32_t glBlendOperation(BlendOp op);

} // namespace kj::gpu
