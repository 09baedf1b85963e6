/*
 * Tests for the floating name labels and for the verb a focused entity offers. The label tests
 * drive a small live world: the fixture commits a HUD, a player and a camera, a test adds a label
 * entity, writes its component fields directly, runs one or more updates and reads the outcome
 * back from the same label component. State, visibility, text and scale timer carry over from one
 * update to the next, so the order of field changes and updates is part of what is tested. Sight
 * line, anchor and kept projection are checked by calling their functions directly, the last after
 * an update has filled it. The verb tests need no world and pass plain components.
 */
#include "simulation/interaction/FloatingLabels.h"

#include "engine/math/Geometry.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/SharedViews.h"

#include "../LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using V3 = kj::Vector3<float>;

// A HUD, a player at the origin and a camera behind it looking along +y, in a 1280 x 720 window.
class FloatingLabels : public kjtest::LiveWorldTest {
protected:
    void SetUp() override
    {
        // The view is shared beyond this fixture and keeps its index, so it is registered just
        // once, by whichever test first finds the index negative.
        if (shared::aiView.registrationIndex() < 0)
            kj::EntityDatabase::registerView(&shared::aiView);
        LiveWorldTest::SetUp();
        // The client size is reached through a reference to state outside the fixture. It is saved
        // before being overwritten, and TearDown puts it back, so later tests don't inherit 1280 x
        // 720.
        m_savedSize = cameraClientSize();
        cameraClientSize() = {1280, 720};
        hud = commitEntity({HUDComponent::s_typeId});
        player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                               TransformComponent::s_typeId, InteractionComponent::s_typeId});
        // The player keeps his default place at the origin, so a label's y is its horizontal
        // distance from him, while the camera stands 10 further back at the labels' own height of
        // 1.
        lookFrom(V3(0.0f, -10.0f, 1.0f), V3(0.0f, 0.0f, 1.0f));
    }
    void TearDown() override
    {
        cameraClientSize() = m_savedSize;
        LiveWorldTest::TearDown();
    }

    void lookFrom(const V3& position, const V3& target)
    {
        camera.setPerspective(0, 0, 1280, 720, 0.3f, 300.0f, 60.0f);
        camera.position = position;
        camera.target = target;
        // The view is derived from position and target, so this must follow both assignments.
        camera.updateView();
    }

    // A named label at (0, y, 1) with the extra components.
    kj::Entity* addLabel(float y, std::initializer_list<uint32_t> extra = {})
    {
        std::vector<uint32_t> types{LabelComponent::s_typeId, TransformComponent::s_typeId, NameComponent::s_typeId};
        types.insert(types.end(), extra.begin(), extra.end());
        kj::Entity* e = commitEntity(types);
        // Written straight into the committed component, leaving previousPosition alone. The
        // update projects at blend 1, as the kept projection test shows, so the current position
        // is what places the label.
        component<TransformComponent>(e).position = V3(0.0f, y, 1.0f);
        component<NameComponent>(e).name = "Ferryman";
        return e;
    }

    void update(float dt = 0.1f) { updateFloatingLabels(dt, camera, waterLevel, physics); }

    kj::Entity* hud = nullptr;
    kj::Entity* player = nullptr;
    // Far below anything the tests place, so the water rule stays out of the way until a test
    // raises the level. The value is passed anew at each update.
    float waterLevel = -1000.0f;
    CameraClientSize m_savedSize;
};

