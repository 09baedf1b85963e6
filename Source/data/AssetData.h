#pragma once
// The record of one model asset: what the renderer draws (device geometry or a CPU mesh, textures,
// a special shader, the box around it) and what animation needs (skeleton, skinning), with the
// assets of the model's child nodes. Assets are registered by name (kj::registerResource) and
// named by kj::Handle<AssetData> from components and templates:
//
//   kj::SharedPtr<AssetData> body = kj::makeShared<AssetData>();   // from the pool of 256
//   kj::registerResource("Body", body);
//   kj::Handle<AssetData> handle;
//   kj::getResource(handle, "Body");                               // throws when not registered
//
// A copy is an asset of its own that draws the same things: arrays are copied, and the shared
// pointers, the CPU mesh among them, are shared, so the source keeps its mesh and a copy (such as
// an instance's texture-override asset) draws that same mesh.
#include "data/Mesh.h"
#include "data/Skeleton.h"
#include "engine/core/Array.h"
#include "engine/core/ObjectPool.h"
#include "engine/core/SharedPtr.h"
#include "engine/math/AABB.h"
#include "engine/math/Matrix.h"
#include "engine/reflection/Reflection.h"
#include "engine/reflection/Resource.h"
#include "engine/render/Geometry.h"
#include "engine/render/Texture.h"

#include <cstdint>

// The special material shaders of assets; Last is none.
enum class SpecialShader : int32_t {
    Cloud,
    Eyes,
    Ghost,
    GlassRefraction,
    Glow,
    Leaves,
    LightingDisabled,
    Rim,
    Smoke,
    Snow,
    Water,
    Last
};
KJ_DECLARE_ENUM(SpecialShader);

// The skinning bones of a mesh. Bone indices are bytes, 255 marking none.
class SkinningInfo : public kj::ObjectPoolAllocated<SkinningInfo, 256> {
public:
    virtual ~SkinningInfo();

    // The skeleton bone of boneIds[0], and the one that serves as the model's root.
    uint8_t firstIndex = 0;
    uint8_t rootIndex = 0;
    // Bone influences per vertex (1 to 4); 0 for a rigid mesh.
    uint8_t bonePerVertex = 0;
    // One per skinning bone; empty for a rigid mesh.
    kj::Array<kj::Matrix44> invBindPoses;
    // The skeleton bone of each skinning bone; a rigid mesh has one, its own node's bone.
    kj::Array<uint8_t> boneIds;
};
KJ_DECLARE_CLASS(SkinningInfo);

class AssetData : public kj::ObjectPoolAllocated<AssetData, 256> {
public:
    AssetData() = default;
    AssetData(const AssetData& other) = default;
    AssetData& operator=(const AssetData& other) = default;
    virtual ~AssetData();

    // Around the mesh positions, in the model's space.
    AABB aabb;
    SkinningInfo skinningInfo;
    // Shared by the mesh nodes of one model hierarchy.
    kj::SharedPtr<StaticSkeleton> staticSkeleton;
    SpecialShader specialShader = SpecialShader::Last;
    kj::SharedPtr<kj::GeometryBase> geom;
    // The registered textures; alphaTexture is null when the model has none.
    kj::SharedPtr<kj::Texture2D> albedoTexture;
    kj::SharedPtr<kj::Texture2D> normalTexture;
    kj::SharedPtr<kj::Texture2D> roughnessTexture;
    kj::SharedPtr<kj::Texture2D> alphaTexture;
    kj::SharedPtr<kj::Texture2D> secondaryNormalTexture;
    float secondaryNormalTextureRepeatCount = 1.0f;
    float secondaryNormalTextureOpacity = 1.0f;
    // Distortion weight of the Ghost shader.
    float ghostDistortWeight = 0.0f;
    // The assets of the model's child mesh nodes, each once.
    kj::Array<kj::Handle<AssetData>> children;
    // The CPU copy of the mesh, only for models kept on the CPU; shared by copies of the asset.
    kj::SharedPtr<Mesh> mesh;
};
KJ_DECLARE_CLASS(AssetData);
