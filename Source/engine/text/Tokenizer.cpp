/*
 * Scans the text one token at a time: next() skips blanks and comments, looks up the class of the
 * byte it stops at, and either fills current itself or hands over to scanString() or scanNumber().
 * The only scanning state between calls is text, pos, line and column; next() works on local
 * copies and writes them back before a scanner takes over, because the scanners start from the
 * members. Malformed input throws nothing: it becomes an Invalid token that still moves pos
 * forward, so a loop over next() reaches EndOfStream. Tokens hold offsets, and getText() and
 * getLine() build strings from the text on request.
 */
#include "engine/text/Tokenizer.h"

#include "engine/io/Log.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace kj {

// The order follows the TokenType numbers, because getTokenTypeName() indexes the table with them.
// A new kind needs its name at the same place; with too few names the table still compiles and
// ends in null pointers.
const char* const kTokenTypeNames[kTokenTypeCount] = {
    "<invalid>", "<end-of-stream>", "<identifier>", "<string>", "<integer>", "<float>", "(", ")",
    "[",         "]",               "{",            "}",        ".",         ",",       ":", ";",
    "#",         "+",               "-",            "*",        "/",         "?",       "!", "true",
    "false",     "=",               "==",           "!=",       "<",         "<=",      ">", ">=",
};

const char* getTokenTypeName(TokenType kind) noexcept
{
    // Compared as a signed number, so a kind cast from a value outside the enum, negative ones
    // included, gets "<invalid>" instead of reading outside the table.
    int32_t index = int32_t(kind);
    return index >= 0 && index < kTokenTypeCount ? kTokenTypeNames[index] : kTokenTypeNames[0];
}

namespace {

// Character classes of the scanner: those the skipping loop handles come first.
enum CharClass : uint8_t {
    // next() leaves its skipping loop on any class above kSlash, so these first four must stay in
    // front and a new token class belongs after them.
    kBlank,   // space, tab
    kNewline,
    kReturn,
    kSlash,
    kLetter,  // letters and "_"
    kDigit,
    kQuote,
    kSign,    // "+", "-"
    kPunctuator,
    kEnd,
    kOther,
};

constexpr std::array<uint8_t, 256> makeCharClasses()
{
    std::array<uint8_t, 256> classes{};
    for (uint8_t& c : classes)
        c = kOther;
    // With a class of its own, the terminator ends the skipping, identifier and digit loops
    // without a separate test for the end of the text.
    classes[0] = kEnd;
    classes[uint8_t(' ')] = classes[uint8_t('\t')] = kBlank;
    classes[uint8_t('\n')] = kNewline;
    classes[uint8_t('\r')] = kReturn;
    classes[uint8_t('/')] = kSlash;
    for (int c = 'a'; c <= 'z'; ++c)
        classes[c] = kLetter;
    for (int c = 'A'; c <= 'Z'; ++c)
        classes[c] = kLetter;
    classes[uint8_t('_')] = kLetter;
    for (int c = '0'; c <= '9'; ++c)
        classes[c] = kDigit;
    classes[uint8_t('"')] = classes[uint8_t('\'')] = kQuote;
    classes[uint8_t('+')] = classes[uint8_t('-')] = kSign;
    // "+", "-" and "/" are absent because they have classes of their own; next() still looks their
    // kinds up in kPunctuatorKinds.
    for (char c : {'=', '>', '<', '(', ')', '{', '}', '[', ']', '#', '*', '.', ',', ':', ';', '?', '!'})
        classes[uint8_t(c)] = kPunctuator;
    return classes;
}

constexpr std::array<uint8_t, 256> kCharClasses = makeCharClasses();

// The kind of each one-character punctuator ("=", "<" and ">" may take a following "=").
constexpr std::array<TokenType, 256> makePunctuatorKinds()
{
    std::array<TokenType, 256> kinds{};
    for (TokenType& kind : kinds)
        kind = TokenType::Invalid;
    kinds[uint8_t('=')] = TokenType::Assign;
    kinds[uint8_t('<')] = TokenType::Less;
    kinds[uint8_t('>')] = TokenType::Greater;
    kinds[uint8_t('(')] = TokenType::LeftParen;
    kinds[uint8_t(')')] = TokenType::RightParen;
    kinds[uint8_t('{')] = TokenType::LeftBrace;
    kinds[uint8_t('}')] = TokenType::RightBrace;
    kinds[uint8_t('[')] = TokenType::LeftBracket;
    kinds[uint8_t(']')] = TokenType::RightBracket;
    kinds[uint8_t('#')] = TokenType::Hash;
    kinds[uint8_t('+')] = TokenType::Plus;
    kinds[uint8_t('-')] = TokenType::Minus;
    kinds[uint8_t('*')] = TokenType::Star;
    kinds[uint8_t('/')] = TokenType::Slash;
    kinds[uint8_t('.')] = TokenType::Dot;
    kinds[uint8_t(',')] = TokenType::Comma;
    kinds[uint8_t(':')] = TokenType::Colon;
    kinds[uint8_t(';')] = TokenType::Semicolon;
    kinds[uint8_t('?')] = TokenType::Question;
    kinds[uint8_t('!')] = TokenType::Exclamation;
    return kinds;
}

constexpr std::array<TokenType, 256> kPunctuatorKinds = makePunctuatorKinds();

// The cast matters where char is signed: a byte of 0x80 or more would otherwise be a negative
// index.
inline uint8_t classOf(char c) noexcept { return kCharClasses[uint8_t(c)]; }
inline bool isDigit(char c) noexcept { return classOf(c) == kDigit; }
inline bool isIdentifierChar(char c) noexcept
{
    uint8_t k = classOf(c);
    return k == kLetter || k == kDigit;
}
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
    // The limit is tested before the conversion, since 2147483648 does not fit an int32_t and
    // could not be negated from one. "-2147483648" and anything below it give the minimum.
    if (negative)
        return magnitude >= uint64_t(1) << 31 ? std::numeric_limits<int32_t>::min() : -int32_t(magnitude);
    return magnitude > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                       : int32_t(magnitude);
}

