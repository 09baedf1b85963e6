/*
 * Plays ambience from slots, each with loops, random sounds and a masking sound.
 * computePhaseWeights turns the hour into target volumes, and updateSoundAmbience then moves a
 * slot toward its target and drives its sounds, so the targets have to be set before the update.
 * Playing sounds are kept as channel ids and looked up in the game audio again before use, because
 * a channel can vanish between two updates.
 */
#include "world/SoundAmbience.h"

#include "engine/io/Log.h"
#include "engine/math/Angle.h"
#include "engine/math/Random.h"
#include "engine/sound/GameAudio.h"
#include "world/WorldParams.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNoCutoff = 22000.0f;
// Hz per second at which a slot's cut-off moves.
constexpr float kCutoffRate = 2199.0f;
constexpr float kLoopFade = 2.0f;
constexpr float kSilentFade = 0.1f;

float rising(float hour, float from, float to) { return std::max(phaseRamp(hour, from, to, 0.0f, 1.0f), 0.0f); }
float falling(float hour, float from, float to) { return phaseRamp(hour, from, to, 1.0f, 0.0f); }

// Snaps to the target once it is within one step, so the value lands on it exactly: 0.95 toward 1
// with a step of 0.1 gives 1, not 1.05.
float easeToward(float value, float target, float step) noexcept
{
    if (std::fabs(target - value) <= step)
        return target;
    return value + (target > value ? step : -step);
}

// Whether the game audio still knows the channel and it plays.
bool isChannelPlaying(GameAudio& audio, uint64_t id)
{
    SoundChannel* channel = channelFromId(id);
    kj::SoundMixer* mixer = audio.soundSystem();
    return channel && audio.findChannel(channel) && mixer && mixer->isPlaying(channel);
}

float soundLength(GameAudio& audio, const kj::Handle<Sound>& sound)
{
    kj::SoundMixer* mixer = audio.soundSystem();
    return mixer && sound.get() ? mixer->getSoundLength(sound->sfxHandle) : 0.0f;
}

// Clock-seeded once, on first use.
kj::Random& slotRandom()
{
    static kj::Random random;
    return random;
}

} // namespace

float drawAmbienceRange(kj::Random& random, kj::Vector2<float> range) noexcept
{
    return range.x + random.nextUnit() * (range.y - range.x);
}

// Runs linearly from a to b inside the span and gives 0 outside it. With from 6, to 8, a 0 and b
// 1, hour 7 gives 0.5 and hour 9 gives 0. The hour is wrapped first, so 31 counts as 7.
float phaseRamp(float hour, float from, float to, float a, float b) noexcept
{
    const float h = kj::positiveModulo(hour, 24.0f);
    if (from <= to) {
        if (h < from || h > to)
            return 0.0f;
        // Tested before the division, so a span whose ends are equal returns a instead of dividing
        // by zero.
        if (h == from)
            return a;
        if (h == to)
            return b;
        return a + (h - from) / (to - from) * (b - a);
    }
    // Across midnight: each side weighs its share of the day.
    if (from <= h && h <= 24.0f) {
        if (h == from)
            return a * (24.0f - from) / 24.0f;
        return (a + (h - from) / (24.0f - from) * (b - a)) * (24.0f - from) / 24.0f;
    }
    if (0.0f <= h && h <= to) {
        if (h == 0.0f)
            return a * to / 24.0f;
        if (h == to)
            return b * to / 24.0f;
        return (a + h / to * (b - a)) * to / 24.0f;
    }
    return 0.0f;
}

// The start belongs to the span and the end does not, so back-to-back spans never both hold. From
// 22 to 5, hours 23 and 4 are inside and 5 is outside; equal ends give an empty span.
bool isTimeOfDayInRange(float hour, float from, float to) noexcept
{
    const float h = kj::positiveModulo(hour, 24.0f);
    if (from <= to)
        return from <= h && h < to;
    return h >= from || h < to;
}

void SoundAmbienceDesc::computePhaseWeights(float hour, const TimeParams& t)
{
    const bool isNight = isTimeOfDayInRange(hour, t.timeOfNightStart, t.timeOfNightEnd);
    allTimes.targetVolume = 1.0f;
    allTimesExceptNight.targetVolume = isNight ? 0.0f : 1.0f;
    if (isNight)
        allTimesExceptNight.isNightFadeEnabled = true;
    // Neighbouring phases cross-fade: with sunset at 20 and night starting at 22, hour 21 gives
    // 0.5 here and 0.5 for sunset below.
    night.targetVolume = isNight ? 1.0f
                                 : std::max(rising(hour, t.timeOfSunset, t.timeOfNightStart),
                                            falling(hour, t.timeOfNightEnd, t.timeOfSunrise));
    sunrise.targetVolume = std::max(rising(hour, t.timeOfNightEnd, t.timeOfSunrise),
                                    falling(hour, t.timeOfSunrise, t.timeOfDayStart));
    day.targetVolume = isTimeOfDayInRange(hour, t.timeOfDayStart, t.timeOfDayEnd)
                           ? 1.0f
                           : std::max(rising(hour, t.timeOfSunrise, t.timeOfDayStart),
                                      falling(hour, t.timeOfDayEnd, t.timeOfSunset));
    sunset.targetVolume = std::max(rising(hour, t.timeOfDayEnd, t.timeOfSunset),
                                   falling(hour, t.timeOfSunset, t.timeOfNightStart));
}

