/*
 * Puts a save on disk in stages, so that the phase in the marker tells at any moment which finals
 * to trust. Content goes from serialiseSaveWorld into a SaveOperation; startSaveFiles writes the
 * first files from it, and finishSaveFiles writes the rest and copies the temporaries over the
 * finals. Success and failure both end in settleSaveFiles, which goes by the phase alone. The
 * order is what this rests on: the copy pass and the restore touch finals only while the marker
 * says Copying, and backups are never deleted while it does.
 */
#include "session/SaveWriter.h"

#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/EntityFiles.h"
#include "session/NewWorld.h"
#include "session/SaveSlot.h"
#include "worldgen/WorldCache.h"
#include "worldgen/WorldMap.h"

#include <cstring>

namespace {

// Swaps the stream's buffer out instead of copying it, so out is left with an empty array.
kj::Array<uint8_t> takeBytes(kj::MemoryOutStream& out)
{
    out.flush();
    kj::Array<uint8_t> bytes;
    bytes.swap(out.getArray());
    return bytes;
}

// A static-entity cache is kept while it is a whole entity file of a current world map.
bool isStaticEntityCacheCurrent(const kj::String& path, uint32_t mapVersion)
{
    // Tested first, because a cache of an older map has to be rewritten even when the file itself
    // reads well.
    if (mapVersion < currentSaveVersion)
        return false;
    kj::Array<uint8_t> bytes;
    return saveFileSystem().readWhole(path.cStr(), bytes) && isEntityFileValid(bytes);
}

// error may be null and is set only on failure. It is then never empty, which finishSaveFiles
// needs, since it prints nothing for an empty reason.
bool writeBytes(const kj::String& path, const kj::Array<uint8_t>& bytes, kj::String* error)
{
    kj::String reason;
    if (saveFileSystem().writeWhole(path.cStr(), bytes.data(), std::size_t(bytes.size()), &reason))
        return true;
    if (reason.isEmpty())
        reason = kj::String::format("unable to write file '%s'", path.cStr());
    if (error)
        *error = reason;
    return false;
}

// Sets the phase in every entry of the caller's paths, worlds not being saved included, and leaves
// it there even when the write fails. The entries can therefore be ahead of the disk, which is why
// finishSaveFiles keeps the phase reached in a variable of its own.
bool writeMarker(const kj::String& markerPath, kj::Array<SavePaths>& paths, SavePhase phase, kj::String* error)
{
    for (SavePaths& entry : paths)
        entry.savePhase = int32_t(phase);
    return writeBytes(markerPath, encodeRecoveryMarker(paths), error);
}

kj::Array<SavePaths> markerEntries(const SaveOperation& operation)
{
    kj::Array<SavePaths> paths;
    for (const SaveWorldFiles& world : operation.worlds)
        paths.append(world.paths);
    return paths;
}

// Whether the files at a and b are both there and hold the same bytes.
bool holdSameBytes(const kj::String& a, const kj::String& b)
{
    // A missing or unreadable file counts as different. The count is tested before memcmp because
    // an empty array may have no data pointer to pass.
    SaveFileSystem& files = saveFileSystem();
    kj::Array<uint8_t> first;
    kj::Array<uint8_t> second;
    return files.readWhole(a.cStr(), first) && files.readWhole(b.cStr(), second) &&
           first.count() == second.count() &&
           (first.count() == 0 || std::memcmp(first.data(), second.data(), std::size_t(first.count())) == 0);
}

} // namespace

kj::String findPhaseDisagreement(const kj::Array<SavePaths>& paths, SavePhase phase)
{
    SaveFileSystem& files = saveFileSystem();
    // At Done: the first final with a backup that is not the new save's, and one not the old's.
    kj::String notNew;
    // Both are collected over all worlds, since one final proves nothing by itself. With final A
    // new and final B still old, B sets notNew and A sets notOld, and only the two together are a
    // disagreement. A file that is the same in both saves sets neither.
    kj::String notOld;
    for (const SavePaths& entry : paths) {
        if (!entry.isSavingNeeded)
            continue;
        for (int32_t k = 0; k < kSaveFileKindCount; ++k) {
            const SaveFileNames names = saveFileNames(entry, SaveFileKind(k));
            const bool hasBackup = files.exists(names.old.cStr());
            if (phase == SavePhase::Writing) {
                // Backups are copied from finals that this phase never changes, so a backup whose
                // final is missing or different belongs to a later phase.
                if (hasBackup && !holdSameBytes(names.final, names.old))
                    return kj::String::format("it says the copy pass has not begun, but '%s' is not its backup '%s'",
                                              names.final.cStr(), names.old.cStr());
            } else if (phase == SavePhase::Copying) {
                // A final without a backup did not exist when the backups were made, so only the
                // copy pass can have put it there. One with a backup may be old or new at this
                // point and tells nothing.
                if (!hasBackup && files.exists(names.final.cStr()) && !holdSameBytes(names.final, names.write))
                    return kj::String::format("it says the copy pass runs, but '%s' has no backup and is not '%s'",
                                              names.final.cStr(), names.write.cStr());
            } else if (hasBackup) {
                if (notNew.isEmpty() && !holdSameBytes(names.final, names.write))
                    notNew = kj::String::format("'%s' is not '%s'", names.final.cStr(), names.write.cStr());
                if (notOld.isEmpty() && !holdSameBytes(names.final, names.old))
                    notOld = kj::String::format("'%s' is not its backup '%s'", names.final.cStr(), names.old.cStr());
            }
        }
    }
    if (!notNew.isEmpty() && !notOld.isEmpty())
        return kj::String::format("it says the copy pass has ended, but %s and %s", notNew.cStr(), notOld.cStr());
    return kj::String();
}

