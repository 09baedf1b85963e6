/*
 * Turns HLSL stages into SPIR-V with glslang, stores them in checksummed cache files, reflects
 * their inputs and buffers, and translates them to desktop GLSL 4.50 with SPIRV-Cross. compileHlsl
 * rewrites the block offsets to Direct3D's packing before it hands the words out, so cache,
 * reflection and translation work on those offsets. As such offsets can break std140,
 * translateToGlsl tests each constant buffer and turns one that does not fit into an array of
 * registers. Stages are handled one at a time and meet through a fixed table from semantics to
 * locations. Cached data passes its length, checksum and header tests before a library parses it.
 */
#include "engine/shader/ShaderCompiler.h"

#include "engine/core/Path.h"

// Debian's glslang is built with its HLSL front end; the header hides that part without this.
#define ENABLE_HLSL 1

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/disassemble.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv_cross/spirv_glsl.hpp>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kj {

namespace {

void initializeGlslang()
{
    // call_once makes glslang's process-wide set-up run a single time even when several threads
    // compile their first shader together; the others wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// The first letter picks the stage and the second must be 's'; the rest of the profile is not
// read, so "vs_4_0" and "vs_5_0" give the same result. On false, for a null, short or unknown
// profile, stage keeps the value the caller gave it.
bool stageOfProfile(const char* profile, EShLanguage& stage)
{
    if (!profile || std::strlen(profile) < 2 || profile[1] != 's')
        return false;
    switch (profile[0]) {
    case 'v': stage = EShLangVertex; return true;
    case 'h': stage = EShLangTessControl; return true;
    case 'd': stage = EShLangTessEvaluation; return true;
    case 'g': stage = EShLangGeometry; return true;
    case 'p': stage = EShLangFragment; return true;
    case 'c': stage = EShLangCompute; return true;
    default: return false;
    }
}

// Include directives: files on disk relative to the including file; the top level's relative
// to the directory the effect file was read from.
class DiskIncluder : public glslang::TShader::Includer {
public:
    DiskIncluder(const char* sourceName, const char* directory) : m_sourceName(sourceName), m_directory(directory) {}

    IncludeResult* includeLocal(const char* headerName, const char* includerName, size_t) override
    {
        // includerName is the file that holds the directive. When it equals the name given to the
        // constructor, the directive stands in the top-level source and the stored directory
        // applies; a directive inside a header resolves against that header's own directory.
        const String directory =
            m_sourceName == includerName ? String(m_directory.c_str()) : getDirectoryPart(includerName);
        const std::string path =
            directory.isEmpty() ? std::string(headerName) : std::string(joinPath(directory.cStr(), headerName).cStr());
        std::ifstream file(path, std::ios::binary);
        // Null tells glslang that the header was not found; the compile then fails and the reason
        // appears in its log.
        if (!file)
            return nullptr;
        auto* text = new std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The path returned here is the includerName of directives inside this header, which lets
        // nested includes resolve relative to it. The result points into the string without owning
        // it, so the string travels along as user data until releaseInclude.
        return new IncludeResult(path, text->data(), text->size(), text);
    }
    IncludeResult* includeSystem(const char* headerName, const char* includerName, size_t depth) override
    {
        // An angle-bracket include resolves exactly like a quoted one; there is no separate list
        // of system directories.
        return includeLocal(headerName, includerName, depth);
    }
    void releaseInclude(IncludeResult* result) override
    {
        // The user data is the std::string allocated in includeLocal, so the cast must stay in
        // step with it. A failed lookup has a null result and nothing to free.
        if (result) {
            delete static_cast<std::string*>(result->userData);
            delete result;
        }
    }

private:
    std::string m_sourceName;
    std::string m_directory;
};

// Strips line ends from the tail alone, so a log of several lines keeps its inner breaks. A null
// log gives an empty string.
String trimmedLog(const char* log)
{
    std::string text = log ? log : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return String(text.c_str());
}

// "TEXCOORD12" gives "TEXCOORD" and 12.
void splitSemantic(const std::string& semantic, std::string& name, uint32_t& index)
{
    // Walks back over the trailing digits, which leaves end at the length of the name. Without
    // digits the index is 0, so COLOR and COLOR0 come out the same.
    size_t end = semantic.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1])))
        --end;
    name = semantic.substr(0, end);
    index = end < semantic.size() ? uint32_t(std::stoul(semantic.substr(end))) : 0;
}

