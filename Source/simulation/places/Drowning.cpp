/*
 * Counts how long characters stay out of breath under water, then saves or kills them.
 * updateDrowning walks the health rows; once a player's time reaches the rescue limit, its place
 * is matched to a rescue, which opens a portal or asks for a teleport and starts a text. The time
 * lives in the health component and carries over from tick to tick. The intro rule has to run
 * earlier in the same tick, because the drowning rule reads its result from the tick context.
 */
#include "simulation/places/Drowning.h"

#include "data/components/ComponentTypes.h"
#include "game/RegisteredView.h"
#include "game/SharedViews.h"
#include "simulation/WorldBubbleImpl.h"
#include "simulation/WorldTick.h"
#include "simulation/places/WakeUp.h"
#include "worldgen/WorldMap.h"

#include <algorithm>

namespace {

HUDComponent* firstHud() noexcept
{
    shared::HUDViewType& huds = registeredView(shared::hudView);
    return huds.isEmpty() ? nullptr : huds[0].hud;
}

// The first exit portal whose world's name holds part; null when none does.
ExitPortalComponent* findExitPortal(const char* part)
{
    for (const shared::PortalViewType::Cursor& row : registeredView(shared::portalView))
        if (row.exitPortal->world.identifier.contains(part))
            return row.exitPortal;
    return nullptr;
}

// How a drowning player is saved where it is: through a portal or to an entrance, with a text.
struct Rescue {
    const char* textSequence = nullptr;
    const char* portalWorld = nullptr;
    const char* entrance = nullptr;
    const char* flagAtTextEnd = nullptr;
};

// The bonfire world is tested before the quest's areas, so it wins when both match. A null quest
// counts as being in no area, and an empty Rescue means the place saves nobody.
Rescue rescueAt(const WorldMap* map, const QuestComponent* quest)
{
    const auto isInArea = [quest](const char* area) { return quest && quest->currentAreas.contains(kj::String(area)); };
    if (map && map->worldId.filename.contains("World-Intro-Bonfire"))
        return {"YouDrownInSamarkand", nullptr, "Entrance_Fox", nullptr};
    if (isInArea("Area_FrozenLake_WaterPassage"))
        return {"YouDrownInFrozenLake", "Interior-BelowWater", nullptr, nullptr};
    if (isInArea("Area_ElvenCitadel_Well"))
        return {"YouDrownInElvenCitadel", nullptr, "Entrance_Well", "RescuedFromDrowningInElvenCitadel"};
    return {};
}

// The rescue of a player 2 s under water; true when it was saved.
bool rescue(WorldBubble::Impl& world, const shared::HealthViewType::Cursor& row)
{
    const Rescue place = rescueAt(world.worldMap, row.quest);
    bool isRescued = false;
    // A portal rescue counts only when the portal is found; otherwise the time under water runs on
    // towards death.
    if (place.portalWorld) {
        if (ExitPortalComponent* portal = findExitPortal(place.portalWorld)) {
            portal->isOpen = true;
            isRescued = true;
        }
    } else if (place.entrance) {
        row.playerControl->teleportToEntrance = place.entrance;
        row.playerControl->isCameraOrientedToPlayerOnTeleport = true;
        isRescued = true;
    }
    HUDComponent* hud = firstHud();
    if (place.textSequence && hud && world.hooks.startText) {
        world.hooks.startText(kj::String(place.textSequence));
        if (place.flagAtTextEnd) {
            hud->setFlagsAtTextSequenceEnd.removeAll();
            hud->setFlagsAtTextSequenceEnd.append(kj::String(place.flagAtTextEnd));
        }
    }
    return isRescued;
}

} // namespace

void updateDrowning(WorldBubble::Impl& world, float dt, bool isIntroWakingUp)
{
    if (registeredView(shared::waterView).isEmpty())
        return;
    const HudFadeState fade = world.hooks.fade();
    if (fade.hasActiveCaption || fade.waitBeforeFadeOut > 0.0f)
        return;
    for (const shared::HealthViewType::Cursor& row : registeredView(shared::healthView)) {
        if (!row.characterMotion)
            continue;
        HealthComponent& health = *row.health;
        // One tick with the head above water starts the count again from zero; a row without
        // stamina has no breath to run out of.
        if (row.characterMotion->submergedAmount < 1.0f || !row.stamina) {
            health.drowningTime = 0.0f;
            continue;
        }
        StaminaComponent& stamina = *row.stamina;
        // With stamina 100, maxStaminaSpent 20 and staminaSpent 80 the breath is 0, and time
        // starts to count.
        const float breath = stamina.stamina - stamina.maxStaminaSpent - stamina.staminaSpent;
        if (!(breath <= 0.0f) || isIntroWakingUp)
            continue;
        health.drowningTime += dt;
        health.isDrowning = true;

        bool isRescued = false;
        if (row.playerControl && health.drowningTime >= kDrowningRescueSeconds)
            isRescued = rescue(world, row);
        if (isRescued) {
            health.isDrowning = false;
            // Leaves at least 30% of the usable stamina: with 100 and 20 as above the cap is 0.7 *
            // 80 = 56, so breath is 24. Without it the next tick would find the player out of
            // breath with its time still past 2 s, and rescue it again.
            stamina.staminaSpent = std::min(stamina.staminaSpent, 0.7f * (stamina.stamina - stamina.maxStaminaSpent));
        } else if (health.drowningTime >= kDrowningDeathSeconds) {
            health.healthDamageTaken = health.health;
            health.invulnerable = false;
        }
    }
}

void installDrowningRules(TickRules& rules)
{
    rules[TickRule::IntroWakeUp] = [](TickContext& tick) {
        tick.isIntroWakingUp = updateIntroWakeUp(tick.world, tick.dt);
    };
    rules[TickRule::Drowning] = [](TickContext& tick) { updateDrowning(tick.world, tick.dt, tick.isIntroWakingUp); };
}
