/*
 * Decides once per update, for each enabled label, whether it shows, how far its fades have come
 * and which text it holds. The update first records the camera, the window and a new generation
 * number in a shared stamp, and a label it projects without a bone keeps its screen position under
 * that number. A later pass asks for the generation that fits its own camera, then for the
 * position kept under it. Both sides rest on the same anchor arithmetic, which must agree at blend
 * 1. The verb lookup stands apart and reads only what it is given.
 */
#include "simulation/interaction/FloatingLabels.h"

#include "engine/math/Geometry.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/PhysicsContext.h"
#include "engine/render/Camera.h"
#include "game/EntityLabels.h"
#include "game/SharedViews.h"
#include "game/factory/SpawnBounds.h"
#include "simulation/camera/InteractionCamera.h"
#include "simulation/items/ItemSlots.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

using V3 = kj::Vector3<float>;

// Characters giant, environment, objects and the top bit.
constexpr uint32_t kLabelSightMask = 0x8000001Au;
// How far outside the window an anchor still counts as on screen, in pixels.
constexpr float kScreenMargin = 200.0f;

V3 centreOf(const TransformComponent& t) noexcept
{
    return t.position + kj::rotate(t.orientation, t.centerOffset);
}

bool isPlayerEntity(int32_t id)
{
    return shared::playerView.find(id) != nullptr;
}

bool hasRealInteraction(const InteractionComponent* interaction) noexcept
{
    return interaction && interaction->type != InteractionType::FocusOnly && interaction->type != InteractionType::Last;
}

// Asks for the memory of a row the update reads, a few rows before it gets there: the rows'
// components lie apart, and the update is mostly waiting for them.
constexpr int32_t kPrefetchRows = 4;

void prefetchRow(const shared::LabelViewCursor& row) noexcept
{
    // The fields lie apart within the component too, so each address gets its own request. The 1
    // announces a write, as the update fills the projection cache.
    const LabelComponent& label = *row.label;
    __builtin_prefetch(&label.visibility);
    __builtin_prefetch(&label.projectionCache.depth, 1);
    __builtin_prefetch(&label.nextText);
    __builtin_prefetch(&label.state);
    __builtin_prefetch(&label.labelOffsetX);
    __builtin_prefetch(&label.alertTimer);
    __builtin_prefetch(&row.transform->position);
    __builtin_prefetch(&row.transform->centerOffset);
    __builtin_prefetch(&row.entity->m_id);
    if (row.name)
        __builtin_prefetch(&row.name->name);
}

// The camera and window of the last update, whose projections the labels keep.
struct ProjectionStamp {
    kj::Matrix44 view;
    kj::Matrix44 projection;
    kj::Rect2i viewport;
    // Zero means that no update has run; the same value in a label's cache means that it holds no
    // projection.
    uint32_t generation = 0;
};

ProjectionStamp& projectionStamp()
{
    static ProjectionStamp stamp;
    return stamp;
}

// Everything a bone-less anchor at the end of the step is made from, in a fixed order:
// visit(index, value) for each.
template <class Visit>
void forEachAnchorInput(const TransformComponent& t, const LabelComponent& label, Visit visit) noexcept
{
    // The numbers are slots of the cache's anchorInputs, which therefore needs 17 of them. Storing
    // and comparing both go through this list, so a value that begins to affect the anchor must be
    // added here, or a label would keep an outdated screen position. The previous orientation is
    // left out because the end of the step uses the current one alone.
    visit(0, t.scale);
    visit(1, t.position.x);
    visit(2, t.position.y);
    visit(3, t.position.z);
    visit(4, t.previousPosition.x);
    visit(5, t.previousPosition.y);
    visit(6, t.previousPosition.z);
    visit(7, t.orientation.x);
    visit(8, t.orientation.y);
    visit(9, t.orientation.z);
    visit(10, t.orientation.w);
    visit(11, t.centerOffset.x);
    visit(12, t.centerOffset.y);
    visit(13, t.centerOffset.z);
    visit(14, label.labelOffsetX);
    visit(15, label.labelOffsetY);
    visit(16, label.labelOffsetZ);
}

