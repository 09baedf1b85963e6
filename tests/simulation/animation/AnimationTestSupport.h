#pragma once
// A small skinned figure for the animation rule tests, keyed by hand as the model import would
// file it, and a fixture that commits it as an entity. The figure stands on its hips at height
// 1 facing +x; its neck and head look along +x. Rows 0 to 16 walk (16 repeats 0), rows 17 to 21
// idle (the spine breathes), rows 22 to 30 die (the hips fall backwards a quarter turn).
#include "data/AssetData.h"
#include "data/components/AnimationComponents.h"
#include "data/components/CharacterComponents.h"
#include "data/components/ComponentTypes.h"
#include "data/components/HeadTrackingComponent.h"
#include "data/components/InstanceComponents.h"
#include "data/components/TransformComponents.h"
#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Quaternion.h"
#include "game/SharedViews.h"

#include "support/EntitySupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kjtest {

inline constexpr float kFigurePi = 3.14159265f;
inline constexpr int32_t kWalkRows = 16;
inline constexpr int32_t kIdleStart = 17;
inline constexpr int32_t kIdleEnd = 21;
inline constexpr int32_t kDeathStart = 22;
inline constexpr int32_t kDeathEnd = 30;
inline constexpr float kThighSwing = 0.5f;

enum FigureBone { Hips, Spine, Spine02, Neck, Head, LeftUpLeg, RightUpLeg, FigureBoneCount };

inline kj::Quaternion about(const kj::Vector3<float>& axis, float angle)
{
    kj::Quaternion q;
    return kj::Quaternion::fromAxisAngle(q, axis, angle);
}

// The turn that makes a bone's +z look along +x: a quarter turn about y, in the sense that the
// engine's rotate() gives.
inline kj::Quaternion lookForward()
{
    kj::Quaternion plus = about({0, 1, 0}, 0.5f * kFigurePi);
    return kj::rotate(plus, {0, 0, 1}).x > 0.5f ? plus : about({0, 1, 0}, -0.5f * kFigurePi);
}

// The keyed thigh angle about y of a walk row.
inline float figureThigh(int32_t row, bool left)
{
    return (left ? 1.0f : -1.0f) * kThighSwing * std::sin(2.0f * kFigurePi * float(row) / float(kWalkRows));
}

inline float figureBreath(int32_t row)
{
    return 0.05f * float(row - kIdleStart);
}

inline float figureFall(int32_t row)
{
    return 0.5f * kFigurePi * float(row - kDeathStart) / float(kDeathEnd - kDeathStart);
}

inline BonePose figurePose(int32_t row, int32_t bone)
{
    BonePose pose;
    switch (bone) {
    case Hips:
        pose.translation = {0, 0, 1};
        if (row >= kDeathStart)
            pose.rotation = about({0, 1, 0}, figureFall(row));
        break;
    case Spine:
        pose.translation = {0, 0, 0.2f};
        if (row >= kIdleStart && row <= kIdleEnd)
            pose.rotation = about({1, 0, 0}, figureBreath(row));
        break;
    case Spine02:
        pose.translation = {0, 0, 0.2f};
        break;
    case Neck:
        pose.translation = {0, 0, 0.2f};
        pose.rotation = lookForward();
        break;
    case Head:
        pose.translation = {0, 0, 0.1f};
        break;
    case LeftUpLeg:
    case RightUpLeg:
        pose.translation = {0, bone == LeftUpLeg ? 0.1f : -0.1f, 0};
        if (row <= kWalkRows)
            pose.rotation = about({0, 1, 0}, figureThigh(row, bone == LeftUpLeg));
        break;
    }
    return pose;
}

inline kj::SharedPtr<StaticSkeleton> makeFigureSkeleton()
{
    kj::SharedPtr<StaticSkeleton> skeleton(new StaticSkeleton());
    skeleton->initialize("figure.pod", kDeathEnd + 1, FigureBoneCount);
    const char* names[] = {"Hips", "Spine", "Spine02", "Neck", "Head", "LeftUpLeg", "RightUpLeg"};
    const uint8_t parents[] = {kNoParentBone, Hips, Spine, Spine02, Neck, Hips, Hips};
    for (int32_t b = 0; b < FigureBoneCount; ++b) {
        skeleton->boneNames[b] = names[b];
        skeleton->boneParents[b] = parents[b];
    }
    for (int32_t f = 0; f < skeleton->frameCount; ++f)
        for (int32_t b = 0; b < FigureBoneCount; ++b) {
            BonePose pose = figurePose(f, b);
            skeleton->addPose(f, b, pose);
        }
    return skeleton;
}

