/*
 * Checks how a ConfigParser finds typed blocks in a config file and fills objects from them, with
 * the text coming from a folder on disk or from a packed archive. Constructing the parser loads
 * the text, so a file that cannot be opened fails there; parse then fills one object from the
 * block named after its type, and parseAll fills several objects in one pass. Most tests share one
 * sample text and two helpers that verify the result, so both file systems and both entry points
 * are held to the same outcome. Error tests compare complete messages and also what the object
 * holds after the failure.
 */
#include "engine/text/ConfigParser.h"

#include "engine/io/FileStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/io/ZipFileSystem.h"

#include "ZipWriter.h"
#include "support/FileSupport.h"
#include "support/ParserSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kjtest;
using kj::ParseError;

namespace {

// Holds blocks of two types, and one of a third registered type that both readers skip.
const char* const kTwoBlocks = "// game settings\n"
                               "TestSettings {\n"
                               "    volume = 8\n"
                               "    title = 'Trevinor'\n"
                               "    mode = Auto\n"
                               "}\n"
                               "TestKeys {\n"
                               "    names = [ 'jump' 'run' ]\n"
                               "    codes = { 'jump' : 32 'run' : 16 }\n"
                               "}\n"
                               "TestCredits { people = [ 'someone' ] }\n";

// The sample text sets volume, title and mode only. gamma and fullscreen therefore show that
// reading a block leaves unnamed fields as the caller had them.
void expectSettingsRead(const TestSettings& settings)
{
    EXPECT_EQ(settings.volume, 8);
    EXPECT_EQ(settings.gamma, 2.2f); // not named: the caller's default
    EXPECT_STREQ(settings.title.cStr(), "Trevinor");
    EXPECT_FALSE(settings.fullscreen);
    EXPECT_EQ(settings.mode, TestMode::Auto);
}

// The counts are asserted first because indexing names[1] or dereferencing the result of find
// needs the entries to exist. A failed ASSERT returns from this helper only; the calling test goes
// on.
void expectKeysRead(const TestKeys& keys)
{
    ASSERT_EQ(keys.names.count(), 2);
    EXPECT_STREQ(keys.names[1].cStr(), "run");
    ASSERT_EQ(keys.codes.count(), 2);
    EXPECT_EQ(*keys.codes.find("jump"), 32);
}

// The message of the kj::ParseError that reading the file into a TestSettings gives.
std::string settingsErrorOf(kj::FileSystem& fileSystem, const char* path, TestSettings& settings)
{
    // Constructed outside the try block, so a file that cannot be opened is not mistaken for a
    // parse error. The settings belong to the caller, who can inspect what was stored before the
    // throw.
    ConfigParser parser(path, &fileSystem);
    try {
        parser.parse(&settings);
    } catch (const ParseError& error) {
        return error.what();
    }
    return "<no error>";
}

// GoogleTest builds a new fixture for each test, so each one gets its own temporary folder and
// file names can be reused between tests. The disk file system is one shared instance.
class ConfigParserTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = dir.file(name);
        kjtest::writeFile(path, text);
        return path;
    }

    kjtest::TempDir dir;
    kj::WinFileSystem& disk = kj::WinFileSystem::instance();
};

} // namespace

TEST_F(ConfigParserTest, EitherReaderTakesItsBlockFromDisk)
{
    std::string path = write("Game.txt", kTwoBlocks);
    TestSettings settings;
    // The two parsers work on the same file independently. This one finds its block first, while
    // the keys parser below has to get past the settings block to reach its own.
    ConfigParser settingsParser(path.c_str(), &disk);
    settingsParser.parse(&settings);
    expectSettingsRead(settings);
    EXPECT_STREQ(settingsParser.getPath().cStr(), path.c_str());

    TestKeys keys;
    ConfigParser keysParser(path.c_str(), &disk);
    keysParser.parse(&keys);
    expectKeysRead(keys);
}

TEST_F(ConfigParserTest, BlocksFromAPackedArchive)
{
    std::filesystem::create_directories(dir.file("data/Config"));
    kjtest::writeFile(dir.file("data/Config/Game.txt"), std::string(kTwoBlocks));
    kjtest::writeFile(dir.file("data/Config/Other.txt"), "TestKeys { names = [ 'x' ] }");
    std::string error;
    ASSERT_TRUE(packdata::packFolder(dir.file("Trevinor.data"), dir.file("data"), error)) << error;

    // The archive reads through this stream, so the stream is declared first: locals are destroyed
    // in reverse order and it outlives the file system. Entry names are relative to the packed
    // folder, hence "Config/Game.txt" without "data".
    kj::FileInStream archive(dir.file("Trevinor.data").c_str());
    kj::ZipFileSystem zip(&archive);
    TestSettings settings;
    TestKeys keys;
    ConfigParser parser("Config/Game.txt", &zip);
    // types[i] describes objects[i]. The objects are plain void pointers, so a different order in
    // the two lists would write fields through the wrong type. The order here is the reverse of
    // the blocks in the file, which shows that blocks are matched by name.
    kj::Array<const kj::RTTIType*> types;
    types.append(kj::typeOf<TestKeys>());
    types.append(kj::typeOf<TestSettings>());
    kj::Array<void*> objects;
    objects.append(&keys);
    objects.append(&settings);
    parser.setSource(parser.getPath().cStr(), parser.getText().cStr());
    parser.parseAll(types, std::move(objects));
    expectSettingsRead(settings);
    expectKeysRead(keys);

    TestKeys other;
    ConfigParser otherParser("Config/Other.txt", &zip);
    otherParser.parse(&other);
    ASSERT_EQ(other.names.count(), 1);
    EXPECT_THROW(ConfigParser("Config/Missing.txt", &zip), kj::IOException);
}

