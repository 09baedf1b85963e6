/*
 * Turns one hit into what the player hears and sees: sound names are built from a material and a
 * random variant and played by name, while shake and wobble write straight into the camera and the
 * wave component. Kicks and thuds first record their material in the health change's
 * soundedMaterials, which keeps a second call from sounding again. The caller passes the random
 * generator, so the number and order of draws here affect whatever it draws next.
 */
#include "simulation/combat/ImpactEffects.h"

#include "data/components/ComponentTypes.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/Sound.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr float kPi = 3.14159265358979323846f;

// A value in [low, high) from one unit draw, the difference taken in single precision.
float uniform(kj::Random& random, float low, float high) { return low + random.nextUnit() * (high - low); }

// One-shot, with reverb and echo, muffled while a screen is open.
void playOnce(GameAudio& audio, const char* name, float volume, const kj::Vector3<float>* position)
{
    audio.playSoundByName(name, volume, false, position, true, true, false);
}

} // namespace

bool isPlayerDreaming()
{
    shared::PlayerViewType& players = registeredView(shared::playerView);
    return !players.isEmpty() && !players[0].playerControl->dreamType.isEmpty();
}

void playImpactSound(const char* affector, const char* material, const kj::Vector3<float>* position,
                     GameAudio& audio, kj::Random& random)
{
    if (!affector || !*affector || isPlayerDreaming())
        return;
    // The remainder 0 to 5 plus 1 gives variants 1 to 6, so a draw of 13 picks 2. The fallback
    // name below keeps the same variant.
    const int variant = int(random.nextU32() % 6u) + 1;
    char name[256];
    std::snprintf(name, sizeof name, "wep_%s_hit_%s_0%d", affector, material, variant);
    if (!findSoundHandle(name).hasValue())
        std::snprintf(name, sizeof name, "wep_hit_%s_0%d", material, variant);
    const float volume = uniform(random, 0.3f, 0.4f);
    // The channel is unpaused only after its distance range is set, so it is not heard with
    // another range first.
    SoundChannel* channel = audio.playSoundByName(name, volume, false, position, true, true, true);
    if (!channel || !audio.findChannel(channel))
        return;
    audio.setChannelMinMaxDistance(channel, 3.0f, 60.0f);
    if (audio.findChannel(channel))
        if (kj::SoundMixer* mixer = audio.soundSystem())
            mixer->setChannelPaused(channel, false);
}

void playKickSound(HealthChangeComponent& change, const kj::String& material, const kj::Vector3<float>& target,
                   GameAudio& audio, kj::Random& random)
{
    // The material is recorded last, so a call stopped by the first two tests leaves
    // soundedMaterials untouched.
    if (change.isDamagingCharacters || isPlayerDreaming() || !change.soundedMaterials.appendUnique(material))
        return;
    const bool isStone = material == "Stone" || material == "Metal";
    if (isStone || material == "Wood") {
        const int variant = int(random.nextU32() % 3u) + 1;
        const float volume = uniform(random, 0.5f, 0.7f);
        char name[32];
        std::snprintf(name, sizeof name, isStone ? "kick_stone_0%d" : "kick_wood_0%d", variant);
        playOnce(audio, name, volume, isStone ? &target : nullptr);
    } else if (material == "bush_dry" || material == "bush_fresh") {
        playImpactSound("kick", material.cStr(), &target, audio, random);
    }
}

void playCharacterThud(HealthChangeComponent& change, GameAudio& audio, kj::Random& random)
{
    if (!change.soundedMaterials.appendUnique(kj::String("Character")))
        return;
    // The unit draw after this one is discarded and only moves the generator on; without it the
    // later draws would change.
    const int variant = int(random.nextU32() % 9u) + 1;
    (void)random.nextUnit();
    char name[40];
    std::snprintf(name, sizeof name, "fs_mattress_leather_run_0%d", variant);
    playOnce(audio, name, 1.0f, nullptr);
}

void shakeCameraForHit(const HealthChangeComponent& change, bool isVictimPlayer, bool isDealerPlayer)
{
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    if (cameras.isEmpty())
        return;
    // A player who is both victim and dealer gets the stronger shake alone.
    if (isVictimPlayer)
        cameras[0].camera->shake.start(0.1f);
    else if (isDealerPlayer && change.isWeaponSwing)
        cameras[0].camera->shake.start(0.05f);
}

void wobblePlant(WaveAnimationComponent& wave, kj::Random& random)
{
    // A draw of 0.5 gives an angle of 0 and the axis (-1, 0, 0); the axis has unit length at any
    // angle.
    const float a = random.nextUnit() * 2.0f * kPi - kPi;
    const kj::Vector3<float> axis(-std::cos(a), std::sin(a), 0.0f);
    // The limits are in degrees: a maxDisplace of 10 gives at most about 0.175 radians either way.
    const float displace = uniform(random, -wave.maxDisplace, wave.maxDisplace) * (kPi / 180.0f);
    const float bend = uniform(random, -2.0f * wave.maxBend, 2.0f * wave.maxBend) * (kPi / 180.0f);
    kj::Quaternion::fromAxisAngle(wave.displaceValue, axis, displace);
    kj::Quaternion::fromAxisAngle(wave.waveValue, axis, bend);
}
