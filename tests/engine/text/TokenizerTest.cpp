/*
 * Checks a tokenizer that is driven by hand: start() takes a text and reads its first token into
 * current, and next() replaces current with the following token until EndOfStream. The larger
 * tests go through tokenize(), which collects copies of current, and then ask the same tokenizer
 * for each token's text through getText(). The others step through short texts to check positions,
 * string contents, line lookup, stderr messages and number reading. Lines and columns count from 0
 * throughout, except in the logged messages, where the line counts from 1.
 */
#include "engine/text/Tokenizer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <locale.h>
#include <string>
#include <vector>

using kj::Token;
using kj::TokenType;
using kj::Tokenizer;

namespace {

// One token as the tests describe it: kind, text, position, value.
struct Expected {
    TokenType kind;
    std::string text;
    // 0 is a real line and column, so -1 marks a position the row leaves out.
    int32_t line = -1;   // -1: not checked
    int32_t column = -1; // -1: not checked
    // Compared for each listed token, even when the row omits it. A number row without a value
    // therefore expects 0, and other kinds match because valueOf() gives 0 for them.
    double value = 0;    // integers and floats
};

// Returns the tokens of the text with the EndOfStream token as the last element. The tokenizer
// stays on this text, so getText() can still be asked about the returned tokens.
std::vector<Token> tokenize(Tokenizer& tokenizer, const char* text)
{
    std::vector<Token> tokens;
    tokenizer.start(text);
    // Bounds the loop, so a tokenizer that never reaches the end gives a wrong token count instead
    // of a hang. A test text must stay below 1000 tokens, its end included.
    for (int32_t guard = 0; guard < 1000; ++guard) {
        // start() has already read the first token, so current is stored before next() is called.
        // The other order would lose the first token.
        tokens.push_back(tokenizer.current);
        if (tokenizer.current.kind == TokenType::EndOfStream)
            break;
        tokenizer.next();
    }
    return tokens;
}

// Reads the value field that belongs to the kind, as a double so that one comparison serves both.
// The extremes in the table, 2147483647 and -2147483648, are exact in a double.
double valueOf(const Token& token)
{
    if (token.kind == TokenType::Integer)
        return token.value.asInt;
    if (token.kind == TokenType::Float)
        return token.value.asFloat;
    return 0;
}

struct TokenCase {
    const char* text;
    std::vector<Expected> tokens; // the end of the text is not listed
};

} // namespace

TEST(TokenizerTest, FreshTokenizerHoldsAnInvalidToken)
{
    Tokenizer tokenizer;
    EXPECT_EQ(tokenizer.text, nullptr);
    EXPECT_EQ(tokenizer.pos, 0);
    EXPECT_EQ(tokenizer.line, 0);
    EXPECT_EQ(tokenizer.column, 0);
    // Before start() the token holds -1 for its position, which no token read from a text can
    // have.
    EXPECT_EQ(tokenizer.current.kind, TokenType::Invalid);
    EXPECT_EQ(tokenizer.current.start, -1);
    EXPECT_EQ(tokenizer.current.length, -1);
    EXPECT_EQ(tokenizer.current.line, -1);
    EXPECT_EQ(tokenizer.current.column, -1);
    EXPECT_EQ(tokenizer.current.value.asFloat, 0.0);
    EXPECT_FALSE(tokenizer.current.verbatim);
    EXPECT_GE(tokenizer.scratch.capacity(), 1024);
}

TEST(TokenizerTest, DisplayNamesOfTheKinds)
{
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::Invalid), "<invalid>");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::EndOfStream), "<end-of-stream>");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::Identifier), "<identifier>");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::String), "<string>");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::Float), "<float>");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::RightBrace), "}");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::Hash), "#");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::Exclamation), "!");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::True), "true");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::False), "false");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::Assign), "=");
    // A kind can have a name without the table below expecting it from a text: there "!=" reads as
    // Exclamation and Assign, and "true" as an Identifier.
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::NotEqual), "!=");
    EXPECT_STREQ(kj::getTokenTypeName(TokenType::GreaterEqual), ">=");
}

