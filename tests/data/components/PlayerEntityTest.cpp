// The components of the player's entities (cameras, control, pick-up and throw, head tracking,
// the player's records, debug motion): the component flag under clone and copy, a template block
// of each parsed into an entity and committed, and the game's own templates of
// Entities/Player.txt from the packed data archive.
#include "data/components/ComponentTypes.h"
#include "engine/core/Path.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"

#include "support/PackedDataSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/FileSupport.h"
#include "support/GameModelsSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using PlayerEntityTemplates = kjtest::DatabaseTest;

// One block per component, each naming fields of several kinds.
const char kEveryComponent[] = R"(
Everything {
    CameraComponent { near = 0.5 far = 250 fov = 80 }
    FirstPersonCameraComponent { defaultOffset = (0, 0.1, 1.7) yawSpeed = 2 pitchRange = (-60, 60) }
    ThirdPersonCameraComponent { defaultDistance = 5 targetingFov = 45 snapOnCollision = false collisionLimitedDistance = 9 }
    InteractionCameraComponent {
        currentCameraParams = { fov = 30 dofFocalPlane = 2.5 easingSpeed = 4 }
        positionA = (1, 2, 3)
        easingSpeed = 1.5
        isNextMoveOutCut = true
    }
    PlayerControlComponent {
        teleportToPosition = (12, -7)
        dreamType = 'Marsh'
        talkEntityId = 9
        isInGameControlAllowed = false
    }
    PickUpThrowComponent { throwMaxStrength = 20 focusedEntity = 5 }
    DebugMotionComponent { moveDirection = (1, 0, 0) }
    CameraFollowComponent { smoothMove = true distanceMultiplier = 1.25 }
    HeadTrackingComponent {
        headTracking = true
        eyeMovementMax = (0.1, 0.2)
        trackers = { 'Idle' : [ { boneName = 'Head' verticalSpeed = 0.6 } ] }
    }
    PlayerComponent { consumedItems = ['Apple'] forbiddenAreaPrevPoint = (4, 5, 6) face = Removed }
    PlayerConfigComponent { playerTemplateNames = ['Hero' 'Wolf'] currentPlayerIndex = 1 shelvedPlayer = { templateName = 'Hero' chance = 25 } }
}
)";

