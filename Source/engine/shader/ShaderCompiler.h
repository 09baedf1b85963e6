#pragma once
// The HLSL path of this platform: HLSL to SPIR-V with glslang's HLSL front end, then SPIR-V to
// GLSL 4.50 for a separable program with SPIRV-Cross, and the reflection and disassembly the
// listings print. Every function may run on several threads at once.
//
//   Array<uint32_t> words;
//   String messages;
//   if (compileHlsl(source, length, "Effects/Water.kjfx", "Data/Effects", "vs_5_0", words, messages)) {
//       GlslShader glsl;
//       if (translateToGlsl(words.data(), words.size(), gpu::ShaderStage::Vertex, glsl, messages)) ...
//   }
//
// Registers become OpenGL bindings through gpu::kStageBindings: cbuffer bN the uniform block at
// the stage's base + N, tbuffer tN the read-only storage block at the storage base + N, each
// (texture tN, sampler sM) pair a combined sampler on a texture unit of its own, Buffer<T> a
// buffer texture. Vertex inputs keep glslang's locations and are listed by semantic; vertex
// outputs and pixel inputs are located through one semantic table, SV_Target N at N. A constant
// buffer that std140 (with explicit offsets) cannot lay out is declared as a vec4 array block
// that holds the buffer's bytes.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/gpu/Device.h"

#include <cstdint>

namespace kj {

// The SPIR-V header's first word.
constexpr uint32_t kSpirvMagic = 0x07230203;

// Compiles HLSL with entry point "main" for a Direct3D target profile ("vs_5_0", "ps_4_0"...). The
// source name appears in the messages; include directives resolve on disk relative to
// includeDirectory (the effect file's directory; empty for the working directory), and those of
// an included file relative to it. False with the compiler's text in messages when it fails, or
// for a profile that is null or unknown.
bool compileHlsl(const char* source, int32_t length, const char* sourceName, const char* includeDirectory,
                 const char* profile, Array<uint32_t>& words, String& messages);

// Whether bytes can be a SPIR-V module: the magic number, version 1.0 to 1.6, the reserved
// schema word 0, a whole number of words and at least the five header words.
bool isValidSpirv(const void* bytes, int64_t size);

struct GlslShader;

// A shader cache file: four header words (kShaderCacheMagic, kShaderCacheVersion, the count of
// SPIR-V words, the CRC-32 of their bytes), then the words. The stage's translated GLSL and its
// bindings may follow, as a block of their own: its byte count, the CRC-32 of its bytes, and the
// bytes padded to whole words. A file of another version fails the header and is compiled again
// like any stale file.
constexpr uint32_t kShaderCacheMagic = 0x48534a4b; // "KJSH"
// 3: sampler blocks written on one line are bound to their registers; code compiled before
// read them with the texture's own sampling.
constexpr uint32_t kShaderCacheVersion = 3;
// glsl, when given, is stored beside the words.
Array<uint32_t> encodeShaderCache(const uint32_t* words, int32_t count, const GlslShader* glsl = nullptr);
// The SPIR-V words of a cache file, or false with the reason in error: a header that does not
// match the file, a checksum that does not match the words, or a module that validateSpirv
// refuses. Never reads outside the size bytes.
bool decodeShaderCache(const void* bytes, int64_t size, Array<uint32_t>& words, String& error);
// As decodeShaderCache, and also the stored GLSL into glsl (hasGlsl tells whether the file has
// it). A file with its GLSL passes on the checksums alone: its words are not validated here, and
// must pass validateSpirv before they are given to SPIRV-Cross or SPIRV-Tools.
bool decodeShaderCache(const void* bytes, int64_t size, Array<uint32_t>& words, GlslShader& glsl, bool& hasGlsl,
                       String& error);
// SPIRV-Tools' validator, and the Direct3D packing the translation relies on; false with the
// reason in error.
bool validateSpirv(const uint32_t* words, int32_t count, String& error);

struct GlslInput {
    String semanticName; // upper case
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
};

// A stage ready for the device: the GLSL text and the bindings gpu::ShaderCode refers to.
struct GlslShader {
    String glsl;
    Array<gpu::ShaderConstantBufferUse> constantBuffers;
    Array<gpu::ShaderResourceUse> resources;
    Array<GlslInput> inputs;

    // Points into this record: valid while it lives unchanged.
    gpu::ShaderCode code(gpu::ShaderStage stage) const;
};

// False with the failure text in error (a varying with a semantic outside the table, more
// texture pairs than the stage has units, a cbuffer or tbuffer register beyond the stage's range,
// SPIR-V that SPIRV-Cross refuses).
bool translateToGlsl(const uint32_t* words, int32_t count, gpu::ShaderStage stage, GlslShader& out, String& error);

// The SPIR-V as text, one instruction a line.
String disassembleSpirv(const uint32_t* words, int32_t count);

enum class SpirvComponentType : int32_t { Unknown = 0, UInt32 = 1, SInt32 = 2, Float32 = 3 };

// A vertex input fed from a stream (built-in inputs such as SV_VertexID are not listed), in
// location order, which is glslang's declaration order.
struct SpirvInput {
    String semanticName; // as written, without its index
    uint32_t semanticIndex = 0;
    SpirvComponentType componentType = SpirvComponentType::Unknown;
    int32_t componentCount = 0;
    uint32_t location = 0;
};
Array<SpirvInput> reflectSpirvInputs(const uint32_t* words, int32_t count);

struct SpirvBufferMember {
    String name;
    int32_t size = 0;   // as HLSL counts it: an array's last element and a matrix's last column unpadded
    int32_t offset = 0;
};

// A cbuffer (kind 1) or tbuffer (kind 2) with its register and its members in declaration order.
struct SpirvBuffer {
    String name;
    int32_t size = 0; // rounded up to 16 bytes as HLSL sizes constant buffers
    int32_t binding = 0;
    int32_t kind = 1;
    Array<SpirvBufferMember> members;
};
Array<SpirvBuffer> reflectSpirvBuffers(const uint32_t* words, int32_t count);

} // namespace kj
