#pragma once
// The choice of every animated entity's primary clip from its state (death, levitation,
// floating, being carried, aiming, threatening, jumping, eating, walking, sliding, riding,
// idling), left in its AnimationComponent for the per-frame animation update. Clips are looked up
// by name after the held items' overrides, from a bag of variants per name; a figure that plays
// nothing yet falls back from a clip its model lacks to one it has:
//
//   const AnimationInfo* walk = getAnimation(animation, &inventory, "Walk");   // current variant
//   refillVariantBag(animation, &inventory, "Walk", true);                     // move the bag on
//   AnimationSelector::update(physics, quests, false);                          // once per tick
#include <cstdint>

class ActionComponent;
class AnimationComponent;
class AnimationInfo;
class CharacterMotionComponent;
class HeadTrackingComponent;
class InventoryComponent;
class QuestStorage;
namespace kj {
class PhysicsContext;
}

// The replacement of a clip name by the items in the inventory's slots (earlier slots win): an
// item in use through its use table, then its equip table; name itself when none replaces it.
const char* getAnimationNameOverride(const InventoryComponent& inventory, const char* name);

// The current variant of the named clip (after the inventory's overrides), null when the model
// lacks it. Creates the name's bag, unshuffled, on first use; never moves it on.
AnimationInfo* getAnimation(AnimationComponent& animation, const InventoryComponent* inventory, const char* name);

// Moves the bag of the named clip on to its next variant; an empty or spent bag is refilled with
// every variant, last index first, shuffled when asked. Returns the bag's new count; 0 and no
// change when the model lacks the clip.
int32_t refillVariantBag(AnimationComponent& animation, const InventoryComponent* inventory, const char* name,
                         bool shuffle);

class AnimationSelector {
public:
    // The action rules the selection starts and stops; unset, nothing is started or stopped.
    using StartActionByName = void (*)(const char* name, ActionComponent& actions, InventoryComponent* inventory);
    using StopActionsByName = void (*)(kj::PhysicsContext* physics, const char* name, int32_t entityId,
                                       CharacterMotionComponent* motion, HeadTrackingComponent* tracking,
                                       AnimationComponent& animation, ActionComponent& actions, bool applyCooldown);
    static inline StartActionByName s_startActionByName = nullptr;
    static inline StopActionsByName s_stopActionsByName = nullptr;

    // Chooses the next primary clip of every entity with an AnimationComponent. With
    // onlyNewEntities, only entities not chosen for before, and a clip chosen for a standing one
    // starts playing at once. physics is handed only to the action stops.
    static void update(kj::PhysicsContext* physics, const QuestStorage& quests, bool onlyNewEntities);
};
