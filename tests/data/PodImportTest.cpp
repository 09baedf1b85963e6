/*
 * Writes small pod scenes, reads or imports them again and compares the results, or the exact
 * error text, with what the scene was given. The tests start from the figure scene of the support
 * code, made for a chosen number of frames, and change just the fields they are about. The
 * file-level tests call readPodScene, which returns false and fills in a reason. The import tests
 * save scenes through the fixture's write and call importPodModel, which throws on failure and
 * logs to stderr, so a StderrCapture stands before each call. In a list of paths the model file
 * comes first, and the files after it add their frames in list order.
 */
#include "data/PodImport.h"

#include "engine/core/Exception.h"

#include "support/CaptureSupport.h"
#include "support/FileSupport.h"
#include "support/PodSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Sizes are compared before the bytes, so memcmp never runs past the shorter buffer, and two empty
// buffers are equal without memcmp being called on them.
bool sameData(const PodData& a, const PodData& b)
{
    return a.type == b.type && a.components == b.components && a.stride == b.stride &&
           a.data.size() == b.data.size() &&
           (a.data.isEmpty() || std::memcmp(a.data.data(), b.data.data(), size_t(a.data.size())) == 0);
}

// Compares bytes and not values, so floats have to come back bit for bit: 0.0 and -0.0 would count
// as different.
template <typename T>
bool sameArray(const kj::Array<T>& a, const kj::Array<T>& b)
{
    return a.size() == b.size() && (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size()) * sizeof(T)) == 0);
}

// Sends a five-frame scene through the writer and the reader in memory and compares nodes, meshes,
// textures and materials.
TEST(PodFileTest, WrittenSceneReadsBackTheSame)
{
    const PodScene scene = kjtest::podFigureScene(5);
    const kj::Array<uint8_t> bytes = writePodScene(scene);
    PodScene back;
    kj::String error;
    ASSERT_TRUE(readPodScene(bytes.data(), size_t(bytes.size()), back, error)) << error.cStr();
    EXPECT_EQ(back.meshNodeCount, 2);
    EXPECT_EQ(back.frameCount, 5);
    // Checked before the loop, which uses one index for both node lists.
    ASSERT_EQ(back.nodes.size(), scene.nodes.size());
    for (int32_t i = 0; i < scene.nodes.size(); ++i) {
        const PodNode& a = scene.nodes[i];
        const PodNode& b = back.nodes[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.meshIndex, b.meshIndex);
        EXPECT_EQ(a.materialIndex, b.materialIndex);
        EXPECT_EQ(a.parentIndex, b.parentIndex);
        EXPECT_EQ(a.animFlags, b.animFlags);
        EXPECT_TRUE(sameArray(a.positions, b.positions) && sameArray(a.rotations, b.rotations) &&
                    sameArray(a.scales, b.scales))
            << i;
    }
    ASSERT_EQ(back.meshes.size(), 2);
    for (int32_t m = 0; m < 2; ++m) {
        const PodMesh& a = scene.meshes[m];
        const PodMesh& b = back.meshes[m];
        EXPECT_EQ(a.vertexCount, b.vertexCount);
        EXPECT_EQ(a.faceCount, b.faceCount);
        EXPECT_TRUE(sameData(a.vertices, b.vertices) && sameData(a.normals, b.normals) &&
                    sameData(a.faces, b.faces) && sameData(a.boneIndices, b.boneIndices) &&
                    sameData(a.boneWeights, b.boneWeights))
            << m;
        ASSERT_EQ(b.texCoords.size(), 1);
        EXPECT_TRUE(sameData(a.texCoords[0], b.texCoords[0]));
        EXPECT_TRUE(sameArray(a.batchBones, b.batchBones) && sameArray(a.batchBoneCounts, b.batchBoneCounts));
    }
    ASSERT_EQ(back.textures.size(), 3);
    EXPECT_EQ(back.textures[2].fileName, "Crate-Bump.dds");
    // A material names its textures by index: 2 is the Crate-Bump entry checked just above, and -1
    // means that it has none.
    EXPECT_EQ(back.materials[1].bumpTexture, 2);
    EXPECT_EQ(back.materials[1].opacityTexture, -1);
}