bool usesBone(const InstanceComponent* instance, const LabelComponent& label) noexcept
{
    // A bone's position comes from the instance and not from the listed inputs, so labels with a
    // bone name stay out of the projection cache, even if the bone turns out not to exist.
    return instance && !label.attachBoneName.isEmpty();
}

// The label's offsets, turned by q and scaled, added to the base point.
V3 offsetAnchor(const V3& base, const kj::Quaternion& q, const TransformComponent& transform,
                const LabelComponent& label) noexcept
{
    // Only the sideways offsets turn with the entity; the z offset stays along the world's z axis.
    // With scale 2 and offsets 0, 0, 1.5 the anchor lies 3 units along z from the base.
    const float s = transform.scale;
    const float x = label.labelOffsetX * s, y = label.labelOffsetY * s, z = label.labelOffsetZ * s;
    // No sideways offset: turning it gives zeros, whose adding changes no bit of the sum below
    // while q is finite and z is not -0 (a finite sum of q's parts means finite parts).
    if (x == 0.0f && y == 0.0f && !std::signbit(z) && std::isfinite(q.x + q.y + q.z + q.w))
        return base + V3(0.0f, 0.0f, z);
    return base + kj::rotate(q, V3(x, y, 0.0f)) + V3(0.0f, 0.0f, z);
}

// The bone-less anchor at the end of the step (blend 1), from the centre offset already turned
// by the current orientation.
V3 stepEndAnchor(const TransformComponent& t, const LabelComponent& label, const V3& turnedCentre) noexcept
{
    // The multiplication by 1 is the general blend formula at its end; previous plus difference
    // need not round to exactly the current position. Keeping the formula keeps this anchor equal
    // to the one getEntityLabelAnchor gives for blend 1.
    return offsetAnchor(t.previousPosition + (t.position - t.previousPosition) * 1.0f + turnedCentre, t.orientation,
                        t, label);
}

// Whether the anchor projects within the margin around the window and into the depth range. A
// projection of a bone-less anchor is kept in the label for the label pass.
bool isOnScreen(const Camera& camera, const V3& anchor, const TransformComponent& transform,
                const InstanceComponent* instance, LabelComponent& label)
{
    const ProjectionStamp& stamp = projectionStamp();
    const float W = float(stamp.viewport.width), H = float(stamp.viewport.height);
    LabelComponent::ProjectionCache& cache = label.projectionCache;
    // Cleared before anything can return, so a failed projection or a label on a bone cannot pass
    // off an older position as this update's.
    cache.generation = 0;
    float x = 0.0f, y = 0.0f, depth = 0.0f;
    if (!kj::projectToScreen(anchor.x, anchor.y, anchor.z, camera.view, camera.projection, stamp.viewport, x, y,
                             depth))
        return false;
    if (!usesBone(instance, label)) {
        forEachAnchorInput(transform, label, [&cache](int i, float v) { cache.anchorInputs[i] = v; });
        cache.screenX = x;
        cache.screenY = y;
        cache.depth = depth;
        cache.generation = stamp.generation;
    }
    // In a window 1920 wide, x may run from -200 to 2120, so a label whose anchor has just left
    // the edge still counts as visible.
    return x >= -kScreenMargin && x <= W + kScreenMargin && y >= -kScreenMargin && y <= H + kScreenMargin &&
           depth >= 0.0f && depth <= 1.0f;
}

// The share of a fade that dt covers; a fade of no duration is done at once, and a frame of no
// time covers none (0 / 0 would leave the fade at NaN for good).
float fadeStep(float dt, float duration) noexcept
{
    if (!(dt > 0.0f))
        return 0.0f;
    // A dt of 0.05 in a fade of 0.25 seconds gives 0.2, so five such frames complete it.
    return duration > 0.0f ? dt / duration : 1.0f;
}

const char* interactionTypeName(InteractionType type) noexcept
{
    // The enum's value is the index, so the names must follow the order of InteractionType, and a
    // new type needs its name at the same place. Values outside the table give an empty string.
    static const char* const kNames[] = {"FocusOnly", "Talk", "Choose", "Sleep", "OpenPortal", "Unlock", "Steal",
                                         "Loot", "Trade", "Repair", "Craft", "TakeCraftingProduct", "Carry", "Open",
                                         "PickUp", "Examine", "ActivateCinematicCamera", "ActivateAction", "Ride",
                                         "CharacterTransformation", "Arrest", "ReplaceItems",
                                         "AccessLevitatingItems", "TeleportOnMap"};
    const int32_t i = int32_t(type);
    return i >= 0 && i < int32_t(std::size(kNames)) ? kNames[i] : "";
}

} // namespace

