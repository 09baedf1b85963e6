/*
 * Steers AI characters once per tick by settling where each one should be, then turning that into
 * a heading, a walk time and finally a speed and look direction. The destination lives in
 * status.origin: a master to follow comes first, then an aggroed enemy, then a road or the
 * original position. The idle movement step compares the body's position with that point and
 * writes targetAngle.x and secondsToWalk, which the end of updateAI reads. New characters need
 * initAIControlStatus before their first update. Random choices draw from one shared generator, so
 * the order of updates affects them.
 */
#include "simulation/ai/AIControl.h"

#include "data/components/ComponentTypes.h"
#include "engine/io/Log.h"
#include "engine/math/Angle.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/ai/AIPerception.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/ai/Following.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr float kRadians = 0.017453292f;

kj::Random makeAIRandom() noexcept
{
    kj::Random random;
    // A fixed state makes the sequence of draws the same after each reset.
    random.setState(0x2cb7f56bu, 0xfe3abf33u, 0x7cdd78a5u, 0x30c7168bu);
    return random;
}

// One stream serves the characters together, so adding or skipping a draw for one shifts the
// results of those updated after it.
kj::Random g_aiRandom = makeAIRandom();

bool halfChance(kj::Random& random) noexcept { return random.nextU32() % 100u < 50u; }

float horizontalDistance(const kj::Vector3<float>& a, const kj::Vector2<float>& b) noexcept
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

kj::Vector2<float> flat(const kj::Vector3<float>& v) noexcept { return {v.x, v.y}; }

// Callers pass unit vectors and handle near-zero distances themselves, since such a direction
// can't be normalised.
kj::Quaternion facing(const kj::Vector2<float>& direction) noexcept
{
    return kj::Quaternion::lookRotation(kj::Vector3<float>(direction.x, direction.y, 0.0f));
}

// Roads are opt-in by name: an empty list permits none.
bool isPermitted(const AIControlComponent& ai, const kj::String& name) noexcept
{
    for (const kj::String& permitted : ai.permittedRoads)
        if (permitted == name)
            return true;
    return false;
}

// A road the walk can use: two points at least.
bool isWalkable(const kj::Array<WorldMapRoad>& roads, int32_t index) noexcept
{
    return index >= 0 && index < roads.count() && roads[index].points.count() >= 2;
}

// A connection that names a point of a walkable road.
bool namesPoint(const kj::Array<WorldMapRoad>& roads, const WorldMapRoadConnection& connection) noexcept
{
    // isWalkable has to come first, because it proves the road index before the last clause reads
    // that road's points.
    return isWalkable(roads, connection.roadIndex) && connection.pointIndex >= 0 &&
           connection.pointIndex < roads[connection.roadIndex].points.count();
}

// A slot holding -1 is empty, and the owner's own id doesn't count as a follower.
bool holdsFollowers(const FormationComponent* formation, int32_t ownId) noexcept
{
    if (!formation)
        return false;
    for (const FormationSlot& slot : formation->slots)
        if (slot.assignedEntity != -1 && slot.assignedEntity != ownId)
            return true;
    return false;
}

// Takes the first sensor overlap that has a defense point and shares a bit with masterFactionBits,
// not the nearest one. In the tick of adoption the origin stays as it was; updateAIFollowMaster
// starts to use the new master on the next tick.
void adoptMaster(const shared::AIViewCursor& ai, kj::PhysicsContext& physics)
{
    const FactionComponent* faction = ai.faction;
    kj::PhysicsShape* sensor = ai.sight->sensorShape.get();
    if (!faction || faction->masterFactionBits.none() || !sensor)
        return;
    shared::FactionViewType& factions = registeredView(shared::factionView);
    const auto [first, last] = physics.findTriggerOverlaps(sensor);
    for (auto overlap = first; overlap != last; ++overlap) {
        if (!overlap->second.otherActor)
            continue;
        const shared::FactionViewCursor* other = factions.find(kj::getPhysicsId(*overlap->second.otherActor));
        if (other && other->defensePoint && (other->faction->factionBits & faction->masterFactionBits).any()) {
            ai.aiControl->s.masterEntity = other->entity->m_id;
            return;
        }
    }
}

