/*
 * Turns what an AI's sight sensor overlaps into aggro entries, then turns those entries into
 * facing, head tracking and attack requests. The steps share the AI's status: sight puts an entity
 * at the front of its aggro list, the threat step works on the first entry whose threat timer
 * runs, and the aggression step works on the first aggroed entry still in range. Both later steps
 * write the wanted yaw and pitch into targetAngle. Sight draws from the generator shared by all
 * AIs, so the number and order of its draws affect every AI that comes after.
 */
#include "simulation/ai/AIPerception.h"

#include "data/AssetData.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Angle.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/physics/CollisionFilter.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/ai/AIControl.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/animation/Actions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadians = 0.017453292f;

// Word by word, stopping at the first shared bit.
inline bool shares(const FactionBits& a, const FactionBits& b) noexcept
{
    for (int i = 0; i < FactionBits::kWords; ++i)
        if (a.word(i) & b.word(i))
            return true;
    return false;
}

bool hasAny(const FactionBits& a, const FactionBits& b, const FactionBits& c) noexcept
{
    for (int i = 0; i < FactionBits::kWords; ++i)
        if (a.word(i) | b.word(i) | c.word(i))
            return true;
    return false;
}

// cos(fov / 2) for a full cone of fov degrees, kept for the last angle asked.
float cosHalfViewOf(float fov) noexcept
{
    // The start values already match each other, since a cone of 0 degrees has a half-angle cosine
    // of 1. A cone of 90 degrees gives cos(45 degrees), about 0.707. The cache is per thread, so
    // it needs no lock.
    thread_local float s_fov = 0.0f;
    thread_local float s_cos = 1.0f;
    if (!(fov == s_fov)) {
        s_cos = std::cos(fov * 0.5f * kRadians);
        s_fov = fov;
    }
    return s_cos;
}

// A point of the unit ball: three draws of 2r - 1 until they fall inside.
kj::Vector3<float> unitBallPoint(kj::Random& random) noexcept
{
    // Rejection keeps the points even over the ball, where scaling a cube point would crowd the
    // corners. About 52% of the tries pass, so a call takes a varying number of draws, in
    // multiples of three.
    for (;;) {
        const float x = 2.0f * aiUnit(random) - 1.0f;
        const float y = 2.0f * aiUnit(random) - 1.0f;
        const float z = 2.0f * aiUnit(random) - 1.0f;
        if (x * x + y * y + z * z <= 1.0f)
            return {x, y, z};
    }
}

// The result points into the AI's aggro list and must not be used once that list has been changed.
const AggroListItem* firstAggroed(const AIControlComponent& ai) noexcept
{
    for (const AggroListItem& item : ai.s.aggroList)
        if (item.isAggroedAt)
            return &item;
    return nullptr;
}

// The eye and look direction: the sight bone's model pose when it has one, else the position and
// the face direction.
void eyeOf(const shared::AIViewCursor& ai, kj::Vector3<float>& eye, kj::Vector3<float>& look)
{
    // These fallback values stay in force through each early return below, so the caller gets an
    // eye and a direction even without a usable bone.
    eye = ai.transform->position;
    look = ai.characterMotion->faceDirection;
    const kj::String& bone = ai.aiControl->sightBone;
    if (bone.isEmpty())
        return;
    const AssetData* asset = ai.instance->asset.get();
    const kj::Array<BonePose>& poses = ai.instance->dynamicSkeleton.modelPoses;
    if (!asset || !asset->staticSkeleton || poses.isEmpty())
        return;
    // The bone's index is looked up once per skeleton and checked by its name after.
    const StaticSkeleton* skeleton = asset->staticSkeleton.get();
    const kj::Array<kj::String>& names = skeleton->boneNames;
    AIControlStatus& status = ai.aiControl->s;
    int32_t index = status.sightBoneIndex;
    // Comparing the name as well as the skeleton pointer catches a changed sightBone and a
    // different skeleton at the same address. A bone that was not found leaves -1 here, so it is
    // searched for again on the next call.
    if (status.sightBoneSkeleton != skeleton || index < 0 || index >= names.count() || !(names[index] == bone)) {
        index = names.indexOf(bone);
        status.sightBoneSkeleton = skeleton;
        status.sightBoneIndex = index;
    }
    // The index comes from the name list, while the poses are a separate array that may be
    // shorter.
    if (index < 0 || index >= poses.count())
        return;
    // The bone looks along its own +z axis. Eye and look are replaced together or not at all, so a
    // rotation that gives no direction keeps the fallback pair.
    kj::Vector3<float> v = kj::rotate(poses[index].rotation, kj::Vector3<float>(0.0f, 0.0f, 1.0f));
    if (v.normalize()) {
        eye = poses[index].translation;
        look = v;
    }
}

