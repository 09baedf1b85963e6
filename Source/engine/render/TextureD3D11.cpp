/*
 * Creates Direct3D 11 textures from CPU pixels, with one shader view over all levels and slices,
 * and copies level 0 back to memory. Pixel data goes from the level table of a kj::TextureData,
 * with row sizes from texturePitch, into a list of subresources that the device reads during
 * creation. With pixels a texture is immutable, without them dynamic; a 2D texture that generates
 * its mips is a render target instead. The constructors log or return silently on refusal, so a
 * caller learns of it from a null deviceTexture() or view().
 */
#include "engine/render/TextureD3D11.h"

#include "engine/gpu/Device.h"
#include "engine/io/Log.h"
#include "engine/render/RendererD3D11.h"

#include <cstdint>
#include <utility>

namespace kj {

namespace {

// A range test on the enumerator values: it depends on the block formats lying together from BC2
// to BC5_TYPELESS, and a format inserted between them would get the block pitch rule too.
bool isBlockCompressed(TexFormat format)
{
    return int32_t(format) >= int32_t(TexFormat::BC2) && int32_t(format) <= int32_t(TexFormat::BC5_TYPELESS);
}

// Gives up one reference and nulls the caller's pointer, so a second call on the same pointer does
// nothing.
template <class T>
void releaseObject(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

} // namespace

gpu::Format deviceFormat(TexFormat format) noexcept
{
    using F = gpu::Format;
    switch (format) {
    case TexFormat::L8: return F::R8Unorm;
    case TexFormat::A8: return F::A8Unorm;
    case TexFormat::R16: return F::R16Unorm;
    // DXGI names packed formats from the lowest bits up, so B5G6R5 holds red in the top five bits.
    case TexFormat::R5G6B5: return F::B5G6R5Unorm;
    case TexFormat::R5G5B5A1: return F::B5G5R5A1Unorm;
    case TexFormat::R8G8B8A8: return F::R8G8B8A8Unorm;
    case TexFormat::B8G8R8A8: return F::B8G8R8A8Unorm;
    case TexFormat::B8G8R8X8: return F::B8G8R8X8Unorm;
    case TexFormat::SRGB_R8G8B8A8: return F::R8G8B8A8UnormSrgb;
    case TexFormat::Depth16: return F::D16Unorm;
    case TexFormat::BC2: return F::Bc2Unorm;
    case TexFormat::SRGB_BC2: return F::Bc2UnormSrgb;
    case TexFormat::BC3: return F::Bc3Unorm;
    case TexFormat::SRGB_BC3: return F::Bc3UnormSrgb;
    case TexFormat::BC4_SNORM: return F::Bc4Snorm;
    case TexFormat::BC4_UNORM: return F::Bc4Unorm;
    case TexFormat::BC4_TYPELESS: return F::Bc4Typeless;
    case TexFormat::BC5_SNORM: return F::Bc5Snorm;
    case TexFormat::BC5_UNORM: return F::Bc5Unorm;
    case TexFormat::BC5_TYPELESS: return F::Bc5Typeless;
    default: return F::Unknown;
    }
}

// For BC3 at 10 x 6 pixels, columns are (10 + 3) / 4 = 3 and rows (6 + 3) / 4 = 2, so the row
// pitch is 3 * 16 = 48 bytes and the slice pitch 96.
TexturePitch blockCompressedPitch(TexFormat format, int32_t width, int32_t height)
{
    if (!isBlockCompressed(format)) {
        print_message("Invalid DXT format!");
        return {};
    }
    const bool bc4 = format == TexFormat::BC4_SNORM || format == TexFormat::BC4_UNORM ||
                     format == TexFormat::BC4_TYPELESS;
    // Bytes per 4 x 4 block: BC4 stores one channel in 8, the other formats of the range take 16.
    const int32_t block = bc4 ? 8 : 16;
    const int32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    TexturePitch pitch;
    // A level of 1 or 2 pixels already rounds up to a whole block; the lower bound matters for an
    // extent of 0.
    pitch.row = block * (columns > 1 ? columns : 1);
    pitch.slice = pitch.row * (rows > 1 ? rows : 1);
    return pitch;
}

TexturePitch texturePitch(TexFormat format, int32_t width, int32_t height)
{
    // The typeless block formats are block-compressed too: a row of pixels would misread them.
    if (isBlockCompressed(format))
        return blockCompressedPitch(format, width, height);
    const TexFormatInfo* info = texFormatInfo(format);
    TexturePitch pitch;
    // Rounds a partial byte up: 16 bits at width 5 give (80 + 7) / 8 = 10 bytes. A format without
    // an info entry gets a row of 0.
    pitch.row = info ? (info->bitsPerPixel * width + 7) / 8 : 0;
    return pitch;
}

Texture2D_D3D11::Texture2D_D3D11(const String& name, int32_t filterMode, Array<TextureData*>&& slices,
                                 bool generateMips, bool isArray)
{
    // The array is moved out and reset before the first return, so the caller finds it empty after
    // a refusal as well. It holds plain pointers, and dropping it frees no pixel data.
    Array<TextureData*> taken = std::move(slices);
    slices = Array<TextureData*>();
    if (taken.isEmpty() || !taken[0])
        return;
    const TextureData& first = *taken[0];
    // The description is filled in before the device is asked, so a texture whose creation fails
    // still reports its name, size and format.
    m_name = name;
    m_filterMode = FilterMode(filterMode);
    m_baseWidth = first.width;
    m_baseHeight = first.height;
    m_numMipLevels = first.mipLevels;
    m_format = first.format;

    const int32_t levels = first.mipLevels, count = taken.size();
    // Slice 0 alone decides whether there are pixels; when it has none, the other slices just
    // count towards the array size.
    const bool pixels = first.policy != TextureDataPolicy::NoMemory;
    const bool generate = generateMips && levels > 0;
    gpu::Texture2DDesc desc;
    desc.width = uint32_t(first.width);
    desc.height = uint32_t(first.height);
    desc.mipLevels = uint32_t(levels);
    desc.arraySize = uint32_t(count);
    desc.format = deviceFormat(first.format);
    // Mip generation renders into the lower levels, which needs a render-target binding and a
    // usage the GPU can write. Levels passed in are uploaded first and then overwritten from level
    // 0.
    if (generate) {
        desc.usage = gpu::Usage::Default;
        desc.bindFlags = gpu::BindShaderResource | gpu::BindRenderTarget;
        desc.miscFlags = gpu::ResourceMiscGenerateMips;
    } else if (pixels) {
        // Immutable storage has to receive its contents at creation, so it is chosen only when
        // there are pixels.
        desc.usage = gpu::Usage::Immutable;
        desc.bindFlags = gpu::BindShaderResource;
    } else {
        desc.usage = gpu::Usage::Dynamic;
        desc.bindFlags = gpu::BindShaderResource;
        desc.cpuAccessFlags = gpu::CpuAccessWrite;
    }

    gpu::Device* device = RendererD3D11::device();
    // Direct3D reads a mip count of 0 as a request for the full chain, which the initial data
    // would not cover.
    if (!device || levels < 1)
        return;
    // Slice by slice, level by level within a slice.
    Array<gpu::SubresourceData> initial;
    // The device expects level k of slice j at index j * levels + k: with 7 levels, level 2 of
    // slice 1 is entry 9. Changing the loop order would put pixels into the wrong levels.
    if (pixels) {
        for (int32_t j = 0; j < count; ++j) {
            const TextureData* slice = taken[j];
            // A slice that does not match the first would be read past its end.
            const bool fits = slice && slice->data && slice->width == first.width && slice->height == first.height &&
                              slice->mipLevels == levels && slice->format == first.format;
            if (!fits) {
                print_message("texture %s: array slice %d does not match slice 0\n", name.cStr(), j);
                return;
            }
            for (int32_t k = 0; k < levels; ++k) {
                const TexturePitch pitch =
                    texturePitch(first.format, textureLevelExtent(first.width, k), textureLevelExtent(first.height, k));
                initial.append(gpu::SubresourceData{slice->levels[0][k], uint32_t(pitch.row)});
            }
        }
    }
    // The entries point into the slices' own pixels, so the slices must stay alive until this call
    // returns.
    m_texture = device->createTexture2D(desc, pixels ? initial.data() : nullptr);
    if (!m_texture)
        return;
    gpu::TextureViewDesc view;
    view.format = desc.format;
    // A shader that declares a texture array needs an array view, even over a single slice.
    view.dimension = isArray || count > 1 ? gpu::TextureViewDimension::Texture2DArray
                                          : gpu::TextureViewDimension::Texture2D;
    view.mipLevels = uint32_t(levels);
    view.arraySize = uint32_t(count);
    m_view = device->createTextureView(*m_texture, view);
    // This goes through the immediate context, which is not thread-safe; the rest of the
    // constructor uses just the device.
    if (generate && m_view)
        device->immediateContext().generateMips(*m_view);
}

// Adds no reference of its own, and the destructor releases both objects, so a caller that goes on
// using them must hold its own references.
Texture2D_D3D11::Texture2D_D3D11(gpu::Texture2D* texture, gpu::TextureView* view, int32_t width, int32_t height,
                                 int32_t mipLevels) noexcept
    : Texture2D(String(), width, height, mipLevels, TexFormat::Last, 4), m_texture(texture), m_view(view)
{
}

gpu::View* Texture2D_D3D11::shaderView() const noexcept
{
    return m_view;
}

Texture2D_D3D11::~Texture2D_D3D11()
{
    releaseObject(m_view);
    releaseObject(m_texture);
}

bool Texture2D_D3D11::readBack(const Texture2D_D3D11& texture, void* destination)
{
    gpu::Device* device = RendererD3D11::device();
    // The product is formed in 64 bits: 32768 x 32768 x 4 is 4,294,967,296, which would wrap to 0
    // in 32 bits and pass the size test below.
    const int64_t width = texture.m_baseWidth, height = texture.m_baseHeight;
    const int64_t size = width * height * 4;
    // The read refuses a size that is not level 0's own, so rows of texels narrower than 4
    // bytes are never read past.
    const bool read = device && texture.m_texture && destination && width > 0 && height > 0 && size <= INT32_MAX &&
                      device->immediateContext().readSubresource(*texture.m_texture, 0, 0, destination, uint32_t(size));
    if (!read) {
        // One fixed error code stands for every refusal, so the message does not tell which
        // condition failed.
        print_message("Failed to read texture from GPU: %s\n", RendererD3D11::dxgiErrorName(int32_t(0x80070057u)));
        return false;
    }
    return true;
}

void Texture2D_D3D11::swap(Texture2D& other)
{
    // The type is tested before anything is exchanged; otherwise the description could change
    // hands while the device objects stay, and size and format would no longer match the storage.
    auto* same = dynamic_cast<Texture2D_D3D11*>(&other);
    if (!same || same == this)
        return;
    std::swap(m_texture, same->m_texture);
    std::swap(m_view, same->m_view);
    Texture2D::swap(other);
}

TextureCube_D3D11::TextureCube_D3D11(const String& name, int32_t edgeLength, int32_t mipLevels, TexFormat format,
                                     int32_t filterMode, const TextureData& data)
    : TextureCube(name, edgeLength, mipLevels, format, filterMode)
{
    gpu::Device* device = RendererD3D11::device();
    if (!device || mipLevels < 1 || edgeLength < 1)
        return;
    const bool pixels = data.policy != TextureDataPolicy::NoMemory;
    // Data with more levels than asked for is accepted, and the surplus is left unread; fewer
    // levels would leave null pointers in the list built below.
    if (pixels && (data.faces != 6 || data.width != edgeLength || data.height != edgeLength ||
                   data.mipLevels < mipLevels || data.format != format)) {
        print_message("cube texture %s: the data is not six faces of %d pixels\n", name.cStr(), edgeLength);
        return;
    }
    gpu::Texture2DDesc desc;
    desc.width = desc.height = uint32_t(edgeLength);
    desc.mipLevels = uint32_t(mipLevels);
    desc.arraySize = 6;
    desc.format = deviceFormat(format);
    desc.bindFlags = gpu::BindShaderResource;
    desc.miscFlags = gpu::ResourceMiscTextureCube;
    desc.usage = pixels ? gpu::Usage::Immutable : gpu::Usage::Dynamic;
    desc.cpuAccessFlags = pixels ? 0u : uint32_t(gpu::CpuAccessWrite);
    // Face by face (+X, -X, +Y, -Y, +Z, -Z), level by level within a face; block-compressed
    // faces take the block rule as 2D textures do.
    Array<gpu::SubresourceData> initial;
    // Level l of face f lands at f * mipLevels + l: with 7 levels, level 1 of face 2 is entry 15.
    if (pixels)
        for (int32_t face = 0; face < 6; ++face)
            for (int32_t level = 0; level < mipLevels; ++level) {
                const int32_t size = textureLevelExtent(edgeLength, level);
                initial.append(
                    gpu::SubresourceData{data.levels[face][level], uint32_t(texturePitch(format, size, size).row)});
            }
    m_texture = device->createTexture2D(desc, pixels ? initial.data() : nullptr);
    if (!m_texture)
        return;
    gpu::TextureViewDesc view;
    view.format = desc.format;
    view.dimension = gpu::TextureViewDimension::TextureCube;
    view.mipLevels = uint32_t(mipLevels);
    view.arraySize = 6;
    m_view = device->createTextureView(*m_texture, view);
}

gpu::View* TextureCube_D3D11::shaderView() const noexcept
{
    return m_view;
}

TextureCube_D3D11::~TextureCube_D3D11()
{
    releaseObject(m_view);
    releaseObject(m_texture);
}

void TextureCube_D3D11::swap(TextureCube& other)
{
    // As for 2D textures, a different type or the object itself leaves both sides untouched.
    auto* same = dynamic_cast<TextureCube_D3D11*>(&other);
    if (!same || same == this)
        return;
    std::swap(m_texture, same->m_texture);
    std::swap(m_view, same->m_view);
    TextureCube::swap(other);
}

} // namespace kj
