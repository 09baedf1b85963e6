#pragma once
// GameGraphics: the game's one entry point to drawing. It owns the resource manager, the render
// effects the game draws with, the fonts, the four render queues and the current selection of
// effect and queue and the named render targets; init loads every effect file and font of the game
// and creates the surfaces for the window, shutdown releases what init made. Sprites, lines, world
// quads and text are collected until a flush draws them.
//
//   GameGraphics graphics;                       // the renderer is initialised first
//   if (graphics.init(&config, &jobQueue) != 0)  // -1 effects, -2 fonts, -3 buffers, -4 null data
//       ...;
//   graphics.setCamera(screenCamera);
//   graphics.setActiveRenderQueue(GameGraphics::AlphaBlendDepthless);
//   graphics.drawSprite({10, 10, 64, 64}, icon);
//   graphics.drawTextWithShadow(10, 80, "Loading...");
//   graphics.flush();                            // the sprites and queues, then the text on top
//   graphics.shutdown();                         // init may run again
//
// Effect files are read, parsed and compiled on their own threads when the graphics
// configuration asks for multi-threaded shader compilation; every load is waited for and its
// result fetched, so a failure of any file leaves the operation the same way in both paths.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/render/TextLayout.h"

#include <cstdint>

class BackgroundJobQueue;
class Camera;
class GameConfig;
class RenderQueue;
class TextMesh;

namespace kj {
class FileSystem;
struct Matrix44;
class FrameBuffer;
class RenderEffect;
class ResourceManager;
class GeometryBase;
class SubTexture2D;
class Texture2D;
struct TextureLoadParams;
template <class T>
class Handle;
} // namespace kj

class GameGraphics {
public:
    enum DrawMode : int32_t {
        Opaque,
        OpaqueColorize,
        OpaqueColorizeInstanced,
        OpaqueDepthless,
        OpaqueColorOnly,
        OpaqueTextureOnly,
        Additive,
        AlphaTest,
        AlphaBlend,
        AlphaBlendDepthless,
        AlphaBlendColorOnly,
        AlphaBlendMinimap,
        AlphaBlendIconShadow,
        AlphaBlendIconOutline,
    };
    // The effects the hub keeps, in the order of its handles; the first fourteen are the draw
    // modes' effects, the last is "Text".
    static constexpr int32_t kEffectCount = 15;
    static const char* const kEffectNames[kEffectCount];

    GameGraphics();
    ~GameGraphics();
    GameGraphics(const GameGraphics&) = delete;
    GameGraphics& operator=(const GameGraphics&) = delete;

    // 0 on success, -1 when the effects fail to load; a failing step shuts the hub down first.
    // Exceptions of a step (a missing effect, a file that cannot be read) pass through. It may
    // run on another thread than the device's; the surfaces, which are cleared through the
    // device's context, then wait for initPendingSurfaces on the device's thread.
    int32_t init(GameConfig* config, BackgroundJobQueue* jobQueue);
    // The device's thread, after an init made elsewhere: creates the surfaces it left.
    void initPendingSurfaces();
    // The files the next init's resource manager reads (not owned); null, the default: the disk.
    void setFiles(kj::FileSystem* files);
    // The files set with setFiles; null: the disk.
    kj::FileSystem* files() const;
    // Releases what init made and empties the graphics registries.
    void shutdown();

    // Sets the device viewport from the camera's and keeps its matrices.
    void setCamera(const Camera& camera);
    // Selects the mode's effect and render queue; another value is logged and changes nothing.
    void setActiveRenderQueue(int32_t mode);
    // Saves the current selection for restoreRenderQueue.
    void saveRenderQueue();
    // Restores the saved selection and forgets it.
    void restoreRenderQueue();

    // Rebuilds the define list and every render effect; always 0 when it returns. An exception of
    // any effect file (in either path) or a missing hub effect passes through.
    int32_t loadRenderEffects();

    // Binds the back buffer, then createSurfaces.
    void initSurfaces(int32_t width, int32_t height);
    // Creates and registers every named render target for the size (scaled by the configuration's
    // back-buffer scale) and the current quality; frame, colour and depth buffers registered
    // before are dropped, sub-textures of surface names are repointed. The back buffer is bound
    // afterwards.
    void createSurfaces(int32_t width, int32_t height);

