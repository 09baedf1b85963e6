#pragma once
// What the entity sounds keep for the whole process: per entity name (the entity's m_name), the
// index of the next sound of its SoundComponent's list, so that entities of one name play the
// list in turn. Emptied when the current world is torn down.
#include "engine/core/Hash.h"
#include "engine/core/String.h"

#include <cstdint>

// Read and advanced by the sound rule that plays a SoundComponent's list (not built yet).
extern kj::Hash<kj::String, int32_t> soundIndexByEntityName;
