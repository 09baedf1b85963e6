// The records of a saved game: the byte forms of world records and containers, the save file's
// layout, fields missing, unknown, reordered and repeated, damaged and truncated files, and the
// recovery marker.
#include "engine/io/MemoryStream.h"
#include "engine/reflection/ReflectionContainers.h"
#include "world/SaveData.h"
#include "worldgen/Spawners.h"

#include "support/ArchiveSupport.h"
#include "support/FileSupport.h"
#include "support/WholeFileSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using kjtest::Builder;
using kjtest::Bytes;

// Built from the iterator pair, so the length comes from the string and zero bytes inside a binary
// file survive. A round trip through a C string would stop at the first zero.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Inverse of bytesOf; lets hand-built archives be joined and passed to the file helpers, which
// work with strings.
std::string textOf(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// A save whose fields are set away from their defaults in each kind of member.
SaveHeaderAndData filledSave()
{
    // Counterpart of expectFilled: a value changed here has to change there too. Each call builds
    // a new, independent save, which the refusal checks rely on.
    SaveHeaderAndData save;
    save.header.version = currentSaveVersion;
    save.header.worldSeed = 0xC0FFEE;
    save.header.player.templateName = "Player";
    save.header.areaName = "Ferry Landing in The River Country";
    save.data.worldId = WorldId("Interior-Crypt");
    // Set after construction so that identifier and filename differ. If the archive kept one and
    // derived the other from it, expectFilled would notice.
    save.data.worldId.identifier = "Interior-Crypt-Instance-02";
    *save.data.worldNameIndexMap.insert("Interior-Crypt", 0) = 2;
    save.data.playerCameraFov = 75.0f;
    save.data.questStorage.questFlags.insert("FirstSave");
    *save.data.isEntityTemplateNameDissolvedMap.insert("Ghost", false) = true;
    save.data.entities.emplace().templateName = "Dog";
    // insert returns a pointer to the stored value, and the next two statements write through it.
    // Nothing else is inserted into npcCategories in between, so the pointer still refers to the
    // entry in the map.
    ClueSetByNpcCategory* guards = save.data.clueSet.npcCategories.insert("Guard", ClueSetByNpcCategory());
    guards->leadingToRelicAt.insert("Landmark-Crypt", ClueSetByRelic())->insidePublic.append("Below the altar.");
    guards->generalClueCount = 3;
    // Only this one of the two ratios is moved. The other stays at its default of 0.33, so a
    // mix-up between the two fields shows in expectFilled.
    save.data.clueSet.ratioOfCluesLeadingToOtherRelics = 0.5f;
    WorldMapLandmark& crypt = save.data.mainWorldLandmarks.emplace();
    crypt.landmarkId = "Landmark-Crypt.txt-40-12";
    crypt.areaWU = {320.0f, 96.0f, 48.0f, 32.0f};
    crypt.baseObjectZ.set(14.0f);
    crypt.rotation = RotationType::Degrees270CCW;
    crypt.spawnedEntities.append(1207);
    GenLandmarkParams& cryptParams = save.data.mainWorldLandmarkParamsArray.emplace();
    cryptParams.filename = "Landmark-Crypt.txt";
    cryptParams.type = GenLandmarkType::BspDungeon;
    cryptParams.paramsBspDungeon.set(GenDungeonParams());
    // The element is an owning pointer to a command of a concrete type. Reading it back therefore
    // means creating an object of the right class, which expectFilled verifies through name().
    cryptParams.paramsBspDungeon->socketCommands.emplace().reset(new GenCmdRoomCenter());
    // The name is set while the pointer still has its concrete type, because the array holds
    // spawners through their base, GenSpawner. After the append the shared pointer owns the
    // object.
    auto* bones = new SpawnerObject();
    bones->name = "Bones";
    cryptParams.spawners.append(kj::SharedPtr<GenSpawner>(bones));
    cryptParams.roads.emplace().points.emplace().position = {1.0f, 2.0f, 3.0f};
    save.data.mainWorldParams.roadModifiers.insert("Road", RoadModifier())->width = 4.0f;
    save.data.snowPeakHostiles.append(41);
    save.data.worldOriginatorParams.playerPosition.set(kj::Vector3<float>{1.0f, 2.0f, 3.0f});
    save.data.worldOriginatorParams.timeOfDay = 18.5f;
    save.data.textSequenceTriggers.emplace().flag = "Dreamt";
    // The default is false, so true can only come from a stored value. The field is also the last
    // one of the data record, and the older-writer test cuts it off the end.
    save.data.isUsingGamePad = true;
    return save;
}

// Checks a save against the values set by filledSave, both after a successful read and after a
// refused one that must change nothing. Counts, lookups and optional values are mostly asserted
// before they are used. A failed ASSERT leaves only this function; the calling test carries on.
void expectFilled(const SaveHeaderAndData& save)
{
    EXPECT_EQ(save.header.version, currentSaveVersion);
    EXPECT_EQ(save.header.worldSeed, 0xC0FFEEu);
    EXPECT_EQ(save.header.player.templateName, "Player");
    EXPECT_EQ(save.header.areaName, "Ferry Landing in The River Country");
    EXPECT_EQ(save.data.worldId.identifier, "Interior-Crypt-Instance-02");
    EXPECT_EQ(save.data.worldId.filename, "Interior-Crypt");
    ASSERT_NE(save.data.worldNameIndexMap.find("Interior-Crypt"), nullptr);
    EXPECT_EQ(*save.data.worldNameIndexMap.find("Interior-Crypt"), 2);
    EXPECT_EQ(save.data.playerCameraFov, 75.0f);
    EXPECT_TRUE(save.data.questStorage.questFlags.contains("FirstSave"));
    ASSERT_NE(save.data.isEntityTemplateNameDissolvedMap.find("Ghost"), nullptr);
    EXPECT_TRUE(*save.data.isEntityTemplateNameDissolvedMap.find("Ghost"));
    ASSERT_EQ(save.data.entities.count(), 1);
    EXPECT_EQ(save.data.entities[0].templateName, "Dog");
    const ClueSetByNpcCategory* guards = save.data.clueSet.npcCategories.find("Guard");
    ASSERT_NE(guards, nullptr);
    EXPECT_EQ(guards->generalClueCount, 3);
    ASSERT_NE(guards->leadingToRelicAt.find("Landmark-Crypt"), nullptr);
    ASSERT_EQ(guards->leadingToRelicAt.find("Landmark-Crypt")->insidePublic.count(), 1);
    EXPECT_EQ(guards->leadingToRelicAt.find("Landmark-Crypt")->insidePublic[0], "Below the altar.");
    EXPECT_EQ(save.data.clueSet.ratioOfCluesLeadingToOtherRelics, 0.5f);
    // Not set by filledSave, so this is the default value, kept through writing and reading.
    EXPECT_EQ(save.data.clueSet.ratioOfCluesLeadingToThisRelic, 0.33f);
    ASSERT_EQ(save.data.mainWorldLandmarks.count(), 1);
    const WorldMapLandmark& crypt = save.data.mainWorldLandmarks[0];
    EXPECT_EQ(crypt.landmarkId, "Landmark-Crypt.txt-40-12");
    EXPECT_EQ(crypt.areaWU.width, 48.0f);
    EXPECT_EQ(crypt.baseObjectZ.value(), 14.0f);
    EXPECT_EQ(crypt.rotation, RotationType::Degrees270CCW);
    ASSERT_EQ(crypt.spawnedEntities.count(), 1);
    EXPECT_EQ(crypt.spawnedEntities[0], 1207);
    ASSERT_EQ(save.data.mainWorldLandmarkParamsArray.count(), 1);
    const GenLandmarkParams& cryptParams = save.data.mainWorldLandmarkParamsArray[0];
    EXPECT_EQ(cryptParams.filename, "Landmark-Crypt.txt");
    ASSERT_TRUE(cryptParams.paramsBspDungeon.hasValue());
    ASSERT_EQ(cryptParams.paramsBspDungeon->socketCommands.count(), 1);
    ASSERT_TRUE(cryptParams.paramsBspDungeon->socketCommands[0]);
    EXPECT_STREQ(cryptParams.paramsBspDungeon->socketCommands[0]->name(), "GenCmdRoomCenter");
    ASSERT_EQ(cryptParams.spawners.count(), 1);
    // The dynamic_cast proves that the element came back as a SpawnerObject and not merely as some
    // GenSpawner. The unchecked static_cast on the next line depends on it.
    ASSERT_NE(dynamic_cast<const SpawnerObject*>(cryptParams.spawners[0].get()), nullptr);
    EXPECT_EQ(static_cast<const SpawnerObject&>(*cryptParams.spawners[0]).name, "Bones");
    ASSERT_EQ(cryptParams.roads.count(), 1);
    EXPECT_EQ(cryptParams.roads[0].points[0].position.z, 3.0f);
    ASSERT_NE(save.data.mainWorldParams.roadModifiers.find("Road"), nullptr);
    EXPECT_EQ(save.data.mainWorldParams.roadModifiers.find("Road")->width, 4.0f);
    ASSERT_EQ(save.data.snowPeakHostiles.count(), 1);
    EXPECT_EQ(save.data.snowPeakHostiles[0], 41);
    ASSERT_TRUE(save.data.worldOriginatorParams.playerPosition.hasValue());
    EXPECT_EQ(save.data.worldOriginatorParams.playerPosition->z, 3.0f);
    EXPECT_EQ(save.data.worldOriginatorParams.timeOfDay, 18.5f);
    ASSERT_EQ(save.data.textSequenceTriggers.count(), 1);
    EXPECT_EQ(save.data.textSequenceTriggers[0].flag, "Dreamt");
    EXPECT_TRUE(save.data.isUsingGamePad);
}

// Fixes the exact bytes, so a change of the archive layout that would make stored files unreadable
// fails here even when writer and reader still agree with each other.
TEST(WorldArchive, TheRoadModifierEmptyArrayAndEmptyHashByteForByte)
{
    RoadModifier road;
    road.width = 2.5f;
    // An object is its type's CRC, the number of fields, and for each field the CRC of its name,
    // the size of the value and the value with its own type tag. Here that is 4 + 4 + 4 + 4 + 8 =
    // 24 bytes, where the 8 is the float's tag plus its four bytes.
    const Bytes roadBytes = Builder()
                                .u32(kj::crc32("RoadModifier"))
                                .u32(1)
                                .u32(kj::crc32("width"))
                                .u32(8)
                                .taggedFloat(2.5f)
                                .bytes;
    ASSERT_EQ(roadBytes.size(), 24u);
    EXPECT_EQ(kjtest::writeValue(road), roadBytes);
    RoadModifier roadBack;
    kjtest::readValue(roadBytes, roadBack);
    EXPECT_EQ(roadBack.width, 2.5f);

    // An array is its tag followed by a tagged i32 count: 4 + 4 + 4 = 12 bytes. The element type
    // is not recorded, which is why two different element types give the same bytes below.
    const Bytes emptyArray = Builder().u32(kj::crc32("Array")).tagged("i32", 0).bytes;
    ASSERT_EQ(emptyArray.size(), 12u);
    EXPECT_EQ(kjtest::writeValue(kj::Array<DreamRecipe>()), emptyArray);
    EXPECT_EQ(kjtest::writeValue(kj::Array<SavePaths>()), emptyArray);
    // Starts with one element so that a count of zero after the read shows that the element was
    // removed.
    kj::Array<DreamRecipe> recipes;
    recipes.emplace();
    kjtest::readValue(emptyArray, recipes);
    EXPECT_EQ(recipes.count(), 0);

    // A hash stores its count as a tagged u16, not an i32, so it takes 4 + 4 + 2 = 10 bytes.
    // Neither key nor value type appears in it.
    const Bytes emptyHash = Builder().u32(kj::crc32("Hash")).u32(kj::crc32("u16")).u16(0).bytes;
    ASSERT_EQ(emptyHash.size(), 10u);
    EXPECT_EQ(kjtest::writeValue(kj::Hash<kj::String, RoadModifier>()), emptyHash);
    EXPECT_EQ(kjtest::writeValue(kj::Hash<kj::String, bool>()), emptyHash);
    kj::Hash<kj::String, DisposableEntitySpawner> spawners;
    spawners.insert("Forest", DisposableEntitySpawner());
    kjtest::readValue(emptyHash, spawners);
    EXPECT_EQ(spawners.count(), 0) << "reading a hash replaces its entries";
}

// An array of dream recipes of the given worlds, each with the field world alone.
Bytes recipesOf(const std::vector<const char*>& worlds)
{
    // Each element carries its own type tag and a field count of 1, so entrance is absent from the
    // archive. That lets a reader be checked for what it does with a field that was not stored.
    Builder array;
    array.u32(kj::crc32("Array")).tagged("i32", uint32_t(worlds.size()));
    for (const char* world : worlds)
        array.u32(kj::crc32("DreamRecipe")).u32(1).field("world", kjtest::writeValue(kj::String(world)));
    return array.bytes;
}

// Arrays of records and hashes treat existing content differently: an array reuses the elements it
// already has, while a hash is emptied and filled anew.
TEST(WorldArchive, RecordArraysReadInPlaceAndHashesKeepRepeatedKeys)
{
    struct Case {
        const char* what;
        std::vector<const char*> stored;
        const char* lastEntrance; // of the last element after the read
    };
    const Case cases[] = {
        {"as many: the elements stay and only the stored fields change", {"A", "B"}, "Shore"},
        {"fewer: the surplus goes", {"A"}, "Gate"},
        {"more: the added ones start at their defaults", {"A", "B", "C"}, ""},
    };
    // The array starts as Gate, Shore. Storing A, B leaves Shore last; storing A alone cuts the
    // array to the Gate element; storing A, B, C adds a third element whose entrance is empty. The
    // worlds are overwritten each time, the entrances never.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Array<DreamRecipe> recipes;
        recipes.emplace().entrance = "Gate";
        recipes.emplace().entrance = "Shore";
        kjtest::readValue(recipesOf(c.stored), recipes);
        ASSERT_EQ(recipes.count(), int32_t(c.stored.size()));
        for (std::size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_EQ(recipes[int32_t(i)].world, c.stored[i]);
        EXPECT_EQ(recipes[recipes.count() - 1].entrance, c.lastEntrance);
    }

    // A key held twice is stored twice and read back as two entries; a lookup finds the same one
    // as before, the later inserted.
    kj::Hash<kj::String, RoadModifier> source;
    source.insert("Road", RoadModifier())->width = 2.0f;
    source.insert("Road", RoadModifier())->width = 6.0f;
    // Establishes that the source itself finds the later entry before the archive is involved. The
    // stored order then has to keep 6.0 in front of 2.0 for lookups after reading.
    ASSERT_EQ(source.find("Road")->width, 6.0f);
    kj::Hash<kj::String, RoadModifier> roads;
    // An entry the archive does not hold; it has to be gone afterwards, so the count is 2 and not
    // 3.
    roads.insert("Track", RoadModifier());
    kjtest::readValue(kjtest::writeValue(source), roads);
    EXPECT_EQ(roads.count(), 2);
    EXPECT_EQ(roads.find("Track"), nullptr);
    ASSERT_NE(roads.find("Road"), nullptr);
    EXPECT_EQ(roads.find("Road")->width, 6.0f);
}

// The attribute is how generic code fills an array whose element type it knows only at run time.
// It has to grow the array just as typed code would.
TEST(WorldArchive, TheArrayAttributeGrowsByDoublingAndClearKeepsTheRoom)
{
    const auto* attribute = kj::typeOf<kj::Array<SavePaths>>()->findAttrib<kj::RTTIAttribValueContainer>();
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->getValueType(), kj::typeOf<SavePaths>());
    kj::Array<SavePaths> worlds;
    // Capacity after each of five appends: the first takes room for 4, the next three fit, and the
    // fifth doubles it to 8.
    const int32_t capacities[] = {4, 4, 4, 4, 8};
    for (int32_t expected : capacities) {
        // The cast is not checked at run time, so it relies on the getValueType comparison above.
        // The address is compared with the last element after the append, since growing may move
        // the elements.
        auto* added = static_cast<SavePaths*>(attribute->appendDefault(&worlds));
        EXPECT_EQ(added, &worlds[worlds.count() - 1]);
        EXPECT_TRUE(added->isSavingNeeded);
        EXPECT_EQ(worlds.capacity(), expected);
    }
    attribute->clear(&worlds);
    EXPECT_EQ(worlds.count(), 0);
    EXPECT_EQ(worlds.capacity(), 8);
}