std::string upper(std::string text)
{
    // std::toupper is undefined for negative values other than EOF, so a char with its high bit
    // set has to pass through unsigned char.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Locations of the varyings, the same for the outputs of a vertex stage and the inputs of a pixel
// stage, so two stages compiled apart meet.
struct VaryingRange {
    const char* semantic;
    uint32_t base;
    uint32_t count;
};
// The ranges are disjoint and fill locations 0 to 31. A larger count or a new row must not overlap
// another one. GLSL text in a cache file carries the locations of the table it was translated
// with, so two stages meet only when both used the same table.
constexpr VaryingRange kVaryings[] = {
    {"TEXCOORD", 0, 16}, {"COLOR", 16, 4},    {"NORMAL", 20, 2},      {"TANGENT", 22, 2},      {"BINORMAL", 24, 2},
    {"POSITION", 26, 2}, {"FOG", 28, 1},      {"BLENDWEIGHT", 29, 1}, {"BLENDINDICES", 30, 1}, {"PSIZE", 31, 1},
};

// Case does not matter: "texcoord3" gives 0 + 3 = 3 and "NORMAL1" gives 20 + 1 = 21. An index past
// its range, such as COLOR4, fails instead of spilling into NORMAL's locations, and location is
// then left untouched.
bool varyingLocation(const std::string& semantic, uint32_t& location)
{
    std::string name;
    uint32_t index = 0;
    splitSemantic(upper(semantic), name, index);
    for (const VaryingRange& range : kVaryings)
        if (name == range.semantic && index < range.count) {
            location = range.base + index;
            return true;
        }
    return false;
}

// Whether a block's offsets can be written in std140 with explicit offsets: every member on its
// std140 alignment, none inside the std140 extent of the one before, strides as std140 has them.
class Std140Check {
public:
    explicit Std140Check(const spirv_cross::Compiler& compiler) : m_compiler(compiler) {}

    // Nested structs come back here through measure, so one badly placed member at any depth
    // refuses the whole block. translateToGlsl then flattens that block.
    bool fits(const spirv_cross::SPIRType& block)
    {
        uint32_t end = 0;
        for (uint32_t i = 0; i < uint32_t(block.member_types.size()); ++i) {
            uint32_t align = 0, size = 0;
            if (!measure(block, i, align, size))
                return false;
            const uint32_t offset = m_compiler.type_struct_member_offset(block, i);
            // end is the first byte behind the previous member as std140 counts it. A float a[2]
            // fills 32 bytes there, while Direct3D may pack the next float at offset 20; 20 is
            // below 32, so such a block is refused.
            if (offset % align != 0 || offset < end)
                return false;
            end = offset + size;
        }
        return true;
    }

private:
    // Rounds up to a whole register: 20 gives 32 and 16 stays 16.
    static uint32_t align16(uint32_t value) { return (value + 15) & ~15u; }

    bool measure(const spirv_cross::SPIRType& parent, uint32_t member, uint32_t& align, uint32_t& size)
    {
        const spirv_cross::SPIRType& type = m_compiler.get_type(parent.member_types[member]);
        uint32_t elementAlign = 0, elementSize = 0;
        if (type.basetype == spirv_cross::SPIRType::Struct) {
            if (!fits(type))
                return false;
            elementAlign = 16;
            // The declared size stops at the end of the last member, while std140 rounds a struct
            // up to 16: one that ends at byte 20 takes 32.
            elementSize = align16(uint32_t(m_compiler.get_declared_struct_size(type)));
        } else if (type.columns > 1) {
            if (m_compiler.type_struct_member_matrix_stride(parent, member) != 16)
                return false;
            // The stride separates columns, or rows when the matrix is row-major. With 4 columns
            // of 3 components, row-major storage takes 3 * 16 = 48 bytes and column-major storage
            // 4 * 16 = 64.
            const bool rowMajor = m_compiler.has_member_decoration(parent.self, member, spv::DecorationRowMajor);
            elementAlign = 16;
            elementSize = 16 * (rowMajor ? type.vecsize : type.columns);
        } else {
            const uint32_t scalar = type.width / 8;
            // Three components align like four but keep their own size: a float3 has alignment 16
            // and size 12, so a float may still follow at offset 12.
            elementAlign = type.vecsize == 1 ? scalar : (type.vecsize == 2 ? 2 * scalar : 4 * scalar);
            elementSize = type.vecsize * scalar;
        }
        if (type.array.empty()) {
            align = elementAlign;
            size = elementSize;
            return true;
        }
        // std140 gives each array element whole registers, whatever its type: float a[3] has
        // stride 16 and size 48.
        const uint32_t stride = align16(elementSize);
        if (m_compiler.type_struct_member_array_stride(parent, member) != stride)
            return false;
        uint32_t count = 1;
        for (uint32_t dimension : type.array)
            count *= dimension;
        align = 16;
        size = count * stride;
        return true;
    }

    const spirv_cross::Compiler& m_compiler;
};

std::string semanticOf(const spirv_cross::Compiler& compiler, uint32_t id)
{
    // compileHlsl has glslang record the semantic in this decoration. A module without it is
    // judged by the variable's name, which then goes through the same splitting and location
    // lookup.
    std::string semantic = compiler.get_decoration_string(id, spv::DecorationHlslSemanticGOOGLE);
    return semantic.empty() ? compiler.get_name(id) : semantic;
}

// Replaces the line that declares a flattened block's array with a std140 block holding it.
bool wrapFlattenedBlock(std::string& glsl, const std::string& name, uint32_t binding)
{
    // SPIRV-Cross types a flattened array after the block's components, float, int or uint, so
    // each of the three heads is tried.
    for (const char* type : {"vec4", "ivec4", "uvec4"}) {
        std::string head = std::string("uniform ") + type + " " + name + "[";
        size_t at = glsl.find(head);
        // A declaration starts its line; the same words further along a line are no match.
        if (at == std::string::npos || (at > 0 && glsl[at - 1] != '\n'))
            continue;
        size_t end = glsl.find(";\n", at);
        if (end == std::string::npos)
            return false;
        std::string array = glsl.substr(at + 8, end - at - 8); // "vec4 name[N]"
        std::string block = "layout(binding = " + std::to_string(binding) + ", std140) uniform " + name +
                            "_block\n{\n    " + array + ";\n}";
        // "uniform vec4 kj_cb2[4];" becomes a block kj_cb2_block holding "vec4 kj_cb2[4];", and
        // the old semicolon behind end closes it. The block has no instance name, so the array
        // stays visible under its own name and the shader code that indexes it needs no change.
        glsl.replace(at, end - at, block);
        return true;
    }
    return false;
}

int32_t hlslSizeOf(const spirv_cross::Compiler& compiler, const spirv_cross::SPIRType& parent, uint32_t member);

// Bytes of one value of a member's type without array dimensions, as HLSL counts them.
int32_t hlslElementSize(const spirv_cross::Compiler& compiler, const spirv_cross::SPIRType& parent, uint32_t member,
                        const spirv_cross::SPIRType& type)
{
    if (type.basetype == spirv_cross::SPIRType::Struct)
        return int32_t(compiler.get_declared_struct_size(type));
    const int32_t scalar = int32_t(type.width / 8);
    if (type.columns > 1) {
        const int32_t stride = int32_t(compiler.type_struct_member_matrix_stride(parent, member));
        const bool rowMajor = compiler.has_member_decoration(parent.self, member, spv::DecorationRowMajor);
        // Under RowMajor the stride separates vecsize rows of columns components each; otherwise
        // it separates columns of vecsize components.
        const int32_t vectors = rowMajor ? int32_t(type.vecsize) : int32_t(type.columns);
        const int32_t components = rowMajor ? int32_t(type.columns) : int32_t(type.vecsize);
        // The last vector counts without its padding: a 3x3 float matrix with stride 16 takes 2 *
        // 16 + 3 * 4 = 44 bytes, not 48.
        return int32_t(int64_t(vectors - 1) * stride + components * scalar); // wraps, never overflows
    }
    return int32_t(type.vecsize) * scalar;
}

int32_t hlslSizeOf(const spirv_cross::Compiler& compiler, const spirv_cross::SPIRType& parent, uint32_t member)
{
    const spirv_cross::SPIRType& type = compiler.get_type(parent.member_types[member]);
    const int32_t element = hlslElementSize(compiler, parent, member, type);
    if (type.array.empty())
        return element;
    uint32_t count = 1;
    for (uint32_t dimension : type.array)
        count *= dimension;
    const int32_t stride = int32_t(compiler.type_struct_member_array_stride(parent, member));
    // The last element counts without padding as well: float a[3] with stride 16 gives 2 * 16 + 4
    // = 36. A runtime-sized array has dimension 0 and reports size 0; without the test, count - 1
    // would wrap around.
    return count == 0 ? 0 : int32_t(int64_t(count - 1) * stride + element);
}

// glslang's HLSL offsets keep vectors from straddling 16 bytes but pad arrays and matrices to
// whole registers as std140 does. Direct3D leaves the last element of an array and the last
// column of a matrix unpadded, so the next member may pack behind it; a struct starts and ends on
// a register. This rewrites the Offset decorations of every laid-out struct to those rules.
class HlslPacking {
public:
    // Holds a reference and changes literals in place. The module keeps its length, so the word
    // positions that scan stores stay valid throughout.
    explicit HlslPacking(std::vector<unsigned int>& words) : m_words(words) {}

    void apply()
    {
        // The scan must be complete before the first layout, since laying out a struct needs its
        // members' types, the array lengths and the positions of the literals to rewrite.
        scan();
        for (auto& [id, members] : m_structs)
            if (hasOffsets(id))
                layout(id);
    }

private:
    enum Op : uint32_t {
        OpTypeBool = 20, OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23, OpTypeMatrix = 24, OpTypeArray = 28,
        OpTypeStruct = 30, OpConstant = 43, OpDecorate = 71, OpMemberDecorate = 72,
    };
    enum Decoration : uint32_t { RowMajor = 4, ArrayStride = 6, MatrixStride = 7, Offset = 35 };
    struct Type {
        uint32_t op = 0;
        uint32_t width = 4;     // bytes of a scalar
        uint32_t element = 0;   // component, column or element type
        uint32_t count = 1;     // components, columns or array length (its constant's id until resolved)
    };
    struct Member {
        // 0 can stand for none because the first five words of a module are its header, so no
        // literal lies there.
        size_t offsetWord = 0; // position of the Offset literal, 0 for none
        bool rowMajor = false;
        uint32_t matrixStride = 16;
    };

    void scan()
    {
        // Instructions begin behind the five-word header. The first word of each has its length in
        // the upper half and the opcode in the lower: 0x00040017 is a four-word OpTypeVector, 0x17
        // being 23.
        for (size_t at = 5; at < m_words.size();) {
            const uint32_t count = m_words[at] >> 16;
            const uint32_t op = m_words[at] & 0xffff;
            // A length of 0 would keep the loop in place forever, and one past the end would read
            // outside the vector.
            if (count == 0 || at + count > m_words.size())
                break;
            const unsigned int* w = &m_words[at];
            switch (op) {
            // OpTypeBool carries no width of its own; it is counted as 4 bytes, as HLSL stores a
            // bool.
            case OpTypeBool: m_types[w[1]] = Type{op, 4, 0, 1}; break;
            case OpTypeInt:
            case OpTypeFloat: m_types[w[1]] = Type{op, w[2] / 8, 0, 1}; break;
            case OpTypeVector:
            case OpTypeMatrix: m_types[w[1]] = Type{op, 4, w[2], w[3]}; break;
            case OpTypeArray: m_types[w[1]] = Type{op, 4, w[2], w[3]}; break;
            case OpTypeStruct:
                m_types[w[1]] = Type{op, 4, 0, count - 2};
                m_structs[w[1]].assign(w + 2, w + count);
                break;
            case OpConstant:
                // Keeps the first value word, which holds the whole of a constant of up to 32
                // bits. sizeOf looks array lengths up here by the constant's id.
                if (count >= 4)
                    m_constants[w[2]] = w[3];
                break;
            case OpDecorate:
                // Stores where the stride literal is rather than its value, because sizeOf
                // overwrites it.
                if (count >= 4 && w[2] == ArrayStride)
                    m_strides[w[1]] = at + 3;
                break;
            case OpMemberDecorate:
                if (count >= 4) {
                    // A member's offset, majorness and stride arrive as separate instructions in
                    // any order, so each one adds to the same record.
                    Member& member = m_members[w[1]][w[2]];
                    if (w[3] == Offset && count >= 5)
                        member.offsetWord = at + 4;
                    else if (w[3] == RowMajor)
                        member.rowMajor = true;
                    else if (w[3] == MatrixStride && count >= 5)
                        member.matrixStride = w[4];
                }
                break;
            default: break;
            }
            at += count;
        }
    }

    bool hasOffsets(uint32_t id)
    {
        auto found = m_members.find(id);
        if (found == m_members.end())
            return false;
        for (auto& [index, member] : found->second)
            if (member.offsetWord)
                return true;
        return false;
    }

    static uint32_t align16(uint32_t value) { return (value + 15) & ~15u; }

    // Bytes a value of the type takes; starts tells whether it begins on a register.
    uint32_t sizeOf(uint32_t typeId, const Member& member, bool& starts)
    {
        const Type& type = m_types[typeId];
        switch (type.op) {
        case OpTypeVector: starts = false; return type.count * m_types[type.element].width;
        case OpTypeMatrix: {
            starts = true;
            const Type& column = m_types[type.element];
            // The same split as in hlslElementSize: without RowMajor there are type.count columns,
            // with it as many rows as a column has components, and the last one stays unpadded.
            const uint32_t vectors = member.rowMajor ? column.count : type.count;
            const uint32_t components = member.rowMajor ? type.count : column.count;
            return (vectors - 1) * member.matrixStride + components * m_types[column.element].width;
        }
        case OpTypeArray: {
            starts = true;
            bool inner = false;
            const uint32_t element = sizeOf(type.element, member, inner);
            const uint32_t length = m_constants[type.count];
            const uint32_t stride = align16(element);
            auto strideWord = m_strides.find(typeId);
            // The stride literal has to agree with the offsets worked out from it. A float a[3]
            // gets stride 16 and size 2 * 16 + 4 = 36, so a float behind it lands at offset 36
            // inside the array's last register.
            if (strideWord != m_strides.end())
                m_words[strideWord->second] = stride;
            return length == 0 ? 0 : (length - 1) * stride + element;
        }
        // Laying out the nested struct here rewrites its own offsets as a side effect, and the
        // rounding makes the parent go on at a fresh register.
        case OpTypeStruct: starts = true; return align16(layout(typeId));
        default: starts = false; return type.width;
        }
    }

    // Lays out the struct's members; returns the end of its last member.
    uint32_t layout(uint32_t id)
    {
        // A struct used by several members is laid out once. Its offsets count from its own start,
        // so they hold wherever it is placed.
        auto done = m_sizes.find(id);
        if (done != m_sizes.end())
            return done->second;
        m_sizes[id] = 0; // a cycle cannot happen in SPIR-V; this only guards the recursion
        uint32_t offset = 0;
        const std::vector<uint32_t> members = m_structs[id];
        for (uint32_t i = 0; i < members.size(); ++i) {
            const Member member = m_members[id][i];
            bool starts = false;
            const uint32_t size = sizeOf(members[i], member, starts);
            // A float3 at 0 and a float at 12 share a register, since 12 + 4 = 16. A float2 at 12
            // would reach 20, so it moves to 16. Matrices, arrays and structs move to the next
            // register even where they would fit.
            if (starts || (offset % 16) + size > 16)
                offset = align16(offset);
            // A member without an Offset literal still advances the running offset, so the members
            // behind it are placed correctly.
            if (member.offsetWord)
                m_words[member.offsetWord] = offset;
            offset += size;
            if (m_types[members[i]].op == OpTypeStruct)
                offset = align16(offset);
        }
        m_sizes[id] = offset;
        return offset;
    }

    std::vector<unsigned int>& m_words;
    std::map<uint32_t, Type> m_types;
    std::map<uint32_t, std::vector<uint32_t>> m_structs;
    std::map<uint32_t, uint32_t> m_constants;
    std::map<uint32_t, size_t> m_strides;
    std::map<uint32_t, std::map<uint32_t, Member>> m_members;
    std::map<uint32_t, uint32_t> m_sizes;
};

} // namespace

