// The game's models as the build writes them (tools/MakeModels) import and pack.
#include "data/MeshBuffers.h"
#include "data/PodImport.h"
#include "engine/math/Geometry.h"

#include "support/CaptureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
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
                 {"LightSphere-02.pod", {"LightSphere-02"}},
                 {"Wolf.pod", {"Wolf"}},
                 {"Sheep.pod", {"Sheep"}},
                 {"Hare.pod", {"Hare"}},
                 {"AshSpear.pod", {"AshSpear"}}};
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

// Solid models are closed and seen from outside: every triangle turns counter-clockwise towards
// the side its vertex normals face, so back-face culling keeps the near side. The foliage clumps
// kept on the CPU are drawn from both sides and the world's water plane lies open.
TEST(GameModelsTest, EverySolidModelsTrianglesFaceTheirNormals)
{
    for (const auto& entry : std::filesystem::directory_iterator(kModels)) {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".pod" || file.find('_') != std::string::npos)
            continue;
        SCOPED_TRACE(file);
        for (const ImportedModel& model : importGroup({file.c_str()})) {
            if (model.name.contains("CPU"))
                continue;
            const Mesh& mesh = model.mesh;
            int32_t facing = 0, away = 0;
            for (int32_t i = 0; i + 2 < mesh.indices.count(); i += 3) {
                const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
                const kj::Vector3<float> n = cross(mesh.positions[b] - mesh.positions[a], mesh.positions[c] - mesh.positions[a]);
                if (n.lengthSquared() < 1e-12f)
                    continue;
                const kj::Vector3<float> normal = mesh.normals[a] + mesh.normals[b] + mesh.normals[c];
                (dot(n, normal) > 0.0f ? facing : away) += 1;
            }
            EXPECT_GT(facing, 0) << model.name.cStr();
            EXPECT_EQ(away, 0) << model.name.cStr();
        }
    }
}

// The terrain baker stands a foliage clump on the ground by its mesh's own +Z: each blade rises
// along Z from its root at 0 and is lit from above, like the ground. (Built Y up like the other
// models, the clumps lay flat with their normals sideways and glared in a low sun.)
TEST(GameModelsTest, FoliageClumpsStandAlongTheirMeshsZ)
{
    int32_t clumps = 0;
    for (const char* file : {"GrassTuft.pod", "DryGrassTuft.pod", "Fern.pod", "Reeds.pod"}) {
        SCOPED_TRACE(file);
        for (const ImportedModel& model : importGroup({file})) {
            const Mesh& mesh = model.mesh;
            ASSERT_GT(mesh.positions.count(), 0);
            kj::Vector3<float> lo, hi;
            kj::computeBounds(mesh.positions.data(), uint32_t(mesh.positions.count()), lo, hi);
            EXPECT_EQ(lo.z, 0.0f) << "rooted at the ground";
            EXPECT_GT(hi.z, 0.2f) << "standing up";
            for (const auto& n : mesh.normals)
                EXPECT_EQ(n.z, 1.0f);
            ++clumps;
        }
    }
    EXPECT_EQ(clumps, 4);
}

// A rigid part is drawn in its model's root frame: a tree's crown is built where it stands, on
// top of its trunk, and the door's handle at the height of a hand.
TEST(GameModelsTest, ChildPartsAreBuiltInTheirRootsFrame)
{
    const auto bounds = [](const ImportedModel& model) {
        std::pair<kj::Vector3<float>, kj::Vector3<float>> box;
        kj::computeBounds(model.mesh.positions.data(), uint32_t(model.mesh.positions.count()), box.first, box.second);
        return box;
    };
    const auto lowest = [&](const ImportedModel& model) { return bounds(model).first.y; };
    const auto highest = [&](const ImportedModel& model) { return bounds(model).second.y; };
    for (const char* file : {"Tree.pod", "OakTree.pod", "BirchTree.pod", "SpruceTree.pod"}) {
        SCOPED_TRACE(file);
        const kj::Array<ImportedModel> tree = importGroup({file});
        ASSERT_EQ(tree.size(), 2);
        EXPECT_GT(lowest(tree[1]), 0.9f) << "the crown stands above the ground";
        EXPECT_LT(lowest(tree[1]), highest(tree[0])) << "and on the trunk";
    }
    const kj::Array<ImportedModel> door = importGroup({"Door.pod"});
    ASSERT_EQ(door.size(), 2);
    EXPECT_NEAR(lowest(door[1]), 0.98f, 1e-4f);
}

// The world's water is drawn from its mesh's own coordinates, centred under the camera: a flat
// sheet at height 0 reaching past the far plane (400 units) on every side.
TEST(GameModelsTest, TheWaterPlaneIsAFlatSheetWiderThanTheView)
{
    const kj::Array<ImportedModel> models = importGroup({"WorldWaterPlane.pod"});
    ASSERT_EQ(models.size(), 1);
    kj::Vector3<float> lo, hi;
    kj::computeBounds(models[0].mesh.positions.data(), uint32_t(models[0].mesh.positions.count()), lo, hi);
    EXPECT_EQ(lo.z, 0.0f);
    EXPECT_EQ(hi.z, 0.0f);
    for (const float edge : {-lo.x, hi.x, -lo.y, hi.y})
        EXPECT_GT(edge, 400.0f * 1.4143f) << "the view's corners stay over water";
}