// The enemy's point or one unit away from it, when there is no master to follow.
void goForEnemy(const shared::AIViewCursor& ai, bool fleeing, const kj::Array<WorldMapRoad>& roads)
{
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    // Passes 1.2 times the aggro distance, so 10 becomes 12. touchesAggroedEnemy makes the same
    // call, so keep the two alike or the contact test may look at another enemy than the one
    // walked to.
    const EnemyViewCursor* enemy = findAggroedEnemy(status.aggroList, *ai.transform, *ai.instance,
                                                    1.2f * control.aggroDistance, nullptr, nullptr);
    if (!enemy) {
        if (control.permittedRoads.isEmpty()) {
            if (status.originalPosition && control.isReturningToOriginalPositionAllowed)
                status.origin = status.originalPosition.value();
        } else {
            updateAIWander(ai, roads);
        }
        return;
    }
    const kj::Vector3<float>& own = ai.transform->position;
    const kj::Vector3<float>& other = enemy->transform->position;
    const kj::Vector2<float> d(other.x - own.x, other.y - own.y);
    // Below about 0.003 units there is no usable direction to divide out, so the present
    // orientation is kept.
    if (d.lengthSquared() <= 1e-5f) {
        status.origin = flat(other);
        status.originOrientation = ai.transform->orientation;
    } else {
        const kj::Vector2<float> n = d / d.length();
        if (!fleeing) {
            status.origin = flat(other);
            status.originOrientation = facing(n);
        } else {
            // The point is recomputed each tick from the current position, so it keeps moving
            // ahead of the runner. With itself at (0, 0) and the enemy at (3, 4), n is (0.6, 0.8)
            // and the origin becomes (-0.6, -0.8).
            status.origin = flat(own) - n;
            status.originOrientation = facing(-n);
        }
    }
    status.isOriginFinalDestination = true;
}

// Whether the AI's body touched its aggroed enemy's in the last physics step.
bool touchesAggroedEnemy(const shared::AIViewCursor& ai, const kj::PhysicsContext& physics)
{
    const AIControlComponent& control = *ai.aiControl;
    const EnemyViewCursor* enemy = findAggroedEnemy(control.s.aggroList, *ai.transform, *ai.instance,
                                                    1.2f * control.aggroDistance, nullptr, nullptr);
    kj::PhysicsBody* body = ai.physics->body.get();
    if (!enemy || !body)
        return false;
    auto [contact, end] = physics.findContacts(body);
    for (; contact != end; ++contact)
        if (contact->second.otherActor && kj::getPhysicsId(*contact->second.otherActor) == enemy->entity->m_id)
            return true;
    return false;
}

