/*
 * Runs the interaction update on a small live world and checks what it leaves in the components:
 * the chosen focus, the type, label texts, gaze, aggro list and talk requests. The commit helpers
 * build entities, and overlap() enters by hand which entity a sensor touches. From there
 * targetsOf() runs only the target search for one seeker, update() the whole interaction pass, and
 * the last test a full world tick. Overlaps stay until a test clears them, so tests that rebuild
 * their entities in a loop clear them before removing the bodies.
 */
#include "simulation/interaction/Interactions.h"

#include "data/PersistentEntityData.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsShape.h"
#include "game/RegisteredView.h"
#include "simulation/GameRuleHooks.h"
#include "simulation/interaction/FloatingLabels.h"
#include "simulation/interaction/InteractionCandidates.h"
#include "simulation/motion/CharacterMotion.h"

#include "../LiveWorldSupport.h"
#include "support/CaptureSupport.h"

#include <cmath>
#include <vector>

namespace {

using V3 = kj::Vector3<float>;

// The helpers build on each other: commitPlayer() extends commitTarget(), and both it and
// commitCharacter() end with a sensor, without which overlap() has no shape to name as the
// seeker's.
class InteractionsTest : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        LiveWorldTest::SetUp();
        // The view may already be registered by an earlier test in the same process, and row() can
        // find entities only through a registered view.
        if (shared::interactionView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::interactionView);
        withScene();
        physics.hasResults = true;
        // The camera stands behind the origin and looks along +x. Seen from it, a target at (3, 0,
        // 1) lies straight ahead, while one at (3, 2, 1) is 2 units aside over a depth of 6, about
        // 18 degrees off.
        camera.position = V3(-3.0f, 0.0f, 1.5f);
        camera.target = V3(0.0f, 0.0f, 1.5f);
        // Comes after both assignments, so that the view is derived from the new position and
        // target.
        camera.updateView();
    }

    // An interactable body at position with the extra components.
    kj::Entity* commitTarget(const V3& position, std::initializer_list<uint32_t> extra = {})
    {
        kj::Entity* entity = commitBall(position, true);
        addComponent(entity, InteractionComponent::s_typeId);
        for (uint32_t type : extra)
            addComponent(entity, type);
        return entity;
    }
    // The player: sensing, moving, with a head to turn and a label-less body.
    kj::Entity* commitPlayer(const V3& position)
    {
        kj::Entity* player = commitTarget(position, {PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                                     SightComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                                     FactionComponent::s_typeId});
        // Needs the SightComponent added just above, because the sensor shape is stored in it.
        giveSensor(player);
        return player;
    }
    // A character that looks along +x.
    kj::Entity* commitCharacter(const V3& position, std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{SightComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                    HeadTrackingComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* character = commitBall(position, true);
        // Added by itself, as this path starts from commitBall() and not from commitTarget(),
        // which would bring the component along.
        addComponent(character, InteractionComponent::s_typeId);
        for (uint32_t type : types)
            addComponent(character, type);
        giveSensor(character);
        component<HeadTrackingComponent>(character).targetBone = "Head";
        return character;
    }
    // A labelled target shown on screen.
    kj::Entity* commitLabelled(const V3& position, std::initializer_list<uint32_t> extra = {})
    {
        kj::Entity* entity = commitTarget(position, extra);
        addComponent(entity, LabelComponent::s_typeId);
        component<LabelComponent>(entity).visibility = 1.0f;
        return entity;
    }
    kj::Entity* commitHud()
    {
        kj::Entity* hud = commitEntity({HUDComponent::s_typeId});
        return hud;
    }

    // The sight component owns the shape; the returned pointer is only borrowed. A field of vision
    // of 90 degrees reaches 45 to each side of the look direction. The sphere's radius does not
    // limit the tests, which enter pairs by hand at distances of up to 6.
    kj::PhysicsShape* giveSensor(kj::Entity* entity)
    {
        SightComponent& sight = component<SightComponent>(entity);
        sight.fieldOfVision = 90.0f;
        sight.sensorShape =
            kj::createShape(physics, kj::SphereGeometry(1.0f), kj::Vector3<float>(), kj::Quaternion(), nullptr, true);
        return sight.sensorShape.get();
    }
    // Works in one direction: the seeker senses the other, not the reverse. Entries are keyed by
    // the seeker's sensor, and one seeker may have several. The seeker needs a sensor and the
    // other a body, and the entry holds raw pointers to both, so it must not outlive them.
    void overlap(kj::Entity* seeker, kj::Entity* other)
    {
        kj::PhysicsContext::OverlapInfo info;
        info.shape = component<SightComponent>(seeker).sensorShape.get();
        info.otherActor = component<PhysicsComponent>(other).body.get();
        physics.triggerOverlaps.emplace(info.shape, info);
    }

    // Built anew for each call, with the fixture's camera added to what the world provides.
    GameSystemContext context()
    {
        GameSystemContext c = makeInteractionContext(world);
        c.camera = &camera;
        return c;
    }
    void update(float dt = 0.1f) { updateInteractions(dt, context()); }

    // The entity must have a row in the interaction view, since the result of find() is
    // dereferenced without a check.
    const shared::InteractionViewCursor& row(kj::Entity* entity)
    {
        return *registeredView(shared::interactionView).find(entity->m_id);
    }
    // Returns the ids in the order of the target list. The search is not free of side effects: for
    // a character it also updates isAwareOfPlayer, which the noticing test reads afterwards.
    std::vector<int32_t> targetsOf(kj::Entity* seeker)
    {
        kj::Array<const shared::InteractionViewCursor*> targets;
        updateInteractionTargets(row(seeker), context(), targets);
        std::vector<int32_t> ids;
        for (const shared::InteractionViewCursor* target : targets)
            ids.push_back(target->entity->m_id);
        return ids;
    }
    // A new text waits in nextText before it replaces the current one, so the waiting text is
    // preferred. Reading only the current text right after an update would miss the change.
    static std::string labelText(kj::Entity* entity)
    {
        const LabelComponent& label = component<LabelComponent>(entity);
        return (label.nextText ? label.nextText->text : label.text.text).cStr();
    }
};

