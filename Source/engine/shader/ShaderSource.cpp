#include "engine/shader/ShaderSource.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/math/VectorReflection.h"
#include "engine/render/VertexLayout.h"

#include <algorithm>
#include <cstring>

namespace kj {

namespace {

const char* const kPragmaSyntax = "Syntax is `KJ_PRAGMA \"operation\"\xC2\xB4, where operation:\n print source\n"
                                  " print raw source\n print asm\n print layout\n print buffers\n";

void applyPragma(const ShaderSourceEntry& entry, String& line, int32_t lineNumber, ShaderPrintOptions& options)
{
    int32_t first = line.find("\"");
    int32_t last = line.findLast("\"");
    if (first < 0 || last == first) {
        print_message("D3D11: Malformed KJ_PRAGMA statement in %s:%s:%d.\n%s", entry.path.cStr(), entry.name.cStr(),
                      lineNumber, kPragmaSyntax);
        line = String();
        return;
    }
    String operation = line.substring(first, last - first + 1);
    operation.removeChar('"');
    if (operation == "print source")
        options.printSource = true;
    else if (operation == "print raw source")
        options.printRawSource = true;
    else if (operation == "print asm")
        options.printAsm = true;
    else if (operation == "print layout")
        options.printLayout = true;
    else if (operation == "print buffers")
        options.printBuffers = true;
    else
        print_message("D3D11: Unknown KJ_PRAGMA operation \"%s\" in %s:%s:%d\n%s", operation.cStr(), entry.path.cStr(),
                      entry.name.cStr(), lineNumber, kPragmaSyntax);
    line = String();
}

// Per-stage register and padding counters.
struct Counters {
    int32_t b = 0;
    int32_t t = 0;
    int32_t s = 0;
    uint32_t padding = 0;
};

// The class's own fields by offset, with a null entry per 4 bytes of a gap before a field.
Array<const RTTIField*> layoutEntries(const RTTITypeClass& type)
{
    Array<const RTTIField*> fields;
    for (const RTTIField& field : type.fields())
        fields.append(&field);
    std::stable_sort(fields.begin(), fields.end(),
                     [](const RTTIField* a, const RTTIField* b) { return a->offset < b->offset; });
    Array<const RTTIField*> entries;
    uint32_t offset = 0;
    for (const RTTIField* field : fields) {
        if (field->offset > offset) {
            for (uint32_t i = 0; i < (field->offset - offset) / 4; ++i)
                entries.append(nullptr);
            offset = field->offset;
        }
        entries.append(field);
        offset += field->type->size;
    }
    return entries;
}

void appendUniformMembers(String& text, const RTTITypeClass& type, const Array<const RTTIField*>& entries,
                          Counters& counters)
{
    for (const RTTIField* field : entries) {
        if (!field) {
            text += String::format("float __pad%u; ", counters.padding++).cStr();
            continue;
        }
        const ReflectUniform* uniform = field->findAttrib<ReflectUniform>();
        if (!uniform) {
            print_message("D3D11: non-uniform field '%s' in struct %s", field->name, type.name);
            continue;
        }
        HlslType hlsl = hlslTypeOf(field->type);
        text += hlslTypeName(hlsl.code);
        text += " ";
        text += uniform->name.cStr();
        if (hlsl.count > 1)
            text += String::format("[%d]", hlsl.count).cStr();
        text += ";  ";
    }
}

String expandReference(const ShaderSourceEntry& entry, const BufferReference& reference, Counters& counters,
                       Array<ShaderUniformBinding>& uniformBindings, Array<ShaderResourceBindingSet>& resourceBindingSets)
{
    const RTTIType* found = findTypeByName(reference.name.cStr());
    if (!found)
        throw CompileError(String::format("D3D11: invalid buffer reference in shader: %s", reference.name.cStr()));
    if (!found->isClass())
        throw CompileError(String::format("D3D11: invalid type for buffer reference in shader: %s (must be struct)",
                                          reference.name.cStr()));
    const auto& type = static_cast<const RTTITypeClass&>(*found);
    Array<const RTTIField*> entries = layoutEntries(type);

    String text;
    switch (reference.kind) {
    case BufferReferenceKind::Uniform: {
        uniformBindings.append(ShaderUniformBinding{&type, counters.b});
        text += String::format("cbuffer %s  : register(b%d) { ", type.name, counters.b).cStr();
        appendUniformMembers(text, type, entries, counters);
        text += "} ";
        ++counters.b;
        break;
    }
    case BufferReferenceKind::Texture:
    case BufferReferenceKind::Type: {
        ShaderResourceBindingSet set;
        set.type = &type;
        set.bindings.append(ShaderResourceBinding{String(), counters.t, 4, 1, 0});
        if (reference.kind == BufferReferenceKind::Texture) {
            text += String::format("tbuffer %s  : register(t%d) { ", type.name, counters.t).cStr();
            appendUniformMembers(text, type, entries, counters);
            text += "} ";
        } else {
            const ReflectUniform* uniform = entries.size() > 0 && entries[0] && entries[0]->offset == 0
                                                ? entries[0]->findAttrib<ReflectUniform>()
                                                : nullptr;
            if (!uniform)
                throw CompileError(String::format("D3D11: typebuffer %s in %s:%s needs a uniform member at offset 0",
                                                  type.name, entry.path.cStr(), entry.name.cStr()));
            text += String::format("Buffer<%s> %s : register(t%d); ", hlslTypeName(hlslTypeOf(entries[0]->type).code),
                                   uniform->name.cStr(), counters.t)
                        .cStr();
        }
        resourceBindingSets.append(std::move(set));
        ++counters.t;
        break;
    }
    case BufferReferenceKind::Resource: {
        ShaderResourceBindingSet set;
        set.type = &type;
        for (const RTTIField* field : entries) {
            if (!field) {
                text += String::format("Texture2D __pad%u : register(t%d); ", counters.padding++, counters.t++).cStr();
                continue;
            }
            const ReflectResource* resource = field->findAttrib<ReflectResource>();
            if (!resource) {
                print_message("D3D11: %s::%s type (%s) is not a resource type", type.name, field->name,
                              field->type->name);
                continue;
            }
            set.bindings.append(
                ShaderResourceBinding{resource->name, counters.t, resource->value, 1, int32_t(field->offset)});
            text += String::format("%s %s : register(t%d); ", textureTypeName(resource->value), resource->name.cStr(),
                                   counters.t++)
                        .cStr();
        }
        resourceBindingSets.append(std::move(set));
        break;
    }
    }
    return text;
}

} // namespace

HlslType hlslTypeOf(const RTTIType* type)
{
    int32_t count = 1;
    const RTTIType* element = type;
    if (type->kind == RTTIKind::Array) {
        const auto* array = static_cast<const RTTITypeArray*>(type);
        element = array->elementType;
        count = array->count;
    }
    struct Entry {
        const RTTIType* type;
        int32_t code;
    };
    const Entry table[] = {
        {typeOf<float>(), 0},           {typeOf<Vector2<float>>(), 1}, {typeOf<Vector3<float>>(), 2},
        {typeOf<Vector4<float>>(), 3},  {typeOf<Color>(), 3},          {typeOf<int32_t>(), 4},
        {typeOf<Vector2<int>>(), 5},    {typeOf<Vector3<int>>(), 6},   {typeOf<Vector4<int>>(), 7},
        {typeOf<bool>(), 8},            {typeOf<Matrix33>(), 13},      {typeOf<Matrix44>(), 14},
    };
    for (const Entry& entry : table)
        if (entry.type == element)
            return HlslType{entry.code, count};
    print_message("D3D11: invalid HLSL type for uniform: %s", type->name);
    return HlslType{kHlslInvalidType, -1};
}

const char* hlslTypeName(int32_t code)
{
    switch (code) {
    case 0: return "float";
    case 1: return "float2";
    case 2: return "float3";
    case 3: return "float4";
    case 4: return "int";
    case 5: return "int2";
    case 6: return "int3";
    case 7: return "int4";
    case 8: return "bool";
    case 13: return "float3x3";
    case 14: return "float4x4";
    default: print_message("D3D11: invalid HLSL type: %d", code); return "???";
    }
}

const char* textureTypeName(int32_t kind)
{
    switch (kind) {
    case 0: return "Texture2D";
    case 1: return "Texture2DArray";
    case 2: return "TextureCube";
    default: print_message("D3D11: invalid sampler type: %d", kind); return "???";
    }
}

Array<String> splitAtLineFeeds(const char* text, bool removeReturns)
{
    Array<String> lines;
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, '\n');
        String line = end ? String(p, int32_t(end - p)) : String(p);
        if (removeReturns)
            line.removeChar('\r');
        lines.append(std::move(line));
        if (!end)
            break;
        p = end + 1;
    }
    return lines;
}

