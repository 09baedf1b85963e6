/*
 * Checks platform::replaceFile against real files: a replace that succeeds moves the source over
 * an existing destination, and one whose source is missing returns false and changes nothing. The
 * fixture gives each test a directory of its own, so the short names passed to path, write and
 * read cannot collide between tests.
 */
#include "platform/File.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // array.
        char pattern[] = "/tmp/kj-platform-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const char* name) const { return m_dir + "/" + name; }
    void write(const char* name, const std::string& text) const
    {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const char* name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_dir;
};

TEST_F(FileReplaceTest, ReplacesAnExistingDestinationAndTheSourceIsGone)
{
    write("new", "new text");
    write("old", "old text");
    ASSERT_TRUE(platform::replaceFile(path("new").c_str(), path("old").c_str()));
    EXPECT_EQ(read("old"), "new text");
    EXPECT_FALSE(std::filesystem::exists(path("new")));
}

TEST_F(FileReplaceTest, AMissingSourceFailsAndLeavesTheDestination)
{
    write("old", "old text");
    EXPECT_FALSE(platform::replaceFile(path("missing").c_str(), path("old").c_str()));
    EXPECT_EQ(read("old"), "old text");
}

} // namespace
