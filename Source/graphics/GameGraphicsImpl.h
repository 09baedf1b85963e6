#pragma once
// The record behind GameGraphics, shared by the files that implement its operations.
#include "engine/assets/ResourceManager.h"
#include "engine/core/Array.h"
#include "engine/core/AutoPtr.h"
#include "engine/core/SharedCell.h"
#include "engine/math/Matrix.h"
#include "engine/render/FrameBuffer.h"
#include "engine/reflection/Resource.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/PrimitiveBatcher.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderQueue.h"
#include "engine/render/TextMesh.h"
#include "engine/render/Texture.h"
#include "engine/render/VertexLayout.h"
#include "graphics/GameGraphics.h"

// One loaded font: its name, its text mesh, the font and its glyph page.
struct FontSlot {
    kj::String name;
    kj::AutoPtr<TextMesh> mesh;
    kj::Handle<kj::Font> font;
    kj::Handle<kj::SubTexture2D> glyphs;
};

struct GameGraphics::Impl {
    GameConfig* config = nullptr;
    // The sub-textures the surfaces registered: a rebuild empties those it does not make again.
    kj::Array<kj::String> surfaceSubTextures;
    // The files the resource manager reads; null: the disk.
    kj::FileSystem* files = nullptr;
    kj::ResourceManager* resourceManager = nullptr;
    // init ran off the device's thread: the surfaces wait for initPendingSurfaces.
    bool surfacesPending = false;
    RenderQueue* activeQueue = nullptr;
    RenderQueue* savedQueue = nullptr;
    RenderQueue opaqueQueue;
    RenderQueue alphaTestQueue;
    RenderQueue alphaBlendQueue;
    RenderQueue overlayQueue;
    // 2: world quads get their face normal; otherwise (0, 0, 1).
    int32_t normalMode = 0;
    kj::Matrix44 projection;
    kj::Matrix44 view;
    kj::Handle<kj::RenderEffect> currentEffect;
    kj::Handle<kj::RenderEffect> savedEffect;
    kj::Handle<kj::RenderEffect> effects[kEffectCount];
    kj::SharedCell<kj::UniformBufferBase> uniformCell;
    // The world-quad buffers and the batchers, whose draws go to overlayQueue tinted defaultColor.
    int32_t dynamicVertexCount = 0;
    kj::SharedPtr<kj::VertexBufferBase> dynamicVertexBuffer;
    kj::SharedPtr<kj::VertexLayout> dynamicVertexLayout;
    kj::SharedPtr<kj::IndexBufferBase> dynamicIndexBuffer;
    kj::SharedPtr<kj::IndexLayout> dynamicIndexLayout;
    kj::SharedPtr<kj::GeometryBase> dynamicGeometry;
    kj::SharedPtr<RenderQueueTarget> batcherTarget;
    QuadBatcher quadBatcher;
    LineBatcher lineBatcher;
    kj::Handle<kj::SubTexture2D> nullTexture;
    uint32_t defaultColor = 0xFFFFFFFFu;
    // The fonts, the current one and the text parameters.
    kj::Array<FontSlot> fonts;
    int32_t currentFontIndex = 0;
    TextMesh* currentTextMesh = nullptr;
    Fonter::Params textParams;
    kj::Vector2<float> textShadowOffset{0.0f, 0.0f};
    // User textures and user render targets; the three render-target lists are parallel, and the
    // frame and colour buffers are owned.
    uint32_t nextUserTextureId = 0;
    kj::Array<kj::Handle<kj::SubTexture2D>> userTextures;
    // Each user texture's second storage for the alternating writes (parallel to userTextures,
    // owned; null until the first such write).
    kj::Array<kj::Texture2D*> userTextureSpares;
    kj::Array<kj::Handle<kj::SubTexture2D>> userRenderTargets;
    kj::Array<kj::FrameBuffer*> userRenderTargetFrameBuffers;
    kj::Array<kj::ColorBuffer*> userRenderTargetColorBuffers;

    Impl() : activeQueue(&opaqueQueue) {}
    ~Impl()
    {
        fonts.clear();
        uniformCell = kj::SharedCell<kj::UniformBufferBase>();
        delete resourceManager;
    }

    RenderQueue* queueOfMode(int32_t mode)
    {
        if (mode <= OpaqueTextureOnly || mode == Additive)
            return &opaqueQueue;
        if (mode == AlphaTest)
            return &alphaTestQueue;
        return &alphaBlendQueue;
    }
};

// Empties the sub-textures the surfaces registered (their textures go with the surfaces' buffers),
// so that handles held outside the hub see an empty texture rather than a freed one, and forgets
// their names.
void emptySurfaceSubTextures(GameGraphics::Impl& g);

// A handle of name to a new sub-texture record in a cell of its own, outside the registry.
inline kj::Handle<kj::SubTexture2D> unregisteredSubTexture(const char* name)
{
    return kj::Handle<kj::SubTexture2D>(
        name, kj::SharedPtr<kj::ResourceCell<kj::SubTexture2D>>(
                  new kj::ResourceCell<kj::SubTexture2D>{kj::Handle<kj::SubTexture2D>::createNew()}));
}