// Record types can be looked up by name, but container types cannot. An array's name and id are
// those of "Array" whatever it holds, so a lookup by that name could not tell one element type
// from another.
TEST(WorldArchive, ContainerTypesAreUnregisteredAndPlain)
{
    EXPECT_EQ(kj::findTypeByName("SaveData"), kj::typeOf<SaveData>());
    EXPECT_EQ(kj::findTypeByName("WorldParams"), kj::typeOf<WorldParams>());
    const kj::RTTIType* markers = kj::typeOf<kj::Array<SavePaths>>();
    const kj::RTTIType* backgrounds = kj::typeOf<kj::Hash<kj::String, GenBackground>>();
    EXPECT_STREQ(markers->name, "Array");
    EXPECT_STREQ(backgrounds->name, "Hash");
    EXPECT_EQ(markers->id, kj::crc32("Array"));
    EXPECT_TRUE(markers->ops.isPlain);
    EXPECT_TRUE(backgrounds->ops.isPlain);
    // The lookup may give nothing or some other type; it must only not give this instance.
    EXPECT_NE(kj::findTypeByName("Array"), markers);
    EXPECT_NE(kj::findTypeByName("Hash"), backgrounds);
}

// Walks the file by offset. The header's tag and field count take 8 bytes, then each field has an
// id, a size and a value. The two u32 fields take 16 bytes each, which puts the third field's id
// at 40, its size at 44 and its value at 48.
TEST(SaveFile, TheHeaderComesFirstThenTheDataWithEveryField)
{
    kjtest::TempDir dir;
    const std::string path = dir.file("Slot1.sav");
    SaveHeaderAndData save;
    save.header.version = currentSaveVersion;
    save.header.worldSeed = 77;
    writeSaveFile(path.c_str(), save);
    const Bytes file = bytesOf(kjtest::readFile(path));

    ASSERT_GT(file.size(), 48u);
    EXPECT_EQ(kjtest::u32At(file, 0), kj::crc32("SaveDataHeader"));
    EXPECT_EQ(kjtest::u32At(file, 4), 4u);
    // The field ids in this walk are literals, not computed from names, so a changed id fails here
    // instead of silently orphaning the field in existing saves.
    EXPECT_EQ(kjtest::u32At(file, 8), 0xBF1CD3C3u);
    EXPECT_EQ(kjtest::u32At(file, 12), 8u);
    EXPECT_EQ(kjtest::u32At(file, 16), kj::crc32("u32"));
    // The literal has to follow currentSaveVersion, which was written into the header above;
    // raising the version means changing this line.
    EXPECT_EQ(kjtest::u32At(file, 20), 34u);
    EXPECT_EQ(kjtest::u32At(file, 24), 0xD682442Fu);
    EXPECT_EQ(kjtest::u32At(file, 28), 8u);
    EXPECT_EQ(kjtest::u32At(file, 32), kj::crc32("u32"));
    EXPECT_EQ(kjtest::u32At(file, 36), 77u);
    EXPECT_EQ(kjtest::u32At(file, 40), 0x98197A65u);
    // The third field's value varies in length, so the position of the fourth field has to be
    // computed from the stored size.
    const std::size_t areaName = 48 + kjtest::u32At(file, 44);
    EXPECT_EQ(kjtest::u32At(file, 48), kj::crc32("SpawnEntityInfo"));
    EXPECT_EQ(kjtest::u32At(file, areaName), 0x21AA707Eu);

    // The data object follows the header and ends the file; every field is written, the empty
    // containers too.
    const std::size_t data = areaName + 8 + kjtest::u32At(file, areaName + 4);
    const Bytes dataObject(file.begin() + std::ptrdiff_t(data), file.end());
    EXPECT_EQ(kjtest::u32At(dataObject, 0), kj::crc32("SaveData"));
    const kj::RTTIFieldList& fields = kj::typeOf<SaveData>()->fields();
    // The count is asserted first, then the ids are compared in declared order. A field skipped
    // because it holds its default would fail here.
    ASSERT_EQ(kjtest::u32At(dataObject, 4), uint32_t(fields.count()));
    const std::vector<uint32_t> ids = kjtest::fieldIdsOf(dataObject);
    for (int32_t i = 0; i < fields.count(); ++i)
        EXPECT_EQ(ids[std::size_t(i)], fields[i].nameCrc) << fields[i].name;

    // Both values are moved away from their defaults before the read. Getting 60 and 0.33 back
    // shows that defaults are really stored and overwrite what the record held.
    SaveHeaderAndData back;
    back.data.playerCameraFov = 1.0f;
    back.data.clueSet.ratioOfCluesLeadingToThisRelic = 1.0f;
    readSaveFile(path.c_str(), back);
    EXPECT_EQ(back.header.worldSeed, 77u);
    EXPECT_EQ(back.data.playerCameraFov, 60.0f);
    EXPECT_EQ(back.data.clueSet.ratioOfCluesLeadingToThisRelic, 0.33f);
    EXPECT_EQ(back.data.clueSet.ratioOfCluesLeadingToOtherRelics, 0.33f);
    EXPECT_EQ(back.header.player.entityId, -1);
}

