/*
 * Checks when a character under water starts to drown, when it dies and when a player is rescued
 * instead. The tests set up water and a swimmer, then advance updateDrowning in half-second steps
 * and read the health, stamina, portal and HUD components it changed. Two world hooks connect the
 * rules to the fixture: one records the texts asked for, the other reports a fade state the test
 * can edit between steps. Time under water adds up to a rescue attempt at 2 s and death at 5 s,
 * and it starts from 0 again when a condition for drowning fails. The last test goes through the
 * whole tick instead, to cover how the intro is recognised.
 */
#include "simulation/places/Drowning.h"

#include "simulation/WorldTick.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class StoryRules : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        map.worldId = WorldId("World-Trevinor-001");
        // Records the name of the requested text and reports success, so a test can check both
        // which texts were started and how many.
        world.hooks.startText = [this](const kj::String& name) {
            texts.emplace_back(name.cStr());
            return true;
        };
        // Reads the member at the time of the call, so a change to fade takes effect from the next
        // step without setting the hook again.
        world.hooks.screenFade = [this] { return fade; };
    }

    // The portal starts closed, so finding it open later shows that the rescue opened it.
    kj::Entity* addPortal(const char* target)
    {
        kj::Entity* portal = commitEntity({ExitPortalComponent::s_typeId, TransformComponent::s_typeId});
        component<ExitPortalComponent>(portal).world = WorldId(target);
        component<ExitPortalComponent>(portal).isOpen = false;
        return portal;
    }
    // A character with its head under water and no breath left.
    kj::Entity* addSwimmer(bool isPlayer)
    {
        std::vector<uint32_t> types{HealthComponent::s_typeId, TransformComponent::s_typeId,
                                    CharacterMotionComponent::s_typeId, StaminaComponent::s_typeId,
                                    QuestComponent::s_typeId};
        if (isPlayer)
            types.push_back(PlayerControlComponent::s_typeId);
        kj::Entity* swimmer = commitEntity(types);
        component<CharacterMotionComponent>(swimmer).submergedAmount = 1.0f;
        StaminaComponent& stamina = component<StaminaComponent>(swimmer);
        // Out of breath here means that staminaSpent has reached stamina less maxStaminaSpent: 100
        // - 20 = 80. The first test lowers it to 70, and time under water is then not counted.
        stamina.stamina = 100.0f;
        stamina.maxStaminaSpent = 20.0f;
        stamina.staminaSpent = 80.0f;
        // isDead demands that this flag is off, so a drowning counts as a death only if it also
        // clears the invulnerability along with doing the damage.
        component<HealthComponent>(swimmer).invulnerable = true;
        return swimmer;
    }
    // Steps of 0.5 are exact in binary, which lets the tests compare times with plain equality.
    // The 0.001 margin keeps the end point out: 1.5 s gives steps at 0, 0.5 and 1.0, three in
    // number. A duration that is no multiple of 0.5 is rounded up, so 0.7 s would take two steps.
    void swim(float seconds, bool isIntro = false)
    {
        for (float t = 0.0f; t < seconds - 0.001f; t += 0.5f)
            updateDrowning(world, 0.5f, isIntro);
    }
    static bool isDead(kj::Entity* entity)
    {
        const HealthComponent& health = component<HealthComponent>(entity);
        return health.healthDamageTaken >= health.health && !health.invulnerable;
    }

    HudFadeState fade;
    std::vector<std::string> texts;
};

TEST_F(StoryRules, OnlyACharacterOutOfBreathUnderWaterCountsItsTime)
{
    commitEntity({WaterComponent::s_typeId});
    kj::Entity* swimmer = addSwimmer(false);
    component<StaminaComponent>(swimmer).staminaSpent = 70.0f;
    swim(1.0f);
    EXPECT_EQ(component<HealthComponent>(swimmer).drowningTime, 0.0f) << "breath left";
    EXPECT_FALSE(component<HealthComponent>(swimmer).isDrowning);

    component<StaminaComponent>(swimmer).staminaSpent = 80.0f;
    swim(1.5f);
    EXPECT_EQ(component<HealthComponent>(swimmer).drowningTime, 1.5f);
    EXPECT_TRUE(component<HealthComponent>(swimmer).isDrowning);

    // Only a fully submerged character counts as under water. At 0.9 a single step is enough to
    // clear the 1.5 s gathered so far.
    component<CharacterMotionComponent>(swimmer).submergedAmount = 0.9f;
    swim(0.5f);
    EXPECT_EQ(component<HealthComponent>(swimmer).drowningTime, 0.0f) << "surfaced";
    component<CharacterMotionComponent>(swimmer).submergedAmount = 1.0f;
    // Had the earlier 1.5 s been kept, this would come to 6 s and kill the swimmer. Counted from 0
    // it stops at 4.5 s, and the next half second reaches the limit of 5 s.
    swim(4.5f);
    EXPECT_FALSE(isDead(swimmer)) << "counted from 0 again";
    swim(0.5f);
    EXPECT_TRUE(isDead(swimmer)) << "5 s under water";
}

