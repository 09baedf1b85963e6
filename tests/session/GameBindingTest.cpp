// A world installed as the game installs it (a new game in the mill, the heads-up display bound as
// the in-game state binds it): every hook the live world and the item rules call is bound, and the
// running world's ticks reach the rules behind them.
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "hud/WorldHud.h"
#include "session/InstalledWorldFixture.h"
#include "session/WorldDescription.h"
#include "session/WorldImpl.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/animation/AnimationUpdate.h"
#include "simulation/items/ItemHooks.h"
#include "worldgen/WorldMap.h"

#include "support/CaptureSupport.h"
#include "support/LoopbackAudioSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

// One update of 1/30 s is the step every test here advances the world by, so a loop of 60 updates
// is two seconds of game time.
constexpr float kFrame = 1.0f / 30.0f;

// The hooks of one struct as a test lists them: expectEverySetAndListed fails for a listed hook
// that is empty, and when the listed members (with the struct's other bytes, named by the caller)
// do not make up the whole struct: a member nobody listed.
template <class Hooks>
class HookList {
public:
    // The byte tally starts with what the caller names as not being hooks. The struct is held by
    // reference, so it must outlive the list; the test uses each list up within one statement.
    HookList(const char* structName, const Hooks& hooks, size_t otherBytes = 0)
        : m_struct(structName), m_hooks(hooks), m_bytes(otherBytes)
    {
    }
    // The hook's type is deduced from the member pointer, so sizeof adds the size of exactly that
    // member. A member must be listed once only, because a second listing would add its size
    // again. Returning the list lets the calls be chained.
    template <class Hook>
    HookList& hook(const char* name, Hook Hooks::*member)
    {
        // Whether the hook is set is read now and kept as a bool, so the list reports the state at
        // the moment of listing, not at the final check.
        m_listed.emplace_back(name, bool(m_hooks.*member));
        m_bytes += sizeof(Hook);
        return *this;
    }
    void expectEverySetAndListed() const
    {
        // EXPECT rather than ASSERT lets one run name every empty hook instead of stopping at the
        // first.
        for (const auto& [name, isSet] : m_listed)
            EXPECT_TRUE(isSet) << m_struct << "::" << name;
        // The sum can equal the struct's size only while the struct has no padding, which holds
        // for members of one type laid side by side. With a std::function of 32 bytes, the eleven
        // hooks of GameRuleHooks come to 352; a twelfth that nobody listed would make the struct
        // 384 and the comparison fail.
        EXPECT_EQ(m_bytes, sizeof(Hooks)) << m_struct << " holds a member the test does not list";
    }

private:
    const char* m_struct;
    const Hooks& m_hooks;
    size_t m_bytes;
    std::vector<std::pair<std::string, bool>> m_listed;
};

// Runs the game's installation once per test through startInTheMill, after which the helpers reach
// the running world directly. Most of them need that call first: live() goes through the installed
// bubble and player() through a filled player view.
class GameBindingTest : public kjtest::InstalledWorldTest {
protected:
    void SetUp() override
    {
        InstalledWorldTest::SetUp();
        // What plays shows in the game audio's channel records.
        context.audio = &sound.audio();
    }

