/*
 * Decides which parts of a model an instance draws, the box around them and the bounds it is
 * culled by. In setUpAssets, collectAssetNames lists the visible names, the active override set
 * swaps some of them, and gatherAssetParts turns the list into record pointers for the main asset
 * and then the levels of detail. Texture and shading choices are folded into a name suffix, under
 * which altered copies are registered and put in place of the parts. getHalfHeight and
 * computeCullBounds read the resulting aabb, so they follow a change of asset only after
 * setUpAssets has run again.
 */
#include "data/components/InstanceComponents.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <algorithm>
#include <cstring>

namespace {

// The visible part names of one set-up; one list per thread, emptied and refilled each time.
kj::Array<kj::String>& scratchNames()
{
    thread_local kj::Array<kj::String> names;
    return names;
}

// One axis of a box grown to hold another's: the lower and the upper ends of both.
void growAxis(float& center, float& halfExtent, float otherCenter, float otherHalfExtent)
{
    // Both ends are worked out before either output is written, since each needs the old values.
    // Center 0 with half 1 and center 3 with half 1 span -1 to 4, giving center 1.5 and half 2.5.
    const float lower = std::min(center - halfExtent, otherCenter - otherHalfExtent);
    const float upper = std::max(center + halfExtent, otherCenter + otherHalfExtent);
    center = (lower + upper) * 0.5f;
    halfExtent = (upper - lower) * 0.5f;
}

void growBox(AABB& box, const AABB& other)
{
    growAxis(box.center.x, box.halfExtents.x, other.center.x, other.halfExtents.x);
    growAxis(box.center.y, box.halfExtents.y, other.center.y, other.halfExtents.y);
    growAxis(box.center.z, box.halfExtents.z, other.center.z, other.halfExtents.z);
}

// A texture override: the texture registered under the mod's texture folder, or none.
kj::SharedPtr<kj::Texture2D> findOverrideTexture(const kj::SharedPtr<kj::String>& name, kj::String& suffix)
{
    if (!name)
        return {};
    const kj::String path = kj::String::format("Mods/Trevinor/Textures/%s", name->cStr());
    kj::SharedPtr<kj::ResourceCell<kj::Texture2D>> cell = kj::findResource<kj::Texture2D>(path.cStr());
    if (!cell)
        return {};
    // Only a texture that was found adds to the suffix, so an unregistered name forces no copy.
    // Found textures "Red" and "Worn" give "_Red_Worn".
    suffix += "_";
    suffix += name->cStr();
    return cell->resource;
}

// The name a drawn part is known by: the root's own, else the first in the root's children.
const kj::String* partName(const AssetData* part, const kj::Handle<AssetData>& root)
{
    if (part == root.get())
        return &root.getName();
    for (const kj::Handle<AssetData>& child : root->children)
        if (const kj::String* name = findAssetHandleName(part, child))
            return name;
    return nullptr;
}

} // namespace

const kj::String* findAssetHandleName(const AssetData* part, const kj::Handle<AssetData>& handle)
{
    const AssetData* record = handle.get();
    if (!record)
        return nullptr;
    if (record == part)
        return &handle.getName();
    for (const kj::Handle<AssetData>& child : record->children)
        if (const kj::String* name = findAssetHandleName(part, child))
            return name;
    return nullptr;
}

float InstanceComponent::getHalfHeight() const noexcept
{
    float scale = 1.0f;
    if (const AssetData* model = asset.get()) {
        const StaticSkeleton* skeleton = model->staticSkeleton.get();
        if (skeleton && !model->skinningInfo.boneIds.isEmpty() && skeleton->frameCount > 0) {
            const int32_t bone = model->skinningInfo.boneIds[0];
            // The bone and then its pose index are held against the array sizes before getPose
            // runs; a failed check leaves the scale at 1.
            if (bone < skeleton->boneCount && bone < skeleton->poseIndices.count() &&
                int32_t(skeleton->poseIndices[bone]) < skeleton->poses.count())
                scale = skeleton->getPose(0, bone).scale;
        }
    }
    return aabb.halfExtents.z * scale;
}

