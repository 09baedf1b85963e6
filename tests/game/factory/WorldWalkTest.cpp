// A player walks through a test world and back: the factory spawns what comes within reach and
// despawns what the hide rule hands back, a wounded wolf keeps its wounds, a cart's wheel comes
// with it, a wolf whose death flag is set spawns dead, a captain leads a footman in formation,
// a grave gets a villager's name (one that may not be a grave loses its dig spot) and a boar's
// rider rides it. Unloading despawns everything, but not while a dynamic save is pending.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/PersistentDataView.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Everything but the hero has a hideMax of 10, which with a multiplier of 1 is the distance at
// which it has to be alive. SlainWolf is a template of its own because the death flag is put on
// the template and would otherwise strike the other wolf too. Captain has no FormationComponent
// and gets one as a leader.
const char kTemplates[] =
    "Tree { TransformComponent {} HideComponent { hideMax = 10 } }\n"
    "Wolf { TransformComponent {} HideComponent { hideMax = 10 } CharacterMotionComponent {}"
    " HealthComponent { health = 40 } }\n"
    "Cart { TransformComponent {} HideComponent { hideMax = 10 } AttachmentSpawnerComponent {} }\n"
    "Wheel { TransformComponent {} HideComponent { hideMax = 10 } }\n"
    "SlainWolf { TransformComponent {} HideComponent { hideMax = 10 } CharacterMotionComponent {}"
    " HealthComponent { health = 40 } }\n"
    "Hero { TransformComponent {} PlayerComponent {} }\n"
    "Captain { TransformComponent {} HideComponent { hideMax = 10 } AIControlComponent {} }\n"
    "Footman { TransformComponent {} HideComponent { hideMax = 10 } AIControlComponent {} }\n"
    "Grave { TransformComponent {} HideComponent { hideMax = 10 } DigSpotComponent {} NameComponent {}"
    " LabelComponent {} InteractionComponent {} }\n"
    "Boar { TransformComponent {} HideComponent { hideMax = 10 } AttachmentSpawnerComponent {} }\n"
    "BoarRider { TransformComponent {} HideComponent { hideMax = 10 } AnimationComponent {} StompComponent {} }\n";

// The live world's hide rule: what is farther than this from the player goes back.
constexpr float kHideDistance = 12.0f;
// One step is also the slack in the distance check: an entity may be 12 away after one frame, so
// not yet handed back, and up to 16 away after the next.
constexpr float kStep = 4.0f;

class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
};

class WorldWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // persistentDataView is registered besides the transform and master views, since this walk
        // also checks that state is saved at a despawn and restored at the next spawn.
        kjtest::registerViewsAndClear(
            {&persistentDataView, &shared::transformView, &shared::dummyView, &shared::masterView});
        // The set-up files 26 descriptions in all, so a limit of 40 never delays a spawn. With a
        // lower one an entity could be within reach and not yet alive, and expectAroundThePlayer
        // would fail.
        config.maxEntitySpawnCountPerFrame = 40;
        // This is a global, not a part of the factory, so TearDown puts it back to 1 for the tests
        // that follow.
        g_objectRenderDistanceMultiplier = 1.0f;
        factory.reset(new Factory(library.get(), &config, &params, {256.0f, 64.0f}));
        factory->questStorage = &quests;

        SpawnEntityInfo wheel;
        wheel.templateName = "Wheel";
        wheel.positionOffset = {0.0f, 2.0f, 0.0f};
        // The wheel has to be in the cart's template before the cart is filed, because filing a
        // description also registers those of its attachments. That is why the wheel's id is the
        // one right after the cart's.
        factory->getTemplateComponent<AttachmentSpawnerComponent>("Cart")->spawns =
            kj::SharedPtr<kj::Array<SpawnEntityInfo>>(new kj::Array<SpawnEntityInfo>({wheel}));

        // Sixteen trees stand on the player's line from x 8 to x 248, so there is something to
        // spawn and despawn along the whole way.
        for (float x = 8.0f; x < 256.0f; x += 16.0f)
            file("Tree", {x, 16.0f, 0.0f});
        wolf = file("Wolf", {100.0f, 20.0f, 0.0f});
        cart = file("Cart", {180.0f, 16.0f, 0.0f});
        wheel_ = cart + 1;
        slainWolf = file("SlainWolf", {60.0f, 12.0f, 0.0f});
        // The flag name ties the template to the quest state below: once WolfSlain is among the
        // quest flags, a wolf of this template has to come in dead.
        factory->getTemplateComponent<HealthComponent>("SlainWolf")->deathSetFlags =
            kj::SharedPtr<kj::Array<kj::String>>(new kj::Array<kj::String>({kj::String("WolfSlain")}));
        quests.questFlags.insert(kj::String("WolfSlain"));

        // The footman lies off the path: the captain comes within reach first, both ways.
        SpawnEntityInfo captain;
        captain.templateName = "Captain";
        captain.position = {120.0f, 16.0f, 0.0f};
        captain.formationId = 1;
        // Slot 0 goes to the leader itself, so a second slot is needed for the footman to have a
        // place.
        captain.formationSlots.resize(2);
        captain.formationSlots[1].positionOffset = {-2.0f, 0.0f};
        // The leader is filed first because the footman's description needs its id.
        leader = file(captain);
        SpawnEntityInfo footman;
        footman.templateName = "Footman";
        // The footman is 8 off the player's line, so it comes within 10 only when the player is
        // less than 6 away along x; the captain does so at less than 10. Going out, the captain
        // spawns at x 112 and the footman at 116, and on the way back at 128 and 124.
        footman.position = {120.0f, 24.0f, 0.0f};
        footman.formationId = 1;
        footman.formationLeaderId = leader;
        member = file(footman);

        story.words.insert(kj::String("MaleVillagerName"), kj::Array<kj::String>({kj::String("Ole")}));
        story.words.insert(kj::String("FemaleVillagerName"), kj::Array<kj::String>({kj::String("Ruth")}));
        story.words.insert(kj::String("VillagerSurname"), kj::Array<kj::String>({kj::String("Fisk")}));
        // Built after the last insert, since the table is made from the lists as they are at this
        // moment.
        story.wordBuckets = kj::SharedPtr<StoryGenerator::BucketTable>(
            new StoryGenerator::BucketTable(BucketRandom::buildBucketTable(story.words)));
        factory->storyGenerator = &story;
        factory->getTemplateComponent<NameComponent>("Grave")->name = "Grave";
        grave = file("Grave", {140.0f, 16.0f, 0.0f});
        SpawnEntityInfo cairn;
        cairn.templateName = "Grave";
        cairn.position = {150.0f, 16.0f, 0.0f};
        // It uses the same template as the grave before it, so the difference between the two
        // comes from this one flag.
        cairn.isGraveAllowed = false;
        notAGrave = file(cairn);

        SpawnEntityInfo rider;
        rider.templateName = "BoarRider";
        rider.isRider = true;
        rider.riderTag = "WildBoarRider";
        rider.positionOffset = {0.0f, 0.0f, 1.0f};
        // The rider is an attachment like the cart's wheel, and must be on the boar's template
        // before the boar is filed to get the id after the boar's.
        factory->getTemplateComponent<AttachmentSpawnerComponent>("Boar")->spawns =
            kj::SharedPtr<kj::Array<SpawnEntityInfo>>(new kj::Array<SpawnEntityInfo>({rider}));
        boar = file("Boar", {210.0f, 16.0f, 0.0f});
        rider_ = boar + 1;
    }
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        g_objectRenderDistanceMultiplier = 1.0f;
    }

    kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    int32_t file(const char* templateName, kj::Vector3<float> position)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        return file(info);
    }
    int32_t file(const SpawnEntityInfo& info)
    {
        // Registering gives the description its id, and enqueueing makes it wait for the player to
        // come near. Both are needed: without the second step the factory would know the
        // description but never spawn it.
        const SpawnRegistration r = factory->addSpawnInfo(info);
        factory->enqueueSpawn(info, r);
        return r.entityId;
    }

    static float distance(kj::Vector3<float> a, kj::Vector3<float> b)
    {
        const kj::Vector3<float> d = a - b;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    std::set<int32_t> alive() const
    {
        std::set<int32_t> ids;
        // The view holds committed entities, so a spawn or despawn still in the transaction does
        // not show here.
        for (int32_t row = 0; row < shared::transformView.count(); ++row)
            ids.insert(shared::transformView[row].entity->m_id);
        return ids;
    }

    // One frame at the player's position: the factory's update, then the hide rule.
    void frame(kj::Vector3<float> player)
    {
        // The order matters. The update carries out the despawns queued by the last frame and
        // spawns what is now in reach, the commit makes both visible in the view, and only then is
        // the hide rule applied. What it finds too far away thus stays alive until the next
        // frame's update.
        factory->update(transaction(), &player, false);
        transaction().commit();
        for (int32_t row = 0; row < shared::transformView.count(); ++row) {
            const auto& cursor = shared::transformView[row];
            // Ids are only queued here. Despawning on the spot would change the database while its
            // rows are being walked through.
            if (distance(cursor.transform->position, player) > kHideDistance)
                factory->despawnQueue.append(cursor.entity->m_id);
        }
    }

    // Every description's position within reach of the player is alive, and nothing alive is
    // farther than the hide rule allows for one step.
    void expectAroundThePlayer(kj::Vector3<float> player)
    {
        const std::set<int32_t> live = alive();
        for (int32_t id = 0; id < factory->spawnInfos.count(); ++id) {
            const SpawnEntityInfo& info = *factory->spawnInfos[id];
            const float d = distance(info.position, player);
            // Only what is nearer than hideMax must be alive. Between 10 and 12 both states are
            // right: something coming closer has not spawned yet, something left behind has not
            // been handed back. This gap also keeps an entity at the edge from spawning and
            // despawning in turn.
            if (d < 10.0f) {
                EXPECT_TRUE(live.count(id)) << "id " << id << " at " << d << " from x " << player.x;
            }
            if (live.count(id)) {
                const kj::Entity* entity = kj::EntityDatabase::findEntity(id);
                // The live entity's position is measured here, not the description's, since this
                // is what the hide rule looks at.
                EXPECT_LE(distance(entity->getComponent<TransformComponent>()->position, player),
                          kHideDistance + kStep)
                    << "id " << id;
            }
        }
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    QuestStorage quests; // the world's
    kj::AutoPtr<Factory> factory;
    int32_t wolf = -1, cart = -1, wheel_ = -1, slainWolf = -1;
    int32_t leader = -1, member = -1, grave = -1, notAGrave = -1, boar = -1, rider_ = -1;
    StoryGenerator story{7};
};

TEST_F(WorldWalk, ThereAndBackAgain)
{
    // The player visits 64 places from x 0 to 252 and then the same ones in reverse, with the
    // turning point twice. Steps of 4 are exact in floating point, so no place is skipped by
    // rounding.
    std::vector<float> path;
    for (float x = 0.0f; x <= 252.0f; x += kStep)
        path.push_back(x);
    for (float x = 252.0f; x >= 0.0f; x -= kStep)
        path.push_back(x);

    std::set<int32_t> everSpawned;
    bool wounded = false;
    int32_t wolfSpawns = 0;
    bool wolfWasAlive = false;
    bool cartWithWheel = false;
    int32_t memberSpawns = 0, joined = 0, graves = 0, cairns = 0, riders = 0;
    bool memberWasAlive = false;
    // The log of the whole walk is kept, so that a footman spawned before its captain is noticed
    // even if nothing else goes wrong.
    testing::internal::CaptureStderr();
    for (float x : path) {
        const kj::Vector3<float> player{x, 16.0f, 0.0f};
        frame(player);
        expectAroundThePlayer(player);
        const std::set<int32_t> live = alive();
        everSpawned.insert(live.begin(), live.end());

        const bool wolfAlive = live.count(wolf) > 0;
        // A spawn is counted when the wolf is alive now and was not in the frame before; counting
        // the frames it is alive would say nothing about how often it came.
        if (wolfAlive && !wolfWasAlive) {
            ++wolfSpawns;
            HealthComponent* health = kj::EntityDatabase::findEntity(wolf)->getComponent<HealthComponent>();
            if (!wounded) {
                // The wound is given by hand at the first spawn. At the second, the template alone
                // would bring damage back to its default, so finding 7 again shows that it was
                // saved with the despawn and restored.
                health->healthDamageTaken = 7.0f;
                wounded = true;
            } else {
                EXPECT_FLOAT_EQ(health->healthDamageTaken, 7.0f) << "the wound comes back with the wolf";
            }
        }
        wolfWasAlive = wolfAlive;

        if (live.count(slainWolf)) {
            const HealthComponent* health =
                kj::EntityDatabase::findEntity(slainWolf)->getComponent<HealthComponent>();
            EXPECT_TRUE(health->isLoadedDead);
            // A wolf loaded dead has taken as much damage as it has health, 40 of 40, so health
            // and death mark agree.
            EXPECT_FLOAT_EQ(health->healthDamageTaken, health->health);
        }
        if (live.count(cart) && live.count(wheel_))
            cartWithWheel = true;

        const bool memberAlive = live.count(member) > 0;
        if (memberAlive && !memberWasAlive) {
            ++memberSpawns;
            // The footman can only join a leader that is already live, so this is the condition
            // for the slot checks that follow.
            ASSERT_TRUE(live.count(leader)) << "the captain is nearer the path";
            const FormationComponent* formation =
                kj::EntityDatabase::findEntity(leader)->getComponent<FormationComponent>();
            ASSERT_NE(formation, nullptr);
            ASSERT_EQ(formation->slots.count(), 2);
            EXPECT_EQ(formation->slots[0].assignedEntity, leader);
            const AIControlComponent* ai = kj::EntityDatabase::findEntity(member)->getComponent<AIControlComponent>();
            // Both ends of the link are checked, the slot's holder and the footman's master. On
            // the way back captain and footman are new entities, so the slot has to be taken
            // afresh for the count to reach 2.
            if (formation->slots[1].assignedEntity == member && ai->s.masterEntity == leader)
                ++joined;
        }
        memberWasAlive = memberAlive;
        if (live.count(grave)) {
            const kj::Entity* entity = kj::EntityDatabase::findEntity(grave);
            const std::string name = entity->getComponent<NameComponent>()->name.cStr();
            // Either first name is right, as the draw is not foretold here. A tag left in the name
            // would show that the word lists were not used.
            EXPECT_TRUE(name == "Ole Fisk" || name == "Ruth Fisk") << name;
            EXPECT_TRUE(entity->hasComponent<DigSpotComponent>());
            // These three counters count frames, not spawns. They only prove that the checks
            // beside them were reached at all.
            ++graves;
        }
        if (live.count(notAGrave)) {
            const kj::Entity* entity = kj::EntityDatabase::findEntity(notAGrave);
            EXPECT_FALSE(entity->hasComponent<DigSpotComponent>());
            // Its saved record holds no digs (it had no dig spot), so it comes back dug out.
            if (!factory->spawnInfos[notAGrave]->persistentData) {
                EXPECT_TRUE(entity->hasComponent<LabelComponent>()) << "not dug out at first";
            }
            ++cairns;
        }
        if (live.count(rider_)) {
            const kj::Entity* entity = kj::EntityDatabase::findEntity(rider_);
            // An attachment must not outlive or precede what it is attached to: whenever the rider
            // is alive, the boar has to be alive too.
            EXPECT_TRUE(live.count(boar));
            const AnimationComponent* animation = entity->getComponent<AnimationComponent>();
            EXPECT_TRUE(animation->isRiding);
            EXPECT_EQ(animation->rideAnimationName, "Ride_WildBoar");
            EXPECT_FALSE(entity->hasComponent<StompComponent>());
            ASSERT_TRUE(entity->hasComponent<AttachmentComponent>());
            EXPECT_EQ(entity->getComponent<AttachmentComponent>()->parentEntityId, boar);
            ++riders;
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Leader must be spawned"), std::string::npos) << log;
    EXPECT_EQ(memberSpawns, 2);
    EXPECT_EQ(joined, 2) << "the footman takes its slot each time it comes back";
    EXPECT_GT(graves, 0);
    EXPECT_GT(cairns, 0);
    EXPECT_GT(riders, 0);
    EXPECT_TRUE(cartWithWheel);
    EXPECT_EQ(wolfSpawns, 2) << "once on the way out, once on the way back";
    // Ids run from 0 without gaps, so equal counts mean that each description, the wheel's and the
    // rider's included, was alive at least once.
    EXPECT_EQ(int32_t(everSpawned.size()), factory->spawnInfos.count()) << "everything was passed";

    const SpawnEntityInfo& wheel = *factory->spawnInfos[wheel_];
    EXPECT_EQ(wheel.templateName, kj::String("Wheel"));
    EXPECT_TRUE(wheel.attachToOriginator);
    EXPECT_EQ(wheel.physicalOriginatorId, cart);
    // The attached wheel is filed at the cart's place plus its offset: y 16 + 2 gives 18.
    EXPECT_EQ(wheel.position, (kj::Vector3<float>{180.0f, 18.0f, 0.0f}));

    // Back at the start, only the first trees are alive.
    const std::set<int32_t> live = alive();
    // From x 0 the tree at 8 is in reach and the next one, at 24, is not, so three is a generous
    // limit; a larger number would mean that despawns were left undone.
    EXPECT_LE(live.size(), 3u);
}

TEST_F(WorldWalk, UnloadingDespawnsEverythingButWaitsForTheSave)
{
    SpawnEntityInfo hero;
    hero.templateName = "Hero";
    // Ids are indexes into spawnInfos, so the next description to be added gets the present count
    // as its id. It is read before the spawn for that reason.
    const int32_t heroId = factory->spawnInfos.count();
    // The hero is spawned directly rather than queued, and the first frame's commit makes it live.
    // It stands at least 16 from the walker throughout, so the hide rule queues it in every frame;
    // still being alive at the end shows that the factory leaves players alone.
    ASSERT_NE(factory->spawn(transaction(), hero), nullptr);
    for (float x = 0.0f; x <= 64.0f; x += kStep)
        frame({x, 16.0f, 0.0f});
    const std::set<int32_t> before = alive();
    ASSERT_GE(before.size(), 3u);
    // The tree with id 0 stands at x 8 and was despawned long before. A leftover id like this must
    // be cleared from the queue by unloading without disturbing the tree's description, which is
    // checked further down.
    factory->despawnQueue.append(0);

    // While the save is pending, unloading has to refuse and change nothing, as the save still
    // needs the entities. The caller sees false and has to ask again later, as the second call
    // does.
    factory->isDynamicSavePending = true;
    EXPECT_FALSE(factory->unload(transaction()));
    EXPECT_TRUE(transaction().edits().isEmpty());
    EXPECT_TRUE(factory->isLoaded);

    factory->isDynamicSavePending = false;
    EXPECT_TRUE(factory->unload(transaction()));
    // Unloading only writes the despawns into the transaction; they show in alive after this
    // commit.
    transaction().commit();
    EXPECT_EQ(alive(), std::set<int32_t>({heroId})) << "the player is the world's to remove";
    EXPECT_FALSE(factory->isLoaded);
    EXPECT_TRUE(factory->despawnQueue.isEmpty());
    EXPECT_EQ(factory->spawnBudget, -1);
    EXPECT_FALSE(factory->spawnInfos[heroId]) << "a player's description is not kept";
    EXPECT_TRUE(factory->spawnInfos[0]->isEntityInSpawnQueue) << "a tree passed earlier still waits";
    for (int32_t id : before)
        if (id != heroId) {
            // Putting the descriptions back into the queue is what lets these entities come back
            // after the next load. The hero is left out, since its entry in spawnInfos is empty by
            // now.
            EXPECT_TRUE(factory->spawnInfos[id]->isEntityInSpawnQueue) << "id " << id << " waits again";
        }
    // A repeated call has nothing left to do and reports success, so a caller may go on asking
    // until it gets true.
    EXPECT_TRUE(factory->unload(transaction())) << "unloaded already";
}

} // namespace
