// MeshRenderer: the instanced batches. Every bone of every drawn instance gets a transform record
// in TransformsTextureBuffer, faded instances an opacity, and each run of equal (effect, part)
// entries becomes one instanced draw; the geometry-buffer pass then draws the water terrain.
#include "renderer/MeshRenderer.h"

#include "data/components/EnvironmentComponents.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/PortalComponents.h"
#include "engine/core/Exception.h"
#include "engine/io/Log.h"
#include "engine/render/GeometryD3D11.h"
#include "engine/render/GpuBuffer.h"
#include "engine/render/RendererD3D11.h"
#include "engine/render/Texture.h"
#include "engine/shader/ShaderProgram.h"
#include "game/SharedViews.h"
#include "world/render/WorldResources.h"
#include "world/render/WorldUniforms.h"

#include <algorithm>
#include <cstring>

namespace {

// The returned reference stays valid in both cases: it points into the caller's pose array or at a
// static default pose. The fallback covers a null array and an index at or past poseCount, so a
// bone without a pose still yields a usable transform. Only the upper bound is tested, so index
// must not be negative.
const BonePose& poseAt(const MeshDrawItem& item, const BonePose* poses, int32_t index) noexcept
{
    static const BonePose identity;
    return poses && index < item.poseCount ? poses[index] : identity;
}

// The pose is taken by value, so the offset never reaches the pose array that other parts of the
// same item read.
BonePose raised(BonePose pose, float offset) noexcept
{
    pose.translation.z += offset;
    return pose;
}

// The first three columns of m, each as four floats.
void storeColumns3(float* out, const kj::Matrix44& m) noexcept
{
    // Points are row vectors here, with the translation in row 3, so each stored group of four is
    // what a shader dots with (x, y, z, 1) to get one output coordinate. The fourth column, which
    // yields w, is dropped.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = m(r, c);
}

// Keeps the fourth column as well, sixteen floats in all, for a matrix whose w is needed after a
// projection.
void storeColumns4(float* out, const kj::Matrix44& m) noexcept
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[4 * c + r] = m(r, c);
}

bool isEyes(const AssetData& part) noexcept
{
    return part.specialShader == SpecialShader::Eyes;
}

// A part the walk can place: at least one bone entry, and an inverse bind pose for each entry when
// it is skinned.
bool hasBoneEntries(const AssetData& part) noexcept
{
    // The count of boneIds is also the divisor when the batch writers work out how many instances
    // fit, so an empty list has to be turned away before that division.
    const SkinningInfo& skin = part.skinningInfo;
    if (skin.boneIds.isEmpty())
        return false;
    return skin.bonePerVertex == 0 || skin.invBindPoses.count() >= skin.boneIds.count();
}

// The run of entries from i with e's effect and part, at most up to end.
int32_t runLength(const kj::Array<MeshDrawEntry>& list, int32_t i, int32_t end) noexcept
{
    // Only neighbours are merged, so the order of the list decides how many draws there are: parts
    // A A B A give runs of 2, 1 and 1. The result is at least 1, which keeps the callers' loops
    // moving forward.
    const MeshDrawEntry& e = list[i];
    int32_t j = i + 1;
    while (j < end && list[j].part == e.part && list[j].effect == e.effect)
        ++j;
    return j - i;
}

