// Phases and cycles: the "Phase_" flags follow the clock across midnight, a cycling entity swaps
// to its inactive form and back by the hour, the day or flags, and a masked swap waits until the
// entity is out of the camera's sight.
#include "simulation/population/Cycling.h"

#include "data/PersistentEntityData.h"
#include "data/components/CameraComponents.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/LiveWorldHooks.h"
#include "world/WorldParams.h"

#include "../LiveWorldSupport.h"
#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lantern's range (20, 6) runs across midnight. Beacon's (0, 24) covers the whole day, which
// leaves its day count to decide, and its masking is off so the camera plays no part. Banner gives
// flags and no hours. LanternDark declares an empty CycleComponent, and the tests expect the
// settings of the entity it replaces to arrive there.
const char kTemplates[] = R"(
Lantern {
    TransformComponent {}
    NameComponent { uniqueIdentifier = 'MarshLantern' }
    CycleComponent { inactiveTemplate = 'LanternDark' activeTimeRange = (20, 6) flagOnlyWhenInactive = 'LanternIsDark' }
}
LanternDark { TransformComponent {} CycleComponent {} }
Beacon {
    TransformComponent {}
    CycleComponent { inactiveTemplate = 'LanternDark' activeTimeRange = (0, 24) cycleDayCount = 3 isMaskingEnabled = false }
}
Banner {
    TransformComponent {}
    CycleComponent { inactiveTemplate = 'LanternDark' activeOnFlags = ['FestivalOn'] }
}
)";

class Cycling : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        // find() walks this view, so it is registered before anything is spawned.
        registeredView(shared::transformView);
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // Above the factory's own ids.
        nextId = 1000;
        // The factory is handed raw pointers to the library, config and params, so these fixture
        // members have to outlive it.
        factory.reset(new EntityFactory(library.get(), &config, &params, {400.0f, 400.0f}));
        world.entityFactory = factory.get();
        // The camera at the origin looking along x.
        kj::Entity* eye = commitEntity({CameraComponent::s_typeId});
        PerspectiveCamera& lens = component<CameraComponent>(eye).camera;
        lens.position = kj::Vector3<float>(0.0f, 0.0f, 0.0f);
        lens.target = kj::Vector3<float>(1.0f, 0.0f, 0.0f);
        lens.up = kj::Vector3<float>(0.0f, 0.0f, 1.0f);
        lens.updateView();
    }
    // The order matters: entities go while the factory that spawned them still exists, then the
    // world's borrowed pointer is nulled, and the factory is deleted last so that pointer never
    // dangles.
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        kjtest::LiveWorldTest::TearDown();
    }

    // Commits before returning, so the id can be looked up at once. A failed spawn is recorded as
    // a test failure and yields -1, which callers do not check.
    int32_t spawn(const char* name, const kj::Vector3<float>& position)
    {
        SpawnEntityInfo info;
        info.templateName = name;
        info.position = position;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        EXPECT_NE(entity, nullptr) << name;
        return entity ? entity->m_id : -1;
    }
    // One cycling update in a transaction of its own, so a swap is committed by the time the
    // caller looks for its result. The answer tells whether something swapped. A step lasts one
    // second unless dt says otherwise; quests and fade are fixture state that carries over from
    // one call to the next.
    bool run(int32_t day, float hour, float dt = 1.0f, bool hold = false, bool forced = false)
    {
        bool changed = false;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            changed = GameSystems::updateCycling(transaction, dt, day, hour, hold, forced, *factory, quests, fade);
        });
        return changed;
    }
    // The entity of that template, or null; expects at most one.
    static kj::Entity* find(const char* name)
    {
        // The walk goes on after a match, because a swap that left both the old and a new entity
        // of one template behind has to show up as a failure.
        kj::Entity* found = nullptr;
        for (const shared::TransformViewCursor& row : shared::transformView) {
            if (row.entity->m_name != name)
                continue;
            EXPECT_EQ(found, nullptr) << "two of " << name;
            found = row.entity;
        }
        return found;
    }
    // The id must belong to a live entity. A swap replaces the entity, so neither the id nor the
    // reference may be kept across one.
    static CycleComponent& cycle(int32_t id) { return component<CycleComponent>(kj::EntityDatabase::findEntity(id)); }
    bool flag(const char* name) const { return quests.questFlags.contains(kj::String(name)); }
    // Puts the listed phases on one new entity. Phases compete within their own entity, so a
    // second call makes an independent group that can have its own flag set at the same time.
    void phases(std::initializer_list<std::pair<const char*, float>> list)
    {
        kj::Entity* entity = commitEntity({PhaseComponent::s_typeId});
        for (const auto& [name, start] : list) {
            Phase& phase = component<PhaseComponent>(entity).phases.emplace();
            phase.flag = name;
            phase.startTime = start;
        }
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    HudFadeState fade;
};

