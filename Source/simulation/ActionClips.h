#pragma once
// The clip lookups of the action and overlay rules: a clip name, replaced by the items of an
// inventory (an item in use through its use and equip overrides, one merely held through its equip
// overrides; earlier slots win), then the current variant from the name's bag of variants.
//
//   moveClipVariantOn(animation, nullptr, "Swing", true);    // the next variant
//   const AnimationInfo* clip = currentClipVariant(animation, nullptr, "Swing");
#include <cstdint>

class AnimationComponent;
class AnimationInfo;
class InventoryComponent;

// The clip name the inventory's items put in place of name, or name itself.
const char* clipNameOverride(const InventoryComponent& inventory, const char* name);

// The variant at the end of the name's bag (a first call fills the bag in order, so variant 0
// comes first); null when the model has no such clip. The bag is not moved on.
const AnimationInfo* currentClipVariant(AnimationComponent& animation, const InventoryComponent* inventory,
                                        const char* name);

// Moves the name's bag on by one variant; an empty or last-variant bag is filled again with every
// variant (shuffled when asked). Nothing for a clip the model does not have.
void moveClipVariantOn(AnimationComponent& animation, const InventoryComponent* inventory, const char* name,
                       bool shuffle);
