#include "session/SaveSlot.h"

#include "engine/core/Exception.h"
#include "engine/core/Path.h"
#include "engine/io/DirectoryFileList.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/ReflectionContainers.h"
#include "session/SaveFiles.h"
#include "world/SaveData.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kMarkerExtension = ".slot";
constexpr const char* kKeptExtension = ".kept";

kj::String inFolder(const kj::String& folder, const kj::String& name)
{
    return kj::String::format("%s/%s", folder.cStr(), name.cStr());
}

// The names directly in folder, files only.
kj::Array<kj::String> listFolder(const kj::String& folder)
{
    kj::Array<kj::String> names;
    std::error_code missing;
    if (!std::filesystem::is_directory(folder.cStr(), missing))
        return names;
    const DirectoryFileList files(folder.cStr(), false);
    for (const kj::String& path : files)
        names.append(getFileName(path.cStr()));
    return names;
}

// The slots among names: X for every "X.sav".
kj::Array<kj::String> slotsAmong(const kj::Array<kj::String>& names)
{
    kj::Array<kj::String> slots;
    for (const kj::String& name : names)
        if (name.endsWith(".sav") && name.length() > 4)
            slots.append(name.substring(0, name.length() - 4));
    return slots;
}

// Whether file is one of slot's files and not one of a longer slot's that claims it too ("a.b.sav"
// and "a-x.sav" are slot "a.b"'s and slot "a-x"'s while those exist, not slot "a"'s).
bool isFileOfSlotAmong(const kj::String& file, const kj::String& slot, const kj::Array<kj::String>& slots)
{
    if (!isFileOfSaveSlot(file, slot))
        return false;
    for (const kj::String& other : slots)
        if (other.length() > slot.length() && other.startsWith(slot.cStr()) &&
            (file == other.concat(".sav") || isFileOfSaveSlot(file, other)))
            return false;
    return true;
}

bool contains(const kj::Array<kj::String>& names, const kj::String& name)
{
    for (const kj::String& entry : names)
        if (entry == name)
            return true;
    return false;
}

} // namespace

kj::Array<uint8_t> encodeSaveSlotMarker(const SaveSlotChange& change)
{
    kj::MemoryOutStream out;
    {
        kj::BinaryOutArchiver writer(out);
        writer.writeValue(int32_t(change.phase));
        writer.writeValue(change.previousSavePath);
        writer.writeValue(change.kept);
    }
    out.flush();
    return addMarkerCheck(kSlotMarkerMagic, out.getArray());
}