kj::SharedPtr<DialogueChoice> talkChoice()
{
    kj::SharedPtr<DialogueChoice> choice = kj::makeShared<DialogueChoice>();
    choice->playerText = "Hello.";
    return choice;
}

// A character looking along +x with a field of vision of 90 degrees notices the player in front
// of it at any range, close behind it only when it hears or already knew of the player.
TEST_F(InteractionsTest, ACharacterNoticesThePlayerInItsConeCloseByAndByNoise)
{
    // The character stands at the origin, so a positive x is inside its cone and a negative x is
    // directly behind it. The limit for noticing from behind lies between the rows at 4 and at 6:
    // the same walking player is noticed at the first distance and not at the second.
    const struct {
        const char* name;
        V3 at;
        float speed;
        bool sneaking;
        // Goes into noiseTimer; a value above zero makes even a player who stands still audible.
        float noise;
        bool wasAware;
        bool noticed;
    } cases[] = {
        {"in front at 6", {6, 0, 0}, 0, false, 0, false, true},
        {"behind at 6, walking", {-6, 0, 0}, 1, false, 0, false, false},
        {"behind at 4, walking", {-4, 0, 0}, 1, false, 0, false, true},
        {"behind at 4, sneaking", {-4, 0, 0}, 1, true, 0, false, false},
        {"behind at 4, still and loud", {-4, 0, 0}, 0, false, 1, false, true},
        {"behind at 4, still, noticed before", {-4, 0, 0}, 0, false, 0, true, true},
        {"behind at 4, still and silent", {-4, 0, 0}, 0, false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kj::Entity* character = commitCharacter({0, 0, 0});
        kj::Entity* player = commitPlayer(c.at);
        CharacterMotionComponent& motion = component<CharacterMotionComponent>(player);
        motion.controlSpeed = c.speed;
        motion.isSneaking = c.sneaking;
        motion.noiseTimer = c.noise;
        // This field is both input and result: the search reads the earlier knowledge from it and
        // then overwrites it, so it has to be set before targetsOf().
        component<InteractionComponent>(character).isAwareOfPlayer = c.wasAware;
        overlap(character, player);
        const std::vector<int32_t> targets = targetsOf(character);
        EXPECT_EQ(component<InteractionComponent>(character).isAwareOfPlayer, c.noticed);
        // A player who goes unnoticed is left out of the targets altogether, although the overlap
        // is there.
        EXPECT_EQ(targets.size(), c.noticed ? 1u : 0u);
        // The entries point at the sensor and the body that the next two calls remove.
        physics.triggerOverlaps.clear();
        removeBall(player);
        removeBall(character);
    }
}

// A chest behind a wall is no candidate for the player; a wall the chest names lets it through.
TEST_F(InteractionsTest, ThePlayerSeesNoChestThroughAWall)
{
    kj::Entity* player = commitPlayer({0, 0, 1});
    kj::Entity* chest = commitLabelled({4, 0, 1}, {InventoryComponent::s_typeId});
    component<InventoryComponent>(chest).isLootingEnabled = true;
    overlap(player, chest);
    // The check before the wall exists proves that the chest is a candidate, so the empty list
    // later can only be due to the wall.
    EXPECT_EQ(targetsOf(player), std::vector<int32_t>{chest->m_id});

    kj::Entity* wall = commitEntity({TransformComponent::s_typeId});
    // The exemption at the end of the test refers to this name.
    wall->m_name = "Door";
    // Stands halfway between the player at x = 0 and the chest at x = 4, across the line that
    // joins them. The wall's id goes into the body here and into the shape's filter data below,
    // which ties both to the entity.
    kj::PhysicsBody* body = kj::createBody(physics, false, V3(2, 0, 1), kj::Quaternion(), wall->m_id);
    kj::SharedPtr<kj::PhysicsShape> shape = kj::createShape(physics, kj::BoxGeometry(V3(0.1f, 3.0f, 3.0f)), V3(),
                                                            kj::Quaternion(), nullptr, false);
    physics.setShapeFilterData(shape.get(), 0x2u, 0xFFFFFFFFu, uint32_t(wall->m_id), 0xFFFFFFFFu);
    kj::attachShape(*body, shape);
    // Only queued at this point; the step below takes the body into the scene, and until then it
    // blocks nothing.
    physics.queues.actorsToAdd.append(body);
    bodies.push_back(body);
    addComponent(wall, PhysicsComponent::s_typeId);
    component<PhysicsComponent>(wall).body = body;
    step();
    // The pair is entered afresh after the step, so that it is present exactly once.
    physics.triggerOverlaps.clear();
    overlap(player, chest);
    // An overlap alone does not make a target: the chest is still sensed, but the way to it is
    // blocked.
    EXPECT_TRUE(targetsOf(player).empty());

    component<InteractionComponent>(chest).allowInteractionThroughEntities.append(kj::String("Door"));
    EXPECT_EQ(targetsOf(player), std::vector<int32_t>{chest->m_id});
}

// The player's previous target keeps the front for focusedEntityChangeDelay seconds after it was
// chosen, though another lies nearer the view; then the nearer one takes over.
TEST_F(InteractionsTest, ThePreviousTargetStaysFirstForTheChangeDelay)
{
    kj::Entity* player = commitPlayer({0, 0, 1});
    // With ticks of 0.4 seconds, the time since the choice is 0, 0.4 and 0.8 as the three ticks in
    // the loop begin, each below 1.0. It is 1.2 as the fourth begins, and there the focus moves
    // on.
    component<InteractionComponent>(player).focusedEntityChangeDelay = 1.0f;
    kj::Entity* aside = commitLabelled({3, 2, 1}, {InventoryComponent::s_typeId});
    kj::Entity* ahead = commitLabelled({3, 0, 1}, {InventoryComponent::s_typeId});
    component<InventoryComponent>(aside).isLootingEnabled = true;
    component<InventoryComponent>(ahead).isLootingEnabled = true;
    // A reference into the player's component, so each check below reads what the latest update
    // wrote.
    const InteractionComponent& focus = component<InteractionComponent>(player);

    // Only the target at the side is sensed at first, so it wins the focus without a rival.
    overlap(player, aside);
    update(0.4f);
    ASSERT_EQ(focus.focusedEntity, aside->m_id);
    EXPECT_EQ(component<InteractionComponent>(aside).type, InteractionType::Loot);
    overlap(player, ahead);
    for (int i = 0; i < 3; ++i) {
        update(0.4f);
        EXPECT_EQ(focus.focusedEntity, aside->m_id) << "tick " << i;
    }
    update(0.4f);
    EXPECT_EQ(focus.focusedEntity, ahead->m_id);
}

// By the reeve, the player turns to a crate beside him: the focus goes from the reeve to the
// crate, and only the focused one shows its verb ("Talk", then "Lift"), never the other's. The
// log names each focus; the crate, labelled but without a name, by its label's text (it used to
// be called "", so the log's last named focus was still the reeve's while the crate's prompt
// showed).
TEST_F(InteractionsTest, OnlyTheFocusShowsItsVerbAndTheLogNamesEveryFocus)
{
    kj::Entity* player = commitPlayer({0, 0, 1});
    kj::Entity* reeve =
        commitLabelled({3, 2, 1}, {InventoryComponent::s_typeId, NameComponent::s_typeId});
    kj::Entity* crate = commitLabelled({3, 0, 1}, {InventoryComponent::s_typeId});
    component<NameComponent>(reeve).name = "Reeve";
    component<InteractionComponent>(reeve).interactionText = "Talk";
    component<InteractionComponent>(crate).interactionText = "Lift";
    component<LabelComponent>(crate).text.text = "Crate";
    // Looting makes both of them targets at all; the verb shown still comes from interactionText.
    for (kj::Entity* target : {reeve, crate})
        component<InventoryComponent>(target).isLootingEnabled = true;
    const InteractionComponent& focus = component<InteractionComponent>(player);
    // Looks the row up again on each call and passes the player's live focus, so the answer
    // follows the latest update. A target that is not in focus yields an empty verb.
    auto verbOf = [&](kj::Entity* target) {
        const shared::InteractionViewCursor& r = row(target);
        const kj::String verb =
            getInteractionVerb(target->m_id, *r.interaction, r.label, r.item, r.dialogue,
                               r.cinematicCamera, r.characterTransformation, focus, nullptr,
                               nullptr, nullptr);
        return std::string(verb.cStr());
    };

    // Has to start before the first update, which already logs the focus on the reeve.
    kjtest::StderrCapture capture;
    overlap(player, reeve);
    update();
    ASSERT_EQ(focus.focusedEntity, reeve->m_id);
    EXPECT_EQ(verbOf(reeve), "Talk");
    EXPECT_EQ(verbOf(crate), "");
    // The reeve stays sensed, so the focus moves because the crate is preferred, not because the
    // reeve is gone. This test sets no change delay, and the very next update switches.
    overlap(player, crate);
    update();
    ASSERT_EQ(focus.focusedEntity, crate->m_id) << "the crate lies nearer the view";
    EXPECT_EQ(verbOf(crate), "Lift");
    EXPECT_EQ(verbOf(reeve), "");
    const std::string log = capture.take();
    const size_t onReeve = log.find("Interaction: the player's focus is on \"Reeve\".");
    const size_t onCrate = log.find("Interaction: the player's focus is on \"Crate\".");
    ASSERT_NE(onReeve, std::string::npos) << log;
    ASSERT_NE(onCrate, std::string::npos) << log;
    // Both lines being present is not enough; their positions show that the reeve was named first.
    EXPECT_LT(onReeve, onCrate);
}

// With two glances to go a character looks at the player, glances elsewhere twice, then back.
TEST_F(InteractionsTest, AGazeReturnsToThePlayerAfterItsGlances)
{
    kj::Entity* character = commitCharacter({0, 0, 0});
    kj::Entity* player = commitPlayer({3, 1, 0});
    InteractionComponent& gaze = component<InteractionComponent>(character);
    // Equal ends turn the random ranges into fixed values: one second for the player, one second
    // for each glance, two glances in between.
    gaze.FAR_mainTargetFocusDurationRange = {1.0f, 1.0f};
    gaze.FAR_otherTargetFocusDurationRange = {1.0f, 1.0f};
    gaze.FAR_otherTargetFocusCountRange = {2, 2};
    gaze.FAR_maxInterest = 0.5f;
    overlap(character, player);
    const HeadTrackingComponent& head = component<HeadTrackingComponent>(character);
    // Compares directions in the ground plane only, hence z is dropped before normalizing. From
    // the origin to (3, 1) the direction is (3, 1) divided by the root of 10, about (0.949,
    // 0.316).
    const auto looksAtPlayer = [&] {
        V3 d = head.targetPoint - V3(0, 0, 0);
        d.z = 0.0f;
        d.normalize();
        return std::fabs(d.x - 3.0f / std::sqrt(10.0f)) < 1e-3f && std::fabs(d.y - 1.0f / std::sqrt(10.0f)) < 1e-3f;
    };
    // A glance aims at a distant point on the x axis. The two checks exclude each other: on the
    // player's direction, a point with x above 40 would have y above 13.
    const auto looksAhead = [&] { return std::fabs(head.targetPoint.y) < 1e-3f && head.targetPoint.x > 40.0f; };
    // One player phase and two glances make a cycle of three ticks, so ticks 0 and 3 look at the
    // player.
    const char* const expected[] = {"player", "ahead", "ahead", "player", "ahead"};
    for (int i = 0; i < 5; ++i) {
        // One second per tick matches the fixed durations, so each tick moves on by exactly one
        // phase.
        update(1.0f);
        SCOPED_TRACE(i);
        if (expected[i][0] == 'p')
            EXPECT_TRUE(looksAtPlayer());
        else
            EXPECT_TRUE(looksAhead());
        // FAR_maxInterest is the blend during glances as well as while looking at the player.
        EXPECT_FLOAT_EQ(head.wantedSystemBlend, 0.5f);
    }
}

// A hostile target goes on the character's aggro list on the tick its focus changes, not after.
TEST_F(InteractionsTest, AHostileTargetIsListedOnlyWhenTheFocusChanges)
{
    kj::Entity* character = commitCharacter({0, 0, 0}, {AIControlComponent::s_typeId, FactionComponent::s_typeId});
    kj::Entity* player = commitPlayer({3, 0, 0});
    // Hostility needs a shared bit: the character is hostile to bit 3, and the player's faction
    // carries bit 3.
    component<FactionComponent>(character).hostileFactionBits.set(3);
    component<FactionComponent>(player).factionBits.set(3);
    overlap(character, player);
    kj::Array<AggroListItem>& list = component<AIControlComponent>(character).s.aggroList;
    update();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0].entityId, player->m_id);
    // Emptied while the player stays in focus. An update that listed the target on every tick
    // would fill the list again in the loop below.
    list.removeAll();
    for (int i = 0; i < 3; ++i)
        update();
    EXPECT_TRUE(list.isEmpty());
}

