#pragma once
// The records of a saved game. A save file holds a SaveDataHeader object (what the load screen
// shows and what must be known before the rest is read) followed by a SaveData object (the game
// state the world keeps outside its cache files); nothing precedes or follows them. The recovery
// marker of a save holds one kj::Array<SavePaths>: the files of each world of the save operation.
// Fields are matched by name when read, so a file that lacks fields added later still loads.
#include "data/QuestStorage.h"
#include "data/SpawnEntityInfo.h"
#include "data/TextSequence.h"
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/Maybe.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/String.h"
#include "engine/io/MemoryStream.h"
#include "engine/reflection/Reflection.h"
#include "world/ClueSet.h"
#include "world/WorldOriginatorParams.h"
#include "world/WorldParams.h"
#include "worldgen/GenLandmarkParams.h"
#include "worldgen/WorldMapRecords.h"

#include <cstdint>

// The version a save is written with, and the oldest one that loads (below 34 the clue state
// is rebuilt and the world caches count as outdated).
constexpr uint32_t currentSaveVersion = 34;
constexpr uint32_t minimumSaveVersion = 14;

class SaveDataHeader : public kj::ObjectPoolAllocated<SaveDataHeader, 256> {
public:
    SaveDataHeader() = default;
    SaveDataHeader(const SaveDataHeader&) = default;
    SaveDataHeader& operator=(const SaveDataHeader&) = default;
    virtual ~SaveDataHeader();

    uint32_t version = 0;
    uint32_t worldSeed = 0;
    SpawnEntityInfo player; // at save time, entityId -1
    kj::String areaName; // location text shown for the save
};
KJ_DECLARE_CLASS(SaveDataHeader);

class SaveData : public kj::ObjectPoolAllocated<SaveData, 256> {
public:
    SaveData() = default;
    SaveData(const SaveData&) = default;
    SaveData& operator=(const SaveData&) = default;
    virtual ~SaveData();

    WorldId worldId; // the world the player is in
    kj::Hash<kj::String, int32_t> worldNameIndexMap;
    kj::Hash<kj::String, int32_t> entrancePortalNameIndexMap;
    kj::String objectNameMappingType;
    float playerCameraFov = 60.0f; // degrees
    QuestStorage questStorage;
    kj::Hash<kj::String, bool> isEntityTemplateNameDissolvedMap;
    SpawnEntityInfo deathDealerInventory; // holder of the master inventory, entityId -1
    kj::Array<SpawnEntityInfo> entities; // followers and the arrested entity
    SpawnEntityInfo shelvedPlayer; // entityId -1
    ClueSet clueSet;
    kj::Array<WorldMapLandmark> mainWorldLandmarks;
    kj::Array<GenLandmarkParams> mainWorldLandmarkParamsArray; // the parameters of those landmarks
    kj::Array<kj::String> mainWorldAudibleAmbiences;
    WorldParams mainWorldParams;
    kj::Array<int32_t> snowPeakHostiles; // entity ids
    WorldOriginatorParams worldOriginatorParams;
    kj::Array<TextSequenceTrigger> textSequenceTriggers;
    kj::Array<int32_t> bucketRandomIndicesDreams;
    bool isUsingGamePad = false;
};
KJ_DECLARE_CLASS(SaveData);

// What a save operation fills and the load job carries.
struct SaveHeaderAndData {
    SaveDataHeader header;
    SaveData data;
};

// How far the save that left a recovery marker got, which decides what recovery does: Writing,
// the finals are the old save (the leftovers go); Copying, the backups are complete and finals
// may be new, so every final is put back from its backup (one without a backup did not exist
// before and goes); Done, the finals are a whole save (new, or old again) and the leftovers go.
enum class SavePhase : int32_t { Writing = 0, Copying = 1, Done = 2 };

// The files of one generated world of a save: each cache with its final, temporary (Write) and
// backup (Old) names. Passes over the eight kinds walk them in declaration order.
class SavePaths : public kj::ObjectPoolAllocated<SavePaths, 256> {
public:
    SavePaths() = default;
    SavePaths(const SavePaths&) = default;
    SavePaths& operator=(const SavePaths&) = default;
    virtual ~SavePaths();