float pitchOf(const kj::Vector3<float>& v) noexcept { return std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)); }

} // namespace

kj::Vector3<float> focusPoint(const TransformComponent& transform) noexcept
{
    return transform.position + kj::rotate(transform.orientation, transform.centerOfMassOffset);
}

// Runs the cheap tests first and the ray last, and returns at the first entity accepted. At most
// one entity is therefore aggroed per call, chosen by overlap order and not by distance.
void updateAISight(const shared::AIViewCursor& ai, kj::PhysicsContext& physics)
{
    const FactionComponent* own = ai.faction;
    // An entity has to match one of these three sets to be accepted below, so an AI with none of
    // them can skip the overlap query.
    if (!own || !hasAny(own->hostileFactionBits, own->fleeFromFactionBits, own->friendFactionBits))
        return;
    kj::PhysicsShape* sensor = ai.sight->sensorShape.get();
    if (!sensor)
        return;
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    kj::Vector3<float> eye, look;
    eyeOf(ai, eye, look);
    const float cosHalfView = cosHalfViewOf(control.sightFOV);
    const float ownSize = ai.transform->centerOfMassOffset.z;
    shared::FactionViewType& factions = registeredView(shared::factionView);
    const auto aggro = [&](int32_t id, const FactionBits& bits) {
        return addToAggroList(control, ai.label, ai.action, ai.interaction, ai.inventory, ai.dialogue, id, bits, true);
    };
    const auto [first, last] = physics.findTriggerOverlaps(sensor);
    for (auto overlap = first; overlap != last; ++overlap) {
        if (!overlap->second.otherActor)
            continue;
        const shared::FactionViewCursor* other = factions.find(kj::getPhysicsId(*overlap->second.otherActor));
        if (!other)
            continue;
        const FactionBits& bits = other->faction->factionBits;
        if (bits.none())
            continue;
        // Damage taken but not yet subtracted counts here: health 10 with 12 damage pending is -2,
        // so an entity already marked dead is passed over.
        if (const HealthComponent* health = other->health;
            health && health->isNowDead && health->health - health->healthDamageTaken <= 0.0f)
            continue;
        const float distance = (other->transform->position - ai.transform->position).length();
        if (distance > control.aggroDistance)
            continue;
        const AggroListItem* fight = other->aiControl ? firstAggroed(*other->aiControl) : nullptr;
        // A friend's fight counts when its first aggroed entry has no retaliation countdown left.
        // Whether that entry is a player is tested later, after the sight checks.
        const bool friendFight = fight && shares(bits, own->friendFactionBits) && fight->retaliationCountdown == 0;
        const bool flee = shares(bits, own->fleeFromFactionBits);
        const bool hostile = shares(bits, own->hostileFactionBits);
        if (!friendFight && !flee && !hostile)
            continue;
        // Closer than this the AI notices entities behind it and through walls, and no random
        // numbers are drawn.
        if (distance > control.alwaysInSightDistance) {
            const kj::Vector3<float> d = other->transform->position - eye;
            // Within about 3 mm of the eye the direction has no meaning, so both the cone and the
            // ray are skipped and the entity counts as seen.
            if (d.lengthSquared() > 1e-5f) {
                if (kj::dot(d / d.length(), look) < cosHalfView)
                    continue;
                // Draws happen for entities that passed all earlier tests. Reordering those tests
                // changes the random sequence for this AI and the ones after it.
                kj::Random& random = aiRandom();
                const kj::Vector3<float> p1 = unitBallPoint(random);
                const kj::Vector3<float> p2 = unitBallPoint(random);
                const float size = other->transform->centerOfMassOffset.z;
                // With a centre of mass 1 unit up on both sides, the ray starts up to 0.4 from the
                // eye, and its vector varies by up to 0.5 sideways and 1 vertically. A
                // half-covered target is thus missed on some ticks and seen on others.
                const kj::Vector3<float> eyeJitter = p1 * (0.4f * ownSize);
                const kj::Vector3<float> targetJitter(0.5f * size * p2.x, 0.5f * size * p2.y, size * p2.z);
                const kj::Vector3<float> ray = focusPoint(*other->transform) + targetJitter - eye;
                // A hit means that static environment lies between the two, so the entity stays
                // unseen for this tick.
                if (physics.raycast(eye + eyeJitter, ray, false, false, uint32_t(kj::CollisionFilter::Environment),
                                    nullptr, nullptr, -1))
                    continue;
            }
        }
        const int32_t otherId = other->entity->m_id;
        // Fleeing is tested before the two fighting cases, so an entity that is both feared and
        // hostile is handled as feared.
        if (flee) {
            status.wasAttacked = true;
            aggro(otherId, bits);
            return;
        }
        if (friendFight && fight->isPlayer) {
            const int32_t target = fight->entityId;
            // A target that no longer has a transform falls through to the hostile test, so the
            // friend itself may still be aggroed if it is hostile too.
            if (registeredView(shared::transformView).find(target)) {
                // The AI never joins a fight against itself. It joins one against a player of a
                // friendly faction only if the fighting friend shares a faction with the AI's
                // master.
                if (target != ai.entity->m_id &&
                    (!shares(fight->factions, own->friendFactionBits) || shares(bits, own->masterFactionBits))) {
                    // Copied first, because fight points into an aggro list and the aggro call may
                    // reorder or grow one.
                    const FactionBits targetFactions = fight->factions;
                    status.wasAttacked = !ai.characterMotion->aggroed;
                    aggro(target, targetFactions);
                    // The aggro call has put the target at the front. Starting at one hit makes
                    // the next real hit the second, which reportHit answers with aggro and not
                    // with a threat.
                    status.aggroList[0].hitCount = 1;
                    return;
                }
                continue;
            }
        }
        if (hostile) {
            status.wasAttacked = !ai.characterMotion->aggroed;
            aggro(otherId, bits);
            return;
        }
    }
}

