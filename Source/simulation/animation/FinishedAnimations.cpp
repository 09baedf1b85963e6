/*
 * Starts the next overlay on living, visible characters whose last one is over, and drops
 * part-body playbacks that have ended. For each row removeFinishedAnimations tests life, the
 * running overlay and the delay, then chooseOverlay turns quest flags and drunkenness into a clip
 * name and startOverlay loads that clip and draws a new delay. The delay is set and tested here
 * but not counted down.
 */
#include "simulation/animation/FinishedAnimations.h"

#include "data/QuestStorage.h"
#include "data/components/ComponentTypes.h"
#include "engine/math/Random.h"
#include "simulation/TickViews.h"
#include "simulation/animation/AnimationSelection.h"

#include <cstring>

namespace {

// Animation and instance are required. Health, inventory and motion may be null, so code that
// reads them tests first or passes the null on.
struct OverlayViewCursor {
    AnimationComponent* animation;
    InstanceComponent* instance;
    HealthComponent* health;
    InventoryComponent* inventory;
    CharacterMotionComponent* motion;
    kj::Entity* entity;
    void fetch(const kj::Entity& e)
    {
        animation = kj::requiredComponent<AnimationComponent>(e);
        instance = kj::requiredComponent<InstanceComponent>(e);
        health = kj::optionalComponent<HealthComponent>(e);
        inventory = kj::optionalComponent<InventoryComponent>(e);
        motion = kj::optionalComponent<CharacterMotionComponent>(e);
    }
    using Fields = kj::CursorFields<AnimationComponent, InstanceComponent, HealthComponent, InventoryComponent,
                                    CharacterMotionComponent>;
};

using OverlayViewType = tick::RequiringView<OverlayViewCursor, AnimationComponent, InstanceComponent>;

OverlayViewType& overlayView()
{
    static OverlayViewType view;
    return view;
}

bool isAlive(const HealthComponent* health)
{
    // A character without a health component counts as alive. Health 10 with healthDamageTaken 10
    // leaves 0, which is already dead even while isNowDead is unset.
    return !health || (!health->isNowDead && health->health - health->healthDamageTaken > 0.0f);
}

// The overlay to play now, or null for none.
const char* chooseOverlay(const OverlayViewCursor& row, const kj::Set<kj::String>& flags, bool closeEyes)
{
    // Before the song flag is set, EndingCloseEyes does not select CloseEyes. After it,
    // drunkenness no longer matters and closing the eyes wins over EndingDontBlink.
    if (!flags.contains(kj::String("EndingSongStarts"))) {
        const bool isDrunk = row.motion && row.motion->drunkenness > 0.5f;
        return isDrunk && getAnimation(*row.animation, row.inventory, "DrunkEyes") ? "DrunkEyes" : "Random";
    }
    if (closeEyes)
        return "CloseEyes";
    return flags.contains(kj::String("EndingDontBlink")) ? nullptr : "Random";
}

void startOverlay(const OverlayViewCursor& row, const char* name, bool holdsLastFrame)
{
    static kj::Random random;
    AnimationComponent& animation = *row.animation;
    refillVariantBag(animation, row.inventory, name, false);
    animation.randomPlayback = AnimationPlaybackInfo();
    animation.randomPlayback.animation = getAnimation(animation, row.inventory, name);
    const AnimationInfo* clip = animation.randomPlayback.animation;
    // With no clip the delay keeps its old value, so a spent delay lets the next pass try again.
    if (!clip)
        return;
    // Shut eyes never finish.
    animation.randomPlayback.holdAtEnd = holdsLastFrame;
    // An intervalRange of 2 to 6 and a draw of 0.25 give a delay of 3.
    animation.randomPlaybackDelayTimer =
        clip->intervalRange.x + random.nextUnit() * (clip->intervalRange.y - clip->intervalRange.x);
}

} // namespace

void removeFinishedAnimations(const QuestStorage& quests)
{
    const kj::Set<kj::String>& flags = quests.questFlags;
    const bool closeEyes = flags.contains(kj::String("EndingCloseEyes"));
    for (const OverlayViewCursor& row : overlayView()) {
        if (row.instance->isCulled || row.instance->isHidden)
            continue;
        AnimationComponent& animation = *row.animation;
        const AnimationPlaybackInfo& overlay = animation.randomPlayback;
        const bool isOverlayRunning = overlay.animation && !overlay.isFinished();
        // closeEyes skips the delay but still waits for a running overlay to end.
        if (isAlive(row.health) && !isOverlayRunning && (animation.randomPlaybackDelayTimer <= 0.0f || closeEyes))
            if (const char* name = chooseOverlay(row, flags, closeEyes))
                startOverlay(row, name, std::strcmp(name, "CloseEyes") == 0);
        kj::Array<kj::SharedPtr<AnimationPlaybackInfo>>& playbacks = animation.secondaryPlaybacks;
        // The index stays put after a removal so that the entry now in that place is checked too.
        // This cleanup also runs for dead characters.
        for (int32_t i = 0; i < playbacks.count();) {
            const AnimationPlaybackInfo* playback = playbacks[i].get();
            if (!playback || !playback->animation || playback->isFinished())
                playbacks.removeAt(i);
            else
                ++i;
        }
    }
}
