#include "FuzzSeed.h"
#include "TextFuzzInput.h"

#include "engine/core/Exception.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "engine/text/ReflectParser.h"
#include "engine/text/Tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace textfuzz {

enum class Mood : int32_t { Calm, Angry, Sleepy };
enum class Tiny : uint8_t { One = 1, Two = 2 };

// Read by a custom parser from one string literal.
struct Label {
    kj::String text;
};

struct Piece {
    virtual ~Piece() = default;
    int32_t m_count = 0;
    kj::String name;
};

struct Blade : Piece {
    float sharpness = 0;
    Mood mood = Mood::Calm;
};

struct Pocket {
    virtual ~Pocket() = default;
    virtual int32_t size() const = 0;
};

struct Root {
    int32_t number = 0;
    uint8_t byte = 0;
    bool flag = false;
    float real = 0;
    double precise = 0;
    kj::String text;
    Mood mood = Mood::Calm;
    Tiny tiny = Tiny::One;
    float fixed[3] = {};
    kj::String names[2];
    kj::Array<int32_t> numbers;
    kj::Array<kj::Array<kj::String>> table;
    kj::Array<Piece> pieces;
    kj::Hash<kj::String, Piece> named;
    kj::Hash<int32_t, kj::Array<float>> lists;
    kj::Maybe<int32_t> maybe;
    kj::Maybe<kj::String> maybeText;
    kj::AutoPtr<Piece> owned;
    kj::SharedPtr<Piece> shared;
    kj::AutoPtr<Pocket> pocket; // cannot be made
    kj::SharedPtr<Root> next;   // nesting without a bound in the type
    kj::Vector3<float> position;
    kj::Vector2<int> cell;
    kj::Vector4<bool> mask;
    kj::Color color;
    kj::RGBA tint;
    kj::Quaternion rotation;
    kj::Matrix44 matrix;
    Label label;
    int64_t wide = 0;     // no text form
    Piece* raw = nullptr; // no text form

    ~Root() { delete raw; }
};

} // namespace textfuzz

KJ_DECLARE_ENUM(textfuzz::Mood);
KJ_DECLARE_ENUM(textfuzz::Tiny);
KJ_DECLARE_CLASS(textfuzz::Label);
KJ_DECLARE_CLASS(textfuzz::Piece);
KJ_DECLARE_CLASS(textfuzz::Blade);
KJ_DECLARE_CLASS(textfuzz::Pocket);
KJ_DECLARE_CLASS(textfuzz::Root);

KJ_REGISTER_ENUM_NAMED(textfuzz::Mood, "FuzzMood", KJ_ENUM_VALUE(Calm), KJ_ENUM_VALUE(Angry), KJ_ENUM_VALUE(Sleepy));
KJ_REGISTER_ENUM_NAMED(textfuzz::Tiny, "FuzzTiny", KJ_ENUM_VALUE(One), KJ_ENUM_VALUE(Two));
KJ_REGISTER_CLASS_NAMED(textfuzz::Label, "FuzzLabel", kj::RTTINoParent, KJ_FIELD(text));
KJ_REGISTER_CLASS_NAMED(textfuzz::Piece, "FuzzPiece", kj::RTTINoParent, KJ_FIELD(m_count), KJ_FIELD(name));
KJ_REGISTER_CLASS_NAMED(textfuzz::Blade, "FuzzBlade", textfuzz::Piece, KJ_FIELD(sharpness), KJ_FIELD(mood));
KJ_REGISTER_CLASS_NAMED(textfuzz::Pocket, "FuzzPocket", kj::RTTINoParent);
KJ_REGISTER_CLASS_NAMED(textfuzz::Root, "FuzzRoot", kj::RTTINoParent,
    KJ_FIELD(number),
    KJ_FIELD(byte),
    KJ_FIELD(flag),
    KJ_FIELD(real),
    KJ_FIELD(precise),
    KJ_FIELD(text),
    KJ_FIELD(mood),
    KJ_FIELD(tiny),
    KJ_FIELD(fixed),
    KJ_FIELD(names),
    KJ_FIELD(numbers),
    KJ_FIELD(table),
    KJ_FIELD(pieces),
    KJ_FIELD(named),
    KJ_FIELD(lists),
    KJ_FIELD(maybe),
    KJ_FIELD(maybeText),
    KJ_FIELD(owned),
    KJ_FIELD(shared),
    KJ_FIELD(pocket),
    KJ_FIELD(next),
    KJ_FIELD(position),
    KJ_FIELD(cell),
    KJ_FIELD(mask),
    KJ_FIELD(color),
    KJ_FIELD(tint),
    KJ_FIELD(rotation),
    KJ_FIELD(matrix),
    KJ_FIELD(label),
    KJ_FIELD(wide),
    KJ_FIELD(raw));