inline AnimationInfo figureClip(int32_t start, int32_t end, bool looping)
{
    AnimationInfo clip;
    clip.startFrame = start;
    clip.endFrame = end;
    clip.looping = looping;
    return clip;
}

// The figure's clip table: Walk, Idle and Death, and every other clip the selection names, each
// a one-row clip of its own (two variants of "Walk" when asked).
inline kj::SharedPtr<AnimationComponent::ClipTable> makeFigureClips(int32_t walkVariants = 1)
{
    kj::SharedPtr<AnimationComponent::ClipTable> clips(new AnimationComponent::ClipTable());
    kj::Array<AnimationInfo>* walk = clips->insert(kj::String("Walk"));
    for (int32_t v = 0; v < walkVariants; ++v)
        walk->append(figureClip(0, kWalkRows, true));
    clips->insert(kj::String("Idle"))->append(figureClip(kIdleStart, kIdleEnd, true));
    clips->insert(kj::String("Death"))->append(figureClip(kDeathStart, kDeathEnd, false));
    for (const char* name : {"Levitate", "FloatInAir", "Carried", "Threaten", "Jump", "JumpAggro", "Eat", "Sprint",
                             "Sneak", "WalkAggro", "WalkAggroBackward", "WalkBackward", "Slide", "IdleAggro",
                             "Signature", "Ride", "Cheer", "Aim", "WalkWithSword", "WalkWithTorch"}) {
        AnimationInfo clip = figureClip(0, 60, true);
        clips->insert(kj::String(name))->append(std::move(clip));
    }
    return clips;
}

// The name of a clip in the table; "" for null, "?" for a clip of no name.
inline std::string clipName(const AnimationComponent::ClipTable& clips, const AnimationInfo* clip)
{
    if (!clip)
        return "";
    for (const auto& entry : clips)
        for (const AnimationInfo& variant : entry.value)
            if (&variant == clip)
                return entry.key.cStr();
    return "?";
}

// An empty entity database with the shared views the animation rules read, and helpers that
// commit small entities.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (kj::EntityView* view : std::initializer_list<kj::EntityView*>{
                 &shared::hudView, &shared::itemView, &shared::cameraView, &shared::weaponTrailView,
                 &shared::instanceView, &shared::attachmentView})
            if (view->registrationIndex() < 0)
                kj::EntityDatabase::registerView(view);
        kj::EntityDatabase::clear();
        skeleton = makeFigureSkeleton();
        kj::SharedPtr<kj::ResourceCell<AssetData>> cell(new kj::ResourceCell<AssetData>());
        cell->resource = kj::SharedPtr<AssetData>(new AssetData());
        cell->resource->staticSkeleton = skeleton;
        asset = kj::Handle<AssetData>("figure", cell);
    }
    void TearDown() override { kj::EntityDatabase::clear(); }

    kj::Entity* commitEntity(std::initializer_list<uint32_t> typeIds)
    {
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(nextId++, nullptr);
        for (uint32_t typeId : typeIds)
            entity->addComponent(makeComponent(typeId));
        transaction.commit();
        return entity;
    }

    template <class T>
    static T& get(kj::Entity* entity)
    {
        return *kj::optionalComponent<T>(*entity);
    }

    // A figure entity: transform, instance of the figure, its clips, and the listed components.
    kj::Entity* commitFigure(std::initializer_list<uint32_t> extra, int32_t walkVariants = 1)
    {
        std::vector<uint32_t> ids = {TransformComponent::s_typeId, InstanceComponent::s_typeId,
                                     AnimationComponent::s_typeId};
        ids.insert(ids.end(), extra.begin(), extra.end());
        kj::EntityTransaction& transaction = kj::EntityDatabase::getTransaction();
        kj::Entity* entity = transaction.createEntity(nextId++, nullptr);
        for (uint32_t typeId : ids)
            entity->addComponent(makeComponent(typeId));
        InstanceComponent& instance = *kj::optionalComponent<InstanceComponent>(*entity);
        instance.asset = asset;
        instance.isCulled = false;
        kj::optionalComponent<AnimationComponent>(*entity)->animations = makeFigureClips(walkVariants);
        transaction.commit();
        return entity;
    }

    int32_t nextId = 1;
    kj::SharedPtr<StaticSkeleton> skeleton;
    kj::Handle<AssetData> asset;
};

} // namespace kjtest
