/*
 * Splits a zero-terminated text into tokens, one at a time: start reads the first, and each call
 * of next replaces current with the one after it. next skips blanks and comments, then chooses the
 * token kind from the first character, leaving quotes to scanString and numbers to scanNumber.
 * They share pos, line and column, which mark where scanning resumes. A token holds offsets into
 * the text, not characters, so the text must stay alive and unchanged while getText, getLine or
 * currentIs is used.
 */
#include "engine/Tokenizer.h"

#include "engine/Log.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace kj {

// Indexed by the numeric value of TokenType, so the entries must stay in the order of the
// enumerators; entry 0 doubles as the name for values out of range.
const char* const kTokenTypeNames[kTokenTypeCount] = {
    "<invalid>", "<end-of-stream>", "<identifier>", "<string>", "<integer>", "<float>", "(", ")",
    "[",         "]",               "{",            "}",        ".",         ",",       ":", ";",
    "#",         "+",               "-",            "*",        "/",         "?",       "!", "true",
    "false",     "=",               "==",           "!=",       "<",         "<=",      ">", ">=",
};

const char* getTokenTypeName(TokenType kind) noexcept
{
    int32_t index = int32_t(kind);
    return index >= 0 && index < kTokenTypeCount ? kTokenTypeNames[index] : kTokenTypeNames[0];
}

namespace {

inline bool isLetter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
inline bool isIdentifierChar(char c) noexcept { return isLetter(c) || isDigit(c) || c == '_'; }
inline int32_t hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
inline bool isFloatTailChar(char c) noexcept { return isDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E'; }

// A magnitude with a sign clamped to the 32-bit range, as strtol does where long is 32 bits.
inline int32_t clampToInt32(uint64_t magnitude, bool negative) noexcept
{
    // The limit is tested before the cast and the negation, because 2147483648 cast to int32_t is
    // already the minimum and negating that overflows. -9999999999 gives the minimum, -5 gives -5.
    if (negative)
        return magnitude >= uint64_t(1) << 31 ? std::numeric_limits<int32_t>::min() : -int32_t(magnitude);
    return magnitude > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                       : int32_t(magnitude);
}

// The "C" locale, so numbers never depend on the process locale.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

// The longest prefix of [first, last) that reads as a decimal floating-point number, as atof
// reads it in the "C" locale; 0 when there is none.
double readFloatPrefix(const char* first, const char* last)
{
    const char* digits = first;
    if (digits < last && *digits == '+')
        ++digits; // from_chars takes no plus sign
    double value = 0.0;
    std::from_chars_result result = std::from_chars(digits, last, value, std::chars_format::general);
    if (result.ec == std::errc())
        return value;
    // from_chars leaves value untouched here and does not tell overflow from underflow, so the
    // number is read again another way.
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: strtod's result (infinity, or zero / a subnormal).
        char buffer[512];
        std::size_t length = std::size_t(last - first);
        if (length < sizeof(buffer)) {
            std::memcpy(buffer, first, length);
            buffer[length] = 0;
            if (locale_t locale = cLocale())
                return strtod_l(buffer, nullptr, locale);
        }
        // Reached when the text does not fit the buffer or there is no locale. The exponent's sign
        // decides: e999 gives infinity, e-999 gives zero, and a leading minus is kept in both.
        bool negative = *first == '-';
        const char* exponent = digits;
        while (exponent < last && *exponent != 'e' && *exponent != 'E')
            ++exponent;
        bool tiny = exponent + 1 < last && exponent[1] == '-';
        double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -magnitude : magnitude;
    }
    return 0.0;
}

} // namespace

Tokenizer::Tokenizer()
{
    scratch.reserve(kScratchReserve);
}

Tokenizer::~Tokenizer() = default;

void Tokenizer::start(const char* newText)
{
    text = newText ? newText : "";
    pos = 0;
    line = 0;
    column = 0;
    // Reads the first token at once, so current is valid as soon as start returns; a null text
    // gives EndOfStream.
    next();
}

// Takes start, line and column from the scanning position before moving it, so pos must still be
// on the token's first character. The token must not contain a line feed, since only the column
// advances. The value is cleared, so callers set theirs afterwards.
void Tokenizer::makeToken(TokenType kind, int32_t length)
{
    current.kind = kind;
    current.start = pos;
    current.length = length;
    current.line = line;
    current.column = column;
    current.value.asFloat = 0.0;
    current.verbatim = false;
    pos += length;
    column += length;
}

