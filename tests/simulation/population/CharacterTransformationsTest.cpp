// Character transformations: on a flag an entity turns into another that takes over its place,
// name, light, particles and sleep and keeps its saved state to turn back; the guards against
// endless self-spawning, the waits (time, view, spawn budget) and a spawn that fails.
#include "simulation/population/CharacterTransformations.h"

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

#include <cstring>
#include <string>

namespace {

// The ghost carries the same light, particle, sleep and name components as the Miller, so each has
// somewhere to go, plus the undo component that stores what it was before. Statue and Pup start
// with an empty list of transformations, which the tests fill through give(). Wolf has no
// transformation component and so stays a wolf once it has appeared.
const char kTemplates[] = R"(
Miller {
    TransformComponent {}
    NameComponent { name = 'Tom the Miller' uniqueIdentifier = 'MillerTom' }
    SleepComponent { sleepUntil = 6 }
    PointLightComponent {}
    ParticleComponent {}
    CharacterTransformationComponent {
        transformations = [ { templateName = 'MillerGhost' requiredFlags = ['MillerDrowned'] setFlags = ['MillerHaunts'] isNameTransferred = true } ]
    }
}
MillerGhost {
    TransformComponent {}
    NameComponent { name = 'Ghost' }
    SleepComponent {}
    PointLightComponent {}
    ParticleComponent {}
    CharacterUndoTransformationComponent {}
}
Statue { TransformComponent {} CharacterTransformationComponent {} }
Pup { TransformComponent {} CharacterTransformationComponent {} }
Wolf { TransformComponent {} }
)";

// Runs the transformation pass on entities spawned from the templates above by a real factory.
// Tests hold on to ids more than pointers, because a successful pass removes the entity and puts
// another in its place.
class CharacterTransformations : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        kjtest::LiveWorldTest::SetUp();
        // find() walks this view, so it has to be registered before the tests spawn anything.
        registeredView(shared::transformView);
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // Above the factory's own ids.
        nextId = 1000;
        factory.reset(new EntityFactory(library.get(), &config, &params, {400.0f, 400.0f}));
        world.entityFactory = factory.get();
    }
    // The order matters: the entities go while the factory and its library still exist, and the
    // world lets go of its plain pointer before the factory is destroyed.
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        world.entityFactory = nullptr;
        factory.reset();
        kjtest::LiveWorldTest::TearDown();
    }

    // Spawns and commits in one go, so that the entity can be found by its id at once. A failed
    // spawn fails the test and yields -1.
    int32_t spawn(const char* name, const kj::Vector3<float>& position = {})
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
    // Makes one pass inside a transaction of its own and returns what the pass reports as changed.
    // The world time is in seconds. With the defaults no time has passed and no world transition
    // is under way.
    bool run(double worldTime = 0.0, bool isWorldTransition = false)
    {
        bool changed = false;
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            changed = GameSystems::updateCharacterTransformations(transaction, *factory, quests, fade,
                                                                  isWorldTransition, false, worldTime);
        });
        return changed;
    }
    // The one transformation a test gives the entity.
    static CharacterTransformation& give(int32_t id, const char* templateName)
    {
        // The reference points into the entity's array, so finish the setup through it before
        // run(), and look the component up again afterwards.
        CharacterTransformation& t =
            component<CharacterTransformationComponent>(kj::EntityDatabase::findEntity(id)).transformations.emplace();
        t.templateName = templateName;
        return t;
    }
    // Matches the entity's own name, which the factory takes from the template, and not the
    // displayed one in NameComponent: the ghost is found as MillerGhost even while it is called
    // Tom the Miller. Returns the first match, or null.
    static kj::Entity* find(const char* name)
    {
        for (const shared::TransformViewCursor& row : shared::transformView)
            if (row.entity->m_name == name)
                return row.entity;
        return nullptr;
    }
    static bool exists(int32_t id) { return kj::EntityDatabase::findEntity(id) != nullptr; }
    void setFlag(const char* name) { quests.questFlags.insert(kj::String(name)); }
    bool flag(const char* name) const { return quests.questFlags.contains(kj::String(name)); }
    // The camera at the origin looking along x.
    void camera()
    {
        kj::Entity* eye = commitEntity({CameraComponent::s_typeId});
        PerspectiveCamera& lens = component<CameraComponent>(eye).camera;
        lens.position = kj::Vector3<float>(0.0f, 0.0f, 0.0f);
        lens.target = kj::Vector3<float>(1.0f, 0.0f, 0.0f);
        lens.up = kj::Vector3<float>(0.0f, 0.0f, 1.0f);
        // Has to follow the three assignments, since the view is worked out from them.
        lens.updateView();
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    // Declared ahead of the factory, which is given a plain pointer to it, so that it is also
    // destroyed later.
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
    HudFadeState fade;
};