// Parsing, linking, I/O mapping and SPIR-V generation run in this order, each on the result of the
// one before. The first failure puts its log into messages and returns false with words empty.
// After success messages can still hold warnings, so a non-empty text is no sign of failure.
bool compileHlsl(const char* source, int32_t length, const char* sourceName, const char* includeDirectory,
                 const char* profile, Array<uint32_t>& words, String& messages)
{
    words.clear();
    EShLanguage stage = EShLangVertex;
    if (!stageOfProfile(profile, stage)) {
        messages = String::format("%s: no target profile for this stage", sourceName ? sourceName : "");
        return false;
    }
    initializeGlslang();

    glslang::TShader shader(stage);
    const char* strings[] = {source};
    const int lengths[] = {length};
    // DiskIncluder gets this same name below and recognises a top-level include by it; the two
    // must not differ.
    const char* names[] = {sourceName ? sourceName : ""};
    shader.setStringsWithLengthsAndNames(strings, lengths, names, 1);
    shader.setEntryPoint("main");
    // The source's entry function has to be called main, whatever the stage.
    shader.setSourceEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Keeps each interface variable's semantic in the SPIR-V, to match the stages by it.
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    // These two settings take effect in program.mapIO(), which numbers resources without a
    // register and interface variables without a location. It works on the linked program, so it
    // has to follow link().
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    const auto rules = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets);

    DiskIncluder includer(names[0], includeDirectory ? includeDirectory : "");
    if (!shader.parse(GetDefaultResources(), 100, false, rules, includer)) {
        messages = trimmedLog(shader.getInfoLog());
        return false;
    }
    // glslang wants a program destroyed before the shaders linked into it. Declaring it after
    // shader gives that order on each way out.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(rules) || !program.mapIO()) {
        messages = trimmedLog(program.getInfoLog());
        return false;
    }

    std::vector<unsigned int> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = false; // HLSL legalisation
    // A check at this point would judge offsets that HlslPacking has yet to rewrite; validateSpirv
    // is the one that expects the final packing.
    options.validate = false;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv, &logger, &options);
    if (spirv.empty()) {
        std::string log = logger.getAllMessages();
        messages = log.empty() ? String("SPIR-V generation failed") : trimmedLog(log.c_str());
        return false;
    }
    // Has to come before the copy into words, or callers would get glslang's padded offsets.
    HlslPacking(spirv).apply();
    words.reserve(int32_t(spirv.size()));
    for (unsigned int word : spirv)
        words.append(uint32_t(word));
    messages = trimmedLog(shader.getInfoLog());
    return true;
}

