/*
 * Walks one shader stage's lines from top to bottom and rewrites those that hold engine syntax.
 * lineWords first marks the lines worth a closer look, then prepareShaderSource hands each marked
 * line to applyPragma, prepareSamplerBlocks or expandReference. The last two share one Counters,
 * so the register number written into the text is also the one recorded in the caller's lists, and
 * numbers follow source order. Lines are emptied or replaced but not added or dropped, so each
 * keeps its index. Only at the end are the defines and the lines joined into one string.
 */
#include "engine/shader/ShaderSource.h"

#include "engine/core/Exception.h"
#include "engine/core/Maybe.h"
#include "engine/io/Log.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/math/VectorReflection.h"
#include "engine/render/VertexLayout.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kj {

namespace {

const char* const kPragmaSyntax = "Syntax is `KJ_PRAGMA \"operation\"\xC2\xB4, where operation:\n print source\n"
                                  " print raw source\n print asm\n print layout\n print buffers\n";

void applyPragma(const ShaderSourceEntry& entry, String& line, int32_t lineNumber, ShaderPrintOptions& options)
{
    int32_t first = line.find("\"");
    int32_t last = line.findLast("\"");
    // With a single quote on the line both searches give the same column, so this catches a
    // missing closing quote as well as no quotes at all.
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
    // Next free register of each class: b for cbuffers, t for tbuffers, buffers and textures, s
    // for samplers.
    int32_t b = 0;
    int32_t t = 0;
    int32_t s = 0;
    // Number of the next __pad name. It runs on across all buffers of the stage because HLSL puts
    // cbuffer members in the global scope, where two members called __pad0 would clash.
    uint32_t padding = 0;
};

// The class's own fields by offset, with a null entry per 4 bytes of a gap before a field.
Array<const RTTIField*> layoutEntries(const RTTITypeClass& type)
{
    Array<const RTTIField*> fields;
    for (const RTTIField& field : type.fields())
        fields.append(&field);
    // Padding is worked out from the end of one field to the start of the next, so the fields must
    // be in offset order. The stable sort keeps declaration order for fields that share an offset.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const RTTIField* a, const RTTIField* b) { return a->offset < b->offset; });
    Array<const RTTIField*> entries;
    uint32_t offset = 0;
    for (const RTTIField* field : fields) {
        if (field->offset > offset) {
            // A 12-byte field at 0 followed by a field at 16 gives (16 - 12) / 4 = 1 null entry. A
            // gap under 4 bytes gives none, and space after the last field is not represented.
            for (uint32_t i = 0; i < (field->offset - offset) / 4; ++i)
                entries.append(nullptr);
            offset = field->offset;
        }
        entries.append(field);
        offset += field->type->size;
    }
    return entries;
}

// Writes the members between the braces of a cbuffer or tbuffer, in the order layoutEntries gave
// them. A null entry becomes one float, the 4 bytes it stands for.
void appendUniformMembers(std::string& text, const RTTITypeClass& type, const Array<const RTTIField*>& entries,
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
        // An array field is declared through its element type, with the count as a suffix, so four
        // Vector4<float> read "float4 name[4];". A type without a counterpart has count -1 and
        // gets no suffix.
        HlslType hlsl = hlslTypeOf(field->type);
        text += hlslTypeName(hlsl.code);
        text += " ";
        text += uniform->name.cStr();
        if (hlsl.count > 1)
            text += String::format("[%d]", hlsl.count).cStr();
        text += ";  ";
    }
}

