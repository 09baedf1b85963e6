/*
 * Reads two kinds of short declaration from shader text: a sampler state block, and a one-line
 * reference to a buffer. Both parsers load the text with setSource and then take it token by token
 * from the shared tokenizer. The sampler parser reads a header and then one statement at a time,
 * turning words into enum values through the tables below. The two differ on a foreign first word:
 * the sampler parser throws, while the buffer parser returns an empty result.
 */
#include "engine/shader/SamplerState.h"

#include "engine/math/Color.h"

#include <cstring>

namespace kj {

namespace {

// Pairs a word with its enum value, so the rows may stand in any order; the position in the table
// carries no meaning.
template <class E>
struct WordValue {
    const char* word;
    E value;
};

constexpr WordValue<FilterMode> kFilters[] = {
    {"MIN_MAG_MIP_POINT", FilterMode::Nearest},
    {"MIN_MAG_LINEAR_MIP_POINT", FilterMode::Bilinear},
    {"MIN_MAG_MIP_LINEAR", FilterMode::Trilinear},
    {"ANISOTROPIC", FilterMode::Anisotropic},
};

constexpr WordValue<TextureAddressMode> kAddressModes[] = {
    {"WRAP", TextureAddressMode::Wrap},   {"MIRROR", TextureAddressMode::Mirror},
    {"CLAMP", TextureAddressMode::Clamp}, {"BORDER", TextureAddressMode::Border},
    {"MIRROR_ONCE", TextureAddressMode::MirrorOnce},
};

constexpr WordValue<CompareFunc> kCompareFuncs[] = {
    {"NEVER", CompareFunc::Never},
    {"LESS", CompareFunc::Less},
    {"EQUAL", CompareFunc::Equal},
    {"LESS_EQUAL", CompareFunc::LessEqual},
    {"GREATER", CompareFunc::Greater},
    {"NOT_EQUAL", CompareFunc::NotEqual},
    {"GREATER_EQUAL", CompareFunc::GreaterEqual},
    {"ALWAYS", CompareFunc::Always},
};

constexpr const char* kComparisonPrefix = "COMPARISON_";

} // namespace

// Every statement ends in a semicolon and so does the block after its brace. Settings that aren't
// mentioned keep the defaults of SamplerStateDesc, and an empty block is valid.
SamplerStateDesc SamplerStateParser::parse(const char* sourceName, const char* text)
{
    setSource(sourceName, text);
    SamplerStateDesc desc;
    // Comparison can be switched on here or by a prefixed filter word. Nothing switches it off
    // again, so a later plain Filter leaves it on.
    if (acceptIdentifier("SamplerComparisonState"))
        desc.comparison = true;
    else if (!acceptIdentifier("SamplerState"))
        throw makeError("expecting SamplerState or SamplerComparisonState");
    desc.name = parseIdentifier();
    expect(TokenType::LeftBrace);
    while (m_tokenizer.current.kind != TokenType::RightBrace) {
        parseStatement(desc);
        expect(TokenType::Semicolon);
    }
    expect(TokenType::RightBrace);
    expect(TokenType::Semicolon);
    return desc;
}

// Handles one "Name = value" statement without its semicolon, which parse() expects. A repeated
// name overwrites the earlier value. A token that is no known name, the end of the text included,
// throws, which also ends the loop in parse() when the brace is missing.
void SamplerStateParser::parseStatement(SamplerStateDesc& desc)
{
    // Reads "= WORD" and gives the value of the table whose word matches, else throws message.
    auto parseWord = [this]<class E, std::size_t N>(const WordValue<E> (&table)[N], const char* message,
                                                     bool* comparison) -> E {
        expect(TokenType::Assign);
        const Token& token = m_tokenizer.current;
        if (token.kind == TokenType::Identifier) {
            const char* word = m_tokenizer.text + token.start;
            int32_t length = token.length;
            int32_t prefixLength = int32_t(std::strlen(kComparisonPrefix));
            bool prefixed = false;
            // Only a caller that passes a flag accepts the prefix, so COMPARISON_WRAP is refused
            // as an address mode. COMPARISON_MIN_MAG_MIP_LINEAR has 29 characters; less the 11 of
            // the prefix, the 18 of MIN_MAG_MIP_LINEAR remain and give Trilinear. The prefix alone
            // isn't stripped and matches no word.
            if (comparison && length > prefixLength && std::strncmp(word, kComparisonPrefix, std::size_t(prefixLength)) == 0) {
                word += prefixLength;
                length -= prefixLength;
                prefixed = true;
            }
            for (const WordValue<E>& entry : table) {
                // The lengths are compared as well because the token isn't NUL-terminated, and
                // because LESS would otherwise match the start of LESS_EQUAL.
                if (std::strlen(entry.word) == std::size_t(length) && std::strncmp(entry.word, word, std::size_t(length)) == 0) {
                    // The flag is set only once the rest of the word is found, so an unknown
                    // filter leaves it untouched.
                    if (prefixed)
                        *comparison = true;
                    m_tokenizer.next();
                    return entry.value;
                }
            }
        }
        throw makeError(message);
    };

    if (acceptIdentifier("Filter")) {
        desc.filter = parseWord(kFilters, "unsupported filter mode", &desc.comparison);
    } else if (acceptIdentifier("AddressU")) {
        desc.addressU = parseWord(kAddressModes, "unsupported texture address mode", nullptr);
    } else if (acceptIdentifier("AddressV")) {
        desc.addressV = parseWord(kAddressModes, "unsupported texture address mode", nullptr);
    } else if (acceptIdentifier("AddressW")) {
        desc.addressW = parseWord(kAddressModes, "unsupported texture address mode", nullptr);
    } else if (acceptIdentifier("MipLODBias")) {
        expect(TokenType::Assign);
        desc.mipLODBias = float(parseFloat());
    } else if (acceptIdentifier("MinLOD")) {
        expect(TokenType::Assign);
        desc.minLOD = float(parseFloat());
    } else if (acceptIdentifier("MaxLOD")) {
        expect(TokenType::Assign);
        desc.maxLOD = float(parseFloat());
    } else if (acceptIdentifier("MaxAnisotropy")) {
        expect(TokenType::Assign);
        desc.maxAnisotropy = parseInt();
    } else if (acceptIdentifier("ComparisonFunc")) {
        desc.comparisonFunc = parseWord(kCompareFuncs, "unsupported comparison mode", nullptr);
    } else if (acceptIdentifier("BorderColor")) {
        expect(TokenType::Assign);
        Color color;
        // The tuple is read through the type description of Color into a local, and desc receives
        // it only when the whole value has been read.
        parseTupleValue(&color, typeOf<Color>());
        desc.borderColor = color;
    } else {
        throw makeError("invalid value inside sampler state block");
    }
}

// The first word decides: if it is none of the four kinds, the result is empty and the caller can
// try something else. After a match the rest has to follow exactly. "uniformbuffer Foo;" gives
// kind Uniform and name Foo.
Maybe<BufferReference> BufferReferenceParser::parse(const char* sourceName, const char* text)
{
    setSource(sourceName, text);
    BufferReference reference;
    if (acceptIdentifier("uniformbuffer"))
        reference.kind = BufferReferenceKind::Uniform;
    else if (acceptIdentifier("texturebuffer"))
        reference.kind = BufferReferenceKind::Texture;
    else if (acceptIdentifier("resourcebuffer"))
        reference.kind = BufferReferenceKind::Resource;
    else if (acceptIdentifier("typebuffer"))
        reference.kind = BufferReferenceKind::Type;
    else
        return Maybe<BufferReference>();
    reference.name = parseIdentifier();
    expect(TokenType::Semicolon);
    // The text may hold this one declaration only, so anything after the semicolon is an error.
    expect(TokenType::EndOfStream);
    return Maybe<BufferReference>(std::move(reference));
}

} // namespace kj
