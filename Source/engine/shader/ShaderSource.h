#pragma once
// Turns one stage's effect source into plain HLSL: KJ_PRAGMA lines become listing options,
// sampler blocks become sampler declarations, buffer references expand into cbuffer, tbuffer,
// Buffer<> or texture declarations laid out from the reflected record, and the defines go first.
// Registers (b, t, s) are numbered from 0 per stage; the same numbers are recorded in the binding
// lists so the draw code binds to the slots the source names.
//
// A sampler block is its keyword (SamplerState or SamplerComparisonState), its name, "{", the
// settings and "};", laid out over one line or several, with blanks and comments anywhere. It
// becomes "<keyword> <name> : register(sN);" and its text stays behind "//" on its own lines, so
// line numbers do not move. A keyword whose name is not followed by "{" (a plain declaration, a
// parameter) is left alone, as is one inside a comment of its line.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"
#include "engine/shader/SamplerState.h"

#include <cstdint>

namespace kj {

// One stage of an effect file.
struct ShaderSourceEntry {
    String name;
    ShaderType type = ShaderType::Vertex;
    String path; // of the effect file
    String source;
};

struct ShaderUniformBinding {
    const RTTITypeClass* type = nullptr;
    int32_t registerIndex = -1; // b register
};

struct ShaderResourceBinding {
    String name;               // texture member's shader name; empty for buffers
    int32_t registerIndex = -1; // t register, -1 not bound
    int32_t resourceKind = 5;   // 0 Texture2D, 1 Texture2DArray, 2 TextureCube, 4 the buffer's view, 5 none
    int32_t count = -1;
    int32_t fieldOffset = -1;
};

struct ShaderResourceBindingSet {
    const RTTITypeClass* type = nullptr;
    Array<ShaderResourceBinding> bindings;
};

struct ShaderPrintOptions {
    bool printSource = false;
    bool printRawSource = false;
    bool printAsm = false;
    bool printLayout = false;
    bool printBuffers = false;
};

// HLSL type codes of uniform members; kHlslInvalidType for a type with no HLSL counterpart.
constexpr int32_t kHlslInvalidType = 17;

struct HlslType {
    int32_t code = kHlslInvalidType;
    int32_t count = -1;
};

// The code and array count of a member type (fixed arrays map through their element).
HlslType hlslTypeOf(const RTTIType* type);
// "float4" and so on; "???" (logged) for an unknown code.
const char* hlslTypeName(int32_t code);
// "Texture2D", "Texture2DArray", "TextureCube"; "???" (logged) otherwise.
const char* textureTypeName(int32_t kind);

// The text split at every line feed (a final line feed leaves an empty last line), carriage
// returns removed when asked.
Array<String> splitAtLineFeeds(const char* text, bool removeReturns);

// Prepares one stage. The sampler descriptions are replaced; the bindings are appended to.
// Throws kj::ParseError for a malformed sampler block or buffer reference and kj::CompileError
// for a reference to an unknown type, a sampler block without "};" or a typebuffer whose
// record does not start with a uniform member.
String prepareShaderSource(const ShaderSourceEntry& entry, const Array<String>& defines,
                           Array<ShaderUniformBinding>& uniformBindings,
                           Array<ShaderResourceBindingSet>& resourceBindingSets, Array<SamplerStateDesc>& samplers,
                           ShaderPrintOptions& printOptions);

} // namespace kj
