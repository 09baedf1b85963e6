/*
 * Turns what each character wants this tick (directions, control speed, jump, sprint and sneak
 * requests) into commands for its physics body, and keeps the motion state that the next tick
 * builds on. moveCharacter takes one character through a fixed order: contacts, swimming and
 * stamina, top speed, drive, facing, falls and jumps. Many steps read what an earlier step has
 * just written, or what the last tick left, so their order matters. Velocity and rotation are
 * changed only by appending to the physics context's command queue, while friction is set on the
 * body directly. When no simulation time passes, only the player's facing is updated, on frame
 * time.
 */
#include "simulation/motion/CharacterMotion.h"

#include "data/CollisionShapeInfo.h"
#include "data/components/ComponentTypes.h"
#include "engine/io/Log.h"
#include "engine/math/Angle.h"
#include "engine/math/Matrix.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/reflection/Reflection.h"
#include "engine/sound/GameAudio.h"
#include "engine/sound/SoundMixer.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/EntitySounds.h"
#include "simulation/TickViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/animation/AnimationSelection.h"
#include "simulation/combat/CollisionDamage.h"
#include "simulation/items/Equipping.h"
#include "worldgen/SpawnGround.h"

#include <algorithm>
#include <cmath>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kPi = 3.14159265f;
constexpr float kDegrees = 180.0f / kPi;
// Both rays of findsStepUp are cast with this value, so the low and the high one look for the same
// things.
constexpr uint32_t kEnvironment = 8u;
// How fast a character slides off another it has landed on (m/s).
constexpr float kSlideOffSpeed = 2.0f;
// A character up on another, slower than this vertically (m/s) for this long (s), stands on it.
constexpr float kStandingSpeed = 0.5f;
constexpr float kStandingTime = 0.5f;

// One infinite or NaN component drops the whole vector, so a broken velocity counts as standing
// still instead of spreading into the impulse, the drag and previousVelocity.
V3 finiteOrZero(const V3& v) noexcept
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? v : V3();
}

// Appends a command that carries a vector and leaves the rotation at its default. The body itself
// is untouched here, so code further down the tick still reads its old velocity.
void queue(kj::PhysicsContext& physics, kj::ActorCommandCode code, kj::PhysicsBody* body, const V3& vector)
{
    physics.queues.actorCommands.append({int32_t(code), body, vector, kj::Quaternion()});
}

// The angle between two vectors in degrees (0 when either is zero).
float angleDegrees(const V3& a, const V3& b) noexcept
{
    const float lengths = a.length() * b.length();
    // Written as a negated comparison so that a NaN length ends here too, not only a zero one.
    if (!(lengths > 0.0f))
        return 0.0f;
    // Rounding can put the quotient of two parallel vectors slightly above 1, where acos gives
    // NaN; the clamp prevents that.
    return std::acos(std::clamp(dot(a, b) / lengths, -1.0f, 1.0f)) * kDegrees;
}

// Looks the value up in the reflected enum, for the log message only; a value without an entry
// gives "?".
const char* orientationName(OrientationType value)
{
    const auto* type = static_cast<const kj::RTTITypeEnum*>(kj::TypeGetter<OrientationType>::get());
    const kj::RTTIEnumValue* entry = type ? type->findValue(int32_t(value)) : nullptr;
    return entry ? entry->name : "?";
}

// The target direction of the character's orientation type (the horizontal facing by default).
V3 targetDirection(const CharacterMotionComponent& motion, const TransformComponent& transform,
                   const PlayerControlComponent* playerControl, const SightComponent* sight,
                   const InteractionComponent* interaction)
{
    // Every case below that finds no direction of its own leaves this in place, so the character
    // keeps the way it faces.
    V3 d(motion.faceDirection.x, motion.faceDirection.y, 0.0f);
    // A character walking backwards faces against its movement. The flag is settled in step 19 of
    // moveCharacter, just before the facing is applied.
    const auto moveStand = [&] { d = motion.isMoveDirectionBackwards ? -motion.moveDirection : motion.moveDirection; };
    const auto look2D = [&] {
        V3 look(motion.lookDirection.x, motion.lookDirection.y, 0.0f);
        // A look straight up or down has no flat part to normalize, so the current facing is kept.
        d = look.normalize() ? look : motion.faceDirection;
    };
    // Leaves the direction as it was when the character has no sight or interaction component,
    // when the focused entity is not in the view, or when both stand on the same spot.
    const auto towardsFocus = [&](bool isFlat) {
        if (!sight || !interaction)
            return;
        const shared::InteractionViewCursor* focus =
            registeredView(shared::interactionView).find(interaction->focusedEntity);
        if (!focus || !focus->transform)
            return;
        V3 v = focus->transform->position - transform.position;
        // Dropped before normalizing, so a target on a higher ledge turns the character without
        // pitching it.
        if (isFlat)
            v.z = 0.0f;
        if (v.normalize())
            d = v;
    };
    switch (motion.orientation) {
    case OrientationType::MoveDirection:
        // Unlike MoveStandDirection, a character that has stopped keeps its last facing here even
        // if its move direction goes on changing.
        if (motion.controlSpeed > 0.0f)
            moveStand();
        break;
    case OrientationType::MoveStandDirection:
        moveStand();
        break;
    case OrientationType::LookDirection2D:
        look2D();
        break;
    case OrientationType::LookDirection3D:
        d = motion.lookDirection;
        break;
    case OrientationType::MeleeCombat: {
        const shared::HUDViewType& huds = registeredView(shared::hudView);
        // A player standing still without a game pad faces where he looks; with a game pad, while
        // moving, or without player control the movement decides. An empty HUD view counts as no
        // game pad.
        if (playerControl && (huds.isEmpty() || !huds[0].hud->isUsingGamePad) && motion.controlSpeed <= 0.0f)
            look2D();
        else
            moveStand();
        break;
    }
    case OrientationType::InteractionTarget2D:
        towardsFocus(true);
        break;
    case OrientationType::InteractionTarget3D:
        towardsFocus(false);
        break;
    default:
        // The character keeps its flat facing; the message comes again on each call while the
        // value stays unhandled.
        print_message("Unhandled orientation \"%s\"!", orientationName(motion.orientation));
        break;
    }
    return d;
}

