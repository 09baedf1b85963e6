/*
 * Turns save records into bytes and back through the reflection archivers. Reading goes through
 * readObjects into temporaries, so a caller's record changes only after the whole read has
 * succeeded. Recovery markers get one more layer: addMarkerCheck wraps the archive on the way out
 * and markerArchive unwraps it before decoding. Two families of readers sit on top, one that
 * throws and one, built on readForLoad, that logs the outcome and returns an empty result.
 */
#include "world/SaveData.h"

#include "engine/core/Crc32.h"
#include "engine/core/Exception.h"
#include "engine/io/FileStream.h"
#include "engine/io/Log.h"
#include "engine/io/MemoryStream.h"
#include "engine/io/WholeFile.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"
#include "worldgen/FileBytes.h"

#include <cstring>

SaveDataHeader::~SaveDataHeader() = default;
// Files are matched to these members by name, so renaming one breaks the match with saves already
// written.
KJ_REGISTER_CLASS(SaveDataHeader, kj::RTTINoParent, KJ_FIELD(version), KJ_FIELD(worldSeed), KJ_FIELD(player),
                  KJ_FIELD(areaName));

SaveData::~SaveData() = default;
KJ_REGISTER_CLASS(SaveData, kj::RTTINoParent, KJ_FIELD(worldId), KJ_FIELD(worldNameIndexMap),
                  KJ_FIELD(entrancePortalNameIndexMap), KJ_FIELD(objectNameMappingType), KJ_FIELD(playerCameraFov),
                  KJ_FIELD(questStorage), KJ_FIELD(isEntityTemplateNameDissolvedMap), KJ_FIELD(deathDealerInventory),
                  KJ_FIELD(entities), KJ_FIELD(shelvedPlayer), KJ_FIELD(clueSet),
                  KJ_FIELD(mainWorldLandmarks), KJ_FIELD(mainWorldLandmarkParamsArray),
                  KJ_FIELD(mainWorldAudibleAmbiences), KJ_FIELD(mainWorldParams), KJ_FIELD(snowPeakHostiles),
                  KJ_FIELD(worldOriginatorParams), KJ_FIELD(textSequenceTriggers), KJ_FIELD(bucketRandomIndicesDreams),
                  KJ_FIELD(isUsingGamePad));

SavePaths::~SavePaths() = default;
KJ_REGISTER_CLASS(SavePaths, kj::RTTINoParent, KJ_FIELD(isSavingNeeded), KJ_FIELD(staticEntityPath),
                  KJ_FIELD(savePath), KJ_FIELD(savePathWrite), KJ_FIELD(savePathOld), KJ_FIELD(dynamicEntityPath),
                  KJ_FIELD(dynamicEntityPathWrite), KJ_FIELD(dynamicEntityPathOld), KJ_FIELD(heightPath),
                  KJ_FIELD(heightPathWrite), KJ_FIELD(heightPathOld), KJ_FIELD(biomePath), KJ_FIELD(biomePathWrite),
                  KJ_FIELD(biomePathOld), KJ_FIELD(landscapePath), KJ_FIELD(landscapePathWrite),
                  KJ_FIELD(landscapePathOld), KJ_FIELD(occupationPath), KJ_FIELD(occupationPathWrite),
                  KJ_FIELD(occupationPathOld), KJ_FIELD(fogOfWarPath), KJ_FIELD(fogOfWarPathWrite),
                  KJ_FIELD(fogOfWarPathOld), KJ_FIELD(dataPath), KJ_FIELD(dataPathWrite), KJ_FIELD(dataPathOld), KJ_FIELD(savePhase));