// The greeting on the character's label is the first whose flags hold, shown once the player
// focuses the character.
TEST_F(InteractionsTest, TheGreetingFollowsTheFlags)
{
    commitHud();
    for (const bool paid : {false, true}) {
        SCOPED_TRACE(paid);
        // The quest flags outlast one pass of the loop, unlike the player and the ferryman, which
        // are rebuilt.
        quests.questFlags.clear();
        if (paid)
            quests.questFlags.insert(kj::String("Ferry Paid"));
        kj::Entity* player = commitPlayer({0, 0, 1});
        kj::Entity* ferryman = commitCharacter({3, 0, 1}, {LabelComponent::s_typeId, DialogueComponent::s_typeId});
        component<LabelComponent>(ferryman).visibility = 1.0f;
        DialogueComponent& dialogue = component<DialogueComponent>(ferryman);
        // Without a choice to offer there would be no talk, and the type checked below is Talk.
        dialogue.choices.append(talkChoice());
        DialogueNpcGreetingInfo& first = dialogue.npcGreetings.emplace();
        first.text = "Mind the reeds.";
        // Unpaid, nothing forbids this greeting and it wins as the first in the list. Once "Ferry
        // Paid" is set it is ruled out, and the second, which requires that flag, is taken.
        first.forbiddenAnyFlagOnShow.append(kj::String("Ferry Paid"));
        // Added only after the first greeting is filled in, because a growing array may move its
        // elements and leave the earlier reference dangling.
        DialogueNpcGreetingInfo& second = dialogue.npcGreetings.emplace();
        second.text = "Back again?";
        second.requiredAllFlagsOnShow.append(kj::String("Ferry Paid"));
        // The ferryman faces the player.
        component<CharacterMotionComponent>(ferryman).lookDirection = V3(-1, 0, 0);
        overlap(player, ferryman);
        // Both directions are needed: the player must sense the ferryman to focus him, and the
        // ferryman must sense the player to notice him.
        overlap(ferryman, player);
        update();
        EXPECT_EQ(component<InteractionComponent>(player).focusedEntity, ferryman->m_id);
        EXPECT_EQ(component<InteractionComponent>(ferryman).type, InteractionType::Talk);
        EXPECT_EQ(labelText(ferryman), paid ? "Back again?" : "Mind the reeds.");
        EXPECT_TRUE(component<InteractionComponent>(ferryman).hasGreetedPlayer);
        physics.triggerOverlaps.clear();
        removeBall(player);
        removeBall(ferryman);
    }
}