    // The world-quad buffers (1024 vertices, 256 quads of indices) and both batchers, aimed at
    // the overlay queue; always 0.
    int32_t createDynamicBuffers();
    // Drops the world-quad buffers and releases both batchers.
    void releaseDynamicBuffers();
    // Makes and registers the 1 x 1 white "null texture"; non-zero when it cannot be made.
    int32_t createNullData();
    // The 2D texture of path without its extension, loaded (with its atlas, when it has one) and
    // registered on first use. A kj::IOException is logged ("Error loading resource: %s\n") and
    // thrown on.
    kj::Handle<kj::Texture2D> loadTexture(const char* path, const kj::TextureLoadParams& options);
    // The sub-texture of path without its extension: the registered one, or one over the whole
    // texture, loaded through the texture cache with the level bound.
    kj::Handle<kj::SubTexture2D> getSubTexture(const char* path, const kj::TextureLoadParams& options,
                                               int32_t levelBound);
    kj::GeometryBase* dynamicGeometry() const noexcept;
    const kj::Handle<kj::SubTexture2D>& nullTexture() const noexcept;

    // A texture of width x height RGBA pixels (rows top to bottom; null: CPU-writable, no
    // contents) under the name "GameGraphics texture: <id>", kept until released or shut down.
    kj::Handle<kj::SubTexture2D> createUserTexture(int32_t width, int32_t height, const void* pixels);
    // Replaces a live user texture's contents with pixels of its size; its record stays.
    void updateUserTexture(kj::Handle<kj::SubTexture2D>& texture, const void* pixels);
    // Writes pixels of its size into a live user texture's own storage, keeping its container, for
    // a texture refilled often; false, nothing changed, where the device cannot (updateUserTexture
    // then does it).
    bool writeUserTexturePixels(const kj::Handle<kj::SubTexture2D>& texture, const void* pixels);
    // The same into the texture's second storage, which then becomes its container, the first
    // kept for the next write: a texture drawn every frame is refilled without waiting for the
    // frame still reading it. False, nothing changed, where writeUserTexturePixels is false.
    bool writeUserTexturePixelsAlternating(const kj::Handle<kj::SubTexture2D>& texture,
                                           const void* pixels);
    // A texture that can be drawn into (userRenderTargetFrameBuffer) under the name
    // "GameGraphics render target texture: <id>".
    kj::Handle<kj::SubTexture2D> createUserRenderTarget(int32_t width, int32_t height);
    // The frame buffer of a live user render target, or null.
    kj::FrameBuffer* userRenderTargetFrameBuffer(const kj::Handle<kj::SubTexture2D>& target) const;
    // Releases a user texture or user render target and empties the handle. The record stays
    // alive under other handles to its cell, with no container, so a later draw sees an empty
    // texture. Another handle logs "User texture not found!".
    void releaseUserTexture(kj::Handle<kj::SubTexture2D>& texture);
    // Warns about and releases every user texture and user render target still alive.
    void reportLiveUserResources();
    // The live user textures and user render targets.
    const kj::Array<kj::Handle<kj::SubTexture2D>>& userTextures() const noexcept;
    const kj::Array<kj::Handle<kj::SubTexture2D>>& userRenderTargets() const noexcept;

    // Fonts and text. Text goes into the current font's text mesh and is drawn by the flush, on
    // top of everything else, in the space of the camera set last.
    //
    // Loads every ".fnt" file of the configuration's font directory (under the data directory),
    // in name order, with the glyph pages of its "Font-Alpha-Atlas", and gives each font a text
    // mesh; the first font becomes current at size 1.0 with the shadow offset (2, 2). 0, or -1
    // after "Couldn't load font!" when the directory holds no font file or a font does not load
    // (the fonts are released then). A font without an entry in the atlas throws the registry's
    // kj::Exception.
    int32_t loadFonts();
    // Deletes every font's text mesh and forgets the fonts.
    void releaseFonts();
    // Makes the named font current (null: "Font-AccidentalPresidency"); a name no font has logs
    // "Index -1 out of bounds" and changes nothing.
    void setFont(const char* name);
    // Plain text at (x, y) with the current parameters.
    void drawText(float x, float y, const char* text);
    // The text in black (the top colour's alpha) at the shadow offset, then the text itself.
    void drawTextWithShadow(float x, float y, const char* text);
    // The text in shadowColor moved by offset, then the text itself, inside box.
    void drawTextInRectWithShadow(const kj::Rect2f& box, bool wrap, const char* text, const kj::Vector2<float>& offset,
                                  uint32_t shadowColor);
    // Only the outline: the text in outlineColor moved by (+1, 0), (-1, 0), (0, +1) and (0, -1);
    // the caller draws the text itself afterwards.
    void drawTextOutlined(const kj::Rect2f& box, bool wrap, const char* text, uint32_t outlineColor);
    // The current text parameters (the font is set by setFont) and the shadow offset.
    Fonter::Params& textParams() noexcept;
    kj::Vector2<float>& textShadowOffset() noexcept;
    // The loaded fonts' names and meshes (empty and null past the fonts) and the current font's
    // index.
    int32_t fontCount() const noexcept;
    const kj::String& fontName(int32_t index) const noexcept;
    TextMesh* fontMesh(int32_t index) const noexcept;
    int32_t currentFontIndex() const noexcept;