// Judges the length and the five header words alone; the body is left to validateSpirv. The
// shortest accepted input is a bare header of 20 bytes.
bool isValidSpirv(const void* bytes, int64_t size)
{
    if (!bytes || size < 20 || size % 4 != 0)
        return false;
    uint32_t header[5];
    // The bytes may come from the middle of a file buffer without word alignment, so they are
    // copied rather than read through a uint32_t pointer.
    std::memcpy(header, bytes, sizeof(header));
    // The version word is a zero byte, major, minor and a zero byte: 0x00010300 is 1.3. The test
    // accepts 1.0 to 1.6 and requires both outer bytes to be zero.
    const uint32_t version = header[1];
    // The schema word is reserved: glslang's disassembler ends the process on any other value.
    return header[0] == kSpirvMagic && (version & 0xff0000ffu) == 0 && version >= 0x00010000u &&
           version <= 0x00010600u && header[4] == 0;
}

namespace {

// Whether block members are laid out as Direct3D packs them, which SPIRV-Cross's flattening of
// a block relies on (it asserts otherwise) and the validator leaves unchecked with the block
// layout check off: offsets and strides in whole words, no vector across a 16-byte register,
// matrices, arrays and structs from a register on, their vectors and elements whole registers apart.
bool packedAsDirect3D(const std::vector<uint32_t>& module)
{
    enum : uint32_t {
        OpTypeInt = 21, OpTypeFloat = 22, OpTypeVector = 23, OpTypeMatrix = 24, OpTypeArray = 28, OpTypeStruct = 30,
        OpDecorate = 71, OpMemberDecorate = 72, ArrayStride = 6, MatrixStride = 7, Offset = 35,
    };
    // Offsets and strides are gathered first and judged after the loop, because a module lists its
    // decorations ahead of the types they refer to.
    std::map<uint32_t, uint32_t> scalarBytes, vectorBytes;
    std::set<uint32_t> onRegisters; // matrices, arrays and structs: they start on a register
    std::vector<std::array<uint32_t, 2>> arrayStrides; // type, stride
    std::map<uint32_t, std::vector<uint32_t>> structMembers;
    std::vector<std::array<uint32_t, 3>> offsets; // struct, member, offset
    for (size_t at = 5; at < module.size();) {
        const uint32_t count = module[at] >> 16, op = module[at] & 0xffff;
        // A broken instruction length refuses the module, where HlslPacking's scan simply stops.
        // Comparing with the words that are left keeps the read of operands inside the module.
        if (count == 0 || count > module.size() - at)
            return false;
        const uint32_t* operands = &module[at + 1];
        // A scalar type is declared before the vectors built from it, so its width is known when
        // they turn up. A vector of an unknown component type counts as 16 bytes and therefore
        // passes only at the start of a register.
        if ((op == OpTypeInt || op == OpTypeFloat) && count >= 3)
            scalarBytes[operands[0]] = operands[1] / 8;
        else if (op == OpTypeVector && count >= 4)
            vectorBytes[operands[0]] = scalarBytes.count(operands[1]) ? scalarBytes[operands[1]] * operands[2] : 16;
        else if (op == OpTypeStruct && count >= 2) {
            structMembers[operands[0]].assign(operands + 1, operands + count - 1);
            onRegisters.insert(operands[0]);
        } else if ((op == OpTypeMatrix || op == OpTypeArray) && count >= 2)
            onRegisters.insert(operands[0]);
        else if (op == OpDecorate && count >= 4 && operands[1] == ArrayStride) {
            if (operands[2] % 4 != 0)
                return false;
            arrayStrides.push_back({operands[0], operands[2]});
        }
        else if (op == OpMemberDecorate && count >= 5 && operands[2] == MatrixStride &&
                 (operands[3] == 0 || operands[3] % 16 != 0))
            return false;
        else if (op == OpMemberDecorate && count >= 5 && operands[2] == Offset) {
            if (operands[3] % 4 != 0)
                return false;
            offsets.push_back({operands[0], operands[1], operands[3]});
        }
        at += count;
    }
    for (const auto& [structId, member, offset] : offsets) {
        const auto members = structMembers.find(structId);
        if (members == structMembers.end() || member >= members->second.size())
            continue;
        const uint32_t type = members->second[member];
        const auto vector = vectorBytes.find(type);
        // A float3 at offset 4 ends at 16 and passes; at offset 8 it would reach 20 and cross into
        // the next register.
        if (vector != vectorBytes.end() && offset % 16 + vector->second > 16)
            return false;
        if (onRegisters.count(type) && offset % 16 != 0)
            return false;
    }
    // Array elements of fixed arrays (not a storage block's runtime array) each take whole registers.
    for (const auto& [type, stride] : arrayStrides)
        if (onRegisters.count(type) && (stride == 0 || stride % 16 != 0))
            return false;
    return true;
}

} // namespace

