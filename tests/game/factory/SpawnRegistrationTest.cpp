// Registering descriptions: the chance, ids and replaced slots (whose old description must leave
// its queues and group), the rule that decides dynamic saving, loading, named groups, and the
// attachment children that spawn and enqueueSpawn bring along.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "data/DialogueChoice.h"
#include "data/PersistentEntityData.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the dynamic rule: the text between a template's braces, and the isSavedAsDynamic
// expected when a description of that template is registered. Pairs of rows differ in one setting,
// such as a PhysicsComponent with and without isDynamic, to show which setting decides.
struct RuleCase {
    const char* components;
    bool dynamic;
};
// The dynamic rule, one template per case (named R0, R1, ...).
const RuleCase kRuleCases[] = {
    {"", false},
    {"TransformComponent {}", false},
    {"HealthComponent {}", true},
    {"HealthComponent { invulnerable = true }", false},
    {"InventoryComponent {}", true},
    {"DialogueComponent {}", true},
    {"AIControlComponent {}", true},
    {"AttachmentComponent {}", true},
    {"PhysicsComponent {}", false},
    {"PhysicsComponent { isDynamic = true }", true},
    {"DigSpotComponent {}", true},
    {"DigSpotComponent { isGrave = false }", false},
    {"GrowthComponent {}", true},
    {"SwarmTargetComponent {}", true},
    {"ParticleComponent {}", true},
    {"LabelComponent {}", false},
};

// Builds the template library as text: the named templates of the tests, then one per rule row.
// Elder and Echo carry the same uniqueIdentifier on purpose, which puts them into one named group.
std::string templates()
{
    std::string text = "Rock { TransformComponent {} }\n"
                       "Chest { TransformComponent {} PhysicsComponent {} }\n"
                       "Hero { PlayerComponent {} }\n"
                       "Stash { InventoryComponent { isMasterInventory = true } }\n"
                       "Villager { NameComponent { uniqueIdentifier = \"Mira\" } }\n"
                       "Cart { TransformComponent {} AttachmentSpawnerComponent {} }\n"
                       "Wheel { TransformComponent {} }\n"
                       "Coin { TransformComponent {} InteractionComponent {} LabelComponent {} ItemComponent {} }\n"
                       "Log { TransformComponent {} InteractionComponent {} LabelComponent {}"
                       " ItemComponent { isAllowedInInventory = false } }\n"
                       "Coffer { TransformComponent {} InteractionComponent {} LabelComponent {} ItemComponent {}"
                       " InventoryComponent { isLootingEnabled = true } }\n"
                       "Unlabelled { TransformComponent {} InteractionComponent {} ItemComponent {} }\n"
                       "Glow { TransformComponent {} SensorParticleComponent {} }\n"
                       "Elder { NameComponent { uniqueIdentifier = \"Elder\" } DialogueComponent { isMasterDialogue = true } }\n"
                       "Echo { NameComponent { uniqueIdentifier = \"Elder\" }"
                       " DialogueComponent { isSyncedToMasterDialogue = true } }\n"
                       "Knight { TransformComponent {} }\n"
                       "Keeper { PlayerConfigComponent {} }\n";
    // The row index makes the name, and the rule test builds the same name from it, so a new row
    // in the table needs no other change.
    for (size_t i = 0; i < std::size(kRuleCases); ++i)
        text += "R" + std::to_string(i) + " { " + kRuleCases[i].components + " }\n";
    return text;
}

// Answers despawnEntity with null and does nothing, so these tests get by without real despawning.
// The constructors are those of EntityFactory.
class Factory : public EntityFactory {
public:
    using EntityFactory::EntityFactory;
    SpawnEntityInfo* despawnEntity(kj::EntityTransaction&, const int32_t&, bool) override { return nullptr; }
};