// The "C" locale, so numbers never depend on the process locale.
locale_t cLocale()
{
    // Created once, on first use, and kept for the life of the process. newlocale returns 0 on
    // failure, which the caller tests for.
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
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: strtod's result (infinity, or zero / a subnormal).
        char buffer[512];
        std::size_t length = std::size_t(last - first);
        // strtod_l needs a terminated string, while the text runs on after the token, so the token
        // is copied first. The strict comparison leaves room for the terminator.
        if (length < sizeof(buffer)) {
            std::memcpy(buffer, first, length);
            buffer[length] = 0;
            if (locale_t locale = cLocale())
                return strtod_l(buffer, nullptr, locale);
        }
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
    next();
}

// Fills current with a token that starts at pos and moves past it. It suits only tokens within one
// line, since line stays as it is. It also clears the value, so callers must store theirs after
// the call.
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
    if (!text) {
        // Never started: the end of an empty text.
        text = "";
        pos = line = column = 0;
    }
    // Whitespace and comments, on local copies (stores to the members could alias the text).
    const char* t = text;
    int32_t p = pos;
    int32_t ln = line;
    int32_t col = column;
    uint8_t k;
    for (;;) {
        k = classOf(t[p]);
        if (k == kBlank) {
            ++p;
            ++col;
            continue;
        }
        if (k > kSlash)
            break;
        if (k == kNewline) {
            ++p;
            ++ln;
            col = 0;
        } else if (k == kReturn) {
            // A carriage return advances the position but not the column; the line feed after it
            // does the line counting, so "\r\n" counts as one line end.
            ++p;
        } else if (t[p + 1] == '/') {
            int32_t q = p + 2;
            while (t[q] && t[q] != '\n')
                ++q;
            if (t[q] == '\n') {
                p = q + 1;
                ++ln;
                col = 0;
            } else {
                // A last line without a line feed: the end of the text stays on that line.
                col += q - p;
                p = q;
            }
        } else if (t[p + 1] == '*') {
            p += 2;
            col += 2;
            for (;;) {
                const char d = t[p];
                // An unclosed comment runs to the terminator without an error; the outer loop then
                // sees kEnd and the token is EndOfStream.
                if (!d)
                    break;
                if (d == '*' && t[p + 1] == '/') {
                    p += 2;
                    col += 2;
                    break;
                }
                ++p;
                if (d == '\n') {
                    ++ln;
                    col = 0;
                } else {
                    ++col;
                }
            }
        } else {
            break; // a slash on its own
        }
    }
    // Must precede the switch: makeToken(), scanString() and scanNumber() read the start of the
    // token from these members.
    pos = p;
    line = ln;
    column = col;

    const char c = t[p];
    TokenType kind = TokenType::Invalid;
    int32_t length = 1;
    switch (k) {
    case kLetter: {
        // The two character tests spare most identifiers the longer comparison. A sign is not part
        // of this token: "-infinity" arrives as Minus and then Float.
        if (c == 'i' && t[p + 1] == 'n' && std::strncmp(t + p, "infinity", 8) == 0) {
            makeToken(TokenType::Float, 8);
            current.value.asFloat = std::numeric_limits<double>::infinity();
            return;
        }
        int32_t q = p + 1;
        while (isIdentifierChar(t[q]))
            ++q;
        kind = TokenType::Identifier;
        length = q - p;
        break;
    }
    case kDigit:
        scanNumber();
        return;
    case kQuote:
        scanString(c);
        return;
    case kEnd:
        kind = TokenType::EndOfStream;
        // With no length the position stays on the terminator, so further calls keep returning
        // EndOfStream.
        length = 0;
        break;
    case kSign:
        // A sign joins a number only when a digit follows directly: "-5" is one Integer, "- 5" is
        // Minus and Integer, and "3-2" is the Integers 3 and -2. A leading point does not count,
        // so "-.5" gives Minus, Dot and Integer.
        if (isDigit(t[p + 1])) {
            scanNumber();
            return;
        }
        kind = kPunctuatorKinds[uint8_t(c)];
        break;
    case kSlash:
    case kPunctuator:
        kind = kPunctuatorKinds[uint8_t(c)];
        // Takes at most two characters, so "===" is read as Equal and then Assign.
        if (t[p + 1] == '=' && (c == '=' || c == '<' || c == '>')) {
            kind = c == '=' ? TokenType::Equal : c == '<' ? TokenType::LessEqual : TokenType::GreaterEqual;
            length = 2;
        }
        break;
    default:
        // An invalid character becomes an "<invalid>" token of its own, so the parser reports it.
        // The line is 1-based, as in the parse error.
        print_message("Invalid token at %d:%d\n", line + 1, column);
        print_message("Invalid token!\n");
        break;
    }
    current.kind = kind;
    current.start = p;
    current.length = length;
    current.line = ln;
    current.column = col;
    current.value.asFloat = 0.0;
    current.verbatim = false;
    pos = p + length;
    column = col + length;
}

