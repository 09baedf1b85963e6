#pragma once
// The models the build makes (tools/MakeModels writes them into the generated data folder),
// imported and registered by name as the asset library registers them: one AssetData per mesh
// node with the box of its mesh and its child nodes' assets, so that templates naming a model
// resolve and their instances get the model's box. Posed, each also carries its skinning data and
// skeleton as the asset library gives them, so that the animation rules pose its instances and
// the renderer's world matrix and bounds (InstanceComponent::computeCullBounds) are the game's,
// and with its clips ("<model>_<clip>.pod", in the order of their names) so that its actions play.
//
//   const std::vector<kjtest::GameModel> models = kjtest::registerGameModels();
//   kjtest::registerGameModels(kjtest::ModelPoses::Posed);
//
// Suites that use it define KJ_GENERATED_DATA_DIR.
#include "data/AssetData.h"
#include "data/Mesh.h"
#include "data/PodImport.h"
#include "engine/math/Geometry.h"
#include "engine/reflection/Resource.h"

#include "support/CaptureSupport.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kjtest {

// One mesh node of a model file.
struct GameModel {
    std::string file;
    std::string name;
    std::string albedo;
    bool hasTangents = false;
    int32_t vertexCount = 0;
};

inline std::string gameModelFolder() { return std::string(KJ_GENERATED_DATA_DIR) + "/Mods/Trevinor/Models/"; }

enum class ModelPoses { Unposed, Posed };

// Every mesh node of every model file (animation files, named "<model>_<clip>.pod", hold none),
// in file order; each is registered as an AssetData of its name. meshes, when given, receives
// each model's mesh under its name.
inline std::vector<GameModel> registerGameModels(ModelPoses poses = ModelPoses::Unposed,
                                                 std::map<std::string, Mesh>* meshes = nullptr)
{
    std::vector<std::string> files, clips;
    for (const auto& entry : std::filesystem::directory_iterator(gameModelFolder()))
        if (entry.path().extension() == ".pod")
            (entry.path().stem().string().find('_') == std::string::npos ? files : clips)
                .push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::sort(clips.begin(), clips.end());

    std::vector<GameModel> made;
    for (const std::string& file : files) {
        kj::Array<kj::String> paths;
        paths.append((gameModelFolder() + file).c_str());
        // Posed, a model comes with its clips, in the order of their names, as the library groups them.
        const std::string stem = file.substr(0, file.size() - 4) + "_";
        if (poses == ModelPoses::Posed)
            for (const std::string& clip : clips)
                if (clip.compare(0, stem.size(), stem) == 0)
                    paths.append((gameModelFolder() + clip).c_str());
        kj::Array<ImportedModel> models;
        StderrCapture quiet;
        importPodModel(models, paths);
        for (ImportedModel& model : models) {
            kj::SharedPtr<AssetData> asset = kj::makeShared<AssetData>();
            if (!model.mesh.positions.isEmpty()) {
                kj::Vector3<float> lo, hi;
                kj::computeBounds(model.mesh.positions.data(), uint32_t(model.mesh.positions.count()), lo, hi);
                asset->aabb.center = (lo + hi) * 0.5f;
                asset->aabb.halfExtents = (hi - lo) * 0.5f;
            }
            if (poses == ModelPoses::Posed) {
                asset->skinningInfo.firstIndex = model.skinningInfo.firstIndex;
                asset->skinningInfo.rootIndex = model.skinningInfo.rootIndex;
                asset->skinningInfo.bonePerVertex = model.skinningInfo.bonePerVertex;
                asset->skinningInfo.invBindPoses = model.skinningInfo.invBindPoses;
                asset->skinningInfo.boneIds = model.skinningInfo.boneIds;
                asset->staticSkeleton = model.staticSkeleton;
            }
            kj::registerResource(model.name.cStr(), asset);
            made.push_back({file, model.name.cStr(), model.albedoTextureName.cStr(),
                            model.mesh.tangents.count() == model.mesh.positions.count() &&
                                !model.mesh.tangents.isEmpty(),
                            model.mesh.positions.count()});
            if (meshes)
                (*meshes)[model.name.cStr()] = std::move(model.mesh);
        }
        for (const ImportedModel& model : models) {
            AssetData* parent = kj::getResource<AssetData>(model.name.cStr()).get();
            for (const kj::String& child : model.childNames)
                kj::getResource(parent->children.emplace(), child.cStr());
        }
    }
    return made;
}

} // namespace kjtest
