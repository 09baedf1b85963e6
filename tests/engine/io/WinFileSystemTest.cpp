/*
 * Checks kj::WinFileSystem against real files on a POSIX system: queries, times, listings, copies,
 * deletion and the opening of streams. The fixture pairs the shared file system object with a
 * temporary directory, where the tests build their files before they call it. Set-up and checks of
 * contents mostly go through helpers and std::filesystem, so that one operation is not judged by
 * another. Some paths use backslashes, which must reach the same files as forward slashes.
 * ListingTest puts a fixed directory tree on the same fixture.
 */
#include "engine/core/Exception.h"
#include "engine/io/FileStream.h"
#include "engine/io/Stream.h"
#include "engine/io/WinFileSystem.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kjtest::readFile;
using kjtest::TempDir;
using kjtest::toVector;
using kjtest::writeFile;

// GoogleTest makes a new fixture object for each test, so dir starts anew while fs refers to the
// same object throughout.
class WinFileSystemTest : public ::testing::Test {
protected:
    kj::WinFileSystem& fs = kj::WinFileSystem::instance();
    TempDir dir;

    std::string path(const char* name) const { return dir.file(name); }
};

// 2020-01-02 03:04:05.25 UTC.
constexpr time_t kKnownSeconds = 1577934245;
// A quarter of a second is a whole number of 100-nanosecond ticks (2500000), so the expected tick
// count below is exact.
constexpr long kKnownNanoseconds = 250000000;