namespace {

// The GLSL block of a cache file: the text, the buffers, the resources and the inputs, each a
// count then its entries, texts as a length then their bytes padded to whole words.
class GlslBlockWriter {
public:
    void word(uint32_t value) { m_words.append(value); }
    void text(const String& value)
    {
        word(uint32_t(value.length()));
        const int32_t at = m_words.size();
        // Rounds up to whole words: 5 bytes take (5 + 3) / 4 = 2 words behind the length word.
        m_words.resize(at + (value.length() + 3) / 4);
        if (value.length() > 0) {
            // Zeroing first gives the padding behind the last byte a fixed value, so equal shaders
            // give equal blocks and equal checksums.
            std::memset(m_words.data() + at, 0, size_t(m_words.size() - at) * 4);
            std::memcpy(m_words.data() + at, value.cStr(), size_t(value.length()));
        }
    }
    const Array<uint32_t>& words() const noexcept { return m_words; }

private:
    Array<uint32_t> m_words;
};

// Reads through a borrowed pointer, so the words must outlive the reader. Each read tests what is
// left and returns false at the end. After a failure the position is of no further use, as text
// may already have consumed its length word.
class GlslBlockReader {
public:
    GlslBlockReader(const uint32_t* words, int64_t count) : m_words(words), m_count(count) {}
    bool word(uint32_t& value)
    {
        if (m_at >= m_count)
            return false;
        value = m_words[m_at++];
        return true;
    }
    // A count of entries of entryWords words each that the block still holds.
    bool count(uint32_t& value, int64_t entryWords)
    {
        // The product is formed in 64 bits, so a huge count from a damaged file cannot wrap to a
        // small one. It keeps decodeGlsl from growing an array the block could never fill: with 6
        // words left and 2 per entry, 3 passes and 4 fails.
        return word(value) && int64_t(value) * entryWords <= m_count - m_at;
    }
    bool text(String& value)
    {
        uint32_t length;
        if (!word(length) || (int64_t(length) + 3) / 4 > m_count - m_at)
            return false;
        value = String(reinterpret_cast<const char*>(m_words + m_at), int32_t(length));
        m_at += (int64_t(length) + 3) / 4;
        return true;
    }
    bool atEnd() const noexcept { return m_at == m_count; }

private:
    const uint32_t* m_words;
    int64_t m_count;
    int64_t m_at = 0;
};

// The order of the fields is the file format and decodeGlsl reads the same sequence. A change has
// to be made on both sides together with kShaderCacheVersion, or existing files would be misread.
Array<uint32_t> encodeGlsl(const GlslShader& glsl)
{
    GlslBlockWriter out;
    out.text(glsl.glsl);
    out.word(uint32_t(glsl.constantBuffers.size()));
    for (const gpu::ShaderConstantBufferUse& buffer : glsl.constantBuffers) {
        out.word(buffer.slot);
        out.word(buffer.binding);
    }
    out.word(uint32_t(glsl.resources.size()));
    for (const gpu::ShaderResourceUse& resource : glsl.resources) {
        out.word(uint32_t(resource.kind));
        out.word(resource.textureSlot);
        out.word(resource.samplerSlot);
        out.word(resource.binding);
    }
    out.word(uint32_t(glsl.inputs.size()));
    for (const GlslInput& input : glsl.inputs) {
        out.text(input.semanticName);
        out.word(input.semanticIndex);
        out.word(input.location);
    }
    return out.words();
}

// On false glsl may be partly filled; decodeShaderCache resets it in that case.
bool decodeGlsl(const uint32_t* words, int64_t count, GlslShader& glsl)
{
    glsl = GlslShader();
    GlslBlockReader in(words, count);
    uint32_t entries;
    if (!in.text(glsl.glsl) || !in.count(entries, 2))
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        gpu::ShaderConstantBufferUse& buffer = glsl.constantBuffers.emplace();
        // The count test above has already covered both words of each entry, so these reads need
        // no test of their own.
        in.word(buffer.slot);
        in.word(buffer.binding);
    }
    if (!in.count(entries, 4))
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        gpu::ShaderResourceUse& resource = glsl.resources.emplace();
        uint32_t kind = 0;
        in.word(kind);
        // Tested before the cast, so no value above the known kinds gets into the enum. A kind
        // added behind StorageBuffer is refused until this bound moves.
        if (kind > uint32_t(gpu::ResourceKind::StorageBuffer))
            return false;
        resource.kind = gpu::ResourceKind(kind);
        in.word(resource.textureSlot);
        in.word(resource.samplerSlot);
        in.word(resource.binding);
    }
    // 3 words are the least an input can take: the length of an empty name, the index and the
    // location. A longer name needs more, so each read in the loop is tested as well.
    if (!in.count(entries, 3))
        return false;
    for (uint32_t i = 0; i < entries; ++i) {
        GlslInput& input = glsl.inputs.emplace();
        if (!in.text(input.semanticName) || !in.word(input.semanticIndex) || !in.word(input.location))
            return false;
    }
    // Words left over mean that the block does not have the shape encodeGlsl writes, so it is
    // refused even though each field could be read.
    return in.atEnd();
}

// The CRC-32 of a cache file's part: kj::crc32's value through zlib's table-slicing loop, which a
// warm start, reading every stage's file whole, would otherwise spend a fifth of its time in.
uint32_t cacheChecksum(const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const Bytef*>(bytes);
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (size > 0) {
        // zlib takes the length as a uInt, so a larger part goes through in pieces of 1 GiB, each
        // continuing the running value; the result equals that of a single pass. A size of 0 gives
        // 0.
        const uInt chunk = uInt(std::min<std::size_t>(size, std::size_t(1) << 30));
        crc = ::crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return uint32_t(crc);
}

} // namespace