// Fills the transform slots of one instance. Each slot holds the current transform to view space
// in floats 0 to 11 and the previous frame's transform in floats 12 to 27, so a slot must have
// room for 28 floats.
void writeTransforms(float* slot, const MeshDrawItem& item, const AssetData& part, const kj::Matrix44& view,
                     const kj::Matrix44& previousView, const kj::Matrix44& previousViewProjection) noexcept
{
    const SkinningInfo& skin = part.skinningInfo;
    if (skin.bonePerVertex != 0) {
        for (int32_t b = 0; b < skin.boneIds.count(); ++b, slot += MeshRenderer::kTransformSlotFloats) {
            // b counts the part's own bones and indexes invBindPoses, while p is the matching
            // index into the item's poses. The two must not be swapped.
            const int32_t p = skin.boneIds[b];
            const kj::Matrix44& bind = skin.invBindPoses[b];
            // Read left to right for row vectors: the inverse bind pose takes the vertex into the
            // bone's space, the pose places the bone, and view comes last.
            const kj::Matrix44 current = kj::multiply(
                kj::multiply(bind, poseMatrix(raised(poseAt(item, item.currentPoses, p), item.verticalOffset))), view);
            const kj::Matrix44 previous =
                kj::multiply(kj::multiply(bind, poseMatrix(poseAt(item, item.previousPoses, p))), previousViewProjection);
            storeColumns3(slot, current);
            storeColumns4(slot + 12, previous);
        }
        return;
    }
    // An unskinned part has no bind pose to undo, so the item's world matrix places it directly.
    storeColumns3(slot, kj::multiply(item.world, view));
    // This compares the pointers, not the poses. When both name the same array there is no
    // separate earlier pose, so the current world matrix stands in for the previous one and only
    // the camera's movement remains.
    if (item.previousPoses == item.currentPoses)
        storeColumns4(slot + 12, kj::multiply(item.world, previousView));
    else
        storeColumns4(slot + 12, kj::multiply(poseMatrix(poseAt(item, item.previousPoses, skin.firstIndex)), previousView));
}

// Fills the extra slot that an eye part has for each instance: the look target in the eye's own
// space in floats 0 to 3, then the movement scale and the movement limit in floats 4 to 7. The
// rest of the slot stays zero.
void writeEyeRecord(float* slot, const MeshDrawItem& item, const AssetData& part, const kj::Matrix44& view) noexcept
{
    std::memset(slot, 0, sizeof(float) * MeshRenderer::kTransformSlotFloats);
    const HeadTrackingComponent* tracking = item.headTracking;
    // Without tracking the target is (0, 0, 1, 1), one unit along the eye's z axis, and the zero
    // scale and limit come from the memset above.
    if (!tracking) {
        slot[2] = 1.0f;
        slot[3] = 1.0f;
        return;
    }
    const SkinningInfo& skin = part.skinningInfo;
    const kj::Vector3<float>& t = tracking->targetPoint;
    const kj::Matrix44 toView = view;
    // The eye's frame follows the first bone. For a skinned part the inverse bind pose goes in
    // front, as it does in writeTransforms, so the target ends up in the space the vertices are
    // modelled in.
    kj::Matrix44 eye = poseMatrix(poseAt(item, item.currentPoses, skin.firstIndex));
    if (skin.bonePerVertex != 0 && !skin.invBindPoses.isEmpty())
        eye = kj::multiply(skin.invBindPoses[0], eye);
    const kj::Matrix44 fromView = kj::multiply(eye, toView).inverse();
    // The target in view space, then back into the eye part's space.
    float v[4], p[4];
    for (int c = 0; c < 4; ++c)
        v[c] = t.x * toView(0, c) + t.y * toView(1, c) + t.z * toView(2, c) + toView(3, c);
    for (int c = 0; c < 4; ++c)
        p[c] = v[0] * fromView(0, c) + v[1] * fromView(1, c) + v[2] * fromView(2, c) + v[3] * fromView(3, c);
    // Guards the division: with w at zero the coordinates are passed on undivided.
    const float w = p[3] != 0.0f ? p[3] : 1.0f;
    slot[0] = p[0] / w;
    slot[1] = p[1] / w;
    slot[2] = p[2] / w;
    slot[3] = 1.0f;
    slot[4] = tracking->eyeMovementScale.x;
    slot[5] = tracking->eyeMovementScale.y;
    slot[6] = tracking->eyeMovementMax.x;
    slot[7] = tracking->eyeMovementMax.y;
}

// Null means that there is no weather row, which spares callers from indexing an empty view.
const shared::WeatherViewCursor* firstWeatherRow() noexcept
{
    return shared::weatherView.isEmpty() ? nullptr : &shared::weatherView[0];
}

// Maps the whole block from offset 0. The result can be null, so callers test it before writing,
// and they call unmapBlock with the same type whether or not the test passed.
template <class Block>
Block* mapBlock(kj::MemoryMappable& buffer) noexcept
{
    return static_cast<Block*>(buffer.map(0, int32_t(sizeof(Block))));
}

template <class Block>
void unmapBlock(kj::MemoryMappable& buffer) noexcept
{
    buffer.unmap(0, int32_t(sizeof(Block)));
}