void SoundAmbienceDesc::selectManually(float hour, const TimeParams& time, float volumeFactor, float cutOffHz)
{
    isSetManually = true;
    // Assigns fresh targets before they are scaled; without it, repeated calls would multiply the
    // factor in again.
    computePhaseWeights(hour, time);
    for (SoundAmbience* slot : slots()) {
        slot->targetVolume *= volumeFactor;
        // Current values are set along with the targets, so the slot itself has nothing left to
        // ease; its loops still go through stepLoopVolume.
        slot->volume = slot->targetVolume;
        slot->occlusionCutOffHz = cutOffHz;
        slot->targetOcclusionCutOffHz = cutOffHz;
    }
}

// The rate is loop.volume / fade per second: volume 0.8 and fade 4 move 0.2 a second, or 0.02 for
// a dt of 0.1. A negative fadeDuration picks the loop's own day or night duration, and zero jumps
// to the target.
float stepLoopVolume(float dt, const SoundLoop& loop, const SoundAmbience& slot, float fadeDuration) noexcept
{
    if (loop.volume <= 0.0f)
        return 0.0f;
    const float target = loop.volume * slot.targetVolume;
    const float fade = fadeDuration >= 0.0f     ? fadeDuration
                       : slot.isNightFadeEnabled ? loop.volumeFadeDurationNight
                                                 : loop.volumeFadeDuration;
    if (fade <= 0.0f)
        return std::clamp(target, 0.0f, 1.0f);
    const float d = target - loop.currentVolume;
    const float sign = d > 0.0f ? 1.0f : d < 0.0f ? -1.0f : 0.0f;
    // The clamp gives a fading loop an exact zero, which updateSoundAmbience waits for before it
    // stops the channel.
    return std::clamp(loop.currentVolume + sign * (loop.volume / fade) * dt, 0.0f, 1.0f);
}

// Starting a new sound needs ownership and an audible slot; following the sounds already playing
// goes on without them. While starting is barred the timer stands still.
void updateSoundRandom(float dt, SoundRandom& r, float volume, float cutOffHz, bool isOwner, bool isInterior,
                       bool reverbAllowed, GameAudio& audio, kj::Random& random)
{
    if (r.sounds.isEmpty())
        return;
    if (isOwner && volume > 0.0f && (!isInterior || r.isAudibleIndoors)) {
        if (r.timer < 0.0f)
            r.timer = drawAmbienceRange(random, r.intervalRange);
        r.timer -= dt;
        if (r.timer <= 0.0f) {
            // Stays 0 when the sound is not found, so the next call that may start a sound picks
            // again.
            r.timer = 0.0f;
            const kj::String& name = r.sounds[int32_t(random.nextU32() % uint32_t(r.sounds.count()))];
            const kj::Handle<Sound> sound = findSoundHandle(name.cStr());
            if (sound.hasValue()) {
                r.volume = drawAmbienceRange(random, r.volumeRange);
                SoundChannel* channel = audio.playSound(sound, volume * r.volume, false, 1.0f, cutOffHz, nullptr,
                                                        reverbAllowed, true, false);
                if (channel)
                    r.channels.append(channelId(channel));
                const float interval = drawAmbienceRange(random, r.intervalRange);
                r.timer = interval;
                // With the length added, the interval counts from the sound's end: interval 10 and
                // length 3 give 13. A negative interval is left alone and makes a later call draw
                // anew.
                if (interval >= 0.0f && r.addSoundDurationToInterval)
                    r.timer += soundLength(audio, sound);
            }
        }
    }
    for (int32_t i = 0; i < r.channels.count();) {
        if (isChannelPlaying(audio, r.channels[i])) {
            SoundChannel* channel = channelFromId(r.channels[i]);
            audio.setChannelVolume(channel, volume * r.volume);
            audio.setChannelLowPass(channel, std::max(cutOffHz, GameAudio::kLowestCutoff));
            ++i;
            continue;
        }
        // The last id fills the gap and i stays put, so the moved id is checked too.
        r.channels[i] = r.channels.last();
        r.channels.removeLast();
    }
}

