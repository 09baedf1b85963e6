// Defence points, the stagger after a critical hit, the eldest king, the Snow Peak's ghouls, and
// the slots of the creature rules.
#include "simulation/creatures/CreatureRules.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Random.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/animation/Actions.h"
#include "simulation/camera/InteractionCamera.h"
#include "simulation/places/PlaceRules.h"
#include "worldgen/WorldMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// A retaliation ends once its target is this near the point it attacked.
constexpr float kRetaliationEndGap = 9.0f;

bool hasFlag(const QuestStorage& quests, const char* flag) { return quests.questFlags.contains(kj::String(flag)); }

const shared::TransformViewCursor* transformOf(int32_t entityId)
{
    return registeredView(shared::transformView).find(entityId);
}

// Claims a fighter by writing its masterEntity at once, so a point handled later in the same pass
// competes with this claim. A fighter 5 from one point and 3 from another, seen by both, ends with
// the nearer in either order.
void bindFriendlyFighters(const tick::DefendedViewCursor& point, const kj::PhysicsContext& physics)
{
    kj::PhysicsShape* sensor = point.sight->sensorShape.get();
    if (!sensor)
        return;
    const int32_t pointId = point.entity->m_id;
    const shared::AIViewType& fighters = registeredView(shared::aiView);
    const auto [first, last] = physics.findTriggerOverlaps(sensor);
    for (auto overlap = first; overlap != last; ++overlap) {
        if (!overlap->second.otherActor)
            continue;
        const shared::AIViewCursor* ai = fighters.find(kj::getPhysicsId(*overlap->second.otherActor));
        if (!ai)
            continue;
        AIControlStatus& status = ai->aiControl->s;
        if (status.hasLeftDefensePoint || status.masterEntity == pointId || !ai->faction)
            continue;
        // The test is one-sided: the fighter must count one of the point's own factions as a
        // friend, and the point's friend factions are not asked.
        if ((point.faction->ownFactionBits & ai->faction->friendFactionBits).none())
            continue;
        const float gapHere = entityGap(*ai->transform, ai->instance, *point.transform, point.instance);
        // A master without a transform leaves this infinite, so a point at a finite gap wins.
        // Otherwise it must be strictly nearer, which keeps a fighter from swapping between points
        // at equal gaps, such as two it overlaps, both at 0.
        float gapNow = std::numeric_limits<float>::infinity();
        if (const shared::TransformViewCursor* master = transformOf(status.masterEntity))
            gapNow = entityGap(*ai->transform, ai->instance, *master->transform, master->instance);
        if (gapHere < gapNow)
            status.masterEntity = pointId;
    }
}

// The nearest teleport stone whose reach takes in the point (ties keep the first).
const tick::TeleportViewCursor* stoneNear(const kj::Vector3<float>& point)
{
    const tick::TeleportViewCursor* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const tick::TeleportViewCursor& row : tick::teleportView()) {
        const float reach = row.teleport->eldestKingActivationDistance;
        const float distance = (row.transform->position - point).length();
        // Each stone is held to its own reach before distances compete: one at 4 with reach 5 is
        // chosen over one at 2 with reach 1. A negative reach switches a stone off.
        if (reach >= 0.0f && distance <= reach && distance < bestDistance) {
            bestDistance = distance;
            best = &row;
        }
    }
    return best;
}