kj::Array<AnimationDesc>* findThreatenAnimationSequence(ActionComponent& action)
{
    return action.animationSequences.find(kj::String("Threaten"));
}

void updateAIThreaten(float dt, bool fleeing, const shared::AIViewCursor& ai)
{
    AIControlStatus& status = ai.aiControl->s;
    if (!ai.action || status.aggroList.isEmpty())
        return;
    AggroListItem* threat = nullptr;
    // The first entry with time left becomes the threat and later ones are cleared. With timers 0,
    // 3 and 5, the second entry is kept and the third is set to 0.
    for (AggroListItem& item : status.aggroList) {
        if (threat)
            item.threateningTimer = 0.0f;
        else if (item.threateningTimer > 0.0f)
            threat = &item;
    }
    if (!threat)
        return;
    // Counted down before the enemy is looked up, so a threat whose entity has gone still runs
    // out.
    threat->threateningTimer -= dt;
    bool ended = false;
    if (threat->threateningTimer <= 0.0f || fleeing) {
        threat->threateningTimer = 0.0f;
        ended = true;
    }
    const EnemyViewCursor* enemy = enemyView().find(threat->entityId);
    if (ended || !enemy)
        return;
    const kj::Vector3<float> focus = focusPoint(*enemy->transform);
    if (HeadTrackingComponent* head = ai.headTracking) {
        // Head tracking starts off each tick and is switched on again only by a "Threaten"
        // animation that allows it.
        head->headTracking.set(false);
        if (kj::Array<AnimationDesc>* sequence = findThreatenAnimationSequence(*ai.action)) {
            for (const AnimationDesc& desc : *sequence) {
                if (!(desc.animationName == "Threaten"))
                    continue;
                if (desc.tracker)
                    head->currentTracker = desc.tracker.value();
                head->headTracking.set(desc.allowHeadTracking && head->isEnabled);
                head->targetPoint = focus;
                // Once the body has turned at least one step, the head alone follows the enemy.
                // reportHit clears the flag for a new threat, which lets the body turn again.
                if (desc.allowHeadTracking && status.isThreatenTurnedTowardsEnemy)
                    return;
                break;
            }
        }
    }
    status.isThreatenTurnedTowardsEnemy = true;
    const kj::Vector3<float> delta = focus - focusPoint(*ai.transform);
    // Each tick halves the remaining yaw: 80 degrees off becomes 40, then 20. The turn therefore
    // depends on the number of ticks and not on dt.
    status.targetAngle.x = kj::angleMidpoint(status.targetAngle.x, std::atan2(delta.y, delta.x));
    const float pitch = pitchOf(delta);
    status.targetAngle.y = kj::angleMidpoint(pitch, pitch);
}