    // Sprites, rectangle outlines and world quads. A missing colour is the default colour (opaque
    // white); an empty sprite handle draws the null texture (white). Source rectangles are
    // (x, y, width, height) in the sprite's own 0 to 1 texture space, (0, 0, 1, 1) when missing.
    // Corners go (left, bottom), (right, bottom), (right, top), (left, top), bottom being the
    // larger y.
    //
    // One quad into the quad batcher; a width or height not above 0 takes the sprite's. Sprites of
    // one effect, texture and colour in a row share one draw item; a full batcher (255 quads)
    // flushes everything first.
    void drawSprite(const kj::Rect2f& rect, const kj::Handle<kj::SubTexture2D>& sprite,
                    const kj::Vector4<float>* source = nullptr, const uint32_t* color = nullptr);
    // A quad of size scaled by (scaleX, scaleY) around centre, turned about it by angle degrees
    // about (0, 0, -1): counter-clockwise on a screen whose y grows downward.
    void drawSpriteTransformed(const kj::Vector2<float>& centre, const kj::Vector2<float>& size,
                               const kj::Handle<kj::SubTexture2D>& sprite, const kj::Vector4<float>* source,
                               const uint32_t* color, float angle, float scaleX, float scaleY);
    // Four lines from eight points (each edge a pair) into the line batcher; returns 4. A full
    // batcher (256 rectangles) flushes everything first.
    int32_t drawRectangle(const kj::Vector3<float> points[8], const uint32_t* color = nullptr);
    // Quads of four corners each (count corners) into the active queue as one draw item with
    // transform, textured with the whole sprite.
    void drawWorldQuads(const kj::Vector3<float>* corners, int32_t count, const kj::Handle<kj::SubTexture2D>& sprite,
                        const kj::Matrix44& transform, const uint32_t* color = nullptr);
    // 2: world quads get the normal of their face; any other value: (0, 0, 1).
    void setNormalMode(int32_t mode) noexcept;
    // drawWorldQuads with the four corners' texture coordinates given; returns the quads written.
    // Only whole quads are written, and no more than the world-quad buffer holds until the next
    // flush (1024 vertices); the rest is logged and dropped.
    int32_t addWorldQuads(const kj::Vector3<float>* corners, int32_t count, const uint32_t* color,
                          const kj::Vector4<float> texCoords[4], const kj::SubTexture2D* texture,
                          const kj::Matrix44& transform);
    // Draws everything collected since the last flush: the batchers' sprites and lines, the
    // opaque, alpha-tested, alpha-blended (sorted by depth, ascending) and overlay queues, then
    // every font's text, all with the camera set last. On a hub that is not started (or failed
    // to start) drawing and flushing do nothing.
    void flush();
    // Clears colour target 0 of the bound frame buffer to opaque black and its depth to 1.
    void clearColorTargets();

    kj::ResourceManager* resourceManager() const noexcept;
    RenderQueue* activeQueue() const noexcept;
    kj::RenderEffect* currentEffect() const noexcept;
    kj::RenderEffect* effect(int32_t index) const noexcept;
    RenderQueue* queue(int32_t index) const noexcept; // opaque, alpha test, alpha blend, overlay

    struct Impl;

private:
    const kj::SubTexture2D* spriteTexture(const kj::Handle<kj::SubTexture2D>& sprite) const noexcept;
    // One sprite quad of rect, its corners transformed by rotation when given.
    void addSpriteQuad(const kj::Rect2f& rect, const kj::SubTexture2D* sub, const kj::Vector4<float>* source,
                       const uint32_t* color, const kj::Matrix44* rotation);

    Impl* m_impl;
};
