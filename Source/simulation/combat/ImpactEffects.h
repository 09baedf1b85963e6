#pragma once
// What a hit sounds and looks like: the weapon's sound on what it struck, the kick on stone, wood
// or a bush, the thud of a body, the camera shake when the player strikes or is struck, and the
// wobble of a plant that was hit. The damage code (HealthChanges.h) calls each at its point; each
// kind of sound plays once per material for one health change, until its refresh.
//
//   playImpactSound("sword", "stone", &position, audio, random);   // "wep_sword_hit_stone_0N"
//
// Sounds that do not exist play nothing. No impact sound plays while the player dreams. Main
// thread.
#include "engine/math/Vector.h"

class GameAudio;
class HealthChangeComponent;
class WaveAnimationComponent;
namespace kj {
class Random;
class String;
}

// Plays "wep_<affector>_hit_<material>_0<1..6>", or "wep_hit_<material>_0<n>" when the first name
// has no sound, at position (none: not placed), at a volume in [0.3, 0.4), audible from 3 to 60
// units. Nothing for an empty affector or while the player dreams.
void playImpactSound(const char* affector, const char* material, const kj::Vector3<float>* position,
                     GameAudio& audio, kj::Random& random);

// The player (the first of the player view) has a dream type.
bool isPlayerDreaming();

// The kick of a health change that does not damage characters, once per material: "kick_stone_0N"
// for "Stone" and "Metal" at the target, "kick_wood_0N" (not placed) for "Wood", the kick's
// impact sound for "bush_dry" and "bush_fresh"; any other material is noted silently.
void playKickSound(HealthChangeComponent& change, const kj::String& material, const kj::Vector3<float>& target,
                   GameAudio& audio, kj::Random& random);
// The thud of a character struck by any health change, once per health change.
void playCharacterThud(HealthChangeComponent& change, GameAudio& audio, kj::Random& random);
// Damage reaches a character: the camera shakes 0.1 when the player is struck, 0.05 when the
// player's own weapon swing strikes another.
void shakeCameraForHit(const HealthChangeComponent& change, bool isVictimPlayer, bool isDealerPlayer);
// A random tilt and bend of a hit plant about a random horizontal axis.
void wobblePlant(WaveAnimationComponent& wave, kj::Random& random);
