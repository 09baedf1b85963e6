#pragma once
// Sound components.
#include "engine/entity/Component.h"

class SoundComponent : public kj::Component<SoundComponent> {
    KJ_COMPONENT(SoundComponent)
};

class EventSoundComponent : public kj::Component<EventSoundComponent> {
    KJ_COMPONENT(EventSoundComponent)
};

class SensorSoundComponent : public kj::Component<SensorSoundComponent> {
    KJ_COMPONENT(SensorSoundComponent)
};

class SensorParticleComponent : public kj::Component<SensorParticleComponent> {
    KJ_COMPONENT(SensorParticleComponent)
};
