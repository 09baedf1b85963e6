#pragma once
// Shader programs: a vertex and a pixel stage of an effect file, each prepared into HLSL,
// compiled (or taken from the on-disk shader cache when the cache file is not older than the
// effect file), made into a device shader, with the stage's bindings and sampler states.
//
//   kj::ShaderCacheD3D11 cache(dataFolder);     // one per effect file being loaded
//   kj::SharedPtr<kj::ShaderProgram> program = kj::createShaderProgram(vertexEntry, pixelEntry, defines, cache);
//
// A failed stage logs the compiler's text and throws kj::CompileError. Programs of different
// effect files may be built on several threads at once, each with its own cache object.
//
// Cache files hold the SPIR-V words of a stage behind a header with their count and checksum,
// and the GLSL translated from them with its own checksum (encodeShaderCache), so that a warm
// start neither compiles nor translates; a file that fails its checks, or whose GLSL the driver
// refuses, is logged, deleted and compiled again. The
// cache path of an effect file is built from its path relative to the cache's data folder
// ("Effects/Water.kjfx" gives "<data folder>/Effects/Shaders/Water.kjfx_main_vs....shaderbinary"),
// and the cache is compared with the effect file on disk under that folder.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/gpu/Device.h"
#include "engine/render/InputLayoutCache.h"
#include "engine/shader/ShaderSource.h"

#include <atomic>
#include <cstdint>

namespace kj {

class ShaderProgram {
public:
    virtual ~ShaderProgram();
};

class ShaderCache {
public:
    virtual ~ShaderCache();
};

// The compiled code of one stage: SPIR-V words.
struct ShaderBytecode {
    enum class Check : int32_t { Valid, Pending, Invalid };

    ShaderBytecode() = default;
    explicit ShaderBytecode(Check check) : m_check(int32_t(check)) {}
    ShaderBytecode(const ShaderBytecode& other) : words(other.words), m_check(other.m_check.load()) {}
    ShaderBytecode& operator=(const ShaderBytecode& other)
    {
        words = other.words;
        m_check = other.m_check.load();
        return *this;
    }

    // Whether the words may be given to SPIRV-Cross or SPIRV-Tools. Words read from a cache file
    // beside their GLSL are validated here, once, at their first use; a failure is logged.
    bool usable() const;

    Array<uint32_t> words;

private:
    mutable std::atomic<int32_t> m_check{int32_t(Check::Valid)};
};

class ShaderCacheD3D11 : public ShaderCache {
public:
    // dataFolder: the folder effect paths are relative to (empty: the working directory). An
    // effect path that names a file under it (dataFolder + "/...") counts from there too.
    explicit ShaderCacheD3D11(const String& dataFolder = String());
    ~ShaderCacheD3D11() override;

    // The entry's file path relative to the data folder, its first "/" replaced by "/Shaders/",
    // then "_", the entry name, each define whose name the entry's source mentions, and
    // ".shaderbinary"; under the data folder.
    String getCachePath(const ShaderSourceEntry& entry, const Array<String>& defines) const;
    // Where the entry's effect file is on disk: its path relative to the data folder, under it.
    String getEffectPath(const ShaderSourceEntry& entry) const;
    const String& dataFolder() const noexcept { return m_dataFolder; }

    // Compiled code by cache path; the first code stored for a path is kept.
    Hash<String, SharedPtr<ShaderBytecode>> codes;

private:
    String relativePath(const ShaderSourceEntry& entry) const;

    String m_dataFolder;
};

// An input-layout element reflected from a vertex stage. alignedByteOffset is "append".
struct ShaderInputElement {
    String semanticName;
    uint32_t semanticIndex = 0;
    gpu::Format format = gpu::Format::Unknown;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = 0xffffffffu;
    gpu::InputClassification inputSlotClass = gpu::InputClassification::PerVertex;
    uint32_t instanceDataStepRate = 0;
};

// A constant buffer as the compiler laid it out (kind 1 cbuffer, 2 tbuffer).
struct ShaderConstantBufferVariable {
    String name;
    int32_t size = 0;
    int32_t startOffset = 0;
};
struct ShaderConstantBufferDesc {
    String name;
    int32_t size = 0;
    int32_t bindPoint = 0;
    int32_t kind = 1;
    Array<ShaderConstantBufferVariable> variables;
};

class ShaderProgramD3D11 : public ShaderProgram {
public:
    struct Stage {
        SharedPtr<ShaderSourceEntry> entry;
        String errorText;
        Array<gpu::SamplerState*> samplers; // by s register; null where the device refused
        Array<ShaderUniformBinding> uniformBindings;
        Array<ShaderResourceBindingSet> resourceBindings;
        Array<SamplerStateDesc> samplerDescs;
    };

