#pragma once
// Saving into another slot than the one in use. The files of the new slot stay until the save
// into it is whole: preparing the slot writes the marker "S.slot" (S the new slot's save path),
// sets every file of the slot aside as "<name>.kept" and copies the save and the caches of the
// slot in use under the new slot's names; the save then writes the slot as usual. Only a save
// that ends whole commits the change (the kept files go); a failed or stopped one rolls it back
// (the kept files come back, every other file of the slot goes), at once or at the next start.
//
//   prepareSaveSlot("Saves", "1", "2");   // main thread, no save running
//   world.saveGame(true);                 // finds "Saves/2.slot" and settles it at its end
//
// The marker carries a check of its own bytes (world/SaveData.h); one that fails it is damaged
// and changes nothing. A marker written before the check is read as it was written.
//
// A file belongs to slot N when its name is N followed by "." or "-" and any rest, unless a
// longer slot of the folder (one with its own ".sav") claims it too. Every change
// goes through saveFileSystem() and is whole, so a process stopped anywhere leaves the new slot
// as it was or as the new save.
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "game/SaveSlotNames.h"

#include <cstdint>

// How far a slot change got: Preparing until the save into the slot is whole, then Committing.
enum class SaveSlotPhase : int32_t { Preparing = 0, Committing = 1 };

// What a slot marker holds.
struct SaveSlotChange {
    SaveSlotPhase phase = SaveSlotPhase::Preparing;
    kj::String previousSavePath;  // the slot in use before, "Saves/1"
    kj::Array<kj::String> kept;   // the names in the folder set aside as "<name>.kept"
};

// "S.slot".
kj::String saveSlotMarkerPath(const kj::String& savePath);
// The bytes of a slot marker holding change (what readSaveSlotMarker reads).
kj::Array<uint8_t> encodeSaveSlotMarker(const SaveSlotChange& change);
// The name a file of the new slot is kept under while the save runs.
kj::String keptSaveFileName(const kj::String& name);

// Makes newSlot ready for a save of the game of oldSlot (names in folder): marker, kept files,
// copies of oldSlot's ".sav" and ".cache" files. False, logged, when a step fails; the slot is
// then rolled back already. False, changing nothing, when newSlot holds what a stopped save or
// slot change left (findPendingSaveMarker): its marker is never written over. Main thread, while
// no save runs.
bool prepareSaveSlot(const char* folder, const kj::String& oldSlot, const kj::String& newSlot);

// Reads the slot marker at markerPath; false (logged) when it cannot be read, fails its check or
// names files that are not of its slot.
bool readSaveSlotMarker(const kj::String& markerPath, SaveSlotChange& change);
// Rewrites the marker of savePath as Committing; false when it cannot be written.
bool markSaveSlotCommitting(const kj::String& savePath);
// Ends the slot change of savePath: commit drops the slot's kept files once the slot holds a whole
// save (its save ended, its save file and its world's "Data" cache read whole); a save not ended
// (its recovery marker left) changes nothing and keeps the marker, false; a slot that holds no
// whole save of the change is rolled back instead, false. Otherwise every kept
// file of the slot on disk comes back (listed or not) and every other file of the slot goes.
// Then the marker goes. False, leaving the marker, when it cannot be read, a kept file cannot be
// put back (the next start tries again), or its list and the disk disagree (a kept file it does
// not list, a listed file neither kept nor in place): then the kept files come back but no other
// file goes, at this start or any later one. Logs one line naming the slot.
bool settleSaveSlot(const kj::String& savePath, bool commit);
// The marker ("S.recover" or "S.slot") that a save or slot change of savePath left and the start
// could not settle, else a backup, temporary or kept file of the slot with no marker beside it
// (".old", ".write", ".kept"), or empty: such a slot may hold a mix of two saves and is not
// loaded.
kj::String findPendingSaveMarker(const kj::String& savePath);

// At start, after the save markers are settled: every "*.slot" marker of directory is settled as
// its phase says, unless the slot's recovery marker is still there. A commit there also rolls back
// a slot whose save file is still the copy the change made (the same save stays in the slot it
// was copied from). Never throws.
void recoverSaveSlots(const char* directory);
