// The interaction, progression, portal and world-effect components in entities: the component
// flag under clone and copy, a template block of each parsed into an entity and committed, and
// the game's own templates of Entities/Places.txt from the packed data archive.
#include "data/components/ComponentTypes.h"

#include "support/EntityDatabaseSupport.h"
#include "support/EntityTemplateSupport.h"
#include "support/GameModelsSupport.h"
#include "support/PackedDataSupport.h"
#include "support/TypeListSupport.h"

#include <gtest/gtest.h>

namespace {

using ThisIssuesComponents =
    kjtest::TypeList<InteractionComponent, LevelUpComponent, ExperienceComponent, ExitPortalComponent, EntrancePortalComponent,
             WaterComponent, ScreenTransitionComponent, FocusBoneComponent, SleepComponent, GrowthComponent,
             CinematicCameraComponent, TimeAndWeatherChangerComponent, TeleportComponent>;

using PlacesTemplates = kjtest::DatabaseTest;

// One block per component, each naming fields of several kinds. The world is spelt as a record
// here; the game reads it by name once the in-game state has installed its parser.
const char kEveryComponent[] = R"(
Everything {
    InteractionComponent {
        isEnabled = false
        type = Steal
        unlockItems = ['Lockpick']
        guardedInteractions = [ { interactionId = 'Chest' dialogueChoiceId = 'Caught' } { interactionId = 'Altar' } ]
        replaceableItems = [ { requiredItem = 'Flour' resultItem = 'Bread' } ]
        playerOrientationOffset = (0, 0, 90)
        FAR_otherTargetFocusCountRange = (2, 4)
        focusTrackOffset = (0, 0, 1.5)
        allowedTargetFactions = ['Guards']
        setTimeOfDayAtTextSequenceEnd = 20
    }
    LevelUpComponent { level = 4 levelUpSpawns = [ { templateName = 'Sparkles' } ] maxHealthIncreaseMultiplierOnLevelUp = 1.2 }
    ExperienceComponent { fingerprints = [7 9] isExperienceGrantingRequested = true experience = 30 }
    ExitPortalComponent {
        world = { identifier = 'Cellar' filename = 'Interiors/Cellar' }
        entrance = 'Stairs'
        enterRadius = 2
        openSoundPitchRange = (0.5, 2)
        isOpen = false
    }
    EntrancePortalComponent {}
    WaterComponent { waterLevel = 1.25 }
    ScreenTransitionComponent { enter = 0 masterIntensity = 1 fullyTransitionedFrameCount = 1 }
    FocusBoneComponent { bone = 'Spine' }
    SleepComponent { sleepUntil = 6 isPlayerAbleToSleep = false addFlagsOnWakeUp = ['Woke'] }
    GrowthComponent { durationRangeInHours = (2, 3) duration = 5000 startWorldTime = 120.5 }
    CinematicCameraComponent { cameras = [ { textSide = Right cameraSlot = 3 } ] activeCameraIndex = 0 }
    TimeAndWeatherChangerComponent { changers = [ { uniqueId = 'Dusk' timeOfDay = 19 setFlags = ['Evening'] } ] }
    TeleportComponent { teleportToEntrance = 'Dock' cost = 12 isTeleportationEnabled = true }
}
)";