// One swimmer goes through the four exemptions in turn. Each lasts 6 s, longer than the 5 s that
// kill, and the previous one is lifted before the next begins, so a single condition has to hold
// the drowning back by itself.
TEST_F(StoryRules, NobodyDrownsWithoutWaterWhileACaptionShowsOrTheScreenWaitsToFadeOrDuringTheIntro)
{
    kj::Entity* swimmer = addSwimmer(false);
    swim(6.0f);
    EXPECT_FALSE(isDead(swimmer)) << "no water";
    commitEntity({WaterComponent::s_typeId});
    fade.hasActiveCaption = true;
    swim(6.0f);
    EXPECT_FALSE(isDead(swimmer)) << "a caption";
    fade.hasActiveCaption = false;
    fade.waitBeforeFadeOut = 0.1f;
    swim(6.0f);
    EXPECT_FALSE(isDead(swimmer)) << "the screen about to fade";
    fade.waitBeforeFadeOut = 0.0f;
    swim(6.0f, true);
    EXPECT_FALSE(isDead(swimmer)) << "the intro";
    EXPECT_EQ(component<HealthComponent>(swimmer).drowningTime, 0.0f);
}

TEST_F(StoryRules, ADrowningPlayerIsRescuedByPlaceAtTwoSeconds)
{
    commitEntity({HUDComponent::s_typeId});
    // A case names the world, the area and whether a portal exists, then what the player gets. The
    // frozen lake appears twice because its text starts either way, but only an existing portal
    // turns it into a rescue. The open sea has neither text nor rescue.
    const struct {
        const char* name;
        const char* world;
        const char* area;
        bool hasPortal;
        const char* expectedText;
        const char* expectedEntrance;
        bool expectedRescued;
        const char* expectedFlagAtTextEnd;
    } cases[] = {
        {"the intro bonfire", "World-Intro-Bonfire-001", "", false, "YouDrownInSamarkand", "Entrance_Fox", true,
         nullptr},
        {"the frozen lake", "World-Trevinor-001", "Area_FrozenLake_WaterPassage", true, "YouDrownInFrozenLake", "",
         true, nullptr},
        {"the frozen lake without its portal", "World-Trevinor-001", "Area_FrozenLake_WaterPassage", false,
         "YouDrownInFrozenLake", "", false, nullptr},
        {"the citadel's well", "World-Trevinor-001", "Area_ElvenCitadel_Well", false, "YouDrownInElvenCitadel",
         "Entrance_Well", true, "RescuedFromDrowningInElvenCitadel"},
        {"the open sea", "World-Trevinor-001", "Area_Sea", false, nullptr, "", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's player, portal and HUD, so water and HUD have to be committed
        // again for this one.
        kj::EntityDatabase::clear();
        commitEntity({WaterComponent::s_typeId});
        kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
        map.worldId = WorldId(c.world);
        texts.clear();
        kj::Entity* portal = c.hasPortal ? addPortal("Interior-BelowWater-002") : nullptr;
        kj::Entity* player = addSwimmer(true);
        component<QuestComponent>(player).currentAreas.insert(kj::String(c.area));

        // Three steps reach 1.5 s, when nothing may happen yet; the fourth reaches 2 s, when the
        // rescue is tried.
        swim(1.5f);
        EXPECT_TRUE(texts.empty());
        swim(0.5f);
        EXPECT_EQ(texts, c.expectedText ? std::vector<std::string>{c.expectedText} : std::vector<std::string>{});
        EXPECT_EQ(component<PlayerControlComponent>(player).teleportToEntrance, kj::String(c.expectedEntrance));
        // The camera is turned only along with a teleport, so the expected value follows from
        // whether the entrance name has a first character.
        EXPECT_EQ(component<PlayerControlComponent>(player).isCameraOrientedToPlayerOnTeleport,
                  *c.expectedEntrance != '\0');
        if (portal) {
            EXPECT_TRUE(component<ExitPortalComponent>(portal).isOpen);
        }
        const kj::Array<kj::String>& atTextEnd = component<HUDComponent>(hud).setFlagsAtTextSequenceEnd;
        EXPECT_EQ(atTextEnd.count(), c.expectedFlagAtTextEnd ? 1 : 0);
        if (c.expectedFlagAtTextEnd && atTextEnd.count() == 1) {
            EXPECT_EQ(atTextEnd[0], kj::String(c.expectedFlagAtTextEnd));
        }
        EXPECT_EQ(component<HealthComponent>(player).isDrowning, !c.expectedRescued);
        // A rescue gives back breath, from 80 down to 56 spent. That is below the 80 at which
        // breath runs out, so the time under water stops counting.
        EXPECT_EQ(component<StaminaComponent>(player).staminaSpent, c.expectedRescued ? 56.0f : 80.0f);

        // Brings the total to 5 s. A player who was not rescued has counted on and dies, while a
        // rescued one still has breath and survives.
        swim(3.0f);
        EXPECT_EQ(isDead(player), !c.expectedRescued);
    }
}

// Here the tick itself has to work out from the world and the quest flag that the intro is
// running. Twelve ticks of 0.5 s make 6 s, which would kill the swimmer and which the wake-up
// timer shows instead. With the flag gone, the same 6 s are fatal.
TEST_F(StoryRules, TheTickKeepsTheSwimmerAliveWhileTheIntroWakesThePlayer)
{
    map.worldId = WorldId("World-Intro-Bonfire-001");
    quests.questFlags.insert(kj::String("WakeSleepingPlayerUp"));
    commitEntity({WaterComponent::s_typeId});
    kj::Entity* swimmer = addSwimmer(false);
    for (int32_t i = 0; i < 12; ++i)
        tick(0.5f);
    EXPECT_FALSE(isDead(swimmer));
    EXPECT_EQ(world.introWakeUpTimer, 6.0f);
    quests.questFlags.clear();
    for (int32_t i = 0; i < 12; ++i)
        tick(0.5f);
    EXPECT_TRUE(isDead(swimmer));
}

} // namespace