// Finds the closing quote and records the range between the quotes; nothing is copied or
// unescaped, and a backslash is an ordinary character. Either form of string may span lines.
void Tokenizer::scanString(char quote)
{
    const char* t = text;
    const int32_t quotePos = pos;
    // An empty string "" has no third quote and so stays a single-quoted form with length 0. The
    // third character is read only if the second is a quote, so the test cannot pass the
    // terminator.
    const bool triple = t[pos + 1] == quote && t[pos + 2] == quote;
    const int32_t quoteLength = triple ? 3 : 1;
    const int32_t contentStart = pos + quoteLength;
    int32_t p = contentStart;
    int32_t ln = line;
    int32_t col = column + quoteLength;
    for (;;) {
        const char c = t[p];
        if (!c) {
            // The text ends inside the string: an "<invalid>" token at the opening quote, so the
            // parser reports the string where it starts; reading stops at the terminator.
            print_message("end-of-stream inside string\n");
            current.kind = TokenType::Invalid;
            current.start = quotePos;
            current.length = 1;
            current.line = line;
            current.column = column;
            current.value.asFloat = 0.0;
            current.verbatim = false;
            // Leaves the position on the terminator, so the call after this Invalid token returns
            // EndOfStream.
            pos = p;
            line = ln;
            column = col;
            return;
        }
        if (c == quote && (!triple || (t[p + 1] == quote && t[p + 2] == quote)))
            break;
        ++p;
        if (c == '\n') {
            ++ln;
            col = 0;
        } else {
            ++col;
        }
    }
    current.kind = TokenType::String;
    current.start = contentStart;
    current.length = p - contentStart;
    // line and column still describe the opening quote here; they must be copied into the token
    // before they move to the end of the string below.
    current.line = line;
    current.column = column;
    current.value.asFloat = 0.0;
    current.verbatim = triple;
    pos = p + quoteLength;
    line = ln;
    column = col + quoteLength;
}

