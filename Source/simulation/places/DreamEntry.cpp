/*
 * Builds a world change request and hands it to the first screen-transition entity, then puts two
 * dream lines on the first HUD. The originator fields are read from the map and the player at the
 * moment of the call, while the old world is still the current one. The check for a transition
 * stands before the text and the player's dream flag, so neither appears without a request under
 * way.
 */
#include "simulation/places/DreamEntry.h"

#include "data/TextSequence.h"
#include "data/WorldChangeRequest.h"
#include "data/components/ComponentTypes.h"
#include "game/SharedViews.h"
#include "worldgen/WorldMap.h"

namespace {

TextSequenceEntry dreamLine(const char* text)
{
    TextSequenceEntry entry;
    entry.text = text;
    entry.durationPerLetter = 0.0f;
    entry.duration = 3.0f;
    entry.wait = 1.5f;
    entry.fadeIn = 1.0f;
    entry.fadeOut = 1.0f;
    entry.waitAfterFadeOut = 2.0f;
    entry.fadeInAt = 0.0f;
    entry.normalAt = 0.0f;
    entry.fadeOutAt = 0.0f;
    entry.finishedAt = -1.0f;
    entry.isTimeline = false;
    entry.isOnSameScreen = false;
    return entry;
}

} // namespace

void requestDreamWorldChange(const kj::String& worldName, const kj::String& entranceName, const WorldMap& worldMap,
                             const shared::PlayerViewCursor* player)
{
    WorldChangeRequest request;
    request.world = WorldId(worldName);
    request.entrance = entranceName;
    request.originatorWorldId = worldMap.worldId;
    if (player) {
        const TransformComponent& transform = *player->transform;
        // Only x and y choose the landmark, so height plays no part; where there is none, the
        // request keeps its default landmark id.
        if (const WorldMapLandmark* landmark =
                worldMap.findLandmarkAt(kj::Vector2<float>(transform.position.x, transform.position.y)))
            request.originatorLandmarkId = landmark->landmarkId;
        request.originatorPlayerPosition = transform.position;
        request.originatorPlayerOrientation = transform.orientation;
    }
    if (shared::transitionView.isEmpty())
        return;
    // Overwrites a request already waiting on the transition, so the last caller wins.
    shared::transitionView[0].screenTransition->worldChangeRequest = request;
    showDreamText();
    if (player && player->playerControl)
        player->playerControl->isDreamPlayable = true;
}

void showDreamText()
{
    if (shared::hudView.isEmpty())
        return;
    HUDComponent& hud = *shared::hudView[0].hud;
    // The index goes back to the start together with the old entries: left at 4, say, it would lie
    // past the two new lines.
    hud.textSequenceEntryIndex = 0;
    hud.textSequence.clear();
    hud.textSequence.append(dreamLine("You dream."));
    hud.textSequence.append(dreamLine("You dream deeper."));
    hud.fadeKeepRequestDuration = 1.0f;
}