uint32_t findLabelProjectionGeneration(const Camera& camera, const kj::Rect2i& viewport, float blend) noexcept
{
    const ProjectionStamp& stamp = projectionStamp();
    if (!(blend == 1.0f) || stamp.generation == 0)
        return 0;
    // Comparing bytes is stricter than comparing values: a zero that only changed its sign refuses
    // the reuse, which at worst costs a new projection.
    if (std::memcmp(&stamp.view, &camera.view, sizeof stamp.view) != 0 ||
        std::memcmp(&stamp.projection, &camera.projection, sizeof stamp.projection) != 0 ||
        stamp.viewport.x != viewport.x || stamp.viewport.y != viewport.y || stamp.viewport.width != viewport.width ||
        stamp.viewport.height != viewport.height)
        return 0;
    return stamp.generation;
}

bool findKeptLabelProjection(uint32_t generation, const TransformComponent& transform,
                             const InstanceComponent* instance, const LabelComponent& label, float& screenX,
                             float& screenY, float& depth) noexcept
{
    const LabelComponent::ProjectionCache& cache = label.projectionCache;
    if (generation == 0 || cache.generation != generation || usesBone(instance, label))
        return false;
    // Bit for bit, so that a changed sign of zero or a NaN counts as a change.
    uint32_t differs = 0;
    forEachAnchorInput(transform, label, [&cache, &differs](int i, float v) {
        differs |= std::bit_cast<uint32_t>(v) ^ std::bit_cast<uint32_t>(cache.anchorInputs[i]);
    });
    if (differs != 0)
        return false;
    screenX = cache.screenX;
    screenY = cache.screenY;
    depth = cache.depth;
    return true;
}

float getTransformCenterDistance(const TransformComponent& a, const TransformComponent& b) noexcept
{
    return (centreOf(a) - centreOf(b)).length();
}

kj::Vector3<float> getEntityLabelAnchor(const TransformComponent& transform, const InstanceComponent* instance,
                                        const LabelComponent& label, float blend)
{
    // The ends of the blend need no slerp.
    kj::Quaternion q = blend >= 1.0f ? transform.orientation : transform.previousOrientation;
    if (blend > 0.0f && blend < 1.0f)
        TransformComponent::getInterpolatedOrientation(transform, q, blend);
    // A bone that is not found falls back to the centre, as with no bone name. One that is found
    // is used as the instance gives it; blend then affects only how the offsets are turned.
    kj::Maybe<V3> bone;
    if (usesBone(instance, label))
        bone = findBonePosition(*instance, label.attachBoneName.cStr());
    const V3 base = bone ? *bone
                         : transform.previousPosition + (transform.position - transform.previousPosition) * blend +
                               kj::rotate(q, transform.centerOffset);
    return offsetAnchor(base, q, transform, label);
}

void collectEntityIdsByName(const InteractionComponent& interaction, kj::Array<int>& ids)
{
    // Nothing is cleared or checked for duplicates: ids already in the array stay, and several
    // entities sharing a name are all added.
    for (const kj::String& name : interaction.allowInteractionThroughEntities)
        for (const shared::PhysicsViewCursor& row : shared::physicsView)
            if (row.entity->m_name == name)
                ids.append(row.entity->m_id);
}

bool hasLabelLineOfSight(const Camera& camera, const kj::Vector3<float>& point, kj::PhysicsContext& physics,
                         const kj::Array<int>& ignoredIds)
{
    const V3 eye = camera.getPosition();
    const V3 toPoint = point - eye;
    const float e = toPoint.length();
    // The ray leaves out 0.35 at either end, so that things right at the camera or the anchor do
    // not block it. For a point 5 away it starts at 0.35, runs for 4.3 and stops at 4.65.
    const float l = e - 0.7f;
    if (!(l > 0.0f))
        return false;
    if (e < 1e-6f)
        return false;
    const V3 direction = toPoint * (1.0f / e);
    if (!physics.hasScene())
        return true;
    return !physics.raycastImpl(eye + direction * 0.35f, direction * l, true, false, kLabelSightMask, nullptr, nullptr,
                                ignoredIds.data(), ignoredIds.count());
}

