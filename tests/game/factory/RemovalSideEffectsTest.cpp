// What removing an entity undoes: its slot in its leader's formation, its own formation's
// members, its item's use effects and its water sounds; and the render instance let go of on
// every way out of the live world.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/sound/GameAudio.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/PersistentDataView.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each template has just the components its test needs. Flame has only a place in the world, so it
// serves as an effect and as a plain entity to remove.
const char kTemplates[] = "Captain { TransformComponent {} AIControlComponent {} FormationComponent {} }\n"
                          "Footman { TransformComponent {} AIControlComponent {} }\n"
                          "Torch { TransformComponent {} ItemComponent {} }\n"
                          "Flame { TransformComponent {} }\n"
                          "Swimmer { TransformComponent {} CharacterMotionComponent {} }\n";

// Notes the channels it is told to stop, in order, so a test can compare the whole list and catch
// a stop too many as well as one missing.
class Audio : public GameAudio {
public:
    void stopSound(uint64_t channelId) override { stopped.push_back(channelId); }
    std::vector<uint64_t> stopped;
};

// Keeps the inherited spawning and despawning and only notes which render instances are let go, in
// order.
class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    void releaseRenderInstance(int32_t entityId) override { released.push_back(entityId); }
    std::vector<int32_t> released;
};

// Entities enter through the factory's own spawn, since the tests need the formation and spawn
// data it sets up.
class RemovalSideEffects : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        kjtest::registerViewsAndClear(
            {&persistentDataView, &shared::transformView, &shared::dummyView, &shared::masterView});
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->audio = &audio;
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // The new entity's id is the number of spawn infos held before the spawn, so the count has to
    // be read first. With n infos present, the entity gets id n.
    int32_t live(SpawnEntityInfo info)
    {
        const int32_t id = factory->spawnInfos.count();
        EXPECT_NE(factory->spawn(transaction(), info), nullptr);
        transaction().commit();
        return id;
    }
    int32_t live(const char* templateName)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        return live(info);
    }

    // A leader with three slots and two members in them.
    void formation(int32_t& leader, int32_t& first, int32_t& second)
    {
        SpawnEntityInfo captain;
        captain.templateName = "Captain";
        captain.formationId = 1;
        captain.formationSlots.resize(3);
        // The leader must be live before its members, because they name it by the id returned
        // here.
        leader = live(captain);
        SpawnEntityInfo member;
        member.templateName = "Footman";
        member.formationId = 1;
        member.formationLeaderId = leader;
        // Members take the slots in the order they arrive: the first lands in slot 1 and the
        // second in slot 2.
        first = live(member);
        second = live(member);
    }

    // Looks the entity up anew on each call and needs it to be in the database. After an
    // uncommitted removal it still is, which lets the tests read its components.
    template <class T>
    static T* of(int32_t id)
    {
        return kj::EntityDatabase::findEntity(id)->getComponent<T>();
    }

    // Searches the edits still waiting in the transaction, so it has to be asked before the next
    // commit.
    bool isRemovalQueued(int32_t id)
    {
        for (const kj::EntityTransaction::Edit& edit : transaction().edits())
            if (edit.code == kj::EntityTransaction::RemoveEntity && edit.entityId == id)
                return true;
        return false;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    Audio audio;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // Declared last and so destroyed first, while the audio and the library it points to still
    // exist.
    kj::AutoPtr<Factory> factory;
};

TEST_F(RemovalSideEffects, ARemovedMemberFreesItsSlot)
{
    int32_t leader, first, second;
    formation(leader, first, second);
    // Stays valid through the test because nothing is committed after this point.
    const FormationComponent* slots = of<FormationComponent>(leader);
    ASSERT_EQ(slots->slots[1].assignedEntity, first);
    ASSERT_EQ(slots->slots[2].assignedEntity, second);

    // The entity's own removal waits for a commit, but the link between member and leader is
    // undone at once, on both sides.
    factory->removeEntity(transaction(), first);
    EXPECT_EQ(slots->slots[1].assignedEntity, -1);
    EXPECT_EQ(of<AIControlComponent>(first)->s.masterEntity, -1);
    EXPECT_EQ(slots->slots[2].assignedEntity, second) << "the other member stays";
    EXPECT_EQ(of<AIControlComponent>(second)->s.masterEntity, leader);
}