// Runs the text through parser, transaction and commit, then reads the entity back. Fields named
// in the block must carry their written values; several unnamed ones are read too, to show that
// parsing a block leaves the other defaults in place.
TEST_F(PlacesTemplates, ABlockOfEachComponentReachesTheCommittedEntity)
{
    auto library = kjtest::loadText(kEveryComponent);
    // The template only adds to the transaction; the entity is looked up after the commit, under
    // the id 50 passed here.
    library->getTemplate("Everything")->instantiate(transaction(), 50);
    transaction().commit();
    kj::Entity* entity = kj::EntityDatabase::findEntity(50);
    ASSERT_NE(entity, nullptr);
    // One component per block in the text, the empty EntrancePortalComponent block included.
    EXPECT_EQ(entity->componentCount(), 13);

    const auto* interaction = entity->getComponent<InteractionComponent>();
    ASSERT_NE(interaction, nullptr);
    EXPECT_FALSE(interaction->isEnabled);
    EXPECT_EQ(interaction->type, InteractionType::Steal);
    ASSERT_EQ(interaction->unlockItems.count(), 1);
    // Checked for presence with ASSERT before it is dereferenced, as are the other optional lists
    // below, so a missing list ends the test instead of crashing it.
    ASSERT_TRUE(interaction->guardedInteractions);
    ASSERT_EQ(interaction->guardedInteractions->count(), 2);
    EXPECT_EQ((*interaction->guardedInteractions)[0].dialogueChoiceId, "Caught");
    // The 'Altar' entry names only its interactionId, so this true is the default of a list
    // element.
    EXPECT_TRUE((*interaction->guardedInteractions)[1].isRequiredToBeAwareOfPlayer);
    ASSERT_EQ(interaction->replaceableItems.count(), 1);
    EXPECT_EQ(interaction->replaceableItems[0].resultItem, "Bread");
    // The text gives angles in degrees and the field holds a quaternion. A turn of 90 about z has
    // z = sin(45°) and w = cos(45°), both about 0.7071068. The conversion goes through
    // trigonometry, hence a tolerance rather than exact equality.
    EXPECT_NEAR(interaction->playerOrientationOffset.z, 0.7071068f, 1e-6f);
    EXPECT_NEAR(interaction->playerOrientationOffset.w, 0.7071068f, 1e-6f);
    EXPECT_EQ(interaction->FAR_otherTargetFocusCountRange.y, 4);
    // An optional field: naming it in the block is what gives it a value. The text's 1.5 is exact
    // in binary, so plain equality works.
    ASSERT_TRUE(interaction->focusTrackOffset.hasValue());
    EXPECT_EQ(interaction->focusTrackOffset.value().z, 1.5f);
    ASSERT_TRUE(interaction->allowedTargetFactions);
    EXPECT_EQ((*interaction->allowedTargetFactions)[0], "Guards");
    EXPECT_FALSE(interaction->allowedTargetFactionBits.any()) << "filled by the spawn rule, not the template";
    EXPECT_EQ(interaction->setTimeOfDayAtTextSequenceEnd, 20.0f);
    // Not named in the block, so this is the default.
    EXPECT_EQ(interaction->interactionCameraFov, 45.0f);

    const auto* levelUp = entity->getComponent<LevelUpComponent>();
    ASSERT_NE(levelUp, nullptr);
    EXPECT_EQ(levelUp->level, 4);
    // Setting level to 4 does not pull this field along; it keeps its default of 1 after parsing
    // and commit.
    EXPECT_EQ(levelUp->levelOfCharacterStats, 1);
    ASSERT_TRUE(levelUp->levelUpSpawns);
    EXPECT_EQ((*levelUp->levelUpSpawns)[0].templateName, "Sparkles");
    // 1.2 has no exact binary form, but the parsed value must round to the same float as the
    // literal.
    EXPECT_EQ(levelUp->maxHealthIncreaseMultiplierOnLevelUp, 1.2f);
    EXPECT_EQ(levelUp->experienceRequiredToLevelUp, 1);

    const auto* experience = entity->getComponent<ExperienceComponent>();
    ASSERT_NE(experience, nullptr);
    // The list is written [7 9], without a comma, and must still give two elements.
    ASSERT_EQ(experience->fingerprints.count(), 2);
    EXPECT_EQ(experience->fingerprints[1], 9);
    EXPECT_TRUE(experience->isExperienceGrantingRequested);
    EXPECT_EQ(experience->experience, 30);

    const auto* exit = entity->getComponent<ExitPortalComponent>();
    ASSERT_NE(exit, nullptr);
    // The world is a nested record in the text, and both of its strings must arrive.
    EXPECT_EQ(exit->world.identifier, "Cellar");
    EXPECT_EQ(exit->world.filename, "Interiors/Cellar");
    EXPECT_EQ(exit->entrance, "Stairs");
    ASSERT_TRUE(exit->enterRadius.hasValue());
    EXPECT_EQ(exit->enterRadius.value(), 2.0f);
    // The pitch range is written as (0.5, 2), while the volume range checked next is left out and
    // shows its default.
    EXPECT_EQ(exit->openSoundPitchRange.y, 2.0f);
    EXPECT_EQ(exit->openSoundVolumeRange.x, 1.0f);
    EXPECT_FALSE(exit->isOpen);
    // Unlike enterRadius, this optional is not named and must stay empty instead of holding a zero
    // position.
    EXPECT_FALSE(exit->entrancePosition.hasValue());

    // An empty block must still create its component; presence is all there is to check.
    EXPECT_NE(entity->getComponent<EntrancePortalComponent>(), nullptr);
    ASSERT_NE(entity->getComponent<WaterComponent>(), nullptr);
    EXPECT_EQ(entity->getComponent<WaterComponent>()->waterLevel, 1.25f);

    const auto* fade = entity->getComponent<ScreenTransitionComponent>();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->enter, 0.0f);
    EXPECT_EQ(fade->masterIntensity, 1.0f);
    EXPECT_EQ(fade->fullyTransitionedFrameCount, 1);
    // This default sits beside three written fields, and the world change request must likewise
    // stay unset.
    EXPECT_EQ(fade->masterIntensityFadeStartPoint, 0.1f);
    EXPECT_FALSE(fade->worldChangeRequest.hasValue());

    const auto* focus = entity->getComponent<FocusBoneComponent>();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->bone, "Spine");
    // The template supplies the bone by name only. The index is still -1 after the commit, so
    // nothing on this path resolves it.
    EXPECT_EQ(focus->boneIndex, -1);

    const auto* sleep = entity->getComponent<SleepComponent>();
    ASSERT_NE(sleep, nullptr);
    EXPECT_EQ(sleep->sleepUntil, 6.0f);
    EXPECT_FALSE(sleep->isPlayerAbleToSleep);
    ASSERT_EQ(sleep->addFlagsOnWakeUp.count(), 1);

    const auto* growth = entity->getComponent<GrowthComponent>();
    ASSERT_NE(growth, nullptr);
    EXPECT_EQ(growth->durationRangeInHours.y, 3.0f);
    // Taken as written: the range of 2 to 3 hours in the same block neither replaces nor limits
    // the 5000.
    EXPECT_EQ(growth->duration, 5000.0);
    EXPECT_EQ(growth->startWorldTime, 120.5);
    EXPECT_EQ(growth->startStateRange.y, 1.0f);

    const auto* camera = entity->getComponent<CinematicCameraComponent>();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->cameras.count(), 1);
    // The enum is written as the bare word Right. The duration of -1 further down is the default
    // of a list element, since the block names only two fields of the camera.
    EXPECT_EQ(camera->cameras[0].textSide, DialogueTextSide::Right);
    EXPECT_EQ(camera->cameras[0].cameraSlot, 3);
    EXPECT_EQ(camera->cameras[0].duration, -1.0f);
    EXPECT_EQ(camera->activeCameraIndex, 0);

    const auto* weather = entity->getComponent<TimeAndWeatherChangerComponent>();
    ASSERT_NE(weather, nullptr);
    ASSERT_EQ(weather->changers.count(), 1);
    EXPECT_EQ(weather->changers[0].uniqueId, "Dusk");
    EXPECT_EQ(weather->changers[0].timeOfDay, 19.0f);
    // Left out of the changer, so the default of -1 shows, next to the written time of day of 19.
    EXPECT_EQ(weather->changers[0].timeOfDayStepMultiplier, -1.0f);
    ASSERT_EQ(weather->changers[0].setFlags.count(), 1);

    const auto* teleport = entity->getComponent<TeleportComponent>();
    ASSERT_NE(teleport, nullptr);
    EXPECT_EQ(teleport->teleportToEntrance, "Dock");
    EXPECT_EQ(teleport->cost, 12);
    EXPECT_TRUE(teleport->isTeleportationEnabled);
    // Default again; the block names only the entrance, the cost and the enabled flag.
    EXPECT_EQ(teleport->eldestKingActivationDistance, -1.0f);
}

