/*
 * Checks the path an entity template takes from text to a live entity. Text is parsed into a
 * library that owns the templates, the bases of a template are merged into its list of component
 * prototypes, and instantiating clones those prototypes into an entity that waits in a
 * transaction. Committing the transaction is what makes the entity visible to database lookups.
 * The plain tests stop at the template and the library, while those on the database fixture go on
 * through its transaction. Template pointers here are borrowed, so the library has to outlive
 * their use.
 */
#include "support/EntityTemplateSupport.h"

#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"

#include "support/PackedDataSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntitySupport.h"
#include "support/FileSupport.h"
#include "support/ParserSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kjtest;
using kj::Entity;
using kj::EntityTemplate;

namespace {

constexpr uint32_t kParticle = ParticleComponent::s_typeId;
constexpr uint32_t kLineForce = ParticleLineForceComponent::s_typeId;

// The type ids an entity holds, in slot order.
std::vector<uint32_t> typeIdsOf(const Entity& entity)
{
    std::vector<uint32_t> ids;
    // Slots are dense from 0 to the component count, so this walk needs no check for gaps.
    for (int slot = 0; slot < entity.componentCount(); ++slot)
        ids.push_back(entity.componentAt(slot)->getTypeId());
    return ids;
}

// The same for a template, but in entry order. That order comes from the text, the merging of
// bases and removals, and need not follow the type ids as an entity's slots do.
std::vector<uint32_t> typeIdsOf(const EntityTemplate& entityTemplate)
{
    std::vector<uint32_t> ids;
    for (const auto& entry : entityTemplate.components)
        ids.push_back(entry.prototype->getTypeId());
    return ids;
}

using EntityTemplateInstantiation = DatabaseTest;

} // namespace

// C has no components of its own, so whatever it holds comes from merging. A is copied whole, then
// B is laid over it field by field: localTime goes from 1 to 5 and isVisible becomes true, while
// random stays 1 because B's text never names it.
TEST(EntityTemplate, TheFirstBaseGivesWholePrototypesLaterBasesTheirSetFields)
{
    auto library = loadText("A { ParticleComponent { random = 1 localTime = 1 particleCountMultiplier = 2 }\n"
                            "    TransformComponent {} }\n"
                            "B { ParticleComponent { localTime = 5 isVisible = true }\n"
                            "    ParticleLineForceComponent { force = 2 } }\n"
                            "C : A, B {}\n");
    EntityTemplate* c = library->getTemplate("C");
    // A's two entries keep their places and B's particle block merges into the existing one. The
    // line force has no entry yet, so it is appended last.
    EXPECT_EQ(typeIdsOf(*c), (std::vector<uint32_t>{kParticle, TransformComponent::s_typeId, kLineForce}));
    const ParticleComponent* particle = prototypeOf<ParticleComponent>(c);
    EXPECT_EQ(particle->random, 1);
    EXPECT_EQ(particle->localTime, 5.0f);
    EXPECT_TRUE(particle->isVisible);
    EXPECT_EQ(particle->particleCountMultiplier, 2.0f); // B did not set it
    const EntityTemplate::ComponentEntry* entry = c->findComponent(kParticle);
    // The set marks are the union of both bases: random and the multiplier from A, isVisible from
    // B, localTime from both. They must survive the merge, since they decide which fields count
    // when C is itself a later base.
    for (const char* field : {"random", "localTime", "isVisible", "particleCountMultiplier"})
        EXPECT_TRUE(entry->isFieldSet(fieldIndex<ParticleComponent>(field))) << field;
    // Neither base writes isEnabled, so it stays unmarked even though the prototype holds some
    // value for it.
    EXPECT_FALSE(entry->isFieldSet(fieldIndex<ParticleComponent>("isEnabled")));
    EXPECT_EQ(prototypeOf<ParticleLineForceComponent>(c)->force, 2.0f);

    // A merge copies values, not prototypes.
    EXPECT_NE(particle, prototypeOf<ParticleComponent>(library->getTemplate("A")));
    // Still 1 after C's copy was set to 5, so laying B over C did not write through to A.
    EXPECT_EQ(prototypeOf<ParticleComponent>(library->getTemplate("A"))->localTime, 1.0f);
}

