/*
 * Feeds short texts to the sampler state parser and the buffer reference parser and checks the
 * descriptions, kinds and error messages that come back. Both take a path, used in their messages,
 * and the text, and both report malformed input by throwing ParseError. They differ at the edges:
 * text that does not begin with a sampler keyword is an error for the first, while the second
 * returns an empty Maybe for text that is no reference. The sampler parser also stops reading
 * after its closing semicolon, whereas the other insists on the end of the text.
 */
#include "engine/shader/SamplerState.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using kj::BufferReferenceKind;
using kj::CompareFunc;
using kj::FilterMode;
using kj::TextureAddressMode;

// Uses a new parser for each text, so no state carries over between cases. The path need not
// exist; it only turns up in error messages.
kj::SamplerStateDesc parseSampler(const char* text)
{
    kj::SamplerStateParser parser;
    return parser.parse("Effects/Test.kjfx", text);
}

// Turns the outcome into a string that can be searched. Only ParseError is caught, so an exception
// of another type still fails the test by itself.
std::string samplerError(const char* text)
{
    try {
        parseSampler(text);
    } catch (const kj::ParseError& error) {
        return error.what();
    }
    return "no error";
}

TEST(SamplerStateParser, EmptyBlockGivesDefaultsWithName)
{
    // Both keywords must lead to the same defaults. The comparison flag, in which they differ, is
    // left to the next test.
    for (const char* keyword : {"SamplerState", "SamplerComparisonState"}) {
        SCOPED_TRACE(keyword);
        kj::SamplerStateDesc desc = parseSampler((std::string(keyword) + " shadowSampler\n{\n};").c_str());
        // The text names no slot, and -1 marks it as not assigned.
        EXPECT_EQ(desc.slot, -1);
        EXPECT_EQ(desc.name, "shadowSampler");
        EXPECT_EQ(desc.filter, FilterMode::Trilinear);
        EXPECT_EQ(desc.addressU, TextureAddressMode::Clamp);
        EXPECT_EQ(desc.addressV, TextureAddressMode::Clamp);
        EXPECT_EQ(desc.addressW, TextureAddressMode::Clamp);
        EXPECT_EQ(desc.mipLODBias, 0.0f);
        EXPECT_EQ(desc.maxAnisotropy, 1);
        EXPECT_EQ(desc.comparisonFunc, CompareFunc::Never);
        // The border colour starts as opaque white, not black.
        EXPECT_EQ(desc.borderColor.r, 1.0f);
        EXPECT_EQ(desc.borderColor.a, 1.0f);
        // The default LOD range is the whole float range, so nothing is clamped. lowest() is
        // needed here because min() is the smallest positive normal number.
        EXPECT_EQ(desc.minLOD, std::numeric_limits<float>::lowest());
        EXPECT_EQ(desc.maxLOD, std::numeric_limits<float>::max());
    }
}

// There are two ways to ask for comparison: the block's keyword, or a COMPARISON_ prefix on the
// filter word. The prefix is taken off before the word is looked up, so
// COMPARISON_MIN_MAG_MIP_POINT still gives the Nearest filter.
TEST(SamplerStateParser, ComparisonFlagFromKeywordOrFilterPrefix)
{
    EXPECT_FALSE(parseSampler("SamplerState s { Filter = MIN_MAG_MIP_POINT; };").comparison);
    EXPECT_TRUE(parseSampler("SamplerComparisonState s { };").comparison);
    kj::SamplerStateDesc prefixed = parseSampler("SamplerState s { Filter = COMPARISON_MIN_MAG_MIP_POINT; };");
    EXPECT_TRUE(prefixed.comparison);
    EXPECT_EQ(prefixed.filter, FilterMode::Nearest);
}