TEST_F(Cycling, PhaseFlagsFollowTheClockAcrossMidnight)
{
    phases({{"Phase_Day", 6.0f}, {"Phase_Night", 20.0f}});
    phases({{"Phase_Always", 13.0f}});
    struct Case {
        int32_t day;
        float hour;
        const char* running;
    };
    // The cases run in this order on the same quest flags. Night starts at 20 and lasts until Day
    // takes over at exactly 6: 5.9 on day 1 is still Night, 6.0 is Day. On day 0 at 10:00 neither
    // flag is expected, while day 1 at the same hour expects Phase_Day.
    const Case cases[] = {
        {0, 10.0f, nullptr}, {0, 21.0f, "Phase_Night"}, {1, 5.9f, "Phase_Night"}, {1, 6.0f, "Phase_Day"},
        {1, 10.0f, "Phase_Day"}, {1, 23.0f, "Phase_Night"}, {2, 3.0f, "Phase_Night"}, {9999, 19.5f, "Phase_Day"},
    };
    for (const Case& c : cases) {
        // Inserted anew for each case, since the update is expected to remove a "Phase_" flag that
        // no phase entity claims.
        quests.questFlags.insert(kj::String("Phase_Stale"));
        quests.questFlags.insert(kj::String("Bridge_Open"));
        EXPECT_FALSE(run(c.day, c.hour)) << "phase flags are no swap";
        SCOPED_TRACE(testing::Message() << "day " << c.day << " at " << c.hour);
        EXPECT_EQ(flag("Phase_Day"), c.running && std::string(c.running) == "Phase_Day");
        EXPECT_EQ(flag("Phase_Night"), c.running && std::string(c.running) == "Phase_Night");
        EXPECT_TRUE(flag("Phase_Always")) << "a single phase always runs";
        EXPECT_FALSE(flag("Phase_Stale"));
        EXPECT_TRUE(flag("Bridge_Open")) << "other flags stay";
    }
}

TEST_F(Cycling, TheLanternIsLitAtNightAndSwapsForItsDarkFormByDayAndBack)
{
    const int32_t lit = spawn("Lantern", {120.0f, 5.0f, 0.0f}); // beyond 50: no masking wait
    EXPECT_FALSE(run(3, 23.0f)) << "lit at night";
    EXPECT_FALSE(run(4, 2.0f));
    // Noon lies outside 20 to 6, so the lit form is due, and at 120 units it goes within this
    // single step.
    EXPECT_TRUE(run(4, 12.0f));
    EXPECT_EQ(kj::EntityDatabase::findEntity(lit), nullptr);
    kj::Entity* dark = find("LanternDark");
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(component<TransformComponent>(dark).position, kj::Vector3<float>(120.0f, 5.0f, 0.0f));
    const CycleComponent& inactive = component<CycleComponent>(dark);
    // The dark form carries the lantern's hours but reads them the other way round: it is due to
    // swap when the hour is inside 20 to 6. That is why 19:00 below leaves it alone and 20:30
    // brings the lantern back.
    EXPECT_TRUE(inactive.isTestInverted);
    EXPECT_EQ(inactive.inactiveTemplate, "LanternDark") << "the lantern's settings came along";
    // The saved state names the template to restore. It exists on the dark form alone; the
    // restored lantern is checked to have none.
    ASSERT_TRUE(inactive.cycledEntity);
    EXPECT_EQ(inactive.cycledEntity->templateName, "Lantern");
    EXPECT_TRUE(flag("LanternIsDark"));
    // LanternDark has no NameComponent, so this identifier can have come from nothing but the
    // lantern it replaced.
    const SpawnEntityInfo* darkInfo = factory->getSpawnEntityInfo(dark->m_id);
    ASSERT_NE(darkInfo, nullptr);
    EXPECT_EQ(darkInfo->uniqueIdentifier, "MarshLantern");

    EXPECT_FALSE(run(4, 19.0f)) << "still day";
    EXPECT_TRUE(run(4, 20.5f));
    EXPECT_EQ(find("LanternDark"), nullptr);
    kj::Entity* back = find("Lantern");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(flag("LanternIsDark"));
    EXPECT_FALSE(component<CycleComponent>(back).cycledEntity);
}