// A removal has two effects: it drops the entry and records the type id, and the record is what
// lets a later base take away a component that an earlier base gave.
TEST(EntityTemplate, LaterBasesRemoveAndRestoreComponents)
{
    // NoLine ends up without the line force but with its id on record. Each of the last three
    // templates places NoLine differently among its bases to show when that record counts.
    auto library = loadText("Full { ParticleComponent { random = 3 } ParticleLineForceComponent { force = 1 }\n"
                            "       TransformComponent {} }\n"
                            "NoLine : Full { ParticleLineForceComponent { REMOVE } }\n"
                            "WithLine { ParticleLineForceComponent { force = 9 } }\n"
                            "Removed : Full, NoLine {}\n"
                            "Restored : Full, NoLine, WithLine {}\n"
                            "FirstOnly : NoLine, WithLine {}\n");
    EntityTemplate* removed = library->getTemplate("Removed");
    EXPECT_EQ(removed->findComponent(kLineForce), nullptr);
    // Full supplies the line force, then NoLine's record takes it out again, and the id is now on
    // Removed's own record too.
    EXPECT_EQ(removed->removedTypeIds.count(), 1);
    EXPECT_EQ(prototypeOf<ParticleComponent>(removed)->random, 3);

    EntityTemplate* restored = library->getTemplate("Restored");
    ASSERT_NE(restored->findComponent(kLineForce), nullptr);
    // The value is 9, not Full's 1: after the removal there is no entry left to merge into, so
    // WithLine's component comes in afresh.
    EXPECT_EQ(prototypeOf<ParticleLineForceComponent>(restored)->force, 9.0f);
    EXPECT_NE(prototypeOf<ParticleLineForceComponent>(restored),
              prototypeOf<ParticleLineForceComponent>(library->getTemplate("WithLine")));
    // Adding the type again clears its record. Left in place, it would claim a removal for a
    // component the template holds.
    EXPECT_TRUE(restored->removedTypeIds.isEmpty());

    // The first base's removals are not passed on.
    EntityTemplate* firstOnly = library->getTemplate("FirstOnly");
    EXPECT_TRUE(firstOnly->removedTypeIds.isEmpty());
    EXPECT_EQ(prototypeOf<ParticleLineForceComponent>(firstOnly)->force, 9.0f);
}

// Removal fills the gap with the last entry instead of shifting the rest, so entry order is not
// stable across removals. Here [Transform, Particle, Health, LineForce] loses index 1 and becomes
// [Transform, LineForce, Health].
TEST(EntityTemplate, RemovingMovesTheLastEntryIntoTheHole)
{
    EntityTemplate entityTemplate("T");
    const uint32_t ids[] = {TransformComponent::s_typeId, kParticle, HealthComponent::s_typeId, kLineForce};
    std::vector<const kj::ComponentBase*> prototypes;
    for (uint32_t id : ids) {
        EntityTemplate::ComponentEntry entry;
        entry.prototype = kjtest::makeComponent(id);
        entry.type = entry.prototype->getType();
        // The type id serves as a tag in the first word of marks, not as real field bits. It shows
        // later whether the marks travelled with their own entry.
        entry.setFields[0] = id;
        // The address is taken from the stored entry that addComponent returns, so it can be
        // compared after entries have moved.
        prototypes.push_back(entityTemplate.addComponent(entry).prototype.get());
    }
    entityTemplate.removeComponent(kParticle);
    EXPECT_EQ(typeIdsOf(entityTemplate), (std::vector<uint32_t>{TransformComponent::s_typeId, kLineForce,
                                                                HealthComponent::s_typeId}));
    // The moved entry keeps its prototype and marks.
    EXPECT_EQ(entityTemplate.components[1].prototype.get(), prototypes[3]);
    EXPECT_EQ(entityTemplate.components[1].setFields[0], kLineForce);
    EXPECT_EQ(entityTemplate.removedTypeIds.count(), 1);
    // The particle entry is already gone, so this call must neither disturb the remaining entries
    // nor add its id to the record a second time.
    entityTemplate.removeComponent(kParticle); // recorded once
    entityTemplate.removeComponent(kLineForce);
    EXPECT_EQ(entityTemplate.removedTypeIds.count(), 2);
    EXPECT_EQ(entityTemplate.components.count(), 2);
    // Removing the line force at index 1 pulls Health, now the last entry, into its place. That is
    // the prototype added third, hence index 2.
    EXPECT_EQ(entityTemplate.components[1].prototype.get(), prototypes[2]);
}