namespace {

bool writeMarker(const kj::String& markerPath, const SaveSlotChange& change)
{
    const kj::Array<uint8_t> bytes = encodeSaveSlotMarker(change);
    kj::String error;
    if (saveFileSystem().writeWhole(markerPath.cStr(), bytes.data(), std::size_t(bytes.size()), &error))
        return true;
    print_message("unable to write file '%s' %s\n", markerPath.cStr(), error.cStr());
    return false;
}

// The save path "<folder>/<slot>" of a marker "<folder>/<slot>.slot"; empty when the slot is no
// safe name.
kj::String savePathOfMarker(const kj::String& markerPath)
{
    if (!markerPath.endsWith(kMarkerExtension))
        return kj::String();
    const kj::String savePath =
        markerPath.substring(0, markerPath.length() - int32_t(std::char_traits<char>::length(kMarkerExtension)));
    if (!isSafeSaveNamePart(getFileName(savePath.cStr())))
        return kj::String();
    return savePath;
}

// The kept files of the slot on disk: "<name>.kept" for every name given back.
kj::Array<kj::String> keptNamesOnDisk(const kj::Array<kj::String>& names, const kj::String& slot,
                                      const kj::Array<kj::String>& slots)
{
    kj::Array<kj::String> kept;
    const int32_t extension = int32_t(std::char_traits<char>::length(kKeptExtension));
    for (const kj::String& name : names)
        if (name.endsWith(kKeptExtension) && name.length() > extension) {
            const kj::String original = name.substring(0, name.length() - extension);
            if (isFileOfSlotAmong(original, slot, slots))
                kept.append(original);
        }
    return kept;
}

// How a roll-back ended.
struct RollBack {
    bool isBack = true;   // every kept file was put back
    bool isListed = true; // the marker's list and the disk agree
};

// Puts back every kept file of the slot found on disk, whatever the marker lists, and removes
// every other file of the slot but its markers; a file a kept one is to replace stays until it
// is replaced. A kept file that cannot be put back stays kept. The list and the disk disagree
// when a kept file is not listed, or a listed file is neither kept nor in place: then what the
// list misses may be a file of the slot's own save (put back by an earlier start, or never set
// aside), so nothing is removed.
RollBack rollBack(const kj::String& folder, const kj::String& slot, const kj::Array<kj::String>& listed)
{
    SaveFileSystem& files = saveFileSystem();
    const kj::String marker = slot.concat(kMarkerExtension);
    const kj::Array<kj::String> names = listFolder(folder);
    const kj::Array<kj::String> slots = slotsAmong(names);
    const kj::Array<kj::String> kept = keptNamesOnDisk(names, slot, slots);
    RollBack result;
    for (const kj::String& name : listed)
        if (!contains(kept, name) && !contains(names, name))
            result.isListed = false;
    for (const kj::String& name : kept)
        if (!contains(listed, name))
            result.isListed = false;
    // Nothing kept (any more): the change stopped before it set a file aside, or an earlier start
    // put the list's files back and left the marker. A file of the slot the list does not name,
    // but the temporary of a stopped write, is then one the list lost.
    if (kept.isEmpty() && !listed.isEmpty())
        for (const kj::String& name : names)
            if (isFileOfSlotAmong(name, slot, slots) && !name.startsWith(marker.cStr()) && !name.endsWith(".write") &&
                !contains(listed, name))
                result.isListed = false;
    for (const kj::String& name : names) {
        if (!result.isListed || !isFileOfSlotAmong(name, slot, slots) || name == marker ||
            name.endsWith(kKeptExtension) || contains(listed, name) || contains(kept, name))
            continue;
        files.deleteFile(inFolder(folder, name).cStr());
    }
    for (const kj::String& name : kept) {
        const kj::String keptPath = inFolder(folder, keptSaveFileName(name));
        if (copySaveFile(keptPath.cStr(), inFolder(folder, name).cStr()))
            files.deleteFile(keptPath.cStr());
        else
            result.isBack = false;
    }
    return result;
}

// A reason from an exception's message, without its line end and "!".
kj::String reasonOf(const std::exception& error)
{
    kj::String reason(error.what());
    while (reason.endsWith("\n") || reason.endsWith("!"))
        reason = reason.substring(0, reason.length() - 1);
    return reason;
}

// Why the slot of savePath does not hold a whole save of the change, or empty: its save has not
// ended (its recovery marker is left; isRunning is then set), its save file cannot be read whole,
// the world the save is in has no whole "Data" cache, or, at a start, its save file is still the
// copy of the slot the change began from (the save into the slot never ended).
kj::String findUnfinishedSave(const kj::String& savePath, const SaveSlotChange& change, bool isStart,
                              bool& isRunning)
{
    SaveFileSystem& files = saveFileSystem();
    const kj::String recovery = savePath.concat(".recover");
    isRunning = files.exists(recovery.cStr());
    if (isRunning)
        return kj::String::format("its save has not ended ('%s' is left)", recovery.cStr());
    const kj::String saveFile = savePath.concat(".sav");
    kj::Array<uint8_t> bytes;
    if (!files.readWhole(saveFile.cStr(), bytes))
        return kj::String::format("'%s' is missing", saveFile.cStr());
    SaveHeaderAndData save;
    try {
        SaveBytesInStream in(bytes, saveFile);
        readSave(in, save);
    } catch (const std::exception& error) {
        return reasonOf(error);
    }
    const kj::String& world = save.data.worldId.identifier;
    if (!world.isEmpty()) {
        const kj::String dataPath = formatWorldCacheFileName(savePath.cStr(), world.cStr(), "Data");
        kj::Array<uint8_t> data;
        if (!files.readWhole(dataPath.cStr(), data))
            return kj::String::format("'%s' is missing", dataPath.cStr());
        try {
            WorldMap map;
            readWorldDataFile(data.data(), data.count(), dataPath.cStr(), map);
        } catch (const std::exception& error) {
            return reasonOf(error);
        }
    }
    kj::Array<uint8_t> previous;
    if (isStart && files.readWhole(change.previousSavePath.concat(".sav").cStr(), previous) &&
        previous.count() == bytes.count() &&
        (bytes.isEmpty() || std::memcmp(previous.data(), bytes.data(), std::size_t(bytes.count())) == 0))
        return kj::String::format("'%s' is still the copy of '%s.sav'", saveFile.cStr(),
                                  change.previousSavePath.cStr());
    return kj::String();
}

bool settle(const kj::String& savePath, bool commit, bool isStart);

// Whether a file of a slot is what a save or slot change leaves while it runs: a backup, a
// temporary or a kept file. A marker's own temporary is not (the marker was never written).
bool isSaveLeftover(const kj::String& name)
{
    if (name.endsWith(".write"))
        return !name.endsWith(".recover.write") && !name.endsWith(".slot.write");
    return name.endsWith(".old") || name.endsWith(kKeptExtension);
}

} // namespace

