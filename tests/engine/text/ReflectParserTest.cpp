/*
 * Checks how ReflectParser turns text into C++ objects by following the type descriptions that
 * kj::typeOf returns. A test sets a source text, then parses a value into an object or skips it,
 * and either inspects the object or compares the complete error message. Most of the cases sit in
 * tables: parseInto runs the good texts and insists that nothing is left over, errorOf runs the
 * bad ones, and located builds the message expected for a one-line source. Custom parsers are
 * registered per type for the whole process, so they remain in place after the test that added
 * them.
 */
#include "engine/text/ReflectParser.h"

#include "support/ParserSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace kjtest;
using kj::ParseError;
using kj::ReflectParser;
using kj::TokenType;

namespace {

// TestTag values are read by a custom parser: one string literal, stored upper-cased.
void registerTagParser()
{
    // The initializer of a function-local static runs once per process, so each helper can call
    // this function first without registering the parser again.
    static const bool registered = [] {
        ReflectParser::registerCustomParser<TestTag>([](ReflectParser& parser, TestTag* tag) {
            // The literal is consumed before the null check. A null tag means that the value is
            // being skipped, and the parser must still move past it.
            kj::String text = parser.parseString();
            if (tag)
                tag->value = kj::toUpper(text.cStr());
        });
        return true;
    }();
    (void)registered;
}

// Parses one complete value and then requires the end of the text, which catches a value that
// stops too early. A ParseError is not caught here, so callers can expect it; the check for
// leftover text is then not reached.
template <class T>
void parseInto(T& object, const std::string& text, const char* name = "test.txt")
{
    registerTagParser();
    ReflectParser parser;
    parser.setSource(name, text.c_str());
    parser.parseValue(&object, kj::typeOf<T>());
    EXPECT_EQ(parser.getToken().kind, TokenType::EndOfStream) << "text left after the value: " << text;
}

// The message of the kj::ParseError that parsing the text as a T gives.
template <class T>
std::string errorOf(const std::string& text, const char* name = "test.txt")
{
    registerTagParser();
    // The object is a throwaway: only the message survives. Tests that need the half-filled object
    // use parseInto instead.
    T object;
    ReflectParser parser;
    parser.setSource(name, text.c_str());
    try {
        parser.parseValue(&object, kj::typeOf<T>());
    } catch (const ParseError& error) {
        return error.what();
    }
    return "<no error>";
}

// The error layout for a one-line text with the token at column, length characters long.
std::string located(const std::string& message, const std::string& line, int column, int length)
{
    // column counts from zero: for "{ i32 5 }" with column 6 and length 1 the marker is six spaces
    // and one caret. Carets stop at the end of the line, so a token at the end of the text gets
    // none. The source name and line number are fixed, which limits this to one-line texts under
    // the default name.
    std::string marker(std::size_t(column), ' ');
    for (int i = 0; i < length && column + i < int(line.size()); ++i)
        marker += '^';
    return "Parse error in test.txt:1:\n  " + message + "\n> " + line + "\n> " + marker + "\n";
}

// The loop adds the braces, so a body holds assignments alone, and an empty body is an empty
// object.
struct ValueCase {
    const char* body; // assignments inside the braces of an AllKinds
    std::function<void(const AllKinds&)> check;
};

} // namespace

