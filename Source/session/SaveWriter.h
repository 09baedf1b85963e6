#pragma once
// The writing of a save once its content is bytes: the main thread serialises everything a save
// writes (the save file, each world's caches, static-entity caches that must be written) into a
// SaveOperation, and the save thread only writes those bytes, so it never reads what the main
// thread goes on changing.
//
//   startSaveFiles(operation, &error)   main thread: marker, "S.write", static caches
//   finishSaveFiles(operation, ok)      save thread: caches, backups, copy pass, clean-up
//
// The marker records how far the save got (SavePhase), rewritten before the copy pass and after
// it; recovery (settleSaveFiles) then keeps or restores exactly what the phase says, so a save
// stopped anywhere leaves the old save or the new one.
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "session/SaveFiles.h"
#include "world/SaveData.h"

#include <cstdint>

struct WorldMap;

// One world of a save: its names and, when isSavingNeeded is set, its bytes.
struct SaveWorldFiles {
    SavePaths paths;
    // The caches by kind from DynamicEntities to Data.
    kj::Array<uint8_t> caches[kSaveFileKindCount - 1];
    // When set, the save thread encodes the four grid caches from this map's grids, which
    // nothing changes once the world is built (the reference keeps the map alive).
    kj::SharedPtr<const WorldMap> grids;
    // Written to paths.staticEntityPath when writeStaticEntities is set.
    bool writeStaticEntities = false;
    kj::Array<uint8_t> staticEntities;
};

struct SaveOperation {
    kj::String savePath; // "Saves/3"
    kj::Array<uint8_t> saveFile;
    kj::Array<SaveWorldFiles> worlds;
    // Set when the save goes into a newly prepared slot (its marker "S.slot" exists): the slot
    // change is committed when the save ends whole and rolled back otherwise (session/SaveSlot.h).
    bool changesSlot = false;
};

struct NewWorld;

// Main thread: the bytes of the record's world that the main thread goes on changing (its
// factory's dynamic entities, the fog of war, the "Data" cache, the map marked current), the
// grids to encode on the save thread, and its static entities when their cache is missing,
// invalid or of an older map version. Throws what the serialisers throw.
void serialiseSaveWorld(NewWorld& record, SaveWorldFiles& files);

// "S.recover".
kj::String saveMarkerPath(const kj::String& savePath);

// Whether bytes are a whole entity file (the static-entity cache is rewritten when not).
bool isEntityFileValid(const kj::Array<uint8_t>& bytes);

// Main thread: writes the marker (phase Writing), the save file under its temporary name and the
// static-entity caches asked for. False on failure with the reason in error.
bool startSaveFiles(SaveOperation& operation, kj::String* error);

// Save thread: when isOk, encodes the grids, writes the caches under their temporary names, the backups of the
// finals, the marker (Copying), the copy pass and the marker (Done); then settles the files as
// the phase reached says (settleSaveFiles), and then the slot change, if any. True when the new
// save is in place.
bool finishSaveFiles(SaveOperation& operation, bool isOk);

// Why the files of paths on disk are not what a save stopped in phase leaves, or empty; read
// before a start settles a marker written without the check, whose phase a changed byte may
// have made another. Writing: every backup there is still equals its final. Copying: every final without a
// backup equals its temporary. Done: the finals that still have a backup all equal their
// temporaries (the copy pass ended) or all equal their backups (a start rolled the save back).
kj::String findPhaseDisagreement(const kj::Array<SavePaths>& paths, SavePhase phase);

// Ends a save that stopped in phase: Copying restores every flagged world's finals from their
// backups and marks the marker Done first; then the backups, the temporaries and the marker
// are deleted. False, leaving the marker and backups, when the marker cannot be rewritten.
bool settleSaveFiles(kj::Array<SavePaths>& paths, SavePhase phase, const kj::String& markerPath);
