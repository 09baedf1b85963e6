// The audio records: defaults, binary round trips, the 64-bit field form, the registry by stem.
#include "engine/io/MemoryStream.h"
#include "engine/reflection/BinaryArchive.h"
#include "engine/sound/Sound.h"

#include "support/ArchiveSupport.h"
#include "support/RoundTripSupport.h"

#include <gtest/gtest.h>

namespace kjtest {
namespace {

TEST(AudioRecords, DefaultsMeanNoEchoDelayYetAndNoReverb)
{
    EchoProperties echo;
    EXPECT_EQ(echo.delay, 250.0f);
    EXPECT_EQ(echo.feedback, 50.0f);
    EXPECT_EQ(echo.dryLevel, 0.0f);
    EXPECT_EQ(echo.wetLevel, 0.0f);
    kj::ReverbProperties reverb;
    EXPECT_EQ(reverb.decayTime, 0.0f) << "a default reverb is no reverb";
    // Twelve is also the number of pointers the round trip below fills, so a field added to the
    // record fails here until that list is extended.
    EXPECT_EQ(kj::typeOf<kj::ReverbProperties>()->fields().count(), 12);
    EXPECT_STREQ(kj::typeOf<kj::ReverbProperties>()->name, "ReverbProperties");
    Sound sound;
    EXPECT_EQ(sound.sfxHandle, 0u);
    EXPECT_EQ(sound.volume, 1.0f);
    EXPECT_FALSE(sound.isUnique);
}

TEST(AudioRecords, EveryFieldRoundTrips)
{
    kj::ReverbProperties reverb;
    float value = 1.5f;
    // The fields get 1.5, 2.5 and so on up to 12.5, all different and exact in a float, so two
    // fields swapped on the way through the archive would show.
    for (float* field : {&reverb.decayTime, &reverb.earlyDelay, &reverb.lateDelay, &reverb.highFrequencyReference,
                         &reverb.highFrequencyDecayRatio, &reverb.diffusion, &reverb.density, &reverb.lowShelfFrequency,
                         &reverb.lowShelfGain, &reverb.highCut, &reverb.earlyLateMix, &reverb.wetLevel})
        *field = value++;
    expectEveryFieldRoundTrips(reverb);

    EchoProperties echo;
    echo.delay = 120.0f;
    echo.feedback = 20.0f;
    echo.dryLevel = -3.0f;
    echo.wetLevel = -6.0f;
    expectEveryFieldRoundTrips(echo);

    Sound sound;
    sound.sfxHandle = 0x123456789ABCDEF0ull; // all 64 bits survive
    sound.volume = 0.25f;
    sound.isUnique = true;
    expectEveryFieldRoundTrips(sound);
}

TEST(AudioRecords, AU64FieldIsIdSizeTypeAndEightBytes)
{
    kj::MemoryOutStream out;
    kj::BinaryOutArchiver writer(out);
    const kj::RTTIField& field = kj::typeOf<Sound>()->fields()[0];
    // The field is taken by its position, so the test stops here if another one comes first; the
    // expected bytes below hold the hash of this name.
    ASSERT_STREQ(field.name, "sfxHandle");
    writer.writeField(uint64_t(0x0102030405060708ull), field);
    // The array is read after the flush, so the comparison does not depend on what the stream may
    // still hold back.
    out.flush();
    // The layout is the name's hash, a size, the type's hash and the value. The size of 12 counts
    // the 4 bytes of the type hash and the 8 of the value, and the value's low word comes first.
    Bytes expected = Builder().u32(kj::crc32("sfxHandle")).u32(12).u32(kj::crc32("u64")).u32(0x05060708).u32(0x01020304).bytes;
    EXPECT_EQ(Bytes(out.getArray().begin(), out.getArray().end()), expected);
}

TEST(AudioRecords, AU32WhereAU64IsExpectedNamesBoth)
{
    // The 7 differs from the 5 in the bytes, so a read that reported the mismatch but stored the
    // number anyway would fail the last check.
    uint64_t value = 7;
    const Bytes bytes = Builder().tagged("u32", 5).bytes;
    EXPECT_EQ(messageOf([&] { readValue(bytes, value); }), "unmatched basic type: expecting u64, got u32");
    EXPECT_EQ(value, 7u);
}

TEST(SoundAssetName, IsTheFileNameUpToItsLastDot)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // "Theme.old.wav" loses just its last extension, a dot that starts the name is kept because
    // cutting there would leave nothing, and a backslash separates folders as a slash does.
    for (const Case& c : {Case{"Sounds/amb/amb_spot_coins_07.wav", "amb_spot_coins_07"},
                          Case{"Sounds/music/Theme.old.wav", "Theme.old"}, Case{"Sounds/.hidden", ".hidden"},
                          Case{"Sounds\\Step", "Step"}, Case{"Bare.wav", "Bare"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(soundAssetName(c.path).cStr(), c.name);
    }
}

class SoundRegistry : public testing::Test {
protected:
    // The registry outlives a single test, so each one empties it and its names cannot be found by
    // the next.
    void TearDown() override { clearSoundAssets(); }
};

TEST_F(SoundRegistry, FindsByExactNameAndAReloadShowsUnderEveryHandle)
{
    kj::SharedPtr<Sound> sound = kj::makeShared<Sound>();
    sound->sfxHandle = 3;
    registerSoundAsset("Brook-Loop", sound);

    kj::SharedPtr<Sound>* found = findSoundAsset("Brook-Loop");
    ASSERT_NE(found, nullptr);
    // The pointers are compared, not the contents: the registry must hand out the registered
    // object itself for a reload to reach the handles.
    EXPECT_EQ(found->get(), sound.get());
    EXPECT_EQ(findSoundAsset("brook-loop"), nullptr) << "names are case-sensitive";

    kj::Handle<Sound> a = findSoundHandle("Brook-Loop");
    kj::Handle<Sound> b = findSoundHandle("Brook-Loop");
    EXPECT_STREQ(a.getName().cStr(), "Brook-Loop");
    (*found)->sfxHandle = 9; // a reload changes the one object
    EXPECT_EQ(a->sfxHandle, 9u);
    EXPECT_EQ(b->sfxHandle, 9u);
}

TEST_F(SoundRegistry, AnUnknownNameGivesANullHandleWithAnEmptyName)
{
    kj::Handle<Sound> handle = findSoundHandle("Nowhere");
    EXPECT_FALSE(handle.hasValue());
    EXPECT_STREQ(handle.getName().cStr(), "");
}

TEST_F(SoundRegistry, ClearingDropsEveryNameButHandlesKeepTheirSounds)
{
    registerSoundAsset("Step", kj::makeShared<Sound>());
    kj::Handle<Sound> step = findSoundHandle("Step");
    clearSoundAssets();
    EXPECT_EQ(findSoundAsset("Step"), nullptr);
    EXPECT_TRUE(step.hasValue());
    clearSoundAssets(); // the static teardown finds it empty
}

} // namespace
} // namespace kjtest
