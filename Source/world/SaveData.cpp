#include "world/SaveData.h"

#include "engine/io/FileStream.h"
#include "engine/io/WholeFile.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

SaveDataHeader::~SaveDataHeader() = default;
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
                  KJ_FIELD(fogOfWarPathOld), KJ_FIELD(dataPath), KJ_FIELD(dataPathWrite), KJ_FIELD(dataPathOld));

namespace {

// Reads the objects of in with read, which fills temporaries. A stream error or a mismatch
// becomes one SerializationError that names the stream; with wholeStream, bytes left after the
// objects are damage too.
template <class Read>
void readObjects(kj::InStream& in, bool wholeStream, Read&& read)
{
    try {
        kj::BinaryInArchiver reader(in);
        read(reader);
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
    out.close();
}

} // namespace

void writeSaveFile(const char* path, const SaveHeaderAndData& save)
{
    writeFile(path, [&](kj::BinaryOutArchiver& writer) {
        writer.writeValue(save.header);
        writer.writeValue(save.data);
    });
}

void readSave(kj::InStream& in, SaveHeaderAndData& save)
{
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
    readObjects(in, false, [&](kj::BinaryInArchiver& reader) { reader.readValue(read); });
    header = read;
}

void writeRecoveryMarker(const char* path, const kj::Array<SavePaths>& worlds)
{
    writeFile(path, [&](kj::BinaryOutArchiver& writer) { writer.writeValue(worlds); });
}

void readRecoveryMarker(const char* path, kj::Array<SavePaths>& worlds)
{
    kj::FileInStream in(path);
    kj::Array<SavePaths> read;
    readObjects(in, true, [&](kj::BinaryInArchiver& reader) { reader.readValue(read); });
    worlds = read;
}