    // The mill's new game with the shipped wanderer, the HUD bound before the installation as the
    // in-game state binds it; a few templates of the tests' own join the wildlife.
    void startInTheMill()
    {
        const std::string mod = "Mods/Trevinor/";
        // The shipped file is read and the test templates are put after its text. Passed on under
        // the shipped name, the result takes the place of the original entry in the archive, so
        // the wildlife the game needs is still there beside the new templates.
        const std::string wildlife = kjtest::readDataFile(mod + "Entities/Wildlife.txt") + R"(
Chicken_Eaglen_Tamed { TransformComponent {} }
// An AI that cannot attack: aggroed, it flees.
TimidOfTheTest : Creature { CharacterMotionComponent {} }
)";
        prepare("Worlds/Interiors/Interior-Mill.txt", {{mod + "Entities/Wildlife.txt", wildlife}});
        // The bind stands between the two calls because prepare makes the world it needs and
        // startNewGame runs the installation.
        hud.bind(*world, context);
        startNewGame();
        // player() takes the first row without looking whether there is one, so everything after
        // this relies on the view not being empty.
        ASSERT_FALSE(registeredView(shared::playerView).isEmpty());
    }

    // Goes through the installed bubble without a null check, so it may be called only once
    // startNewGame has succeeded.
    WorldBubble::Impl& live() { return impl().bubble->impl(); }
    static const shared::PlayerViewCursor& player() { return registeredView(shared::playerView)[0]; }

    // Creates the entity in a transaction of its own and checks the pointer after that transaction
    // has run. A failure is recorded here but null is still returned, so a caller that goes on to
    // use the entity asserts on it again.
    kj::Entity* spawn(const char* templateName, const kj::Vector3<float>& position)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        kj::Entity* entity = nullptr;
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { entity = impl().entityFactory->spawn(transaction, info); });
        EXPECT_NE(entity, nullptr) << templateName;
        return entity;
    }
    // The entity of a template nearest the player, or null.
    static kj::Entity* nearestOf(const char* templateName, float* distance)
    {
        kj::Entity* nearest = nullptr;
        const kj::Vector3<float> at = player().transform->position;
        for (const shared::TransformViewCursor& row : registeredView(shared::transformView)) {
            if (row.entity->m_name != templateName)
                continue;
            // Only the horizontal distance counts: an entity 3 across, 4 along and 10 above the
            // player is 5 away.
            const float d = std::hypot(row.transform->position.x - at.x, row.transform->position.y - at.y);
            // The first match is taken without reading the caller's distance, so that needs no
            // starting value of note. When no entity matches, the distance is left as the caller
            // had it and means nothing.
            if (!nearest || d < *distance) {
                nearest = row.entity;
                *distance = d;
            }
        }
        return nearest;
    }
    // The sleep spot of the tests, awake.
    SleepComponent& addSleepSpot()
    {
        // The id is fixed, 1647 below the greatest int32_t, so a test calls this once. The
        // component keeps its default values; a test that wants a night under way sets the sleep
        // fields itself.
        kj::Entity* spot = nullptr;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            spot = transaction.createEntity(2147482000, "SleepSpot");
            spot->addComponent(kj::AutoPtr<kj::ComponentBase>(new SleepComponent()));
        });
        return *spot->getComponent<SleepComponent>();
    }
    void carry(const char* templateName)
    {
        // The item goes straight into the inventory list with nothing but its template name, so no
        // pick-up rule runs and nothing else about the player changes.
        kj::SharedPtr<PersistentEntityData> item = kj::makeShared<PersistentEntityData>();
        item->templateName = templateName;
        player().inventory->items.append(item);
    }
    bool carries(const char* templateName) const
    {
        // The list may hold null entries, which are passed over before the name is read.
        for (const kj::SharedPtr<PersistentEntityData>& item : player().inventory->items)
            if (item && item->templateName == templateName)
                return true;
        return false;
    }

    kjtest::LoopbackAudio sound;
    // This is the very object that gets bound, so a test can read from its captions what the
    // world's hooks have put on the screen.
    WorldHud hud;
};