// An effect without a program or a part without geometry is skipped silently. The casts are
// unchecked, so both objects must be the D3D11 kinds.
void drawInstances(const kj::RenderEffect& effect, kj::GeometryBase* geometry, int32_t instanceCount)
{
    if (effect.program && geometry)
        kj::ShaderProgramD3D11::drawInstanced(static_cast<kj::ShaderProgramD3D11&>(*effect.program),
                                              static_cast<kj::GeometryD3D11&>(*geometry), -1, -1, nullptr,
                                              instanceCount);
}

} // namespace

// The pattern matches anywhere in a name and the first match in bone order wins: "Hand" finds
// "LeftHand" if that comes before "RightHand". A zero vector is returned for a missing asset,
// skeleton, bone or pose, so the caller can't tell these from a bone at the origin.
kj::Vector3<float> findBonePosition(const InstanceComponent* instance, const char* pattern)
{
    if (!instance || !instance->asset.get() || !instance->asset->staticSkeleton)
        return {0.0f, 0.0f, 0.0f};
    const kj::Array<kj::String>& names = instance->asset->staticSkeleton->boneNames;
    const kj::Array<BonePose>& poses = instance->dynamicSkeleton.modelPoses;
    // The search ends at the first matching name even if that bone has no pose; a later match is
    // not tried.
    for (int32_t i = 0; i < names.count(); ++i)
        if (std::strstr(names[i].cStr(), pattern))
            return i < poses.count() ? poses[i].translation : kj::Vector3<float>{0.0f, 0.0f, 0.0f};
    return {0.0f, 0.0f, 0.0f};
}

// Turns the opaque and then the alpha entries into draw records, writing their slots as it goes.
// Returns the number of slots used, which is also the index of the water's slot, and puts the
// number of opacities written in opacityCount.
int32_t MeshRenderer::writeInstanceBatches(float* transforms, float* opacities, const kj::Matrix44& view,
                                           const WaterTerrainRenderData& water, int32_t& opacityCount)
{
    m_drawRecords.removeAll();
    // h is the next free transform slot and b the next free opacity. Both run on across the two
    // lists, so the batches never overlap.
    int32_t h = 0, b = 0;
    for (const kj::Array<MeshDrawEntry>* list : {&m_opaqueEntries, &m_alphaEntries}) {
        const int32_t n = list->count();
        int32_t i = 0;
        while (i < n) {
            const MeshDrawEntry& e = (*list)[i];
            const AssetData& part = *e.part;
            if (!hasBoneEntries(part)) {
                i += runLength(*list, i, n);
                continue;
            }
            const bool eyes = isEyes(part);
            const int32_t nb = part.skinningInfo.boneIds.count();
            // An eye part costs one slot more per instance, for the record from writeEyeRecord.
            const int32_t k = nb + (eyes ? 1 : 0);
            // The number of whole instances that still fit. With 10 slots left and k at 3 this is
            // 3, so a run of 5 is cut to 3 instances; then 1 slot is left, fit becomes 0 and the
            // walk of this list stops.
            const int32_t fit = (kInstanceTransformSlots - h) / k;
            if (fit <= 0) {
                if (!m_loggedTransformsFull)
                    print_message("MeshRenderer: the instance transforms are full; the rest of the list is not drawn\n");
                m_loggedTransformsFull = true;
                // Leaves only the inner loop. The alpha list is still tried after a full opaque
                // list, and a part with fewer bones may yet fit.
                break;
            }
            const int32_t len = runLength(*list, i, std::min(i + fit, n));
            // One faded instance is enough to make the whole run write its opacities, since the
            // run is a single draw.
            float minOpacity = 1.0f;
            for (int32_t j = 0; j < len; ++j)
                minOpacity = std::min(minOpacity, (*list)[i + j].item->opacity);
            // Bone n of instance j lands in slot h + j * nb + n, so the bones of one instance lie
            // together.
            for (int32_t j = 0; j < len; ++j)
                writeTransforms(transforms + int64_t(h + j * nb) * kTransformSlotFloats, *(*list)[i + j].item, part,
                                view, previousView, previousViewProjection);
            // The record must be made before h and b move on, because it stores where this run
            // starts.
            m_drawRecords.append(InstancedDrawRecord{e.effect, e.part, h, nb, b, len});
            if (eyes) {
                // The eye records follow the bones of the whole run. With h = 100, nb = 2 and len
                // = 3 the bones take slots 100 to 105, the eye records 106 to 108, and the next
                // run starts at 109.
                for (int32_t j = 0; j < len; ++j)
                    writeEyeRecord(transforms + int64_t(h + len * nb + j) * kTransformSlotFloats, *(*list)[i + j].item,
                                   part, view);
            } else if (minOpacity < 1.0f && len + b < kOpacitySlots) {
                // Instances at full opacity are written too, so that entry b + j belongs to
                // instance j.
                for (int32_t j = 0; j < len; ++j)
                    opacities[b + j] = (*list)[i + j].item->opacity;
                b += len;
            }
            h += len * nb + (eyes ? len : 0);
            i += len;
        }
    }
    // The water's centre and height go into the slot after the last batch. h is not raised for it,
    // and since h can reach kInstanceTransformSlots, the mapped buffer needs one slot beyond that
    // limit.
    float* last = transforms + int64_t(h) * kTransformSlotFloats;
    last[0] = water.centreX;
    last[1] = water.centreY;
    last[2] = water.waterHeight;
    opacityCount = b;
    return h;
}

