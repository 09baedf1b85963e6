// User textures (filled from CPU pixels) and user render targets (drawn into), each under a
// generated name and drawn like any sprite.
#include "engine/core/String.h"
#include "engine/io/Log.h"
#include "engine/render/FrameBuffer.h"
#include "engine/gpu/Device.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/TextureD3D11.h"
#include "engine/render/TextureData.h"
#include "engine/shader/SamplerState.h"
#include "graphics/GameGraphics.h"
#include "graphics/GameGraphicsImpl.h"

#include <utility>

namespace {

// Scale (1, 1) and offset (0, 0) make a record cover the whole of its own texture instead of a
// part of it.
const kj::Vector4<float> kWhole{1.0f, 1.0f, 0.0f, 0.0f};

// The index of the entry that refers to the same record as handle, or -1.
int32_t findEntry(const kj::Array<kj::Handle<kj::SubTexture2D>>& list, const kj::SubTexture2D* record)
{
    // Entries are matched by the record's address, not its name. Callers use the index found here
    // in the arrays that run parallel to the list.
    for (int32_t i = 0; i < list.size(); ++i)
        if (list[i].get() == record)
            return i;
    return -1;
}

// A bilinear RGBA8 texture under the name, with the pixels given or none.
kj::Texture2D* makeTexture(const kj::String& name, int32_t width, int32_t height, const void* pixels)
{
    // R8G8B8A8 takes four bytes a pixel, so 64 x 32 pixels need 8192 bytes behind the pointer. The
    // size is not checked against the buffer.
    const kj::TextureData data(width, height, 1, TexFormat::R8G8B8A8,
                               pixels ? TextureDataPolicy::UsePtr : TextureDataPolicy::NoMemory, pixels, false);
    return RendererD3D11::createTexture2D(name, int32_t(kj::FilterMode::Bilinear), data, false);
}

// Writes the whole of a texture's device storage; false where it has none or the device
// cannot.
bool writeDevicePixels(const kj::Texture2D* texture, const void* pixels)
{
    // The cast gives null both for a missing texture and for one of another kind, so a record
    // whose container was cleared makes the write fail rather than crash.
    const auto* gpu = dynamic_cast<const kj::Texture2D_D3D11*>(texture);
    kj::gpu::Device* device = RendererD3D11::device();
    return gpu && gpu->deviceTexture() && device &&
           device->immediateContext().writeTexture(*gpu->deviceTexture(), pixels);
}

} // namespace

kj::Handle<kj::SubTexture2D> GameGraphics::createUserTexture(int32_t width, int32_t height, const void* pixels)
{
    Impl& g = *m_impl;
    // The counter is shared with the render targets and moves on even when the creation fails
    // below, so the two kinds do not reuse each other's numbers.
    const kj::String name = kj::String::format("GameGraphics texture: %d", int32_t(g.nextUserTextureId++));
    kj::Handle<kj::SubTexture2D> handle = unregisteredSubTexture(name.cStr());
    kj::SubTexture2D* sub = handle.get();
    // Nothing has been allocated or listed at this point, so the empty handle can go back without
    // cleanup.
    if (!sub)
        return handle;
    kj::Texture2D* texture = makeTexture(name, width, height, pixels);
    sub->container = texture;
    sub->name = name;
    // The size is read back from the texture made, not taken from the arguments; later updates
    // size their pixels by these two fields.
    sub->width = texture->m_baseWidth;
    sub->height = texture->m_baseHeight;
    sub->scaleOffset = kWhole;
    // The two arrays stay in step: a texture's spare has the same index as its handle. The spare
    // stays null until the first alternating write.
    g.userTextures.append(handle);
    g.userTextureSpares.append(nullptr);
    return handle;
}

// Replaces the texture object behind the record, so existing handles show the new pixels, while a
// raw pointer to the old texture dangles afterwards. The pixels must fit the record's width and
// height, as no new size is passed.
void GameGraphics::updateUserTexture(kj::Handle<kj::SubTexture2D>& texture, const void* pixels)
{
    kj::SubTexture2D* sub = texture.get();
    if (!sub)
        return;
    kj::Texture2D* fresh = makeTexture(sub->name, sub->width, sub->height, pixels);
    delete sub->container;
    sub->container = fresh;
}

