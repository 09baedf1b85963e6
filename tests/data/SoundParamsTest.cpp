// The ambience sound records: registration, fields and defaults, the enums, text and binary forms,
// copies, and the game's sound settings file with the sounds it names.
#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/WinFileSystem.h"
#include "engine/sound/WavReader.h"
#include "engine/text/ConfigParser.h"
#include "engine/text/ReflectParser.h"
#include "world/SoundParams.h"

#include "support/ArchiveSupport.h"
#include "support/RoundTripSupport.h"
#include "support/SchemaSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// Parses into a value the caller owns, with T's type object telling the parser which fields exist.
// The file name is only a label for the source. Refused text ends in an exception, which the
// caller has to expect.
template <class T>
void parseText(T& value, const char* text)
{
    kj::ReflectParser parser;
    parser.setSource("test.txt", text);
    parser.parseValue(&value, kj::typeOf<T>());
}

// One expected field; its place in the list is part of the check, since fields are compared by
// index.
struct FieldRow {
    const char* name;
    const char* type;  // the field type's type-object name
    const char* fresh; // as kjtest::describeValue spells it
};

// One expected record. Adding, removing or moving a field in a record must be repeated in its row,
// or the count or a name will no longer match.
struct RecordRow {
    const kj::RTTITypeClass* type;
    const char* name;
    std::vector<FieldRow> fields;
};

// A fresh SoundRandom and SoundAmbience held by value.
const char kFreshRandom[] = "{sounds: [], intervalRange: (1, 1), volumeRange: (1, 1), addSoundDurationToInterval: true, "
                            "isAudibleIndoors: true, isGlobalReverbAndEchoAllowed: true, channels: [], timer: -1, "
                            "volume: 0}";
// Built from the text of a fresh SoundRandom, so a changed default there is edited in one place.
// The rows below keep pointers from c_str(), which stay valid because this string is constant and
// lives as long as the program.
const std::string kFreshAmbience = std::string("{loops: [], reverbDecayTime: 0, randomSounds: [], maskingSound: ") +
                                   kFreshRandom +
                                   ", volume: 0, targetVolume: 0, occlusionCutOffHz: 22000, "
                                   "targetOcclusionCutOffHz: 22000, isMaskingSoundPlayed: false, "
                                   "isNightFadeEnabled: false}";

