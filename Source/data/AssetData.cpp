/*
 * Defines the destructors of the asset records and describes them to reflection, the shader enum
 * by value names and the two classes by field lists. Both lists name all data members in
 * declaration order, so a new member stays unknown to reflection until it is added here.
 */
#include "data/AssetData.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

SkinningInfo::~SkinningInfo() = default;

// With the copy operations declared and no move operations, moving an asset copies its arrays as
// well.
AssetData::~AssetData() = default;

// Last is registered too, so an asset without a special shader still has a named value.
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
