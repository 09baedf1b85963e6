// The OpenGL device. Sections, in order: the objects (buffers, textures, views, samplers,
// fixed-function states as their descriptions, shaders as separable programs, input layouts as
// vertex array objects), each made on the device thread by realizeGl; the immediate context,
// which holds what is bound by slot and at a draw binds and sets what changed into GL; the swap
// chain; the context's limits; the device and its factory.
#include "engine/gpu/gl/GlDevice.h"

#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/gpu/gl/GlFormats.h"
#include "engine/io/Log.h"
#include "platform/GlContext.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kj::gpu {

namespace {

// Bumped whenever a GL name is deleted: names are reused, so the context's caches of what is
// bound where are dropped after a deletion. Deletes all happen on the device thread.
uint64_t g_deletions = 0;

// Signed-normalised targets taken as not renderable whatever the driver says (tests).
std::atomic<bool> g_refuseSnormTargets{false};

// What an object makes on the device thread.
class GlRealizable {
public:
    virtual ~GlRealizable() = default;
    // Implementations must bear being called more than once: the draw path calls this on whatever
    // it is about to bind, whether or not the device has already run it. Those here return early
    // when their GL object exists or none is needed.
    virtual void realizeGl() = 0;
};

// The context's limits, read once when the device is made.
struct GlLimits {
    GLint vertexAttributes = 0;
    // Indexed by the shader stage as a number: readLimits fills element 0 from the vertex limits
    // and element 1 from the fragment limits, and reportLimits reads them back with
    // int32_t(stage()).
    GLint textureUnits[kShaderStageCount] = {};
    GLint uniformBlocks[kShaderStageCount] = {};
    GLint storageBlocks[kShaderStageCount] = {};
    GLint combinedTextureUnits = 0;
    GLint uniformBufferBindings = 0;
    GLint storageBufferBindings = 0;
    bool anisotropy = false;
};

const char* stageName(ShaderStage stage)
{
    return stage == ShaderStage::Vertex ? "vertex" : "pixel";
}

// The GL storage is made once and keeps its name until the buffer is destroyed, mapped or not, so
// a name the context has cached stays right between deletions. Until realizeGl runs, the contents
// wait in initial.
class GlBuffer final : public Buffer, public GlRealizable {
public:
    GlBuffer(Device& device, const BufferDesc& desc, const void* initialData) : Buffer(device, desc)
    {
        // The bytes are copied because realizeGl may run later on the device thread, when the
        // caller's memory may be gone. Without data the array stays empty and realizeGl passes GL
        // a null pointer, which leaves the storage's contents undefined.
        if (initialData) {
            initial.resize(int32_t(desc.byteWidth));
            std::memcpy(initial.data(), initialData, desc.byteWidth);
        }
    }
    ~GlBuffer() override
    {
        if (name) {
            glDeleteBuffers(1, &name);
            ++g_deletions;
        }
    }
    void realizeGl() override
    {
        if (name)
            return;
        glCreateBuffers(1, &name);
        const void* data = initial.isEmpty() ? nullptr : initial.data();
        if (desc().usage == Usage::Dynamic) {
            // Mutable storage, so that the driver may give a discarding map new storage instead of
            // waiting for the draws that still read it.
            glNamedBufferData(name, GLsizeiptr(desc().byteWidth), data, GL_STREAM_DRAW);
        } else {
            // Storage made this way has a fixed size, and without the dynamic bit GL refuses later
            // glNamedBufferSubData calls on it. Neither case asks for a map bit, which fits map
            // turning down buffers that are not Dynamic.
            const GLbitfield flags = desc().usage != Usage::Immutable ? GL_DYNAMIC_STORAGE_BIT : 0;
            glNamedBufferStorage(name, GLsizeiptr(desc().byteWidth), data, flags);
        }
        // GL has its own copy by now, so the one in main memory is given up. Nothing can make this
        // buffer's storage a second time afterwards.
        initial = Array<uint8_t>();
    }

    GLuint name = 0;
    Array<uint8_t> initial;
    // Set by map when GL gave a pointer and dropped by unmap. It makes a second map of the same
    // buffer return null and an unmap without a map do nothing in GL.
    bool mapped = false;
};

// Counts the halvings of the larger side down to 1, plus the base level. For 1280 by 720 the sizes
// run 1280, 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which is 11 levels; the smaller side stays at
// 1 once it gets there.
uint32_t fullMipCount(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    for (uint32_t size = width > height ? width : height; size > 1; size /= 2)
        ++levels;
    return levels;
}

// A texture lives in three stages: a description with its zero counts resolved, pixel data packed
// tight in initial, and GL storage made by realizeGl. After drop it is back to having no storage,
// and the next realizeGl makes new storage from the current description.
class GlTexture final : public Texture2D, public GlRealizable {
public:
    GlTexture(Device& device, const Texture2DDesc& desc, const SubresourceData* initialData = nullptr)
        : Texture2D(device, desc)
    {
        // Zero means the whole chain. It is resolved here because the subresource index below, the
        // storage calls and the range checks of the views all take mipLevels as a true count.
        if (m_desc.mipLevels == 0)
            m_desc.mipLevels = fullMipCount(m_desc.width, m_desc.height);
        if (m_desc.arraySize == 0)
            m_desc.arraySize = 1;
        if (!initialData)
            return;
        // Each subresource packed tight: level 0..n-1 of slice 0, then slice 1...
        const GlTextureFormat format = glStorageFormat(m_desc.format, m_desc.bindFlags);
        for (uint32_t slice = 0; slice < m_desc.arraySize; ++slice)
            for (uint32_t level = 0; level < m_desc.mipLevels; ++level) {
                // Subresources are ordered by slice, then by level. With 4 levels, level 1 of
                // slice 2 is entry 2 * 4 + 1 = 9, so the caller's array must hold arraySize *
                // mipLevels entries.
                const SubresourceData& source = initialData[slice * m_desc.mipLevels + level];
                const uint32_t row = glRowBytes(format, levelSize(m_desc.width, level));
                const uint32_t rows = glRowCount(format, levelSize(m_desc.height, level));
                // A row pitch of zero means that the source rows are packed without padding.
                const uint32_t pitch = source.rowPitch ? source.rowPitch : row;
                const int32_t start = initial.size();
                // Room is taken before the null test below, so a subresource without bytes still
                // fills its place. The upload walks this array with one running pointer, and a
                // skipped place would shift every later level.
                initial.resize(start + int32_t(row * rows));
                if (!source.bytes)
                    continue;
                // Rows are copied one at a time because the source may be padded. With 12 bytes a
                // row and a pitch of 16, they are read from 0, 16, 32 and written to 0, 12, 24.
                for (uint32_t y = 0; y < rows; ++y)
                    std::memcpy(initial.data() + start + y * row, static_cast<const uint8_t*>(source.bytes) + y * pitch,
                                row);
            }
    }
    ~GlTexture() override { drop(); }
    static uint32_t levelSize(uint32_t size, uint32_t level)
    {
        // A side that has been halved away stays at 1: a height of 5 gives 5, 2, 1 for levels 0 to
        // 2, and level 3 shifts to 0, which becomes 1.
        size >>= level;
        return size ? size : 1;
    }
    // The cube flag alone is not enough: with a slice count other than 6 the texture is handled as
    // a plain array or a single image.
    bool cube() const { return (m_desc.miscFlags & ResourceMiscTextureCube) && m_desc.arraySize == 6; }
    GLenum target() const
    {
        // The order of the tests matters: a multisampled texture takes its target before its
        // slices are looked at, and a cube, which has 6 slices, must be told apart before the
        // array test.
        if (m_desc.sampleCount > 1)
            return GL_TEXTURE_2D_MULTISAMPLE;
        if (cube())
            return GL_TEXTURE_CUBE_MAP;
        return m_desc.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    }
    // What the storage was made with (a signed-normalised target may have fallen back).
    GlTextureFormat storageFormat() const
    {
        return glStorageFormat(m_snormFallback ? glSnormFallback(m_desc.format) : m_desc.format, m_desc.bindFlags);
    }
    void realizeGl() override
    {
        if (name)
            return;
        GlTextureFormat format = glStorageFormat(m_desc.format, m_desc.bindFlags);
        // The test is made just for render targets: a signed-normalised texture that is merely
        // sampled keeps its format. The flag has to be set before storageFormat is asked again,
        // since that is what makes it answer with the replacement.
        if ((m_desc.bindFlags & BindRenderTarget) && glIsSnorm(m_desc.format)) {
            GLint renderable = GL_NONE;
            glGetInternalformativ(GL_TEXTURE_2D, format.internal, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
            if (renderable != GL_FULL_SUPPORT || g_refuseSnormTargets.load(std::memory_order_relaxed)) {
                print_message("GL: the driver cannot render into signed-normalised format %d: the target is 16-bit "
                              "float\n",
                              int32_t(m_desc.format));
                m_snormFallback = true;
                const GlTextureFormat upload = format;
                format = storageFormat();
                // The storage changes but the pixels waiting in initial do not: they were packed
                // in the format of the description. Keeping that format and type for the upload
                // lets GL convert them to the new storage.
                format.format = upload.format;
                format.type = upload.type;
            }
        }
        const GLenum internal = format.internal ? format.internal : GL_RGBA8;
        // Creating the texture with its target fixes its shape, which is why target() and the
        // choice of storage call below must agree.
        glCreateTextures(target(), 1, &name);
        const GLsizei w = GLsizei(m_desc.width), h = GLsizei(m_desc.height);
        // Fixed storage is also what allows GL texture views of this texture later on. A cube goes
        // to the 2D call, which makes its six faces at once, while other arrays give their slice
        // count as a depth. The multisampled call takes no level count.
        if (m_desc.sampleCount > 1)
            glTextureStorage2DMultisample(name, GLsizei(m_desc.sampleCount), internal, w, h, GL_TRUE);
        else if (m_desc.arraySize > 1 && !cube())
            glTextureStorage3D(name, GLsizei(m_desc.mipLevels), internal, w, h, GLsizei(m_desc.arraySize));
        else
            glTextureStorage2D(name, GLsizei(m_desc.mipLevels), internal, w, h);
        // The swizzle comes from the format in the description, not from the storage, because it
        // tells how shaders should see the channels of the format that was asked for.
        applySwizzle(name, glTextureFormat(m_desc.format).swizzle);
        if (!initial.isEmpty() && format.internal)
            upload(format);
        initial = Array<uint8_t>();
    }
    // The swap chain's buffer takes a new size: the storage is made again at the next use.
    void resize(uint32_t width, uint32_t height)
    {
        // The GL name is given up here and realized() makes one with the new size. Whoever
        // attaches or binds the texture must therefore ask for its name again instead of keeping
        // it.
        drop();
        m_desc.width = width;
        m_desc.height = height;
    }
    void drop()
    {
        if (name) {
            glDeleteTextures(1, &name);
            ++g_deletions;
        }
        // The name has to become 0, as that is what realizeGl tests before making storage. A
        // pending mip build is forgotten with the contents it was asked for.
        name = 0;
        mipsPending.store(false, std::memory_order_relaxed);
    }

    static void applySwizzle(GLuint texture, uint8_t swizzle)
    {
        // These formats keep their data in channels that shaders would otherwise read differently.
        // In the first case the stored red comes out as alpha and the colour reads as zero; in the
        // second, alpha reads as 1 whatever is stored. Other values leave GL's default order.
        if (swizzle == GlSwizzleAlphaFromRed) {
            const GLint rgba[4] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
            glTextureParameteriv(texture, GL_TEXTURE_SWIZZLE_RGBA, rgba);
        } else if (swizzle == GlSwizzleAlphaOne) {
            glTextureParameteri(texture, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        }
    }

    GLuint name = 0;
    Array<uint8_t> initial;
    // A mip build asked for and not yet run: it runs before the lower levels are next read.
    std::atomic<bool> mipsPending{false};

private:
    // Set by realizeGl when the driver cannot render into the format asked for. From then on
    // storageFormat names the replacement, which the view code compares against.
    bool m_snormFallback = false;

    void upload(const GlTextureFormat& format)
    {
        // Rows in initial have no padding, but GL by default expects each to start on a multiple
        // of 4 bytes. A row of 3 bytes would then be stepped over as 4, and the image would come
        // out slanted.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const uint8_t* bytes = initial.data();
        const bool array = m_desc.arraySize > 1; // cubes take their faces as layers too
        // The loops must run in the order the constructor packed the data, slice outside and level
        // inside, because the place of a subresource is known only from the sizes of those before
        // it.
        for (uint32_t slice = 0; slice < m_desc.arraySize; ++slice)
            for (uint32_t level = 0; level < m_desc.mipLevels; ++level) {
                const uint32_t w = levelSize(m_desc.width, level), h = levelSize(m_desc.height, level);
                // Computed with the same helpers as in the constructor, so that the pointer moves
                // on by the amount that was packed. For compressed formats GL also checks this
                // size against the one it expects.
                const uint32_t size = glRowBytes(format, w) * glRowCount(format, h);
                if (format.compressed && array)
                    glCompressedTextureSubImage3D(name, GLint(level), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1,
                                                  format.internal, GLsizei(size), bytes);
                else if (format.compressed)
                    glCompressedTextureSubImage2D(name, GLint(level), 0, 0, GLsizei(w), GLsizei(h), format.internal,
                                                  GLsizei(size), bytes);
                else if (array)
                    glTextureSubImage3D(name, GLint(level), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1,
                                        format.format, format.type, bytes);
                else
                    glTextureSubImage2D(name, GLint(level), 0, 0, GLsizei(w), GLsizei(h), format.format, format.type,
                                        bytes);
                bytes += size;
            }
    }
};

// Whether a view in format can read or write texture's storage as it is; else it needs a GL
// texture view of that format.
bool sameStorage(GlTexture& texture, Format format)
{
    // A depth format counts as the same storage whatever the texture was made with: such a view
    // reads the depth of the texture as it stands, without a GL view in another format. The
    // comparison uses storageFormat, so a target with replaced storage is seen as what it really
    // holds.
    return glStorageFormat(format, texture.desc().bindFlags).internal == texture.storageFormat().internal ||
           glTextureFormat(format).depth;
}

// A GL texture view of levels and layers of texture in format; 0 when GL refuses it.
GLuint makeGlView(GlTexture& texture, GLenum target, Format format, uint32_t level, uint32_t levels, uint32_t layer,
                  uint32_t layers)
{
    // The storage must exist first, because glTextureView shares it instead of making its own.
    texture.realizeGl();
    const bool own = format == Format::Unknown;
    // Unknown stands for the texture's own storage format, which may be the replacement for a
    // signed-normalised one. Taking it from the description could name a format that does not fit
    // the storage.
    const GLenum internal = own ? texture.storageFormat().internal : glTextureFormat(format).internal;
    // Errors left by earlier calls are cleared, or the test below would blame this view for them.
    // The count is bounded so that a context that goes on reporting errors cannot hang the loop.
    for (int32_t i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLuint view = 0;
    // glGenTextures just reserves a name. glTextureView needs one that has no target yet, which
    // glCreateTextures would already have given it.
    glGenTextures(1, &view);
    glTextureView(view, target, texture.name, internal, level, levels, layer, layers);
    // GL refuses a view when the formats are not in one compatibility class or the range or target
    // does not fit. The unused name is returned, and callers see 0 and use the texture itself.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &view);
        return 0;
    }
    // A view carries swizzle settings of its own, so they are set again here. They follow the
    // format the view shows, or the texture's when the view has none.
    GlTexture::applySwizzle(view, glTextureFormat(own ? texture.desc().format : format).swizzle);
    return view;
}

void deleteGlView(GLuint& view)
{
    if (view) {
        glDeleteTextures(1, &view);
        ++g_deletions;
    }
    view = 0;
}

// One level of one layer of a texture, attached as the texture itself or, in another format of
// its family, through a GL texture view.
class GlRenderTargetView final : public RenderTargetView, public GlRealizable {
public:
    GlRenderTargetView(Device& device, Texture2D& texture, const RenderTargetViewDesc& desc = {})
        : RenderTargetView(device, texture, desc)
    {
    }
    ~GlRenderTargetView() override { deleteGlView(view); }
    void realizeGl() override
    {
        GlTexture& t = static_cast<GlTexture&>(texture());
        t.realizeGl();
        // Most target views need no GL object: attach can name the level and layer of the texture
        // directly. A view is made when the format differs, for example to write the same bytes
        // with another encoding.
        if (view || sameStorage(t, desc().format))
            return;
        view = makeGlView(t, GL_TEXTURE_2D, desc().format, desc().mipSlice, 1, desc().arraySlice, 1);
    }
    // Attaches the view as colour attachment index of frameBuffer.
    void attach(GLuint frameBuffer, GLenum attachment)
    {
        realizeGl();
        GlTexture& t = static_cast<GlTexture&>(texture());
        // The GL view was made over one level and one layer, so inside it the level is 0. Without
        // it the level and, for arrays and cubes, the layer must be given; attaching an array
        // whole would make a layered attachment.
        if (view)
            glNamedFramebufferTexture(frameBuffer, attachment, view, 0);
        else if (t.desc().arraySize > 1)
            glNamedFramebufferTextureLayer(frameBuffer, attachment, t.name, GLint(desc().mipSlice),
                                           GLint(desc().arraySlice));
        else
            glNamedFramebufferTexture(frameBuffer, attachment, t.name, GLint(desc().mipSlice));
    }

    GLuint view = 0;
};

// It has no GL object of its own and so nothing to realize. The context attaches the texture of
// the view itself, at level 0, when the view is bound or cleared.
class GlDepthStencilView final : public DepthStencilView {
public:
    GlDepthStencilView(Device& device, Texture2D& texture, bool multisampled)
        : DepthStencilView(device, texture, multisampled)
    {
    }
};

// Reads the texture itself when the view covers it whole in its own format and shape, else
// through a GL texture view of the range. A view of a depth/stencil texture reads the depth.
class GlTextureView final : public TextureView, public GlRealizable {
public:
    GlTextureView(Device& device, Texture2D& texture, const TextureViewDesc& desc = {})
        : TextureView(device, texture, desc)
    {
    }
    ~GlTextureView() override { deleteGlView(view); }
    void realizeGl() override
    {
        GlTexture& t = static_cast<GlTexture&>(texture());
        t.realizeGl();
        if (view || whole(t))
            return;
        // Unknown is passed when the storage already fits, so that the view takes the format the
        // texture was really made with. Otherwise the format of the description is used to
        // reinterpret the bytes.
        view = makeGlView(t, target(), sameStorage(t, desc().format) ? Format::Unknown : desc().format,
                          desc().mostDetailedMip, desc().mipLevels, desc().firstArraySlice, desc().arraySize);
    }
    GLuint textureName()
    {
        // Realizing here as well as at creation covers a texture bound before the queue reached
        // it. The name can change when the texture is made again, so callers ask for it at every
        // bind.
        realizeGl();
        return view ? view : static_cast<GlTexture&>(texture()).name;
    }

    GLuint view = 0;

private:
    GLenum target() const
    {
        switch (desc().dimension) {
        case TextureViewDimension::TextureCube:
            return GL_TEXTURE_CUBE_MAP;
        case TextureViewDimension::Texture2DArray:
            return GL_TEXTURE_2D_ARRAY;
        default:
            return GL_TEXTURE_2D;
        }
    }
    bool whole(GlTexture& t) const
    {
        const Texture2DDesc& d = t.desc();
        // All of it must match, the target included: a 2D view of an array with one level has a
        // different sampler type in the shader, and needs a GL view even when it covers the right
        // bytes.
        return sameStorage(t, desc().format) && desc().mostDetailedMip == 0 && desc().mipLevels == d.mipLevels &&
               desc().firstArraySlice == 0 && desc().arraySize == d.arraySize && target() == t.target();
    }
};

// One view serves two ways of reading a buffer: as a buffer texture through name, or as a storage
// block, for which bindStage takes the byte range and the buffer and leaves the texture name
// aside.
class GlBufferView final : public ShaderResourceView, public GlRealizable {
public:
    GlBufferView(Device& device, Buffer& buffer, Format format, uint32_t firstElement, uint32_t numElements)
        : ShaderResourceView(device, buffer, format, firstElement, numElements)
    {
    }
    ~GlBufferView() override
    {
        if (name) {
            glDeleteTextures(1, &name);
            ++g_deletions;
        }
    }
    void realizeGl() override
    {
        if (name)
            return;
        GlBuffer& source = static_cast<GlBuffer&>(buffer());
        // The buffer needs its storage before a range of it can be attached to the texture.
        source.realizeGl();
        glCreateTextures(GL_TEXTURE_BUFFER, 1, &name);
        const GlTextureFormat texel = glTextureFormat(format());
        // When the format cannot be a texel format, or the range is empty or runs past the buffer,
        // the texture is left with no buffer attached. The name still exists, so realizeGl does
        // not try again.
        if (texel.internal && !texel.compressed && numElements() > 0 && byteEnd() <= source.desc().byteWidth)
            glTextureBufferRange(name, texel.internal, source.name, GLintptr(byteOffset()), GLsizeiptr(byteSize()));
    }
    // The element range in bytes (the whole buffer when the format has no element size).
    uint32_t elementBytes() const
    {
        // Zero marks a format that has no size per element, such as a compressed one. byteOffset
        // is then 0 and byteSize the whole buffer.
        const uint32_t bytes = glTextureFormat(format()).pixelBytes;
        return bytes && !glTextureFormat(format()).compressed ? bytes : 0;
    }
    // Worked out in 64 bits so that a large element number cannot wrap and pass the range checks.
    // With 16 bytes an element, first element 4 and 10 elements, the offset is 64, the size 160
    // and the end 224.
    uint64_t byteOffset() const { return uint64_t(firstElement()) * elementBytes(); }
    uint64_t byteSize() const
    {
        return elementBytes() ? uint64_t(numElements()) * elementBytes() : buffer().desc().byteWidth;
    }
    uint64_t byteEnd() const { return byteOffset() + byteSize(); }

    GLuint name = 0;
};

class GlSamplerState final : public SamplerState, public GlRealizable {
public:
    GlSamplerState(Device& device, const SamplerDesc& desc, bool anisotropy)
        : SamplerState(device, desc), m_anisotropy(anisotropy)
    {
    }
    ~GlSamplerState() override
    {
        if (name) {
            glDeleteSamplers(1, &name);
            ++g_deletions;
        }
    }
    void realizeGl() override
    {
        if (name)
            return;
        const SamplerDesc& d = desc();
        const GlSamplerParameters p = glSamplerParameters(d);
        glCreateSamplers(1, &name);
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(p.minFilter));
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GLint(p.magFilter));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GLint(p.wrap[0]));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GLint(p.wrap[1]));
        glSamplerParameteri(name, GL_TEXTURE_WRAP_R, GLint(p.wrap[2]));
        glSamplerParameteri(name, GL_TEXTURE_COMPARE_MODE, GLint(p.compareMode));
        glSamplerParameteri(name, GL_TEXTURE_COMPARE_FUNC, GLint(p.compareFunc));
        glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, d.borderColor);
        glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, d.mipLodBias);
        glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, d.minLod);
        glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, d.maxLod);
        // The parameter belongs to an extension, so it is set just when the device found one at
        // start; elsewhere GL would report an error. A value of 1 is the default and needs no
        // call.
        if (m_anisotropy && p.maxAnisotropy > 1.0f)
            glSamplerParameterf(name, GL_TEXTURE_MAX_ANISOTROPY_EXT, p.maxAnisotropy);
    }

    GLuint name = 0;