// Builds the declaration that takes the place of a buffer reference and records its binding under
// the same register. The record is found by name in the reflection data, and an unknown name or a
// type that is not a class throws before anything is recorded.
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

    std::string text;
    switch (reference.kind) {
    case BufferReferenceKind::Uniform: {
        // The binding is stored and the text written before the counter moves, so both carry the
        // same b number: the first uniform buffer of a stage is b0, the next b1.
        uniformBindings.append(ShaderUniformBinding{&type, counters.b});
        text += String::format("cbuffer %s  : register(b%d) { ", type.name, counters.b).cStr();
        appendUniformMembers(text, type, entries, counters);
        text += "} ";
        ++counters.b;
        break;
    }
    // Both kinds take exactly one t register and one unnamed binding, and differ only in the
    // declaration: a tbuffer lists the whole record, a Buffer<> uses just its first member.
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
            // Two checks make sure the record really starts with this field. A gap of 4 bytes or
            // more leaves a null entry in front, while a shorter one leaves no entry and shows
            // only in the field's offset.
            const ReflectUniform* uniform = entries.size() > 0 && entries[0] && entries[0]->offset == 0
                                                ? entries[0]->findAttrib<ReflectUniform>()
                                                : nullptr;
            if (!uniform)
                throw CompileError(String::format("D3D11: typebuffer %s in %s:%s needs a uniform member at offset 0",
                                                  type.name, entry.path.cStr(), entry.name.cStr()));
            // Only the element type goes into Buffer<>, so an array member of Vector4<float> gives
            // Buffer<float4> whatever its count.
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
        // Here each member takes its own t register. From t0, a texture, one null entry and
        // another texture become t0, t1 and t2: the gap uses up a register with a placeholder
        // texture but gets no binding.
        for (const RTTIField* field : entries) {
            if (!field) {
                text += String::format("Texture2D __pad%u : register(t%d); ", counters.padding++, counters.t++).cStr();
                continue;
            }
            const ReflectResource* resource = field->findAttrib<ReflectResource>();
            // A skipped member takes no register, so the next texture gets the number this one
            // would have had.
            if (!resource) {
                print_message("D3D11: %s::%s type (%s) is not a resource type", type.name, field->name,
                              field->type->name);
                continue;
            }
            // Must come before the text below, whose t++ moves the counter on to the next texture.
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
    return String(text.c_str(), int32_t(text.size()));
}

// A place in the stage's lines; line == the line count past the end of the text.
struct Cursor {
    int32_t line = 0;
    int32_t column = 0;
};

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c)
{
    // Line feeds and carriage returns need no test, since prepareShaderSource has already split
    // the text and removed the returns.
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

bool isBlankText(const String& text)
{
    for (int32_t i = 0; i < text.length(); ++i)
        if (!isBlank(text[i]))
            return false;
    return true;
}

// Moves past blanks, line ends and comments.
void skipBlanks(const Array<String>& lines, Cursor& at)
{
    // Kept across lines, so a block comment may span several. If it never closes, the cursor runs
    // to the line count, which callers test before they read a character.
    bool inComment = false;
    while (at.line < lines.size()) {
        const String& text = lines[at.line];
        if (at.column >= text.length()) {
            ++at.line;
            at.column = 0;
            continue;
        }
        const char c = text[at.column];
        const char next = at.column + 1 < text.length() ? text[at.column + 1] : '\0';
        if (inComment) {
            if (c == '*' && next == '/') {
                inComment = false;
                ++at.column;
            }
            ++at.column;
        } else if (isBlank(c)) {
            ++at.column;
        } else if (c == '/' && next == '/') {
            at.column = text.length();
        } else if (c == '/' && next == '*') {
            inComment = true;
            at.column += 2;
        } else {
            // On this exit the cursor is on a real character, so callers can index the line at
            // once.
            return;
        }
    }
}

// The column of the first SamplerState or SamplerComparisonState word of the line at or after
// from, outside the line's comments; -1 when there is none.
int32_t findSamplerKeyword(const String& text, int32_t from)
{
    int32_t column = from;
    while (column < text.length()) {
        const char c = text[column];
        const char next = column + 1 < text.length() ? text[column + 1] : '\0';
        if (c == '/' && next == '/')
            return -1;
        if (c == '/' && next == '*') {
            // The search starts after the opening pair. Without a close on this line the rest of
            // it is comment, so no keyword can follow.
            const char* close = std::strstr(text.cStr() + column + 2, "*/");
            if (!close)
                return -1;
            column = int32_t(close - text.cStr()) + 2;
        } else if (isWordChar(c)) {
            // Takes the whole word before comparing, so a longer name such as MySamplerState does
            // not count as the keyword.
            int32_t end = column;
            while (end < text.length() && isWordChar(text[end]))
                ++end;
            const auto isWord = [&](const char* keyword) {
                const std::size_t n = std::strlen(keyword);
                return std::size_t(end - column) == n && std::memcmp(text.cStr() + column, keyword, n) == 0;
            };
            if (isWord("SamplerState") || isWord("SamplerComparisonState"))
                return column;
            column = end;
        } else {
            ++column;
        }
    }
    return -1;
}

// A sampler block: the keyword, the sampler's name, "{", the settings, "}" and ";", laid out
// over any number of lines.
struct SamplerBlock {
    Cursor keyword;
    Cursor nameEnd; // just past the name
    Cursor end;     // just past the closing ";"
};

// The first sampler block whose keyword lies on line at or after column from. A keyword whose
// name is not followed by "{" is a plain sampler declaration (or a parameter) and is passed over.
Maybe<SamplerBlock> findSamplerBlock(const ShaderSourceEntry& entry, const Array<String>& lines, int32_t line,
                                     int32_t from)
{
    // Each pass tries one keyword. A candidate that turns out not to be a block goes back to the
    // top and the search resumes behind it.
    for (;;) {
        const int32_t column = findSamplerKeyword(lines[line], from);
        if (column < 0)
            return Maybe<SamplerBlock>();
        SamplerBlock block;
        block.keyword = Cursor{line, column};
        Cursor at{line, column};
        while (at.column < lines[line].length() && isWordChar(lines[line][at.column]))
            ++at.column;
        // Set before any continue below: the next pass starts past this keyword, and without that
        // the loop would find the same one forever.
        from = at.column;
        skipBlanks(lines, at);
        if (at.line == lines.size() || !isWordChar(lines[at.line][at.column]))
            continue;
        while (at.column < lines[at.line].length() && isWordChar(lines[at.line][at.column]))
            ++at.column;
        block.nameEnd = at;
        skipBlanks(lines, at);
        // "SamplerState s;" stops here at the semicolon and a parameter at its comma or
        // parenthesis, and both stay as written.
        if (at.line == lines.size() || lines[at.line][at.column] != '{')
            continue;
        // The settings hold no braces: the first "}" closes the block, and ";" must follow it.
        do {
            // The first step leaves the "{", later ones leave the character just looked at. Since
            // skipBlanks passes over comments, a "}" inside one does not end the block.
            ++at.column;
            skipBlanks(lines, at);
        } while (at.line < lines.size() && lines[at.line][at.column] != '}');
        if (at.line < lines.size()) {
            ++at.column;
            skipBlanks(lines, at);
        }
        // Covers two cases: the text ended before the block closed, or something other than ";"
        // follows the brace. The reported line is the keyword's, counted from 0.
        if (at.line == lines.size() || lines[at.line][at.column] != ';')
            throw CompileError(String::format("D3D11: sampler block without \"};\" in %s:%s:%d", entry.path.cStr(),
                                              entry.name.cStr(), line));
        block.end = Cursor{at.line, at.column + 1};
        return Maybe<SamplerBlock>(block);
    }
}

// One line being rewritten: the code that stays, and the block text that becomes a comment.
struct RewrittenLine {
    String code;
    String hidden;
    // Tells a line that no block has touched from one whose hidden part is merely empty, such as
    // the keyword's line when "{" comes on the next.
    bool hasHidden = false;
};

// The rewritten line: code alone, else the hidden text after "//".
String joinRewritten(const RewrittenLine& line)
{
    if (!line.hasHidden)
        return line.code;
    // Nothing on the line is live code, so the comment can open it. A block line "{ Filter = X;"
    // becomes "// { Filter = X;".
    if (isBlankText(line.code))
        return String("// ").concat(line.hidden).concat(line.code);
    if (isBlankText(line.hidden))
        return line.code;
    // Code goes first even when it stood behind the block in the source, because whatever follows
    // "//" is lost to the compiler: "}; float a;" becomes " float a; // };".
    return line.code.concat(String(" // ")).concat(line.hidden);
}

// Rewrites the sampler blocks that start on line first, and those after each block on the line
// it ends on: each block becomes "<keyword> <name> : register(sN);" with its text commented out
// and its lines kept, and its description is appended. Gives the last line rewritten, -1 when
// the line starts no block.
int32_t prepareSamplerBlocks(const ShaderSourceEntry& entry, Array<String>& lines, int32_t first, Counters& counters,
                             Array<SamplerStateDesc>& samplers)
{
    Maybe<SamplerBlock> block = findSamplerBlock(entry, lines, first, 0);
    if (!block.hasValue())
        return -1;
    // Holds the line under the cursor until the cursor leaves it. Until then lines still has that
    // line's source text, which the columns of any further block on it refer to.
    RewrittenLine current;
    Cursor at{first, 0};
    // Moves the text from at up to to into the current line's code or hidden text, writing out
    // every line it leaves.
    auto take = [&](Cursor to, bool hidden) {
        for (;;) {
            // A line before the target is taken to its end, the target's own line only up to the
            // given column.
            const int32_t stop = at.line == to.line ? to.column : lines[at.line].length();
            String part = lines[at.line].substring(at.column, stop - at.column);
            if (hidden) {
                current.hidden += part.cStr();
                current.hasHidden = true;
            } else {
                current.code += part.cStr();
            }
            // The target line is not written out yet, as more code or hidden text may still be
            // added to it.
            if (at.line == to.line) {
                at.column = stop;
                return;
            }
            lines[at.line] = joinRewritten(current);
            current = RewrittenLine();
            at = Cursor{at.line + 1, 0};
        }
    };
    while (block.hasValue()) {
        // Blanks first keep the parser's columns those of the source.
        std::string text(std::size_t(block->keyword.column), ' ');
        for (int32_t k = block->keyword.line; k <= block->end.line; ++k) {
            const String& line = lines[k];
            const int32_t start = k == block->keyword.line ? block->keyword.column : 0;
            const int32_t stop = k == block->end.line ? block->end.column : line.length();
            // The line feed is put back so that a "//" comment among the settings ends where it
            // did in the source.
            text += line.substring(start, stop - start).cStr();
            text += '\n';
        }
        SamplerStateParser parser;
        SamplerStateDesc desc = parser.parse(entry.path.cStr(), text.c_str());
        // The slot comes from the stage's counter and matches the register written below, so the
        // order of blocks in the source decides it.
        desc.slot = counters.s;

        // Keeps the code up to the name and hides the rest. "SamplerState a { Filter = X; };" as
        // the first block becomes "SamplerState a : register(s0); //  { Filter = X; };".
        take(block->nameEnd, false);
        current.code += String::format(" : register(s%d);", counters.s).cStr();
        take(block->end, true);
        ++counters.s;
        samplers.append(std::move(desc));
        // Looks only at the line this block ended on. Blocks that start further down are found
        // when the caller's loop gets there.
        block = findSamplerBlock(entry, lines, at.line, at.column);
    }
    // What follows the last block stays live code, and only now is the pending line stored.
    take(Cursor{at.line, lines[at.line].length()}, false);
    lines[at.line] = joinRewritten(current);
    return at.line;
}

} // namespace