// Every cut of a valid file, and each damaged reference, is refused with a reason.
TEST(PodFileTest, DamagedScenesAreRefusedWithAReason)
{
    const kj::Array<uint8_t> bytes = writePodScene(kjtest::podFigureScene(3));
    // Samples the cut points in steps of 7, starting at 0, which is an empty file. The cut stays
    // below the full size, so no pass sees a complete scene.
    for (int32_t cut = 0; cut < bytes.size(); cut += 7) {
        PodScene scene;
        kj::String error;
        EXPECT_FALSE(readPodScene(bytes.data(), size_t(cut), scene, error)) << cut;
        EXPECT_FALSE(error.isEmpty()) << cut;
    }
    // Each row changes one thing in a good scene and gives a part of the reason expected for it.
    // In the parent row a node is its own parent. The two large face counts aim at the
    // multiplication by three indices a face: 0x55555556 times 3 is 4294967298, which wraps to 2
    // in 32 bits and would then look like a tiny mesh that its data can easily fill.
    struct Case {
        const char* reason;
        void (*damage)(PodScene&);
    } cases[] = {
        {"node 0 refers to mesh 7", [](PodScene& s) { s.nodes[0].meshIndex = 7; }},
        {"node 1 refers to material 9", [](PodScene& s) { s.nodes[1].materialIndex = 9; }},
        {"node 3 has parent 3", [](PodScene& s) { s.nodes[3].parentIndex = 3; }},
        {"mesh-node count 9", [](PodScene& s) { s.meshNodeCount = 9; }},
        {"vertex channel holds too little data", [](PodScene& s) { s.meshes[0].vertexCount = 5; }},
        {"face channel holds too little data", [](PodScene& s) { s.meshes[1].faceCount = 3; }},
        {"mesh 1 claims 1431655766 faces, more indices", [](PodScene& s) { s.meshes[1].faceCount = 0x55555556u; }},
        {"mesh 0 claims 4294967295 faces, more indices", [](PodScene& s) { s.meshes[0].faceCount = 0xFFFFFFFFu; }},
        {"bone batch refers to node 40", [](PodScene& s) { s.meshes[0].batchBones[1] = 40; }},
        {"bone batches list more bones", [](PodScene& s) { s.meshes[0].batchBoneCounts[0] = 3; }},
        {"material refers to texture 5", [](PodScene& s) { s.materials[0].diffuseTexture = 5; }},
        {"key index past its keys", [](PodScene& s) { s.nodes[3].rotationIndex = {0, 400}; }},
    };
    for (const Case& c : cases) {
        // A new scene for each row, so that the damage of one does not carry over to the next.
        PodScene scene = kjtest::podFigureScene(3);
        c.damage(scene);
        // The writer stores the damaged scene as it stands; finding the damage is the reader's
        // task.
        const kj::Array<uint8_t> damaged = writePodScene(scene);
        PodScene back;
        kj::String error;
        EXPECT_FALSE(readPodScene(damaged.data(), size_t(damaged.size()), back, error)) << c.reason;
        EXPECT_NE(std::string(error.cStr()).find(c.reason), std::string::npos) << error.cStr();
    }
}

// Gives each test its own directory and a way to save a scene there under a name.
class PodImportTest : public testing::Test {
protected:
    std::string write(const char* name, const PodScene& scene)
    {
        const std::string path = dir.path() + "/" + name;
        // A failed write marks the test as failed but does not end it; the path is returned all
        // the same.
        EXPECT_TRUE(writePodFile(path.c_str(), scene));
        return path;
    }

    kjtest::TempDir dir;
};