bool isAnimationBefore(const ActionDesc& action, float fraction) noexcept
{
    const AnimationPlaybackInfo* playback = action.animationPlayback.get();
    if (!playback)
        return false;
    float length = 0.0f;
    // Frames 10 to 40 at 30 fps last 1 second, so a fraction of 0.6 holds until 0.6 seconds. The
    // fps test also prevents a division by zero.
    if (const AnimationInfo* clip = playback->animation; clip && clip->fps >= 1)
        length = float(clip->endFrame - clip->startFrame) / float(clip->fps);
    return playback->time < fraction * length;
}

void aimAtEnemy(const kj::Vector3<float>& enemyFocus, const kj::Vector3<float>& weaponPoint,
                const kj::Vector3<float>& enemyOffset, AIControlStatus& status)
{
    const kj::Vector3<float> v = enemyFocus - weaponPoint;
    const float lv = v.length(), ld = enemyOffset.length();
    if (lv > 0.0f && ld > 0.0f) {
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
        // hence the clamp.
        const float q = std::clamp(kj::dot(v / lv, enemyOffset / ld), -1.0f, 1.0f);
        // With the weapon point 1 unit ahead and the enemy 0.5 ahead, the line points backwards.
        // Aiming along it would turn the AI away from its enemy.
        if (std::acos(q) > 1.5707964f)
            return;
    }
    status.targetAngle.x = kj::angleMidpoint(status.targetAngle.x, std::atan2(v.y, v.x));
    status.targetAngle.y = kj::angleMidpoint(pitchOf(enemyOffset), pitchOf(v));
}