TEST(SaveFile, AFilledSaveRoundTripsAndTheHeaderReadsAlone)
{
    kjtest::TempDir dir;
    const std::string path = dir.file("Slot2.sav");
    writeSaveFile(path.c_str(), filledSave());
    SaveHeaderAndData back;
    readSaveFile(path.c_str(), back);
    expectFilled(back);

    // The same file is read again for its header only, so the reader has to stop at the header's
    // end and accept the data that follows.
    SaveDataHeader header;
    readSaveHeader(path.c_str(), header);
    EXPECT_EQ(header.areaName, "Ferry Landing in The River Country");
    EXPECT_EQ(header.worldSeed, 0xC0FFEEu);
}

// A header object of the given fields, by hand.
Bytes headerWith(const std::vector<std::pair<const char*, Bytes>>& fields)
{
    // The list is written as given, with repeated and unknown names kept and the count equal to
    // its length. Serializing a real SaveDataHeader could not produce such objects.
    Builder object;
    object.u32(kj::crc32("SaveDataHeader")).u32(uint32_t(fields.size()));
    for (const auto& [name, value] : fields)
        object.field(name, value);
    return object.bytes;
}

TEST(SaveFile, HeaderFieldsMissingUnknownReorderedOrRepeated)
{
    const Bytes version = Builder().tagged("u32", 34).bytes;
    const Bytes seed = Builder().tagged("u32", 9).bytes;
    const Bytes laterSeed = Builder().tagged("u32", 12).bytes;
    const Bytes area = kjtest::writeValue(kj::String("Wilderness"));
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> fields;
        uint32_t version;
        uint32_t seed;
        const char* area;
    };
    const Case cases[] = {
        {"declared order", {{"version", version}, {"worldSeed", seed}, {"areaName", area}}, 34, 9, "Wilderness"},
        {"reversed", {{"areaName", area}, {"worldSeed", seed}, {"version", version}}, 34, 9, "Wilderness"},
        {"unknown fields between",
         {{"playTime", seed}, {"worldSeed", seed}, {"thumbnail", area}, {"areaName", area}},
         0,
         9,
         "Wilderness"},
        {"missing fields keep their defaults", {{"worldSeed", seed}}, 0, 9, ""},
        {"repeated: the later value stays", {{"worldSeed", seed}, {"version", version}, {"worldSeed", laterSeed}}, 34, 12, ""},
        {"none", {}, 0, 0, ""},
    };
    // A new header for each case, so an expected 0 or empty string means that the field kept its
    // default. None of the cases stores the player, whose scale factor must stay 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SaveDataHeader header;
        kjtest::readValue(headerWith(c.fields), header);
        EXPECT_EQ(header.version, c.version);
        EXPECT_EQ(header.worldSeed, c.seed);
        EXPECT_EQ(header.areaName, c.area);
        EXPECT_EQ(header.player.scaleFactor, 1.0f);
    }

    // A value of another type than the field's fails the read and names both types.
    SaveDataHeader header;
    // A float and a u32 are both four bytes, so the size cannot reveal the mismatch; only the type
    // tag in front of the value does.
    const std::string message =
        kjtest::messageOf([&] { kjtest::readValue(headerWith({{"version", Builder().taggedFloat(1.0f).bytes}}), header); });
    EXPECT_NE(message.find("unmatched basic type: expecting u32, got float"), std::string::npos) << message;
}

