/*
 * Checks what world.syncEntityState() does to newly committed entities and what it repeats on
 * later calls. A typical test commits entities, fills in their components, synchronises and reads
 * the result; several then change the input and synchronise again, to tell one-time set-up from
 * mirroring. Animations, projections, characters, AIs and dialogues are set up at first sight and
 * then left alone, while viewports follow the screen on every call. One test runs a whole tick
 * instead, to pin down where the set-up falls among the rules. The dialogue expansion is also
 * tested directly, on choice trees without a world.
 */
#include "simulation/EntityStateSync.h"

#include "data/DialogueChoice.h"
#include "game/RegisteredView.h"

#include "LiveWorldSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Builds one node of a choice tree. The text is derived from the id, so a copy can be traced to
// its source: "Greet" gives "text of Greet". Children are appended as shared pointers, not cloned,
// which lets a test keep a handle and compare identities after the expansion.
kj::SharedPtr<DialogueChoice> choice(const char* id, const char* use = "",
                                     std::initializer_list<kj::SharedPtr<DialogueChoice>> children = {})
{
    kj::SharedPtr<DialogueChoice> made = kj::makeShared<DialogueChoice>();
    made->dialogueChoiceId = id;
    made->useDialogueChoiceId = use;
    made->playerText = kj::String::format("text of %s", id);
    for (const kj::SharedPtr<DialogueChoice>& child : children)
        made->choices.append(child);
    return made;
}

// The list is Greet with child Ask, then Bye with a child that refers to Greet. After the
// expansion Bye's child is a new Greet with a new Ask below it, so a nested reference finds a
// top-level choice.
TEST(DialogueChoiceReferences, AReferenceBecomesADeepCopyOfTheChoiceItNames)
{
    kj::SharedPtr<DialogueChoice> greet = choice("Greet", "", {choice("Ask")});
    kj::SharedPtr<DialogueChoice> referring = choice("", "Greet");
    kj::Array<kj::SharedPtr<DialogueChoice>> choices;
    choices.append(greet);
    choices.append(choice("Bye", "", {referring}));
    expandDialogueChoiceReferences(choices);
    // Read from the list again, because the expansion replaces the slot's pointer; the local
    // "referring" is not where the copy turns up.
    const kj::SharedPtr<DialogueChoice>& copied = choices[1]->choices[0];
    ASSERT_TRUE(copied);
    EXPECT_NE(copied.get(), greet.get()) << "a copy, not the choice itself";
    EXPECT_EQ(copied->dialogueChoiceId, "Greet");
    EXPECT_EQ(copied->playerText, "text of Greet");
    ASSERT_EQ(copied->choices.count(), 1);
    // Comparing the children's addresses is what tells a deep copy from a new parent that shares
    // Greet's own children.
    EXPECT_NE(copied->choices[0].get(), greet->choices[0].get()) << "the copy is deep";
    EXPECT_EQ(copied->choices[0]->dialogueChoiceId, "Ask");
}

TEST(DialogueChoiceReferences, CyclesStopTheExpansionAndUnknownIdsStay)
{
    // A choice whose child refers back to it: the child is on its own path, so the expansion
    // ends there and the later top-level choices keep their references.
    kj::SharedPtr<DialogueChoice> unknown = choice("", "Nowhere");
    kj::Array<kj::SharedPtr<DialogueChoice>> choices;
    // Expanding the child would put Loop inside Loop without end. The second entry could be
    // expanded if it stood alone, so finding it untouched shows that the cycle ends the whole run
    // and not just its own branch.
    choices.append(choice("Loop", "", {choice("", "Loop")}));
    choices.append(choice("", "Loop"));
    choices.append(unknown);
    expandDialogueChoiceReferences(choices);
    EXPECT_EQ(choices[0]->choices[0]->useDialogueChoiceId, "Loop") << "the cycle copied nothing";
    EXPECT_EQ(choices[1]->useDialogueChoiceId, "Loop") << "the expansion stopped at the cycle";
    EXPECT_EQ(choices[2].get(), unknown.get());

    // In the first list the unknown reference comes after the cycle and would stay in any case. A
    // list without a cycle shows that it stays because its id matches nothing; the null entry
    // behind it checks that the expansion copes with an empty slot.
    kj::Array<kj::SharedPtr<DialogueChoice>> others;
    others.append(unknown);
    others.append(kj::SharedPtr<DialogueChoice>());
    expandDialogueChoiceReferences(others);
    EXPECT_EQ(others[0].get(), unknown.get()) << "an id that no choice carries keeps the reference";
}

