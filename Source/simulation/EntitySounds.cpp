/*
 * Plays the sounds of entities and switches contact particle emitters, tick by tick. updateSounds
 * places the listener, reads the transition's volume factor and the player's dream, then runs
 * three passes with one random generator: timed sounds, sounds fired by animation frames, and
 * sounds fired by physics contacts. Each pass walks a view of the entities that have its component
 * and keeps its timers and volumes there. Animation events are first gathered by
 * collectAnimationEvents and then played by playEventSound, which adds the layers of worn armour.
 * Shuffled orders are used up one index at a time and then refilled.
 */
#include "simulation/EntitySounds.h"

#include "data/AnimationInfo.h"
#include "data/AnimationPlayback.h"
#include "data/QuestStorage.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/io/Log.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/sound/GameAudio.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The next place in the sound list for each entity name. Entities with the same name share one
// entry, so they take turns through the list, and a new entity goes on where an earlier one
// stopped.
kj::Hash<kj::String, int32_t> soundIndexByEntityName;

namespace {

// The low-pass cutoff for sounds that nothing muffles; a component's dream cutoff counts only when
// it is below this.
constexpr float kNoCutoff = 22000.0f;
// Volume units per second at which entity sounds ease.
constexpr float kVolumeEase = 0.5f;

struct SoundViewCursor {
    SoundComponent* sound;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        sound = kj::requiredComponent<SoundComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<SoundComponent, TransformComponent>;
};
using SoundViewType = tick::RequiringView<SoundViewCursor, SoundComponent>;

struct EventSoundViewCursor {
    EventSoundComponent* eventSound;
    AnimationComponent* animation;
    TransformComponent* transform;
    PhysicsComponent* physics;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        eventSound = kj::requiredComponent<EventSoundComponent>(e);
        animation = kj::requiredComponent<AnimationComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
        physics = kj::optionalComponent<PhysicsComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<EventSoundComponent, AnimationComponent, TransformComponent, PhysicsComponent,
                                    InventoryComponent>;
};
using EventSoundViewType = tick::RequiringView<EventSoundViewCursor, EventSoundComponent, AnimationComponent>;

struct SensorSoundViewCursor {
    SensorSoundComponent* sensorSound;
    PhysicsComponent* physics;
    TransformComponent* transform;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        sensorSound = kj::requiredComponent<SensorSoundComponent>(e);
        physics = kj::requiredComponent<PhysicsComponent>(e);
        transform = kj::optionalComponent<TransformComponent>(e);
    }
    using Fields = kj::CursorFields<SensorSoundComponent, PhysicsComponent, TransformComponent>;
};
using SensorSoundViewType = tick::RequiringView<SensorSoundViewCursor, SensorSoundComponent, PhysicsComponent>;

float draw(kj::Random& random, kj::Vector2<float> range) { return range.x + random.nextUnit() * (range.y - range.x); }

// Moves value toward target by at most step.
float easeToward(float value, float target, float step) noexcept
{
    // Landing on the target within the last step keeps the value from swinging around it: 0.98
    // toward 1 by 0.05 gives 1, not 1.03.
    if (std::fabs(target - value) <= step)
        return target;
    return value + (target > value ? step : -step);
}

bool startsWith(const kj::String& text, const char* prefix)
{
    return std::strncmp(text.cStr(), prefix, std::strlen(prefix)) == 0;
}

// any is true for every non-empty dream type, and at most one of the other three with it. A type
// that matches none of them mutes event and sensor sounds but not the timed ones.
struct DreamState {
    bool any = false;
    bool dream = false;
    bool deeper = false;
    bool dormant = false;
};

DreamState playerDream()
{
    DreamState state;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (players.isEmpty() || !players[0].playerControl)
        return state;
    const kj::String& type = players[0].playerControl->dreamType;
    state.any = !type.isEmpty();
    state.deeper = startsWith(type, "<DREAM_DEEPER_") || startsWith(type, "<DREAM_ENDING");
    state.dream = type == "<DREAM_TEXT>";
    state.dormant = type == "<DREAM_DORMANT_TEXT>";
    return state;
}

const HUDComponent* firstHud()
{
    shared::HUDViewType& view = registeredView(shared::hudView);
    return view.isEmpty() ? nullptr : view[0].hud;
}