TEST(EntityTemplateLibrary, FindsTheLatestTemplateOfAName)
{
    kj::EntityTemplateLibrary library;
    EXPECT_EQ(library.templates().capacity(), kj::EntityTemplateLibrary::kInitialCapacity);
    EXPECT_EQ(library.getTemplate("Wolf"), nullptr);
    EntityTemplate* first = new EntityTemplate("Wolf");
    EntityTemplate* second = new EntityTemplate("Wolf");
    // The library takes ownership here. The raw pointer is kept just to compare identities.
    library.add(kj::AutoPtr<EntityTemplate>(first));
    library.add(kj::AutoPtr<EntityTemplate>(new EntityTemplate("Bear")));
    EXPECT_EQ(library.getTemplate("Wolf"), first);
    library.add(kj::AutoPtr<EntityTemplate>(second));
    // Adding a second template of the same name succeeds, and the newer one wins the lookup.
    EXPECT_EQ(library.getTemplate("Wolf"), second);
    // The older Wolf is shadowed, not replaced: it still counts and stays owned by the library.
    EXPECT_EQ(library.count(), 3);
    // Names are matched with case.
    EXPECT_EQ(library.getTemplate("wolf"), nullptr);
    EXPECT_EQ(library.getTemplate(""), nullptr);
    EXPECT_STREQ(EntityTemplate(nullptr).name.cStr(), "");
}

// With all names sharing one hash, the hash cannot tell them apart, so finding the right template
// rests on comparing the strings.
TEST(EntityTemplateLibrary, NamesOfOneStringHashAreEachFoundAndWalkedInTableOrder)
{
    const std::vector<std::string> names = collidingNames(12);
    ASSERT_EQ(kj::hashString(names.front().c_str()), kj::hashString(names.back().c_str()));
    kj::EntityTemplateLibrary library;
    kj::Hash<kj::String, EntityTemplate*> reference; // the same inserts, for the walk order
    std::vector<EntityTemplate*> latest;
    for (const std::string& name : names) {
        EntityTemplate* made = new EntityTemplate(name.c_str());
        library.add(kj::AutoPtr<EntityTemplate>(made));
        reference.insert(made->name, made);
        latest.push_back(made);
    }
    // A second template of every third name takes over its lookups.
    for (std::size_t i = 0; i < names.size(); i += 3) {
        EntityTemplate* again = new EntityTemplate(names[i].c_str());
        library.add(kj::AutoPtr<EntityTemplate>(again));
        reference.insert(again->name, again);
        latest[i] = again;
    }
    // Equal counts are needed for the paired walk below: together with its end check they show
    // that neither table has entries left over.
    ASSERT_EQ(library.count(), reference.count());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(library.getTemplate(names[i].c_str()), latest[i]) << names[i];
    // "C#" hashes like "Aa" too: a name of the same hash that no template has.
    const char* absent = "AaAaAaAaAaAaAaAaAaAaAaC#";
    // Without an equal hash the miss below could come from the hash alone. For a hash that
    // multiplies by 31, the pairs agree because 65 * 31 + 97 and 67 * 31 + 35 are both 2112.
    ASSERT_EQ(kj::hashString(absent), kj::hashString(names.front().c_str()));
    EXPECT_EQ(library.getTemplate(absent), nullptr);

    // Both tables got the same inserts in the same order, so they are stepped together and must
    // yield the same template pointers, shadowed ones included.
    auto walked = library.templates().begin();
    for (const auto& entry : reference) {
        ASSERT_NE(walked, library.templates().end());
        EXPECT_EQ(walked->value, entry.value);
        ++walked;
    }
}

