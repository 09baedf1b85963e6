#include "game/GameFiles.h"

#include "engine/core/Exception.h"
#include "engine/io/FileStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/io/ZipFileSystem.h"
#include "support/FileSupport.h"

#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string readAll(kj::FileSystem& files, const std::string& path)
{
    kj::AutoPtr<kj::InStream> stream = files.openRead(path.c_str());
    return stream->readAllText().cStr();
}

// A file on disk is read from disk; one only the archive holds, from the archive under its path
// relative to the folder; one neither holds fails as the disk fails. Writes make their folders.
TEST(GameFiles, DiskFirstThenTheArchive)
{
    kjtest::TempDir dir;
    packdata::ZipWriter writer(dir.file("Trevinor.data"));
    for (auto [name, text] : {std::pair{"Effects/Basic.kjfx", "archive basic"}, {"Effects/Text.kjfx", "archive text"},
                              {"Fonts/A.fnt", "font"}}) {
        packdata::ZipEntrySpec entry;
        entry.name = name;
        entry.data.assign(text, text + std::strlen(text));
        ASSERT_TRUE(writer.add(entry)) << writer.error();
    }
    ASSERT_TRUE(writer.finish()) << writer.error();
    kj::FileInStream archiveFile(dir.file("Trevinor.data").c_str());
    kj::ZipFileSystem archive(&archiveFile);
    std::filesystem::create_directories(dir.file("game/Effects"));
    kjtest::writeFile(dir.file("game/Effects/Basic.kjfx"), "disk basic");

    for (const std::string& folder : {dir.file("game"), dir.file("game") + "/"}) {
        SCOPED_TRACE(folder);
        GameFiles files(kj::WinFileSystem::instance(), folder.c_str(), &archive);
        EXPECT_EQ(readAll(files, dir.file("game/Effects/Basic.kjfx")), "disk basic");
        EXPECT_EQ(readAll(files, dir.file("game/Effects/Text.kjfx")), "archive text");
        EXPECT_EQ(readAll(files, dir.file("game") + "\\Effects\\Text.kjfx"), "archive text");
        EXPECT_TRUE(files.exists(dir.file("game/Effects/Text.kjfx").c_str()));
        EXPECT_FALSE(files.exists(dir.file("game/Effects/Light.kjfx").c_str()));
        EXPECT_THROW(files.openRead(dir.file("game/Effects/Light.kjfx").c_str()), kj::IOException);
        // A folder the disk has is listed from disk; one only the archive holds, from the archive.
        auto names = [&](const std::string& folderPath) {
            std::vector<std::string> out;
            for (const kj::String& name : files.listFiles(folderPath.c_str(), false))
                out.push_back(name.cStr());
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(names(dir.file("game/Effects")), std::vector<std::string>{"Basic.kjfx"});
        EXPECT_EQ(names(dir.file("game/Fonts")), std::vector<std::string>{"A.fnt"});
        EXPECT_EQ(names(dir.file("game/Fonts") + "/"), std::vector<std::string>{"A.fnt"});
        // Outside the folder the archive is not looked in.
        EXPECT_FALSE(files.exists((dir.file("other") + "/Effects/Text.kjfx").c_str()));
    }
    GameFiles files(kj::WinFileSystem::instance(), dir.file("game").c_str(), &archive);
    const std::string cache = dir.file("game/Effects/Shaders/deep/Text.kjfx_vs.shaderbinary");
    {
        kj::AutoPtr<kj::OutStream> out = files.openWrite(cache.c_str());
        ASSERT_TRUE(out->write("abc", 3));
        out->close();
    }
    EXPECT_EQ(kjtest::readFile(cache), "abc");
}

} // namespace