// 1: the listener at the game camera, unless a dialogue or a camera the player does not steer
// has the view.
void placeListener(GameAudio& audio)
{
    const HUDComponent* hud = firstHud();
    if (hud && (hud->questDialogFocusedEntity != -1 || hud->questDialogOpacity > 0.0f))
        return;
    shared::CameraViewType& cameras = registeredView(shared::cameraView);
    if (cameras.isEmpty() || !cameras[0].camera)
        return;
    const ThirdPersonCameraComponent* rig = cameras[0].thirdPersonCamera;
    if (rig && !rig->isControllableByPlayer)
        return;
    const PerspectiveCamera& camera = cameras[0].camera->camera;
    const kj::Vector3<float> eye = camera.position;
    kj::Vector3<float> forward = camera.target - camera.position;
    const float lengthSquared = forward.x * forward.x + forward.y * forward.y + forward.z * forward.z;
    // The limit is on the squared length, so about 0.003 units; it avoids dividing by nearly zero
    // when the camera sits on its target.
    if (lengthSquared <= 1e-5f)
        forward = {0.0f, 0.0f, -1.0f};
    else
        forward = forward * (1.0f / std::sqrt(lengthSquared));
    audio.setListeners(&eye, &forward, 1);
}

bool isTracked(GameAudio& audio, SoundChannel* channel) { return channel && audio.findChannel(channel) != nullptr; }

bool isPlaying(GameAudio& audio, SoundChannel* channel)
{
    kj::SoundMixer* mixer = audio.soundSystem();
    return isTracked(audio, channel) && mixer && mixer->isPlaying(channel);
}

float soundLength(GameAudio& audio, const kj::Handle<Sound>& sound)
{
    const Sound* asset = sound.get();
    kj::SoundMixer* mixer = audio.soundSystem();
    return asset && mixer ? mixer->getSoundLength(asset->sfxHandle) : 0.0f;
}

struct SoundTick {
    kj::EntityTransaction& transaction;
    float dt;
    GameAudio& audio;
    QuestStorage* quests;
    kj::Random& random;
    float masterFactor;
    DreamState dream;

    void start(const SoundViewCursor& row, SoundComponent& c, float cutoff, float factor)
    {
        const SoundList& list = *c.sounds;
        int32_t* index = soundIndexByEntityName.find(row.entity->m_name);
        if (!index)
            index = soundIndexByEntityName.insert(row.entity->m_name, 0);
        const int32_t count = list.count();
        // The index may come from a namesake with a longer list, so it is wrapped: 5 in a list of
        // 3 gives 2. Adding count covers negative values, -1 giving 2. The list must not be empty,
        // which update checks.
        const kj::Handle<Sound>& sound = list[((*index % count) + count) % count];
        c.targetVolume = draw(random, c.volumeRange);
        c.volume = c.targetVolume;
        const float pitch = draw(random, c.pitchRange);
        const kj::Vector3<float>* position = !c.disable3D && row.transform ? &row.transform->position : nullptr;
        SoundChannel* channel = audio.playSound(sound, c.targetVolume * factor, c.looping, pitch, cutoff, position,
                                                c.isGlobalReverbAndEchoAllowed, true, false);
        c.channelId = channelId(channel);
        if (channel) {
            audio.setChannelEcho(channel, c.echoPreset.cStr());
            audio.setChannelReverb(channel, c.reverbPreset.cStr());
            if (GameAudio::ChannelRecord* record = audio.findChannel(channel)) {
                record->addFlagsAtSoundEnd = c.addFlagsAtSoundEnd;
                if (position)
                    audio.setChannelMinMaxDistance(channel, c.loudestVolumeDistance, c.silentDistance);
                // Released only now, after echo, reverb and distances are set, so the first moment
                // heard already has them.
                if (kj::SoundMixer* mixer = audio.soundSystem())
                    mixer->setChannelPaused(channel, false);
            }
        } else if (quests) {
            // Without a channel there is no sound end to set these flags, so they are set at once
            // and a quest waiting on them can go on.
            setFlags(quests->questFlags, c.addFlagsAtSoundEnd);
        }
        // The interval counts from the start of the sound unless its length is added: a draw of 4
        // s and a sound of 2.5 s then give 6.5 s.
        c.timer = draw(random, c.intervalRange);
        if (c.addSoundDurationToInterval)
            c.timer += soundLength(audio, sound);
        *index = (*index + 1) % count;
    }

