#pragma once
// The sounds of the live world's entities, one tick at a time: the listener at the game camera,
// the sound sources (SoundComponent: timers, intervals, the rotating sound index per entity name,
// loops, the flags set when a sound ends), the sounds of animation events (EventSoundComponent)
// and the contact sounds of sensors chosen by the touched ground material (SensorSoundComponent);
// dreams silence or muffle them. Beside them, the particle emitters that a parent's contact with
// the ground switches on (SensorParticleComponent).
//
//   rules[TickRule::Sounds] = [](TickContext& tick) {
//       GameSystems::updateSounds(*tick.transaction, tick.dt, tick.soundLevel, *audio, quests, physics);
//   };
//
// What the process keeps between ticks: per entity name, the index of the next sound of its
// sound source's list (soundIndexByEntityName), so that entities of one name play the list in
// turn; emptied when the current world is torn down. Everything runs on the main thread.
#include "data/components/ComponentTypes.h"
#include "engine/core/Array.h"
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "engine/physics/PhysicsContext.h"

#include <cstdint>

class AnimationPlaybackInfo;
class GameAudio;
class QuestStorage;
class TickRules;
namespace kj {
class EntityTransaction;
class Random;
}

extern kj::Hash<kj::String, int32_t> soundIndexByEntityName;

namespace GameSystems {

// One tick of entity sounds. timeScale is the frame's time multiplier (it picks the wing-stroke
// variant); quests (may be null) take the end flags of a sound that could not start; physics
// (may be null: no sensor finds a material) holds the sensors' trigger overlaps. A finished
// one-off sound source is removed through transaction.
void updateSounds(kj::EntityTransaction& transaction, float dt, float timeScale, GameAudio& audio,
                  QuestStorage* quests, const kj::PhysicsContext* physics);

// Switches the emitters of sensor-particle entities on while their parent touches a matching
// ground material within the speed range, and places them on the parent.
void updateSensorParticles(float dt, const kj::PhysicsContext* physics);

} // namespace GameSystems

// Appends to fired the names of the events of playback's clip that its time has reached since
// they last fired (state per event), each name once. An event fires once per cycle of the clip,
// on the first frame at or past it; a clip of no frames (endFrame equal to startFrame) fires its
// events once per playback start.
void collectAnimationEvents(const AnimationPlaybackInfo& playback,
                            kj::Hash<const void*, EventSoundComponent::EventFrameState>& state,
                            kj::Array<kj::String>& fired);

// The name of the ground material a sensor's contact touched: the touched shape's material, or
// for the terrain the material of its face under the transform's position (none without a
// transform). Null when there is none.
const kj::String* findContactMaterialName(const kj::PhysicsContext::OverlapInfo& contact,
                                          const TransformComponent* transform);

// A shuffled play order of count entries: an order of another size is emptied (position 0) and an
// empty one refilled with 0 .. count - 1 in random order.
void refillSoundIndexBag(kj::Array<int32_t>& order, int32_t& position, int32_t count, kj::Random& random);

// A volume drawn from the record's range, kept within maxVolumeChange of the slot's previous one
// (none yet: -1), which it replaces.
float pickEventVolume(EventSound& sound, int32_t slot, kj::Random& random);

// How much armour the inventory's slots hold: a helmet and a body armour one level each, shoulder
// pads one level per started pair.
int32_t armorLevel(const InventoryComponent& inventory);

// Plays the entity's sound of the named event (events, else secondaryEvents): the next variant of
// a shuffled order of the list for the ground material (else the default list) at a drawn volume
// times masterVolume times volumeFactor, with that material's echo and reverb; then, with an
// inventory, the armour layers of its armour class ("ArmorLight_01", ...). Nothing while the
// player dreams or when neither table has the name. Without a transform the sounds are not placed.
void playEventSound(const kj::String& name, float volumeFactor, EventSoundComponent& events,
                    const PhysicsComponent* physics, const InventoryComponent* inventory,
                    const TransformComponent* transform, GameAudio& audio, kj::Random& random);

// The wing-stroke factors at a time scale: the full stroke, the slow and the very slow one.
struct WingStrokeFactors {
    float normal = 0.0f;
    float slow = 0.0f;
    float verySlow = 0.0f;
};
WingStrokeFactors wingStrokeFactors(float timeScale) noexcept;

// Fills the tick's Sounds and SensorParticles slots; the sounds play through the bubble's audio.
void installEntitySoundRules(TickRules& rules);
