// Saving and restoring the state of entities: a capture of a live entity applied to a fresh one
// of the same template restores each component's state; the capture's and the apply's own rules
// (templates, growth, attachment, sleep, death, far texts); the inventory's equipment as stored
// operations; the first filling of an inventory; the master-inventory move of a save; and
// damaged stored indices.
#include "game/factory/EntityFactory.h"

#include "data/DialogueChoice.h"
#include "data/components/ComponentTypes.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/ItemRules.h"
#include "game/factory/PersistentDataView.h"
#include "world/WorldParams.h"

#include "support/CaptureSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Answers the spawning and despawning calls with null. The tests here put entities into the
// database through make() and use the factory only for what it inherits: capturing, applying and
// looking up templates.
class PlainFactory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    kj::Entity* spawnEntity(kj::EntityTransaction&, const SpawnEntityInfo&, int32_t) override { return nullptr; }
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

// Every component whose state is kept, with two recipes, two transformations and two guarded
// interactions, and a player's control.
const char kTemplates[] =
    "Everything { TransformComponent {} PlayerComponent {} NameComponent {} HealthComponent {} "
    "InventoryComponent { craftingRecipes = [ { producedItems = ['Stew'] } { producedItems = ['Bread'] } ] } "
    "ItemComponent {} DialogueComponent {} ExperienceComponent {} LevelUpComponent {} "
    "StaminaComponent {} CharacterMotionComponent {} "
    "CharacterTransformationComponent { transformations = [ { templateName = 'Wolf' } { templateName = 'Bat' } ] } "
    "CharacterUndoTransformationComponent {} AttachmentComponent {} ExitPortalComponent {} AIControlComponent {} "
    "CycleComponent {} DigSpotComponent {} GrowthComponent {} "
    "InteractionComponent { guardedInteractions = [ { interactionId = 'Gate' } { interactionId = 'Hatch' } ] } "
    "PhysicsComponent {} LabelComponent {} SpawnerComponent {} ActionComponent {} }\n"
    "Npc { TransformComponent {} HealthComponent {} InventoryComponent {} ActionComponent {} "
    "AttachmentComponent {} DialogueComponent {} NameComponent {} CharacterMotionComponent {} "
    "CharacterTransformationComponent {} }\n"
    "Hero { TransformComponent {} InventoryComponent {} ActionComponent {} PlayerControlComponent {} }\n"
    "Bare { }\n"
    "Sapling { TransformComponent {} GrowthComponent {} }\n"
    "Sword { TransformComponent {} ItemComponent {} }\n"
    "Axe { TransformComponent {} ItemComponent {} }\n"
    "Bread { TransformComponent {} ItemComponent {} }\n"
    "Shrine { InventoryComponent {} }\n";

// One entry, whose wildcard covers Sword and no other template in the text above. Its damage of 40
// differs from the 12 a test sets on a live sword, so the expected number tells which source the
// record took it from.
const char kInventoryConfig[] = "InventoryConfig { entries = [ "
                                "{ templateNames = [ \"Sw*\" ] damage = 40 requiredLevel = 3 "
                                "isAllowedInMasterInventory = true } ] }";

using Item = kj::SharedPtr<PersistentEntityData>;

// Each test builds a library and a factory of its own, while the entity database is shared by the
// whole process and has to be emptied between tests. The usual path is make() for a live entity, a
// change to its components, a capture into a record, then restore() to apply a record to a second
// entity under another id.
class PersistentData : public ::testing::Test {
protected:
    // The archive with the inventory configuration is written before the factory exists, so the
    // factory can find it whenever it reads it. The view is registered before the first entity is
    // made, and the slots are set on the template components, so they count for every sword and
    // axe made afterwards.
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, kInventoryConfig}});
        library = kjtest::loadText(kTemplates);
        // A test that shut the database down made it forget the views.
        kjtest::registerViewsAndClear({&persistentDataView});
        factory.reset(new PlainFactory(library.get(), &config, &params, {64.0f, 64.0f}));
        // Swords and axes go into the right hand.
        for (const char* name : {"Sword", "Axe"})
            factory->getTemplateComponent<ItemComponent>(name)->usableSlots.reset(
                new kj::Array<kj::String>{"Weapon_R"});
    }
    // Runs before the fixture's members are destroyed, so the entities go while the library and
    // the factory they came from still exist.
    void TearDown() override { kj::EntityDatabase::clear(); }

    // The database has one transaction for everyone, so edits left uncommitted by one step go out
    // with the next commit, whoever makes it.
    static kj::EntityTransaction& transaction() { return kj::EntityDatabase::getTransaction(); }

    // Instantiates straight from the library, without the factory, and therefore works even while
    // the factory is marked as not loaded. The commit makes the entity findable by its id, which
    // the capture needs. The caller picks the id, and it must not be in use already.
    kj::Entity* make(const char* templateName, int32_t id)
    {
        kj::Entity* entity = library->getTemplate(templateName)->instantiate(transaction(), id);
        transaction().commit();
        return entity;
    }

    // A record with nothing but its template name set. Tests fill in the fields they are about and
    // lean on the defaults for the rest, such as the attachment parent of -1.
    Item item(const char* templateName)
    {
        Item made(new PersistentEntityData());
        made->templateName = templateName;
        return made;
    }

    // Applies the record to a fresh entity of the template under the id.
    kj::Entity* restore(const char* templateName, int32_t id, Item record)
    {
        kj::Entity* entity = make(templateName, id);
        // No commit follows the apply. The checks read the component values written in place on
        // the entity that is returned.
        factory->applyPersistentEntityData(transaction(), entity, record);
        return entity;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    // Members are destroyed in reverse order, so the factory below goes before the library, the
    // parameters and the configuration whose addresses it was given. Keep it declared after them.
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<PlainFactory> factory;
};