TEST(TokenizerTest, TokenTable)
{
    // Float results past the range become an infinity and tiny ones 0, while integers stop at the
    // 32-bit limits: 2147483648 and 0xFFFFFFFF both read as 2147483647, and -2147483649 as
    // -2147483648.
    const double inf = std::numeric_limits<double>::infinity();
    // A sign belongs to a number only when a digit follows at once: "-5" is one Integer, "- 5" is
    // Minus and 5, and "+.5" is Plus, Dot and 5. An exponent counts only after a point: "1.e5" is
    // the Float 100000, but "1e5" is the Integer 1 and the Identifier "e5".
    const TokenCase cases[] = {
        {"", {}},
        {"a!=b", {{TokenType::Identifier, "a"}, {TokenType::Exclamation, "!"}, {TokenType::Assign, "="}, {TokenType::Identifier, "b"}}},
        {"true false TRUE", {{TokenType::Identifier, "true"}, {TokenType::Identifier, "false"}, {TokenType::Identifier, "TRUE"}}},
        {"- 5", {{TokenType::Minus, "-"}, {TokenType::Integer, "5", 0, 2, 5}}},
        {"-5", {{TokenType::Integer, "-5", 0, 0, -5}}},
        {"+.5", {{TokenType::Plus, "+"}, {TokenType::Dot, "."}, {TokenType::Integer, "5", 0, 2, 5}}},
        {"+5", {{TokenType::Integer, "+5", 0, 0, 5}}},
        {"3abc", {{TokenType::Integer, "3", 0, 0, 3}, {TokenType::Identifier, "abc", 0, 1}}},
        {"0x1G", {{TokenType::Integer, "0x1", 0, 0, 1}, {TokenType::Identifier, "G", 0, 3}}},
        {"0xFFFFFFFF", {{TokenType::Integer, "0xFFFFFFFF", 0, 0, 2147483647}}},
        {"0x7fffffff -0x10 -0x80000000 -0xFFFFFFFF 0X1f",
         {{TokenType::Integer, "0x7fffffff", 0, 0, 2147483647},
          {TokenType::Integer, "-0x10", 0, 11, -16},
          {TokenType::Integer, "-0x80000000", 0, 17, -2147483648.0},
          {TokenType::Integer, "-0xFFFFFFFF", 0, 29, -2147483648.0},
          {TokenType::Integer, "0X1f", 0, 41, 31}}},
        {"0x", {{TokenType::Integer, "0x", 0, 0, 0}}},
        {"0000000000000000000000012 -0000000000000000000000000 007",
         {{TokenType::Integer, "0000000000000000000000012", 0, 0, 12},
          {TokenType::Integer, "-0000000000000000000000000", 0, 26, 0},
          {TokenType::Integer, "007", 0, 53, 7}}},
        {"2147483647 2147483648 -2147483648 -2147483649 99999999999999999999999",
         {{TokenType::Integer, "2147483647", 0, 0, 2147483647},
          {TokenType::Integer, "2147483648", 0, 11, 2147483647},
          {TokenType::Integer, "-2147483648", 0, 22, -2147483648.0},
          {TokenType::Integer, "-2147483649", 0, 34, -2147483648.0},
          {TokenType::Integer, "99999999999999999999999", 0, 46, 2147483647}}},
        {"0.5.3", {{TokenType::Float, "0.5", 0, 0, 0.5}, {TokenType::Dot, "."}, {TokenType::Integer, "3", 0, 4, 3}}},
        {"1.5-2", {{TokenType::Float, "1.5-2", 0, 0, 1.5}}},
        {"1e5", {{TokenType::Integer, "1", 0, 0, 1}, {TokenType::Identifier, "e5", 0, 1}}},
        {"1.e5 2.5E-1 -3.25 7. +1.5", {{TokenType::Float, "1.e5", 0, 0, 100000},
                                        {TokenType::Float, "2.5E-1", 0, 5, 0.25},
                                        {TokenType::Float, "-3.25", 0, 12, -3.25},
                                        {TokenType::Float, "7.", 0, 18, 7},
                                        {TokenType::Float, "+1.5", 0, 21, 1.5}}},
        {"1.0e999 -1.0e999 1.0e-999", {{TokenType::Float, "1.0e999", 0, 0, inf},
                                       {TokenType::Float, "-1.0e999", 0, 8, -inf},
                                       {TokenType::Float, "1.0e-999", 0, 17, 0}}},
        {"infinity -infinity infinityX", {{TokenType::Float, "infinity", 0, 0, inf},
                                          {TokenType::Minus, "-"},
                                          {TokenType::Float, "infinity", 0, 10, inf},
                                          {TokenType::Float, "infinity", 0, 19, inf},
                                          {TokenType::Identifier, "X", 0, 27}}},
        {"infinit", {{TokenType::Identifier, "infinit"}}},
        {"_a1 b_2", {{TokenType::Identifier, "_a1", 0, 0}, {TokenType::Identifier, "b_2", 0, 4}}},
        {"== >= <= = ( ) < > { } [ ] # + - * / . , : ; ? !",
         {{TokenType::Equal, "=="}, {TokenType::GreaterEqual, ">="}, {TokenType::LessEqual, "<="}, {TokenType::Assign, "="},
          {TokenType::LeftParen, "("}, {TokenType::RightParen, ")"}, {TokenType::Less, "<"}, {TokenType::Greater, ">"},
          {TokenType::LeftBrace, "{"}, {TokenType::RightBrace, "}"}, {TokenType::LeftBracket, "["},
          {TokenType::RightBracket, "]"}, {TokenType::Hash, "#"}, {TokenType::Plus, "+"}, {TokenType::Minus, "-"},
          {TokenType::Star, "*"}, {TokenType::Slash, "/"}, {TokenType::Dot, "."}, {TokenType::Comma, ","},
          {TokenType::Colon, ":"}, {TokenType::Semicolon, ";"}, {TokenType::Question, "?"},
          {TokenType::Exclamation, "!"}}},
        {"a/b", {{TokenType::Identifier, "a"}, {TokenType::Slash, "/", 0, 1}, {TokenType::Identifier, "b", 0, 2}}},
        // Strings: the token covers the contents, its position is the opening quote's.
        {"'''a'b'''", {{TokenType::String, "a'b", 0, 0}}},
        {"\"it's\" 'say \"hi\"'", {{TokenType::String, "it's", 0, 0}, {TokenType::String, "say \"hi\"", 0, 7}}},
        {"'' x", {{TokenType::String, "", 0, 0}, {TokenType::Identifier, "x", 0, 3}}},
        {"\"\"\"\"\"\" y", {{TokenType::String, "", 0, 0}, {TokenType::Identifier, "y", 0, 7}}},
        {"'a\nbc' d", {{TokenType::String, "a bc", 0, 0}, {TokenType::Identifier, "d", 1, 4}}},
        // Whitespace and comments.
        {"/*12345*/x", {{TokenType::Identifier, "x", 0, 9}}},
        {"/*1*3*/x", {{TokenType::Identifier, "x", 0, 7}}},
        {"x // note\ny", {{TokenType::Identifier, "x", 0, 0}, {TokenType::Identifier, "y", 1, 0}}},
        {"/* a\n b */ c", {{TokenType::Identifier, "c", 1, 6}}},
        {" \t\r\n\r z", {{TokenType::Identifier, "z", 1, 1}}},
        {"a /* open", {{TokenType::Identifier, "a"}}},
        {"a // last", {{TokenType::Identifier, "a"}}},
    };
    // One tokenizer serves all rows, so start() has to reset the position, line and column;
    // otherwise a row would inherit them from the row before.
    Tokenizer tokenizer;
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Token> tokens = tokenize(tokenizer, c.text);
        // The extra one is the end token. This must be an ASSERT, since the loop below indexes
        // tokens by the row's length and would run past a shorter result.
        ASSERT_EQ(tokens.size(), c.tokens.size() + 1);
        for (std::size_t i = 0; i < c.tokens.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& want = c.tokens[i];
            EXPECT_EQ(tokens[i].kind, want.kind);
            // The whole text has been read by now, so this also checks that getText() works from
            // the token it is given and not from the current one.
            EXPECT_EQ(tokenizer.getText(tokens[i]).cStr(), want.text);
            if (want.line >= 0) {
                EXPECT_EQ(tokens[i].line, want.line);
            }
            // Columns restart after a line feed, also inside strings and comments: in "'a\nbc' d"
            // the second line holds b, c, the quote and a blank at 0 to 3, so d is at 4. A
            // carriage return takes no column: in " \t\r\n\r z" the z is at column 1.
            if (want.column >= 0) {
                EXPECT_EQ(tokens[i].column, want.column);
            }
            EXPECT_EQ(valueOf(tokens[i]), want.value);
        }
        EXPECT_EQ(tokens.back().kind, TokenType::EndOfStream);
        EXPECT_EQ(tokens.back().length, 0);
        EXPECT_EQ(tokens.back().start, int32_t(std::strlen(c.text)));
    }
}