TEST(SoundParams, EachRecordIsRegisteredWithItsFieldsInOrderAndTheirDefaults)
{
    const RecordRow rows[] = {
        {kj::typeOf<SoundLoop>(), "SoundLoop",
         {{"name", "String", "\"\""},
          {"volume", "float", "1"},
          {"volumeFadeDuration", "float", "2"},
          {"volumeFadeDurationNight", "float", "10"},
          {"channel", "u64", "0"},
          {"currentVolume", "float", "0"}}},
        {kj::typeOf<SoundRandom>(), "SoundRandom",
         {{"sounds", "Array", "[]"},
          {"intervalRange", "Vector2", "(1, 1)"},
          {"volumeRange", "Vector2", "(1, 1)"},
          {"addSoundDurationToInterval", "bool", "true"},
          {"isAudibleIndoors", "bool", "true"},
          {"isGlobalReverbAndEchoAllowed", "bool", "true"},
          {"channels", "Array", "[]"},
          {"timer", "float", "-1"},
          {"volume", "float", "0"}}},
        {kj::typeOf<SoundAmbience>(), "SoundAmbience",
         {{"loops", "Array", "[]"},
          {"reverbDecayTime", "float", "0"},
          {"randomSounds", "Array", "[]"},
          {"maskingSound", "SoundRandom", kFreshRandom},
          {"volume", "float", "0"},
          {"targetVolume", "float", "0"},
          {"occlusionCutOffHz", "float", "22000"},
          {"targetOcclusionCutOffHz", "float", "22000"},
          {"isMaskingSoundPlayed", "bool", "false"},
          {"isNightFadeEnabled", "bool", "false"}}},
        {kj::typeOf<SoundAmbienceDesc>(), "SoundAmbienceDesc",
         {{"name", "String", "\"\""},
          {"requiredLandscapes", "Array", "[]"},
          {"requiredForests", "Array", "[]"},
          {"requiredBiomes", "Array", "[]"},
          {"requiredFlags", "Array", "[]"},
          {"forbiddenFlags", "Array", "[]"},
          {"mixType", "SoundAmbienceMixType", "ReplacePrev"},
          {"eqLowPassCutOffHz", "float", "8000"},
          {"fadeDuration", "float", "-1"},
          {"allTimes", "SoundAmbience", kFreshAmbience.c_str()},
          {"allTimesExceptNight", "SoundAmbience", kFreshAmbience.c_str()},
          {"sunrise", "SoundAmbience", kFreshAmbience.c_str()},
          {"day", "SoundAmbience", kFreshAmbience.c_str()},
          {"sunset", "SoundAmbience", kFreshAmbience.c_str()},
          {"night", "SoundAmbience", kFreshAmbience.c_str()},
          {"music", "SoundRandom", kFreshRandom},
          {"conversation", "SoundRandom", kFreshRandom},
          {"loopChannel", "u64", "0"},
          {"isSetManually", "bool", "false"}}},
        {kj::typeOf<SoundParams>(), "SoundParams",
         {{"ambiences", "Array", "[]"}, {"echoPresets", "Hash", "[]"}, {"reverbPresets", "Hash", "[]"}}},
    };
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kj::findTypeByName(row.name), row.type);
        // A record's id is the CRC-32 of its name, so renaming the type changes its id as well.
        // Lookup by name and lookup by id must both lead to the same type object.
        EXPECT_EQ(row.type->id, kj::crc32(row.name));
        EXPECT_EQ(kj::findTypeByCrc(row.type->id), row.type);
        EXPECT_EQ(row.type->parent, nullptr);
        EXPECT_FALSE(row.type->ops.isPlain);
        const kj::RTTIFieldList& fields = row.type->fields();
        // Asserted before the object is made: the loop indexes the expected rows by the same i,
        // and an assertion failing after instantiate would leave the test without reaching
        // destroy.
        ASSERT_EQ(fields.count(), int32_t(row.fields.size()));
        // Made through the type object, so the defaults come from the record's own construction.
        // The pointer is untyped and must be given back through the same type's destroy.
        void* fresh = row.type->ops.instantiate();
        for (int32_t i = 0; i < fields.count(); ++i) {
            const FieldRow& expected = row.fields[size_t(i)];
            SCOPED_TRACE(expected.name);
            EXPECT_STREQ(fields[i].name, expected.name);
            EXPECT_EQ(fields[i].nameCrc, kj::crc32(expected.name));
            EXPECT_STREQ(fields[i].type->name, expected.type);
            EXPECT_EQ(fields[i].attributes.count(), 0);
            // Adds the registered offset to the start of the object and describes what lies there,
            // so a wrong offset or type shows up as a wrong default.
            EXPECT_EQ(kjtest::describeValue(fields[i].type, static_cast<const char*>(fresh) + fields[i].offset),
                      expected.fresh);
        }
        row.type->ops.destroy(fresh);
    }
}

TEST(SoundParams, TheEnumsCountFromZeroAndCloseWithLast)
{
    // The position of a name in values is also its expected number.
    struct EnumRow {
        const kj::RTTITypeEnum* type;
        const char* name;
        std::vector<const char*> values;
    };
    // Since counting starts at 0 without gaps, Last equals the number of real values: ReplacePrev
    // 0, KeepPrev 1, EqPrev 2 and Last 3. A new value has to go before Last to keep that true.
    const EnumRow rows[] = {
        {kj::typeOf<SoundAmbienceMixType>(), "SoundAmbienceMixType", {"ReplacePrev", "KeepPrev", "EqPrev", "Last"}},
        {kj::typeOf<LandscapeId>(), "LandscapeId", {"Unset", "Grass", "Desert", "Snow", "Last"}},
        {kj::typeOf<ForestId>(), "ForestId", {"Unset", "AnyForest", "BirchForest", "Last"}},
    };
    for (const EnumRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kj::findTypeByName(row.name), row.type);
        // Four bytes each.
        EXPECT_EQ(row.type->size, 4u);
        ASSERT_EQ(row.type->values.count(), int32_t(row.values.size()));
        for (int32_t i = 0; i < row.type->values.count(); ++i) {
            EXPECT_STREQ(row.type->values[i].name, row.values[size_t(i)]);
            EXPECT_EQ(row.type->values[i].value, i);
            EXPECT_EQ(row.type->values[i].nameCrc, kj::crc32(row.values[size_t(i)]));
        }
    }

    SoundAmbienceDesc desc;
    // Enum values are written by bare name. The two forests are given against their enum order,
    // which shows that the array keeps the order of the text.
    parseText(desc, "{ mixType = EqPrev requiredForests = [ BirchForest AnyForest ] requiredLandscapes = [ Snow ] }");
    EXPECT_EQ(desc.mixType, SoundAmbienceMixType::EqPrev);
    ASSERT_EQ(desc.requiredForests.count(), 2);
    EXPECT_EQ(desc.requiredForests[0], ForestId::BirchForest);
    EXPECT_EQ(desc.requiredLandscapes[0], LandscapeId::Snow);

    // The message must give both the refused word and the enum's name, so that whoever edits a
    // settings file can find the mistake. The same desc is used again to show that its earlier
    // EqPrev survives.
    const std::string message = kjtest::messageOf([&] { parseText(desc, "{ mixType = Blend }"); });
    EXPECT_NE(message.find("invalid enum value 'Blend' for 'SoundAmbienceMixType'"), std::string::npos) << message;
    EXPECT_EQ(desc.mixType, SoundAmbienceMixType::EqPrev) << "a refused value changes nothing";
}

