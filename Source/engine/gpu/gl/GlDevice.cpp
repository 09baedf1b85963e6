#include "engine/gpu/gl/GlDevice.h"

#include "engine/core/Array.h"
#include "engine/io/Log.h"
#include "platform/GlContext.h"

#include <epoxy/gl.h>

#include <cstring>

namespace kj::gpu {

namespace {

// What an object makes on the device thread.
class GlRealizable {
public:
    virtual ~GlRealizable() = default;
    virtual void realizeGl() = 0;
};

struct GlFormat {
    GLenum internal;
    bool depth;
};

GlFormat glFormat(Format format)
{
    switch (format) {
    case Format::R32G32B32A32Float:
        return {GL_RGBA32F, false};
    case Format::D24UnormS8Uint:
        return {GL_DEPTH24_STENCIL8, true};
    default:
        return {GL_RGBA8, false};
    }
}

class GlBuffer final : public Buffer, public GlRealizable {
public:
    GlBuffer(Device& device, const BufferDesc& desc, const void* initialData) : Buffer(device, desc)
    {
        if (initialData) {
            initial.resize(int32_t(desc.byteWidth));
            std::memcpy(initial.data(), initialData, desc.byteWidth);
        }
    }
    ~GlBuffer() override
    {
        if (name)
            glDeleteBuffers(1, &name);
    }
    void realizeGl() override
    {
        if (name)
            return;
        glCreateBuffers(1, &name);
        GLbitfield flags = 0;
        if (desc().usage == Usage::Dynamic)
            flags = GL_MAP_WRITE_BIT | GL_DYNAMIC_STORAGE_BIT;
        else if (desc().usage != Usage::Immutable)
            flags = GL_DYNAMIC_STORAGE_BIT;
        glNamedBufferStorage(name, GLsizeiptr(desc().byteWidth), initial.isEmpty() ? nullptr : initial.data(), flags);
        initial = Array<uint8_t>();
    }

    GLuint name = 0;
    Array<uint8_t> initial;
    bool mapped = false;
};

class GlTexture final : public Texture2D, public GlRealizable {
public:
    GlTexture(Device& device, const Texture2DDesc& desc) : Texture2D(device, desc) {}
    ~GlTexture() override { drop(); }
    void realizeGl() override
    {
        if (name)
            return;
        const GlFormat format = glFormat(m_desc.format);
        if (m_desc.sampleCount > 1) {
            glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &name);
            glTextureStorage2DMultisample(name, GLsizei(m_desc.sampleCount), format.internal, GLsizei(m_desc.width),
                                          GLsizei(m_desc.height), GL_TRUE);
        } else {
            glCreateTextures(GL_TEXTURE_2D, 1, &name);
            glTextureStorage2D(name, GLsizei(m_desc.mipLevels ? m_desc.mipLevels : 1), format.internal,
                               GLsizei(m_desc.width), GLsizei(m_desc.height));
        }
    }
    // The swap chain's buffer takes a new size: the storage is made again at the next use.
    void resize(uint32_t width, uint32_t height)
    {
        drop();
        m_desc.width = width;
        m_desc.height = height;
    }
    void drop()
    {
        if (name)
            glDeleteTextures(1, &name);
        name = 0;
    }

    GLuint name = 0;
};

class GlRenderTargetView final : public RenderTargetView {
public:
    GlRenderTargetView(Device& device, Texture2D& texture) : RenderTargetView(device, texture) {}
};

class GlDepthStencilView final : public DepthStencilView {
public:
    GlDepthStencilView(Device& device, Texture2D& texture, bool multisampled)
        : DepthStencilView(device, texture, multisampled)
    {
    }
};

class GlBufferView final : public ShaderResourceView, public GlRealizable {
public:
    GlBufferView(Device& device, Buffer& buffer, Format format, uint32_t firstElement, uint32_t numElements)
        : ShaderResourceView(device, buffer, format, firstElement, numElements)
    {
    }
    ~GlBufferView() override
    {
        if (name)
            glDeleteTextures(1, &name);
    }
    void realizeGl() override
    {
        if (name)
            return;
        GlBuffer& source = static_cast<GlBuffer&>(buffer());
        source.realizeGl();
        glCreateTextures(GL_TEXTURE_BUFFER, 1, &name);
        const GLsizeiptr element = format() == Format::R32G32B32A32Float ? 16 : 4;
        if (numElements() > 0)
            glTextureBufferRange(name, glFormat(format()).internal, source.name, GLintptr(firstElement() * element),
                                 GLsizeiptr(numElements()) * element);
    }

    GLuint name = 0;
};

GLuint realized(Buffer& buffer)
{
    GlBuffer& b = static_cast<GlBuffer&>(buffer);
    b.realizeGl();
    return b.name;
}

GLuint realized(Texture2D& texture)
{
    GlTexture& t = static_cast<GlTexture&>(texture);
    t.realizeGl();
    return t.name;
}

class GlContextState final : public DeviceContext {
public:
    GlContextState()
    {
        glCreateFramebuffers(1, &m_drawFrameBuffer);
        glCreateFramebuffers(1, &m_scratchFrameBuffer);
    }
    ~GlContextState() override
    {
        glDeleteFramebuffers(1, &m_drawFrameBuffer);
        glDeleteFramebuffers(1, &m_scratchFrameBuffer);
    }