// The order matters: timers and the aggro flag, then the origin, then sight and aggression, then
// heading and walk time, and last the motion values built from them.
void updateAI(float dt, const shared::AIViewCursor& ai, kj::PhysicsContext& physics,
              const kj::Array<WorldMapRoad>& roads)
{
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    CharacterMotionComponent& motion = *ai.characterMotion;
    // Counted down before the simulation check, so inactivity also runs out while the body isn't
    // simulated.
    status.secondsInactive = std::max(0.0f, status.secondsInactive - dt);
    if (!ai.physics->isSimulationOn) {
        motion.controlSpeed = 0.0f;
        motion.previousVelocity = kj::Vector3<float>();
        return;
    }
    // The walk, direction and reaction timers below stand still until the inactive time has run
    // out.
    if (status.secondsInactive > 0.0f) {
        motion.orientation = OrientationType::MoveStandDirection;
        return;
    }
    const bool fleeing = evaluateFleeing(control, motion, ai.faction, ai.action, ai.inventory, ai.mage);
    motion.orientation = OrientationType::LookDirection2D;
    status.secondsToNewDirection -= dt;
    status.secondsToWalk -= dt;
    motion.aggroed = false;
    for (const AggroListItem& item : status.aggroList)
        motion.aggroed = motion.aggroed || item.isAggroedAt;
    // Ends the walk under way so the character can respond at once. If it was attacked but isn't
    // aggroed yet, the flag stays set for a later tick.
    if (status.wasAttacked && motion.aggroed) {
        status.wasAttacked = false;
        status.secondsToWalk = 0.0f;
    }
    status.moveSpeedMultiplier = 1.0f;
    status.isOriginDynamic = false;
    // Forgetting the road makes updateAIWander search for the nearest permitted point after the
    // fight, instead of heading back to where the walk broke off.
    if (motion.aggroed)
        status.currentRoadIndex = -1;

    // Following runs first because it can clear masterEntity, when the master is dead or the
    // character leaves its post. The search for a new master or an enemy then happens in the same
    // tick.
    updateAIFollowMaster(ai);
    if (status.masterEntity == -1) {
        adoptMaster(ai, physics);
        if (status.masterEntity == -1)
            goForEnemy(ai, fleeing, roads);
    }
    if (ai.formation && status.masterEntity == -1 && !motion.aggroed)
        paceFormationLeader(ai);
    leaveFormationOnConflict(ai, fleeing);

    updateAISight(ai, physics);
    updateAIThreaten(dt, fleeing, ai);
    updateAIAggression(dt, fleeing, ai, physics);

    motion.isThreatening = false;
    for (const AggroListItem& item : status.aggroList)
        motion.isThreatening = motion.isThreatening || item.threateningTimer > 0.0f;
    updateAIIdleMovement(ai, motion.isThreatening);
    // One that has come up against the enemy it goes for stands there and fights: pressing on
    // towards the enemy's centre would only shove it along, or climb it.
    if (motion.aggroed && !fleeing && status.masterEntity == -1 && touchesAggroedEnemy(ai, physics))
        status.secondsToWalk = std::min(status.secondsToWalk, 0.0f);

    // A character at rest takes a moment before it moves or turns.
    if (status.secondsToWalk > 0.0f || status.targetAngle.x != status.currentAngle.x)
        status.secondsToReaction = std::max(0.0f, status.secondsToReaction - dt);
    else
        status.secondsToReaction = 0.3f * (1.0f + aiUnit(aiRandom()));

    // The reaction time is refilled on ticks spent at rest and counts down once there is a walk or
    // a turn to make. With aiUnit between 0 and 1 that delays the start by 0.3 to 0.6 seconds.
    if (status.secondsToReaction > 0.0f || status.secondsToWalk <= 0.0f) {
        motion.controlSpeed = 0.0f;
    } else {
        motion.orientation = OrientationType::MoveDirection;
        // Slows the walk while the body faces away from its target heading: full speed up to 20
        // degrees off, a tenth from 90 degrees, and linear between. At 55 degrees, halfway, the
        // factor is 0.55.
        const float off = std::fabs(kj::shortestAngleDelta(status.currentAngle.x, status.targetAngle.x, kTwoPi));
        float f = 1.0f;
        if (off >= 1.5707964f)
            f = 0.1f;
        else if (off > 0.34906584f)
            f = 1.0f - (off - 0.34906584f) / (1.5707964f - 0.34906584f) * 0.9f;
        float speed = status.moveSpeedMultiplier * f;
        if (speed > 0.0f && horizontalDistance(ai.transform->position, status.origin) < 0.5f)
            speed *= 0.5f;
        motion.controlSpeed = speed;
        // While walking, the angle restarts from where the body really faces, so the turn step
        // below doesn't run ahead of it.
        status.currentAngle.x = std::atan2(motion.faceDirection.y, motion.faceDirection.x);
    }
    // A threatening character stands still but goes on turning.
    if (motion.isThreatening)
        motion.controlSpeed = 0.0f;

    if (status.secondsToReaction <= 0.0f) {
        // Turn rate multiplier: 3 when aggroed or slow, falling to 1 at full speed so that walkers
        // take wider turns. At speed 0.7 it is 3 - 0.3 * 1.6666666 * 2, about 2.
        float k = 3.0f;
        if (!motion.aggroed) {
            const float speed = motion.controlSpeed;
            k = speed <= 0.4f ? 3.0f : speed >= 1.0f ? 1.0f : 3.0f - (speed - 0.4f) * 1.6666666f * 2.0f;
        }
        const float step = dt * control.turnSpeed * k;
        // The difference wraps round the circle: from 3.1 to -3.1 it is about +0.08, not -6.2. The
        // final step assigns the target itself, which lets the exact comparison in the reaction
        // timer see that the turn is finished.
        const float delta = kj::shortestAngleDelta(status.currentAngle.x, status.targetAngle.x, kTwoPi);
        if (step <= std::fabs(delta))
            status.currentAngle.x += delta > 0.0f ? step : delta < 0.0f ? -step : 0.0f;
        else
            status.currentAngle.x = status.targetAngle.x;
    }
    const float phi = status.currentAngle.x;
    motion.moveDirection = kj::Vector3<float>(std::cos(phi), std::sin(phi), 0.0f);
    // The horizontal part already has length 1, so adding a vertical part makes the vector too
    // long until it is normalised.
    kj::Vector3<float> look(std::cos(phi), std::sin(phi), std::sin(status.targetAngle.y * control.verticalAimAngleMultiplier));
    look.normalize();
    motion.lookDirection = look;
}

} // namespace

