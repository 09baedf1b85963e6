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

// The frames of a model's clip files as the import numbers them: the build writes
// "<Model>_<Clip>.pod" for every clip (tools/MakeModels), and the import counts their frames one
// file after the other in name order. Clip name to first and last frame; empty without clip files.
struct ModelClips {
    std::map<std::string, std::pair<int32_t, int32_t>> frames;
    int32_t frameCount = 0;
    std::vector<std::string> boneNames;
};

ModelClips importModelClips(const std::string& model)
{
    ModelClips clips;
    const std::string models = std::string(KJ_GENERATED_DATA_DIR) + "/Mods/Trevinor/Models/";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(models))
        if (entry.path().filename().string().rfind(model + "_", 0) == 0)
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    if (files.empty())
        return clips;
    kj::Array<kj::String> paths;
    paths.append((models + model + ".pod").c_str());
    for (const std::string& file : files)
        paths.append((models + file).c_str());
    kj::Array<ImportedModel> imported;
    kjtest::StderrCapture capture;
    importPodModel(imported, paths);
    std::istringstream log(capture.take());
    EXPECT_EQ(imported.size(), 1);
    if (imported.size() != 1)
        return clips;
    // After the files' names, the model's name and a line of frames per clip file.
    std::string line;
    while (std::getline(log, line) && line != "    " + model + ":") {
    }
    EXPECT_TRUE(log) << "no frames logged";
    for (const std::string& file : files) {
        int32_t first = -1, last = -1;
        if (!std::getline(log, line) || std::sscanf(line.c_str(), " %d-%d", &first, &last) != 2) {
            ADD_FAILURE() << model << ": no frames for " << file;
            return clips;
        }
        clips.frames[file.substr(model.size() + 1, file.size() - model.size() - 5)] = {first, last};
    }
    const StaticSkeleton& skeleton = *imported[0].staticSkeleton;
    clips.frameCount = skeleton.frameCount;
    for (int32_t b = 0; b < skeleton.boneCount; ++b)
        clips.boneNames.push_back(skeleton.boneNames[b].cStr());
    return clips;
}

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
    // Each is solid out to its drawn head.
    EXPECT_NE(wolf->getComponent<PhysicsComponent>()->shapes->find("Head"), nullptr);
    EXPECT_NE(sheep->getComponent<PhysicsComponent>()->shapes->find("Head"), nullptr);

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
        const ModelClips clips = importModelClips(c.model);
        ASSERT_EQ(int32_t(clips.frames.size()), c.clips);
        const std::map<std::string, std::pair<int32_t, int32_t>>& frames = clips.frames;
        EXPECT_EQ(clips.frameCount, std::prev(frames.end())->second.second + 1);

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
            for (const std::string& bone : clips.boneNames)
                sees = sees || bone == ai->sightBone.cStr();
            EXPECT_TRUE(sees) << ai->sightBone.cStr();
        }
    }
}

// Every clip that a shipped template names is in its model: each entry of a clip table gives the
// frames of one of the model's clip files (the file of its own name when there is one), every
// clip an action's sequence plays is in the actor's table, and a player's table holds the clips
// that the items he can equip put in place of his own, as his actions hold the sequences they
// name.
TEST_F(CreatureTemplates, EveryClipATemplateOrItsActionsNameIsInItsModel)
{
    kjtest::registerGameModels();
    kjtest::PackedData data;
    ASSERT_TRUE(data.pack());
    kj::AutoPtr<kj::EntityTemplateLibrary> library = data.loadTemplates(
        {"Entities/Sounds.txt", "Entities/Objects.txt", "Entities/Buildings.txt", "Entities/Quests.txt",
         "Entities/Creatures.txt", "Entities/Player.txt", "Entities/Items.txt", "Entities/Wildlife.txt",
         "Entities/Places.txt", "Entities/Dialogues.txt",
         "Entities/Encounters.txt", "Entities/Oakford.txt"});
    ASSERT_TRUE(library);
    std::vector<std::string> names;
    for (const auto& entry : library->templates())
        names.push_back(entry.key.cStr());
    std::sort(names.begin(), names.end());

    std::vector<kj::Entity*> entities;
    int id = 1000;
    for (const std::string& name : names) {
        entities.push_back(library->getTemplate(name.c_str())->instantiate(transaction(), id++));
        transaction().commit();
    }
    // What the items put in place of their owner's clips and sequences.
    std::map<std::string, std::string> itemClips, itemSequences;
    for (size_t i = 0; i < names.size(); ++i)
        if (const auto* item = entities[i] ? entities[i]->getComponent<ItemComponent>() : nullptr) {
            if (item->equipOwnerAnimationOverrides)
                for (const auto& entry : *item->equipOwnerAnimationOverrides)
                    itemClips[entry.value.cStr()] = names[i];
            if (item->useOwnerActionAnimationSequenceOverrides)
                for (const auto& entry : *item->useOwnerActionAnimationSequenceOverrides)
                    itemSequences[entry.value.cStr()] = names[i];
        }

    std::map<std::string, ModelClips> models;
    int32_t checked = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        kj::Entity* entity = entities[i];
        const auto* animation = entity ? entity->getComponent<AnimationComponent>() : nullptr;
        const auto* instance = entity ? entity->getComponent<InstanceComponent>() : nullptr;
        if (!animation || !instance || !animation->animations || instance->asset.getName().isEmpty())
            continue;
        const std::string model = instance->asset.getName().cStr();
        if (!models.count(model))
            models[model] = importModelClips(model);
        const ModelClips& clips = models[model];
        ASSERT_FALSE(clips.frames.empty()) << model << " has no clip files";
        ++checked;
        for (const auto& clip : *animation->animations) {
            SCOPED_TRACE(clip.key.cStr());
            ASSERT_EQ(clip.value.count(), 1);
            const std::pair<int32_t, int32_t> range{clip.value[0].startFrame, clip.value[0].endFrame};
            const auto own = clips.frames.find(clip.key.cStr());
            if (own != clips.frames.end()) {
                EXPECT_EQ(range, own->second) << "the frames of its clip file";
                continue;
            }
            bool isAFile = false;
            for (const auto& file : clips.frames)
                isAFile = isAFile || file.second == range;
            EXPECT_TRUE(isAFile) << "frames " << range.first << "-" << range.second << " are no clip file of " << model;
        }
        const auto* actions = entity->getComponent<ActionComponent>();
        if (actions) {
            for (const auto& sequence : actions->animationSequences)
                for (const AnimationDesc& desc : sequence.value)
                    EXPECT_NE(animation->animations->find(desc.animationName), nullptr)
                        << "the sequence " << sequence.key.cStr() << " plays " << desc.animationName.cStr();
        }
        if (entity->getComponent<PlayerComponent>()) {
            for (const auto& [clip, item] : itemClips)
                EXPECT_NE(animation->animations->find(kj::String(clip.c_str())), nullptr) << item << " puts in " << clip;
            for (const auto& [sequence, item] : itemSequences)
                EXPECT_TRUE(actions && actions->animationSequences.find(kj::String(sequence.c_str())))
                    << item << " plays " << sequence;
        }
    }
    EXPECT_GE(checked, 8) << "the wanderer, the fox, the village's figures and the animals";
}

} // namespace