// Keys left out keep their defaults, nested records included.
TEST(SoundParams, TextGivesWhatItNamesAndTheDefaultsForTheRest)
{
    // Starts from a fresh record, so whatever the text leaves out can be compared with the
    // registered defaults.
    SoundParams params;
    parseText(params, "{ ambiences = [ { name = '<Outside>' night = { loops = [ { name = 'amb_night' volume = 0.6 } ]"
                      "                                          maskingSound = { sounds = [ 'gust' ] } } } ]"
                      "  echoPresets = { 'Cave' : { delay = 120 } } }");
    ASSERT_EQ(params.ambiences.count(), 1);
    const SoundAmbienceDesc& desc = params.ambiences[0];
    EXPECT_EQ(desc.name, "<Outside>");
    ASSERT_EQ(desc.night.loops.count(), 1);
    EXPECT_EQ(desc.night.loops[0].name, "amb_night");
    // An exact comparison: the parser has to arrive at the same float as the compiler does for
    // 0.6f.
    EXPECT_EQ(desc.night.loops[0].volume, 0.6f);
    // The loop was created by the parser from two keys only, so its fade times of 2 and 10 show
    // that elements added to an array begin with their defaults as well.
    EXPECT_EQ(desc.night.loops[0].volumeFadeDuration, 2.0f);
    EXPECT_EQ(desc.night.loops[0].volumeFadeDurationNight, 10.0f);
    ASSERT_EQ(desc.night.maskingSound.sounds.count(), 1);
    // The masking sound is named in the text but given only its sounds; the rest of the nested
    // record must not be zeroed.
    EXPECT_EQ(desc.night.maskingSound.timer, -1.0f);
    EXPECT_TRUE(desc.night.maskingSound.addSoundDurationToInterval);
    EXPECT_EQ(desc.night.occlusionCutOffHz, 22000.0f);
    EXPECT_EQ(desc.day.loops.count(), 0);
    EXPECT_EQ(desc.fadeDuration, -1.0f);
    EXPECT_EQ(desc.eqLowPassCutOffHz, 8000.0f);
    EXPECT_EQ(desc.music.intervalRange.x, 1.0f);
    // find gives a pointer into the table, or null when the key is absent, so it is asserted
    // before being read.
    const EchoProperties* cave = params.echoPresets.find("Cave");
    ASSERT_NE(cave, nullptr);
    EXPECT_EQ(cave->delay, 120.0f);
    // Only delay was given for this preset; feedback shows that hash values get their defaults
    // too.
    EXPECT_EQ(cave->feedback, 50.0f);
    EXPECT_EQ(params.reverbPresets.count(), 0);
}