// Reads an optional sign, then a hexadecimal integer, a decimal integer or, if a point follows the
// digits, a float. Callers guarantee a digit at pos or directly after the sign. An exponent
// without a point does not make a float: "1e5" is the Integer 1 and the Identifier "e5".
void Tokenizer::scanNumber()
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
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
        // Once above 2^40 the magnitude stops growing, which avoids wrapping while the digits are
        // still consumed. "0xFFFFFFFF" is 4294967295 and clamps to 2147483647; "0x" alone is an
        // Integer of value 0.
        for (int32_t digit; (digit = hexDigit(t[p])) >= 0; ++p)
            magnitude = magnitude > (uint64_t(1) << 40) ? magnitude : magnitude * 16 + uint64_t(digit);
        const int32_t value = clampToInt32(magnitude, negative);
        makeToken(TokenType::Integer, p - first);
        current.value.asInt = value;
        return;
    }
    // Up to 18 digits fit a 64-bit integer exactly; longer runs take the careful path.
    const int32_t integerStart = p;
    uint64_t mantissa = 0;
    // More than 18 digits may wrap this unsigned sum, but then its value is not used: integers are
    // summed again below and floats go to readFloatPrefix().
    for (; isDigit(t[p]); ++p)
        mantissa = mantissa * 10 + uint64_t(t[p] - '0');
    const int32_t integerDigits = p - integerStart;
    if (t[p] != '.') {
        if (integerDigits > 18) {
            // Saturates: leading zeros aside, this many digits exceed the 32-bit range.
            int32_t q = integerStart;
            // Leading zeros do not count towards the limit: in "00000000000000000042" 18 zeros are
            // skipped and the sum is 42.
            while (t[q] == '0')
                ++q;
            mantissa = 0;
            if (p - q > 18)
                mantissa = ~uint64_t(0);
            else
                for (; q < p; ++q)
                    mantissa = mantissa * 10 + uint64_t(t[q] - '0');
        }
        const int32_t value = clampToInt32(mantissa, negative);
        makeToken(TokenType::Integer, p - first);
        current.value.asInt = value;
        return;
    }
    // A float: the point, then every digit, sign and e that follows belongs to the token; its
    // value is that of the longest prefix that reads as a number.
    ++p;
    const int32_t fractionStart = p;
    for (; isDigit(t[p]); ++p)
        mantissa = mantissa * 10 + uint64_t(t[p] - '0');
    // Minus the number of fraction digits, because the mantissa holds all digits as one integer.
    // "12.5e1" has mantissa 125 and exponent -1, which the written exponent raises to 0, giving
    // 125.
    int32_t exponent = fractionStart - p;
    const int32_t digits = integerDigits + (p - fractionStart);
    if (t[p] == 'e' || t[p] == 'E') {
        int32_t e = p + 1;
        bool negativeExponent = false;
        if (t[e] == '+' || t[e] == '-')
            negativeExponent = t[e++] == '-';
        if (isDigit(t[e])) {
            int32_t value = 0;
            // Stops growing above 100000, so the int cannot overflow; such an exponent is far
            // outside the fast path anyway.
            for (; isDigit(t[e]); ++e)
                value = value > 100000 ? value : value * 10 + (t[e] - '0');
            exponent += negativeExponent ? -value : value;
        }
    }
    while (isFloatTailChar(t[p]))
        ++p;
    double value;
    // "-3.25" has mantissa 325 and exponent -2, so it is 325 / 100, then negated. Beyond 2^53 the
    // mantissa, or beyond 10^22 the power, might not be an exact double, and the result could be
    // rounded twice.
    if (digits <= 18 && mantissa <= (uint64_t(1) << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact doubles, so one operation rounds correctly.
        value = double(mantissa);
        value = exponent < 0 ? value / kPowersOfTen[-exponent] : value * kPowersOfTen[exponent];
        if (negative)
            value = -value;
    } else {
        value = readFloatPrefix(t + first, t + p);
    }
    makeToken(TokenType::Float, p - first);
    current.value.asFloat = value;
}

String Tokenizer::getText(const Token& token)
{
    // Covers tokens that were never filled (start and length are -1), EndOfStream and empty
    // strings.
    if (token.start < 0 || token.length <= 0 || !text)
        return String();
    const char* chars = text + token.start;
    if (token.verbatim || token.kind != TokenType::String)
        return String(chars, token.length);
    int32_t blank = 0;
    while (blank < token.length && chars[blank] != ' ' && chars[blank] != '\t' && chars[blank] != '\n')
        ++blank;
    if (blank == token.length)
        return String(chars, token.length);
    // Collapse whitespace runs; a run at the end is dropped.
    scratch.clear();
    scratch.reserve(token.length);
    // Writes straight into the reserved storage while the array's size stays 0. It fits because
    // each blank written stands for at least one skipped character, so n never exceeds
    // token.length.
    char* out = scratch.data();
    int32_t n = 0;
    bool pendingBlank = false;
    for (int32_t i = 0; i < token.length; ++i) {
        char c = chars[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            pendingBlank = true;
        } else {
            // A blank is written only when more text follows, which drops a trailing run but keeps
            // a leading one as a single blank: "  a  b " becomes " a b".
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

String Tokenizer::getLine(int32_t n) const
{
    const char* t = text ? text : "";
    int32_t lineStart = 0;
    int32_t lineNumber = 0;
    if (n < 0) {
        print_message("invalid line number!\n");
        return String();
    }
    int32_t p = 0;
    // Counts line feeds just as next() does, so a token's line can be passed in directly. After a
    // final line feed there is one more, empty line, which is valid.
    while (lineNumber < n) {
        if (!t[p]) {
            print_message("invalid line number!\n");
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
    // Kind and length are tested first, so memcmp stays within the token and a longer identifier
    // that merely begins with word does not match.
    return current.kind == TokenType::Identifier && current.length == wordLength &&
           std::memcmp(text + current.start, word, std::size_t(wordLength)) == 0;
}

} // namespace kj