    // The volume is eased before a start and the channel is followed after it, so a new sound gets
    // its position, volume and cutoff in the same tick.
    void update(const SoundViewCursor& row)
    {
        SoundComponent& c = *row.sound;
        if (!c.sounds || c.sounds->isEmpty())
            return;
        // 1: the timer.
        if (c.timer < 0.0f)
            c.timer = c.addIntervalToTimerImmediately ? draw(random, c.intervalRange) : 0.0f;
        // A negative timer means one not yet set. Stopping at 0 keeps a timer that ran out from
        // looking unset: 0.01 less 0.03 gives 0, which triggers.
        c.timer = std::max(c.timer - dt, 0.0f);
        // One-off and looping sounds start only while they hold no channel. The others start
        // whenever the timer runs out, even over their previous sound, whose channel is then no
        // longer followed.
        const bool triggered = c.timer <= 0.0f && (!(c.oneOff || c.looping) || c.channelId == 0);

        // 2: dreams muffle or silence it.
        float cutoff = kNoCutoff;
        // Each dream kind uses its own cutoff. When that cutoff is not below kNoCutoff the sound
        // fades to silence instead; a dream of another kind changes nothing.
        float target = c.targetVolume;
        if (dream.dream && c.dreamOcclusionCutOffHz < kNoCutoff)
            cutoff = c.dreamOcclusionCutOffHz;
        else if (dream.deeper && c.deeperDreamOcclusionCutOffHz < kNoCutoff)
            cutoff = c.deeperDreamOcclusionCutOffHz;
        else if (dream.dormant && c.dormantDreamOcclusionCutOffHz < kNoCutoff)
            cutoff = c.dormantDreamOcclusionCutOffHz;
        else if (dream.dream || dream.deeper || dream.dormant)
            target = 0.0f;
        // 3, 4
        c.volume = easeToward(c.volume, target, dt * kVolumeEase);
        const float factor = c.isAmbientSound ? 1.0f : masterFactor;

        // 5
        if (triggered)
            start(row, c, cutoff, factor);

        // 6: the playing channel follows the entity.
        if (c.channelId == 0)
            return;
        SoundChannel* channel = channelFromId(c.channelId);
        if (GameAudio::ChannelRecord* record = audio.findChannel(channel, c.channelRecordHint)) {
            if (!c.disable3D && row.transform)
                if (kj::SoundMixer* mixer = audio.soundSystem())
                    mixer->setChannel3DAttributes(channel, row.transform->position);
            audio.setRecordVolume(*record, factor * c.volume);
            audio.setRecordLowPass(*record, cutoff);
        }
        // A negative duration means no limit. When time is up looping is cleared too, or the check
        // below would hold on to the stopped channel.
        if (c.duration >= 0.0f) {
            c.duration -= dt;
            if (!(c.duration > 0.0f)) {
                audio.stopSound(channel);
                c.looping = false;
            }
        }
        if (c.looping || isPlaying(audio, channel))
            return;
        // A finished one-off sound takes its component with it; for the rest, 0 marks that no
        // channel is held until the next start.
        if (c.oneOff)
            transaction.removeComponent(row.entity, SoundComponent::s_typeId);
        else
            c.channelId = 0;
    }
};

// The volume factor of an animation event's sound; -1 for a wing stroke of no known pace, which
// is not played.
float eventFactor(const kj::String& name, const WingStrokeFactors& wing)
{
    // The text counts anywhere in the name, so a name like WingStroke_Fast, which matches none of
    // the three, gives -1 and stays silent.
    if (!name.contains("WingStroke"))
        return 1.0f;
    if (name == "WingStroke")
        return wing.normal;
    if (name == "WingStroke_Slow")
        return wing.slow;
    if (name == "WingStroke_VerySlow")
        return wing.verySlow;
    return -1.0f;
}

void updateEventSounds(float timeScale, float masterFactor, GameAudio& audio, kj::Random& random)
{
    static EventSoundViewType view;
    static kj::Array<kj::String> fired;
    const WingStrokeFactors wing = wingStrokeFactors(timeScale);
    for (const EventSoundViewCursor& row : registeredView(view)) {
        EventSoundComponent& events = *row.eventSound;
        if (events.events.isEmpty() && events.secondaryEvents.isEmpty())
            continue;
        fired.removeAll();
        const AnimationComponent& animation = *row.animation;
        // Only the heaviest primary clip fires events, so clips blending into one another do not
        // double the steps. On equal weights the earlier one stays. Secondary playbacks are all
        // read.
        const AnimationPlaybackQueueItem* heaviest = nullptr;
        for (const AnimationPlaybackQueueItem& item : animation.primaryAnimationPlaybackQueue.items)
            if (item.weight > 0.0f && (!heaviest || item.weight > heaviest->weight))
                heaviest = &item;
        if (heaviest && heaviest->animation)
            collectAnimationEvents(*heaviest, events.eventFrameState, fired);
        for (const kj::SharedPtr<AnimationPlaybackInfo>& playback : animation.secondaryPlaybacks)
            if (playback && playback->animation)
                collectAnimationEvents(*playback, events.eventFrameState, fired);
        // The log tells the ground under the player's steps each time it changes.
        if (!fired.isEmpty() && row.entity && kj::optionalComponent<PlayerComponent>(*row.entity)) {
            static kj::String playerGround;
            const kj::String ground = row.physics ? row.physics->groundMaterialName : kj::String();
            if (ground != playerGround) {
                print_message("Event sounds: the player's \"%s\" on \"%s\".\n", fired[0].cStr(), ground.cStr());
                playerGround = ground;
            }
        }
        for (const kj::String& name : fired) {
            // A stroke at factor 0 still plays: it moves the sound order on.
            const float factor = eventFactor(name, wing);
            if (factor < 0.0f)
                continue;
            playEventSound(name, masterFactor * factor, events, row.physics, row.inventory, row.transform, audio,
                           random);
        }
    }
}