// Sets the access and modification times alike. A failing ASSERT leaves only this helper; the
// calling test runs on.
void setModificationTime(const std::string& path)
{
    struct timespec times[2] = {{kKnownSeconds, kKnownNanoseconds}, {kKnownSeconds, kKnownNanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST_F(WinFileSystemTest, InstanceIsOneObject)
{
    EXPECT_EQ(&kj::WinFileSystem::instance(), &fs);
}

TEST_F(WinFileSystemTest, QueriesOfFilesDirectoriesAndMissingPaths)
{
    writeFile(path("five.txt"), "12345");
    std::filesystem::create_directory(path("sub"));
    writeFile(path("sub/inner.bin"), std::string(70000, 'x'));

    EXPECT_TRUE(fs.exists(path("five.txt").c_str()));
    EXPECT_TRUE(fs.exists(path("sub").c_str()));
    EXPECT_TRUE(fs.exists((dir.path() + "\\sub\\inner.bin").c_str()));
    EXPECT_FALSE(fs.exists(path("missing.txt").c_str()));
    EXPECT_FALSE(fs.exists(""));

    EXPECT_EQ(fs.getFileSize(path("five.txt").c_str()), 5);
    EXPECT_EQ(fs.getFileSize((dir.path() + "\\sub\\inner.bin").c_str()), 70000);
    // A directory exists but has size 0, while a missing path gives -1, so the result tells the
    // two apart.
    EXPECT_EQ(fs.getFileSize(path("sub").c_str()), 0);
    EXPECT_EQ(fs.getFileSize(path("missing.txt").c_str()), -1);
}

TEST_F(WinFileSystemTest, ModificationTimeIsTicksSince1601)
{
    writeFile(path("dated.txt"), "x");
    setModificationTime(path("dated.txt"));
    // The seconds move from the 1970 epoch to the 1601 one before scaling: 13222407845 seconds and
    // 2500000 ticks make 132224078452500000.
    uint64_t expected = (uint64_t(kKnownSeconds) + 11644473600ull) * 10000000ull + uint64_t(kKnownNanoseconds / 100);
    EXPECT_EQ(fs.getModificationTime(path("dated.txt").c_str()), expected);
    EXPECT_EQ(fs.getModificationTime(path("missing.txt").c_str()), 0u);
}

TEST_F(WinFileSystemTest, ModificationDateIsLocalTime)
{
    writeFile(path("dated.txt"), "x");
    setModificationTime(path("dated.txt"));
    time_t seconds = kKnownSeconds;
    struct tm local;
    // The expected fields come from the same local time conversion, so the test holds in whatever
    // time zone it runs.
    ASSERT_NE(localtime_r(&seconds, &local), nullptr);

    kj::FileDate date = fs.getModificationDate(path("dated.txt").c_str());
    EXPECT_EQ(date.year, local.tm_year + 1900);
    // struct tm counts months from 0 and years from 1900, so January 2020 is month 0 of year 120
    // there and month 1 of 2020 here.
    EXPECT_EQ(date.month, local.tm_mon + 1);
    EXPECT_EQ(date.day, local.tm_mday);
    EXPECT_EQ(date.hour, local.tm_hour);
    EXPECT_EQ(date.minute, local.tm_min);
    EXPECT_EQ(date.second, local.tm_sec);

    kj::FileDate missing = fs.getModificationDate(path("missing.txt").c_str());
    const int32_t fields[] = {missing.year, missing.month, missing.day, missing.hour, missing.minute, missing.second};
    for (int32_t field : fields)
        EXPECT_EQ(field, 0);
}

class ListingTest : public WinFileSystemTest {
protected:
    void SetUp() override
    {
        writeFile(path("a.txt"), "a");
        writeFile(path("b.dat"), "b");
        std::filesystem::create_directories(path("sub/deeper"));
        std::filesystem::create_directory(path("empty"));
        writeFile(path("sub/c.txt"), "c");
        writeFile(path("sub/deeper/d.txt"), "d");
        // A link back to the top must not make the recursive walk endless.
        std::filesystem::create_directory_symlink(dir.path(), path("sub/loop"));
    }

    // Sorts the names because the tests should not depend on the order in which a directory is
    // walked.
    std::vector<std::string> sortedList(const std::string& directory, bool recursive)
    {
        std::vector<std::string> names = toVector(fs.listFiles(directory.c_str(), recursive));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ListingTest, TopLevelOnly)
{
    // The directories sub and empty are not listed; only files are.
    EXPECT_EQ(sortedList(dir.path(), false), (std::vector<std::string>{"a.txt", "b.dat"}));
}

TEST_F(ListingTest, RecursiveNamesAreRelativeWithForwardSlashes)
{
    EXPECT_EQ(sortedList(dir.path(), true),
              (std::vector<std::string>{"a.txt", "b.dat", "sub/c.txt", "sub/deeper/d.txt"}));
}

TEST_F(ListingTest, MissingDirectoryLogsAndGivesNothing)
{
    std::string missing = path("nowhere");
    testing::internal::CaptureStderr();
    kj::Array<kj::String> names = fs.listFiles(missing.c_str(), true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(log, "WARNING: path not found: [" + missing + "]\n");
}

TEST_F(WinFileSystemTest, CopyCreatesAndOverwrites)
{
    writeFile(path("source.txt"), "new contents");
    ASSERT_TRUE(fs.copyFile(path("source.txt").c_str(), path("copy.txt").c_str()));
    EXPECT_EQ(readFile(path("copy.txt")), "new contents");

    // The old text has 29 bytes and the new one 12, so a copy that failed to truncate would leave
    // a tail behind.
    writeFile(path("old.txt"), "an older and much longer text");
    ASSERT_TRUE(fs.copyFile(path("source.txt").c_str(), (dir.path() + "\\old.txt").c_str()));
    EXPECT_EQ(readFile(path("old.txt")), "new contents");
    EXPECT_EQ(readFile(path("source.txt")), "new contents");
}

TEST_F(WinFileSystemTest, FailedCopiesChangeNothing)
{
    writeFile(path("source.txt"), "precious");
    std::filesystem::create_directory(path("sub"));

    EXPECT_FALSE(fs.copyFile(path("missing.txt").c_str(), path("copy.txt").c_str()));
    EXPECT_FALSE(fs.exists(path("copy.txt").c_str()));
    // A missing target folder is not created, and a directory is refused both as source and as
    // target.
    EXPECT_FALSE(fs.copyFile(path("source.txt").c_str(), path("nowhere/copy.txt").c_str()));
    EXPECT_FALSE(fs.copyFile(path("sub").c_str(), path("copy.txt").c_str()));
    EXPECT_FALSE(fs.copyFile(path("source.txt").c_str(), path("sub").c_str()));

    // Copying a file onto itself must not truncate it.
    EXPECT_FALSE(fs.copyFile(path("source.txt").c_str(), (dir.path() + "/./source.txt").c_str()));
    EXPECT_EQ(readFile(path("source.txt")), "precious");
}

TEST_F(WinFileSystemTest, DeleteRemovesFilesOnly)
{
    writeFile(path("doomed.txt"), "x");
    std::filesystem::create_directory(path("sub"));

    EXPECT_TRUE(fs.deleteFile((dir.path() + "\\doomed.txt").c_str()));
    EXPECT_FALSE(fs.exists(path("doomed.txt").c_str()));
    EXPECT_FALSE(fs.deleteFile(path("doomed.txt").c_str()));
    EXPECT_FALSE(fs.deleteFile(path("sub").c_str()));
    EXPECT_TRUE(fs.exists(path("sub").c_str()));
}

TEST_F(WinFileSystemTest, OpenWriteThenOpenRead)
{
    {
        // Nothing here creates the folder new beforehand: openWrite makes the missing parent
        // itself. The inner scope destroys the writer before the file is read.
        kj::AutoPtr<kj::OutStream> out = fs.openWrite(path("new/file.bin").c_str());
        out->writeU32(0x04030201);
        out->close();
    }
    kj::AutoPtr<kj::InStream> in = fs.openRead((dir.path() + "\\new\\file.bin").c_str());
    EXPECT_EQ(in->getSize(), 4);
    EXPECT_EQ(in->readU32(), 0x04030201u);
}

TEST_F(WinFileSystemTest, OpeningFailuresThrow)
{
    std::string missing = path("missing.txt");
    // Caught by hand because the message is compared too; ADD_FAILURE covers the path where
    // nothing is thrown.
    try {
        fs.openRead(missing.c_str());
        ADD_FAILURE() << "openRead of a missing file did not throw";
    } catch (const kj::IOException& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open file '" + missing + "'");
    }
    // Here several levels of folders are missing, and that is refused, unlike the single level
    // openWrite creates above.
    EXPECT_THROW(fs.openWrite(path("no/such/dir/file.txt").c_str()), kj::IOException);
}

TEST_F(WinFileSystemTest, OperationTwelveFailsAndLogs)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fs.unimplemented12());
    // The text ends without a newline, unlike the warning for a missing directory.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not Implemented!");
}

} // namespace