// The file is four header words (magic, version, code length in words, code checksum) and the
// code, then for a GLSL block its length, its checksum and its words. 100 words of code with a
// block of 10 make 4 + 100 + 2 + 10 = 116 words; without GLSL it is 104.
Array<uint32_t> encodeShaderCache(const uint32_t* words, int32_t count, const GlslShader* glsl)
{
    Array<uint32_t> block;
    if (glsl)
        block = encodeGlsl(*glsl);
    Array<uint32_t> file;
    file.reserve(count + 4 + (glsl ? block.size() + 2 : 0));
    file.append(kShaderCacheMagic);
    file.append(kShaderCacheVersion);
    file.append(uint32_t(count));
    file.append(cacheChecksum(words, size_t(count) * 4));
    for (int32_t i = 0; i < count; ++i)
        file.append(words[i]);
    if (glsl) {
        // This length is in bytes, unlike the word count in the header.
        file.append(uint32_t(block.size()) * 4);
        file.append(cacheChecksum(block.data(), size_t(block.size()) * 4));
        for (uint32_t word : block)
            file.append(word);
    }
    return file;
}

// The lengths are tested against the file's size before the code or the block is touched. On
// false, words and glsl are empty, hasGlsl is false and error holds the reason.
bool decodeShaderCache(const void* bytes, int64_t size, Array<uint32_t>& words, GlslShader& glsl, bool& hasGlsl,
                       String& error)
{
    words.clear();
    glsl = GlslShader();
    hasGlsl = false;
    uint32_t header[4] = {};
    if (!bytes || size < int64_t(sizeof(header))) {
        error = "shorter than the cache header";
        return false;
    }
    std::memcpy(header, bytes, sizeof(header));
    if (header[0] != kShaderCacheMagic || header[1] != kShaderCacheVersion) {
        error = "not a shader cache file of this version";
        return false;
    }
    const int64_t count = header[2];
    const int64_t fileWords = size / 4 - 4;
    // The file either ends with the code or goes on with at least the two words that head a GLSL
    // block. For a count of 100, 100 or 102 words behind the header pass, while 101 fits neither
    // form.
    if (size % 4 != 0 || fileWords < count || (fileWords > count && fileWords - count < 2)) {
        error = String::format("%lld bytes for %lld words", static_cast<long long>(size), static_cast<long long>(count));
        return false;
    }
    const auto* code = static_cast<const uint8_t*>(bytes) + sizeof(header);
    if (cacheChecksum(code, size_t(count) * 4) != header[3]) {
        error = "checksum mismatch";
        return false;
    }
    if (!isValidSpirv(code, count * 4)) {
        error = "not a SPIR-V module";
        return false;
    }
    words.resize(int32_t(count));
    std::memcpy(words.data(), code, size_t(count) * 4);
    if (fileWords > count) {
        uint32_t blockHeader[2];
        std::memcpy(blockHeader, code + count * 4, sizeof(blockHeader));
        const int64_t blockWords = fileWords - count - 2;
        const uint8_t* block = code + count * 4 + sizeof(blockHeader);
        // The stored length must match what the file really holds, so a block that was cut short
        // or has bytes appended is refused before its checksum is taken.
        if (blockHeader[0] != blockWords * 4) {
            words.clear();
            error = String::format("%lld bytes after the code for a GLSL block of %u", static_cast<long long>(blockWords * 4 + 8),
                                   blockHeader[0]);
            return false;
        }
        if (cacheChecksum(block, size_t(blockWords) * 4) != blockHeader[1]) {
            words.clear();
            error = "GLSL checksum mismatch";
            return false;
        }
        // GlslBlockReader reads through a uint32_t pointer and the file's bytes need not be
        // aligned for that, hence the copy.
        Array<uint32_t> blockCopy;
        blockCopy.resize(int32_t(blockWords));
        std::memcpy(blockCopy.data(), block, size_t(blockWords) * 4);
        if (!decodeGlsl(blockCopy.data(), blockWords, glsl)) {
            words.clear();
            glsl = GlslShader();
            error = "a GLSL block that does not hold a stage";
            return false;
        }
        // A file with a GLSL block returns here without a run of the SPIR-V validator; below, a
        // file that holds code alone gets one. The other overload adds the run for callers who
        // need the words themselves.
        hasGlsl = true;
        return true;
    }
    if (!validateSpirv(words.data(), words.size(), error)) {
        words.clear();
        return false;
    }
    return true;
}

bool decodeShaderCache(const void* bytes, int64_t size, Array<uint32_t>& words, String& error)
{
    GlslShader glsl;
    bool hasGlsl = false;
    if (!decodeShaderCache(bytes, size, words, glsl, hasGlsl, error))
        return false;
    // Without a GLSL block the call above has already validated the words, so the validator runs
    // once on either path. The decoded GLSL is dropped.
    if (hasGlsl && !validateSpirv(words.data(), words.size(), error)) {
        words.clear();
        return false;
    }
    return true;
}

// The header test comes first, then SPIRV-Tools checks the module against Vulkan 1.0 without its
// block layout rules, and packedAsDirect3D covers the layout in their place.
bool validateSpirv(const uint32_t* words, int32_t count, String& error)
{
    if (!words || !isValidSpirv(words, int64_t(count) * 4)) {
        error = "not a SPIR-V module";
        return false;
    }
    std::vector<uint32_t> module(words, words + count);
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string message;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* text) {
        // Keeps the first message the validator reports and ignores later ones.
        if (message.empty() && text)
            message = text;
    });
    spvtools::ValidatorOptions options;
    // The offsets follow Direct3D's packing (HlslPacking), which Vulkan's block rules do not know.
    options.SetSkipBlockLayout(true);
    if (!tools.Validate(module.data(), module.size(), options)) {
        error = String::format("invalid SPIR-V: %s", message.empty() ? "refused by the validator" : message.c_str());
        return false;
    }
    if (!packedAsDirect3D(module)) {
        error = "invalid SPIR-V: a block member packed as Direct3D never packs it";
        return false;
    }
    return true;
}

// The result borrows its pointers from this object's text and arrays, so the GlslShader has to
// stay alive and unchanged while the result is in use. The vertex inputs are not passed on: a
// caller who needs them reads them from the GlslShader.
gpu::ShaderCode GlslShader::code(gpu::ShaderStage stage) const
{
    gpu::ShaderCode result;
    result.stage = stage;
    result.glsl = glsl.cStr();
    result.glslLength = uint32_t(glsl.length());
    result.constantBuffers = constantBuffers.data();
    result.constantBufferCount = uint32_t(constantBuffers.size());
    result.resources = resources.data();
    result.resourceCount = uint32_t(resources.size());
    result.inputs = nullptr;
    result.inputCount = 0;
    return result;
}