kj::Random& aiRandom() noexcept { return g_aiRandom; }

void resetAIRandom() noexcept { g_aiRandom = makeAIRandom(); }

// Gives a new row its own position as origin and equal current and target angles, so it starts
// without walking or turning. isInited makes repeated calls harmless to rows already set up.
// updateAIControl doesn't call this itself.
void initAIControlStatus()
{
    for (const shared::AIViewCursor& row : registeredView(shared::aiView)) {
        AIControlStatus& status = row.aiControl->s;
        if (status.isInited)
            continue;
        const kj::Vector3<float>& face = row.characterMotion->faceDirection;
        status.currentAngle.x = status.targetAngle.x = std::atan2(face.y, face.x);
        status.origin = flat(row.transform->position);
        status.originOrientation = row.transform->orientation;
        status.isOriginFinalDestination = true;
        status.isInited = true;
    }
}

// The first case that applies decides the origin: a dead master is dropped, then a mine to seek, a
// formation slot, a defense point, and last plain following. If the master can't be found, both
// its id and the old origin are kept.
void updateAIFollowMaster(const shared::AIViewCursor& ai)
{
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    if (status.masterEntity == -1)
        return;
    const FormationViewCursor* master = formationView().find(status.masterEntity);
    if (!master)
        return;
    // Damage is stored apart from health, so a master with health 100 and damage 100 counts as
    // dead.
    if (const HealthComponent* health = master->health; health && health->health - health->healthDamageTaken <= 0.0f) {
        status.masterEntity = -1;
        return;
    }
    status.isOriginFinalDestination = true;
    // A seeker with a mine id leaves here even when the mine isn't found, keeping its previous
    // origin rather than falling back to its master.
    if (ai.mineSeeker && ai.mineSeeker->mineId != -1) {
        if (const shared::TransformViewCursor* mine = registeredView(shared::transformView).find(ai.mineSeeker->mineId)) {
            status.origin = flat(mine->transform->position);
            status.originOrientation = master->transform->orientation;
        }
        return;
    }
    if (master->formation) {
        targetFormationSlot(ai, *master);
        return;
    }
    const kj::Vector3<float>& own = ai.transform->position;
    const kj::Vector3<float>& leader = master->transform->position;
    const float radii = horizontalRadius(*ai.transform, ai.instance) + horizontalRadius(*master->transform, master->instance);
    if (DefensePointComponent* point = master->defensePoint) {
        // Each follower that takes up retaliation lowers the count, so a count of 3 releases three
        // of them. The code below still runs for it, but updateAI then sees no master and goes on
        // to adoptMaster and perhaps goForEnemy, which can replace the origin.
        if (point->retaliatorCount > 0 && control.isLeavingDefensePointAllowed) {
            status.masterEntity = -1;
            status.hasLeftDefensePoint = true;
            const FactionBits targetFactions = point->retaliationTargetFactions;
            addToAggroList(control, ai.label, ai.action, ai.interaction, ai.inventory, ai.dialogue,
                           point->retaliationTargetId, targetFactions, true);
            status.aggroList[0].hitCount = 1;
            if (control.isRespawnableByMage)
                point->respawnPoints.append(own);
            point->retaliatorCount -= 1;
        }
        const EnemyViewCursor* enemy = findAggroedEnemy(status.aggroList, *ai.transform, *ai.instance,
                                                        std::numeric_limits<float>::infinity(), nullptr, nullptr);
        if (!enemy)
            return;
        const kj::Vector3<float>& target = enemy->transform->position;
        float g = horizontalDistance(leader, flat(target));
        // An enemy already within the summed radii of the master leaves the origin unchanged. This
        // also keeps the division by g below away from zero.
        if (!(g - radii > 0.0f))
            return;
        const kj::Vector2<float> u((target.x - leader.x) / g, (target.y - leader.y) / g);
        kj::Vector2<float> jitter;
        if (control.defenseDistance < g) {
            g = control.defenseDistance;
            // Seeded by the entity: the same post every tick.
            kj::Random byEntity;
            byEntity.seed(uint32_t(ai.entity->m_id));
            jitter.x = 4.0f * aiUnit(byEntity) - 2.0f;
            jitter.y = 4.0f * aiUnit(byEntity) - 2.0f;
        }
        // Posts the defender on the line from master to enemy. With radii 1 and defenseDistance 5,
        // an enemy 12 away gives a post 6 out plus up to 2 of jitter on each axis; an enemy 4 away
        // gives 5 out, without jitter.
        status.origin = flat(leader) + u * (g + radii) + jitter;
        const kj::Vector2<float> e(target.x - own.x, target.y - own.y);
        status.originOrientation = e.lengthSquared() <= 1e-5f ? ai.transform->orientation : facing(e / e.length());
        status.isOriginFinalDestination = true;
        // Lets updateAIIdleMovement tolerate small shifts of this point, which moves with the
        // enemy.
        status.isOriginDynamic = true;
        return;
    }
    const float d = horizontalDistance(own, flat(leader));
    // The gap that starts a walk is wider than the one walked to, so the follower doesn't twitch
    // at each small move of its master. With radii 1 and a distance of 6, the origin lies 2.5 from
    // the master's centre; gaps of 2 or less keep the old origin.
    if (d - radii > 2.0f) {
        const kj::Vector2<float> u((own.x - leader.x) / d, (own.y - leader.y) / d);
        status.origin = flat(leader) + u * (radii + 1.5f);
        status.originOrientation = facing(-u);
    }
}