// The shadow counterpart of writeInstanceBatches: the same walk, but with a shorter record that
// holds only the current transform, and with no eye records or opacities. It rebuilds the same
// m_drawRecords, so the draws of one pass must be issued before the other pass writes its batches.
int32_t MeshRenderer::writeShadowInstanceBatches(float* records, const kj::Matrix44& shadowViewProjection)
{
    m_drawRecords.removeAll();
    int32_t h = 0;
    for (const kj::Array<MeshDrawEntry>* list : {&m_opaqueEntries, &m_alphaEntries}) {
        const int32_t n = list->count();
        int32_t i = 0;
        while (i < n) {
            const MeshDrawEntry& e = (*list)[i];
            const AssetData& part = *e.part;
            if (!hasBoneEntries(part)) {
                i += runLength(*list, i, n);
                continue;
            }
            const SkinningInfo& skin = part.skinningInfo;
            const int32_t nb = skin.boneIds.count();
            const int32_t fit = (kShadowRecords - h) / nb;
            if (fit <= 0) {
                // The flag is shared with writeInstanceBatches, so a message from either pass
                // silences the other.
                if (!m_loggedTransformsFull)
                    print_message("MeshRenderer: the instance transforms are full; the rest of the list is not drawn\n");
                m_loggedTransformsFull = true;
                break;
            }
            const int32_t len = runLength(*list, i, std::min(i + fit, n));
            for (int32_t j = 0; j < len; ++j) {
                const MeshDrawItem& item = *(*list)[i + j].item;
                // Records are kShadowRecordFloats apart, not kTransformSlotFloats, so a start
                // index from this pass has no meaning for the slots of the other one.
                float* out = records + int64_t(h + j * nb) * kShadowRecordFloats;
                if (skin.bonePerVertex != 0) {
                    for (int32_t bone = 0; bone < nb; ++bone, out += kShadowRecordFloats) {
                        // The same vertical offset as in the geometry pass keeps a skinned shadow
                        // under its raised mesh.
                        const BonePose pose = raised(poseAt(item, item.currentPoses, skin.boneIds[bone]), item.verticalOffset);
                        storeColumns3(out, kj::multiply(kj::multiply(skin.invBindPoses[bone], poseMatrix(pose)),
                                                        shadowViewProjection));
                    }
                } else {
                    storeColumns3(out, kj::multiply(item.world, shadowViewProjection));
                }
            }
            // The opacity index is a plain 0, as this pass writes no opacities.
            m_drawRecords.append(InstancedDrawRecord{e.effect, e.part, h, nb, 0, len});
            h += len * nb;
            i += len;
        }
    }
    return h;
}