TEST_F(Cycling, ADayCycleOfThreeIsActiveOnEveryThirdDayAndACountBelowOneIsTakenAsOne)
{
    spawn("Beacon", {10.0f, 0.0f, 0.0f});
    // Active on the days d with (d + 1) mod 3 = 0: a swap wherever the form does not fit the day.
    const bool swaps[] = {true, false, true, true, false, true};
    // The beacon starts in its active form. Day 0 gives 1 mod 3 = 1, so it turns dark; day 1 gives
    // 2 and it stays dark; day 2 gives 0 and it returns. Days 3 to 5 repeat this, ending on the
    // active form.
    for (int32_t day = 0; day < 6; ++day)
        EXPECT_EQ(run(day, 12.0f), swaps[day]) << "day " << day;
    ASSERT_NE(find("Beacon"), nullptr);

    // Looked up again because the beacon has been replaced several times since it was spawned.
    const int32_t zero = find("Beacon")->m_id;
    // Taken as 1, every day fits, as (d + 1) mod 1 is 0 for any d. The corrected count is also
    // written back to the component.
    cycle(zero).cycleDayCount = 0;
    kjtest::StderrCapture log;
    EXPECT_FALSE(run(6, 12.0f)) << "a one-day cycle: active every day";
    EXPECT_FALSE(run(7, 12.0f));
    const std::string text = log.take();
    EXPECT_NE(text.find("Beacon: CycleComponent cycleDayCount 0 is below 1"), std::string::npos) << text;
    EXPECT_EQ(cycle(zero).cycleDayCount, 1);
}

TEST_F(Cycling, AMaskedSwapWaitsWhileTheEntityIsInSightAndFollowsAfterFiveToTenSecondsOffScreen)
{
    const int32_t lit = spawn("Lantern", {10.0f, 0.0f, 0.0f});
    // Thirty steps of one second are far more than the longest wait of ten, so time spent in sight
    // does not count towards the swap.
    for (int i = 0; i < 30; ++i)
        ASSERT_FALSE(run(1, 12.0f)) << "in view within 50";
    EXPECT_GE(cycle(lit).timer, 5.0f);
    EXPECT_LT(cycle(lit).timer, 10.0f);

    EXPECT_FALSE(run(1, 12.0f, 1.0f, true)) << "held";
    // Straight to the camera's side, out of sight but still within 50 units, so the timer has to
    // run down before the swap.
    component<TransformComponent>(kj::EntityDatabase::findEntity(lit)).position = kj::Vector3<float>(0.0f, 30.0f, 0.0f);
    const float armed = cycle(lit).timer;
    EXPECT_FALSE(run(1, 12.0f, 1.0f, true));
    EXPECT_EQ(cycle(lit).timer, armed) << "the hold leaves the timer alone";

    // Stays 0 if no swap comes within twelve seconds, which then fails the lower bound. With steps
    // of one second, a timer of 5.0 needs five of them and one of 9.9 needs ten.
    int swappedAfter = 0;
    for (int second = 1; second <= 12 && swappedAfter == 0; ++second)
        if (run(1, 12.0f))
            swappedAfter = second;
    EXPECT_GE(swappedAfter, 5);
    EXPECT_LE(swappedAfter, 10);
    EXPECT_NE(find("LanternDark"), nullptr);
}

TEST_F(Cycling, ABlackedOutScreenOrTheForcedFormSwapsAtOnceWhateverTheCameraSees)
{
    spawn("Lantern", {10.0f, 0.0f, 0.0f});
    fade.hasActiveCaption = true;
    // fadeOut runs down to zero: at 0.5 part of the picture is still visible, at 0 the screen is
    // black and hides the swap.
    fade.fadeOut = 0.5f;
    EXPECT_FALSE(run(1, 12.0f)) << "still fading out";
    fade.fadeOut = 0.0f;
    EXPECT_TRUE(run(1, 12.0f)) << "blacked out";

    // Clears the black screen, which would otherwise permit the next swap by itself.
    fade = HudFadeState();
    const int32_t dark = find("LanternDark")->m_id;
    // The dark form took over the lantern's place ten units ahead, so it is due at 21:00 but waits
    // in view.
    EXPECT_FALSE(run(1, 21.0f));
    EXPECT_TRUE(run(1, 21.0f, 0.0f, true, true)) << "forced: in view and held, all the same";
    EXPECT_EQ(kj::EntityDatabase::findEntity(dark), nullptr);
}