void Tokenizer::next()
{
    const char* t = text;
    if (!t) {
        // Never started: the end of an empty text.
        text = t = "";
        pos = line = column = 0;
    }
    // Whitespace and comments.
    for (;;) {
        char c = t[pos];
        if (c == ' ' || c == '\t') {
            ++pos;
            ++column;
        } else if (c == '\r') {
            // Takes no column, so positions are the same with CR LF and LF line ends.
            ++pos;
        } else if (c == '\n') {
            ++pos;
            ++line;
            column = 0;
        } else if (c == '/' && t[pos + 1] == '/') {
            int32_t p = pos + 2;
            while (t[p] && t[p] != '\n')
                ++p;
            if (t[p] == '\n') {
                pos = p + 1;
                ++line;
                column = 0;
            } else {
                // A last line without a line feed: the end of the text stays on that line.
                column += p - pos;
                pos = p;
            }
        } else if (c == '/' && t[pos + 1] == '*') {
            // Both characters are passed before the search for the end, so the opening star cannot
            // also close the comment. Comments do not nest, and an unclosed one runs to the
            // terminator without a message.
            pos += 2;
            column += 2;
            for (;;) {
                char d = t[pos];
                if (!d)
                    break;
                if (d == '*' && t[pos + 1] == '/') {
                    pos += 2;
                    column += 2;
                    break;
                }
                ++pos;
                if (d == '\n') {
                    ++line;
                    column = 0;
                } else {
                    ++column;
                }
            }
        } else {
            break;
        }
    }

    char c = t[pos];
    // pos does not move, so further calls keep giving EndOfStream.
    if (!c) {
        makeToken(TokenType::EndOfStream, 0);
        return;
    }
    // Tested before identifiers, which would otherwise take the word; strncmp stops at the
    // terminator, so a shorter remainder is not overrun.
    if (c == 'i' && std::strncmp(t + pos, "infinity", 8) == 0) {
        makeToken(TokenType::Float, 8);
        current.value.asFloat = std::numeric_limits<double>::infinity();
        return;
    }
    if (isLetter(c) || c == '_') {
        int32_t p = pos + 1;
        while (isIdentifierChar(t[p]))
            ++p;
        makeToken(TokenType::Identifier, p - pos);
        return;
    }
    if (c == '"' || c == '\'') {
        scanString(c);
        return;
    }
    // A sign directly before a digit belongs to the number, whatever came before: a-1 gives
    // Identifier and Integer -1, while a - 1 gives Identifier, Minus and Integer 1.
    if (isDigit(c) || ((c == '+' || c == '-') && isDigit(t[pos + 1]))) {
        scanNumber();
        return;
    }

    TokenType kind = TokenType::Invalid;
    int32_t length = 1;
    char following = t[pos + 1];
    switch (c) {
    case '=':
        kind = following == '=' ? TokenType::Equal : TokenType::Assign;
        length = following == '=' ? 2 : 1;
        break;
    case '>':
        kind = following == '=' ? TokenType::GreaterEqual : TokenType::Greater;
        length = following == '=' ? 2 : 1;
        break;
    case '<':
        kind = following == '=' ? TokenType::LessEqual : TokenType::Less;
        length = following == '=' ? 2 : 1;
        break;
    case '(': kind = TokenType::LeftParen; break;
    case ')': kind = TokenType::RightParen; break;
    case '{': kind = TokenType::LeftBrace; break;
    case '}': kind = TokenType::RightBrace; break;
    case '[': kind = TokenType::LeftBracket; break;
    case ']': kind = TokenType::RightBracket; break;
    case '#': kind = TokenType::Hash; break;
    case '+': kind = TokenType::Plus; break;
    case '-': kind = TokenType::Minus; break;
    case '*': kind = TokenType::Star; break;
    case '/': kind = TokenType::Slash; break;
    case '.': kind = TokenType::Dot; break;
    case ',': kind = TokenType::Comma; break;
    case ':': kind = TokenType::Colon; break;
    case ';': kind = TokenType::Semicolon; break;
    case '?': kind = TokenType::Question; break;
    case '!': kind = TokenType::Exclamation; break;
    default:
        // An invalid character becomes an "<invalid>" token of its own, so the parser reports it.
        print_message("Invalid token at %d:%d\n", line, column);
        print_message("Invalid token!");
        break;
    }
    makeToken(kind, length);
}

