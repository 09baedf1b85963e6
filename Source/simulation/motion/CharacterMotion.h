#pragma once
// How characters and loose bodies move on ground and in water, once per world tick:
//
//   updateGroundAndWater(dt, physics);                       // step 21: what each body stands on
//   GameSystems::updateCharacterMotion(dt, frameDt, context, introWakeUpTime, isSlopeSliding);
//                                                            // step 48: speeds, jumps, falls, turns
//
// The probe fires two short rays under each of the 30 bodies nearest the player (within 40 of
// the camera) and leaves what it found in their PhysicsComponent for this tick: the ground's
// material, point, normal and body, or the sea surface. The motion rule turns the requests in each
// CharacterMotionComponent (move direction, control speed, sprint, sneak, jump, float) into
// queued physics commands, and ends with the water pass (playWaterSplash): buoyancy, damping,
// splashes and how far each character is submerged. Everything it asks of the physics engine is
// queued for the next step. Main thread only.
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;
class EntityFactory;
class GameAudio;
class InstanceComponent;
class InteractionComponent;
class PhysicsComponent;
class PlayerControlComponent;
class QuestStorage;
class SightComponent;
class TickRules;
class TransformComponent;
class CharacterMotionComponent;
class WorldMap;
class WorldParams;
namespace kj {
class PhysicsContext;
class Random;
}

// The downward pull (m/s²) at which the water's lift holds what it holds: a swimmer with breath
// left floats with about five sixths of his height under, one out of breath sinks, a crate floats
// three quarters under. Under another pull the lift is scaled to keep those proportions.
inline constexpr float kWaterLiftGravity = 29.43f;

// The world services the motion rules use; a null one is passed over (no sound, no glider).
struct GameSystemContext {
    EntityFactory* entityFactory = nullptr;
    kj::PhysicsContext* physics = nullptr;
    GameAudio* audio = nullptr;
    kj::Random* random = nullptr;
    // Whether the heads-up display shows a caption (no drowning hint then).
    bool hasActiveCaption = false;
    // What the interaction rules read of the world: its flags, map (with the clock), parameters,
    // dissolved templates, the hour, the sea level and the camera the player looks through.
    QuestStorage* questStorage = nullptr;
    const WorldMap* worldMap = nullptr;
    const WorldParams* worldParams = nullptr;
    const kj::Hash<kj::String, bool>* dissolvedTemplates = nullptr;
    float timeOfDay = 0.0f;
    float waterLevel = 0.0f;
    const Camera* camera = nullptr;
    // The downward pull of the world's gravity on characters and on other bodies (m/s²).
    float characterGravity = kWaterLiftGravity;
    float bodyGravity = kWaterLiftGravity;
};

// The probe's material name for the sea surface.
const kj::String& groundWaterName();

// What each body near the camera stands on, for this tick (nothing when dt <= 0); also clears
// pending kinematic releases and runs the touch timers down, giving the shapes their own filter
// words back when one expires.
void updateGroundAndWater(float dt, kj::PhysicsContext& physics);

// Forgets every body's ground hit and sea level: the end of the tick.
void clearGroundAndWater();

// Turns the character toward the direction its orientation type asks for, by at most turnSpeed
// degrees a second (the player leans into turns; the ground tilts the target), and hands a
// pending orientation to the physics body. playerControl marks the player.
void applyOrientation(float dt, CharacterMotionComponent& motion, TransformComponent& transform,
                      PhysicsComponent& physics, const PlayerControlComponent* playerControl, const SightComponent* sight,
                      const InteractionComponent* interaction, kj::PhysicsContext& context);

// The angular velocity change, weighted by the body's principal inertia, that turns a body from
// previous onto current in dt (zero for dt <= 0 or parallel directions).
kj::Vector3<float> computeTurnVelocityChange(float dt, const kj::Vector3<float>& current,
                                             const kj::Vector3<float>& previous,
                                             const kj::Vector3<float>& angularVelocity,
                                             const kj::Quaternion& rotation, const kj::Vector3<float>& inertia,
                                             const kj::Quaternion& massFrameRotation);

// The water pass over every loose dynamic body: splashes on entering water, submerged amounts of
// characters, water damping, buoyancy and bobbing. introWakeUpTime: seconds since the intro's
// wake-up began, 0 elsewhere.
void playWaterSplash(float dt, GameSystemContext& context, float introWakeUpTime);

namespace GameSystems {

// One tick of character motion (see above). dt 0: only the player turns, by frameDt.
void updateCharacterMotion(float dt, float frameDt, GameSystemContext& context, float introWakeUpTime,
                           bool isPlayerSlopeSlidingEnabled);

} // namespace GameSystems

// Fills the probe's slot (GroundWaterAndStamina) and the motion's (CharacterMotion).
void installCharacterMotionRules(TickRules& rules);
