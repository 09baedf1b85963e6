/*
 * Keeps groups of characters in formation about a leader. The slots link both sides:
 * targetFormationSlot writes a follower's walking goal into its AI origin and its distance into
 * its slot, and paceFormationLeader reads those distances to slow or stop the leader, so its
 * answer is only as fresh as the last follower step. turnFormations sets the orientation by which
 * slot offsets are rotated. updateFollow fills slots with characters touching an item's sensor,
 * and leaveFormationOnConflict gives them back. Recruiting adds components while views are being
 * walked, so rows are looked up again by id afterwards.
 */
#include "simulation/ai/Following.h"

#include "engine/entity/EntityDatabase.h"
#include "engine/entity/EntityTransaction.h"
#include "engine/math/Angle.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsActor.h"
#include "engine/physics/PhysicsContext.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/factory/EntityFactory.h"
#include "game/factory/Formations.h"
#include "simulation/ai/AggroLists.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegrees = 57.295776f;
constexpr float kRadians = 0.017453292f;

// Carriers of follow items must have a character motion to be found here; the formation may be
// null, and updateFollow then adds an empty one.
struct OwnerViewCursor {
    CharacterMotionComponent* characterMotion;
    FormationComponent* formation;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        characterMotion = kj::requiredComponent<CharacterMotionComponent>(e);
        formation = kj::optionalComponent<FormationComponent>(e);
    }
    using Fields = kj::CursorFields<CharacterMotionComponent, FormationComponent>;
};
using OwnerViewType = tick::RequiringView<OwnerViewCursor, CharacterMotionComponent>;

float horizontalDistance(const kj::Vector3<float>& a, float bx, float by) noexcept
{
    const float dx = a.x - bx, dy = a.y - by;
    return std::sqrt(dx * dx + dy * dy);
}

// Entries that are merely noticed do not count: an entity can be on the list and still give false
// until it is aggroed.
bool hasAggroedEntry(const AIControlComponent& ai, int32_t entityId) noexcept
{
    for (const AggroListItem& item : ai.s.aggroList)
        if (item.isAggroedAt && item.entityId == entityId)
            return true;
    return false;
}

// A formation of maxFollowers slots on rings about the leader: ring k has radius k + 1 and
// 8 × 2^(k-1) slots, filled ring by ring.
FormationComponent ringFormation(int32_t maxFollowers)
{
    FormationComponent formation;
    formation.angularSpeed = 0.0f;
    // For 10 followers, ring 1 gives 8 slots at radius 2, 45 degrees apart, and ring 2 gives the
    // last 2 at radius 3, at 0 and 22.5 degrees. A count of 0 or less leaves the formation without
    // slots.
    for (int32_t ring = 1; formation.slots.count() < maxFollowers; ++ring) {
        const int32_t perRing = 8 << (ring - 1);
        const float radius = float(ring + 1);
        const float step = 45.0f / float(1 << (ring - 1));
        for (int32_t j = 0; j < perRing && formation.slots.count() < maxFollowers; ++j) {
            const float a = float(j) * step * kRadians;
            formation.slots.emplace().positionOffset = kj::Vector2<float>(radius * std::cos(a), radius * std::sin(a));
        }
    }
    return formation;
}

// Copies the shape of a formation but not its members. The copied slots still name the followers
// of the source, so each is set to -1, and each offset is shifted by positionOffsetOutsideLeader:
// a slot at (3, 0) with an outside offset of (1, 0) ends at (2, 0).
void takeLayout(FormationComponent& owner, const FormationComponent& layout)
{
    owner.formationId = layout.formationId;
    owner.slots = layout.slots;
    owner.positionOffsetOutsideLeader = layout.positionOffsetOutsideLeader;
    owner.orientation = layout.orientation;
    owner.angularSpeed = layout.angularSpeed;
    owner.isTurning = layout.isTurning;
    for (FormationSlot& slot : owner.slots) {
        slot.assignedEntity = -1;
        slot.positionOffset = slot.positionOffset - owner.positionOffsetOutsideLeader;
    }
}

