#pragma once
// Textures on the device: a 2D texture (or array) and a cube texture, each a device texture with
// one shader view over all of it. A 2D texture is made from CPU data (one kj::TextureData per
// array slice) or over device objects that already exist (the views of a colour or depth/stencil
// buffer).
//
//   kj::TextureData pixels(64, 64, 7, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
//   kj::Array<kj::TextureData*> slices;
//   slices.append(&pixels);
//   kj::Texture2D_D3D11 texture("Textures/Stone", 2, std::move(slices), false);   // trilinear
//
// Data without pixels (TextureDataPolicy::NoMemory) makes a dynamic texture its owner fills later.
// A refused creation leaves null device objects. Creation without mip generation may run on any
// thread; mip generation, swap and destruction belong to the main thread.
#include "engine/core/Array.h"
#include "engine/render/BoundTexture.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureData.h"

#include <cstdint>

namespace kj::gpu {
class Texture2D;
class TextureView;
enum class Format : int32_t;
} // namespace kj::gpu

namespace kj {

// The device format of a texture format; Unknown for the formats the texture loader converts.
gpu::Format deviceFormat(TexFormat format) noexcept;

struct TexturePitch {
    int32_t row = 0;
    int32_t slice = 0;
};
// Pitches of a w x h level of a block-compressed format (BC2 to BC5_TYPELESS); any other format
// logs "Invalid DXT format!" and gives 0 and 0.
TexturePitch blockCompressedPitch(TexFormat format, int32_t width, int32_t height);
// Pitches of one level as the device takes it: the block rule for block-compressed formats, else
// the row of bits per pixel rounded up to bytes and slice pitch 0.
TexturePitch texturePitch(TexFormat format, int32_t width, int32_t height);

class Texture2D_D3D11 : public Texture2D, public BoundTexture {
public:
    // slices: at least one, all of slice 0's size, levels and format; consumed (emptied). The
    // data stays with the caller. Two or more slices make an array; so does one when isArray is
    // set, so that array shaders can read an array of a single slice.
    Texture2D_D3D11(const String& name, int32_t filterMode, Array<TextureData*>&& slices, bool generateMips,
                    bool isArray = false);
    // Takes over one reference to each (either may be null): empty name, format Last, filter 4.
    Texture2D_D3D11(gpu::Texture2D* texture, gpu::TextureView* view, int32_t width, int32_t height,
                    int32_t mipLevels) noexcept;
    Texture2D_D3D11(const Texture2D_D3D11&) = delete;
    Texture2D_D3D11& operator=(const Texture2D_D3D11&) = delete;
    ~Texture2D_D3D11() override;

    // other must be a Texture2D_D3D11; anything else is left alone.
    void swap(Texture2D& other) override;

    gpu::Texture2D* deviceTexture() const noexcept { return m_texture; }
    gpu::TextureView* view() const noexcept { return m_view; }
    gpu::View* shaderView() const noexcept override;

    // Copies level 0 of slice 0 into destination, m_baseHeight rows of m_baseWidth texels of 4
    // bytes, top row first (depth formats: the depth as 32-bit floats). A texture without device
    // storage, or whose level 0 is not that size, is refused: it logs "Failed to read texture
    // from GPU: %s\n" and gives false. Main thread.
    static bool readBack(const Texture2D_D3D11& texture, void* destination);

private:
    gpu::Texture2D* m_texture = nullptr;
    gpu::TextureView* m_view = nullptr;
};

class TextureCube_D3D11 : public TextureCube, public BoundTexture {
public:
    // data: six faces of edgeLength and mipLevels levels in format (or no pixels: a dynamic cube).
    TextureCube_D3D11(const String& name, int32_t edgeLength, int32_t mipLevels, TexFormat format, int32_t filterMode,
                      const TextureData& data);
    ~TextureCube_D3D11() override;

    void swap(TextureCube& other) override;

    gpu::Texture2D* deviceTexture() const noexcept { return m_texture; }
    gpu::TextureView* view() const noexcept { return m_view; }
    gpu::View* shaderView() const noexcept override;

private:
    gpu::Texture2D* m_texture = nullptr;
    gpu::TextureView* m_view = nullptr;
};

} // namespace kj