// Float values are those the C library reads from the same text, correctly rounded.
TEST(TokenizerTest, FloatsReadLikeTheCLibrary)
{
    // Chosen for rounding, range and odd endings. 9007199254740993.0 lies halfway between two
    // doubles and goes to the even one, 9007199254740992. "2.5e" and "2.5e+" have no exponent
    // digits and keep the value 2.5.
    const char* texts[] = {
        "0.5", "0.1", "-0.0", "3.14159265358979", "0.000123", "100.", "1.7976931348623157e308", "2.2250738585072014e-308",
        "4.9e-324", "0.1e-22", "1.5e22", "1.5e23", "9007199254740992.0", "9007199254740993.0", "123456789012345678.5",
        "1234567890123456789012345.5", "0.00000000000000000000000001", "1.e-5", "7.5E+2", "2.5e", "2.5e+", "2.5e-x",
        "1.5-2", "1.5e3e4", "-12.5e-1", "+0.75", "0.30000000000000004", "1.0e0400", "1.0e-0400",
    };
    Tokenizer tokenizer;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        tokenizer.start(text);
        // Each text has a point after a digit, which is what makes it a Float; asFloat is read
        // below on that ground.
        ASSERT_EQ(tokenizer.current.kind, TokenType::Float);
        // strtod follows the current locale, so this comparison needs one with a point as the
        // decimal separator.
        double expected = std::strtod(text, nullptr);
        double got = tokenizer.current.value.asFloat;
        // Compares the bits, because == would accept 0.0 for "-0.0".
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof(double)), 0) << got << " vs " << expected;
        tokenizer.next();
        // The Float takes "2.5e-" and stops at the x, which leaves one more token before the end.
        if (std::string(text) == "2.5e-x") {
            EXPECT_EQ(tokenizer.current.kind, TokenType::Identifier);
            tokenizer.next();
        }
        // For the other texts a single token covers everything, even where the value stops
        // earlier: "1.5e3e4" is one token worth 1500.
        EXPECT_EQ(tokenizer.current.kind, TokenType::EndOfStream);
    }
}

