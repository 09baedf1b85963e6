#include "data/AssetData.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

namespace {

kj::AutoPtr<Mesh> copyOf(const kj::AutoPtr<Mesh>& mesh)
{
    return kj::AutoPtr<Mesh>(mesh ? new Mesh(*mesh) : nullptr);
}

} // namespace

SkinningInfo::~SkinningInfo() = default;

AssetData::AssetData(const AssetData& other)
    : aabb(other.aabb),
      skinningInfo(other.skinningInfo),
      staticSkeleton(other.staticSkeleton),
      specialShader(other.specialShader),
      geom(other.geom),
      albedoTexture(other.albedoTexture),
      normalTexture(other.normalTexture),
      roughnessTexture(other.roughnessTexture),
      alphaTexture(other.alphaTexture),
      secondaryNormalTexture(other.secondaryNormalTexture),
      secondaryNormalTextureRepeatCount(other.secondaryNormalTextureRepeatCount),
      secondaryNormalTextureOpacity(other.secondaryNormalTextureOpacity),
      ghostDistortWeight(other.ghostDistortWeight),
      children(other.children),
      mesh(copyOf(other.mesh))
{
}

AssetData& AssetData::operator=(const AssetData& other)
{
    if (this == &other)
        return *this;
    // The mesh copy comes first: when it fails, nothing has changed.
    kj::AutoPtr<Mesh> meshCopy = copyOf(other.mesh);
    aabb = other.aabb;
    skinningInfo = other.skinningInfo;
    staticSkeleton = other.staticSkeleton;
    specialShader = other.specialShader;
    geom = other.geom;
    albedoTexture = other.albedoTexture;
    normalTexture = other.normalTexture;
    roughnessTexture = other.roughnessTexture;
    alphaTexture = other.alphaTexture;
    secondaryNormalTexture = other.secondaryNormalTexture;
    secondaryNormalTextureRepeatCount = other.secondaryNormalTextureRepeatCount;
    secondaryNormalTextureOpacity = other.secondaryNormalTextureOpacity;
    ghostDistortWeight = other.ghostDistortWeight;
    children = other.children;
    mesh = std::move(meshCopy);
    return *this;
}

AssetData::~AssetData() = default;

KJ_REGISTER_ENUM(SpecialShader, KJ_ENUM_VALUE(Cloud), KJ_ENUM_VALUE(Eyes), KJ_ENUM_VALUE(Ghost),
                 KJ_ENUM_VALUE(GlassRefraction), KJ_ENUM_VALUE(Glow), KJ_ENUM_VALUE(Leaves),
                 KJ_ENUM_VALUE(LightingDisabled), KJ_ENUM_VALUE(Rim), KJ_ENUM_VALUE(Smoke), KJ_ENUM_VALUE(Snow),
                 KJ_ENUM_VALUE(Water), KJ_ENUM_VALUE(Last));

KJ_REGISTER_CLASS(SkinningInfo, kj::RTTINoParent, KJ_FIELD(firstIndex), KJ_FIELD(rootIndex), KJ_FIELD(bonePerVertex),
                  KJ_FIELD(invBindPoses), KJ_FIELD(boneIds));

KJ_REGISTER_CLASS(AssetData, kj::RTTINoParent, KJ_FIELD(aabb), KJ_FIELD(skinningInfo), KJ_FIELD(staticSkeleton),
                  KJ_FIELD(specialShader), KJ_FIELD(geom), KJ_FIELD(albedoTexture), KJ_FIELD(normalTexture),
                  KJ_FIELD(roughnessTexture), KJ_FIELD(alphaTexture), KJ_FIELD(secondaryNormalTexture),
                  KJ_FIELD(secondaryNormalTextureRepeatCount), KJ_FIELD(secondaryNormalTextureOpacity),
                  KJ_FIELD(ghostDistortWeight), KJ_FIELD(children), KJ_FIELD(mesh));
