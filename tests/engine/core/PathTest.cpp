/*
 * Checks the path helpers as text functions, mostly with tables that pair an input with the exact
 * expected output. Both slash and backslash count as separators throughout, and what happens to
 * them differs by helper: normalizing turns them into slashes, while joining and splitting leave
 * the kept ones as they were. A failing row prints its input, so it can be found in its table.
 */
#include "engine/core/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Path, Normalize)
{
    // A step up cancels the component before it and is kept when none is left: in "a/../../x" the
    // first ".." removes "a" and the second stays, giving "../x". A leading slash is dropped, so
    // an absolute path comes out relative.
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a/b/../c", "a/c"},
        {"../x", "../x"},
        {"./x", "x"},
        {"C:/a/..", "C:"},
        {"/abs/path/", "abs/path"},
        {"a\\b\\c", "a/b/c"},
        {"a//b///c", "a/b/c"},
        {"a/./b/.", "a/b"},
        {"a/../../x", "../x"},
        {"../../a/..", "../.."},
        {"a/b/c/../../d", "a/d"},
        {"", ""},
        // Only whole components are steps.
        {"a./b", "a./b"},
        {"..x/y", "..x/y"},
        {"x../y", "x../y"},
        {".hidden/f", ".hidden/f"},
        {"a/.../b", "a/.../b"},
        {".\\x", "x"},
        {"a\\..\\b", "b"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(kj::normalizePath(c.path).cStr(), c.expected) << c.path;
}

TEST(Path, NormalizeRefusesLongPaths)
{
    // 255 characters is the longest accepted result. One more gives an empty string, not a
    // shortened path.
    std::string ok(255, 'a'), tooLong(256, 'a');
    EXPECT_EQ(kj::normalizePath(ok.c_str()).length(), 255);
    EXPECT_STREQ(kj::normalizePath(tooLong.c_str()).cStr(), "");
}

TEST(Path, Join)
{
    // A separator is added only when neither side has one at the seam, and doubled ones are not
    // merged. An empty side adds none, and a null second part counts as empty.
    struct Case {
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {"dir/", "/f", "dir//f"}, {"", "f", "f"}, {"dir", "", "dir"}, {"dir", "f", "dir/f"},
        {"dir\\", "f", "dir\\f"}, {"dir", "\\f", "dir\\f"}, {"", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(kj::joinPath(c.a, c.b).cStr(), c.expected) << c.a << " + " << (c.b ? c.b : "null");
}

TEST(Path, Split)
{
    // Trailing separators go before the split, so "a/b//" gives "a" and "b". The root slash of
    // "/x" is lost: its directory is empty, as for a bare name.
    struct Case {
        const char* path;
        const char* directory;
        const char* file;
    } cases[] = {
        {"a/b/", "a", "b"}, {"file", "", "file"}, {"/x", "", "x"}, {"a/b//", "a", "b"},
        {"a\\b/c", "a\\b", "c"}, {"", "", ""},
    };
    for (const Case& c : cases) {
        kj::String directory, file;
        kj::splitPath(c.path, directory, file);
        EXPECT_STREQ(directory.cStr(), c.directory) << c.path;
        EXPECT_STREQ(file.cStr(), c.file) << c.path;
        EXPECT_STREQ(kj::getDirectory(c.path).cStr(), c.directory) << c.path;
        EXPECT_STREQ(kj::getFileName(c.path).cStr(), c.file) << c.path;
    }
}

TEST(Path, BareFileNameDiffersBetweenTheTwoHelpers)
{
    // Without a separator the kj helper returns the whole name and the global one returns nothing,
    // so the two cannot be swapped.
    EXPECT_STREQ(kj::getFileName("name").cStr(), "name");
    EXPECT_STREQ(::getFileName("name").cStr(), "");
    EXPECT_STREQ(::getFileName("a/b\\c").cStr(), "c");
    EXPECT_STREQ(::getFileName("a/").cStr(), "");
    EXPECT_STREQ(getDirectoryPart("a/b\\c").cStr(), "a/b");
    EXPECT_STREQ(getDirectoryPart("name").cStr(), "");
}

TEST(Path, Extensions)
{
    // The stem length counts from the start of the path, directory included. A dot in a directory
    // starts no extension. For ".png" the two helpers disagree: the text without extension is
    // empty, yet the stem length is 4.
    struct Case {
        const char* path;
        const char* withoutExtension;
        int stemLength;
    } cases[] = {
        {"file.txt", "file", 4},       {"file", "file", 4},
        {"dir.old/file", "dir.old/file", 12}, {"a/b.c.d", "a/b.c", 5},
        {".png", "", 4},               {"dir\\x.y", "dir\\x", 5},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(kj::removeExtension(c.path).cStr(), c.withoutExtension) << c.path;
        EXPECT_EQ(kj::getStemLength(c.path), c.stemLength) << c.path;
    }
}

TEST(Path, MatchExtension)
{
    // The result is the index of the dot, or 0 for no match. An empty extension matches a path
    // without one and gives its full length, 5 for "noext". The comparison is case sensitive.
    struct Case {
        const char* path;
        const char* extension;
        int result;
    } cases[] = {
        {"x.tif", "tiff", 0}, {"x.tif", "tif", 1}, {".png", "png", 0},     {"noext", "", 5},
        {"x.tif", "", 0},     {"x.TIF", "tif", 0}, {"dir.d/file", "d/file", 0}, {"dir.d/file", "", 10},
        {"a/b.txt", "txt", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kj::matchExtension(c.path, c.extension), c.result) << c.path << " ." << c.extension;
}

} // namespace
