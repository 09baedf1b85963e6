#pragma once
// The import of a POD file group (a model file, then its animation files) into one record per
// mesh node: its mesh, texture names, place in the node hierarchy, skinning data and the skeleton
// and animation frames shared by each hierarchy.
#include "data/AssetData.h"
#include "data/Mesh.h"
#include "data/PodFile.h"
#include "data/Skeleton.h"
#include "engine/core/Array.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/math/Matrix.h"

#include <cstdint>

struct PodBonePair {
    int32_t node = -1;
    int32_t parent = -1;
};

struct PodBoneTransform {
    kj::Quaternion rotation;
    kj::Vector3<float> translation{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
};

// Every bone's transform for every frame of a group's animations, frame by frame.
struct SkeletonAnimation {
    int32_t frameCount = 0;
    int32_t boneCount = 0;
    kj::Array<PodBoneTransform> transforms;

    const PodBoneTransform& at(int32_t frame, int32_t bone) const { return transforms[frame * boneCount + bone]; }
};

struct ImportedModel {
    ImportedModel() = default;
    ImportedModel(ImportedModel&&) noexcept = default;
    ImportedModel& operator=(ImportedModel&&) noexcept = default;
    ~ImportedModel();

    // Empties strings and arrays (keeping storage) and releases the shared parts.
    void reset() noexcept;

    kj::String name;
    Mesh mesh;
    kj::String albedoTextureName;
    kj::String normalTextureName;
    kj::String roughnessTextureName;
    kj::String alphaTextureName;
    kj::SharedPtr<StaticSkeleton> staticSkeleton;
    kj::SharedPtr<SkeletonAnimation> animation;
    // Each bone of the hierarchy and its ancestors with their parents; shared by a root mesh node
    // and its child mesh nodes.
    kj::SharedPtr<kj::Array<PodBonePair>> boneSet;
    // The set sorted by parent, then node, for root mesh nodes: a pair's position is its bone.
    kj::Array<PodBonePair> bonePairs;
    SkinningInfo skinningInfo;
    kj::Matrix44 worldMatrix;
    int32_t meshIndex = -1;
    int32_t parentIndex = -1;
    kj::String parentName;
    kj::Array<kj::String> childNames;
};

// Imports the group named by paths (model file first) into models, one per mesh node, and
// empties paths. Throws kj::IOException for a file that cannot be read or is damaged (its reason
// logged, naming the file) and for a mesh whose data types are unusable.
void importPodModel(kj::Array<ImportedModel>& models, kj::Array<kj::String>& paths);
// The same over scenes already read (checked by readPodScene), paths naming them for the log.
void importPodScenes(kj::Array<ImportedModel>& models, kj::Array<PodScene>& scenes,
                     const kj::Array<kj::String>& paths);

// Turns the root nodes of a scene into the engine's axes (flag 1: Y up to Z up).
void convertPodAxes(PodScene& scene, int32_t flag);
// The mesh nodes, ascending, whose parent is node.
kj::Array<int32_t> findPodChildNodes(const PodScene& scene, int32_t node);
bool isPodNodeAnimated(int32_t node, const PodScene& first, const PodScene& scene,
                       const kj::Array<PodBonePair>& bonePairs);
// Throws kj::IOException "<node>: <message>" when the mesh's data types are unusable.
void checkPodMesh(const PodMesh& mesh, const char* nodeName);
[[noreturn]] void raiseImportError(const char* nodeName, const char* message);
void sortBonePairs(PodBonePair* pairs, int32_t count);
