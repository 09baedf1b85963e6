#pragma once
// Animation, light, environment and map components.
#include "engine/entity/Component.h"

class WaveAnimationComponent : public kj::Component<WaveAnimationComponent> {
    KJ_COMPONENT(WaveAnimationComponent)
};

class HoppingAnimationComponent : public kj::Component<HoppingAnimationComponent> {
    KJ_COMPONENT(HoppingAnimationComponent)
};

class AnimationComponent : public kj::Component<AnimationComponent> {
    KJ_COMPONENT(AnimationComponent)
};

class PointLightComponent : public kj::Component<PointLightComponent> {
    KJ_COMPONENT(PointLightComponent)
};

class DirectionalLightComponent : public kj::Component<DirectionalLightComponent> {
    KJ_COMPONENT(DirectionalLightComponent)
};

class CascadeShadowComponent : public kj::Component<CascadeShadowComponent> {
    KJ_COMPONENT(CascadeShadowComponent)
};

class FogComponent : public kj::Component<FogComponent> {
    KJ_COMPONENT(FogComponent)
};

class MapSplatComponent : public kj::Component<MapSplatComponent> {
    KJ_COMPONENT(MapSplatComponent)
};

class MapMarkerComponent : public kj::Component<MapMarkerComponent> {
    KJ_COMPONENT(MapMarkerComponent)
};

class InventoryIconComponent : public kj::Component<InventoryIconComponent> {
    KJ_COMPONENT(InventoryIconComponent)
};

class PostProcessConfigComponent : public kj::Component<PostProcessConfigComponent> {
    KJ_COMPONENT(PostProcessConfigComponent)
};

class WeatherComponent : public kj::Component<WeatherComponent> {
    KJ_COMPONENT(WeatherComponent)
};

class InstanceComponent : public kj::Component<InstanceComponent> {
    KJ_COMPONENT(InstanceComponent)
};

class StaticInstanceComponent : public kj::Component<StaticInstanceComponent> {
    KJ_COMPONENT(StaticInstanceComponent)
};