// The game's template files, packed as the build packs them.
TEST_F(PlacesTemplates, ThePlacesFromThePackedDataArchive)
{
    // The crypt hatch draws a model the build makes.
    kjtest::registerGameModels();
    // The archive has to be packed before templates can be loaded from it, and each step is
    // asserted because everything after it depends on the result.
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates({"Entities/Places.txt"});
    ASSERT_TRUE(library);
    // The order fixes the entity ids: names[i] becomes entity 300 + i. CryptHatch is 300, InnBed
    // 303, InnMorning 306, BellTowerShots 307, NightWatchman 309 and Baker 311. Inserting a name
    // shifts the ids after it, and a change in length also moves the upper bound 312 used in the
    // search below.
    const char* const names[] = {"CryptHatch", "CryptStairs", "MillPond",       "InnBed",     "WildGarlic",
                                 "NorthStone", "InnMorning",  "BellTowerShots", "WorldFade",  "NightWatchman",
                                 "WatchmanBounty", "Baker"};
    int32_t id = 300;
    for (const char* name : names) {
        kj::EntityTemplate* entityTemplate = library->getTemplate(name);
        // Stops at the first missing template, before the pointer is used, and names it.
        ASSERT_NE(entityTemplate, nullptr) << name;
        entityTemplate->instantiate(transaction(), id++);
    }
    // All twelve entities go in with one commit, which must come before the lookups by id.
    transaction().commit();

    // Every component of these types appears in the file.
    ThisIssuesComponents::forEach([]<class T>() {
        // One entity with the component is enough. Once found is true the || skips the remaining
        // lookups, and the check sits after the loop so that a failure is reported once per
        // component type, by name.
        bool found = false;
        for (int32_t entityId = 300; entityId < 312; ++entityId)
            found = found || kj::EntityDatabase::findEntity(entityId)->getComponent<T>() != nullptr;
        EXPECT_TRUE(found) << kj::typeOf<T>()->name;
    });

    // Entity 300 is CryptHatch. Its portal names a single world file and therefore has no compound
    // world descriptions.
    const kj::Entity* hatch = kj::EntityDatabase::findEntity(300);
    const auto* portal = hatch->getComponent<ExitPortalComponent>();
    EXPECT_EQ(portal->world.filename, "Dungeon-Crypt");
    EXPECT_TRUE(portal->compoundWorldDescs.isEmpty());
    EXPECT_EQ(portal->entrance, "Crypt Stairs");
    EXPECT_EQ(hatch->getComponent<InteractionComponent>()->type, InteractionType::OpenPortal);

    // Entity 303 is InnBed, which combines a SleepComponent with an interaction that repositions
    // the player.
    const kj::Entity* bed = kj::EntityDatabase::findEntity(303);
    EXPECT_EQ(bed->getComponent<SleepComponent>()->sleepUntil, 7.0f);
    EXPECT_TRUE(bed->getComponent<InteractionComponent>()->isPlayerRepositioned);

    // Entity 306 is InnMorning. Its second changer resets the weather changer whose id is the
    // template's own name, and holds -1 as time of day, which is no hour of a clock.
    const auto* changers = kj::EntityDatabase::findEntity(306)->getComponent<TimeAndWeatherChangerComponent>();
    ASSERT_EQ(changers->changers.count(), 2);
    EXPECT_EQ(changers->changers[1].resetWeatherChangerIds[0], "InnMorning");
    EXPECT_EQ(changers->changers[1].timeOfDay, -1.0f);

    // Entity 307 is BellTowerShots. The count is asserted before the second shot is indexed.
    const auto* shots = kj::EntityDatabase::findEntity(307)->getComponent<CinematicCameraComponent>();
    ASSERT_EQ(shots->cameras.count(), 2);
    EXPECT_FALSE(shots->cameras[0].isPlayerHudDisplayed);
    EXPECT_EQ(shots->cameras[1].textSide, DialogueTextSide::Left);

    // Entity 309 is NightWatchman. The interaction id he guards is spelt like the hatch's template
    // name, so renaming one in the data calls for a look at the other.
    const kj::Entity* watchman = kj::EntityDatabase::findEntity(309);
    const auto* talk = watchman->getComponent<InteractionComponent>();
    ASSERT_TRUE(talk->guardedInteractions);
    EXPECT_EQ((*talk->guardedInteractions)[0].interactionId, "CryptHatch");
    EXPECT_FALSE((*talk->guardedInteractions)[0].isRepeating);
    // The file sets 40, clearly apart from the default of 1 seen in the previous test.
    EXPECT_EQ(watchman->getComponent<LevelUpComponent>()->experienceRequiredToLevelUp, 40);

    // Entity 311 is Baker, the last name in the list. Two replacement entries are asserted before
    // the second is read.
    const auto* baker = kj::EntityDatabase::findEntity(311)->getComponent<InteractionComponent>();
    EXPECT_EQ(baker->type, InteractionType::ReplaceItems);
    ASSERT_EQ(baker->replaceableItems.count(), 2);
    EXPECT_EQ(baker->replaceableItems[1].resultItem, "Cake");
}

} // namespace
