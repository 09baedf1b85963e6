#pragma once
// Head tracking: turns a chain of bones of an animated character towards its target point on top
// of the sampled pose. Each tracker of the chosen set turns its bone within limits centred on the
// look of the tracker before it (the facing direction for the first), eased and speed-limited;
// the tracker angles, their timers and systemBlend carry over between frames.
//
//   updateHeadTracking(dt, tracking, instance, facing, isSprinting, position, orientation, scale, 1.0f);
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

class HeadTrackingComponent;
class InstanceComponent;

// One axis of one tracker for one frame. angle is the tracker's turn on this axis (updated),
// running the look of the chain so far (updated to the new look), look the bone's current look
// with the tracker's turn, target the angle towards the target; limits and ease-out in degrees,
// speed in radians per second, side the forced turning side (-1, 0, +1), weight the target
// weight. Returns the new look angle, in [0, 2π).
float stepTrackerAngle(float& angle, float& running, float look, float target, float limitDegrees, float speed,
                       float easeOutDegrees, int side, float weight, float dt) noexcept;

// Tracks tracking's target on the instance's skeleton, whose model poses must be current, for
// an entity drawn at position, orientation and scale that faces facing. suppress switches the
// tracking off (it fades out); blendScale (0.35 to 1) slows the fade and the turning.
void updateHeadTracking(float dt, HeadTrackingComponent& tracking, InstanceComponent& instance,
                        const kj::Vector3<float>& facing, bool suppress, const kj::Vector3<float>& position,
                        const kj::Quaternion& orientation, float scale, float blendScale);
