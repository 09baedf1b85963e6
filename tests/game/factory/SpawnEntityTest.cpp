// Spawning an entity from its description: template or bare entity, the frame's count and
// budget, placement, the scale (own, template's and originators', with a looping originator
// chain), growth started or restored, and death flags that make an entity spawn dead.
#include "game/factory/EntityFactory.h"

#include "data/DialogueChoice.h"
#include "data/Factions.h"
#include "data/PersistentEntityData.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// The templates carry just the components that decide a test's outcome. Values missing here are
// set by the tests on the template's components; the library is loaded afresh for each test, so
// such changes do not leak from one to the next.
const char kTemplates[] = "Tree { TransformComponent { scale = 2 } ParticleComponent {} MapSplatComponent {} }\n"
                          "Sapling { TransformComponent { scale = 4 } GrowthComponent {} LabelComponent {}"
                          " InteractionComponent {} }\n"
                          "Wolf { TransformComponent {} HealthComponent { health = 50 healthDamageTaken = 5"
                          " invulnerable = true } }\n"
                          "Sword { TransformComponent { scale = 3 } ItemComponent {} }\n"
                          "Bare { }\n"
                          "Sage { DialogueComponent {} }\n"
                          "Herald { TransformComponent {} AnimationComponent {} InteractionComponent {} }\n"
                          "Rock { TransformComponent {} }\n"
                          "Crate { TransformComponent {} PhysicsComponent {} }\n"
                          "Dancer { TransformComponent {} AnimationComponent {} }\n"
                          "Bees { TransformComponent {} SwarmComponent {} }\n"
                          "Rope { TransformComponent {} AttachmentComponent {} }\n"
                          "Lantern { TransformComponent {} StaticInstanceComponent { isDynamic = false } }\n"
                          "Grass { TransformComponent {} WaveAnimationComponent {} StompComponent {} }\n"
                          "Arrow { TransformComponent {} HealthChangeComponent {} CollisionDamageComponent {} }\n"
                          "Guard { TransformComponent {} AIControlComponent {} HealthComponent {} }\n"
                          "Eye { TransformComponent {} CameraComponent { near = 0.5 far = 90 fov = 70 } }\n";

// The factory's own spawning; despawning is not used here.
class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    // Does nothing and hands back no description, so an entity stays in the database until the
    // fixture clears it.
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

// Gives each test a fresh library, quest storage and factory over the one entity database that the
// whole process shares. As the factory holds pointers to the members before it, it is declared
// last and destroyed first.
class SpawnEntity : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // The view outlives the single test and SetUp runs before each of them, so it is
        // registered just once; the index is negative until then.
        if (shared::transformView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::transformView);
        // Cleared here as well as in TearDown, since tests outside this fixture may have left
        // entities behind in the shared database.
        kj::EntityDatabase::clear();
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->questStorage = &quests;
    }
    // Runs before the members are destroyed, so the entities go while the factory, library and
    // quest storage they were made from still exist.
    void TearDown() override { kj::EntityDatabase::clear(); }

    // Ids follow the order of the calls, starting at 0, and several tests write those numbers
    // directly. Tests also keep the returned reference while adding more descriptions, which
    // relies on spawnInfos holding shared pointers rather than the descriptions themselves.
    SpawnEntityInfo& add(const char* templateName) { return kjtest::addDescription(*factory, templateName); }

    kj::Entity* spawn(const SpawnEntityInfo& info) { return kjtest::spawnDescription(*factory, info); }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    QuestStorage quests; // the world's
    kj::AutoPtr<Factory> factory;
};

TEST_F(SpawnEntity, TemplateOrBareEntityAndTheFramesCount)
{
    SpawnEntityInfo& unknown = add("NoSuchTemplate");
    EXPECT_EQ(spawn(unknown), nullptr);
    EXPECT_EQ(factory->spawnedThisFrame, 0) << "an unknown template is not counted";

    // An empty name is not an unknown one: it gives an entity without template components, and
    // that one is counted.
    SpawnEntityInfo& bare = add("");
    kj::Entity* entity = spawn(bare);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getComponent<TransformComponent>(), nullptr);
    EXPECT_EQ(factory->spawnedThisFrame, 1);

    // The budget goes down by one per spawn and stops at 0, while a negative budget stays as it
    // is. Each row still has to give an entity, so a budget of 0 does not make this call refuse.
    struct Case {
        int32_t before, after;
    };
    for (const Case c : {Case{1, 0}, Case{0, 0}, Case{-1, -1}, Case{5, 4}}) {
        factory->spawnBudget = c.before;
        ASSERT_NE(spawn(add("Bare")), nullptr);
        EXPECT_EQ(factory->spawnBudget, c.after) << "budget " << c.before;
    }
    // One bare entity and the four budget rows; the unknown template added nothing.
    EXPECT_EQ(factory->spawnedThisFrame, 5);
}

