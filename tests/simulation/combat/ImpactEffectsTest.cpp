// The sounds of hits through a game audio on the loopback device: kicks once per material until
// the refresh, the weapon's sound with its fallback, the thud, metal and flesh, and silence in
// dreams.
#include "simulation/combat/ImpactEffects.h"

#include "engine/sound/Sound.h"

#include "../CombatSupport.h"
#include "support/LoopbackAudioSupport.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using kjtest::CombatTest;

// Applies health changes with a working game audio and checks which sounds they start. The fixture
// first registers a short clip under each name that the tests expect, as hits find their sounds by
// name. applyWith() then makes one hit with that audio, and played() turns the newly started
// channels back into names. Since played() reports each channel once, a test calls it after every
// hit that it wants to judge alone.
class ImpactSounds : public CombatTest {
public:
    void SetUp() override
    {
        CombatTest::SetUp();
        // Three numbered variants for each kick material and six for each weapon sound. A sound
        // missing here could not be named by played(), even if it were started.
        for (const char* name : {"kick_wood_01", "kick_wood_02", "kick_wood_03", "kick_stone_01", "kick_stone_02",
                                 "kick_stone_03", "wep_hit_stone_01", "wep_hit_stone_02", "wep_hit_stone_03",
                                 "wep_hit_stone_04", "wep_hit_stone_05", "wep_hit_stone_06", "wep_axe_hit_stone_01",
                                 "wep_axe_hit_stone_02", "wep_axe_hit_stone_03", "wep_axe_hit_stone_04",
                                 "wep_axe_hit_stone_05", "wep_axe_hit_stone_06", "wep_hit_metal_01",
                                 "wep_hit_metal_02", "wep_hit_metal_03", "wep_hit_metal_04", "wep_hit_metal_05",
                                 "wep_hit_metal_06", "wep_hit_flesh_01", "wep_hit_flesh_02", "wep_hit_flesh_03",
                                 "wep_hit_flesh_04", "wep_hit_flesh_05", "wep_hit_flesh_06"})
            handles.emplace(name, sound.addSound(name, 0.2));
    }
    // The names of the sounds started since the last call.
    std::multiset<std::string> played()
    {
        std::multiset<std::string> names;
        const kj::Array<GameAudio::ChannelRecord>& records = sound.audio().oneShotChannels();
        // Starts where the last call stopped, which relies on the records being appended in order.
        // Channels are matched to names by the identity of their sound.
        for (int32_t i = seen; i < records.count(); ++i)
            for (const auto& [name, handle] : handles)
                if (records[i].sound.get() == handle.get())
                    names.insert(name);
        seen = records.count();
        return names;
    }
    bool applyWith(int32_t change, int32_t target)
    {
        bool result = false;
        // The hit point is simply the target's position, copied before the transaction changes
        // anything.
        const kj::Vector3<float> point = get<TransformComponent>(target)->position;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            result = applyHealthChange(transaction, target, row(change), point, *factory, physics, sound.audio(),
                                       random);
        });
        return result;
    }

    kjtest::LoopbackAudio sound;
    std::map<std::string, kj::Handle<Sound>> handles;
    int32_t seen = 0;
};

TEST_F(ImpactSounds, AKickOnWoodSoundsOncePerMaterialUntilTheRefresh)
{
    const int32_t kick = spawn("Kick");
    const int32_t first = spawn("Barrel", {1, 0, 0});
    const int32_t second = spawn("Barrel", {2, 0, 0});
    EXPECT_TRUE(applyWith(kick, first));
    std::multiset<std::string> names = played();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->rfind("kick_wood_0", 0), 0u) << *names.begin();
    // Still true: the second barrel is hit and hurt, only the sound is held back.
    EXPECT_TRUE(applyWith(kick, second));
    EXPECT_TRUE(played().empty()) << "wood has sounded for this kick";
    // The refresh of the pass empties both sets.
    HealthChangeComponent& change = *get<HealthChangeComponent>(kick);
    // Both sets have to go: the first lets the barrel be hit again, the second lets wood sound
    // again.
    change.affectedEntities.clear();
    change.soundedMaterials.removeAll();
    EXPECT_TRUE(applyWith(kick, second));
    EXPECT_EQ(played().size(), 1u);
}