// A clip table with an idle clip, which a standing entity chooses.
kj::SharedPtr<AnimationComponent::ClipTable> idleClips()
{
    kj::SharedPtr<AnimationComponent::ClipTable> clips(new AnimationComponent::ClipTable());
    // The table maps a name to an array of clips, so the clip is emplaced into the array that the
    // insertion returns. The test below reads it back as element 0 under "Idle".
    AnimationInfo& idle = clips->insert(kj::String("Idle"))->emplace();
    idle.endFrame = 10;
    idle.fps = 30;
    idle.looping = true;
    return clips;
}

// Adds nothing to the live world; it only gives these tests their suite name.
class EntityStateSync : public kjtest::LiveWorldTest {};

TEST_F(EntityStateSync, NewAnimatedEntitiesStartTheirFirstClipAtOnce)
{
    kj::Entity* figure = commitEntity({AnimationComponent::s_typeId});
    AnimationComponent& animation = component<AnimationComponent>(figure);
    // The table has to be in place before the first synchronisation, since that is the call that
    // picks the first clip.
    animation.animations = idleClips();
    world.syncEntityState();
    EXPECT_TRUE(animation.isInited);
    ASSERT_EQ(animation.primaryAnimationPlaybackQueue.items.count(), 1);
    // The queue item is compared by address: it points at the clip inside the entity's own table,
    // so the table must live as long as the queue uses it.
    const AnimationInfo* idle = &(*animation.animations->find(kj::String("Idle")))[0];
    EXPECT_EQ(animation.primaryAnimationPlaybackQueue.items[0].animation, idle);
    // Seen before: the synchronisation leaves it to the tick's selection.
    animation.primaryAnimationPlaybackQueue.items.clear();
    world.syncEntityState();
    EXPECT_TRUE(animation.primaryAnimationPlaybackQueue.items.isEmpty());
}

// Two rules of the tick are replaced: Swarms creates the entities through the tick's transaction,
// and Actions looks at them. What Actions sees proves that the set-up ran between the two, in the
// same tick.
TEST_F(EntityStateSync, WhatLaterRulesMadeIsSetUpBeforeTheActions)
{
    kj::Entity* camera = nullptr;
    kj::Entity* figure = nullptr;
    world.tickRules[TickRule::Swarms] = [&](TickContext& tick) {
        camera = tick.transaction->createEntity(50, nullptr);
        camera->addComponent(kjtest::makeComponent(CameraComponent::s_typeId));
        figure = tick.transaction->createEntity(51, nullptr);
        figure->addComponent(kjtest::makeComponent(AnimationComponent::s_typeId));
        // Filled in while the entity is being made, because the synchronisation reaches it before
        // this tick ends and a later assignment would miss the start of the first clip.
        kj::optionalComponent<AnimationComponent>(*figure)->animations = idleClips();
    };
    // The starting values differ from the expected ones, so the test also fails if the Actions
    // rule never runs.
    bool isCameraSetUp = false;
    int32_t startedClips = -1;
    world.tickRules[TickRule::Actions] = [&](TickContext&) {
        isCameraSetUp = component<CameraComponent>(camera).isProjectionSetUp;
        startedClips = component<AnimationComponent>(figure).primaryAnimationPlaybackQueue.items.count();
    };
    tick();
    EXPECT_TRUE(isCameraSetUp);
    EXPECT_EQ(startedClips, 1) << "its first clip started at once";
}