namespace {

// Reads the objects of in with read, which fills temporaries. A stream error or a mismatch
// becomes one SerializationError that names the stream; with wholeStream, bytes left after the
// objects are damage too.
template <class Read>
void readObjects(kj::InStream& in, bool wholeStream, Read&& read)
{
    // Only kj::Exception is translated here; the RejectedVersion that readForLoad's callback
    // throws has no base class and passes through unchanged.
    try {
        kj::BinaryInArchiver reader(in, kj::UnknownEnumValues::Refused);
        read(reader);
        // Thrown inside the try so that the handler below adds the stream's name to this message
        // as well.
        if (wholeStream && in.getPosition() != in.getSize())
            throw kj::SerializationError(
                kj::String::format("%lld bytes after the last object", (long long)(in.getSize() - in.getPosition())));
    } catch (const kj::Exception& error) {
        throw kj::SerializationError(
            kj::String::format("damaged save file '%s': %s", in.getName().cStr(), error.getMessage()));
    }
}

// Serialises into memory first and writes the file whole: a failure on the way leaves the file
// that was there.
template <class Write>
void writeFile(const char* path, Write&& write)
{
    kj::WholeFileOutStream out(path);
    kj::BinaryOutArchiver writer(out);
    write(writer);
    // Reached only when write returned normally, so a callback that throws never gets as far as
    // closing the file.
    out.close();
}

template <class Write>
kj::Array<uint8_t> encode(Write&& write)
{
    kj::MemoryOutStream out;
    {
        // The block ends the archiver's life before the stream is flushed and its buffer taken.
        kj::BinaryOutArchiver writer(out);
        write(writer);
    }
    out.flush();
    kj::Array<uint8_t> bytes;
    bytes.swap(out.getArray());
    return bytes;
}

} // namespace

kj::Array<uint8_t> encodeSaveFile(const SaveHeaderAndData& save)
{
    // The header goes first so that a reader can check the version and stop before the data. Keep
    // this order in step with writeSaveFile and the readers.
    return encode([&](kj::BinaryOutArchiver& writer) {
        writer.writeValue(save.header);
        writer.writeValue(save.data);
    });
}

kj::Array<uint8_t> encodeRecoveryMarker(const kj::Array<SavePaths>& worlds)
{
    return addMarkerCheck(kRecoveryMarkerMagic,
                          encode([&](kj::BinaryOutArchiver& writer) { writer.writeValue(worlds); }));
}

namespace {

// The first word of a marker written without the check: the array's type, or the tag of the
// slot marker's phase.
constexpr bool sharesNoByte(uint32_t a, uint32_t b)
{
    // Compares like positions only: 0x01020304 and 0x04030201 hold the same values but differ at
    // each of the four positions, so they pass.
    for (int32_t i = 0; i < 4; ++i)
        if (((a >> (8 * i)) & 0xffu) == ((b >> (8 * i)) & 0xffu))
            return false;
    return true;
}
// A new magic that shares a byte with the old first word stops the build here, since markerArchive
// tells the two forms apart by that word alone.
static_assert(sharesNoByte(kRecoveryMarkerMagic, kj::crc32("Array")));
static_assert(sharesNoByte(kSlotMarkerMagic, kj::crc32("i32")));

} // namespace

kj::Array<uint8_t> addMarkerCheck(uint32_t magic, const kj::Array<uint8_t>& archive)
{
    kj::Array<uint8_t> bytes;
    // The 8 extra bytes are the magic and the checksum: an archive of 100 bytes gives 108, with
    // the archive at offset 4 and the checksum at 104.
    bytes.resize(archive.count() + 8);
    writeU32(bytes.data(), magic);
    if (!archive.isEmpty())
        std::memcpy(bytes.data() + 4, archive.data(), std::size_t(archive.count()));
    const int32_t checked = archive.count() + 4;
    // The checksum covers the magic too, so both parts must be in place before it is computed.
    writeU32(bytes.data() + checked, kj::crc32(bytes.data(), std::size_t(checked)));
    return bytes;
}

kj::Array<uint8_t> markerArchive(uint32_t magic, const kj::Array<uint8_t>& bytes, const kj::String& path)
{
    // With another first word, or too few bytes for one, the bytes pass on unchecked, and damage
    // in them can show only when they are decoded.
    if (bytes.count() < 4 || readU32(bytes.data()) != magic)
        return bytes;
    // Magic and checksum alone take 8 bytes, so 4 to 7 means a marker cut off after its magic.
    // Exactly 8 with a matching checksum is an empty archive.
    if (bytes.count() < 8)
        throw kj::SerializationError(kj::String::format("damaged save file '%s': no checksum", path.cStr()));
    const int32_t checked = bytes.count() - 4;
    if (kj::crc32(bytes.data(), std::size_t(checked)) != readU32(bytes.data() + checked))
        throw kj::SerializationError(
            kj::String::format("damaged save file '%s': checksum does not match", path.cStr()));
    kj::Array<uint8_t> archive;
    archive.resize(checked - 4);
    if (!archive.isEmpty())
        std::memcpy(archive.data(), bytes.data() + 4, std::size_t(archive.count()));
    return archive;
}