// The player's target: looking along d, leaning into the turn still to do.
kj::Quaternion leaningTarget(float dt, const CharacterMotionComponent& motion, V3 d)
{
    const float aFace = std::atan2(motion.faceDirection.y, motion.faceDirection.x);
    const float aPrev = std::atan2(motion.faceDirectionPrev.y, motion.faceDirectionPrev.x);
    // How fast the facing turned over the last step, in radians per second; a zero dt gives 0
    // rather than a division by zero.
    const float rate = dt > 0.0f ? std::fabs(kj::shortestAngleDelta(aPrev, aFace, 2.0f * kPi)) / dt : 0.0f;
    // The signed turn still to do, taken the short way round, so crossing the half-circle mark
    // does not flip the lean.
    const float turn = kj::shortestAngleDelta(aFace, std::atan2(d.y, d.x), 2.0f * kPi);
    // The largest lean grows from 15 to 25 with drunkenness; at 0.5 it is 20.
    const float maxLean = motion.drunkenness <= 0.0f   ? 15.0f
                          : motion.drunkenness >= 1.0f ? 25.0f
                                                       : 15.0f + 10.0f * motion.drunkenness;
    // Linear from full lean at an eighth of a turn one way to full lean the other way at an eighth
    // the other way, and 0 when facing the target. With a largest lean of 15 and a turn of +22.5
    // degrees (pi / 8) it is 15 - 0.75 * 2 * 15 = -7.5.
    float lean;
    if (turn <= -kPi / 4.0f)
        lean = maxLean;
    else if (turn >= kPi / 4.0f)
        lean = -maxLean;
    else
        lean = maxLean - (turn + kPi / 4.0f) * (2.0f / kPi) * 2.0f * maxLean;
    // Quick spins take the lean out: full up to one revolution a second, none from two on, and
    // half at one and a half.
    const float fade = rate <= 2.0f * kPi   ? 1.0f
                       : rate >= 4.0f * kPi ? 0.0f
                                            : 1.0f - (rate - 2.0f * kPi) / (2.0f * kPi);
    kj::Matrix44 m;
    m.rotationAxisAngle(motion.faceDirection, lean * fade);
    // The third row of the lean rotation serves as the up vector of the frame that looks along d,
    // so the lean tips the character without changing where it looks.
    V3 up(m(2, 0), m(2, 1), m(2, 2));
    kj::Matrix44 frame;
    frame.lookAtFrame(V3(), d, up);
    V3 translation, scale;
    kj::Quaternion rotation;
    frame.decompose(translation, rotation, scale);
    return rotation;
}

} // namespace

// Finds the wanted direction, tilts it to the ground, turns the transform part of the way there
// and reads the new facing back from the result. A locked character skips all of that, but a
// pending rotation of the body is still carried out. Called from moveCharacter with the tick's dt,
// and with the frame's dt for the player while the simulation stands still.
void applyOrientation(float dt, CharacterMotionComponent& motion, TransformComponent& transform,
                      PhysicsComponent& physics, const PlayerControlComponent* playerControl, const SightComponent* sight,
                      const InteractionComponent* interaction, kj::PhysicsContext& context)
{
    if (motion.orientation != OrientationType::Locked) {
        // 1, 2
        const V3 d = targetDirection(motion, transform, playerControl, sight, interaction);
        // Only a player on his feet or in the air leans into turns; swimmers and characters
        // without player control look straight along the direction.
        kj::Quaternion target = !playerControl || motion.isSwimming ? kj::Quaternion::lookRotation(d)
                                                                    : leaningTarget(dt, motion, d);
        // 3: the ground tilts the target, by no more than 40 degrees.
        if (physics.groundHit.materialName) {
            V3 n = physics.groundHit.normal;
            const V3 up(0.0f, 0.0f, 1.0f);
            const float a = std::acos(std::clamp(dot(n, up), -1.0f, 1.0f)) * kDegrees;
            V3 axis = cross(n, up);
            // Slopes below 40 degrees are used as they are. A normal pointing straight down has no
            // axis to tilt about, since its cross product with up is zero, and is left alone as
            // well.
            if (a >= 40.0f && axis.normalize()) {
                kj::Quaternion tilt;
                kj::Quaternion::fromAxisAngle(tilt, axis, -(a - 40.0f) * kPi / 180.0f);
                n = kj::rotate(tilt, n);
            }
            target = alignOrientationToNormal(target, n, motion.groundNormalAngleWeight, motion.groundMaxNormalAngle);
        }
        // 4
        const float t = std::clamp(12.0f * dt, 0.0f, 1.0f);
        // turnSpeed is in degrees per second: 360 at a dt of 1/60 s allows 6 degrees, about 0.105
        // radians, in this step.
        const float maxStep = motion.turnSpeed * kPi / 180.0f * dt;
        // The share t of the remaining turn is 12 * dt, 0.2 at 60 ticks a second, so the turn
        // slows down as it nears the target; the second argument puts a ceiling on a long turn.
        // From a dt of 1/12 s on, t is 1 and only the ceiling holds it back.
        const kj::Quaternion turned = kj::slerpClamped(t, 2.0f * maxStep, transform.orientation, target);
        transform.orientation = turned;
        // Both orientations get the new value, so comparing them shows no turn for this step.
        transform.previousOrientation = turned;
        // 5
        motion.faceDirectionPrev = motion.faceDirection;
        // Taken from the orientation really reached, not from the target. Together with the
        // previous facing saved just before, it holds the turn of one step, which leaningTarget
        // and computeTurnVelocityChange read.
        motion.faceDirection = kj::rotate(turned, V3(1.0f, 0.0f, 0.0f));
    }
    // 6
    if (physics.isOrientationSimulated) {
        // The flag is spent here: the body is set to the transform's rotation outright this once,
        // and the flag is cleared even when there is no body to turn.
        physics.isOrientationSimulated = false;
        if (kj::PhysicsBody* body = physics.body.get())
            context.queues.actorCommands.append(
                {int32_t(kj::ActorCommandCode::SetRotation), body, V3(), transform.orientation});
    }
}

// Works out the angular change for a facing that went from previous to current within dt. The turn
// rate less the angular velocity the body already has is weighted axis by axis with the inertia,
// between rotations into the body's frame and back to world axes. Both facings must be unit
// vectors, since the angle comes straight from their dot product.
kj::Vector3<float> computeTurnVelocityChange(float dt, const kj::Vector3<float>& current,
                                             const kj::Vector3<float>& previous,
                                             const kj::Vector3<float>& angularVelocity,
                                             const kj::Quaternion& rotation, const kj::Vector3<float>& inertia,
                                             const kj::Quaternion& massFrameRotation)
{
    // Without elapsed time there is no rate to compute, and dividing by dt would give infinity.
    if (dt <= 0.0f)
        return V3();
    const V3 x = cross(current, previous);
    // Facings less than about 0.18 degrees apart (a sine of 0.0032) give no usable axis, and
    // neither do exactly opposite ones. The result is then zero, which also leaves the body's
    // present spin as it is.
    if (x.lengthSquared() <= 1e-5f)
        return V3();
    const float angle = std::acos(std::clamp(dot(current, previous), -1.0f, 1.0f));
    V3 delta = x * (1.0f / x.length()) * (angle / dt) - angularVelocity;
    const auto conjugate = [](const kj::Quaternion& q) { return kj::Quaternion(-q.x, -q.y, -q.z, q.w); };
    delta = kj::rotate(conjugate(rotation), delta);
    delta = kj::rotate(massFrameRotation, delta);
    // The inertia is given along the mass frame's axes, so the scaling has to happen between the
    // rotation into that frame and the one out of it.
    delta = V3(delta.x * inertia.x, delta.y * inertia.y, delta.z * inertia.z);
    delta = kj::rotate(conjugate(massFrameRotation), delta);
    return kj::rotate(rotation, delta);
}

namespace {

// A row for each entity with an animation component, used by floatsInAir to look up the item held
// in a slot. The inventory pointer is null for an entity without one.
struct AnimationViewCursor {
    AnimationComponent* animation;
    InventoryComponent* inventory;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        animation = kj::requiredComponent<AnimationComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
    }
    using Fields = kj::CursorFields<AnimationComponent, InventoryComponent>;
};
using AnimationViewType = tick::RequiringView<AnimationViewCursor, AnimationComponent>;

// Sounds for the four levels of warnDrowning. The count is written by hand there (1, 3, 3 and 4),
// so adding or removing a name here means changing the count as well.
const char* const kDrownDeath[] = {"water_drown_death"};
const char* const kDrownHeavy[] = {"water_drown_heavy_01", "water_drown_heavy_02", "water_drown_heavy_03"};
const char* const kDrownMedium[] = {"water_drown_medium_01", "water_drown_medium_02", "water_drown_medium_03"};
const char* const kDrownLight[] = {"water_drown_light_01", "water_drown_light_02", "water_drown_light_03",
                                   "water_drown_light_04"};