kj::String saveSlotMarkerPath(const kj::String& savePath)
{
    return savePath.concat(kMarkerExtension);
}

kj::String keptSaveFileName(const kj::String& name)
{
    return name.concat(kKeptExtension);
}

bool prepareSaveSlot(const char* folderText, const kj::String& oldSlot, const kj::String& newSlot)
{
    const kj::String folder(folderText);
    const kj::String savePath = inFolder(folder, newSlot);
    const kj::String markerName = newSlot.concat(kMarkerExtension);
    // A stopped save or slot change the start could not settle: its files are the only copy of
    // the slot's old save.
    const kj::String pending = findPendingSaveMarker(savePath);
    if (!pending.isEmpty()) {
        print_message("New save slot: \"%s\" holds a stopped save ('%s' is left): it is not changed.\n",
                      savePath.cStr(), pending.cStr());
        return false;
    }
    SaveSlotChange change;
    change.previousSavePath = inFolder(folder, oldSlot);
    const kj::Array<kj::String> names = listFolder(folder);
    const kj::Array<kj::String> slots = slotsAmong(names);
    for (const kj::String& name : names)
        if (isFileOfSlotAmong(name, newSlot, slots) && name != markerName && !name.endsWith(kKeptExtension))
            change.kept.append(name);
    if (!writeMarker(saveSlotMarkerPath(savePath), change))
        return false;
    SaveFileSystem& files = saveFileSystem();
    for (const kj::String& name : change.kept) {
        const kj::String path = inFolder(folder, name);
        print_message("New save slot: Delete %s\n", name.cStr());
        if (!copySaveFile(path.cStr(), inFolder(folder, keptSaveFileName(name)).cStr()) ||
            !files.deleteFile(path.cStr())) {
            print_message("New save slot: %s cannot be deleted!\n", name.cStr());
            settleSaveSlot(savePath, false);
            return false;
        }
    }
    for (const kj::String& name : names) {
        // The save and its caches; the leftovers of the slot's own saves stay behind.
        if (!isFileOfSlotAmong(name, oldSlot, slots) || !(name.endsWith(".sav") || name.endsWith(".cache")))
            continue;
        kj::String target = name;
        target.replaceFirst(oldSlot.cStr(), newSlot.cStr());
        print_message("New save slot: Copy %s to %s\n", name.cStr(), target.cStr());
        if (!copySaveFile(inFolder(folder, name).cStr(), inFolder(folder, target).cStr())) {
            print_message("New save slot: %s cannot be copied to %s!\n", name.cStr(), target.cStr());
            settleSaveSlot(savePath, false);
            return false;
        }
    }
    return true;
}