// Names, bindings and locations are changed on SPIRV-Cross's model of the module first, then
// compile() writes the text, and the flattened blocks are patched into it last. On false error
// tells why and out may hold some of the lists, but its text is empty because that is set at the
// very end.
bool translateToGlsl(const uint32_t* words, int32_t count, gpu::ShaderStage stage, GlslShader& out, String& error)
{
    out = GlslShader();
    // Registers count from 0 in each stage; adding the stage's base moves them into its own range
    // of binding points. If uniformBlockBase were 12, b2 would be bound at 14.
    const gpu::StageBindings& bases = gpu::kStageBindings[int32_t(stage)];
    try {
        spirv_cross::CompilerGLSL compiler(words, size_t(count));
        spirv_cross::CompilerGLSL::Options options;
        options.version = 450;
        options.es = false;
        // Makes SPIRV-Cross redeclare the gl_PerVertex block, which stages linked as separate
        // programs need.
        options.separate_shader_objects = true;
        // OpenGL's GLSL has neither separate textures and samplers nor descriptor sets. That is
        // why the steps below join images with samplers and drop the set decorations.
        options.vulkan_semantics = false;
        options.enable_420pack_extension = true;
        // SV_InstanceID counts from 0 whatever the first instance, as on Direct3D.
        options.vertex.support_nonzero_base_instance = false;
        compiler.set_common_options(options);

        spirv_cross::ShaderResources resources = compiler.get_shader_resources();

        std::vector<std::pair<std::string, uint32_t>> flattened;
        for (const spirv_cross::Resource& buffer : resources.uniform_buffers) {
            const uint32_t slot = compiler.get_decoration(buffer.id, spv::DecorationBinding);
            // Tested before the base is added: a larger slot would run out of this stage's range
            // of bindings.
            if (slot >= gpu::kConstantBufferSlots) {
                error = String::format("cbuffer register b%u is beyond the %u constant buffers of a stage", slot,
                                       gpu::kConstantBufferSlots);
                return false;
            }
            const uint32_t binding = bases.uniformBlockBase + slot;
            const spirv_cross::SPIRType& type = compiler.get_type(buffer.base_type_id);
            compiler.set_decoration(buffer.id, spv::DecorationBinding, binding);
            compiler.unset_decoration(buffer.id, spv::DecorationDescriptorSet);
            // A flattened block becomes an array of four-component vectors, whose stride of 16
            // std140 can express whatever offsets its members had; SPIRV-Cross turns member reads
            // into array reads. It writes the array without a binding, so the name and binding are
            // kept for wrapFlattenedBlock.
            if (!Std140Check(compiler).fits(type)) {
                // The slot makes the name unique within the stage and predictable, so that the
                // declaration can be found in the finished text.
                std::string name = "kj_cb" + std::to_string(slot);
                compiler.set_name(buffer.base_type_id, name);
                compiler.set_name(type.self, name);
                compiler.flatten_buffer_block(buffer.id);
                flattened.emplace_back(name, binding);
            }
            out.constantBuffers.append(gpu::ShaderConstantBufferUse{slot, binding});
        }
        for (const spirv_cross::Resource& buffer : resources.storage_buffers) {
            const uint32_t slot = compiler.get_decoration(buffer.id, spv::DecorationBinding);
            if (slot >= gpu::kStorageBlockSlots) {
                error = String::format("tbuffer register t%u is beyond the %u storage blocks of a stage", slot,
                                       gpu::kStorageBlockSlots);
                return false;
            }
            const uint32_t binding = bases.storageBlockBase + slot;
            compiler.set_decoration(buffer.id, spv::DecorationBinding, binding);
            compiler.unset_decoration(buffer.id, spv::DecorationDescriptorSet);
            out.resources.append(gpu::ShaderResourceUse{gpu::ResourceKind::StorageBuffer, slot, 0, binding});
        }

        // The dummy sampler must exist before the pairs are built. It takes the sampler's place
        // for textures that are only read with Load, which names no sampler.
        const uint32_t dummySampler = compiler.build_dummy_sampler_for_combined_images();
        compiler.build_combined_image_samplers();
        uint32_t unit = 0;
        for (const spirv_cross::CombinedImageSampler& pair : compiler.get_combined_image_samplers()) {
            if (unit >= bases.textureUnitCount) {
                error = String::format("more than %u texture and sampler pairs in one stage", bases.textureUnitCount);
                return false;
            }
            const uint32_t textureSlot = compiler.get_decoration(pair.image_id, spv::DecorationBinding);
            // The dummy sampler has no register to look up, so its pair reports sampler slot 0.
            const uint32_t samplerSlot = pair.sampler_id == dummySampler
                                             ? 0
                                             : compiler.get_decoration(pair.sampler_id, spv::DecorationBinding);
            const spirv_cross::SPIRType& image = compiler.get_type_from_variable(pair.image_id);
            const bool buffer = image.image.dim == spv::DimBuffer;
            // Each pair takes a unit of its own: t0 read through s0 and s1 uses two units under
            // the names kj_t0_s0 and kj_t0_s1, and gives two entries in resources.
            const uint32_t binding = bases.textureUnitBase + unit++;
            compiler.set_decoration(pair.combined_id, spv::DecorationBinding, binding);
            compiler.set_name(pair.combined_id, buffer ? "kj_t" + std::to_string(textureSlot)
                                                       : "kj_t" + std::to_string(textureSlot) + "_s" +
                                                             std::to_string(samplerSlot));
            out.resources.append(gpu::ShaderResourceUse{
                buffer ? gpu::ResourceKind::BufferTexture : gpu::ResourceKind::Texture, textureSlot,
                buffer ? 0 : samplerSlot, binding});
        }

        // Buffer<T> read with Load needs no sampler: it stays a separate image, a buffer texture.
        for (const spirv_cross::Resource& image : compiler.get_shader_resources().separate_images) {
            // Other textures have already been listed through their pairs.
            if (compiler.get_type(image.type_id).image.dim != spv::DimBuffer)
                continue;
            // unit goes on from the pairs above, so both loops share one limit and no unit is
            // handed out twice.
            if (unit >= bases.textureUnitCount) {
                error = String::format("more than %u texture and sampler pairs in one stage", bases.textureUnitCount);
                return false;
            }
            const uint32_t textureSlot = compiler.get_decoration(image.id, spv::DecorationBinding);
            const uint32_t binding = bases.textureUnitBase + unit++;
            compiler.set_decoration(image.id, spv::DecorationBinding, binding);
            compiler.set_name(image.id, "kj_t" + std::to_string(textureSlot));
            out.resources.append(gpu::ShaderResourceUse{gpu::ResourceKind::BufferTexture, textureSlot, 0, binding});
        }

        for (const spirv_cross::Resource& input : resources.stage_inputs) {
            // Built-ins such as the vertex index or the pixel's position become gl_ variables and
            // take no location.
            if (compiler.has_decoration(input.id, spv::DecorationBuiltIn))
                continue;
            const std::string semantic = semanticOf(compiler, input.id);
            // Vertex inputs are fed from vertex buffers, not from another stage. They keep the
            // location the module gives them and are listed by semantic, upper-cased so that
            // matching need not care about case.
            if (stage == gpu::ShaderStage::Vertex) {
                std::string name;
                uint32_t index = 0;
                splitSemantic(upper(semantic), name, index);
                out.inputs.append(GlslInput{String(name.c_str()), index,
                                            compiler.get_decoration(input.id, spv::DecorationLocation)});
                continue;
            }
            uint32_t location = 0;
            if (!varyingLocation(semantic, location)) {
                error = String::format("no varying location for the semantic %s", semantic.c_str());
                return false;
            }
            // The module's own number is replaced, since it was assigned without knowledge of the
            // other stage. The outputs of the stage before take theirs from the same table below.
            compiler.set_decoration(input.id, spv::DecorationLocation, location);
        }
        for (const spirv_cross::Resource& output : resources.stage_outputs) {
            if (compiler.has_decoration(output.id, spv::DecorationBuiltIn))
                continue;
            const std::string semantic = semanticOf(compiler, output.id);
            uint32_t location = 0;
            if (stage == gpu::ShaderStage::Pixel) {
                std::string name;
                // The trailing number is the render target: SV_Target2 gives location 2, and a
                // plain SV_Target gives 0.
                splitSemantic(upper(semantic), name, location);
                if (name != "SV_TARGET") {
                    error = String::format("no output location for the semantic %s", semantic.c_str());
                    return false;
                }
            } else if (!varyingLocation(semantic, location)) {
                error = String::format("no varying location for the semantic %s", semantic.c_str());
                return false;
            }
            compiler.set_decoration(output.id, spv::DecorationLocation, location);
        }

        // compile() turns the names and decorations into text, so each change to them has to be
        // made before this call.
        std::string glsl = compiler.compile();
        for (const auto& [name, binding] : flattened)
            if (!wrapFlattenedBlock(glsl, name, binding)) {
                error = String::format("the flattened constant buffer %s was not found in the GLSL", name.c_str());
                return false;
            }
        out.glsl = String(glsl.c_str(), int32_t(glsl.size()));
    } catch (const spirv_cross::CompilerError& failure) {
        error = String::format("SPIRV-Cross: %s", failure.what());
        return false;
    }
    return true;
}

