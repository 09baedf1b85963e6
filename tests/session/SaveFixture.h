#pragma once
// A small save on disk for the tests of saving and recovery: a save folder in a fresh temporary
// directory, save operations of one or more worlds whose files differ by a generation number,
// and snapshots of the folder to compare.
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "session/SaveFiles.h"
#include "session/SaveSlot.h"
#include "session/SaveWriter.h"
#include "world/SaveData.h"
#include "worldgen/Grid.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include "support/FileSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace kjtest {

// Path -> bytes of every file below a folder, relative names.
using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot snapshotFolder(const std::string& folder)
{
    FolderSnapshot files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string().substr(folder.size() + 1)] = readFile(entry.path().string());
    return files;
}

// Equal snapshots, or the names that differ.
inline testing::AssertionResult sameFiles(const FolderSnapshot& actual, const FolderSnapshot& expected)
{
    std::string differences;
    for (const auto& [name, bytes] : actual) {
        const auto found = expected.find(name);
        if (found == expected.end())
            differences += " extra " + name + ";";
        else if (found->second != bytes)
            differences += " changed " + name + ";";
    }
    for (const auto& [name, bytes] : expected)
        if (!actual.count(name))
            differences += " missing " + name + ";";
    if (differences.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences;
}

inline void restoreFolder(const std::string& folder, const FolderSnapshot& files)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files)
        writeFile(folder + "/" + name, bytes);
}

inline kj::Array<uint8_t> bytesOfText(const std::string& text)
{
    kj::Array<uint8_t> bytes;
    for (char c : text)
        bytes.append(uint8_t(c));
    return bytes;
}

// A save of worldCount worlds "World-A", "World-B", ... of generation generation: a loadable save
// file and "Data" and "FogOfWar" caches, the other caches bytes that name the generation; the
// height cache is larger than a 16 KiB chunk.
inline SaveOperation makeSaveOperation(const std::string& savePath, int worldCount, int generation)
{
    SaveOperation operation;
    operation.savePath = savePath.c_str();
    SaveHeaderAndData save;
    save.header.version = currentSaveVersion;
    save.header.worldSeed = uint32_t(generation);
    save.header.areaName = kj::String::format("Generation %d", generation);
    operation.saveFile = encodeSaveFile(save);
    for (int w = 0; w < worldCount; ++w) {
        const std::string world = std::string("World-") + char('A' + w);
        SaveWorldFiles& files = operation.worlds.emplace();
        files.paths = makeSavePaths(operation.savePath, world.c_str());
        WorldMap map;
        map.worldId = WorldId(world.c_str());
        map.displayName = kj::String::format("%s %d", world.c_str(), generation);
        map.fogOfWar.setSize(40, 30);
        map.fogOfWar.fill(true);
        map.fogOfWar.set(generation, w, false);
        WorldMapSaveState state = map.takeSaveState();
        for (int k = 1; k < kSaveFileKindCount; ++k) {
            const std::string tag = world + "/" + saveCacheKindName(SaveFileKind(k)) + "/" + std::to_string(generation);
            files.caches[k - 1] = bytesOfText(k == int(SaveFileKind::Height) ? std::string(20000, char('a' + generation)) + tag
                                                                             : tag);
        }
        files.caches[int(SaveFileKind::FogOfWar) - 1] = state.fogOfWar.encodeFile();
        files.caches[int(SaveFileKind::Data) - 1] = encodeWorldDataFile(state.data);
    }
    return operation;
}

// Runs a whole save of operation (both parts, in this thread); whether it succeeded.
inline bool runSave(SaveOperation& operation)
{
    kj::String error;
    const bool started = startSaveFiles(operation, &error);
    return finishSaveFiles(operation, started);
}

// Whether the save of a folder snapshot loads: its save file and every world's data and fog
// caches read back whole.
inline testing::AssertionResult saveLoads(const std::string& savePath, int worldCount)
{
    try {
        SaveHeaderAndData save;
        readSaveFile((savePath + ".sav").c_str(), save);
        for (int w = 0; w < worldCount; ++w) {
            const std::string world = std::string("World-") + char('A' + w);
            const SavePaths paths = makeSavePaths(savePath.c_str(), world.c_str());
            const std::string data = readFile(paths.dataPath.cStr());
            WorldMap map;
            readWorldDataFile(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), "Data", map);
            const std::string fog = readFile(paths.fogOfWarPath.cStr());
            BitGrid grid;
            grid.readFile(reinterpret_cast<const uint8_t*>(fog.data()), int64_t(fog.size()), "FogOfWar");
        }
    } catch (const std::exception& error) {
        return testing::AssertionFailure() << error.what();
    }
    return testing::AssertionSuccess();
}

// Two slots in folder: "1", the slot in use (a save of generation 1 of one world and the cache of
// a world visited before), and "3" (a save of generation 5 and caches of worlds of its own).
inline void writeTwoSlots(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    SaveOperation first = makeSaveOperation(folder + "/1", 1, 1);
    runSave(first);
    writeFile(folder + "/1-World-Q-Height.cache", "world Q of slot 1");
    SaveOperation third = makeSaveOperation(folder + "/3", 1, 5);
    runSave(third);
    writeFile(folder + "/3-World-Z-Height.cache", "world Z of slot 3");
    writeFile(folder + "/3-World-A-StaticEntities.cache", "static entities of slot 3");
}

// The game of slot 1 saved into slot 3 at generation 2: the slot prepared, then the save; whether
// it succeeded.
inline bool saveIntoOtherSlot(const std::string& folder, bool isOk = true)
{
    if (!prepareSaveSlot(folder.c_str(), "1", "3"))
        return false;
    SaveOperation operation = makeSaveOperation(folder + "/3", 1, 2);
    operation.changesSlot = true;
    kj::String error;
    const bool started = isOk && startSaveFiles(operation, &error);
    return finishSaveFiles(operation, started);
}

// Slot slot of folder as a slot change into it from slot previous leaves it when it stops, its
// marker damaged: every file of the slot set aside as "<name>.kept", and the marker that lists
// them with one byte changed.
inline void stopSlotChangeWithADamagedMarker(const std::string& folder, const std::string& slot,
                                             const std::string& previous)
{
    SaveSlotChange change;
    change.previousSavePath = (folder + "/" + previous).c_str();
    for (const auto& [name, bytes] : snapshotFolder(folder))
        if (isFileOfSaveSlot(name.c_str(), slot.c_str())) {
            change.kept.append(name.c_str());
            std::filesystem::rename(folder + "/" + name, folder + "/" + name + ".kept");
        }
    const kj::Array<uint8_t> bytes = encodeSaveSlotMarker(change);
    std::string marker(reinterpret_cast<const char*>(bytes.data()), std::size_t(bytes.count()));
    marker[marker.size() / 2] = char(marker[marker.size() / 2] ^ 0x10);
    writeFile(folder + "/" + slot + ".slot", marker);
}

} // namespace kjtest
