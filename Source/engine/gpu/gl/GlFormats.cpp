/*
 * Pure lookup tables that turn Direct3D-style formats, comparison and blend settings, and sampler
 * descriptions into the enums and sizes OpenGL takes. None of the functions calls GL or keeps
 * state, so they need no current context and their order of use is free. A texture's format goes
 * through glStorageFormat, which looks at the bind flags before it falls back on glTextureFormat,
 * and the resulting entry then feeds glRowBytes and glRowCount to size the pixel data. Vertex
 * attributes have a table of their own, because GL describes them by component type and count
 * instead of by internal format.
 */
#include "engine/gpu/gl/GlFormats.h"

#include <epoxy/gl.h>

namespace kj::gpu {

// Each entry gives the internal format, the external format and type of the pixel data, and the
// bytes per pixel, or per 4x4 block when the compressed flag is set. Later flags mark depth and
// stencil, and a last value asks for a channel swizzle. The external layout must match the bytes
// in memory exactly, since GL converts by it on upload and read-back.
GlTextureFormat glTextureFormat(Format format)
{
    // DXGI numbers that are not named in Format.
    constexpr int32_t kR16G16B16A16Float = 10, kR10G10B10A2Unorm = 24, kR11G11B10Float = 26,
                      kR8G8B8A8UnormSrgb = 29, kR16G16Float = 34, kR16Float = 54, kBc1Unorm = 71,
                      kBc1UnormSrgb = 72, kBc2Unorm = 74, kBc2UnormSrgb = 75, kBc3Unorm = 77, kBc3UnormSrgb = 78,
                      kBc4Unorm = 80, kBc5Unorm = 83, kB8G8R8A8Unorm = 87, kB8G8R8A8UnormSrgb = 91;
    // Switching on the integer lets the bare DXGI numbers stand beside the named enumerators. Two
    // labels with the same value would not compile, so a number cannot get two entries by mistake.
    switch (int32_t(format)) {
    case int32_t(Format::R32G32B32A32Float):
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16};
    // Integer textures need an external format ending in _INTEGER; GL rejects a transfer that
    // pairs an integer internal format with plain GL_RGBA or GL_RED.
    case int32_t(Format::R32G32B32A32Uint):
        return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16};
    case int32_t(Format::R32G32B32A32Sint):
        return {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16};
    case int32_t(Format::R32G32B32Float):
        return {GL_RGB32F, GL_RGB, GL_FLOAT, 12};
    case int32_t(Format::R32G32B32Uint):
        return {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 12};
    case int32_t(Format::R32G32B32Sint):
        return {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 12};
    case kR16G16B16A16Float:
        return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8};
    case int32_t(Format::R16G16B16A16Unorm):
        return {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8};
    case int32_t(Format::R16G16B16A16Uint):
        return {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 8};
    case int32_t(Format::R16G16B16A16Snorm):
        return {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8};
    case int32_t(Format::R16G16B16A16Sint):
        return {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 8};
    case int32_t(Format::R32G32Float):
        return {GL_RG32F, GL_RG, GL_FLOAT, 8};
    case int32_t(Format::R32G32Uint):
        return {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8};
    case int32_t(Format::R32G32Sint):
        return {GL_RG32I, GL_RG_INTEGER, GL_INT, 8};
    // The _REV packed types put the first component in the lowest bits, as DXGI does: red is bits
    // 0 to 9 here, and alpha the top two.
    case kR10G10B10A2Unorm:
        return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4};
    case kR11G11B10Float:
        return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4};
    case int32_t(Format::R8G8B8A8Unorm):
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kR8G8B8A8UnormSrgb:
        return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case int32_t(Format::R8G8B8A8Uint):
        return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4};
    case int32_t(Format::R8G8B8A8Snorm):
        return {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4};
    case int32_t(Format::R8G8B8A8Sint):
        return {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4};
    case kR16G16Float:
        return {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4};
    case int32_t(Format::R16G16Unorm):
        return {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4};
    case int32_t(Format::R16G16Uint):
        return {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 4};
    case int32_t(Format::R16G16Snorm):
        return {GL_RG16_SNORM, GL_RG, GL_SHORT, 4};
    case int32_t(Format::R16G16Sint):
        return {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 4};
    case int32_t(Format::D32Float):
        return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true};
    case int32_t(Format::R32Float):
        return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case int32_t(Format::R32Uint):
        return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4};
    case int32_t(Format::R32Sint):
        return {GL_R32I, GL_RED_INTEGER, GL_INT, 4};
    // In GL_UNSIGNED_INT_24_8 the depth fills the high 24 bits of each word and the stencil the
    // low 8, which matters to code that touches these pixels on the CPU.
    case int32_t(Format::D24UnormS8Uint):
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true};
    case int32_t(Format::R8G8Unorm):
        return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2};
    case int32_t(Format::R8G8Uint):
        return {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2};
    case int32_t(Format::R8G8Snorm):
        return {GL_RG8_SNORM, GL_RG, GL_BYTE, 2};
    case int32_t(Format::R8G8Sint):
        return {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2};
    case kR16Float:
        return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case int32_t(Format::R16Unorm):
        return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2};
    case int32_t(Format::R16Uint):
        return {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2};
    case int32_t(Format::R16Snorm):
        return {GL_R16_SNORM, GL_RED, GL_SHORT, 2};
    case int32_t(Format::R16Sint):
        return {GL_R16I, GL_RED_INTEGER, GL_SHORT, 2};
    case int32_t(Format::R8Unorm):
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1};
    case int32_t(Format::R8Uint):
        return {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1};
    case int32_t(Format::R8Snorm):
        return {GL_R8_SNORM, GL_RED, GL_BYTE, 1};
    case int32_t(Format::R8Sint):
        return {GL_R8I, GL_RED_INTEGER, GL_BYTE, 1};
    // GL has no BGRA internal format, so the texels are stored as RGBA8 and the external format
    // GL_BGRA makes the driver swap red and blue during transfers.
    case kB8G8R8A8Unorm:
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    case kB8G8R8A8UnormSrgb:
        return {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4};
    // For block-compressed formats the size is that of a 4x4 block: 8 bytes for BC1 and BC4, 16
    // for BC2, BC3 and BC5. The external format and type stay 0 because GL's compressed uploads
    // are described by the internal format alone.
    case kBc1Unorm:
        return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true};
    case kBc1UnormSrgb:
        return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, 8, true};
    case kBc2Unorm:
        return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true};
    case kBc2UnormSrgb:
        return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, 16, true};
    case kBc3Unorm:
        return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true};
    case kBc3UnormSrgb:
        return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, 16, true};
    case kBc4Unorm:
        return {GL_COMPRESSED_RED_RGTC1, 0, 0, 8, true};
    case kBc5Unorm:
        return {GL_COMPRESSED_RG_RGTC2, 0, 0, 16, true};
    // GL storage must have a concrete type, so a typeless format gets one here: normalised for the
    // 8-bit and 16-bit ones, float for R32. The last two can still become depth formats in
    // glStorageFormat.
    case int32_t(Format::R8G8B8A8Typeless):
        return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case int32_t(Format::R16Typeless):
        return {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2};
    case int32_t(Format::R32Typeless):
        return {GL_R32F, GL_RED, GL_FLOAT, 4};
    case int32_t(Format::D16Unorm):
        return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true};
    // The typeless parent and the view of its depth part share one entry, so a texture and a view
    // of it agree on the same depth-stencil storage.
    case int32_t(Format::R24G8Typeless):
    case int32_t(Format::R24UnormX8Typeless):
        return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true};
    // Eight bytes per pixel: a 32-bit float depth, then a 32-bit word whose low 8 bits are the
    // stencil.
    case int32_t(Format::R32G8X24Typeless):
    case int32_t(Format::D32FloatS8X24Uint):
    case int32_t(Format::R32FloatX8X24Typeless):
        return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8, false, true, true};
    // Core GL has no alpha-only format, so the single channel is stored as red and the swizzle
    // value asks for it to be read as alpha.
    case int32_t(Format::A8Unorm):
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, GlSwizzleAlphaFromRed};
    // GL_UNSIGNED_SHORT_5_6_5 is not reversed, so the first component, red, takes the high five
    // bits and blue the low five, which is the DXGI layout.
    case int32_t(Format::B5G6R5Unorm):
        return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    // Here the reversed type with GL_BGRA puts blue in the low five bits and alpha in bit 15.
    case int32_t(Format::B5G5R5A1Unorm):
        return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2};
    // The fourth byte has no defined content, so the swizzle value asks for an alpha of one in
    // place of whatever was uploaded.
    case int32_t(Format::B8G8R8X8Unorm):
        return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, GlSwizzleAlphaOne};
    case int32_t(Format::Bc4Typeless):
        return {GL_COMPRESSED_RED_RGTC1, 0, 0, 8, true};
    case int32_t(Format::Bc4Snorm):
        return {GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0, 8, true};
    case int32_t(Format::Bc5Typeless):
        return {GL_COMPRESSED_RG_RGTC2, 0, 0, 16, true};
    case int32_t(Format::Bc5Snorm):
        return {GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0, 16, true};
    default:
        // A number without an entry gives the struct's default value; nothing is logged here.
        return {};
    }
}