// Each early return leaves the later steps undone, so their order matters: a closed gate uses up
// neither the skipped first play nor a place in the sound order.
void triggerSensorSound(float dt, SensorSoundComponent& c, const PhysicsComponent& physics,
                        const TransformComponent* transform, float dreamFactor, const kj::PhysicsContext* context,
                        kj::Random& random, GameAudio& audio)
{
    // 1: what the sensor touches. Touching nothing arms the next contact and plays nothing; a
    // shape without a material plays the list for other materials.
    const kj::String* material = nullptr;
    if (kj::PhysicsShape* shape = c.physicsSensor.get()) {
        // Without a physics context a sensor shape counts as touching nothing.
        if (!context || !context->hasTriggerOverlap(shape)) {
            c.isPlaybackPermitted = true;
            return;
        }
        const kj::PhysicsContext::OverlapRange range = context->findTriggerOverlaps(shape);
        for (auto it = range.first; it != range.second && !material; ++it) {
            const kj::String* name = findContactMaterialName(it->second, transform);
            if (name && !name->isEmpty())
                material = name;
        }
    } else if (!physics.groundMaterialName.isEmpty()) {
        material = &physics.groundMaterialName;
    } else if (!physics.hasGroundActor) {
        c.isPlaybackPermitted = true;
        return;
    }

    // 2, 3: its list and that list's interval.
    const SoundList* list = &c.sounds;
    if (material && !c.materialToSound.isEmpty())
        if (const SoundList* own = c.materialToSound.find(*material))
            list = own;
    if (list->isEmpty())
        return;
    // Timers are keyed by the list's address, so each list has its own wait and must stay where it
    // is in memory. Only the touched list's timer runs down; the others stand still.
    float* interval = c.intervalTimers.find(static_cast<const void*>(list));
    if (interval)
        *interval = std::max(*interval - dt, 0.0f);

    // 4: the gate.
    if (c.speedThreshold < 0.0f) {
        // A negative threshold means one sound per contact: the permission goes after playing and
        // returns once nothing is touched. Otherwise the sound repeats while the body is fast
        // enough, as the interval allows.
        if (!c.isPlaybackPermitted)
            return;
    } else {
        const kj::PhysicsBody* body = physics.body.get();
        kj::Vector3<float> velocity = body ? kj::getLinearVelocity(*body) : kj::Vector3<float>();
        // A velocity still waiting in the command queue replaces the body's own, which does not
        // show it yet; the last matching command wins.
        if (context)
            for (const kj::PhysicsContext::ActorCommand& command : context->queues.actorCommands)
                if (command.actor == body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
                    velocity = command.vector;
        float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
        // A NaN compares false with everything and would pass the check below, so it is turned
        // into 0.
        if (!std::isfinite(speed))
            speed = 0.0f;
        if (speed < c.speedThreshold)
            return;
    }
    if (interval && *interval > 0.0f)
        return;

    // 5: the first contact after creation is silent.
    if (c.skipNextPlay) {
        // Used up only once the gates are passed. Without the permission, this same contact does
        // not sound on the next tick.
        c.skipNextPlay = false;
        c.isPlaybackPermitted = false;
        return;
    }

    // 6, 7
    const kj::String* echo = material ? c.materialToEchoPreset.find(*material) : nullptr;
    const kj::String* reverb = material ? c.materialToReverbPreset.find(*material) : nullptr;
    // One order serves all lists of the component; a list of another length makes it start afresh.
    refillSoundIndexBag(c.soundOrder, c.soundOrderIndex, list->count(), random);
    const kj::Handle<Sound>& sound = (*list)[c.soundOrder[c.soundOrderIndex]];
    const float volume = draw(random, c.volumeRange);
    const float pitch = draw(random, c.pitchRange);

    // 8
    const kj::Vector3<float>* position = !c.disable3D && transform ? &transform->position : nullptr;
    SoundChannel* channel = audio.playSound(sound, volume * dreamFactor, false, pitch, kNoCutoff, position, true,
                                            true, true);
    if (channel && audio.findChannel(channel)) {
        audio.setChannelEcho(channel, echo ? echo->cStr() : "");
        audio.setChannelReverb(channel, reverb ? reverb->cStr() : "");
        if (!c.disable3D)
            audio.setChannelMinMaxDistance(channel, c.loudestVolumeDistance, c.silentDistance);
        if (kj::SoundMixer* mixer = audio.soundSystem())
            mixer->setChannelPaused(channel, false);
        // targetVolume leaves the dream factor out, so a sound begun in a dream can ease up to its
        // own volume when the dream ends.
        SensorSoundChannel& entry = c.channels.emplace();
        entry.channel = channel;
        entry.targetVolume = volume;
        entry.volume = volume * dreamFactor;
    }

    // 9
    if (!interval)
        interval = c.intervalTimers.insert(static_cast<const void*>(list), 0.0f);
    *interval = draw(random, c.intervalRange);
    // The wait is set even when no channel came back, so a failed start keeps to the interval too.
    if (c.addSoundDurationToInterval)
        *interval += soundLength(audio, sound);
    if (c.speedThreshold < 0.0f)
        c.isPlaybackPermitted = false;
    if (++c.soundOrderIndex >= list->count()) {
        c.soundOrder.removeAll();
        c.soundOrderIndex = 0;
    }
}

void updateSensorSounds(float dt, float masterFactor, bool anyDream, const kj::PhysicsContext* context,
                        GameAudio& audio, kj::Random& random)
{
    static SensorSoundViewType view;
    const HUDComponent* hud = firstHud();
    // In a dream sensor sounds still start, at volume 0, so their orders and intervals carry on.
    const float dreamFactor = anyDream || (hud && hud->isDreamWorld) ? 0.0f : 1.0f;
    kj::SoundMixer* mixer = audio.soundSystem();
    for (const SensorSoundViewCursor& row : registeredView(view)) {
        SensorSoundComponent& c = *row.sensorSound;
        c.startDelay -= dt;
        if (!(c.startDelay > 0.0f)) {
            c.startDelay = 0.0f;
            if (row.physics->isInScene && row.physics->body)
                triggerSensorSound(dt, c, *row.physics, row.transform, dreamFactor, context, random, audio);
        }
        // i moves on only past a channel that is kept, because a removal puts the last one in its
        // place: A, B, C without B becomes A, C, and C is next.
        for (int32_t i = 0; i < c.channels.count();) {
            SensorSoundChannel& entry = c.channels[i];
            SoundChannel* channel = entry.channel.get();
            const bool tracked = isTracked(audio, channel);
            if (!c.disable3D && row.transform && tracked && mixer) {
                mixer->setChannel3DAttributes(channel, row.transform->position);
                mixer->setChannelMinMaxDistance(channel, c.loudestVolumeDistance, c.silentDistance);
            }
            entry.volume = easeToward(entry.volume, dreamFactor * entry.targetVolume, dt * kVolumeEase);
            audio.setChannelVolume(channel, masterFactor * entry.volume);
            if (tracked && mixer && mixer->isPlaying(channel)) {
                ++i;
                continue;
            }
            if (i != c.channels.count() - 1)
                c.channels[i] = std::move(c.channels.last());
            c.channels.removeLast();
        }
    }
}

} // namespace

