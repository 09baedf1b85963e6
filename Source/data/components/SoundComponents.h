#pragma once
// Sound components.
#include "engine/entity/Component.h"

class SoundComponent : public kj::Component<SoundComponent> {
    KJ_COMPONENT(SoundComponent)
    KJ_ZERO_FILLED
};

class EventSoundComponent : public kj::Component<EventSoundComponent> {
    KJ_COMPONENT(EventSoundComponent)
    KJ_ZERO_FILLED
};

class SensorSoundComponent : public kj::Component<SensorSoundComponent> {
    KJ_COMPONENT(SensorSoundComponent)
    KJ_ZERO_FILLED
};

class SensorParticleComponent : public kj::Component<SensorParticleComponent> {
    KJ_COMPONENT(SensorParticleComponent)
};
