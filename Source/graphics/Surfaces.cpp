// The named render targets: colour buffers, depth buffers and frame buffers registered by name,
// each surface texture also as a sub-texture of the same name.
#include "engine/core/String.h"
#include "engine/reflection/Resource.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureD3D11.h"
#include "game/GameConfig.h"
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"

#include <cmath>

namespace {

using Format = kj::ColorBufferFormat;

// The names registerSurfaceSubTexture registers while the surfaces are made (main thread only).
kj::Array<kj::String>* s_registeredNames = nullptr;

// Creates the sub-texture of name, or points the registered one at texture (name and
// scale-offset stay), so handles to a surface name follow a rebuild.
void registerSurfaceSubTexture(const char* name, kj::Texture2D* texture)
{
    if (!texture)
        return;
    // Noted for reused and new sub-textures alike, so that emptySurfaceSubTextures finds both at
    // the next rebuild.
    if (s_registeredNames)
        s_registeredNames->append(kj::String(name));
    // A cell that exists but holds no resource falls through to the registration below.
    if (kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>> cell = kj::findResource<kj::SubTexture2D>(name)) {
        if (kj::SubTexture2D* sub = cell->resource.get()) {
            sub->container = texture;
            sub->width = texture->m_baseWidth;
            sub->height = texture->m_baseHeight;
            return;
        }
    }
    // Scale 1 and offset 0: the sub-texture covers the whole surface.
    kj::registerResource<kj::SubTexture2D>(
        name, kj::makeShared<kj::SubTexture2D>(texture, kj::String(name), texture->m_baseWidth, texture->m_baseHeight,
                                               kj::Vector4<float>{1.0f, 1.0f, 0.0f, 0.0f}));
}

// The surface's name on its device texture, for pass traces.
void labelSurface(const char* name, kj::Texture2D* texture)
{
    // A texture of another class, or one without a device texture, just goes unlabelled.
    if (auto* device = dynamic_cast<kj::Texture2D_D3D11*>(texture); device && device->deviceTexture())
        device->deviceTexture()->setLabel(name);
}

// The buffer must not be null. Frame buffers are not made here, since one buffer can serve several
// of them, as HDR1 does.
void registerColorSurface(const char* name, const kj::SharedPtr<kj::ColorBuffer>& buffer)
{
    labelSurface(name, buffer->getTexture().get());
    kj::registerResource<kj::ColorBuffer>(name, buffer);
    registerSurfaceSubTexture(name, buffer->getTexture().get());
}

// The depth counterpart of registerColorSurface; through the sub-texture, shaders can read the
// depth under the same name.
void registerDepthSurface(const char* name, const kj::SharedPtr<kj::DepthStencilBuffer>& buffer)
{
    labelSurface(name, buffer->getTexture().get());
    kj::registerResource<kj::DepthStencilBuffer>(name, buffer);
    registerSurfaceSubTexture(name, buffer->getTexture().get());
}

// Appends the level to the base name: five levels of "MinifiedDepth" become MinifiedDepth0 to
// MinifiedDepth4.
void registerMipSubTextures(const char* base, const kj::ColorBufferD3D11& buffer)
{
    for (int32_t i = 0; i < buffer.levels(); ++i)
        registerSurfaceSubTexture(kj::String::format("%s%d", base, i).cStr(), buffer.getMipTexture(i).get());
}

kj::SharedPtr<kj::ColorBuffer> makeColorBuffer(int32_t width, int32_t height, int32_t mips, Format format,
                                               Format shaderFormat = Format::Same, Format targetFormat = Format::Same)
{
    return kj::SharedPtr<kj::ColorBuffer>(RendererD3D11::createColorBuffer(width, height, mips, int32_t(format),
                                                                           int32_t(shaderFormat), int32_t(targetFormat)));
}

// The registry takes ownership; the returned pointer is only borrowed and must not be deleted or
// kept across a rebuild. A count of 0 with null buffers makes a depth-only target.
kj::FrameBufferD3D11* registerFrameBuffer(const char* name, int32_t count, kj::ColorBuffer* const* buffers,
                                          kj::DepthStencilBuffer* depth, int32_t mipLevel = 0)
{
    kj::FrameBufferD3D11* frame = RendererD3D11::createFrameBuffer(count, buffers, depth, mipLevel);
    kj::registerResource<kj::FrameBuffer>(name, kj::SharedPtr<kj::FrameBuffer>(frame));
    return frame;
}

// Wraps the array so that a null pointer can mean "do not clear".
struct Clear {
    float rgba[4];
};

// A colour surface: its buffer, sub-texture and one-target frame buffer; cleared (and left bound)
// when a clear colour is given.
void createColorSurface(const char* name, int32_t width, int32_t height, int32_t mips, kj::DepthStencilBuffer* depth,
                        const Clear* clear, Format format, Format shaderFormat = Format::Same,
                        Format targetFormat = Format::Same)
{
    kj::SharedPtr<kj::ColorBuffer> buffer = makeColorBuffer(width, height, mips, format, shaderFormat, targetFormat);
    registerColorSurface(name, buffer);
    kj::ColorBuffer* targets[] = {buffer.get()};
    kj::FrameBufferD3D11* frame = registerFrameBuffer(name, 1, targets, depth);
    if (clear) {
        // The viewport is set to the surface's size, since sizes differ from one surface to the
        // next. Only colour is cleared, so an attached depth buffer keeps its content.
        RendererD3D11::setFrameBuffer(frame);
        RendererD3D11::setViewport(0, 0, frame->width, frame->height);
        const float colors[1][4] = {{clear->rgba[0], clear->rgba[1], clear->rgba[2], clear->rgba[3]}};
        RendererD3D11::clearColorBuffers(*frame, 1, colors);
    }
}

} // namespace