class SpawnRegistrationTest : public ::testing::Test {
protected:
    // The config archive is written and the templates are loaded before the factory is built on
    // them. The entity database is shared by the whole process, so it is cleared to keep entities
    // of earlier tests from occupying the ids used here.
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(templates());
        kj::EntityDatabase::clear();
        factory.reset(new Factory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    // Runs before the fixture's members are destroyed, so the entities go while the library and
    // the factory still exist.
    void TearDown() override { kj::EntityDatabase::clear(); }

    // An entityId of -1 asks for the next slot at the end, while zero or more names a slot.
    // Everything else keeps its default, including the chance of 100.
    static SpawnEntityInfo describe(const char* templateName, int32_t entityId = -1)
    {
        SpawnEntityInfo info;
        info.templateName = templateName;
        info.entityId = entityId;
        return info;
    }

    // Gives the cart's template one child in each of the lists, named after the list.
    void giveTheCartChildren()
    {
        // This changes the template and not an entity, so a Cart registered or spawned afterwards
        // by this test's factory brings the children along.
        auto* spawner = factory->getTemplateComponent<AttachmentSpawnerComponent>("Cart");
        auto list = [](const char* name) {
            kj::SharedPtr<kj::Array<SpawnEntityInfo>> made(new kj::Array<SpawnEntityInfo>());
            SpawnEntityInfo child = describe("Wheel");
            // The child is named after its list, so childNames can read back which lists were used
            // and in what order.
            child.uniqueIdentifier = name;
            child.positionOffset = {1.0f, 0.0f, 0.0f};
            made->append(child);
            return made;
        };
        spawner->spawns = list("spawns");
        spawner->secondarySpawns = list("secondary");
        spawner->collisionShapeSpawns = list("collision");
        spawner->groundParticleSpawns = list("ground");
        spawner->soundSpawns = list("sound");
    }

    // Reads the descriptions from the given id to the end, in id order. It dereferences each slot,
    // so it suits ranges that were appended without gaps; if nothing was added, the result is
    // empty.
    std::vector<std::string> childNames(int32_t from)
    {
        std::vector<std::string> names;
        for (int32_t id = from; id < factory->spawnInfos.count(); ++id)
            names.push_back(factory->spawnInfos[id]->uniqueIdentifier.cStr());
        return names;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    // The factory is given raw pointers to the library, config and params. Members are destroyed
    // in reverse order, so as the last one declared it goes before the things it points to.
    kj::AutoPtr<Factory> factory;
};

TEST_F(SpawnRegistrationTest, TheDynamicRuleReadsTheTemplateUnlessForced)
{
    for (size_t i = 0; i < std::size(kRuleCases); ++i) {
        const std::string name = "R" + std::to_string(i);
        const SpawnRegistration r = factory->addSpawnInfo(describe(name.c_str()));
        ASSERT_NE(r.info, nullptr);
        EXPECT_EQ(r.info->isSavedAsDynamic, kRuleCases[i].dynamic) << "{ " << kRuleCases[i].components << " }";
    }
    // The force wins over both other sources: the Rock template alone would be static, and the
    // description itself says false.
    SpawnEntityInfo forced = describe("Rock");
    forced.isSavedAsDynamicForced = true;
    forced.isSavedAsDynamic = false;
    EXPECT_TRUE(factory->addSpawnInfo(forced).info->isSavedAsDynamic);
    SpawnEntityInfo unknown = describe("NoSuchTemplate");
    // The flag passed in is no input to the rule unless it is forced: true is overwritten with
    // false here because there is no template to judge by.
    unknown.isSavedAsDynamic = true;
    EXPECT_FALSE(factory->addSpawnInfo(unknown).info->isSavedAsDynamic) << "a missing template is static";
}

TEST_F(SpawnRegistrationTest, TheChanceDrawsOnlyBelowOneHundred)
{
    // A copy of the generator keeps the state from before the registration. If the next numbers of
    // both agree afterwards, nothing was drawn in between.
    kj::Random before = factory->random;
    SpawnEntityInfo sure = describe("Rock");
    ASSERT_NE(factory->addSpawnInfo(sure).entityId, -1);
    // The factory's generator is copied before drawing, so the check does not advance the sequence
    // itself.
    EXPECT_EQ(before.nextU32(), kj::Random(factory->random).nextU32()) << "chance 100 draws nothing";

    SpawnEntityInfo never = describe("Rock");
    // A refused description is reported with the id -1, which callers have to check for.
    never.chance = 0;
    EXPECT_EQ(factory->addSpawnInfo(never).entityId, -1);

    SpawnEntityInfo half = describe("Rock");
    half.chance = 50;
    for (int i = 0; i < 20; ++i) {
        // Copied anew in each round, just before the factory draws, so the prediction stays in
        // step. A draw of 149 gives 49 and is kept, 250 gives 50 and is refused.
        kj::Random next = factory->random;
        const bool kept = next.nextU32() % 100u < 50u;
        const int32_t count = factory->spawnInfos.count();
        const SpawnRegistration r = factory->addSpawnInfo(half);
        EXPECT_EQ(r.entityId != -1, kept);
        EXPECT_EQ(factory->spawnInfos.count(), count + (kept ? 1 : 0)) << "a refusal takes no slot";
    }
}

TEST_F(SpawnRegistrationTest, IdsAppendOrFillTheirSlotAndTheCallersDescriptionStays)
{
    const SpawnEntityInfo first = describe("Rock");
    const SpawnRegistration a = factory->addSpawnInfo(first);
    const SpawnRegistration b = factory->addSpawnInfo(first);
    EXPECT_EQ(a.entityId, 0);
    EXPECT_EQ(b.entityId, 1);
    EXPECT_EQ(b.info->entityId, 1);
    // The caller's description is not updated, so the new id has to be taken from the returned
    // registration.
    EXPECT_EQ(first.entityId, -1);
    EXPECT_EQ(factory->spawnInfos[0].get(), a.info);

    // Two slots are in use, so id 5 makes the list grow to 6 and leaves 2, 3 and 4 empty. Code
    // that walks spawnInfos has to expect null entries.
    const SpawnRegistration far = factory->addSpawnInfo(describe("Rock", 5));
    EXPECT_EQ(far.entityId, 5);
    ASSERT_EQ(factory->spawnInfos.count(), 6);
    EXPECT_FALSE(factory->spawnInfos[3]) << "slots between stay empty";

    const SpawnRegistration replaced = factory->addSpawnInfo(describe("Chest", 1));
    EXPECT_EQ(replaced.entityId, 1);
    EXPECT_EQ(factory->spawnInfos[1]->templateName, kj::String("Chest"));
    // Of the negative ids only -1 means "append"; -3 is refused and nothing is registered.
    EXPECT_EQ(factory->addSpawnInfo(describe("Rock", -3)).entityId, -1) << "no negative slot";
}

// The queue holds pointers to descriptions owned by the slots. Replacing slot 0 therefore has to
// remove its queue entry first, and the new description is queued by a call of its own.
TEST_F(SpawnRegistrationTest, AReplacedDescriptionLeavesItsQueueAndItsGroup)
{
    SpawnEntityInfo chest = describe("Chest", 0);
    chest.uniqueIdentifier = "Loot";
    factory->enqueueSpawn(chest, factory->addSpawnInfo(chest));
    ASSERT_EQ(factory->nearQueue.count(), 1);

    SpawnEntityInfo again = describe("Rock", 0);
    // The same name and the same id as before: if the old membership were not removed, id 0 would
    // be in the group twice.
    again.uniqueIdentifier = "Loot";
    const SpawnRegistration r = factory->addSpawnInfo(again);
    EXPECT_EQ(factory->nearQueue.count(), 0) << "the old entry would point at a released description";
    EXPECT_EQ(factory->findNamedGroup(kj::String("Loot")).count(), 1);
    factory->enqueueSpawn(again, r);
    ASSERT_EQ(factory->nearQueue.count(), 1);
    EXPECT_EQ(factory->nearQueue[0].info, r.info);

    // The update has one entry to work on, the new description, so one spawn is counted and the
    // queue ends up empty.
    factory->update(kj::EntityDatabase::getTransaction(), nullptr, true);
    EXPECT_EQ(factory->spawnedThisFrame, 1);
    EXPECT_TRUE(factory->nearQueue.isEmpty());
}

// The group name comes from the description's uniqueIdentifier and, if that is empty, from the
// template's NameComponent. That is why the second Villager is in the group Tom and not in Mira.
TEST_F(SpawnRegistrationTest, NamedGroupsAndLoading)
{
    const SpawnRegistration mira = factory->addSpawnInfo(describe("Villager"));
    EXPECT_EQ(mira.info->uniqueIdentifier, kj::String("Mira")) << "from the template's name";
    SpawnEntityInfo own = describe("Villager");
    own.uniqueIdentifier = "Tom";
    const SpawnRegistration tom = factory->addSpawnInfo(own);
    factory->addSpawnInfo(describe("Rock"));
    EXPECT_EQ(factory->findNamedGroup(kj::String("Mira")), kj::Array<uint32_t>({uint32_t(mira.entityId)}));
    EXPECT_EQ(factory->findNamedGroup(kj::String("Tom")), kj::Array<uint32_t>({uint32_t(tom.entityId)}));
    EXPECT_EQ(factory->namedGroups.count(), 2) << "a rock is in no group";

    // The player and the master inventory are barred from loading, while an ordinary object such
    // as the rock is not.
    EXPECT_FALSE(factory->addSpawnInfo(describe("Hero")).info->isLoadingAllowed);
    EXPECT_FALSE(factory->addSpawnInfo(describe("Stash")).info->isLoadingAllowed);
    EXPECT_TRUE(factory->addSpawnInfo(describe("Rock")).info->isLoadingAllowed);
}

TEST_F(SpawnRegistrationTest, AttachmentChildrenComeWithTheirParent)
{
    giveTheCartChildren();
    // Both rounds use the same factory, so ids keep growing; the first id of each part is taken
    // from the current count instead of being written as a number.
    for (bool ground : {true, false}) {
        SCOPED_TRACE(ground ? "with ground particles" : "without ground particles");
        const std::vector<std::string> want =
            ground ? std::vector<std::string>{"spawns", "secondary", "collision", "ground", "sound"}
                   : std::vector<std::string>{"spawns", "secondary", "collision", "sound"};
        SpawnEntityInfo cart = describe("Cart");
        cart.position = {10.0f, 10.0f, 0.0f};
        // Turning this off drops the ground list alone; the other four keep their order.
        cart.isGroundParticleSpawnAllowed = ground;

        // The parent is registered before its children, so it gets this id and the children follow
        // from the next one on.
        const int32_t spawnedFrom = factory->spawnInfos.count();
        kj::Entity* entity = factory->spawn(kj::EntityDatabase::getTransaction(), cart);
        ASSERT_NE(entity, nullptr);
        EXPECT_TRUE(factory->spawnInfos[spawnedFrom]->isSpawnedImmediately);
        EXPECT_EQ(childNames(spawnedFrom + 1), want);
        // The children count as spawns as well: 5 + 1 in the first round, 4 + 1 in the second.
        EXPECT_EQ(factory->spawnedThisFrame, int32_t(want.size()) + 1);
        for (int32_t id = spawnedFrom + 1; id < factory->spawnInfos.count(); ++id) {
            const SpawnEntityInfo& child = *factory->spawnInfos[id];
            EXPECT_TRUE(child.attachToOriginator);
            EXPECT_EQ(child.physicalOriginatorId, spawnedFrom);
            EXPECT_EQ(child.logicalOriginatorId, spawnedFrom) << "no logical originator: the parent";
            // The child's offset of 1 along x is added to the cart's x of 10; the cart is neither
            // turned nor scaled.
            EXPECT_EQ(child.position, (kj::Vector3<float>{11.0f, 10.0f, 0.0f})) << "placed on the parent";
        }

        const int32_t queuedFrom = factory->spawnInfos.count();
        // Emptied so that the count below covers this cart and its children and nothing from
        // before.
        factory->nearQueue.removeAll();
        factory->enqueueSpawn(cart, factory->addSpawnInfo(cart));
        EXPECT_EQ(childNames(queuedFrom + 1), want);
        EXPECT_EQ(factory->nearQueue.count(), int32_t(want.size()) + 1);
        // Reset by hand, because the first round leaves its 6 spawns in the counter and the second
        // expects to read 5.
        factory->spawnedThisFrame = 0;
    }
}

// Registering judges by the template, spawning judges again by the live entity. makeDynamic
// affects the body of the entity and not the template, so the same chest is static after
// addSpawnInfo and dynamic after spawn.
TEST_F(SpawnRegistrationTest, ASpawnedEntityIsClassifiedByItsOwnComponents)
{
    SpawnEntityInfo chest = describe("Chest");
    EXPECT_FALSE(factory->addSpawnInfo(chest).info->isSavedAsDynamic) << "the template's body is static";
    chest.makeDynamic = true;
    const int32_t id = factory->spawnInfos.count();
    ASSERT_NE(factory->spawn(kj::EntityDatabase::getTransaction(), chest), nullptr);
    EXPECT_TRUE(factory->spawnInfos[id]->isSavedAsDynamic) << "the live body is dynamic";

    // Spawning an unknown template returns null, yet its description keeps the slot it was given.
    // A null result therefore does not mean that spawnInfos is unchanged.
    SpawnEntityInfo unknown = describe("NoSuchTemplate");
    const int32_t count = factory->spawnInfos.count();
    EXPECT_EQ(factory->spawn(kj::EntityDatabase::getTransaction(), unknown), nullptr);
    EXPECT_EQ(factory->spawnInfos.count(), count + 1) << "registered, but nothing spawned";
}

// Spawned now or from the queues by the per-frame update, a description is classified by its
// live entity: saving from its components, and whether a load may put it back where it spawned.
TEST_F(SpawnRegistrationTest, EverySpawnedEntityIsClassifiedNowOrFromTheQueues)
{
    // The description's settings come first, then the two flags expected on the registered
    // description: isSavedAsDynamic and isResetToOriginalStateAllowed.
    struct Case {
        const char* what;
        const char* templateName;
        bool makeDynamic, attached;
        bool dynamic, resetAllowed;
    };
    // Coin is the base case for the reset flag. Log, Coffer and Unlabelled each differ from it in
    // one respect (not allowed in the inventory, lootable, no label), and each of these is enough
    // to allow the reset again.
    const Case cases[] = {
        {"a body made dynamic", "Chest", true, false, true, true},
        {"an attached child", "Rock", false, true, true, true},
        {"a rock", "Rock", false, false, false, true},
        {"an item picked up", "Coin", false, false, false, false},
        {"an item only carried", "Log", false, false, false, true},
        {"a container that is looted", "Coffer", false, false, true, true},
        {"an item without a label", "Unlabelled", false, false, false, true},
        {"a particle sensor", "Glow", false, false, false, false},
    };
    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    for (const Case& c : cases) {
        // Both ways have to classify alike, so each row runs once through spawn and once through
        // enqueueSpawn with an update.
        for (bool queued : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (queued ? ", from the queue" : ", now"));
            SpawnEntityInfo info = describe(c.templateName);
            info.makeDynamic = c.makeDynamic;
            info.attachToOriginator = c.attached;
            const int32_t id = factory->spawnInfos.count();
            if (queued) {
                factory->enqueueSpawn(info, factory->addSpawnInfo(info));
                factory->update(transaction, nullptr, true);
            } else {
                factory->spawn(transaction, info);
            }
            // Committed before the lookup. The description's slot number is also the entity's id,
            // so one id serves for both checks.
            transaction.commit();
            ASSERT_NE(kj::EntityDatabase::findEntity(id), nullptr);
            EXPECT_EQ(factory->spawnInfos[id]->isSavedAsDynamic, c.dynamic);
            EXPECT_EQ(factory->spawnInfos[id]->isResetToOriginalStateAllowed, c.resetAllowed);
        }
    }
}

// A member whose dialogue follows the master's takes the master's dialogue state when it joins
// the group; without a master there, or without records, nothing changes.
TEST_F(SpawnRegistrationTest, ASyncedMemberTakesTheMasterDialogueOfItsGroup)
{
    // Held here so that its address can be compared later: the synced member has to share this
    // very object, not an equal copy.
    kj::SharedPtr<DialogueChoice> choice(new DialogueChoice());
    SpawnEntityInfo elder = describe("Elder");
    elder.persistentData = kj::makeShared<PersistentEntityData>();
    elder.persistentData->dialogueChoices.append(choice);
    elder.persistentData->dialogueNpcGreetings.emplace().text = "Welcome back";
    elder.persistentData->dialogueFarTextSets.emplace().nextFarTextIndex = 3;
    elder.persistentData->dialogueCurrentFarTextSetIndex = 0;

    // Registers another Echo with an empty record and returns the record of the registered
    // description. The shared pointer keeps it alive for the checks.
    auto echo = [&] {
        SpawnEntityInfo info = describe("Echo");
        info.persistentData = kj::makeShared<PersistentEntityData>();
        return factory->addSpawnInfo(info).info->persistentData;
    };
    // Syncing happens while the member is being registered, so an Echo that comes before its
    // master gets nothing.
    EXPECT_TRUE(echo()->dialogueChoices.isEmpty()) << "no master in the group yet";
    SpawnEntityInfo withoutRecord = describe("Elder");
    factory->addSpawnInfo(withoutRecord);
    EXPECT_TRUE(echo()->dialogueChoices.isEmpty()) << "a master without a record gives nothing";

    // The group now has two masters, the first without a record. The next Echo still gets its
    // dialogue from the second, so a master without a record does not end the search.
    factory->addSpawnInfo(elder);
    const kj::SharedPtr<PersistentEntityData> synced = echo();
    ASSERT_EQ(synced->dialogueChoices.count(), 1);
    EXPECT_EQ(synced->dialogueChoices[0].get(), choice.get()) << "the master's own choice";
    ASSERT_EQ(synced->dialogueNpcGreetings.count(), 1);
    EXPECT_EQ(synced->dialogueNpcGreetings[0].text, "Welcome back");
    ASSERT_EQ(synced->dialogueFarTextSets.count(), 1);
    EXPECT_EQ(synced->dialogueFarTextSets[0].nextFarTextIndex, 3);
    EXPECT_EQ(synced->dialogueCurrentFarTextSetIndex, 0);
    // Three Echoes and two Elders have joined so far, all under the name Elder.
    EXPECT_EQ(factory->findNamedGroup(kj::String("Elder")).count(), 5);

    // A member without a record of its own is left alone.
    EXPECT_FALSE(factory->addSpawnInfo(describe("Echo")).info->persistentData);
}

// A child tagged to carry the player becomes the shelved character, riding; with no player
// configuration alive it stays as its template has it.
TEST_F(SpawnRegistrationTest, APlayerRiderChildIsTheShelvedPlayer)
{
    // No entity with a PlayerConfigComponent is alive yet, so the first child below keeps its own
    // template despite the tag.
    kjtest::registerViewsAndClear({&shared::playerConfigView});
    SpawnEntityInfo parent = describe("Cart");
    SpawnEntityInfo child = describe("Wheel");
    child.riderTag = "Saddle<PlayerRider>";
    const SpawnEntityInfo alone = factory->makeAttachmentChild(child, parent, 0);
    EXPECT_EQ(alone.templateName, "Wheel");
    EXPECT_FALSE(alone.isRider);

    kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
    // The keeper is instantiated straight from its template, not through the factory, and
    // committed before its component is used.
    kj::Entity* keeper = library->getTemplate("Keeper")->instantiate(transaction, 40);
    transaction.commit();
    // A reference into the live component, so what is written here is what the factory finds on
    // its next call.
    SpawnEntityInfo& shelved = keeper->getComponent<PlayerConfigComponent>()->shelvedPlayer;
    shelved.templateName = "Knight";
    shelved.persistentData = kj::makeShared<PersistentEntityData>();
    const SpawnEntityInfo rider = factory->makeAttachmentChild(child, parent, 0);
    EXPECT_EQ(rider.templateName, "Knight");
    // The record is shared and not copied, so changes made to the riding character also reach the
    // shelved player.
    EXPECT_EQ(rider.persistentData.get(), shelved.persistentData.get()) << "the shelved player's own record";
    EXPECT_TRUE(rider.isRider);
    EXPECT_TRUE(rider.attachToOriginator);

    // The configuration is still alive, so this shows that the tag is needed as well: without the
    // PlayerRider part the child remains a Wheel.
    child.riderTag = "Saddle";
    EXPECT_EQ(factory->makeAttachmentChild(child, parent, 0).templateName, "Wheel");
}

} // namespace