TEST(SoundParams, EveryFieldRoundTripsThroughTheArchive)
{
    // Each value set in this test differs from the default of its field. A field that was not
    // written or not read would come back with its default and so be noticed.
    SoundLoop loop;
    loop.name = "amb_marsh_day";
    loop.volume = 0.5f;
    loop.volumeFadeDuration = 3.0f;
    loop.volumeFadeDurationNight = 7.0f;
    // Uses both halves of the 64 bits with different digits, so a channel cut to 32 bits or with
    // its halves swapped would not compare equal.
    loop.channel = 0x0123456789ABCDEFull;
    loop.currentVolume = 0.25f;
    kjtest::expectEveryFieldRoundTrips(loop);

    SoundRandom random;
    random.sounds.emplace("amb_spot_owl_01");
    random.intervalRange = {2.0f, 5.0f};
    random.volumeRange = {0.2f, 0.4f};
    random.addSoundDurationToInterval = false;
    random.isAudibleIndoors = false;
    random.isGlobalReverbAndEchoAllowed = false;
    // Cut to 32 bits this would read as 1.
    random.channels.append(0xFFFFFFFF00000001ull);
    random.timer = 1.5f;
    random.volume = 0.3f;
    kjtest::expectEveryFieldRoundTrips(random);

    // Records are built from the inside out, so the parts placed in this one have already been
    // checked alone, and a failure here points to the outer record.
    SoundAmbience ambience;
    ambience.loops.append(loop);
    ambience.reverbDecayTime = 1.2f;
    ambience.randomSounds.append(random);
    ambience.maskingSound = random;
    ambience.volume = 0.4f;
    ambience.targetVolume = 0.9f;
    ambience.occlusionCutOffHz = 900.0f;
    ambience.targetOcclusionCutOffHz = 600.0f;
    ambience.isMaskingSoundPlayed = true;
    ambience.isNightFadeEnabled = true;
    kjtest::expectEveryFieldRoundTrips(ambience);

    SoundAmbienceDesc desc;
    desc.name = "Interior-Crypt";
    desc.requiredLandscapes.append(LandscapeId::Desert);
    desc.requiredForests.append(ForestId::AnyForest);
    desc.requiredBiomes.emplace("Marsh");
    desc.requiredFlags.emplace("Ferry Paid");
    desc.forbiddenFlags.emplace("Crypt Sealed");
    desc.mixType = SoundAmbienceMixType::KeepPrev;
    desc.eqLowPassCutOffHz = 500.0f;
    desc.fadeDuration = 4.0f;
    // The six slots get the same content. A slot that is lost still shows, because it would come
    // back empty, but two slots exchanged with each other would not.
    for (SoundAmbience* slot : {&desc.allTimes, &desc.allTimesExceptNight, &desc.sunrise, &desc.day, &desc.sunset,
                                &desc.night})
        *slot = ambience;
    desc.music = random;
    desc.conversation = random;
    desc.loopChannel = 42;
    desc.isSetManually = true;
    kjtest::expectEveryFieldRoundTrips(desc);

    SoundParams params;
    params.ambiences.append(desc);
    // insert returns a pointer to the stored value, so the delay is changed inside the table and
    // not in a temporary.
    params.echoPresets.insert("Cave", EchoProperties())->delay = 140.0f;
    params.reverbPresets.insert("Plain", kj::ReverbProperties())->decayTime = 900.0f;
    kjtest::expectEveryFieldRoundTrips(params);
}

// Copies are deep: nothing of a copy changes with its source. Arrays are assigned to exactly the
// source's count.
TEST(SoundParams, CopiesAreTheirOwn)
{
    SoundParams source;
    // A reference into the array: it is filled completely before the next emplace, because growing
    // the array may move its elements.
    SoundAmbienceDesc& desc = source.ambiences.emplace();
    desc.name = "<Outside>";
    desc.night.loops.emplace().name = "amb_marsh_night";
    desc.night.maskingSound.sounds.emplace("amb_spot_gust_01");
    desc.day.randomSounds.emplace().sounds.emplace("amb_spot_bird_01");
    source.ambiences.emplace().name = "Interior-Crypt";
    source.ambiences.emplace().name = "Dream-Marsh";
    source.echoPresets.insert("Open", EchoProperties());

    const SoundParams copy(source);
    SoundParams assigned;
    // Five elements are there beforehand, more than the three to be assigned, so the assignment
    // has to shrink the array and not merely overwrite its start.
    for (int i = 0; i < 5; ++i)
        assigned.ambiences.emplace().name = "Old";
    assigned = source;
    EXPECT_EQ(assigned.ambiences.count(), 3);
    // Capacity is 3 as well, so the room for the five old elements is not kept.
    EXPECT_EQ(assigned.ambiences.capacity(), 3);

    // The source is changed at several depths: a direct field, a loop in a slot, a string in a
    // nested record, a string in an array within an array, and a hash value. A copy that shared
    // storage at one of these levels would show the new text or number.
    source.ambiences[0].name = "Changed";
    source.ambiences[0].night.loops[0].name = "Changed";
    source.ambiences[0].night.maskingSound.sounds[0] = "Changed";
    source.ambiences[0].day.randomSounds[0].sounds[0] = "Changed";
    source.echoPresets.find("Open")->delay = 1.0f;
    // Both ways of copying go through the same checks. The cast gives the two pointers one type,
    // which the braced list needs.
    for (const SoundParams* params : {&copy, static_cast<const SoundParams*>(&assigned)}) {
        ASSERT_EQ(params->ambiences.count(), 3);
        const SoundAmbienceDesc& own = params->ambiences[0];
        EXPECT_EQ(own.name, "<Outside>");
        EXPECT_EQ(own.night.loops[0].name, "amb_marsh_night");
        EXPECT_EQ(own.night.maskingSound.sounds[0], "amb_spot_gust_01");
        EXPECT_EQ(own.day.randomSounds[0].sounds[0], "amb_spot_bird_01");
        EXPECT_EQ(params->ambiences[2].name, "Dream-Marsh");
        // 250 is the default delay the preset was inserted with; a shared table would show the 1
        // set afterwards.
        EXPECT_EQ(params->echoPresets.find("Open")->delay, 250.0f);
    }
}

