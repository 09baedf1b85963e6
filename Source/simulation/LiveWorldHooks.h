#pragma once
// What the live world asks of the layers above it and of the game rules it does not hold: the
// screen fades and captions of the heads-up display, text sequences, entrance teleports and the
// story's sounds. The
// world binds them when it makes the bubble; an empty one is passed over (no text starts, no one
// is moved), and an empty fade reads as no fade at all.
#include "engine/core/String.h"

#include <cstdint>
#include <functional>

class CharacterTransformation;
namespace kj {
class EntityTransaction;
}
namespace shared {
struct TransformationViewCursor;
}

// The heads-up display's screen-fade timers, counted down one after the other, and whether a
// caption shows.
struct HudFadeState {
    float waitBeforeFadeOut = 0.0f;
    float fadeOut = 0.0f;
    float fadeKeep = 0.0f;
    float fadeIn = 0.0f;
    bool hasActiveCaption = false;

    // The screen is held dark: faded out and not yet fading back in.
    bool isHeldDark() const noexcept { return fadeOut <= 0.0f && fadeKeep > 0.0f; }
};

struct LiveWorldHooks {
    std::function<HudFadeState()> screenFade;
    // Starts the named text sequence; false when none started.
    std::function<bool(const kj::String& name)> startText;
    // Moves the player at once (with a camera cut) to the entrance of that name in this world.
    std::function<void(const kj::String& entrance)> moveToEntrance;
    // Opens the map screen for a teleport of the type (such as "Altar").
    std::function<void(const kj::String& type)> openTeleportMap;
    // Shows the time of day after a new morning, with the default tint.
    std::function<void()> newMorning;
    // Plays the registered sound of that name once, not placed in the world.
    std::function<void(const kj::String& name, float volume)> playSound;
    // Plays the registered sound of that name looping, not placed in the world: the channel's id,
    // 0 for none; and stops the channel of an id.
    std::function<uint64_t(const kj::String& name, float volume)> playLoopingSound;
    std::function<void(uint64_t channel)> stopSound;
    // Saves the game at once.
    std::function<void()> saveGame;
    // Saves the game at once; gatherLostItems first gathers the items left lying in this world.
    std::function<void(bool gatherLostItems)> saveGameGathering;
    // Shows a caption on the heads-up display.
    std::function<void(const kj::String& text)> showCaption;
    // Plays on the current dream text of the text-sequence set.
    std::function<void()> continueDreamText;
    // The game's frame number.
    std::function<uint32_t()> frameNumber;
    // The world's environment update after the player's own actions moved it: the wake-up
    // placement, the weather and the terrain about the player.
    std::function<void()> updateEnvironment;
    // The game rules' updateCharacterTransformation: runs the transformation of the entity's row
    // when it is due and its conditions allow (worldTime in seconds; a hidden entity may run
    // those that require hiding); true when it ran.
    std::function<bool(kj::EntityTransaction& transaction, CharacterTransformation& transformation,
                       const shared::TransformationViewCursor& row, double worldTime, bool isWorldTransition,
                       bool isSleeping, bool isHidden)>
        updateCharacterTransformation;

    HudFadeState fade() const { return screenFade ? screenFade() : HudFadeState(); }
};