// Parts 1 and 2 use the cut-off and volume left by the previous call, since parts 4 and 5 move
// them afterwards. A slot rising from silence therefore starts its loops at once, by targetVolume,
// but its random sounds only from the next call, by volume.
void updateSoundAmbience(float dt, GameAudio& audio, SoundAmbience& slot, bool isRandomOwner, bool isInterior,
                         float fade)
{
    // 1: loops.
    bool hasPlayingLoop = false;
    for (SoundLoop& loop : slot.loops) {
        // A channel the game audio has forgotten (a change of world silences every channel) is
        // none: the loop starts again when its slot is heard.
        if (loop.channel != 0 && !audio.findChannel(channelFromId(loop.channel)))
            loop.channel = 0;
        if (loop.channel == 0 && slot.targetVolume > 0.0f && !loop.name.isEmpty()) {
            const kj::Handle<Sound> sound = findSoundHandle(loop.name.cStr());
            if (sound.hasValue()) {
                loop.currentVolume = stepLoopVolume(dt, loop, slot, fade);
                loop.channel = channelId(audio.playSound(sound, loop.currentVolume, true, 1.0f, slot.occlusionCutOffHz,
                                                         nullptr, false, true, false));
                if (loop.channel != 0)
                    print_message("Ambience: the loop \"%s\" starts (%.0f Hz).\n", loop.name.cStr(),
                                  slot.occlusionCutOffHz);
            }
        }
        if (loop.channel != 0) {
            loop.currentVolume = stepLoopVolume(dt, loop, slot, fade);
            SoundChannel* channel = channelFromId(loop.channel);
            audio.setChannelVolume(channel, loop.currentVolume);
            audio.setChannelLowPass(channel, slot.occlusionCutOffHz);
            hasPlayingLoop = true;
        }
    }

    // 2: random sounds.
    for (SoundRandom& random : slot.randomSounds)
        updateSoundRandom(dt, random, slot.volume, slot.occlusionCutOffHz, isRandomOwner, isInterior,
                          random.isGlobalReverbAndEchoAllowed, audio, slotRandom());

    // 3: the masking sound, once each time the slot becomes audible.
    SoundRandom& masking = slot.maskingSound;
    if (!masking.sounds.isEmpty()) {
        // The timer holds while the masking sound plays in an audible slot; once the sound has
        // ended or the slot's volume is 0, the id is dropped and the timer runs.
        bool isWaiting = false;
        if (!masking.channels.isEmpty()) {
            if (slot.volume > 0.0f && isChannelPlaying(audio, masking.channels[0]))
                isWaiting = true;
            else
                masking.channels.removeAll();
        }
        if (!isWaiting) {
            masking.timer -= dt;
            if (masking.timer <= 0.0f) {
                masking.timer = 0.0f;
                if (slot.targetVolume <= 0.0f) {
                    // Re-arms the sound, but only once the timer has run out: a silence that
                    // starts and ends inside the interval leaves the flag set, and the sound is
                    // not repeated.
                    slot.isMaskingSoundPlayed = false;
                } else if (!slot.isMaskingSoundPlayed) {
                    // Set before the lookup, so a name without a sound is not tried again until
                    // the slot has been silent.
                    slot.isMaskingSoundPlayed = true;
                    kj::Random& random = slotRandom();
                    const kj::String& name =
                        masking.sounds[int32_t(random.nextU32() % uint32_t(masking.sounds.count()))];
                    const kj::Handle<Sound> sound = findSoundHandle(name.cStr());
                    if (sound.hasValue()) {
                        const float volume = drawAmbienceRange(random, masking.volumeRange);
                        if (SoundChannel* channel =
                                audio.playSound(sound, volume, false, 1.0f, kNoCutoff, nullptr, true, true, false))
                            masking.channels.append(channelId(channel));
                    }
                    masking.timer = drawAmbienceRange(random, masking.intervalRange);
                }
            }
        }
    }

    // 4, 5: the cut-off, then the volume.
    slot.occlusionCutOffHz = easeToward(slot.occlusionCutOffHz, slot.targetOcclusionCutOffHz, kCutoffRate * dt);
    const float f = fade >= 0.0f ? fade : hasPlayingLoop ? kLoopFade : kSilentFade;
    // With a fade of 2 and a dt of 0.1 the volume moves by 0.05 a call.
    slot.volume = f > 0.0f ? easeToward(slot.volume, slot.targetVolume, dt / f) : slot.targetVolume;
    slot.volume = std::clamp(slot.volume, 0.0f, 1.0f);

    // 6: silent loops of a silent slot stop.
    if (slot.targetVolume <= 0.0f)
        for (SoundLoop& loop : slot.loops)
            if (loop.channel != 0 && loop.currentVolume <= 0.0f) {
                // Clearing the id lets part 1 start the loop anew when the target rises again.
                audio.stopSound(channelFromId(loop.channel));
                loop.channel = 0;
            }
}

bool hasPlayingRandomSound(const SoundAmbience& slot) noexcept
{
    // Ids of ended sounds are removed only by updateSoundRandom, so this can stay true until the
    // next update. Loops and the masking sound do not count.
    for (const SoundRandom& random : slot.randomSounds)
        if (!random.channels.isEmpty())
            return true;
    return false;
}
