#pragma once
// kj::Tokenizer: cuts a NUL-terminated text in the reflected text format into tokens. It holds
// one token, the current one, and indexes into the caller's text without copying it; the text
// must stay alive and unchanged while tokens are read.
//
//   kj::Tokenizer tokenizer;
//   tokenizer.start(text);                         // current = the first token
//   while (tokenizer.current.kind != kj::TokenType::EndOfStream) { ...; tokenizer.next(); }
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/reflection/Reflection.h"

#include <cstdint>

namespace kj {

enum class TokenType : int32_t {
    Invalid = 0,
    EndOfStream = 1,
    Identifier = 2,
    String = 3,
    Integer = 4,
    Float = 5,
    LeftParen = 6,     // (
    RightParen = 7,    // )
    LeftBracket = 8,   // [
    RightBracket = 9,  // ]
    LeftBrace = 10,    // {
    RightBrace = 11,   // }
    Dot = 12,          // .
    Comma = 13,        // ,
    Colon = 14,        // :
    Semicolon = 15,    // ;
    Hash = 16,         // #
    Plus = 17,         // +
    Minus = 18,        // -
    Star = 19,         // *
    Slash = 20,        // /
    Question = 21,     // ?
    Exclamation = 22,  // !
    True = 23,         // never produced: true arrives as an identifier
    False = 24,        // never produced
    Assign = 25,       // =
    Equal = 26,        // ==
    NotEqual = 27,     // never produced: != arrives as ! and =
    Less = 28,         // <
    LessEqual = 29,    // <=
    Greater = 30,      // >
    GreaterEqual = 31, // >=
};

constexpr int32_t kTokenTypeCount = 32;

// Display names of the token kinds ("<identifier>", "(", ...), indexed by the kind's number.
extern const char* const kTokenTypeNames[kTokenTypeCount];
const char* getTokenTypeName(TokenType kind) noexcept;

struct Token {
    TokenType kind = TokenType::Invalid;
    // Offset and length in the text; a string covers its contents without the quotes.
    int32_t start = -1;
    int32_t length = -1;
    // 0-based position of the first character (of a string: its opening quote).
    int32_t line = -1;
    int32_t column = -1;
    // An integer's value, a float's value; 0 for every other kind.
    union Value {
        int32_t asInt;
        double asFloat;
    } value{.asFloat = 0.0};
    // A triple-quoted string, taken as written.
    bool verbatim = false;
};

class Tokenizer : NoCopy {
public:
    static constexpr int32_t kScratchReserve = 1024;

    Tokenizer();
    ~Tokenizer();

    // Points at a new text with position, line and column 0 and reads its first token.
    void start(const char* newText);
    // Skips whitespace and comments and scans the following token into current.
    void next();
    // A token's text: a verbatim string as written; any other token with each run of blanks,
    // tabs and line feeds followed by more text made one blank, and a trailing run dropped.
    String getText(const Token& token);
    // Line n (0-based) of the text without its line feed; empty (and logged) past the last line.
    String getLine(int32_t n) const;

    // True when the current token is an identifier spelled exactly like word.
    bool currentIs(const char* word, int32_t wordLength) const noexcept;

    const char* text = nullptr;
    int32_t pos = 0;
    int32_t line = 0;
    int32_t column = 0;
    Token current;
    Array<char> scratch;

private:
    void scanString(char quote);
    void scanNumber();
    void makeToken(TokenType kind, int32_t length);
};

} // namespace kj