// Imports one four-frame file and checks all that comes out of it: log, meshes, texture names,
// skeleton, skinning and animation.
TEST_F(PodImportTest, ModelFileBecomesMeshesSkeletonAndAnimation)
{
    const PodScene scene = kjtest::podFigureScene(4);
    kj::Array<kj::String> paths;
    paths.append(write("Figure.pod", scene).c_str());
    kj::Array<ImportedModel> models;
    // Has to exist before the import, as it catches what is logged from here until take().
    kjtest::StderrCapture capture;
    importPodModel(models, paths);
    const std::string log = capture.take();
    // The import empties the caller's list, so a second import needs a list filled anew.
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_NE(log.find("Loading " + dir.path() + "/Figure.pod...\n"), std::string::npos) << log;
    EXPECT_NE(log.find("    Figure_Body:      0-3\n"), std::string::npos) << log;
    ASSERT_EQ(models.size(), 2);

    const ImportedModel& body = models[0];
    EXPECT_EQ(body.name, "Figure_Body");
    ASSERT_EQ(body.mesh.positions.size(), 4);
    EXPECT_EQ(body.mesh.positions[2], kj::Vector3<float>(1, 1, 0));
    EXPECT_EQ(body.mesh.normals.size(), 4);
    EXPECT_EQ(body.mesh.texCoords[2], kj::Vector2<float>(1, 1));
    EXPECT_EQ(body.mesh.indices.size(), 6);
    EXPECT_EQ(body.mesh.indices[5], 3u);
    EXPECT_EQ(body.mesh.boneIndices[2][0], 1);
    EXPECT_EQ(body.mesh.boneWeights[1][1], 127);
    EXPECT_EQ(body.albedoTextureName, "Figure-Albedo");
    EXPECT_EQ(body.normalTextureName, "Figure-Normal");
    EXPECT_EQ(body.roughnessTextureName, "Figure-Roughness");
    EXPECT_TRUE(body.alphaTextureName.isEmpty());

    // Bones sorted by parent: Armature (root), Hips, Spine1; "Spine1" is the root bone.
    ASSERT_TRUE(body.staticSkeleton);
    const StaticSkeleton& skeleton = *body.staticSkeleton;
    EXPECT_EQ(skeleton.frameCount, 4);
    ASSERT_EQ(skeleton.boneCount, 3);
    EXPECT_EQ(skeleton.boneNames[0], "Armature");
    EXPECT_EQ(skeleton.boneNames[1], "Hips");
    EXPECT_EQ(skeleton.boneNames[2], "Spine1");
    // 255 marks a bone without a parent. Real bone indexes therefore run from 0 to 254, which is
    // also why a skeleton holds at most 255 bones.
    EXPECT_EQ(skeleton.boneParents[0], 255);
    EXPECT_EQ(skeleton.boneParents[1], 0);
    // With the parents sorted first, each index here is lower than that of the bone it belongs to,
    // so a single pass from bone 0 up meets a parent before its children.
    EXPECT_EQ(skeleton.boneParents[2], 1);
    EXPECT_EQ(body.skinningInfo.bonePerVertex, 2);
    ASSERT_EQ(body.skinningInfo.boneIds.size(), 2);
    // Only the two bones that the body is skinned to are listed, by skeleton index: Hips is 1 and
    // Spine1 is 2. Armature is in the skeleton but not in this list.
    EXPECT_EQ(body.skinningInfo.boneIds[0], 1);
    EXPECT_EQ(body.skinningInfo.boneIds[1], 2);
    EXPECT_EQ(body.skinningInfo.firstIndex, 1);
    EXPECT_EQ(body.skinningInfo.rootIndex, 2);
    EXPECT_EQ(body.skinningInfo.invBindPoses.size(), 2);
    // An inverse bind pose takes the body's space into its bone's: Hips and Spine1 stand 1 and 1.5
    // above the body's origin along z without a turn at frame 0 (the axis turn of the roots is the
    // same for the body and the armature), so they are translations by -1 and -1.5 along z.
    const float heights[] = {1.0f, 1.5f};
    for (int32_t k = 0; k < 2; ++k) {
        kj::Matrix44 expected;
        expected.translation({0.0f, 0.0f, -heights[k]});
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(body.skinningInfo.invBindPoses[k].a[i], expected.a[i], 1e-5f) << "bone " << k << " element " << i;
    }

    ASSERT_TRUE(body.animation);
    const SkeletonAnimation& anim = *body.animation;
    // Three bones times four frames. at() takes the frame first and then the bone, so at(3, 1) is
    // Hips in the last frame.
    ASSERT_EQ(anim.transforms.size(), 12);
    // Hips rise 0.1 a frame and turn 0.2 about their axis.
    EXPECT_NEAR(anim.at(3, 1).translation.y - anim.at(0, 1).translation.y, 0.3f, 1e-5f);
    // The w of a rotation is the cosine of half its angle: two frames turn 0.4, and half of that
    // is 0.2. The absolute value is taken because a quaternion and its negative are the same
    // rotation.
    EXPECT_NEAR(std::abs(anim.at(2, 1).rotation.w), std::cos(0.2f), 1e-5f);
    EXPECT_FLOAT_EQ(anim.at(1, 2).scale, 1.0f);

    const ImportedModel& crate = models[1];
    EXPECT_EQ(crate.albedoTextureName, "Crate-Albedo");
    EXPECT_EQ(crate.normalTextureName, "Crate-Bump");
    // The crate's one bump texture serves as its normal and its roughness name, whereas the body
    // gets two different names.
    EXPECT_EQ(crate.roughnessTextureName, "Crate-Bump");
    EXPECT_TRUE(crate.mesh.boneIndices.isEmpty());
    ASSERT_EQ(crate.skinningInfo.boneIds.size(), 1);
    // A rigid node's one bone is its own node among its hierarchy's bones.
    EXPECT_EQ(crate.staticSkeleton->boneNames[crate.skinningInfo.boneIds[0]], "Crate");
    // A rigid model has one bone id but no bone data in its vertices, so 0 bones per vertex goes
    // together with the empty boneIndices above.
    EXPECT_EQ(crate.skinningInfo.bonePerVertex, 0);
}

