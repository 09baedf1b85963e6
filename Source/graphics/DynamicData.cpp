// The world-quad buffers and the batchers' target, the null texture, and textures and
// sub-textures by file name.
#include "engine/assets/ResourceManager.h"
#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureData.h"
#include "engine/render/TextureFile.h"
#include "engine/shader/SamplerState.h"
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"

#include <cstring>

namespace {

// Four vertices per quad: 256 quads use exactly 1024 vertices, so the two constants change
// together. The highest index is 1023, well inside the 16-bit index type.
constexpr int32_t kDynamicVertices = 1024;
constexpr int32_t kDynamicQuads = 256;

VertexAttribute attribute(const char* name, int32_t components, VertexDataType type, int32_t offset)
{
    VertexAttribute a;
    a.name = name;
    a.nameCRC = kj::crc32(name);
    a.numComponents = components;
    a.dataType = type;
    // Set for the float attributes too, but it matters for a_color, whose bytes 0 to 255 are read
    // as 0.0 to 1.0.
    a.isNormalized = true;
    a.byteOffset = offset;
    return a;
}

// path cut at its last "." unless that dot is its first character.
kj::String resourceName(const char* path)
{
    // Registry keys carry no extension: "Art/Bark.v2.png" becomes "Art/Bark.v2", while ".png"
    // stays whole.
    const char* dot = std::strrchr(path, '.');
    if (!dot || dot == path)
        return kj::String(path);
    return kj::String(path, int32_t(dot - path));
}

} // namespace

int32_t GameGraphics::createDynamicBuffers()
{
    Impl& g = *m_impl;
    auto layout = kj::makeShared<kj::VertexLayout>();
    // Tightly packed: 12 bytes of position, 12 of normal, 16 of texture coordinates and 4 of
    // colour make 44. The offsets below and the size of the vertex buffer depend on this sum.
    layout->stride = 44;
    layout->attributes.append(attribute("a_position", 3, VertexDataType::Float, 0));
    layout->attributes.append(attribute("a_normal", 3, VertexDataType::Float, 12));
    layout->attributes.append(attribute("a_texCoord0", 4, VertexDataType::Float, 24));
    layout->attributes.append(attribute("a_color", 4, VertexDataType::UnsignedByte, 40));
    g.dynamicVertexLayout = layout;
    g.dynamicIndexLayout = kj::makeShared<kj::IndexLayout>();
    g.dynamicIndexLayout->primitiveType = PrimitiveType::Triangle;
    g.dynamicIndexLayout->indexType = IndexDataType::UnsignedShort;
    g.dynamicVertexBuffer = RendererD3D11::createVertexBuffer(kDynamicVertices * 44, 1, nullptr);
    uint16_t indices[kDynamicQuads * 6];
    for (int32_t q = 0; q < kDynamicQuads; ++q) {
        const uint16_t base = uint16_t(4 * q);
        // Two triangles share the diagonal from corner 0 to corner 2, so a quad's four vertices
        // must be written in order around its edge. Quad 2 has base 8 and gives 8, 9, 10 and 8,
        // 10, 11.
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                  uint16_t(base + 3)};
        std::memcpy(&indices[q * 6], quad, sizeof(quad));
    }
    // The size is in bytes: 1536 indices of two bytes each are 3072.
    g.dynamicIndexBuffer = RendererD3D11::createIndexBuffer(int32_t(sizeof(indices)), 0, indices);
    g.dynamicGeometry = RendererD3D11::createGeometry(g.dynamicIndexLayout, g.dynamicIndexBuffer,
                                                      g.dynamicVertexLayout, g.dynamicVertexBuffer);
    g.dynamicVertexCount = 0;
    // Both batchers share this one target, which is built on the addresses of Impl members, so
    // Impl has to outlive its use.
    g.batcherTarget = kj::makeShared<RenderQueueTarget>(&g.overlayQueue, &g.defaultColor);
    g.quadBatcher.init(g.batcherTarget);
    g.lineBatcher.init(g.batcherTarget);
    return 0;
}