// Every kind of value, read into the fields of one class.
TEST(ReflectParserTest, ValueTable)
{
    // Integers too large for the field wrap: 300 in a u8 is 300 - 256 = 44, and -1 is 255. Quoted
    // strings collapse runs of white space to one space, while triple-quoted ones keep it.
    // Assigning a dynamic array or a table a second time replaces its contents, but a second class
    // body is merged into the first.
    const ValueCase cases[] = {
        {"i32 = -42", [](const AllKinds& e) { EXPECT_EQ(e.i32, -42); }},
        {"i32 = 0x10", [](const AllKinds& e) { EXPECT_EQ(e.i32, 16); }},
        {"u8 = 300", [](const AllKinds& e) { EXPECT_EQ(e.u8, 44); }},
        {"u8 = -1", [](const AllKinds& e) { EXPECT_EQ(e.u8, 255); }},
        {"flag = true", [](const AllKinds& e) { EXPECT_TRUE(e.flag); }},
        {"flag = TRUE", [](const AllKinds& e) { EXPECT_TRUE(e.flag); }},
        {"flag = true flag = FALSE", [](const AllKinds& e) { EXPECT_FALSE(e.flag); }},
        {"f = 2.5", [](const AllKinds& e) { EXPECT_EQ(e.f, 2.5f); }},
        {"f = 3", [](const AllKinds& e) { EXPECT_EQ(e.f, 3.0f); }},
        {"f = 0.1", [](const AllKinds& e) { EXPECT_EQ(e.f, 0.1f); }},
        {"d = 0.1", [](const AllKinds& e) { EXPECT_EQ(e.d, 0.1); }},
        {"d = -7", [](const AllKinds& e) { EXPECT_EQ(e.d, -7.0); }},
        {"d = infinity", [](const AllKinds& e) { EXPECT_TRUE(std::isinf(e.d)); }},
        {"text = \"a  b\tc\"", [](const AllKinds& e) { EXPECT_STREQ(e.text.cStr(), "a b c"); }},
        {"text = '''  keep\n  this '''", [](const AllKinds& e) { EXPECT_STREQ(e.text.cStr(), "  keep\n  this "); }},
        {"text = ''", [](const AllKinds& e) { EXPECT_STREQ(e.text.cStr(), ""); }},
        {"mode = Auto", [](const AllKinds& e) { EXPECT_EQ(e.mode, TestMode::Auto); }},
        {"small = Big", [](const AllKinds& e) {
             EXPECT_EQ(e.small, SmallEnum::Big);
             // The enum is set and the value next to it in the test must keep its 0x5A, which
             // would expose a store wider than the enum.
             EXPECT_EQ(e.afterSmall, 0x5A);
         }},
        {"triple = [1 2]", [](const AllKinds& e) {
             EXPECT_EQ(e.triple[0], 1.0f);
             EXPECT_EQ(e.triple[1], 2.0f);
             // A fixed array may be given fewer values than it has elements; the others keep their
             // defaults, here 9.
             EXPECT_EQ(e.triple[2], 9.0f);
         }},
        {"triple = []", [](const AllKinds& e) { EXPECT_EQ(e.triple[0], 7.0f); }},
        {"words = ['x' 'y']", [](const AllKinds& e) {
             EXPECT_STREQ(e.words[0].cStr(), "x");
             EXPECT_STREQ(e.words[1].cStr(), "y");
         }},
        {"ints = [1 2 -3]", [](const AllKinds& e) {
             ASSERT_EQ(e.ints.count(), 3);
             EXPECT_EQ(e.ints[2], -3);
         }},
        {"ints = [1 2] ints = [5]", [](const AllKinds& e) {
             // One element, not three: the second list starts from an empty array.
             ASSERT_EQ(e.ints.count(), 1);
             EXPECT_EQ(e.ints[0], 5);
         }},
        {"ints = [1] ints = []", [](const AllKinds& e) { EXPECT_EQ(e.ints.count(), 0); }},
        {"strings = [\"a\" 'b' '''c''']", [](const AllKinds& e) {
             ASSERT_EQ(e.strings.count(), 3);
             EXPECT_STREQ(e.strings[2].cStr(), "c");
         }},
        {"nested = [[1 2] [] [3]]", [](const AllKinds& e) {
             ASSERT_EQ(e.nested.count(), 3);
             EXPECT_EQ(e.nested[0].count(), 2);
             EXPECT_EQ(e.nested[1].count(), 0);
             EXPECT_EQ(e.nested[2][0], 3);
         }},
        {"bases = [{ state = 1 } { speed = 4 }]", [](const AllKinds& e) {
             ASSERT_EQ(e.bases.count(), 2);
             EXPECT_EQ(e.bases[0].m_state, 1);
             // Each new element starts from the defaults of its own type, 7 for the state and 1.5
             // for the speed, and the text overrides just what it names.
             EXPECT_EQ(e.bases[0].speed, 1.5f); // default of a new element
             EXPECT_EQ(e.bases[1].m_state, 7);
             EXPECT_EQ(e.bases[1].speed, 4.0f);
         }},
        {"table = { 'one' : 1 \"two\" : 2 }", [](const AllKinds& e) {
             ASSERT_EQ(e.table.count(), 2);
             EXPECT_EQ(*e.table.find("one"), 1);
             EXPECT_EQ(*e.table.find("two"), 2);
         }},
        {"table = { 'a' : 1 } table = {}", [](const AllKinds& e) { EXPECT_EQ(e.table.count(), 0); }},
        {"lists = { 3 : ['x' 'y'] 4 : [] }", [](const AllKinds& e) {
             ASSERT_EQ(e.lists.count(), 2);
             // Keys are integers here and the values are arrays, so an empty list still makes an
             // entry.
             EXPECT_EQ(e.lists.find(3)->count(), 2);
             EXPECT_EQ(e.lists.find(4)->count(), 0);
         }},
        {"maybe = 12", [](const AllKinds& e) {
             ASSERT_TRUE(e.maybe.hasValue());
             EXPECT_EQ(e.maybe.value(), 12);
         }},
        {"maybeText = 'here'", [](const AllKinds& e) {
             ASSERT_TRUE(e.maybeText.hasValue());
             EXPECT_STREQ(e.maybeText.value().cStr(), "here");
         }},
        {"shape = { id = 3 }", [](const AllKinds& e) {
             ASSERT_TRUE(e.shape.get());
             // Without a type name the pointer's declared type is created. typeid looks at the
             // object itself, so it would reveal a derived class.
             EXPECT_EQ(typeid(*e.shape), typeid(kjtest::Shape));
             EXPECT_EQ(e.shape->id, 3);
         }},
        {"shape = Circle { id = 4 radius = 2.5 }", [](const AllKinds& e) {
             // The name before the brace selects the derived class. The body may then set fields
             // of the base, such as id, as well as its own.
             const auto* circle = dynamic_cast<const kjtest::Circle*>(e.shape.get());
             ASSERT_TRUE(circle);
             EXPECT_EQ(circle->id, 4);
             EXPECT_EQ(circle->radius, 2.5f);
         }},
        {"shape = Shape { id = 5 }", [](const AllKinds& e) {
             ASSERT_TRUE(e.shape.get());
             EXPECT_EQ(typeid(*e.shape), typeid(kjtest::Shape));
         }},
        {"shared = Circle { radius = 1 }", [](const AllKinds& e) {
             const auto* circle = dynamic_cast<const kjtest::Circle*>(e.shared.get());
             ASSERT_TRUE(circle);
             EXPECT_EQ(circle->radius, 1.0f);
         }},
        {"base = { state = 3 } base = { speed = 9 }", [](const AllKinds& e) {
             // The second body names speed alone, so the state of 3 from the first body survives.
             // The object is not reset between the two assignments.
             EXPECT_EQ(e.base.m_state, 3);
             EXPECT_EQ(e.base.speed, 9.0f);
         }},
        {"tag = 'custom'", [](const AllKinds& e) { EXPECT_STREQ(e.tag.value.cStr(), "CUSTOM"); }},
        {"/* comment */ i32 = 1 // more\n f = 2", [](const AllKinds& e) {
             EXPECT_EQ(e.i32, 1);
             EXPECT_EQ(e.f, 2.0f);
         }},
        {"", [](const AllKinds& e) {
             EXPECT_EQ(e.i32, 0);
             // With nothing assigned the defaults stay, including the last element of the fixed
             // array.
             EXPECT_EQ(e.triple[2], 9.0f);
         }},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.body);
        // A new object for each case, so that no case depends on values left by an earlier one.
        AllKinds object;
        parseInto(object, std::string("{ ") + c.body + " }");
        c.check(object);
    }
}