// Each automatic-talk flag starts one conversation, in flag order, while no dialogue is open.
TEST_F(InteractionsTest, AnAutomaticTalkStartsOncePerFlag)
{
    commitHud();
    kj::Entity* player = commitPlayer({3, 0, 0});
    kj::Entity* character = commitCharacter({0, 0, 0});
    InteractionComponent& talker = component<InteractionComponent>(character);
    // hasTalkedAutomatically runs parallel to this list: entry 0 belongs to "Storm Seen", entry 1
    // to "Bridge Down".
    talker.talkAutomaticallyFlags = kj::makeShared<kj::Array<kj::String>>();
    talker.talkAutomaticallyFlags->append(kj::String("Storm Seen"));
    talker.talkAutomaticallyFlags->append(kj::String("Bridge Down"));
    overlap(character, player);
    PlayerControlComponent& control = component<PlayerControlComponent>(player);

    update();
    EXPECT_EQ(control.talkEntityId, -1) << "no flag set";
    // The second flag is set first, which shows that a later entry does not wait for the earlier
    // ones.
    quests.questFlags.insert(kj::String("Bridge Down"));
    update();
    EXPECT_EQ(control.talkEntityId, character->m_id);
    // The test takes the request away by hand, as nothing in update() consumes it. With "Bridge
    // Down" still set, the next update must not ask again.
    control.talkEntityId = -1;
    update();
    EXPECT_EQ(control.talkEntityId, -1) << "once for the flag";
    quests.questFlags.insert(kj::String("Storm Seen"));
    update();
    EXPECT_EQ(control.talkEntityId, character->m_id);
    EXPECT_EQ(talker.hasTalkedAutomatically.count(), 2);
    EXPECT_TRUE(talker.hasTalkedAutomatically[0] && talker.hasTalkedAutomatically[1]);
}