private:
    bool m_anisotropy;
};

// A separable program made from GLSL 4.50, with the bindings the context feeds.
class GlShader final : public Shader, public GlRealizable {
public:
    struct Input {
        String semanticName;
        uint32_t semanticIndex = 0;
        uint32_t location = 0;
    };

    // The tables are taken over into arrays of the shader, because they are needed at every draw.
    // The limits are held by reference: they belong to the device, which has to outlive its
    // shaders.
    GlShader(Device& device, const ShaderCode& code, const GlLimits& limits)
        : Shader(device, code.stage), glsl(code.glsl, int32_t(code.glslLength)), m_limits(limits)
    {
        for (uint32_t i = 0; i < code.constantBufferCount; ++i)
            constantBuffers.append(code.constantBuffers[i]);
        for (uint32_t i = 0; i < code.resourceCount; ++i)
            resources.append(code.resources[i]);
        // A missing semantic name becomes an empty string, so that matching against an input
        // layout has no null to deal with.
        for (uint32_t i = 0; i < code.inputCount; ++i)
            inputs.append(Input{String(code.inputs[i].semanticName ? code.inputs[i].semanticName : ""),
                                code.inputs[i].semanticIndex, code.inputs[i].location});
    }
    ~GlShader() override
    {
        if (program) {
            glDeleteProgram(program);
            ++g_deletions;
        }
    }
    // Compiles and links once to know at once whether the driver takes the source, then deletes
    // the program again: its driver storage is large, and the program is linked anew at the
    // first draw that uses the shader, so shaders that are never drawn hold none.
    void realizeGl() override
    {
        // Both flags are needed: checked stops a second trial of a good shader, and failed one of
        // a bad shader, whose source has been dropped.
        if (checked || failed)
            return;
        checked = true;
        const GLuint trial = link();
        if (!trial)
            return;
        // The limits are reported once, after the trial link, and just for shaders that the driver
        // accepted. The report does not stop the shader from being used.
        reportLimits();
        glDeleteProgram(trial);
        ++g_deletions;
    }
    const char* failureLog() const noexcept override { return failed ? failure.cStr() : nullptr; }
    // The program, linked now if it is not yet; 0 when it failed.
    GLuint realizedProgram()
    {
        // The trial runs first if it has not yet, for instance for a shader drawn before the queue
        // reached it. A new shader's first use thus links twice and deletes one program, which
        // moves g_deletions; prepare checks the count again for that reason.
        realizeGl();
        if (program || failed)
            return program;
        program = link();
        // The written targets can be asked for just once a program exists. Until then
        // outputTargets has every bit set, so prepare must read it after this call and not before.
        if (program && stage() == ShaderStage::Pixel)
            outputTargets = writtenTargets(program);
        // The source is of no use after the final link. This relies on program being kept from
        // here on: there is nothing left to link it from again.
        glsl = String();
        return program;
    }

    String glsl;
    Array<ShaderConstantBufferUse> constantBuffers;
    Array<ShaderResourceUse> resources;
    Array<Input> inputs;
    GLuint program = 0;
    bool checked = false; // linked once on trial
    bool failed = false;
    String failure; // the driver's log when it failed
    // A pixel shader's render targets by location, one bit each: GL leaves a bound target that
    // the shader does not write undefined, Direct3D keeps what it holds, so the others are masked.
    uint32_t outputTargets = ~0u;

private:
    GLenum glStage() const
    {
        return stage() == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    }
    // The linked program of the source; 0 after logging the driver's text when it is refused.
    GLuint link()
    {
        const GLchar* source = glsl.cStr();
        // This one call compiles the source and links it as a separable program, which is what
        // lets vertex and pixel programs be combined freely in the context's pipeline object.
        GLuint linked = glCreateShaderProgramv(glStage(), 1, &source);
        GLint status = GL_FALSE;
        if (linked)
            glGetProgramiv(linked, GL_LINK_STATUS, &status);
        if (status)
            return linked;
        GLint length = 0;
        if (linked)
            glGetProgramiv(linked, GL_INFO_LOG_LENGTH, &length);
        String log;
        // The length GL gives includes the closing zero, so a length of 1 is an empty log. When no
        // program was made at all, the length stays 0 and there is no log to fetch.
        if (length > 1) {
            Array<char> text;
            text.resize(length);
            glGetProgramInfoLog(linked, length, nullptr, text.data());
            log = String(text.data());
        }
        if (linked) {
            glDeleteProgram(linked);
            ++g_deletions;
        }
        failure = log.isEmpty() ? String("(no log)") : log;
        print_message("GL: the %s shader failed to compile or link:\n%s\n", stageName(stage()),
                      failure.cStr());
        // Setting this makes failure final: realizedProgram goes on returning 0, and prepare then
        // refuses the draw.
        failed = true;
        glsl = String();
        return 0;
    }