// GL cannot attach a colour format as a depth buffer, so the bind flags decide what R16Typeless
// and R32Typeless become. R32Typeless bound as depth gives GL_DEPTH_COMPONENT32F, and without that
// flag GL_R32F. The other typeless depth formats need no case, as the table already gives them
// depth-stencil storage.
GlTextureFormat glStorageFormat(Format format, uint32_t bindFlags)
{
    // Tests the one bit, so a texture bound both as depth and as a shader resource still gets
    // depth storage.
    if (bindFlags & BindDepthStencil) {
        if (format == Format::R16Typeless)
            return glTextureFormat(Format::D16Unorm);
        if (format == Format::R32Typeless)
            return glTextureFormat(Format::D32Float);
    }
    return glTextureFormat(format);
}

// Covers the uncompressed signed-normalised formats. Bc4Snorm and Bc5Snorm are left out;
// block-compressed textures cannot be render targets in any case.
bool glIsSnorm(Format format)
{
    switch (format) {
    case Format::R8Snorm:
    case Format::R8G8Snorm:
    case Format::R8G8B8A8Snorm:
    case Format::R16Snorm:
    case Format::R16G16Snorm:
    case Format::R16G16B16A16Snorm:
        return true;
    default:
        return false;
    }
}

// Picks a 16-bit float format by channel count, not by channel width; half floats cover the range
// -1 to 1. The pixel size can change: R8G8B8A8Snorm goes from 4 bytes to 8, so a row of 256 pixels
// grows from 1024 bytes to 2048, and sizes must come from the format returned.
Format glSnormFallback(Format format)
{
    constexpr int32_t kR16G16Float = 34;
    switch (format) {
    case Format::R8Snorm:
    case Format::R16Snorm:
        return Format::R16Float;
    case Format::R8G8Snorm:
    case Format::R16G16Snorm:
        return Format(kR16G16Float);
    // Takes the four-channel formats, but also every format not listed above, so the result means
    // something only where glIsSnorm is true.
    default:
        return Format::R16G16B16A16Float;
    }
}

