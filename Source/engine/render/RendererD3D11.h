#pragma once
// RendererD3D11: the one process-wide renderer over the GPU device face, a set of static
// operations over one state record. initialize makes the device (through the backend the program
// picked with setDeviceFactory), the swap chain and the back buffer with its optional depth
// buffer, and binds them; resize rebuilds the back buffer; release tears down whatever exists.
//
//   RendererD3D11::setDeviceFactory(&kj::gpu::createGlDevice);
//   if (const char* error = RendererD3D11::initialize({1280, 720}, 32, 1)) ...   // failure text
//
// The failure texts and log lines are the game's own messages. All of it runs on the main thread;
// the device may be asked for resources from any thread (engine/gpu/Device.h).
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/render/Geometry.h"
#include "engine/render/GpuBufferD3D11.h"
#include "engine/render/RenderStates.h"
#include "engine/render/VertexLayout.h"

#include <cstdint>

namespace kj::gpu {
class Device;
class Texture2D;
class RenderTargetView;
class DepthStencilView;
class InputLayout;
} // namespace kj::gpu

namespace kj {
class FrameBuffer;
class FrameBufferD3D11;
class ColorBuffer;
class ColorBufferD3D11;
class DepthStencilBuffer;
class DepthStencilBufferD3D11;
class Texture2D_D3D11;
class TextureData;
enum class DepthFormat : int32_t;
class RenderEffect;
class ShaderProgram;
class ShaderProgramD3D11;
class ShaderCacheD3D11;
class GeometryD3D11;
class BatchD3D11;
struct ShaderSourceEntry;
struct ShaderUniformBinding;
struct ShaderResourceBindingSet;
enum class ShaderType : int32_t;
} // namespace kj

struct RendererSize {
    int32_t width = 0;
    int32_t height = 0;
};

class RendererD3D11 {
public:
    // Makes the device and its swap chain for a client size; null with the failure text in
    // *error when it cannot.
    using DeviceFactory = kj::gpu::Device* (*)(int32_t width, int32_t height, const char** error);

    struct State {
        kj::gpu::RenderTargetView* backBufferView = nullptr;
        kj::gpu::Texture2D* depthTexture = nullptr;
        kj::gpu::DepthStencilView* depthView = nullptr;
        // The back buffer as a frame buffer: one colour buffer around backBufferView and the depth
        // buffer around depthView (null without one); each holds its own view reference.
        kj::FrameBufferD3D11* backBufferFrameBuffer = nullptr;
        kj::ColorBufferD3D11* backBufferColor = nullptr;
        kj::DepthStencilBufferD3D11* backBufferDepth = nullptr;
        int32_t depthBits = 0;
        int32_t sampleCount = 0;
        // The frame buffer whose targets are bound; not owned. A frame buffer forgets itself here
        // when it is destroyed.
        kj::FrameBufferD3D11* currentFrameBuffer = nullptr;
        // 7 matches no primitive type.
        int32_t currentPrimitiveType = 7;
        bool frameBufferDirty = true;
        bool resourcesNeedRebinding = false;
        uint64_t frameNumber = 0;
        kj::Array<kj::String> featureLevelDefines;

        // What the context has, so that draws skip calls whose state is in place. A program,
        // geometry or batch forgets itself here when it is destroyed.
        kj::ShaderProgramD3D11* currentProgram = nullptr;
        kj::GeometryD3D11* currentGeometry = nullptr;
        kj::BatchD3D11* currentBatch = nullptr;
        kj::gpu::InputLayout* currentInputLayout = nullptr;
        // How many shader-resource slots from 0 may hold views, per stage.
        uint32_t vertexResourceSlots = 0;
        uint32_t pixelResourceSlots = 0;

        // Buffers bound under a reflected type, in the order of binding; the oldest of a type is
        // the one used.
        struct UniformBinding {
            const kj::RTTIType* type = nullptr;
            kj::SharedPtr<kj::UniformBufferBase> buffer;
        };
        kj::Array<UniformBinding> boundUniformBuffers;
        kj::Hash<const kj::RTTIType*, kj::Array<kj::MemoryMappable*>> boundResourceBuffers;
        bool uniformBindingsChanged = false;
        bool resourceBindingsChanged = false;
    };

    static void setDeviceFactory(DeviceFactory factory) noexcept;

    static const char* initialize(RendererSize size, int32_t depthBits, int32_t sampleCount);
    static void release();
    static const char* resize(RendererSize size);
    // Unbinds the shaders, the input layout and the fixed-function states (before effects load
    // or reload); geometry, topology and buffers stay bound.
    static void resetPipelineState();

    // The state record while initialised, else null.
    static State* state() noexcept;
    static kj::gpu::Device* device() noexcept;
    // "%s at feature level %s", set by initialize.
    static const char* gpuDescription() noexcept;

    static const char* dxgiErrorName(int32_t result) noexcept;
    static const char* dxgiFormatName(int32_t format) noexcept;

    // Buffers as shared pointers (any thread once the device exists).
    static kj::SharedPtr<kj::UniformBufferBase> createUniformBuffer(int32_t size);
    static kj::SharedPtr<kj::UniformBufferBase> createTextureBuffer(int32_t size);
    static kj::SharedPtr<kj::ResourceBufferBase> createResourceBuffer(const kj::RTTIType& type);
    static kj::SharedPtr<kj::VertexBufferBase> createVertexBuffer(int32_t size, int32_t flags, const void* data);
    static kj::SharedPtr<kj::IndexBufferBase> createIndexBuffer(int32_t size, int32_t flags, const void* data);
    // Drawables (any thread: they make no device calls). The batch has one instance stream, the
    // first entry of each list.
    static kj::SharedPtr<kj::GeometryBase> createGeometry(const kj::SharedPtr<kj::IndexLayout>& indexLayout,
                                                          const kj::SharedPtr<kj::IndexBufferBase>& indexBuffer,
                                                          const kj::SharedPtr<kj::VertexLayout>& vertexLayout,
                                                          const kj::SharedPtr<kj::VertexBufferBase>& vertexBuffer);
    static kj::SharedPtr<kj::BatchBase> createBatch(const kj::Array<kj::SharedPtr<kj::VertexLayout>>& layouts,
                                                    const kj::Array<kj::SharedPtr<kj::VertexBufferBase>>& buffers,
                                                    const kj::Array<int32_t>& stepRates);