// The AutoPtr takes over the raw pointer, so pass a freshly allocated component and do not delete
// it. View rows fetched before the call may have moved after it.
void addComponentNow(kj::Entity* entity, FormationComponent* component)
{
    kj::EntityDatabase::transact([&](kj::EntityTransaction& transaction) {
        transaction.addComponent(entity, kj::AutoPtr<kj::ComponentBase>(component));
    });
}

} // namespace

FormationViewType& formationView() { return localView<FormationViewType>(); }

void turnFormations(float dt)
{
    for (const FormationViewCursor& row : formationView()) {
        if (!row.formation)
            continue;
        FormationComponent& formation = *row.formation;
        // The transform's facing is the fallback, and it also serves an AI without a character
        // motion, whose origin facing is not consulted.
        kj::Quaternion wanted = row.transform->orientation;
        if (row.characterMotion && row.aiControl) {
            wanted = row.aiControl->s.originOrientation;
        } else if (row.characterMotion) {
            kj::Vector3<float> face(row.characterMotion->faceDirection.x, row.characterMotion->faceDirection.y, 0.0f);
            // A face direction of almost zero length has no heading to normalise, so the
            // transform's facing is kept.
            if (face.lengthSquared() > 1e-5f)
                wanted = kj::Quaternion::lookRotation(kj::normalized(face));
        }
        const kj::Vector3<float> x = kj::rotate(wanted, kj::Vector3<float>(1.0f, 0.0f, 0.0f));
        const float want = std::atan2(x.y, x.x) * kDegrees;
        const float current = formation.orientation.getYawDegrees();
        const float delta = kj::shortestAngleDelta(current, want, 360.0f);
        // At 90 degrees per second and dt 0.1 the step is 9: from yaw 10 towards 350 the delta is
        // -20 and the new yaw is 1. Once the step exceeds the remaining delta, the yaw lands
        // exactly on the wish instead of overshooting. With an angular speed of 0 the yaw stays
        // where it is.
        const float step = dt * formation.angularSpeed;
        float yaw = want;
        if (step <= std::fabs(delta)) {
            yaw = current + (delta > 0.0f ? step : delta < 0.0f ? -step : 0.0f);
            formation.isTurning = true;
        } else {
            formation.isTurning = false;
        }
        const float y = yaw * kRadians;
        formation.orientation = kj::Quaternion::lookRotation(kj::Vector3<float>(std::cos(y), std::sin(y), 0.0f));
    }
}

// Needs a master with a formation, which is read without a test. A master that is itself an AI is
// followed by its origin rather than its body, so slots hang on the point it is heading for.
void targetFormationSlot(const shared::AIViewCursor& ai, const FormationViewCursor& master)
{
    AIControlStatus& status = ai.aiControl->s;
    FormationComponent& formation = *master.formation;
    kj::Vector2<float> base(master.transform->position.x, master.transform->position.y);
    kj::Quaternion facing = master.transform->orientation;
    if (master.aiControl) {
        base = master.aiControl->s.origin;
        facing = master.aiControl->s.originOrientation;
    }
    // Written before the search, so that a follower holding no slot is left with these values when
    // the loop finds nothing.
    status.origin = base;
    status.originOrientation = facing;
    const int32_t id = ai.entity->m_id;
    for (FormationSlot& slot : formation.slots) {
        if (slot.assignedEntity != id)
            continue;
        const kj::Vector3<float> offset =
            kj::rotate(formation.orientation, kj::Vector3<float>(slot.positionOffset.x, slot.positionOffset.y, 0.0f));
        const kj::Vector2<float> target(base.x + offset.x, base.y + offset.y);
        const kj::Vector3<float>& position = ai.transform->position;
        // Taking the nearer of slot and master means a follower close to its leader does not count
        // as lagging merely because its slot is on the far side.
        slot.assignedEntityDistance =
            std::min(horizontalDistance(position, target.x, target.y),
                     horizontalDistance(position, master.transform->position.x, master.transform->position.y));
        status.origin = target;
        status.originOrientation = slot.orientationOffset * formation.orientation;
        return;
    }
}