// Gives a reference into the entity itself, so a write through it changes the live component.
// EXPECT is used because the ASSERT macros only work in functions returning void. The component
// has to be named in the entity's template text.
template <class T>
T& part(kj::Entity* entity)
{
    T* found = entity->getComponent<T>();
    EXPECT_NE(found, nullptr);
    return *found;
}

// Each row changes a component of a live entity away from its template and checks that a fresh
// entity given the captured record has the change.
TEST_F(PersistentData, ACaptureAppliedToAFreshEntityRestoresEachComponent)
{
    using Step = std::function<void(kj::Entity*)>;
    // The change runs on the live entity before the capture, the check on the fresh entity after
    // the apply. The name serves only to label a failure.
    struct Row {
        const char* component;
        Step change;
        Step check;
    };
    // These records and the choice live outside the rows so that the checks can compare pointers:
    // the restored component must refer to the very same object and not to an equal copy.
    Item undone = item("Bare");
    Item cycled = item("Bare");
    Item fed = item("Bread");
    kj::SharedPtr<DialogueChoice> choice(new DialogueChoice());
    // All rows work on one entity and one capture, so no row may disturb a value another row
    // checks. A new row needs its component in the Everything template.
    const Row rows[] = {
        {"Transform", [](kj::Entity* e) { part<TransformComponent>(e).scale = 2.5f; },
         [](kj::Entity* e) { EXPECT_EQ(part<TransformComponent>(e).scale, 2.5f); }},
        {"Player",
         [](kj::Entity* e) {
             part<PlayerComponent>(e).face = PlayerFace(1);
             // The list starts empty in the template text, so the comparison with exactly one
             // Bread also fails if the apply adds the stored items twice.
             part<PlayerComponent>(e).consumedItems.append("Bread");
         },
         [](kj::Entity* e) {
             EXPECT_EQ(part<PlayerComponent>(e).face, PlayerFace(1));
             EXPECT_EQ(part<PlayerComponent>(e).consumedItems, kj::Array<kj::String>{"Bread"});
         }},
        {"Name",
         [](kj::Entity* e) {
             part<NameComponent>(e).name = "Ulla";
             part<NameComponent>(e).description = "A baker";
         },
         [](kj::Entity* e) {
             EXPECT_EQ(part<NameComponent>(e).name, "Ulla");
             EXPECT_EQ(part<NameComponent>(e).description, "A baker");
         }},
        {"Health",
         [](kj::Entity* e) {
             HealthComponent& h = part<HealthComponent>(e);
             h.health = 80;
             h.armor = 7;
             h.healthDamageTaken = 12;
             h.armorDamageTaken = 3;
             h.deathTimer = 1.5f;
             h.isDrowning = true;
         },
         [](kj::Entity* e) {
             const HealthComponent& h = part<HealthComponent>(e);
             EXPECT_EQ(h.health, 80);
             EXPECT_EQ(h.armor, 7);
             EXPECT_EQ(h.healthDamageTaken, 12);
             EXPECT_EQ(h.armorDamageTaken, 3);
             EXPECT_EQ(h.deathTimer, 1.5f);
             EXPECT_TRUE(h.isDrowning);
             // Damage of 12 against 80 health leaves the entity alive, so the flag must stay down
             // although a death timer was stored.
             EXPECT_FALSE(h.isLoadedDead) << "alive";
         }},
        {"Inventory",
         [&](kj::Entity* e) {
             InventoryComponent& v = part<InventoryComponent>(e);
             v.money = 31;
             v.stolenItemCount = 2;
             v.isInited = true;
             v.craftingStartWorldTime = 99.0;
             v.isCraftingProductReady = true;
             v.craftingItems.append(fed);
             // Chooses the second recipe, Bread. With two recipes in the template, a restore that
             // fell back to the first would give 0 and fail the check.
             v.craftingCurrentRecipeIndex = 1;
         },
         [&](kj::Entity* e) {
             const InventoryComponent& v = part<InventoryComponent>(e);
             EXPECT_EQ(v.money, 31);
             EXPECT_EQ(v.stolenItemCount, 2);
             EXPECT_TRUE(v.isInited);
             EXPECT_EQ(v.craftingStartWorldTime, 99.0);
             EXPECT_TRUE(v.isCraftingProductReady);
             ASSERT_EQ(v.craftingItems.count(), 1);
             // The record being crafted is shared all the way through, from the live inventory to
             // the restored one.
             EXPECT_EQ(v.craftingItems[0].get(), fed.get());
             EXPECT_EQ(v.craftingCurrentRecipeIndex, 1) << "found again by its unique id";
         }},
        {"Item",
         [](kj::Entity* e) {
             // The numbers run from 4 to 10 without a repeat, so a field restored from its
             // neighbour would be noticed.
             ItemComponent& i = part<ItemComponent>(e);
             i.isHidden = true;
             i.levitatingOnArea = "Pond";
             i.damage = 4;
             i.damageByPlayer = 5;
             i.damageBaseChange = 6;
             i.useStaminaCost = 7;
             i.carryStaminaCost = 8;
             i.price = 9;
             i.bulletCount = 10;
             i.isAllowedInInventory = false;
             i.isOpenable = true;
             i.isMovableToMasterInventory = true;
         },
         [](kj::Entity* e) {
             const ItemComponent& i = part<ItemComponent>(e);
             EXPECT_TRUE(i.isHidden);
             EXPECT_EQ(i.levitatingOnArea, "Pond");
             EXPECT_EQ(i.damage, 4);
             EXPECT_EQ(i.damageByPlayer, 5);
             EXPECT_EQ(i.damageBaseChange, 6);
             EXPECT_EQ(i.useStaminaCost, 7);
             EXPECT_EQ(i.carryStaminaCost, 8);
             EXPECT_EQ(i.price, 9);
             EXPECT_EQ(i.bulletCount, 10);
             EXPECT_FALSE(i.isAllowedInInventory);
             EXPECT_TRUE(i.isOpenable);
             EXPECT_TRUE(i.isMovableToMasterInventory);
         }},
        {"Dialogue",
         [&](kj::Entity* e) {
             DialogueComponent& d = part<DialogueComponent>(e);
             d.choices.append(choice);
             // Calling emplace() appends a default entry and returns it, so one line can both add
             // the greeting and set its text.
             d.npcGreetings.emplace().text = "Hello";
             d.farTextSets.emplace().linkedUniqueIdentifiers.append("Mill");
             d.currentFarTextSetIndex = 0;
             d.farTextChangeTimer = 3.0f;
         },
         [&](kj::Entity* e) {
             const DialogueComponent& d = part<DialogueComponent>(e);
             // The count is asserted before the element is read, so a missing entry ends the check
             // instead of reading past the list.
             ASSERT_EQ(d.choices.count(), 1);
             EXPECT_EQ(d.choices[0].get(), choice.get()) << "shared";
             ASSERT_EQ(d.npcGreetings.count(), 1);
             EXPECT_EQ(d.npcGreetings[0].text, "Hello");
             EXPECT_EQ(d.farTextSets.count(), 1);
             EXPECT_EQ(d.currentFarTextSetIndex, 0);
             EXPECT_EQ(d.farTextChangeTimer, 3.0f);
         }},
        {"Experience", [](kj::Entity* e) { part<ExperienceComponent>(e).fingerprints = {4, 8}; },
         [](kj::Entity* e) { EXPECT_EQ(part<ExperienceComponent>(e).fingerprints, (kj::Array<int32_t>{4, 8})); }},
        {"LevelUp",
         [](kj::Entity* e) {
             // The level and the level of the character's stats are set one apart, so the two
             // cannot be swapped without the check failing.
             part<LevelUpComponent>(e).level = 4;
             part<LevelUpComponent>(e).levelOfCharacterStats = 3;
             part<LevelUpComponent>(e).experience = 250;
         },
         [](kj::Entity* e) {
             EXPECT_EQ(part<LevelUpComponent>(e).level, 4);
             EXPECT_EQ(part<LevelUpComponent>(e).levelOfCharacterStats, 3);
             EXPECT_EQ(part<LevelUpComponent>(e).experience, 250);
         }},
        {"Stamina",
         [](kj::Entity* e) {
             // Four different values again, so that spent and remaining stamina, and the two
             // regeneration rates, cannot be mistaken for each other.
             StaminaComponent& s = part<StaminaComponent>(e);
             s.staminaSpent = 11;
             s.stamina = 60;
             s.regenerationPerSecond = 2;
             s.maxStaminaRegenerationPerSecond = 5;
         },
         [](kj::Entity* e) {
             const StaminaComponent& s = part<StaminaComponent>(e);
             EXPECT_EQ(s.staminaSpent, 11);
             EXPECT_EQ(s.stamina, 60);
             EXPECT_EQ(s.regenerationPerSecond, 2);
             EXPECT_EQ(s.maxStaminaRegenerationPerSecond, 5);
         }},
        {"CharacterMotion",
         [](kj::Entity* e) {
             part<CharacterMotionComponent>(e).aggroed = true;
             // Only the present value is changed here. The check expects the target to arrive at
             // the same 0.6, since a target left at the template's value would have the
             // drunkenness drift away from what was saved.
             part<CharacterMotionComponent>(e).drunkenness = 0.6f;
         },
         [](kj::Entity* e) {
             EXPECT_TRUE(part<CharacterMotionComponent>(e).aggroed);
             EXPECT_EQ(part<CharacterMotionComponent>(e).drunkenness, 0.6f);
             EXPECT_EQ(part<CharacterMotionComponent>(e).drunkennessTarget, 0.6f) << "no transition replayed";
         }},
        {"CharacterTransformation",
         [](kj::Entity* e) {
             kj::Array<CharacterTransformation>& t = part<CharacterTransformationComponent>(e).transformations;
             // A failed ASSERT leaves only this lambda. The remaining rows still run, and the test
             // goes on to the capture.
             ASSERT_EQ(t.count(), 2);
             t[0].startWaitTime = 10.0;
             t[1].startWaitTime = 20.0;
         },
         [](kj::Entity* e) {
             const kj::Array<CharacterTransformation>& t = part<CharacterTransformationComponent>(e).transformations;
             ASSERT_EQ(t.count(), 2);
             EXPECT_EQ(t[0].startWaitTime, 10.0);
             // The times were set to 10 for Wolf and 20 for Bat, so reading both back in their
             // places shows that the order of the transformations is kept.
             EXPECT_EQ(t[1].startWaitTime, 20.0);
         }},
        {"CharacterUndoTransformation", [&](kj::Entity* e) { part<CharacterUndoTransformationComponent>(e).entity = undone; },
         [&](kj::Entity* e) { EXPECT_EQ(part<CharacterUndoTransformationComponent>(e).entity.get(), undone.get()); }},
        {"Attachment", [](kj::Entity* e) { part<AttachmentComponent>(e).parentEntityId = 77; },
         [](kj::Entity* e) { EXPECT_EQ(part<AttachmentComponent>(e).parentEntityId, 77); }},
        {"ExitPortal",
         [](kj::Entity* e) {
             ExitPortalComponent& p = part<ExitPortalComponent>(e);
             p.world = WorldId("Dream");
             p.entrance = "Gate";
             // The position is optional, and the check asserts that it has a value before reading
             // it.
             p.entrancePosition = kj::Vector3<float>{1, 2, 3};
             p.objectNameMappingType = "Story";
             p.compoundWorldDescs.emplace();
         },
         [](kj::Entity* e) {
             const ExitPortalComponent& p = part<ExitPortalComponent>(e);
             EXPECT_EQ(p.world.identifier, "Dream");
             EXPECT_EQ(p.entrance, "Gate");
             ASSERT_TRUE(p.entrancePosition.hasValue());
             // One coordinate is enough to tell the stored vector from an empty one, and the
             // middle one also shows that the coordinates were not mixed up.
             EXPECT_EQ(p.entrancePosition->y, 2.0f);
             EXPECT_EQ(p.objectNameMappingType, "Story");
             EXPECT_EQ(p.compoundWorldDescs.count(), 1);
         }},
        {"AIControl",
         [](kj::Entity* e) {
             AIControlComponent& a = part<AIControlComponent>(e);
             a.wander = false;
             a.s.aggroList.emplace().entityId = 12;
             // A negative direction shows that the sign survives the record.
             a.s.roadWalkingDirection = -1;
             a.s.originalPosition = kj::Vector2<float>{5, 6};
         },
         [](kj::Entity* e) {
             const AIControlComponent& a = part<AIControlComponent>(e);
             EXPECT_FALSE(a.wander);
             ASSERT_EQ(a.s.aggroList.count(), 1);
             EXPECT_EQ(a.s.aggroList[0].entityId, 12);
             EXPECT_EQ(a.s.roadWalkingDirection, -1);
             ASSERT_TRUE(a.s.originalPosition.hasValue());
             EXPECT_EQ(a.s.originalPosition->x, 5.0f);
         }},
        {"Cycle",
         [&](kj::Entity* e) {
             part<CycleComponent>(e).isEnabled = false;
             part<CycleComponent>(e).cycledEntity = cycled;
         },
         [&](kj::Entity* e) {
             EXPECT_FALSE(part<CycleComponent>(e).isEnabled);
             EXPECT_EQ(part<CycleComponent>(e).cycledEntity.get(), cycled.get());
         }},
        {"DigSpot", [](kj::Entity* e) { part<DigSpotComponent>(e).digCount = 0; },
         [](kj::Entity* e) { EXPECT_EQ(part<DigSpotComponent>(e).digCount, 0); }},
        {"Growth",
         [](kj::Entity* e) {
             // For an entity that grows, the capture stores the growth's target scale and not the
             // transform's. Everything has both components, so the two rows must agree on 2.5, or
             // the Transform check would find the growth's number.
             GrowthComponent& g = part<GrowthComponent>(e);
             g.duration = 8.0;
             g.elapsedTime = 2.0;
             g.startWorldTime = 100.0;
             g.startStateRange = {0.25f, 0.75f};
             g.targetScale = 2.5f; // the transform row's scale
         },
         [](kj::Entity* e) {
             const GrowthComponent& g = part<GrowthComponent>(e);
             EXPECT_EQ(g.duration, 8.0);
             EXPECT_EQ(g.elapsedTime, 2.0);
             EXPECT_EQ(g.startWorldTime, 100.0);
             EXPECT_EQ(g.startStateRange.y, 0.75f);
         }},
        {"Interaction",
         [](kj::Entity* e) {
             // The list of guarded interactions is held by a shared pointer that an entity starts
             // out sharing with its template. The change therefore copies the list before marking
             // its second entry; writing through the original pointer would mark the template too.
             InteractionComponent& i = part<InteractionComponent>(e);
             i.isAwareOfPlayer = true;
             i.isAwareOfPlayerPrev = true;
             i.isAnimalPartygoerChosen = true;
             i.hasTalkedAutomatically = {true, false};
             i.isEnabled = false;
             // The guard's own list, as the game gives it when an interaction happens.
             i.guardedInteractions = kj::makeShared<kj::Array<GuardedInteraction>>(*i.guardedInteractions);
             (*i.guardedInteractions)[1].hasHappened = true;
         },
         [&](kj::Entity* e) {
             const InteractionComponent& i = part<InteractionComponent>(e);
             EXPECT_TRUE(i.isAwareOfPlayer);
             EXPECT_TRUE(i.isAwareOfPlayerPrev);
             EXPECT_TRUE(i.isAnimalPartygoerChosen);
             EXPECT_EQ(i.hasTalkedAutomatically, (kj::Array<bool>{true, false}));
             EXPECT_FALSE(i.isEnabled);
             ASSERT_TRUE(i.guardedInteractions);
             ASSERT_EQ(i.guardedInteractions->count(), 2);
             EXPECT_FALSE((*i.guardedInteractions)[0].hasHappened);
             EXPECT_TRUE((*i.guardedInteractions)[1].hasHappened);
             // Every other entity of the template keeps its own flags.
             const auto* shared = factory->getTemplateComponent<InteractionComponent>("Everything");
             // Reads the template's own list. It would show the flag if either the change above or
             // the apply had written through the shared pointer, so the fresh entity must have
             // received a list of its own.
             EXPECT_FALSE((*shared->guardedInteractions)[1].hasHappened);
         }},
        {"Physics",
         [](kj::Entity* e) {
             part<PhysicsComponent>(e).isDynamicOnTouch = true;
             part<PhysicsComponent>(e).isDynamicOnPickUpCarry = true;
             part<PhysicsComponent>(e).physicsHasBeenPreSimulated = true;
         },
         [](kj::Entity* e) {
             EXPECT_TRUE(part<PhysicsComponent>(e).isDynamicOnTouch);
             EXPECT_TRUE(part<PhysicsComponent>(e).isDynamicOnPickUpCarry);
             EXPECT_TRUE(part<PhysicsComponent>(e).physicsHasBeenPreSimulated);
         }},
        {"Label", [](kj::Entity* e) { part<LabelComponent>(e).isEnabled = false; },
         [](kj::Entity* e) { EXPECT_FALSE(part<LabelComponent>(e).isEnabled); }},
        {"Spawner", [](kj::Entity* e) { part<SpawnerComponent>(e).spawners.emplace().spawn.templateName = "Wolf"; },
         [](kj::Entity* e) {
             ASSERT_EQ(part<SpawnerComponent>(e).spawners.count(), 1);
             EXPECT_EQ(part<SpawnerComponent>(e).spawners[0].spawn.templateName, "Wolf");
         }},
    };

    // Everything is changed first and captured once. The live entity stays in the database under
    // id 1 while the fresh one is made under id 2, so the restored state can come only from the
    // record.
    kj::Entity* live = make("Everything", 1);
    for (const Row& row : rows)
        row.change(live);
    Item record = factory->createPersistentEntityData(1, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->templateName, "Everything");
    kj::Entity* fresh = restore("Everything", 2, record);
    for (const Row& row : rows) {
        // Names the component in every failure below, which would otherwise point only at a
        // lambda.
        SCOPED_TRACE(row.component);
        row.check(fresh);
    }
}