WingStrokeFactors wingStrokeFactors(float timeScale) noexcept
{
    const float t = timeScale <= 0.45f ? 0.0f : timeScale >= 0.65f ? 1.0f : (timeScale - 0.45f) * 5.0000005f;
    WingStrokeFactors out;
    out.normal = t <= 0.5f ? 0.0f : t < 1.0f ? 2.0f * (t - 0.5f) : 1.0f;
    if (t <= 0.0f)
        out.slow = 0.0f;
    else if (t < 0.5f)
        out.slow = 2.0f * t;
    else if (t == 0.5f)
        out.slow = 1.0f;
    else if (t < 1.0f)
        out.slow = 1.0f - 2.0f * (t - 0.5f);
    else
        out.slow = 0.0f;
    out.verySlow = t <= 0.0f ? 1.0f : t < 0.5f ? 1.0f - 2.0f * t : 0.0f;
    return out;
}

// Adds the names of the events the playback has reached. The state is kept by event address, so
// the clip's events must stay in place, and two playbacks of one clip share it when given the same
// table.
void collectAnimationEvents(const AnimationPlaybackInfo& playback,
                            kj::Hash<const void*, EventSoundComponent::EventFrameState>& state,
                            kj::Array<kj::String>& fired)
{
    const AnimationInfo* clip = playback.animation;
    if (!clip)
        return;
    const float f = float(clip->fps) * playback.time;
    const int32_t g = int32_t(f);
    const int32_t cycle = clip->endFrame - clip->startFrame;
    for (const AnimationEvent& event : clip->events) {
        EventSoundComponent::EventFrameState* s = state.find(static_cast<const void*>(&event));
        if (!s)
            s = state.insert(static_cast<const void*>(&event), EventSoundComponent::EventFrameState());
        // In a clip with a cycle lastFrame is the frame of the last firing, so a restart is
        // noticed when the time is below that frame.
        if (g < s->lastFrame)
            *s = EventSoundComponent::EventFrameState(); // the playback restarted
        bool fires = false;
        if (cycle <= 0) {
            // No frames to cycle through: once per start of the playback, which shows as its time
            // going back.
            fires = s->lastFiredFrame < 0;
            if (fires)
                s->lastFiredFrame = 0;
            s->lastFrame = g;
        } else {
            // b is the place in the cycle and o the event's: with frames 10 to 30, an event at 15
            // has o 5. An event before startFrame wraps to the end, frame 8 giving 18.
            const float b = f - std::floor(f / float(cycle)) * float(cycle);
            float o = float(event.frame - double(clip->startFrame));
            if (o < 0.0f)
                o += float(cycle);
            // Tests b >= o rather than equality, since a tick can step over the event's frame; the
            // cycle check keeps it from firing again on the frames that follow.
            fires = (s->lastFiredFrame < 0 || g - s->lastFiredFrame >= cycle) && b >= o;
            if (fires) {
                // Stores the frame the event was due, not the one that noticed it, so late ticks
                // do not add up. With cycle 20, o 5 and g 27 this is 5 + 27 - 7 = 25, and the
                // event is due again at 45, not 47.
                s->lastFiredFrame = int32_t(o) + g - (((g % cycle) + cycle) % cycle);
                s->lastFrame = g;
            }
        }
        if (fires && !fired.contains(event.name))
            fired.append(event.name);
    }
}