    // Either entry may be null. Throws kj::CompileError (and kj::IOException when a cache file
    // cannot be written).
    ShaderProgramD3D11(const SharedPtr<ShaderSourceEntry>& vertexEntry, const SharedPtr<ShaderSourceEntry>& pixelEntry,
                       const Array<String>& defines, ShaderCacheD3D11& cache);
    ShaderProgramD3D11(const ShaderProgramD3D11&) = delete;
    ShaderProgramD3D11& operator=(const ShaderProgramD3D11&) = delete;
    ~ShaderProgramD3D11() override;

    SharedPtr<ShaderBytecode> getVertexShaderBytecode() const { return vertexBytecode; }

    // The device's shader defines: one feature-level define, then the threading defines. Built on
    // the first call and kept until the renderer is released.
    static const Array<String>& featureLevelDefines();

    // The target profile for a feature level and stage, null when there is none.
    static const char* targetProfile(gpu::FeatureLevel level, ShaderType type);

    // Listings, printed to the log.
    static void printSource(const String& source, bool numbered);
    static void printDisassembly(const ShaderBytecode& code);
    // Code that is not usable() gives nothing.
    static void reflectInputLayout(ShaderProgramD3D11& program, const ShaderBytecode& code,
                                   Array<ShaderInputElement>& elements);
    static void reflectConstantBuffers(ShaderProgramD3D11& program, const ShaderBytecode& code,
                                       Array<ShaderConstantBufferDesc>& buffers);
    static void printConstantBuffers(const Array<ShaderConstantBufferDesc>& buffers);

    // Draw submission (main thread), skipping context calls whose state is in place.
    // bind makes the program current and brings its constant buffers and views up to date;
    // newlyBound tells whether it was not current before.
    static void bind(ShaderProgramD3D11& program, bool& newlyBound);
    // The shaders and the stages' samplers from slot 0.
    static void setShaders(ShaderProgramD3D11& program);
    static void bindInputLayout(ShaderProgramD3D11& program, GeometryD3D11& geometry, BatchD3D11* batch);
    // A negative count draws every index of the index buffer; a negative first index is 0.
    static void draw(ShaderProgramD3D11& program, GeometryD3D11& geometry, int32_t firstIndex, int32_t indexCount);
    // A negative instance count with a batch draws as many instances as its shortest stream holds.
    static void drawInstanced(ShaderProgramD3D11& program, GeometryD3D11& geometry, int32_t firstIndex,
                              int32_t indexCount, BatchD3D11* batch, int32_t instanceCount);
    // Binds the program and draws zero vertices with no vertex input.
    static void drawEmpty(ShaderProgramD3D11& program);
    // Stamps the 2D textures a draw with the program would bind from the bound resource buffers
    // with the frame number, as the draw does (texture streaming reads it), binding nothing.
    static void markTexturesUsed(const ShaderProgramD3D11& program);

    Array<String> defines;
    String name;
    SharedPtr<ShaderBytecode> vertexBytecode;
    gpu::Shader* vertexShader = nullptr;
    gpu::Shader* pixelShader = nullptr;
    Stage vertexStage;
    Stage pixelStage;
    // The input layouts made for the vertex shader, by geometry and by geometry and batch.
    InputLayoutCache inputLayoutCache;

private:
    // effectModified: the effect file's modification time, against which the cache file is
    // checked. useCache false compiles the stage even when its cache file is there.
    void compileStage(const SharedPtr<ShaderSourceEntry>& entry, const Array<String>& stageDefines, String& errorText,
                      ShaderCacheD3D11& cache, uint64_t effectModified, bool useCache = true);
    void createSamplerStates(const Array<SamplerStateDesc>& descs, Array<gpu::SamplerState*>& samplers);
    void release() noexcept;
};

SharedPtr<ShaderProgram> createShaderProgram(const SharedPtr<ShaderSourceEntry>& vertexEntry,
                                             const SharedPtr<ShaderSourceEntry>& pixelEntry,
                                             const Array<String>& defines, ShaderCacheD3D11& cache);
SharedPtr<ShaderCacheD3D11> createShaderCache(const String& dataFolder);

// The Direct3D sampler description of a parsed one.
gpu::SamplerDesc samplerDescOf(const SamplerStateDesc& desc);

} // namespace kj