    static uint32_t writtenTargets(GLuint linked)
    {
        GLint count = 0;
        glGetProgramInterfaceiv(linked, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &count);
        uint32_t targets = 0;
        for (GLint i = 0; i < count; ++i) {
            const GLenum property = GL_LOCATION;
            GLint location = -1;
            glGetProgramResourceiv(linked, GL_PROGRAM_OUTPUT, GLuint(i), 1, &property, 1, nullptr, &location);
            // Built-in outputs such as the fragment depth report a location of -1 and get no bit.
            // Outputs at locations 0 and 2 give 1 | 4 = 5, and applyBlend then masks off the
            // colour writes of target 1.
            if (location >= 0 && location < 32)
                targets |= 1u << location;
        }
        return targets;
    }

    // What the program asks beyond the context's limits.
    void reportLimits()
    {
        const int32_t s = int32_t(stage());
        const char* name = stageName(stage());
        if (stage() == ShaderStage::Vertex) {
            uint32_t highest = 0;
            // Both the count and the highest location are compared, since locations may have gaps:
            // two inputs at locations 0 and 17 are two attributes but need 18 places.
            for (const Input& input : inputs)
                highest = input.location + 1 > highest ? input.location + 1 : highest;
            if (inputs.size() > m_limits.vertexAttributes || int64_t(highest) > m_limits.vertexAttributes)
                print_message("GL: the vertex shader reads %d vertex attributes (locations up to %u); "
                              "the context has %d\n",
                              inputs.size(), highest, m_limits.vertexAttributes);
        }
        int32_t textures = 0, storage = 0;
        uint32_t highestUnit = 0, highestStorage = 0, highestBlock = 0;
        for (const ShaderResourceUse& use : resources) {
            // Storage blocks have binding numbers of their own in GL, while buffer textures share
            // the texture units with ordinary textures. Hence the two separate counts.
            if (use.kind == ResourceKind::StorageBuffer) {
                ++storage;
                highestStorage = use.binding + 1 > highestStorage ? use.binding + 1 : highestStorage;
            } else {
                ++textures;
                // Kept as one past the binding, so it can be compared with a count: unit 5 needs a
                // context with at least 6 units.
                highestUnit = use.binding + 1 > highestUnit ? use.binding + 1 : highestUnit;
            }
        }
        for (const ShaderConstantBufferUse& use : constantBuffers)
            highestBlock = use.binding + 1 > highestBlock ? use.binding + 1 : highestBlock;
        if (textures > m_limits.textureUnits[s] || int64_t(highestUnit) > m_limits.combinedTextureUnits)
            print_message("GL: the %s shader reads %d textures (units up to %u); "
                          "the context has %d per stage, %d in all\n",
                          name, textures, highestUnit, m_limits.textureUnits[s], m_limits.combinedTextureUnits);
        if (constantBuffers.size() > m_limits.uniformBlocks[s] ||
            int64_t(highestBlock) > m_limits.uniformBufferBindings)
            print_message("GL: the %s shader reads %d uniform blocks (bindings up to %u); "
                          "the context has %d per stage, %d bindings\n",
                          name, constantBuffers.size(), highestBlock, m_limits.uniformBlocks[s],
                          m_limits.uniformBufferBindings);
        if (storage > m_limits.storageBlocks[s] || int64_t(highestStorage) > m_limits.storageBufferBindings)
            print_message("GL: the %s shader reads %d storage blocks (bindings up to %u); "
                          "the context has %d per stage, %d bindings\n",
                          name, storage, highestStorage, m_limits.storageBlocks[s], m_limits.storageBufferBindings);
    }

    // A reference into the device, filled by readLimits before any shader can be created.
    const GlLimits& m_limits;
};

// The input elements the vertex shader reads, as attributes of a vertex array object.
class GlInputLayout final : public InputLayout, public GlRealizable {
public:
    struct Attribute {
        uint32_t location = 0;
        GlVertexFormat format;
        uint32_t slot = 0;
        uint32_t offset = 0;
    };

    explicit GlInputLayout(Device& device) : InputLayout(device) {}
    ~GlInputLayout() override
    {
        if (vao) {
            glDeleteVertexArrays(1, &vao);
            ++g_deletions;
        }
    }
    void realizeGl() override
    {
        if (vao)
            return;
        glCreateVertexArrays(1, &vao);
        // The vertex array object describes formats and which slot feeds which attribute, but
        // names no buffers. bindVertexInput puts those in at the draw, so one layout can serve any
        // set of vertex buffers.
        for (const Attribute& a : attributes) {
            glEnableVertexArrayAttrib(vao, a.location);
            // Integer attributes need the other call: through the plain one GL would convert the
            // values to floating point, and an integer input in the shader would read garbage.
            if (a.format.integer)
                glVertexArrayAttribIFormat(vao, a.location, a.format.size, a.format.type, a.offset);
            else
                glVertexArrayAttribFormat(vao, a.location, a.format.size, a.format.type,
                                          a.format.normalized ? GL_TRUE : GL_FALSE, a.offset);
            // The input slot is used directly as the GL binding number. The divisors below and the
            // buffers set in bindVertexInput rely on the same numbering.
            glVertexArrayAttribBinding(vao, a.location, a.slot);
        }
        // In GL the divisor belongs to the binding, as in Direct3D the step rate belongs to the
        // slot. Slots with 0 keep GL's default, one step a vertex.
        for (uint32_t slot = 0; slot < kVertexBufferSlots; ++slot)
            if (divisors[slot])
                glVertexArrayBindingDivisor(vao, slot, divisors[slot]);
    }
    GLuint realizedVao()
    {
        realizeGl();
        return vao;
    }

    Array<Attribute> attributes;
    // Per input slot: 0 per vertex, else the instances a per-instance element steps after.
    uint32_t divisors[kVertexBufferSlots] = {};
    GLuint vao = 0;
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

// Holds one reference to what a context slot binds, as Direct3D's context does.
template <class T>
bool hold(T*& slot, T* value)
{
    // Comparing pointers is enough, because the slot keeps its object alive: its address cannot
    // pass to a new object while it is bound here. The result tells the caller whether anything
    // has to be bound again.
    if (slot == value)
        return false;
    // The new reference is taken before the old one is released, in case letting go of the old
    // object would otherwise destroy the new one.
    if (value)
        value->addRef();
    if (slot)
        slot->release();
    slot = value;
    return true;
}

GLenum glTopology(PrimitiveTopology topology)
{
    switch (topology) {
    case PrimitiveTopology::PointList:
        return GL_POINTS;
    case PrimitiveTopology::LineList:
        return GL_LINES;
    case PrimitiveTopology::TriangleList:
        return GL_TRIANGLES;
    // The draw calls take GL_NONE as a reason to draw nothing, which covers a topology that was
    // not set as well as those without a translation here.
    default:
        return GL_NONE;
    }
}

// The fixed-function state as GL values: what a draw wants, and what GL has.
struct GlTargetState {
    bool blend = false;
    GLenum src = GL_ONE, dst = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
    GLenum op = GL_FUNC_ADD, opAlpha = GL_FUNC_ADD;
    uint8_t mask = ColorWriteAll;

    // Functions and equations are compared apart because GL sets them with separate calls: a
    // change of one need not send the other.
    bool sameFunc(const GlTargetState& o) const
    {
        return src == o.src && dst == o.dst && srcAlpha == o.srcAlpha && dstAlpha == o.dstAlpha;
    }
    bool sameEquation(const GlTargetState& o) const { return op == o.op && opAlpha == o.opAlpha; }
};

// The values here match the defaults of Direct3D, not of GL, so they say nothing about a new
// context. The context compares with them just after m_appliedKnown is set.
struct GlPipelineState {
    GLenum polygonMode = GL_FILL;
    bool cull = true;
    GLenum cullFace = GL_BACK;
    GLenum frontFace = GL_CW;
    bool offset = false;
    float offsetFactor = 0.0f, offsetUnits = 0.0f;
    bool depthClamp = false;
    bool scissor = false;
    Rect scissorRect;
    bool depthTest = true;
    bool depthMask = true;
    GLenum depthFunc = GL_LESS;
    GlTargetState targets[kRenderTargetSlots];
    float blendColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t sampleMask = ~0u;
};

// The parts of GlPipelineState each made from its own states, worked out and set apart.
enum PipelinePart : uint8_t {
    kRasterizerPart = 1, // the rasterizer state and the scissor rectangle
    kDepthPart = 2,      // the depth-stencil state
    kBlendPart = 4,      // the blend state, its factor and sample mask, and the written targets
    kAllParts = 7,
};

// What a draw wants where no state is bound.
const RasterizerDesc kDefaultRasterizer;
const DepthStencilDesc kDefaultDepthStencil;
const BlendDesc kDefaultBlend;

void setEnabled(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// The pass trace (KJ_GL_PASS_TRACE=<file>): each change of the bound targets starts a pass, the
// driver is finished there so a pass's time is its own, and the table of the last whole frame
// (one line a pass: targets, size, level, draws, clears, ms) is written at the end of each frame.
// Each draw's counts follow, summed over the pass: vertex and fragment shader runs (the pipeline
// statistics, "-" where the driver has none), samples passed, and the draws that passed none.
// A pass's ms is its median over the last frames (up to kKeptFrames) whose pass at that place
// is alike. Mip builds are passes of their own. Off, it costs one test a bind. With
// KJ_GL_PASS_TRACE_FRAMES=<file> as well, every frame's passes that drew are appended there, one
// line each: frame, pass, target, draws, draws without a sample.
class PassTrace {
public:
    PassTrace()
    {
        // The pointer into the environment is kept, not a copy of the text, and doubles as the
        // switch that on() tests.
        if (const char* path = std::getenv("KJ_GL_PASS_TRACE"); path && *path)
            m_path = path;
        if (const char* path = std::getenv("KJ_GL_PASS_TRACE_FRAMES"); m_path && path && *path) {
            m_frames = std::fopen(path, "w");
            if (m_frames)
                std::fprintf(m_frames, "# frame\tpass\ttarget\tdraws\tdraws without a sample\n");
        }
    }
    ~PassTrace()
    {
        if (m_frames)
            std::fclose(m_frames);
    }
    PassTrace(const PassTrace&) = delete;
    PassTrace& operator=(const PassTrace&) = delete;
    bool on() const noexcept { return m_path != nullptr; }

    // Writes the table of the last whole frame (again at each frame's end).
    void write() const
    {
        if (!m_path || m_kept.empty())
            return;
        // The newest frame decides the rows. Older frames add just their times, and only where
        // they have the same number of passes and an alike pass at the same index.
        const std::vector<Pass>& last = m_kept.back();
        if (FILE* out = std::fopen(m_path, "w")) {
            std::fprintf(out, "# pass\ttarget\twidth\theight\tlevel\tcolor formats\tdepth format\tdraws\tclears\tms"
                              "\tvertex shader runs\tfragment shader runs\tsamples\tdraws without a sample\n");
            std::vector<double> times;
            for (size_t i = 0; i < last.size(); ++i) {
                const Pass& p = last[i];
                times.clear();
                for (const std::vector<Pass>& frame : m_kept)
                    if (frame.size() == last.size() && alike(frame[i], p))
                        times.push_back(frame[i].ms);
                std::sort(times.begin(), times.end());
                std::fprintf(out, "%zu\t%s\t%u\t%u\t%u\t", i, p.label[0] ? p.label : "-", p.width, p.height, p.level);
                for (uint32_t k = 0; k < p.colors; ++k)
                    std::fprintf(out, "%s%x", k ? "," : "", p.colorFormats[k]);
                // The middle of the sorted times, the upper one for an even count: index 2 of 5
                // and also of 4. The list cannot be empty, since the newest frame is compared with
                // itself as well.
                std::fprintf(out, "%s\t%x\t%u\t%u\t%.3f\t", p.colors ? "" : "-", p.depthFormat, p.draws, p.clears,
                             times[times.size() / 2]);
                if (m_statistics)
                    std::fprintf(out, "%llu\t%llu\t", (unsigned long long)p.vertexRuns, (unsigned long long)p.fragmentRuns);
                else
                    std::fprintf(out, "-\t-\t");
                std::fprintf(out, "%llu\t%u\n", (unsigned long long)p.samples, p.emptyDraws);
            }
            std::fclose(out);
        }
    }

    // A bind of targets (none: the pass ends).
    void bind(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth)
    {
        Pass next;
        for (uint32_t i = 0; i < count && targets; ++i) {
            if (!targets[i])
                continue;
            const Texture2D& t = targets[i]->texture();
            // The first target that is not null gives the pass its name, size, level and layer.
            // Further targets add just their format.
            if (next.colors == 0) {
                describe(next, t, targets[i]->desc().mipSlice);
                next.layer = targets[i]->desc().arraySlice;
            }
            if (next.colors < kRenderTargetSlots)
                next.colorFormats[next.colors++] = glStorageFormat(t.desc().format, t.desc().bindFlags).internal;
        }
        if (depth) {
            const Texture2D& t = depth->texture();
            if (next.colors == 0)
                describe(next, t, 0);
            next.depthFormat = glStorageFormat(t.desc().format, t.desc().bindFlags).internal;
        }
        // The depth view goes first and the targets follow by slot, so that a view moved to
        // another slot makes a different key. The pointers are compared but not followed, as the
        // views may be gone by then.
        next.key[0] = depth;
        for (uint32_t i = 0; i < count && targets && i < kRenderTargetSlots; ++i)
            next.key[i + 1] = targets[i];
        // Binding the same set again goes on with the running pass; otherwise code that sets its
        // targets before every draw would get a pass for each.
        if (m_open && std::memcmp(next.key, m_current.key, sizeof(next.key)) == 0)
            return;
        // Closing first charges the time so far to the old pass and starts the clock for the new
        // one. Even with no pass open this matters, since it keeps the time between passes out of
        // the next.
        close();
        if (next.colors == 0 && !depth)
            return;
        m_current = next;
        m_open = true;
    }
    // Before a draw: its counts start (samples only when no other sample count is running).
    void beforeDraw(bool samplesFree)
    {
        if (!m_open)
            return;
        // The queries are made at the first traced draw: element 0 counts samples, 1 vertex shader
        // runs and 2 fragment shader runs. Without a trace none are made.
        if (!m_queries[0]) {
            glCreateQueries(GL_SAMPLES_PASSED, 1, &m_queries[0]);
            m_statistics = epoxy_has_gl_extension("GL_ARB_pipeline_statistics_query");
            if (m_statistics) {
                // Named at their first begin: the driver's create may refuse these targets.
                glGenQueries(2, &m_queries[1]);
            }
        }
        // Kept for draw, which has to end exactly the queries begun here. The predicate may start
        // or stop counting between draws, so the answer can differ from one to the next.
        m_countingSamples = samplesFree;
        if (samplesFree)
            glBeginQuery(GL_SAMPLES_PASSED, m_queries[0]);
        if (m_statistics) {
            glBeginQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB, m_queries[1]);
            glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, m_queries[2]);
        }
        m_counting = true;
    }
    void draw()
    {
        // Draws outside a pass go to a counter of their own. beforeDraw starts no queries for
        // them, so there is nothing to read either.
        ++(m_open ? m_current.draws : m_loose);
        if (!m_counting)
            return;
        m_counting = false;
        GLuint64 value = 0;
        if (m_statistics) {
            // The driver adds a draw's statistics once it has done the draw.
            glFlush();
            glEndQuery(GL_VERTEX_SHADER_INVOCATIONS_ARB);
            glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
            // Asking for the result waits until the GPU has done the draw. This makes a traced run
            // far slower, but lets the same three queries serve every draw.
            glGetQueryObjectui64v(m_queries[1], GL_QUERY_RESULT, &value);
            m_current.vertexRuns += value;
            glGetQueryObjectui64v(m_queries[2], GL_QUERY_RESULT, &value);
            m_current.fragmentRuns += value;
        }
        if (m_countingSamples) {
            glEndQuery(GL_SAMPLES_PASSED);
            glGetQueryObjectui64v(m_queries[0], GL_QUERY_RESULT, &value);
            m_current.samples += value;
            // Adds 1 when the draw passed no sample, for instance when it was wholly hidden or
            // outside the view.
            m_current.emptyDraws += value == 0;
        }
    }
    void clear() noexcept { ++(m_open ? m_current.clears : m_loose); }
    // Work of its own on t (a mip build, a copy): a pass between the two calls, which the bound
    // targets' pass resumes after.
    void beginOwn()
    {
        // The state is saved before close, which clears m_open. The part drawn before the
        // interruption becomes a row of its own, and a later part gets another.
        m_resume = m_open;
        m_resumed = m_current;
        close();
    }
    void endOwn(const Texture2D& t, const char* what, uint32_t draws)
    {
        Pass build;
        describe(build, t, 0);
        // describe writes at most 31 characters, so the suffix starts at 31 at the latest, and its
        // 8 bytes with the closing zero end within the 40 of the label.
        std::snprintf(build.label + std::strlen(build.label), 8, "%s", what);
        build.colors = 1;
        build.colorFormats[0] = glStorageFormat(t.desc().format, t.desc().bindFlags).internal;
        build.draws = draws;
        m_current = build;
        m_open = true;
        close();
        if (m_resume) {
            m_current = m_resumed;
            m_current.draws = m_current.clears = 0;
            m_open = true;
        }
    }
    // The end of a frame: its table is kept.
    void present()
    {
        close();
        // The oldest frame is dropped first, so at most 5 are held when the table is written.
        if (m_kept.size() == kKeptFrames)
            m_kept.erase(m_kept.begin());
        m_kept.push_back(std::move(m_frame));
        // After the move the vector's contents are unspecified by the language, so it is cleared
        // before the next frame adds to it.
        m_frame.clear();
        m_loose = 0;
        write();
        writeFrame();
        ++m_frameIndex;
        // The clock is started again after the files are written, so that their cost is not
        // charged to the first pass of the next frame.
        finish();
    }

private:
    // The frame just kept, appended to the frames file.
    void writeFrame()
    {
        if (!m_frames)
            return;
        // Passes that only cleared are left out, but keep their index: the pass numbers in this
        // file can therefore skip, and still match those of the table.
        const std::vector<Pass>& last = m_kept.back();
        for (size_t i = 0; i < last.size(); ++i)
            if (last[i].draws > 0)
                std::fprintf(m_frames, "%u\t%zu\t%s\t%u\t%u\n", m_frameIndex, i,
                             last[i].label[0] ? last[i].label : "-", last[i].draws, last[i].emptyDraws);
        std::fflush(m_frames);
    }