// Null when no material is found. A shape without faceAt is asked as a whole; with faceAt the face
// depends on the entity's position, so a transform is needed.
const kj::String* findContactMaterialName(const kj::PhysicsContext::OverlapInfo& contact,
                                          const TransformComponent* transform)
{
    const kj::PhysicsShape* shape = contact.otherShape;
    if (!shape)
        return nullptr;
    if (!shape->faceAt)
        return kj::getShapeMaterialUserData(shape, kj::kNoFace);
    // The terrain: the face under the entity.
    if (!transform)
        return nullptr;
    const int32_t face = shape->faceAt(shape->faceUser, transform->position);
    if (face < 0 || !shape->faceMaterial)
        return nullptr;
    const kj::PhysicsMaterial* material = shape->faceMaterial(shape->faceUser, face);
    return material ? material->userData : nullptr;
}

// Fills an empty order with 0 to count - 1, shuffled, so that every sound plays once before the
// order repeats. An order still in use is kept. Whoever empties it must also set position back to
// 0.
void refillSoundIndexBag(kj::Array<int32_t>& order, int32_t& position, int32_t count, kj::Random& random)
{
    // An order made for another count could hold indices past the end of this list.
    if (order.count() != count) {
        order.removeAll();
        position = 0;
    }
    if (!order.isEmpty())
        return;
    for (int32_t i = 0; i < count; ++i)
        order.append(i);
    // Each place swaps with itself or a later one. count - i is at least 1 here, so the modulo is
    // defined.
    for (int32_t i = 0; i < count; ++i)
        std::swap(order[i], order[i + int32_t(random.nextU32() % uint32_t(count - i))]);
}

// Holds the drawn volume within maxVolumeChange of the slot's previous one: after 0.8, a draw of
// 0.3 with a limit of 0.1 gives 0.7. A negative previous volume means none yet; a slot outside the
// array gives the plain draw.
float pickEventVolume(EventSound& sound, int32_t slot, kj::Random& random)
{
    float v = draw(random, sound.volumeRange);
    if (slot >= 0 && slot < sound.prevVolumes.count()) {
        const float p = sound.prevVolumes[slot];
        if (p >= 0.0f) {
            if (p - v > sound.maxVolumeChange)
                v = p - sound.maxVolumeChange;
            else if (v - p > sound.maxVolumeChange)
                v = p + sound.maxVolumeChange;
        }
        sound.prevVolumes[slot] = v;
    }
    return v;
}

