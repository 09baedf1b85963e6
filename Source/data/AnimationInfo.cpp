/*
 * Moves a clip record member by member and lists the fields reflection sees. The move constructor
 * hands over the optionals and both lists but copies the plain values, so a moved-from clip still
 * holds its old frames and flags. The field list leaves out clampWarnings, which therefore travels
 * with a move but not through reflection.
 */
#include "data/AnimationInfo.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"
#include "engine/reflection/ReflectionContainers.h"

#include <utility>

// The list is written out by hand, so a new member must be added here too, or a moved clip
// silently gets that member's default.
AnimationInfo::AnimationInfo(AnimationInfo&& other) noexcept
    : intervalRange(other.intervalRange),
      blendOutFrameCount(std::move(other.blendOutFrameCount)),
      additiveReferenceFrame(std::move(other.additiveReferenceFrame)),
      blendInFrameCount(other.blendInFrameCount),
      interruptionBlendFrameCount(other.interruptionBlendFrameCount),
      startBoneBlendFrameCount(other.startBoneBlendFrameCount),
      startFrame(other.startFrame),
      endFrame(other.endFrame),
      fps(other.fps),
      additive(other.additive),
      looping(other.looping),
      loopCount(other.loopCount),
      pingPong(other.pingPong),
      continuous(other.continuous),
      advanceTimerManually(other.advanceTimerManually),
      events(std::move(other.events)),
      startBones(std::move(other.startBones)),
      clampWarnings(other.clampWarnings)
{
    // These resets leave both source optionals empty, whatever state the move left them in.
    other.blendOutFrameCount.reset();
    other.additiveReferenceFrame.reset();
}

KJ_REGISTER_CLASS(AnimationEvent, kj::RTTINoParent, KJ_FIELD(name), KJ_FIELD(frame));
KJ_REGISTER_CLASS(AnimationInfo, kj::RTTINoParent, KJ_FIELD(intervalRange), KJ_FIELD(blendOutFrameCount),
                  KJ_FIELD(additiveReferenceFrame), KJ_FIELD(blendInFrameCount), KJ_FIELD(interruptionBlendFrameCount),
                  KJ_FIELD(startBoneBlendFrameCount), KJ_FIELD(startFrame), KJ_FIELD(endFrame), KJ_FIELD(fps),
                  KJ_FIELD(additive), KJ_FIELD(looping), KJ_FIELD(loopCount), KJ_FIELD(pingPong),
                  KJ_FIELD(continuous), KJ_FIELD(advanceTimerManually), KJ_FIELD(events), KJ_FIELD(startBones));
