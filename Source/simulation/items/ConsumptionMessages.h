#pragma once
// The message that tells what eating or drinking something did, shown by the inventory screen
// and by the world's item use alike.
#include "engine/core/Hash.h"
#include "engine/core/String.h"

using DissolvedTemplates = kj::Hash<kj::String, bool, unsigned short>;

// Shows at most one message on the first display-message entity: "You feel different." for
// experience under 100 (none from 100), "You feel nauseous." for a drink at its most, else what
// the item tasted like ("The <name> was delicious.", "The <name> burns in your stomach." for a
// dissolved one).
void reportConsumptionEffects(float drunkenness, float maxDrunkenness, float experience, kj::String itemName,
                              bool isProperNoun, const kj::String& templateName,
                              const DissolvedTemplates& dissolvedTemplates);