// The block goes through parse, instantiate and commit, and the entity is then read back by id.
// For each component the test checks a field the block names and one it leaves out, so it covers
// both the parsed values and the defaults that a partial block must leave in place. For example,
// DebugMotionComponent gets its moveDirection from the text and keeps a defaultSpeed of 10.
TEST_F(PlayerEntityTemplates, ABlockOfEachComponentReachesTheCommittedEntity)
{
    // The frame number is the one field here without a text form: the archive carries it,
    // templates cannot set it.
    EXPECT_NE(kjtest::loadError("P { PlayerControlComponent { inGameControlMinFrame = 3 } }\n")
                  .find("trying to parse unsupported type u32"),
              std::string::npos);

    auto library = kjtest::loadText(kEveryComponent);
    // The id 40 is picked here and is the key for the lookup below, which comes after the commit
    // because the test is about the committed entity.
    library->getTemplate("Everything")->instantiate(transaction(), 40);
    transaction().commit();
    kj::Entity* entity = kj::EntityDatabase::findEntity(40);
    // ASSERT leaves the test at once; with EXPECT the lines below would go on to dereference a
    // null entity.
    ASSERT_NE(entity, nullptr);
    // One for each component named inside Everything. A component added to the block needs this
    // number raised, and a component that is dropped, or pulled in without being named, shows up
    // here even if no check below looks at it.
    EXPECT_EQ(entity->componentCount(), 11);

    const auto* camera = entity->getComponent<CameraComponent>();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->near, 0.5f);
    EXPECT_EQ(camera->far, 250.0f);
    EXPECT_EQ(camera->fov, 80.0f);
    // The fov = 80 of the block lands in the component's own field. The camera nested in the
    // component still has 60 after the commit, so nothing on this path carries the one over to the
    // other.
    EXPECT_EQ(camera->camera.fieldOfView, 60.0f);

    const auto* first = entity->getComponent<FirstPersonCameraComponent>();
    ASSERT_NE(first, nullptr);
    // 1.7 has no exact float, so this exact comparison holds only if the parser rounds the text to
    // the same float as the literal 1.7f. The same goes for the other decimal fractions compared
    // below, such as 0.2 and 0.6.
    EXPECT_EQ(first->defaultOffset.z, 1.7f);
    EXPECT_EQ(first->yawSpeed, 2.0f);
    EXPECT_EQ(first->pitchRange.x, -60.0f);
    // Left out of the block, so the component's default has to survive the parsing of its
    // neighbours.
    EXPECT_EQ(first->defaultFov, 70.0f);

    const auto* third = entity->getComponent<ThirdPersonCameraComponent>();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->defaultDistance, 5.0f);
    EXPECT_EQ(third->targetingFov, 45.0f);
    EXPECT_FALSE(third->snapOnCollision);
    EXPECT_EQ(third->collisionLimitedDistance, 9.0f);
    EXPECT_EQ(third->snapDistance, 0.005f);

    const auto* interaction = entity->getComponent<InteractionCameraComponent>();
    ASSERT_NE(interaction, nullptr);
    // An optional field has to be seen to hold a value before value() is read, hence an ASSERT in
    // front of each such read.
    ASSERT_TRUE(interaction->currentCameraParams.hasValue());
    const CameraParams& params = interaction->currentCameraParams.value();
    EXPECT_EQ(params.fov, 30.0f);
    ASSERT_TRUE(params.dofFocalPlane.hasValue());
    EXPECT_EQ(params.dofFocalPlane.value(), 2.5f);
    ASSERT_TRUE(params.easingSpeed.hasValue());
    // The name easingSpeed occurs twice in this block, 4 inside the braces of currentCameraParams
    // and 1.5 on the component itself. Checking both shows that a nested record keeps its fields
    // apart from those of the component around it.
    EXPECT_EQ(params.easingSpeed.value(), 4.0f);
    // Defaults hold inside a nested record too: the braces name three of its fields, and this one
    // is not among them.
    EXPECT_EQ(params.smoothingBlendSpeed, 1.0f);
    ASSERT_TRUE(interaction->positionA.hasValue());
    EXPECT_EQ(interaction->positionA.value().z, 3.0f);
    // An optional that the block does not name stays empty, which is different from holding a zero
    // position.
    EXPECT_FALSE(interaction->interactionTargetPosition.hasValue());
    ASSERT_TRUE(interaction->easingSpeed.hasValue());
    EXPECT_EQ(interaction->easingSpeed.value(), 1.5f);
    EXPECT_TRUE(interaction->isNextMoveOutCut);

    const auto* control = entity->getComponent<PlayerControlComponent>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->inGameControlMinFrame, 0u);
    ASSERT_TRUE(control->teleportToPosition.hasValue());
    EXPECT_EQ(control->teleportToPosition.value().y, -7.0f);
    EXPECT_EQ(control->dreamType, "Marsh");
    // The test creates no entity 9, nor the entity 5 that focusedEntity names below. The ids
    // arrive as the plain numbers written in the block.
    EXPECT_EQ(control->talkEntityId, 9);
    EXPECT_FALSE(control->isInGameControlAllowed);
    // An entity id that is not named stays at -1, not 0.
    EXPECT_EQ(control->arrestedEntityId, -1);

    const auto* pickUp = entity->getComponent<PickUpThrowComponent>();
    ASSERT_NE(pickUp, nullptr);
    EXPECT_EQ(pickUp->throwMaxStrength, 20.0f);
    EXPECT_EQ(pickUp->focusedEntity, 5);
    EXPECT_EQ(pickUp->strengthMultiplier, -1.0f);

    const auto* motion = entity->getComponent<DebugMotionComponent>();
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->moveDirection.x, 1.0f);
    EXPECT_EQ(motion->defaultSpeed, 10.0f);

    const auto* follow = entity->getComponent<CameraFollowComponent>();
    ASSERT_NE(follow, nullptr);
    EXPECT_TRUE(follow->smoothMove);
    EXPECT_EQ(follow->distanceMultiplier, 1.25f);
    EXPECT_EQ(follow->smoothingBlend, -1.0f) << "not named: the camera rule starts it from smoothMove";

    const auto* tracking = entity->getComponent<HeadTrackingComponent>();
    ASSERT_NE(tracking, nullptr);
    // An optional flag has three states, so it takes two checks: an optional holding false would
    // pass this line and fail the next.
    ASSERT_TRUE(tracking->headTracking.hasValue());
    EXPECT_TRUE(tracking->headTracking.value());
    EXPECT_EQ(tracking->eyeMovementMax.y, 0.2f);
    EXPECT_EQ(tracking->eyeMovementScale.x, 0.5f);
    // The map's key is the quoted text before the colon and its value is an array of records, so
    // one name can hold several trackers. The lookup gives a pointer that is null for a missing
    // key.
    const kj::Array<TargetTracker>* idle = tracking->trackers.find("Idle");
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(idle->count(), 1);
    EXPECT_EQ((*idle)[0].boneName, "Head");
    EXPECT_EQ((*idle)[0].verticalSpeed, 0.6f);
    // Filling the map does not choose a set from it: the pointer to the active trackers is still
    // null after the commit.
    EXPECT_EQ(tracking->activeTrackers, nullptr);

    const auto* player = entity->getComponent<PlayerComponent>();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->consumedItems.count(), 1);
    EXPECT_EQ(player->consumedItems[0], "Apple");
    ASSERT_TRUE(player->forbiddenAreaPrevPoint.hasValue());
    EXPECT_EQ(player->forbiddenAreaPrevPoint.value().y, 5.0f);
    // The block writes this value as a bare word, Removed, while strings such as 'Apple' stand in
    // quotes.
    EXPECT_EQ(player->face, PlayerFace::Removed);
    EXPECT_EQ(player->inventoryFocusTimer, -1.0f);

    const auto* config = entity->getComponent<PlayerConfigComponent>();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->playerTemplateNames.count(), 2);
    // The names in the list are separated by a space alone, so 'Hero' 'Wolf' has to give two
    // entries, with Wolf at index 1.
    EXPECT_EQ(config->playerTemplateNames[1], "Wolf");
    EXPECT_EQ(config->currentPlayerIndex, 1);
    EXPECT_EQ(config->shelvedPlayer.templateName, "Hero");
    EXPECT_EQ(config->shelvedPlayer.chance, 25);
    // The nested record names templateName and chance only, so its scale keeps the default.
    EXPECT_EQ(config->shelvedPlayer.scaleFactor, 1.0f);
}