    struct Pass {
        char label[40] = {};
        uint32_t width = 0, height = 0, level = 0, layer = 0;
        uint32_t colors = 0;
        uint32_t colorFormats[kRenderTargetSlots] = {};
        uint32_t depthFormat = 0;
        uint32_t draws = 0, clears = 0;
        double ms = 0;
        uint64_t vertexRuns = 0, fragmentRuns = 0, samples = 0;
        uint32_t emptyDraws = 0;
        // The identity of the bound set, for bind to compare while the pass runs. It is not used
        // between frames, where alike compares names and sizes instead, as views may have been
        // made anew.
        const void* key[kRenderTargetSlots + 1] = {};
    };
    // The same pass of another frame: same target, size, level, draws and clears.
    static bool alike(const Pass& a, const Pass& b)
    {
        return std::strcmp(a.label, b.label) == 0 && a.width == b.width && a.height == b.height && a.level == b.level &&
               a.colors == b.colors && a.draws == b.draws && a.clears == b.clears;
    }
    static void describe(Pass& p, const Texture2D& t, uint32_t level)
    {
        std::snprintf(p.label, 32, "%s", t.label());
        p.level = level;
        p.width = std::max(1u, t.desc().width >> level);
        p.height = std::max(1u, t.desc().height >> level);
    }
    // Finishes the driver's work and starts the clock for what follows.
    double finish()
    {
        // Waiting for the GPU is what makes a clock on the CPU valid here: without it the time
        // measured would be that of recording commands.
        glFinish();
        const double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const double spent = now - m_since;
        m_since = now;
        return spent;
    }
    void close()
    {
        // finish is called before the test, so the clock is reset even when no pass is open. This
        // also discards the very first interval, which is counted from 0.
        const double spent = finish();
        if (!m_open)
            return;
        m_current.ms = spent;
        m_frame.push_back(m_current);
        m_open = false;
    }

    const char* m_path = nullptr;
    FILE* m_frames = nullptr;
    uint32_t m_frameIndex = 0;
    GLuint m_queries[3] = {};
    bool m_statistics = false;
    bool m_counting = false;
    bool m_countingSamples = false;
    bool m_open = false;
    Pass m_current;
    bool m_resume = false;
    Pass m_resumed;
    uint32_t m_loose = 0;
    double m_since = 0;
    static constexpr size_t kKeptFrames = 5;
    std::vector<Pass> m_frame;
    std::vector<std::vector<Pass>> m_kept; // the last whole frames, oldest first
};

// Setters store what is wanted and note that something changed; they do not touch GL, except for
// targets, the viewport and predicates. A draw then compares with the caches of what GL has and
// sends the difference. Anything here that changes GL state behind those caches must update them
// or mark the part dirty, or a later draw will skip a needed call.
class GlContextState final : public DeviceContext {
public:
    GlContextState()
    {
        glCreateFramebuffers(1, &m_drawFrameBuffer);
        // The second frame buffer is for clears of views that are not bound, so that these do not
        // disturb the attachments the draws use.
        glCreateFramebuffers(1, &m_scratchFrameBuffer);
        // sRGB targets encode what is written into them, as on Direct3D.
        glEnable(GL_FRAMEBUFFER_SRGB);
        glCreateProgramPipelines(1, &m_pipeline);
        glCreateVertexArrays(1, &m_emptyVao);
        glBindProgramPipeline(m_pipeline);
        forgetBindings();
    }
    ~GlContextState() override
    {
        // Everything bound is released while the GL objects of the context still exist. Releasing
        // may destroy the objects, and their destructors call GL.
        clearState();
        if (m_predicate)
            glDeleteQueries(1, &m_predicate);
        glBindProgramPipeline(0);
        glBindVertexArray(0);
        glDeleteProgramPipelines(1, &m_pipeline);
        glDeleteVertexArrays(1, &m_emptyVao);
        glDeleteFramebuffers(1, &m_drawFrameBuffer);
        glDeleteFramebuffers(1, &m_scratchFrameBuffer);
    }