bool GameGraphics::writeUserTexturePixels(const kj::Handle<kj::SubTexture2D>& texture, const void* pixels)
{
    const kj::SubTexture2D* sub = texture.get();
    // The list check comes before the write, so a render target or a released texture gives false.
    // Unlike updateUserTexture, this keeps the same texture object.
    return sub && findEntry(m_impl->userTextures, sub) >= 0 && writeDevicePixels(sub->container, pixels);
}

// Writes into the texture that is not shown, then shows it. With A shown and B spare, the first
// call fills B and shows it, leaving A spare; the next fills A and shows that.
bool GameGraphics::writeUserTexturePixelsAlternating(const kj::Handle<kj::SubTexture2D>& texture,
                                                     const void* pixels)
{
    Impl& g = *m_impl;
    kj::SubTexture2D* sub = texture.get();
    const int32_t i = sub ? findEntry(g.userTextures, sub) : -1;
    const auto* current =
        i >= 0 ? dynamic_cast<const kj::Texture2D_D3D11*>(sub->container) : nullptr;
    kj::gpu::Device* device = RendererD3D11::device();
    // These checks come before a spare is made, so a call refused here leaves the record and the
    // arrays as they were.
    if (!current || !current->deviceTexture() || !device || !pixels)
        return false;
    // A reference into the array, so that the assignment and the swap below are stored in it. It
    // must not be kept across an append or a removal.
    kj::Texture2D*& spare = g.userTextureSpares[i];
    // The second texture is made on the first alternating write and kept, so textures updated in
    // other ways do not cost twice the memory.
    if (!spare)
        spare = makeTexture(sub->name, current->m_baseWidth, current->m_baseHeight, nullptr);
    // On failure the record still shows its previous picture, and the spare stays in the array for
    // the next call.
    if (!writeDevicePixels(spare, pixels))
        return false;
    // Ownership changes sides with the pointers: the record now holds the texture just written and
    // the array the earlier one. Releasing the texture deletes both.
    std::swap(sub->container, spare);
    return true;
}

kj::Handle<kj::SubTexture2D> GameGraphics::createUserRenderTarget(int32_t width, int32_t height)
{
    Impl& g = *m_impl;
    const kj::String name =
        kj::String::format("GameGraphics render target texture: %d", int32_t(g.nextUserTextureId++));
    kj::Handle<kj::SubTexture2D> handle = unregisteredSubTexture(name.cStr());
    kj::SubTexture2D* sub = handle.get();
    if (!sub)
        return handle;
    const int32_t format = int32_t(kj::ColorBufferFormat::R8G8B8A8_UNORM);
    kj::ColorBufferD3D11* color = RendererD3D11::createColorBuffer(width, height, 1, format, format, format);
    kj::ColorBuffer* targets[] = {color};
    kj::FrameBuffer* frame = RendererD3D11::createFrameBuffer(1, targets, nullptr, 0);
    // The texture belongs to the colour buffer and the record only borrows it. That is why release
    // clears this container and deletes the buffer, not the texture.
    kj::Texture2D* texture = color->getTexture().get();
    sub->container = texture;
    sub->name = name;
    sub->width = texture ? texture->m_baseWidth : width;
    sub->height = texture ? texture->m_baseHeight : height;
    sub->scaleOffset = kWhole;
    // The three arrays share one index per target, so additions and removals must touch all of
    // them together.
    g.userRenderTargetColorBuffers.append(color);
    g.userRenderTargetFrameBuffers.append(frame);
    g.userRenderTargets.append(handle);
    return handle;
}