// The first row's component, or null when nothing can show messages; callers test for that.
DisplayMessageComponent* firstDisplayMessage()
{
    shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
    return messages.isEmpty() ? nullptr : messages[0].displayMessage;
}

// Adds to the stamina spent and makes regeneration wait. The delay is only ever raised: sprinting,
// which asks for 0, does not cut short the 0.5 s a jump has set. A zero amount changes nothing,
// not even the delay.
void spend(StaminaComponent& stamina, float amount, float delay)
{
    if (amount > 0.0f) {
        stamina.staminaSpent += amount;
        stamina.regenerationDelay = std::max(stamina.regenerationDelay, delay);
    }
}

// Warns a swimming player by sound, and at one level by text, as his stamina runs down. The row
// must have a stamina component, which the caller has checked; health may be null. Once he is
// drowning, or has been for 2 s, the warnings stop.
void warnDrowning(float dt, const shared::CharacterMotionViewCursor& row, GameSystemContext& context)
{
    const HealthComponent* health = row.health;
    if (health && (health->isDrowning || health->drowningTime >= 2.0f))
        return;
    CharacterMotionComponent& motion = *row.characterMotion;
    const StaminaComponent& stamina = *row.stamina;
    // What is left of the full stamina once the part in maxStaminaSpent is taken off; the levels
    // below are shares of this, not of the full value. With 100 available, the light sounds start
    // below 50 left, the medium ones below 35, the heavy ones below 20, and the last one at 0.
    const float avail = stamina.stamina - stamina.maxStaminaSpent;
    const float left = avail - stamina.staminaSpent;
    const char* const* names = nullptr;
    int32_t count = 0;
    float* timer = nullptr;
    // The light and medium levels keep this range; the heavy and final ones set their own.
    kj::Vector2<float> range(0.1f, 0.3f);
    if (left <= 0.0f) {
        names = kDrownDeath, count = 1, timer = &motion.drownDeathSoundTimer, range = {100.0f, 100.0f};
    } else if (left < 0.2f * avail) {
        names = kDrownHeavy, count = 3, timer = &motion.drownHeavySoundTimer, range = {0.75f, 1.25f};
    } else if (left < 0.35f * avail) {
        // An active caption keeps the text back, while the sounds play regardless.
        if (DisplayMessageComponent* message = firstDisplayMessage(); message && !context.hasActiveCaption)
            message->showMessageText("You can't stay afloat for much longer...", 4);
        names = kDrownMedium, count = 3, timer = &motion.drownSoundTimer;
    } else if (left < 0.5f * avail) {
        // Shares its timer with the medium level, so passing from one to the other does not start
        // a second run of sounds.
        names = kDrownLight, count = 4, timer = &motion.drownSoundTimer;
    }
    if (names && context.audio)
        context.audio->playWhenTimerExpires(dt, names, count, *timer, 1.0f, range, &row.transform->position);
}

// A stored id can outlive its channel, so the audio must still know the channel before the mixer
// is asked about it; the order of the && terms matters. False also for id 0 when it maps to no
// channel, and without a mixer.
bool isChannelPlaying(GameAudio& audio, uint64_t id)
{
    SoundChannel* channel = channelFromId(id);
    kj::SoundMixer* mixer = audio.soundSystem();
    return channel && audio.findChannel(channel) && mixer && mixer->isPlaying(channel);
}

// Keeps at most one swimming and one sneaking loop going for the player. A loop starts when its
// condition holds and nothing plays on the stored channel, which also restarts one that has
// stopped by itself. It relies on isSwimming and isSneaking having been settled for this tick.
void updateWaterLoops(const shared::CharacterMotionViewCursor& row, GameAudio& audio)
{
    CharacterMotionComponent& motion = *row.characterMotion;
    if (motion.isSwimming && motion.controlSpeed > 0.0f) {
        if (!isChannelPlaying(audio, motion.swimmingSoundChannel))
            motion.swimmingSoundChannel =
                channelId(audio.playSoundByName("water_swim_loop", 1.0f, true, nullptr, true, true, false));
    } else if (motion.swimmingSoundChannel != 0) {
        // Asked before the loop is stopped, otherwise the closing sound would never play. A loop
        // that has already ended by itself gets none.
        if (isChannelPlaying(audio, motion.swimmingSoundChannel))
            audio.playSoundByName("water_swim_end", 1.0f, false, nullptr, true, true, false);
        audio.stopSound(channelFromId(motion.swimmingSoundChannel));
        // Zero marks that no loop is held, so the closing branch runs once and not on each tick
        // out of the water.
        motion.swimmingSoundChannel = 0;
    }
    // Swimming rules this loop out, so a character that sneaks into deep water passes from one
    // loop to the other.
    if (motion.isSneaking && !motion.isSwimming && motion.submergedAmount > 0.0f && motion.controlSpeed > 0.0f) {
        if (!isChannelPlaying(audio, motion.sneakingWaterSoundChannel)) {
            audio.playSoundByName("fs_water_sneak_start", 1.0f, false, nullptr, true, true, false);
            motion.sneakingWaterSoundChannel =
                channelId(audio.playSoundByName("fs_water_sneak_loop", 1.0f, true, nullptr, true, true, false));
        }
    } else if (motion.sneakingWaterSoundChannel != 0) {
        if (isChannelPlaying(audio, motion.sneakingWaterSoundChannel))
            audio.playSoundByName("fs_water_sneak_stop", 1.0f, false, nullptr, true, true, false);
        audio.stopSound(channelFromId(motion.sneakingWaterSoundChannel));
        motion.sneakingWaterSoundChannel = 0;
    }
}

// Whether the ground ahead is a step low enough to climb: the ray along the move direction
// (tilted up a little) hits, and the one half a unit higher does not.
bool findsStepUp(const V3& position, const V3& moveDirection, kj::PhysicsContext& physics)
{
    // The tilt makes the low ray climb 0.2 over its length, so flat ground ahead is not taken for
    // a step. When this function returns true, moveCharacter adds an upward part of 40 to the
    // drive impulse.
    V3 d(moveDirection.x, moveDirection.y, moveDirection.z + 0.2f);
    const float reach = d.length();
    // Fails only for a zero vector; the ray itself keeps the full length, as d * reach restores
    // it.
    if (!d.normalize())
        return false;
    kj::PhysicsContext::CollisionInfo hit;
    if (!physics.raycastImpl(position, d * reach, true, true, kEnvironment, &hit, nullptr, nullptr, 0))
        return false;
    // The upper ray runs untilted along the move direction. A wall stops both rays and is no step;
    // a ledge that only the lower ray meets is one.
    return !physics.raycastImpl(position + V3(0.0f, 0.0f, 0.5f), moveDirection, true, true, kEnvironment, &hit,
                                nullptr, nullptr, 0);
}

// Writes the friction to the component, the material and the body together. The component's values
// serve as the record of what was last set, so friction changed elsewhere without updating them is
// not noticed here.
void setFriction(PhysicsComponent& physics, float friction)
{
    if (physics.dynamicFriction == friction && physics.staticFriction == friction)
        return;
    physics.dynamicFriction = friction;
    physics.staticFriction = friction;
    if (kj::PhysicsMaterial* material = physics.material.get()) {
        material->dynamicFriction = friction;
        material->staticFriction = friction;
    }
    if (kj::PhysicsBody* body = physics.body.get())
        kj::setBodyFriction(*body, friction);
}