kj::String saveMarkerPath(const kj::String& savePath)
{
    return kj::String::format("%s.recover", savePath.cStr());
}

bool isEntityFileValid(const kj::Array<uint8_t>& bytes)
{
    try {
        kj::MemoryInStream in(bytes.data(), bytes.size());
        kj::Array<kj::SharedPtr<SpawnEntityInfo>> table;
        readEntityFile(in, table);
        // Bytes left over after the table make the file invalid too, not just a read that throws.
        return in.getPosition() == in.getSize();
    } catch (const std::exception&) {
        return false;
    }
}

void serialiseSaveWorld(NewWorld& record, SaveWorldFiles& files)
{
    WorldMap& map = *record.worldMap;
    // Read before takeSaveState marks the map current. Read after it, an old map would pass for a
    // current one and its static-entity cache would not be rewritten.
    const uint32_t mapVersion = map.version;
    kj::MemoryOutStream dynamicEntities;
    record.entityFactory->collectDynamicEntities();
    record.entityFactory->saveDynamicEntities(dynamicEntities);
    // Kind 0 is the save file, which is held in the SaveOperation, so the cache of kind k sits at
    // index k - 1.
    files.caches[int32_t(SaveFileKind::DynamicEntities) - 1] = takeBytes(dynamicEntities);
    WorldMapSaveState state = map.takeSaveState();
    files.grids = record.worldMap;
    files.caches[int32_t(SaveFileKind::FogOfWar) - 1] = state.fogOfWar.encodeFile();
    files.caches[int32_t(SaveFileKind::Data) - 1] = encodeWorldDataFile(state.data);
    if (!isStaticEntityCacheCurrent(files.paths.staticEntityPath, mapVersion)) {
        kj::MemoryOutStream staticEntities;
        record.entityFactory->saveStaticEntities(staticEntities);
        files.staticEntities = takeBytes(staticEntities);
        files.writeStaticEntities = true;
    }
}

bool startSaveFiles(SaveOperation& operation, kj::String* error)
{
    // The marker goes out before any other file, so a stop from here on leaves a trace for the
    // next start. A failure cleans up nothing here: finishSaveFiles with isOk false removes what
    // was written.
    kj::Array<SavePaths> paths = markerEntries(operation);
    if (!writeMarker(saveMarkerPath(operation.savePath), paths, SavePhase::Writing, error))
        return false;
    bool isSaveFileWritten = false;
    for (SaveWorldFiles& world : operation.worlds) {
        if (!world.paths.isSavingNeeded)
            continue;
        // Every world names the same save file.
        if (!isSaveFileWritten && !writeBytes(world.paths.savePathWrite, operation.saveFile, error))
            return false;
        isSaveFileWritten = true;
        if (world.writeStaticEntities && !writeBytes(world.paths.staticEntityPath, world.staticEntities, error))
            return false;
    }
    return true;
}