TEST(TokenizerTest, TheEndOfTheTextRepeats)
{
    Tokenizer tokenizer;
    tokenizer.start("");
    // Calling next() at the end must change nothing, so a caller may ask again without running
    // past the terminator.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tokenizer.current.kind, TokenType::EndOfStream);
        EXPECT_EQ(tokenizer.current.line, 0);
        EXPECT_EQ(tokenizer.current.column, 0);
        tokenizer.next();
    }
    // A next before any start reads an empty text.
    Tokenizer fresh;
    fresh.next();
    EXPECT_EQ(fresh.current.kind, TokenType::EndOfStream);
}

TEST(TokenizerTest, EndOfTextPositions)
{
    Tokenizer tokenizer;
    tokenizer.start("a\nbc ");
    tokenizer.next();
    tokenizer.next();
    EXPECT_EQ(tokenizer.current.kind, TokenType::EndOfStream);
    EXPECT_EQ(tokenizer.current.line, 1);
    // The trailing blank counts: b is at 0, c at 1, the blank at 2 and the end at 3.
    EXPECT_EQ(tokenizer.current.column, 3);
    // A line comment that ends the text without a line feed leaves the end on its line.
    tokenizer.start("x // end");
    tokenizer.next();
    EXPECT_EQ(tokenizer.current.kind, TokenType::EndOfStream);
    EXPECT_EQ(tokenizer.current.line, 0);
    EXPECT_EQ(tokenizer.current.column, 8);
}

