// The set-ups at the end of spawning: riders lose their stomp and solidity and ride by their
// tag, a player's head is hidden or mangled by its face, graves get a villager's name or go,
// the first revive action is requested, and formations are led and joined.
#include "game/factory/EntityFactory.h"

#include "data/components/ComponentTypes.h"
#include "engine/entity/Entity.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "game/GameConfig.h"
#include "game/SharedViews.h"
#include "game/factory/Formations.h"
#include "game/factory/WordTags.h"
#include "world/StoryGenerator.h"
#include "world/WorldParams.h"

#include "support/EntityTemplateSupport.h"
#include "support/GameDirSupport.h"
#include "game/factory/FactoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Each template carries only the components its set-up reads or removes, so a failed check points
// at one set-up. Captain and Footman differ in FormationComponent: the first brings one from its
// template, the second has to be given one when it leads. Soldier_MangledHead overrides one value,
// boundingRadius 7, by which a test can tell that its instance was taken over.
const char kTemplates[] =
    "Rider { TransformComponent {} PhysicsComponent {} StompComponent {} AnimationComponent {} }\n"
    "Soldier { TransformComponent {} InstanceComponent {} PlayerComponent {} }\n"
    "Soldier_MangledHead { InstanceComponent { boundingRadius = 7 } }\n"
    "Grave { TransformComponent {} DigSpotComponent {} NameComponent {} LabelComponent {}"
    " InteractionComponent {} }\n"
    "Medic { TransformComponent {} ActionComponent {} }\n"
    "Captain { TransformComponent {} AIControlComponent {} FormationComponent {} }\n"
    "Footman { TransformComponent {} AIControlComponent {} }\n"
    "Shade { TransformComponent {} InstanceComponent {} HideComponent {} }\n";

// The factory is built on raw pointers to the library, the config and the params. It is declared
// last, so it is destroyed first, while what it points to still exists. Tests change the templates
// through getTemplateComponent before spawning; the library is loaded anew for each test, so such
// changes end with the test.
class SpawnSetUps : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.writeArchive({{kInventoryConfigPath, "InventoryConfig { }"}});
        library = kjtest::loadText(kTemplates);
        // The formation tests look leaders up through masterView, so it has to be registered
        // before the first entity is committed. The clearing gives each test an empty database to
        // start from.
        kjtest::registerViewsAndClear({&shared::transformView, &shared::masterView});
        factory.reset(new EntityFactory(library.get(), &config, &params, {64.0f, 64.0f}));
    }
    // The entity database is global and outlives the fixture. TearDown runs before the fixture's
    // members are destroyed, so the entities go while the factory and the library are still there.
    void TearDown() override { kj::EntityDatabase::clear(); }

    // The description comes back by reference and is filled in afterwards, before it is spawned.
    // Tests hold on to it while they add more, for example to read captain.entityId after the
    // members were added, so a later add must not move an earlier description.
    SpawnEntityInfo& add(const char* templateName) { return kjtest::addDescription(*factory, templateName); }

    // The entity is made in the current transaction and not committed here. That is enough to look
    // at its own components, but a set-up that has to find another entity, such as a member its
    // leader, needs that one from spawnLive.
    kj::Entity* spawn(const SpawnEntityInfo& info) { return kjtest::spawnDescription(*factory, info); }

    // Spawns and commits, so that the entity is live for the spawns after it.
    kj::Entity* spawnLive(const SpawnEntityInfo& info)
    {
        kj::Entity* entity = spawn(info);
        kj::EntityDatabase::getTransaction().commit();
        return entity;
    }

    kjtest::GameDir dir;
    GameConfig config;
    WorldParams params;
    kj::AutoPtr<kj::EntityTemplateLibrary> library;
    kj::AutoPtr<EntityFactory> factory;
};

// Both templates have an InstanceComponent, but only Shade has a HideComponent beside it. The
// Soldier half shows that isHidden follows that component and is not simply on for every spawn.
TEST_F(SpawnSetUps, AHiddenEntitysInstanceSpawnsHidden)
{
    kj::Entity* entity = spawn(add("Shade"));
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->getComponent<InstanceComponent>()->isHidden);
    entity = spawn(add("Soldier"));
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->getComponent<InstanceComponent>()->isHidden);
}

