#include "session/SaveRecovery.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/DirectoryFileList.h"
#include "engine/io/Log.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "session/SaveFiles.h"
#include "session/SaveSlot.h"
#include "session/SaveWriter.h"

#include <filesystem>
#include <system_error>

namespace {

// The marker's entries with every name rebuilt from the marker's own name; false (logged) when
// it cannot be read or names other files, or when it was written without the check and the
// files disagree with its phase (a changed phase would settle a mix of two saves).
bool readMarker(const kj::String& markerPath, const char* directory, kj::Array<SavePaths>& paths)
{
    const kj::String savePath = saveNameOfMarker(markerPath, directory);
    if (savePath.isEmpty()) {
        print_message("Ignoring recovery marker '%s': not a save's name.\n", markerPath.cStr());
        return false;
    }
    kj::Array<uint8_t> bytes;
    bool isUnchecked = false;
    if (!saveFileSystem().readWhole(markerPath.cStr(), bytes)) {
        print_message("unable to read file '%s'\n", markerPath.cStr());
        return false;
    }
    try {
        const kj::Array<uint8_t> archive = markerArchive(kRecoveryMarkerMagic, bytes, markerPath);
        isUnchecked = archive.count() == bytes.count();
        SaveBytesInStream in(archive, markerPath);
        readRecoveryMarker(in, paths);
    } catch (const std::exception& error) {
        print_message("%s\n", error.what());
        return false;
    }
    for (SavePaths& entry : paths) {
        if (!rebuildSavePaths(savePath, entry) || entry.savePhase < int32_t(SavePhase::Writing) ||
            entry.savePhase > int32_t(SavePhase::Done) || entry.savePhase != paths[0].savePhase) {
            print_message("Ignoring recovery marker '%s': it names files of another save.\n", markerPath.cStr());
            return false;
        }
    }
    const SavePhase phase = paths.isEmpty() ? SavePhase::Done : SavePhase(paths[0].savePhase);
    const kj::String disagreement = isUnchecked ? findPhaseDisagreement(paths, phase) : kj::String();
    if (!disagreement.isEmpty()) {
        print_message("Ignoring recovery marker '%s': %s; every file is kept.\n", markerPath.cStr(),
                      disagreement.cStr());
        return false;
    }
    return true;
}

} // namespace

bool readSaveRecoveryMarker(const kj::String& markerPath, kj::Array<SavePaths>& paths)
{
    return readMarker(markerPath, getDirectoryPart(markerPath.cStr()).cStr(), paths);
}

void recoverInterruptedSaves()
{
    recoverInterruptedSaves("Saves");
}

void recoverInterruptedSaves(const char* directory)
{
    // No save folder yet (the first start): nothing to recover, and nothing to complain about.
    std::error_code missing;
    if (!std::filesystem::is_directory(directory, missing))
        return;
    try {
        const char* const extensions[] = {"recover"};
        DirectoryFileList markers(directory, extensions, 1, false);
        for (const kj::String& markerPath : markers) {
            // The listing does not descend: every marker lies directly in the folder it names.
            kj::Array<SavePaths> paths;
            if (!readMarker(markerPath, getDirectoryPart(markerPath.cStr()).cStr(), paths))
                continue;
            const SavePhase phase = paths.isEmpty() ? SavePhase::Done : SavePhase(paths[0].savePhase);
            if (settleSaveFiles(paths, phase, markerPath))
                print_message("Interrupted save \"%s\" %s.\n",
                              saveNameOfMarker(markerPath, getDirectoryPart(markerPath.cStr()).cStr()).cStr(),
                              phase == SavePhase::Done ? "finished" : "rolled back");
        }
        // A save stopped while it wrote its first marker has changed nothing else.
        const char* const writes[] = {"write"};
        DirectoryFileList leftovers(directory, writes, 1, false);
        for (const kj::String& leftover : leftovers) {
            if (!leftover.endsWith(".recover.write"))
                continue;
            const kj::String markerPath = leftover.substring(0, leftover.length() - int32_t(sizeof(".write") - 1));
            if (!saveNameOfMarker(markerPath, getDirectoryPart(markerPath.cStr()).cStr()).isEmpty() &&
                !saveFileSystem().exists(markerPath.cStr()))
                saveFileSystem().deleteFile(leftover.cStr());
        }
    } catch (const std::exception& error) {
        print_message("Recovering saves: %s\n", error.what());
    }
    // A slot change is settled once the save into the slot is.
    recoverSaveSlots(directory);
}