TEST_F(EntityStateSync, NewCamerasTakeTheFieldOfViewOfTheirRig)
{
    // The third-person rig wins over the first-person one when a camera has both: 40 and 50 give
    // 40. Without a rig the field of view is 100.
    const struct {
        bool hasThird, hasFirst;
        float expectedFov;
    } cases[] = {{true, true, 40.0f}, {false, true, 50.0f}, {false, false, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hasThird << c.hasFirst);
        std::vector<uint32_t> types{CameraComponent::s_typeId};
        if (c.hasThird)
            types.push_back(ThirdPersonCameraComponent::s_typeId);
        if (c.hasFirst)
            types.push_back(FirstPersonCameraComponent::s_typeId);
        kj::Entity* camera = commitEntity(types);
        if (c.hasThird)
            component<ThirdPersonCameraComponent>(camera).defaultFov = 40.0f;
        if (c.hasFirst)
            component<FirstPersonCameraComponent>(camera).defaultFov = 50.0f;
        world.syncEntityState();
        CameraComponent& made = component<CameraComponent>(camera);
        EXPECT_TRUE(made.isProjectionSetUp);
        EXPECT_EQ(made.fov, c.expectedFov);
        // The value is kept twice, on the component and on the camera it wraps, and both have to
        // agree.
        EXPECT_EQ(made.camera.fieldOfView, c.expectedFov);
        // Set up once: a later change of the rig leaves the camera alone.
        if (c.hasFirst)
            component<FirstPersonCameraComponent>(camera).defaultFov = 80.0f;
        world.syncEntityState();
        EXPECT_EQ(made.fov, c.expectedFov);
        // Each row commits its own camera, so the old one goes before the next is made.
        removeEntity(camera);
    }
}

