/*
 * Fills the HUD's place and time captions and builds the clock text for the second. The place goes
 * up first and unconditionally; the two checks after it decide only about the time.
 */
#include "hud/LocationMessage.h"

#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "game/WorldFlags.h"
#include "hud/Hud.h"
#include "worldgen/WorldMap.h"

#include <cmath>

namespace {

constexpr float kTimeCaptionHold = 4.0f;

} // namespace

kj::String formatTimeOfDay(float hours)
{
    float t = std::isfinite(hours) ? std::fmod(hours, 24.0f) : 0.0f;
    if (t < 0.0f)
        t += 24.0f;
    int32_t h = int32_t(t);
    // A tiny negative hour plus 24 can round to exactly 24.0; h is then held at 23, minutes become
    // 60, and the carry below gives "12.00 a.m.".
    if (h > 23)
        h = 23;
    const int32_t minutes = int32_t(std::floor((t - float(h)) * 60.0f));
    // Adding 2 before dividing rounds to the nearest five: 23.98 has 58 minutes, step 12, and so
    // becomes hour 0.
    int32_t step = (minutes + 2) / 5;
    // The last two minutes of an hour read as the next hour.
    if (step >= 12) {
        step = 0;
        h = (h + 1) % 24;
    }
    const int32_t shown = h == 0 ? 12 : h > 12 ? h - 12 : h;
    return kj::String::format("%d.%s%d %s", shown, step < 2 ? "0" : "", step * 5, h < 12 ? "a.m." : "p.m.");
}

bool showLocationMessage(const kj::String& place, const WorldMap& map, HUD& hud)
{
    hud.captions[0].show(place);
    if (!map.isTimeDisplayAllowed)
        return false;
    shared::PlayerViewType& players = registeredView(shared::playerView);
    if (!players.isEmpty() && !hasItem(kj::String("Hourglass"), players[0].inventory))
        return false;
    hud.captions[1].show(formatTimeOfDay(map.timeOfDay));
    hud.captions[1].showTime = kTimeCaptionHold;
    return true;
}