TEST(TokenizerTest, StringTokensRecordTheirQuotesAndLength)
{
    Tokenizer tokenizer;
    tokenizer.start("  \"ab\" '''c\nd''' e");
    EXPECT_EQ(tokenizer.current.kind, TokenType::String);
    // start is the offset of the contents and column that of the opening quote, so after two
    // blanks they are 3 and 2.
    EXPECT_EQ(tokenizer.current.start, 3);
    EXPECT_EQ(tokenizer.current.length, 2);
    EXPECT_EQ(tokenizer.current.column, 2);
    EXPECT_FALSE(tokenizer.current.verbatim);
    EXPECT_EQ(tokenizer.current.value.asFloat, 0.0);
    tokenizer.next();
    EXPECT_EQ(tokenizer.current.kind, TokenType::String);
    // Three quotes make a string verbatim, which is why getText() below keeps the line feed that a
    // plain string would turn into a blank.
    EXPECT_TRUE(tokenizer.current.verbatim);
    EXPECT_EQ(tokenizer.current.length, 3);
    EXPECT_EQ(tokenizer.current.column, 7);
    EXPECT_STREQ(tokenizer.getText(tokenizer.current).cStr(), "c\nd");
    tokenizer.next();
    EXPECT_EQ(tokenizer.current.line, 1);
    // On the second line d is at 0, the closing quotes at 1 to 3 and the blank at 4, so e is at 5.
    EXPECT_EQ(tokenizer.current.column, 5);
}

TEST(TokenizerTest, GetTextCollapsesBlankRuns)
{
    // In a plain string a run of spaces, tabs and line feeds becomes one blank, and a run at the
    // end is dropped, so "'   '" gives an empty text. A leading run still leaves one blank. A
    // carriage return is not part of a run, and verbatim contents come back unchanged.
    struct Case {
        const char* text;
        const char* contents;
    } cases[] = {
        {"'  a   b  '", " a b"},
        {"'a\t\tb\n\nc'", "a b c"},
        {"'a\rb'", "a\rb"},
        {"'   '", ""},
        {"\"x y\"", "x y"},
        {"'''  a   b  '''", "  a   b  "},
    };
    Tokenizer tokenizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tokenizer.start(c.text);
        ASSERT_EQ(tokenizer.current.kind, TokenType::String);
        EXPECT_STREQ(tokenizer.getText(tokenizer.current).cStr(), c.contents);
        // The scratch buffer must be empty again after each call, so that one string's contents
        // cannot run into the next.
        EXPECT_EQ(tokenizer.scratch.count(), 0);
    }
    // Long contents go past the scratch reserve.
    std::string longText = "'" + std::string(3000, 'q') + "  z'";
    tokenizer.start(longText.c_str());
    EXPECT_EQ(tokenizer.getText(tokenizer.current).cStr(), std::string(3000, 'q') + " z");
}