bool isThreateningPlayer(const AIControlComponent* ai) noexcept
{
    if (!ai)
        return false;
    for (const AggroListItem& item : ai->s.aggroList)
        if (item.isPlayer && (item.isAggroedAt || item.threateningTimer > 0.0f))
            return true;
    return false;
}

kj::String getInteractionVerb(const int& entityId, const InteractionComponent& interaction, const LabelComponent* label,
                              const ItemComponent* item, const DialogueComponent* dialogue,
                              const CinematicCameraComponent* cinematicCamera,
                              const CharacterTransformationComponent* transformation,
                              const InteractionComponent& playerInteraction, const InventoryComponent* playerInventory,
                              kj::RGBA* stealColour, kj::String* stealBone)
{
    if (!hasRealInteraction(&interaction) || entityId != playerInteraction.focusedEntity)
        return kj::String();
    // Three sources compete, and the first that is not empty wins: the override taken from a
    // component, the interaction's own text, then the built-in verb. A Talk whose dialogue has no
    // text but whose interaction says "Greet" thus shows "Greet".
    kj::String verb(interactionTypeName(interaction.type));
    kj::String override;
    switch (interaction.type) {
    case InteractionType::Talk:
        if (dialogue)
            override = dialogue->interactionText;
        break;
    case InteractionType::Choose:
        verb = interaction.isAnimalPartygoerChosen ? "Reconsider" : "Choose";
        break;
    case InteractionType::OpenPortal:
        if (dialogue)
            override = dialogue->interactionText;
        else
            verb = "Open";
        break;
    case InteractionType::Unlock:
        verb = interaction.isUnlockableWithoutItems ? "Open" : "Unlock";
        break;
    case InteractionType::Steal:
        verb = "Steal";
        // The two outputs are written in this case alone, so a caller must give them their
        // starting values.
        if (stealColour && label)
            *stealColour = label->interactionStealColor;
        if (stealBone)
            *stealBone = interaction.stealBoneName;
        break;
    case InteractionType::Craft:
        verb = findFirstSlotItemIndex(playerInventory).hasValue() ? "Put In" : "Use";
        break;
    case InteractionType::TakeCraftingProduct:
        verb = "Take Item";
        break;
    case InteractionType::Open:
        if (item)
            override = item->openText;
        else
            verb = "Open";
        break;
    case InteractionType::PickUp:
        verb = "Pick Up";
        break;
    case InteractionType::ActivateCinematicCamera:
        if (cinematicCamera && interaction.interactionText.isEmpty())
            verb = cinematicCamera->activeCameraIndex >= 0 ? "Stand Up" : "Sit Down";
        break;
    case InteractionType::ActivateAction:
        verb = "Sit Down";
        break;
    case InteractionType::CharacterTransformation:
        if (transformation)
            for (int32_t i = transformation->transformations.count() - 1; i >= 0; --i)
                if (transformation->transformations[i].isActivatedByInteraction) {
                    // The last transformation open to interaction supplies the text, and the
                    // search ends there even if that text is empty; the interaction's own text or
                    // the type's name then steps in.
                    override = transformation->transformations[i].interactionText;
                    break;
                }
        break;
    case InteractionType::ReplaceItems:
    case InteractionType::AccessLevitatingItems:
        verb = "Place Item";
        break;
    case InteractionType::TeleportOnMap:
        verb = "Enter";
        break;
    default:
        break;
    }
    if (!override.isEmpty())
        return override;
    if (!interaction.interactionText.isEmpty())
        return interaction.interactionText;
    return verb;
}

