/*
 * Turns the vertex and pixel stages of an effect file into device shaders, reusing code from an
 * on-disk cache where it can. A ShaderProgramD3D11 constructor runs compileStage for each entry it
 * is given; that loads or compiles SPIR-V, has it translated to GLSL, and hands the GLSL to the
 * device. ShaderCacheD3D11 supplies the paths and keeps the code of the stages built through it. A
 * cache file that turns out unusable at any step is deleted and the stage takes the compile path
 * instead. A stage that still fails throws out of the constructor, which first releases what the
 * other stage had made.
 */
#include "engine/shader/ShaderProgram.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/Log.h"
#include "engine/io/WholeFile.h"
#include "engine/io/WinFileSystem.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderCompiler.h"
#include "platform/Directory.h"
#include "platform/File.h"

#include <cstring>

namespace kj {

namespace {

constexpr int32_t kFail = int32_t(0x80004005u); // E_FAIL: the device refused the shader

// Indexed by the integer value of ShaderType, in the same order as the profile tables in
// targetProfile; a change to the enum's order must be made in all of them.
const char* const kStageNames[] = {"vertex", "hull", "domain", "geometry", "pixel", "compute"};

const char* stageName(ShaderType type)
{
    const int32_t index = int32_t(type);
    return index >= 0 && index < 6 ? kStageNames[index] : "unknown";
}

// Picks the 32-bit vertex format for a shader input: the component type chooses the table, the
// count the entry. Three Float32 components read floats[2], which is R32G32B32Float. Other
// component types give Unknown.
gpu::Format inputFormat(SpirvComponentType type, int32_t count)
{
    using F = gpu::Format;
    // Must come before the lookups: the tables hold four entries and are read at count - 1.
    if (count < 1 || count > 4)
        return F::Unknown;
    static const F uints[] = {F::R32Uint, F::R32G32Uint, F::R32G32B32Uint, F::R32G32B32A32Uint};
    static const F sints[] = {F::R32Sint, F::R32G32Sint, F::R32G32B32Sint, F::R32G32B32A32Sint};
    static const F floats[] = {F::R32Float, F::R32G32Float, F::R32G32B32Float, F::R32G32B32A32Float};
    switch (type) {
    case SpirvComponentType::UInt32: return uints[count - 1];
    case SpirvComponentType::SInt32: return sints[count - 1];
    case SpirvComponentType::Float32: return floats[count - 1];
    default: return F::Unknown;
    }
}

// A cache file that cannot be used is logged and deleted, so that no later start reads it; the
// stage is then compiled again, which writes it anew.
void dropCachedCode(const String& cachePath, const char* reason)
{
    print_message("Loading a cached shader from %s... FAILED (%s)!\n", cachePath.cStr(), reason);
    WinFileSystem::instance().deleteFile(cachePath.cStr());
}

// The effect file's modification time (FileSystem::getModificationTime's ticks, 0 when it cannot
// be queried).
uint64_t effectTime(const String& effectPath)
{
    platform::FileStatus status;
    // With time 0 no cache file counts as older than the effect, so an effect file that is not on
    // disk still lets its cached code be used.
    return platform::getFileStatus(effectPath.cStr(), status) ? status.lastWriteTime : 0;
}

// The whole of an open file of size bytes; false with the reason in error.
bool readWhole(int file, int64_t size, Array<uint8_t>& bytes, String& error)
{
    // The cast to int32_t holds because loadCachedCode refuses files above 64 MiB before it calls
    // this.
    bytes.resize(int32_t(size));
    int64_t read = 0;
    // A read may return fewer bytes than asked for, so the loop goes on from the offset reached.
    // Zero or a negative count ends it with an error; otherwise a file that shrank after its size
    // was taken would loop forever.
    while (read < size) {
        const int32_t count = platform::readFileAt(file, bytes.data() + read, read, int32_t(size - read));
        if (count <= 0) {
            error = String::format("short read after %lld of %lld bytes", static_cast<long long>(read),
                                   static_cast<long long>(size));
            return false;
        }
        read += count;
    }
    return true;
}

// The cache file's code when the file is there, not older than the effect file (its time given),
// and passes decodeShaderCache, with its GLSL when the file holds it (hasGlsl); null otherwise (an
// unreadable or damaged file is dropped).
SharedPtr<ShaderBytecode> loadCachedCode(const String& cachePath, uint64_t effectModified, GlslShader& glsl,
                                         bool& hasGlsl)
{
    // Cleared first so that each early return leaves the caller with false.
    hasGlsl = false;
    // The open file tells its time and size: no query of the path besides the open.
    platform::FileStatus status;
    const int file = platform::openFileForRead(cachePath.cStr(), status);
    if (file == platform::kInvalidFile) {
        // Missing or stale: compiled. There and current, but not to be opened: dropped.
        if (platform::getFileStatus(cachePath.cStr(), status) && status.lastWriteTime >= effectModified)
            dropCachedCode(cachePath, String::format("unable to open file '%s'", cachePath.cStr()).cStr());
        return nullptr;
    }
    const int64_t size = status.size;
    // Equal times count as current; only a strictly older cache file is stale. A stale or empty
    // file is not deleted here: the compile that follows writes the same path again.
    if (status.lastWriteTime < effectModified || size <= 0) {
        platform::closeFile(file);
        return nullptr;
    }
    Array<uint8_t> bytes;
    String error;
    // The shift binds tighter than the comparison, so the limit is 64 * 1048576 = 67108864 bytes.
    // It is tested before the buffer is sized, so a wrong size cannot cause a huge allocation.
    const bool tooLarge = size > int64_t(64) << 20;
    if (tooLarge)
        error = String::format("cache file too large: %lld bytes", static_cast<long long>(size));
    const bool readable = !tooLarge && readWhole(file, size, bytes, error);
    // Closed on success and failure alike, and before dropCachedCode below tries to delete the
    // file.
    platform::closeFile(file);
    Array<uint32_t> words;
    // The first check that fails leaves its reason in error, and the later ones are skipped: too
    // large, then short read, then a decoding failure.
    if (!readable || !decodeShaderCache(bytes.data(), bytes.size(), words, glsl, hasGlsl, error)) {
        dropCachedCode(cachePath, error.cStr());
        // The decoder may have set the flag before it failed; the caller must not take the GLSL as
        // present when no code is returned.
        hasGlsl = false;
        return nullptr;
    }
    // Words stored beside their GLSL are validated when something first reads them.
    auto code = makeShared<ShaderBytecode>(hasGlsl ? ShaderBytecode::Check::Pending : ShaderBytecode::Check::Valid);
    code->words = std::move(words);
    return code;
}

// Writes the words, and the GLSL beside them unless glsl is null. A failed write throws
// IOException, which passes through compileStage and ends the building of the program even though
// the stage compiled.
void writeCachedCode(const String& cachePath, const ShaderBytecode& code, const GlslShader* glsl)
{
    print_message("Writing the shader to %s...\n", cachePath.cStr());
    // Every missing level of the folder, the effect file's own among them when only the data
    // archive holds it.
    const String directory = getDirectoryPart(cachePath.cStr());
    // Creates each prefix that ends at a separator, then the whole path, parents first. For "a/b",
    // i = 1 creates "a" and i = 3 creates "a/b". Starting at 1 keeps a leading slash from giving
    // an empty name, and an empty directory skips the loop. The result of each creation is not
    // looked at; a folder that is still absent shows up as a failed write below.
    for (int32_t i = 1; i <= directory.length(); ++i)
        if (i == directory.length() || directory[i] == '/' || directory[i] == '\\')
            platform::createDirectory(String(directory.cStr(), i).cStr());
    const Array<uint32_t> file = encodeShaderCache(code.words.data(), code.words.size(), glsl);
    // The encoded file is an array of 32-bit words, hence the factor 4 for its size in bytes.
    if (!writeFileWhole(cachePath.cStr(), file.data(), std::size_t(file.size()) * 4))
        throw IOException(String::format("unable to write the shader cache file %s", cachePath.cStr()));
}

// The test and the insertion are two steps with no lock around them, so one cache object must not
// be shared by threads that build programs at the same time.
void storeCode(ShaderCacheD3D11& cache, const String& cachePath, const SharedPtr<ShaderBytecode>& code)
{
    if (!cache.codes.contains(cachePath))
        cache.codes.insert(cachePath, code);
}

} // namespace

// Settles a Pending state by validating the words and storing the outcome, so later calls only
// read it. The state is atomic and mutable because const code shared between programs may be asked
// from several threads; two that both see Pending reach the same answer. The words must not be
// changed after the check, since nothing here sets the state back to Pending.
bool ShaderBytecode::usable() const
{
    int32_t check = m_check.load();
    if (check == int32_t(Check::Pending)) {
        String error;
        check = int32_t(validateSpirv(words.data(), words.size(), error) ? Check::Valid : Check::Invalid);
        if (check == int32_t(Check::Invalid))
            print_message("Cached shader code is not usable: %s\n", error.cStr());
        m_check.store(check);
    }
    return check == int32_t(Check::Valid);
}

ShaderProgram::~ShaderProgram() = default;
ShaderCache::~ShaderCache() = default;

ShaderCacheD3D11::ShaderCacheD3D11(const String& dataFolder) : m_dataFolder(dataFolder) {}

ShaderCacheD3D11::~ShaderCacheD3D11() = default;

// Strips the data folder from a path that already contains it. With the folder "Data",
// "Data/Effects/Water.kjfx" becomes "Effects/Water.kjfx", while a path without that prefix is
// returned as it is. Both spellings therefore lead to the same effect and cache paths.
String ShaderCacheD3D11::relativePath(const ShaderSourceEntry& entry) const
{
    // Also guards the read of the prefix's last character below, which an empty string does not
    // have.
    if (m_dataFolder.isEmpty())
        return entry.path;
    String prefix = m_dataFolder;
    // The separator belongs to the prefix: without it the folder "Data" would also match
    // "Database/Water.kjfx".
    if (!isPathSeparator(prefix[prefix.length() - 1]))
        prefix += "/";
    if (entry.path.startsWith(prefix.cStr()))
        return entry.path.substring(prefix.length());
    return entry.path;
}

String ShaderCacheD3D11::getEffectPath(const ShaderSourceEntry& entry) const
{
    String relative = relativePath(entry);
    return m_dataFolder.isEmpty() ? relative : joinPath(m_dataFolder.cStr(), relative.cStr());
}

// Builds a path that differs wherever the compiled code may differ. For "Effects/Water.kjfx",
// entry "main_vs" and the define "FOG 1", with FOG in the source, the relative part is
// "Effects/Shaders/Water.kjfx_main_vsFOG 1.shaderbinary". Defines are added in array order, so the
// same set in another order gives another file.
String ShaderCacheD3D11::getCachePath(const ShaderSourceEntry& entry, const Array<String>& defines) const
{
    String path = relativePath(entry);
    // Only the first slash counts: "a/b/c" becomes "a/Shaders/b/c". A path without a slash gets no
    // Shaders folder.
    const int32_t slash = path.find("/");
    if (slash >= 0)
        path = path.substring(0, slash).concat(String("/Shaders/")).concat(path.substring(slash + 1));
    path += "_";
    path += entry.name.cStr();
    for (const String& define : defines) {
        // The name is the part before the first blank, and only the name is looked for in the
        // source. The whole define goes into the path, so "FOG 1" and "FOG 2" get separate files,
        // while programs that differ only in defines the source does not mention share one.
        const int32_t blank = define.find(" ");
        const String defineName = blank >= 0 ? define.substring(0, blank) : define;
        if (entry.source.contains(defineName.cStr()))
            path += define.cStr();
    }
    path += ".shaderbinary";
    return m_dataFolder.isEmpty() ? path : joinPath(m_dataFolder.cStr(), path.cStr());
}

gpu::SamplerDesc samplerDescOf(const SamplerStateDesc& desc)
{
    gpu::SamplerDesc out;
    // Either the flag or a comparison function other than Never selects the comparison form of the
    // filter.
    const bool comparison = desc.comparison || desc.comparisonFunc != CompareFunc::Never;
    using F = gpu::Filter;
    static const F plain[] = {F::MinMagMipPoint, F::MinMagLinearMipPoint, F::MinMagMipLinear, F::Anisotropic};
    static const F compared[] = {F::ComparisonMinMagMipPoint, F::ComparisonMinMagLinearMipPoint,
                                 F::ComparisonMinMagMipLinear, F::ComparisonAnisotropic};
    const int32_t filter = int32_t(desc.filter);
    // A filter number outside the tables leaves the filter that gpu::SamplerDesc starts with.
    if (filter >= 0 && filter < 4)
        out.filter = comparison ? compared[filter] : plain[filter];
    // The device's address modes are numbered one higher than the parsed ones: 0 becomes 1 and 4
    // becomes 5. Other values fall back to Clamp.
    auto address = [](TextureAddressMode mode) {
        const int32_t value = int32_t(mode);
        return value >= 0 && value <= 4 ? gpu::TextureAddressMode(value + 1) : gpu::TextureAddressMode::Clamp;
    };
    out.addressU = address(desc.addressU);
    out.addressV = address(desc.addressV);
    out.addressW = address(desc.addressW);
    using C = gpu::ComparisonFunc;
    // Indexed by the parsed function's number, so the order of the entries matters: 0 gives
    // Always, 1 Never, 4 Less. Numbers outside 0 to 7 give Never.
    static const C functions[] = {C::Always, C::Never,   C::Equal,   C::NotEqual,
                                  C::Less,   C::LessEqual, C::Greater, C::GreaterEqual};
    const int32_t function = int32_t(desc.comparisonFunc);
    out.comparisonFunc = function >= 0 && function < 8 ? functions[function] : C::Never;
    out.mipLodBias = desc.mipLODBias;
    out.maxAnisotropy = uint32_t(desc.maxAnisotropy);
    out.borderColor[0] = desc.borderColor.r;
    out.borderColor[1] = desc.borderColor.g;
    out.borderColor[2] = desc.borderColor.b;
    out.borderColor[3] = desc.borderColor.a;
    out.minLod = desc.minLOD;
    out.maxLod = desc.maxLOD;
    return out;
}

// The level picks the table and the stage the entry, so a pixel stage at level 10_1 gives
// "ps_4_1". Hull and domain stages need shader model 5 and are null in both level 10 tables;
// levels 11_0 and 11_1 share one table. Levels below 10_0 give null for every stage.
const char* ShaderProgramD3D11::targetProfile(gpu::FeatureLevel level, ShaderType type)
{
    static const char* const level10_0[] = {"vs_4_0", nullptr, nullptr, "gs_4_0", "ps_4_0", "cs_4_0"};
    static const char* const level10_1[] = {"vs_4_1", nullptr, nullptr, "gs_4_1", "ps_4_1", "cs_4_1"};
    static const char* const level11[] = {"vs_5_0", "hs_5_0", "ds_5_0", "gs_5_0", "ps_5_0", "cs_5_0"};
    const int32_t index = int32_t(type);
    if (index < 0 || index >= 6)
        return nullptr;
    switch (level) {
    case gpu::FeatureLevel::Level10_0: return level10_0[index];
    case gpu::FeatureLevel::Level10_1: return level10_1[index];
    case gpu::FeatureLevel::Level11_0:
    case gpu::FeatureLevel::Level11_1: return level11[index];
    default: return nullptr;
    }
}

ShaderProgramD3D11::ShaderProgramD3D11(const SharedPtr<ShaderSourceEntry>& vertexEntry,
                                       const SharedPtr<ShaderSourceEntry>& pixelEntry, const Array<String>& defines_,
                                       ShaderCacheD3D11& cache)
{
    vertexStage.entry = vertexEntry;
    pixelStage.entry = pixelEntry;
    defines = defines_;
    name = vertexEntry ? vertexEntry->path : (pixelEntry ? pixelEntry->path : String());
    // The destructor does not run for an object whose constructor throws. Without this handler, a
    // pixel stage that fails would leak the vertex shader and samplers already made.
    try {
        // The stages of one effect file share its time, asked once.
        const String vertexEffect = vertexEntry ? cache.getEffectPath(*vertexEntry) : String();
        const String pixelEffect = pixelEntry ? cache.getEffectPath(*pixelEntry) : String();
        const uint64_t vertexTime = vertexEntry ? effectTime(vertexEffect) : 0;
        const uint64_t pixelTime =
            pixelEntry ? (vertexEntry && pixelEffect == vertexEffect ? vertexTime : effectTime(pixelEffect)) : 0;
        if (vertexEntry)
            compileStage(vertexEntry, defines, vertexStage.errorText, cache, vertexTime);
        if (pixelEntry)
            compileStage(pixelEntry, defines, pixelStage.errorText, cache, pixelTime);
    } catch (...) {
        release();
        throw;
    }
}

ShaderProgramD3D11::~ShaderProgramD3D11()
{
    // A later program made at this address must not pass for the current one, nor its layouts.
    // Only the drawing thread binds programs, so one freed elsewhere was never current.
    RendererD3D11::State* state = RendererD3D11::state();
    if (state && RendererD3D11::device() && RendererD3D11::device()->onDeviceThread()) {
        if (state->currentProgram == this)
            state->currentProgram = nullptr;
        // The stored layout does not say here which program it was made for, so it is forgotten
        // whether or not this program is the current one.
        state->currentInputLayout = nullptr;
    }
    release();
}

// Gives back the device objects the program holds. Pointers are nulled and sampler lists emptied,
// so a second call does nothing. It serves both the destructor and a constructor that fails
// halfway, when some members are still null.
void ShaderProgramD3D11::release() noexcept
{
    vertexBytecode.reset();
    if (vertexShader)
        vertexShader->release();
    if (pixelShader)
        pixelShader->release();
    vertexShader = nullptr;
    pixelShader = nullptr;
    for (Stage* stage : {&vertexStage, &pixelStage}) {
        for (gpu::SamplerState* sampler : stage->samplers)
            if (sampler)
                sampler->release();
        stage->samplers.clear();
    }
}

// Builds one stage in order: find cached code, prepare the source, translate or compile, create
// the device shader, create the samplers. Failures up to the device shader set failed and failure
// and meet at the end, where errorText is filled and CompileError thrown. On success the results
// are in the program's members, chosen by the entry's type.
void ShaderProgramD3D11::compileStage(const SharedPtr<ShaderSourceEntry>& entry, const Array<String>& stageDefines,
                                      String& errorText, ShaderCacheD3D11& cache, uint64_t effectModified,
                                      bool useCache)
{
    const ShaderSourceEntry& source = *entry;
    const String cachePath = cache.getCachePath(source, stageDefines);
    const String effectPath = cache.getEffectPath(source);

    GlslShader glsl;
    bool cachedGlsl = false;
    SharedPtr<ShaderBytecode> code = useCache ? loadCachedCode(cachePath, effectModified, glsl, cachedGlsl) : nullptr;

    ShaderPrintOptions printOptions;
    Stage* stage = source.type == ShaderType::Vertex ? &vertexStage
                   : source.type == ShaderType::Pixel ? &pixelStage
                                                      : nullptr;
    String prepared;
    // Runs even when cached code was found: it fills the stage's bindings and sampler
    // descriptions, which the cached code does not supply. The prepared text is also needed for
    // the listings and for a CompileError.
    if (stage)
        prepared = prepareShaderSource(source, stageDefines, stage->uniformBindings, stage->resourceBindings,
                                       stage->samplerDescs, printOptions);
    else
        print_message("D3D11: Unknown shader type!");

    if (printOptions.printSource) {
        print_message("D3D11: source for %s:%s\n", source.path.cStr(), source.name.cStr());
        printSource(prepared, true);
    }
    if (printOptions.printRawSource) {
        print_message("D3D11: source for %s:%s\n", source.path.cStr(), source.name.cStr());
        printSource(prepared, false);
    }

    gpu::Device* device = RendererD3D11::device();
    // Without a device the stage is treated as level 11_0, so it can still be compiled and its
    // cache file written, but creating the shader below then fails and the stage throws.
    const gpu::FeatureLevel level = device ? device->featureLevel() : gpu::FeatureLevel::Level11_0;
    if (level != gpu::FeatureLevel::Level10_0 && level != gpu::FeatureLevel::Level10_1 &&
        level != gpu::FeatureLevel::Level11_0 && level != gpu::FeatureLevel::Level11_1) {
        print_message("D3D11: Unsupported feature level %x!\n", unsigned(level));
        print_message("D3D11: Unsupported feature level!");
    }
    const char* profile = targetProfile(level, source.type);
    if (!profile)
        print_message("FAILED: Using shader type unsupported by the current feature level!\n");

    // Every type but Pixel maps to Vertex here. The value is used only where stage is set, which
    // means the type is one of those two.
    const gpu::ShaderStage deviceStage =
        source.type == ShaderType::Pixel ? gpu::ShaderStage::Pixel : gpu::ShaderStage::Vertex;
    String failure;
    bool failed = false;

    // Cached code that SPIRV-Cross refuses is compiled again like a damaged file.
    if (code && stage && !cachedGlsl &&
        !translateToGlsl(code->words.data(), code->words.size(), deviceStage, glsl, failure)) {
        dropCachedCode(cachePath, failure.cStr());
        failure = String();
        // Clearing code sends control to the compile branch below, and the text is cleared so that
        // a later failure does not report the old reason.
        code.reset();
    }
    if (code) {
        storeCode(cache, cachePath, code);
        print_message("Loading a cached shader from %s... ok!\n", cachePath.cStr());
    } else {
        auto compiled = makeShared<ShaderBytecode>();
        String messages;
        const String directory = getDirectoryPart(effectPath.cStr());
        if (compileHlsl(prepared.cStr(), prepared.length(), source.path.cStr(), directory.cStr(), profile,
                        compiled->words, messages)) {
            code = compiled;
            storeCode(cache, cachePath, code);
            if (stage && !translateToGlsl(code->words.data(), code->words.size(), deviceStage, glsl, failure))
                failed = true;
            // The GLSL goes in only when the translation succeeded. The file is written before the
            // driver has seen that GLSL, so a later start may read back GLSL the driver refuses;
            // the cachedGlsl case further down deals with that.
            writeCachedCode(cachePath, *code, stage && !failed ? &glsl : nullptr);
        } else {
            failure = messages;
            failed = true;
        }
        // Keeps the log line and the CompileError from carrying an empty reason.
        if (failed && failure.isEmpty())
            failure = "Unknown shader compilation error!";
        if (failed)
            print_message("FAILED: %s\n", failure.cStr());
    }

    if (!failed) {
        if (printOptions.printAsm) {
            print_message("D3D11: disassembly for %s:%s\n", source.path.cStr(), source.name.cStr());
            printDisassembly(*code);
        }
        if (printOptions.printBuffers) {
            print_message("D3D11: constant buffers for %s:%s\n", source.path.cStr(), source.name.cStr());
            Array<ShaderConstantBufferDesc> buffers;
            // For code that came with cached GLSL, a listing like this one is what first triggers
            // the validation in usable(); without listings that check is not made here.
            reflectConstantBuffers(*this, *code, buffers);
            printConstantBuffers(buffers);
        }
        gpu::Shader* shader = nullptr;
        if (stage) {
            gpu::ShaderCode shaderCode = glsl.code(deviceStage);
            Array<gpu::ShaderInput> inputs;
            for (const GlslInput& input : glsl.inputs)
                inputs.append(gpu::ShaderInput{input.semanticName.cStr(), input.semanticIndex, input.location});
            // Taken after the loop, because append may move the array. The inputs and the semantic
            // names they point to live in locals of this function and in glsl, so both must stay
            // unchanged until createShader returns.
            shaderCode.inputs = inputs.data();
            shaderCode.inputCount = uint32_t(inputs.size());
            shader = device ? device->createShader(shaderCode) : nullptr;
            // A refused shader comes back as an object with a log, not as null. The log is read
            // before the object is released.
            if (shader && shader->failureLog()) {
                // The driver refused the GLSL: its text is the compile error, unless the GLSL came
                // from the cache, which is then dropped and the stage compiled again.
                failure = String(shader->failureLog());
                shader->release();
                shader = nullptr;
                if (cachedGlsl) {
                    dropCachedCode(cachePath, "the driver refused its GLSL");
                    // This nests once at most: with useCache false, cachedGlsl stays false in the
                    // inner call, so a second refusal becomes an ordinary failure. The inner call
                    // does all the remaining work, samplers included, hence the return.
                    compileStage(entry, stageDefines, errorText, cache, effectModified, false);
                    return;
                }
                failed = true;
            }
            (deviceStage == gpu::ShaderStage::Vertex ? vertexShader : pixelShader) = shader;
        } else {
            print_message("D3D11: Unknown shader type!");
        }
        // Covers a null shader that came without a log: there is no device, the device returned
        // null, or the type is neither vertex nor pixel.
        if (!shader && !failed) {
            failure = RendererD3D11::dxgiErrorName(kFail);
            failed = true;
        }
    }

    if (!failed) {
        // stage cannot be null here, since an unknown type leaves shader null and has been marked
        // as failed above. The samplers are made last, so a stage that failed has none to release.
        createSamplerStates(stage->samplerDescs, stage->samplers);
        if (source.type == ShaderType::Vertex) {
            if (printOptions.printLayout) {
                print_message("D3D11: input layout for %s:%s\n", source.path.cStr(), source.name.cStr());
                Array<ShaderInputElement> elements;
                reflectInputLayout(*this, *code, elements);
                print_message("D3D11 inputLayout:\n");
                for (const ShaderInputElement& element : elements)
                    print_message("%-16s[%d] format: %-24s\n", element.semanticName.cStr(), int(element.semanticIndex),
                                  RendererD3D11::dxgiFormatName(int32_t(element.format)));
                print_message("\n");
            }
            // Only the vertex stage's code is kept by the program itself; a pixel stage's code
            // lives on at most in the cache's map.
            vertexBytecode = code;
        }
        return;
    }

    errorText = failure;
    print_message("!!! D3D11 ERROR: Unable to compile %s shader %s in %s:\n%s\n", stageName(source.type),
                  source.name.cStr(), source.path.cStr(), failure.cStr());
    throw CompileError(source.path, source.name, prepared, failure);
}

void ShaderProgramD3D11::createSamplerStates(const Array<SamplerStateDesc>& descs, Array<gpu::SamplerState*>& samplers)
{
    gpu::Device* device = RendererD3D11::device();
    // One entry is appended per description, null included, so that an entry's index stays equal
    // to its sampler slot.
    for (const SamplerStateDesc& desc : descs)
        samplers.append(device ? device->createSamplerState(samplerDescOf(desc)) : nullptr);
}

void ShaderProgramD3D11::printSource(const String& source, bool numbered)
{
    Array<String> lines = splitAtLineFeeds(source.cStr(), true);
    for (int32_t i = 0; i < lines.size(); ++i) {
        if (numbered)
            print_message("%.3d: %s\n", i + 1, lines[i].cStr());
        else
            print_message("%s\n", lines[i].cStr());
    }
    print_message("\n");
}

void ShaderProgramD3D11::printDisassembly(const ShaderBytecode& code)
{
    if (!code.usable())
        return;
    String text = disassembleSpirv(code.words.data(), code.words.size());
    print_message("D3D11: disassembly:\n");
    Array<String> lines = splitAtLineFeeds(text.cStr(), false);
    for (int32_t i = 0; i < lines.size(); ++i)
        print_message("%.3d: %s\n", i, lines[i].cStr());
    print_message("\n");
}

// Appends one element per vertex input and sets only its semantic and format. The other fields
// keep their defaults: slot 0, per-vertex data, appended offset.
void ShaderProgramD3D11::reflectInputLayout(ShaderProgramD3D11&, const ShaderBytecode& code,
                                            Array<ShaderInputElement>& elements)
{
    if (!code.usable())
        return;
    for (const SpirvInput& input : reflectSpirvInputs(code.words.data(), code.words.size())) {
        // Direct3D generates the instance number itself, so no vertex buffer has to supply it.
        if (input.semanticName == "SV_InstanceID")
            continue;
        ShaderInputElement element;
        element.semanticName = input.semanticName;
        element.semanticIndex = input.semanticIndex;
        element.format = inputFormat(input.componentType, input.componentCount);
        if (element.format == gpu::Format::Unknown)
            print_message("D3D11: Unknown format!");
        // An input with an unknown format is logged but still appended, so a caller has to expect
        // Format::Unknown among the elements.
        elements.append(std::move(element));
    }
}

// Copies the reflected buffers and their members into the program's own descriptions, adding to
// whatever the array already holds. A tbuffer is logged as unsupported yet listed like the others.
void ShaderProgramD3D11::reflectConstantBuffers(ShaderProgramD3D11&, const ShaderBytecode& code,
                                                Array<ShaderConstantBufferDesc>& buffers)
{
    if (!code.usable())
        return;
    for (const SpirvBuffer& buffer : reflectSpirvBuffers(code.words.data(), code.words.size())) {
        ShaderConstantBufferDesc desc;
        desc.name = buffer.name;
        desc.size = buffer.size;
        desc.bindPoint = buffer.binding;
        desc.kind = buffer.kind;
        if (buffer.kind == 2)
            print_message("ShaderProgramD3D11: tbuffers are not supported yet!");
        for (const SpirvBufferMember& member : buffer.members)
            desc.variables.append(ShaderConstantBufferVariable{member.name, member.size, member.offset});
        buffers.append(std::move(desc));
    }
}

void ShaderProgramD3D11::printConstantBuffers(const Array<ShaderConstantBufferDesc>& buffers)
{
    for (const ShaderConstantBufferDesc& buffer : buffers) {
        // Any kind other than 1 is printed as a TextureBuffer.
        print_message("\nD3D11: %s - %s:\n\tsize: %d\n\tloc: %d\n\tFields:\n",
                      buffer.kind == 1 ? "ConstantBuffer" : "TextureBuffer", buffer.name.cStr(), buffer.size,
                      buffer.bindPoint);
        for (const ShaderConstantBufferVariable& variable : buffer.variables)
            print_message("\t\t%-32s\tsize: %-3d\t\toffset: %d\n", variable.name.cStr(), variable.size,
                          variable.startOffset);
    }
    print_message("\n");
}

// Returns a reference to the list kept in the renderer's state, not a copy. Before there is a
// state and a device it returns a shared empty list and stores nothing, so a later call can still
// build the real one.
const Array<String>& ShaderProgramD3D11::featureLevelDefines()
{
    static Array<String> none;
    RendererD3D11::State* state = RendererD3D11::state();
    gpu::Device* device = RendererD3D11::device();
    if (!state || !device)
        return none;
    Array<String>& defines = state->featureLevelDefines;
    // An empty list means it was not built yet. Every case below, the default included, adds one
    // define, so a built list is never empty.
    if (!defines.isEmpty())
        return defines;
    using L = gpu::FeatureLevel;
    switch (device->featureLevel()) {
    case L::Level9_1:
        defines.append(String("KJ_FEATURE_LEVEL_9_1"));
        break;
    case L::Level9_2:
        defines.append(String("KJ_FEATURE_LEVEL_9_2"));
        break;
    case L::Level9_3:
        defines.append(String("KJ_FEATURE_LEVEL_9_3"));
        break;
    case L::Level10_0:
        defines.append(String("KJ_FEATURE_LEVEL_10_0"));
        break;
    case L::Level10_1:
        defines.append(String("KJ_FEATURE_LEVEL_10_1"));
        break;
    case L::Level11_0:
        defines.append(String("KJ_FEATURE_LEVEL_11_0"));
        break;
    case L::Level11_1:
        defines.append(String("KJ_FEATURE_LEVEL_11_1"));
        break;
    default:
        print_message("D3D11: Unknown feature level!");
        defines.append(String("KJ_FEATURE_LEVEL 0_0"));
        break;
    }
    // These come after the level define. The order matters where the list reaches getCachePath,
    // which adds defines to the path in array order.
    if (device->supportsConcurrentCreates())
        defines.append(String("KJ_THREADING_CREATES"));
    if (device->supportsCommandLists())
        defines.append(String("KJ_THREADING_COMMANDS"));
    return defines;
}

// Returns the program through its base type. Exceptions of the constructor pass to the caller, so
// a returned program has a device shader for each entry that was given.
SharedPtr<ShaderProgram> createShaderProgram(const SharedPtr<ShaderSourceEntry>& vertexEntry,
                                             const SharedPtr<ShaderSourceEntry>& pixelEntry,
                                             const Array<String>& defines, ShaderCacheD3D11& cache)
{
    return SharedPtr<ShaderProgram>(makeShared<ShaderProgramD3D11>(vertexEntry, pixelEntry, defines, cache));
}

SharedPtr<ShaderCacheD3D11> createShaderCache(const String& dataFolder)
{
    return makeShared<ShaderCacheD3D11>(dataFolder);
}

} // namespace kj