bool isFinite(const kj::Vector3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The body's velocity as the next step will start it: the last queued velocity for it, else its own.
kj::Vector3<float> currentVelocity(const kj::PhysicsContext& physics, kj::PhysicsBody& body)
{
    kj::Vector3<float> velocity = kj::getLinearVelocity(body);
    for (const kj::PhysicsContext::ActorCommand& command : physics.queues.actorCommands)
        if (command.actor == &body && command.code == int32_t(kj::ActorCommandCode::SetLinearVelocity))
            velocity = command.vector;
    // A NaN or infinite velocity counts as standing still, so that it cannot spread into the
    // impulse computed from it.
    return isFinite(velocity) ? velocity : kj::Vector3<float>();
}

// The speed at distance from the goal: full from 3 on, slowing to nothing at 0.5.
float kingSpeedAt(float distance, float speed)
{
    if (distance >= 3.0f)
        return speed;
    // The slope 0.4 is 1 / (3 - 0.5), so both pieces meet at 3 without a jump. At 1.75 the result
    // is 0.4 * 1.25, half of speed.
    if (distance > 0.5f)
        return 0.4f * (distance - 0.5f) * speed;
    return 0.0f;
}

void queueCommand(kj::PhysicsContext& physics, kj::ActorCommandCode code, kj::PhysicsBody* body,
                  const kj::Vector3<float>& vector, const kj::Quaternion& rotation = kj::Quaternion())
{
    kj::PhysicsContext::ActorCommand& command = physics.queues.actorCommands.emplace();
    command.code = int32_t(code);
    command.actor = body;
    command.vector = vector;
    command.rotation = rotation;
}

// Turns the king towards the point, by at most a quarter turn a second.
void turnTowards(TransformComponent& transform, const kj::Vector3<float>& point, float dt,
                 kj::PhysicsContext& physics, kj::PhysicsBody* body)
{
    kj::Vector3<float> direction = point - transform.position;
    const float length = direction.length();
    if (!(length > 0.0f))
        return;
    direction /= length;
    // Straight up or down holds no heading to turn to.
    if (direction.x == 0.0f && direction.y == 0.0f)
        return;
    // The cap applies to the unit direction, which then needs normalising again: (0.8, 0, 0.6)
    // becomes (0.8, 0, 0.3) and then about (0.94, 0, 0.35).
    direction.z = std::clamp(direction.z, -0.3f, 0.3f);
    direction /= direction.length();
    const kj::Quaternion wanted = kj::Quaternion::lookRotation(direction);
    // A step of 1/60 second gives a fraction of 0.2 and a cap of about 0.026 radians, or 1.5
    // degrees. From 1/12 second on the fraction stays at 1, so a long step cannot ask for more
    // than the whole turn.
    const float fraction = std::min(12.0f * dt, 1.0f);
    const float most = dt * std::numbers::pi_v<float> * 0.5f;
    const kj::Quaternion turned = kj::slerpClamped(fraction, most, transform.orientation, wanted);
    // The current and previous orientation and the body all get the same turn, so the transform
    // and the body do not drift apart.
    transform.orientation = turned;
    transform.previousOrientation = turned;
    queueCommand(physics, kj::ActorCommandCode::SetRotation, body, kj::Vector3<float>(), turned);
}

} // namespace

void updateDefendedPoints(float dt, const kj::PhysicsContext* physics)
{
    for (const tick::DefendedViewCursor& row : registeredView(tick::defendedView())) {
        DefensePointComponent& point = *row.defensePoint;
        if (const shared::TransformViewCursor* target = transformOf(point.retaliationTargetId)) {
            // The timer runs only while the target's transform is found. It is lowered before the
            // test, so the call that brings it to 0 also ends the retaliation. A gap of exactly 9
            // does not end it.
            point.retaliationStartTimer -= dt;
            if (entityGap(*row.transform, row.instance, *target->transform, target->instance) < kRetaliationEndGap ||
                point.retaliationStartTimer <= 0.0f) {
                point.retaliationTargetId = -1;
                point.retaliatorCount = 0;
            }
        }
        if (physics)
            bindFriendlyFighters(row, *physics);
    }
}

void updateCriticalHits(float dt)
{
    for (const tick::CriticalHitViewCursor& row : registeredView(tick::criticalHitView())) {
        CharacterMotionComponent& motion = *row.characterMotion;
        // The timer stands still in the air, so a character keeps the rest of its stagger for the
        // landing. On the ground with 0.02 left and steps of 0.016, the first step leaves 0.004
        // and still starts the action; the second stops at 0 and does not.
        if (motion.feetContact)
            motion.criticallyHitTimer = std::max(motion.criticallyHitTimer - dt, 0.0f);
        if (motion.criticallyHitTimer > 0.0f && row.action)
            startActionByName("CriticalHit", *row.action, row.inventory);
    }
}

