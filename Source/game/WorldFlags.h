#pragma once
// The world's flags and the conditions over them. Every change of a flag set goes through the
// four operations here, which log only real changes ("Set flag \"A\".", "Remove flag \"A\"."):
//
//   setFlag(quests.questFlags, kj::String("IntroStarted"));
//   if (areFlagConditionsMet(choice.requiredAllFlagsOnShow, choice.requiredAnyFlagOnShow,
//                            choice.forbiddenAnyFlagOnShow, choice.forbiddenAllFlagsOnShow, flags)) ...
//
// A condition is four lists, tested in the order forbidden-any, forbidden-all, required-all,
// required-any; four empty lists pass. Item names in the item conditions are template names or
// patterns (matchesNamePattern: "Key*" names Key and KeyOfTheTower). Main thread, or a world
// job's thread for the world it builds.
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"

class InventoryComponent;

void setFlag(kj::Set<kj::String>& flags, const kj::String& flag);
void removeFlag(kj::Set<kj::String>& flags, const kj::String& flag);
void setFlags(kj::Set<kj::String>& flags, const kj::Array<kj::String>& list);
void removeFlags(kj::Set<kj::String>& flags, const kj::Array<kj::String>& list);

// The lists after the first come as required-any, forbidden-any, forbidden-all.
bool areFlagConditionsMet(const kj::Array<kj::String>& requiredAll, const kj::Array<kj::String>& requiredAny,
                          const kj::Array<kj::String>& forbiddenAny, const kj::Array<kj::String>& forbiddenAll,
                          const kj::Set<kj::String>& flags);
// The same over the inventory's equipped items; with no inventory nothing is equipped.
bool areEquippedItemConditionsMet(const kj::Array<kj::String>& requiredAll, const kj::Array<kj::String>& requiredAny,
                                  const kj::Array<kj::String>& forbiddenAny, const kj::Array<kj::String>& forbiddenAll,
                                  const InventoryComponent* inventory);
// Whether an item slot holds an item whose template name matches the pattern.
bool isItemEquipped(const kj::String& pattern, const InventoryComponent* inventory);
// Whether a carried or an equipped item's template name matches the pattern.
bool hasItem(const kj::String& pattern, const InventoryComponent* inventory);
// Whether a player rides an entity named "PlayerWolfRider" that still exists.
bool isPlayerRidingWolf();
