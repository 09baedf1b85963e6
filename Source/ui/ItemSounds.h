#pragma once
// The sounds an item makes on the inventory screen, from the "<template>_Sound" template's
// SoundComponent (eatSounds, equipSounds and their volumes), and the signed stat lines of the
// item description ("Damage: +5\n"). Each sound kind draws its choice from a generator of its
// own, seeded on first use.
#include "engine/core/String.h"

#include <cstdint>

class EntityFactory;
namespace kj {
class Gui;
}

// One of the item's eating sounds; false when it has none.
bool playItemEatSound(const kj::String& templateName, EntityFactory& entityFactory, kj::Gui& gui);
// One of the item's equipping sounds, or "menu/menu_drop.wav" at full volume when it has none.
void playItemEquipSound(const kj::String& templateName, EntityFactory& entityFactory, kj::Gui& gui);

// "<label>: +<value>\n" or "<label>: -<magnitude>\n"; empty for 0.
kj::String formatStatDelta(const char* label, int32_t value);
// The same for floor(value + 0.5): 2.5 gives +3, -2.5 gives -2, 0.4 no line.
kj::String formatStatDeltaFloat(const char* label, float value);
