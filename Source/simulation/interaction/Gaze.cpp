/*
 * Decides what a character looks at and how strongly, and writes the result to its head tracking.
 * Each call to updateGaze first judges threat and view. When the hold time has run out or an event
 * forces it, the call then picks a new subject: the main target, another target, a point on the
 * main target's box or a point in space. The choice persists between ticks in the focusTrack
 * fields, focusChangeTimer and focusOtherTargetCount of the InteractionComponent. The last part
 * runs every tick and turns the stored choice into a world point, so a moving subject is followed
 * between choices.
 */
#include "simulation/interaction/Gaze.h"

#include "data/components/ComponentTypes.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/ai/AggroLists.h"
#include "simulation/camera/InteractionCamera.h"

#include <cmath>
#include <numbers>

namespace {

using V3 = kj::Vector3<float>;

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
// How far ahead a look straight ahead or around aims.
constexpr float kLookAhead = 50.0f;

// A range of {0, 0} fails because its upper end must be positive, which lets data switch a kind of
// look off.
bool isValid(const kj::Vector2<float>& range) noexcept { return range.x <= range.y && range.y > 0.0f; }

float uniform(float low, float high) noexcept { return low + gazeRandom().nextUnit() * (high - low); }
float uniform(const kj::Vector2<float>& range) noexcept { return uniform(range.x, range.y); }

// Draws with both ends included: {1, 3} has span 3, the remainder is 0 to 2 and the result 1 to 3.
// The span is computed in 64 bits so that extreme ends can't overflow. A reversed range returns
// its x, which also keeps the modulo from dividing by zero.
int32_t drawCount(const kj::Vector2<int32_t>& range) noexcept
{
    const int64_t span = int64_t(range.y) - int64_t(range.x) + 1;
    if (span <= 0)
        return range.x;
    return range.x + int32_t(gazeRandom().nextU32() % uint64_t(span));
}

V3 forwardOf(const TransformComponent& transform) noexcept { return transform.orientation.rotateUnitX(); }

V3 lookDirectionOf(const shared::InteractionViewCursor& row) noexcept
{
    return row.characterMotion ? row.characterMotion->lookDirection : forwardOf(*row.transform);
}

// v turned by angle radians about the unit axis.
V3 turnAbout(const V3& v, const V3& axis, float angle) noexcept
{
    // Rodrigues' rotation formula, which holds only for an axis of length 1. Turning (1, 0, 0) by
    // 90 degrees about (0, 0, 1) gives (0, 1, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + kj::cross(axis, v) * s + axis * (dot(axis, v) * (1.0f - c));
}

// Forgets the tracked entity, bone and offset but leaves targetPoint alone, so a point stored by
// the caller stays in force on later ticks.
void clearTrack(InteractionComponent& interaction)
{
    interaction.focusTrackEntity = -1;
    interaction.focusTrackBone = kj::String();
    interaction.focusTrackOffset.reset();
}

bool isConversationOpen(const HUDComponent* hud) noexcept { return hud && hud->questDialogFocusedEntity != -1; }

const shared::InteractionViewCursor* findInteraction(int32_t id)
{
    // Negative ids stand for no entity and skip the lookup.
    return id < 0 ? nullptr : registeredView(shared::interactionView).find(id);
}

// One of the targets after the first, at random.
int32_t drawOtherTarget(const kj::Array<const shared::InteractionViewCursor*>& targets)
{
    // Needs at least two targets, since with one the modulo would divide by zero; both callers
    // test the count first.
    const uint32_t others = uint32_t(targets.count() - 1);
    return targets[1 + int32_t(gazeRandom().nextU32() % others)]->entity->m_id;
}

} // namespace

kj::Random& gazeRandom()
{
    static kj::Random random;
    return random;
}

