// The readers of the load path: versions that load and versions refused, and damaged files,
// each an empty result with a log line, never an exception.
#include "engine/io/WholeFile.h"
#include "world/SaveData.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes real save files to a temporary folder, then checks what the save readers return and what
// they log to stderr. The helper here makes a small save with a chosen version, and both tests
// build on it: one varies the version, the other damages the bytes of a current save. The camera
// field of view and area name set here are the values the first test expects back.
void writeSaveOfVersion(const std::string& path, uint32_t version)
{
    SaveHeaderAndData save;
    save.header.version = version;
    save.header.areaName = "Ferry Landing";
    save.data.worldId = WorldId("World-Trevinor");
    save.data.playerCameraFov = 70.0f;
    writeSaveFile(path.c_str(), save);
}

TEST(SaveReaders, VersionsFrom14OnLoadAndOlderOnesAreRefused)
{
    kjtest::TempDir dir;
    const std::string path = dir.file("3.sav");
    // The two sides of the limit are both present, 13 refused and 14 loaded, and version 0 is
    // refused like any other old one.
    const struct {
        uint32_t version;
        bool loads;
    } cases[] = {{13, false}, {14, true}, {33, true}, {34, true}, {0, false}};
    for (const auto& c : cases) {
        writeSaveOfVersion(path, c.version);
        // Starts after the save is written, so the log holds what the two readers print.
        kjtest::StderrCapture capture;
        const kj::Maybe<SaveHeaderAndData> save = readSaveHeaderAndData(path.c_str());
        const kj::Maybe<SaveDataHeader> header = readSaveHeader(path.c_str());
        const std::string log = capture.take();
        EXPECT_EQ(save.hasValue(), c.loads) << c.version;
        EXPECT_EQ(header.hasValue(), c.loads) << c.version;
        EXPECT_NE(log.find("Loading " + path + "... "), std::string::npos) << log;
        if (c.loads) {
            EXPECT_EQ(save->header.version, c.version);
            EXPECT_FLOAT_EQ(save->data.playerCameraFov, 70.0f);
            EXPECT_STREQ(header->areaName.cStr(), "Ferry Landing");
            EXPECT_NE(log.find("ok!\n"), std::string::npos);
        } else {
            const std::string refusal = "Rejecting incompatible version " + std::to_string(c.version) +
                                        " (minimum supported version is 14)!\n";
            EXPECT_NE(log.find(refusal), std::string::npos) << log;
        }
    }
}

TEST(SaveReaders, DamagedOrMissingFilesGiveNothingAndSayWhy)
{
    kjtest::TempDir dir;
    const std::string path = dir.file("3.sav");
    writeSaveOfVersion(path, currentSaveVersion);
    const std::string whole = kjtest::readFile(path);
    std::string hugeCounts = whole;
    // Overwrites offsets 20, 27, 34 and so on with 0xFF and leaves the length unchanged, so this
    // case differs from the cut one.
    for (size_t i = 20; i < hugeCounts.size(); i += 7)
        hugeCounts[i] = char(0xFF);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"empty", ""},
        {"bytes after the data", whole + "trailing"},
        {"damaged counts", hugeCounts},
    };
    for (const auto& c : cases) {
        kjtest::writeFile(path, c.bytes);
        kjtest::StderrCapture capture;
        kj::Maybe<SaveHeaderAndData> save;
        EXPECT_NO_THROW(save = readSaveHeaderAndData(path.c_str())) << c.what;
        const std::string log = capture.take();
        EXPECT_FALSE(save.hasValue()) << c.what;
        // The opening text alone is not enough: the log must be longer, so something was printed
        // after it.
        EXPECT_GT(log.size(), std::string("Loading " + path + "... ").size()) << c.what;
    }
    kjtest::StderrCapture capture;
    // This name was never written in the temporary folder.
    EXPECT_FALSE(readSaveHeader(dir.file("missing.sav").c_str()).hasValue());
    EXPECT_NE(capture.take().find("missing.sav"), std::string::npos);
}

} // namespace