// A child mesh node listed before its parent shares its parent's skeleton, with the same bones
// and bone ids as when the file lists the parent first.
TEST_F(PodImportTest, AChildMeshBeforeItsParentSharesItsSkeleton)
{
    PodScene parentFirst = kjtest::podFigureScene(3);
    parentFirst.nodes[1].parentIndex = 0;
    PodScene childFirst = kjtest::podFigureScene(3);
    // A copy, taken before slot 0 is overwritten by the next line, so the two nodes can trade
    // places.
    const PodNode body = childFirst.nodes[0];
    childFirst.nodes[0] = childFirst.nodes[1];
    childFirst.nodes[1] = body;
    // The crate is now node 0 and its parent, the body, is node 1.
    childFirst.nodes[0].parentIndex = 1;
    kj::Array<ImportedModel> expected, models;
    kjtest::StderrCapture capture;
    // Both scenes go through the same write and import, so the order of their nodes is what sets
    // the two results apart.
    for (auto [scene, out, name] : {std::tuple{&parentFirst, &expected, "ParentFirst.pod"},
                                    std::tuple{&childFirst, &models, "ChildFirst.pod"}}) {
        kj::Array<kj::String> paths;
        paths.append(write(name, *scene).c_str());
        importPodModel(*out, paths);
    }
    capture.take();
    const auto named = [](const kj::Array<ImportedModel>& all, const char* name) -> const ImportedModel& {
        for (const ImportedModel& model : all)
            if (model.name == name)
                return model;
        // Falls back to the first model when the name is missing, so the list must not be empty.
        // The check of model.name below catches that fallback.
        return all[0];
    };
    // The bones a model names, by their names in its skeleton.
    const auto bones = [](const ImportedModel& model) {
        // Lists the names of all skeleton bones in order and then the names that the model's bone
        // ids lead to. Comparing two such lists checks the skeleton's order and the ids at once.
        std::vector<std::string> names;
        for (const kj::String& bone : model.staticSkeleton->boneNames)
            names.push_back(bone.cStr());
        // An id past the end of the skeleton becomes "?", which makes the comparison fail instead
        // of reading outside the array.
        for (uint8_t id : model.skinningInfo.boneIds)
            names.push_back(id < model.staticSkeleton->boneNames.size() ? model.staticSkeleton->boneNames[id].cStr()
                                                                        : "?");
        return names;
    };
    ASSERT_EQ(models.size(), 2);
    for (const char* name : {"Figure_Body", "Crate"}) {
        SCOPED_TRACE(name);
        const ImportedModel& model = named(models, name);
        ASSERT_EQ(model.name, name);
        ASSERT_TRUE(model.staticSkeleton);
        ASSERT_TRUE(model.animation);
        EXPECT_EQ(bones(model), bones(named(expected, name)));
    }
    // Compares addresses: the two models have to hold the same skeleton object and not two equal
    // ones.
    EXPECT_EQ(named(models, "Crate").staticSkeleton.get(), named(models, "Figure_Body").staticSkeleton.get());
    EXPECT_EQ(named(models, "Crate").parentName, "Figure_Body");
}