// Types are matched by the address of their reflection record. One array level is unwrapped, so an
// array of arrays finds no match and comes back as invalid with count -1.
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
    // The codes here must agree with the names in hlslTypeName. Color shares code 3 with
    // Vector4<float>, so both are declared float4.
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

// "a\nb\n" gives "a", "b" and an empty line, and an empty text gives one empty line, so the result
// has at least one element.
Array<String> splitAtLineFeeds(const char* text, bool removeReturns)
{
    Array<String> lines;
    const char* p = text;
    for (;;) {
        const char* end = std::strchr(p, '\n');
        String line = end ? String(p, int32_t(end - p)) : String(p);
        if (removeReturns && std::memchr(line.cStr(), '\r', std::size_t(line.length())))
            line.removeChar('\r');
        lines.append(std::move(line));
        if (!end)
            break;
        p = end + 1;
    }
    return lines;
}

namespace {

// The words a line is looked at for, by the bit they set.
enum : uint8_t { kPragmaWord = 1, kSamplerWord = 2, kBufferWord = 4 };

// A word to search for and the bit that marks a line holding it.
struct LineWord {
    const char* text;
    uint8_t bit;
};
// Matches are plain substrings, so a mark means only that the line needs a look.
// SamplerComparisonState has its own entry because it does not contain "SamplerState".
constexpr LineWord kLineWords[] = {
    {"KJ_PRAGMA", kPragmaWord},         {"SamplerState", kSamplerWord},   {"SamplerComparisonState", kSamplerWord},
    {"uniformbuffer", kBufferWord},     {"resourcebuffer", kBufferWord}, {"texturebuffer", kBufferWord},
    {"typebuffer", kBufferWord},
};

// The words each line holds: one search of the whole text per word when the lines are the text
// between its line feeds (no carriage return was removed), else one per line and word.
Array<uint8_t> lineWords(const char* text, const Array<String>& lines)
{
    Array<uint8_t> found;
    found.resize(lines.size());
    // Once returns are removed, line lengths no longer add up to offsets in the source text, so
    // each line has to be searched by itself.
    if (std::strchr(text, '\r')) {
        for (int32_t i = 0; i < lines.size(); ++i)
            for (const LineWord& word : kLineWords)
                if (lines[i].contains(word.text))
                    found[i] |= word.bit;
        return found;
    }
    Array<int32_t> starts;
    starts.resize(lines.size());
    int32_t start = 0;
    for (int32_t i = 0; i < lines.size(); ++i) {
        // The extra 1 is the line feed: for "ab\nc\n" the lines start at 0, 3 and 5.
        starts[i] = start;
        start += lines[i].length() + 1;
    }
    for (const LineWord& word : kLineWords) {
        // Hits of one word come in rising order, so the line index only moves forward and starts
        // over for the next word.
        int32_t line = 0;
        for (const char* hit = std::strstr(text, word.text); hit; hit = std::strstr(hit + 1, word.text)) {
            const int32_t offset = int32_t(hit - text);
            while (line + 1 < lines.size() && starts[line + 1] <= offset)
                ++line;
            found[line] |= word.bit;
        }
    }
    return found;
}

} // namespace