// Detaches the recorded sub-textures from their textures but leaves them registered, so handles
// held elsewhere stay usable and find an empty sub-texture of size 0 by 0.
void emptySurfaceSubTextures(GameGraphics::Impl& g)
{
    for (const kj::String& name : g.surfaceSubTextures)
        if (kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>> cell = kj::findResource<kj::SubTexture2D>(name.cStr()))
            if (kj::SubTexture2D* sub = cell->resource.get()) {
                sub->container = nullptr;
                sub->width = sub->height = 0;
            }
    // The next round of surfaces records its names from scratch, otherwise they would pile up with
    // each rebuild.
    g.surfaceSubTextures.clear();
}

void GameGraphics::initSurfaces(int32_t width, int32_t height)
{
    // No old surface may still be bound when createSurfaces drops it.
    RendererD3D11::setFrameBuffer(nullptr);
    createSurfaces(width, height);
}

// Rebuilds the whole set for a window size and the current settings. Which names exist afterwards
// depends on those settings, so users of optional surfaces such as MotionVectors or PingB must
// check the same ones.
void GameGraphics::createSurfaces(int32_t width, int32_t height)
{
    const GraphicsConfig& settings = m_impl->config->graphicsConfig;
    // The fraction is cut off: 1366 at a scale of 0.75 is 1024.5 and becomes 1024.
    const int32_t w = int32_t(float(width) * settings.backbufferScale);
    const int32_t h = int32_t(float(height) * settings.backbufferScale);
    // The old surfaces' textures go with their buffers: no sub-texture may keep one. Those made
    // again are pointed at their new texture below; the others stay empty.
    emptySurfaceSubTextures(*m_impl);
    // Set only after the emptying above, which clears this very list.
    s_registeredNames = &m_impl->surfaceSubTextures;
    // Resets the pointer on every way out of the function, an exception included, so that later
    // registrations are not recorded.
    struct Registering {
        ~Registering() { s_registeredNames = nullptr; }
    } registering;
    // Frame buffers go first because they were built on the buffers dropped next. Clearing works
    // by type, not by name, so surfaces the new settings no longer ask for vanish too.
    kj::clearResources<kj::FrameBuffer>();
    kj::clearResources<kj::ColorBuffer>();
    kj::clearResources<kj::DepthStencilBuffer>();

    const kj::String& quality = settings.shaderDefine;
    const bool ultra = quality == "ULTRA_QUALITY";
    const bool medium = quality == "MEDIUM_QUALITY";
    const bool low = quality == "LOW_QUALITY";
    // Side of the square terrain surfaces; a quality name not listed here gets 512, as low does.
    const int32_t s = ultra ? 2048 : quality == "HIGH_QUALITY" ? 1024 : medium ? 768 : 512;
    // Divisor for ParticleBuffer, which is made for low and medium only: at a width of 1920 it is
    // 480 wide on low and 960 on medium.
    const int32_t d = medium ? 2 : 4;
    // Rounded up, unlike the sizes above: 1366 at a scale of 0.25 is 341.5 and becomes 342.
    const int32_t dw = int32_t(std::ceil(float(w) * settings.dofScale.x));
    const int32_t dh = int32_t(std::ceil(float(h) * settings.dofScale.y));
    const bool screenSpace = settings.enableScreenSpaceEffects;

    // Made before the colour surfaces, because many of the frame buffers below share it. They
    // therefore all need the size w by h.
    auto depth = kj::SharedPtr<kj::DepthStencilBuffer>(
        RendererD3D11::createDepthStencilBuffer(w, h, kj::DepthFormat::D32));
    registerDepthSurface("DepthBuffer", depth);
    kj::DepthStencilBuffer* depthBuffer = depth.get();

    kj::SharedPtr<kj::ColorBuffer> hdr1 = makeColorBuffer(w, h, 1, Format::R11G11B10_FLOAT);
    registerColorSurface("HDR1", hdr1);
    kj::ColorBuffer* hdrTargets[] = {hdr1.get()};
    registerFrameBuffer("HDR1", 1, hdrTargets, depthBuffer);

    // Stays null without screen-space effects; the target counts below leave it out in that case.
    kj::SharedPtr<kj::ColorBuffer> motion;
    if (screenSpace)
        motion = makeColorBuffer(w, h, 1, Format::R16G16_SNORM);
    // The name is registered either way. Without motion the count is 1, so the null second entry
    // is not used.
    kj::ColorBuffer* hdrAndMotion[] = {hdr1.get(), motion.get()};
    registerFrameBuffer("HdrAndMotion", motion ? 2 : 1, hdrAndMotion, depthBuffer);

    kj::SharedPtr<kj::ColorBuffer> albedo = makeColorBuffer(w, h, 1, Format::R8G8B8A8_UNORM_SRGB);
    kj::SharedPtr<kj::ColorBuffer> normal =
        makeColorBuffer(w, h, 1, screenSpace ? Format::R16G16B16A16_SNORM : Format::R8G8B8A8_SNORM);
    kj::SharedPtr<kj::ColorBuffer> id = makeColorBuffer(w, h, 1, Format::R8_UNORM);
    registerColorSurface("AlbedoBuffer", albedo);
    registerColorSurface("NormalBuffer", normal);
    registerColorSurface("IdBuffer", id);
    if (motion)
        registerColorSurface("MotionVectors", motion);
    // The order sets the render target slots: albedo 0, normal 1, id 2, motion 3. Motion comes
    // last so that a count of 3 drops it without shifting the others.
    kj::ColorBuffer* gbuffer[] = {albedo.get(), normal.get(), id.get(), motion.get()};
    registerFrameBuffer("GBuffer", motion ? 4 : 3, gbuffer, depthBuffer);

    // Level 0 is full size and four halvings follow: a width of 1920 gives 960, 480, 240 and 120.
    kj::SharedPtr<kj::ColorBuffer> linearDepth = makeColorBuffer(w, h, 5, Format::R32_FLOAT);
    registerColorSurface("LinearDepthBuffer", linearDepth);
    // The cast relies on makeColorBuffer taking its buffers from RendererD3D11.
    registerMipSubTextures("MinifiedDepth", static_cast<const kj::ColorBufferD3D11&>(*linearDepth));
    kj::ColorBuffer* linearTargets[] = {linearDepth.get()};
    registerFrameBuffer("LinearDepthBuffer", 1, linearTargets, nullptr);
    // One frame buffer for each smaller level of the same texture, DepthMinify1 to DepthMinify4.
    // Level 0 is written through the LinearDepthBuffer frame buffer above.
    for (int32_t i = 1; i <= 4; ++i)
        registerFrameBuffer(kj::String::format("DepthMinify%d", i).cStr(), 1, linearTargets, nullptr, i);

    if (low || medium)
        createColorSurface("ParticleBuffer", w / d, h / d, 1, nullptr, nullptr, Format::R16G16B16A16_FLOAT);
    // Made with or without bloom, unlike the rest of the chain.
    createColorSurface("PingA", w / 2, h / 2, 1, nullptr, nullptr, Format::R11G11B10_FLOAT);
    if (settings.enableBloom) {
        const char* const pings[] = {"PingB", "PingC", "PingD", "PingE", "PingF", "PingG"};
        // The divisor doubles from 4 to 128. For 1920 by 1080, PingB is 480 by 270 and PingG is 15
        // by 8.
        for (int32_t i = 0; i < 6; ++i)
            createColorSurface(pings[i], w / (4 << i), h / (4 << i), 1, nullptr, nullptr, Format::R11G11B10_FLOAT);
    }
    // Typeless storage with two views: writing goes through the sRGB view, which encodes, and
    // shaders read the stored values back without decoding.
    createColorSurface("PostProcessing", w, h, 1, nullptr, nullptr, Format::R8G8B8A8_TYPELESS, Format::R8G8B8A8_UNORM,
                       Format::R8G8B8A8_UNORM_SRGB);
    if (screenSpace) {
        const Clear black{{0, 0, 0, 1}};
        const Clear red{{1, 0, 0, 1}};
        // Medium halves the width only; the height stays full.
        createColorSurface("SSRbuffer", medium ? w / 2 : w, h, 1, nullptr, nullptr, Format::R8G8B8A8_UNORM_SRGB);
        createColorSurface("SSAO1", w, h, 1, depthBuffer, &black, Format::R8G8B8A8_UNORM_SRGB);
        createColorSurface("SSAO2", w, h, 1, depthBuffer, &black, Format::R8G8B8A8_UNORM_SRGB);
        createColorSurface("Reprojection", w / 2, h / 2, 4, nullptr, nullptr, Format::R11G11B10_FLOAT);
        createColorSurface("PreviousColor", w, h, 1, nullptr, nullptr, Format::R11G11B10_FLOAT);
        createColorSurface("PreviousColorBeforeTransparent", w, h, 1, nullptr, nullptr, Format::R11G11B10_FLOAT);
        createColorSurface("Godray1", w, h, 1, depthBuffer, &red, Format::R8G8_UNORM);
        createColorSurface("Godray2", w, h, 1, depthBuffer, &red, Format::R8G8_UNORM);
    }
    createColorSurface("ShadowHires", w, h, 1, depthBuffer, nullptr, Format::R16_UNORM);
    createColorSurface("PreviousDepth", w, h, 1, nullptr, nullptr, Format::R16_FLOAT);
    createColorSurface("HDR2", w, h, 1, depthBuffer, nullptr, Format::R11G11B10_FLOAT);
    // Full size on ultra, half in both directions otherwise.
    createColorSurface("ProjectionZ", ultra ? w : w / 2, ultra ? h : h / 2, 1, nullptr, nullptr, Format::R16_UNORM);
    if (settings.enableDof) {
        createColorSurface("DofDownsample", dw, dh, 1, nullptr, nullptr, Format::R16G16B16A16_FLOAT);
        createColorSurface("DofAtlas", 2 * dw, dh, 1, nullptr, nullptr, Format::R16G16B16A16_FLOAT);
    }
    const Clear clear0{{0, 0, 0, 0}};
    const Clear clearBlack{{0, 0, 0, 1}};
    createColorSurface("HeightMapShadows", s, s, 1, nullptr, &clear0, Format::R16_UNORM);
    // With 8 levels the smallest is 8 texels wide at a side of 1024; with 7 it is 8 at 512, 12 at
    // 768 and 32 at 2048.
    createColorSurface("TerrainRadiance", s, s, s == 1024 ? 8 : 7, nullptr, &clearBlack, Format::R11G11B10_FLOAT);
    createColorSurface("TerrainColor", s, s, 1, nullptr, nullptr, Format::R8G8B8A8_UNORM_SRGB);
    createColorSurface("TerrainAO", s, s, 1, nullptr, nullptr, Format::R8_UNORM);
    createColorSurface("TerrainCover", s, s, 1, nullptr, nullptr, Format::R8_UNORM);

    const int32_t shadowSize = settings.shadowMapSize;
    // One square per cascade, side by side: four cascades of 1024 need 4096 by 1024.
    auto shadowMap = kj::SharedPtr<kj::DepthStencilBuffer>(
        RendererD3D11::createDepthStencilBuffer(shadowSize * settings.cascadeCount, shadowSize, kj::DepthFormat::D16));
    registerDepthSurface("ShadowMap", shadowMap);
    registerFrameBuffer("ShadowMap", 0, nullptr, shadowMap.get());
    // A quarter of the shadow map in each direction. Multiplying before dividing loses less to
    // rounding.
    createColorSurface("ShadowMapLowRes", shadowSize * settings.cascadeCount / 4, shadowSize / 4, 1, nullptr, nullptr,
                       Format::R16_UNORM);

    // createColorSurface leaves the last surface it cleared bound, so the binding is undone here.
    RendererD3D11::setFrameBuffer(nullptr);
}
