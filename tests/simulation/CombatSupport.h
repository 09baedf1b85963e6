/*
 * Gives combat tests a small world in which a health change can be applied and its effects read
 * back. Setup builds the template library, the physics scene and the factory in that order, since
 * the factory is handed pointers to the library and the scene. A test spawns a target and a
 * change, each committed in its own transaction, then passes both ids to the apply helper, which
 * runs the combat rule in a further transaction. Entities live in the global entity database,
 * which is why the lookup helpers are static and why the database is cleared both before and after
 * each test.
 */
#pragma once
// A fixture for the combat rules: a fresh entity database, a physics scene, an entity factory
// that builds bodies in it from a small template library (targets of several kinds, blows, an
// arrow, a crate), and helpers that spawn, step and read what a health change did.
#include "data/Factions.h"
#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/sound/GameAudio.h"
#include "game/GameConfig.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/combat/HealthChanges.h"
#include "world/WorldParams.h"

#include "support/EntitySupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kjtest {

// Amounts are signed: Blow and Kick take 10 health, Heal gives 15. Kick differs from Blow only in
// isDamagingCharacters, and all three set knockback to 0, so a test about pushing has to set its
// own. Dummy, Barrel and Boulder declare no FactionComponent, while Villager and the templates
// derived from it do.
inline constexpr const char* kCombatTemplates = R"(
Dummy {
    TransformComponent {}
    PhysicsComponent { isDynamic = true mass = 20 shapes = { 'Body' : { type = Sphere radius = 0.5 } } }
    HealthComponent { health = 100 }
}
Villager : Dummy {
    CharacterMotionComponent {}
    FactionComponent { ownFactions = ['Villager'] }
}
Chicken : Villager { FactionComponent { ownFactions = ['Chicken'] } }
Knight : Villager { InventoryComponent {} HealthComponent { health = 100 armor = 50 } }
Hero : Villager {
    PlayerControlComponent {}
    PlayerComponent {}
    InteractionComponent {}
    FactionComponent { ownFactions = ['Hero'] }
}
Barrel : Dummy { PhysicsComponent { mass = 10 materialName = 'Wood' } }
Boulder : Dummy { PhysicsComponent { mass = 40 materialName = 'Stone' } }
Blow { TransformComponent {} HealthChangeComponent { amount = -10 knockback = 0 } }
Kick { TransformComponent {} HealthChangeComponent { amount = -10 knockback = 0 isDamagingCharacters = false } }
Heal { TransformComponent {} HealthChangeComponent { amount = 15 knockback = 0 } }
LootDropHealth { TransformComponent {} LootDropComponent { health = 0.2 } }
LootDropArmor { TransformComponent {} LootDropComponent { armor = 0.2 } }
LootDropStamina { TransformComponent {} LootDropComponent { stamina = 0.2 } }
LootDropClover { TransformComponent {} LootDropComponent { experience = 0.2 } }
)";