TEST_F(SpawnEntity, PlacementScaleParticlesAndMapSplat)
{
    SpawnEntityInfo& tree = add("Tree");
    tree.position = {1.0f, 2.0f, 3.0f};
    // A quarter turn about z, with z and w both the sine and cosine of 45 degrees.
    tree.orientation = kj::Quaternion(0.0f, 0.0f, 0.7071068f, 0.7071068f);
    tree.scaleFactor = 1.5f;
    tree.particleCountMultiplier = 0.25f;
    kj::Entity* entity = spawn(tree);
    ASSERT_NE(entity, nullptr);
    const TransformComponent* transform = entity->getComponent<TransformComponent>();
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->position, tree.position);
    // The previous placement starts equal to the current one, so a new entity does not seem to
    // have moved or turned since the last frame.
    EXPECT_EQ(transform->previousPosition, tree.position);
    EXPECT_FLOAT_EQ(transform->orientation.z, 0.7071068f);
    EXPECT_FLOAT_EQ(transform->previousOrientation.w, 0.7071068f);
    EXPECT_FLOAT_EQ(transform->scale, 3.0f) << "scaleFactor times the template's scale";
    EXPECT_FLOAT_EQ(entity->getComponent<ParticleComponent>()->particleCountMultiplier, 0.25f);
    // The template has this component, but the spawned entity no longer does.
    EXPECT_FALSE(entity->hasComponent<MapSplatComponent>());
}

TEST_F(SpawnEntity, ItemEquipScalesDefaultToTheSpawnScale)
{
    SpawnEntityInfo& sword = add("Sword");
    sword.scaleFactor = 2.0f;
    // Just one of the two equip scales is set. The other is filled in from the final scale, the
    // template's 3 times the spawn's 2, which gives 6.
    factory->getTemplateComponent<ItemComponent>("Sword")->npcEquipScale = 0.5f;
    kj::Entity* entity = spawn(sword);
    ASSERT_NE(entity, nullptr);
    const ItemComponent* item = entity->getComponent<ItemComponent>();
    ASSERT_TRUE(item->playerEquipScale.hasValue());
    EXPECT_FLOAT_EQ(*item->playerEquipScale, 6.0f);
    EXPECT_FLOAT_EQ(*item->npcEquipScale, 0.5f) << "a set scale stays";
}

TEST_F(SpawnEntity, OriginatorScalesMultiplyAlongTheChain)
{
    // The ids in these comments are the positions in spawnInfos, and physicalOriginatorId refers
    // to them, so the order of the calls must not change.
    SpawnEntityInfo& root = add("Tree"); // 0: 2 x 1.5
    root.scaleFactor = 1.5f;
    SpawnEntityInfo& child = add("Sword"); // 1: 3 x 2 x root
    child.scaleFactor = 2.0f;
    child.useOriginatorScale = true;
    child.physicalOriginatorId = 0;
    SpawnEntityInfo& own = add("Sword"); // 2: 3, the originator ignored
    own.physicalOriginatorId = 0;
    add("Bare"); // 3: no transform in the template
    factory->spawnInfos.append(kj::SharedPtr<SpawnEntityInfo>()); // 4: an empty slot

    // Id 1 follows its originator: 3 x 2 x 3 = 18. Id 2 names the same originator but does not ask
    // for its scale and stays at 3. Negative ids, the empty slot, a template without a transform
    // and id 5, one past the end, fall back to 1.
    struct Case {
        int32_t id;
        float scale;
    };
    for (const Case c : {Case{-1, 1.0f}, Case{0, 3.0f}, Case{1, 18.0f}, Case{2, 3.0f}, Case{3, 1.0f},
                         Case{4, 1.0f}, Case{5, 1.0f}, Case{-7, 1.0f}})
        EXPECT_FLOAT_EQ(factory->getEntityScale(c.id), c.scale) << "id " << c.id;

    // Added after the loop, because it takes id 5, which the loop needs to be out of range. Asking
    // for an originator's scale without having one drops the entity's own factors too: neither the
    // 7 nor the template's 2 is left in the result.
    SpawnEntityInfo& noOriginator = add("Tree");
    noOriginator.useOriginatorScale = true;
    noOriginator.scaleFactor = 7.0f;
    kj::Entity* entity = spawn(noOriginator);
    ASSERT_NE(entity, nullptr);
    EXPECT_FLOAT_EQ(entity->getComponent<TransformComponent>()->scale, 1.0f) << "no originator: scale 1";
}

