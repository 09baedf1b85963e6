// The game's models as the build writes them (tools/MakeModels) import and pack.
#include "data/MeshBuffers.h"
#include "data/PodImport.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kModels = std::string(KJ_GENERATED_DATA_DIR) + "/Mods/Trevinor/Models/";
const std::string kTextures = std::string(KJ_GENERATED_DATA_DIR) + "/Mods/Trevinor/Textures/";

kj::Array<ImportedModel> importGroup(std::initializer_list<const char*> files, std::string* log = nullptr)
{
    kj::Array<kj::String> paths;
    for (const char* file : files)
        paths.append((kModels + file).c_str());
    kj::Array<ImportedModel> models;
    kjtest::StderrCapture capture;
    importPodModel(models, paths);
    const std::string text = capture.take();
    if (log)
        *log = text;
    return models;
}

TEST(GameModelsTest, EveryModelImportsAndPacksWithItsTextures)
{
    struct Case {
        const char* file;
        std::vector<std::string> nodes;
    } cases[] = {{"Crate.pod", {"Crate"}},
                 {"Rock.pod", {"Rock"}},
                 {"Tree.pod", {"Tree", "Tree_Leaves_Alpha"}},
                 {"Door.pod", {"Door", "Door_Handle"}},
                 {"Figure.pod", {"Figure"}},
                 {"LightSphere-02.pod", {"LightSphere-02"}}};
    kj::Array<uint16_t> indexScratch;
    kj::Array<uint8_t> vertexScratch;
    for (const Case& c : cases) {
        const kj::Array<ImportedModel> models = importGroup({c.file});
        ASSERT_EQ(size_t(models.size()), c.nodes.size()) << c.file;
        for (int32_t i = 0; i < models.size(); ++i) {
            const ImportedModel& model = models[i];
            EXPECT_EQ(model.name, c.nodes[size_t(i)].c_str());
            PackedMeshBuffers packed;
            EXPECT_TRUE(packMeshBuffers(model.mesh, indexScratch, vertexScratch, false, packed, model.name.cStr()));
            EXPECT_EQ(packed.firstClampedVertex, -1) << model.name.cStr();
            for (const kj::String* texture : {&model.albedoTextureName, &model.normalTextureName,
                                              &model.roughnessTextureName, &model.alphaTextureName}) {
                if (!texture->isEmpty()) {
                    EXPECT_TRUE(std::filesystem::exists(kTextures + texture->cStr() + ".dds")) << texture->cStr();
                }
            }
        }
    }
    const kj::Array<ImportedModel> tree = importGroup({"Tree.pod"});
    EXPECT_EQ(tree[1].parentName, "Tree");
    EXPECT_EQ(tree[1].alphaTextureName, "Leaves-Alpha");
}

// Every model file the build makes, the world's trees, stones, fixtures and foliage included:
// each mesh node packs, finds its textures (a foliage clump kept on the CPU names the foliage
// atlas's entry instead) and stays small enough for a software renderer to draw by the hundred.
TEST(GameModelsTest, EveryMadeModelPacksWithinItsBudget)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kModels))
        if (entry.path().extension() == ".pod" && entry.path().stem().string().find('_') == std::string::npos)
            files.push_back(entry.path().filename().string());
    EXPECT_GE(files.size(), 20u);
    kj::Array<uint16_t> indexScratch;
    kj::Array<uint8_t> vertexScratch;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::string log;
        const kj::Array<ImportedModel> models = importGroup({file.c_str()}, &log);
        ASSERT_GT(models.size(), 0) << log;
        EXPECT_EQ(std::string(models[0].name.cStr()).find(file.substr(0, file.size() - 4)), 0u)
            << "the root node is named after the file";
        int32_t triangles = 0;
        for (const ImportedModel& model : models) {
            triangles += model.mesh.indices.count() / 3;
            PackedMeshBuffers packed;
            EXPECT_TRUE(packMeshBuffers(model.mesh, indexScratch, vertexScratch, false, packed, model.name.cStr()));
            if (model.name.contains("CPU")) {
                EXPECT_EQ(model.albedoTextureName, "Foliage-Albedo-Atlas-Grass");
                EXPECT_EQ(model.mesh.tangents.count(), model.mesh.positions.count());
                continue;
            }
            for (const kj::String* texture : {&model.albedoTextureName, &model.normalTextureName,
                                              &model.roughnessTextureName})
                EXPECT_TRUE(std::filesystem::exists(kTextures + texture->cStr() + ".dds")) << texture->cStr();
        }
        EXPECT_LE(triangles, 600);
    }
}

TEST(GameModelsTest, FigureWalksOnItsSkeleton)
{
    std::string log;
    const kj::Array<ImportedModel> models = importGroup({"Figure.pod", "Figure_Walk.pod"}, &log);
    EXPECT_NE(log.find("    Figure:\n      0-23\n      24 frames in total.\n"), std::string::npos) << log;
    ASSERT_EQ(models.size(), 1);
    const ImportedModel& figure = models[0];
    ASSERT_TRUE(figure.staticSkeleton);
    EXPECT_EQ(figure.staticSkeleton->boneCount, 8);
    EXPECT_EQ(figure.staticSkeleton->frameCount, 24);
    EXPECT_EQ(figure.skinningInfo.bonePerVertex, 4);
    EXPECT_EQ(figure.skinningInfo.boneIds.size(), 7);
    EXPECT_EQ(figure.staticSkeleton->boneNames[figure.skinningInfo.rootIndex], "Spine1");
    // The legs swing: LegL's rotation differs a quarter cycle in.
    int32_t legL = -1;
    for (int32_t i = 0; i < figure.staticSkeleton->boneCount; ++i)
        if (figure.staticSkeleton->boneNames[i] == "LegL")
            legL = i;
    ASSERT_GE(legL, 0);
    const SkeletonAnimation& walk = *figure.animation;
    EXPECT_GT(std::abs(walk.at(6, legL).rotation.x - walk.at(0, legL).rotation.x), 0.2f);
}

} // namespace
