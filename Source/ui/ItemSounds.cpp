/*
 * Picks a random eating or equipping sound for an item and formats the signed stat lines. Both
 * sound functions look the SoundComponent up by template name on each call and give their pick to
 * the Gui; only equipping has a fallback sound. The float formatter rounds and clamps, then hands
 * over to the integer one, so both give the same text.
 */
#include "ui/ItemSounds.h"

#include "data/components/SoundComponents.h"
#include "engine/gui/Gui.h"
#include "engine/math/Random.h"
#include "game/factory/EntityFactory.h"

#include <cmath>
#include <cstdlib>

namespace {

const char kDropSound[] = "menu/menu_drop.wav";

const SoundComponent* itemSounds(const kj::String& templateName, EntityFactory& entityFactory)
{
    const kj::String name = kj::String::format("%s_Sound", templateName.cStr());
    return entityFactory.getTemplateComponent<SoundComponent>(name.cStr());
}

} // namespace

bool playItemEatSound(const kj::String& templateName, EntityFactory& entityFactory, kj::Gui& gui)
{
    static kj::Random random;
    const SoundComponent* sounds = itemSounds(templateName, entityFactory);
    if (!sounds || sounds->eatSounds.isEmpty())
        return false;
    // The unsigned modulo keeps the index between 0 and count - 1, and the isEmpty check above
    // rules out a modulo by zero.
    const uint32_t index = random.nextU32() % uint32_t(sounds->eatSounds.count());
    gui.playSound(sounds->eatSounds[int32_t(index)].cStr(), sounds->eatSoundVolume, 1.0f);
    return true;
}

void playItemEquipSound(const kj::String& templateName, EntityFactory& entityFactory, kj::Gui& gui)
{
    static kj::Random random;
    const SoundComponent* sounds = itemSounds(templateName, entityFactory);
    if (!sounds || sounds->equipSounds.isEmpty()) {
        gui.playSound(kDropSound, 1.0f, 1.0f);
        return;
    }
    const uint32_t index = random.nextU32() % uint32_t(sounds->equipSounds.count());
    gui.playSound(sounds->equipSounds[int32_t(index)].cStr(), sounds->equipSoundVolume, 1.0f);
}

kj::String formatStatDelta(const char* label, int32_t value)
{
    if (value == 0)
        return kj::String();
    // Widened to 64 bits first, because the magnitude of -2147483648 does not fit an int32_t.
    const int64_t magnitude = std::llabs(int64_t(value));
    return kj::String::format("%s: %s%lld\n", label, value > 0 ? "+" : "-", (long long)magnitude);
}

kj::String formatStatDeltaFloat(const char* label, float value)
{
    const float rounded = std::floor(value + 0.5f);
    // Caught before the clamp, since fmin and fmax drop a NaN and would return the upper limit as
    // if it were a value.
    if (std::isnan(rounded))
        return kj::String();
    // Kept inside the int range, where the conversion is defined.
    return formatStatDelta(label, int32_t(std::fmax(-2147483520.0f, std::fmin(rounded, 2147483520.0f))));
}