    void* map(Buffer& buffer, MapType type) override
    {
        GlBuffer& b = static_cast<GlBuffer&>(buffer);
        // realized makes the storage first, as the buffer may still be waiting in the queue.
        // Failure is a null pointer, which the caller has to check.
        if (b.desc().usage != Usage::Dynamic || b.mapped || !realized(buffer))
            return nullptr;
        // A discarding map invalidates the whole buffer and leaves the driver to keep what earlier
        // draws still read (new storage, or a wait); making new storage here would have the
        // driver allocate and clear the whole buffer on every map.
        const GLbitfield access = type == MapType::WriteDiscard ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
                                                                : GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        // Without a discard the map does not wait for the GPU: the caller must write just to
        // ranges that no draw still in flight reads. In both cases the whole buffer is mapped and
        // the contents are not to be read.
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
        setRenderTargets(target ? 1u : 0u, &target, depth);
    }
    void setRenderTargets(uint32_t count, RenderTargetView* const* targets, DepthStencilView* depth) override
    {
        // A build still pending would run after the coming draws and overwrite what they put into
        // the lower level, so it has to run before them.
        for (uint32_t i = 0; i < count && targets; ++i)
            if (targets[i] && targets[i]->desc().mipSlice > 0)
                buildPendingMips(targets[i]->texture());
        // All slots are set, those past count to null, so targets of an earlier call do not stay
        // bound. This has to come before the views are checked below, since boundAsTarget reads
        // m_targets and m_depthTarget.
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
            hold(m_targets[i], i < count && targets ? targets[i] : nullptr);
        hold(m_depthTarget, depth);
        m_drawReady = false;
        if (m_trace.on())
            m_trace.bind(count, targets, depth);
        attachAll(m_drawFrameBuffer, m_targets, kRenderTargetSlots, depth);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFrameBuffer);
        m_drawFrameBufferBound = true;
        // A texture is never read and written at once: its shader views are unbound.
        for (auto& stage : m_resources)
            for (View*& view : stage)
                if (view && boundAsTarget(*view))
                    hold(view, static_cast<View*>(nullptr));
    }
    // A render target's build waits for the first read of its lower levels (a draw sampling it,
    // a copy, a read back) or a write below level 0: a chain no draw samples is never built.
    // Other textures are built at once, as they load.
    void generateMips(TextureView& view) override
    {
        GlTexture& texture = static_cast<GlTexture&>(view.texture());
        // Textures made without the flag are passed over silently. realized makes sure there is
        // storage whose lower levels can be built.
        if (!(texture.desc().miscFlags & ResourceMiscGenerateMips) || !realized(texture))
            return;
        texture.mipsPending.store(true, std::memory_order_release);
        // The build runs when a draw binds the texture: the next draw goes through prepare whole.
        m_drawReady = false;
        if (!(texture.desc().bindFlags & BindRenderTarget))
            buildPendingMips(texture);
    }
    void buildPendingMips(GlTexture& texture)
    {
        // The exchange takes the request and clears it in one step, so the build runs once for
        // each request, whichever reader comes first. Without one this is cheap, which matters as
        // bindStage calls it for every texture it binds.
        if (!texture.mipsPending.exchange(false, std::memory_order_acq_rel) || !texture.name)
            return;
        const bool traced = m_trace.on();
        if (traced)
            m_trace.beginOwn();
        glGenerateTextureMipmap(texture.name);
        // One draw is noted for each level below the first, so a texture of 11 levels shows 10.
        if (traced)
            m_trace.endOwn(texture, " mips", texture.desc().mipLevels - 1);
    }
    void buildPendingMips(Texture2D& texture) { buildPendingMips(static_cast<GlTexture&>(texture)); }
    bool copyTexture(Texture2D& destination, Texture2D& source) override
    {
        const Texture2DDesc& d = destination.desc();
        const Texture2DDesc& s = source.desc();
        // The textures must match in every one of these, since whole levels are copied without
        // scaling or conversion. Copying a texture onto itself is turned down as well.
        if (&destination == &source || d.width != s.width || d.height != s.height || d.mipLevels != s.mipLevels ||
            d.arraySize != s.arraySize || d.format != s.format || d.sampleCount != s.sampleCount ||
            !realized(destination) || !realized(source))
            return false;
        const GLenum target = s.sampleCount > 1 ? (s.arraySize > 1 ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_MULTISAMPLE)
                                                : (s.arraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D);
        // The source's lower levels are about to be read, so a build asked for earlier must be
        // done by now.
        buildPendingMips(source);
        // Every level is overwritten: a build asked for the old contents is void.
        static_cast<GlTexture&>(destination).mipsPending.store(false, std::memory_order_relaxed);
        if (m_trace.on())
            m_trace.beginOwn();
        for (uint32_t level = 0; level < s.mipLevels; ++level)
            glCopyImageSubData(realized(source), target, GLint(level), 0, 0, 0, realized(destination), target,
                               GLint(level), 0, 0, 0, GLsizei(GlTexture::levelSize(s.width, level)),
                               GLsizei(GlTexture::levelSize(s.height, level)), GLsizei(s.arraySize));
        if (m_trace.on())
            m_trace.endOwn(destination, " copy", 0);
        return true;
    }
    bool readSubresource(Texture2D& texture, uint32_t level, uint32_t slice, void* out, uint32_t size) override
    {
        GlTexture& t = static_cast<GlTexture&>(texture);
        const Texture2DDesc& d = t.desc();
        // The format of the description is used, even if the storage is the 16-bit float
        // replacement: GL converts while reading, and the caller gets the layout it asked the
        // texture to have.
        const GlTextureFormat format = glStorageFormat(d.format, d.bindFlags);
        if (level >= d.mipLevels || slice >= d.arraySize || d.sampleCount > 1 || !format.internal || !realized(t))
            return false;
        buildPendingMips(t);
        const uint32_t w = GlTexture::levelSize(d.width, level), h = GlTexture::levelSize(d.height, level);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (format.depth) {
            // The size must fit exactly, here and below, so a caller with a wrong idea of the
            // layout is refused before GL writes. Depth is returned as one 32-bit float a pixel
            // whatever is stored: 256 by 256 needs 262144 bytes.
            if (size != w * h * 4)
                return false;
            glGetTextureSubImage(t.name, GLint(level), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1,
                                 GL_DEPTH_COMPONENT, GL_FLOAT, GLsizei(size), out);
        } else if (format.compressed) {
            if (size != glRowBytes(format, w) * glRowCount(format, h))
                return false;
            glGetCompressedTextureSubImage(t.name, GLint(level), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1,
                                           GLsizei(size), out);
        } else {
            if (size != glRowBytes(format, w) * h)
                return false;
            glGetTextureSubImage(t.name, GLint(level), 0, 0, GLint(slice), GLsizei(w), GLsizei(h), 1, format.format,
                                 format.type, GLsizei(size), out);
        }
        // Texture rows run top down on both sides: GL's first row is Direct3D's top row.
        return true;
    }
    void setViewport(const Viewport& v) override
    {
        // The rectangle is passed on without turning it over, because the device has set the
        // window origin to the upper left with glClipControl. It goes to GL at once and is not
        // part of the cached state.
        glViewportIndexedf(0, v.x, v.y, v.width, v.height);
        glDepthRangeIndexed(0, v.minDepth, v.maxDepth);
    }
    void clearRenderTargetView(RenderTargetView& target, const float rgba[4]) override
    {
        // Clears ignore the scissor rectangle and the write masks, as on Direct3D. A bound target
        // is cleared through the draw frame buffer: no frame buffer change between the clear and
        // the draws after it, which lets the driver fold the clear into them.
        if (target.desc().mipSlice > 0)
            buildPendingMips(target.texture());
        GLuint frameBuffer = m_scratchFrameBuffer;
        GLint drawBuffer = 0;
        // The match is by view, not by texture: another view of a bound texture is cleared through
        // the scratch frame buffer. The draw buffer number is the slot, so a target in slot 2 is
        // cleared as draw buffer 2.
        if (const int32_t slot = boundSlot(target); slot >= 0) {
            frameBuffer = m_drawFrameBuffer;
            drawBuffer = slot;
        } else {
            RenderTargetView* targets[1] = {&target};
            attachAll(m_scratchFrameBuffer, targets, 1, nullptr);
        }
        // GL's clears do obey the scissor test and the colour mask, so both are opened for this
        // draw buffer and put back by the next draw.
        prepareBlit(uint32_t(drawBuffer));
        if (m_trace.on())
            m_trace.clear();
        // Integer targets take the colour converted to integers, as on Direct3D.
        const GlTextureFormat format = glTextureFormat(target.desc().format);
        const GLenum upload = format.format;
        const bool integer = upload == GL_RED_INTEGER || upload == GL_RG_INTEGER || upload == GL_RGB_INTEGER ||
                             upload == GL_RGBA_INTEGER;
        const bool sint = format.type == GL_BYTE || format.type == GL_SHORT || format.type == GL_INT;
        // The call must fit the kind of the target, as GL leaves the result undefined otherwise.
        // The cast drops the fraction: 3.7 clears to 3 and -3.7 to -3.
        if (integer && sint) {
            GLint values[4];
            for (int i = 0; i < 4; ++i)
                values[i] = GLint(rgba[i]);
            glClearNamedFramebufferiv(frameBuffer, GL_COLOR, drawBuffer, values);
        } else if (integer) {
            GLuint values[4];
            for (int i = 0; i < 4; ++i)
                values[i] = rgba[i] > 0.0f ? GLuint(rgba[i]) : 0u;
            glClearNamedFramebufferuiv(frameBuffer, GL_COLOR, drawBuffer, values);
        } else {
            glClearNamedFramebufferfv(frameBuffer, GL_COLOR, drawBuffer, rgba);
        }
    }
    void clearDepthStencilView(DepthStencilView& depth, float value, uint8_t stencil) override
    {
        // The flag is tested along with the pointer: after clearState the draw frame buffer is no
        // longer the one being drawn to.
        const bool bound = m_drawFrameBufferBound && m_depthTarget == &depth;
        const GLuint frameBuffer = bound ? m_drawFrameBuffer : m_scratchFrameBuffer;
        if (!bound)
            attachAll(m_scratchFrameBuffer, nullptr, 0, &depth);
        scissorOff();
        // With the depth mask off GL would leave the depth as it is. The cache is updated with the
        // call, and the depth part marked dirty, so the next draw restores the mask its state
        // wants.
        if (!m_applied.depthMask || !m_appliedKnown)
            glDepthMask(GL_TRUE);
        m_applied.depthMask = true;
        m_pipelineDirty |= kDepthPart;
        glStencilMask(0xff);
        if (m_trace.on())
            m_trace.clear();
        // Depth and stencil are cleared by one call where the storage has both; the other form is
        // for storage without stencil, where the stencil value is ignored.
        if (glStorageFormat(depth.texture().desc().format, depth.texture().desc().bindFlags).stencil)
            glClearNamedFramebufferfi(frameBuffer, GL_DEPTH_STENCIL, 0, value, GLint(stencil));
        else
            glClearNamedFramebufferfv(frameBuffer, GL_DEPTH, 0, &value);
    }
    bool readBuffer(Buffer& buffer, void* out, uint32_t offset, uint32_t size) override
    {
        // Added in 64 bits, so that an offset near the top of the range cannot wrap to a small sum
        // and pass.
        if (uint64_t(offset) + size > buffer.desc().byteWidth || !realized(buffer))
            return false;
        if (size)
            glGetNamedBufferSubData(realized(buffer), GLintptr(offset), GLsizeiptr(size), out);
        return true;
    }
    bool readTexture(Texture2D& texture, void* out) override
    {
        const Texture2DDesc& desc = texture.desc();
        // Limited to a single 8-bit RGBA image, of which level 0 is read. The caller must provide
        // width * height * 4 bytes; there is no size to check it against.
        if (desc.format != Format::R8G8B8A8Unorm || desc.sampleCount > 1 || desc.arraySize > 1 || !realized(texture))
            return false;
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(realized(texture), 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(desc.width * desc.height * 4), out);
        return true;
    }
    bool writeTexture(Texture2D& texture, const void* pixels) override
    {
        const Texture2DDesc& desc = texture.desc();
        // Takes the same textures as readTexture and replaces level 0 whole, from rows packed
        // without padding.
        if (desc.format != Format::R8G8B8A8Unorm || desc.sampleCount > 1 || desc.arraySize > 1 || !pixels ||
            !realized(texture))
            return false;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(realized(texture), 0, 0, 0, GLsizei(desc.width), GLsizei(desc.height), GL_RGBA,
                            GL_UNSIGNED_BYTE, pixels);
        return true;
    }

    void setInputLayout(InputLayout* layout) override
    {
        if (hold(m_layout, layout))
            m_drawReady = false;
    }
    void setPrimitiveTopology(PrimitiveTopology topology) override { m_topology = topology; }
    void setVertexBuffers(uint32_t startSlot, uint32_t count, Buffer* const* buffers, const uint32_t* strides,
                          const uint32_t* offsets) override
    {
        for (uint32_t i = 0; i < count && startSlot + i < kVertexBufferSlots; ++i) {
            VertexBufferSlot& slot = m_vertexBuffers[startSlot + i];
            Buffer* buffer = buffers ? buffers[i] : nullptr;
            const uint32_t stride = strides ? strides[i] : 0, offset = offsets ? offsets[i] : 0;
            // hold stands first because the others are skipped once one is true, and the buffer
            // has to be stored in any case. Each slot has one bit in the mask, so bindVertexInput
            // sends just the slots that changed.
            if (hold(slot.buffer, buffer) || slot.stride != stride || slot.offset != offset) {
                m_vertexBuffersDirty |= 1u << (startSlot + i);
                m_drawReady = false;
            }
            slot.stride = stride;
            slot.offset = offset;
        }
    }
    void setIndexBuffer(Buffer* buffer, Format format, uint32_t offset) override
    {
        // Only the buffer itself is state in GL. Format and offset are arguments of the draw call,
        // read there from the members, so changing them leaves the draw ready.
        if (hold(m_indexBuffer, buffer)) {
            m_indexBufferDirty = true;
            m_drawReady = false;
        }
        m_indexFormat = format;
        m_indexOffset = offset;
    }
    void setShader(ShaderStage stage, Shader* shader) override
    {
        // A shader of the wrong stage is ignored and the one bound before stays. prepare uses the
        // array index as the stage, without looking again.
        if (shader && shader->stage() != stage)
            return;
        if (hold(m_shaders[int32_t(stage)], shader))
            m_drawReady = false;
    }
    void setConstantBuffers(ShaderStage stage, uint32_t startSlot, uint32_t count, Buffer* const* buffers) override
    {
        for (uint32_t i = 0; i < count && startSlot + i < kConstantBufferSlots; ++i)
            if (hold(m_constantBuffers[int32_t(stage)][startSlot + i], buffers ? buffers[i] : nullptr))
                m_drawReady = false;
    }
    void setShaderResources(ShaderStage stage, uint32_t startSlot, uint32_t count, View* const* views) override
    {
        // A view of a texture bound as a target is bound as null, as on Direct3D.
        for (uint32_t i = 0; i < count && startSlot + i < kShaderResourceSlots; ++i) {
            View* view = views ? views[i] : nullptr;
            if (hold(m_resources[int32_t(stage)][startSlot + i], view && boundAsTarget(*view) ? nullptr : view))
                m_drawReady = false;
        }
    }
    void setSamplers(ShaderStage stage, uint32_t startSlot, uint32_t count, SamplerState* const* samplers) override
    {
        for (uint32_t i = 0; i < count && startSlot + i < kSamplerSlots; ++i)
            if (hold(m_samplers[int32_t(stage)][startSlot + i], samplers ? samplers[i] : nullptr))
                m_drawReady = false;
    }

    void setRasterizerState(RasterizerState* state) override
    {
        if (hold(m_rasterizerState, state))
            m_pipelineDirty |= kRasterizerPart;
    }
    // No stencil test: the reference is not used.
    void setDepthStencilState(DepthStencilState* state, uint32_t) override
    {
        if (hold(m_depthStencilState, state))
            m_pipelineDirty |= kDepthPart;
    }
    void setBlendState(BlendState* state, const float blendFactor[4], uint32_t sampleMask) override
    {
        // hold is called first so that the short cut of the or cannot skip storing the state.
        bool changed = hold(m_blendState, state) || m_sampleMask != sampleMask;
        for (int i = 0; i < 4; ++i) {
            const float factor = blendFactor ? blendFactor[i] : 1.0f;
            // Written so that a factor that is not a number counts as changed, because it compares
            // unequal even to itself. Without a factor, 1 is used for all four.
            changed = changed || !(m_blendFactor[i] == factor);
            m_blendFactor[i] = factor;
        }
        m_sampleMask = sampleMask;
        if (changed)
            m_pipelineDirty |= kBlendPart;
    }
    void setScissorRects(uint32_t count, const Rect* rects) override
    {
        // Only the first rectangle is kept. Without one the default Rect stands, which matters
        // just when the rasterizer state turns the scissor test on.
        m_scissorRect = count && rects ? rects[0] : Rect{};
        m_pipelineDirty |= kRasterizerPart;
    }

    void draw(uint32_t vertexCount, uint32_t startVertex) override { drawInstanced(vertexCount, 1, startVertex, 0); }
    void drawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override
    {
        drawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
    }
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertex,
                       uint32_t startInstance) override
    {
        const GLenum mode = glTopology(m_topology);
        // The quick test comes first: when nothing has changed since the last draw, prepare is not
        // called. When it is, and answers false, the draw is dropped without a message.
        if (vertexCountPerInstance == 0 || instanceCount == 0 || mode == GL_NONE ||
            !(drawReady(false) || prepare(false)))
            return;
        if (m_trace.on())
            m_trace.beforeDraw(!m_counting);
        // The start instance offsets the per-instance attributes, but GL does not add it to
        // gl_InstanceID, which counts from 0 in every draw.
        glDrawArraysInstancedBaseInstance(mode, GLint(startVertex), GLsizei(vertexCountPerInstance),
                                          GLsizei(instanceCount), startInstance);
        if (m_trace.on())
            m_trace.draw();
    }
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndex,
                              int32_t baseVertex, uint32_t startInstance) override
    {
        const GLenum mode = glTopology(m_topology);
        GLenum type = GL_NONE;
        uint32_t indexBytes = 0;
        if (m_indexFormat == Format::R16Uint) {
            type = GL_UNSIGNED_SHORT;
            indexBytes = 2;
        } else if (m_indexFormat == Format::R32Uint) {
            type = GL_UNSIGNED_INT;
            indexBytes = 4;
        }
        // The index buffer must be checked before prepare, which binds it without looking for
        // null.
        if (indexCountPerInstance == 0 || instanceCount == 0 || mode == GL_NONE || type == GL_NONE || !m_indexBuffer ||
            !(drawReady(true) || prepare(true)))
            return;
        // GL wants the start as a byte offset in the index buffer, passed as a pointer. With a
        // buffer offset of 256 and 16-bit indices, start index 30 gives 256 + 30 * 2 = 316.
        const uintptr_t offset = uintptr_t(m_indexOffset) + uintptr_t(startIndex) * indexBytes;
        if (m_trace.on())
            m_trace.beforeDraw(!m_counting);
        glDrawElementsInstancedBaseVertexBaseInstance(mode, GLsizei(indexCountPerInstance), type,
                                                      reinterpret_cast<const void*>(offset), GLsizei(instanceCount),
                                                      baseVertex, startInstance);
        if (m_trace.on())
            m_trace.draw();
    }

    void beginPredicate() override
    {
        if (m_counting)
            return;
        // One query is used again and again, so it must stop gating draws before it counts anew.
        // The draws that feed it are then not skipped by its own old result.
        setPredicated(false);
        if (!m_predicate)
            glCreateQueries(GL_ANY_SAMPLES_PASSED, 1, &m_predicate);
        glBeginQuery(GL_ANY_SAMPLES_PASSED, m_predicate);
        m_counting = true;
    }
    void endPredicate() override
    {
        if (!m_counting)
            return;
        // From here setPredicated may be turned on. The flag stays set for good, as the query
        // keeps its last result until the next count.
        glEndQuery(GL_ANY_SAMPLES_PASSED);
        m_counting = false;
        m_predicateReady = true;
    }
    void setPredicated(bool on) override
    {
        // Turning it on is quietly refused while there is no result to test, or while counting.
        // Draws then run as if they were not predicated.
        on = on && m_predicateReady && !m_counting;
        if (on == m_predicated)
            return;
        // The wait mode holds drawing until the result is known, so hidden draws are skipped for
        // sure. GL allows no nesting here, which the comparison above prevents.
        if (on)
            glBeginConditionalRender(m_predicate, GL_QUERY_WAIT);
        else
            glEndConditionalRender();
        m_predicated = on;
    }

    void clearState() override
    {
        // The predicate is ended first: setPredicated refuses to act on a running count, and a
        // query left open would go on counting later draws.
        endPredicate();
        setPredicated(false);
        setRenderTargets(0, nullptr, nullptr);
        // setRenderTargets has just bound the emptied draw frame buffer, so this has to follow it,
        // as does the flag.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        m_drawFrameBufferBound = false;
        hold(m_layout, static_cast<InputLayout*>(nullptr));
        m_topology = PrimitiveTopology::Undefined;
        for (VertexBufferSlot& slot : m_vertexBuffers) {
            hold(slot.buffer, static_cast<Buffer*>(nullptr));
            slot.stride = slot.offset = 0;
        }
        hold(m_indexBuffer, static_cast<Buffer*>(nullptr));
        m_indexFormat = Format::Unknown;
        m_indexOffset = 0;
        for (int32_t s = 0; s < kShaderStageCount; ++s) {
            hold(m_shaders[s], static_cast<Shader*>(nullptr));
            for (Buffer*& buffer : m_constantBuffers[s])
                hold(buffer, static_cast<Buffer*>(nullptr));
            for (View*& view : m_resources[s])
                hold(view, static_cast<View*>(nullptr));
            for (SamplerState*& sampler : m_samplers[s])
                hold(sampler, static_cast<SamplerState*>(nullptr));
        }
        // These go through the setters so that the references are dropped and the parts marked
        // dirty together. The next draw then uses the default descriptions.
        setRasterizerState(nullptr);
        setDepthStencilState(nullptr, 0);
        setBlendState(nullptr, nullptr, ~0u);
        setScissorRects(0, nullptr);
        m_vertexBuffersDirty = ~0u;
        m_indexBufferDirty = true;
        m_drawReady = false;
    }
    void flush() override
    {
        glFlush();
    }

    // Clears and the present blit ignore the scissor rectangle and write all of target 0.
    void scissorOff()
    {
        // The cached value can be trusted just once the state has been applied, so before the
        // first draw the call is made regardless. Marking the part dirty makes the next draw turn
        // the test on again if its state wants it.
        if (m_applied.scissor || !m_appliedKnown)
            glDisable(GL_SCISSOR_TEST);
        m_applied.scissor = false;
        m_pipelineDirty |= kRasterizerPart;
    }
    void prepareBlit(uint32_t drawBuffer = 0)
    {
        scissorOff();
        // Only the mask of this draw buffer is opened; the cache records it, so applyTargets sees
        // the difference at the next draw and restores the mask.
        if (m_applied.targets[drawBuffer].mask != ColorWriteAll || !m_appliedKnown)
            glColorMaski(drawBuffer, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        m_applied.targets[drawBuffer].mask = ColorWriteAll;
        m_pipelineDirty |= kBlendPart;
    }

private:
    struct VertexBufferSlot {
        Buffer* buffer = nullptr;
        uint32_t stride = 0;
        uint32_t offset = 0;
    };
    struct StorageBinding {
        GLuint buffer = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    // The GL bindings the context caches, by binding number.
    static constexpr uint32_t kCachedBindings = 96;

    // The slot of target in the draw frame buffer while that is bound, else -1.
    int32_t boundSlot(const RenderTargetView& target) const
    {
        // Without this test a clear after clearState could go through a frame buffer that is no
        // longer bound for drawing.
        if (!m_drawFrameBufferBound)
            return -1;
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
            if (m_targets[i] == &target)
                return int32_t(i);
        return -1;
    }

    // Whether view reads a texture bound as a target.
    bool boundAsTarget(View& view) const
    {
        // Buffer views cannot be targets. For textures the comparison is of the whole texture, not
        // of levels or layers, so a view of any level is refused while another level is being
        // drawn to.
        auto* textureView = dynamic_cast<TextureView*>(&view);
        if (!textureView)
            return false;
        const Texture2D* texture = &textureView->texture();
        for (RenderTargetView* target : m_targets)
            if (target && &target->texture() == texture)
                return true;
        return m_depthTarget && &m_depthTarget->texture() == texture;
    }

    void attachAll(GLuint frameBuffer, RenderTargetView* const* targets, uint32_t count, DepthStencilView* depth)
    {
        GLenum drawBuffers[kRenderTargetSlots];
        // Every slot is written, with 0 where there is no target, so that nothing from an earlier
        // use of this frame buffer is left. Attachments of different sizes would otherwise shrink
        // the area drawn.
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
            RenderTargetView* target = i < count ? targets[i] : nullptr;
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + i;
            if (target)
                static_cast<GlRenderTargetView*>(target)->attach(frameBuffer, attachment);
            else
                glNamedFramebufferTexture(frameBuffer, attachment, 0, 0);
            // The draw buffer number equals the slot, with gaps given as GL_NONE. Clears, blending
            // and colour masks all index by it.
            drawBuffers[i] = target ? attachment : GL_NONE;
        }
        glNamedFramebufferDrawBuffers(frameBuffer, GLsizei(kRenderTargetSlots), drawBuffers);
        attachDepth(frameBuffer, depth);
    }
    void attachDepth(GLuint frameBuffer, DepthStencilView* depth)
    {
        // Without a depth view both points are detached by one call, since the name is then 0. A
        // texture without stencil goes to the depth point alone, and the stencil point is emptied
        // first in case the last texture is still attached there.
        GLenum attachment = GL_DEPTH_STENCIL_ATTACHMENT;
        if (depth && !glStorageFormat(depth->texture().desc().format, depth->texture().desc().bindFlags).stencil)
            attachment = GL_DEPTH_ATTACHMENT;
        if (attachment == GL_DEPTH_ATTACHMENT)
            glNamedFramebufferTexture(frameBuffer, GL_STENCIL_ATTACHMENT, 0, 0);
        glNamedFramebufferTexture(frameBuffer, attachment, depth ? realized(depth->texture()) : 0, 0);
    }

    void forgetBindings()
    {
        // ~0u stands for unknown, because 0 is a real answer: it means that nothing is bound. A
        // comparison with ~0u fails for any wanted name, so the next draw binds it.
        m_stagePrograms[0] = m_stagePrograms[1] = ~0u;
        m_boundVao = ~0u;
        for (uint32_t i = 0; i < kCachedBindings; ++i) {
            m_uniformBindings[i] = ~0u;
            m_textureUnits[i] = ~0u;
            m_samplerUnits[i] = ~0u;
            m_storageBindings[i] = StorageBinding{~0u, 0, 0};
        }
        m_vertexBuffersDirty = ~0u;
        m_indexBufferDirty = true;
        // Why a count is needed: texture 7 is bound to unit 3 and deleted, GL empties the unit,
        // and a new texture gets the name 7. The cache would still say that 7 is on unit 3, and
        // the new texture would not be bound.
        m_deletionsSeen = g_deletions;
        m_drawReady = false;
    }

    // Whether GL has everything the last draw bound and nothing has changed since, the
    // fixed-function state included: a draw then binds nothing.
    bool drawReady(bool indexed) const { return bindingsReady(indexed) && !m_pipelineDirty; }
    // Whether GL has everything the last draw bound, the fixed-function state aside.
    bool bindingsReady(bool indexed) const
    {
        // The index buffer has its own test, because a draw without indices leaves it unbound and
        // can still end up ready. An indexed draw after it must go through prepare.
        return m_drawReady && m_deletionsSeen == g_deletions && (!indexed || !m_indexBufferDirty);
    }
    // Binds what the draw reads; false when it must draw nothing (no vertex shader, a shader that
    // failed to build).
    bool prepare(bool indexed)
    {
        // Nothing the last draw bound has changed since: GL has it all, but for the fixed-function
        // state when a state or a clear changed it.
        if (bindingsReady(indexed)) {
            if (m_pipelineDirty) {
                // The outputs of the last full pass still hold, because a new shader would have
                // cleared m_drawReady.
                applyPipeline(m_pipelineDirty, m_pipelineOutputs);
                m_pipelineDirty = 0;
            }
            return true;
        }
        if (m_deletionsSeen != g_deletions)
            forgetBindings();
        GlShader* shaders[kShaderStageCount] = {static_cast<GlShader*>(m_shaders[0]),
                                                 static_cast<GlShader*>(m_shaders[1])};
        // GL cannot draw without a vertex stage. A pixel shader may be missing, in which case its
        // program stays 0 and the stage is emptied.
        if (!shaders[0])
            return false;
        GLuint programs[kShaderStageCount] = {};
        // Programs are made before anything is bound, since linking deletes the trial program and
        // would make bindings set earlier in this call doubtful.
        for (int32_t s = 0; s < kShaderStageCount; ++s)
            if (shaders[s] && !(programs[s] = shaders[s]->realizedProgram()))
                return false;
        // Realising may have freed nothing, but a program made now may reuse a deleted name.
        if (m_deletionsSeen != g_deletions)
            forgetBindings();
        const GLbitfield stageBits[kShaderStageCount] = {GL_VERTEX_SHADER_BIT, GL_FRAGMENT_SHADER_BIT};
        for (int32_t s = 0; s < kShaderStageCount; ++s)
            if (m_stagePrograms[s] != programs[s]) {
                glUseProgramStages(m_pipeline, stageBits[s], programs[s]);
                m_stagePrograms[s] = programs[s];
            }
        // The fixed-function state is worked out again only when something it is made from changed.
        const uint32_t outputs = shaders[1] ? shaders[1]->outputTargets : 0u;
        // The pixel shader's outputs go into the colour masks, so a shader that writes other
        // targets makes the blend part dirty although no blend state has changed.
        const uint8_t parts = uint8_t(m_pipelineDirty | (outputs != m_pipelineOutputs ? kBlendPart : 0));
        if (parts || !m_appliedKnown) {
            applyPipeline(parts, outputs);
            m_pipelineDirty = 0;
            m_pipelineOutputs = outputs;
        }

        bindVertexInput(indexed);
        for (int32_t s = 0; s < kShaderStageCount; ++s)
            if (shaders[s])
                bindStage(s, *shaders[s]);
        // Realizing a resource during the binding above may itself delete a name. The count then
        // differs, and the next draw starts from forgotten bindings instead of being skipped as
        // ready.
        m_drawReady = m_deletionsSeen == g_deletions;
        return true;
    }

    // Sets in GL the parts of the fixed-function state that the bound states want and GL does not
    // have (everything the first time). Only the targets the pixel shader writes (outputs, one bit
    // a location) take colour, so without a pixel shader only depth is written, as on Direct3D.
    void applyPipeline(uint8_t parts, uint32_t outputs)
    {
        // Before the first application the content of m_applied is just its initial values, so
        // every call is made and nothing is compared.
        const bool all = !m_appliedKnown;
        if (all || (parts & kRasterizerPart))
            applyRasterizer(all);
        if (all || (parts & kDepthPart))
            applyDepth(all);
        if (all || (parts & kBlendPart))
            applyBlend(outputs, all);
        m_appliedKnown = true;
    }

    void applyRasterizer(bool all)
    {
        GlPipelineState& a = m_applied;
        const RasterizerDesc& r = m_rasterizerState ? m_rasterizerState->desc() : kDefaultRasterizer;
        const GLenum polygonMode = r.fillMode == FillMode::Wireframe ? GL_LINE : GL_FILL;
        // The cache is assigned inside the call's argument, here and below, so that GL and
        // m_applied change together.
        if (all || a.polygonMode != polygonMode)
            glPolygonMode(GL_FRONT_AND_BACK, a.polygonMode = polygonMode);
        const bool cull = r.cullMode != CullMode::None;
        if (all || a.cull != cull)
            setEnabled(GL_CULL_FACE, a.cull = cull);
        const GLenum cullFace = r.cullMode == CullMode::Front ? GL_FRONT : GL_BACK;
        if (all || a.cullFace != cullFace)
            glCullFace(a.cullFace = cullFace);
        // The upper left origin turns the window over: GL's clockwise is clockwise on screen.
        const GLenum frontFace = r.frontCounterClockwise ? GL_CCW : GL_CW;
        if (all || a.frontFace != frontFace)
            glFrontFace(a.frontFace = frontFace);
        const float offsetFactor = r.slopeScaledDepthBias;
        const float offsetUnits = float(r.depthBias);
        // With both values zero the offset would do nothing, so its tests are turned off. The
        // three capabilities go together, since any of them could apply depending on the polygon
        // mode.
        const bool offset = offsetFactor != 0.0f || offsetUnits != 0.0f;
        if (all || a.offset != offset) {
            setEnabled(GL_POLYGON_OFFSET_FILL, offset);
            setEnabled(GL_POLYGON_OFFSET_LINE, offset);
            setEnabled(GL_POLYGON_OFFSET_POINT, offset);
            a.offset = offset;
        }
        // GL keeps the offsets and the rectangle it was last given while their tests are off.
        if (all || (offset && (a.offsetFactor != offsetFactor || a.offsetUnits != offsetUnits))) {
            glPolygonOffset(offsetFactor, offsetUnits);
            a.offsetFactor = offsetFactor;
            a.offsetUnits = offsetUnits;
        }
        // Direct3D's switch clips and GL's clamps, so the meaning is reversed: clipping off means
        // clamping on.
        const bool depthClamp = !r.depthClipEnable;
        if (all || a.depthClamp != depthClamp)
            setEnabled(GL_DEPTH_CLAMP, a.depthClamp = depthClamp);
        const bool scissor = r.scissorEnable;
        if (all || a.scissor != scissor)
            setEnabled(GL_SCISSOR_TEST, a.scissor = scissor);
        // The upper left origin makes window rows run top down, as a Direct3D rectangle's do.
        const Rect& rect = m_scissorRect;
        const Rect& was = a.scissorRect;
        if (all || (scissor && (was.left != rect.left || was.top != rect.top || was.right != rect.right ||
                                was.bottom != rect.bottom))) {
            // A rectangle turned inside out gets a size of 0 and so passes nothing: left 100 and
            // right 50 would give -50, which GL refuses as an error, leaving the old rectangle in
            // force.
            glScissorIndexed(0, rect.left, rect.top, rect.right > rect.left ? rect.right - rect.left : 0,
                             rect.bottom > rect.top ? rect.bottom - rect.top : 0);
            a.scissorRect = rect;
        }
    }

    void applyDepth(bool all)
    {
        GlPipelineState& a = m_applied;
        const DepthStencilDesc& d = m_depthStencilState ? m_depthStencilState->desc() : kDefaultDepthStencil;
        if (all || a.depthTest != d.depthEnable)
            setEnabled(GL_DEPTH_TEST, a.depthTest = d.depthEnable);
        const bool depthMask = d.depthWriteMask == DepthWriteMask::All;
        if (all || a.depthMask != depthMask)
            glDepthMask((a.depthMask = depthMask) ? GL_TRUE : GL_FALSE);
        const GLenum depthFunc = glComparisonFunc(d.depthFunc);
        if (all || a.depthFunc != depthFunc)
            glDepthFunc(a.depthFunc = depthFunc);
    }

    void applyBlend(uint32_t outputs, bool all)
    {
        GlPipelineState& a = m_applied;
        const BlendDesc& b = m_blendState ? m_blendState->desc() : kDefaultBlend;
        GlTargetState w[kRenderTargetSlots];
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
            const RenderTargetBlendDesc& e = b.renderTarget[b.independentBlendEnable ? i : 0];
            GlTargetState& t = w[i];
            // Without independent blending the first target's translation stands for all.
            if (i == 0 || b.independentBlendEnable) {
                t.blend = e.blendEnable;
                t.src = glBlendFactor(e.srcBlend);
                t.dst = glBlendFactor(e.destBlend);
                t.srcAlpha = glBlendFactor(e.srcBlendAlpha);
                t.dstAlpha = glBlendFactor(e.destBlendAlpha);
                t.op = glBlendOperation(e.blendOp);
                t.opAlpha = glBlendOperation(e.blendOpAlpha);
            } else {
                t = w[0];
            }
            // Two masks meet here: what the state lets through and what the shader writes. With
            // outputs equal to 1 just target 0 keeps its mask, and the others get 0. Without a
            // pixel shader all get 0.
            t.mask = outputs & (1u << i) ? uint8_t(e.renderTargetWriteMask & ColorWriteAll) : uint8_t(0);
        }
        applyTargets(w, !b.independentBlendEnable, all);
        // applyTargets compares the wanted values with the cache, so the cache may be updated just
        // after it has returned.
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i)
            a.targets[i] = w[i];
        // Compared by bytes, so a factor that is not a number equals itself here and is not sent
        // at every change of the blend part.
        if (all || std::memcmp(a.blendColor, m_blendFactor, sizeof(a.blendColor)) != 0) {
            glBlendColor(m_blendFactor[0], m_blendFactor[1], m_blendFactor[2], m_blendFactor[3]);
            std::memcpy(a.blendColor, m_blendFactor, sizeof(a.blendColor));
        }
        const uint32_t sampleMask = m_sampleMask;
        // A full mask is the same as no mask, so the test is turned off for it. The two sides of
        // the comparison ask whether each mask is full, which tells if the switch has to change.
        if (all || (a.sampleMask == ~0u) != (sampleMask == ~0u))
            setEnabled(GL_SAMPLE_MASK, sampleMask != ~0u);
        if (sampleMask != ~0u && (all || a.sampleMask != sampleMask))
            glSampleMaski(0, sampleMask);
        a.sampleMask = sampleMask;
    }

    // Blending and write masks per target: one call for all targets where they all want the same.
    // uniform: every target wants the blending of the first (its write mask aside).
    void applyTargets(const GlTargetState* w, bool uniform, bool all)
    {
        GlTargetState* a = m_applied.targets;
        // The same flags say whether the wanted targets agree with each other; the changed flags
        // whether any differs from what GL has. A single call is made when both hold, single
        // targets are set when they disagree, and nothing is sent when nothing changed.
        bool sameEnable = true, sameFunc = true, sameEquation = true, sameMask = true;
        bool enableChanged = all, funcChanged = all, equationChanged = all, maskChanged = all;
        // Where both GL and the draw have one blending for all targets, the first stands for all.
        if (uniform && m_appliedUniform) {
            enableChanged = enableChanged || a[0].blend != w[0].blend;
            funcChanged = funcChanged || !a[0].sameFunc(w[0]);
            equationChanged = equationChanged || !a[0].sameEquation(w[0]);
        } else {
            for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
                sameEnable = sameEnable && w[i].blend == w[0].blend;
                sameFunc = sameFunc && w[i].sameFunc(w[0]);
                sameEquation = sameEquation && w[i].sameEquation(w[0]);
                enableChanged = enableChanged || a[i].blend != w[i].blend;
                funcChanged = funcChanged || !a[i].sameFunc(w[i]);
                equationChanged = equationChanged || !a[i].sameEquation(w[i]);
            }
        }
        // Masks are compared target by target even in the uniform case, because they depend on the
        // shader's outputs. With one output, target 0 may have the full mask and the rest 0
        // although their blending is the same.
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
            sameMask = sameMask && w[i].mask == w[0].mask;
            maskChanged = maskChanged || a[i].mask != w[i].mask;
        }
        // Recorded for the next call from what is wanted now. In the uniform case the three flags
        // kept their true, so this holds there too.
        m_appliedUniform = sameEnable && sameFunc && sameEquation;
        if (enableChanged && sameEnable)
            setEnabled(GL_BLEND, w[0].blend);
        if (funcChanged && sameFunc)
            glBlendFuncSeparate(w[0].src, w[0].dst, w[0].srcAlpha, w[0].dstAlpha);
        if (equationChanged && sameEquation)
            glBlendEquationSeparate(w[0].op, w[0].opAlpha);
        if (maskChanged && sameMask)
            glColorMask(w[0].mask & ColorWriteRed ? GL_TRUE : GL_FALSE, w[0].mask & ColorWriteGreen ? GL_TRUE : GL_FALSE,
                        w[0].mask & ColorWriteBlue ? GL_TRUE : GL_FALSE,
                        w[0].mask & ColorWriteAlpha ? GL_TRUE : GL_FALSE);
        // Nothing left that differs between targets.
        if (sameEnable && sameFunc && sameEquation && (sameMask || !maskChanged))
            return;
        for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
            const GlTargetState& t = w[i];
            // Reached just when the targets differ in something. If targets 0 to 3 want blending
            // on, off, off, off and GL has it off everywhere, a single glEnablei for target 0 is
            // sent.
            if (!sameEnable && (all || a[i].blend != t.blend)) {
                if (t.blend)
                    glEnablei(GL_BLEND, i);
                else
                    glDisablei(GL_BLEND, i);
            }
            if (!sameFunc && (all || !a[i].sameFunc(t)))
                glBlendFuncSeparatei(i, t.src, t.dst, t.srcAlpha, t.dstAlpha);
            if (!sameEquation && (all || !a[i].sameEquation(t)))
                glBlendEquationSeparatei(i, t.op, t.opAlpha);
            if (!sameMask && (all || a[i].mask != t.mask))
                glColorMaski(i, t.mask & ColorWriteRed ? GL_TRUE : GL_FALSE, t.mask & ColorWriteGreen ? GL_TRUE : GL_FALSE,
                             t.mask & ColorWriteBlue ? GL_TRUE : GL_FALSE,
                             t.mask & ColorWriteAlpha ? GL_TRUE : GL_FALSE);
        }
    }

    void bindVertexInput(bool indexed)
    {
        GlInputLayout* layout = static_cast<GlInputLayout*>(m_layout);
        // GL's core profile draws nothing without a vertex array object, so shaders that take no
        // vertex data get an empty one.
        const GLuint vao = layout ? layout->realizedVao() : m_emptyVao;
        uint32_t used = 0;
        if (layout)
            for (const GlInputLayout::Attribute& a : layout->attributes)
                used |= 1u << a.slot;
        if (vao != m_boundVao) {
            glBindVertexArray(vao);
            m_boundVao = vao;
            // Vertex and index buffer bindings are stored in the vertex array object. Another
            // object may hold any old set, so all of them count as unknown after a switch.
            m_vertexBuffersDirty = ~0u;
            m_indexBufferDirty = true;
        }
        for (uint32_t slot = 0; slot < kVertexBufferSlots; ++slot) {
            const uint32_t bit = 1u << slot;
            // Slots the layout does not read are passed over and keep their dirty bit, so they are
            // bound later when a layout does read them.
            if (!(used & bit) || !(m_vertexBuffersDirty & bit))
                continue;
            const VertexBufferSlot& v = m_vertexBuffers[slot];
            const GLuint name = v.buffer ? realized(*v.buffer) : 0;
            glVertexArrayVertexBuffer(vao, slot, name, GLintptr(v.offset), GLsizei(v.stride));
            m_vertexBuffersDirty &= ~bit;
        }
        if (indexed && m_indexBufferDirty) {
            // The buffer is not null here: drawIndexedInstanced has checked it before calling
            // prepare. Draws without indices leave the flag alone.
            glVertexArrayElementBuffer(vao, realized(*m_indexBuffer));
            m_indexBufferDirty = false;
        }
    }

    void bindStage(int32_t s, GlShader& shader)
    {
        for (const ShaderConstantBufferUse& use : shader.constantBuffers) {
            // slot is the number the caller binds by, binding the one the GLSL source uses; this
            // table joins the two. A slot out of range or empty binds 0, so that no buffer of an
            // earlier draw is read in its place.
            Buffer* buffer = use.slot < kConstantBufferSlots ? m_constantBuffers[s][use.slot] : nullptr;
            const GLuint name = buffer ? realized(*buffer) : 0;
            // Bindings from 96 up have no place in the cache and are therefore bound at each call.
            if (use.binding >= kCachedBindings || m_uniformBindings[use.binding] != name) {
                glBindBufferBase(GL_UNIFORM_BUFFER, use.binding, name);
                if (use.binding < kCachedBindings)
                    m_uniformBindings[use.binding] = name;
            }
        }
        for (const ShaderResourceUse& use : shader.resources) {
            View* view = use.textureSlot < kShaderResourceSlots ? m_resources[s][use.textureSlot] : nullptr;
            switch (use.kind) {
            case ResourceKind::Texture: {
                // A slot may hold either kind of view. The cast gives null when a buffer view
                // stands where the shader wants a texture, and the unit is then left empty.
                auto* textureView = dynamic_cast<GlTextureView*>(view);
                // The build must come before the texture is bound for reading by this draw, since
                // the shader may sample its lower levels.
                if (textureView)
                    buildPendingMips(textureView->texture());
                bindTexture(use.binding, textureView ? textureView->textureName() : 0);
                SamplerState* sampler = use.samplerSlot < kSamplerSlots ? m_samplers[s][use.samplerSlot] : nullptr;
                GLuint samplerName = 0;
                if (sampler) {
                    auto& glSampler = static_cast<GlSamplerState&>(*sampler);
                    glSampler.realizeGl();
                    samplerName = glSampler.name;
                }
                // Sampler objects have units of their own beside the textures and so their own
                // cache. With name 0 the texture's own parameters apply.
                if (use.binding >= kCachedBindings || m_samplerUnits[use.binding] != samplerName) {
                    glBindSampler(use.binding, samplerName);
                    if (use.binding < kCachedBindings)
                        m_samplerUnits[use.binding] = samplerName;
                }
                break;
            }
            case ResourceKind::BufferTexture: {
                auto* bufferView = dynamic_cast<GlBufferView*>(view);
                if (bufferView)
                    bufferView->realizeGl();
                bindTexture(use.binding, bufferView ? bufferView->name : 0);
                break;
            }
            case ResourceKind::StorageBuffer: {
                auto* bufferView = dynamic_cast<GlBufferView*>(view);
                StorageBinding wanted;
                // A range that runs past the buffer is treated as no view at all: wanted stays
                // zero and the binding is emptied below.
                if (bufferView && bufferView->byteEnd() <= bufferView->buffer().desc().byteWidth)
                    wanted = {realized(bufferView->buffer()), bufferView->byteOffset(), bufferView->byteSize()};
                StorageBinding* cached = use.binding < kCachedBindings ? &m_storageBindings[use.binding] : nullptr;
                // All three are compared, because two views can show different ranges of one
                // buffer, which has the same name in both.
                if (cached && cached->buffer == wanted.buffer && cached->offset == wanted.offset &&
                    cached->size == wanted.size)
                    break;
                if (wanted.buffer)
                    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, use.binding, wanted.buffer, GLintptr(wanted.offset),
                                      GLsizeiptr(wanted.size));
                else
                    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, use.binding, 0);
                if (cached)
                    *cached = wanted;
                break;
            }
            }
        }
    }

    void bindTexture(uint32_t unit, GLuint name)
    {
        // The unit is compared by name alone. That is sound as long as forgetBindings has run
        // after any deletion, which prepare sees to before it binds.
        if (unit < kCachedBindings && m_textureUnits[unit] == name)
            return;
        glBindTextureUnit(unit, name);
        if (unit < kCachedBindings)
            m_textureUnits[unit] = name;
    }

    GLuint m_drawFrameBuffer = 0;
    GLuint m_scratchFrameBuffer = 0;
    RenderTargetView* m_targets[kRenderTargetSlots] = {};
    DepthStencilView* m_depthTarget = nullptr;
    // The draw frame buffer is GL's draw binding (set by setRenderTargets, dropped by clearState).
    bool m_drawFrameBufferBound = false;
    GLuint m_pipeline = 0;
    GLuint m_emptyVao = 0;
    // The predicate's query; whether it is counting, holds a result, and gates the draws.
    GLuint m_predicate = 0;
    bool m_counting = false;
    bool m_predicateReady = false;
    bool m_predicated = false;

    // What is bound by slot; each holds a reference.
    InputLayout* m_layout = nullptr;
    PrimitiveTopology m_topology = PrimitiveTopology::Undefined;
    VertexBufferSlot m_vertexBuffers[kVertexBufferSlots];
    Buffer* m_indexBuffer = nullptr;
    Format m_indexFormat = Format::Unknown;
    uint32_t m_indexOffset = 0;
    Shader* m_shaders[kShaderStageCount] = {};
    Buffer* m_constantBuffers[kShaderStageCount][kConstantBufferSlots] = {};
    View* m_resources[kShaderStageCount][kShaderResourceSlots] = {};
    SamplerState* m_samplers[kShaderStageCount][kSamplerSlots] = {};
    RasterizerState* m_rasterizerState = nullptr;
    DepthStencilState* m_depthStencilState = nullptr;
    BlendState* m_blendState = nullptr;
    float m_blendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_sampleMask = ~0u;
    Rect m_scissorRect;

    // What GL has bound (~0u: not known).
    GLuint m_stagePrograms[kShaderStageCount] = {};
    // no
    GLuint m_boundVao = ~0u;
    uint32_t m_vertexBuffersDirty = ~0u;
    bool m_indexBufferDirty = true;
    GlPipelineState m_applied;
    bool m_appliedKnown = false;
    // Whether every target of m_applied has the blending of the first (write masks aside).
    bool m_appliedUniform = false;
    // The parts a change of a state, the scissor rectangle or a clear may have made differ from
    // m_applied (PipelinePart bits).
    uint8_t m_pipelineDirty = kAllParts;
    // The outputs the applied colour masks were made with; prepare compares them with those of the
    // bound pixel shader.
    uint32_t m_pipelineOutputs = 0;
    GLuint m_uniformBindings[kCachedBindings] = {};
    GLuint m_textureUnits[kCachedBindings] = {};
    GLuint m_samplerUnits[kCachedBindings] = {};
    StorageBinding m_storageBindings[kCachedBindings] = {};
    uint64_t m_deletionsSeen = 0;
    // Set by a whole prepare; dropped by any change of what a draw binds (a slot, a mip build
    // asked for, forgotten bindings). While set, prepare has nothing to do.
    bool m_drawReady = false;