void Tokenizer::scanString(char quote)
{
    const char* t = text;
    const int32_t quoteLine = line;
    const int32_t quoteColumn = column;
    const int32_t quotePos = pos;
    // The second test runs only if the first found a quote, so nothing past the terminator is
    // read. Two quotes followed by something else are not triple: they give a String of length 0.
    const bool triple = t[pos + 1] == quote && t[pos + 2] == quote;
    const int32_t quoteLength = triple ? 3 : 1;
    pos += quoteLength;
    column += quoteLength;
    const int32_t contentStart = pos;
    for (;;) {
        char c = t[pos];
        if (!c) {
            // The text ends inside the string: an "<invalid>" token at the opening quote, so the
            // parser reports the string where it starts; reading stops at the terminator.
            print_message("end-of-stream inside string");
            // Filled in by hand, since makeToken would start the token at pos, now at the
            // terminator. pos stays there, so the next token is EndOfStream.
            current.kind = TokenType::Invalid;
            current.start = quotePos;
            current.length = 1;
            current.line = quoteLine;
            current.column = quoteColumn;
            current.value.asFloat = 0.0;
            current.verbatim = false;
            return;
        }
        // There are no escape sequences: a backslash is content. Inside triple quotes, one or two
        // quotes followed by another character are content as well.
        if (c == quote && (!triple || (t[pos + 1] == quote && t[pos + 2] == quote)))
            break;
        ++pos;
        if (c == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    // start and length cover the content without its quotes, while line and column point at the
    // opening quote. verbatim makes getText keep the whitespace of a triple-quoted string.
    current.kind = TokenType::String;
    current.start = contentStart;
    current.length = pos - contentStart;
    current.line = quoteLine;
    current.column = quoteColumn;
    current.value.asFloat = 0.0;
    current.verbatim = triple;
    pos += quoteLength;
    column += quoteLength;
}

void Tokenizer::scanNumber()
{
    const char* t = text;
    const int32_t first = pos;
    int32_t p = pos;
    bool negative = false;
    if (t[p] == '+' || t[p] == '-') {
        negative = t[p] == '-';
        ++p;
    }
    if (t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        p += 2;
        uint64_t magnitude = 0;
        // Digits past the limit are still consumed but no longer added. A value above 2^40 has not
        // wrapped 64 bits and is far outside the 32-bit range, so clampToInt32 still picks the
        // right end: 0xFFFFFFFF becomes 2147483647.
        for (int32_t digit; (digit = hexDigit(t[p])) >= 0; ++p)
            magnitude = magnitude > (uint64_t(1) << 40) ? magnitude : magnitude * 16 + uint64_t(digit);
        makeToken(TokenType::Integer, p - first);
        current.value.asInt = clampToInt32(magnitude, negative);
        return;
    }
    uint64_t magnitude = 0;
    for (; isDigit(t[p]); ++p)
        magnitude = magnitude > (uint64_t(1) << 40) ? magnitude : magnitude * 10 + uint64_t(t[p] - '0');
    if (t[p] != '.') {
        makeToken(TokenType::Integer, p - first);
        current.value.asInt = clampToInt32(magnitude, negative);
        return;
    }
    ++p;
    while (isFloatTailChar(t[p]))
        ++p;
    makeToken(TokenType::Float, p - first);
    current.value.asFloat = readFloatPrefix(t + first, t + p);
}

String Tokenizer::getText(const Token& token)
{
    if (token.start < 0 || token.length <= 0 || !text)
        return String();
    const char* chars = text + token.start;
    if (token.verbatim || token.kind != TokenType::String)
        return String(chars, token.length);
    // Collapse whitespace runs; a run at the end is dropped.
    scratch.clear();
    scratch.reserve(token.length);
    char* out = scratch.data();
    int32_t n = 0;
    // A run is only noted, then written as one blank before the next other character, so a leading
    // run leaves one blank and a trailing run none. Each blank written stands for at least one
    // character read, so token.length is room enough.
    bool pendingBlank = false;
    for (int32_t i = 0; i < token.length; ++i) {
        char c = chars[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            pendingBlank = true;
        } else {
            if (pendingBlank)
                out[n++] = ' ';
            pendingBlank = false;
            out[n++] = c;
        }
    }
    String result(out, n);
    scratch.clear();
    return result;
}

// Lines count from 0, like the line of a token. In a text of two lines, 1 is the last valid
// number; 2 prints the message and gives an empty string.
String Tokenizer::getLine(int32_t n) const
{
    const char* t = text ? text : "";
    int32_t lineStart = 0;
    int32_t lineNumber = 0;
    if (n < 0) {
        print_message("invalid line number!");
        return String();
    }
    int32_t p = 0;
    while (lineNumber < n) {
        if (!t[p]) {
            print_message("invalid line number!");
            return String();
        }
        if (t[p] == '\n') {
            ++lineNumber;
            lineStart = p + 1;
        }
        ++p;
    }
    int32_t end = lineStart;
    while (t[end] && t[end] != '\n')
        ++end;
    return String(t + lineStart, end - lineStart);
}

bool Tokenizer::currentIs(const char* word, int32_t wordLength) const noexcept
{
    // Equal lengths are required first: that keeps the comparison inside the token and stops a
    // prefix from matching, such as "in" against "int".
    return current.kind == TokenType::Identifier && current.length == wordLength &&
           std::memcmp(text + current.start, word, std::size_t(wordLength)) == 0;
}

} // namespace kj