// Following the originators here would not end unless the factory notices the loop. It then gives
// 1 for the whole chain and not the product of the scales met so far, which would contain the
// template's 2.
TEST_F(SpawnEntity, AnOriginatorLoopIsScaleOne)
{
    for (int32_t id = 0; id < 3; ++id) {
        SpawnEntityInfo& info = add("Tree");
        info.useOriginatorScale = true;
        // Makes the ring 0 -> 1 -> 2 -> 0, so the loop is entered from each of its members.
        info.physicalOriginatorId = (id + 1) % 3;
    }
    // The shortest loop, a description that is its own originator. It gets id 3, the last one
    // checked below.
    SpawnEntityInfo& self = add("Tree");
    self.useOriginatorScale = true;
    self.physicalOriginatorId = self.entityId;
    for (int32_t id = 0; id < 4; ++id)
        EXPECT_FLOAT_EQ(factory->getEntityScale(id), 1.0f) << "id " << id;
    // The spawn path has to end too, and it gives the entity the same scale as getEntityScale.
    kj::Entity* entity = spawn(self);
    ASSERT_NE(entity, nullptr);
    EXPECT_FLOAT_EQ(entity->getComponent<TransformComponent>()->scale, 1.0f);
}

TEST_F(SpawnEntity, ALiveOriginatorGivesItsOwnScale)
{
    SpawnEntityInfo& root = add("Tree");
    root.scaleFactor = 5.0f;
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // Spawned under the description's own id, so that a lookup by originator id can find the
    // living entity once the transaction is committed.
    kj::Entity* live = factory->spawnEntity(transaction, root, root.entityId);
    ASSERT_NE(live, nullptr);
    transaction.commit();
    // Moves the entity's scale away from its description's 2 x 5 = 10, so the results below show
    // which of the two was used.
    live->getComponent<TransformComponent>()->scale = 0.5f;

    SpawnEntityInfo& child = add("Sword");
    child.useOriginatorScale = true;
    child.physicalOriginatorId = root.entityId;
    child.scaleFactor = 2.0f;
    EXPECT_FLOAT_EQ(factory->getEntityScale(child.entityId), 3.0f) << "3 x 2 x the live 0.5";
    // The entity is still in the database; with isLoaded off it is passed over and the scale is
    // computed from the description again.
    factory->isLoaded = false;
    EXPECT_FLOAT_EQ(factory->getEntityScale(root.entityId), 10.0f) << "unloaded: the description's";
}