void writeSaveFile(const char* path, const SaveHeaderAndData& save)
{
    writeFile(path, [&](kj::BinaryOutArchiver& writer) {
        writer.writeValue(save.header);
        writer.writeValue(save.data);
    });
}

void readSave(kj::InStream& in, SaveHeaderAndData& save)
{
    // Both objects must decode before either is assigned; otherwise a good header followed by
    // damaged data would leave save half replaced.
    SaveHeaderAndData read;
    readObjects(in, true, [&](kj::BinaryInArchiver& reader) {
        reader.readValue(read.header);
        reader.readValue(read.data);
    });
    save.header = read.header;
    save.data = read.data;
}

void readSaveFile(const char* path, SaveHeaderAndData& save)
{
    kj::FileInStream in(path);
    readSave(in, save);
}

void readSaveHeader(const char* path, SaveDataHeader& header)
{
    kj::FileInStream in(path);
    SaveDataHeader read;
    // Bytes after the header are expected here, because the SaveData object follows it.
    readObjects(in, false, [&](kj::BinaryInArchiver& reader) { reader.readValue(read); });
    header = read;
}

void writeRecoveryMarker(const char* path, const kj::Array<SavePaths>& worlds)
{
    writeFileBytes(path, encodeRecoveryMarker(worlds));
}

void readRecoveryMarker(const char* path, kj::Array<SavePaths>& worlds)
{
    kj::Array<uint8_t> bytes;
    {
        // The file is read whole before any decoding, since the checksum at its end covers
        // everything before it.
        kj::FileInStream file(path);
        bytes = readStreamBytes(file);
    }
    const kj::String name(path);
    const kj::Array<uint8_t> archive = markerArchive(kRecoveryMarkerMagic, bytes, name);
    // The stream reads from archive's memory, so archive has to stay in scope until the decoding
    // is done.
    SaveBytesInStream in(archive, name);
    readRecoveryMarker(in, worlds);
}

void readRecoveryMarker(kj::InStream& in, kj::Array<SavePaths>& worlds)
{
    kj::Array<SavePaths> read;
    readObjects(in, true, [&](kj::BinaryInArchiver& reader) { reader.readValue(read); });
    worlds = read;
}

namespace {

// A save too old to read on.
struct RejectedVersion {
    uint32_t version;
};

// Reads the header (and with data the rest) of the save at path for the load path.
bool readForLoad(const char* path, SaveDataHeader& header, SaveData* data)
{
    print_message("Loading %s... ", path);
    try {
        kj::FileInStream in(path);
        SaveHeaderAndData read;
        // Without data only the header is read, so the check for leftover bytes is turned off.
        readObjects(in, data != nullptr, [&](kj::BinaryInArchiver& reader) {
            reader.readValue(read.header);
            // Tested before the data object is touched, so the rest of a too old save is never
            // decoded: version 13 is rejected, 14 goes on.
            if (read.header.version < minimumSaveVersion)
                throw RejectedVersion{read.header.version};
            if (data)
                reader.readValue(read.data);
        });
        header = read.header;
        if (data)
            *data = read.data;
        print_message("ok!\n");
        return true;
    } catch (const RejectedVersion& rejected) {
        print_message("Rejecting incompatible version %i (minimum supported version is %i)!\n", int(rejected.version),
                      int(minimumSaveVersion));
        return false;
    } catch (const std::exception& error) {
        // Also what a damaged file makes allocation or a container throw: never a failed start.
        print_message("%s\n", error.what());
        return false;
    }
}

} // namespace

kj::Maybe<SaveDataHeader> readSaveHeader(const char* path)
{
    kj::Maybe<SaveDataHeader> result;
    SaveDataHeader header;
    if (readForLoad(path, header, nullptr))
        result.set(header);
    return result;
}

kj::Maybe<SaveHeaderAndData> readSaveHeaderAndData(const char* path)
{
    kj::Maybe<SaveHeaderAndData> result;
    SaveHeaderAndData save;
    if (readForLoad(path, save.header, &save.data))
        result.set(save);
    return result;
}