    void* map(Buffer& buffer, MapType type) override
    {
        GlBuffer& b = static_cast<GlBuffer&>(buffer);
        if (b.desc().usage != Usage::Dynamic || b.mapped || !realized(buffer))
            return nullptr;
        GLbitfield access = GL_MAP_WRITE_BIT;
        access |= type == MapType::WriteDiscard ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT;
        void* pointer = glMapNamedBufferRange(b.name, 0, GLsizeiptr(b.desc().byteWidth), access);
        b.mapped = pointer != nullptr;
        return pointer;
    }
    void unmap(Buffer& buffer) override
    {
        GlBuffer& b = static_cast<GlBuffer&>(buffer);
        if (b.mapped)
            glUnmapNamedBuffer(b.name);
        b.mapped = false;
    }
    void setRenderTargets(RenderTargetView* target, DepthStencilView* depth) override
    {
        attach(m_drawFrameBuffer, target, depth);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFrameBuffer);
    }
    void setViewport(const Viewport& v) override
    {
        glViewportIndexedf(0, v.x, v.y, v.width, v.height);
        glDepthRangeIndexed(0, v.minDepth, v.maxDepth);
    }
    void clearRenderTargetView(RenderTargetView& target, const float rgba[4]) override
    {
        attach(m_scratchFrameBuffer, &target, nullptr);
        glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glClearNamedFramebufferfv(m_scratchFrameBuffer, GL_COLOR, 0, rgba);
    }
    void clearDepthStencilView(DepthStencilView& depth, float value, uint8_t stencil) override
    {
        attach(m_scratchFrameBuffer, nullptr, &depth);
        glDepthMask(GL_TRUE);
        glStencilMask(0xff);
        glDisable(GL_SCISSOR_TEST);
        glClearNamedFramebufferfi(m_scratchFrameBuffer, GL_DEPTH_STENCIL, 0, value, GLint(stencil));
    }
    bool readBuffer(Buffer& buffer, void* out, uint32_t offset, uint32_t size) override
    {
        if (uint64_t(offset) + size > buffer.desc().byteWidth || !realized(buffer))
            return false;
        if (size)
            glGetNamedBufferSubData(realized(buffer), GLintptr(offset), GLsizeiptr(size), out);
        return true;
    }
    bool readTexture(Texture2D& texture, void* out) override
    {
        const Texture2DDesc& desc = texture.desc();
        if (desc.format != Format::R8G8B8A8Unorm || desc.sampleCount > 1 || !realized(texture))
            return false;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(realized(texture), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(desc.width * desc.height * 4), out);
        return true;
    }
    // TODO: the input assembler, the stages and the draws.
    void setInputLayout(InputLayout*) override {}
    void setPrimitiveTopology(PrimitiveTopology) override {}
    void setVertexBuffers(uint32_t, uint32_t, Buffer* const*, const uint32_t*, const uint32_t*) override {}
    void setIndexBuffer(Buffer*, Format, uint32_t) override {}
    void setShader(ShaderStage, Shader*) override {}
    void setConstantBuffers(ShaderStage, uint32_t, uint32_t, Buffer* const*) override {}
    void setShaderResources(ShaderStage, uint32_t, uint32_t, View* const*) override {}
    void setSamplers(ShaderStage, uint32_t, uint32_t, SamplerState* const*) override {}
    void draw(uint32_t, uint32_t) override {}
    void drawIndexed(uint32_t, uint32_t, int32_t) override {}
    void drawInstanced(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {}
    void clearState() override
    {
        attach(m_drawFrameBuffer, nullptr, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    void flush() override { glFlush(); }

private:
    void attach(GLuint frameBuffer, RenderTargetView* target, DepthStencilView* depth)
    {
        glNamedFramebufferTexture(frameBuffer, GL_COLOR_ATTACHMENT0, target ? realized(target->texture()) : 0, 0);
        glNamedFramebufferTexture(frameBuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth ? realized(depth->texture()) : 0, 0);
    }

    GLuint m_drawFrameBuffer = 0;
    GLuint m_scratchFrameBuffer = 0;
};

class GlSwapChain final : public SwapChain {
public:
    GlSwapChain(platform::GlContext* context, GlTexture* buffer) : m_context(context), m_buffer(buffer)
    {
        glCreateFramebuffers(1, &m_readFrameBuffer);
    }
    ~GlSwapChain() override
    {
        glDeleteFramebuffers(1, &m_readFrameBuffer);
        m_buffer->release();
    }

    Texture2D* getBuffer() override
    {
        m_buffer->addRef();
        return m_buffer;
    }
    bool resizeBuffers(uint32_t width, uint32_t height) override
    {
        if (width == 0 || height == 0)
            return false;
        m_buffer->resize(width, height);
        return true;
    }
    void present(int32_t syncInterval) override
    {
        if (!platform::glContextHasWindow(m_context))
            return;
        // Texture rows run top down; the window's frame buffer runs bottom up.
        const GLint w = GLint(width()), h = GLint(height());
        glNamedFramebufferTexture(m_readFrameBuffer, GL_COLOR_ATTACHMENT0, realized(*m_buffer), 0);
        glBlitNamedFramebuffer(m_readFrameBuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        platform::swapGlContext(m_context, syncInterval);
    }
    uint32_t width() const override { return m_buffer->desc().width; }
    uint32_t height() const override { return m_buffer->desc().height; }

private:
    platform::GlContext* m_context;
    GlTexture* m_buffer;
    GLuint m_readFrameBuffer = 0;
};

// The limits the renderer's shaders count on, as llvmpipe has them.
void reportLimits()
{
    struct Limit {
        GLenum name;
        GLint wanted;
        const char* what;
    } limits[] = {
        {GL_MAX_VERTEX_ATTRIBS, 16, "vertex attributes"},
        {GL_MAX_TEXTURE_IMAGE_UNITS, 32, "texture units per stage"},
        {GL_MAX_VERTEX_UNIFORM_BLOCKS, 15, "uniform blocks per stage"},
        {GL_MAX_FRAGMENT_UNIFORM_BLOCKS, 15, "uniform blocks per stage"},
    };
    for (const Limit& limit : limits) {
        GLint value = 0;
        glGetIntegerv(limit.name, &value);
        if (value < limit.wanted)
            print_message("GL: only %d %s (the renderer uses up to %d)\n", value, limit.what, limit.wanted);
    }
}

class GlDevice final : public Device {
public:
    GlDevice(platform::GlContext* context, int32_t width, int32_t height) : m_glContext(context)
    {
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        m_adapterName = renderer ? renderer : "<unknown>";
        reportLimits();
        m_context = new GlContextState();
        Texture2DDesc desc;
        desc.width = uint32_t(width);
        desc.height = uint32_t(height);
        desc.format = Format::R8G8B8A8Unorm;
        desc.bindFlags = BindRenderTarget;
        m_swapChain = new GlSwapChain(context, new GlTexture(*this, desc));
    }
    ~GlDevice() override
    {
        delete m_swapChain;
        drainQueues();
        delete m_context;
        platform::destroyGlContext(m_glContext);
    }

    Buffer* createBuffer(const BufferDesc& desc, const void* initialData) override
    {
        if (desc.byteWidth == 0 || (desc.usage == Usage::Immutable && !initialData))
            return nullptr;
        return made(new GlBuffer(*this, desc, initialData));
    }
    Texture2D* createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData) override
    {
        if (desc.width == 0 || desc.height == 0 || initialData) // TODO initial data
            return nullptr;
        return made(new GlTexture(*this, desc));
    }
    // TODO: texture views, samplers, shaders and input layouts.
    TextureView* createTextureView(Texture2D&) override { return nullptr; }
    SamplerState* createSamplerState(const SamplerDesc&) override { return nullptr; }
    Shader* createShader(const ShaderCode&) override { return nullptr; }
    InputLayout* createInputLayout(const InputElementDesc*, uint32_t, Shader&) override { return nullptr; }
    RenderTargetView* createRenderTargetView(Texture2D& texture) override
    {
        return new GlRenderTargetView(*this, texture);
    }
    DepthStencilView* createDepthStencilView(Texture2D& texture, Format, bool multisampled) override
    {
        return new GlDepthStencilView(*this, texture, multisampled);
    }
    ShaderResourceView* createBufferView(Buffer& buffer, Format format, uint32_t firstElement,
                                         uint32_t numElements) override
    {
        return made(new GlBufferView(*this, buffer, format, firstElement, numElements));
    }
    DeviceContext& immediateContext() override { return *m_context; }
    SwapChain& swapChain() override { return *m_swapChain; }
    FeatureLevel featureLevel() const override { return FeatureLevel::Level11_0; }
    // Creates only record on other threads: they may come from several at once.
    bool supportsConcurrentCreates() const override { return true; }
    bool supportsCommandLists() const override { return false; }
    const char* adapterName() const override { return m_adapterName; }

protected:
    void realize(Object& object) override
    {
        if (auto* realizable = dynamic_cast<GlRealizable*>(&object))
            realizable->realizeGl();
    }

private:
    // Made now on the device thread, else queued for it.
    template <class T>
    T* made(T* object)
    {
        if (onDeviceThread())
            object->realizeGl();
        else
            queueRealize(*object);
        return object;
    }

    platform::GlContext* m_glContext;
    const char* m_adapterName = "<unknown>";
    GlContextState* m_context = nullptr;
    GlSwapChain* m_swapChain = nullptr;
};

} // namespace

Device* createGlDevice(int32_t width, int32_t height, const char** error)
{
    platform::GlContext* context = platform::createGlContext(error);
    if (!context)
        return nullptr;
    if (epoxy_gl_version() < 45) {
        *error = "OpenGL 4.5 core is not available";
        platform::destroyGlContext(context);
        return nullptr;
    }
    return new GlDevice(context, width, height);
}

} // namespace kj::gpu
