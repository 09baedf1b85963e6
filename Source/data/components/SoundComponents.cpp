#include "data/components/SoundComponents.h"

#include "engine/reflection/Reflect.h"

KJ_REGISTER_COMPONENT(SoundComponent);
KJ_REGISTER_COMPONENT(EventSoundComponent);
KJ_REGISTER_COMPONENT(SensorSoundComponent);
KJ_REGISTER_COMPONENT(SensorParticleComponent);
