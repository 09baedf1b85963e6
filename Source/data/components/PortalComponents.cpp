#include "data/components/PortalComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(ExitPortalComponent);
KJ_REGISTER_COMPONENT(EntrancePortalComponent);
KJ_REGISTER_COMPONENT(WaterComponent);
KJ_REGISTER_COMPONENT(ScreenTransitionComponent);
KJ_REGISTER_COMPONENT(FocusBoneComponent);
KJ_REGISTER_COMPONENT(SleepComponent);
KJ_REGISTER_COMPONENT(GrowthComponent);
KJ_REGISTER_COMPONENT(CinematicCameraComponent);
KJ_REGISTER_COMPONENT(TimeAndWeatherChangerComponent);
KJ_REGISTER_COMPONENT(TeleportComponent);