String prepareShaderSource(const ShaderSourceEntry& entry, const Array<String>& defines,
                           Array<ShaderUniformBinding>& uniformBindings,
                           Array<ShaderResourceBindingSet>& resourceBindingSets, Array<SamplerStateDesc>& samplers,
                           ShaderPrintOptions& printOptions)
{
    Array<String> lines = splitAtLineFeeds(entry.source.cStr(), true);
    // A line is rewritten only when it is reached (or by a sampler block that starts on it, after
    // which the loop goes on past the block), so the words found in the source hold for it.
    const Array<uint8_t> words = lineWords(entry.source.cStr(), lines);
    // The descriptions are emptied first and then gathered in slot order, so a sampler's index in
    // the list equals its s register.
    samplers.clear();
    Counters counters;
    for (int32_t i = 0; i < lines.size(); ++i) {
        const int32_t lineNumber = i;
        uint8_t held = words[i];
        if (held & kPragmaWord) {
            applyPragma(entry, lines[i], lineNumber, printOptions);
            held = 0; // the line is gone
        }

        if (held & kSamplerWord) {
            // The block's lines hold no buffer reference.
            const int32_t last = prepareSamplerBlocks(entry, lines, i, counters, samplers);
            if (last >= 0) {
                i = last;
                continue;
            }
        }

        if (held & kBufferWord) {
            BufferReferenceParser parser;
            // The parser decides whether the marked line really is a reference. If so, the
            // expansion replaces the whole line, and if not, the line stays as it is.
            Maybe<BufferReference> reference = parser.parse(entry.path.cStr(), lines[i].cStr());
            if (reference.hasValue())
                lines[i] = expandReference(entry, *reference, counters, uniformBindings, resourceBindingSets);
        }
    }

    // The defines first, each line then with its line feed, written in one piece.
    constexpr char kDefine[] = "#define ";
    constexpr std::size_t kDefineLength = sizeof(kDefine) - 1;
    // Must count exactly what the two put loops write, since they copy without a bounds check. The
    // define "A 1" counts 8 + 3 + 1 = 12 characters.
    std::size_t length = 0;
    for (const String& define : defines)
        length += kDefineLength + std::size_t(define.length()) + 1;
    for (const String& line : lines)
        length += std::size_t(line.length()) + 1;
    String result;
    char* out = result.resizeForOverwrite(int32_t(length));
    const auto put = [&out](const char* text, std::size_t count) {
        std::memcpy(out, text, count);
        out += count;
    };
    // Each define is copied as given, so it must already read as a name and its value. They push
    // the source down: after two defines, its first line is the third of the result.
    for (const String& define : defines) {
        put(kDefine, kDefineLength);
        put(define.cStr(), std::size_t(define.length()));
        put("\n", 1);
    }
    for (const String& line : lines) {
        put(line.cStr(), std::size_t(line.length()));
        put("\n", 1);
    }
    return result;
}

} // namespace kj