// Every sound name the settings give, with the kind of sound it plays as.
struct NamedSound {
    // Holds its own copy of the text, so the list does not depend on the settings it was gathered
    // from.
    std::string name;
    bool isLoop; // a loop of a slot (a streamed bed); otherwise a spot sound or music
};

// Appends without looking for repeats, so a sound used in several places is listed, and later
// checked, once for each use.
void collect(const SoundRandom& random, std::vector<NamedSound>& out)
{
    for (const kj::String& name : random.sounds)
        out.push_back({name.cStr(), false});
}

// Walks the six slots of each ambience and then its music and conversation. Only names from a
// slot's loops are marked as loops; random and masking sounds, music and conversation all count as
// played whole. A new slot or sound list in the records must be added here, or its names go
// unchecked.
std::vector<NamedSound> soundsNamedBy(const SoundParams& params)
{
    std::vector<NamedSound> out;
    for (const SoundAmbienceDesc& desc : params.ambiences) {
        for (const SoundAmbience* slot : {&desc.allTimes, &desc.allTimesExceptNight, &desc.sunrise, &desc.day,
                                          &desc.sunset, &desc.night}) {
            for (const SoundLoop& loop : slot->loops)
                out.push_back({loop.name.cStr(), true});
            for (const SoundRandom& random : slot->randomSounds)
                collect(random, out);
            collect(slot->maskingSound, out);
        }
        collect(desc.music, out);
        collect(desc.conversation, out);
    }
    return out;
}

TEST(SoundParams, TheGamesSettingsFileLoadsIntoTheRecords)
{
    // The parser is handed the address of this file system, so it is declared first and outlives
    // the parser.
    kj::WinFileSystem disk;
    ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Sound.txt", &disk);
    SoundParams params;
    parser.parse(&params);

    // Asserted because the checks below index the ambiences 0 to 5. The positions are fixed as
    // well, so inserting or reordering ambiences in the settings means changing this test.
    ASSERT_EQ(params.ambiences.count(), 6);
    const SoundAmbienceDesc& outside = params.ambiences[0];
    EXPECT_EQ(outside.name, "<Outside>");
    ASSERT_EQ(outside.requiredLandscapes.count(), 1);
    EXPECT_EQ(outside.requiredLandscapes[0], LandscapeId::Grass);
    EXPECT_EQ(outside.mixType, SoundAmbienceMixType::ReplacePrev) << "not given: the default";
    ASSERT_EQ(outside.night.loops.count(), 1);
    // 4 is not the default of 2, so this value can only have come from the file.
    EXPECT_EQ(outside.night.loops[0].volumeFadeDuration, 4.0f);
    EXPECT_FALSE(outside.music.isGlobalReverbAndEchoAllowed) << "music plays dry";
    const SoundAmbienceDesc& crypt = params.ambiences[1];
    EXPECT_EQ(crypt.name, "Interior-Crypt");
    EXPECT_EQ(crypt.mixType, SoundAmbienceMixType::EqPrev);
    EXPECT_EQ(crypt.eqLowPassCutOffHz, 600.0f);
    // y is the upper end of the volume range.
    EXPECT_EQ(crypt.music.volumeRange.y, 0.0f) << "silences the music of the ambiences before it";
    EXPECT_EQ(params.ambiences[2].fadeDuration, 4.0f);
    // The forest replaces the marsh wind beneath the trees; the village and the inn add to
    // what lies around them.
    const SoundAmbienceDesc& forest = params.ambiences[3];
    EXPECT_EQ(forest.name, "<Forest>");
    EXPECT_EQ(forest.mixType, SoundAmbienceMixType::ReplacePrev);
    ASSERT_EQ(forest.requiredForests.count(), 2);
    EXPECT_EQ(params.ambiences[4].name, "Landmark-Oakford");
    EXPECT_EQ(params.ambiences[5].name, "Interior-Inn");
    EXPECT_EQ(params.ambiences[5].mixType, SoundAmbienceMixType::KeepPrev);

    // The presets the world settings and the creatures name.
    for (const char* name : {"Open", "Cave"})
        EXPECT_NE(params.echoPresets.find(name), nullptr) << name;
    for (const char* name : {"Plain", "Stone Hall", "Cave"}) {
        const kj::ReverbProperties* reverb = params.reverbPresets.find(name);
        ASSERT_NE(reverb, nullptr) << name;
        EXPECT_GT(reverb->decayTime, 0.0f) << name << " is a reverb, not none";
    }
}