// The figure's clips in name order: FloatInAir (frames 0-32), then the walk (33-56).
TEST(GameModelsTest, FigureWalksOnItsSkeleton)
{
    std::string log;
    const kj::Array<ImportedModel> models =
        importGroup({"Figure.pod", "Figure_FloatInAir.pod", "Figure_Walk.pod"}, &log);
    EXPECT_NE(log.find("    Figure:\n      0-32\n      33-56\n      57 frames in total.\n"), std::string::npos) << log;
    ASSERT_EQ(models.size(), 1);
    const ImportedModel& figure = models[0];
    ASSERT_TRUE(figure.staticSkeleton);
    // Armature to ArmR, and the two bones worn items hang from.
    EXPECT_EQ(figure.staticSkeleton->boneCount, 10);
    EXPECT_EQ(figure.staticSkeleton->frameCount, 57);
    EXPECT_EQ(figure.skinningInfo.bonePerVertex, 4);
    EXPECT_EQ(figure.skinningInfo.boneIds.size(), 9);
    EXPECT_EQ(figure.staticSkeleton->boneNames[figure.skinningInfo.rootIndex], "Spine1");
    // The legs swing: LegL's rotation differs a quarter cycle in.
    int32_t legL = -1;
    for (int32_t i = 0; i < figure.staticSkeleton->boneCount; ++i)
        if (figure.staticSkeleton->boneNames[i] == "LegL")
            legL = i;
    ASSERT_GE(legL, 0);
    const SkeletonAnimation& walk = *figure.animation;
    EXPECT_GT(std::abs(walk.at(33 + 6, legL).rotation.x - walk.at(33, legL).rotation.x), 0.2f);
    // Floating, the arms are raised out to the sides all through, and the loop ends as it began.
    for (const char* arm : {"ArmL", "ArmR"}) {
        int32_t bone = -1;
        for (int32_t i = 0; i < figure.staticSkeleton->boneCount; ++i)
            if (figure.staticSkeleton->boneNames[i] == arm)
                bone = i;
        ASSERT_GE(bone, 0);
        for (int32_t frame = 0; frame <= 32; ++frame)
            EXPECT_LT(std::abs(walk.at(frame, bone).rotation.w), std::cos(0.9f)) << arm << " frame " << frame;
        EXPECT_NEAR(walk.at(32, bone).rotation.z, walk.at(0, bone).rotation.z, 1e-5f) << arm;
    }
}

// Worn items hang from bones of their own: the right hand's at the end of the right arm, the
// back's on the spine.
TEST(GameModelsTest, TheFiguresWornItemsHangFromTheHandAndTheBack)
{
    const kj::Array<ImportedModel> models = importGroup({"Figure.pod", "Figure_FloatInAir.pod", "Figure_Walk.pod"});
    ASSERT_EQ(models.size(), 1);
    const StaticSkeleton& skeleton = *models[0].staticSkeleton;
    auto index = [&](const char* name) {
        for (int32_t i = 0; i < skeleton.boneCount; ++i)
            if (skeleton.boneNames[i] == name)
                return i;
        return -1;
    };
    const struct {
        const char* bone;
        const char* parent;
    } cases[] = {{"Weapon_R", "ArmR"}, {"Back", "Spine1"}};
    for (const auto& c : cases) {
        const int32_t bone = index(c.bone);
        ASSERT_GE(bone, 0) << c.bone;
        EXPECT_EQ(int32_t(skeleton.boneParents[bone]), index(c.parent)) << c.bone;
    }
}

// The figure faces +x with its left on +y: its right arm and leg, and the hand its weapon hangs
// from, are on its right (-y), its left ones on its left, as it walks.
TEST(GameModelsTest, TheFiguresRightHandIsOnItsRight)
{
    const kj::Array<ImportedModel> models = importGroup({"Figure.pod", "Figure_FloatInAir.pod", "Figure_Walk.pod"});
    ASSERT_EQ(models.size(), 1);
    const StaticSkeleton& skeleton = *models[0].staticSkeleton;
    const struct {
        const char* bone;
        float side;
    } cases[] = {{"ArmR", -1.0f}, {"LegR", -1.0f}, {"Weapon_R", -1.0f}, {"ArmL", 1.0f}, {"LegL", 1.0f}};
    // The walk's first frame and one a quarter cycle in.
    for (const int32_t frame : {33, 39}) {
        DynamicSkeleton posed;
        posed.localPoses.resize(skeleton.boneCount);
        for (int32_t i = 0; i < skeleton.boneCount; ++i)
            posed.localPoses[i] = skeleton.getPose(frame, i);
        posed.computeModelPoses({0.0f, 0.0f, 0.0f}, kj::Quaternion(), 1.0f, skeleton, false);
        for (const auto& c : cases) {
            int32_t bone = -1;
            for (int32_t i = 0; i < skeleton.boneCount; ++i)
                if (skeleton.boneNames[i] == c.bone)
                    bone = i;
            ASSERT_GE(bone, 0) << c.bone;
            EXPECT_GT(posed.modelPoses[bone].translation.y * c.side, 0.1f) << c.bone << " at frame " << frame;
        }
    }
}

} // namespace