// Walks permitted roads one stretch at a time. The target is worked out again on each call from
// the stored road, point and direction, and those move on once the end of the stretch is reached.
void updateAIWander(const shared::AIViewCursor& ai, const kj::Array<WorldMapRoad>& roads)
{
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    kj::Random& random = aiRandom();
    // Zero means no direction has been chosen yet; afterwards it is 1 or -1 along the point
    // indices.
    if (status.roadWalkingDirection == 0)
        status.roadWalkingDirection = halfChance(random) ? 1 : -1;
    const kj::Vector3<float>& position = ai.transform->position;
    if (!ai.characterMotion->aggroed && status.currentRoadIndex < 0) {
        float nearest = std::numeric_limits<float>::infinity();
        for (int32_t r = 0; r < roads.count(); ++r) {
            if (!isWalkable(roads, r) || !isPermitted(control, roads[r].name))
                continue;
            const kj::Array<WorldMapRoadPoint>& points = roads[r].points;
            for (int32_t p = 0; p < points.count(); ++p) {
                const float d = horizontalDistance(position, flat(points[p].position));
                if (d < nearest) {
                    nearest = d;
                    status.currentRoadIndex = r;
                    status.currentRoadPointIndex = p;
                }
            }
        }
        // Drawn once on joining a road, so the walker keeps its own lane across the width.
        if (status.currentRoadIndex >= 0)
            status.currentRoadTravelingOffset = 2.0f * aiUnit(random) - 1.0f;
    }
    if (status.currentRoadIndex >= 0 && !isWalkable(roads, status.currentRoadIndex))
        status.currentRoadIndex = -1; // the roads changed under the walk
    if (status.currentRoadIndex < 0) {
        status.isOriginFinalDestination = true;
        return;
    }
    const WorldMapRoad& road = roads[status.currentRoadIndex];
    const int32_t n = road.points.count();
    // The road may have become shorter since the index was stored.
    const int32_t i = std::clamp(status.currentRoadPointIndex, 0, n - 1);
    int32_t s = status.roadWalkingDirection;
    int32_t b = i;
    bool isTurn = false;
    // At an end and heading outwards, the stretch is taken from the neighbouring point back to the
    // end, so it still has length. With 10 points, index 9 and direction 1, b is 8 and t is 9.
    if (i == 0 && s == -1) {
        b = 1;
        isTurn = true;
    } else if (i == n - 1 && s == 1) {
        b = n - 2;
        isTurn = true;
    }
    const int32_t stride = road.isGenerated ? 5 : 1;
    // Generated roads are walked five points at a time, cut off at the ends: with 12 points, from
    // index 9 forwards, t is 11 rather than 14.
    const int32_t t = std::max(std::min(b + s * stride, n - 1), 0);
    kj::Vector2<float> from = flat(road.points[b].position), to = flat(road.points[t].position);
    if (!road.name.contains("_NoModify")) {
        const kj::Vector2<float> d = to - from;
        if (d.lengthSquared() > 1e-5f) {
            // Shifts the stretch sideways by at most 45 percent of the width, which stays within
            // the road: width 4 and offset 1 give 1.8 from the centre line.
            const float k = road.width * status.currentRoadTravelingOffset * 0.5f * 0.9f;
            const kj::Vector2<float> side = kj::Vector2<float>(d.y, -d.x) * (k / d.length());
            from += side;
            to += side;
        }
    }
    const kj::Vector2<float> d = to - from;
    float along = 0.0f;
    if (d.lengthSquared() > 0.0f)
        along = std::clamp(kj::dot(flat(position) - from, d) / d.lengthSquared(), 0.0f, 1.0f);
    const kj::Vector2<float> nearestPoint = from + d * along;
    const float size = ai.transform->centerOfMassOffset.z;
    // A walker far off the stretch first returns to its nearest point, and one close enough heads
    // for the end. The limit grows with the stride: size 1 on a generated road allows 5 units.
    status.origin = horizontalDistance(position, nearestPoint) <= float(stride) * size ? to : nearestPoint;
    status.isOriginFinalDestination = false;
    // The same distance at which updateAIIdleMovement stops walking to a waypoint, so arriving
    // there leads to the next point being chosen here.
    if (horizontalDistance(position, to) > size)
        return;

    // The draw comes first, so it is used up even at a road's end, where a connection is tried
    // regardless of the result.
    const bool branch = halfChance(random) || isTurn;
    const kj::Array<WorldMapRoadConnection>& connections = road.points[t].connections;
    if (branch && !connections.isEmpty()) {
        // Filtered as a copy, because the road's own list must stay whole.
        kj::Array<WorldMapRoadConnection> open = connections;
        for (int32_t c = 0; c < open.count();) {
            if (namesPoint(roads, open[c]) && isPermitted(control, roads[open[c].roadIndex].name)) {
                ++c;
                continue;
            }
            // The last entry fills the gap and c stays put, so the moved entry is checked too.
            open[c] = open.last();
            open.removeLast();
        }
        if (!open.isEmpty()) {
            const WorldMapRoadConnection& pick = open[int32_t(random.nextU32() % uint32_t(open.count()))];
            if (pick.roadIndex != status.currentRoadIndex && halfChance(random))
                s = -s;
            status.currentRoadIndex = pick.roadIndex;
            const int32_t count = roads[pick.roadIndex].points.count();
            // Starts one step beyond the junction, turning round if that step would reach or pass
            // an end. With 10 points, entering at 9 with direction 1 gives 10, so the direction
            // flips and p is 8.
            int32_t p = pick.pointIndex + s;
            if (p < 1 || p >= count - 1) {
                s = -s;
                p = pick.pointIndex + s;
            }
            // Needed on very short roads: with two points, entering at 0 forwards gives 1, the
            // flip gives -1, and the clamp makes it 0.
            status.currentRoadPointIndex = std::clamp(p, 0, count - 1);
            status.roadWalkingDirection = s;
            return;
        }
    }
    if (isTurn) {
        // The point index stays at the end; with the direction reversed, the next call leads back
        // along the road. A formation's leader also mirrors its slots to match.
        status.roadWalkingDirection = -s;
        if (ai.formation && status.masterEntity == -1)
            for (FormationSlot& slot : ai.formation->slots)
                slot.positionOffset.y = -slot.positionOffset.y;
    } else {
        status.currentRoadPointIndex = t;
    }
}

