// The creature templates of the game's own data, packed as the build packs Trevinor.data, read
// back through the archive after the files before them, instantiated and committed.
#include "data/PodImport.h"
#include "data/components/ComponentTypes.h"
#include "engine/core/Path.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTemplateParser.h"
#include "engine/io/FileStream.h"
#include "engine/io/ZipFileSystem.h"

#include "support/CaptureSupport.h"
#include "support/PackedDataSupport.h"
#include "support/EntityDatabaseSupport.h"
#include "support/FileSupport.h"
#include "support/GameModelsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using CreatureTemplates = kjtest::DatabaseTest;

TEST_F(CreatureTemplates, EveryCreatureFromThePackedArchiveBecomesAnEntity)
{
    kjtest::registerGameModels(); // the creatures name the models the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt"});
    ASSERT_TRUE(library);
    int id = 200;
    for (const char* name : {"Sheep", "Wolf", "WolfBite", "ShepherdsCrook", "LooseBoulder"}) {
        kj::EntityTemplate* creature = library->getTemplate(name);
        ASSERT_NE(creature, nullptr) << name;
        creature->instantiate(transaction(), id++);
    }
    transaction().commit();

    // A sheep: the creature's body, eyes and mind, with a flock's settings on top.
    kj::Entity* sheep = kj::EntityDatabase::findEntity(200);
    ASSERT_NE(sheep, nullptr);
    EXPECT_EQ(sheep->componentCount(), 13);
    const auto* sheepAi = sheep->getComponent<AIControlComponent>();
    EXPECT_EQ(sheepAi->wanderDistance, 12.0f);
    EXPECT_EQ(sheepAi->waitTimeRange.y, 8.0f);
    EXPECT_FALSE(sheepAi->aggressive);
    const auto* sheepFaction = sheep->getComponent<FactionComponent>();
    EXPECT_TRUE(sheepFaction->ownFactionBits.test(factionNumber("Sheep")));
    EXPECT_TRUE(sheepFaction->fleeFromFactionBits.test(factionNumber("Wolves")));
    EXPECT_TRUE(sheepFaction->hostileFactionBits.none());
    EXPECT_EQ(sheep->getComponent<HealthComponent>()->health, 30.0f);
    EXPECT_EQ((*sheep->getComponent<HealthComponent>()->deathSetFlags)[0], "A sheep was lost");
    const auto* body = sheep->getComponent<PhysicsComponent>()->shapes->find("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->type, CollisionShapeType::Capsule);
    EXPECT_EQ(body->offset.z, 0.8f);
    EXPECT_EQ(sheep->getComponent<SightComponent>()->interactionSensor->radius, 2.0f);
    EXPECT_EQ(sheep->getComponent<HideComponent>()->hideMax, 80.0f);
    EXPECT_EQ(sheep->getComponent<StaminaComponent>()->regenerationPerSecond, 15.0f);
    EXPECT_EQ(sheep->getComponent<SpawnBoundingBoxComponent>()->type, CollisionShapeType::Capsule);

    // The wolf hunts what the sheep fears, with the creature's sight and a stomp and an eater of
    // its own; the sheep and the wolf share the creature's shape table.
    kj::Entity* wolf = kj::EntityDatabase::findEntity(201);
    ASSERT_NE(wolf, nullptr);
    EXPECT_EQ(wolf->componentCount(), 17);
    const auto* wolfAi = wolf->getComponent<AIControlComponent>();
    EXPECT_EQ(wolfAi->sightFOV, 200.0f);
    EXPECT_EQ(wolfAi->sightBone, "Head");
    ASSERT_EQ(wolfAi->permittedRoads.count(), 1);
    EXPECT_EQ(wolfAi->permittedRoads[0], "Main");
    ASSERT_NE(wolf->getComponent<InstanceComponent>(), nullptr) << "the AI's view needs its box";
    ASSERT_NE(wolf->getComponent<AnimationComponent>(), nullptr);
    const auto* wolfActions = wolf->getComponent<ActionComponent>();
    bool bites = false, growls = false, threatens = false;
    for (const ActionDesc& desc : wolfActions->actions) {
        bites = bites || (desc.name == "AttackPrimary" && desc.useSpawns && (*desc.useSpawns)[0].templateName == "WolfBite");
        growls = growls || desc.name == "Alert";
        threatens = threatens || desc.name == "Threaten";
    }
    EXPECT_TRUE(bites && growls && threatens) << "bites, growls when it notices a foe, threatens";
    EXPECT_NE(wolfActions->animationSequences.find("Threaten"), nullptr);
    const auto* wolfFaction = wolf->getComponent<FactionComponent>();
    EXPECT_TRUE(wolfFaction->hostileFactionBits.test(factionNumber("Sheep")));
    EXPECT_TRUE(wolfFaction->hostileFactionBits.test(factionNumber("Shepherds")));
    EXPECT_TRUE(wolfFaction->hostileFactionBits.test(factionNumber("Player")));
    EXPECT_TRUE(wolfFaction->friendFactionBits == wolfFaction->ownFactionBits);
    EXPECT_TRUE((wolfFaction->ownFactionBits & sheepFaction->fleeFromFactionBits).any());
    EXPECT_TRUE(wolf->getComponent<AIControlComponent>()->aggressive);
    EXPECT_EQ(wolf->getComponent<AIControlComponent>()->attackPrimaryRange.y, 2.5f);
    EXPECT_EQ((*wolf->getComponent<HealthComponent>()->takeDamageActions)[0].action, "Yelp");
    EXPECT_EQ(wolf->getComponent<StaminaComponent>()->stamina, 140.0f);
    EXPECT_EQ(wolf->getComponent<StaminaComponent>()->regenerationPerSecond, 15.0f);
    EXPECT_EQ(wolf->getComponent<StompComponent>()->sensor->radius, 1.2f);
    EXPECT_EQ(wolf->getComponent<EatComponent>()->duration, 4.0f);
    EXPECT_EQ(wolf->getComponent<EatComponent>()->sensor->offset.x, 0.6f);
    // Killed, it sets its flag and throws out its coins and pelt before it goes.
    EXPECT_EQ((*wolf->getComponent<HealthComponent>()->deathSetFlags)[0], "A wolf was killed");
    EXPECT_TRUE(wolf->getComponent<HealthComponent>()->removeEntityAfterDeath);
    EXPECT_GT(wolf->getComponent<InventoryComponent>()->money, 0);
    EXPECT_NE(wolf->getComponent<ExperienceComponent>(), nullptr);
    EXPECT_EQ(wolf->getComponent<PhysicsComponent>()->shapes.get(),
              sheep->getComponent<PhysicsComponent>()->shapes.get());

    kj::Entity* bite = kj::EntityDatabase::findEntity(202);
    ASSERT_NE(bite, nullptr);
    const auto* change = bite->getComponent<HealthChangeComponent>();
    EXPECT_EQ(change->amount, -12.0f);
    EXPECT_TRUE(change->dieOnImpact);
    EXPECT_EQ(change->hitSoundAffectorName, "fang");
    EXPECT_EQ(change->sensor.type, CollisionShapeType::Sphere);
    EXPECT_NE(bite->getComponent<PhysicsComponent>(), nullptr) << "only a body with physics gets its sensor's shape";
    EXPECT_EQ(change->targetId, -1);
    EXPECT_EQ(change->affectedEntities.count(), 0);

    kj::Entity* crook = kj::EntityDatabase::findEntity(203);
    ASSERT_NE(crook, nullptr);
    const auto* follow = crook->getComponent<FollowComponent>();
    EXPECT_EQ(follow->maxFollowers, 5);
    EXPECT_TRUE(follow->factionBits.test(factionNumber("Sheep")));
    EXPECT_EQ(follow->sensor->radius, 10.0f);
    EXPECT_EQ(crook->getComponent<PhysicsComponent>()->shapes->find("Shaft")->boxExtents.z, 0.9f);
    EXPECT_EQ(crook->getComponent<CollisionDamageComponent>()->dealDamage, 4.0f);

    kj::Entity* boulder = kj::EntityDatabase::findEntity(204);
    ASSERT_NE(boulder, nullptr);
    EXPECT_EQ(boulder->getComponent<TransformComponent>()->scale, 1.5f);
    const auto* rock = boulder->getComponent<PhysicsComponent>();
    EXPECT_TRUE(rock->isDynamicOnTouch);
    EXPECT_EQ(rock->materialName, "Stone");
    EXPECT_EQ(rock->bounciness, 0.1f);
    EXPECT_EQ(boulder->getComponent<CollisionDamageComponent>()->internalDamage, 5.0f);
    EXPECT_TRUE(boulder->getComponent<SpawnBoundingBoxComponent>()->relative);
}

// Each creature's clip table names the frames of its model's clip files: the build writes
// "<Model>_<Clip>.pod" for every clip (tools/MakeModels), the import numbers their frames one file
// after the other in name order, and the template's start and end frames must be those. Every
// animation the creature's actions play is in the table, and the model has the bone it sees from.
TEST_F(CreatureTemplates, EachCreaturesClipTableNamesTheFramesOfItsModelsClipFiles)
{
    kjtest::registerGameModels(); // the creatures name the models the build makes
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt", "Entities/Wildlife.txt"});
    ASSERT_TRUE(library);
    const std::string models = std::string(KJ_GENERATED_DATA_DIR) + "/Mods/Trevinor/Models/";
    struct Case {
        const char* templateName;
        const char* model;
        int32_t clips;
    } cases[] = {{"Wolf", "Wolf", 11}, {"WolfLeader", "Wolf", 11}, {"Sheep", "Sheep", 8}, {"Hare", "Hare", 8}};
    int id = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templateName);
        kj::EntityTemplate* found = library->getTemplate(c.templateName);
        ASSERT_NE(found, nullptr);
        kj::Entity* entity = found->instantiate(transaction(), id++);
        transaction().commit();
        const auto* instance = entity->getComponent<InstanceComponent>();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->asset.getName(), c.model);

        // The model's clip files in name order, and the frames the import gives each.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(models))
            if (entry.path().filename().string().rfind(std::string(c.model) + "_", 0) == 0)
                files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        ASSERT_EQ(int32_t(files.size()), c.clips);
        kj::Array<kj::String> paths;
        paths.append((models + c.model + ".pod").c_str());
        for (const std::string& file : files)
            paths.append((models + file).c_str());
        kj::Array<ImportedModel> imported;
        kjtest::StderrCapture capture;
        importPodModel(imported, paths);
        std::istringstream log(capture.take());
        ASSERT_EQ(imported.size(), 1);
        std::map<std::string, std::pair<int32_t, int32_t>> frames;
        // After the files' names, the model's name and a line of frames per clip file.
        std::string line;
        while (std::getline(log, line) && line != std::string("    ") + c.model + ":") {
        }
        ASSERT_TRUE(log) << "no frames logged";
        for (const std::string& file : files) {
            int32_t first = -1, last = -1;
            ASSERT_TRUE(std::getline(log, line));
            ASSERT_EQ(std::sscanf(line.c_str(), " %d-%d", &first, &last), 2) << line;
            frames[file.substr(std::strlen(c.model) + 1, file.size() - std::strlen(c.model) - 5)] = {first, last};
        }
        const StaticSkeleton& skeleton = *imported[0].staticSkeleton;
        EXPECT_EQ(skeleton.frameCount, std::prev(frames.end())->second.second + 1);

        const auto* animation = entity->getComponent<AnimationComponent>();
        ASSERT_NE(animation, nullptr);
        ASSERT_TRUE(animation->animations);
        EXPECT_EQ(animation->animations->count(), c.clips) << "every clip file has its entry";
        for (const auto& clip : *animation->animations) {
            SCOPED_TRACE(clip.key.cStr());
            const auto at = frames.find(clip.key.cStr());
            ASSERT_NE(at, frames.end()) << "no clip file";
            ASSERT_EQ(clip.value.count(), 1);
            EXPECT_EQ(clip.value[0].startFrame, at->second.first);
            EXPECT_EQ(clip.value[0].endFrame, at->second.second);
            EXPECT_EQ(clip.value[0].fps, 30);
        }
        for (const char* looping : {"Idle", "Walk"})
            EXPECT_TRUE((*animation->animations->find(looping))[0].looping) << looping;
        if (const kj::Array<AnimationInfo>* death = animation->animations->find("Death")) {
            EXPECT_FALSE((*death)[0].looping) << "the body stays down";
        }

        for (const auto& sequence : entity->getComponent<ActionComponent>()->animationSequences)
            for (const AnimationDesc& desc : sequence.value)
                EXPECT_NE(animation->animations->find(desc.animationName), nullptr) << desc.animationName.cStr();
        if (const auto* ai = entity->getComponent<AIControlComponent>()) {
            bool sees = false;
            for (int32_t b = 0; b < skeleton.boneCount; ++b)
                sees = sees || skeleton.boneNames[b] == ai->sightBone;
            EXPECT_TRUE(sees) << ai->sightBone.cStr();
        }
    }
}

} // namespace