    // Render targets and textures, owned by the caller (any thread once the device exists; mip
    // generation makes a texture on the main thread only). Format arguments are
    // kj::ColorBufferFormat values. A 2D texture takes the data's size, levels and format; an
    // array has one slice per record, filter mode 4 and no generated levels.
    static kj::ColorBufferD3D11* createColorBuffer(int32_t width, int32_t height, int32_t mipCount, int32_t format,
                                                   int32_t viewFormat, int32_t targetFormat);
    static kj::DepthStencilBufferD3D11* createDepthStencilBuffer(int32_t width, int32_t height, kj::DepthFormat format);
    static kj::FrameBufferD3D11* createFrameBuffer(int32_t count, kj::ColorBuffer* const* colorBuffers,
                                                   kj::DepthStencilBuffer* depthStencil, int32_t mipLevel);
    static kj::Texture2D_D3D11* createTexture2D(const kj::String& name, int32_t filterMode, const kj::TextureData& data,
                                                bool generateMips);
    static kj::Texture2D_D3D11* createTexture2DArray(const kj::String& name, const kj::Array<kj::TextureData*>& slices);

    // Binds a frame buffer's targets (null: the back buffer's) unless it is bound already and
    // frameBufferDirty is clear. The shader-resource slots drawn with since the last change are
    // emptied first, so that no texture stays an input while it is a target; the next draw binds
    // its views again. The viewport is left alone. Main thread.
    static void setFrameBuffer(kj::FrameBufferD3D11* frameBuffer);
    // Sets the frame buffer's colour targets at its mip level (null past its count) and its
    // depth/stencil view as the output-merger targets.
    static void bindFrameBufferTargets(kj::FrameBuffer& frameBuffer);
    // Clears colour buffer i with colors[i] for every bit i of mask (frame buffer's mip level).
    static void clearColorBuffers(kj::FrameBuffer& frameBuffer, int32_t mask, const float (*colors)[4]);
    // Fixed-function states (any thread once the device exists) and their application (main
    // thread): each state the effect has is set, the others are left as they are.
    static kj::SharedPtr<kj::RasterizerState> createRasterizerState(const kj::RasterizerStateDesc& desc);
    static kj::SharedPtr<kj::DepthStencilState> createDepthStencilState(const kj::DepthStencilStateDesc& desc);
    static kj::SharedPtr<kj::BlendState> createBlendState(const kj::BlendStateDesc& desc);
    static void applyRenderStates(const kj::RenderEffect& effect);

    // Shader caches and programs; a kj::CompileError passes through. Defined with the programs
    // (engine/shader/ShaderDraw.cpp).
    static kj::SharedPtr<kj::ShaderCacheD3D11> createShaderCache();
    static kj::SharedPtr<kj::ShaderProgram> createShaderProgram(const kj::SharedPtr<kj::ShaderSourceEntry>& vertexEntry,
                                                                const kj::SharedPtr<kj::ShaderSourceEntry>& pixelEntry,
                                                                const kj::Array<kj::String>& defines,
                                                                kj::ShaderCacheD3D11& cache);

    // Buffers bound under a reflected type (main thread). A texture buffer binds as a resource
    // buffer. Unbinding from a type with nothing bound logs "Matching uniform buffer not bound!"
    // or "Matching resource buffer not bound!"; unbinding a buffer not in the type's list does
    // nothing. A bound resource buffer must outlive its binding; a bound uniform buffer is held.
    static void bindUniformBuffer(const kj::RTTIType& type, const kj::SharedPtr<kj::UniformBufferBase>& buffer);
    static void unbindUniformBuffer(const kj::RTTIType& type, const kj::SharedPtr<kj::UniformBufferBase>& buffer);
    static void bindResourceBuffer(const kj::RTTIType& type, kj::MemoryMappable* buffer);
    static void unbindResourceBuffer(const kj::RTTIType& type, kj::MemoryMappable* buffer);

    // One stage's constant buffers and shader-resource views from the bound buffers (Vertex or
    // Pixel). Each binding goes to its own register; a type with nothing bound leaves its slots
    // empty and logs. Defined with the programs (engine/shader/ShaderDraw.cpp).
    static void bindStageUniformBuffers(kj::ShaderType stage, const kj::Array<kj::ShaderUniformBinding>& bindings);
    static void render(kj::ShaderType stage, const kj::Array<kj::ShaderResourceBindingSet>& bindingSets);

    // One viewport in pixels, depth range 0 to 1.
    static void setViewport(int32_t x, int32_t y, int32_t width, int32_t height);

private:
    static const char* createDevice(RendererSize size);
    static const char* createBackBuffer(kj::gpu::Texture2D& buffer, RendererSize size, int32_t depthBits,
                                        int32_t sampleCount);
    static void releaseBackBuffer();
    static void releaseDevice();
};

namespace kj {

SharedPtr<UniformBufferBase> makeUniformBuffer(int32_t size);
SharedPtr<UniformBufferBase> makeTextureBuffer(int32_t size);
SharedPtr<ResourceBufferBase> makeResourceBuffer(const RTTIType& type);

} // namespace kj