TEST_F(SpawnSetUps, RidersRideByTheirTag)
{
    struct Case {
        const char* tag;
        const char* animation;
    };
    // The tag is searched for a piece of text rather than compared as a whole, so the order of the
    // searches decides when both pieces occur. WolfOrWildBoar contains Wolf and WildBoar and must
    // give the boar's animation; with the wolf search first it would give Ride_Wolf.
    const Case cases[] = {
        {"BigWildBoarRider", "Ride_WildBoar"}, // inside a longer word
        {"WolfOrWildBoar", "Ride_WildBoar"},   // the boar test comes first
        {"GreyWolf", "Ride_Wolf"},
        {"greywolf", "Ride_Horse"}, // case-sensitive: the template's stays
        {"", "Ride_Horse"},
    };
    // The template gets a name that neither the boar nor the wolf branch writes. A tag that
    // matches nothing can then be told from one that matched, since Ride_Horse has to come through
    // untouched.
    factory->getTemplateComponent<AnimationComponent>("Rider")->rideAnimationName = "Ride_Horse";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SpawnEntityInfo& info = add("Rider");
        info.isRider = true;
        info.riderTag = c.tag;
        kj::Entity* entity = spawn(info);
        ASSERT_NE(entity, nullptr);
        const AnimationComponent* animation = entity->getComponent<AnimationComponent>();
        EXPECT_TRUE(animation->isRiding);
        EXPECT_EQ(std::string(animation->rideAnimationName.cStr()), c.animation);
        EXPECT_FALSE(entity->getComponent<PhysicsComponent>()->solid);
        EXPECT_FALSE(entity->hasComponent<StompComponent>());
    }

    // The tag alone must change nothing. This entity has a tag that would match but leaves isRider
    // at its default, so it stays solid, keeps its stomp and does not ride.
    SpawnEntityInfo& walker = add("Rider");
    walker.riderTag = "Wolf";
    kj::Entity* entity = spawn(walker);
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->getComponent<AnimationComponent>()->isRiding) << "not a rider";
    EXPECT_TRUE(entity->getComponent<PhysicsComponent>()->solid);
    EXPECT_TRUE(entity->hasComponent<StompComponent>());
}

TEST_F(SpawnSetUps, APlayersHeadFollowsItsFace)
{
    // These two pointers lead into the template, not into an entity. What is written through them
    // shows in every Soldier spawned afterwards, which is why the steps below have to undo what
    // the next step must not see.
    auto* prototype = factory->getTemplateComponent<InstanceComponent>("Soldier");
    auto* player = factory->getTemplateComponent<PlayerComponent>("Soldier");

    player->face = PlayerFace::Normal;
    kj::Entity* entity = spawn(add("Soldier"));
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->getComponent<InstanceComponent>()->hideInfo);

    // The template has no hide record at this point, so the set-up has to make one before it can
    // exclude anything. The excluded asset is named after the template: Soldier plus -Head gives
    // Soldier-Head.
    player->face = PlayerFace::Removed;
    entity = spawn(add("Soldier"));
    ASSERT_NE(entity, nullptr);
    const HideInfo* hide = entity->getComponent<InstanceComponent>()->hideInfo.get();
    ASSERT_NE(hide, nullptr) << "a hide record is made";
    ASSERT_EQ(hide->excludeAssets.count(), 1);
    EXPECT_EQ(hide->excludeAssets[0], "Soldier-Head");

    // The head now stands in both lists of the template's own record. For a removed head the
    // entity must end with it out of the include list and just once in the exclude list, so the
    // set-up has to look before it appends.
    prototype->hideInfo = kj::SharedPtr<HideInfo>(new HideInfo());
    prototype->hideInfo->includeAssets.append(kj::String("Soldier-Head"));
    prototype->hideInfo->excludeAssets.append(kj::String("Soldier-Head"));
    entity = spawn(add("Soldier"));
    ASSERT_NE(entity, nullptr);
    hide = entity->getComponent<InstanceComponent>()->hideInfo.get();
    EXPECT_TRUE(hide->includeAssets.isEmpty());
    EXPECT_EQ(hide->excludeAssets.count(), 1) << "the name is not added twice";
    // The record is held by a shared pointer, so an entity could easily end up editing the
    // template's. The set-up therefore has to work on a copy: changed in place, the include list
    // would be empty here and each later Soldier would lose its head, whatever its face.
    EXPECT_EQ(prototype->hideInfo->includeAssets.count(), 1) << "the template's record stays as it was";
    player->face = PlayerFace::Normal;
    entity = spawn(add("Soldier"));
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->getComponent<InstanceComponent>()->hideInfo->includeAssets.count(), 1)
        << "a later player with its head keeps it";
    player->face = PlayerFace::Removed;
    // The hide record is taken off the template again so that the mangled face starts from a plain
    // instance.
    prototype->hideInfo.reset();

    // This face swaps the instance for that of a second template, found as Soldier plus
    // _MangledHead. The radius of 7 is given in that template alone, so it shows that more than
    // the head's visibility was changed.
    player->face = PlayerFace::Mangled;
    entity = spawn(add("Soldier"));
    ASSERT_NE(entity, nullptr);
    EXPECT_FLOAT_EQ(entity->getComponent<InstanceComponent>()->boundingRadius, 7.0f)
        << "the mangled head's instance as a whole";

    // Last stands for a face that the set-up has no branch for. It must be reported in the log and
    // otherwise ignored, since a missing branch should not cost the player its spawn.
    player->face = PlayerFace::Last;
    testing::internal::CaptureStderr();
    entity = spawn(add("Soldier"));
    // The capture is ended before the first ASSERT. A failing ASSERT leaves the test at once, and
    // a capture left open would swallow later output and break the next CaptureStderr.
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(entity, nullptr) << "the spawn goes on";
    EXPECT_NE(log.find("Unhandled code path"), std::string::npos) << log;
}

