#pragma once
// The playback of the ambience records, one frame at a time: the weight of each phase of the day,
// the loops of a slot easing in and out, the random sounds, the masking sound played once each
// time a slot becomes audible, and the slot's volume and low-pass easing. Which ambiences are
// heard, and how they mix, is decided by the world (session/WorldAmbience.h); this file only
// drives what it decided.
//
//   desc.computePhaseWeights(hour, timeParams);          // slot targets for this hour
//   for (SoundAmbience* slot : desc.slots())
//       updateSoundAmbience(dt, audio, *slot, true, false, -1.0f);
//
// Channels are the game audio's (their ids kept in the records); a channel the game audio no
// longer knows, or that has stopped, is dropped in the same frame. A sound name that is not
// registered leaves a loop without a channel (tried again next frame) and a random sound's timer
// at 0 (drawn again next frame). Main thread only.
#include "world/SoundParams.h"

class GameAudio;
namespace kj {
class Random;
}

// A ramp over the time-of-day window [from, to] from a to b (0 outside it); a window that
// crosses midnight (from > to) has each side scaled by its share of the day.
float phaseRamp(float hour, float from, float to, float a, float b) noexcept;
// Whether hour (wrapped to [0, 24)) lies in [from, to), across midnight when from > to.
bool isTimeOfDayInRange(float hour, float from, float to) noexcept;

// The loop's next currentVolume: one step toward volume × the slot's target over the fade
// (fadeDuration when it is 0 or more, else the loop's own, the night one while the slot fades
// at night). It steps across the target and back; a fade of 0 takes the target at once.
float stepLoopVolume(float dt, const SoundLoop& loop, const SoundAmbience& slot, float fadeDuration) noexcept;

// One frame of a slot: its loops, random sounds (started only by the random-sound owner, and
// indoors only when they are audible there), masking sound, then its cut-off and volume easing.
// fadeDuration < 0: 2 s while a loop plays, else 0.1 s.
void updateSoundAmbience(float dt, GameAudio& audio, SoundAmbience& slot, bool isRandomOwner, bool isInterior,
                         float fadeDuration);

// One frame of a random-sound record heard at volume (a factor) through cutOffHz.
void updateSoundRandom(float dt, SoundRandom& sound, float volume, float cutOffHz, bool isOwner, bool isInterior,
                       bool reverbAllowed, GameAudio& audio, kj::Random& random);

// Some random sound of the slot holds a channel.
bool hasPlayingRandomSound(const SoundAmbience& slot) noexcept;

// A draw in [range.x, range.y) from the next 28 random bits.
float drawAmbienceRange(kj::Random& random, kj::Vector2<float> range) noexcept;