// Covers the values a capture derives or chooses instead of copying them from a field: defaults
// for missing components, the scale of something growing, the attachment on request, and sleep
// read from the actions.
TEST_F(PersistentData, WhatACaptureTakesBeyondThePlainCopies)
{
    // No persistent component at all: the template name, an inited inventory, defaults.
    make("Bare", 1);
    Item bare = factory->createPersistentEntityData(1, true);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->templateName, "Bare");
    // An entity without an inventory is recorded as inited, the same value a test gives a record
    // when no first filling should be involved.
    EXPECT_TRUE(bare->inventoryIsInited);
    EXPECT_EQ(bare->scale, 1.0f);
    EXPECT_FALSE(bare->hasDescription);

    // The growth's target scale, not the current one.
    kj::Entity* sapling = make("Sapling", 2);
    // The two scales are set far apart, so 1.8 in the record can only be the growth's target.
    // Storing 0.2 would turn the size of the moment into the final one.
    part<TransformComponent>(sapling).scale = 0.2f;
    part<GrowthComponent>(sapling).targetScale = 1.8f;
    EXPECT_EQ(factory->createPersistentEntityData(2, true)->scale, 1.8f);

    // The parent only with withAttachment.
    kj::Entity* npc = make("Npc", 3);
    part<AttachmentComponent>(npc).parentEntityId = 9;
    // The same entity with the same parent is captured twice. Only the argument differs, and -1 is
    // the value for no parent.
    EXPECT_EQ(factory->createPersistentEntityData(3, false)->attachmentParentId, -1);
    EXPECT_EQ(factory->createPersistentEntityData(3, true)->attachmentParentId, 9);

    // The first action named "Sleep" decides.
    kj::Array<ActionDesc>& actions = part<ActionComponent>(npc).actions;
    // Two actions share the name on purpose. Only the second gets a playback at first, and the
    // capture says awake; once the first has one too, it says asleep. So an action counts as
    // running when its playback is set, and the search stops at the first name that matches.
    actions.emplace().name = "Sleep";
    actions.emplace().name = "Sleep";
    actions[1].animationPlayback.reset(new AnimationPlaybackInfo());
    EXPECT_FALSE(factory->createPersistentEntityData(3, true)->isSleeping);
    actions[0].animationPlayback.reset(new AnimationPlaybackInfo());
    EXPECT_TRUE(factory->createPersistentEntityData(3, true)->isSleeping);
}

