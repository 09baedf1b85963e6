/*
 * Runs DirectoryFileList over a small real tree and compares the paths it yields. The fixture
 * builds the tree anew for each test, with a symlink that leads back to its top. Tests of which
 * entries are found sort the result first, while tests of the list's own order compare it as it
 * comes.
 */
#include "engine/io/DirectoryFileList.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kjtest::TempDir;
using kjtest::toVector;
using kjtest::writeFile;

class DirectoryFileListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir.file("top.txt"), "");
        writeFile(dir.file("top.wav"), "");
        std::filesystem::create_directories(dir.file("sub/deeper"));
        writeFile(dir.file("sub/mid.wav"), "");
        writeFile(dir.file("sub/deeper/low.wav"), "");
        // The link makes the tree endless for a walk that follows it. The recursive tests end with
        // each file listed once, so links to directories must not be entered.
        std::filesystem::create_directory_symlink(dir.path(), dir.file("sub/loop"));
    }

    std::string p(const std::string& name) const { return dir.file(name); }

    // Sorts a copy of the names, because the order in which a directory is read is not fixed.
    static std::vector<std::string> sorted(const DirectoryFileList& list)
    {
        std::vector<std::string> names = toVector(list);
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

TEST_F(DirectoryFileListTest, FilesOfTheTopLevel)
{
    EXPECT_EQ(sorted(DirectoryFileList(dir.path().c_str(), false)),
              (std::vector<std::string>{p("top.txt"), p("top.wav")}));
}

TEST_F(DirectoryFileListTest, RecursiveWalkIsBreadthFirst)
{
    DirectoryFileList list(dir.path().c_str(), true);
    EXPECT_EQ(sorted(list), (std::vector<std::string>{p("sub/deeper/low.wav"), p("sub/mid.wav"), p("top.txt"),
                                                      p("top.wav")}));
    // The two top-level files may come in either order, so only the places after them are checked:
    // index 2 is one level down, index 3 two levels down.
    std::vector<std::string> names = toVector(list);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[2], p("sub/mid.wav"));
    EXPECT_EQ(names[3], p("sub/deeper/low.wav"));
}

TEST_F(DirectoryFileListTest, DirectoryFlags)
{
    // With Recurse the dot entries stay out even when they are asked for, and sub/loop is listed
    // as a directory but nothing below it.
    const struct {
        uint32_t flags;
        std::vector<std::string> expected;
    } cases[] = {
        {DirectoryFileList::ListDirectories, {p("sub")}},
        {DirectoryFileList::ListDirectories | DirectoryFileList::ListDotEntries, {p("."), p(".."), p("sub")}},
        {DirectoryFileList::Recurse | DirectoryFileList::ListDirectories | DirectoryFileList::ListDotEntries,
         {p("sub"), p("sub/deeper"), p("sub/loop")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(sorted(DirectoryFileList(dir.path().c_str(), c.flags)), c.expected);
    }
}

TEST_F(DirectoryFileListTest, ExtensionFilterSortsByBytes)
{
    std::filesystem::create_directory(p("Saves"));
    // Only the part after the last dot counts: "d.recover.bak" is left out, and so is "recover",
    // which has no dot.
    const char* const names[] = {"b.recover", "z.recover", "\xc3\xa9.recover", "a.recover", "c.sav",
                                 "d.recover.bak", "recover"};
    for (const char* name : names)
        writeFile(p("Saves/") + name, "");

    const char* const extensions[] = {"recover"};
    DirectoryFileList list(p("Saves").c_str(), extensions, 1, false);
    // Compared without sorting, since the filtered list promises its order. Bytes count as
    // unsigned: 0xC3 comes after 'z' (0x7A), so the accented name is last.
    EXPECT_EQ(toVector(list), (std::vector<std::string>{p("Saves/a.recover"), p("Saves/b.recover"),
                                                        p("Saves/z.recover"), p("Saves/\xc3\xa9.recover")}));

    const char* const sounds[] = {"wav", "txt"};
    // With a filter the whole paths are sorted, so sub/deeper/low.wav comes first here, not last
    // as in the breadth-first walk.
    DirectoryFileList both(dir.path().c_str(), sounds, 2, true);
    EXPECT_EQ(toVector(both), (std::vector<std::string>{p("sub/deeper/low.wav"), p("sub/mid.wav"), p("top.txt"),
                                                        p("top.wav")}));
}

TEST_F(DirectoryFileListTest, PathsAreNormalised)
{
    std::string messy = dir.path() + "\\sub\\\\deeper\\.\\";
    EXPECT_EQ(toVector(DirectoryFileList(messy.c_str(), false)), (std::vector<std::string>{p("sub/deeper/low.wav")}));
}

TEST_F(DirectoryFileListTest, MissingDirectoryLogsAndGivesNothing)
{
    std::string missing = p("missing");
    testing::internal::CaptureStderr();
    DirectoryFileList list(missing.c_str(), true);
    // The 2 is ENOENT, the system's error number for a missing file or directory.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DirectoryFileList: error(2) reading directory " + missing + "!\n");
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
