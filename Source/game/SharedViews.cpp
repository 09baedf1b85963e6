/*
 * Defines the entity views shared across the game and routes the physics engine's kinematic
 * touches to the touched entity's physics component. The views are globals of one source file, so
 * they are constructed from top to bottom; moving a line changes the order of notices.
 */
#include "game/SharedViews.h"

#include "engine/physics/PhysicsContext.h"

namespace shared {

// Built in this order before main: the registration order is the order of every notice.
PointLightViewType pointLightView;
DummyViewType dummyView;
WeaponTrailViewType weaponTrailView;
CameraViewType cameraView;
TransformViewType transformView;
CameraFollowViewType cameraFollowView;
FirstPersonCameraViewType firstPersonCameraView;
ThirdPersonCameraViewType thirdPersonCameraView;
PlayerViewType playerView;
PlayerConfigViewType playerConfigView;
HealthViewType healthView;
ItemViewType itemView;
AttachmentViewType attachmentView;
FactionViewType factionView;
InteractionViewType interactionView;
PhysicsViewType physicsView;
HUDViewType hudView;
WeatherViewType weatherView;
WaterViewType waterView;
SensorParticleViewType sensorParticleView;
ParticleViewType particleView;
MasterViewType masterView;
FollowerViewType followerView;
DisplayMessageViewType displayMessageView;
EquipperViewType equipperView;
ObjectBoundsViewType objectBoundsView;
AIViewType aiView;
LabelViewType labelView;
FollowViewType followView;
InstanceViewType instanceView;
CharacterMotionViewType characterMotionView;
QuestViewType questView;
TransformationViewType transformationView;
DigSpotViewType digSpotView;
TransitionViewType transitionView;
DialogueViewType dialogueView;
InventoryViewType inventoryView;
DebugMotionViewType debugMotionView;
PortalViewType portalView;
EntrancePortalViewType entrancePortalView;
NameViewType nameView;

// The user pointer must be the very PhysicsViewType that connectKinematicTouches registered, as
// the cast is unchecked. An id with no row, or a row without a physics component, is ignored.
// Being noexcept, an exception from the component would end the program.
void onKinematicBodyTouched(void* user, int32_t physicsId) noexcept
{
    const PhysicsViewCursor* row = static_cast<const PhysicsViewType*>(user)->find(physicsId);
    if (row && row->physics)
        row->physics->onTouchedWhileKinematic();
}

void connectKinematicTouches(kj::PhysicsContext& context) noexcept
{
    // The view is a global, so the pointer given to the context stays valid throughout main.
    context.setKinematicTouchHandler(&onKinematicBodyTouched, &physicsView);
}

} // namespace shared
