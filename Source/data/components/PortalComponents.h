#pragma once
// Portal, transition and world-effect components.
#include "engine/entity/Component.h"

class ExitPortalComponent : public kj::Component<ExitPortalComponent> {
    KJ_COMPONENT(ExitPortalComponent)
};

class EntrancePortalComponent : public kj::Component<EntrancePortalComponent> {
    KJ_COMPONENT(EntrancePortalComponent)
};

class WaterComponent : public kj::Component<WaterComponent> {
    KJ_COMPONENT(WaterComponent)
};

class ScreenTransitionComponent : public kj::Component<ScreenTransitionComponent> {
    KJ_COMPONENT(ScreenTransitionComponent)
};

class FocusBoneComponent : public kj::Component<FocusBoneComponent> {
    KJ_COMPONENT(FocusBoneComponent)
};

class SleepComponent : public kj::Component<SleepComponent> {
    KJ_COMPONENT(SleepComponent)
};

class GrowthComponent : public kj::Component<GrowthComponent> {
    KJ_COMPONENT(GrowthComponent)
};

class CinematicCameraComponent : public kj::Component<CinematicCameraComponent> {
    KJ_COMPONENT(CinematicCameraComponent)
};

class TimeAndWeatherChangerComponent : public kj::Component<TimeAndWeatherChangerComponent> {
    KJ_COMPONENT(TimeAndWeatherChangerComponent)
};

class TeleportComponent : public kj::Component<TeleportComponent> {
    KJ_COMPONENT(TeleportComponent)
};