// Judges a landing by the speed of the tick before, because the contact has already stopped the
// body in this one. It runs on each tick with footing; previousVelocity is overwritten at the end
// of moveCharacter, so a fall normally counts once.
void applyFallDamage(const shared::CharacterMotionViewCursor& row)
{
    const CharacterMotionComponent& motion = *row.characterMotion;
    HealthComponent* health = row.health;
    float damage = 0.0f;
    const float fall = motion.previousVelocity.z;
    // A negative threshold switches its rule off. With a damage threshold of 12 and a death
    // threshold of 20, a fall at 15 costs fallDamage, and one at 22 costs all the health that is
    // left.
    if (motion.fallSpeedDeath >= 0.0f && fall <= -motion.fallSpeedDeath) {
        if (health)
            damage = health->health - health->healthDamageTaken;
    } else if (motion.fallSpeedDamage >= 0.0f && fall <= -motion.fallSpeedDamage) {
        damage = motion.fallDamage;
    }
    // A character without health left has a deadly damage of 0 and stops here, so a second landing
    // records nothing.
    if (!(damage > 0.0f) || !health)
        return;
    const V3& position = row.transform->position;
    // An invulnerable character loses nothing and gets no health record, but the hit is still
    // counted and isDamaged is still set below.
    if (!health->invulnerable) {
        // Capped at the full health, so the damage taken never grows past it here.
        health->healthDamageTaken = std::min(health->healthDamageTaken + damage, health->health);
        health->recordHealthChange(-damage, position, false, -1, false);
    }
    // Falls have no dealer and are counted under the id -1; repeated ones raise the one entry and
    // restart its timer instead of adding more.
    HitCounter* counter = nullptr;
    for (HitCounter& entry : health->hitCounters)
        if (entry.dealerId == -1)
            counter = &entry;
    if (counter) {
        ++counter->count;
        counter->timer = 0.0f;
    } else {
        health->hitCounters.append(HitCounter{-1, 0.0f, 1});
    }
    health->isDamaged = true;
    health->lastDamagePosition = position;
}

// Whether a shape of the body lies off its upright axis, or is turned off it (a head ahead of
// the middle, a trunk lying along the back): such a body is not the same whichever way it faces.
bool isBodyOffAxis(const PhysicsComponent& physics) noexcept
{
    if (!physics.shapes)
        return false;
    for (const auto& entry : *physics.shapes) {
        const CollisionShapeInfo& shape = entry.value;
        // A shape raised along the vertical, or turned about it alone, does not count: its x and y
        // offsets and the x and y of its quaternion stay zero.
        if (shape.offset.x != 0.0f || shape.offset.y != 0.0f || shape.orientation.x != 0.0f ||
            shape.orientation.y != 0.0f)
            return true;
    }
    return false;
}

// A locked body takes no turn from its velocity change, so one that is not round about its
// upright axis is turned to the character's facing outright, about the vertical, whenever the
// two part by more than half a degree.
void turnBodyToFacing(const CharacterMotionComponent& motion, const PhysicsComponent& physics, kj::PhysicsBody& body,
                      kj::PhysicsContext& world)
{
    if (!isBodyOffAxis(physics))
        return;
    V3 face(motion.faceDirection.x, motion.faceDirection.y, 0.0f);
    if (!face.normalize())
        return;
    V3 bodyFace = kj::rotate(kj::getOrientation(body), V3(1.0f, 0.0f, 0.0f));
    bodyFace.z = 0.0f;
    // The limit is the cosine of about half a degree. A body whose forward axis points straight up
    // or down has no flat facing to compare, so it is turned as well.
    if (bodyFace.normalize() && dot(bodyFace, face) > 0.99996f)
        return;
    world.queues.actorCommands.append(
        {int32_t(kj::ActorCommandCode::SetRotation), &body, V3(), kj::Quaternion::lookRotation(face)});
}

// Stays silent when the character has no event sounds, or when the context brings no audio or
// random source.
void playJumpSound(const char* event, float volume, const shared::CharacterMotionViewCursor& row,
                   GameSystemContext& context)
{
    if (row.eventSound && context.audio && context.random)
        playEventSound(kj::String(event), volume, *row.eventSound, row.physics, row.inventory, row.transform,
                       *context.audio, *context.random);
}

// While floating is asked for in the air, takes the glider from the inventory into a slot; once
// the wish ends or the ground is reached, asks for the earlier equipment back. The row must have
// an inventory. It runs after step 25 has reset sinceLastGroundHit, which is what makes a
// character on the ground count as not airborne.
void glide(const shared::CharacterMotionViewCursor& row, GameSystemContext& context)
{
    CharacterMotionComponent& motion = *row.characterMotion;
    InventoryComponent& inventory = *row.inventory;
    static const kj::String kGlider("Chicken_Eaglen_Tamed");
    const bool isAirborne = motion.sinceLastGroundHit > 0.0f;
    if (motion.floatingRequested && isAirborne) {
        // A glider comes out only after 0.9 s in the air, so ordinary hops do not swap the
        // equipment.
        if (motion.sinceLastGroundHit < 0.9f || !context.entityFactory || !context.physics)
            return;
        // A glider already in a slot is left there, which keeps this from equipping another on
        // each tick of the flight.
        for (const ItemSlot& slot : inventory.itemSlots)
            if (slot.item && slot.item->templateName == kGlider)
                return;
        for (const kj::SharedPtr<PersistentEntityData>& item : inventory.items) {
            if (!item || item->templateName != kGlider)
                continue;
            // Only the first glider found is tried; if it cannot be equipped, the search ends all
            // the same and is made again on the next tick.
            EquipOp op;
            if (context.entityFactory->getEquipOpForTemplate(item, op))
                if (ItemSlot* slot =
                        GameSystems::equipItem(op, row.entity->m_id, *context.entityFactory, *context.physics, 1))
                    motion.floatingItemId = slot->entityId;
            return;
        }
    } else if (motion.floatingItemId != -1) {
        // Cleared together with the request to restore, so the earlier items are asked for once
        // per flight. Gliders that this function did not equip leave the id at -1 and are not put
        // away here.
        motion.floatingItemId = -1;
        inventory.restorePreviouslyEquippedItems = true;
    }
}

// The first airborne item slot whose item can float in the air: it is asked to, and the fall
// slows.
bool floatsInAir(const InventoryComponent& inventory)
{
    static AnimationViewType view;
    AnimationViewType& animations = registeredView(view);
    for (const ItemSlot& slot : inventory.itemSlots) {
        const AnimationViewCursor* item = animations.find(slot.entityId);
        // An item floats if it has an animation of this name, whatever the item is; a slot whose
        // entity is not in the view is passed over.
        if (item && getAnimation(*item->animation, item->inventory, "FloatInAir")) {
            item->animation->isFloatingInAirRequested = true;
            return true;
        }
    }
    return false;
}