TEST_F(SpawnSetUps, GravesAndDugOutSpots)
{
    struct Case {
        const char* name;
        bool isGrave, allowed;
        int32_t digCount;
        bool digSpot, labelAndInteraction;
    };
    // Two rules work independently here. A dig spot goes only if it is a grave and graves are not
    // allowed, so the plain spot with allowed false keeps it. Label and interaction go together
    // once no digs are left, with 0 and -1 both counting as dug out. The third row meets both
    // rules and loses all three components.
    const Case cases[] = {
        {"grave", true, true, 1, true, true},
        {"grave not allowed", true, false, 1, false, true},
        {"grave not allowed, dug out", true, false, 0, false, false},
        {"dug-out grave", true, true, 0, true, false},
        {"plain spot, not allowed", false, false, 2, true, true},
        {"plain spot dug out", false, true, -1, true, false},
    };
    auto* prototype = factory->getTemplateComponent<DigSpotComponent>("Grave");
    // Names are kept out of this test. The villager name test leaves the field at its default and
    // does get generated names.
    prototype->isNameGenerated = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prototype->isGrave = c.isGrave;
        prototype->digCount = c.digCount;
        // The description is added after the template was changed for this case, and each case
        // gets its own, so neither the dig count nor the grave flag of an earlier row can leak in.
        SpawnEntityInfo& info = add("Grave");
        info.isGraveAllowed = c.allowed;
        kj::Entity* entity = spawn(info);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->hasComponent<DigSpotComponent>(), c.digSpot);
        EXPECT_EQ(entity->hasComponent<LabelComponent>(), c.labelAndInteraction);
        EXPECT_EQ(entity->hasComponent<InteractionComponent>(), c.labelAndInteraction);
    }
}