// Turns the origin into a heading and a walk time for updateAI to carry out, or leaves both alone
// when standing is wanted.
void updateAIIdleMovement(const shared::AIViewCursor& ai, bool isThreatening)
{
    AIControlComponent& control = *ai.aiControl;
    AIControlStatus& status = control.s;
    // The request holds for one tick: it is cleared even when a threat already stops the movement.
    const bool prevented = status.preventWander;
    status.preventWander = false;
    if (prevented || isThreatening)
        return;
    const kj::Vector3<float>& position = ai.transform->position;
    const float d = horizontalDistance(position, status.origin);
    const float size = ai.transform->centerOfMassOffset.z;
    // A standing character accepts being up to size + 1 from a moving origin, while one already
    // walking continues to the normal arrival distance.
    if (status.isOriginDynamic && status.secondsToWalk <= 0.0f && d < size + 1.0f)
        return;
    float arrival = status.isOriginFinalDestination ? 0.15f : size;
    // An aggroed AI goes for its enemy (or away from it), not about its wandering ground.
    const bool isFree = status.masterEntity == -1 && !holdsFollowers(ai.formation, ai.entity->m_id) &&
                        !ai.characterMotion->aggroed;
    // The wandering ground is about a point to stand on; a road's waypoints are walked to.
    if (isFree && status.isOriginFinalDestination)
        arrival += control.wanderDistance;
    // The short walk time is renewed on each tick spent too far away, so it runs out soon after
    // arrival. With a wander distance of 5, a free character turns back once it is more than 5.15
    // from its origin.
    if (d > arrival) {
        status.targetAngle.x = std::atan2(status.origin.y - position.y, status.origin.x - position.x);
        status.secondsToWalk = 0.1f;
        return;
    }
    // At a road waypoint the heading is kept, since updateAIWander supplies the next point.
    if (!status.isOriginFinalDestination)
        return;
    const kj::Vector2<float>& walk = control.walkTimeRange;
    if (isFree && control.wander && control.wanderDistance > 0.0f && (walk.x > 0.0f || walk.y > 0.0f)) {
        if (status.secondsToNewDirection <= 0.0f) {
            kj::Random& random = aiRandom();
            const kj::Vector2<float>& wait = control.waitTimeRange;
            status.secondsToWalk = walk.x + aiUnit(random) * (walk.y - walk.x);
            // The timer covers the walk and the wait after it: a walk of 2 seconds and a wait of 3
            // set it to 5, so the character stands for the last 3.
            status.secondsToNewDirection = wait.x + aiUnit(random) * (wait.y - wait.x) + status.secondsToWalk;
            status.targetAngle.x = aiUnit(random) * kTwoPi - kPi;
        }
        return;
    }
    status.secondsToWalk = 0.0f;
    const FormationComponent* formation = ai.formation;
    if (const FormationViewCursor* master = formationView().find(status.masterEntity))
        formation = master->formation;
    // On arrival the character takes up the origin's orientation, except during a formation turn.
    // A follower goes by its master's formation, not its own.
    if (!formation || !formation->isTurning)
        status.targetAngle.x = status.originOrientation.getYawDegrees() * kRadians;
}