// Gives the component type and count, then whether integers are normalised to floats, then whether
// they reach the shader as integers. The last two are never both set: Unorm and Snorm set the
// first, Uint and Sint the second, float formats neither.
GlVertexFormat glVertexFormat(Format format)
{
    constexpr int32_t kR16G16B16A16Float = 10, kR10G10B10A2Unorm = 24, kR16G16Float = 34, kR16Float = 54,
                      kB8G8R8A8Unorm = 87;
    switch (int32_t(format)) {
    case int32_t(Format::R32G32B32A32Float):
        return {GL_FLOAT, 4};
    // An attribute the shader declares as an integer has to go through GL's integer attribute
    // call; the ordinary one would convert the values to float.
    case int32_t(Format::R32G32B32A32Uint):
        return {GL_UNSIGNED_INT, 4, false, true};
    case int32_t(Format::R32G32B32A32Sint):
        return {GL_INT, 4, false, true};
    case int32_t(Format::R32G32B32Float):
        return {GL_FLOAT, 3};
    case int32_t(Format::R32G32B32Uint):
        return {GL_UNSIGNED_INT, 3, false, true};
    case int32_t(Format::R32G32B32Sint):
        return {GL_INT, 3, false, true};
    case kR16G16B16A16Float:
        return {GL_HALF_FLOAT, 4};
    case int32_t(Format::R16G16B16A16Unorm):
        return {GL_UNSIGNED_SHORT, 4, true};
    case int32_t(Format::R16G16B16A16Uint):
        return {GL_UNSIGNED_SHORT, 4, false, true};
    case int32_t(Format::R16G16B16A16Snorm):
        return {GL_SHORT, 4, true};
    case int32_t(Format::R16G16B16A16Sint):
        return {GL_SHORT, 4, false, true};
    case int32_t(Format::R32G32Float):
        return {GL_FLOAT, 2};
    case int32_t(Format::R32G32Uint):
        return {GL_UNSIGNED_INT, 2, false, true};
    case int32_t(Format::R32G32Sint):
        return {GL_INT, 2, false, true};
    // GL accepts this packed type only with four components or GL_BGRA.
    case kR10G10B10A2Unorm:
        return {GL_UNSIGNED_INT_2_10_10_10_REV, 4, true};
    case int32_t(Format::R8G8B8A8Unorm):
        return {GL_UNSIGNED_BYTE, 4, true};
    case int32_t(Format::R8G8B8A8Uint):
        return {GL_UNSIGNED_BYTE, 4, false, true};
    case int32_t(Format::R8G8B8A8Snorm):
        return {GL_BYTE, 4, true};
    case int32_t(Format::R8G8B8A8Sint):
        return {GL_BYTE, 4, false, true};
    case kR16G16Float:
        return {GL_HALF_FLOAT, 2};
    case int32_t(Format::R16G16Unorm):
        return {GL_UNSIGNED_SHORT, 2, true};
    case int32_t(Format::R16G16Uint):
        return {GL_UNSIGNED_SHORT, 2, false, true};
    case int32_t(Format::R16G16Snorm):
        return {GL_SHORT, 2, true};
    case int32_t(Format::R16G16Sint):
        return {GL_SHORT, 2, false, true};
    case int32_t(Format::R32Float):
        return {GL_FLOAT, 1};
    case int32_t(Format::R32Uint):
        return {GL_UNSIGNED_INT, 1, false, true};
    case int32_t(Format::R32Sint):
        return {GL_INT, 1, false, true};
    case int32_t(Format::R8G8Unorm):
        return {GL_UNSIGNED_BYTE, 2, true};
    case int32_t(Format::R8G8Uint):
        return {GL_UNSIGNED_BYTE, 2, false, true};
    case int32_t(Format::R8G8Snorm):
        return {GL_BYTE, 2, true};
    case int32_t(Format::R8G8Sint):
        return {GL_BYTE, 2, false, true};
    case kR16Float:
        return {GL_HALF_FLOAT, 1};
    case int32_t(Format::R16Unorm):
        return {GL_UNSIGNED_SHORT, 1, true};
    case int32_t(Format::R16Uint):
        return {GL_UNSIGNED_SHORT, 1, false, true};
    case int32_t(Format::R16Snorm):
        return {GL_SHORT, 1, true};
    case int32_t(Format::R16Sint):
        return {GL_SHORT, 1, false, true};
    case int32_t(Format::R8Unorm):
        return {GL_UNSIGNED_BYTE, 1, true};
    case int32_t(Format::R8Uint):
        return {GL_UNSIGNED_BYTE, 1, false, true};
    case int32_t(Format::R8Snorm):
        return {GL_BYTE, 1, true};
    case int32_t(Format::R8Sint):
        return {GL_BYTE, 1, false, true};
    // GL_BGRA stands where the count goes; GL takes it as four components with red and blue
    // swapped, and requires the normalised flag with it. The field therefore cannot be used as a
    // number to compute a size.
    case kB8G8R8A8Unorm:
        return {GL_UNSIGNED_BYTE, GL_BGRA, true};
    default:
        return {};
    }
}