void InstanceComponent::collectAssetNames(kj::Array<kj::String>& names, const kj::Handle<AssetData>& handle) const
{
    const AssetData* record = handle.get();
    if (!record)
        return;
    const kj::String& name = handle.getName();
    bool hidden = false;
    if (hideInfo) {
        // Exclusion matches anywhere in the name, while inclusion needs the whole name. With
        // "Hair" excluded and "HairBand" included, "HairLong" is hidden and "HairBand" stays.
        for (const kj::String& pattern : hideInfo->excludeAssets)
            if (std::strstr(name.cStr(), pattern.cStr())) {
                hidden = true;
                break;
            }
        if (hidden)
            for (const kj::String& kept : hideInfo->includeAssets)
                if (kept == name) {
                    hidden = false;
                    break;
                }
    }
    if (!hidden)
        names.append(name);
    // Children are visited even below a hidden part, as each name is judged by itself.
    for (const kj::Handle<AssetData>& child : record->children)
        collectAssetNames(names, child);
}

void InstanceComponent::gatherAssetParts(const kj::Array<kj::String>* names, const kj::Handle<AssetData>& handle)
{
    AssetData* record = handle.get();
    if (!record)
        return;
    if (!names || std::find(names->begin(), names->end(), handle.getName()) != names->end())
        resolvedAssets.append(record);
    for (const kj::Handle<AssetData>& child : record->children)
        gatherAssetParts(names, child);
}