bool updateEldestKing(const tick::EldestKingViewCursor& king, float dt, kj::PhysicsContext* physics)
{
    EldestKingComponent& eldest = *king.eldestKing;
    // Cleared first, so that each early return below leaves the king inactive.
    eldest.isActive = false;
    const shared::PlayerViewType& players = registeredView(shared::playerView);
    const shared::PlayerViewCursor* player = players.isEmpty() ? nullptr : &players[0];
    const tick::TeleportViewCursor* stone = nullptr;
    if (player) {
        // Cleared on each call and set again only when a king able to wake finds a stone, so the
        // wound disappears once the player is out of reach.
        player->playerControl->isUnhealedWoundVisible = false;
        stone = stoneNear(player->transform->position);
    }
    if (eldest.isAbleToWakeUp) {
        if (!stone)
            return false;
        // A stone is only looked for when there is a player, so player cannot be null here. The
        // wound and the dialogue change even if the king has no body to fly with.
        player->playerControl->isUnhealedWoundVisible = true;
        if (king.dialogue)
            king.dialogue->selectFarTextSet(kj::String("BloodLust"));
    } else {
        // The goal, the facing and the return value all branch on stone, so clearing it makes this
        // king follow the player even beside a stone.
        stone = nullptr;
    }

    kj::PhysicsBody* body = king.physics ? king.physics->body.get() : nullptr;
    if (!body || !player || !physics)
        return false;
    eldest.isActive = true;

    kj::Vector3<float> goal;
    if (stone) {
        goal = stone->transform->position;
    } else if (player->physics && player->physics->body) {
        goal = kj::getPosition(*player->physics->body);
    } else {
        goal = player->transform->position;
    }
    // The sideways offset turns with the player, also when the goal is a stone. Only its x and y
    // are used, so the height comes from the fixed lift alone.
    const kj::Vector3<float> shift = kj::rotate(player->transform->orientation, kj::Vector3<float>(0.5f, 1.0f, 0.0f));
    goal.x += shift.x;
    goal.y += shift.y;
    goal.z += stone ? 1.5f : 3.0f;

    TransformComponent& transform = *king.transform;
    const kj::Vector3<float> toGoal = goal - transform.position;
    const float distance = toGoal.length();
    kj::Vector3<float> wanted;
    if (distance > 0.0f)
        wanted = toGoal / distance * kingSpeedAt(distance, eldest.speed);
    // The impulse is the difference between the wanted and the current velocity, so within 0.5 of
    // the goal, where the wanted one is zero, it works against any drift.
    queueCommand(*physics, kj::ActorCommandCode::AddImpulse, body, wanted - currentVelocity(*physics, *body));

    if (distance > 0.0001f) {
        // Toward the goal beside the stone; else toward the player's head.
        kj::Vector3<float> facing = player->transform->position;
        if (stone) {
            facing = goal;
        } else if (player->instance) {
            if (kj::Maybe<kj::Vector3<float>> head = findBonePosition(*player->instance, "Head"); head.hasValue())
                facing = head.value();
        }
        turnTowards(transform, facing, dt, *physics, body);
    }
    return stone && king.item;
}

void updateSnowPeakGhouls(WorldBubble::Impl& world)
{
    if (!world.worldMap || !world.questStorage)
        return;
    const kj::String& id = world.worldMap->worldId.identifier;
    if (!id.contains("World-Trevinor") && !id.contains("World-Landmark"))
        return;
    const QuestStorage& quests = *world.questStorage;
    // Testing the result flag first means it is set once and later calls stop here.
    if (hasFlag(quests, "SnowPeakFreeOfForgottenFolk") || !hasFlag(quests, "GhoulSnowPeak01Dead") ||
        !hasFlag(quests, "GhoulSnowPeak02Dead") || !hasFlag(quests, "GhoulSnowPeak03Dead"))
        return;
    setFlag(world.questStorage->questFlags, kj::String("SnowPeakFreeOfForgottenFolk"));
}

void installCreatureRules(TickRules& rules)
{
    rules[TickRule::SnowPeakGhouls] = [](TickContext& tick) { updateSnowPeakGhouls(tick.world); };
    rules[TickRule::Darting] = [](TickContext& tick) {
        if (tick.world.physics && tick.random)
            updateDarting(tick.dt, *tick.world.physics, *tick.random);
    };
    // Without a factory no marker can be queued, so the locator is reported as not finished.
    rules.hasLocatorFinished = [](TickContext& tick, const tick::TreasureLocatorViewCursor& locator) {
        if (!tick.world.entityFactory)
            return false;
        markDigSpots(*tick.world.entityFactory, *locator.treasureLocator, *locator.transform);
        return true;
    };
    rules[TickRule::Growth] = [](TickContext& tick) {
        if (tick.world.worldMap)
            updateGrowth(growthWorldTime(tick.world.worldMap->dayIndex, tick.world.worldMap->timeOfDay));
        // Runs after growth so that the shapes take this tick's scales, and without a map too,
        // since it covers bodies that do not grow.
        rescaleShapes();
    };
    // The physics context may be null here: retaliations still run out, and only the recruiting is
    // left out.
    rules[TickRule::DefendedPoints] = [](TickContext& tick) { updateDefendedPoints(tick.dt, tick.world.physics); };
    rules[TickRule::SwarmTargets] = [](TickContext& tick) {
        if (tick.random)
            updateSwarmTargets(tick.dt, *tick.random);
    };
    rules[TickRule::Swarms] = [](TickContext& tick) {
        if (tick.random)
            updateSwarms(*tick.transaction, tick.dt, tick.world.entityFactory, *tick.random);
    };
    rules[TickRule::CriticalHits] = [](TickContext& tick) { updateCriticalHits(tick.dt); };
    rules.doesKingWake = [](TickContext& tick, const tick::EldestKingViewCursor& king) {
        return updateEldestKing(king, tick.dt, tick.world.physics);
    };
}