// Bytes in one tightly packed row, with no alignment padding. For block-compressed formats a row
// is a row of blocks.
uint32_t glRowBytes(const GlTextureFormat& format, uint32_t width)
{
    // Partial blocks count as whole ones, and the division must come before the multiplication:
    // BC1 at width 10 gives (10 + 3) / 4 = 3 blocks, 24 bytes, whereas multiplying first would
    // give 26. Width 1 still takes a full 8-byte block.
    return format.compressed ? (width + 3) / 4 * format.pixelBytes : width * format.pixelBytes;
}

// Times glRowBytes this gives the tight size of one image: a 10 by 10 BC1 level has 3 rows of 24
// bytes, 72 in all.
uint32_t glRowCount(const GlTextureFormat& format, uint32_t height)
{
    return format.compressed ? (height + 3) / 4 : height;
}

uint32_t glComparisonFunc(ComparisonFunc func)
{
    // Without a default label a compiler can warn when an enumerator is added and not handled. The
    // blend and wrap switches below are built the same way.
    switch (func) {
    case ComparisonFunc::Never:
        return GL_NEVER;
    case ComparisonFunc::Less:
        return GL_LESS;
    case ComparisonFunc::Equal:
        return GL_EQUAL;
    case ComparisonFunc::LessEqual:
        return GL_LEQUAL;
    case ComparisonFunc::Greater:
        return GL_GREATER;
    case ComparisonFunc::NotEqual:
        return GL_NOTEQUAL;
    case ComparisonFunc::GreaterEqual:
        return GL_GEQUAL;
    case ComparisonFunc::Always:
        return GL_ALWAYS;
    }
    // Reached only by a value that is no enumerator; such a test then passes nothing.
    return GL_NEVER;
}