void InstanceComponent::setUpAssets()
{
    // Starting empty makes a repeated call rebuild the list and drop pointers to earlier override
    // copies.
    resolvedAssets.removeAll();

    // The visible names, with the active override set's replacements.
    kj::Array<kj::String>* names = nullptr;
    if (hideInfo) {
        names = &scratchNames();
        // The main gathering and the level-of-detail loop both read this shared list, so nothing
        // in between may refill it.
        names->removeAll();
        collectAssetNames(*names, asset);
        const HideInfo::OverrideSets* sets = hideInfo->assetOverrideSets.get();
        if (currentAssetOverrideSet && !currentAssetOverrideSet->isEmpty() && sets && !sets->isEmpty())
            if (const kj::Hash<kj::String, kj::String>* replacements = sets->find(*currentAssetOverrideSet))
                for (const auto& replacement : *replacements) {
                    // Only the wanted name changes, so the replacement must exist under the asset
                    // to be drawn. Replacing "Body" with "BodyHooded" drops the first and brings
                    // in the second even if an exclusion hid it; a key that is not visible does
                    // nothing.
                    kj::String* found = std::find(names->begin(), names->end(), replacement.key);
                    if (found != names->end())
                        *found = replacement.value;
                }
    }

    gatherAssetParts(names, asset);
    const int32_t mainCount = resolvedAssets.count();
    // With nothing to draw, the box gets a small non-zero size and the later steps, which need a
    // first part, are skipped.
    if (mainCount == 0) {
        aabb.halfExtents = kj::Vector3<float>(0.1f, 0.1f, 0.1f);
        return;
    }
    // Growth starts from the first part's own box, not the previous aabb, so repeated calls do not
    // inflate it.
    aabb = resolvedAssets[0]->aabb;
    for (int32_t i = 1; i < mainCount; ++i)
        growBox(aabb, resolvedAssets[i]->aabb);

    // Every level of detail brings as many parts as the main asset, or none of them is drawn.
    for (const kj::Handle<AssetData>& lod : lodAssets) {
        const int32_t before = resolvedAssets.count();
        gatherAssetParts(names, lod);
        // Equal counts keep the list in even blocks: three main parts and two levels give nine
        // entries, the first level at 3 to 5. A level that brings two cuts the list back to three,
        // dropping levels already accepted as well.
        if (resolvedAssets.count() - before != mainCount) {
            resolvedAssets.resize(mainCount);
            return;
        }
    }

    kj::String suffix;
    const kj::SharedPtr<kj::Texture2D> albedo = findOverrideTexture(albedoTextureOverride, suffix);
    const kj::SharedPtr<kj::Texture2D> normal = findOverrideTexture(normalTextureOverride, suffix);
    const kj::SharedPtr<kj::Texture2D> roughness = findOverrideTexture(roughnessTextureOverride, suffix);
    const kj::SharedPtr<kj::Texture2D> detailNormal = findOverrideTexture(detailNormalTexture, suffix);

    SpecialShader shader = SpecialShader::Last;
    // The first flag set wins: with both ghost and rim set, the suffix gets only "_Ghost".
    if (isGhostShading) {
        suffix += "_Ghost";
        shader = SpecialShader::Ghost;
    } else if (isGlassShading) {
        suffix += "_GlassRefraction";
        shader = SpecialShader::GlassRefraction;
    } else if (isLightingDisabled) {
        suffix += "_LightingDisabled";
        shader = SpecialShader::LightingDisabled;
    } else if (isRimShading) {
        suffix += "_Rim";
        shader = SpecialShader::Rim;
    }
    // Without a found texture or a shading flag, the registered parts are drawn directly;
    // ghostDistortWeight alone makes no copy.
    if (suffix.isEmpty())
        return;

    // Taking the pointer by reference lets the copy replace the part in its slot, so the order of
    // the list stays intact.
    for (AssetData*& part : resolvedAssets) {
        const kj::String* name = partName(part, asset);
        if (!name)
            continue;
        const kj::String overrideName = kj::String::format("%s-TextureOverride%s", name->cStr(), suffix.cStr());
        kj::SharedPtr<kj::ResourceCell<AssetData>> cell = kj::findResource<AssetData>(overrideName.cStr());
        if (!cell || !cell->resource) {
            // The copy starts with the part's own values, so whatever is not overridden below
            // stays as it was.
            kj::SharedPtr<AssetData> copy = kj::makeShared<AssetData>(*part);
            kj::registerResource(overrideName.cStr(), copy);
            cell = kj::findResource<AssetData>(overrideName.cStr());
        }
        AssetData& target = *cell->resource;
        if (albedo)
            target.albedoTexture = albedo;
        if (normal)
            target.normalTexture = normal;
        if (roughness)
            target.roughnessTexture = roughness;
        if (detailNormal) {
            target.secondaryNormalTexture = detailNormal;
            target.secondaryNormalTextureRepeatCount = detailNormalTextureRepeatCount;
            target.secondaryNormalTextureOpacity = detailNormalTextureOpacity;
        }
        if (ghostDistortWeight.hasValue())
            target.ghostDistortWeight = ghostDistortWeight.value();
        // Eye parts keep their shader under rim shading or a texture-only override; the other
        // three shadings replace it. A part of another kind takes the chosen value even when that
        // is Last. The test reads the part, as the shared copy may already have been changed by an
        // earlier set-up.
        const bool keepsEyes = (shader == SpecialShader::Rim || shader == SpecialShader::Last) &&
                               part->specialShader == SpecialShader::Eyes;
        if (!keepsEyes)
            target.specialShader = shader;
        part = &target;
    }
}

// resolvedAssets is left out: its raw pointers hold only for this run, and onLoaded rebuilds them.
KJ_REGISTER_COMPONENT(InstanceComponent, KJ_FIELD(isCulled), KJ_FIELD(isScreenAreaBasedCullingEnabled),
                      KJ_FIELD(isHidden), KJ_FIELD(isLightingDisabled), KJ_FIELD(isGhostShading),
                      KJ_FIELD(isGlassShading), KJ_FIELD(isRimShading), KJ_FIELD(dynamicSkeleton), KJ_FIELD(asset),
                      KJ_FIELD(lodAssets), KJ_FIELD(hideInfo), KJ_FIELD(aabb), KJ_FIELD(boundingRadius),
                      KJ_FIELD(albedoTextureOverride), KJ_FIELD(normalTextureOverride),
                      KJ_FIELD(roughnessTextureOverride), KJ_FIELD(detailNormalTexture),
                      KJ_FIELD(detailNormalTextureRepeatCount), KJ_FIELD(detailNormalTextureOpacity),
                      KJ_FIELD(ghostDistortWeight), KJ_FIELD(currentAssetOverrideSet));