// Three ways to get a null record, each arranged so that nothing else can be the cause, followed
// by a call that must succeed without a word in the log.
TEST_F(PersistentData, CapturesThatGiveNothing)
{
    // Collects what is written to the error stream until take(). The messages are compared only
    // after all the failing calls, so the calls' own results are checked first.
    kjtest::StderrCapture capture;
    EXPECT_FALSE(factory->createPersistentEntityData(42, true));
    // The entity made next exists and can be found, so the null result comes from the factory's
    // state alone.
    factory->isLoaded = false;
    make("Bare", 1);
    EXPECT_FALSE(factory->createPersistentEntityData(1, true));
    // Set back before the next call, or the unknown template would be refused for the wrong
    // reason.
    factory->isLoaded = true;
    EXPECT_FALSE(factory->createPersistentEntityDataFromTemplate("NoSuchTemplate"));
    const std::string log = capture.take();
    EXPECT_NE(log.find("Persistent entity data: Unable to find entity id = 42!"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't call createPersistentEntityData() on an unloaded entity factory"), std::string::npos);

    // A second capture, started after the first was taken, so the messages of the failing calls
    // cannot reach it.
    kjtest::StderrCapture quiet;
    // With components handed in directly there is no entity or template that has to be found. Each
    // missing component simply leaves its part of the record at the defaults.
    Item none = factory->createPersistentEntityDataFromComponents(
        "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(none) << "an empty name is accepted";
    EXPECT_TRUE(none->templateName.isEmpty());
    EXPECT_EQ(quiet.take(), "") << "an unknown template is not logged";
}

// A caller that goes on to add dialogue (the story generator's clue lines) asks for room; the
// record holds the same dialogue as without it.
TEST_F(PersistentData, RoomInTheDialogueListsLeavesTheirEntriesAsTheyAre)
{
    // This is the template's own component, so whatever is added here appears in each record made
    // from Npc below.
    DialogueComponent* dialogue = factory->getTemplateComponent<DialogueComponent>("Npc");
    ASSERT_TRUE(dialogue);
    dialogue->choices.append(kj::makeShared<DialogueChoice>());
    dialogue->choices.append(kj::makeShared<DialogueChoice>());
    dialogue->npcGreetings.emplace().text = "Hm?";
    dialogue->npcGreetings.emplace().text = "Yes?";
    // The second greeting carries a flag and a required name besides its text. An entry that was
    // only partly carried over when the list got its extra room would be caught by these.
    dialogue->npcGreetings[1].isClueGreetingInjectedHere = true;
    dialogue->npcGreetings[1].requiredAllFlagsOnShow.append(kj::String("Met"));
    const kj::EntityTemplate& npc = *factory->findTemplate("Npc");

    // The plain case asks for no room, the second for both lists, the third for choices only. With
    // two entries in each list, room for 3 choices and 2 greetings means a capacity of at least 5
    // and 4, while the counts stay at 2.
    for (const RecordDialogueRoom room : {RecordDialogueRoom{}, RecordDialogueRoom{3, 2}, RecordDialogueRoom{1, 0}}) {
        SCOPED_TRACE(testing::Message() << "room " << room.choices << ", " << room.greetings);
        // Takes the template that was already looked up, along with the room wanted.
        Item record = factory->createPersistentEntityDataFromTemplate("Npc", npc, room);
        ASSERT_TRUE(record);
        ASSERT_EQ(record->dialogueChoices.count(), 2);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(record->dialogueChoices[i].get(), dialogue->choices[i].get()) << "shared, in order";
        ASSERT_EQ(record->dialogueNpcGreetings.count(), 2);
        EXPECT_EQ(record->dialogueNpcGreetings[0].text, "Hm?");
        EXPECT_FALSE(record->dialogueNpcGreetings[0].isClueGreetingInjectedHere);
        EXPECT_EQ(record->dialogueNpcGreetings[1].text, "Yes?");
        EXPECT_TRUE(record->dialogueNpcGreetings[1].isClueGreetingInjectedHere);
        ASSERT_EQ(record->dialogueNpcGreetings[1].requiredAllFlagsOnShow.count(), 1);
        EXPECT_EQ(record->dialogueNpcGreetings[1].requiredAllFlagsOnShow[0], "Met");
        // The entries to come fit without the lists growing.
        EXPECT_GE(record->dialogueChoices.capacity(), 2 + room.choices);
        EXPECT_GE(record->dialogueNpcGreetings.capacity(), 2 + room.greetings);
    }
}

// The same configuration entry acts differently by source. On a live sword only the required level
// and the master-inventory permission come from it; on a record made from the template the damage
// does too.
TEST_F(PersistentData, TheInventoryConfigurationGivesALiveItemOnlyItsLevelAndPermission)
{
    kj::Entity* sword = make("Sword", 1);
    // Stands for a value that came about during play. A capture that let the configuration win
    // would return 40 and lose it.
    part<ItemComponent>(sword).damage = 12;
    Item live = factory->createPersistentEntityData(1, true);
    EXPECT_EQ(live->itemDamage, 12) << "the live statistics stay";
    EXPECT_EQ(live->itemRequiredLevel, 3);
    EXPECT_TRUE(live->itemIsAllowedInMasterInventory);
    Item fresh = factory->createPersistentEntityDataFromTemplate("Sword");
    EXPECT_EQ(fresh->itemDamage, 40);
    EXPECT_EQ(fresh->itemRequiredLevel, 3);
    // The wildcard does not cover Axe, so the level stays at its default of 1.
    Item axe = factory->createPersistentEntityDataFromTemplate("Axe");
    EXPECT_EQ(axe->itemRequiredLevel, 1) << "no entry matches";

    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Comparison goes character by character, is case-sensitive, and ends with a match at the
    // first star. That is why S*d matches Sxx: the d after the star is never looked at. Everything
    // before the star must be present, so Sword* does not match Sw, while Sw* does, the star
    // standing for nothing. Without a star the whole name has to be equal.
    const Case cases[] = {{"Sw*", "Sword", true}, {"Sw*", "Sw", true},       {"Sw*", "sword", false},
                          {"Sword", "Sword", true}, {"Sword", "Swords", false}, {"*", "Anything", true},
                          {"S*d", "Sxx", true},     {"Sword*", "Sw", false},    {"Sw", "Sword", false},
                          {"", "", true},           {"", "Sword", false},       {"Sw*", "", false}};
    for (const Case& c : cases)
        EXPECT_EQ(matchesNamePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// Rows are looked up by entity id. Taking out an entity that has others after it must leave those
// others reachable, each with its own components.
TEST_F(PersistentData, TheViewFollowsEntitiesRemovedFromItsMiddle)
{
    for (int32_t id : {1, 2, 3})
        make("Sword", id);
    // The removal is queued and takes effect at the commit, so the view is asked only afterwards.
    transaction().removeEntity(1);
    transaction().commit();
    EXPECT_EQ(persistentDataView.find(1), nullptr);
    for (int32_t id : {2, 3}) {
        const PersistentDataViewType::Cursor* row = persistentDataView.find(id);
        ASSERT_NE(row, nullptr) << id;
        // A lookup that still pointed at the old place of a row would return some other entity
        // here.
        EXPECT_EQ(row->entity->m_id, id);
        EXPECT_NE(row->item, nullptr);
        // A sword has no health component, and the row says so with a null pointer. Code that
        // reads the view has to test each component before using it.
        EXPECT_EQ(row->health, nullptr);
    }
}

// Loaded as dead needs both the permission in the record and damage that has used up the health.
TEST_F(PersistentData, ApplyingHealthSpawnsDeadOnlyWhenAllowedAndSpent)
{
    struct Case {
        bool allowed;
        float damage;
        bool dead;
    };
    // Health is 5 in every case. Damage of exactly 5 is enough and 4.5 is not, so the comparison
    // includes equality; 6 shows that overshooting counts as well. Without the permission, 5
    // leaves the entity alive.
    const Case cases[] = {{true, 5.0f, true}, {true, 4.5f, false}, {false, 5.0f, false}, {true, 6.0f, true}};
    int32_t id = 1;
    for (const Case& c : cases) {
        Item record = item("Npc");
        record->isAllowedToBeSpawnedDead = c.allowed;
        record->health = 5.0f;
        record->healthDamageTaken = c.damage;
        record->inventoryIsInited = true;
        kj::Entity* npc = restore("Npc", id++, record);
        const HealthComponent& health = part<HealthComponent>(npc);
        EXPECT_EQ(health.isLoadedDead, c.dead) << c.allowed << " " << c.damage;
        // Both flags go together: an entity that was already dead when saved is not to make its
        // death heard again on loading.
        EXPECT_EQ(health.isDeathSilent, c.dead) << c.allowed << " " << c.damage;
        // The damage is restored as stored in all cases, even where the entity is not treated as
        // dead.
        EXPECT_EQ(health.healthDamageTaken, c.damage);
    }
}

// The record here lacks some things the template has and holds some the template lacks. What was
// not stored must stay as the template gave it, and the far texts need a small correction of their
// own.
TEST_F(PersistentData, WhatAnApplyKeepsOfTheTemplate)
{
    kj::AutoPtr<kj::EntityTemplateLibrary>& lib = library;
    AttachmentComponent* attachment = factory->getTemplateComponent<AttachmentComponent>("Npc");
    attachment->parentEntityId = 5;
    NameComponent* name = factory->getTemplateComponent<NameComponent>("Npc");
    name->description = "From the template";
    // A reference to the template's list, used further down to give the template one set of its
    // own.
    kj::Array<FarTextSet>& sets = factory->getTemplateComponent<DialogueComponent>("Npc")->farTextSets;
    (void)lib;

    Item record = item("Npc");
    record->inventoryIsInited = true;
    record->name = "Stored";
    // Three sets with next indices 2, 0 and 2; the third is also linked to an identifier. Each one
    // leads to a different outcome when it is the current set.
    record->dialogueFarTextSets.emplace().nextFarTextIndex = 2;
    record->dialogueFarTextSets.emplace().nextFarTextIndex = 0;
    record->dialogueFarTextSets.emplace().nextFarTextIndex = 2;
    record->dialogueFarTextSets[2].linkedUniqueIdentifiers.append("Mill");
    // One stored time, though the Npc text lists no transformations. The apply has to get through
    // a record holding more times than the entity has places for.
    record->transformationStartWaitTimes = {1.0};
    sets.emplace(); // one transformation-free template, three stored sets: copies win

    struct Case {
        int32_t index;
        kj::Array<int32_t> next;
    };
    // Only the first case alters anything. Set 0 is current, its next index is 2, and it is
    // stepped back to 1, so that the text on show when saving comes up again. Set 1 is already at
    // 0 and cannot go lower, set 2 is linked and keeps its 2, and index 5 lies outside the three
    // sets, so no set is touched.
    const Case cases[] = {{0, {1, 0, 2}}, {1, {2, 0, 2}}, {2, {2, 0, 2}}, {5, {2, 0, 2}}};
    int32_t id = 1;
    for (const Case& c : cases) {
        record->dialogueCurrentFarTextSetIndex = c.index;
        kj::Entity* npc = restore("Npc", id++, record);
        EXPECT_EQ(part<AttachmentComponent>(npc).parentEntityId, 5) << "-1 keeps the template's parent";
        EXPECT_EQ(part<NameComponent>(npc).name, "Stored");
        EXPECT_EQ(part<NameComponent>(npc).description, "From the template") << "no description stored";
        const DialogueComponent& dialogue = part<DialogueComponent>(npc);
        // The index is handed over as it stands, including the 5 that names no set.
        EXPECT_EQ(dialogue.currentFarTextSetIndex, c.index);
        ASSERT_EQ(dialogue.farTextSets.count(), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(dialogue.farTextSets[i].nextFarTextIndex, c.next[i]) << "index " << c.index << " set " << i;
    }
    // The step back is made on the entity's copy. If it reached the record, the later cases would
    // start from 1 instead of 2, and every further load would go back one more text.
    EXPECT_EQ(record->dialogueFarTextSets[0].nextFarTextIndex, 2) << "the record is unchanged";
}

// A record that says asleep makes the apply request the action named AwakeAtCampfire, and on an
// entity with player control it also allows the sleep to be finished.
TEST_F(PersistentData, ASleeperWakesAtTheCampfire)
{
    // The action and the sequence it names are added to both templates before any entity is made,
    // because an entity takes its actions from the template when it is instantiated.
    for (const char* templateName : {"Npc", "Hero"}) {
        SCOPED_TRACE(templateName);
        ActionComponent* actions = factory->getTemplateComponent<ActionComponent>(templateName);
        actions->actions.emplace().name = "AwakeAtCampfire";
        actions->actions[0].defaultAnimationSequence = "Wake";
        actions->animationSequences.insert(kj::String("Wake"));
    }
    Item record = item("Npc");
    record->inventoryIsInited = true;
    record->isSleeping = true;
    kj::Entity* npc = restore("Npc", 1, record);
    EXPECT_TRUE(part<ActionComponent>(npc).actions[0].isUseRequested);

    // The same record is used again with only the template name changed, so the difference in
    // outcome comes from the player control that Hero has and Npc lacks.
    record->templateName = "Hero";
    kj::Entity* hero = restore("Hero", 2, record);
    EXPECT_TRUE(part<ActionComponent>(hero).actions[0].isUseRequested);
    EXPECT_TRUE(part<PlayerControlComponent>(hero).isSleepFinishable);

    // The counterpart: without the sleeping flag neither request nor permission may appear,
    // although Hero still has the action.
    record->isSleeping = false;
    kj::Entity* awake = restore("Hero", 3, record);
    EXPECT_FALSE(part<ActionComponent>(awake).actions[0].isUseRequested);
    EXPECT_FALSE(part<PlayerControlComponent>(awake).isSleepFinishable);

    // A null pointer, not a record with default values. Applying it must return before any
    // component is written, which the changed health of 33 would reveal.
    Item empty;
    kj::Entity* untouched = make("Npc", 4);
    part<HealthComponent>(untouched).health = 33;
    factory->applyPersistentEntityData(transaction(), untouched, empty);
    EXPECT_EQ(part<HealthComponent>(untouched).health, 33) << "an empty record changes nothing";
}

} // namespace

// The name shown depends on the item's template, not on its own name.
TEST(ItemDisplayName, DissolvedTemplatesNameTheirItemsDissolved)
{
    // Keyed by template name. An entry holding false counts the same as no entry at all, as Pear
    // and Plum show.
    kj::Hash<kj::String, bool, unsigned short> dissolved;
    dissolved.insert(kj::String("Apple"), true);
    dissolved.insert(kj::String("Pear"), false);
    struct Case {
        const char* name;
        const char* templateName;
        const char* shown;
    };
    // Golden Apple is not in the table, but its template Apple is, so it gets the prefix in front
    // of its full name. The last case has a template name that differs only in its first letter's
    // case, finds nothing and keeps the plain name.
    const Case cases[] = {{"Apple", "Apple", "Dissolved Apple"},
                          {"Golden Apple", "Apple", "Dissolved Golden Apple"},
                          {"Pear", "Pear", "Pear"},
                          {"Plum", "Plum", "Plum"},
                          {"Apple", "apple", "Apple"}};
    for (const Case& c : cases)
        EXPECT_EQ(getItemDisplayName(kj::String(c.name), kj::String(c.templateName), dissolved), c.shown)
            << c.name << " of " << c.templateName;
}