void paceFormationLeader(const shared::AIViewCursor& leader)
{
    const FormationComponent& formation = *leader.formation;
    AIControlStatus& status = leader.aiControl->s;
    float lag = 0.0f;
    int32_t lagging = -1;
    // Finds the largest recorded distance. Empty slots are skipped because their distance may be
    // left over from an earlier holder, and a distance of 0 does not make a follower lag.
    for (const FormationSlot& slot : formation.slots)
        if (slot.assignedEntity != -1 && slot.assignedEntityDistance > 0.0f && slot.assignedEntityDistance > lag) {
            lag = slot.assignedEntityDistance;
            lagging = slot.assignedEntity;
        }
    if (lagging == -1)
        return;
    // A leader at least as far from its own goal as the follower is from its own keeps its pace.
    if (!(horizontalDistance(leader.transform->position, status.origin.x, status.origin.y) < lag))
        return;
    if (lag <= 7.0f) {
        // A lag of 3 gives 1 - 1 × 0.5 × 0.4 = 0.8, and from 4 to 7 the factor stays 0.6. At 2 or
        // less the multiplier is left as it was.
        if (lag > 2.0f)
            status.moveSpeedMultiplier = lag >= 4.0f ? 0.6f : 1.0f - (lag - 2.0f) * 0.5f * 0.4f;
        return;
    }
    status.secondsToWalk = 0.0f;
    status.moveSpeedMultiplier = 0.0f;
    HeadTrackingComponent* head = leader.headTracking;
    // A blend above 0 means the head already has a target, which is not replaced.
    if (!head || head->wantedSystemBlend > 0.0f)
        return;
    if (const shared::TransformViewCursor* follower = registeredView(shared::transformView).find(lagging)) {
        const TransformComponent& t = *follower->transform;
        // Aims at the follower's centre of mass, turned into the world by its orientation, rather
        // than at its position.
        head->targetPoint = t.position + kj::rotate(t.orientation, t.centerOfMassOffset);
        head->wantedSystemBlend = 1.0f;
    }
}

bool canJoinAsFollower(int32_t ownerId, const FollowComponent& follow, const shared::FollowerViewCursor& candidate,
                       bool checkFormation)
{
    if (follow.factionBits.none())
        return false;
    // This test can change the candidate, as fleeing may re-arm its flee timer or request a jump,
    // so its place among the checks matters. updateFollow runs it twice for a recruit that gets
    // through.
    if (evaluateFleeing(*candidate.aiControl, *candidate.characterMotion, candidate.faction, candidate.action,
                        candidate.inventory, candidate.mage))
        return false;
    if (candidate.aiControl->s.masterEntity == ownerId)
        return false;
    if (hasAggroedEntry(*candidate.aiControl, ownerId))
        return false;
    if ((candidate.faction->factionBits & follow.factionBits).none())
        return false;
    if (!checkFormation)
        return true;
    const FormationViewCursor* owner = formationView().find(ownerId);
    if (!owner)
        return false;
    // An owner without slots has no layout to compare with and no count to exceed, so the
    // candidate is accepted.
    if (!owner->formation || owner->formation->slots.isEmpty())
        return true;
    // A candidate that brings its own formation fits only one with the same id; a candidate
    // without one fits any.
    if (candidate.formation && candidate.formation->formationId != owner->formation->formationId)
        return false;
    int32_t held = 0;
    for (const FormationSlot& slot : owner->formation->slots)
        held += slot.assignedEntity != -1 ? 1 : 0;
    return held < follow.maxFollowers;
}

void leaveFormationOnConflict(const shared::AIViewCursor& ai, bool fleeing)
{
    // A follower fighting some third party keeps its slot. Fleeing alone is enough to lose it,
    // without looking at whom the follower fights.
    if (!ai.characterMotion->aggroed && !fleeing)
        return;
    const FormationViewCursor* master = formationView().find(ai.aiControl->s.masterEntity);
    if (!master || !master->formation)
        return;
    if (!fleeing) {
        // The master may be a carried item, in which case aggro against its carrier counts as
        // well.
        const bool fightsMaster = hasAggroedEntry(*ai.aiControl, master->entity->m_id) ||
                                  (master->item && hasAggroedEntry(*ai.aiControl, master->item->parentId));
        if (!fightsMaster)
            return;
    }
    releaseFormationSlot(*master->formation, ai.entity->m_id);
}

