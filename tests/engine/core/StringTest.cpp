/*
 * Checks the string class and its free helpers with small tables and with std::string as the
 * reference. Much of it turns on one limit: up to 123 characters live inside the object and longer
 * texts in a heap block, so many tests use lengths on both sides of it or cross it in one
 * operation. Allocation counts are compared only where counting is available. Length and
 * characters are often checked separately, because the length is stored and may cover embedded
 * NULs.
 */
#include "engine/core/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kj::String;

// Copies the pieces into standard strings, so that a whole list can be compared and printed in one
// expectation.
std::vector<std::string> texts(const kj::Array<String>& strings)
{
    std::vector<std::string> out;
    for (const String& s : strings)
        out.emplace_back(s.cStr());
    return out;
}

std::string repeat(char c, int n)
{
    return std::string(std::size_t(n), c);
}

TEST(String, StorageFollowsTheLengthRule)
{
    if (!kj::allocationCountingAvailable())
        GTEST_SKIP() << "allocation counting unavailable";
    // 123 characters still fit in the object; the 124th costs one allocation.
    struct Case {
        int length;
        uint64_t allocations;
    } cases[] = {{0, 0}, {1, 0}, {123, 0}, {124, 1}, {500, 1}};
    for (const Case& c : cases) {
        std::string text = repeat('x', c.length);
        // Starts after the reference text is built, so that only the allocation of the tested
        // string counts.
        kj::AllocationCounter counter;
        String s(text.c_str());
        EXPECT_EQ(counter.count(), c.allocations) << c.length;
        // Under the thread sanitizer the hooks see the aligned block's own malloc, which is larger.
#if !defined(__SANITIZE_THREAD__)
        if (c.allocations) {
            // The block holds the text and its terminator and nothing more: 125 bytes for 124
            // characters.
            EXPECT_EQ(kj::allocationStats().lastSize, std::size_t(c.length) + 1) << c.length;
        }
#endif
        EXPECT_EQ(s.length(), c.length);
        EXPECT_EQ(std::string(s.cStr()), text);
        // The text is inline exactly when its address lies within the bytes of the object itself.
        bool inlineText = s.cStr() >= reinterpret_cast<const char*>(&s) &&
                          s.cStr() < reinterpret_cast<const char*>(&s) + sizeof(String);
        EXPECT_EQ(inlineText, c.length <= 123) << c.length;
    }
}

TEST(String, CopyAndMoveKeepTextAndMovesNeverAllocate)
{
    for (int length : {5, 123, 124, 300}) {
        std::string text = repeat('a', length);
        String original(text.c_str());
        String copy(original);
        EXPECT_EQ(std::string(copy.cStr()), text);
        // A copy must have characters of its own, whether they are inline or on the heap.
        EXPECT_NE(copy.cStr(), original.cStr());

        // Remembers where the characters were. After two moves a heap text must still be at this
        // address, while an inline text has to be in the new object.
        const char* block = copy.cStr();
        kj::AllocationCounter counter;
        String moved(std::move(copy));
        String target("old text that is replaced");
        target = std::move(moved);
        EXPECT_EQ(counter.count(), 0u) << length;
        EXPECT_EQ(std::string(target.cStr()), text);
        // A heap text moves by its block, not by a copy of it.
        EXPECT_EQ(target.cStr() == block, length > 123) << length;
        // A string that was moved from is empty and can still be read.
        EXPECT_EQ(copy.length(), 0);
        EXPECT_STREQ(copy.cStr(), "");
        EXPECT_EQ(moved.length(), 0);

        target = target; // self-assignment leaves the text
        EXPECT_EQ(std::string(target.cStr()), text);
        String heap(repeat('h', 200).c_str());
        heap = original; // a heap target takes a shorter or longer text
        EXPECT_EQ(std::string(heap.cStr()), text);
    }

    // A move keeps the stored length, embedded NULs and the terminator, at each block edge of an
    // inline text's copy.
    for (int length : {5, 15, 16, 31, 32, 63, 64, 123, 124, 300}) {
        std::string text = repeat('n', length);
        // With a NUL at index 1, a move that measured the text again would keep one character. The
        // constructor below takes the length for the same reason.
        text[1] = '\0';
        String original(text.c_str(), int32_t(text.size()));
        String moved(std::move(original));
        String target;
        target = std::move(moved);
        ASSERT_EQ(target.length(), length);
        EXPECT_EQ(std::string(target.cStr(), std::size_t(length)), text);
        EXPECT_EQ(target.cStr()[length], '\0');
    }
}