void updateFloatingLabels(float dt, const Camera& camera, float waterLevel, kj::PhysicsContext& physics)
{
    if (shared::hudView.isEmpty() || shared::playerView.isEmpty())
        return;
    const HUDComponent& hc = *shared::hudView[0].hud;
    const shared::PlayerViewCursor& player = shared::playerView[0];
    const int32_t focused = player.interaction ? player.interaction->focusedEntity : -1;
    thread_local kj::Array<int> ignored;
    ProjectionStamp& stamp = projectionStamp();
    const CameraClientSize& size = cameraClientSize();
    // The stamp must be complete before the first label is tested, because isOnScreen takes the
    // window and the generation from it.
    stamp.view = camera.view;
    stamp.projection = camera.projection;
    stamp.viewport = kj::Rect2i(0, 0, size.width, size.height);
    // The count goes from its largest value to 1, passing over 0, which is reserved for no
    // projection.
    stamp.generation = stamp.generation == UINT32_MAX ? 1 : stamp.generation + 1;
    const V3 playerCentre = centreOf(*player.transform);
    // The fades' steps, the same for every label.
    const float fadeIn = fadeStep(dt, hc.labelFadeInDuration);
    const float fadeOut = fadeStep(dt, hc.labelFadeOutDuration);
    const float textFadeIn = fadeStep(dt, hc.labelTextFadeInDuration);
    const float textFadeOut = fadeStep(dt, hc.labelTextFadeOutDuration);

    // The loop holds a pointer into the view, so nothing it calls may add or remove label rows.
    const shared::LabelViewCursor* const rows = shared::labelView.begin();
    const int32_t rowCount = shared::labelView.count();
    // The first rows have no earlier row to request them. With 10 rows, 0 to 3 are requested here,
    // row 0 then requests 4, row 5 requests 9, and the last four request none.
    for (int32_t r = 0; r < std::min(kPrefetchRows, rowCount); ++r)
        prefetchRow(rows[r]);
    for (int32_t r = 0; r < rowCount; ++r) {
        const shared::LabelViewCursor& row = rows[r];
        if (r + kPrefetchRows < rowCount)
            prefetchRow(rows[r + kPrefetchRows]);
        LabelComponent& label = *row.label;
        if (!label.isEnabled)
            continue;
        const int32_t id = row.entity->m_id;

        // 1: defaults.
        if (!label.appearDistance.hasValue())
            label.appearDistance.set(row.interaction && row.interaction->isFarInteractable
                                         ? hc.labelAppearDistanceFarInteractable
                                         : hc.labelAppearDistance);
        // Both defaults are filled in once and then count as the label's own, so a later change of
        // the HUD's values does not reach them.
        if (!label.barAppearDistance.hasValue())
            label.barAppearDistance.set(hc.labelAppearDistance);

        // 2: a text shown for a while.
        if (label.textShowDuration.hasValue()) {
            label.textShowDuration.value() -= dt;
            if (label.textShowDuration.value() <= 0.0f)
                clearEntityLabel(id, false);
        }

        // 3: conditions.
        const float appear = label.appearDistance.value();
        const TransformComponent& transform = *row.transform;
        const V3 turnedCentre = kj::rotate(transform.orientation, transform.centerOffset);
        const float d = (playerCentre - (transform.position + turnedCentre)).length();
        const bool far = d > appear;
        // Entities with AI get a wider limit so that a threat can still show. With an appear
        // distance of 10, one at 25 is far but not very far: it can show while it threatens the
        // player, and otherwise usually falls to the plain distance rule.
        const bool veryFar = row.aiControl ? d > 4.0f * appear : far;
        const bool underWater = waterLevel > computeModelTop(*row.transform, row.instance);
        bool dead = false, quietDead = false, hitByPlayer = false;
        if (const HealthComponent* health = row.health) {
            dead = !(health->health - health->healthDamageTaken > 0.0f);
            // The dead are hidden once no health changes are left; until then, a change dealt by
            // the player can keep the label up.
            quietDead = dead && health->lastHealthChanges.isEmpty();
            for (const HealthChangeDisplayInfo& change : health->lastHealthChanges)
                if (isPlayerEntity(change.dealerId)) {
                    hitByPlayer = true;
                    break;
                }
        }
        // An alert hides the label until its timer is down to 1: one started at 3 hides it for
        // about 2 seconds.
        const bool alerted = label.alertTimer > 1.0f;
        const bool threatening = isThreateningPlayer(row.aiControl);
        const bool important = label.isInBold || (row.characterMotion && row.characterMotion->aggroed) ||
                               (id == focused && hasRealInteraction(row.interaction));
        const bool focusOnly = label.showOnlyInFocus.hasValue() && label.showOnlyInFocus.value();

        // 4: state, the first rule that matches.
        const bool nameless = !row.name || (row.name->name.isEmpty() && row.name->description.isEmpty());
        // The order of the rules carries meaning. Threat ranks above distance, so an attacker
        // shows from afar, but below water, an alert and occlusion, which hide him too.
        if (nameless && label.text.text.isEmpty() && label.text.subscriptText.isEmpty() && !(label.alertTimer > 0.0f)) {
            label.showBars = false;
            label.state = LabelState::Hidden;
        } else if (veryFar || underWater || quietDead || alerted) {
            label.showBars = false;
            label.state = LabelState::Hidden;
        } else if (label.isOccluded) {
            label.state = LabelState::Hidden;
        } else if (threatening || (dead && hitByPlayer)) {
            label.state = LabelState::Visible;
            label.showBars = true;
        } else if (far) {
            label.showBars = false;
            label.state = LabelState::Hidden;
        } else if (label.state == LabelState::Hidden && (!focusOnly || important)) {
            // Only a hidden label has to pass the focus test; one already visible falls through to
            // the last branch and stays, even after the focus has moved on.
            label.state = LabelState::Visible;
            label.showBars = true;
        } else {
            label.showBars = label.state == LabelState::Visible;
        }

        // 5: on screen and in sight.
        if (label.state == LabelState::Visible || label.visibility > 0.0f) {
            // Labels still fading out are tested too, so they vanish on leaving the screen and,
            // without a bone, keep a current projection until the fade ends.
            const V3 anchor = usesBone(row.instance, label) ? getEntityLabelAnchor(transform, row.instance, label, 1.0f)
                                                            : stepEndAnchor(transform, label, turnedCentre);
            if (!isOnScreen(camera, anchor, *row.transform, row.instance, label)) {
                // Off screen the label goes out at once; blocked from sight it only changes state
                // and fades. Step 4 may turn a blocked label back to Visible in the next update,
                // and the sight test then hides it again before the fade reads the state.
                label.visibility = 0.0f;
                label.state = LabelState::Hidden;
            } else {
                ignored.removeAll();
                ignored.append(id);
                ignored.append(player.entity->m_id);
                if (row.interaction)
                    collectEntityIdsByName(*row.interaction, ignored);
                if (!hasLabelLineOfSight(camera, anchor, physics, ignored))
                    label.state = LabelState::Hidden;
            }
        }

        // 6: the fade.
        if (label.state == LabelState::Visible)
            label.visibility = std::min(label.visibility + fadeIn, 1.0f);
        else
            label.visibility = std::max(label.visibility - fadeOut, 0.0f);

        // 7: the text hand-over. A label without text fades the old one out first.
        bool isChanging = false;
        if (label.nextText.hasValue()) {
            if (label.text.text.isEmpty() && label.text.subscriptText.isEmpty()) {
                // Holds back step 8 for this frame, or it would raise the very text visibility
                // that is being lowered. With a fade step of 0.4 a full text visibility goes 1,
                // 0.6, 0.2, 0, and the new text is taken over at 0.
                isChanging = true;
                label.textVisibility = std::max(label.textVisibility - textFadeOut, 0.0f);
                if (label.textVisibility <= 0.0f) {
                    label.text = label.nextText.value();
                    label.nextText.reset();
                }
            } else {
                label.text = label.nextText.value();
                label.nextText.reset();
            }
        }

        // 8: the text fades in once the label is far enough in.
        if (label.state == LabelState::Visible && !isChanging) {
            if (label.visibility >= hc.labelTextFadeInStart)
                label.textVisibility = std::min(label.textVisibility + textFadeIn, 1.0f);
            // The timer grows faster than time: at a dt of 0.05 it gains 0.1 a frame, and it stops
            // at the first value above 1.
            if (important && !(label.scaleTimer > 1.0f))
                label.scaleTimer += dt + 0.05f;
        }

        // 9
        label.alertTimer = std::max(label.alertTimer - dt, 0.0f);
    }
}