void GameGraphics::releaseDynamicBuffers()
{
    Impl& g = *m_impl;
    // Assigning empty pointers drops the references held here; a resource that is still shared
    // elsewhere lives on until its last holder lets go.
    g.dynamicVertexBuffer = kj::SharedPtr<kj::VertexBufferBase>();
    g.dynamicVertexLayout = kj::SharedPtr<kj::VertexLayout>();
    g.dynamicIndexBuffer = kj::SharedPtr<kj::IndexBufferBase>();
    g.dynamicIndexLayout = kj::SharedPtr<kj::IndexLayout>();
    g.dynamicGeometry = kj::SharedPtr<kj::GeometryBase>();
    g.quadBatcher.release();
    g.lineBatcher.release();
}

int32_t GameGraphics::createNullData()
{
    Impl& g = *m_impl;
    static const uint32_t kWhite = 0xFFFFFFFFu;
    // One opaque white texel: multiplied with a colour, it leaves that colour as it is.
    kj::TextureData data(1, 1, 1, TexFormat::R8G8B8A8, TextureDataPolicy::CreateMemory, nullptr, false);
    std::memcpy(data.data, &kWhite, sizeof(kWhite));
    g.nullTexture = unregisteredSubTexture(kj::kNullTextureName);
    kj::SubTexture2D* sub = g.nullTexture.get();
    if (!sub)
        return 1;
    kj::Texture2D* texture =
        RendererD3D11::createTexture2D(kj::String(kj::kNullTextureName), int32_t(kj::FilterMode::Nearest), data, false);
    if (!texture)
        return 1;
    sub->container = texture;
    sub->width = texture->m_baseWidth;
    sub->height = texture->m_baseHeight;
    sub->name = kj::kNullTextureName;
    sub->scaleOffset = {1.0f, 1.0f, 0.0f, 0.0f};
    // Registration comes last, so the early returns with 1 happen before anything is registered
    // here.
    kj::registerResource<kj::Texture2D>(kj::kNullTextureName, kj::SharedPtr<kj::Texture2D>(texture));
    kj::registerResource<kj::SubTexture2D>(kj::kNullTextureName, g.nullTexture.getCell()->resource);
    return 0;
}

kj::Handle<kj::Texture2D> GameGraphics::loadTexture(const char* path, const kj::TextureLoadParams& options)
{
    const kj::String name = resourceName(path);
    try {
        // A texture that is already registered is returned as it is, and options then have no
        // effect.
        if (!kj::findResource<kj::Texture2D>(name.cStr()))
            m_impl->resourceManager->loadTextureAtlas(name.cStr(), options);
        return kj::getResource<kj::Texture2D>(name.cStr());
    } catch (const kj::IOException& error) {
        print_message("Error loading resource: %s\n", error.what());
        // Logged here, then passed on: the caller decides whether a missing texture matters, as
        // loadTextures does for its atlases.
        throw;
    }
}

kj::Handle<kj::SubTexture2D> GameGraphics::getSubTexture(const char* path, const kj::TextureLoadParams& options,
                                                        int32_t levelBound)
{
    const kj::String name = resourceName(path);
    if (kj::findResource<kj::SubTexture2D>(name.cStr()))
        return kj::getResource<kj::SubTexture2D>(name.cStr());
    // An exception from here leaves before the sub-texture is registered below.
    m_impl->resourceManager->loadTexture2D(name.cStr(), options, levelBound);
    kj::Handle<kj::Texture2D> texture = kj::getResource<kj::Texture2D>(name.cStr());
    kj::SharedPtr<kj::SubTexture2D> sub = kj::Handle<kj::SubTexture2D>::createNew();
    sub->container = texture.get();
    sub->width = texture->m_baseWidth;
    sub->height = texture->m_baseHeight;
    // The sub-texture covers the whole image: scale 1 and offset 0 leave texture coordinates
    // unchanged.
    sub->scaleOffset = {1.0f, 1.0f, 0.0f, 0.0f};
    sub->name = name;
    kj::registerResource<kj::SubTexture2D>(name.cStr(), sub);
    return kj::getResource<kj::SubTexture2D>(name.cStr());
}

kj::GeometryBase* GameGraphics::dynamicGeometry() const noexcept
{
    // Borrowed, and null before createDynamicBuffers and after releaseDynamicBuffers.
    return m_impl->dynamicGeometry.get();
}

const kj::Handle<kj::SubTexture2D>& GameGraphics::nullTexture() const noexcept
{
    return m_impl->nullTexture;
}