void updateAIControl(float dt, EntityFactory& factory, kj::PhysicsContext& physics,
                     const kj::Array<WorldMapRoad>& roads)
{
    // Both steps run once for everyone before the loop, so each character decides from formations
    // already turned and aggro lists already pruned.
    turnFormations(dt);
    pruneAggroLists(dt, factory);
    shared::AIViewType& ais = registeredView(shared::aiView);
    // By index: an attack stopped by a fleeing AI commits the transaction.
    for (int32_t i = 0; i < ais.count(); ++i)
        updateAI(dt, ais[i], physics, roads);
}

// Reports without changing anything, using the same namesPoint test as the walk, so a logged
// connection is one that updateAIWander would discard.
void logUnwalkableRoads(const kj::Array<WorldMapRoad>& roads)
{
    for (int32_t r = 0; r < roads.count(); ++r) {
        const WorldMapRoad& road = roads[r];
        if (road.points.count() < 2)
            print_message("Road \"%s\" has fewer than two points; no one walks it.\n", road.name.cStr());
        for (int32_t p = 0; p < road.points.count(); ++p)
            for (const WorldMapRoadConnection& connection : road.points[p].connections)
                if (!namesPoint(roads, connection))
                    print_message("Road \"%s\" point %d: the connection to road %d point %d names no point; it is "
                                  "skipped.\n",
                                  road.name.cStr(), p, connection.roadIndex, connection.pointIndex);
    }
}

// AI control is put in front of the existing HealthAndControl rule, while the Follow rule is
// replaced outright. Installing twice would wrap the wrapper and update the characters twice per
// tick.
void installAIRules(TickRules& rules)
{
    TickRules::Rule rest = std::move(rules[TickRule::HealthAndControl]);
    rules[TickRule::HealthAndControl] = [rest](TickContext& tick) {
        if (tick.world.entityFactory && tick.world.physics) {
            // Static so that the reference stays valid; a world without a map simply offers no
            // roads to walk.
            static const kj::Array<WorldMapRoad> noRoads;
            const kj::Array<WorldMapRoad>& roads = tick.world.worldMap ? tick.world.worldMap->roads : noRoads;
            updateAIControl(tick.dt, *tick.world.entityFactory, *tick.world.physics, roads);
        }
        // The earlier rule runs even when the AI part was skipped for lack of a factory or
        // physics.
        if (rest)
            rest(tick);
    };
    rules[TickRule::Follow] = [](TickContext& tick) {
        if (tick.world.entityFactory && tick.world.physics)
            GameSystems::updateFollow(*tick.world.entityFactory, *tick.world.physics);
    };
}