uint32_t glBlendFactor(Blend blend)
{
    switch (blend) {
    case Blend::Zero:
        return GL_ZERO;
    case Blend::One:
        return GL_ONE;
    case Blend::SrcColor:
        return GL_SRC_COLOR;
    case Blend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
        return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return GL_DST_COLOR;
    case Blend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    // Reads the constant colour of the GL context, so the result depends on the blend colour set
    // at the draw.
    case Blend::BlendFactor:
        return GL_CONSTANT_COLOR;
    case Blend::InvBlendFactor:
        return GL_ONE_MINUS_CONSTANT_COLOR;
    // The Src1 factors read a second colour output of the pixel shader, declared with index 1 on
    // the same target.
    case Blend::Src1Color:
        return GL_SRC1_COLOR;
    case Blend::InvSrc1Color:
        return GL_ONE_MINUS_SRC1_COLOR;
    case Blend::Src1Alpha:
        return GL_SRC1_ALPHA;
    case Blend::InvSrc1Alpha:
        return GL_ONE_MINUS_SRC1_ALPHA;
    }
    // A value that is no enumerator leaves its side of the blend unscaled.
    return GL_ONE;
}

// Subtract is source minus destination and RevSubtract destination minus source, in both
// interfaces. Min and Max ignore the blend factors.
uint32_t glBlendOperation(BlendOp op)
{
    switch (op) {
    case BlendOp::Add:
        return GL_FUNC_ADD;
    case BlendOp::Subtract:
        return GL_FUNC_SUBTRACT;
    case BlendOp::RevSubtract:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOp::Min:
        return GL_MIN;
    case BlendOp::Max:
        return GL_MAX;
    }
    return GL_FUNC_ADD;
}

namespace {

uint32_t glWrap(TextureAddressMode mode)
{
    switch (mode) {
    case TextureAddressMode::Wrap:
        return GL_REPEAT;
    case TextureAddressMode::Mirror:
        return GL_MIRRORED_REPEAT;
    case TextureAddressMode::Clamp:
        return GL_CLAMP_TO_EDGE;
    case TextureAddressMode::Border:
        return GL_CLAMP_TO_BORDER;
    // Mirrors once about zero and then clamps to the edge; core since OpenGL 4.4, so a 4.5 context
    // has it without an extension.
    case TextureAddressMode::MirrorOnce:
        return GL_MIRROR_CLAMP_TO_EDGE;
    }
    return GL_CLAMP_TO_EDGE;
}

} // namespace

// Decodes the packed filter number into GL's separate settings. For example 0x15 has bits 0, 2 and
// 4 set and gives GL_LINEAR_MIPMAP_LINEAR with GL_LINEAR; 0x14 lacks the mip bit and gives
// GL_LINEAR_MIPMAP_NEAREST; 0x15 with a MaxLOD of 0 gives plain GL_LINEAR.
GlSamplerParameters glSamplerParameters(const SamplerDesc& desc)
{
    // The Direct3D filter number: bit 0 linear mip, bit 2 linear mag, bit 4 linear min, 0x40
    // anisotropic, 0x80 comparison.
    const int32_t filter = int32_t(desc.filter);
    // Anisotropic filtering implies linear filtering throughout, so this bit overrides the three
    // tests below whatever their own bits say.
    const bool anisotropic = (filter & 0x40) != 0;
    const bool linearMip = anisotropic || (filter & 0x1) != 0;
    const bool linearMag = anisotropic || (filter & 0x4) != 0;
    const bool linearMin = anisotropic || (filter & 0x10) != 0;
    GlSamplerParameters p;
    // A sampler held to the top level (MaxLOD 0) needs no mip filter: a driver then reads the top
    // level without choosing one per pixel.
    if (desc.maxLod <= 0.0f && !anisotropic)
        p.minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    else
        p.minFilter = linearMin ? (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                : (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    // Magnification reads a single level, so GL has no mipmap variants for this setting.
    p.magFilter = linearMag ? GL_LINEAR : GL_NEAREST;
    p.wrap[0] = glWrap(desc.addressU);
    p.wrap[1] = glWrap(desc.addressV);
    p.wrap[2] = glWrap(desc.addressW);
    p.compareMode = isComparisonFilter(desc.filter) ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE;
    // Filled in even without a comparison filter, because GL ignores the function while the
    // compare mode is GL_NONE.
    p.compareFunc = glComparisonFunc(desc.comparisonFunc);
    // Held to 1 to 16, so 0 becomes 1 and 32 becomes 16; GL raises an error for a value below 1.
    // Other filters leave the field at the struct's default.
    if (anisotropic)
        p.maxAnisotropy = float(desc.maxAnisotropy < 1 ? 1 : desc.maxAnisotropy > 16 ? 16 : desc.maxAnisotropy);
    return p;
}

} // namespace kj::gpu