namespace kj::fuzz {

namespace {

[[noreturn]] void broken(const char* what, const Token& token)
{
    std::fprintf(stderr, "text fuzz: %s (token kind %d at %d, length %d)\n", what, int(token.kind), token.start,
                 token.length);
    std::abort();
}

void registerLabelParser()
{
    static const bool registered = [] {
        ReflectParser::registerCustomParser<textfuzz::Label>([](ReflectParser& parser, textfuzz::Label* label) {
            String text = parser.parseString();
            if (label)
                label->text = text;
        });
        return true;
    }();
    (void)registered;
}

// Every token up to the end: each inside the text, each after the one before, the end repeated.
void tokenizeAll(const char* text, int32_t size)
{
    Tokenizer tokenizer;
    tokenizer.start(text);
    int32_t previousEnd = 0;
    for (int32_t count = 0;; ++count) {
        const Token& token = tokenizer.current;
        if (count > size + 1)
            broken("more tokens than characters", token);
        if (token.start < 0 || token.length < 0 || token.start + token.length > size)
            broken("token outside the text", token);
        if (tokenizer.pos > size || tokenizer.pos < previousEnd)
            broken("position outside the text or going back", token);
        if (token.start < previousEnd)
            broken("token overlaps the one before", token);
        previousEnd = tokenizer.pos;
        if (token.kind == TokenType::String && !token.verbatim)
            tokenizer.getText(token);
        if (token.kind == TokenType::EndOfStream) {
            tokenizer.next();
            if (tokenizer.current.kind != TokenType::EndOfStream)
                broken("the end of the text did not repeat", tokenizer.current);
            break;
        }
        tokenizer.next();
    }
    tokenizer.getLine(tokenizer.current.line);
}

// The blocks of a configuration file: a type name and its value, until the end or an error.
void parseBlocks(const char* text)
{
    ReflectParser parser;
    parser.setSource("fuzz.txt", text);
    while (parser.getToken().kind != TokenType::EndOfStream) {
        String name = parser.parseIdentifier();
        const RTTIType* type = findTypeByName(name.cStr());
        if (type != typeOf<textfuzz::Root>() && type != typeOf<textfuzz::Piece>() &&
            type != typeOf<textfuzz::Blade>())
            throw parser.makeError("unknown config element");
        void* object = type->ops.instantiate();
        try {
            parser.parseValue(object, type);
        } catch (...) {
            type->ops.destroy(object);
            throw;
        }
        type->ops.destroy(object);
    }
}

} // namespace

void runTextInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return;
    registerLabelParser();
    // A copy of exactly the text and its terminator, so a read past the end is caught.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const int32_t length = int32_t(std::strlen(text.data()));
    text.resize(std::size_t(length) + 1);

    tokenizeAll(text.data(), length);
    try {
        textfuzz::Root root;
        ReflectParser parser;
        parser.setSource("fuzz.txt", text.data());
        parser.parseValue(&root, typeOf<textfuzz::Root>());
    } catch (const ParseError&) {
    }
    try {
        ReflectParser parser;
        parser.setSource("fuzz.txt", text.data());
        parser.skipValue(typeOf<textfuzz::Root>());
    } catch (const ParseError&) {
    }
    try {
        parseBlocks(text.data());
    } catch (const ParseError&) {
    }
}

void writeTextSeeds(const char* folder)
{
    static const char* const kSeeds[][2] = {
        {"seed-root", "{\n"
                      "  number = -12 byte = 300 flag = true real = 1.5 precise = 2.25e-3 // a comment\n"
                      "  text = \"two  words\" mood = Angry tiny = Two fixed = [1 2 3] names = ['a' '''b c''']\n"
                      "  numbers = [1 0x10 -3] table = [['x' 'y'] []] pieces = [{ count = 1 name = 'p' }]\n"
                      "  named = { 'k' : { count = 2 } } lists = { 1 : [1.5 infinity] }\n"
                      "  maybe = 4 maybeText = 'm' owned = FuzzBlade { sharpness = 0.5 mood = Sleepy }\n"
                      "  shared = { name = 's' } next = { number = 1 next = { } }\n"
                      "  position = (1, 2, 3) cell = (4, 5) mask = (true, false, TRUE, FALSE)\n"
                      "  color = (1, 0.5, 0) tint = (255, 128, 0, 64) rotation = (0, 90, 0)\n"
                      "  matrix = { a = [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1] } label = 'label'\n"
                      "  /* block\n comment */\n"
                      "}\n"},
        {"seed-blocks", "FuzzRoot { number = 1 }\nFuzzPiece { name = 'piece' }\nFuzzBlade { sharpness = 2 }\n"},
        {"seed-tokens", "a!=b == >= <= < > ( ) [ ] { } # + - * / . , : ; ? ! 0.5.3 1.5-2 1e5 1.e5 -0x80000000"
                        " 0xFFFFFFFF 99999999999 \"\" '' '''''' infinityX -infinity"},
        {"hostile-open-string", "{ text = \"never closed"},
        {"hostile-open-verbatim", "{ text = '''never closed''"},
        {"hostile-open-comment", "{ number = 1 /* never closed"},
        {"hostile-deep-nesting", nullptr},
        {"hostile-abstract-pointee", "{ pocket = { } }"},
        {"hostile-invalid-bytes", "{ number = 1 @ \x01\xff }"},
    };
    for (const auto& seed : kSeeds)
        writeSeed(folder, seed[0], seed[1] ? std::string(seed[1]) : deepNesting());
}

} // namespace kj::fuzz