namespace {

// The armour worn: the items' categories, by entity id.
struct CategoryViewCursor {
    CategoryComponent* category;
    kj::Entity* entity;
    void fetch(const kj::Entity& e) { category = kj::requiredComponent<CategoryComponent>(e); }
    using Fields = kj::CursorFields<CategoryComponent>;
};
using CategoryViewType = tick::RequiringView<CategoryViewCursor, CategoryComponent>;

} // namespace

// Body armour, a helmet and two shoulder pads give 3: pads count in pairs, and a single pad counts
// as a pair. The sum has no upper limit, so check it before using it as an index.
int32_t armorLevel(const InventoryComponent& inventory)
{
    CategoryViewType& categories = localView<CategoryViewType>();
    int32_t level = 0;
    int32_t pads = 0;
    for (const ItemSlot& slot : inventory.itemSlots) {
        const CategoryViewCursor* row = categories.find(slot.entityId);
        if (!row)
            continue;
        const kj::String& category = row->category->category;
        if (category == "ShoulderPad") {
            if (++pads % 2 == 1)
                ++level;
        } else if (category == "BodyArmor" || category == "Helmet") {
            ++level;
        }
    }
    return level;
}

namespace {

// The variant at the order's position (the order filled), played paused so that its effects and distances are in place first.
void playVariant(EventSound& sound, const SoundList& list, float volume, const kj::String* echo,
                 const kj::String* reverb, const TransformComponent* transform, GameAudio& audio, kj::Random& random)
{
    // refillSoundIndexBag must have run for this list's length first, so that both lookups stay in
    // range.
    const kj::Handle<Sound>& chosen = list[sound.soundIndexMap[sound.soundIndex]];
    const float pitch = draw(random, sound.pitchRange);
    SoundChannel* channel = audio.playSound(chosen, volume, false, pitch, kNoCutoff,
                                            transform ? &transform->position : nullptr, true, true, true);
    if (channel) {
        if (echo)
            audio.setChannelEcho(channel, echo->cStr());
        if (reverb)
            audio.setChannelReverb(channel, reverb->cStr());
        if (audio.findChannel(channel)) {
            if (transform)
                audio.setChannelMinMaxDistance(channel, 3.0f, 60.0f);
            if (kj::SoundMixer* mixer = audio.soundSystem())
                mixer->setChannelPaused(channel, false);
        }
    }
    // Moves on even when no channel came back, so one failing sound does not hold up the order.
    if (++sound.soundIndex >= list.count()) {
        sound.soundIndexMap.removeAll();
        sound.soundIndex = 0;
    }
}

} // namespace

void playEventSound(const kj::String& name, float volumeFactor, EventSoundComponent& events,
                    const PhysicsComponent* physics, const InventoryComponent* inventory,
                    const TransformComponent* transform, GameAudio& audio, kj::Random& random)
{
    // Any dream silences event sounds, before an order moves or a volume is drawn.
    if (playerDream().any)
        return;
    EventSound* sound = events.events.find(name);
    if (!sound)
        sound = events.secondaryEvents.find(name);
    if (!sound)
        return;
    // -1 marks a slot without a previous volume. The number of slots also sets how many armour
    // layers are tried below, here 01 and 02.
    if (sound->prevVolumes.isEmpty()) {
        sound->prevVolumes.append(-1.0f);
        sound->prevVolumes.append(-1.0f);
    }
    const kj::String* material = physics && !physics->groundMaterialName.isEmpty() ? &physics->groundMaterialName
                                                                                    : nullptr;
    const SoundList* list = &sound->sounds;
    const kj::String* echo = nullptr;
    const kj::String* reverb = nullptr;
    if (material) {
        if (const SoundList* own = sound->materialToSound.find(*material))
            list = own;
        echo = sound->materialToEchoPreset.find(*material);
        reverb = sound->materialToReverbPreset.find(*material);
    }
    if (!list->isEmpty()) {
        // The pick comes first: the shuffle of a refilled order draws before the volume.
        refillSoundIndexBag(sound->soundIndexMap, sound->soundIndex, list->count(), random);
        const float volume = pickEventVolume(*sound, 0, random) * events.masterVolume * volumeFactor;
        playVariant(*sound, *list, volume, echo, reverb, transform, audio, random);
    }
    if (!inventory)
        return;
    static const char* const kArmorClasses[] = {"ArmorNone", "ArmorLight", "ArmorMedium", "ArmorHeavy"};
    const int32_t level = armorLevel(*inventory);
    // The names cover levels 0 to 3; a higher level would index past them, so it is logged and no
    // armour layer plays.
    if (level > 3) {
        print_message("Armor level %d is higher than there are armor types", level);
        return;
    }
    const int32_t layers = sound->prevVolumes.count();
    for (int32_t n = 1; n <= layers; ++n) {
        // Level 2 and n 1 give ArmorMedium_01. A missing or empty layer is passed over and the
        // next one is still tried.
        const kj::String key = kj::String::format("%s_0%d", kArmorClasses[level], n);
        const SoundList* layer = sound->equipmentToSound.find(key);
        if (!layer || layer->isEmpty())
            continue;
        refillSoundIndexBag(sound->soundIndexMap, sound->soundIndex, layer->count(), random);
        const float volume = pickEventVolume(*sound, n - 1, random) * volumeFactor;
        playVariant(*sound, *layer, volume, nullptr, nullptr, transform, audio, random);
    }
}