// Lookups repeated in rounds over more names than a thread keeps recent keys for, among them
// names of one prefix on both sides of the longest kept length: each finds its own template.
TEST(EntityTemplateLibrary, RepeatedLookupsOfManyNamesEachFindTheirTemplate)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("Villager" + std::to_string(i));
    // These names differ in nothing but length, so comparing a cut-off key would confuse them, for
    // instance the 48 and the 60 character ones.
    for (std::size_t length : {46u, 47u, 48u, 60u})
        names.push_back(std::string(length, 'x'));
    kj::EntityTemplateLibrary library;
    std::vector<EntityTemplate*> made;
    for (const std::string& name : names) {
        made.push_back(new EntityTemplate(name.c_str()));
        library.add(kj::AutoPtr<EntityTemplate>(made.back()));
    }
    // Later rounds repeat the lookups after all the other names have passed through, so a kept key
    // that is stale or belongs to another name would give the wrong template.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_EQ(library.getTemplate(names[i].c_str()), made[i]) << names[i] << " round " << round;
        // This has the length of one of the stored names but other characters, so length alone
        // must not make a match.
        EXPECT_EQ(library.getTemplate(std::string(47, 'y').c_str()), nullptr);
        // A prefix of forty stored names is still a miss, in each round.
        EXPECT_EQ(library.getTemplate("Villager"), nullptr);
    }
}

TEST(EntityTemplateLibrary, ARenamedTemplateIsFoundUnderTheNameItWasFiledUnder)
{
    kj::EntityTemplateLibrary library;
    EntityTemplate* wolf = new EntityTemplate("Wolf");
    library.add(kj::AutoPtr<EntityTemplate>(wolf));
    // This changes the template's own field and not the key it was filed under, so the two now
    // differ and the library goes on using the key.
    wolf->name = "Bear";
    EXPECT_EQ(library.getTemplate("Wolf"), wolf);
    EXPECT_EQ(library.getTemplate("Bear"), nullptr);
}

TEST_F(EntityTemplateInstantiation, CommittedEntitiesHoldClonesOfThePrototypes)
{
    auto library = loadText("Torch {\n"
                            "  ParticleLineForceComponent { force = 4 }\n"
                            "  TransformComponent {}\n"
                            "  ParticleComponent { random = 2 isEnabled = true }\n"
                            "}\n");
    EntityTemplate* torch = library->getTemplate("Torch");
    // The returned pointer is usable at once, and after the commit the database hands out this
    // same object, not a copy.
    Entity* first = torch->instantiate(transaction(), 10);
    Entity* second = torch->instantiate(transaction(), 11);
    // Pending until the commit.
    EXPECT_EQ(kj::EntityDatabase::findEntity(10), nullptr);
    // One edit is queued for each entity.
    EXPECT_EQ(transaction().edits().count(), 2);
    transaction().commit();
    ASSERT_EQ(kj::EntityDatabase::findEntity(10), first);
    ASSERT_EQ(kj::EntityDatabase::findEntity(11), second);

    for (Entity* entity : {first, second}) {
        EXPECT_STREQ(entity->m_name.cStr(), "Torch");
        // Slots follow the type ids, whatever the template's order.
        EXPECT_EQ(typeIdsOf(*entity), (std::vector<uint32_t>{TransformComponent::s_typeId, kLineForce, kParticle}));
        EXPECT_EQ(entity->getComponent<ParticleComponent>()->random, 2);
        EXPECT_TRUE(entity->getComponent<ParticleComponent>()->isEnabled);
        EXPECT_EQ(entity->getComponent<ParticleLineForceComponent>()->force, 4.0f);
        // Committing alone does not initialize the components.
        EXPECT_FALSE(entity->getComponent<ParticleComponent>()->m_initialized);
    }
    EXPECT_EQ(first->m_id, 10);
    EXPECT_EQ(second->m_id, 11);

    // Independent of each other and of the template.
    first->getComponent<ParticleComponent>()->random = 99;
    // The other entity still has 2 after the first was set to 99, so no component is shared
    // between them.
    EXPECT_EQ(second->getComponent<ParticleComponent>()->random, 2);
    EXPECT_EQ(prototypeOf<ParticleComponent>(torch)->random, 2);
    EXPECT_NE(first->getComponent<ParticleComponent>(), prototypeOf<ParticleComponent>(torch));

    // Entities keep no link to the template: dropping the library leaves them whole.
    library.reset();
    EXPECT_EQ(second->getComponent<ParticleLineForceComponent>()->force, 4.0f);
}

