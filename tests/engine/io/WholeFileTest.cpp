#include "engine/core/Exception.h"
#include "engine/io/WholeFile.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using kj::WholeFileStep;
using kjtest::readFile;
using kjtest::TempDir;
using kjtest::writeFile;

// Two and a half blocks, so a write stops between blocks too.
std::string newBytes()
{
    std::string bytes(size_t(kj::kWholeFileBlockSize) * 5 / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    return bytes;
}

const std::string kOldBytes = "the previous save, whole";

// The hook's plan: which of its calls stops the write, and how.
int g_calls = 0;
int g_stopAt = 0;
std::vector<WholeFileStep> g_steps;

bool killAtCall(WholeFileStep)
{
    if (++g_calls == g_stopAt)
        raise(SIGKILL);
    return true;
}

bool failAtCall(WholeFileStep step)
{
    g_steps.push_back(step);
    return ++g_calls != g_stopAt;
}

class WholeFile : public ::testing::Test {
protected:
    void TearDown() override { kj::setWholeFileStepHook(nullptr); }

    TempDir dir;
    const std::string path = dir.file("Saves/3.sav");
    const std::string writePath = path + ".write";
};

TEST_F(WholeFile, WritesTheBytesCreatingTheFolderAndLeavesNoTemporary)
{
    const std::string bytes = newBytes();
    kj::String error;
    ASSERT_TRUE(kj::writeFileWhole(path.c_str(), bytes.data(), bytes.size(), &error)) << error.cStr();
    EXPECT_TRUE(readFile(path) == bytes);
    EXPECT_FALSE(std::filesystem::exists(writePath));

    // An empty file is a file too, and it replaces what was there.
    ASSERT_TRUE(kj::writeFileWhole(path.c_str(), nullptr, 0, &error)) << error.cStr();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(readFile(path), "");
}

// Writes the bytes through one of the two forms; whether it succeeded.
using Writer = bool (*)(const std::string& path, const std::string& bytes);

bool writeAtOnce(const std::string& path, const std::string& bytes)
{
    return kj::writeFileWhole(path.c_str(), bytes.data(), bytes.size());
}

bool writeThroughStream(const std::string& path, const std::string& bytes)
{
    try {
        kj::WholeFileOutStream out(path.c_str());
        for (size_t at = 0; at < bytes.size(); at += 1000)
            out.write(bytes.data() + at, int32_t(std::min<size_t>(1000, bytes.size() - at)));
        out.close();
        return true;
    } catch (const kj::IOException&) {
        return false;
    }
}

// A child process writes the new bytes over the old file and is killed after each step in turn;
// every time the file holds the old bytes or the new ones whole, the new ones from the rename on.
TEST_F(WholeFile, AWriterKilledAtAnyStepLeavesTheOldFileOrTheNewOneWhole)
{
    const std::string bytes = newBytes();
    std::filesystem::create_directory(dir.file("Saves"));
    const struct {
        const char* form;
        Writer write;
        int killPoints; // all end with Renamed and DirectorySynced
    } cases[] = {
        // Created, three blocks, Synced, Closed, Renamed, DirectorySynced.
        {"at once", writeAtOnce, 8},
        // Created, Synced, Closed, Renamed, DirectorySynced.
        {"stream", writeThroughStream, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        int killPoints = 0, oldWhole = 0, newWhole = 0;
        for (int stopAt = 1;; ++stopAt) {
            writeFile(path, kOldBytes);
            std::filesystem::remove(writePath);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                g_calls = 0;
                g_stopAt = stopAt;
                kj::setWholeFileStepHook(killAtCall);
                _exit(c.write(path, bytes) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_TRUE(readFile(path) == bytes);
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            ++killPoints;
            const std::string found = readFile(path);
            if (found == kOldBytes)
                ++oldWhole;
            else if (found == bytes)
                ++newWhole;
            else
                ADD_FAILURE() << "killed at step " << stopAt << ": the file holds " << found.size()
                              << " bytes of neither version";
        }
        EXPECT_EQ(killPoints, c.killPoints);
        EXPECT_EQ(oldWhole, c.killPoints - 2);
        EXPECT_EQ(newWhole, 2);
    }
}

// A step that fails before the rename reports the failure, removes the temporary file and
// leaves the old file as it was.
TEST_F(WholeFile, AFailedStepKeepsTheOldFileAndReportsTheReason)
{
    const std::string bytes = newBytes();
    std::filesystem::create_directory(dir.file("Saves"));
    const struct {
        int call;
        WholeFileStep step;
    } cases[] = {
        {1, WholeFileStep::Created},   {2, WholeFileStep::WroteBlock}, {4, WholeFileStep::WroteBlock},
        {5, WholeFileStep::Synced},    {6, WholeFileStep::Closed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("failing call " + std::to_string(c.call));
        writeFile(path, kOldBytes);
        g_calls = 0;
        g_stopAt = c.call;
        g_steps.clear();
        kj::setWholeFileStepHook(failAtCall);
        kj::String error;
        EXPECT_FALSE(kj::writeFileWhole(path.c_str(), bytes.data(), bytes.size(), &error));
        kj::setWholeFileStepHook(nullptr);
        ASSERT_FALSE(g_steps.empty());
        EXPECT_EQ(g_steps.back(), c.step);
        EXPECT_EQ(std::string(error.cStr()).rfind("unable to write file '" + path + "': ", 0), 0u) << error.cStr();
        EXPECT_TRUE(readFile(path) == kOldBytes);
        EXPECT_FALSE(std::filesystem::exists(writePath));
    }
}

TEST_F(WholeFile, AFileThatCannotBeCreatedFailsNamingIt)
{
    writeFile(dir.file("Saves"), "a file where the folder should be");
    kj::String error;
    EXPECT_FALSE(kj::writeFileWhole(path.c_str(), "x", 1, &error));
    EXPECT_EQ(std::string(error.cStr()), "unable to open file '" + writePath + "'");
}

TEST_F(WholeFile, TheStreamPutsItsFileInPlaceOnCloseAndNothingWhenDroppedUnclosed)
{
    writeFile(dir.file("Config.cfg"), kOldBytes);
    const std::string bytes = newBytes();
    {
        kj::WholeFileOutStream out(dir.file("Config.cfg").c_str());
        out.write(bytes.data(), int32_t(bytes.size()));
        // A writer that throws halfway drops the stream unclosed.
    }
    EXPECT_TRUE(readFile(dir.file("Config.cfg")) == kOldBytes);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Config.cfg.write")));

    kj::WholeFileOutStream out(dir.file("Config.cfg").c_str());
    EXPECT_EQ(std::string(out.getName().cStr()), dir.file("Config.cfg"));
    out.write(bytes.data(), int32_t(bytes.size()));
    out.writeU32At(0, 0x5a595857u); // a header patched after its bytes went to the file
    out.close();
    EXPECT_TRUE(readFile(dir.file("Config.cfg")) == "WXYZ" + bytes.substr(4));
    EXPECT_FALSE(std::filesystem::exists(dir.file("Config.cfg.write")));

    writeFile(dir.file("Saves"), "not a folder");
    EXPECT_THROW(kj::WholeFileOutStream blocked(path.c_str()), kj::IOException);
}

} // namespace