TEST_F(FloatingLabels, ShowOrHideByDistanceThreatDeathFocusAndWater)
{
    // Besides naming the rules, the table brackets the limits. Plain labels show at 4 and hide at
    // 6; threats show at 19 and hide at 21, which with a factor of four puts the appear distance
    // between about 4.75 and 5.25. The dead entity hit by the player shows at 8, so a recent hit
    // carries a label past the ordinary limit. The water case is also a threat, which shows that
    // water wins over threat.
    enum Kind { Plain, Threat, FocusOnly, FocusOnlyBold, Dead, DeadHitByPlayer, UnderWater, Nameless };
    const struct {
        const char* what;
        Kind kind;
        float distance;
        LabelState expected;
        bool expectedBars;
    } cases[] = {
        {"near", Plain, 4.0f, LabelState::Visible, true},
        {"beyond the appear distance", Plain, 6.0f, LabelState::Hidden, false},
        {"a threat beyond it", Threat, 19.0f, LabelState::Visible, true},
        {"a threat beyond four times it", Threat, 21.0f, LabelState::Hidden, false},
        {"focus only", FocusOnly, 4.0f, LabelState::Hidden, false},
        {"focus only but bold", FocusOnlyBold, 4.0f, LabelState::Visible, true},
        {"dead, no recent hit", Dead, 4.0f, LabelState::Hidden, false},
        {"dead, hit by the player, far", DeadHitByPlayer, 8.0f, LabelState::Visible, true},
        {"a threat under water", UnderWater, 4.0f, LabelState::Hidden, false},
        {"no name and no text", Nameless, 4.0f, LabelState::Hidden, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Health and AI components are present in all the cases, so a different outcome comes from
        // the kind and the distance and not from a different set of components.
        kj::Entity* e = addLabel(c.distance, {HealthComponent::s_typeId, AIControlComponent::s_typeId});
        LabelComponent& label = component<LabelComponent>(e);
        HealthComponent& health = component<HealthComponent>(e);
        // The comma makes both assignments one statement under the if. The entity is new and its
        // list empty, so the entry just emplaced is the one at index 0.
        if (c.kind == Threat || c.kind == UnderWater)
            component<AIControlComponent>(e).s.aggroList.emplace().isPlayer = true,
                component<AIControlComponent>(e).s.aggroList[0].isAggroedAt = true;
        label.showOnlyInFocus.set(c.kind == FocusOnly || c.kind == FocusOnlyBold);
        label.isInBold = c.kind == FocusOnlyBold;
        // Dead means that the damage taken has reached the full health; there is no separate flag
        // to set here.
        if (c.kind == Dead || c.kind == DeadHitByPlayer)
            health.healthDamageTaken = health.health;
        if (c.kind == DeadHitByPlayer)
            health.lastHealthChanges.emplace().dealerId = player->m_id;
        if (c.kind == Nameless)
            component<NameComponent>(e).name = "";
        // Set in both directions because the field outlives the loop pass: 5 is well above a label
        // at height 1, and the next case must start dry again.
        waterLevel = c.kind == UnderWater ? 5.0f : -1000.0f;
        update();
        EXPECT_EQ(label.state, c.expected);
        EXPECT_EQ(label.showBars, c.expectedBars);
        EXPECT_EQ(label.visibility > 0.0f, c.expected == LabelState::Visible);
        // Removed so that the next case runs with its own label alone and a fresh state.
        removeEntity(e);
    }
}

// A figure's model box keeps its file's axes, its height along y: wading to the waist it keeps
// its label, under water over its head it loses it.
TEST_F(FloatingLabels, UnderWaterIsOverTheTopOfTheFiguresBoxStandingUp)
{
    kj::Entity* e = addLabel(4.0f, {InstanceComponent::s_typeId});
    InstanceComponent& instance = component<InstanceComponent>(e);
    // The box reaches 0.95 + 0.95 = 1.9 along the file's y, which stands up as height. With the
    // entity at z = 1 its top is at 2.9, so water at 2 leaves the label and water at 3 hides it.
    // Were the box's z taken as height, the top would be at 1.12 and the first check would fail.
    instance.aabb.center = {0.0f, 0.95f, 0.0f};
    instance.aabb.halfExtents = {0.3f, 0.95f, 0.12f};
    LabelComponent& label = component<LabelComponent>(e);
    waterLevel = 2.0f;
    update();
    EXPECT_EQ(label.state, LabelState::Visible) << "the water at his waist";
    waterLevel = 3.0f;
    update();
    EXPECT_EQ(label.state, LabelState::Hidden) << "the water over his head";
}

TEST_F(FloatingLabels, AFocusOnlyLabelOnceShownStaysUntilARuleHidesIt)
{
    kj::Entity* e = addLabel(4.0f);
    LabelComponent& label = component<LabelComponent>(e);
    label.showOnlyInFocus.set(true);
    label.isInBold = true;
    update();
    ASSERT_EQ(label.state, LabelState::Visible);
    // Bold was what let the focus-only label appear. Taking it away does not hide the label again,
    // because no hiding rule applies; moving it to 6, beyond the appear distance, does.
    label.isInBold = false;
    update();
    EXPECT_EQ(label.state, LabelState::Visible);
    component<TransformComponent>(e).position.y = 6.0f;
    update();
    EXPECT_EQ(label.state, LabelState::Hidden);
}

// A focus-only label shows while its entity is the player's focus that he can act on, emphasised,
// and not beyond the appear distance; a far focus he can only look at shows nothing.
TEST_F(FloatingLabels, AFocusOnlyLabelShowsOnlyWhileThePlayerCanActOnHisFocus)
{
    const struct {
        const char* what;
        InteractionType type;
        bool focused;
        float distance;
        LabelState expected;
        bool scales;
    } cases[] = {
        {"the focus, to act on", InteractionType::PickUp, true, 4.0f, LabelState::Visible, true},
        {"the focus from afar, only looked at", InteractionType::FocusOnly, true, 4.0f, LabelState::Hidden, false},
        {"the focus beyond the appear distance", InteractionType::PickUp, true, 6.5f, LabelState::Hidden, false},
        {"not the focus", InteractionType::FocusOnly, false, 4.0f, LabelState::Hidden, false},
        {"held by a dialogue, no interaction", InteractionType::Last, true, 4.0f, LabelState::Hidden, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* e = addLabel(c.distance, {InteractionComponent::s_typeId});
        LabelComponent& label = component<LabelComponent>(e);
        label.showOnlyInFocus.set(true);
        component<InteractionComponent>(e).type = c.type;
        // The player lives through the whole loop, so his focus is written in each case; -1 stands
        // for no focus and also clears the id of the entity removed before.
        component<InteractionComponent>(player).focusedEntity = c.focused ? e->m_id : -1;
        update();
        EXPECT_EQ(label.state, c.expected);
        EXPECT_EQ(label.visibility > 0.0f, c.expected == LabelState::Visible);
        EXPECT_EQ(label.scaleTimer > 0.0f, c.scales) << "emphasised";
        removeEntity(e);
    }
}

TEST_F(FloatingLabels, AnAnchorOffScreenOrBehindTheCameraDropsToNothingAtOnce)
{
    const struct {
        const char* what;
        V3 position;
        float expectedVisibility;
    } cases[] = {
        {"in view, fading in", V3(0.0f, 4.0f, 1.0f), 0.6f},
        // 60 degrees high, 1280 x 720: 4 ahead, the window's right edge is about 4.1 to the side.
        {"more than 200 pixels right of the window", V3(8.0f, -6.0f, 1.0f), 0.0f},
        {"behind the camera", V3(0.0f, -12.0f, 1.0f), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* e = addLabel(0.0f);
        component<TransformComponent>(e).position = c.position;
        LabelComponent& label = component<LabelComponent>(e);
        // Starting half faded in makes both outcomes measurable: a step of 0.1 s on a fade of 1 s
        // gives 0.6, while the immediate drop gives exactly 0.
        label.state = LabelState::Visible;
        label.visibility = 0.5f;
        update();
        EXPECT_NEAR(label.visibility, c.expectedVisibility, 1e-5f);
        removeEntity(e);
    }
}

TEST_F(FloatingLabels, ANewTextWaitsForAnEmptyLabelToFadeButReplacesAShownOneAtOnce)
{
    kj::Entity* e = addLabel(4.0f);
    LabelComponent& label = component<LabelComponent>(e);
    // The label has no text yet but is a quarter visible, so the waiting text has to let that run
    // out first: 0.25, 0.15, 0.05, then 0.
    label.textVisibility = 0.25f;
    label.nextText.set(LabelText());
    label.nextText.value().text = "Cross for a coin?";
    update(0.1f); // the fade-out duration is 1 s
    EXPECT_NEAR(label.textVisibility, 0.15f, 1e-5f);
    EXPECT_TRUE(label.text.text.isEmpty());
    // The second of these would take 0.05 below zero; it stops at 0, and in that same update the
    // waiting text moves into place and nextText is emptied. The fade-in begins an update later,
    // which is why the next value is 0.1.
    update(0.1f);
    update(0.1f);
    EXPECT_EQ(label.text.text, "Cross for a coin?");
    EXPECT_FALSE(label.nextText.hasValue());
    update(0.1f);
    EXPECT_NEAR(label.textVisibility, 0.1f, 1e-5f) << "then fades in";

    // Now a text is already showing, so the new one replaces it within one update and the fade
    // carries on from 0.1 to 0.2 instead of starting over.
    label.nextText.set(LabelText());
    label.nextText.value().text = "Mind the marsh.";
    update(0.1f);
    EXPECT_EQ(label.text.text, "Mind the marsh.");
    EXPECT_NEAR(label.textVisibility, 0.2f, 1e-5f);
}

TEST_F(FloatingLabels, FadesOfNoDurationAreInstantAndAFrameOfNoTimeChangesNothing)
{
    HUDComponent& h = component<HUDComponent>(hud);
    // With zero durations a plain dt / duration would divide by zero, and at dt = 0 it would be 0
    // / 0. The expected results are a full step for any positive dt used here and no change for a
    // dt of zero.
    h.labelFadeInDuration = h.labelFadeOutDuration = 0.0f;
    h.labelTextFadeInDuration = h.labelTextFadeOutDuration = 0.0f;
    kj::Entity* e = addLabel(4.0f);
    LabelComponent& label = component<LabelComponent>(e);
    label.nextText.set(LabelText());
    label.nextText.value().text = "Rooms upstairs.";
    update(0.0f);
    EXPECT_EQ(label.visibility, 0.0f);
    EXPECT_EQ(label.textVisibility, 0.0f);
    update(0.1f);
    EXPECT_EQ(label.visibility, 1.0f);
    // The text is swapped in during this update but becomes visible in the next, so even an
    // instant text fade takes two updates.
    EXPECT_EQ(label.text.text, "Rooms upstairs.");
    update(0.1f);
    EXPECT_EQ(label.textVisibility, 1.0f);
}

TEST_F(FloatingLabels, AnImportantLabelsScaleTimerClimbsPastOneAndStops)
{
    kj::Entity* e = addLabel(4.0f);
    LabelComponent& label = component<LabelComponent>(e);
    label.isInBold = true;
    int updates = 0;
    // The bound of 100 ends the loop with a failed count, not a hang, should the timer stop
    // climbing at or below 1.
    while (label.scaleTimer <= 1.0f && updates < 100) {
        update(1.0f / 60.0f);
        ++updates;
    }
    // One update adds 1/60 + 0.05 = 0.0667. Fifteen bring the timer to about 1, which is not yet
    // past it, and the sixteenth to about 1.067. The fifteenth lands right at the limit, so a
    // small change of the step or of the rounding can shift this count.
    EXPECT_EQ(updates, 16) << "dt + 0.05 per update";
    const float reached = label.scaleTimer;
    update(1.0f / 60.0f);
    EXPECT_EQ(label.scaleTimer, reached);
}

TEST_F(FloatingLabels, TheSightLineIsBlockedByBodiesButNotByIgnoredOnesNorFarFromTheCamera)
{
    withScene();
    // A rock of the environment group between the camera and the point.
    const int32_t rockId = nextId;
    kj::Entity* ball = commitEntity({TransformComponent::s_typeId});
    kj::PhysicsBody* body = kj::createBody(physics, false, V3(0.0f, -5.0f, 1.0f), kj::Quaternion(), rockId);
    kj::SharedPtr<kj::PhysicsShape> shape =
        kj::createShape(physics, kj::SphereGeometry(0.5f), V3(), kj::Quaternion(), nullptr, false);
    physics.setShapeFilterData(shape.get(), 0x8u, 0xFFFFFFFFu, uint32_t(rockId), 0xFFFFFFFFu);
    kj::attachShape(*body, shape);
    // The body is only queued here; the step below has to run before the sight line queries can
    // meet it.
    physics.queues.actorsToAdd.append(body);
    bodies.push_back(body);
    step();
    kj::Array<int> none, ignoreBall;
    ignoreBall.append(ball->m_id);
    // The line runs from the camera at y = -10 to y = 0 at height 1, straight through the ball,
    // which covers y from -5.5 to -4.5. The point at y = -8 ends before it and stays in sight.
    const V3 point(0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(hasLabelLineOfSight(camera, point, physics, none));
    EXPECT_TRUE(hasLabelLineOfSight(camera, point, physics, ignoreBall));
    EXPECT_TRUE(hasLabelLineOfSight(camera, V3(0.0f, -8.0f, 1.0f), physics, none)) << "short of the ball";
    // Nothing stands between camera and point here: a point this close counts as not in sight
    // whatever the scene holds.
    EXPECT_FALSE(hasLabelLineOfSight(camera, camera.position + V3(0.0f, 0.69f, 0.0f), physics, none))
        << "within 0.7 of the camera";
}

TEST_F(FloatingLabels, TheAnchorTurnsAndScalesTheOffsetsAndBlendsThePose)
{
    kj::Entity* e = addLabel(0.0f);
    TransformComponent& t = component<TransformComponent>(e);
    LabelComponent& label = component<LabelComponent>(e);
    t.previousPosition = V3(0.0f, 0.0f, 0.0f);
    t.position = V3(2.0f, 0.0f, 0.0f);
    t.scale = 2.0f;
    // A quarter turn about z that takes x to y.
    t.orientation = kj::Quaternion(0.0f, 0.0f, -0.70710678f, 0.70710678f);
    // Both orientations are equal, so blending affects the position alone and the expected numbers
    // stay simple.
    t.previousOrientation = t.orientation;
    t.centerOffset = V3(0.0f, 0.0f, 1.0f);
    label.labelOffsetX = 1.0f;
    label.labelOffsetZ = 0.5f;
    // Halfway between the two positions is (1, 0, 0). The label's x offset of 1 is scaled to 2 and
    // turned onto y. In height the centre offset counts unscaled and the label's offset scaled: 1
    // + 0.5 * 2 = 2.
    const V3 anchor = getEntityLabelAnchor(t, nullptr, label, 0.5f);
    EXPECT_NEAR(anchor.x, 1.0f, 1e-5f);
    EXPECT_NEAR(anchor.y, 2.0f, 1e-5f);
    EXPECT_NEAR(anchor.z, 2.0f, 1e-5f);
    // The distance takes the current position, not the blended one, and again the unscaled centre
    // offset: from (2, 0, 1) to the origin is the root of 4 + 1.
    EXPECT_NEAR(getTransformCenterDistance(t, component<TransformComponent>(player)), std::sqrt(5.0f), 1e-5f);
}

// The label pass takes the update's projection again only while the camera, the window, the
// blend and every value the anchor is made from are those of the update.
TEST_F(FloatingLabels, TheUpdatesProjectionIsKeptOnlyWhileNothingItWasMadeFromChanged)
{
    const kj::Rect2i window(0, 0, 1280, 720);
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they receive the
        // components of the case's own entity.
        void (*change)(TransformComponent&, LabelComponent&);
        bool kept;
    } cases[] = {
        {"nothing changed", [](TransformComponent&, LabelComponent&) {}, true},
        {"moved", [](TransformComponent& t, LabelComponent&) { t.position.x += 0.25f; }, false},
        {"its last step's place moved", [](TransformComponent& t, LabelComponent&) { t.previousPosition.z += 1.0f; },
         false},
        {"turned", [](TransformComponent& t, LabelComponent&) { t.orientation = kj::Quaternion(0, 0, 0.6f, 0.8f); },
         false},
        {"scaled", [](TransformComponent& t, LabelComponent&) { t.scale = 2.0f; }, false},
        {"centre moved", [](TransformComponent& t, LabelComponent&) { t.centerOffset.z = 0.5f; }, false},
        {"offset", [](TransformComponent&, LabelComponent& l) { l.labelOffsetZ = 0.3f; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kj::Entity* e = addLabel(4.0f);
        TransformComponent& t = component<TransformComponent>(e);
        LabelComponent& label = component<LabelComponent>(e);
        t.previousPosition = t.position;
        label.labelOffsetZ = 0.1f;
        label.state = LabelState::Visible;
        update();
        // A generation of 0 means that no update matches this camera, window and blend. It is
        // fetched before the change is applied, so a refusal afterwards comes from the label's own
        // values and not from the view.
        const uint32_t generation = findLabelProjectionGeneration(camera, window, 1.0f);
        ASSERT_NE(generation, 0u);
        c.change(t, label);
        float x = 0.0f, y = 0.0f, depth = 0.0f;
        const bool kept = findKeptLabelProjection(generation, t, nullptr, label, x, y, depth);
        EXPECT_EQ(kept, c.kept);
        if (kept) {
            const V3 anchor = getEntityLabelAnchor(t, nullptr, label, 1.0f);
            float ex = 0.0f, ey = 0.0f, edepth = 0.0f;
            ASSERT_TRUE(kj::projectToScreen(anchor.x, anchor.y, anchor.z, camera.view, camera.projection, window, ex,
                                            ey, edepth));
            // Compared exactly, without a tolerance: a kept projection must equal what a fresh one
            // would give, or the label would shift depending on which path was taken.
            EXPECT_EQ(x, ex);
            EXPECT_EQ(y, ey);
            EXPECT_EQ(depth, edepth);
        }
        removeEntity(e);
    }

    // The camera, the window and the blend of the pass must be the update's.
    addLabel(4.0f);
    update();
    EXPECT_NE(findLabelProjectionGeneration(camera, window, 1.0f), 0u);
    EXPECT_EQ(findLabelProjectionGeneration(camera, window, 0.5f), 0u) << "another blend";
    EXPECT_EQ(findLabelProjectionGeneration(camera, kj::Rect2i(0, 0, 640, 360), 1.0f), 0u) << "another window";
    // Remembered to show that the next update does not hand out the same number, so a result
    // stored under an older generation cannot pass for a current one.
    const uint32_t before = findLabelProjectionGeneration(camera, window, 1.0f);
    lookFrom(V3(1.0f, -10.0f, 1.0f), V3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(findLabelProjectionGeneration(camera, window, 1.0f), 0u) << "another camera";
    update();
    EXPECT_NE(findLabelProjectionGeneration(camera, window, 1.0f), before) << "each update has its own generation";
}

TEST(InteractionVerb, FollowsTheTableAndItsFallBacks)
{
    InteractionComponent player;
    // The verb is given only for the entity the player is focused on, so the id passed for the
    // table's cases must be this 7.
    player.focusedEntity = 7;
    // The quiet dialogue has no text of its own. It separates "there is a dialogue" from "the
    // dialogue overrides the verb", and for a portal its mere presence changes the result from
    // Open to OpenPortal.
    DialogueComponent dialogue, quiet;
    dialogue.interactionText = "Haggle";
    ItemComponent chest;
    chest.openText = "Search";
    CinematicCameraComponent bench;
    // An active camera index of 0 marks the seat as in use, which turns the verb into Stand Up
    // unless the interaction brings its own text.
    bench.activeCameraIndex = 0;
    const struct {
        const char* what;
        InteractionType type;
        const char* interactionText;
        const DialogueComponent* dialogue;
        const ItemComponent* item;
        const CinematicCameraComponent* cinematic;
        const char* expected;
    } cases[] = {
        {"talk", InteractionType::Talk, "", &quiet, nullptr, nullptr, "Talk"},
        {"talk, the dialogue's override", InteractionType::Talk, "Greet", &dialogue, nullptr, nullptr, "Haggle"},
        {"talk, the interaction's text", InteractionType::Talk, "Greet", &quiet, nullptr, nullptr, "Greet"},
        {"sleep", InteractionType::Sleep, "", nullptr, nullptr, nullptr, "Sleep"},
        {"a portal without dialogue", InteractionType::OpenPortal, "", nullptr, nullptr, nullptr, "Open"},
        {"a portal with a quiet dialogue", InteractionType::OpenPortal, "", &quiet, nullptr, nullptr, "OpenPortal"},
        {"open, the item's text", InteractionType::Open, "", nullptr, &chest, nullptr, "Search"},
        {"pick up", InteractionType::PickUp, "", nullptr, nullptr, nullptr, "Pick Up"},
        {"craft with empty hands", InteractionType::Craft, "", nullptr, nullptr, nullptr, "Use"},
        {"a seat in use", InteractionType::ActivateCinematicCamera, "", nullptr, nullptr, &bench, "Stand Up"},
        {"a seat with its own text", InteractionType::ActivateCinematicCamera, "Rest", nullptr, nullptr, &bench, "Rest"},
        {"teleport", InteractionType::TeleportOnMap, "", nullptr, nullptr, nullptr, "Enter"},
        {"focus only", InteractionType::FocusOnly, "Look", nullptr, nullptr, nullptr, ""},
    };
    // For a talk the dialogue's text comes first, then the interaction's, then the built-in verb:
    // Haggle, Greet, Talk. A focus-only interaction gives an empty verb even with a text set.
    // Components that a case lacks are passed as null.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InteractionComponent interaction;
        interaction.type = c.type;
        interaction.interactionText = c.interactionText;
        EXPECT_EQ(getInteractionVerb(7, interaction, nullptr, c.item, c.dialogue, c.cinematic, nullptr, player,
                                     nullptr, nullptr, nullptr),
                  c.expected);
    }
    InteractionComponent talk;
    talk.type = InteractionType::Talk;
    EXPECT_EQ(getInteractionVerb(8, talk, nullptr, nullptr, nullptr, nullptr, nullptr, player, nullptr, nullptr, nullptr),
              "")
        << "not the focused entity";
}

TEST(InteractionVerb, AStealGivesItsColourAndBone)
{
    InteractionComponent player;
    player.focusedEntity = 3;
    InteractionComponent steal;
    steal.type = InteractionType::Steal;
    steal.stealBoneName = "Purse";
    LabelComponent label;
    // Four different values, so that the check of b against 3 would notice swapped channels.
    label.interactionStealColor = {1, 2, 3, 4};
    kj::RGBA colour;
    kj::String bone;
    // The last two arguments are outputs, filled here with the label's steal colour and the
    // interaction's bone name. The table test passes null for both, so a caller who wants just the
    // verb may leave them out.
    EXPECT_EQ(getInteractionVerb(3, steal, &label, nullptr, nullptr, nullptr, nullptr, player, nullptr, &colour, &bone),
              "Steal");
    EXPECT_EQ(bone, "Purse");
    EXPECT_EQ(colour.b, 3);
}

} // namespace