TEST_F(SpawnEntity, GrowthStartsOrIsRestored)
{
    // A negative wantElapsed marks a row whose start state is random, where just the range of the
    // elapsed time is checked. draws is the number of random values the spawn may take, and 0 also
    // marks the restored rows.
    struct Case {
        const char* name;
        kj::Vector2<float> hours, startState;
        double duration, elapsed; // a duration below 0 has not started
        double wantDuration, wantElapsed;
        float wantScale;
        int32_t draws;
    };
    // Half grown: 2 hours are 7200 seconds, half of them 3600, and the scale is half of the
    // template's 4. Restored: 250 of 1000 seconds give 4 x 0.25 = 1, and the 9 hour range is
    // ignored. A duration of 0 counts as restored and gives scale 0. A NaN is neither below 0 nor
    // at or above it, and its row requires it to be treated as not started.
    const Case cases[] = {
        {"half grown", {2, 2}, {0.5f, 0.5f}, -1, 0, 7200, 3600, 2.0f, 1},
        {"seedling", {1, 1}, {0, 0}, -1, 0, 3600, 0, 0.0f, 1},
        {"fully grown", {1, 1}, {1, 1}, -1, 0, 3600, 3600, 4.0f, 1},
        {"start state drawn", {1, 1}, {0, 1}, -1, 0, 3600, -1, -1, 2},
        {"restored", {9, 9}, {0, 0}, 1000, 250, 1000, 250, 1.0f, 0},
        {"restored, not started", {9, 9}, {0, 0}, 0, 0, 0, 0, 0.0f, 0},
        {"not a number", {2, 2}, {0.5f, 0.5f}, std::nan(""), 0, 7200, 3600, 2.0f, 1},
    };
    // Day 2 at 6:00 is (2 x 24 + 6) x 3600 = 194400 seconds of world time. The start is set back
    // by the time already grown, so the half grown row starts at 190800.
    factory->dayIndex = 2;
    factory->hourOfDay = 6.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The component belongs to the template and keeps its values from row to row, so each row
        // sets the whole group of growth fields again.
        auto* prototype = factory->getTemplateComponent<GrowthComponent>("Sapling");
        prototype->durationRangeInHours = c.hours;
        prototype->startStateRange = c.startState;
        prototype->duration = c.duration;
        prototype->elapsedTime = c.elapsed;
        prototype->startWorldTime = 0.0;

        // A copy of the generator, not a reference: it stays where it was while the spawn draws
        // from the factory's own.
        kj::Random before = factory->random;
        kj::Entity* entity = spawn(add("Sapling"));
        ASSERT_NE(entity, nullptr);
        const GrowthComponent* growth = entity->getComponent<GrowthComponent>();
        EXPECT_DOUBLE_EQ(growth->duration, c.wantDuration);
        EXPECT_FLOAT_EQ(growth->targetScale, 4.0f);
        if (c.wantElapsed >= 0) {
            EXPECT_DOUBLE_EQ(growth->elapsedTime, c.wantElapsed);
            EXPECT_FLOAT_EQ(entity->getComponent<TransformComponent>()->scale, c.wantScale);
        } else {
            // A start state drawn from 0 to 1 over a duration of one hour leaves the elapsed time
            // below 3600.
            EXPECT_GE(growth->elapsedTime, 0.0);
            EXPECT_LT(growth->elapsedTime, 3600.0);
        }
        if (c.draws > 0)
            EXPECT_DOUBLE_EQ(growth->startWorldTime, (2 * 24 + 6) * 3600.0 - growth->elapsedTime);
        else
            EXPECT_DOUBLE_EQ(growth->startWorldTime, 0.0) << "a restored growth keeps its start";
        // Once the copy has skipped the expected draws, both generators must give the same next
        // value. One draw too many or too few would shift the random sequence for whatever spawns
        // afterwards.
        for (int32_t i = 0; i < c.draws; ++i)
            before.nextU32();
        EXPECT_EQ(before.nextU32(), factory->random.nextU32()) << "draws: " << c.draws;
        // Label and interaction are switched off in each row, the fully grown and the restored
        // ones included.
        EXPECT_FALSE(entity->getComponent<LabelComponent>()->isEnabled);
        EXPECT_FALSE(entity->getComponent<InteractionComponent>()->isEnabled);
    }
}

TEST_F(SpawnEntity, OnlyStillUnanimatedBodiesBecomeStaticInstances)
{
    struct Case {
        const char* templateName;
        bool makeDynamic, disabled, staticInstance;
    };
    // Rock and Crate show the plain case and what the two description flags do to it. Dancer, Bees
    // and Rope each have one component that rules a static instance out: animation, swarm or
    // attachment. Bare shows that not even a transform is required.
    const Case cases[] = {
        {"Rock", false, false, true},   {"Rock", false, true, false},  {"Crate", false, false, true},
        {"Crate", true, false, false},  {"Dancer", false, false, false}, {"Bees", false, false, false},
        {"Rope", false, false, false},  {"Bare", false, false, true},  {"Lantern", false, false, true},
    };
    for (const Case& c : cases) {
        SpawnEntityInfo& info = add(c.templateName);
        info.makeDynamic = c.makeDynamic;
        info.isStaticInstanceDisabled = c.disabled;
        kj::Entity* entity = spawn(info);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->hasComponent<StaticInstanceComponent>(), c.staticInstance)
            << c.templateName << " makeDynamic " << c.makeDynamic << " disabled " << c.disabled;
        if (auto* physics = entity->getComponent<PhysicsComponent>()) {
            // The body follows the description's makeDynamic in both Crate rows, not a value kept
            // from the template.
            EXPECT_EQ(physics->isDynamic, c.makeDynamic);
        }
        // One the template gave is replaced by a fresh one.
        if (auto* staticInstance = entity->getComponent<StaticInstanceComponent>()) {
            // Lantern's template says isDynamic = false, so a true here shows that the template's
            // component did not survive the spawn.
            EXPECT_TRUE(staticInstance->isDynamic) << c.templateName;
        }
    }
}

