#pragma once
// Light, environment and map components.
#include "engine/core/String.h"
#include "engine/entity/Component.h"
#include "engine/math/Vector.h"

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

// An entity's icon on the world map.
class MapMarkerComponent : public kj::Component<MapMarkerComponent> {
    KJ_COMPONENT(MapMarkerComponent)

    kj::String textureName;
    // The scale is drawn from scaleRange (lower x, upper y) instead of taken from scale.
    bool useScaleRange = false;
    kj::Vector2<float> scaleRange{1.0f, 1.0f};
    float scale = 1.0f;
    // Drawing order, lower first.
    int32_t layer = 0;
    // Of every skip + 1 markers with one texture only the first stays; 0 or less keeps all.
    int32_t skip = 0;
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