TEST(TokenizerTest, GetLine)
{
    Tokenizer tokenizer;
    // getLine() needs only start(), not a walk through the tokens. A line ends before its line
    // feed, and a carriage return stays in it.
    tokenizer.start("first\n\tsecond\r\nthird\n");
    EXPECT_STREQ(tokenizer.getLine(0).cStr(), "first");
    EXPECT_STREQ(tokenizer.getLine(1).cStr(), "\tsecond\r");
    EXPECT_STREQ(tokenizer.getLine(2).cStr(), "third");
    EXPECT_STREQ(tokenizer.getLine(3).cStr(), "");
    EXPECT_STREQ(tokenizer.getLine(4).cStr(), ""); // logs "invalid line number!"
    EXPECT_STREQ(tokenizer.getLine(-1).cStr(), "");
    tokenizer.start("only");
    EXPECT_STREQ(tokenizer.getLine(0).cStr(), "only");
    EXPECT_STREQ(tokenizer.getLine(1).cStr(), "");
}

TEST(TokenizerTest, InvalidCharactersBecomeTokensOfTheirOwn)
{
    Tokenizer tokenizer;
    // The blank after \x80 also ends the escape: a b directly behind it would be read as another
    // hex digit. The byte is negative where char is signed, and it must still give one Invalid
    // token.
    std::vector<Token> tokens = tokenize(tokenizer, "a @$ \x80 b");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[1].kind, TokenType::Invalid);
    EXPECT_EQ(tokens[1].column, 2);
    EXPECT_EQ(tokens[1].length, 1);
    EXPECT_EQ(tokens[2].kind, TokenType::Invalid);
    EXPECT_EQ(tokens[2].column, 3);
    EXPECT_EQ(tokens[3].kind, TokenType::Invalid);
    EXPECT_EQ(tokens[4].kind, TokenType::Identifier);
    EXPECT_EQ(tokens[4].column, 7);
}

// The log names the line as a parse error does (1-based); each message ends its line.
TEST(TokenizerTest, InvalidCharactersAreLoggedOnTheLineTheParseErrorNames)
{
    Tokenizer tokenizer;
    // Capture starts before tokenize() because start() already reads, and logs, the "@".
    testing::internal::CaptureStderr();
    std::vector<Token> tokens = tokenize(tokenizer, "@\n  a $\n");
    // Ends the capture before any ASSERT can leave the test; otherwise stderr would stay
    // redirected for the tests that follow.
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[2].line + 1, 2); // what the parse error prints
    EXPECT_EQ(logged, "Invalid token at 1:0\nInvalid token!\nInvalid token at 2:4\nInvalid token!\n");
}

// The other tokenizer messages end their lines too.
TEST(TokenizerTest, LoggedMessagesEndTheirLines)
{
    Tokenizer tokenizer;
    testing::internal::CaptureStderr();
    tokenize(tokenizer, "x 'abc");
    // The text has a single line, so 5 is past the end and -1 before the start; each logs the same
    // message.
    tokenizer.getLine(5);
    tokenizer.getLine(-1);
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged, "end-of-stream inside string\ninvalid line number!\ninvalid line number!\n");
}

