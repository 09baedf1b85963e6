#pragma once
// The per-frame pose of every visible animated entity: the primary queue sampled into its
// skeleton, the secondary and random playbacks layered on top, the procedural sway, hopping and
// waving, the model poses at the drawn transform, the ragdoll blend-out and head tracking; then
// the primary queue and the random playback advance. An entity whose item in use draws a weapon
// trail is posed in 16 sub-steps along its interpolated motion, each feeding the trail.
//
//   GameSystems::advanceSecondaryAnimations(worldDt);        // once per running frame
//   GameSystems::updateAnimation(frameDt, interpolation);   // once per drawn frame
//   GameSystems::updateAnimation(tickDt, 1.0f);             // when a tick settles the world
#include <cstdint>

class TransformComponent;
class WeaponTrailComponent;
namespace shared {
struct AttachmentViewCursor;
}

namespace GameSystems {

// The rules a trail sub-step hands the attached blade to; unset, the step is passed over.
struct AnimationTrailHooks {
    // Moves the attached item onto its holder's bone pose.
    static inline void (*placeAttachment)(const shared::AttachmentViewCursor& row) = nullptr;
    // Records the blade of the item into its trail for a sub-step of length step in a frame of dt.
    static inline void (*addWeaponTrailSample)(WeaponTrailComponent& trail, TransformComponent& transform, float step,
                                               float dt) = nullptr;
};

// Poses every animated entity for a frame of dt seconds, drawn at blend (0 to 1) between the
// previous and the current simulation state.
void updateAnimation(float dt, float blend);

// Moves the secondary playbacks (actions' clips and other layers) of every entity that is
// neither culled nor hidden and whose playback is allowed on by dt of world time, each at its
// speed and up to its clip's end or last loop; one asked to stop loses its clip at the end of
// the loop pass that holds the stop. Once per running frame, before the live world's update.
void advanceSecondaryAnimations(float dt);

} // namespace GameSystems