TEST(SaveFile, ASaveOfAnOlderWriterWithoutTheGamepadFlagLoads)
{
    SaveHeaderAndData save = filledSave();
    Bytes data = kjtest::writeValue(save.data);
    // The flag is the last field: drop its record and count one field less.
    const std::size_t flagRecord = 8 + 5; // id, size, "bool" tag and one byte
    // Guards the cut below: the 13 bytes at the end must really be this flag's record. A field
    // declared after it in SaveData makes this assertion fail, and the cut then has to be made
    // elsewhere.
    ASSERT_EQ(kjtest::u32At(data, data.size() - flagRecord), kj::crc32("isUsingGamePad"));
    data = Bytes(data.begin(), data.end() - std::ptrdiff_t(flagRecord));
    // The count sits at offset 4, behind the type tag. It must drop along with the record, or the
    // reader would expect one more field past the end of the data.
    const uint32_t count = kjtest::u32At(data, 4) - 1;
    std::memcpy(data.data() + 4, &count, 4);

    kjtest::TempDir dir;
    const std::string path = dir.file("Old.sav");
    kjtest::writeFile(path, textOf(kjtest::writeValue(save.header)) + textOf(data));
    SaveHeaderAndData back;
    readSaveFile(path.c_str(), back);
    EXPECT_FALSE(back.data.isUsingGamePad);
    // The older file leaves the flag at false while expectFilled demands true, so it is set by
    // hand to compare the remaining fields.
    back.data.isUsingGamePad = true; // the rest is intact
    expectFilled(back);
}