TEST(String, AssignFromOwnCharacters)
{
    String s("hello world");
    // The source lies inside the destination's own buffer, so the characters must be taken before
    // the old text is overwritten.
    s = s.cStr() + 6;
    EXPECT_STREQ(s.cStr(), "world");
    String longText(repeat('z', 150).c_str());
    // The same with a heap block: the last 50 of 150 characters fit inline, so the block may only
    // go once they have been copied.
    longText = longText.cStr() + 100;
    EXPECT_EQ(std::string(longText.cStr()), repeat('z', 50));
}

TEST(String, FormatTruncatesAt2047)
{
    std::string big = repeat('q', 3000);
    // 3000 characters are cut to the first 2047, and the length reports what was kept.
    String s = String::format("%s", big.c_str());
    EXPECT_EQ(s.length(), 2047);
    EXPECT_EQ(std::string(s.cStr()), big.substr(0, 2047));
    // Floats are written with six decimals.
    EXPECT_STREQ(String::fromFloat(0.12).cStr(), "0.120000");
    EXPECT_STREQ(String::fromInt(-5).cStr(), "-5");
    EXPECT_STREQ(String::format("%d-%s", 7, "x").cStr(), "7-x");
}

TEST(String, Concatenation)
{
    std::string longA = repeat('a', 100), longB = repeat('b', 100);
    EXPECT_STREQ(kj::concat("ab", "cd").cStr(), "abcd");
    EXPECT_STREQ((String("ab") + "cd").cStr(), "abcd");
    EXPECT_STREQ(("ab" + String("cd")).cStr(), "abcd");
    EXPECT_STREQ(String("ab").concat(String("")).cStr(), "ab");
    if (kj::allocationCountingAvailable()) {
        kj::AllocationCounter counter;
        // 200 characters need the heap, and a single allocation means the joined size is known
        // before any text is copied.
        String joined = kj::concat(longA.c_str(), longB.c_str());
        EXPECT_EQ(counter.count(), 1u);
        EXPECT_EQ(std::string(joined.cStr()), longA + longB);
    }
}

TEST(String, Search)
{
    // The last match may overlap an earlier one: "aa" is found at 1 in "aaa". No match gives -1.
    struct Case {
        const char* text;
        const char* pattern;
        int last;
        bool contains;
    } cases[] = {
        {"abab", "ab", 2, true}, {"aaa", "aa", 1, true}, {"abc", "x", -1, false}, {"abc", "a", 0, true},
        {"", "a", -1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.text).findLast(c.pattern), c.last) << c.text << " / " << c.pattern;
        EXPECT_EQ(String(c.text).contains(c.pattern), c.contains) << c.text << " / " << c.pattern;
    }
}

TEST(String, ReplaceAll)
{
    // Matches are taken from left to right and do not overlap: in "aaa" the pair at 0 becomes "b"
    // and the last "a" stays, giving "ba". Replaced text is not searched again, and an empty
    // replacement removes the pattern.
    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"},
        {"banana", "a", "", "bnn"},
        {"banana", "a", "o", "bonono"},
        {"banana", "an", "AN", "bANANa"},
        {"abc", "xyz", "q", "abc"},
        {"a.b.c", ".", "::", "a::b::c"},
        {"xx", "x", "", ""},
    };
    for (const Case& c : cases) {
        String s(c.text);
        s.replaceAll(c.pattern, c.replacement);
        EXPECT_STREQ(s.cStr(), c.expected) << c.text << " / " << c.pattern;
        // The stored length has to follow the replacement; comparing the characters alone would
        // not show a stale one.
        EXPECT_EQ(s.length(), int(strlen(c.expected)));
    }
}