// Carries one character through the tick in the numbered steps. context.physics must not be null,
// which updateCharacterMotion ensures; stamina, inventory, health and the control components may
// be missing. It stops early for a character that is attached, out of the scene, or without a body
// or the shapes "Feet" and "Body", and then its timers stand still and no requests are used up.
void moveCharacter(float dt, float volume, const shared::CharacterMotionViewCursor& row, GameSystemContext& context,
                   float introWakeUpTime, bool isPlayerSlopeSlidingEnabled)
{
    CharacterMotionComponent& motion = *row.characterMotion;
    TransformComponent& transform = *row.transform;
    PhysicsComponent& physics = *row.physics;
    kj::PhysicsContext& world = *context.physics;
    const V3 forward = kj::rotate(transform.orientation, V3(1.0f, 0.0f, 0.0f));

    // 1
    motion.noiseTimer = std::max(motion.noiseTimer - dt, 0.0f);
    // 2
    if (row.attachment) {
        // An attached character is moved by something else, so all its directions just follow its
        // transform, and it carries on from there when it comes free.
        motion.faceDirectionPrev = motion.faceDirection;
        motion.faceDirection = motion.lookDirection = motion.moveDirection = forward;
        motion.drunkennessTarget = motion.drunkenness;
        motion.isInitialized = true;
        return;
    }
    // 3
    if (!physics.isInScene)
        return;
    // 4
    if (!motion.isInitialized) {
        // On the first tick in the scene both facings are set alike, so the turn computed later
        // starts from no difference instead of from stale values.
        motion.faceDirectionPrev = motion.faceDirection = motion.lookDirection = motion.moveDirection = forward;
        motion.drunkennessTarget = motion.drunkenness;
        motion.isInitialized = true;
    }
    // 5
    kj::PhysicsBody* body = physics.body.get();
    // Footing is judged by this one shape, so a body without it cannot be moved here.
    const kj::SharedPtr<kj::PhysicsShape>* feet = physics.namedShapes.find(kj::String("Feet"));
    if (!body || !feet)
        return;
    // Saved before the contacts are read again; lift-off and landing below are found by comparing
    // the two.
    motion.feetContactPrev = motion.feetContact;
    // Another character's body is no footing: feet that touch only one (a wolf landed on the
    // head of the one it runs at) give no contact, and the character slides off it.
    motion.feetContact = false;
    // Stays zero while the feet touch no other character; step 15 tests that before pushing.
    V3 offCharacter;
    const shared::CharacterMotionViewCursor* under = nullptr;
    // Across the ground, from the player towards each character he touches.
    V3 against[4];
    int againstCount = 0;
    auto [contact, contactsEnd] = world.findContacts(body);
    for (; contact != contactsEnd; ++contact) {
        const kj::PhysicsBody* other = contact->second.otherActor;
        const int32_t otherId = other ? kj::getPhysicsId(*other) : -1;
        // Bodies with the id -1 belong to no entity, and a contact with the character's own body
        // is left out too.
        const shared::CharacterMotionViewCursor* character =
            otherId == -1 || otherId == row.entity->m_id ? nullptr : registeredView(shared::characterMotionView).find(otherId);
        // Up on it: above the middle of the other (its centre of mass), touching it through any shape.
        if (character && transform.position.z > character->transform->position.z +
                                                    character->transform->centerOfMassOffset.z)
            under = character;
        if (character && row.playerControl && againstCount < 4) {
            // The normal may point either way between the two bodies, so it is compared with the
            // line to the other and flipped when it points back. A vertical normal has no part
            // across the ground and is dropped, so someone stood upon does not block the way.
            V3 towards(contact->second.normal.x, contact->second.normal.y, 0.0f);
            const V3 apart = kj::getPosition(*other) - transform.position;
            if (towards.x * apart.x + towards.y * apart.y < 0.0f)
                towards = towards * -1.0f;
            if (towards.normalize())
                against[againstCount++] = towards;
        }
        if (contact->second.shape != feet->get())
            continue;
        // One contact with anything but a character is enough for footing, even if the feet touch
        // a character as well.
        if (!character) {
            motion.feetContact = true;
            continue;
        }
        V3 away = transform.position - kj::getPosition(*other);
        away.z = 0.0f;
        // Exactly above the other's middle there is no direction away from it, so a fixed one is
        // used to keep the character from balancing there.
        offCharacter = away.normalize() ? away : V3(1.0f, 0.0f, 0.0f);
    }
    if (!physics.namedShapes.find(kj::String("Body")))
        return;
    // 6
    V3 v = kj::getLinearVelocity(*body);
    // A velocity already queued for this body but not yet applied takes the place of the one it
    // reports. Without this, the velocity commands queued below would be built on the old value
    // and undo it. The last queued one wins.
    for (const kj::PhysicsContext::ActorCommand& command : world.queues.actorCommands)
        if (command.actor == body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
            v = command.vector;
    v = finiteOrZero(v);
    // The log tells when a character has come to stand on another: up on it and still for a
    // while (not at the top of a leap over it).
    const shared::CharacterMotionViewCursor* standsOn = under && std::fabs(v.z) < kStandingSpeed ? under : nullptr;
    const int32_t standsOnId = standsOn ? standsOn->entity->m_id : -1;
    // The time carries over only while it is the same character below; changing to another starts
    // it again at 0.
    const float stood = standsOnId != -1 && standsOnId == motion.standsOnEntityId ? motion.standingTime : 0.0f;
    motion.standsOnEntityId = standsOnId;
    motion.standingTime = standsOn ? stood + dt : 0.0f;
    // True only on the tick that crosses the limit: 0.49 s before and 0.51 s now logs, and the
    // next tick no longer does.
    if (standsOn && stood < kStandingTime && motion.standingTime >= kStandingTime)
        print_message("Character motion: \"%s\" stands on \"%s\" at (%.1f, %.1f, %.1f).\n", row.entity->m_name.cStr(),
                      standsOn->entity->m_name.cStr(), transform.position.x, transform.position.y, transform.position.z);
    // 7
    motion.isSprinting = false;
    motion.isSneaking = false;
    const bool wasSwimming = motion.isSwimming;
    // More than half under without footing is swimming, and fully under is swimming even with the
    // feet on the ground. At 0.7 with footing the character wades.
    motion.isSwimming = (motion.submergedAmount > 0.5f && !motion.feetContact) || motion.submergedAmount >= 1.0f;
    // The log tells where the player takes to the water and where he finds his feet again.
    if (row.player && motion.isSwimming != wasSwimming)
        print_message("Character motion: the player %s at (%.1f, %.1f, %.1f), %.0f%% under water.\n",
                      motion.isSwimming ? "swims" : "stands", transform.position.x, transform.position.y,
                      transform.position.z, motion.submergedAmount * 100.0f);
    StaminaComponent* stamina = row.stamina;
    // 8
    if (motion.forcedSpeed != 0.0f) {
        // A forced speed holds for one tick and must be set again to last. It comes before all
        // other cases, so swimming and sprinting cost no stamina on that tick.
        motion.currentMaxSpeed = motion.forcedSpeed;
        motion.controlSpeed = 1.0f;
        motion.forcedSpeed = 0.0f;
    } else if (motion.isSwimming) {
        motion.currentMaxSpeed = 1.5f;
        if (stamina) {
            const float avail = stamina->stamina - stamina->maxStaminaSpent;
            if (introWakeUpTime > 0.0f) {
                // During the wake-up, stamina is held down by the time left: 50 gives 0.5, so at
                // least 45 percent of what is available counts as spent. Taking the larger value
                // means nothing is handed back.
                const float f = std::clamp(introWakeUpTime, 0.0f, 100.0f) * 0.01f;
                stamina->staminaSpent = std::max(stamina->staminaSpent, f * 0.9f * avail);
                stamina->regenerationDelay = std::max(stamina->regenerationDelay, 4.0f);
            } else if (row.player) {
                // Swimming drains all available stamina over this many seconds, whether the player
                // moves or not: 100 over 50 s costs 2 a second. A value of 0 or less spends it all
                // at once.
                const float seconds = motion.swimExhaustPlayerStaminaInSeconds;
                spend(*stamina, seconds > 0.0f ? avail * dt / seconds : avail, 4.0f);
            } else {
                spend(*stamina, dt * motion.swimStaminaCostPerSecond * 5.0f, 4.0f);
            }
            if (row.playerControl)
                warnDrowning(dt, row, context);
        }
    } else if (motion.isFloating) {
        // The flag comes from the tick before; step 28 clears it and sets it again further down.
        motion.currentMaxSpeed = motion.walkSpeed;
    } else if (stamina && stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent < 0.0f) {
        // Only a debt slows the character; with exactly nothing left it may still sprint.
        motion.currentMaxSpeed = motion.noStaminaSpeed;
    } else if (motion.isSprintRequested) {
        motion.currentMaxSpeed = motion.sprintSpeed;
        motion.isSprinting = true;
        // Sprinting has no half speeds, so a partly tilted stick runs at full pace.
        if (motion.controlSpeed > 0.0f)
            motion.controlSpeed = 1.0f;
        if (stamina) {
            // Sprinting on the spot is free, as the ramp is 0 at a control speed of 0. With walk 2
            // and sprint 4, r is 0.5 and a moving sprinter pays the full rate. A sprint speed of 0
            // makes r 1, which avoids the division by zero.
            const float r = motion.sprintSpeed != 0.0f ? motion.walkSpeed / motion.sprintSpeed : 1.0f;
            const float ramp = motion.controlSpeed <= r    ? 0.0f
                               : motion.controlSpeed >= 1.0f ? 1.0f
                                                             : (motion.controlSpeed - r) / (1.0f - r);
            spend(*stamina, dt * motion.sprintStaminaCostPerSecond * ramp, 0.0f);
        }
    } else if (motion.isSneakingRequested) {
        motion.currentMaxSpeed = motion.sneakSpeed;
        motion.isSneaking = true;
    } else {
        motion.currentMaxSpeed = motion.aggroed ? motion.aggroSpeed : motion.walkSpeed;
    }
    // 10: wading.
    if (motion.submergedAmount > 0.2f && !motion.isSwimming) {
        // Slows evenly from no effect at 0.2 under water towards 0.4 at 1. At 0.6 the factor is 1
        // - 0.4 * 1.25 * 0.6 = 0.7, which waterMoveSpeedFactor then scales further.
        const float w = motion.submergedAmount >= 1.0f
                            ? 0.4f
                            : 1.0f - (std::clamp(motion.submergedAmount, 0.2f, 1.0f) - 0.2f) * 1.25f * 0.6f;
        motion.currentMaxSpeed *= motion.waterMoveSpeedFactor * w;
    }
    // 11
    if (row.player && context.audio)
        updateWaterLoops(row, *context.audio);
    // 12: followers keep up with the player.
    if (row.aiControl && row.aiControl->s.masterEntity != -1)
        if (const shared::CharacterMotionViewCursor* master =
                registeredView(shared::characterMotionView).find(row.aiControl->s.masterEntity);
            master && master->playerControl)
            motion.currentMaxSpeed = std::max(master->characterMotion->sprintSpeed, motion.sprintSpeed);
    // 13
    if (motion.forcedMaxSpeed >= 0.0f) {
        // Set last, so it beats wading, sprinting and keeping up with a master. It holds for one
        // tick; 0 is a real limit that stops the character, and -1 means none.
        motion.currentMaxSpeed = motion.forcedMaxSpeed;
        motion.forcedMaxSpeed = -1.0f;
    }
    // 14: slopes and ice.
    bool onIce = false;
    const PhysicsComponent::GroundHit& ground = physics.groundHit;
    if ((!row.playerControl || isPlayerSlopeSlidingEnabled) && ground.materialName) {
        onIce = *ground.materialName == "Ice";
        // Only ground that belongs to no entity makes a character slide, from 40 degrees on. The
        // timer is capped at 0.6 s, so the slide ends at most that long after reaching gentler
        // ground, and it does not run down during a jump.
        if (ground.actor && kj::getPhysicsId(*ground.actor) == -1 &&
            angleDegrees(ground.normal, V3(0.0f, 0.0f, 1.0f)) >= 40.0f)
            motion.slidingTimer = std::min(motion.slidingTimer + dt, 0.6f);
        else if (motion.jumpsSinceLastGroundHit == 0)
            motion.slidingTimer = std::max(motion.slidingTimer - dt, 0.0f);
    } else if (motion.jumpsSinceLastGroundHit == 0) {
        motion.slidingTimer = std::max(motion.slidingTimer - dt, 0.0f);
    }
    // Read before the stuck test, so a slide that the test ends still counts as one for the rest
    // of this tick.
    bool sliding = motion.slidingTimer > 0.0f;
    if (sliding && motion.feetContact) {
        // Someone wedged in a slope hardly moves while sliding would take away drive and grip for
        // good. After more than 0.2 s of this in one slide the timer is cleared, and he can walk
        // out.
        if (motion.previousVelocity.length() < 0.1f)
            motion.stuckSlidingTimer += dt;
        if (motion.stuckSlidingTimer > 0.2f)
            motion.slidingTimer = 0.0f;
    } else {
        motion.stuckSlidingTimer = 0.0f;
    }
    // Setting the velocity outright would cancel the slide, so such a request is dropped on slopes
    // and ice.
    if (sliding || onIce)
        motion.isSpeedChangeInstantaneous = false;
    // 15: the horizontal drive.
    const float mass = kj::getMass(*body);
    kj::Vector2<float> target(motion.controlSpeed * motion.currentMaxSpeed * motion.moveDirection.x,
                              motion.controlSpeed * motion.currentMaxSpeed * motion.moveDirection.y);
    // The player walking into a character in his way is held by it: his drive into it is
    // dropped, and what is left across it only beyond as much again (a friction of 1). So he
    // stops at a wolf's head, neither shoving it along nor slipping round it and past, and walks
    // on along it at a slant. Held still, he keeps his footing as one who stands (18).
    bool isHeld = false;
    for (int i = 0; i < againstCount; ++i) {
        const float into = target.x * against[i].x + target.y * against[i].y;
        if (into <= 0.0f)
            continue;
        // Splits the drive into the part into the other character and the part across. A target of
        // (3, 4) against (1, 0) has 3 into and 4 across, so 1 across is left; with only 2 across
        // nothing would be. Each contact works on what the one before has left.
        const kj::Vector2<float> across(target.x - against[i].x * into, target.y - against[i].y * into);
        const float length = std::hypot(across.x, across.y);
        target = length > into ? across * ((length - into) / length) : kj::Vector2<float>(0.0f, 0.0f);
        isHeld = target.x == 0.0f && target.y == 0.0f;
    }
    V3 impulse;
    if (!motion.isSpeedChangeInstantaneous) {
        // The faster a character rises, the less it can steer: a full share up to 0, about half at
        // 2.5 m/s, and a hundredth from 5 m/s on.
        const float up = v.z <= 0.0f ? 1.0f : v.z >= 5.0f ? 0.01f : 1.0f - v.z * 0.2f * 0.99f;
        // Grip that was lowered comes back at 0.5 a second, so from 0 it takes 2 s to be whole
        // again.
        motion.momentaryTractionScale = std::clamp(motion.momentaryTractionScale + 0.5f * dt, 0.0f, 1.0f);
        // Closes a share of the gap between the present and the wanted velocity, a third of it at
        // 60 ticks a second with full traction. The mass turns that change of speed into an
        // impulse.
        const float scale = up * dt * 20.0f * motion.momentaryTractionScale * mass;
        impulse = V3((target.x - v.x) * scale, (target.y - v.y) * scale, 0.0f);
        // These cuts apply only out of the water, and the first that fits is the only one used: a
        // character sliding on ice gets the slide's.
        if (motion.submergedAmount <= 0.0f) {
            // A slide takes the drive away quickly: half is left at a timer of 0.1 s and nothing
            // from 0.2 s on.
            if (sliding)
                impulse = impulse * std::max(1.0f - 5.0f * motion.slidingTimer, 0.0f);
            else if (motion.isFloating)
                impulse = impulse * 0.6f;
            else if (!motion.controlInAir && !motion.feetContact)
                impulse = impulse * 0.1f;
            else if (onIce)
                impulse = impulse * 0.15f;
        }
    }
    // Off the character it stands on, at walking pace.
    if (!motion.feetContact && offCharacter.lengthSquared() > 0.0f) {
        // Adds only what is missing: at 0.5 m/s outward already, 1.5 m/s times the mass. At 2 m/s
        // or more there is no push.
        const float along = v.x * offCharacter.x + v.y * offCharacter.y;
        if (along < kSlideOffSpeed)
            impulse = impulse + offCharacter * ((kSlideOffSpeed - along) * mass);
    }
    // 16: swimmers bob.
    if (motion.isSwimming) {
        // The sine is shifted into 0 to 1, so the push goes only upward, swelling and fading. At
        // rest it peaks at 1 m/s per second; at full speed the wave runs three times as fast and
        // peaks at 2.
        physics.swimTime += dt;
        const float u = motion.controlSpeed;
        const float k = u <= 0.0f ? 1.0f : u >= 1.0f ? 3.0f : 1.0f + 2.0f * u;
        const float wave = std::clamp((std::sin(k * physics.swimTime) + 1.0f) / 2.0f, 0.0f, 1.0f);
        const float s = u <= 0.0f ? 1.0f : u >= 1.0f ? 2.0f : 1.0f + u;
        queue(world, kj::ActorCommandCode::AddImpulse, body, V3(0.0f, 0.0f, mass * s * wave * dt));
    } else {
        physics.swimTime = 0.0f;
    }
    // 17
    const bool stepUp = !row.playerControl && motion.controlSpeed > 0.0f && motion.feetContact &&
                        findsStepUp(transform.position, motion.moveDirection, world);
    // 18
    const bool isDriven = motion.currentMaxSpeed > 0.0f && motion.controlSpeed != 0.0f && !isHeld;
    // Without friction the ground does not fight the drive impulse or a slide. Standing, or held
    // by a character in the way, friction of 1 keeps the body from drifting.
    setFriction(physics, isDriven || sliding || onIce ? 0.0f : 1.0f);
    // 19
    const V3 look(motion.lookDirection.x, motion.lookDirection.y, 0.0f);
    const V3 move(motion.moveDirection.x, motion.moveDirection.y, 0.0f);
    // A sector of 90 degrees makes a movement more than 135 degrees off the look direction count
    // as backwards. Without a flat look or move direction the earlier answer stands.
    if (look.lengthSquared() > 1e-5f && move.lengthSquared() > 1e-5f)
        motion.isMoveDirectionBackwards = angleDegrees(look, move) > 180.0f - motion.backwardMovementSector / 2.0f;
    if (motion.isMoveDirectionBackwards) {
        motion.backwardMovementTimer += dt;
        // Past the limit the character turns round to face its movement. The timer keeps running
        // as long as the directions still say backwards, so it stays turned; a negative limit
        // means it may go backwards without end.
        if (motion.maxBackwardMovementDuration >= 0.0f &&
            motion.backwardMovementTimer >= motion.maxBackwardMovementDuration)
            motion.isMoveDirectionBackwards = false;
    } else {
        motion.backwardMovementTimer = 0.0f;
    }
    // 20
    applyOrientation(dt, motion, transform, physics, row.playerControl, row.sight, row.interaction, world);
    // 21
    if (motion.feetContact)
        applyFallDamage(row);
    // 22
    motion.sinceLastMove += dt;
    // Advanced before the contact steps below, which put it back to 0; that is why it can serve as
    // the sign of being in the air.
    motion.sinceLastGroundHit += dt;
    motion.sinceLastGroundHitKnockback += dt;
    motion.sinceLastJump += dt;
    if (v.length() > 0.001f || motion.controlSpeed > 0.0f)
        motion.sinceLastMove = 0.0f;
    // 23: lift-off.
    if (motion.isJumpInitiated && !motion.feetContact && motion.feetContactPrev) {
        // The jump was queued on an earlier tick and the feet have only now left the ground.
        // Counting and charging it here means that a jump which never gets off the ground costs
        // nothing.
        motion.isJumpInitiated = false;
        ++motion.jumpsSinceLastGroundHit;
        if (stamina)
            spend(*stamina, motion.jumpStaminaCost, 0.5f);
        playJumpSound("Jump_LiftOff", volume, row, context);
    }
    // 24: landing.
    if (motion.sinceLastGroundHit > 0.2f && motion.feetContact && !motion.feetContactPrev)
        playJumpSound("Jump_Landing", volume, row, context);
    // 25
    if (motion.jumpsSinceLastGroundHit > 0) {
        // After a jump only a fresh contact counts as landing, so feet that stay in touch do not
        // clear the count. The landing sound is decided before this, as it needs the air time that
        // is reset here.
        if (motion.feetContact && !motion.feetContactPrev) {
            motion.jumpsSinceLastGroundHit = 0;
            motion.sinceLastGroundHit = 0.0f;
        }
    } else if (motion.feetContact) {
        motion.sinceLastGroundHit = 0.0f;
    }
    // At least half a second must have passed since the last such reset, so a knockback need not
    // end with the first brush against the ground.
    if (motion.feetContact && motion.sinceLastGroundHitKnockback >= 0.5f) {
        motion.sinceLastGroundHitKnockback = 0.0f;
        motion.isKnockbackActive = false;
    }
    // 26: the jump, a request buffered for jumpLeeway seconds.
    bool jump;
    if (motion.maxJumps < 0) {
        // A negative maxJumps means no limit: jumps need neither ground nor a count, only the
        // interval between them.
        jump = motion.jumpRequested && motion.sinceLastJump >= motion.jumpInterval;
    } else {
        // -1 means that no request is waiting; a new one starts the timer at 0.
        if (motion.jumpRequested && motion.jumpTimer < 0.0f)
            motion.jumpTimer = 0.0f;
        if (motion.jumpTimer >= 0.0f) {
            if (motion.jumpTimer > motion.jumpLeeway) {
                motion.jumpTimer = -1.0f;
            } else {
                // Renews the request while the leeway lasts, so a press shortly before landing
                // still counts. With a leeway of 0.2 s, one made 0.15 s before the feet touch down
                // gives a jump.
                motion.jumpRequested = true;
                motion.jumpTimer += dt;
            }
        }
        // The first jump is allowed up to 0.1 s after the last footing, which forgives stepping
        // off an edge. Later ones need the interval, and 20 s without ground allows one to a
        // character caught somewhere without footing. In each case the count must be below
        // maxJumps.
        jump = motion.jumpRequested && motion.jumpsSinceLastGroundHit < motion.maxJumps &&
               ((motion.jumpsSinceLastGroundHit == 0 && motion.sinceLastGroundHit < 0.1f) ||
                (motion.jumpsSinceLastGroundHit >= 1 && motion.sinceLastJump >= motion.jumpInterval) ||
                motion.sinceLastGroundHit > 20.0f);
    }
    // 27
    if (row.playerControl && row.inventory)
        glide(row, context);
    // 28
    motion.isFloating = false;
    if (motion.isSpeedChangeInstantaneous) {
        // Takes the wanted speed at once and drops any upward speed. A jump due on the same tick
        // is not carried out.
        queue(world, kj::ActorCommandCode::SetLinearVelocity, body, V3(target.x, target.y, std::min(v.z, 0.0f)));
    } else if (jump && !motion.isSwimming) {
        float launch = motion.jumpSpeed;
        if (stamina && stamina->stamina - stamina->maxStaminaSpent - stamina->staminaSpent < 0.0f) {
            launch = motion.jumpSpeedNoStamina;
            if (DisplayMessageComponent* message = firstDisplayMessage())
                message->showMessageText("You're too tired to jump.", 1);
        }
        // Water weakens the jump between 0.45 and 0.9 under: at 0.675 w is about 0.5, which gives
        // a launch halfway between jumpSpeedNoStamina and the full speed.
        const float m = motion.submergedAmount;
        const float w = m <= 0.45f ? 1.0f : m >= 0.9f ? 0.0f : 1.0f - (m - 0.45f) * 2.2222223f;
        if (w <= 0.0f)
            launch = motion.jumpSpeedNoStamina;
        else if (w < 1.0f)
            launch = motion.jumpSpeedNoStamina + (launch - motion.jumpSpeedNoStamina) * w;
        const float lateral = motion.jumpSpeedLateralMultiplier;
        // The launch speed replaces the vertical velocity instead of adding to it, so a jump is
        // equally strong whether the character was falling or rising.
        queue(world, kj::ActorCommandCode::SetLinearVelocity, body, V3(lateral * v.x, lateral * v.y, launch));
        motion.jumpRequested = false;
        // Stays set until step 23 sees the feet leave the ground, where the jump is counted and
        // paid for.
        motion.isJumpInitiated = true;
        motion.sinceLastJump = 0.0f;
    } else if (v.z < 0.0f && !motion.isSwimming) {
        // Air drag balances gravity at the terminal velocity (refused at load unless above 0).
        float vt = motion.terminalVelocity;
        float g = 19.6f;
        if (!motion.feetContact && row.inventory && floatsInAir(*row.inventory)) {
            // Read by steps 8 and 15 on the next tick, for the walking speed and the weaker
            // steering in the air.
            motion.isFloating = true;
            // Both values shrink a thousandfold, so drag grows strong at low speed: from a
            // terminal velocity of 50, vt is 0.05, and the drag matches a pull of 19.6 at about
            // 1.6 m/s.
            vt *= 0.001f;
            g = 0.0196f;
        }
        // Grows with the square of the speed: at half the terminal velocity it takes off a quarter
        // of g * dt, at the full one all of it. The limit of 0 below keeps a large drag from
        // throwing the character upward.
        const float drag = vt > 0.0f ? (v.z / vt) * (v.z / vt) * g * dt : 0.0f;
        queue(world, kj::ActorCommandCode::SetLinearVelocity, body, V3(v.x, v.y, std::min(v.z + drag, 0.0f)));
    }
    // 29
    if (impulse.x != 0.0f || impulse.y != 0.0f)
        queue(world, kj::ActorCommandCode::AddImpulse, body, V3(impulse.x, impulse.y, stepUp ? 40.0f : 0.0f));
    // 30
    const V3 turn = computeTurnVelocityChange(dt, motion.faceDirection, motion.faceDirectionPrev,
                                              kj::getAngularVelocity(*body), kj::getOrientation(*body),
                                              kj::getMassSpaceInertia(*body), kj::getMassFrameRotation(*body));
    queue(world, kj::ActorCommandCode::AddAngularVelocityChange, body, turn);
    turnBodyToFacing(motion, physics, *body, world);
    // 31
    motion.isSpeedChangeInstantaneous = false;
    // Kept until the next tick, where the fall damage and the stuck test need the speed from
    // before the contact.
    motion.previousVelocity = v;
    // 32
    if ((motion.aggroed && !row.playerControl) || (row.action && isActionPlaying("Dodge", *row.action)))
        propagateDynamicOnTouch(*row.physics, *context.physics);
}

} // namespace