TEST(TokenizerTest, UnterminatedStringsStopAtTheEnd)
{
    // The last text is the counterexample: two quotes are a complete empty string. Three open a
    // verbatim string, which the two quotes in "'''ab''" do not close.
    const char* texts[] = {"x 'abc", "x \"a\nb", "x '''ab''", "x '''", "x \"", "x ''"};
    Tokenizer tokenizer;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // A heap copy of exactly the text's size, so a read past its end is caught.
        std::size_t size = std::strlen(text) + 1;
        std::vector<char> copy(text, text + size);
        std::vector<Token> tokens = tokenize(tokenizer, copy.data());
        if (std::string(text) == "x ''") {
            ASSERT_EQ(tokens.size(), 3u);
            EXPECT_EQ(tokens[1].kind, TokenType::String);
            continue;
        }
        ASSERT_EQ(tokens.size(), 3u);
        EXPECT_EQ(tokens[1].kind, TokenType::Invalid);
        EXPECT_EQ(tokens[1].start, 2);
        // The Invalid token covers just the opening quote and keeps its position, even when the
        // string runs over a line feed. The rest of the text is consumed, so the end token comes
        // next.
        EXPECT_EQ(tokens[1].length, 1);
        EXPECT_EQ(tokens[1].line, 0);
        EXPECT_EQ(tokens[1].column, 2);
        EXPECT_EQ(tokens[2].kind, TokenType::EndOfStream);
        // size counts the terminator, so pos has to stop on it and not behind it.
        EXPECT_EQ(tokenizer.pos, int32_t(size - 1));
    }
}

TEST(TokenizerTest, CurrentIsComparesWholeIdentifiers)
{
    Tokenizer tokenizer;
    tokenizer.start("name");
    EXPECT_TRUE(tokenizer.currentIs("name", 4));
    // The length has to match too: a prefix of the identifier fails, and so does a longer word.
    EXPECT_FALSE(tokenizer.currentIs("nam", 3));
    EXPECT_FALSE(tokenizer.currentIs("names", 5));
    tokenizer.start("'name'");
    // The characters are the same, but the token is a String, and only an Identifier may match.
    EXPECT_FALSE(tokenizer.currentIs("name", 4));
}

// Numbers read the same under a locale whose decimal separator is a comma.
TEST(TokenizerTest, NumbersIgnoreTheProcessLocale)
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kj-locale-XXXXXX";
    const char* dir = mkdtemp(pattern);
    ASSERT_NE(dir, nullptr);
    std::string command = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
    int built = std::system(command.c_str());
    const char* oldPath = std::getenv("LOCPATH");
    // Copied because setenv below may invalidate the pointer that getenv returned.
    std::string savedPath = oldPath ? oldPath : "";
    // LOCPATH makes glibc look for locales in the new directory, so none has to be installed on
    // the system.
    setenv("LOCPATH", dir, 1);
    locale_t german = built == 0 ? newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0)) : locale_t(0);
    // The environment and the directory are put back before the skip below, which leaves the test.
    // An unset variable is unset again rather than set to an empty text.
    if (oldPath)
        setenv("LOCPATH", savedPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);
    if (!german)
        GTEST_SKIP() << "no de_DE locale could be built (localedef and the locales package are needed)";

    // uselocale switches the calling thread only and returns the locale to restore.
    locale_t previous = uselocale(german);
    // The comma locale is in force: the C library stops at the point.
    double fromLibrary = std::strtod("1.5", nullptr);
    Tokenizer tokenizer;
    std::vector<Token> tokens = tokenize(tokenizer, "1.5 -2.25e1 1.5e999 1.5e-999");
    // Restored before the checks, so a failed ASSERT cannot leave the comma locale to later tests,
    // and before freelocale, which must not free a locale in use.
    uselocale(previous);
    freelocale(german);

    // Proves that the comma locale was really in force; without it the checks below would pass
    // under any locale.
    EXPECT_EQ(fromLibrary, 1.0);
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].value.asFloat, 1.5);
    EXPECT_EQ(tokens[1].value.asFloat, -22.5);
    // Overflow and underflow are covered too, so the range handling must not depend on the locale
    // either.
    EXPECT_EQ(tokens[2].value.asFloat, std::numeric_limits<double>::infinity());
    EXPECT_EQ(tokens[3].value.asFloat, 0.0);
}