namespace GameSystems {

void updateFollow(EntityFactory& factory, kj::PhysicsContext& physics)
{
    shared::DisplayMessageViewType& messages = registeredView(shared::displayMessageView);
    shared::FollowViewType& items = registeredView(shared::followView);
    shared::FollowerViewType& followers = registeredView(shared::followerView);
    OwnerViewType& owners = localView<OwnerViewType>();
    // By index and id: the commits below may move the rows.
    for (int32_t i = 0; i < items.count(); ++i) {
        const int32_t itemId = items[i].entity->m_id;
        if (!items[i].physics->isSimulationOn)
            continue;
        const int32_t ownerId = items[i].item->parentId;
        const OwnerViewCursor* owner = owners.find(ownerId);
        if (!owner)
            continue;
        // Commits at once, so owner and the item row are not used past this point; both are found
        // again by id.
        if (!owner->formation)
            addComponentNow(owner->entity, new FormationComponent());
        kj::PhysicsShape* sensor = items.find(itemId) ? items.find(itemId)->follow->sensorShape.get() : nullptr;
        if (!sensor)
            continue;
        const auto [first, last] = physics.findTriggerOverlaps(sensor);
        for (auto overlap = first; overlap != last; ++overlap) {
            if (!overlap->second.otherActor)
                continue;
            const int32_t candidateId = kj::getPhysicsId(*overlap->second.otherActor);
            // Looked up anew for each overlap, since recruiting the previous candidate may have
            // moved the rows.
            const shared::FollowerViewCursor* candidate = followers.find(candidateId);
            const shared::FollowViewCursor* item = items.find(itemId);
            if (!candidate || !item || !canJoinAsFollower(ownerId, *item->follow, *candidate, false))
                continue;
            FormationComponent* formation = owners.find(ownerId)->formation;
            // Only an owner without slots takes a layout, in this order: the formation of the
            // candidate's present master, the candidate's own, the item's, and last a ring built
            // for maxFollowers. Later recruits join the layout already there.
            if (formation->slots.isEmpty()) {
                const FormationComponent* layout = nullptr;
                if (const FormationViewCursor* master = formationView().find(candidate->aiControl->s.masterEntity))
                    layout = master->formation;
                if (!layout)
                    layout = candidate->formation;
                if (!layout)
                    layout = item->formation;
                if (!layout) {
                    auto* made = new FormationComponent(ringFormation(item->follow->maxFollowers));
                    // The built ring is stored on the item, so it can serve as the item's layout
                    // again. The three pointers are then refreshed because the commit may have
                    // moved them.
                    addComponentNow(item->entity, made);
                    layout = made;
                    item = items.find(itemId);
                    candidate = followers.find(candidateId);
                    formation = owners.find(ownerId)->formation;
                }
                takeLayout(*formation, *layout);
            }
            // The second check adds formation id and room, which can be judged only now that the
            // owner has its slots. Assignment runs only if it passes, and a failure skips both
            // message and spawns.
            if (!canJoinAsFollower(ownerId, *item->follow, *candidate, true) ||
                !assignToMasterFormation(ownerId, candidateId))
                continue;
            if (!messages.isEmpty()) {
                DisplayMessageComponent& target = *messages[0].displayMessage;
                if (candidate->name)
                    target.showMessage(kj::String::format("On the move, %s!", candidate->name->name.cStr()), 1, 1.0f);
                else
                    target.showMessage(kj::String("On the move!"), 1, 0.3f);
            }
            if (!item->follow->spawns)
                continue;
            for (const SpawnEntityInfo& entry : *item->follow->spawns) {
                // Placing and marking change the entry, so a copy is used and the item's list
                // stays fit for the next recruit. The recruit, not the carrier, becomes the
                // originator.
                SpawnEntityInfo copy = entry;
                copy.setOriginators(candidateId, *candidate->transform, candidate->faction);
                copy.placeRelativeTo(candidate->transform->position, candidate->transform->orientation,
                                     candidate->transform->scale);
                // An id of -1 means no registration was made, and nothing is queued.
                const SpawnRegistration registration = factory.addSpawnInfo(copy);
                if (registration.entityId != -1)
                    factory.enqueueSpawn(copy, registration);
            }
        }
    }
}

} // namespace GameSystems