namespace GameSystems {

// Moves every character of the view, then plays the water splashes. Without a physics context it
// does nothing.
void updateCharacterMotion(float dt, float frameDt, GameSystemContext& context, float introWakeUpTime,
                           bool isPlayerSlopeSlidingEnabled)
{
    if (!context.physics)
        return;
    shared::CharacterMotionViewType& characters = registeredView(shared::characterMotionView);
    if (dt <= 0.0f) {
        // With the simulation halted the player can still be turned, by the frame's time; other
        // characters keep their facing.
        for (const shared::PlayerViewCursor& row : registeredView(shared::playerView)) {
            CharacterMotionComponent* motion = kj::optionalComponent<CharacterMotionComponent>(*row.entity);
            PhysicsComponent* physics = kj::optionalComponent<PhysicsComponent>(*row.entity);
            if (motion && physics && row.transform)
                applyOrientation(frameDt, *motion, *row.transform, *physics, row.playerControl,
                                 kj::optionalComponent<SightComponent>(*row.entity), row.interaction, *context.physics);
        }
        // Forgets the speed from before the halt, so a character caught in mid-fall is not hurt by
        // it when time goes on.
        for (const shared::CharacterMotionViewCursor& row : characters)
            row.characterMotion->previousVelocity = V3();
        return;
    }
    const shared::TransitionViewType& transitions = registeredView(shared::transitionView);
    // Jump and landing sounds fade along with the screen transition, and play at full volume when
    // there is none.
    const float volume = transitions.isEmpty() ? 1.0f : transitions[0].screenTransition->masterIntensity;
    for (const shared::CharacterMotionViewCursor& row : characters)
        moveCharacter(dt, volume, row, context, introWakeUpTime, isPlayerSlopeSlidingEnabled);
    playWaterSplash(dt, context, introWakeUpTime);
}

} // namespace GameSystems

// Enters the two rules of this module in the tick's table; assigning replaces whatever rule stood
// in the slot before.
void installCharacterMotionRules(TickRules& rules)
{
    rules[TickRule::GroundWaterAndStamina] = [](TickContext& tick) {
        if (tick.world.physics)
            updateGroundAndWater(tick.dt, *tick.world.physics);
    };
    rules[TickRule::CharacterMotion] = [](TickContext& tick) {
        GameSystemContext context{tick.world.entityFactory, tick.world.physics, tick.world.audio, tick.random,
                                  tick.world.hooks.fade().hasActiveCaption};
        // Gravity points down along z, so the sign is turned to hand on positive strengths.
        context.characterGravity = -tick.world.defaultGravity.z;
        context.bodyGravity = -tick.world.gravity.z;
        const float intro = tick.world.introWakeUpTimer;
        // Passing true lets the player slide on slopes and ice just as other characters do.
        GameSystems::updateCharacterMotion(tick.dt, tick.frameDt, context, intro, true);
    };
}