bool finishSaveFiles(SaveOperation& operation, bool isOk)
{
    const kj::String markerPath = saveMarkerPath(operation.savePath);
    kj::Array<SavePaths> paths = markerEntries(operation);
    kj::String error;
    // The last phase whose marker reached the disk; it moves on only after writeMarker succeeds.
    // When isOk comes in false it stays Writing, and the call goes straight to settling.
    SavePhase phase = SavePhase::Writing;
    if (isOk) {
        for (SaveWorldFiles& world : operation.worlds) {
            if (!world.paths.isSavingNeeded)
                continue;
            if (world.grids) {
                try {
                    world.caches[int32_t(SaveFileKind::Height) - 1] = world.grids->heights.encodeHeightFile();
                    world.caches[int32_t(SaveFileKind::Biome) - 1] = world.grids->biomes.encodeFile();
                    world.caches[int32_t(SaveFileKind::Landscape) - 1] = world.grids->landscape.encodeFile();
                    world.caches[int32_t(SaveFileKind::Occupation) - 1] = world.grids->occupation.encodeFile();
                } catch (const std::exception& failure) {
                    error = failure.what();
                    isOk = false;
                    break;
                }
            }
            // Starts at 1 because startSaveFiles has already written the save file's temporary.
            for (int32_t k = 1; k < kSaveFileKindCount && isOk; ++k)
                isOk = writeBytes(saveFileNames(world.paths, SaveFileKind(k)).write, world.caches[k - 1], &error);
            if (!isOk)
                break;
        }
    }
    // Backups of every final there is; each copy is whole, so one that exists is complete.
    if (isOk) {
        // All backups have to be there before the marker says Copying, as from then on a restore
        // relies on them.
        SaveFileSystem& files = saveFileSystem();
        for (SaveWorldFiles& world : operation.worlds) {
            if (!world.paths.isSavingNeeded)
                continue;
            for (int32_t k = 0; k < kSaveFileKindCount && isOk; ++k) {
                const SaveFileNames names = saveFileNames(world.paths, SaveFileKind(k));
                if (files.exists(names.final.cStr()) && !copySaveFile(names.final.cStr(), names.old.cStr())) {
                    error = kj::String::format("unable to copy '%s' to '%s'", names.final.cStr(), names.old.cStr());
                    isOk = false;
                }
            }
        }
    }
    // From here a stop puts the old save back.
    if (isOk) {
        isOk = writeMarker(markerPath, paths, SavePhase::Copying, &error);
        if (isOk)
            phase = SavePhase::Copying;
    }
    if (isOk) {
        for (SaveWorldFiles& world : operation.worlds) {
            if (!world.paths.isSavingNeeded)
                continue;
            // If the copy of kind 2 fails, kinds 0 and 1 are already new and the rest still old.
            // The phase is still Copying, so settling puts all of them back.
            for (int32_t k = 0; k < kSaveFileKindCount && isOk; ++k) {
                const SaveFileNames names = saveFileNames(world.paths, SaveFileKind(k));
                if (!copySaveFile(names.write.cStr(), names.final.cStr())) {
                    error = kj::String::format("unable to copy '%s' to '%s'", names.write.cStr(), names.final.cStr());
                    isOk = false;
                }
            }
            if (!isOk)
                break;
        }
    }
    // The new save is whole: from here a stop keeps it.
    if (isOk && writeMarker(markerPath, paths, SavePhase::Done, &error))
        phase = SavePhase::Done;
    else if (isOk)
        isOk = false; // the marker still says Copying: the old save comes back
    // A new slot keeps the save only once its own marker says so.
    if (isOk && operation.changesSlot && !markSaveSlotCommitting(operation.savePath))
        isOk = false;
    if (!error.isEmpty())
        print_message("%s\n", error.cStr());
    // Runs whatever the outcome. The result need not change isOk: it is false only in phase
    // Copying, and isOk is already false whenever that phase is reached here.
    const bool isSettled = settleSaveFiles(paths, phase, markerPath);
    // With the save's marker still there the next start settles both, in order.
    if (operation.changesSlot && isSettled && !settleSaveSlot(operation.savePath, isOk))
        isOk = false; // a slot not kept is refused until the next start settles it
    return isOk;
}

bool settleSaveFiles(kj::Array<SavePaths>& paths, SavePhase phase, const kj::String& markerPath)
{
    // A stop during the restore is harmless, as the marker still says Copying and the next start
    // repeats it from the same backups. Done then means only that the finals are right as they
    // stand, whether they hold the new save or the restored one.
    if (phase == SavePhase::Copying) {
        for (const SavePaths& entry : paths)
            if (entry.isSavingNeeded)
                restoreFromOld(entry);
        // The backups are the only copy of the old save until the marker no longer asks for them.
        if (!writeMarker(markerPath, paths, SavePhase::Done, nullptr)) {
            print_message("Unable to update '%s': its backups are kept.\n", markerPath.cStr());
            return false;
        }
    }
    // Writing and Done need no more than this: in Writing the finals were never touched, in Done
    // they are already right.
    for (const SavePaths& entry : paths)
        if (entry.isSavingNeeded)
            deleteTemporaryFiles(entry);
    SaveFileSystem& files = saveFileSystem();
    // The marker goes after the files it speaks for, so a stop during the deletes lets the next
    // start finish them.
    files.deleteFile(markerPath.cStr());
    files.deleteFile(wholeWriteLeftover(markerPath).cStr());
    return true;
}
