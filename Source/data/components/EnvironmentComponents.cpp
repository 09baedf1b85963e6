#include "data/components/EnvironmentComponents.h"

#include "engine/math/VectorReflection.h"
#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(PointLightComponent);
KJ_REGISTER_COMPONENT(DirectionalLightComponent);
KJ_REGISTER_COMPONENT(CascadeShadowComponent);
KJ_REGISTER_COMPONENT(FogComponent);
KJ_REGISTER_COMPONENT(MapSplatComponent);
KJ_REGISTER_COMPONENT(MapMarkerComponent,
    KJ_FIELD(textureName),
    KJ_FIELD(useScaleRange),
    KJ_FIELD(scaleRange),
    KJ_FIELD(scale),
    KJ_FIELD(layer),
    KJ_FIELD(skip));
KJ_REGISTER_COMPONENT(InventoryIconComponent);
KJ_REGISTER_COMPONENT(PostProcessConfigComponent);
KJ_REGISTER_COMPONENT(WeatherComponent);
KJ_REGISTER_COMPONENT(InstanceComponent);
KJ_REGISTER_COMPONENT(StaticInstanceComponent);