// The words must have passed isValidSpirv, as nothing is checked here and the disassembler can end
// the process on a bad header.
String disassembleSpirv(const uint32_t* words, int32_t count)
{
    std::vector<unsigned int> spirv(words, words + count);
    std::ostringstream text;
    spv::Disassemble(text, spirv);
    std::string result = text.str();
    return String(result.c_str(), int32_t(result.size()));
}

// The list is ordered by location. A module SPIRV-Cross cannot parse gives an empty list, which
// looks the same as a stage without inputs. Semantic names keep the case of the source here,
// unlike the inputs translateToGlsl lists.
Array<SpirvInput> reflectSpirvInputs(const uint32_t* words, int32_t count)
{
    Array<SpirvInput> inputs;
    try {
        spirv_cross::Compiler compiler(words, size_t(count));
        spirv_cross::ShaderResources resources = compiler.get_shader_resources();
        for (const spirv_cross::Resource& input : resources.stage_inputs) {
            if (compiler.has_decoration(input.id, spv::DecorationBuiltIn))
                continue;
            SpirvInput record;
            std::string name;
            splitSemantic(semanticOf(compiler, input.id), name, record.semanticIndex);
            record.semanticName = String(name.c_str());
            const spirv_cross::SPIRType& type = compiler.get_type(input.type_id);
            // Matrices, arrays and components of other widths keep the record's default
            // componentType.
            if (type.width == 32 && type.columns == 1 && type.array.empty()) {
                switch (type.basetype) {
                case spirv_cross::SPIRType::UInt: record.componentType = SpirvComponentType::UInt32; break;
                case spirv_cross::SPIRType::Int: record.componentType = SpirvComponentType::SInt32; break;
                case spirv_cross::SPIRType::Float: record.componentType = SpirvComponentType::Float32; break;
                default: break;
                }
            }
            record.componentCount = int32_t(type.vecsize);
            record.location = compiler.get_decoration(input.id, spv::DecorationLocation);
            inputs.append(std::move(record));
        }
    } catch (const spirv_cross::CompilerError&) {
        inputs.clear();
    }
    // SPIRV-Cross lists inputs in an order of its own; the stable sort keeps that order between
    // inputs with equal locations.
    std::stable_sort(inputs.begin(), inputs.end(),
                     [](const SpirvInput& a, const SpirvInput& b) { return a.location < b.location; });
    return inputs;
}

// Uniform buffers come first with kind 1, then storage buffers with kind 2. A parse failure
// empties the list, including buffers already added.
Array<SpirvBuffer> reflectSpirvBuffers(const uint32_t* words, int32_t count)
{
    Array<SpirvBuffer> buffers;
    try {
        spirv_cross::Compiler compiler(words, size_t(count));
        spirv_cross::ShaderResources resources = compiler.get_shader_resources();
        auto add = [&](const spirv_cross::Resource& resource, int32_t kind) {
            const spirv_cross::SPIRType& type = compiler.get_type(resource.base_type_id);
            SpirvBuffer buffer;
            std::string name = compiler.get_name(resource.base_type_id);
            // The block type carries the name of the buffer; the variable's name serves when the
            // type has none.
            buffer.name = String((name.empty() ? resource.name : name).c_str());
            // Rounds up to whole registers: members that end at byte 20 give a buffer of 32 bytes.
            // The members' own sizes stay unpadded, as hlslSizeOf counts them.
            buffer.size = int32_t((compiler.get_declared_struct_size(type) + 15) / 16 * 16);
            buffer.binding = int32_t(compiler.get_decoration(resource.id, spv::DecorationBinding));
            buffer.kind = kind;
            for (uint32_t i = 0; i < uint32_t(type.member_types.size()); ++i)
                buffer.members.append(SpirvBufferMember{String(compiler.get_member_name(type.self, i).c_str()),
                                                        hlslSizeOf(compiler, type, i),
                                                        int32_t(compiler.type_struct_member_offset(type, i))});
            buffers.append(std::move(buffer));
        };
        for (const spirv_cross::Resource& resource : resources.uniform_buffers)
            add(resource, 1);
        for (const spirv_cross::Resource& resource : resources.storage_buffers)
            add(resource, 2);
    } catch (const spirv_cross::CompilerError&) {
        buffers.clear();
    }
    return buffers;
}

} // namespace kj
