#pragma once
// The floating labels' per-frame rules: which labels show (by distance, threat, death, water and
// line of sight), their fades and text hand-over; where a label hangs in the world; and the verb
// an interaction shows beside its button. The HUD draws what these decide. Main thread only.
//
//   updateFloatingLabels(dt, camera, waterLevel, physics);   // once per bubble update
//   kj::String verb = getInteractionVerb(id, interaction, label, ..., playerInteraction, ...);
#include "data/components/ComponentTypes.h"
#include "engine/core/Array.h"
#include "engine/core/String.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

#include <cstdint>

class Camera;

namespace kj {
class PhysicsContext;
} // namespace kj

// Shows, hides and fades every enabled label of the label view; nothing without a HUD entity and
// a player. waterLevel is the world's; labels of entities whose top lies below it are hidden. A
// focus-only label shows only once it is emphasised (the player's focus that he can act on,
// aggroed or bold); once shown it stays until a rule hides it.
void updateFloatingLabels(float dt, const Camera& camera, float waterLevel, kj::PhysicsContext& physics);

// The label pass's reuse of the update's projections: the generation of the last update when
// its camera, window and blend (1) agree with these, else 0; and, for that generation, the kept
// screen position of a label whose bone-less anchor is made from the same values as then.
uint32_t findLabelProjectionGeneration(const Camera& camera, const kj::Rect2i& viewport, float blend) noexcept;
bool findKeptLabelProjection(uint32_t generation, const TransformComponent& transform,
                             const InstanceComponent* instance, const LabelComponent& label, float& screenX,
                             float& screenY, float& depth) noexcept;

// The distance between the two transforms' centres (position plus the turned centre offset).
float getTransformCenterDistance(const TransformComponent& a, const TransformComponent& b) noexcept;

// Where the label hangs, blend of the way from the last step's pose to the current one: at its
// bone when the instance has it, else at the entity's centre; then moved by the label's offsets.
kj::Vector3<float> getEntityLabelAnchor(const TransformComponent& transform, const InstanceComponent* instance,
                                        const LabelComponent& label, float blend);

// Appends the ids of the physics view's entities named in allowInteractionThroughEntities, name by
// name, in view order.
void collectEntityIdsByName(const InteractionComponent& interaction, kj::Array<int>& ids);

// Whether nothing but the ignored entities stands between the camera and the point; a point
// within 0.7 of the camera counts as hidden.
bool hasLabelLineOfSight(const Camera& camera, const kj::Vector3<float>& point, kj::PhysicsContext& physics,
                         const kj::Array<int>& ignoredIds);

// Whether the AI holds the player in its aggro list as aggroed at or threatened.
bool isThreateningPlayer(const AIControlComponent* ai) noexcept;

// The verb shown for the interaction of the player's focused entity (empty for any other entity,
// and for FocusOnly). The optional components are null when the entity lacks them; a Steal also
// gives the label's steal colour and the interaction's steal bone when asked for.
kj::String getInteractionVerb(const int& entityId, const InteractionComponent& interaction, const LabelComponent* label,
                              const ItemComponent* item, const DialogueComponent* dialogue,
                              const CinematicCameraComponent* cinematicCamera,
                              const CharacterTransformationComponent* transformation,
                              const InteractionComponent& playerInteraction, const InventoryComponent* playerInventory,
                              kj::RGBA* stealColour, kj::String* stealBone);