// Points are row vectors multiplied from the left, hence the translation in row 3. The rotation
// terms assume a unit quaternion; the identity with scale 2 puts 2 on the first three diagonal
// entries and leaves the translation unscaled.
kj::Matrix44 poseMatrix(const BonePose& pose) noexcept
{
    const kj::Quaternion& q = pose.rotation;
    const float s = pose.scale;
    kj::Matrix44 m;
    m(0, 0) = s * (1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    m(0, 1) = s * (2.0f * (q.x * q.y - q.w * q.z));
    m(0, 2) = s * (2.0f * (q.x * q.z + q.w * q.y));
    m(1, 0) = s * (2.0f * (q.x * q.y + q.w * q.z));
    m(1, 1) = s * (1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    m(1, 2) = s * (2.0f * (q.y * q.z - q.w * q.x));
    m(2, 0) = s * (2.0f * (q.x * q.z - q.w * q.y));
    m(2, 1) = s * (2.0f * (q.y * q.z + q.w * q.x));
    m(2, 2) = s * (1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    m(0, 3) = m(1, 3) = m(2, 3) = 0.0f;
    m(3, 0) = pose.translation.x;
    m(3, 1) = pose.translation.y;
    m(3, 2) = pose.translation.z;
    m(3, 3) = 1.0f;
    return m;
}

bool InstanceComponent::computeCullBounds(InstanceCullRecord& record, kj::Matrix44& world) const noexcept
{
    const AssetData* root = asset.get();
    const kj::Array<BonePose>& poses = dynamicSkeleton.modelPoses;
    // These checks come before any write, so on false both record and world stay as the caller
    // left them.
    if (!root || poses.isEmpty() || int32_t(root->skinningInfo.rootIndex) >= poses.count())
        return false;
    const BonePose& pose = poses[root->skinningInfo.rootIndex];
    world = poseMatrix(pose);
    record.sphereCentre = pose.translation;
    if (root->skinningInfo.bonePerVertex != 0) {
        if (!root->skinningInfo.invBindPoses.isEmpty())
            world = kj::multiply(root->skinningInfo.invBindPoses[0], world);
        // Clearing the corners leaves no values from an earlier use of the record. The radius
        // follows the pose: 3 at scale 2 gives 6.
        for (kj::Vector3<float>& corner : record.corners)
            corner = {0.0f, 0.0f, 0.0f};
        record.sphereRadius = boundingRadius * pose.scale;
        return true;
    }
    record.sphereRadius = 0.0f;
    const kj::Vector3<float>& c = aabb.center;
    const kj::Vector3<float>& h = aabb.halfExtents;
    // The low bits of i pick the side on x, y and z: 0 is the lower end on all axes, and 5 (binary
    // 101) takes +x, -y, +z.
    for (int32_t i = 0; i < 8; ++i) {
        const float x = c.x + ((i & 1) ? h.x : -h.x);
        const float y = c.y + ((i & 2) ? h.y : -h.y);
        const float z = c.z + ((i & 4) ? h.z : -h.z);
        record.corners[i] = {x * world(0, 0) + y * world(1, 0) + z * world(2, 0) + world(3, 0),
                             x * world(0, 1) + y * world(1, 1) + z * world(2, 1) + world(3, 1),
                             x * world(0, 2) + y * world(1, 2) + z * world(2, 2) + world(3, 2)};
    }
    return true;
}

KJ_REGISTER_COMPONENT(StaticInstanceComponent, KJ_FIELD(isUpdated), KJ_FIELD(isDynamic), KJ_FIELD(cachedIsDirty),
                      KJ_FIELD(cacheIndex));