// Every hook of the live world's rule structs is bound, each listed here by name; the members
// listed must make up the whole struct (all are std::function), so that a hook added to one and
// not listed fails here too. The tick's rule slots are all filled. The static hooks of the rules
// cannot be counted and are listed by hand.
TEST_F(GameBindingTest, TheInstalledWorldHasEveryHookAndPointerSet)
{
    kjtest::StderrCapture quiet;
    startInTheMill();
    const TickRules& tick = live().tickRules;
    // The slot array is no hook that could be listed by name, so its size is given as other bytes.
    // The loop that follows looks into the slots one by one, which a size alone could not do.
    HookList<TickRules>("TickRules", tick, sizeof(std::array<TickRules::Rule, kTickRuleCount>))
        .hook("isParticleEffectFinished", &TickRules::isParticleEffectFinished)
        .hook("hasLocatorFinished", &TickRules::hasLocatorFinished)
        .hook("doesKingWake", &TickRules::doesKingWake)
        .expectEverySetAndListed();
    for (int32_t rule = 0; rule < kTickRuleCount; ++rule)
        EXPECT_TRUE(bool(tick[TickRule(rule)])) << "TickRules slot " << tickRuleInfo(TickRule(rule)).name;

    HookList<GameRuleHooks>("GameRuleHooks", live().gameRules)
        .hook("updateCycling", &GameRuleHooks::updateCycling)
        .hook("updateCharacterTransformations", &GameRuleHooks::updateCharacterTransformations)
        .hook("updateSpawners", &GameRuleHooks::updateSpawners)
        .hook("updateExperience", &GameRuleHooks::updateExperience)
        .hook("spawnItemFromInventory", &GameRuleHooks::spawnItemFromInventory)
        .hook("startTalkWithEntity", &GameRuleHooks::startTalkWithEntity)
        .hook("updateDialogueScreen", &GameRuleHooks::updateDialogueScreen)
        .hook("updateWeaponSlotAttachment", &GameRuleHooks::updateWeaponSlotAttachment)
        .hook("shouldAIFlee", &GameRuleHooks::shouldAIFlee)
        .hook("addToAggroList", &GameRuleHooks::addToAggroList)
        .hook("refreshInteraction", &GameRuleHooks::refreshInteraction)
        .expectEverySetAndListed();
    const LiveWorldHooks& hooks = live().hooks;
    HookList<LiveWorldHooks>("LiveWorldHooks", hooks)
        .hook("screenFade", &LiveWorldHooks::screenFade)
        .hook("startText", &LiveWorldHooks::startText)
        .hook("moveToEntrance", &LiveWorldHooks::moveToEntrance)
        .hook("openTeleportMap", &LiveWorldHooks::openTeleportMap)
        .hook("newMorning", &LiveWorldHooks::newMorning)
        .hook("playSound", &LiveWorldHooks::playSound)
        .hook("playLoopingSound", &LiveWorldHooks::playLoopingSound)
        .hook("stopSound", &LiveWorldHooks::stopSound)
        .hook("saveGame", &LiveWorldHooks::saveGame)
        .hook("saveGameGathering", &LiveWorldHooks::saveGameGathering)
        .hook("showCaption", &LiveWorldHooks::showCaption)
        .hook("continueDreamText", &LiveWorldHooks::continueDreamText)
        .hook("frameNumber", &LiveWorldHooks::frameNumber)
        .hook("updateEnvironment", &LiveWorldHooks::updateEnvironment)
        .hook("updateCharacterTransformation", &LiveWorldHooks::updateCharacterTransformation)
        .expectEverySetAndListed();
    using FrameHooks = World::Impl::FrameHooks;
    // This struct and InstallHooks belong to the world itself, while the ones before them are held
    // by the live world inside the bubble.
    HookList<FrameHooks>("FrameHooks", impl().frameHooks)
        .hook("hasActiveCaption", &FrameHooks::hasActiveCaption)
        .hook("screenFade", &FrameHooks::screenFade)
        .hook("updateDisplayMessages", &FrameHooks::updateDisplayMessages)
        .hook("updateHud", &FrameHooks::updateHud)
        .hook("drawHud", &FrameHooks::drawHud)
        .hook("showLocationMessage", &FrameHooks::showLocationMessage)
        .hook("showTimeOfDayMessage", &FrameHooks::showTimeOfDayMessage)
        .hook("showTitleCaption", &FrameHooks::showTitleCaption)
        .hook("skipCaptions", &FrameHooks::skipCaptions)
        .hook("setSavingIndicator", &FrameHooks::setSavingIndicator)
        .hook("setDeathText", &FrameHooks::setDeathText)
        .expectEverySetAndListed();
    using InstallHooks = World::Impl::InstallHooks;
    HookList<InstallHooks>("InstallHooks", impl().installHooks)
        .hook("clearScreenFade", &InstallHooks::clearScreenFade)
        .hook("fadeIn", &InstallHooks::fadeIn)
        .hook("clearCaptions", &InstallHooks::clearCaptions)
        .hook("showCaption", &InstallHooks::showCaption)
        .expectEverySetAndListed();

    const struct {
        const char* name;
        bool isSet;
    } statics[] = {
        {"ItemRuleHooks::ejectDeathItem", bool(ItemRuleHooks::ejectDeathItem)},
        {"ItemRuleHooks::completeCraftingRecipe", bool(ItemRuleHooks::completeCraftingRecipe)},
        {"AnimationTrailHooks::placeAttachment", GameSystems::AnimationTrailHooks::placeAttachment != nullptr},
        {"AnimationTrailHooks::addWeaponTrailSample", GameSystems::AnimationTrailHooks::addWeaponTrailSample != nullptr},
        {"AnimationSelector::s_startActionByName", AnimationSelector::s_startActionByName != nullptr},
        {"AnimationSelector::s_stopActionsByName", AnimationSelector::s_stopActionsByName != nullptr},
    };
    for (const auto& hook : statics)
        EXPECT_TRUE(hook.isSet) << hook.name;

    // The pointers the rules reach the world's services through.
    EXPECT_EQ(live().physics, impl().physics.get());
    // Pointers are compared, not contents: a rule given a copy of the quest storage, for example,
    // would set its flags where the rest of the world never reads them.
    EXPECT_EQ(live().entityFactory, impl().entityFactory);
    EXPECT_EQ(live().worldMap, impl().worldMap);
    EXPECT_EQ(live().questStorage, &impl().questStorage);
    EXPECT_EQ(live().audio, context.audio);
    EXPECT_EQ(live().gameConfig, context.config);
    EXPECT_EQ(live().textSequences, &impl().textSequences);
    EXPECT_EQ(live().timeParams, &impl().worldDescription->timeParams);
    EXPECT_EQ(live().originatorParams, &impl().worldOriginatorParams);
    const EntityFactory& factory = *impl().entityFactory;
    EXPECT_EQ(factory.audio, context.audio);
    EXPECT_EQ(factory.physics, impl().physics.get());
    EXPECT_EQ(factory.questStorage, &impl().questStorage);

    // The live world's frame number is the game's, one a frame.
    const uint32_t before = hooks.frameNumber();
    world->update(kFrame);
    // The value before the update was copied, so this shows the hook reading a running counter
    // that moves by exactly one.
    EXPECT_EQ(hooks.frameNumber(), before + 1);
    // Agreeing with the context rules out a counter of the live world's own that merely moves at
    // the same pace.
    EXPECT_EQ(hooks.frameNumber(), context.frameNumber);
}