// The two templates reach the same components by different routes. In Shuffled, removing Health
// moves the line force into its place, giving [Particle, Transform, LineForce], and instantiation
// must still produce the same slots as Plain.
TEST_F(EntityTemplateInstantiation, RemovalOrderDoesNotChangeTheEntity)
{
    auto library = loadText("Plain { TransformComponent {} ParticleLineForceComponent { force = 1 }\n"
                            "        ParticleComponent { random = 1 } }\n"
                            "Shuffled { ParticleComponent { random = 1 } TransformComponent {} HealthComponent {}\n"
                            "           ParticleLineForceComponent { force = 1 } HealthComponent { REMOVE } }\n");
    Entity* plain = library->getTemplate("Plain")->instantiate(transaction(), 1);
    Entity* shuffled = library->getTemplate("Shuffled")->instantiate(transaction(), 2);
    EXPECT_EQ(typeIdsOf(*library->getTemplate("Shuffled")),
              (std::vector<uint32_t>{kParticle, TransformComponent::s_typeId, kLineForce}));
    transaction().commit();
    EXPECT_EQ(plain->componentMask(), shuffled->componentMask());
    EXPECT_EQ(typeIdsOf(*plain), typeIdsOf(*shuffled));
}

// A value written as #name is bound to a field of the parameter struct named in angle brackets,
// and is filled in for each instantiation instead of being fixed in the prototype.
TEST_F(EntityTemplateInstantiation, ParametersComeFromTheCallerWhenGiven)
{
    // The parameter struct's field of a parent class at an offset inside the struct.
    auto library = loadText("Spark<TemplateSpawnParams> { ParticleComponent { random = #count localTime = #force } }\n"
                            "Shifted<OffsetRecord> { ParticleComponent { random = #state } }\n");
    EntityTemplate* spark = library->getTemplate("Spark");
    Entity* plain = spark->instantiate(transaction(), 1);
    // With no struct passed, the bound field ends up as 0. Components can be read before the
    // commit, because the entity is complete when instantiate returns.
    EXPECT_EQ(plain->getComponent<ParticleComponent>()->random, 0);
    SpawnParams params;
    params.count = 3;
    params.force = 0.5f;
    // The struct is passed by plain pointer and its type is not checked by the compiler at this
    // call, so it must be the one the template names.
    Entity* given = spark->instantiate(transaction(), 2, &params);
    EXPECT_EQ(given->getComponent<ParticleComponent>()->random, 3);
    EXPECT_EQ(given->getComponent<ParticleComponent>()->localTime, 0.5f);

    kjtest::OffsetRecord offset;
    offset.m_state = 12;
    // A different value in the struct's own field makes a read from the wrong offset show up as
    // something other than 12.
    offset.own = 99;
    Entity* shifted = library->getTemplate("Shifted")->instantiate(transaction(), 3, &offset);
    EXPECT_EQ(shifted->getComponent<ParticleComponent>()->random, 12);
    transaction().commit();
    EXPECT_EQ(kj::EntityDatabase::findEntity(2)->getComponent<ParticleComponent>()->random, 3);
}

// The limit is enforced at instantiation, not when components are added, so the template itself
// can grow past it.
TEST_F(EntityTemplateInstantiation, ATemplateTooBigForAnEntityCreatesNothing)
{
    EntityTemplate big("Big");
    // The bound is inclusive on purpose: ids 0 to 48 make 49 components, one more than fits. Each
    // id in that range must be one that makeComponent can build.
    for (uint32_t t = 0; t <= uint32_t(Entity::kMaxComponents); ++t) {
        EntityTemplate::ComponentEntry entry;
        entry.prototype = kjtest::makeComponent(t);
        entry.type = entry.prototype->getType();
        big.addComponent(entry);
    }
    // Stays empty if nothing is thrown, so the comparison below fails in that case as well.
    std::string message;
    try {
        big.instantiate(transaction(), 1);
    } catch (const kj::Exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, "template Big has 49 components, more than an entity holds (48)");
    // The failed call must leave no edit behind, or a later commit would act on a half-built
    // entity.
    EXPECT_EQ(transaction().edits().count(), 0);
}