TEST(SamplerStateParser, Statements)
{
    // Covers repeated statements, where the later value replaces the earlier one, a comment inside
    // the block, a negative number, and whole numbers such as 4 where a float is wanted.
    kj::SamplerStateDesc desc = parseSampler("SamplerState s\n{\n"
                                             "  Filter = MIN_MAG_MIP_POINT;\n"
                                             "  Filter = ANISOTROPIC; // the second wins\n"
                                             "  AddressU = MIRROR_ONCE;\n  AddressV = WRAP;\n  AddressW = BORDER;\n"
                                             "  MipLODBias = -1;\n  MinLOD = 0.5;\n  MaxLOD = 4;\n"
                                             "  MaxAnisotropy = 8;\n  ComparisonFunc = LESS_EQUAL;\n"
                                             "  BorderColor = (0, 0, 0);\n"
                                             "};");
    EXPECT_EQ(desc.filter, FilterMode::Anisotropic);
    EXPECT_EQ(desc.addressU, TextureAddressMode::MirrorOnce);
    EXPECT_EQ(desc.addressV, TextureAddressMode::Wrap);
    EXPECT_EQ(desc.addressW, TextureAddressMode::Border);
    EXPECT_EQ(desc.mipLODBias, -1.0f);
    EXPECT_EQ(desc.minLOD, 0.5f);
    EXPECT_EQ(desc.maxLOD, 4.0f);
    EXPECT_EQ(desc.maxAnisotropy, 8);
    EXPECT_EQ(desc.comparisonFunc, CompareFunc::LessEqual);
    EXPECT_EQ(desc.borderColor.r, 0.0f);
    EXPECT_EQ(desc.borderColor.g, 0.0f);
    EXPECT_EQ(desc.borderColor.b, 0.0f);
    // The text gives three components, so alpha keeps its default of 1.
    EXPECT_EQ(desc.borderColor.a, 1.0f);
}

