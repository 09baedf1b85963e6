/*
 * Builds a small mod archive in the test's game folder and makes a world over it, so that tests
 * can create or load world records without the whole game's data. The entity files are copied from
 * the real data, while the settings, story and interiors are short texts written here or left
 * empty. A derived fixture adds empty files through a virtual hook, which is read before the
 * archive is written. The mod's config, the path table and the world then follow in that order,
 * each building on the step before.
 */
#pragma once
// A world over a mod whose archive holds the settings, the story generator and a few interiors
// that creating a world record reads: one interior maps an object's name per season, the others
// map nothing.
#include "game/DataArchive.h"
#include "game/DataPaths.h"
#include "game/ModConfig.h"
#include "session/WorldFixture.h"

#include <string>
#include <vector>

namespace kjtest {

class WorldRecordFixture : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Done before the archive is rewritten and again after it, so that the reads below go to
        // the new entries and not to an archive mounted earlier.
        unmountDataArchive();
        const std::string mod = "Mods/Trevinor/";
        const char* const modText = "ModConfig { entityFiles = [ \"Entities/Sounds.txt\" \"Entities/Objects.txt\" "
                                    "\"Entities/Environment.txt\" ] generatorFiles = [ \"Config/Story.txt\" ] }";
        const char* const settings = "WorldParams { background = { 'Default' : { } } time = { 'Default' : { } } }\n"
                                     "MinimapParams { fogCellSize = 4 }\n";
        const char* const story = "StoryGenerator { }";
        // Three mappings of one tree's name.
        const char* const mapped = "GeneratorParams { worldSize = (64, 64, 16) waterLevel = 2 "
                                   "worldGen = GenWorldInterior { name = 'Hut' } "
                                   "objectNameMapping = { 'Winter' : { 'Tree' : 'Tree-Snow' } "
                                   "'Autumn' : { 'Tree' : 'Tree-Red' } 'Spring' : { 'Tree' : 'Tree-Bloom' } } }";
        const char* const unmapped = "GeneratorParams { worldGen = GenWorldInterior { name = 'Barn' } }";
        // The loft is entered under two folders with the same file name, and the shed lies outside
        // Interiors, so lookups by name meet both cases.
        GameDir::Entries entries = {{mod + "Mod.txt", modText},
                                    {mod + "Entities/Sounds.txt", readDataFile(mod + "Entities/Sounds.txt")},
                                    {mod + "Entities/Objects.txt", readDataFile(mod + "Entities/Objects.txt")},
                                    {mod + "Entities/Environment.txt", readDataFile(mod + "Entities/Environment.txt")},
                                    {mod + "Config/Settings-World.txt", settings},
                                    {mod + "Config/Settings-Biome.txt", ""},
                                    {mod + "Config/Formations.txt", ""},
                                    {mod + "Config/FormationMapping.txt", ""},
                                    {mod + "Config/TextSequences.txt", ""},
                                    {mod + "Config/Group-Town.txt", ""},
                                    {mod + "Config/Story.txt", story},
                                    {mod + "Worlds/Interiors/Interior-Hut.txt", mapped},
                                    {mod + "Worlds/Barn-Interior-Loft.txt", unmapped},
                                    {mod + "Worlds/Interiors/Barn-Interior-Loft.txt", unmapped},
                                    {mod + "Worlds/Shed.txt", unmapped}};
        // Names get the mod's folder in front: "Config/Settings-Sound.txt" is stored as
        // "Mods/Trevinor/Config/Settings-Sound.txt".
        for (const char* name : extraEmptyFiles())
            entries.emplace_back(mod + name, "");
        dir.writeArchive(entries);
        unmountDataArchive();
        // Mod.txt is read from the archive just written, and the table is built from the config
        // that now holds it, so neither line can move up.
        config.modConfig = ModConfig::loadText("Mods/Trevinor/Mod.txt");
        buildDataPathTable(&config);
        makeWorld();
    }

    // Further empty files of the mod, named below its folder.
    virtual std::vector<const char*> extraEmptyFiles() const { return {}; }
};

} // namespace kjtest