public:
    PassTrace m_trace;
};

class GlSwapChain final : public SwapChain {
public:
    // Takes over the caller's reference to buffer, which the destructor releases; there is no
    // addRef here.
    GlSwapChain(platform::GlContext* context, GlContextState& state, GlTexture* buffer)
        : m_context(context), m_state(state), m_buffer(buffer)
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
        // The caller gets a reference of its own and must release it.
        m_buffer->addRef();
        return m_buffer;
    }
    bool resizeBuffers(uint32_t width, uint32_t height) override
    {
        // A zero size, as a minimised window may report, is refused and the old buffer stays as it
        // is.
        if (width == 0 || height == 0)
            return false;
        m_buffer->resize(width, height);
        return true;
    }
    void present(int32_t syncInterval) override
    {
        // The trace closes its frame first, so the blit and the swap below are not counted as part
        // of the last pass.
        if (m_state.m_trace.on())
            m_state.m_trace.present();
        if (!platform::glContextHasWindow(m_context)) {
            // Without a window the frame still ends as the software driver's swap ends it: its
            // work is sent and finished. Unsent, the driver would keep every frame's draws
            // queued (and the memory they hold) until something else flushed, and frames would
            // be timed without being drawn.
            glFinish();
            return;
        }
        // Texture rows run top down; the window's frame buffer runs bottom up.
        const GLint w = GLint(width()), h = GLint(height());
        // A blit obeys the scissor test, so it has to be off, or just a part of the image would
        // reach the window.
        m_state.prepareBlit();
        // Attached anew at each present, because a resize gives the buffer another GL name.
        glNamedFramebufferTexture(m_readFrameBuffer, GL_COLOR_ATTACHMENT0, realized(*m_buffer), 0);
        // The buffer's bytes go to the window as they are, even when the window is sRGB-capable.
        glDisable(GL_FRAMEBUFFER_SRGB);
        // The destination's top and bottom are exchanged, which turns the image over: row 0 of the
        // buffer is written to the window's highest row. The sizes are equal, so nothing is
        // scaled.
        glBlitNamedFramebuffer(m_readFrameBuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Turned on again because the constructor of the context enables it once, and draws into
        // sRGB targets rely on it.
        glEnable(GL_FRAMEBUFFER_SRGB);
        platform::swapGlContext(m_context, syncInterval);
    }
    uint32_t width() const override { return m_buffer->desc().width; }
    uint32_t height() const override { return m_buffer->desc().height; }

private:
    platform::GlContext* m_context;
    GlContextState& m_state;
    GlTexture* m_buffer;
    GLuint m_readFrameBuffer = 0;
};