TEST_F(Cycling, FlagsReplaceTheClockAndThePlayersAreaHoldsTheSwapUnlessForced)
{
    const int32_t banner = spawn("Banner", {200.0f, 0.0f, 0.0f});
    kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       TransformComponent::s_typeId, InteractionComponent::s_typeId,
                                       QuestComponent::s_typeId});
    component<QuestComponent>(player).currentAreas.insert(kj::String("Square"));
    // Set on the live entity before the first update; the dark form is expected to inherit it, as
    // the square holds the way back too.
    cycle(banner).disableWhenPlayerOnArea = "Square";
    quests.questFlags.insert(kj::String("FestivalOn"));
    EXPECT_FALSE(run(1, 12.0f)) << "its flag is set";
    quests.questFlags.remove(kj::String("FestivalOn"));
    // Without its flag the banner is due, and at 200 units it needs no masking, so the area is
    // what holds it.
    EXPECT_FALSE(run(1, 12.0f)) << "the player stands in the square";
    component<QuestComponent>(player).currentAreas.remove(kj::String("Square"));
    EXPECT_TRUE(run(1, 12.0f));
    ASSERT_NE(find("LanternDark"), nullptr);
    quests.questFlags.insert(kj::String("FestivalOn"));
    component<QuestComponent>(player).currentAreas.insert(kj::String("Square"));
    EXPECT_FALSE(run(1, 12.0f));
    EXPECT_TRUE(run(1, 12.0f, 0.0f, false, true));
    EXPECT_NE(find("Banner"), nullptr);
}

TEST_F(Cycling, AnAttachedEntityNeverCyclesAndAFailedRestoreDropsTheSavedState)
{
    const int32_t held = spawn("Lantern", {200.0f, 0.0f, 0.0f});
    addComponent(kj::EntityDatabase::findEntity(held), AttachmentComponent::s_typeId);
    // Noon and the forced form would both swap a free lantern.
    EXPECT_FALSE(run(1, 12.0f, 0.0f, false, true));
    EXPECT_NE(kj::EntityDatabase::findEntity(held), nullptr);

    const int32_t dark = spawn("LanternDark", {200.0f, 0.0f, 0.0f});
    // Builds by hand the state a swap would leave on a dark form. The full-day range with the
    // inverted test makes it due at any hour.
    CycleComponent& inactive = cycle(dark);
    inactive.isTestInverted = true;
    inactive.activeTimeRange = kj::Vector2<float>(0.0f, 24.0f);
    inactive.flagOnlyWhenInactive = "LanternIsDark";
    inactive.cycledEntity = kj::SharedPtr<PersistentEntityData>(new PersistentEntityData());
    inactive.cycledEntity->templateName = "NoSuchTemplate";
    quests.questFlags.insert(kj::String("LanternIsDark"));
    // The update reports a change even though the restore fails: the dark entity survives, but its
    // saved state and its flag are gone.
    EXPECT_TRUE(run(1, 12.0f));
    EXPECT_NE(kj::EntityDatabase::findEntity(dark), nullptr) << "nothing took its place";
    EXPECT_FALSE(cycle(dark).cycledEntity);
    EXPECT_FALSE(flag("LanternIsDark"));
}

TEST(TimeOfDayRanges, AcrossMidnightAndEmpty)
{
    struct Case {
        float hour, from, to;
        bool in;
    };
    // The start is included and the end is not, so 4.0 falls outside 22 to 4. Hours are brought
    // into one day first: 26 counts as 2 and -1 as 23. Equal bounds make an empty range, not a
    // full day.
    const Case cases[] = {
        {23.0f, 22.0f, 4.0f, true}, {2.0f, 22.0f, 4.0f, true},  {4.0f, 22.0f, 4.0f, false},
        {12.0f, 22.0f, 4.0f, false}, {0.0f, 0.0f, 0.0f, false}, {26.0f, 1.0f, 3.0f, true},
        {-1.0f, 22.0f, 4.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isTimeOfDayInRange(c.hour, c.from, c.to), c.in) << c.hour << " in " << c.from << ".." << c.to;
}

} // namespace