kj::Vector3<float> getEntityPointPosition(const kj::String& boneName, const TransformComponent& transform,
                                          const InstanceComponent* instance)
{
    if (instance && !boneName.isEmpty())
        if (const kj::Maybe<V3> bone = findBonePosition(*instance, boneName.cStr()))
            return *bone;
    // Reached without an instance, with an empty bone name or when the skeleton lacks the bone.
    return transform.position + kj::rotate(transform.orientation, transform.centerOffset);
}

kj::Vector3<float> extendPastHead(const kj::Vector3<float>& point, const TransformComponent& looker,
                                  const InstanceComponent* lookerInstance, float distance)
{
    kj::Maybe<V3> head;
    if (lookerInstance)
        head = findBonePosition(*lookerInstance, "Head");
    // Without a head bone the direction has no vertical part, so the point keeps its height when
    // it is moved.
    V3 d = head ? point - *head : V3(point.x - looker.position.x, point.y - looker.position.y, 0.0f);
    // Below about 3 mm there is no usable direction to normalize.
    if (d.lengthSquared() <= 1e-5f)
        return point;
    d.normalize();
    // With the head at (0, 0, 2), the point (3, 0, 2) and a distance of 50, the result is (53, 0,
    // 2): same line of sight, but farther off.
    return point + d * distance;
}

kj::Vector3<float> getGazePoint(const kj::String& boneName, const TransformComponent& target,
                                const InstanceComponent* targetInstance, const TransformComponent& looker,
                                const InstanceComponent* lookerInstance, float distance)
{
    return extendPastHead(getEntityPointPosition(boneName, target, targetInstance), looker, lookerInstance, distance);
}