class CombatTest : public testing::Test {
public:
    void SetUp() override
    {
        // The database is global, so entities left by an earlier test would otherwise still be
        // found here.
        kj::EntityDatabase::clear();
        // The archive has to exist before the factory is made, because the factory reads its
        // inventory configuration from it.
        writeArchive();
        // The extra text follows the shared templates in one string, so both are parsed as a
        // single library.
        library = loadText(std::string(kCombatTemplates) + extraTemplates());
        physics.createScene(kj::Vector3<float>(64.0f, 64.0f, 64.0f), kj::Vector3<float>(0.0f, 0.0f, -10.0f));
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        factory->questStorage = &quests;
        factory->physics = &physics;
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::itemView, &shared::transformView, &shared::physicsView, &shared::playerView,
                 &shared::aiView, &shared::equipperView, &shared::cameraView, &shared::characterMotionView})
            registeredView(*view);
        // A fixed seed starts every test from the same random sequence, so outcomes that depend on
        // chance repeat from run to run.
        random.seed(11);
    }
    // Entities go first, while the factory and the scene that holds their bodies still exist; the
    // scene is released last.
    void TearDown() override
    {
        kj::EntityDatabase::clear();
        factory.reset();
        physics.releaseScene();
    }
    // Called from SetUp, so a derived fixture's override is in effect, but anything it reads must
    // be ready before SetUp runs.
    virtual std::string extraTemplates() const { return {}; }
    // The data archive the factory reads its inventory configuration from.
    virtual void writeArchive() { dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { entries = [] }"}}); }

    // Returns the new entity's id, or -1 after recording a failure if the factory gave none. The
    // failure does not stop the test, so a caller may go on with -1. The commit comes before the
    // return, so the entity can be looked up by id straight away.
    int32_t spawn(const char* templateName, const kj::Vector3<float>& position = {})
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.position = position;
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = factory->spawn(transaction, info);
        transaction.commit();
        EXPECT_NE(entity, nullptr) << templateName;
        return entity ? entity->m_id : -1;
    }
    // Null means either that no entity has this id or that it has no such component.
    template <class T>
    static T* get(int32_t id)
    {
        kj::Entity* entity = kj::EntityDatabase::findEntity(id);
        return entity ? entity->getComponent<T>() : nullptr;
    }
    // Replaces the whole faction set instead of adding to it. The entity must already have a
    // FactionComponent, as the result of the lookup is used unchecked.
    static void setFactions(int32_t id, std::initializer_list<const char*> own)
    {
        kj::Array<kj::String> names;
        for (const char* name : own)
            names.append(kj::String(name));
        get<FactionComponent>(id)->factionBits = makeFactionBitSet(names);
    }
    // Builds a set from names in the same way as setFactions, without an entity, for comparing
    // with a component's factionBits.
    static FactionBits bits(std::initializer_list<const char*> list)
    {
        kj::Array<kj::String> names;
        for (const char* name : list)
            names.append(kj::String(name));
        return makeFactionBitSet(names);
    }
    // The health change's row.
    static const HealthChangeViewCursor& row(int32_t changeId)
    {
        const HealthChangeViewCursor* found = healthChangeView().find(changeId);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // applyHealthChange of the change on the target at the target's position, committed.
    bool apply(int32_t changeId, int32_t targetId)
    {
        bool result = false;
        // A copy, taken before the transaction, so the hit point stays the same even if the rule
        // moves the target.
        const kj::Vector3<float> point = get<TransformComponent>(targetId)->position;
        // The change must already be committed, as one from spawn is, for its row to be found. The
        // rule's answer leaves the lambda through the captured result.
        kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
            result = applyHealthChange(transaction, targetId, row(changeId), point, *factory, physics, audio, random);
        });
        return result;
    }
    // One step of the scene, collected.
    void step(float dt = 1.0f / 60.0f)
    {
        // Starting and finishing in one call means the step is complete when the helper returns.
        physics.startSimulation(dt);
        physics.finishSimulation();
    }
    // The commands queued for the entity's body, in order.
    std::vector<kj::PhysicsContext::ActorCommand> commandsFor(int32_t id) const
    {
        std::vector<kj::PhysicsContext::ActorCommand> found;
        const kj::PhysicsBody* body = get<PhysicsComponent>(id)->body.get();
        // Commands are matched by the address of the body, and the copies returned keep their
        // queue order. The entity needs a PhysicsComponent.
        for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
            if (command.actor == body)
                found.push_back(command);
        return found;
    }

    GameDir dir;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    GameConfig config;
    WorldParams params;
    QuestStorage quests;
    kj::PhysicsContext physics;
    // Declared after the library, config, params, quests and physics it is given pointers to, so
    // it would be destroyed before them even without the reset in TearDown.
    kj::AutoPtr<EntityFactory> factory;
    GameAudio audio;
    kj::Random random;
};

} // namespace kjtest
