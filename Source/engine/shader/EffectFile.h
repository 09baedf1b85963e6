#pragma once
// Effect files (".kjfx"): named fixed-function states, shaders of the six stages with their
// source, and render effects that combine them. kj::EffectFileParser reads one file, makes the
// device states and the shader programs, and returns the file's effects by name.
//
//   kj::EffectFileParser parser(defines, dataFolder);
//   kj::Hash<kj::String, kj::SharedPtr<kj::RenderEffect>> effects;
//   parser.parseTopLevel(effects, "Effects/Basic.kjfx", text);      // kj::ParseError on bad text
//
// Grammar (blocks may only name blocks that come earlier in the file):
//   RasterizerState   name { ScissorEnable = BOOL  CullMode = NONE|FRONT|BACK
//                            FillMode = WIREFRAME|SOLID  MultisampleEnable = BOOL
//                            DepthBias = FLOAT  SlopeScaledDepthBias = FLOAT }
//   DepthStencilState name { DepthEnable = BOOL  DepthWriteMask = BOOL
//                            DepthFunc = ALWAYS|NEVER|EQUAL|NOT_EQUAL|LESS|LESS_EQUAL|GREATER|GREATER_EQUAL }
//   BlendState        name { BlendEnable [ 0..7 ] = BOOL  SrcBlend = F  DstBlend = F  SrcBlendAlpha = F
//                            DstBlendAlpha = F  BlendOp = ADD|SUBTRACT  BlendOpAlpha = ADD|SUBTRACT
//                            WriteMask [ 0..7 ] = INT }
//                            F: ZERO ONE SRC_ALPHA INV_SRC_ALPHA DST_ALPHA INV_DST_ALPHA SRC_COLOR
//                               DST_COLOR INV_SRC_COLOR INV_DST_COLOR
//   VertexShader | PixelShader | HullShader | DomainShader | GeometryShader | ComputeShader
//                     name { Source = STRING }                       (triple quotes span lines)
//   RenderEffect      name { rasterizerState = name  depthStencilState = name  blendState = name
//                            vertexShader = name  pixelShader = name  defines = [ STRING ... ]
//                            hullShader = name  domainShader = name  geometryShader = name
//                            computeShader = name }
// BOOL is TRUE or FALSE (upper case), FLOAT is written with a point (1.0). Parameters may come in
// any order and repeat (the last wins). Every keyword and value name also matches when written
// as a leading part of itself ("Blend" opens a BlendState block), tried in the order above.
//
// An effect compiles with its own defines, then "KJ_OS_WINDOWS", then the parser's. An effect
// that names a compute shader has no program ("Not implemented!" is logged). The effects of one
// file share one state object per state block and one shader cache. Errors are kj::ParseError
// "Parse error in <file>:<line>:\n  <message>\n> <line text>\n> <marker>\n" (also for a file with more
// blocks of one kind than a table holds); a program that fails to compile throws
// kj::CompileError. Either abandons the file.
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/render/RenderEffect.h"
#include "engine/render/RenderStates.h"
#include "engine/shader/ShaderSource.h"
#include "engine/text/ReflectParser.h"

#include <cstdint>

namespace kj {

class ShaderCacheD3D11;
class ShaderProgram;

struct RasterizerStateEntry {
    String name;
    RasterizerStateDesc desc;
};
struct DepthStencilStateEntry {
    String name;
    DepthStencilStateDesc desc;
};
struct BlendStateEntry {
    String name;
    BlendStateDesc desc;
};

using RenderEffectTable = Hash<String, SharedPtr<RenderEffect>>;

class EffectFileParser : NoCopy {
public:
    // dataFolder: the folder effect file names are relative to, where the shader cache lives
    // (empty: the working directory).
    explicit EffectFileParser(const Array<String>& defines, const String& dataFolder = String());
    virtual ~EffectFileParser();

    // Parses the whole NUL-terminated text into effects (filled from empty) and returns it.
    RenderEffectTable& parseTopLevel(RenderEffectTable& effects, const char* sourceName, const char* text);

protected:
    // Builds an effect's program; either entry may be null.
    virtual SharedPtr<ShaderProgram> createProgram(const SharedPtr<ShaderSourceEntry>& vertexEntry,
                                                   const SharedPtr<ShaderSourceEntry>& pixelEntry,
                                                   const Array<String>& defines);

private:
    using ShaderTable = Hash<String, SharedPtr<ShaderSourceEntry>>;

    Tokenizer& tokens() noexcept { return m_text.getTokenizer(); }
    [[noreturn]] void fail(const char* message);
    [[noreturn]] void failFormatted(const char* format, const char* argument);
    // Fails when table cannot take another block.
    template <class Table>
    void checkRoom(const Table& table);
    // Whether the current token is an identifier that is keyword or a leading part of it.
    bool matches(const char* keyword) noexcept;
    // The index in keywords of the first one the current token matches (consumed), or -1.
    int32_t matchKeyword(const char* const* keywords, int32_t count);
    void expect(TokenType kind);
    String readName();
    bool readBool();
    int32_t readInt();
    float readFloat();
    String readString();
    void readStringList(Array<String>& list);
    // The index of the value name the current token matches (consumed); message when none does.
    int32_t readChoice(const char* const* names, int32_t count, const char* message);

    void parseRasterizerState();
    void parseDepthStencilState();
    void parseBlendState();
    void parseShader(ShaderType stage, ShaderTable& table, const char* duplicateMessage);
    void parseRenderEffect(RenderEffectTable& effects);
    template <class Entry>
    const SharedPtr<Entry>& lookUp(const Hash<String, SharedPtr<Entry>>& table, const char* message);

    ReflectParser m_text; // the tokenizer and the error texts only
    Hash<String, SharedPtr<RasterizerStateEntry>> m_rasterizerDescs;
    Hash<String, SharedPtr<DepthStencilStateEntry>> m_depthStencilDescs;
    Hash<String, SharedPtr<BlendStateEntry>> m_blendDescs;
    ShaderTable m_vertexShaders;
    ShaderTable m_hullShaders;
    ShaderTable m_domainShaders;
    ShaderTable m_geometryShaders;
    ShaderTable m_pixelShaders;
    ShaderTable m_computeShaders;
    Array<String> m_defines;
    SharedPtr<ShaderCacheD3D11> m_shaderCache;
    // Description entry -> the state made from it.
    Hash<const void*, SharedPtr<RasterizerState>> m_rasterizerStates;
    Hash<const void*, SharedPtr<DepthStencilState>> m_depthStencilStates;
    Hash<const void*, SharedPtr<BlendState>> m_blendStates;
};

} // namespace kj