String prepareShaderSource(const ShaderSourceEntry& entry, const Array<String>& defines,
                           Array<ShaderUniformBinding>& uniformBindings,
                           Array<ShaderResourceBindingSet>& resourceBindingSets, Array<SamplerStateDesc>& samplers,
                           ShaderPrintOptions& printOptions)
{
    Array<String> lines = splitAtLineFeeds(entry.source.cStr(), true);
    samplers.clear();
    Counters counters;
    for (int32_t i = 0; i < lines.size(); ++i) {
        const int32_t lineNumber = i;
        if (lines[i].contains("KJ_PRAGMA"))
            applyPragma(entry, lines[i], lineNumber, printOptions);

        if ((lines[i].contains("SamplerState") || lines[i].contains("SamplerComparisonState")) &&
            !lines[i].contains(";")) {
            int32_t last = i;
            while (last < lines.size() && !lines[last].contains("};"))
                ++last;
            if (last == lines.size())
                throw CompileError(String::format("D3D11: sampler block without \"};\" in %s:%s:%d", entry.path.cStr(),
                                                  entry.name.cStr(), lineNumber));
            String block;
            for (int32_t k = i; k <= last; ++k) {
                block += lines[k].cStr();
                block += "\n";
            }
            for (int32_t k = i + 1; k <= last; ++k)
                lines[k] = String("// ").concat(lines[k]);
            lines[i] += String::format(" : register(s%d);", counters.s).cStr();
            SamplerStateParser parser;
            SamplerStateDesc desc = parser.parse(entry.path.cStr(), block.cStr());
            desc.slot = counters.s++;
            samplers.append(std::move(desc));
            // The first line starts with the sampler keyword, so it is no buffer reference.
            i = last;
            continue;
        }

        if (lines[i].contains("uniformbuffer") || lines[i].contains("resourcebuffer") ||
            lines[i].contains("texturebuffer") || lines[i].contains("typebuffer")) {
            BufferReferenceParser parser;
            Maybe<BufferReference> reference = parser.parse(entry.path.cStr(), lines[i].cStr());
            if (reference.hasValue())
                lines[i] = expandReference(entry, *reference, counters, uniformBindings, resourceBindingSets);
        }
    }

    String result;
    for (const String& define : defines) {
        result += "#define ";
        result += define.cStr();
        result += "\n";
    }
    for (const String& line : lines) {
        result += line.cStr();
        result += "\n";
    }
    return result;
}

} // namespace kj