void updateAIAggression(float dt, bool fleeing, const shared::AIViewCursor& ai, kj::PhysicsContext& /*physics*/)
{
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    ActionDesc* primary = ai.action ? findPrimaryAttack(*ai.action, ai.inventory) : nullptr;
    ActionDesc* secondary = ai.action ? findSecondaryAttack(*ai.action) : nullptr;
    if (!ai.characterMotion->aggroed) {
        // Withdraws attack requests left from before, so that an AI which has lost its aggro does
        // not go on attacking.
        if (primary)
            primary->isUseRequested = false;
        if (secondary)
            secondary->isUseRequested = false;
        return;
    }
    kj::Vector3<float> delta;
    float gap = 0.0f;
    // The range is 20% wider than the one for sight and is measured between the bodies' edges, so
    // an enemy at the limit is not gained and lost by turns. With an aggroDistance of 10, a gap of
    // up to 12 is kept.
    const EnemyViewCursor* enemy =
        findAggroedEnemy(status.aggroList, *ai.transform, *ai.instance, 1.2f * control.aggroDistance, &delta, &gap);
    if (!enemy)
        return;
    status.totalRadiusEnemyAndAI =
        horizontalRadius(*ai.transform, ai.instance) + horizontalRadius(*enemy->transform, enemy->instance);
    const int32_t enemyId = enemy->entity->m_id;
    // Running attacks are stopped before the AI turns to run, and the return keeps new ones from
    // starting in the same tick.
    if (fleeing) {
        if (ai.action) {
            const int32_t id = ai.entity->m_id;
            if (primary)
                stopActionNow(*primary, id, ai.characterMotion, ai.headTracking, ai.animation, *ai.action, true);
            if (secondary)
                stopActionNow(*secondary, id, ai.characterMotion, ai.headTracking, ai.animation, *ai.action, true);
        }
        status.secondsToWalk = 1.0f;
        status.targetAngle.x = std::atan2(-delta.y, -delta.x);
        // Eases towards full speed: at a dt of 0.02, a fifth of the remaining difference is closed
        // per tick.
        status.moveSpeedMultiplier += (1.0f - status.moveSpeedMultiplier) * dt * 10.0f;
        return;
    }
    const kj::Vector3<float> weapon =
        ai.transform->position + kj::rotate(ai.transform->orientation, control.weaponPosition);
    const kj::Vector3<float> focus = focusPoint(*enemy->transform);
    // Sets the yaw straight at the enemy. A later aimAtEnemy then moves it halfway to the line
    // from the weapon, which makes up for a weapon held to one side.
    status.targetAngle.x = std::atan2(delta.y, delta.x);
    ai.characterMotion->orientation = OrientationType::LookDirection3D;
    // A playing attack blocks the start of any other. After the accuracy window the pitch is no
    // longer updated, which gives the enemy a chance to dodge.
    if (primary && primary->animationPlayback) {
        if (isAnimationBefore(*primary, control.attackAccuracy))
            aimAtEnemy(focus, weapon, delta, status);
        return;
    }
    if (secondary) {
        if (secondary->animationPlayback) {
            if (isAnimationBefore(*secondary, control.attackAccuracy))
                aimAtEnemy(focus, weapon, delta, status);
            return;
        }
        // The lower end of the primary range is where the secondary takes over. Without a
        // secondary attack, the primary is used down to contact.
        if (gap < control.attackPrimaryRange.x) {
            status.secondsToWalk = 0.0f;
            aimAtEnemy(focus, weapon, delta, status);
            secondary->targetId = enemyId;
            activateAction(*secondary, ai.inventory);
            return;
        }
    }
    if (!primary || primary->cooldownTimer > 0.0f || gap >= control.attackPrimaryRange.y)
        return;
    status.secondsToWalk = 0.0f;
    aimAtEnemy(focus, weapon, delta, status);
    // Compared on the ground plane, so a height difference does not hold the attack back. The
    // limit of 0.95 allows about 18 degrees to either side.
    kj::Vector2<float> face(ai.characterMotion->faceDirection.x, ai.characterMotion->faceDirection.y);
    kj::Vector2<float> toEnemy(delta.x, delta.y);
    if (!face.normalize())
        face = kj::Vector2<float>();
    if (!toEnemy.normalize())
        toEnemy = kj::Vector2<float>();
    if (!(kj::dot(face, toEnemy) > 0.95f))
        return;
    primary->targetId = enemyId;
    activateAction(*primary, ai.inventory);
}