// Reads the context's limits and logs those below what the renderer's shaders count on (as
// llvmpipe has them).
GlLimits readLimits()
{
    GlLimits l;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &l.vertexAttributes);
    glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &l.textureUnits[0]);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &l.textureUnits[1]);
    glGetIntegerv(GL_MAX_VERTEX_UNIFORM_BLOCKS, &l.uniformBlocks[0]);
    glGetIntegerv(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, &l.uniformBlocks[1]);
    glGetIntegerv(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, &l.storageBlocks[0]);
    glGetIntegerv(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, &l.storageBlocks[1]);
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &l.combinedTextureUnits);
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &l.uniformBufferBindings);
    glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &l.storageBufferBindings);
    l.anisotropy = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    struct Limit {
        GLint value;
        GLint wanted;
        const char* what;
    } limits[] = {
        {l.vertexAttributes, 16, "vertex attributes"},
        {l.textureUnits[1], 32, "texture units per stage"},
        {l.uniformBlocks[0], 15, "uniform blocks per stage"},
        {l.uniformBlocks[1], 15, "uniform blocks per stage"},
        {l.storageBufferBindings, GLint(kStorageBlockSlots * kShaderStageCount), "storage block bindings"},
    };
    for (const Limit& limit : limits)
        if (limit.value < limit.wanted)
            print_message("GL: only %d %s (the renderer uses up to %d)\n", limit.value, limit.what, limit.wanted);
    return l;
}