// A locked door the player turns to names what opens it; with two items the "a " goes. The names
// join as a reward list: each one taken out leaves its place to the last.
TEST_F(InteractionsTest, ALockedDoorSaysWhatOpensIt)
{
    commitHud();
    // For Key, Rope, Lamp the join takes out Key, Lamp moves into its place, and the rest reads
    // Lamp, Rope. For Key, Rope, Key both keys are taken out together and counted, which leaves
    // Rope.
    const struct {
        std::vector<const char*> items;
        const char* label;
    } cases[] = {
        {{"Key"}, "Opens with a Key."},
        {{"Key", "Rope"}, "Opens with Key and Rope."},
        {{"Key", "Rope", "Lamp"}, "Opens with Key, Lamp and Rope."},
        {{"Key", "Rope", "Key"}, "Opens with 2x Key and Rope."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        kj::Entity* player = commitPlayer({0, 0, 1});
        kj::Entity* door = commitLabelled({3, 0, 1}, {ExitPortalComponent::s_typeId});
        InteractionComponent& lock = component<InteractionComponent>(door);
        for (const char* item : c.items)
            lock.unlockItems.append(kj::String(item));
        overlap(player, door);
        update();
        EXPECT_EQ(lock.type, InteractionType::Unlock);
        // commitPlayer() adds no inventory, so nothing can match. The type is Unlock all the same,
        // and this flag alone says that the door will not open.
        EXPECT_FALSE(lock.isInteractionActionable);
        EXPECT_EQ(labelText(door), c.label);
        physics.triggerOverlaps.clear();
        removeBall(player);
        removeBall(door);
    }
}

// The write-back's re-evaluation follows the player's inventory as it is now.
TEST_F(InteractionsTest, RefreshingTheFocusedEntityFollowsTheInventory)
{
    kj::Entity* player = commitPlayer({0, 0, 1});
    addComponent(player, InventoryComponent::s_typeId);
    // The door has no exit portal component here; its unlockItems are enough for Unlock.
    kj::Entity* door = commitLabelled({3, 0, 1});
    InteractionComponent& lock = component<InteractionComponent>(door);
    lock.unlockItems.append(kj::String("Key"));
    InventoryComponent& inventory = component<InventoryComponent>(player);
    // Evaluates this one row against the inventory passed in, without an overlap, a focus or a
    // full update.
    refreshInteraction(row(door), inventory, context());
    EXPECT_EQ(lock.type, InteractionType::Unlock);
    EXPECT_FALSE(lock.isInteractionActionable);
    kj::SharedPtr<PersistentEntityData> key = kj::makeShared<PersistentEntityData>();
    key->templateName = "Key";
    inventory.items.append(key);
    // The result is stored in the door's component, so a new key counts only after another
    // evaluation.
    refreshInteraction(row(door), inventory, context());
    EXPECT_TRUE(lock.isInteractionActionable);
}

// At the animal party "FourTruthsChosen" holds exactly while the guests with the right phrase are
// chosen and the others are not.
TEST_F(InteractionsTest, TheFourTruthsAreChosenOnlyWithTheRightGuests)
{
    map.worldId.identifier = "Dream-AnimalParty";
    std::vector<kj::Entity*> guests;
    for (int i = 0; i < 4; ++i) {
        kj::Entity* guest = commitTarget({float(i), 5, 0}, {DialogueComponent::s_typeId});
        InteractionComponent& interaction = component<InteractionComponent>(guest);
        interaction.isAnimalPartygoer = true;
        // Guests 0 and 1 have the right phrase, 2 and 3 do not, so {0, 1} is the one set that
        // fulfils the condition.
        interaction.hasAnimalPartygoerCorrectPhrase = i < 2;
        guests.push_back(guest);
    }
    // Clears all four choices before it marks the given ones, so the calls do not build on each
    // other; only the quest flag carries over.
    const auto choose = [&](std::initializer_list<int> chosen) {
        for (int i = 0; i < 4; ++i)
            component<InteractionComponent>(guests[size_t(i)]).isAnimalPartygoerChosen = false;
        for (int i : chosen)
            component<InteractionComponent>(guests[size_t(i)]).isAnimalPartygoerChosen = true;
        update();
        return quests.questFlags.contains("FourTruthsChosen");
    };
    EXPECT_FALSE(choose({0}));
    EXPECT_TRUE(choose({0, 1}));
    // The flag is set from the call before, so this also shows that a wrong guest takes it away
    // again.
    EXPECT_FALSE(choose({0, 1, 2}));
    // Besides showing that order does not matter, this leaves the flag set for the check in the
    // other world.
    EXPECT_TRUE(choose({1, 0}));
    // At the party {2} alone would clear the flag. Under another identifier the update does not
    // touch it, so it keeps its value.
    map.worldId.identifier = "World";
    EXPECT_TRUE(choose({2})) << "elsewhere the flag stays as it was";
}

// In the world tick the interaction update runs before the talk input, which opens the talk the
// character asked for in the same tick.
TEST_F(InteractionsTest, TheTickOpensAnAutomaticTalkItAskedFor)
{
    commitHud();
    kj::Entity* player = commitPlayer({3, 0, 0});
    kj::Entity* character = commitCharacter({0, 0, 0});
    // Asks for the talk without any quest flag, unlike the list of automatic-talk flags.
    component<InteractionComponent>(character).forceTalkAutomaticallyToPlayer = true;
    overlap(character, player);
    std::vector<int32_t> opened;
    // Stands in for the opening of the dialogue and records the target. It captures the local list
    // by reference, so it may be called only while this test runs.
    world.gameRules.startTalkWithEntity = [&](int32_t, int32_t target, const kj::String&) {
        opened.push_back(target);
        return false;
    };
    // The full tick and not update(), because the talk input that reads the request runs outside
    // the interaction update.
    tick();
    // Comparing the whole list also rules out a second opening within the tick.
    EXPECT_EQ(opened, std::vector<int32_t>{character->m_id});
}

} // namespace