// The coins a wolf drops, each lying where the wanderer walks: collected, each rings.
TEST_F(GameBindingTest, ACoinWalkedOverPlaysTheCollectSound)
{
    kjtest::StderrCapture quiet;
    startInTheMill();
    const kj::Handle<Sound> collect = sound.addSound("CollectCoin1", 5.0);
    // Counts the channel records that carry the collect sound; each comparison adds 0 or 1.
    // Records of earlier coins may still be among them, so the callers compare with a count taken
    // beforehand.
    auto rings = [&] {
        int32_t count = 0;
        for (const GameAudio::ChannelRecord& record : sound.audio().oneShotChannels())
            count += record.sound == collect;
        return count;
    };
    const struct {
        const char* templateName;
        int32_t value;
    } coins[] = {{"CopperCoin", 1}, {"BronzeCoin", 5}, {"SilverCoin", 10}};
    for (const auto& coin : coins) {
        SCOPED_TRACE(coin.templateName);
        // The baselines are taken anew for each coin because money and sounds add up over the
        // rows: from an amount M the purse goes to M + 1, M + 6 and M + 16.
        const int32_t money = player().inventory->money;
        const int32_t rung = rings();
        const kj::Vector3<float> at = player().transform->position;
        // The coin appears 0.3 to the side of the player and 0.5 above his position, close enough
        // that he need not be moved to collect it.
        ASSERT_NE(spawn(coin.templateName, {at.x + 0.3f, at.y, at.z + 0.5f}), nullptr);
        // The wait ends in the first frame that changes the money, and after 60 frames at the
        // latest, so a coin that is never collected fails the checks below instead of hanging the
        // test.
        for (int32_t i = 0; i < 60 && player().inventory->money == money; ++i)
            world->update(kFrame);
        EXPECT_EQ(player().inventory->money, money + coin.value) << "the coin is collected";
        EXPECT_EQ(rings(), rung + 1) << "CollectCoin1";
        float distance = 0.0f;
        EXPECT_EQ(nearestOf(coin.templateName, &distance), nullptr) << "the coin is gone";
        world->update(kFrame);
    }
}

TEST_F(GameBindingTest, TheTamedChickenIsHandedOverAtTheGate)
{
    kjtest::StderrCapture quiet;
    startInTheMill();
    carry("Chicken_Eaglen_Tamed");
    world->update(kFrame);
    // This first frame is the counter-check: with no gate area around the player the item must
    // stay, so its later disappearance can be put down to the area.
    EXPECT_TRUE(carries("Chicken_Eaglen_Tamed")) << "away from the gate it stays";

    const kj::Vector3<float> at = player().transform->position;
    WorldMapArea gate;
    gate.name = "Area_ElvenCitadel_Gate";
    // The area is drawn around the player rather than the player moved to it. With him at (20, 8)
    // the corners are (15, 3), (25, 3), (25, 13) and (15, 13), given in order round the outline.
    for (const kj::Vector2<float> corner : {kj::Vector2<float>(-5, -5), kj::Vector2<float>(5, -5),
                                            kj::Vector2<float>(5, 5), kj::Vector2<float>(-5, 5)})
        gate.points.append(kj::Vector2<float>(at.x + corner.x, at.y + corner.y));
    gate.minZ = at.z - 50.0f;
    gate.maxZ = at.z + 50.0f;
    impl().worldMap->areas.append(gate);
    world->update(kFrame);
    EXPECT_FALSE(carries("Chicken_Eaglen_Tamed"));
    float distance = 0.0f;
    // An assertion, because the distance read next has been written only if a chicken was found.
    ASSERT_NE(nearestOf("Chicken_Eaglen_Tamed", &distance), nullptr) << "the chicken is in the world";
    EXPECT_NEAR(distance, 0.5f, 0.2f) << "beside the player";
}