// Fills the transform and opacity buffers for all batches first, then issues one instanced draw
// per record. It must run before drawWaterTerrain, which reads the slot stored at the end.
void MeshRenderer::drawInstanceBatches(const kj::Matrix44& view, const WaterTerrainRenderData& water)
{
    kj::UniformBufferBase& transformBuffer = **m_uniforms[0];
    kj::UniformBufferBase& opacityBuffer = **m_uniforms[1];
    constexpr int32_t kTransformBytes = int32_t(sizeof(TransformsTextureBuffer));
    constexpr int32_t kOpacityBytes = int32_t(sizeof(MeshOpacitiesTextureBuffer));
    auto* transforms = static_cast<float*>(transformBuffer.map(0, kTransformBytes));
    auto* opacities = static_cast<float*>(opacityBuffer.map(0, kOpacityBytes));
    int32_t h = 0, b = 0;
    // Both buffers are needed. If either map fails, the old records are dropped so that no draw
    // uses stale indices, and the unmaps below still run.
    if (transforms && opacities)
        h = writeInstanceBatches(transforms, opacities, view, water, b);
    else
        m_drawRecords.removeAll();
    // One slot more than h, to take in the water's slot: with 109 slots used by batches, 110 are
    // passed on.
    transformBuffer.unmap(0, (h + 1) * kTransformSlotFloats * int32_t(sizeof(float)));
    opacityBuffer.unmap(0, b * int32_t(sizeof(float)));

    kj::UniformBufferBase& instancing = **m_uniforms[3];
    kj::UniformBufferBase& material = **m_uniforms[12];
    kj::ResourceBufferBase& materialSlots = **m_resources[15];
    // Runs that follow each other with the same effect but different parts apply the render states
    // once.
    const kj::RenderEffect* applied = nullptr;
    // Looked up for the first part without a secondary normal texture and kept for the others.
    kj::Texture2D* nullTexture = nullptr;
    // Shared by the draws and the hidden entries below. Each call replaces the textures of the
    // part before it.
    auto setMaterial = [&](const AssetData& part) {
        if (auto* slots = mapBlock<MaterialResource>(materialSlots)) {
            slots->albedoAndSpec = part.albedoTexture.get();
            slots->normalTexture = part.normalTexture.get();
            slots->roughnessTexture = part.roughnessTexture.get();
            // A part without an alpha texture leaves this slot unwritten.
            if (part.alphaTexture)
                slots->alpha = part.alphaTexture.get();
            if (!part.secondaryNormalTexture && !nullTexture)
                nullTexture = kj::getResource<kj::Texture2D>("null texture").get();
            slots->secondaryNormalTexture =
                part.secondaryNormalTexture ? part.secondaryNormalTexture.get() : nullTexture;
        }
        unmapBlock<MaterialResource>(materialSlots);
    };
    // The instancing block, the textures and the material values are per record, so they are all
    // written before that record's draw.
    for (const InstancedDrawRecord& record : m_drawRecords) {
        const AssetData& part = *record.part;
        if (auto* info = mapBlock<InstancingInfoUniforms>(instancing)) {
            info->startIndex = record.startIndex;
            info->boneCount = record.boneCount;
            info->instanceMeshOpacityIndex = record.opacityIndex;
            info->instanceCount = record.instanceCount;
        }
        unmapBlock<InstancingInfoUniforms>(instancing);
        setMaterial(part);
        if (auto* block = mapBlock<MaterialUniforms>(material)) {
            block->ghostDistortWeight = part.ghostDistortWeight;
            block->secondaryNormalTextureRepeatCount = part.secondaryNormalTextureRepeatCount;
            block->secondaryNormalTextureOpacity = part.secondaryNormalTextureOpacity;
        }
        unmapBlock<MaterialUniforms>(material);
        if (record.effect != applied) {
            RendererD3D11::applyRenderStates(*record.effect);
            applied = record.effect;
        }
        drawInstances(*record.effect, part.geom.get(), record.instanceCount);
    }
    // The textures of what is hidden are marked used as its draw would mark them, so that their
    // streaming goes on as if it were drawn.
    const MeshDrawEntry* previous = nullptr;
    for (const MeshDrawEntry& entry : m_hiddenEntries) {
        // Neighbouring entries with the same effect and part would mark the same textures, so one
        // of them is enough.
        if (previous && previous->part == entry.part && previous->effect == entry.effect)
            continue;
        previous = &entry;
        if (!hasBoneEntries(*entry.part) || !entry.effect->program || !entry.part->geom)
            continue;
        // The marking call below is given only the program, so the part's textures have to be in
        // the material slots before it.
        setMaterial(*entry.part);
        kj::ShaderProgramD3D11::markTexturesUsed(
            static_cast<const kj::ShaderProgramD3D11&>(*entry.effect->program));
    }
    m_waterTransformSlot = h;
}