bool readSaveSlotMarker(const kj::String& markerPath, SaveSlotChange& change)
{
    const kj::String savePath = savePathOfMarker(markerPath);
    if (savePath.isEmpty()) {
        print_message("Ignoring slot marker '%s': not a save's name.\n", markerPath.cStr());
        return false;
    }
    kj::Array<uint8_t> bytes;
    if (!saveFileSystem().readWhole(markerPath.cStr(), bytes)) {
        print_message("unable to read file '%s'\n", markerPath.cStr());
        return false;
    }
    kj::Array<uint8_t> archive;
    try {
        archive = markerArchive(kSlotMarkerMagic, bytes, markerPath);
    } catch (const kj::Exception& error) {
        print_message("%s\n", error.getMessage());
        return false;
    }
    SaveSlotChange read;
    try {
        SaveBytesInStream in(archive, markerPath);
        kj::BinaryInArchiver reader(in);
        int32_t phase = -1;
        reader.readValue(phase);
        reader.readValue(read.previousSavePath);
        reader.readValue(read.kept);
        if (in.getPosition() != in.getSize() || phase < int32_t(SaveSlotPhase::Preparing) ||
            phase > int32_t(SaveSlotPhase::Committing))
            throw kj::SerializationError("not a slot marker");
        read.phase = SaveSlotPhase(phase);
    } catch (const kj::Exception& error) {
        print_message("damaged save file '%s': %s\n", markerPath.cStr(), error.getMessage());
        return false;
    }
    const kj::String slot = getFileName(savePath.cStr());
    for (const kj::String& name : read.kept)
        if (!isFileOfSaveSlot(name, slot) || !isSafeSaveNamePart(name)) {
            print_message("Ignoring slot marker '%s': it names files of another save.\n", markerPath.cStr());
            return false;
        }
    change = read;
    return true;
}

bool markSaveSlotCommitting(const kj::String& savePath)
{
    SaveSlotChange change;
    const kj::String markerPath = saveSlotMarkerPath(savePath);
    if (!readSaveSlotMarker(markerPath, change))
        return false;
    change.phase = SaveSlotPhase::Committing;
    return writeMarker(markerPath, change);
}

bool settleSaveSlot(const kj::String& savePath, bool commit)
{
    return settle(savePath, commit, false);
}