// The engine value types: tuples for vectors, colours and quaternions, class bodies for the rest.
TEST(ReflectParserTest, MathValueTable)
{
    struct MathCase {
        const char* body;
        std::function<void(const MathKinds&)> check;
    };
    // Vectors need exactly as many components as they have fields, while colours accept three or
    // four. A missing alpha becomes 1.0 for Color and 255 for RGBA, whose components wrap like any
    // byte: 300 gives 44. A number such as 1.e3 is read with its exponent because it contains a
    // point.
    const MathCase cases[] = {
        {"v2f = (1.5, -2)", [](const MathKinds& m) { EXPECT_EQ(m.v2f, kj::Vector2<float>(1.5f, -2.0f)); }},
        {"v3f = (1, 2, 3)", [](const MathKinds& m) { EXPECT_EQ(m.v3f, kj::Vector3<float>(1, 2, 3)); }},
        {"v4f = (0.5, 0.25, 0.125, 4)", [](const MathKinds& m) { EXPECT_EQ(m.v4f.w, 4.0f); }},
        {"v2i = (-3, 0x10)", [](const MathKinds& m) { EXPECT_EQ(m.v2i, kj::Vector2<int>(-3, 16)); }},
        {"v3i = (1,2,3)", [](const MathKinds& m) { EXPECT_EQ(m.v3i, kj::Vector3<int>(1, 2, 3)); }},
        {"v3d = (0.1, 2, 1.e3)", [](const MathKinds& m) { EXPECT_EQ(m.v3d, kj::Vector3<double>(0.1, 2, 1000)); }},
        {"v4b = (true, FALSE, false, TRUE)", [](const MathKinds& m) {
             EXPECT_TRUE(m.v4b.x);
             EXPECT_FALSE(m.v4b.y);
             EXPECT_FALSE(m.v4b.z);
             EXPECT_TRUE(m.v4b.w);
         }},
        {"color = (0.5, 0.25, 0)", [](const MathKinds& m) { EXPECT_EQ(m.color, kj::Color(0.5f, 0.25f, 0.0f, 1.0f)); }},
        {"color = (1, 0, 0, 0.5)", [](const MathKinds& m) { EXPECT_EQ(m.color, kj::Color(1, 0, 0, 0.5f)); }},
        {"rgba = (300, 2, 3)", [](const MathKinds& m) { EXPECT_EQ(m.rgba, kj::RGBA(44, 2, 3, 255)); }},
        {"rgba = (10, 20, 30, 40)", [](const MathKinds& m) { EXPECT_EQ(m.rgba, kj::RGBA(10, 20, 30, 40)); }},
        {"rotation = (0.1, 0.2, 0.3, 0.9)", [](const MathKinds& m) {
             // Four numbers are the quaternion's own components in the order x, y, z, w. Three
             // numbers are Euler angles, as in the next case.
             EXPECT_EQ(m.rotation, kj::Quaternion(0.1f, 0.2f, 0.3f, 0.9f));
         }},
        {"rotation = (0, 90, 0)", [](const MathKinds& m) {
             // The text gives degrees while fromEulerAngles takes radians, so 90 corresponds to pi
             // / 2.
             kj::Quaternion expected = kj::Quaternion::fromEulerAngles(0, 3.14159265f / 2, 0);
             EXPECT_NEAR(m.rotation.x, expected.x, 1e-6);
             EXPECT_NEAR(m.rotation.y, expected.y, 1e-6);
             EXPECT_NEAR(m.rotation.z, expected.z, 1e-6);
             EXPECT_NEAR(m.rotation.w, expected.w, 1e-6);
             // The sine of 45 degrees, checked as a plain number so that the test does not rest on
             // fromEulerAngles alone.
             EXPECT_NEAR(m.rotation.y, 0.70710678, 1e-6);
         }},
        {"rotation = (90, 0, 0)", [](const MathKinds& m) {
             // A quarter turn about x: the sine and the cosine of half the angle are both 0.7071.
             EXPECT_NEAR(m.rotation.x, 0.70710678, 1e-6);
             EXPECT_NEAR(m.rotation.w, 0.70710678, 1e-6);
         }},
        {"matrix = { a = [2 0 0 0  0 2] }", [](const MathKinds& m) {
             EXPECT_EQ(m.matrix.a[0], 2.0f);
             // Six values were given, which fill indices 0 to 5. Index 10 is beyond them and still
             // holds the 1 of the identity matrix.
             EXPECT_EQ(m.matrix.a[5], 2.0f);
             EXPECT_EQ(m.matrix.a[10], 1.0f); // the identity's
         }},
        {"rect = { x = 0 y = 1 width = 64 height = 32 }", [](const MathKinds& m) {
             EXPECT_EQ(m.rect.width, 64);
             EXPECT_EQ(m.rect.height, 32);
         }},
        {"line = { start = (0, 0) end = (1, 2) }", [](const MathKinds& m) {
             EXPECT_EQ(m.line.end, kj::Vector2<float>(1, 2));
         }},
        {"margin = { left = 1 bottom = 4 }", [](const MathKinds& m) {
             EXPECT_EQ(m.margin.left, 1.0f);
             EXPECT_EQ(m.margin.bottom, 4.0f);
         }},
        {"path = [(1, 2, 3) (4, 5, 6)]", [](const MathKinds& m) {
             // Elements of an array are separated by white space, while the numbers inside a tuple
             // need commas.
             ASSERT_EQ(m.path.count(), 2);
             EXPECT_EQ(m.path[1], kj::Vector3<float>(4, 5, 6));
         }},
    };
    for (const MathCase& c : cases) {
        SCOPED_TRACE(c.body);
        MathKinds object;
        parseInto(object, std::string("{ ") + c.body + " }");
        c.check(object);
    }
}