TEST_F(SpawnEntity, PlantAnimationFollowsTheSetting)
{
    for (bool animated : {true, false}) {
        // The factory holds a pointer to this config, so the change reaches the next spawn without
        // a new factory. With the setting off, both components are missing from the entity
        // although the template has them.
        config.animatedPlants = animated;
        kj::Entity* entity = spawn(add("Grass"));
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->hasComponent<WaveAnimationComponent>(), animated);
        EXPECT_EQ(entity->hasComponent<StompComponent>(), animated);
    }
}

TEST_F(SpawnEntity, OriginatorsAndTheAisHome)
{
    SpawnEntityInfo& arrow = add("Arrow");
    arrow.position = {4.0f, 5.0f, 6.0f};
    // Neither 7 nor 8 is the id of an existing description. The spawn copies the ids into the
    // components without needing the originators to be there.
    arrow.physicalOriginatorId = 7;
    arrow.logicalOriginatorId = 8;
    arrow.logicalOriginatorPosition = kj::Vector3<float>{1.0f, 1.0f, 1.0f};
    arrow.logicalOriginatorFactions.set(3);
    kj::Entity* entity = spawn(arrow);
    ASSERT_NE(entity, nullptr);
    const HealthChangeComponent* change = entity->getComponent<HealthChangeComponent>();
    EXPECT_EQ(change->physicalOriginatorId, 7);
    // The two positions take different paths: the logical one was given and is copied, the
    // physical one was left unset and falls back to the arrow's own position.
    EXPECT_EQ(change->physicalOriginatorPosition, arrow.position) << "no position given: the spawn's";
    EXPECT_EQ(change->logicalOriginatorId, 8);
    EXPECT_EQ(change->logicalOriginatorPosition, (kj::Vector3<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(change->logicalOriginatorFactions.test(3));
    EXPECT_EQ(entity->getComponent<CollisionDamageComponent>()->logicalOriginatorId, 8);

    // The AI's home is taken from the spawn position as x and y; the height 30 is dropped.
    SpawnEntityInfo& guard = add("Guard");
    guard.position = {10.0f, 20.0f, 30.0f};
    entity = spawn(guard);
    ASSERT_NE(entity, nullptr);
    const auto& home = entity->getComponent<AIControlComponent>()->s.originalPosition;
    ASSERT_TRUE(home.hasValue());
    EXPECT_EQ(*home, (kj::Vector2<float>{10.0f, 20.0f})) << "the horizontal plane";
}

TEST_F(SpawnEntity, SavedStateIsAppliedBeforeTheDeathFlags)
{
    SpawnEntityInfo& guard = add("Guard");
    // Guard's template gives no health values, so the 80 and the 30 can have come from the saved
    // data alone.
    guard.persistentData = kj::SharedPtr<PersistentEntityData>(new PersistentEntityData());
    guard.persistentData->health = 80.0f;
    guard.persistentData->healthDamageTaken = 30.0f;
    kj::Entity* entity = spawn(guard);
    ASSERT_NE(entity, nullptr);
    const HealthComponent* health = entity->getComponent<HealthComponent>();
    EXPECT_FLOAT_EQ(health->health, 80.0f);
    // The shown damage starts level with the saved damage, not at 0, which it could not do if it
    // were set before the saved state is applied.
    EXPECT_FLOAT_EQ(health->healthDamageTakenVisualization, 30.0f) << "the saved damage is shown";
}

TEST_F(SpawnEntity, AnimationOverridesGoIntoATableOfTheEntitysOwn)
{
    using ClipTable = AnimationComponent::ClipTable;
    // Makes a list of one clip whose blend-in count serves as a tag, so the checks can tell which
    // table a clip came from.
    auto clips = [](int32_t blendIn) {
        kj::Array<AnimationInfo> list;
        list.append(AnimationInfo()).blendInFrameCount = blendIn;
        return list;
    };
    auto* prototype = factory->getTemplateComponent<AnimationComponent>("Herald");
    // The tables are held by shared pointers. Merging the overrides into this one directly would
    // change the template, and with it each Herald spawned later.
    prototype->animations = kj::SharedPtr<ClipTable>(new ClipTable());
    prototype->animations->insert(kj::String("Idle"), clips(1));
    prototype->animations->insert(kj::String("Walk"), clips(2));
    prototype->animationOverrides = kj::SharedPtr<ClipTable>(new ClipTable());
    // Walk is in both tables and tests replacing; Salute is in the overrides alone and tests
    // adding. With the untouched Idle the merged table has 3 entries.
    prototype->animationOverrides->insert(kj::String("Walk"), clips(20));
    prototype->animationOverrides->insert(kj::String("Salute"), clips(30));

    kj::Entity* entity = spawn(add("Herald"));
    ASSERT_NE(entity, nullptr);
    const AnimationComponent* animation = entity->getComponent<AnimationComponent>();
    // Once merged, the entity lets go of the overrides and has a single table to look clips up in.
    EXPECT_FALSE(animation->animationOverrides);
    ASSERT_TRUE(animation->animations);
    EXPECT_NE(animation->animations.get(), prototype->animations.get());
    EXPECT_EQ(animation->animations->count(), 3);
    for (const auto& [name, blendIn] : {std::pair{"Idle", 1}, std::pair{"Walk", 20}, std::pair{"Salute", 30}}) {
        const kj::Array<AnimationInfo>* found = animation->animations->find(kj::String(name));
        ASSERT_NE(found, nullptr) << name;
        EXPECT_EQ((*found)[0].blendInFrameCount, blendIn) << name;
    }
    EXPECT_EQ((*prototype->animations->find(kj::String("Walk")))[0].blendInFrameCount, 2) << "the template's stays";
    // Still Idle and Walk: Salute must not have reached the template's table.
    EXPECT_EQ(prototype->animations->count(), 2);
}

TEST_F(SpawnEntity, InteractionTargetFactionsAreRebuiltFromTheirNames)
{
    auto* prototype = factory->getTemplateComponent<InteractionComponent>("Herald");
    prototype->allowedTargetFactions = kj::SharedPtr<kj::Array<kj::String>>(
        new kj::Array<kj::String>({kj::String("Villagers"), kj::String("Wolves")}));
    // Emptied on purpose, so the bits on the entity have to come from the names and cannot be
    // copied from the template.
    prototype->allowedTargetFactionBits = kj::BitSet<320>();
    kj::Entity* entity = spawn(add("Herald"));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getComponent<InteractionComponent>()->allowedTargetFactionBits,
              makeFactionBitSet(*prototype->allowedTargetFactions));
    // Without this the comparison above would also hold if both sets were empty, for instance if
    // neither name gave a bit.
    EXPECT_TRUE(entity->getComponent<InteractionComponent>()->allowedTargetFactionBits.any());
}

TEST_F(SpawnEntity, EmptyInjectedCluesLeaveTheDialogue)
{
    // Builds a choice from the two properties that decide its fate: whether it is an injected clue
    // and whether the NPC has a line to say in it.
    auto choice = [](const char* id, bool clue, bool says) {
        kj::SharedPtr<DialogueChoice> made(new DialogueChoice());
        made->dialogueChoiceId = id;
        made->isClueInjectedHere = clue;
        if (says)
            made->npcTexts.append(kj::String("Hm."));
        return made;
    };
    auto* prototype = factory->getTemplateComponent<DialogueComponent>("Sage");
    // Has children at first, so it goes just when they are removed before their parent is judged.
    // The two empty clues side by side also catch a removal loop that skips the entry after a
    // removed one.
    kj::SharedPtr<DialogueChoice> parent = choice("parent", true, false); // empty once its children go
    parent->choices.append(choice("emptyClue", true, false));
    parent->choices.append(choice("emptyClue2", true, false));
    // Not a clue itself, so it stays, yet its children are still searched: emptyClue3 goes and
    // spokenClue, which has a text, remains.
    kj::SharedPtr<DialogueChoice> keeper = choice("keeper", false, false);
    keeper->choices.append(choice("emptyClue3", true, false));
    keeper->choices.append(choice("spokenClue", true, true));
    // The choice named plain has no text either, but it is not an injected clue and therefore
    // stays. The order of those that remain is kept.
    prototype->choices = {parent, choice("plain", false, false), keeper};
    DialogueNpcGreetingInfo injected, own;
    injected.isClueGreetingInjectedHere = true;
    // Injected greetings stand at both ends, so removing the first must not upset the handling of
    // the last.
    prototype->npcGreetings = {injected, own, injected};

    kj::Entity* entity = spawn(add("Sage"));
    ASSERT_NE(entity, nullptr);
    const DialogueComponent* dialogue = entity->getComponent<DialogueComponent>();
    ASSERT_EQ(dialogue->choices.count(), 2);
    EXPECT_EQ(dialogue->choices[0]->dialogueChoiceId, kj::String("plain"));
    EXPECT_EQ(dialogue->choices[1]->dialogueChoiceId, kj::String("keeper"));
    ASSERT_EQ(dialogue->choices[1]->choices.count(), 1);
    EXPECT_EQ(dialogue->choices[1]->choices[0]->dialogueChoiceId, kj::String("spokenClue"));
    ASSERT_EQ(dialogue->npcGreetings.count(), 1);
    EXPECT_FALSE(dialogue->npcGreetings[0].isClueGreetingInjectedHere);
}

TEST_F(SpawnEntity, ACameraTakesItsProjectionFromTheWindow)
{
    // The client size is shared by the whole process. It is put back right after the spawn and
    // before the first ASSERT, which would leave the function on failure and let later tests see
    // 1280 x 720.
    const CameraClientSize saved = cameraClientSize();
    cameraClientSize() = CameraClientSize{1280, 720};
    kj::Entity* entity = spawn(add("Eye"));
    cameraClientSize() = saved;
    ASSERT_NE(entity, nullptr);
    // The viewport comes from the client size at the time of the spawn; the near and far planes
    // and the field of view come from the template.
    const PerspectiveCamera& camera = entity->getComponent<CameraComponent>()->camera;
    EXPECT_EQ(camera.viewport.width, 1280);
    EXPECT_EQ(camera.viewport.height, 720);
    EXPECT_FLOAT_EQ(camera.nearPlane, 0.5f);
    EXPECT_FLOAT_EQ(camera.farPlane, 90.0f);
    EXPECT_FLOAT_EQ(camera.fieldOfView, 70.0f);
}

TEST_F(SpawnEntity, DeathFlagsAlreadySetSpawnTheEntityDead)
{
    // hasFlagList separates a missing list, a null pointer, from a list that is there but empty.
    // Both have to leave the wolf alive.
    struct Case {
        const char* name;
        std::vector<const char*> deathFlags;
        bool hasFlagList;
        bool dead;
    };
    const Case cases[] = {
        {"second flag set", {"WolfSlain", "PackGone"}, true, true},
        {"first flag set", {"PackGone", "Other"}, true, true},
        {"no flag set", {"WolfSlain", "Other"}, true, false},
        {"empty list", {}, true, false},
        {"no list", {}, false, false},
    };
    // The one flag set in the quest storage. A single match anywhere in the list is enough, so it
    // stands second in one row and first in another.
    quests.questFlags.insert(kj::String("PackGone"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* prototype = factory->getTemplateComponent<HealthComponent>("Wolf");
        // The template keeps what the previous row wrote, so the list is dropped first; otherwise
        // the last row would still see the one before it.
        prototype->deathSetFlags = kj::SharedPtr<kj::Array<kj::String>>();
        if (c.hasFlagList) {
            prototype->deathSetFlags = kj::SharedPtr<kj::Array<kj::String>>(new kj::Array<kj::String>());
            for (const char* flag : c.deathFlags)
                prototype->deathSetFlags->append(kj::String(flag));
        }
        kj::Entity* entity = spawn(add("Wolf"));
        ASSERT_NE(entity, nullptr);
        const HealthComponent* health = entity->getComponent<HealthComponent>();
        // Stays at the template's 5 even for a dead wolf, so it is taken before the death flags
        // raise the damage.
        EXPECT_FLOAT_EQ(health->healthDamageTakenVisualization, 5.0f) << "the damage before the flags";
        // Death is expressed as damage equal to the full health, 50 of 50. A living wolf keeps the
        // template's 5.
        EXPECT_FLOAT_EQ(health->healthDamageTaken, c.dead ? 50.0f : 5.0f);
        // The template makes the wolf invulnerable; spawning it dead has to take that away, while
        // the living rows keep it.
        EXPECT_EQ(health->invulnerable, !c.dead);
        EXPECT_EQ(health->isLoadedDead, c.dead);
        EXPECT_EQ(health->isDeathSilent, c.dead);
    }
}

} // namespace