TEST(SamplerStateParser, EveryWordOfTheTables)
{
    struct FilterCase {
        const char* word;
        FilterMode value;
    };
    // The last word carries the COMPARISON_ prefix, which must not affect the filter found.
    for (const FilterCase& c : {FilterCase{"MIN_MAG_MIP_POINT", FilterMode::Nearest},
                                FilterCase{"MIN_MAG_LINEAR_MIP_POINT", FilterMode::Bilinear},
                                FilterCase{"MIN_MAG_MIP_LINEAR", FilterMode::Trilinear},
                                FilterCase{"COMPARISON_ANISOTROPIC", FilterMode::Anisotropic}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(parseSampler(("SamplerState s { Filter = " + std::string(c.word) + "; };").c_str()).filter, c.value);
    }
    struct CompareCase {
        const char* word;
        CompareFunc value;
    };
    // Never is also the default, so the first entry shows only that the word is accepted; the
    // others show that the value really changes.
    for (const CompareCase& c :
         {CompareCase{"NEVER", CompareFunc::Never}, CompareCase{"LESS", CompareFunc::Less},
          CompareCase{"EQUAL", CompareFunc::Equal}, CompareCase{"LESS_EQUAL", CompareFunc::LessEqual},
          CompareCase{"GREATER", CompareFunc::Greater}, CompareCase{"NOT_EQUAL", CompareFunc::NotEqual},
          CompareCase{"GREATER_EQUAL", CompareFunc::GreaterEqual}, CompareCase{"ALWAYS", CompareFunc::Always}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(parseSampler(("SamplerState s { ComparisonFunc = " + std::string(c.word) + "; };").c_str())
                      .comparisonFunc,
                  c.value);
    }
}

TEST(SamplerStateParser, MalformedBlocksFailWithTheirMessages)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Words are case-sensitive, so mirror is refused. COMPARISON_ alone leaves no filter word
    // behind, and the prefix has no meaning for address modes. A text that ends inside the block
    // gets the same message as an unknown statement, because the parser finds neither a known word
    // nor the closing brace.
    const Case cases[] = {
        {"Sampler s { };", "expecting SamplerState or SamplerComparisonState"},
        {"SamplerState { };", "expecting identifier, got"},
        {"SamplerState s ;", "expecting token '{'"},
        {"SamplerState s { AddressU = mirror; };", "unsupported texture address mode"},
        {"SamplerState s { Filter = COMPARISON_; };", "unsupported filter mode"},
        {"SamplerState s { AddressU = COMPARISON_WRAP; };", "unsupported texture address mode"},
        {"SamplerState s { ComparisonFunc = LEQUAL; };", "unsupported comparison mode"},
        {"SamplerState s { MaxAnisotropy = 8.0; };", "expecting integer literal, got"},
        {"SamplerState s { MinLOD = WRAP; };", "expecting float literal, got"},
        {"SamplerState s { Filter = ANISOTROPIC };", "expecting token ';'"},
        {"SamplerState s { Colour = (1, 1, 1); };", "invalid value inside sampler state block"},
        {"SamplerState s { Filter ANISOTROPIC; };", "expecting token '='"},
        {"SamplerState s { Filter = ANISOTROPIC;", "invalid value inside sampler state block"},
        {"SamplerState s { }", "expecting token ';'"},
        {"", "expecting SamplerState or SamplerComparisonState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A text that parses after all yields "no error", which contains neither expected part and
        // so fails both checks.
        std::string message = samplerError(c.text);
        EXPECT_NE(message.find("Parse error in Effects/Test.kjfx:"), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// Parsing stops at the semicolon after the brace, so text behind it can be nonsense with an
// unclosed parenthesis and still raise no error.
TEST(SamplerStateParser, NothingAfterTheClosingSemicolonIsRead)
{
    EXPECT_EQ(parseSampler("SamplerState s { }; garbage ( ").name, "s");
}

TEST(BufferReferenceParser, KeywordsGiveKindAndName)
{
    struct Case {
        const char* text;
        BufferReferenceKind kind;
    };
    // Leading blanks, a space before the semicolon, a comment between keyword and name and one
    // after the end are all skipped.
    for (const Case& c : {Case{"uniformbuffer LightUniforms;", BufferReferenceKind::Uniform},
                          Case{"texturebuffer LightUniforms ; // bones", BufferReferenceKind::Texture},
                          Case{"resourcebuffer LightUniforms;", BufferReferenceKind::Resource},
                          Case{"  typebuffer /* x */ LightUniforms;", BufferReferenceKind::Type}}) {
        SCOPED_TRACE(c.text);
        kj::BufferReferenceParser parser;
        kj::Maybe<kj::BufferReference> reference = parser.parse("Effects/Test.kjfx", c.text);
        // A fatal check, because the lines below dereference the Maybe.
        ASSERT_TRUE(reference.hasValue());
        EXPECT_EQ(reference->kind, c.kind);
        EXPECT_EQ(reference->name, "LightUniforms");
    }
}

TEST(BufferReferenceParser, OtherTextIsNoReference)
{
    // None of these begins with one of the keywords as a token: a commented-out reference counts
    // as empty text, the capital U does not match, and in the last text the first word is float4.
    // The answer is an empty result, not an exception.
    for (const char* text : {"", "cbuffer LightUniforms : register(b0) { float4 x; };", "// uniformbuffer A;",
                             "Uniformbuffer A;", "float4 uniformbufferColor;"}) {
        SCOPED_TRACE(text);
        kj::BufferReferenceParser parser;
        EXPECT_FALSE(parser.parse("Effects/Test.kjfx", text).hasValue());
    }
}

TEST(BufferReferenceParser, MalformedReferencesFail)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Once the keyword has matched, the rest must be exactly a name, a semicolon and the end. The
    // first case shows that a caller has to pass the reference on its own, without the shader code
    // that follows it.
    for (const Case& c : {Case{"uniformbuffer A; float x;", "expecting token '<end-of-stream>'"},
                          Case{"uniformbuffer A", "expecting token ';'"},
                          Case{"uniformbuffer ;", "expecting identifier, got"},
                          Case{"typebuffer 12;", "expecting identifier, got"}}) {
        SCOPED_TRACE(c.text);
        kj::BufferReferenceParser parser;
        try {
            parser.parse("Effects/Test.kjfx", c.text);
            // Reached only if parse returned normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const kj::ParseError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

} // namespace
