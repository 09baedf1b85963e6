/*
 * Turns the text of an effect file into named render effects in one forward pass over the tokens.
 * Each state or shader block becomes an entry in the member table of its kind, and a RenderEffect
 * block looks names up there, so a block has to come before the effect that uses it. Until then
 * states are only descriptions and shaders only source text; device states and programs are made
 * while an effect block is handled. The small read functions all work on the tokenizer's current
 * token and step past it once it fits. A token that doesn't fit ends the parse with an exception.
 */
#include "engine/shader/EffectFile.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/render/RendererD3D11.h"
#include "engine/shader/ShaderProgram.h"

#include <cstring>

namespace kj {

namespace {

// The index of a word is its case number in parseTopLevel, so a word can't move without its case.
// The order also settles short forms: "D" opens a DepthStencilState block, because index 1 is
// tried before DomainShader at 7, while "Do" reaches DomainShader.
constexpr const char* kBlockKeywords[] = {"RasterizerState", "DepthStencilState", "BlendState",
                                          "VertexShader",    "RenderEffect",      "PixelShader",
                                          "HullShader",      "DomainShader",      "GeometryShader",
                                          "ComputeShader"};
constexpr const char* kRasterizerKeywords[] = {"ScissorEnable",     "CullMode",  "FillMode",
                                               "MultisampleEnable", "DepthBias", "SlopeScaledDepthBias"};
constexpr const char* kDepthStencilKeywords[] = {"DepthEnable", "DepthWriteMask", "DepthFunc"};
// BlendEnable at 0 and WriteMask at 7 are the two that take a render target index in brackets;
// parseBlendState tests for these numbers.
constexpr const char* kBlendKeywords[] = {"BlendEnable",   "SrcBlend", "DstBlend",     "SrcBlendAlpha",
                                          "DstBlendAlpha", "BlendOp",  "BlendOpAlpha", "WriteMask"};
// Indexes are the case numbers in parseRenderEffect. "de" still means depthStencilState at 1;
// "def" is the shortest form that gets to defines at 5.
constexpr const char* kEffectKeywords[] = {"rasterizerState", "depthStencilState", "blendState", "vertexShader",
                                           "pixelShader",     "defines",           "hullShader", "domainShader",
                                           "geometryShader",  "computeShader"};

// Value names in the order they are tried; the index is the enum's value where the enums allow.
constexpr const char* kCullModes[] = {"NONE", "FRONT", "BACK"};
constexpr const char* kFillModes[] = {"WIREFRAME", "SOLID"};
// The index is cast straight to ComparisonFunc, so this order has to agree with that enum: LESS is
// found at 4 and becomes ComparisonFunc(4).
constexpr const char* kDepthFuncs[] = {"ALWAYS", "NEVER",      "EQUAL",   "NOT_EQUAL",
                                       "LESS",   "LESS_EQUAL", "GREATER", "GREATER_EQUAL"};
// Also cast by index, to BlendFactor. A short "INV" stops at INV_SRC_ALPHA, 3; it takes
// "INV_SRC_C" to get to INV_SRC_COLOR, 8.
constexpr const char* kBlendFactors[] = {"ZERO",      "ONE",       "SRC_ALPHA",     "INV_SRC_ALPHA", "DST_ALPHA",
                                         "INV_DST_ALPHA", "SRC_COLOR", "DST_COLOR", "INV_SRC_COLOR", "INV_DST_COLOR"};
constexpr const char* kBlendOps[] = {"ADD", "SUBTRACT"};

// Takes the array by reference, so passing a plain pointer, whose length is lost, doesn't compile.
template <std::size_t N>
constexpr int32_t countOf(const char* const (&)[N]) noexcept
{
    return int32_t(N);
}

} // namespace

// Keeps its own copy of the defines, since they are read again for each effect long after the
// constructor has returned.
EffectFileParser::EffectFileParser(const Array<String>& defines, const String& dataFolder)
    : m_defines(defines), m_shaderCache(createShaderCache(dataFolder))
{
}

EffectFileParser::~EffectFileParser() = default;

// The parser's own complaints all leave through here. It never returns, which is why callers use a
// result right after the check that guards it, without an else.
void EffectFileParser::fail(const char* message)
{
    throw m_text.makeError(message);
}

void EffectFileParser::failFormatted(const char* format, const char* argument)
{
    fail(String::format(format, argument).cStr());
}

// Called after the duplicate check and just before the insert, so a repeated name in a full table
// is still reported as a duplicate. A table holding kMaxEntries - 1 blocks takes one more.
template <class Table>
void EffectFileParser::checkRoom(const Table& table)
{
    if (table.count() >= Table::kMaxEntries)
        fail(String::format("too many blocks of one kind (at most %lld)", (long long)Table::kMaxEntries).cStr());
}

bool EffectFileParser::matches(const char* keyword) noexcept
{
    // The length tests come before memcmp: an empty token would match every keyword, and one
    // longer than the keyword would make memcmp read past its end. They also tell "SrcBlendAlpha"
    // (13 characters) from "SrcBlend" (8), so the shorter word may stand first in its table.
    const Token& token = tokens().current;
    return token.kind == TokenType::Identifier && token.length > 0 && std::size_t(token.length) <= std::strlen(keyword) &&
           std::memcmp(tokens().text + token.start, keyword, std::size_t(token.length)) == 0;
}

// The first match in table order wins and is consumed. On -1 the token is left in place, so the
// caller's error can still report it.
int32_t EffectFileParser::matchKeyword(const char* const* keywords, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (matches(keywords[i])) {
            tokens().next();
            return i;
        }
    return -1;
}

void EffectFileParser::expect(TokenType kind)
{
    // "{token}" isn't a printf mark, so it goes through String::format unchanged and reaches
    // makeError with the rest of the message.
    if (tokens().current.kind != kind)
        fail(String::format("expecting token '%s', got {token}", getTokenTypeName(kind)).cStr());
    tokens().next();
}

String EffectFileParser::readName()
{
    const Token& token = tokens().current;
    if (token.kind != TokenType::Identifier)
        fail("expecting identifier, got {token}");
    // The name is copied before next(), because token refers to the tokenizer's current token,
    // which next() replaces.
    String name(tokens().text + token.start, token.length);
    tokens().next();
    return name;
}

bool EffectFileParser::readBool()
{
    static constexpr const char* kBools[] = {"TRUE", "FALSE"};
    // Index 0 is TRUE and 1 is FALSE, hence the test against 0 below. Short forms count here too:
    // "T" is true.
    const int32_t value = matchKeyword(kBools, 2);
    if (value < 0)
        fail("expecting boolean value, got {token}");
    return value == 0;
}

int32_t EffectFileParser::readInt()
{
    if (tokens().current.kind != TokenType::Integer)
        fail("expecting integer literal, got {token}");
    // The token's kind has been checked first, since it tells which member of value holds the
    // number.
    const int32_t value = tokens().current.value.asInt;
    tokens().next();
    return value;
}

float EffectFileParser::readFloat()
{
    // An Integer token isn't converted: a bias written as 1 is refused, 1.0 is accepted.
    if (tokens().current.kind != TokenType::Float)
        fail("expecting float literal, got {token}");
    const float value = float(tokens().current.value.asFloat);
    tokens().next();
    return value;
}

String EffectFileParser::readString()
{
    if (tokens().current.kind != TokenType::String)
        fail("expecting string literal, got {token}");
    String value = tokens().getText(tokens().current);
    tokens().next();
    return value;
}

// Reads strings up to the closing bracket, with no separator between them; an empty list is
// allowed. Text that ends inside the list fails in readString, so the loop can't run on.
void EffectFileParser::readStringList(Array<String>& list)
{
    // Clearing first makes a repeated list replace the earlier one instead of adding to it.
    list.clear();
    expect(TokenType::LeftBracket);
    while (tokens().current.kind != TokenType::RightBracket)
        list.append(readString());
    tokens().next();
}

int32_t EffectFileParser::readChoice(const char* const* names, int32_t count, const char* message)
{
    const int32_t index = matchKeyword(names, count);
    if (index < 0)
        fail(message);
    return index;
}

// Blocks stay in the member tables after the call, so a later text given to the same parser can
// refer to them and also clashes with their names. Names already in effects count as duplicates as
// well. When an error is thrown, effects keeps what was added before it.
RenderEffectTable& EffectFileParser::parseTopLevel(RenderEffectTable& effects, const char* sourceName, const char* text)
{
    // A null text is parsed as an empty one and adds no effects.
    m_text.setSource(sourceName, text ? text : "");
    while (tokens().current.kind != TokenType::EndOfStream) {
        switch (matchKeyword(kBlockKeywords, countOf(kBlockKeywords))) {
        case 0: parseRasterizerState(); break;
        case 1: parseDepthStencilState(); break;
        case 2: parseBlendState(); break;
        case 3: parseShader(ShaderType::Vertex, m_vertexShaders, "duplicate vertex shader: %s"); break;
        case 4: parseRenderEffect(effects); break;
        case 5: parseShader(ShaderType::Pixel, m_pixelShaders, "duplicate pixel shader: %s"); break;
        case 6: parseShader(ShaderType::Hull, m_hullShaders, "duplicate hull shader: %s"); break;
        case 7: parseShader(ShaderType::Domain, m_domainShaders, "duplicate domain shader: %s"); break;
        case 8: parseShader(ShaderType::Geometry, m_geometryShaders, "duplicate geometry shader: %s"); break;
        case 9: parseShader(ShaderType::Compute, m_computeShaders, "duplicate compute shader: %s"); break;
        default: fail("expecting 'Effect', got {token}");
        }
    }
    // Moves the tokenizer off the caller's text once all of it has been read. An exception skips
    // this step.
    m_text.setSource(sourceName, "");
    return effects;
}

// Fills a description that starts from the defaults of RasterizerStateDesc, so parameters left out
// keep those. The entry enters the table only after its closing brace, and no device state is made
// yet.
void EffectFileParser::parseRasterizerState()
{
    auto entry = makeShared<RasterizerStateEntry>();
    entry->name = readName();
    expect(TokenType::LeftBrace);
    RasterizerStateDesc& desc = entry->desc;
    while (tokens().current.kind != TokenType::RightBrace) {
        const int32_t parameter = matchKeyword(kRasterizerKeywords, countOf(kRasterizerKeywords));
        // The end of the text also lands here, as it matches no keyword, so a missing closing
        // brace gives an error and not an endless loop.
        if (parameter < 0)
            fail("expecting a rasterizer state parameter, got {token}");
        expect(TokenType::Assign);
        switch (parameter) {
        case 0: desc.scissorEnable = readBool(); break;
        case 1: desc.cullMode = CullMode(readChoice(kCullModes, 3, "expecting a cull mode, got {token}")); break;
        case 2: // WIREFRAME 1, SOLID 2
            desc.fillMode = FillMode(readChoice(kFillModes, 2, "expecting a fill mode, got {token}") + 1);
            break;
        case 3: desc.multisampleEnable = readBool(); break;
        case 4: desc.depthBias = readFloat(); break;
        default: desc.slopeScaledDepthBias = readFloat(); break;
        }
    }
    tokens().next();
    if (m_rasterizerDescs.contains(entry->name))
        failFormatted("duplicate rasterizer state: %s", entry->name.cStr());
    checkRoom(m_rasterizerDescs);
    m_rasterizerDescs.insert(entry->name, entry);
}

// Works as parseRasterizerState does, with its own keywords and table, so a depth/stencil state
// may share its name with a rasterizer state.
void EffectFileParser::parseDepthStencilState()
{
    auto entry = makeShared<DepthStencilStateEntry>();
    entry->name = readName();
    expect(TokenType::LeftBrace);
    DepthStencilStateDesc& desc = entry->desc;
    while (tokens().current.kind != TokenType::RightBrace) {
        const int32_t parameter = matchKeyword(kDepthStencilKeywords, countOf(kDepthStencilKeywords));
        if (parameter < 0)
            fail("expecting a depth/stencil state parameter, got {token}");
        expect(TokenType::Assign);
        switch (parameter) {
        case 0: desc.depthEnable = readBool(); break;
        case 1: desc.depthWriteMask = readBool(); break;
        default:
            desc.depthFunc =
                ComparisonFunc(readChoice(kDepthFuncs, countOf(kDepthFuncs), "expecting depth function, got {token}"));
            break;
        }
    }
    tokens().next();
    if (m_depthStencilDescs.contains(entry->name))
        failFormatted("duplicate depth/stencil state: %s", entry->name.cStr());
    checkRoom(m_depthStencilDescs);
    m_depthStencilDescs.insert(entry->name, entry);
}

// Enable flags and write masks are set per render target, while the factors and operations are
// single values for the whole state.
void EffectFileParser::parseBlendState()
{
    auto entry = makeShared<BlendStateEntry>();
    entry->name = readName();
    expect(TokenType::LeftBrace);
    BlendStateDesc& desc = entry->desc;
    while (tokens().current.kind != TokenType::RightBrace) {
        const int32_t parameter = matchKeyword(kBlendKeywords, countOf(kBlendKeywords));
        if (parameter < 0)
            fail("expecting a blend state parameter, got {token}");
        int32_t target = 0;
        // The index stands between the keyword and "=", so it is read before the Assign token is
        // expected. For the other parameters target stays 0 and isn't used.
        if (parameter == 0 || parameter == 7) {
            expect(TokenType::LeftBracket);
            target = readInt();
            // Checked before target is used as a subscript of blendEnable or writeMask, whose
            // valid indexes are 0 to kTargets - 1.
            if (target < 0 || target >= BlendStateDesc::kTargets) {
                if (parameter == 0)
                    fail(String::format("invalid render target index %d", target).cStr());
                fail("invalid render target index");
            }
            expect(TokenType::RightBracket);
        }
        expect(TokenType::Assign);
        const int32_t factorCount = countOf(kBlendFactors);
        const char* const factorMessage = "expecting blend function, got {token}";
        switch (parameter) {
        case 0: desc.blendEnable[target] = readBool(); break;
        case 1: desc.srcBlend = BlendFactor(readChoice(kBlendFactors, factorCount, factorMessage)); break;
        case 2: desc.dstBlend = BlendFactor(readChoice(kBlendFactors, factorCount, factorMessage)); break;
        case 3: desc.srcBlendAlpha = BlendFactor(readChoice(kBlendFactors, factorCount, factorMessage)); break;
        case 4: desc.dstBlendAlpha = BlendFactor(readChoice(kBlendFactors, factorCount, factorMessage)); break;
        case 5: desc.blendOp = BlendOp(readChoice(kBlendOps, 2, "expecting blend op, got {token}")); break;
        case 6: desc.blendOpAlpha = BlendOp(readChoice(kBlendOps, 2, "expecting blend op, got {token}")); break;
        // Only the low eight bits are kept: 15 stays 15, and 271 becomes 15 too.
        default: desc.writeMask[target] = uint8_t(readInt() & 0xff); break;
        }
    }
    tokens().next();
    if (m_blendDescs.contains(entry->name))
        failFormatted("duplicate blend state: %s", entry->name.cStr());
    checkRoom(m_blendDescs);
    m_blendDescs.insert(entry->name, entry);
}

// Shared by the six shader stages; the caller picks the table and the matching duplicate text.
// Each stage has its own table, so a vertex and a pixel shader may have the same name. Nothing is
// compiled here, so bad shader code shows up only when an effect uses it.
void EffectFileParser::parseShader(ShaderType stage, ShaderTable& table, const char* duplicateMessage)
{
    String name = readName();
    expect(TokenType::LeftBrace);
    String source;
    // matches() doesn't consume the word, hence the next() in the loop. Unlike a state parameter,
    // a second Source isn't allowed to replace a text that has already been given.
    while (matches("Source")) {
        if (!source.isEmpty())
            fail("multiple source texts defined for pass");
        tokens().next();
        expect(TokenType::Assign);
        source = readString();
    }
    if (tokens().current.kind != TokenType::RightBrace)
        fail("invalid token inside Pass: {token}");
    tokens().next();
    if (source.isEmpty())
        failFormatted("no shader source specified for render pass '%s'", name.cStr());
    if (table.contains(name))
        failFormatted(duplicateMessage, name.cStr());
    checkRoom(table);
    auto entry = makeShared<ShaderSourceEntry>();
    entry->name = name;
    entry->type = stage;
    // The path is the effect file's own name, because the source text is written inside that file.
    entry->path = m_text.getSourceName();
    entry->source = source;
    table.insert(name, entry);
}

// Reads a name and finds its entry in the table. The whole name has to be equal here, as the short
// forms work for keywords only. The result refers into the table, and parseRenderEffect copies the
// pointer before anything more is inserted.
template <class Entry>
const SharedPtr<Entry>& EffectFileParser::lookUp(const Hash<String, SharedPtr<Entry>>& table, const char* message)
{
    const Token& token = tokens().current;
    if (token.kind != TokenType::Identifier)
        fail("expecting identifier, got {token}");
    const String name(tokens().text + token.start, token.length);
    tokens().next();
    const SharedPtr<Entry>* found = table.find(name);
    if (!found)
        failFormatted(message, name.cStr());
    return *found;
}

namespace {

// The state made from a description entry, made on first use.
template <class State, class Entry, class Make>
SharedPtr<State> stateFor(Hash<const void*, SharedPtr<State>>& made, const SharedPtr<Entry>& entry, Make make)
{
    // An effect that names no state of this kind gets a null pointer, and nothing is stored for
    // it.
    if (!entry)
        return SharedPtr<State>();
    // The entry's address can serve as the key because the description tables keep their entries
    // as long as the parser lives, so an address isn't reused. Two effects naming one block find
    // the same address and share one state; two blocks with equal contents still get a state each.
    if (SharedPtr<State>* state = made.find(static_cast<const void*>(entry.get())))
        return *state;
    SharedPtr<State> state = make(entry->desc);
    made.insert(static_cast<const void*>(entry.get()), state);
    return state;
}

} // namespace

// Collects the named parts first and makes device objects only after the closing brace. Parameters
// left out stay null, and a repeated one replaces the earlier choice.
void EffectFileParser::parseRenderEffect(RenderEffectTable& effects)
{
    String name = readName();
    print_message("Parsing render effect \"%s\".\n", name.cStr());
    expect(TokenType::LeftBrace);
    SharedPtr<RasterizerStateEntry> rasterizer;
    SharedPtr<DepthStencilStateEntry> depthStencil;
    SharedPtr<BlendStateEntry> blend;
    SharedPtr<ShaderSourceEntry> vertex, pixel, compute;
    Array<String> ownDefines;
    while (tokens().current.kind != TokenType::RightBrace) {
        const int32_t key = matchKeyword(kEffectKeywords, countOf(kEffectKeywords));
        if (key < 0)
            fail("unexpected token inside Effect: {token}");
        expect(TokenType::Assign);
        switch (key) {
        case 0: rasterizer = lookUp(m_rasterizerDescs, "unknown referenced rasterizer state: %s"); break;
        case 1: depthStencil = lookUp(m_depthStencilDescs, "unknown referenced depth/stencil state: %s"); break;
        case 2: blend = lookUp(m_blendDescs, "unknown referenced blend state: %s"); break;
        case 3: vertex = lookUp(m_vertexShaders, "unknown vertex shader: %s"); break;
        case 4: pixel = lookUp(m_pixelShaders, "unknown pixel shader: %s"); break;
        case 5: readStringList(ownDefines); break;
        case 6: lookUp(m_hullShaders, "unknown hull shader: %s"); break;
        case 7: lookUp(m_domainShaders, "unknown domain shader: %s"); break;
        case 8: lookUp(m_geometryShaders, "unknown geometry shader: %s"); break;
        default: compute = lookUp(m_computeShaders, "unknown compute shader: %s"); break;
        }
    }
    tokens().next();
    // Checked before the program and states are made, so a duplicate name or a full table costs no
    // shader compilation.
    if (effects.contains(name))
        failFormatted("duplicate render effect: %s", name.cStr());
    checkRoom(effects);

    // A copy of the effect's own defines, which therefore come first. With own "A" and parser "B"
    // the list is A, KJ_OS_WINDOWS, B.
    Array<String> defines(ownDefines);
    defines.append(String("KJ_OS_WINDOWS"));
    for (const String& define : m_defines)
        defines.append(define);
    SharedPtr<ShaderProgram> program;
    if (compute)
        print_message("Not implemented!");
    else
        program = createProgram(vertex, pixel, defines);

    // States are made after the program, so an effect whose program throws makes none of its own.
    SharedPtr<RasterizerState> rasterizerState =
        stateFor(m_rasterizerStates, rasterizer, [](const RasterizerStateDesc& desc) {
            return RendererD3D11::createRasterizerState(desc);
        });
    SharedPtr<DepthStencilState> depthStencilState =
        stateFor(m_depthStencilStates, depthStencil, [](const DepthStencilStateDesc& desc) {
            return RendererD3D11::createDepthStencilState(desc);
        });
    SharedPtr<BlendState> blendState = stateFor(m_blendStates, blend, [](const BlendStateDesc& desc) {
        return RendererD3D11::createBlendState(desc);
    });
    effects.insert(name, makeShared<RenderEffect>(name, program, rasterizerState, depthStencilState, blendState));
}

// Virtual, so a derived parser can supply programs in another way. This one hands the same cache
// to every effect of the parser.
SharedPtr<ShaderProgram> EffectFileParser::createProgram(const SharedPtr<ShaderSourceEntry>& vertexEntry,
                                                         const SharedPtr<ShaderSourceEntry>& pixelEntry,
                                                         const Array<String>& defines)
{
    return RendererD3D11::createShaderProgram(vertexEntry, pixelEntry, defines, *m_shaderCache);
}

} // namespace kj