// Draws the water as a single instance from the slot that drawInstanceBatches filled, so that call
// has to come first with the transform buffer unchanged in between.
void MeshRenderer::drawWaterTerrain(const WaterTerrainRenderData& water)
{
    // With no weather entity the water is drawn with the stormy intensity it had.
    const shared::WeatherViewCursor* weather = firstWeatherRow();
    // Only a fog that asks for it removes the water; a missing weather row or fog component does
    // not.
    if ((weather && weather->fog && weather->fog->removeWaterPlane) || !water.geometry)
        return;
    kj::UniformBufferBase& instancing = **m_uniforms[3];
    kj::UniformBufferBase& material = **m_uniforms[12];
    kj::ResourceBufferBase& materialSlots = **m_resources[15];
    const int32_t h = m_waterTransformSlot;
    const kj::Handle<kj::RenderEffect> effect = kj::getResource<kj::RenderEffect>("Render_GBufferWaterTerrain");
    RendererD3D11::applyRenderStates(*effect.get());
    // The textures are gathered in a local block and then copied one by one, so only these four
    // slots of the mapped block are written.
    MaterialResource waterMaterial;
    fillWaterTerrainMaterial(water, waterMaterial);
    if (auto* slots = mapBlock<MaterialResource>(materialSlots)) {
        slots->albedoAndSpec = waterMaterial.albedoAndSpec;
        slots->normalTexture = waterMaterial.normalTexture;
        slots->roughnessTexture = waterMaterial.roughnessTexture;
        slots->alpha = waterMaterial.alpha;
    }
    unmapBlock<MaterialResource>(materialSlots);
    if (weather && weather->screenTransition) {
        if (auto* block = mapBlock<MaterialUniforms>(material))
            block->stormyWaterIntensity = weather->screenTransition->stormyWaterIntensity;
        unmapBlock<MaterialUniforms>(material);
    }
    if (auto* info = mapBlock<InstancingInfoUniforms>(instancing)) {
        // The start index names the slot with the water's centre and height, and the counts of 1
        // make the draw read that slot alone.
        info->startIndex = h;
        info->boneCount = 1;
        info->instanceCount = 1;
    }
    unmapBlock<InstancingInfoUniforms>(instancing);
    drawInstances(*effect.get(), water.geometry.get(), 1);
}

// Draws the depth of the same lists from the light's matrix. It reuses the transform buffer, so it
// overwrites the slots, the water's included, that drawInstanceBatches wrote.
void MeshRenderer::drawShadowInstanceBatches(const kj::Matrix44& shadowViewProjection)
{
    if (m_opaqueEntries.isEmpty() && m_alphaEntries.isEmpty())
        return;
    kj::UniformBufferBase& transformBuffer = **m_uniforms[0];
    constexpr int32_t kTransformBytes = int32_t(sizeof(TransformsTextureBuffer));
    auto* records = static_cast<float*>(transformBuffer.map(0, kTransformBytes));
    int32_t h = 0;
    if (records)
        h = writeShadowInstanceBatches(records, shadowViewProjection);
    else
        m_drawRecords.removeAll();
    // Exactly h records, without the extra one, since this pass has no water slot.
    transformBuffer.unmap(0, h * kShadowRecordFloats * int32_t(sizeof(float)));

    kj::UniformBufferBase& instancing = **m_uniforms[3];
    const kj::RenderEffect* applied = nullptr;
    for (const InstancedDrawRecord& record : m_drawRecords) {
        if (auto* info = mapBlock<InstancingInfoUniforms>(instancing)) {
            info->startIndex = record.startIndex;
            info->boneCount = record.boneCount;
        }
        unmapBlock<InstancingInfoUniforms>(instancing);
        // Only the alpha texture is bound here; the other material textures are not set for
        // shadows. A part without one leaves the binding as it was.
        if (record.part->alphaTexture)
            bindTexture(0, record.part->alphaTexture.get());
        if (record.effect != applied) {
            RendererD3D11::applyRenderStates(*record.effect);
            applied = record.effect;
        }
        drawInstances(*record.effect, record.part->geom.get(), record.instanceCount);
    }
}