TEST_F(ImpactSounds, AKickOnMetalSoundsLikeStone)
{
    const int32_t kick = spawn("Kick");
    const int32_t anvil = spawn("Barrel", {1, 0, 0});
    // No kick sound is registered for metal, and the names of stone are expected in its place.
    get<PhysicsComponent>(anvil)->materialName = "Metal";
    EXPECT_TRUE(applyWith(kick, anvil));
    const std::multiset<std::string> names = played();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->rfind("kick_stone_0", 0), 0u) << *names.begin();
}

TEST_F(ImpactSounds, AWeaponOnStonePlaysItsOwnSoundOrTheCommonOne)
{
    // The axe has stone sounds of its own. None are registered for the club, so it must fall back
    // to the common ones.
    for (const char* affector : {"axe", "club"}) {
        SCOPED_TRACE(affector);
        const int32_t blow = spawn("Blow");
        get<HealthChangeComponent>(blow)->hitSoundAffectorName = affector;
        const int32_t rock = spawn("Boulder", {1, 0, 0});
        EXPECT_TRUE(applyWith(blow, rock));
        const std::multiset<std::string> names = played();
        ASSERT_EQ(names.size(), 1u);
        const std::string expected = std::string(affector) == "axe" ? "wep_axe_hit_stone_0" : "wep_hit_stone_0";
        EXPECT_EQ(names.begin()->rfind(expected, 0), 0u) << *names.begin();
        // The names end in 01 to 06, so the last character alone tells the variant.
        const char variant = names.begin()->back();
        EXPECT_TRUE(variant >= '1' && variant <= '6');
    }
}

TEST_F(ImpactSounds, ABlowOnAnArmouredCharacterRingsOnMetalAndThenOnFlesh)
{
    const int32_t blow = spawn("Blow");
    get<HealthChangeComponent>(blow)->hitSoundAffectorName = "axe";
    const int32_t knight = spawn("Knight", {1, 0, 0});
    // Keeps the knight from being unaware, which would turn the blow into a critical one.
    get<CharacterMotionComponent>(knight)->aggroed = true;
    EXPECT_TRUE(applyWith(blow, knight));
    std::vector<std::string> kinds;
    for (const std::string& name : played())
        kinds.push_back(name.substr(0, name.size() - 3));
    // The names lose their last three characters, such as _04. They come from a sorted multiset,
    // so flesh stands before metal whichever started first.
    EXPECT_EQ(kinds, (std::vector<std::string>{"wep_hit_flesh", "wep_hit_metal"}));
}

TEST_F(ImpactSounds, NothingSoundsWhileThePlayerDreams)
{
    const int32_t hero = spawn("Hero", {9, 9, 0});
    // The dream silences both paths tested below, the kick and the weapon, while the hits
    // themselves still return true.
    get<PlayerControlComponent>(hero)->dreamType = "Desert";
    const int32_t kick = spawn("Kick");
    const int32_t barrel = spawn("Barrel", {1, 0, 0});
    const int32_t blow = spawn("Blow");
    get<HealthChangeComponent>(blow)->hitSoundAffectorName = "axe";
    const int32_t rock = spawn("Boulder", {2, 0, 0});
    EXPECT_TRUE(applyWith(kick, barrel));
    EXPECT_TRUE(applyWith(blow, rock));
    EXPECT_TRUE(played().empty());
}

TEST_F(ImpactSounds, TheWobbleOfAPlantStaysWithinItsLimits)
{
    WaveAnimationComponent wave;
    wave.maxDisplace = 10.0f;
    wave.maxBend = 20.0f;
    // The turn is random, so the limits are checked over many draws.
    for (int32_t i = 0; i < 50; ++i) {
        wobblePlant(wave, random);
        // A turn about a horizontal axis: no z part, and at most the limit's angle.
        EXPECT_FLOAT_EQ(wave.displaceValue.z, 0.0f);
        const float degree = 3.14159265f / 180.0f;
        // The angle of a unit quaternion is 2 acos(|w|). The absolute value is needed because q
        // and -q are the same turn, and the cap at 1 keeps a rounding excess from making acos
        // return NaN.
        EXPECT_LE(2.0f * std::acos(std::min(1.0f, std::fabs(wave.displaceValue.w))), 10.0f * degree + 1e-4f);
        // The bend may reach twice maxBend: 2 x 20 = 40 degrees.
        EXPECT_LE(2.0f * std::acos(std::min(1.0f, std::fabs(wave.waveValue.w))), 40.0f * degree + 1e-4f);
    }
}

} // namespace