// Imports a still model with a 12-frame and a 30-frame animation file. The model file's own single
// frame is not counted once animation files follow: 12 + 30 = 42.
TEST_F(PodImportTest, AnimationFilesFollowTheModelFile)
{
    PodScene model = kjtest::podFigureScene(1);
    PodScene bite = kjtest::podFigureScene(12);
    PodScene run = kjtest::podFigureScene(30);
    kj::Array<kj::String> paths;
    paths.append(write("Wolf.pod", model).c_str());
    paths.append(write("Wolf_Bite.pod", bite).c_str());
    paths.append(write("Wolf_Run.pod", run).c_str());
    kj::Array<ImportedModel> models;
    kjtest::StderrCapture capture;
    importPodModel(models, paths);
    const std::string log = capture.take();
    EXPECT_NE(log.find("    Figure_Body:\n      0-11\n      12-41\n      42 frames in total.\n"), std::string::npos)
        << log;
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0].staticSkeleton->frameCount, 42);
    const SkeletonAnimation& anim = *models[0].animation;
    // Frame 12 is the first of the run file.
    EXPECT_NEAR(anim.at(12, 1).translation.y, anim.at(0, 1).translation.y, 1e-5f);
    // Frame 13 of the joined animation is frame 1 of the run file, so Hips stands 0.1 higher than
    // in frame 12.
    EXPECT_NEAR(anim.at(13, 1).translation.y - anim.at(12, 1).translation.y, 0.1f, 1e-5f);
}

// An animation file as exporters write one: bones only, no mesh nodes; here the figure's bones
// that are named, each under the last one named before it.
PodScene boneOnlyAnimation(int32_t frames, std::initializer_list<const char*> bones)
{
    // Unlike the figure scene this one has no meshes, and its node indexes differ from the
    // model's, so the importer has to match bones by name.
    PodScene scene;
    scene.frameCount = frames;
    for (const char* name : bones) {
        PodNode& node = scene.nodes.emplace();
        node.name = name;
        // The new node is already counted here: the first gets 1 - 2 = -1 and is a root, the
        // second gets 0, and so on down the chain.
        node.parentIndex = scene.nodes.size() - 2;
        const std::string bone = name;
        // The resting heights match the figure's, Hips 1 and Spine1 0.5 above their parents. Other
        // names, such as Tail, get 0.
        kjtest::podSetKeys(node, 0.0f, 0.0f, bone == "Hips" ? 1.0f : bone == "Spine1" ? 0.5f : 0.0f, frames, 0.0f);
    }
    return scene;
}

