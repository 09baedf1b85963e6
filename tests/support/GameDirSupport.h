#pragma once
// The folder of a game test: a fresh temporary folder that is the game's folder and the process's
// working directory while the fixture lives, where the game finds "Trevinor.data" and writes
// "Config/".
// The process-wide data archive is closed on entry and on exit, so each test mounts its own.
//
//   kjtest::GameDir dir;
//   dir.writeArchive({{"Config/GraphicsConfigHigh.txt", "GraphicsConfig { cascadeCount = 3 }"}});
//   loadUserConfig(config);
//
// Test suites that use it link the packer's writer (kj_zipwriter) and the game layer.
#include "game/DataArchive.h"
#include "game/GameDirectory.h"

#include "ZipWriter.h"
#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kjtest {

class GameDir {
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    GameDir() : m_previous(std::filesystem::current_path())
    {
        unmountDataArchive();
        std::filesystem::current_path(m_dir.path());
        setGameDirectory(m_dir.path().c_str());
    }
    GameDir(const GameDir&) = delete;
    GameDir& operator=(const GameDir&) = delete;
    ~GameDir()
    {
        unmountDataArchive();
        setGameDirectory(nullptr);
        std::filesystem::current_path(m_previous);
    }

    // Writes "Trevinor.data" with the entries, deflated, in order.
    void writeArchive(const Entries& entries) const
    {
        packdata::ZipWriter writer(file("Trevinor.data"));
        ASSERT_TRUE(writer.isOpen());
        for (const auto& [name, text] : entries)
            ASSERT_TRUE(writer.addFile(name, std::vector<uint8_t>(text.begin(), text.end()))) << writer.error();
        ASSERT_TRUE(writer.finish()) << writer.error();
    }

    // Packs the game's own data folder as the build does.
    void packGameData() const
    {
        std::string error;
        ASSERT_TRUE(packdata::packFolder(file("Trevinor.data"), KJ_DATA_SOURCE_DIR, error)) << error;
    }

    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    std::filesystem::path m_previous;
    TempDir m_dir;
};

} // namespace kjtest