TEST_F(CharacterTransformations, OnItsFlagTheMillerBecomesAGhostThatTakesOverHisThingsAndCanTurnBack)
{
    const int32_t miller = spawn("Miller", {3.0f, 4.0f, 5.0f});
    kj::Entity* before = kj::EntityDatabase::findEntity(miller);
    PointLightComponent& light = component<PointLightComponent>(before);
    light.timer = 2.5f;
    light.currentIntensity = 7.0f;
    light.animatedIntensity = 3.0f;
    ParticleComponent& particles = component<ParticleComponent>(before);
    // Room for four with three in use makes count and capacity differ, so the checks on the ghost
    // can tell them apart.
    particles.store.reserve(4);
    particles.store.count = 3;
    particles.store.floats(5)[2] = 0.75f;
    // Index 3 lies past the three live particles but within the capacity, so it survives only if
    // the whole block is handed over.
    particles.store.bytes()[3] = 9;
    particles.store.emitters.emplace().values[1] = 2.0f;
    EXPECT_FALSE(run()) << "no flag yet";
    EXPECT_TRUE(exists(miller));

    setFlag("MillerDrowned");
    EXPECT_TRUE(run());
    EXPECT_FALSE(exists(miller));
    EXPECT_TRUE(flag("MillerHaunts"));
    kj::Entity* ghost = find("MillerGhost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(component<TransformComponent>(ghost).position, kj::Vector3<float>(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(component<NameComponent>(ghost).name, "Tom the Miller") << "the name was handed over";
    EXPECT_EQ(component<NameComponent>(ghost).uniqueIdentifier, "MillerTom");
    EXPECT_FLOAT_EQ(component<SleepComponent>(ghost).sleepUntil, 6.0f);
    const PointLightComponent& glow = component<PointLightComponent>(ghost);
    EXPECT_FLOAT_EQ(glow.timer, 2.5f);
    EXPECT_FLOAT_EQ(glow.currentIntensity, 7.0f);
    EXPECT_FLOAT_EQ(glow.animatedIntensity, 3.0f);
    const ParticleStore& store = component<ParticleComponent>(ghost).store;
    EXPECT_EQ(store.count, 3);
    ASSERT_EQ(store.capacity, 4);
    ASSERT_NE(store.block(), nullptr);
    // The block must keep its alignment of 64 bytes in its new owner.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(store.block()) % 64, 0u);
    EXPECT_FLOAT_EQ(store.floats(5)[2], 0.75f);
    EXPECT_EQ(store.bytes()[3], 9);
    ASSERT_EQ(store.emitters.count(), 1);
    EXPECT_FLOAT_EQ(store.emitters[0].values[1], 2.0f);
    const CharacterUndoTransformationComponent& undo = component<CharacterUndoTransformationComponent>(ghost);
    // The undo component remembers both the old id and the saved entity, and the way back needs
    // both.
    EXPECT_EQ(undo.entityId, miller);
    ASSERT_TRUE(undo.entity);
    EXPECT_EQ(undo.entity->templateName, "Miller");

    // Moves the ghost away from the Miller's saved position of (3, 4, 5), so that the last check
    // shows he returns where the ghost stood and not where he was saved.
    component<TransformComponent>(ghost).position = kj::Vector3<float>(8.0f, 0.0f, 0.0f);
    component<CharacterUndoTransformationComponent>(ghost).isRestoreRequested = true;
    // Were the flag still set, the restored Miller would meet his condition again and could turn
    // straight back into a ghost.
    quests.questFlags.remove(kj::String("MillerDrowned"));
    EXPECT_TRUE(run());
    EXPECT_EQ(find("MillerGhost"), nullptr);
    ASSERT_TRUE(exists(miller)) << "back under his old id";
    EXPECT_EQ(component<TransformComponent>(kj::EntityDatabase::findEntity(miller)).position,
              kj::Vector3<float>(8.0f, 0.0f, 0.0f));
}

TEST_F(CharacterTransformations, TurningIntoItselfIsRefusedWithAWarning)
{
    // Without a forbidden flag the statue would replace itself on every pass, so the first run
    // refuses before touching any flags.
    const int32_t statue = spawn("Statue");
    give(statue, "Statue").setFlags.append(kj::String("StatueSeen"));
    kjtest::StderrCapture log;
    EXPECT_FALSE(run());
    EXPECT_FALSE(flag("StatueSeen"));
    CharacterTransformation& kept = component<CharacterTransformationComponent>(kj::EntityDatabase::findEntity(statue))
                                        .transformations[0];
    // Adding a forbidden flag gets past the first guard only. The transformation sets StatueSeen
    // and never StatueGone, so its own flags could not stop the repetition, and the second guard
    // still refuses the spawn. By then StatueSeen has been set, although the pass returns false.
    kept.forbiddenFlags.append(kj::String("StatueGone"));
    EXPECT_FALSE(run());
    EXPECT_TRUE(flag("StatueSeen")) << "the flag changes stay";
    const std::string text = log.take();
    EXPECT_NE(text.find("Statue: CharacterTransformationComponent transforms into itself without forbidden flags"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Statue: CharacterTransformationComponent transforms into itself, and it's probably"),
              std::string::npos)
        << text;
    EXPECT_TRUE(exists(statue));
}

TEST_F(CharacterTransformations, AFailedSpawnCountsOnlyAsTheFlagsItChanged)
{
    // This transformation has no flags, so its failed spawn leaves nothing changed. A true result
    // here would make a caller that repeats the pass until it settles repeat it forever.
    const int32_t statue = spawn("Statue");
    give(statue, "NoSuchTemplate");
    kjtest::StderrCapture log;
    EXPECT_FALSE(run()) << "nothing changed: the settling must not go round again";
    const std::string text = log.take();
    EXPECT_NE(text.find("Statue: CharacterTransformationComponent could not spawn \"NoSuchTemplate\""),
              std::string::npos)
        << text;
    EXPECT_TRUE(exists(statue));

    const int32_t pup = spawn("Pup");
    // The same failure with a flag to set counts as a change once, when the flag goes in. On the
    // next run the flag is there already, so the result is false, though the transformation is
    // tried again.
    give(pup, "NoSuchTemplate").setFlags.append(kj::String("PupTried"));
    EXPECT_TRUE(run()) << "its flag was set";
    EXPECT_TRUE(flag("PupTried"));
    EXPECT_TRUE(exists(pup));
    EXPECT_FALSE(run()) << "and is set already";
}

TEST_F(CharacterTransformations, FlagsOnlyTransformationsChangeFlagsOnceAndAnEmptyTemplateRemoves)
{
    const int32_t statue = spawn("Statue");
    CharacterTransformation& t = give(statue, "");
    // This switch is what separates the two uses of an empty template name: switched off, only the
    // flags change and the statue stays, while the pup below, with it left on, is removed without
    // a successor.
    t.isTransformationEnabled = false;
    t.setFlags.append(kj::String("Dawn"));
    t.removeFlags.append(kj::String("Dusk"));
    setFlag("Dusk");
    EXPECT_TRUE(run());
    EXPECT_TRUE(flag("Dawn"));
    EXPECT_FALSE(flag("Dusk"));
    EXPECT_FALSE(run()) << "the flags are in place already";
    EXPECT_TRUE(exists(statue));

    const int32_t pup = spawn("Pup");
    const int32_t other = spawn("Wolf");
    give(pup, "");
    component<CharacterTransformationComponent>(kj::EntityDatabase::findEntity(pup)).additionalEntityRemovalId = other;
    // The statue's flags are already in place, so this true can only come from the pup.
    EXPECT_TRUE(run());
    EXPECT_FALSE(exists(pup));
    EXPECT_FALSE(exists(other)) << "removed along with it";
}

TEST_F(CharacterTransformations, APupGrowsUpTwoGameHoursAfterItsConditionsFirstHeld)
{
    const int32_t pup = spawn("Pup");
    // Two hours are 7200 seconds. The first pass at 1000 finds the conditions met and stores that
    // time as the start, so the wait ends at 1000 + 7200 = 8200, and at 8199 it is still one
    // second short.
    give(pup, "Wolf").requiredWaitTimeInHours = 2.0;
    EXPECT_FALSE(run(1000.0));
    EXPECT_DOUBLE_EQ(component<CharacterTransformationComponent>(kj::EntityDatabase::findEntity(pup))
                         .transformations[0]
                         .startWaitTime,
                     1000.0);
    EXPECT_FALSE(run(8199.0));
    EXPECT_TRUE(run(8200.0));
    EXPECT_NE(find("Wolf"), nullptr);
}

TEST_F(CharacterTransformations, AnOutOfViewTransformationWaitsForTheCameraToLookAway)
{
    camera();
    // Both stand straight ahead of the camera, one on each side of the 20 unit limit, so the first
    // pass finds both in view and changes neither.
    const int32_t near = spawn("Pup", {15.0f, 0.0f, 0.0f});
    const int32_t far = spawn("Statue", {25.0f, 0.0f, 0.0f});
    give(near, "Wolf").isOutOfViewRequired = true;
    give(far, "Wolf").isOutOfViewRequired = true;
    EXPECT_FALSE(run());
    // The y axis is at a right angle to the line of sight, so both are now off screen at unchanged
    // distances of 15 and 25. Only the distance can still hold one back.
    component<TransformComponent>(kj::EntityDatabase::findEntity(near)).position = kj::Vector3<float>(0.0f, 15.0f, 0.0f);
    component<TransformComponent>(kj::EntityDatabase::findEntity(far)).position = kj::Vector3<float>(0.0f, 25.0f, 0.0f);
    EXPECT_TRUE(run());
    EXPECT_TRUE(exists(near)) << "within 20 even off screen";
    EXPECT_FALSE(exists(far));

    fade.hasActiveCaption = true;
    EXPECT_TRUE(run()) << "a blacked-out screen hides it";
    EXPECT_FALSE(exists(near));
}

TEST_F(CharacterTransformations, APostponableTransformationWaitsForTheSpawnBudget)
{
    const int32_t pup = spawn("Pup");
    CharacterTransformation& t = give(pup, "Wolf");
    t.isPostponable = true;
    // With nothing left to spend, a postponable transformation stays pending and is tried again by
    // a later pass.
    factory->spawnBudget = 0;
    EXPECT_FALSE(run());
    factory->spawnBudget = 2;
    EXPECT_TRUE(run());
    EXPECT_EQ(factory->spawnBudget, 1) << "one transformation, one spawn";
    EXPECT_FALSE(exists(pup));

    // A flags-only one spends the budget as well.
    const int32_t statue = spawn("Statue");
    CharacterTransformation& flags = give(statue, "");
    flags.isPostponable = true;
    flags.isTransformationEnabled = false;
    flags.setFlags.append(kj::String("StatueSeen"));
    factory->spawnBudget = 1;
    EXPECT_TRUE(run());
    EXPECT_EQ(factory->spawnBudget, 0);
}

TEST_F(CharacterTransformations, AnAttachmentIsHandedOverToAnEntityThatHadNone)
{
    // A real entity serves as the parent, and its empty list of transformations keeps it unchanged
    // through the pass.
    const int32_t holder = spawn("Statue");
    const int32_t pup = spawn("Pup");
    give(pup, "Wolf").isAttachmentTransferred = true;
    // Neither Pup nor Wolf has an attachment in its template. The pup gets one here, and the pass
    // has to add the component to the new wolf before it can hand over the parent and the bone.
    addComponent(kj::EntityDatabase::findEntity(pup), AttachmentComponent::s_typeId);
    component<AttachmentComponent>(kj::EntityDatabase::findEntity(pup)).parentEntityId = holder;
    component<AttachmentComponent>(kj::EntityDatabase::findEntity(pup)).boneName = "Hand_R";
    EXPECT_TRUE(run());
    kj::Entity* wolf = find("Wolf");
    ASSERT_NE(wolf, nullptr);
    ASSERT_TRUE(wolf->hasComponent<AttachmentComponent>());
    EXPECT_EQ(component<AttachmentComponent>(wolf).parentEntityId, holder);
    EXPECT_EQ(component<AttachmentComponent>(wolf).boneName, "Hand_R");
}

TEST_F(CharacterTransformations, WorldTransitionsAndRequestsGateTheirTransformations)
{
    const int32_t pup = spawn("Pup");
    // The two gates are independent: the pup waits for a pass made during a world transition, the
    // statue for a request. The first plain pass therefore changes neither, and the transition
    // releases the pup alone.
    give(pup, "Wolf").isWorldTransitionRequired = true;
    const int32_t statue = spawn("Statue");
    CharacterTransformation& asked = give(statue, "Wolf");
    asked.isActivatedByInteraction = true;
    EXPECT_FALSE(run());
    EXPECT_TRUE(run(0.0, true));
    EXPECT_FALSE(exists(pup));
    EXPECT_TRUE(exists(statue)) << "not asked for";
    // The request is a mark on the single transformation, not on the entity. Once it is set, an
    // ordinary pass outside a transition is enough.
    component<CharacterTransformationComponent>(kj::EntityDatabase::findEntity(statue)).transformations[0].isRequested =
        true;
    EXPECT_TRUE(run());
    EXPECT_FALSE(exists(statue));
}

} // namespace
