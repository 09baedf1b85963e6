#pragma once
// A world over the game's own content, started as a new game in a world file of the caller's
// choice and installed: the fixture of the tests that need a usable world (terrain and live world
// in place, no job running).
#include "engine/reflection/Resource.h"
#include "engine/render/Texture.h"
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "session/TerrainTextures.h"
#include "session/WorldFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace kjtest {

class InstalledWorldTest : public WorldTest {
protected:
    // The archive of the game's content with the new game starting in worldFile (a path below
    // the mod folder), then the world made; extra entries are added or replace the content's.
    void prepare(const char* worldFile, const GameDir::Entries& extra = {})
    {
        namespace fs = std::filesystem;
        const std::string mod = "Mods/Trevinor/";
        GameDir::Entries entries;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(KJ_DATA_SOURCE_DIR)) {
            if (!entry.is_regular_file())
                continue;
            const std::string name = fs::relative(entry.path(), KJ_DATA_SOURCE_DIR).generic_string();
            bool replaced = false;
            for (const auto& [extraName, text] : extra)
                replaced = replaced || extraName == name;
            if (!replaced)
                entries.emplace_back(name, readDataFile(name));
        }
        for (const auto& entry : extra)
            entries.push_back(entry);
        for (auto& [name, text] : entries)
            if (name == mod + "Mod.txt") {
                const size_t at = text.find("worldFile = \"");
                const size_t end = text.find('"', at + 13);
                text.replace(at + 13, end - at - 13, worldFile);
            }
        unmountDataArchive();
        dir.writeArchive(entries);
        unmountDataArchive();
        config.modConfig = ModConfig::loadText("Mods/Trevinor/Mod.txt");
        buildDataPathTable(&config);
        for (const char* name : {"Mods/Trevinor/Textures/Water-01-Albedo", "Mods/Trevinor/Textures/Water-01-Normal",
                                 "Mods/Trevinor/Textures/Water-01-Roughness"})
            kj::registerResource<kj::SubTexture2D>(name, kj::Handle<kj::SubTexture2D>::createNew());
        // The brush of the dark patches a lantern leaves on the baked ground, which the game's
        // graphics load from its file.
        kj::SharedPtr<kj::SubTexture2D> brush = kj::Handle<kj::SubTexture2D>::createNew();
        brush->container = &m_splatBrush;
        kj::registerResource<kj::SubTexture2D>(kAoSplatTextureName, brush);
        makeWorld();
    }
    void TearDown() override
    {
        if (world) {
            impl().joinJobThread();
            while (world->updateSave())
                std::this_thread::yield();
        }
        WorldTest::TearDown();
        kj::clearResources<kj::SubTexture2D>();
    }
    // Runs the job to its end and installs its world.
    void install(JobState expected)
    {
        impl().joinJobThread();
        ASSERT_EQ(world->jobState(), expected) << world->errorMessage().cStr();
        world->collectFinishedJob();
        ASSERT_EQ(world->jobState(), JobState::Idle);
        ASSERT_TRUE(world->errorMessage().isEmpty()) << world->errorMessage().cStr();
        ASSERT_NE(impl().bubble.get(), nullptr);
    }
    void startNewGame()
    {
        ASSERT_TRUE(world->startNewGame());
        install(JobState::NewGameReady);
    }

private:
    kj::Texture2D m_splatBrush;
};

} // namespace kjtest