// Bones are found in an animation file by name. One the file lacks keeps its bind pose (the
// model file's), as the rigid crate does, which no animation file holds; a file that lacks every
// bone of a skeleton is refused, naming the model and the bones.
TEST_F(PodImportTest, BonesAnAnimationFileLacksKeepTheirBindPose)
{
    // The first three rows leave at least one known bone in the file, so the import goes on. The
    // last two, an empty file and one with a strange bone only, leave none and are refused. The
    // missing names are listed in skeleton order, separated by commas.
    struct Case {
        std::initializer_list<const char*> bones;
        const char* lacking; // nullptr: none
        bool refused;
    } cases[] = {
        {{"Armature", "Hips", "Spine1"}, nullptr, false},
        {{"Armature", "Hips"}, "Spine1", false},
        {{"Armature", "Spine1"}, "Hips", false},
        {{}, "Armature, Hips, Spine1", true},
        {{"Tail"}, "Armature, Hips, Spine1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lacking ? c.lacking : "none lacking");
        kj::Array<kj::String> paths;
        paths.append(write("Figure.pod", kjtest::podFigureScene(1)).c_str());
        // The full path is kept because the error message quotes it.
        const std::string walk = write("Figure_Walk.pod", boneOnlyAnimation(4, c.bones));
        paths.append(walk.c_str());
        kj::Array<ImportedModel> models;
        kjtest::StderrCapture capture;
        if (c.refused) {
            const std::string expected =
                "Figure_Body: animation file '" + walk + "' lacks the bones " + c.lacking + "!";
            try {
                importPodModel(models, paths);
                ADD_FAILURE() << "imported";
            } catch (const kj::IOException& e) {
                // The same text has to be in the exception and in the log, which is read after
                // this block.
                EXPECT_EQ(e.what(), expected);
            }
            EXPECT_NE(capture.take().find(expected), std::string::npos);
            // The import threw, so there are no models to check for this row.
            continue;
        }
        importPodModel(models, paths);
        const std::string log = capture.take();
        // Works both ways: the log has to mention missing bones when there are some and must not
        // mention them when there are none.
        EXPECT_EQ(log.find("lacks") != std::string::npos, c.lacking != nullptr) << log;
        if (c.lacking) {
            EXPECT_NE(log.find(std::string("lacks the bones ") + c.lacking + "; they keep their bind pose"),
                      std::string::npos) << log;
        }
        ASSERT_EQ(models.size(), 2);
        const SkeletonAnimation& anim = *models[0].animation;
        // The four frames of the walk file alone; the model file's still frame adds none.
        ASSERT_EQ(anim.frameCount, 4);
        const StaticSkeleton& skeleton = *models[0].staticSkeleton;
        ASSERT_FALSE(skeleton.poses.isEmpty());
        // Bones: Armature, Hips (1 up), Spine1 (0.5 up); the file moves each 0.1 a frame.
        const float heights[] = {0.0f, 1.0f, 0.5f};
        // Starts at 1 because bone 0 is the root, whose pose carries the import's axis turn, which
        // the plain y and z values here do not allow for.
        for (int32_t bone = 1; bone < 3; ++bone) {
            const bool lacked = c.lacking && skeleton.boneNames[bone] == c.lacking;
            for (int32_t frame = 0; frame < 4; ++frame) {
                // The frames are held twice, in the animation and in the skeleton's poses, and
                // both have to agree.
                for (const kj::Vector3<float>& t : {anim.at(frame, bone).translation,
                                                     skeleton.getPose(frame, bone).translation}) {
                    // A bone found in the file rises by 0.1 a frame, so y is 0.3 in frame 3, while
                    // a lacking one stays at 0. The height along z is the same in both cases.
                    EXPECT_NEAR(t.y, lacked ? 0.0f : 0.1f * float(frame), 1e-5f) << "bone " << bone << " frame " << frame;
                    EXPECT_NEAR(t.z, heights[bone], 1e-5f) << "bone " << bone << " frame " << frame;
                }
            }
        }
        // The crate is in none of the animation files, so its one bone has to stay at the origin
        // in every frame.
        const SkeletonAnimation& crate = *models[1].animation;
        for (int32_t frame = 0; frame < crate.frameCount; ++frame)
            EXPECT_EQ(crate.at(frame, 0).translation, kj::Vector3<float>(0, 0, 0)) << "frame " << frame;
    }
}

// One file with one frame is a still model: no frame range is logged for it, and the skeleton
// still has the one frame.
TEST_F(PodImportTest, SingleStillFileLogsNoAnimation)
{
    kj::Array<kj::String> paths;
    paths.append(write("Rock.pod", kjtest::podFigureScene(1)).c_str());
    kj::Array<ImportedModel> models;
    kjtest::StderrCapture capture;
    importPodModel(models, paths);
    const std::string log = capture.take();
    EXPECT_EQ(log.find("0-"), std::string::npos) << log;
    EXPECT_EQ(models[0].staticSkeleton->frameCount, 1);
}

TEST_F(PodImportTest, DamagedOrMissingFileThrowsNamingIt)
{
    const kj::Array<uint8_t> bytes = writePodScene(kjtest::podFigureScene(2));
    const std::string damaged = dir.path() + "/Door.pod";
    // Writes the first half of a good file. The stream is a temporary and closes at the end of
    // this statement, so the bytes are on disk before the import opens the path.
    std::ofstream(damaged, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 2);
    for (const std::string& path : {damaged, dir.path() + "/Missing.pod"}) {
        kj::Array<kj::String> paths;
        paths.append(path.c_str());
        kj::Array<ImportedModel> models;
        kjtest::StderrCapture capture;
        try {
            importPodModel(models, paths);
            ADD_FAILURE() << path;
        } catch (const kj::IOException& e) {
            // A damaged file and a missing one give the same exception text, line break included.
            // What tells them apart is the log, where the path is followed by a reason.
            EXPECT_EQ(std::string(e.what()), "WARNING: Unable to open model file '" + path + "'\n");
        }
        const std::string log = capture.take();
        EXPECT_NE(log.find(path + ": "), std::string::npos) << log;
    }
}

TEST_F(PodImportTest, UnusableMeshDataIsNamedByItsNode)
{
    // These scenes pass the file reader, and the import refuses them when it turns the channels
    // into a mesh. The message starts with the name of the node that uses the mesh.
    struct Case {
        const char* message;
        void (*damage)(PodMesh&);
    } cases[] = {
        {"Figure_Body: Invalid face data type!", [](PodMesh& m) { m.faces.type = PodDataType::UnsignedByte; }},
        {"Figure_Body: Mesh contains more than one texture coordinate set!",
         [](PodMesh& m) { m.texCoords.append(m.texCoords[0]); }},
        {"Figure_Body: Invalid bone index data type!", [](PodMesh& m) { m.boneIndices.type = PodDataType::UnsignedShort; }},
        {"Figure_Body: Invalid vertex data type!", [](PodMesh& m) { m.vertices.components = 2; }},
    };
    for (const Case& c : cases) {
        PodScene scene = kjtest::podFigureScene(1);
        // Mesh 0 belongs to Figure_Body, the name that all the expected messages start with.
        c.damage(scene.meshes[0]);
        kj::Array<kj::String> paths;
        paths.append(write("Bad.pod", scene).c_str());
        kj::Array<ImportedModel> models;
        kjtest::StderrCapture capture;
        try {
            importPodModel(models, paths);
            ADD_FAILURE() << c.message;
        } catch (const kj::IOException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        capture.take();
    }
}

// A frame count that the keys cannot back would size the animation table past any memory.
TEST_F(PodImportTest, FrameCountBeyondTheTableLimitIsRefused)
{
    PodScene scene = kjtest::podFigureScene(2);
    // 1 << 30 frames times the figure's three bones makes 3221225472 transforms, more than a
    // signed 32-bit count can hold.
    scene.frameCount = 1 << 30;
    kj::Array<kj::String> paths;
    paths.append(write("Long.pod", scene).c_str());
    kj::Array<ImportedModel> models;
    kjtest::StderrCapture capture;
    // The inner catch checks the text and throws the exception on, so that EXPECT_THROW can check
    // its type. Without the second throw the test would fail.
    EXPECT_THROW(
        {
            try {
                importPodModel(models, paths);
            } catch (const kj::IOException& e) {
                EXPECT_STREQ(e.what(), "Figure_Body: Animation has too many frames!");
                throw;
            }
        },
        kj::IOException);
    capture.take();
}

// Bone indices are one byte: a hierarchy of more than 255 bones is refused, naming the model.
TEST_F(PodImportTest, MoreBonesThanOneByteIndexesAreRefusedNamingTheModel)
{
    // The figure has three bones of its own: 252 more make 255, the most that is allowed, and 253
    // more make 256, one too many.
    for (const int32_t extra : {252, 253}) {
        PodScene scene = kjtest::podFigureScene(2);
        for (int32_t i = 0; i < extra; ++i) {
            PodNode& bone = scene.nodes.emplace();
            bone.name = kj::String::format("Chain%03d", i);
            // Each bone hangs on the node before it. The first one hangs on the figure's last
            // node, which joins the chain to the figure's bones.
            bone.parentIndex = scene.nodes.size() - 2;
            kjtest::podSetKeys(bone, 0, 0, 0.01f, 2, 0.0f);
        }
        // The body is skinned to the chain's last bone, which brings the whole chain in.
        scene.meshes[0].batchBones = {3, scene.nodes.size() - 1};
        kj::Array<kj::String> paths;
        paths.append(write("Chain.pod", scene).c_str());
        kj::Array<ImportedModel> models;
        kjtest::StderrCapture capture;
        if (extra == 252) {
            importPodModel(models, paths);
            ASSERT_FALSE(models.isEmpty());
            EXPECT_EQ(models[0].staticSkeleton->boneCount, 255);
            // The chain's last bone is node 256: its id is its skeleton index, not the node's low byte.
            ASSERT_EQ(models[0].skinningInfo.boneIds.size(), 2);
            // Node 256 has 0 as its low byte, so an id cut down from the node index would lead to
            // the root bone instead of Chain251.
            EXPECT_EQ(models[0].staticSkeleton->boneNames[models[0].skinningInfo.boneIds[1]], "Chain251");
            // The imported poses sample: the last bone's pose at the last frame row.
            EXPECT_NO_THROW(models[0].staticSkeleton->getPose(1, 254));
        } else {
            try {
                importPodModel(models, paths);
                ADD_FAILURE() << "256 bones were imported";
            } catch (const kj::Exception& e) {
                // The message names the model and the count, so the name of the file is not needed
                // to find the mesh at fault.
                EXPECT_STREQ(e.what(), "Model 'Figure_Body' has 256 bones, more than the 255 a skeleton can index!");
            }
        }
        capture.take();
    }
}

} // namespace