TEST_F(EntityStateSync, ThirdPersonCamerasFollowTheScreenEveryTick)
{
    kj::Entity* camera = commitEntity({CameraComponent::s_typeId, ThirdPersonCameraComponent::s_typeId});
    // The viewport is the screen size times the scale with the fraction dropped: 1001 x 0.5 =
    // 500.5 gives 500, and 501 x 0.5 = 250.5 gives 250. The order of the last two rows matters: a
    // scale of 0 leaves the viewport alone, so the last row expects what the row before it set.
    const struct {
        int32_t width, height;
        float scale;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {{1280, 720, 1.0f, 1280, 720},
                 {1920, 1080, 0.75f, 1440, 810},
                 {1001, 501, 0.5f, 500, 250},
                 {0, 0, 1.0f, cameraClientSize().width, cameraClientSize().height}, // the window's size
                 {1280, 720, 0.0f, cameraClientSize().width, cameraClientSize().height}}; // kept as it was
    // One camera serves all rows, so a viewport that was set only at first sight would fail from
    // the second row on.
    for (const auto& c : cases) {
        world.screenSize = kj::Vector2<int32_t>(c.width, c.height);
        world.backbufferScale = c.scale;
        world.syncEntityState();
        const PerspectiveCamera& made = component<CameraComponent>(camera).camera;
        EXPECT_EQ(made.viewport.width, c.expectedWidth);
        EXPECT_EQ(made.viewport.height, c.expectedHeight);
        // A height of 0 would make the aspect infinite or not a number, which the rows with a zero
        // size or scale guard against.
        EXPECT_TRUE(std::isfinite(made.aspect) && made.aspect > 0.0f);
    }
}

TEST_F(EntityStateSync, LevitatingItemsDissolveOncePerTemplateInTheCaveDream)
{
    const struct {
        bool isCaveDream;
        EndingAlignment alignment;
        const char* expectedFlag; // null: none
    } cases[] = {{false, EndingAlignment::Last, nullptr},
                 {true, EndingAlignment::Last, "CommonItemDissolved"},
                 {true, EndingAlignment::Elves, "SignificantItemDissolved"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isCaveDream << int32_t(c.alignment));
        // The rows share one world and one template name. Without clearing both records,
        // Stone_Skull would enter the third row as already dissolved and the flags of earlier rows
        // would be counted again.
        quests.questFlags.clear();
        world.dissolvedTemplateNames.clear();
        if (c.isCaveDream)
            quests.questFlags.insert(kj::String("PlayerEntersCoboldCaveDream"));
        kj::Entity* items[3];
        for (kj::Entity*& item : items) {
            item = commitEntity({ItemComponent::s_typeId, TransformComponent::s_typeId});
            item->m_name = "Stone_Skull";
            component<ItemComponent>(item).levitatingOnArea = "Area_Levitate";
            component<ItemComponent>(item).endingAlignment = c.alignment;
        }
        component<ItemComponent>(items[2]).levitatingOnArea = kj::String(); // on the ground: no part in it
        world.syncEntityState();
        // The 2 is the dream's own flag plus one dissolve flag, although two items levitate: they
        // share a template, and the template counts once.
        EXPECT_EQ(quests.questFlags.count(), c.isCaveDream ? 2 : 0);
        if (c.expectedFlag) {
            EXPECT_TRUE(quests.questFlags.contains(kj::String(c.expectedFlag)));
            // The lookup gives a pointer to the stored bool, null when the name is absent, so
            // presence and value are checked apart.
            const bool* dissolved = world.dissolvedTemplateNames.find(kj::String("Stone_Skull"));
            ASSERT_NE(dissolved, nullptr);
            EXPECT_TRUE(*dissolved);
        } else {
            EXPECT_EQ(world.dissolvedTemplateNames.count(), 0);
        }
        for (kj::Entity* item : items)
            removeEntity(item);
    }
}

// A new character faces its transform's way, and a new AI takes its heading from that facing,
// so the characters are set up before the AIs; both only once.
TEST_F(EntityStateSync, NewCharactersFaceTheirWayBeforeNewAIsTakeTheirHeading)
{
    registeredView(shared::aiView);
    kj::Entity* guard = commitEntity({TransformComponent::s_typeId, CharacterMotionComponent::s_typeId,
                                      AIControlComponent::s_typeId, PhysicsComponent::s_typeId,
                                      AnimationComponent::s_typeId, InstanceComponent::s_typeId,
                                      SightComponent::s_typeId});
    component<TransformComponent>(guard).position = kj::Vector3<float>(3, 4, 5);
    // The facing is +y, whose heading is atan2(1, 0), a quarter turn or 1.5707963 radians.
    component<TransformComponent>(guard).orientation = kj::Quaternion::lookRotation(kj::Vector3<float>(0, 1, 0));
    world.syncEntityState();
    const CharacterMotionComponent& motion = component<CharacterMotionComponent>(guard);
    EXPECT_NEAR(motion.faceDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(motion.faceDirection.y, 1.0f, 1e-5f);
    EXPECT_EQ(motion.moveDirection, motion.faceDirection);
    const AIControlStatus& status = component<AIControlComponent>(guard).s;
    EXPECT_TRUE(status.isInited);
    EXPECT_NEAR(status.currentAngle.x, 1.5707963f, 1e-5f) << "the heading of the facing just set";
    // The AI remembers where it stood when it was set up, here (3, 4), as its origin.
    EXPECT_EQ(status.origin.x, 3.0f);
    EXPECT_EQ(status.origin.y, 4.0f);

    // Both inputs change before the second call. If the set-up ran again, the facing would leave
    // +y and the origin would move to 9.
    component<TransformComponent>(guard).orientation = kj::Quaternion();
    component<TransformComponent>(guard).position = kj::Vector3<float>(9, 9, 9);
    world.syncEntityState();
    EXPECT_NEAR(motion.faceDirection.y, 1.0f, 1e-5f) << "set up once";
    EXPECT_EQ(status.origin.x, 3.0f);
}

TEST_F(EntityStateSync, MirrorsTheWaterAndThePlayerAndExpandsNewDialogues)
{
    // The values travel in opposite directions: the water level goes from the world to the
    // component, the player's position and rotation from the transform to the world.
    world.waterLevel = 7.5f;
    kj::Entity* water = commitEntity({WaterComponent::s_typeId});
    kj::Entity* player = commitEntity({PlayerComponent::s_typeId, PlayerControlComponent::s_typeId,
                                       TransformComponent::s_typeId, InteractionComponent::s_typeId});
    component<TransformComponent>(player).position = kj::Vector3<float>(3, 4, 5);
    // Only the third component is nonzero, so finding the 1 at index 2 shows that the order of
    // components is kept.
    component<TransformComponent>(player).orientation = kj::Quaternion(0.0f, 0.0f, 1.0f, 0.0f);
    kj::Entity* talker = commitEntity({DialogueComponent::s_typeId});
    DialogueComponent& dialogue = component<DialogueComponent>(talker);
    dialogue.choices.append(choice("Greet"));
    dialogue.choices.append(choice("", "Greet"));
    world.syncEntityState();
    EXPECT_EQ(component<WaterComponent>(water).waterLevel, 7.5f);
    EXPECT_EQ(world.playerPosition, kj::Vector3<float>(3, 4, 5));
    EXPECT_EQ(world.playerRotation[2], 1.0f);
    EXPECT_TRUE(dialogue.isInited);
    EXPECT_EQ(dialogue.choices[1]->dialogueChoiceId, "Greet");
    // Set up once: a reference added later stays.
    dialogue.choices.append(choice("", "Greet"));
    world.syncEntityState();
    EXPECT_EQ(dialogue.choices[2]->useDialogueChoiceId, "Greet");
}

} // namespace