TEST_F(SpawnSetUps, AVillagersNameIsAFirstNameAndASurname)
{
    struct Case {
        uint32_t r;
        const char* tag;
    };
    // The last two digits of the number decide: below 50 is male, from 50 on female. So 149 gives
    // 49 and a male tag, 150 gives 50 and a female one; 0 and 99 are the two ends of the range.
    for (const Case c : {Case{149, "<MaleVillagerName>"}, Case{150, "<FemaleVillagerName>"},
                         Case{0, "<MaleVillagerName>"}, Case{99, "<FemaleVillagerName>"}})
        EXPECT_STREQ(villagerFirstNameTag(c.r), c.tag) << c.r;

    factory->getTemplateComponent<NameComponent>("Grave")->name = "Grave";
    // A copy of the generator yields the same numbers as the original without advancing it. Its
    // first draw therefore foretells the spawn's choice, as long as the name is the first thing in
    // the spawn to draw from factory->random. A new draw placed before it would break this test.
    kj::Random peek = factory->random;
    kj::Entity* entity = spawn(add("Grave"));
    ASSERT_NE(entity, nullptr);
    // No story generator is set yet, so nothing can be expanded and the name must be exactly the
    // two tags with a space between them. The template's own name, Grave, is replaced all the
    // same.
    EXPECT_EQ(std::string(entity->getComponent<NameComponent>()->name.cStr()),
              std::string(villagerFirstNameTag(peek.nextU32())) + " <VillagerSurname>")
        << "without word lists the tags stay";

    StoryGenerator story(7);
    story.words.insert(kj::String("MaleVillagerName"), kj::Array<kj::String>({kj::String("Ole")}));
    // The female list leads to another list: the tag becomes the text with Kin in it, a second
    // round turns Kin into Ruth, and the letter after the tag stays, which gives Rutha.
    story.words.insert(kj::String("FemaleVillagerName"), kj::Array<kj::String>({kj::String("<Kin>a")}));
    story.words.insert(kj::String("Kin"), kj::Array<kj::String>({kj::String("Ruth")}));
    story.words.insert(kj::String("VillagerSurname"), kj::Array<kj::String>({kj::String("Fisk")}));
    // The weighted table is built from the word lists, so it has to come after the last insert.
    // Words are drawn through it; with the lists alone the tags would stay as they are.
    story.wordBuckets = kj::SharedPtr<StoryGenerator::BucketTable>(
        new StoryGenerator::BucketTable(BucketRandom::buildBucketTable(story.words)));
    factory->storyGenerator = &story;
    bool seen[2] = {false, false};
    // Both sexes have to turn up for the test to mean anything. The loop stops as soon as they
    // have and gives up after 16 spawns, in which case the check after it fails.
    for (int32_t i = 0; i < 16 && !(seen[0] && seen[1]); ++i) {
        // The copy is renewed in each round, because the spawn before it moved factory->random on
        // and an old copy would foretell the wrong name.
        peek = factory->random;
        const bool female = peek.nextU32() % 100 >= 50;
        entity = spawn(add("Grave"));
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(std::string(entity->getComponent<NameComponent>()->name.cStr()), female ? "Rutha Fisk" : "Ole Fisk")
            << "the expansion runs again over a replaced word";
        // The bool serves as the index: false marks the male entry 0, true the female entry 1.
        seen[female] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(SpawnSetUps, OnlyTheFirstReviveActionIsRequested)
{
    struct Case {
        const char* name;
        bool perform;
        const char* firstSequence; // the first "Revive" action's; "Heal" resolves
        bool wantFirst;
    };
    const Case cases[] = {
        {"first resolves", true, "Heal", true},
        {"first does not resolve", true, "Missing", false},
        {"not asked", false, "Heal", false},
    };
    auto* prototype = factory->getTemplateComponent<ActionComponent>("Medic");
    // An empty sequence is enough, since an action resolves when its sequence name is found in
    // this map. Missing is never inserted.
    prototype->animationSequences.insert(kj::String("Heal"), kj::Array<AnimationDesc>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The template outlives a single case, so its actions are removed before three new ones
        // are added; otherwise index 1 would keep pointing at the first case's action.
        prototype->actions.removeAll();
        // Attack comes first to show that the action is found by its name and not by its place.
        // Both Revive actions start with a sequence that resolves.
        for (const char* name : {"Attack", "Revive", "Revive"}) {
            ActionDesc& action = prototype->actions.emplace();
            action.name = name;
            action.defaultAnimationSequence = "Heal";
        }
        // Only the first of the two Revive actions is varied. In the second case it names a
        // sequence that does not exist while action 2 could run, and still nothing may be
        // requested: the search ends at the first matching name instead of going on to one that
        // works.
        prototype->actions[1].defaultAnimationSequence = c.firstSequence;
        SpawnEntityInfo& info = add("Medic");
        info.performReviveAction = c.perform;
        kj::Entity* entity = spawn(info);
        ASSERT_NE(entity, nullptr);
        const auto& actions = entity->getComponent<ActionComponent>()->actions;
        EXPECT_FALSE(actions[0].isUseRequested);
        EXPECT_EQ(actions[1].isUseRequested, c.wantFirst);
        EXPECT_FALSE(actions[2].isUseRequested) << "a later action of the same name is not looked at";
    }
}

SpawnEntityInfoFormationSlot slotOf(const char* type, kj::Vector2<float> offset)
{
    SpawnEntityInfoFormationSlot slot;
    slot.type = type;
    slot.positionOffset = offset;
    // This is a half turn about z, clearly different from no turn, so a slot whose orientation was
    // not copied from the description is noticed.
    slot.orientationOffset = kj::Quaternion(0.0f, 0.0f, 1.0f, 0.0f);
    return slot;
}

TEST_F(SpawnSetUps, ALeaderSetsUpItsFormation)
{
    auto* prototype = factory->getTemplateComponent<FormationComponent>("Captain");
    // The template comes with more slots than the description and with a holder in slot 1. The
    // set-up must resize to the description's count and write type and offsets, but leave the
    // holder and its distance alone. Slot 0 is the exception, as it goes to the leader whatever it
    // held.
    prototype->slots.resize(5);
    prototype->slots[1].assignedEntity = 9;
    prototype->slots[1].assignedEntityDistance = 2.5f;

    // No formationLeaderId is given, and a formation id without a leader is what makes this entity
    // the leader. The formation then takes its orientation from the entity's description.
    SpawnEntityInfo& captain = add("Captain");
    captain.formationId = 4;
    captain.formationType = "Officer";
    captain.orientation = kj::Quaternion(0.0f, 0.0f, 0.6f, 0.8f);
    captain.formationPositionOffsetOutsideLeader = {1.0f, 2.0f};
    captain.formationSlots = {slotOf("", {0, 0}), slotOf("Archer", {-2, 0}), slotOf("Pike", {2, 0})};
    kj::Entity* entity = spawn(captain);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(std::string(entity->getComponent<AIControlComponent>()->s.formationSlotType.cStr()), "Officer");
    const FormationComponent* formation = entity->getComponent<FormationComponent>();
    EXPECT_EQ(formation->formationId, 4u);
    EXPECT_EQ(formation->positionOffsetOutsideLeader, (kj::Vector2<float>{1.0f, 2.0f}));
    EXPECT_EQ(formation->orientation, captain.orientation);
    ASSERT_EQ(formation->slots.count(), 3) << "five template slots cut to the description's three";
    EXPECT_EQ(formation->slots[0].assignedEntity, captain.entityId) << "the leader holds slot 0";
    EXPECT_EQ(formation->slots[1].assignedEntity, 9) << "a kept slot keeps its holder";
    EXPECT_FLOAT_EQ(formation->slots[1].assignedEntityDistance, 2.5f);
    EXPECT_EQ(formation->slots[2].assignedEntity, -1);
    EXPECT_EQ(std::string(formation->slots[2].type.cStr()), "Pike");
    EXPECT_EQ(formation->slots[2].positionOffset, (kj::Vector2<float>{2.0f, 0.0f}));
    EXPECT_EQ(formation->slots[2].orientationOffset, kj::Quaternion(0.0f, 0.0f, 1.0f, 0.0f));

    // The template still asks for slots but the description has none, so the count must fall to
    // zero. The leader can then not be put into slot 0, and the set-up has to check for that
    // before writing.
    SpawnEntityInfo& empty = add("Captain");
    empty.formationId = 5;
    entity = spawn(empty);
    ASSERT_NE(entity, nullptr);
    EXPECT_TRUE(entity->getComponent<FormationComponent>()->slots.isEmpty()) << "no slots, nothing assigned";

    // Footman has no FormationComponent in its template, so the set-up must add one to the entity
    // before it can fill in the id and the slots.
    SpawnEntityInfo& sergeant = add("Footman");
    sergeant.formationId = 6;
    sergeant.formationSlots = {slotOf("", {1, 1})};
    entity = spawn(sergeant);
    ASSERT_NE(entity, nullptr);
    formation = entity->getComponent<FormationComponent>();
    ASSERT_NE(formation, nullptr) << "a leader without one gets a formation";
    EXPECT_EQ(formation->formationId, 6u);
    EXPECT_FLOAT_EQ(formation->angularSpeed, 50.0f);
    ASSERT_EQ(formation->slots.count(), 1);
    EXPECT_EQ(formation->slots[0].assignedEntity, sergeant.entityId);

    SpawnEntityInfo& loner = add("Footman");
    entity = spawn(loner);
    ASSERT_NE(entity, nullptr);
    EXPECT_FALSE(entity->hasComponent<FormationComponent>()) << "formationId 0: no formation";
}

TEST_F(SpawnSetUps, MembersJoinTheNearestFittingSlot)
{
    SpawnEntityInfo& captain = add("Captain");
    captain.formationId = 1;
    // Turned a quarter about z: the offset (2, 0) lies at (0, -2) from the leader, (-2, 0) at (0, 2).
    kj::Quaternion::fromAxisAngle(captain.orientation, {0.0f, 0.0f, 1.0f}, 1.5707964f);
    // With that turn the slots lie at (10, 8), (10, 12) and, for the archer, (13, 10). A member at
    // (10, 7) is 1 away from slot 1 and 5 from slot 2. If the leader's orientation were left out,
    // both would be equally far and the choice would no longer depend on it.
    captain.position = {10.0f, 10.0f, 0.0f};
    captain.formationSlots = {slotOf("", {0, 0}), slotOf("", {2, 0}), slotOf("", {-2, 0}), slotOf("Archer", {0, 3})};
    ASSERT_NE(spawnLive(captain), nullptr);

    struct Case {
        const char* name;
        kj::Vector3<float> position;
        const char* type;
        int32_t slot; // -1: stays outside
    };
    // The rows build on each other: a member keeps its slot for the rest of the test, so their
    // order matters. The archer stands far from the whole formation and still gets slot 3, because
    // the type has to match before distance counts.
    const Case cases[] = {
        {"below the leader", {10.0f, 7.0f, 0.0f}, "", 1},
        {"above, the nearest left", {10.0f, 13.0f, 0.0f}, "", 2},
        {"an archer takes the archer's slot", {0.0f, 0.0f, 0.0f}, "Archer", 3},
        {"no free slot fits", {10.0f, 7.0f, 0.0f}, "Pike", -1},
        {"all taken", {10.0f, 7.0f, 0.0f}, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnEntityInfo& member = add("Footman");
        member.formationId = 1;
        member.formationLeaderId = captain.entityId;
        member.formationType = c.type;
        member.position = c.position;
        // The member must be live before the next one spawns, since the slot it took has to be
        // seen as taken.
        kj::Entity* entity = spawnLive(member);
        ASSERT_NE(entity, nullptr);
        const FormationComponent* formation = shared::masterView.find(captain.entityId)->formation;
        // A member without a slot gets no master either, so -1 here means that it was not linked
        // halfway.
        EXPECT_EQ(entity->getComponent<AIControlComponent>()->s.masterEntity, c.slot < 0 ? -1 : captain.entityId);
        if (c.slot >= 0) {
            EXPECT_EQ(formation->slots[c.slot].assignedEntity, member.entityId);
        }
    }

    SpawnEntityInfo& stray = add("Footman");
    stray.formationId = 2;
    // No entity has this id. The member can not join, which is logged, but it spawns and simply
    // stays without a master.
    stray.formationLeaderId = 999;
    testing::internal::CaptureStderr();
    kj::Entity* entity = spawn(stray);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(entity, nullptr) << "the spawn succeeds";
    EXPECT_EQ(entity->getComponent<AIControlComponent>()->s.masterEntity, -1);
    EXPECT_NE(log.find("Leader must be spawned before other entities in the formation are spawned!"),
              std::string::npos)
        << log;
}

TEST_F(SpawnSetUps, JoiningKeepsAHeldSlotAndLeavesThePreviousMaster)
{
    // The lambda returns a value, so it has to use EXPECT_NE: the ASSERT macros return without one
    // and would not compile here.
    auto leaderOf = [&](int32_t formationId) {
        SpawnEntityInfo& captain = add("Captain");
        captain.formationId = formationId;
        captain.formationSlots = {slotOf("", {0, 0}), slotOf("", {2, 0}), slotOf("", {4, 0})};
        EXPECT_NE(spawnLive(captain), nullptr);
        return captain.entityId;
    };
    // The first two leaders share formation id 1 and the third has id 2, so a member can change
    // between the first two but not to the third.
    const int32_t first = leaderOf(1), second = leaderOf(1), other = leaderOf(2);
    FormationComponent& firstFormation = *shared::masterView.find(first)->formation;
    FormationComponent& secondFormation = *shared::masterView.find(second)->formation;
    FormationComponent& otherFormation = *shared::masterView.find(other)->formation;
    // All three captains stand at the default position, so the first one's transform serves in
    // every call below.
    const TransformComponent& leaderTransform = *shared::masterView.find(first)->transform;

    SpawnEntityInfo& footman = add("Footman");
    footman.formationId = 1;
    footman.formationLeaderId = first;
    kj::Entity* entity = spawnLive(footman);
    ASSERT_NE(entity, nullptr);
    AIControlComponent& ai = *entity->getComponent<AIControlComponent>();
    const TransformComponent& transform = *entity->getComponent<TransformComponent>();
    ASSERT_EQ(ai.s.masterEntity, first);
    // The result tells whether the member was given a new master. Asking again for the leader it
    // already follows gives false.
    EXPECT_FALSE(assignFormationSlot(first, firstFormation, leaderTransform, footman.entityId, ai, nullptr, transform))
        << "already following that leader";

    // The footman is written into slot 2 by hand before it joins. Slot 1 is free and nearer, 2
    // away against 4, so a plain search would pick that one; staying in slot 2 shows that a slot
    // already held is looked for first.
    secondFormation.slots[2].assignedEntity = footman.entityId;
    EXPECT_TRUE(assignFormationSlot(second, secondFormation, leaderTransform, footman.entityId, ai, nullptr, transform));
    EXPECT_EQ(secondFormation.slots[2].assignedEntity, footman.entityId) << "the held slot is kept";
    EXPECT_EQ(secondFormation.slots[1].assignedEntity, -1);
    // Changing masters has to free the old slot as well. Otherwise the first leader would keep a
    // place for a member that no longer follows it.
    EXPECT_EQ(firstFormation.slots[1].assignedEntity, -1) << "the previous master's slot is left";
    EXPECT_EQ(ai.s.masterEntity, second);

    // This stands for the footman's own formation and carries id 1, while the leader asking has id
    // 2. The call must refuse and leave the present master in place.
    FormationComponent own;
    own.formationId = 1;
    EXPECT_FALSE(assignFormationSlot(other, otherFormation, leaderTransform, footman.entityId, ai, &own, transform))
        << "a follower of another formation id";
    EXPECT_EQ(ai.s.masterEntity, second);
}

TEST_F(SpawnSetUps, AReleasedSlotIsFreeAndTheMemberUnlinked)
{
    SpawnEntityInfo& captain = add("Captain");
    captain.formationId = 1;
    captain.formationSlots = {slotOf("", {0, 0}), slotOf("", {2, 0})};
    ASSERT_NE(spawnLive(captain), nullptr);
    SpawnEntityInfo& member = add("Footman");
    member.formationId = 1;
    member.formationLeaderId = captain.entityId;
    kj::Entity* entity = spawnLive(member);
    FormationComponent* formation = shared::masterView.find(captain.entityId)->formation;
    ASSERT_EQ(formation->slots[1].assignedEntity, member.entityId);

    // A free slot holds -1 as its entity, so -1 can not name a member and the call must do
    // nothing.
    releaseFormationSlot(*formation, -1);
    EXPECT_EQ(formation->slots[1].assignedEntity, member.entityId) << "-1 is ignored";
    // Only the id is passed in, so the member's side has to be found through the live entity,
    // which is why it was spawned with a commit. Both ends of the link are cleared: the slot's
    // holder and the member's masterEntity. The leader's own slot is not touched.
    releaseFormationSlot(*formation, member.entityId);
    EXPECT_EQ(formation->slots[1].assignedEntity, -1);
    EXPECT_EQ(entity->getComponent<AIControlComponent>()->s.masterEntity, -1);
    EXPECT_EQ(formation->slots[0].assignedEntity, captain.entityId);
}

} // namespace