TEST(SaveFile, EveryTruncationOrDamageIsAnErrorThatLeavesTheRecordsAsTheyWere)
{
    // Differs from filledSave in the fields it sets, so a partly applied read would show. The
    // landmark, nested point list and spawner make cuts fall inside nested records too. Each byte
    // added here means one more read in the loop below.
    SaveHeaderAndData small;
    small.header.version = currentSaveVersion;
    small.header.areaName = "Wilderness";
    small.data.snowPeakHostiles.append(3);
    small.data.mainWorldLandmarks.emplace().landmarkId = "Landmark-Well.txt-3-4";
    GenLandmarkParams& well = small.data.mainWorldLandmarkParamsArray.emplace();
    well.areas.emplace().points.append({1.0f, 2.0f});
    well.spawners.append(kj::SharedPtr<GenSpawner>(new SpawnerEntrancePortal()));
    Bytes bytes = kjtest::writeValue(small.header);
    const Bytes data = kjtest::writeValue(small.data);
    bytes.insert(bytes.end(), data.begin(), data.end());

    // A fresh filled save each time: a copy would take the dungeon commands of its source.
    auto expectRefused = [&](const Bytes& content, const std::string& what) {
        SCOPED_TRACE(what);
        kj::MemoryInStream in(content.data(), int32_t(content.size()));
        SaveHeaderAndData save = filledSave();
        // Stays in place if readSave does not throw, and then fails the prefix check. Only
        // kj::SerializationError is caught, so an exception of an unrelated type ends the test as
        // a failure.
        std::string message = "<no exception>";
        try {
            readSave(in, save);
        } catch (const kj::SerializationError& error) {
            message = error.what();
        }
        // rfind with position 0 matches only at the start of the text, so the message must begin
        // with this prefix.
        EXPECT_EQ(message.rfind("damaged save file '", 0), 0u) << message;
        expectFilled(save);
    };
    // Runs from the empty input to one byte short of the whole, which would load. Among the cuts
    // is the one exactly between header and data, where the header is complete but the save must
    // still be refused.
    for (std::size_t size = 0; size < bytes.size(); ++size)
        expectRefused(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(size)), "cut at " + std::to_string(size));
    // The data object has to end the input: complete records followed by a leftover byte are
    // refused as well.
    Bytes longer = bytes;
    longer.push_back('x');
    expectRefused(longer, "a byte after the data");
    Bytes wrongTag = bytes;
    // Flips one bit of the header's type tag, leaving the length and the rest of the content
    // unchanged.
    wrongTag[0] ^= 1;
    expectRefused(wrongTag, "another type's tag");
}