// A night from 23 to 6 ends in one frame: the sleep is over and the HUD fade has run out.
TEST_F(GameBindingTest, AWakeUpShowsTheHourOnTheHudAndTheCaveItsDream)
{
    kjtest::StderrCapture quiet;
    startInTheMill();
    carry("Hourglass");
    impl().worldMap->isTimeDisplayAllowed = true;
    SleepComponent& sleep = addSleepSpot();
    const HUD& shown = hud.hud;
    const struct {
        const char* world;
        float hour;
        const char* title;
        const char* subtitle;
    } cases[] = {{"Interior-Mill", 6.0f, "", "6.00 a.m."}, {"Interior-CoboldCave", 0.0f, "Cobold Dream", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.world);
        // Only the name of the world changes; the installed world stays the mill in both rows, so
        // the difference in hour and captions comes from the name alone.
        impl().worldMap->worldId.filename = c.world;
        impl().worldMap->timeOfDay = 23.0f;
        const int32_t day = impl().worldMap->dayIndex;
        sleep.sleepFrom = 23.0f;
        // Hours run on past midnight: 30 is 24 + 6, six in the morning of the next day, and the
        // night lasts seven hours. The cave row has the same night but must wake at hour 0.
        sleep.sleepUntil = 30.0f;
        sleep.timeOfDayChangeTimer = 1.0f;
        // Tint and captions are emptied before each row. Otherwise the second row could pass on
        // the tint of the first, and its expected empty subtitle would meet the old "6.00 a.m.".
        live().tintColor = kj::Maybe<kj::Color>();
        for (HUDCaption& caption : hud.hud.captions)
            caption = HUDCaption();
        world->update(kFrame);
        EXPECT_LE(sleep.timeOfDayChangeTimer, 0.0f) << "woken";
        EXPECT_EQ(impl().worldMap->dayIndex, day + 1);
        EXPECT_NEAR(impl().worldMap->timeOfDay, c.hour, 0.01f);
        EXPECT_TRUE(live().tintColor) << "the tint of a time jump";
        EXPECT_STREQ(shown.captions[0].text.cStr(), c.title);
        EXPECT_STREQ(shown.captions[1].text.cStr(), c.subtitle);
        // The cave's row has no subtitle, so there is no showing time to compare. In the mill's
        // row the title is empty, yet its time must still match the subtitle's.
        if (*c.subtitle) {
            EXPECT_GT(shown.captions[1].showTime, 4.0f) << "held as long as the title";
            EXPECT_FLOAT_EQ(shown.captions[1].showTime, shown.captions[0].showTime);
        }
    }
}

// An AI aggroed at the player 5 units away keeps him awake unless it flees: one that cannot
// attack flees, a sheep with its butt does not.
TEST_F(GameBindingTest, AFleeingAIDoesNotKeepThePlayerAwake)
{
    kjtest::StderrCapture quiet;
    startInTheMill();
    SleepComponent& sleep = addSleepSpot();
    const struct {
        const char* templateName;
        bool isAbleToSleep;
    } cases[] = {{"TimidOfTheTest", true}, {"Sheep", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateName);
        const kj::Vector3<float> at = player().transform->position;
        kj::Entity* ai = spawn(c.templateName, {at.x + 5.0f, at.y, at.z});
        ASSERT_NE(ai, nullptr);
        const int32_t aiId = ai->m_id;
        // The aggro is written by hand instead of waiting for the creature to notice the player.
        // The entry's timer of 1000 far outlasts the single frame that is run, so it cannot lapse
        // before the sleep rule looks at it.
        AggroListItem item;
        item.entityId = player().entity->m_id;
        item.isPlayer = true;
        item.isAggroedAt = true;
        item.removalTimer = 1000.0f;
        ai->getComponent<AIControlComponent>()->s.aggroList.append(item);
        // Both components are used without a null check, so a template added to the table must
        // carry an AIControlComponent and a CharacterMotionComponent.
        ai->getComponent<CharacterMotionComponent>()->aggroed = true;
        world->update(kFrame);
        EXPECT_EQ(sleep.isPlayerAbleToSleep, c.isAbleToSleep);
        // The creature is taken out by the id saved earlier, so that the next row is judged by its
        // own creature alone.
        kj::EntityDatabase::transact(
            [&](kj::EntityTransaction& transaction) { impl().entityFactory->removeEntity(transaction, aiId); });
    }
}

} // namespace