namespace {

bool settle(const kj::String& savePath, bool commit, bool isStart)
{
    const kj::String markerPath = saveSlotMarkerPath(savePath);
    SaveSlotChange change;
    if (!readSaveSlotMarker(markerPath, change))
        return false;
    const kj::String folder = getDirectoryPart(savePath.cStr());
    SaveFileSystem& files = saveFileSystem();
    const bool isCommitAsked = commit;
    if (commit) {
        // The kept files are the only copy of the slot's old save until the new one is whole.
        bool isRunning = false;
        const kj::String unfinished = findUnfinishedSave(savePath, change, isStart, isRunning);
        if (isRunning) {
            print_message("New save slot \"%s\" cannot be kept: %s. Its kept files and its marker stay.\n",
                          savePath.cStr(), unfinished.cStr());
            return false;
        }
        // The slot holds no whole save of the change: the kept files are its only whole save. The
        // marker says so first, so that a roll-back left unfinished is finished, never committed.
        if (!unfinished.isEmpty()) {
            change.phase = SaveSlotPhase::Preparing;
            if (!writeMarker(markerPath, change)) {
                print_message("New save slot \"%s\" cannot be kept: %s. Its kept files and its marker stay.\n",
                              savePath.cStr(), unfinished.cStr());
                return false;
            }
            print_message("New save slot \"%s\" cannot be kept: %s. It is rolled back.\n", savePath.cStr(),
                          unfinished.cStr());
            commit = false;
        }
    }
    if (commit) {
        // The kept files are the slot's old save, which the new one replaces: those the list
        // misses go too.
        const kj::Array<kj::String> names = listFolder(folder);
        const kj::String slot = getFileName(savePath.cStr());
        for (const kj::String& name : keptNamesOnDisk(names, slot, slotsAmong(names)))
            files.deleteFile(inFolder(folder, keptSaveFileName(name)).cStr());
        print_message("New save slot \"%s\" kept.\n", savePath.cStr());
    } else {
        const RollBack back = rollBack(folder, getFileName(savePath.cStr()), change.kept);
        if (!back.isBack) {
            // The marker stays, so that the next start puts the rest back.
            print_message("New save slot \"%s\" cannot be rolled back yet: its kept files stay.\n", savePath.cStr());
            return false;
        }
        if (!back.isListed) {
            // A damaged list: what it names cannot be trusted, so the slot stays refused.
            print_message("New save slot \"%s\" rolled back, but its marker '%s' does not list the files that were "
                          "kept: the marker stays.\n",
                          savePath.cStr(), markerPath.cStr());
            return false;
        }
        print_message("New save slot \"%s\" rolled back.\n", savePath.cStr());
    }
    files.deleteFile(markerPath.cStr());
    files.deleteFile(wholeWriteLeftover(markerPath).cStr());
    return commit == isCommitAsked;
}

} // namespace

kj::String findPendingSaveMarker(const kj::String& savePath)
{
    for (const char* extension : {".recover", kMarkerExtension}) {
        kj::String marker = savePath.concat(extension);
        if (saveFileSystem().exists(marker.cStr()))
            return marker;
    }
    // Backups, temporaries or kept files with no marker beside them: the slot may be a mix of two
    // saves that nothing can settle.
    const kj::String folder = getDirectoryPart(savePath.cStr());
    const kj::String slot = getFileName(savePath.cStr());
    const kj::Array<kj::String> names = listFolder(folder);
    const kj::Array<kj::String> slots = slotsAmong(names);
    for (const kj::String& name : names)
        if (isFileOfSlotAmong(name, slot, slots) && isSaveLeftover(name))
            return inFolder(folder, name);
    return kj::String();
}

void recoverSaveSlots(const char* directory)
{
    std::error_code missing;
    if (!std::filesystem::is_directory(directory, missing))
        return;
    try {
        const char* const extensions[] = {"slot"};
        const DirectoryFileList markers(directory, extensions, 1, false);
        for (const kj::String& markerPath : markers) {
            SaveSlotChange change;
            if (!readSaveSlotMarker(markerPath, change))
                continue;
            // A save into the slot that recovery could not settle leaves it as it is.
            const kj::String savePath = savePathOfMarker(markerPath);
            const kj::String recovery = savePath.concat(".recover");
            if (saveFileSystem().exists(recovery.cStr())) {
                print_message("New save slot \"%s\" is left as it is: '%s' is left.\n", savePath.cStr(),
                              recovery.cStr());
                continue;
            }
            settle(savePath, change.phase == SaveSlotPhase::Committing, true);
        }
        // A change stopped while it wrote its marker has changed nothing else.
        const char* const writes[] = {"write"};
        const DirectoryFileList leftovers(directory, writes, 1, false);
        for (const kj::String& leftover : leftovers) {
            const kj::String markerPath = leftover.substring(0, leftover.length() - int32_t(sizeof(".write") - 1));
            if (markerPath.endsWith(kMarkerExtension) && !savePathOfMarker(markerPath).isEmpty() &&
                !saveFileSystem().exists(markerPath.cStr()) && leftover == wholeWriteLeftover(markerPath))
                saveFileSystem().deleteFile(leftover.cStr());
        }
    } catch (const std::exception& error) {
        print_message("Recovering save slots: %s\n", error.what());
    }
}