void updateGaze(const GazeStep& step)
{
    const shared::InteractionViewCursor& c = step.character;
    InteractionComponent& interaction = *c.interaction;
    HeadTrackingComponent& head = *c.headTracking;
    const TransformComponent& transform = *c.transform;
    CharacterMotionComponent* motion = c.characterMotion;
    const shared::InteractionViewCursor* t = step.focus;
    const HUDComponent* hud = step.hud;
    const int32_t id = c.entity->m_id;

    // Counts down on every tick, while the new hold times are drawn only in the refresh below.
    interaction.focusChangeTimer -= step.dt;
    const bool due = interaction.focusChangeTimer <= 0.0f || step.newly;

    bool threat = false;
    if (t && t->faction && c.faction) {
        const bool fleeing = (t->faction->factionBits & c.faction->fleeFromFactionBits).any();
        if (fleeing && motion)
            motion->fleeingTimer -= step.dt;
        const bool hostile = (t->faction->factionBits & c.faction->hostileFactionBits).any();
        // Set only when both sides have a faction, so later code may read t->faction whenever
        // threat is true.
        threat = fleeing || hostile;
    }

    // g is the subject of a main look: normally the focus, but while engaged the first aggro
    // entry. It can be null even when t is not, if the list is empty or its entity has no row.
    const shared::InteractionViewCursor* g = t;
    if (step.engaged) {
        g = c.aiControl && !c.aiControl->s.aggroList.isEmpty() ? findInteraction(c.aiControl->s.aggroList[0].entityId)
                                                                : nullptr;
        interaction.isStareStraightAheadPending = false;
    }

    bool inView = false;
    // Without motion inView stays false, and a main look then needs isAwareOfPlayer or engaged.
    if (g && motion) {
        const V3 look = lookDirectionOf(c);
        kj::Vector2<float> to(g->transform->position.x - transform.position.x,
                              g->transform->position.y - transform.position.y);
        kj::Vector2<float> ahead(look.x, look.y);
        const float distance = to.length();
        // At this range the subject counts as seen whatever the angle, which also keeps a zero
        // distance out of the division below.
        if (distance <= 1.5f) {
            inView = true;
        } else {
            const float aheadLength = ahead.length();
            const float fov = c.sight ? c.sight->fieldOfVision : 180.0f;
            // Compares cosines in the horizontal plane. A field of 180 gives cos 90 = 0, so
            // anything in the front half is in view. A vertical look has no horizontal length and
            // sees nothing here.
            inView = aheadLength > 0.0f &&
                     (to.x * ahead.x + to.y * ahead.y) / (distance * aheadLength) >= std::cos(fov * 0.5f * kDegrees);
        }
    }
    // A noticed player who leaves the view forces a refresh and a main look each tick, so the gaze
    // stays on them.
    const bool lostPlayer = !inView && t && t->player && interaction.isAwareOfPlayer;

    bool refresh = due || interaction.isStareStraightAheadPending || step.unnoticing || lostPlayer;
    bool keepMain = threat || step.engaged || lostPlayer;
    // The instance is required because the look at a watching target reads its bounding box.
    bool watched = t && t->instance && t->interaction->focusedEntity == id;

    // With this setting, a character that is not the one being talked to drops its main-target
    // priority. A change of conversation partner refreshes both the old and the new one at once.
    if (hud && interaction.isMainTargetFocusOnlyEnabledWhenTalking) {
        if (watched && id != hud->questDialogFocusedEntity)
            watched = keepMain = false;
        if (hud->questDialogFocusedEntity != hud->questDialogFocusedEntityPrev &&
            (id == hud->questDialogFocusedEntity || id == hud->questDialogFocusedEntityPrev))
            refresh = true;
    }

    if (refresh) {
        // Tells whether this refresh uses up one of the looks at other things. With a drawn count
        // of 2, a main look is followed by two others (2 to 1, 1 to 0), and at 0 the main target
        // is due again.
        bool isCounted = true;
        if (interaction.isStareStraightAheadPending) {
            interaction.isStareStraightAheadPending = false;
            interaction.focusChangeTimer = uniform(interaction.FAR_otherTargetFocusDurationRange);
            head.targetPoint = transform.position + forwardOf(transform) * kLookAhead;
            clearTrack(interaction);
            isCounted = false;
        } else if (!step.unnoticing && (keepMain || interaction.focusOtherTargetCount == 0) &&
                   (inView || interaction.isAwareOfPlayer || step.engaged) && g) {
            // No entity is stored, so the tracking below falls back to g and follows whoever is
            // the main subject on that tick.
            interaction.focusTrackEntity = -1;
            interaction.focusTrackBone = head.targetBone;
            interaction.focusTrackOffset.reset();
            if (watched) {
                interaction.focusChangeTimer = uniform(interaction.NEAR_mainTargetFocusDurationRange);
                interaction.focusOtherTargetCount = drawCount(interaction.NEAR_otherTargetFocusCountRange);
            } else {
                interaction.focusChangeTimer = uniform(interaction.FAR_mainTargetFocusDurationRange);
                interaction.focusOtherTargetCount = drawCount(interaction.FAR_otherTargetFocusCountRange);
            }
            // A conversation holds the main look three times as long: a drawn 2 becomes 6.
            if (isConversationOpen(hud))
                interaction.focusChangeTimer *= 3.0f;
            if (t && threat && step.changed && c.aiControl)
                addToAggroList(*c.aiControl, c.label, c.action, c.interaction, c.inventory, c.dialogue,
                               t->entity->m_id, t->faction->factionBits, true);
            isCounted = false;
        } else if (!step.unnoticing && watched) {
            if (isValid(interaction.NEAR_otherTargetFocusDurationRange)) {
                interaction.focusChangeTimer = uniform(interaction.NEAR_otherTargetFocusDurationRange);
                if (interaction.NEAR_isLookingAtOtherInteractionTargets && step.targets.count() > 1) {
                    // Only the entity changes; a bone or offset left by an earlier look is applied
                    // to the new one.
                    interaction.focusTrackEntity = drawOtherTarget(step.targets);
                } else {
                    const AABB& box = t->instance->aabb;
                    const V3& centre = box.center;
                    const V3& half = box.halfExtents;
                    float s = interaction.NEAR_otherTargetBoundingBoxScale;
                    if (isConversationOpen(hud))
                        s *= 0.5f;
                    const float x = centre.x + uniform(-half.x, half.x) * s;
                    const float y = centre.y + uniform(-half.y, half.y) * s;
                    // Stays in the upper half of the box. With centre 1, half height 1 and s = 1,
                    // z lies between 1 and 2; the halved scale of a conversation narrows that to
                    // 1.25 to 1.75.
                    const float z = centre.z + half.z * 0.5f + uniform(-half.z * 0.5f, half.z * 0.5f) * s;
                    clearTrack(interaction);
                    interaction.focusTrackOffset.set(V3(x, y, z));
                }
            }
        } else if (!motion) {
            // The timer is not restarted, so once it has run out the point is renewed every tick
            // and turns with the character.
            head.targetPoint = transform.position + forwardOf(transform) * kLookAhead;
            clearTrack(interaction);
        } else if (step.unnoticing || !isValid(interaction.FAR_otherTargetFocusDurationRange)) {
            head.targetPoint = transform.position + motion->lookDirection * kLookAhead;
            clearTrack(interaction);
        } else {
            interaction.focusChangeTimer = uniform(interaction.FAR_otherTargetFocusDurationRange);
            if (interaction.FAR_isLookingAtOtherInteractionTargets) {
                if (step.targets.count() > 1) {
                    interaction.focusTrackEntity = drawOtherTarget(step.targets);
                } else {
                    head.targetPoint = transform.position + motion->lookDirection * kLookAhead;
                    clearTrack(interaction);
                }
            } else {
                const V3 look = motion->lookDirection;
                const float horizontal = uniform(interaction.FAR_otherTargetHorizontalAngleRange) * kDegrees;
                const float vertical = uniform(interaction.FAR_otherTargetVerticalAngleRange) * kDegrees;
                const V3 up(0.0f, 0.0f, 1.0f);
                // For a vertical look this product is zero, normalize fails and the pitch is
                // skipped.
                V3 side = kj::cross(up, look);
                V3 direction = look;
                if (side.normalize())
                    direction = turnAbout(direction, side, vertical);
                // The pitch comes first because side is perpendicular to the unturned look. For a
                // look along x, a vertical angle of +30 degrees points downwards, to (0.87, 0,
                // -0.5).
                direction = turnAbout(direction, up, horizontal);
                head.targetPoint =
                    getEntityPointPosition(head.targetBone, transform, c.instance) + direction * kLookAhead;
                clearTrack(interaction);
            }
        }
        if (isCounted && interaction.focusOtherTargetCount > 0)
            --interaction.focusOtherTargetCount;
    }

    // Runs with or without a refresh. A tracked entity that no longer has a row is replaced by g.
    const shared::InteractionViewCursor* e = findInteraction(interaction.focusTrackEntity);
    if (!e)
        e = g;
    if (e) {
        // With neither bone nor offset set, targetPoint keeps the fixed point stored by the
        // refresh.
        if (!interaction.focusTrackBone.isEmpty()) {
            head.targetPoint =
                getGazePoint(interaction.focusTrackBone, *e->transform, e->instance, transform, c.instance, kLookAhead);
        } else if (interaction.focusTrackOffset) {
            const TransformComponent& et = *e->transform;
            // The offset is in the target's own frame, so it is scaled, rotated and then moved,
            // and the gaze sticks to the same spot as the target turns.
            const V3 point = et.position + kj::rotate(et.orientation, *interaction.focusTrackOffset * et.scale);
            head.targetPoint = extendPastHead(point, transform, c.instance, 2.0f);
        }
        float interest = keepMain ? interaction.maxInterest
                         : watched ? interaction.NEAR_maxInterest
                                   : interaction.FAR_maxInterest;
        // Walking characters turn their heads a quarter as much: an interest of 0.8 becomes 0.2.
        if (motion && motion->controlSpeed > 0.05f)
            interest *= 0.25f;
        head.wantedSystemBlend = interest;
    } else {
        head.wantedSystemBlend = interaction.maxInterest;
    }
}
