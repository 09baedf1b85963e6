#pragma once
// The component classes in type-id order: a class's type id is its position in this list, so
// the ids do not depend on how the linker orders files. The order never changes: archives, views
// and entity masks name components by these ids.
//
// KJ_COMPONENT_TYPES(X) calls X(Class) once per class, id 0 first.
#include "engine/reflection/Reflection.h"

#include <cstdint>
#include <type_traits>

// clang-format off
#define KJ_COMPONENT_TYPES(X) \
    X(TransformComponent) \
    X(CameraComponent) \
    X(FirstPersonCameraComponent) \
    X(ThirdPersonCameraComponent) \
    X(InteractionCameraComponent) \
    X(PlayerControlComponent) \
    X(PickUpThrowComponent) \
    X(FactionComponent) \
    X(DialogueComponent) \
    X(QuestComponent) \
    X(SpawnerComponent) \
    X(ActionComponent) \
    X(FollowComponent) \
    X(StompComponent) \
    X(SightComponent) \
    X(HideComponent) \
    X(WaveAnimationComponent) \
    X(HealthChangeComponent) \
    X(AIControlComponent) \
    X(PhysicsComponent) \
    X(DebugMotionComponent) \
    X(CharacterMotionComponent) \
    X(HoppingAnimationComponent) \
    X(CameraFollowComponent) \
    X(AnimationComponent) \
    X(PointLightComponent) \
    X(DirectionalLightComponent) \
    X(CascadeShadowComponent) \
    X(FogComponent) \
    X(MapSplatComponent) \
    X(MapMarkerComponent) \
    X(InventoryIconComponent) \
    X(HeadTrackingComponent) \
    X(PostProcessConfigComponent) \
    X(WeatherComponent) \
    X(InstanceComponent) \
    X(StaticInstanceComponent) \
    X(HealthComponent) \
    X(StaminaComponent) \
    X(PlayerComponent) \
    X(PlayerConfigComponent) \
    X(LabelComponent) \
    X(HUDComponent) \
    X(ExpirationComponent) \
    X(NameComponent) \
    X(InventoryComponent) \
    X(WeaponTrailComponent) \
    X(AttachmentSpawnerComponent) \
    X(AttachmentComponent) \
    X(CrosshairComponent) \
    X(EatComponent) \
    X(ItemComponent) \
    X(InteractionComponent) \
    X(StatComponent) \
    X(SoundComponent) \
    X(EventSoundComponent) \
    X(SensorSoundComponent) \
    X(SensorParticleComponent) \
    X(CollisionDamageComponent) \
    X(MoneyComponent) \
    X(LootDropComponent) \
    X(DisplayMessageComponent) \
    X(LevelUpComponent) \
    X(ExperienceComponent) \
    X(ExitPortalComponent) \
    X(EntrancePortalComponent) \
    X(WaterComponent) \
    X(ScreenTransitionComponent) \
    X(FocusBoneComponent) \
    X(FormationComponent) \
    X(MageComponent) \
    X(HealerComponent) \
    X(CharacterTransformationComponent) \
    X(CharacterUndoTransformationComponent) \
    X(CategoryComponent) \
    X(LureComponent) \
    X(BossComponent) \
    X(PhaseComponent) \
    X(CycleComponent) \
    X(ProjectileComponent) \
    X(SpawnBoundingBoxComponent) \
    X(SleepComponent) \
    X(MineComponent) \
    X(MineSeekerComponent) \
    X(DigSpotComponent) \
    X(GrowthComponent) \
    X(CinematicCameraComponent) \
    X(DartingComponent) \
    X(DefensePointComponent) \
    X(TreasureLocatorComponent) \
    X(SwarmTargetComponent) \
    X(SwarmComponent) \
    X(TimeAndWeatherChangerComponent) \
    X(EldestKingComponent) \
    X(TeleportComponent) \
    X(ParticleGlobalForceComponent) \
    X(ParticleLocalForceComponent) \
    X(ParticleLineForceComponent) \
    X(ParticleComponent)
// clang-format on

// Every component class and its type getter are declared here, so that any class can name
// another's type id or type object.
#define KJ_DECLARE_COMPONENT_TYPE(Type)                                                                                 \
    class Type;                                                                                                        \
    KJ_DECLARE_CLASS(Type);
KJ_COMPONENT_TYPES(KJ_DECLARE_COMPONENT_TYPE)
#undef KJ_DECLARE_COMPONENT_TYPE

namespace kj {

// Number of component classes.
inline constexpr uint32_t kComponentTypeCount = 0
#define KJ_COUNT_COMPONENT_TYPE(Type) +1
    KJ_COMPONENT_TYPES(KJ_COUNT_COMPONENT_TYPE)
#undef KJ_COUNT_COMPONENT_TYPE
    ;

// Marks a class that is not in the list.
inline constexpr uint32_t kNoComponentTypeId = 0xFFFFFFFFu;

// The type id of component class T: its position in KJ_COMPONENT_TYPES.
template <class T>
consteval uint32_t componentTypeIdOf()
{
    uint32_t id = 0;
#define KJ_COMPONENT_TYPE_ID(Type)                                                                                      \
    if (std::is_same_v<T, ::Type>)                                                                                     \
        return id;                                                                                                     \
    ++id;
    KJ_COMPONENT_TYPES(KJ_COMPONENT_TYPE_ID)
#undef KJ_COMPONENT_TYPE_ID
    return kNoComponentTypeId;
}

} // namespace kj