// Every sound the settings name is made by the build, reads as a WAV, and sits where the game
// audio's stream rule makes a stream of a loop and a whole sample of a spot sound.
TEST(SoundParams, EverySoundTheSettingsNameIsMadeAndReadable)
{
    // Unlike the test before it, this one needs the generated data directory as well as the source
    // tree, so the sounds must have been built before it runs.
    kj::WinFileSystem disk;
    ConfigParser parser(KJ_DATA_SOURCE_DIR "/Mods/Trevinor/Config/Settings-Sound.txt", &disk);
    SoundParams params;
    parser.parse(&params);

    // The made files by asset name, with their paths below the mod's Sounds/.
    const std::filesystem::path root = std::filesystem::path(KJ_GENERATED_DATA_DIR) / "Mods/Trevinor/Sounds";
    // Asserted first, because walking a directory that does not exist would throw instead of
    // giving a readable failure.
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    // Pairs of asset name and relative path: a file amb/amb_marsh_day.wav below the root would
    // become "amb_marsh_day" and "amb/amb_marsh_day.wav". The settings use the first form, the
    // stream rule is checked on the second.
    std::vector<std::pair<std::string, std::string>> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".wav")
            made.emplace_back(entry.path().stem().string(), entry.path().lexically_relative(root).generic_string());

    const std::vector<NamedSound> named = soundsNamedBy(params);
    // Guards the loop below, which would pass without checking anything if the settings named no
    // sounds.
    EXPECT_GE(named.size(), 10u);
    for (const NamedSound& sound : named) {
        SCOPED_TRACE(sound.name);
        // Takes the first file whose name matches, whatever its folder. If two folders held the
        // same file name, only the one listed first would be checked, and directory order is not
        // specified.
        auto found = std::find_if(made.begin(), made.end(), [&](const auto& m) { return m.first == sound.name; });
        // Must stop the test, since found is dereferenced next.
        ASSERT_NE(found, made.end()) << "no file made for it";
        const std::string& path = found->second;
        // The marker is searched for in the whole relative path, so a folder name containing it
        // would count too.
        const bool isSpot = path.find("_spot_") != std::string::npos;
        // A loop has to lie directly under amb/ or deeper and must not carry the spot marker. Any
        // other sound needs that marker or a place under music/. amb/amb_spot_owl_01.wav would
        // thus pass as a spot sound and fail as a loop.
        if (sound.isLoop)
            EXPECT_TRUE(path.rfind("amb/", 0) == 0 && !isSpot) << path << ": a loop is a streamed bed";
        else
            EXPECT_TRUE(isSpot || path.rfind("music/", 0) == 0) << path;

        // The stream is a named local, so it stays open for as long as the reader built on it is
        // in use.
        kj::FileInStream file((root / path).string().c_str());
        kj::WavReader wav(file);
        // The length is computed from what the reader found in the file, so a WAV with a header
        // but next to no samples fails here.
        EXPECT_GT(wav.durationSeconds(), 0.1f);
    }
    // The main menu's music too, under the name the application loads it by.
    EXPECT_NE(std::find_if(made.begin(), made.end(),
                           [](const auto& m) { return m.second == "music/TrevinorMainMenuV1.wav"; }),
              made.end());
}

} // namespace