// The game's template files, packed as the build packs them, with Entities/Player.txt after the
// world's default list.
TEST_F(PlayerEntityTemplates, ThePlayersTemplatesFromThePackedDataArchive)
{
    kjtest::registerGameModels(); // the wanderer is drawn with the figure the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Player.txt"});
    ASSERT_TRUE(library);
    // The ids follow the order of the names in the loop: GameCamera 200, Wanderer 201, Fox 202,
    // DebugFlyer 203 and GameCameraFirstPerson 204. The lookups below use these numbers directly,
    // so a new name belongs at the end of the list; anywhere else it shifts the ids after it.
    int id = 200;
    for (const char* name : {"GameCamera", "Wanderer", "Fox", "DebugFlyer", "GameCameraFirstPerson"}) {
        kj::EntityTemplate* entityTemplate = library->getTemplate(name);
        ASSERT_NE(entityTemplate, nullptr) << name;
        entityTemplate->instantiate(transaction(), id++);
    }
    // All five entities are made in one transaction and appear with this single commit.
    transaction().commit();

    kj::Entity* camera = kj::EntityDatabase::findEntity(200);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getComponent<CameraComponent>()->far, 400.0f);
    EXPECT_EQ(camera->getComponent<ThirdPersonCameraComponent>()->defaultFov, 65.0f);
    EXPECT_EQ(camera->getComponent<ThirdPersonCameraComponent>()->pitchRange.y, 60.0f);
    EXPECT_EQ(camera->getComponent<FirstPersonCameraComponent>(), nullptr) << "seen from behind";
    // The first-person camera has both view components, with the same third-person defaultFov of
    // 65 as GameCamera. What tells the two apart here is whether a FirstPersonCameraComponent is
    // present.
    kj::Entity* eyes = kj::EntityDatabase::findEntity(204);
    ASSERT_NE(eyes, nullptr);
    EXPECT_EQ(eyes->getComponent<FirstPersonCameraComponent>()->defaultOffset.z, 1.65f);
    EXPECT_EQ(eyes->getComponent<ThirdPersonCameraComponent>()->defaultFov, 65.0f);

    kj::Entity* wanderer = kj::EntityDatabase::findEntity(201);
    ASSERT_NE(wanderer, nullptr);
    // This counts the whole set, including components that no line below asks for, so a component
    // added to or removed from the wanderer's template changes it. The fox is held to the same
    // number further down.
    EXPECT_EQ(wanderer->componentCount(), 23);
    EXPECT_NE(wanderer->getComponent<InstanceComponent>(), nullptr) << "the figure";
    ASSERT_NE(wanderer->getComponent<StatComponent>(), nullptr) << "what his weapon adds to his damage counts";
    EXPECT_EQ(wanderer->getComponent<StatComponent>()->damageBase, 0.0f);
    ASSERT_NE(wanderer->getComponent<AnimationComponent>(), nullptr);
    // The clips are looked up by name, so each of these names has to stay a key of the animation
    // map; the failure message says which one is missing.
    for (const char* clip : {"Idle", "Walk", "Sprint", "FloatInAir"})
        EXPECT_NE(wanderer->getComponent<AnimationComponent>()->animations->find(clip), nullptr) << clip;
    EXPECT_TRUE(wanderer->getComponent<CameraFollowComponent>()->smoothMove);
    // The hands' actions of picking up, lifting and opening; sleeping, waking at a campfire and
    // collapsing; the stretch of a level gained and the fall off a mine; throwing, the right
    // hand's strike, digging and kicking, the flute, the dodge and getting up again.
    ASSERT_NE(wanderer->getComponent<ActionComponent>(), nullptr);
    // An exact count, so an action added to the template has to be counted here as well as given a
    // sequence for the loop below.
    EXPECT_EQ(wanderer->getComponent<ActionComponent>()->actions.count(), 17);
    // Each plays a sequence of its own; the flute's comes from the flute it holds.
    for (const ActionDesc& action : wanderer->getComponent<ActionComponent>()->actions) {
        const kj::String sequence = action.name == "Flute" ? kj::String("Flute_Yours") : action.defaultAnimationSequence;
        EXPECT_TRUE(wanderer->getComponent<ActionComponent>()->animationSequences.find(sequence) != nullptr)
            << action.name.cStr();
    }
    EXPECT_EQ(wanderer->getComponent<LevelUpComponent>()->levelUpAction, "LevelUp");
    // The loop above covers default sequences and the flute's. This one is asked for by its own
    // name, so it has to exist whether or not an action has it as its default.
    EXPECT_TRUE(wanderer->getComponent<ActionComponent>()->animationSequences.find("LiftFailed") != nullptr);
    // What the player view, the save and the rules of life need of a player.
    EXPECT_NE(wanderer->getComponent<InteractionComponent>(), nullptr);
    EXPECT_NE(wanderer->getComponent<InventoryComponent>(), nullptr);
    EXPECT_NE(wanderer->getComponent<HealthComponent>(), nullptr);
    // Stamina for sprinting, dodging, jumping, throwing and swimming, which comes back.
    const StaminaComponent* stamina = wanderer->getComponent<StaminaComponent>();
    ASSERT_NE(stamina, nullptr);
    EXPECT_EQ(stamina->stamina, 100.0f);
    // The rate and the two costs below are only required to be above zero. Tuning them in the data
    // leaves the test alone, while a zero, which would mean no recovery or a free sprint or dodge,
    // fails it.
    EXPECT_GT(stamina->regenerationPerSecond, 0.0f);
    EXPECT_GT(wanderer->getComponent<CharacterMotionComponent>()->sprintStaminaCostPerSecond, 0.0f);
    EXPECT_GT(wanderer->getComponent<CharacterMotionComponent>()->dodgeStaminaCost, 0.0f);
    EXPECT_TRUE(wanderer->getComponent<InteractionCameraComponent>()->easingSpeed.hasValue());
    EXPECT_NE(wanderer->getComponent<PlayerComponent>(), nullptr);
    // What it notices and what it can reach, for its interaction targets.
    ASSERT_NE(wanderer->getComponent<SightComponent>(), nullptr);
    // Both sensors have to be set; one without the other fails.
    EXPECT_TRUE(wanderer->getComponent<SightComponent>()->sensor && wanderer->getComponent<SightComponent>()->interactionSensor);
    // Where the player is, for the rules that follow its place.
    EXPECT_NE(wanderer->getComponent<QuestComponent>(), nullptr);
    EXPECT_EQ(wanderer->getComponent<PlayerControlComponent>()->impulseInterval, 0.4f);
    const auto* tracking = wanderer->getComponent<HeadTrackingComponent>();
    ASSERT_EQ(tracking->trackers.count(), 2);
    // The next line reads the second tracker of this set, so the count is asserted first.
    ASSERT_EQ(tracking->trackers.find("Idle")->count(), 2);
    EXPECT_EQ((*tracking->trackers.find("Idle"))[1].maxVerticalAngle, 45.0f);
    // How it moves: the feet tell the motion rule when it stands.
    EXPECT_GT(wanderer->getComponent<CharacterMotionComponent>()->terminalVelocity, 0.0f);
    const auto& shapes = *wanderer->getComponent<PhysicsComponent>()->shapes;
    EXPECT_NE(shapes.find("Feet"), nullptr);
    EXPECT_NE(shapes.find("Body"), nullptr);
    EXPECT_NE(wanderer->getComponent<EventSoundComponent>()->events.find("Jump_Landing"), nullptr);
    // The dust at its feet when it runs over sand.
    const auto* spawner = wanderer->getComponent<AttachmentSpawnerComponent>();
    // The order matters: the component is tested before its member, so a missing spawner fails the
    // check without being dereferenced.
    ASSERT_TRUE(spawner && spawner->groundParticleSpawns);
    ASSERT_EQ(spawner->groundParticleSpawns->count(), 1);
    EXPECT_EQ((*spawner->groundParticleSpawns)[0].templateName, "RunningDust");

    // The fox takes the wanderer's components with its own changes.
    kj::Entity* fox = kj::EntityDatabase::findEntity(202);
    ASSERT_NE(fox, nullptr);
    EXPECT_EQ(fox->componentCount(), 23);
    const auto* config = fox->getComponent<PlayerConfigComponent>();
    ASSERT_EQ(config->playerTemplateNames.count(), 2);
    // The index is checked through the list it points into, so this holds in whichever order the
    // two names stand, as long as the fox's index picks the fox.
    EXPECT_EQ(config->playerTemplateNames[config->currentPlayerIndex], "Fox");
    EXPECT_EQ(fox->getComponent<PickUpThrowComponent>()->throwMaxStrength, 6.0f);
    EXPECT_EQ(fox->getComponent<PickUpThrowComponent>()->throwChargeTime, 1.2f);
    const auto* foxTracking = fox->getComponent<HeadTrackingComponent>();
    EXPECT_TRUE(foxTracking->isEnabled);
    // The wanderer has two sets, one of them Idle, and the fox names an Idle of its own. Merging
    // key by key would leave two sets; a count of one shows that the whole map was replaced.
    ASSERT_EQ(foxTracking->trackers.count(), 1) << "the fox's sets replace the wanderer's";
    EXPECT_EQ((*foxTracking->trackers.find("Idle"))[0].maxHorizontalAngle, 110.0f);

    kj::Entity* flyer = kj::EntityDatabase::findEntity(203);
    ASSERT_NE(flyer, nullptr);
    // The test above shows 10 as the speed of a component that does not name it, so 25 has to come
    // from the template.
    EXPECT_EQ(flyer->getComponent<DebugMotionComponent>()->defaultSpeed, 25.0f);
    EXPECT_FALSE(flyer->getComponent<CameraFollowComponent>()->testCameraCollision);
}

} // namespace