kj::FrameBuffer* GameGraphics::userRenderTargetFrameBuffer(const kj::Handle<kj::SubTexture2D>& target) const
{
    // A handle that is not in the list, such as a user texture or a released target, gives null.
    const int32_t i = findEntry(m_impl->userRenderTargets, target.get());
    return i < 0 ? nullptr : m_impl->userRenderTargetFrameBuffers[i];
}

void GameGraphics::releaseUserTexture(kj::Handle<kj::SubTexture2D>& texture)
{
    Impl& g = *m_impl;
    kj::SubTexture2D* sub = texture.get();
    if (!sub)
        return;
    // The record outlives this handle under any other; with its container cleared, those see an
    // empty texture rather than a freed one.
    int32_t i = findEntry(g.userTextures, sub);
    if (i >= 0) {
        // Both arrays lose the same index, which keeps the later spares beside their textures.
        // Deleting a spare that was never made is harmless, as it is null.
        g.userTextures.takeAt(i);
        delete g.userTextureSpares.takeAt(i);
        delete sub->container;
        sub->container = nullptr;
        // The handle is cleared last because sub is a raw pointer reached through it, and the
        // list's own handle is already gone.
        texture = kj::Handle<kj::SubTexture2D>();
        return;
    }
    i = findEntry(g.userRenderTargets, sub);
    if (i >= 0) {
        kj::FrameBuffer* frame = g.userRenderTargetFrameBuffers.takeAt(i);
        kj::ColorBuffer* color = g.userRenderTargetColorBuffers.takeAt(i);
        g.userRenderTargets.takeAt(i);
        // The borrowed pointer is cleared before its owner goes, and the frame buffer is deleted
        // before the colour buffer it was made from.
        sub->container = nullptr;
        delete frame;
        delete color;
        texture = kj::Handle<kj::SubTexture2D>();
        return;
    }
    // A record in neither list is only reported; the caller's handle and its container stay
    // untouched.
    print_message("User texture not found!");
}

// Besides reporting, this frees what is left and empties all five arrays. Handles held elsewhere
// keep their records, with a null container.
void GameGraphics::reportLiveUserResources()
{
    Impl& g = *m_impl;
    // Taken before the lists are cleared, because the closing line at the end depends on it too.
    const bool live = !g.userTextures.isEmpty() || !g.userRenderTargets.isEmpty();
    if (live)
        print_message("\nWARNING: GameGraphics - live user textures found...");
    for (kj::Handle<kj::SubTexture2D>& handle : g.userTextures) {
        kj::SubTexture2D* sub = handle.get();
        if (!sub)
            continue;
        print_message("\nWARNING: GameGraphics -   user texture: '%s' size: %d x %d", sub->name.cStr(), sub->width,
                      sub->height);
        delete sub->container;
        sub->container = nullptr;
    }
    g.userTextures.clear();
    for (kj::Texture2D* spare : g.userTextureSpares)
        delete spare;
    g.userTextureSpares.clear();
    for (int32_t i = 0; i < g.userRenderTargets.size(); ++i) {
        kj::SubTexture2D* sub = g.userRenderTargets[i].get();
        if (!sub)
            continue;
        print_message("\nWARNING: GameGraphics -   user render target texture: '%s' size: %d x %d", sub->name.cStr(),
                      sub->width, sub->height);
        // Cleared but not deleted here: the texture goes with its colour buffer two lines below.
        sub->container = nullptr;
        delete g.userRenderTargetFrameBuffers[i];
        delete g.userRenderTargetColorBuffers[i];
    }
    g.userRenderTargets.clear();
    g.userRenderTargetFrameBuffers.clear();
    g.userRenderTargetColorBuffers.clear();
    if (live)
        print_message("\n");
}

// This is the live list, not a copy. Creating or releasing a user texture changes it, so do
// neither while iterating over it.
const kj::Array<kj::Handle<kj::SubTexture2D>>& GameGraphics::userTextures() const noexcept
{
    return m_impl->userTextures;
}

const kj::Array<kj::Handle<kj::SubTexture2D>>& GameGraphics::userRenderTargets() const noexcept
{
    return m_impl->userRenderTargets;
}