TEST(String, ReplaceAcrossTheInlineLimit)
{
    // Growing past 123 characters moves the text to the heap; shrinking moves it back.
    String s(repeat('a', 100).c_str());
    // Doubles 100 characters to 200, so the result no longer fits inline; the next call halves it
    // again.
    s.replaceAll("a", "bb");
    EXPECT_EQ(std::string(s.cStr()), repeat('b', 200));
    s.replaceAll("bb", "c");
    EXPECT_EQ(std::string(s.cStr()), repeat('c', 100));
    s.removeChar('c');
    EXPECT_STREQ(s.cStr(), "");

    String heap(repeat('x', 130).c_str());
    // Removing every character of a heap text must leave a valid empty string.
    heap.removeChar('x');
    EXPECT_EQ(heap.length(), 0);
    String mixed((repeat('x', 10) + repeat('y', 120)).c_str());
    // Here 130 characters shrink to 120, which takes the text from the heap side of the limit to
    // the inline side.
    mixed.removeChar('x');
    EXPECT_EQ(std::string(mixed.cStr()), repeat('y', 120));
}

TEST(String, ReplaceFirst)
{
    String s("abc");
    // The return value tells whether the pattern was found; without a match the text stays as it
    // was.
    EXPECT_FALSE(s.replaceFirst("x", "y"));
    EXPECT_STREQ(s.cStr(), "abc");
    String t("one two two");
    EXPECT_TRUE(t.replaceFirst("two", "2"));
    EXPECT_STREQ(t.cStr(), "one 2 two");
    String grow("key");
    // One character becomes 200, so an inline text of 3 grows to 202 and the tail "y" has to move
    // along.
    EXPECT_TRUE(grow.replaceFirst("e", repeat('e', 200).c_str()));
    EXPECT_EQ(std::string(grow.cStr()), "k" + repeat('e', 200) + "y");
}

// Lengths before and after, across the inline and heap storage.
struct ResizeCase {
    int from;
    int to;
};
// Covers growing and shrinking within each kind of storage, crossing the limit both ways, an
// unchanged length and a cut to nothing.
constexpr ResizeCase kResizeCases[] = {{3, 6},     {6, 3},     {100, 200}, {200, 100},
                                       {200, 150}, {150, 200}, {5, 5},     {10, 0}};

TEST(String, Resize)
{
    for (const ResizeCase& c : kResizeCases) {
        String s(repeat('k', c.from).c_str());
        s.resize(c.to);
        // Growing pads with spaces: 3 to 6 gives "kkk" and three spaces. Shrinking keeps the
        // front.
        std::string expected = c.to <= c.from ? repeat('k', c.to) : repeat('k', c.from) + repeat(' ', c.to - c.from);
        EXPECT_EQ(std::string(s.cStr()), expected) << c.from << " -> " << c.to;
        EXPECT_EQ(s.length(), c.to);
    }
}

// The kept characters survive every move between inline and heap storage, and the filled ones
// are what the text then reads.
TEST(String, ResizeForOverwriteKeepsThePrefixAndTakesTheFill)
{
    for (const ResizeCase& c : kResizeCases) {
        String s(repeat('k', c.from).c_str());
        // The pointer is taken after the resize, since the characters may have moved. Only
        // positions from the old length up to the new one need filling, so the loop does nothing
        // when the text shrinks.
        char* chars = s.resizeForOverwrite(c.to);
        for (int i = c.from; i < c.to; ++i)
            chars[i] = 'f';
        std::string expected = c.to <= c.from ? repeat('k', c.to) : repeat('k', c.from) + repeat('f', c.to - c.from);
        EXPECT_EQ(std::string(s.cStr()), expected) << c.from << " -> " << c.to;
        EXPECT_EQ(s.length(), c.to);
    }
}

TEST(String, Substring)
{
    // The second argument is a count, not an end index: (1, 3) takes "ell". A count of -1 takes
    // the rest, and starting at the length gives an empty string.
    EXPECT_STREQ(String("hello").substring(2, -1).cStr(), "llo");
    EXPECT_STREQ(String("hello").substring(1, 3).cStr(), "ell");
    EXPECT_STREQ(String("hello").substring(5, -1).cStr(), "");
}