TEST(SaveFile, ADamagedFileIsNamedAndOnlyRead)
{
    kjtest::TempDir dir;
    const std::string whole = dir.file("Whole.sav");
    writeSaveFile(whole.c_str(), filledSave());
    const std::string bytes = kjtest::readFile(whole);
    // Nothing at all, a cut inside the header's field count (bytes 4 to 7), half of the file, and
    // all but its last byte.
    for (std::size_t size : {std::size_t(0), std::size_t(7), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(size);
        const std::string path = dir.file("Damaged.sav");
        kjtest::writeFile(path, bytes.substr(0, size));
        SaveHeaderAndData save;
        // Marks the record, so that a header applied before the data proved to be damaged would be
        // seen.
        save.header.areaName = "Kept";
        const std::string message = kjtest::messageOf([&] { readSaveFile(path.c_str(), save); });
        EXPECT_EQ(message.rfind("damaged save file '" + path + "': ", 0), 0u) << message;
        EXPECT_EQ(save.header.areaName, "Kept");
        EXPECT_EQ(kjtest::readFile(path), bytes.substr(0, size)) << "the file is only read";
        SaveDataHeader header;
        // The header's bytes lead the file, so its serialized size is the limit below which a
        // header-only read must fail. Above it the read succeeds although the data is cut, so a
        // readable header does not mean that the save loads.
        if (size < kjtest::writeValue(filledSave().header).size())
            EXPECT_THROW(readSaveHeader(path.c_str(), header), kj::SerializationError);
        else
            EXPECT_NO_THROW(readSaveHeader(path.c_str(), header)) << "the header alone is whole";
    }

    // A file that is not there is not a damaged save.
    SaveHeaderAndData save;
    // A missing file gives kj::IOException, so callers can tell it from a save that exists but is
    // damaged.
    EXPECT_THROW(readSaveFile(dir.file("Missing.sav").c_str(), save), kj::IOException);
}

TEST(RecoveryMarker, WorldsRoundTripAndAnEmptyMarkerNamesNoFiles)
{
    const SavePaths fresh;
    EXPECT_TRUE(fresh.isSavingNeeded);
    const Bytes freshObject = kjtest::writeValue(fresh);
    EXPECT_EQ(kjtest::u32At(freshObject, 0), kj::crc32("SavePaths"));
    // A field added to SavePaths changes this count.
    EXPECT_EQ(kjtest::u32At(freshObject, 4), 27u) << "26 names and the save's phase";

    kjtest::TempDir dir;
    const std::string path = dir.file("Slot1.recover");
    kj::Array<SavePaths> worlds;
    writeRecoveryMarker(path.c_str(), worlds);
    // The marker's magic, the archive, the CRC-32 of both.
    const Bytes empty = bytesOf(kjtest::readFile(path));
    Builder checked = Builder().u32(kRecoveryMarkerMagic).u32(kj::crc32("Array")).tagged("i32", 0);
    // The checksum is computed before it is appended, so it covers the magic and the archive but
    // not itself. The empty marker is 4 + 12 + 4 = 20 bytes.
    checked.u32(kj::crc32(checked.bytes.data(), checked.bytes.size()));
    EXPECT_EQ(empty, checked.bytes);
    kj::Array<SavePaths> back;
    back.emplace();
    readRecoveryMarker(path.c_str(), back);
    EXPECT_EQ(back.count(), 0);

    SavePaths& main = worlds.emplace();
    main.savePath = "Saves/Slot1.sav";
    main.savePathWrite = "Saves/Slot1.sav.write";
    main.dataPathOld = "Saves/Slot1-World-Data.cache.old";
    // The second world sets isSavingNeeded against its default of true and leaves most paths
    // empty, so the flag must come from the file and unset paths must come back empty.
    SavePaths& crypt = worlds.emplace();
    crypt.isSavingNeeded = false;
    crypt.staticEntityPath = "Saves/Slot1-Interior-Crypt-StaticEntities.cache";
    // Written over the empty marker at the same path, whose content has to be replaced entirely.
    writeRecoveryMarker(path.c_str(), worlds);
    readRecoveryMarker(path.c_str(), back);
    ASSERT_EQ(back.count(), 2);
    EXPECT_TRUE(back[0].isSavingNeeded);
    EXPECT_EQ(back[0].savePathWrite, "Saves/Slot1.sav.write");
    EXPECT_EQ(back[0].dataPathOld, "Saves/Slot1-World-Data.cache.old");
    EXPECT_FALSE(back[1].isSavingNeeded);
    EXPECT_EQ(back[1].staticEntityPath, "Saves/Slot1-Interior-Crypt-StaticEntities.cache");
    EXPECT_EQ(back[1].savePath, "");
}

// Both files are written whole: a write that fails on the way throws and leaves the file before.
TEST(SaveFile, AFailedWriteThrowsAndKeepsTheFileBefore)
{
    kjtest::TempDir dir;
    const std::string path = dir.file("Slot1.file");
    kj::Array<SavePaths> worlds;
    worlds.emplace().savePath = "Saves/Slot1.sav";
    // Both writers share one path. The second case first replaces the save with a marker, and each
    // case compares against the content it wrote itself.
    const struct {
        const char* file;
        std::function<void()> write;
    } cases[] = {
        {"save", [&] { writeSaveFile(path.c_str(), filledSave()); }},
        {"recovery marker", [&] { writeRecoveryMarker(path.c_str(), worlds); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Has to succeed, as it provides the content to be preserved. It therefore runs before the
        // failure helper exists.
        c.write();
        const std::string before = kjtest::readFile(path);
        // Makes whole-file writes fail while it is in scope. It is destroyed at the end of each
        // round, so the first write of the next case works again.
        kjtest::FailingWholeFileWrites failing;
        EXPECT_THROW(c.write(), kj::IOException);
        EXPECT_EQ(kjtest::readFile(path), before);
    }
}

} // namespace