TEST_F(RemovalSideEffects, ARemovedLeaderLetsItsMembersGo)
{
    int32_t leader, first, second;
    formation(leader, first, second);
    // Here the leader goes, so every slot is emptied and both members lose their master; otherwise
    // they would follow an id that no longer exists.
    factory->removeEntity(transaction(), leader);
    for (const FormationSlot& slot : of<FormationComponent>(leader)->slots)
        EXPECT_EQ(slot.assignedEntity, -1);
    EXPECT_EQ(of<AIControlComponent>(first)->s.masterEntity, -1);
    EXPECT_EQ(of<AIControlComponent>(second)->s.masterEntity, -1);
}

TEST_F(RemovalSideEffects, AnItemsUseEffectsGoWithIt)
{
    const int32_t torch = live("Torch");
    const int32_t flame = live("Flame");
    // One effect that is live and one id that never was. The first must be queued for removal, the
    // second skipped, and the list emptied either way.
    of<ItemComponent>(torch)->useEffectIds = {flame, 999};
    factory->removeEntity(transaction(), torch);
    EXPECT_TRUE(isRemovalQueued(flame));
    EXPECT_FALSE(isRemovalQueued(999)) << "an effect that is not live";
    EXPECT_TRUE(of<ItemComponent>(torch)->useEffectIds.isEmpty());
}

TEST_F(RemovalSideEffects, WaterSoundsStopOnRemovalAndUnloading)
{
    struct Case {
        const char* name;
        bool unload;
        bool hasAudio;
        uint64_t swimming, sneaking;
        std::vector<uint64_t> stopped;
    };
    // A channel of 0 means no sound is playing, so the first case stops 5 alone. Without audio
    // nothing can be stopped, yet the channels are still set back to 0.
    const Case cases[] = {
        {"removed, swimming", false, true, 5, 0, {5}},
        {"removed, both", false, true, 5, 6, {5, 6}},
        {"removed without audio", false, false, 5, 6, {}},
        {"unloaded", true, true, 7, 8, {7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The database is emptied together with the change of factory, because entity ids follow
        // the factory's list of spawn infos and would otherwise meet entities of the previous
        // case.
        kj::EntityDatabase::clear();
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->audio = c.hasAudio ? &audio : nullptr;
        audio.stopped.clear();
        const int32_t swimmer = live("Swimmer");
        CharacterMotionComponent* motion = of<CharacterMotionComponent>(swimmer);
        motion->swimmingSoundChannel = c.swimming;
        motion->sneakingWaterSoundChannel = c.sneaking;
        if (c.unload)
            ASSERT_TRUE(factory->unload(transaction()));
        else
            factory->removeEntity(transaction(), swimmer);
        EXPECT_EQ(audio.stopped, c.stopped);
        EXPECT_EQ(motion->swimmingSoundChannel, 0u);
        EXPECT_EQ(motion->sneakingWaterSoundChannel, 0u);
    }
}

TEST_F(RemovalSideEffects, TheRenderInstanceIsLetGoOnEveryWayOut)
{
    const int32_t despawned = live("Flame");
    const int32_t removed = live("Flame");
    // Despawning, unlike removal, hands back the spawn info, so a result other than null shows
    // that the entity was known.
    ASSERT_NE(factory->despawnEntity(transaction(), despawned, true), nullptr);
    factory->removeEntity(transaction(), removed);
    // No entity has this id, but the render instance is let go of all the same.
    factory->removeEntity(transaction(), 500);
    EXPECT_EQ(factory->released, (std::vector<int32_t>{despawned, removed, 500}));

    // Spawning commits, which also carries out the removals above. This is then the only entity
    // left for the unloading to release.
    const int32_t later = live("Flame");
    factory->released.clear();
    ASSERT_TRUE(factory->unload(transaction()));
    EXPECT_EQ(factory->released, (std::vector<int32_t>{later})) << "unloading despawns";
    factory->released.clear();
    // Once unloaded, the factory ignores the removal, so an instance already released by the
    // unloading is not released a second time.
    factory->removeEntity(transaction(), later);
    EXPECT_TRUE(factory->released.empty()) << "not while unloaded";
}

} // namespace