TEST(String, SplitLines)
{
    using V = std::vector<std::string>;
    // A newline ends a line and does not open another, so "a\n" is one line and "\n" is one empty
    // line. Carriage returns stay in the text.
    struct Case {
        const char* text;
        V lines;
    } cases[] = {
        {"", {}},           {"a\n", {"a"}},           {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},       {"a\r\nb", {"a\r", "b"}}, {"one", {"one"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(String(c.text).splitLines()), c.lines) << c.text;
}

TEST(String, SplitWords)
{
    using V = std::vector<std::string>;
    // A space is a word of its own. With the flag set, punctuation is split off too, and a comma
    // before a space leaves an empty word between them. Character 8 ends a word and stays with it,
    // while a tab does not split. Its literal is in two parts because the hex escape would
    // otherwise swallow the "b".
    struct Case {
        const char* text;
        bool separate;
        V words;
    } cases[] = {
        {"Hi, you.", false, {"Hi,", " ", "you."}},
        {"Hi, you.", true, {"Hi", ",", "", " ", "you", "."}},
        {"wait...", false, {"wait..."}},
        {"a\x08" "b\tc", false, {"a\x08", "b\tc"}},
        {"", false, {}},
        {"x..", false, {"x.", "."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(String(c.text).splitWords(c.separate)), c.words) << c.text;
}

TEST(String, WordWrap)
{
    // Lines break after a space, which stays at the end of the line; a longer run of spaces at the
    // break shrinks to one. A newline already in the text starts the count afresh, so only "two
    // three" is wrapped in the third case.
    struct Case {
        const char* text;
        int minLength;
        int maxLength;
        const char* expected;
    } cases[] = {
        {"aaa bbb ccc", 2, 5, "aaa \nbbb \nccc"},
        {"aaa bbb", 10, 20, "aaa bbb"},
        {"one\ntwo three", 2, 6, "one\ntwo \nthree"},
        {"aaaa   bbbb", 2, 5, "aaaa \nbbbb"},
        {"", 2, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(String(c.text).wordWrap(c.minLength, c.maxLength).cStr(), c.expected) << c.text;
}

TEST(String, CaseConversionTouchesOnlyAsciiLetters)
{
    // The bytes C4 and E4 are letters in some single-byte encodings. They must pass unchanged, as
    // changing them would also damage UTF-8 text.
    EXPECT_STREQ(kj::toLower("AbC-1\xC4").cStr(), "abc-1\xC4");
    EXPECT_STREQ(kj::toUpper("abc_z\xE4").cStr(), "ABC_Z\xE4");
    EXPECT_EQ(std::string(kj::toUpper(repeat('q', 130).c_str()).cStr()), repeat('Q', 130));
}

TEST(String, Hash)
{
    // The hash starts at -27, and each character multiplies it by 31 and adds its value: "a" gives
    // -837 + 97 = -740.
    EXPECT_EQ(kj::hashString(""), -27);
    EXPECT_EQ(kj::hashString("a"), -27 * 31 + 97);
    // Bytes are taken signed.
    EXPECT_EQ(kj::hashString("\xFF"), -27 * 31 - 1);
    // Hashing a string object continues the same rule: -740 * 31 + 98 = -22842.
    EXPECT_EQ(kj::hashString(String("ab")), (-27 * 31 + 97) * 31 + 98);
    // The four-at-a-time loop agrees with the one-at-a-time definition for every length.
    std::string text;
    for (int length = 0; length < 40; ++length) {
        // Computed unsigned, because the products soon pass 32 bits and signed overflow is
        // undefined. The cast at the end gives the signed result.
        uint32_t h = uint32_t(-27);
        for (char c : text)
            h = h * 31u + uint32_t(int32_t(static_cast<signed char>(c)));
        EXPECT_EQ(kj::hashString(text.c_str()), int32_t(h)) << length;
        EXPECT_EQ(kj::hashString(String(text.c_str())), int32_t(h)) << length;
        // Adds characters of varying value, many of them negative as signed bytes, so that lengths
        // 0 to 39 try sign extension at different positions in the group of four.
        text += char(length % 3 ? 'a' + length : -100 + length);
    }
}

TEST(String, EscapingKeepsPrintableTextAndValidUtf8)
{
    struct Case {
        std::string text;
        const char* shown;
        int firstLength; // printableCharLength of the whole text
    };
    // Printable characters, tabs and backslashes stay as they are. Control characters and each
    // byte of an invalid sequence become a backslash, "x" and two hex digits. Escaping resumes
    // byte by byte, so in E2 82 "z" only the first two are escaped. A well-formed sequence can be
    // refused too: C2 9B encodes a control character.
    const Case cases[] = {
        {"plain text \\ \"quoted\" {}", "plain text \\ \"quoted\" {}", 1},
        {"\ttab", "\ttab", 1},
        {"\x1b[2J", "\\x1b[2J", 0},
        {std::string("a\0b", 3), "a\\x00b", 1},
        {"line\nfeed\r", "line\\x0afeed\\x0d", 1},
        {"\x7f", "\\x7f", 0},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 2},     // é
        {"\xe2\x82\xac", "\xe2\x82\xac", 3},                 // €
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", 4},         // U+1F600
        {"\xc2\xa0", "\xc2\xa0", 2},                         // U+00A0, the first shown
        {"\xc2\x9b" "1m", "\\xc2\\x9b1m", 0},                // C1 control (CSI)
        {"\xc0\xaf", "\\xc0\\xaf", 0},                       // overlong "/"
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf", 0},              // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80", 0},              // surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", 0},     // past U+10FFFF
        {"\xf5\x80", "\\xf5\\x80", 0},
        {"\x80z", "\\x80z", 0},                              // lone continuation
        {"\xe2\x82", "\\xe2\\x82", 0},                       // cut short at the end
        {"\xe2\x82z", "\\xe2\\x82z", 0},                     // cut short by ASCII
        {"\xff\xfe", "\\xff\\xfe", 0},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // The length is passed along because one case contains a NUL, where measuring the text
        // would stop early.
        const int32_t length = int32_t(c.text.size());
        EXPECT_STREQ(kj::escapeUnprintable(c.text.data(), length).cStr(), c.shown);
        EXPECT_EQ(kj::printableCharLength(c.text.data(), length), c.firstLength);
    }
    // A sequence is taken whole only when all of it lies inside the length.
    EXPECT_EQ(kj::printableCharLength("\xe2\x82\xac", 2), 0);
}

TEST(StringBuilder, AppendsCharactersWithoutTerminator)
{
    kj::Array<char> builder;
    // Appending an empty text adds nothing, not even a terminator, so the count stays 0.
    builder.append("");
    EXPECT_EQ(builder.count(), 0);
    builder.append("ab").appendInt(-1).appendUInt(4294967295u);
    // Two letters, "-1" and ten digits make 14 characters. The unsigned maximum would print as -1
    // if it passed through a signed int.
    EXPECT_EQ(builder.count(), 2 + 2 + 10);
    EXPECT_STREQ(builder.toString().cStr(), "ab-14294967295");
    kj::Array<char> big;
    // 150 characters exceed the inline limit, so this also checks the conversion to a heap text.
    for (int i = 0; i < 50; ++i)
        big.append("abc");
    String s = big.toString();
    EXPECT_EQ(s.length(), 150);
    EXPECT_EQ(std::string(s.cStr()), [] {
        std::string r;
        for (int i = 0; i < 50; ++i)
            r += "abc";
        return r;
    }());
}

TEST(String, AppendPath)
{
    // A separator is added only when the base has text and does not already end in one of either
    // kind, so an empty base does not turn "f" into an absolute path.
    struct Case {
        const char* base;
        const char* part;
        const char* expected;
    } cases[] = {{"dir", "f", "dir/f"}, {"dir/", "f", "dir/f"}, {"dir\\", "f", "dir\\f"}, {"", "f", "f"}};
    for (const Case& c : cases) {
        String s(c.base);
        s.appendPath(c.part);
        EXPECT_STREQ(s.cStr(), c.expected) << c.base;
    }
}

} // namespace