// The game's own template files, packed as the build packs them, read back through the archive,
// instantiated and committed.
TEST_F(EntityTemplateInstantiation, TemplatesFromThePackedDataArchive)
{
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    // The world's default list, in its order.
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt"});
    ASSERT_TRUE(library);
    for (const char* name : {"AmbientSound", "WindGust", "FireCrackle", "ParticleEffect", "Campfire", "SmokeColumn",
                             "DyingEmbers", "Forge", "RuinedForge", "QuestGiver", "ForgeKeeper"})
        EXPECT_NE(library->getTemplate(name), nullptr) << name;

    // The returned pointers are dropped here. The checks below fetch each entity by its id, so
    // they cover the commit too.
    library->getTemplate("Forge")->instantiate(transaction(), 100);
    library->getTemplate("DyingEmbers")->instantiate(transaction(), 101);
    library->getTemplate("WindGust")->instantiate(transaction(), 102);
    library->getTemplate("ForgeKeeper")->instantiate(transaction(), 103);
    transaction().commit();

    Entity* forge = kj::EntityDatabase::findEntity(100);
    ASSERT_NE(forge, nullptr);
    EXPECT_STREQ(forge->m_name.cStr(), "Forge");
    EXPECT_EQ(typeIdsOf(*forge),
              (std::vector<uint32_t>{TransformComponent::s_typeId, SoundComponent::s_typeId,
                                     EventSoundComponent::s_typeId, ParticleLocalForceComponent::s_typeId,
                                     kLineForce, kParticle}));
    // The expected values from here on mirror the game's data files, so a change to these
    // templates or their bases there has to be matched here.
    const auto* particle = forge->getComponent<ParticleComponent>();
    EXPECT_TRUE(particle->isEnabled);
    EXPECT_TRUE(particle->isVisible);
    EXPECT_TRUE(particle->isPreSimulated);
    EXPECT_EQ(particle->params, "ChimneySmoke");
    EXPECT_EQ(particle->localTime, 0.5f);
    EXPECT_EQ(particle->particleCountMultiplier, 1.0f); // Campfire's, the later base
    const auto* line = forge->getComponent<ParticleLineForceComponent>();
    EXPECT_EQ(line->force, 5.0f);
    EXPECT_EQ(line->halfSegment, 4.0f);
    EXPECT_EQ(line->offset, 1.5f);
    const auto* local = forge->getComponent<ParticleLocalForceComponent>();
    EXPECT_EQ(local->localForce, -0.75f);
    EXPECT_EQ(local->killRadius, 2.5f);
    EXPECT_TRUE(local->isEnabled);

    Entity* embers = kj::EntityDatabase::findEntity(101);
    ASSERT_NE(embers, nullptr);
    EXPECT_EQ(typeIdsOf(*embers), (std::vector<uint32_t>{TransformComponent::s_typeId, kParticle}));
    EXPECT_EQ(embers->getComponent<ParticleComponent>()->particleCountMultiplier, 0.25f);
    EXPECT_EQ(embers->getComponent<ParticleComponent>()->params, "Embers");

    Entity* gust = kj::EntityDatabase::findEntity(102);
    ASSERT_NE(gust, nullptr);
    const auto* global = gust->getComponent<ParticleGlobalForceComponent>();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->globalForce, kj::Vector3<float>(2.5f, 0.0f, 0.0f));
    EXPECT_EQ(global->waves, 3);

    // Bases from three files: the quest giver's components, the ruin's particles.
    Entity* keeper = kj::EntityDatabase::findEntity(103);
    ASSERT_NE(keeper, nullptr);
    // The list below names nine of these ten components, and the count catches extra ones that a
    // change of bases might bring in.
    EXPECT_EQ(keeper->componentCount(), 10);
    for (uint32_t id : {NameComponent::s_typeId, DialogueComponent::s_typeId, QuestComponent::s_typeId,
                        InteractionComponent::s_typeId, SoundComponent::s_typeId, kLineForce, kParticle,
                        InventoryComponent::s_typeId, CharacterTransformationComponent::s_typeId})
        EXPECT_TRUE(keeper->hasComponent(id)) << id;
    // Forge has both this and the event sound, so their absence shows that the particles did not
    // come by way of Forge.
    EXPECT_FALSE(keeper->hasComponent<ParticleLocalForceComponent>());
    EXPECT_FALSE(keeper->hasComponent<EventSoundComponent>());
    // The smoke settings and the line force equal those of Forge, but there the particles are
    // visible.
    EXPECT_FALSE(keeper->getComponent<ParticleComponent>()->isVisible);
    EXPECT_EQ(keeper->getComponent<ParticleComponent>()->params, "ChimneySmoke");
    EXPECT_EQ(keeper->getComponent<ParticleLineForceComponent>()->force, 5.0f);
}
