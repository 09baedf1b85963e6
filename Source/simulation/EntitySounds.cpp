#include "simulation/EntitySounds.h"

kj::Hash<kj::String, int32_t> soundIndexByEntityName;