class GlDevice final : public Device {
public:
    GlDevice(platform::GlContext* context, int32_t width, int32_t height) : m_glContext(context)
    {
        // The context sets the fixed-function state at its first draw.
        glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        m_adapterName = renderer ? renderer : "<unknown>";
        if (!platform::glContextHasWindow(context))
            print_message("GL: no window takes an OpenGL context: drawing headless, present shows nothing\n");
        // Read before anything else is made, as samplers and shaders use the limits from their
        // creation on.
        m_limits = readLimits();
        m_context = new GlContextState();
        Texture2DDesc desc;
        desc.width = uint32_t(width);
        desc.height = uint32_t(height);
        desc.format = Format::R8G8B8A8Unorm;
        desc.bindFlags = BindRenderTarget;
        // The buffer does not pass through made, so it has no GL storage yet; the first view that
        // attaches it, or the first present, makes it.
        m_swapChain = new GlSwapChain(context, *m_context, new GlTexture(*this, desc));
    }
    ~GlDevice() override
    {
        // The order matters. The context lets go of what it holds, the swap chain releases its
        // buffer, and the queues are emptied while GL still exists, since realizing and deleting
        // both call it. The GL context goes last.
        m_context->clearState();
        delete m_swapChain;
        drainQueues();
        delete m_context;
        platform::destroyGlContext(m_glContext);
    }

    Buffer* createBuffer(const BufferDesc& desc, const void* initialData) override
    {
        // Nothing could fill an Immutable buffer later, so one without data is refused, as is an
        // empty one.
        if (desc.byteWidth == 0 || (desc.usage == Usage::Immutable && !initialData))
            return nullptr;
        return made(new GlBuffer(*this, desc, initialData));
    }
    Texture2D* createTexture2D(const Texture2DDesc& desc, const SubresourceData* initialData) override
    {
        if (desc.width == 0 || desc.height == 0 || (desc.usage == Usage::Immutable && !initialData))
            return nullptr;
        const GlTextureFormat format = glTextureFormat(desc.format);
        // Formats without a GL equivalent end here, and so does data for a multisampled texture,
        // which GL has no way to upload.
        if (!format.internal || (initialData && desc.sampleCount > 1))
            return nullptr;
        return made(new GlTexture(*this, desc, initialData));
    }
    TextureView* createTextureView(Texture2D& texture) override { return made(new GlTextureView(*this, texture)); }
    SamplerState* createSamplerState(const SamplerDesc& desc) override
    {
        return made(new GlSamplerState(*this, desc, m_limits.anisotropy));
    }
    // Nothing to make in GL: any thread.
    Shader* createShader(const ShaderCode& code) override
    {
        if (!code.glsl || code.glslLength == 0 || int32_t(code.stage) < 0 || int32_t(code.stage) >= kShaderStageCount)
            return nullptr;
        return made(new GlShader(*this, code, m_limits));
    }
    InputLayout* createInputLayout(const InputElementDesc* elements, uint32_t count, Shader& vertexShader) override
    {
        // Only a vertex shader has inputs to match the elements against; this also has to be known
        // before the cast is used.
        if (vertexShader.stage() != ShaderStage::Vertex)
            return nullptr;
        const GlShader& shader = static_cast<GlShader&>(vertexShader);
        GlInputLayout* layout = new GlInputLayout(*this);
        uint32_t slotEnds[kVertexBufferSlots] = {};
        Array<uint32_t> fed;
        for (uint32_t i = 0; i < count; ++i) {
            const InputElementDesc& e = elements[i];
            const GlVertexFormat format = glVertexFormat(e.format);
            // The element is checked before its slot is used as an index into slotEnds and
            // divisors. One bad element makes the whole layout fail.
            if (!e.semanticName || e.inputSlot >= kVertexBufferSlots || !format.type) {
                print_message("GL: input element %u (%s%u) has no vertex format or slot\n", i,
                              e.semanticName ? e.semanticName : "", e.semanticIndex);
                layout->release();
                return nullptr;
            }
            // D3D11_APPEND_ALIGNED_ELEMENT: right after the slot's previous element.
            const uint32_t offset = e.alignedByteOffset == ~0u ? slotEnds[e.inputSlot] : e.alignedByteOffset;
            // Moved on for elements the shader does not read as well, since they still take room
            // in the vertex. A 12-byte position at 0 puts an appended 4-byte colour at 12, and the
            // slot's end at 16.
            slotEnds[e.inputSlot] = offset + glTextureFormat(e.format).pixelBytes;
            // The first per-instance element decides for its slot, as GL has one divisor a
            // binding. A rate of 0 means that the data does not step; GL would read 0 as per
            // vertex, so the largest divisor is used, which no draw reaches in practice.
            if (e.inputSlotClass == InputClassification::PerInstance && !layout->divisors[e.inputSlot])
                layout->divisors[e.inputSlot] = e.instanceDataStepRate ? e.instanceDataStepRate : ~0u;
            // Elements the shader does not read are allowed, as on Direct3D; they get no attribute.
            for (const GlShader::Input& input : shader.inputs)
                if (input.semanticIndex == e.semanticIndex && sameSemantic(input.semanticName.cStr(), e.semanticName)) {
                    // The location comes from the shader and the rest from the element. Semantic
                    // name and index together make the match, so TEXCOORD0 and TEXCOORD1 are
                    // different inputs.
                    layout->attributes.append(GlInputLayout::Attribute{input.location, format, e.inputSlot, offset});
                    fed.append(input.location);
                }
        }
        // Every shader input must be fed.
        for (const GlShader::Input& input : shader.inputs) {
            bool found = false;
            for (uint32_t location : fed)
                found = found || location == input.location;
            if (!found) {
                print_message("GL: the input layout has no element for the vertex shader's input %s%u\n",
                              input.semanticName.cStr(), input.semanticIndex);
                // The layout has not been handed out, so releasing it here is what frees it.
                layout->release();
                return nullptr;
            }
        }
        return made(layout);
    }
    RenderTargetView* createRenderTargetView(Texture2D& texture) override
    {
        // Makes no GL object on the spot: attach realizes the view when it is first bound or
        // cleared.
        return new GlRenderTargetView(*this, texture);
    }
    RenderTargetView* createRenderTargetView(Texture2D& texture, const RenderTargetViewDesc& desc) override
    {
        const Texture2DDesc& d = texture.desc();
        if (desc.mipSlice >= d.mipLevels || desc.arraySlice >= d.arraySize ||
            (desc.format != Format::Unknown && !glTextureFormat(desc.format).internal))
            return nullptr;
        return made(new GlRenderTargetView(*this, texture, desc));
    }
    TextureView* createTextureView(Texture2D& texture, const TextureViewDesc& desc) override
    {
        const Texture2DDesc& d = texture.desc();
        // ~0u asks for the levels from the first one down: 10 levels seen from level 3 give 7. If
        // the first level is out of range the subtraction wraps, but the test below refuses that
        // case before the count is used. An array size of 0 works the same way for slices.
        const uint32_t levels = desc.mipLevels == ~0u ? d.mipLevels - desc.mostDetailedMip : desc.mipLevels;
        const uint32_t slices = desc.arraySize ? desc.arraySize : d.arraySize - desc.firstArraySlice;
        if (desc.mostDetailedMip >= d.mipLevels || levels == 0 || desc.mostDetailedMip + levels > d.mipLevels ||
            desc.firstArraySlice >= d.arraySize || desc.firstArraySlice + slices > d.arraySize ||
            (desc.format != Format::Unknown && !glTextureFormat(desc.format).internal))
            return nullptr;
        return made(new GlTextureView(*this, texture, desc));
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
        // Called for objects queued by made. Those with no GL side, such as the depth view, fail
        // the cast and are passed over.
        if (auto* realizable = dynamic_cast<GlRealizable*>(&object))
            realizable->realizeGl();
    }

private:
    // Made now on the device thread, else queued for it.
    template <class T>
    T* made(T* object)
    {
        // On the device thread the GL object exists when the create returns, and a shader's
        // failure can be read at once. From another thread that comes later, once the device
        // thread has taken the object from the queue.
        if (onDeviceThread())
            object->realizeGl();
        else
            queueRealize(*object);
        return object;
    }

    platform::GlContext* m_glContext;
    const char* m_adapterName = "<unknown>";
    GlLimits m_limits;
    GlContextState* m_context = nullptr;
    GlSwapChain* m_swapChain = nullptr;
};

} // namespace

void refuseSignedNormalisedTargets(bool refuse)
{
    // The flag is read when a target gets its storage, so textures that already have theirs keep
    // it.
    g_refuseSnormTargets.store(refuse, std::memory_order_relaxed);
}

Device* createGlDevice(int32_t width, int32_t height, const char** error)
{
    platform::GlContext* context = platform::createGlContext(error);
    if (!context)
        return nullptr;
    // The objects here are made and changed through direct state access, which is part of core
    // OpenGL from 4.5 on.
    if (epoxy_gl_version() < 45) {
        *error = "OpenGL 4.5 core is not available";
        // On this path the context still belongs to this function. Once the device is constructed,
        // its destructor destroys it.
        platform::destroyGlContext(context);
        return nullptr;
    }
    return new GlDevice(context, width, height);
}

} // namespace kj::gpu