    bool isSavingNeeded = true;
    int32_t savePhase = int32_t(SavePhase::Writing);
    kj::String staticEntityPath; // final name only
    kj::String savePath;
    kj::String savePathWrite;
    kj::String savePathOld;
    kj::String dynamicEntityPath;
    kj::String dynamicEntityPathWrite;
    kj::String dynamicEntityPathOld;
    kj::String heightPath;
    kj::String heightPathWrite;
    kj::String heightPathOld;
    kj::String biomePath;
    kj::String biomePathWrite;
    kj::String biomePathOld;
    kj::String landscapePath;
    kj::String landscapePathWrite;
    kj::String landscapePathOld;
    kj::String occupationPath;
    kj::String occupationPathWrite;
    kj::String occupationPathOld;
    kj::String fogOfWarPath;
    kj::String fogOfWarPathWrite;
    kj::String fogOfWarPathOld;
    kj::String dataPath;
    kj::String dataPathWrite;
    kj::String dataPathOld;
};
KJ_DECLARE_CLASS(SavePaths);

namespace kj {
class InStream;
}

// A file's bytes, read whole, as a stream named by the file's path, so that a damage found while
// reading them names the file. The bytes must outlive the stream.
class SaveBytesInStream final : public kj::MemoryInStream {
public:
    SaveBytesInStream(const kj::Array<uint8_t>& bytes, const kj::String& path)
        : MemoryInStream(bytes.data(), bytes.count(), path)
    {
    }
};

// Writes the save file at path (callers write it under its temporary name) whole or not at all
// (kj::writeFileWhole). Throws kj::IOException when the file cannot be written, leaving what
// was there.
void writeSaveFile(const char* path, const SaveHeaderAndData& save);

// The bytes writeSaveFile writes.
kj::Array<uint8_t> encodeSaveFile(const SaveHeaderAndData& save);
kj::Array<uint8_t> encodeRecoveryMarker(const kj::Array<SavePaths>& worlds);

// Reads a whole save from in into save. A damaged or truncated save, or one with bytes after
// its data, throws kj::SerializationError "damaged save file '%s': %s" with the stream's name;
// save is then left as it was.
void readSave(kj::InStream& in, SaveHeaderAndData& save);

// readSave on the file at path, which is only read; one that cannot be opened throws
// kj::IOException.
void readSaveFile(const char* path, SaveHeaderAndData& save);

// Reads the header object alone and stops there; errors as readSaveFile.
void readSaveHeader(const char* path, SaveDataHeader& header);

// The readers of the load path: log "Loading %s... ", then "ok!" or why not; a save older than
// minimumSaveVersion, or one that cannot be opened or is damaged in any way, gives an empty
// result. Never throw.
kj::Maybe<SaveDataHeader> readSaveHeader(const char* path);
kj::Maybe<SaveHeaderAndData> readSaveHeaderAndData(const char* path);

// The recovery marker: the check of a marker (below) around one kj::Array<SavePaths>, written
// (whole) and read like the save file. A marker written without the check is read as before.
void writeRecoveryMarker(const char* path, const kj::Array<SavePaths>& worlds);
void readRecoveryMarker(const char* path, kj::Array<SavePaths>& worlds);
// The archive alone: what markerArchive gives of a marker's bytes.
void readRecoveryMarker(kj::InStream& in, kj::Array<SavePaths>& worlds);

// The markers of a save ("S.recover", "S.slot") check their own bytes: the marker's magic word,
// the archive, then the CRC-32 of both (each word little-endian). Markers written without the
// check begin with the archive's first word, with which the magic shares no byte, so one changed
// byte never makes one form pass for the other.
inline constexpr uint32_t kRecoveryMarkerMagic = 0x31435254u; // "TRC1"
inline constexpr uint32_t kSlotMarkerMagic = 0x31535354u;     // "TSS1"
kj::Array<uint8_t> addMarkerCheck(uint32_t magic, const kj::Array<uint8_t>& archive);
// The archive of a marker's bytes: the checked part when they begin with magic, else all of them
// (a marker written without the check). Throws kj::SerializationError "damaged save file '%s':
// ..." naming path when the check is cut short or does not match.
kj::Array<uint8_t> markerArchive(uint32_t magic, const kj::Array<uint8_t>& bytes, const kj::String& path);