namespace GameSystems {

// quests and physics may be null: no flags are then set here, and sensor shapes count as touching
// nothing.
void updateSounds(kj::EntityTransaction& transaction, float dt, float timeScale, GameAudio& audio,
                  QuestStorage* quests, const kj::PhysicsContext* physics)
{
    static SoundViewType soundView;
    // One generator goes through all passes, so a draw added in one shifts the results of those
    // after it.
    kj::Random random;

    placeListener(audio);

    // 2: the factors.
    shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    const float masterFactor = transitions.isEmpty() ? 1.0f : transitions[0].screenTransition->masterIntensity;
    const DreamState dream = playerDream();

    // 3
    SoundTick sounds{transaction, dt, audio, quests, random, masterFactor, dream};
    for (const SoundViewCursor& row : registeredView(soundView))
        sounds.update(row);
    // 4
    updateEventSounds(timeScale, masterFactor, audio, random);
    // 5
    updateSensorSounds(dt, masterFactor, dream.any, physics, audio, random);
}

// Emitters run while the parent stands on a matching ground at a speed within the range, both ends
// included. A tick of length 0 or a missing parent turns them off.
void updateSensorParticles(float dt, const kj::PhysicsContext* physics)
{
    shared::PhysicsViewType& parents = registeredView(shared::physicsView);
    for (const shared::SensorParticleViewCursor& row : registeredView(shared::sensorParticleView)) {
        SensorParticleComponent& c = *row.sensorParticle;
        c.timer = std::max(c.timer - dt, 0.0f);
        const shared::PhysicsViewCursor* parent = parents.find(row.attachment->parentEntityId);
        bool active = false;
        if (dt > 0.0f && parent && parent->physics && !parent->physics->groundMaterialName.isEmpty()) {
            const kj::String& ground = parent->physics->groundMaterialName;
            // The parent's place is the contact's until the ground point is kept.
            row.attachment->isPositionAttached = false;
            if (row.transform && parent->transform) {
                // The old position must be saved before the new one is written, or both would be
                // the same.
                row.transform->previousPosition = row.transform->position;
                row.transform->position = parent->transform->position;
            }
            const bool match = !c.materials || c.materials->isEmpty() || c.materials->contains(ground);
            if (match)
                c.timer = c.activationDuration;
            active = match;
            kj::Vector3<float> velocity;
            // A character's velocity comes from its motion component; other bodies are asked
            // directly, and a queued velocity command replaces the answer as in
            // triggerSensorSound.
            if (parent->characterMotion) {
                velocity = parent->characterMotion->previousVelocity;
            } else if (const kj::PhysicsBody* body = parent->physics->body.get()) {
                velocity = kj::getLinearVelocity(*body);
                if (physics)
                    for (const kj::PhysicsContext::ActorCommand& command : physics->queues.actorCommands)
                        if (command.actor == body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
                            velocity = command.vector;
            }
            float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
            if (!std::isfinite(speed))
                speed = 0.0f;
            active = active && c.activationSpeedRange.x <= speed && speed <= c.activationSpeedRange.y;
        }
        // The effect's emission follows the contact; its particles live out their lives.
        row.particle->setEmittersActive(active);
    }
}

} // namespace GameSystems

void installEntitySoundRules(TickRules& rules)
{
    rules[TickRule::Sounds] = [](TickContext& tick) {
        // Without audio or a transaction the sounds are left out for the tick. tick.soundLevel
        // arrives as timeScale, which sets the wing stroke factors.
        if (tick.world.audio && tick.transaction)
            GameSystems::updateSounds(*tick.transaction, tick.dt, tick.soundLevel, *tick.world.audio,
                                      tick.world.questStorage, tick.world.physics);
    };
    rules[TickRule::SensorParticles] = [](TickContext& tick) {
        GameSystems::updateSensorParticles(tick.dt, tick.world.physics);
    };
}