TEST_F(ConfigParserTest, EmptyFilesAndFilesWithoutTheBlockChangeNothing)
{
    // Covers no text at all, a comment alone, and blocks of other types, empty or filled.
    const char* texts[] = {"", "// only a comment\n", "TestKeys { }", "TestCredits { people = [] } TestKeys {}"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        std::string path = write("Empty.txt", text);
        TestSettings settings;
        // 77 differs from the default of 5, so a parser that reset the object would be noticed.
        settings.volume = 77;
        ConfigParser parser(path.c_str(), &disk);
        parser.parse(&settings);
        EXPECT_EQ(settings.volume, 77);
        EXPECT_STREQ(settings.title.cStr(), "none");
    }
}

TEST_F(ConfigParserTest, Errors)
{
    struct Case {
        const char* text;
        std::string message; // the path is "Bad.txt" in the temporary folder
        int32_t volume;      // what the settings hold afterwards
    };
    // What was read before an error stays. A duplicate block is still stored before it is
    // reported, so volume is 2 and the marker sits on the token after the block, or past the last
    // character at the end of the text. Blocks of other types are checked too: the bad names list
    // stops parsing before TestSettings, and volume keeps its default of 5.
    const Case cases[] = {
        {"TestSettings { volume = 1 }\nNoSuchType { }",
         "Parse error in %s:2:\n  unknown config element\n> NoSuchType { }\n>            ^\n", 1},
        {"TestSettings { volume = 1 }\nTestSettings { volume = 2 }\nTestKeys {}",
         "Parse error in %s:3:\n  duplicate config element: TestSettings\n> TestKeys {}\n> ^^^^^^^^\n", 2},
        {"TestSettings { volume = 1 }\nTestSettings { volume = 2 }",
         "Parse error in %s:2:\n  duplicate config element: TestSettings\n> TestSettings { volume = 2 }\n>                            \n", 2},
        {"TestKeys { names = [ 5 ] }\nTestSettings { volume = 3 }",
         "Parse error in %s:1:\n  expecting string literal, got '5'\n> TestKeys { names = [ 5 ] }\n>                      ^\n", 5},
        {"TestSettings { volume = 4 }\n{ }",
         "Parse error in %s:2:\n  expecting identifier, got '{'\n> { }\n> ^\n", 4},
        {"TestKeys { bogus = 1 }", "field 'bogus' not found in object 'TestKeys'", 5},
        {"TestSettings { volume = \x1b }",
         "Parse error in %s:1:\n  expecting integer literal, got '\\x1b'\n> TestSettings { volume = \\x1b }\n>                         ^^^^\n", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = write("Bad.txt", c.text);
        TestSettings settings;
        std::string expected = c.message;
        std::size_t at = expected.find("%s");
        // The unknown field message has no source location and so no placeholder for the path.
        if (at != std::string::npos)
            expected.replace(at, 2, path);
        EXPECT_EQ(settingsErrorOf(disk, path.c_str(), settings), expected);
        EXPECT_EQ(settings.volume, c.volume);
    }
}

TEST_F(ConfigParserTest, CarriageReturnsNeverReachTheMessages)
{
    std::string path = write("Crlf.txt", "TestSettings {\r\n  volume = loud\r\n}\r\n");
    TestSettings settings;
    EXPECT_EQ(settingsErrorOf(disk, path.c_str(), settings),
              "Parse error in " + path + ":2:\n  expecting integer literal, got identifier 'loud'\n>   volume = loud\n>"
              "            ^^^^\n");
}

TEST_F(ConfigParserTest, MissingFileThrowsFromTheConstructor)
{
    EXPECT_THROW(ConfigParser(dir.file("absent.txt").c_str(), &disk), kj::IOException);
}

TEST_F(ConfigParserTest, ParseAllFillsEachTypesObject)
{
    std::string path = write("All.txt", kTwoBlocks);
    TestSettings settings;
    TestKeys keys;
    TestCredits credits;
    ConfigParser parser(path.c_str(), &disk);
    kj::Array<const kj::RTTIType*> types;
    types.append(kj::typeOf<TestSettings>());
    types.append(kj::typeOf<TestCredits>());
    types.append(kj::typeOf<TestKeys>());
    // Same pairing by index as in the archive test. Here credits comes second in the lists but
    // last in the file.
    kj::Array<void*> objects;
    objects.append(&settings);
    objects.append(&credits);
    objects.append(&keys);
    // parseAll gets the whole text as its source, under the path that error messages would name.
    parser.setSource(path.c_str(), parser.getText().cStr());
    parser.parseAll(types, std::move(objects));
    expectSettingsRead(settings);
    expectKeysRead(keys);
    ASSERT_EQ(credits.people.count(), 1);
    EXPECT_STREQ(credits.people[0].cStr(), "someone");
}
