#pragma once
// The drawn model of an entity (InstanceComponent) and the marker of an instance drawn from the
// static geometry cache (StaticInstanceComponent).
//
// InstanceComponent::setUpAssets turns asset, lodAssets, hideInfo, the override set and the
// texture and shading choices into resolvedAssets, the parts drawn, and aabb; it is the load hook
// and runs again whenever a caller changes one of those members:
//
//   instance->currentAssetOverrideSet = kj::makeShared<kj::String>("Hooded");
//   instance->setUpAssets();
//
// A texture override or a shading flag draws each part as a copy registered under
// "<part>-TextureOverride<suffix>" (for example "Body-TextureOverride_Red_Ghost"), made once from
// the part and then shared by every instance that forms the same name. The copy has a mesh of its
// own: the registered part stays whole.
#include "data/AssetData.h"
#include "data/HideInfo.h"
#include "data/Skeleton.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/SharedPtr.h"
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/AABB.h"
#include "engine/math/Matrix.h"
#include "engine/reflection/Resource.h"

// The cached bounds of one instance: the eight world corners of its box, or (for a skinned model)
// a sphere around its root bone. A radius of 0 means the corners are used.
struct InstanceCullRecord {
    kj::Vector3<float> corners[8];
    kj::Vector3<float> sphereCentre;
    float sphereRadius = 0.0f;
};

// The matrix of a bone pose: rotation rows scaled by the pose's scale, translation in row 3.
kj::Matrix44 poseMatrix(const BonePose& pose) noexcept;

class InstanceComponent : public kj::Component<InstanceComponent> {
    KJ_COMPONENT(InstanceComponent)

    // The load hook: setUpAssets.
    void onLoaded() { setUpAssets(); }

    // Rebuilds resolvedAssets and aabb, and may make and register override assets.
    void setUpAssets();
    // The z half extent of aabb, times the bind-pose scale of the model's first skinning bone
    // when there is a model (its skeleton's first frame; 1 without a skeleton or that bone).
    float getHalfHeight() const noexcept;
    // Appends the names of the parts under handle that hideInfo leaves visible.
    void collectAssetNames(kj::Array<kj::String>& names, const kj::Handle<AssetData>& handle) const;
    // Appends to resolvedAssets the parts under handle whose names are in names (all without a list).
    void gatherAssetParts(const kj::Array<kj::String>* names, const kj::Handle<AssetData>& handle);
    // The world matrix from the root bone's current pose and the bounds the renderer culls by:
    // the root's sphere for a skinned model, else the eight corners of aabb. False without asset
    // or without bone poses (a root index past the poses counts as none).
    bool computeCullBounds(InstanceCullRecord& record, kj::Matrix44& world) const noexcept;

    // Run-time: the mesh pass sets it for an instance outside the view at its last draw.
    bool isCulled = true;
    bool isScreenAreaBasedCullingEnabled = true;
    bool isHidden = false;
    // Not reflected: the hiding rule's change flag (set until it has looked at the instance) and
    // whether it faded the instance out by distance.
    bool isHidingChanged = true;
    bool isHiddenByDistance = false;
    bool isGhostShading = false;
    bool isGlassShading = false;
    bool isRimShading = false;
    bool isLightingDisabled = false;
    // Not reflected: a rule asks for the pose to be updated even while culled or hidden; the
    // animation update clears it and sets isPoseUpdated whenever it fully poses the instance.
    bool isPoseUpdateRequested = false;
    bool isPoseUpdated = false;
    DynamicSkeleton dynamicSkeleton;
    // Of the drawn parts; written by setUpAssets.
    AABB aabb;
    // For skinned models, the culling sphere's radius around the root bone.
    float boundingRadius = 3.0f;
    kj::Handle<AssetData> asset;
    // Not reflected: the parts drawn, main parts first; the registry owns them.
    kj::Array<AssetData*> resolvedAssets;
    kj::Array<kj::Handle<AssetData>> lodAssets;
    // Null draws every part and has no override sets.
    kj::SharedPtr<HideInfo> hideInfo;
    // Names of textures registered as "Mods/Trevinor/Textures/<name>"; one that is not is ignored.
    kj::SharedPtr<kj::String> albedoTextureOverride;
    kj::SharedPtr<kj::String> normalTextureOverride;
    kj::SharedPtr<kj::String> roughnessTextureOverride;
    kj::SharedPtr<kj::String> detailNormalTexture;
    float detailNormalTextureRepeatCount = 1.0f;
    float detailNormalTextureOpacity = 1.0f;
    kj::Maybe<float> ghostDistortWeight;
    // The entry of hideInfo's assetOverrideSets applied; null or empty for none.
    kj::SharedPtr<kj::String> currentAssetOverrideSet;
};

// The name of the first handle under handle (itself first, then its children depth first) that
// refers to part; null when none does.
const kj::String* findAssetHandleName(const AssetData* part, const kj::Handle<AssetData>& handle);

// An instance that the renderer may draw from its static cache once the animation rule has
// updated it and nothing keeps it dynamic.
class StaticInstanceComponent : public kj::Component<StaticInstanceComponent> {
    KJ_COMPONENT(StaticInstanceComponent)

    bool isUpdated = false;
    bool isDynamic = true;
    bool cachedIsDirty = true;
    // Slot in the renderer's static-instance cache; -1 for none.
    int32_t cacheIndex = -1;
};