TEST(ReflectParserTest, MalformedTuples)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // The marker sits on the token that broke the rule: a missing component is reported at the
    // closing parenthesis, an extra one at the comma before it. Without a point, 1e3 splits into
    // the number 1 and the identifier e3, so the error lands on column 18. In the matrix case the
    // values start at column 18 and are two apart, which puts the seventeenth at 18 + 16 * 2 = 50.
    const std::vector<Case> cases = {
        {"{ v3f = (1, 2) }", located("expecting token ',', got ')'", "{ v3f = (1, 2) }", 13, 1)},
        {"{ v2f = (1, 2, 3) }", located("expecting token ')', got ','", "{ v2f = (1, 2, 3) }", 13, 1)},
        {"{ v2f = (1 2) }", located("expecting token ',', got '2'", "{ v2f = (1 2) }", 11, 1)},
        {"{ v3f = { x = 1 } }", located("expecting token '(', got '{'", "{ v3f = { x = 1 } }", 8, 1)},
        {"{ v3d = (0.1, 2, 1e3) }", located("expecting token ')', got identifier 'e3'", "{ v3d = (0.1, 2, 1e3) }", 18, 2)},
        {"{ v3i = (1.5, 2, 3) }", located("expecting integer literal, got '1.5'", "{ v3i = (1.5, 2, 3) }", 9, 3)},
        {"{ v4b = (1, 0, 0, 0) }", located("expecting boolean value, got '1'", "{ v4b = (1, 0, 0, 0) }", 9, 1)},
        {"{ rgba = (1, 2) }", located("expecting token ',', got ')'", "{ rgba = (1, 2) }", 14, 1)},
        {"{ color = (1, 2, 3, 4, 5) }", located("expecting token ')', got ','", "{ color = (1, 2, 3, 4, 5) }", 21, 1)},
        {"{ rotation = (1, 2) }", located("expecting token ',', got ')'", "{ rotation = (1, 2) }", 18, 1)},
        {"{ matrix = [1 2] }", located("expecting token '{', got '['", "{ matrix = [1 2] }", 11, 1)},
        {"{ small = (1, 2) }", located("expecting token '{', got '('", "{ small = (1, 2) }", 10, 1)},
        {"{ small = { x = 1 } }", located("trying to parse unsupported type i16", "{ small = { x = 1 } }", 16, 1)},
        {"{ matrix = { a = [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] } }",
         located("maximum array size (16) exceeded!", "{ matrix = { a = [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0] } }", 50, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(errorOf<MathKinds>(c.text), c.message);
    }
}

TEST(ReflectParserTest, ParentFieldsAreNamedWithoutTheirPrefix)
{
    kjtest::Record record;
    // The text says state for the member m_state, and fields of parent and derived class are mixed
    // freely in one body.
    parseInto(record, "{ state = 11 speed = 0.5 i32 = 2 name = 'r' tone = High quad = { r = 0.25 } matrix = [1 2] }");
    EXPECT_EQ(record.m_state, 11);
    EXPECT_EQ(record.speed, 0.5f);
    EXPECT_EQ(record.i32, 2);
    EXPECT_STREQ(record.name.cStr(), "r");
    EXPECT_EQ(record.tone, kjtest::Tone::High);
    EXPECT_EQ(record.quad.r, 0.25f);
    // The body of quad names r alone, so g keeps its default of 1.
    EXPECT_EQ(record.quad.g, 1.0f);
    EXPECT_EQ(record.matrix[1], 2.0f);
    EXPECT_EQ(record.loads, 0); // no load callback runs
}

TEST(ReflectParserTest, ParentFieldsOfAnOffsetBase)
{
    OffsetRecord object;
    parseInto(object, "{ state = 4 speed = 2 own = 6 }");
    EXPECT_EQ(object.m_state, 4);
    EXPECT_EQ(object.speed, 2.0f);
    EXPECT_EQ(object.own, 6);
    // Fields of the base have to be stored relative to where the base lies within the object. A
    // value written without that offset could land in pad, which must still be 0.
    EXPECT_EQ(object.pad, 0);
}

TEST(ReflectParserTest, ValuesOfEveryTopLevelKind)
{
    int32_t i = 0;
    parseInto(i, "-7");
    EXPECT_EQ(i, -7);
    kj::String s;
    parseInto(s, "'top'");
    EXPECT_STREQ(s.cStr(), "top");
    // Starts at a value other than the expected one, so a parse that stored nothing would fail.
    TestMode mode = TestMode::Off;
    parseInto(mode, "On");
    EXPECT_EQ(mode, TestMode::On);
    kj::Array<kj::String> list;
    parseInto(list, "['a' 'b']");
    EXPECT_EQ(list.count(), 2);
    float fixed[3] = {0, 0, 0};
    ReflectParser parser;
    parser.setSource("t", "[4 5 6]");
    // The array is passed as a pointer to its first element, so its length of 3 comes from the
    // type argument alone.
    parser.parseValue(fixed, kj::typeOf<float[3]>());
    EXPECT_EQ(fixed[2], 6.0f);
}

TEST(ReflectParserTest, SkipValueReadsAndStoresNothing)
{
    registerTagParser();
    ReflectParser parser;
    // One text with most kinds of value in it, among them a pointer with a type name and a custom
    // parser. The word after the closing brace shows that skipping ends exactly at the end of the
    // value, neither earlier nor later.
    parser.setSource("t", "{ i32 = 5 text = 'x' ints = [1 2] table = { 'k' : 1 } maybe = 3 shape = Circle { radius = 2 }"
                          " tag = 'skipped' mode = On bases = [{ state = 2 }] } after");
    parser.skipValue(kj::typeOf<AllKinds>());
    EXPECT_TRUE(parser.acceptIdentifier("after"));
    EXPECT_EQ(parser.getToken().kind, TokenType::EndOfStream);

    // A skipped value is checked like a read one.
    parser.setSource("t", "{ nothing = 1 }");
    try {
        // Setting a new source restarts the same parser. Skipping still looks up the field names,
        // so an unknown field is reported even though nothing would be stored.
        parser.skipValue(kj::typeOf<AllKinds>());
        FAIL() << "no error";
    } catch (const ParseError& error) {
        EXPECT_STREQ(error.what(), "field 'nothing' not found in object 'AllKinds'");
    }
}

TEST(ReflectParserTest, ParseOperations)
{
    ReflectParser parser;
    parser.setSource("t", "name names nam 12 2.5 3 'text' ident TRUE");
    // Identifiers are compared as whole tokens: neither "nam", a prefix of the current "name", nor
    // the longer "names" matches. A failed accept consumes nothing, so the same token can be tried
    // again.
    EXPECT_FALSE(parser.acceptIdentifier("nam"));
    EXPECT_FALSE(parser.acceptIdentifier("names"));
    EXPECT_TRUE(parser.acceptIdentifier("name"));
    // The accepted token is gone and the current one is "names".
    EXPECT_FALSE(parser.acceptIdentifier("name"));
    EXPECT_TRUE(parser.acceptIdentifier("names"));
    // Consumes the third word, "nam", whatever its spelling, because only the kind of the token is
    // checked.
    parser.expect(TokenType::Identifier);
    EXPECT_EQ(parser.parseInt(), 12);
    EXPECT_EQ(parser.parseFloat(), 2.5);
    // A whole number is accepted where a float is wanted; the reverse is an error, as the table of
    // malformed texts shows.
    EXPECT_EQ(parser.parseFloat(), 3.0);
    EXPECT_STREQ(parser.parseString().cStr(), "text");
    EXPECT_STREQ(parser.parseIdentifier().cStr(), "ident");
    EXPECT_TRUE(parser.parseBool());
    EXPECT_EQ(parser.getToken().kind, TokenType::EndOfStream);
    EXPECT_STREQ(parser.getSourceName().cStr(), "t");
    // A null source name is stored as an empty string.
    parser.setSource(nullptr, "");
    EXPECT_STREQ(parser.getSourceName().cStr(), "");
}

TEST(ReflectParserTest, MalformedTextTable)
{
    struct Case {
        std::string text;
        std::string message;
    };
    auto at = [](const std::string& message, const std::string& line, int column, int length) {
        return located(message, line, column, length);
    };
    // Errors found after a type name was consumed are marked at the token behind it, so the
    // unknown Square is reported at column 17, the brace. For strings the marker starts at the
    // opening quote but is as long as the text without quotes. An unknown field and an invalid
    // enum value give a bare message with no location. Booleans are accepted in all lower or all
    // upper case, so True and t are refused.
    const std::vector<Case> cases = {
        {"{ i32 = fast }", at("expecting integer literal, got identifier 'fast'", "{ i32 = fast }", 8, 4)},
        {"{ i32 = 1.5 }", at("expecting integer literal, got '1.5'", "{ i32 = 1.5 }", 8, 3)},
        {"{ f = 'x' }", at("expecting float literal, got 'x'", "{ f = 'x' }", 6, 1)},
        {"{ flag = t }", at("expecting boolean value, got identifier 't'", "{ flag = t }", 9, 1)},
        {"{ flag = True }", at("expecting boolean value, got identifier 'True'", "{ flag = True }", 9, 4)},
        {"{ flag = 1 }", at("expecting boolean value, got '1'", "{ flag = 1 }", 9, 1)},
        {"{ text = 5 }", at("expecting string literal, got '5'", "{ text = 5 }", 9, 1)},
        {"{ text = \"open }", at("expecting string literal, got '\"'", "{ text = \"open }", 9, 1)},
        {"{ i32 5 }", at("expecting token '=', got '5'", "{ i32 5 }", 6, 1)},
        {"{ i32 = 1", at("unexpected token '' when parsing type AllKinds", "{ i32 = 1", 9, 0)},
        {"{ 5 = 1 }", at("unexpected token '5' when parsing type AllKinds", "{ 5 = 1 }", 2, 1)},
        {"{ i32 = 1 @ }", at("unexpected token '@' when parsing type AllKinds", "{ i32 = 1 @ }", 10, 1)},
        {"i32 = 1", at("expecting token '{', got identifier 'i32'", "i32 = 1", 0, 3)},
        {"", at("expecting token '{', got ''", "", 0, 0)},
        {"{ triple = [1 2 3 4] }", at("maximum array size (3) exceeded!", "{ triple = [1 2 3 4] }", 18, 1)},
        {"{ triple = 1 }", at("expecting token '[', got '1'", "{ triple = 1 }", 11, 1)},
        {"{ ints = [1 2 }", at("expecting integer literal, got '}'", "{ ints = [1 2 }", 14, 1)},
        {"{ table = { 'a' 1 } }", at("expecting token ':', got '1'", "{ table = { 'a' 1 } }", 16, 1)},
        {"{ table = { 1 : 1 } }", at("expecting string literal, got '1'", "{ table = { 1 : 1 } }", 12, 1)},
        {"{ shape = Square { } }", at("unknown type 'Square' (must be a registered object)", "{ shape = Square { } }", 17, 1)},
        {"{ shape = i32 { } }", at("unknown type 'i32' (must be a registered object)", "{ shape = i32 { } }", 14, 1)},
        {"{ shape = Base { } }", at("invalid type 'Base' (must be derived from Shape)", "{ shape = Base { } }", 15, 1)},
        {"{ shape = 5 }", at("expecting either '{' or type identifier", "{ shape = 5 }", 10, 1)},
        {"{ shape = Circle { size = 1 } }", "field 'size' not found in object 'Circle'"},
        {"{ mode = off }", "invalid enum value 'off' for 'TestMode'"},
        {"{ mode = 1 }", at("expecting identifier, got '1'", "{ mode = 1 }", 9, 1)},
        {"{ Mode = On }", "field 'Mode' not found in object 'AllKinds'"},
        {"{ m_state = 1 }", "field 'm_state' not found in object 'AllKinds'"},
        {"{ wide = 1 }", at("trying to parse unsupported type i64", "{ wide = 1 }", 9, 1)},
        {"{ raw = 1 }", at("trying to parse unsupported type kjtest::Shape*", "{ raw = 1 }", 8, 1)},
        {"{ tag = name }", at("expecting string literal, got identifier 'name'", "{ tag = name }", 8, 4)},
        {"{ maybe = 'x' }", at("expecting integer literal, got 'x'", "{ maybe = 'x' }", 10, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the complete text pins the message, the quoted line and the marker together.
        EXPECT_EQ(errorOf<AllKinds>(c.text), c.message);
    }
}

// The layout: source name, 1-based line, message, source line, carets under the token.
TEST(ReflectParserTest, ErrorLayout)
{
    TestSettings settings;
    // The bad value is on the third line behind ten characters, so its marker is indented by ten.
    std::string error = errorOf<TestSettings>("{\n  volume = 3\n  gamma = fast\n}", "Config/A.txt");
    EXPECT_EQ(error, "Parse error in Config/A.txt:3:\n"
                     "  expecting float literal, got identifier 'fast'\n"
                     ">   gamma = fast\n"
                     ">           ^^^^\n");
}

TEST(ReflectParserTest, MarkerKeepsTabs)
{
    std::string error = errorOf<TestSettings>("{\n\tvolume =\t\tx }");
    // The marker line repeats the tabs of the source line and replaces other characters with
    // spaces: a tab, eight spaces for "volume =", two tabs and then the caret. The caret thus
    // lines up whatever the tab width.
    EXPECT_EQ(error, "Parse error in test.txt:2:\n"
                     "  expecting integer literal, got identifier 'x'\n"
                     "> \tvolume =\t\tx }\n"
                     "> \t        \t\t^\n");
}

TEST(ReflectParserTest, MarkerStopsAtTheEndOfTheLine)
{
    // A string running over two lines is marked up to the end of its first line.
    std::string error = errorOf<TestSettings>("{ volume = 'ab\ncd' }");
    // The line break inside the plain string is read as a space, so the token is five characters
    // long. From its opening quote only three characters are left on the first line, and the
    // carets stop there.
    EXPECT_EQ(error, "Parse error in test.txt:1:\n"
                     "  expecting integer literal, got 'ab cd'\n"
                     "> { volume = 'ab\n"
                     ">            ^^^\n");
    // The end of the text after a final line feed is on an empty line.
    error = errorOf<TestSettings>("{ volume = 1\n");
    EXPECT_EQ(error, "Parse error in test.txt:2:\n"
                     "  unexpected token '' when parsing type TestSettings\n"
                     "> \n"
                     "> \n");
}

TEST(ReflectParserTest, LongLinesAreCutBeforeTheTokenIsDescribed)
{
    // The formatted text holds at most 2047 characters; "{token}" is replaced only when it is
    // still there, and a "{token}" in the source line is left alone.
    std::string padding(3000, ' ');
    std::string text = "{ volume = 'x' " + padding + "}";
    std::string error = errorOf<TestSettings>(text);
    // The text is cut to 2047 characters while it still holds the 7 characters of "{token}";
    // putting the 3 characters of 'x' there, quotes included, leaves 2047 - 7 + 3 = 2043.
    EXPECT_EQ(error.size(), 2047u - std::string("{token}").size() + std::string("'x'").size());
    // Searching backwards from position 0 can only match at the start, so this is a test for the
    // beginning of the message.
    EXPECT_EQ(error.rfind("Parse error in test.txt:1:\n  expecting integer literal, got 'x'\n> { volume = ", 0), 0u);

    // A name of 2100 characters fills the limit by itself. The placeholder is cut off with the
    // rest, nothing is replaced, and the size is exactly 2047.
    std::string longName(2100, 'n');
    error = errorOf<TestSettings>("{ volume = x }", longName.c_str());
    EXPECT_EQ(error.size(), 2047u);
    EXPECT_EQ(error.find("identifier 'x'"), std::string::npos);

    // The source line contains the placeholder text itself, as ordinary data, and must be quoted
    // unchanged.
    error = errorOf<AllKinds>("{ triple = [1 2 3 4] text = '{token}' }");
    EXPECT_NE(error.find("> { triple = [1 2 3 4] text = '{token}' }\n"), std::string::npos);
}

// Control characters and bytes outside valid UTF-8 show as "\xHH" in the name, the message, the
// line and the token; the carets follow the escapes.
TEST(ReflectParserTest, UnprintableBytesAreEscapedInTheMessage)
{
    struct Case {
        std::string text;
        const char* name;
        std::string message;
    };
    // An escape is four characters wide and the marker grows with it. In the first case the token
    // has 6 bytes, one of them an escape, so there are 5 + 4 = 9 carets. The accented letter
    // outside the quotes is a two-byte character: the line shows it whole, but the token is its
    // first byte alone, which is escaped in the message and gets a single caret.
    const Case cases[] = {
        {"{ volume = 'a\x1b[2Jb' }", "test.txt",
         "Parse error in test.txt:1:\n"
         "  expecting integer literal, got 'a\\x1b[2Jb'\n"
         "> { volume = 'a\\x1b[2Jb' }\n"
         ">            ^^^^^^^^^\n"},
        {"{ volume = \x01 }", "test.txt",
         "Parse error in test.txt:1:\n"
         "  expecting integer literal, got '\\x01'\n"
         "> { volume = \\x01 }\n"
         ">            ^^^^\n"},
        {"{\n\t\xff\x07volume = 1 }", "test.txt",
         "Parse error in test.txt:2:\n"
         "  unexpected token '\\xff' when parsing type TestSettings\n"
         "> \t\\xff\\x07volume = 1 }\n"
         "> \t^^^^\n"},
        // Valid UTF-8 stays; a lone lead byte of it is escaped in the token alone.
        {"{ title = 'd\xc3\xa9j\xc3\xa0' volume = \xc3\xa9 }", "test.txt",
         "Parse error in test.txt:1:\n"
         "  expecting integer literal, got '\\xc3'\n"
         "> { title = 'd\xc3\xa9j\xc3\xa0' volume = \xc3\xa9 }\n"
         ">                             ^\n"},
        {"{ volume = x }", "Config/\x1b]0;title\x07.txt",
         "Parse error in Config/\\x1b]0;title\\x07.txt:1:\n"
         "  expecting integer literal, got identifier 'x'\n"
         "> { volume = x }\n"
         ">            ^\n"},
        // A verbatim string's line feed, inside the token.
        {"{ volume = '''a\nb''' }", "test.txt",
         "Parse error in test.txt:1:\n"
         "  expecting integer literal, got 'a\\x0ab'\n"
         "> { volume = '''a\n"
         ">            ^^^\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Only the name and the text vary. The name goes through the same escaping, because it is
        // printed in the first line of the message.
        EXPECT_EQ(errorOf<TestSettings>(c.text, c.name), c.message);
    }
}

TEST(ReflectParserTest, ALineCutByTheLengthLimitEndsOnAWholeCharacter)
{
    // Two-byte characters after the token: one of the two paddings puts the cut inside one.
    for (const std::string pad : {"", " "}) {
        // The padding is empty or one space, and its size names the failing case.
        SCOPED_TRACE(pad.size());
        // The 1500 characters added below take 3000 bytes, well over the limit. One more byte of
        // padding shifts all of them by one, so a cut at a fixed position falls between two
        // characters for one padding and inside a character for the other.
        std::string text = "{ volume = x" + pad + " ";
        for (int i = 0; i < 1500; ++i)
            text += "\xc3\xa9";
        std::string error = errorOf<TestSettings>(text + " }");
        // Asserted before the substr below, which needs at least two characters. It also shows
        // that finding a whole character costs little of the text.
        ASSERT_GT(error.size(), 2000u);
        EXPECT_EQ(error.substr(error.size() - 2), "\xc3\xa9");
        EXPECT_EQ(error.rfind("Parse error in test.txt:1:\n  expecting integer literal, got identifier 'x'\n", 0), 0u);
    }
}

TEST(ReflectParserTest, ObjectKeepsWhatWasReadBeforeAnError)
{
    AllKinds object;
    // A value that is not in the text, to tell whether the array is emptied before it is filled.
    object.ints.append(99);
    EXPECT_THROW(parseInto(object, "{ i32 = 4 ints = [1 2 x] f = 3 }"), ParseError);
    EXPECT_EQ(object.i32, 4);
    // The element is appended before its value is parsed, so the failing x leaves a third entry
    // behind. Code that catches the error must not take the count as the number of values read.
    ASSERT_EQ(object.ints.count(), 3); // cleared, then 1, 2 and the element being read
    EXPECT_EQ(object.ints[1], 2);
    // f comes after the error in the text and was not reached.
    EXPECT_EQ(object.f, 0.0f);
}

TEST(ReflectParserTest, CustomParsers)
{
    registerTagParser();
    // The typed form, and the newest registration wins.
    struct Counter {
        int calls = 0;
    };
    // Static because the registered functions stay in place after this test returns and still
    // refer to it; a local variable would be gone by then. A static also needs no capture.
    static Counter counter;
    counter.calls = 0; // counted afresh when the test runs again
    // The untyped form: the function receives raw bytes and casts them itself, so the cast must
    // match the type it is registered for.
    ReflectParser::registerCustomParser(kj::typeOf<kjtest::Texture>(), [](ReflectParser& parser, unsigned char* object) {
        ++counter.calls;
        int32_t value = parser.parseInt();
        if (object)
            reinterpret_cast<kjtest::Texture*>(object)->width = value;
    });
    // Registers the same type again. The factor of 10 makes the two parsers tell themselves apart
    // in the result.
    ReflectParser::registerCustomParser<kjtest::Texture>([](ReflectParser& parser, kjtest::Texture* texture) {
        ++counter.calls;
        int32_t value = parser.parseInt();
        if (texture)
            texture->width = value * 10;
    });
    kjtest::Texture texture;
    parseInto(texture, "4");
    // 4 * 10 from the second parser; the first would have stored 4. The count of 1 below shows
    // that the first one did not run as well.
    EXPECT_EQ(texture.width, 40);
    EXPECT_EQ(counter.calls, 1);

    // A skipped value reaches the custom parser with no object.
    ReflectParser parser;
    parser.setSource("t", "5 next");
    parser.skipValue(kj::typeOf<kjtest::Texture>());
    // The counter goes from 1 to 2, and the next word is reached because the function parsed the 5
    // although it had nowhere to store it.
    EXPECT_EQ(counter.calls, 2);
    EXPECT_TRUE(parser.acceptIdentifier("next"));
    EXPECT_NE(ReflectParser::findCustomParser(kj::typeOf<kjtest::Texture>()), nullptr);
    // A type without a registration gives a null pointer, not a default parser.
    EXPECT_EQ(ReflectParser::findCustomParser(kj::typeOf<kjtest::Shape>()), nullptr);
}

TEST(ReflectParserTest, PointeesThatCannotBeMade)
{
    AbstractHolder holder;
    // No object of an abstract class can be created, so the error is marked at column 9, the
    // opening brace of the value, before any of its fields is read.
    EXPECT_EQ(errorOf<AbstractHolder>("{ item = { x = 1 } }"),
              located("trying to parse unsupported type AbstractThing", "{ item = { x = 1 } }", 9, 1));
    EXPECT_EQ(holder.item.get(), nullptr);
}

TEST(ReflectParserTest, DeepNestingIsAnError)
{
    // Builds a chain of objects: a depth of 2 gives "{ next = { next = {} } }". The innermost
    // object is empty, so its next pointer stays null and ends the chain.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "{ next = ";
        text += "{}";
        for (int i = 0; i < depth; ++i)
            text += " }";
        return text;
    };
    kjtest::Node node;
    parseInto(node, nested(100));
    int depth = 0;
    // Counts the links, not the nodes: the outermost node is the local object, and each of the 100
    // levels adds one below it.
    for (const kjtest::Node* n = &node; n->next.get(); n = n->next.get())
        ++depth;
    EXPECT_EQ(depth, 100);

    // A depth of 20000 is far beyond the limit of 256, while the 100 above is within it. The input
    // has to end in a ParseError instead of recursing as deep as the text asks.
    std::string error = errorOf<kjtest::Node>(nested(20000));
    // The quoted source line is very long here, so a failure prints only the first 200 characters
    // of the message.
    EXPECT_NE(error.find("maximum nesting depth (256) exceeded!"), std::string::npos) << error.substr(0, 200);
}
