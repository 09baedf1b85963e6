#pragma once
// Starting text sequences and dreams on the heads-up display. A named sequence plays one
// alternative of its pool; every alternative (and every dream) comes up once before any repeats,
// drawn from the shuffle bags kept in the set. The display plays the entries it is given.
//
//   if (startTextSequence(kj::String("WakeUpFromSamarkandDream"), world.textSequences, *hud)) ...
#include "engine/core/Array.h"
#include "engine/core/String.h"

#include <cstdint>

class HUDComponent;
class TextSequenceSet;

// Loads an alternative of the named pool into the display, with the fade of a text screen; false,
// and the display untouched, for an empty name, a missing pool or an empty one.
bool startTextSequence(const kj::String& name, TextSequenceSet& sequences, HUDComponent& hud);

// Loads a random dream: "You dream." and then the dream's lines on one screen. Nothing without
// dreams.
void startDream(TextSequenceSet& sequences, HUDComponent& hud);

// Fills an empty bag with 0 ... count - 1 in a mixed order; a bag that still holds indices is left
// as it is.
void refillShuffledIndices(kj::Array<int32_t>& bag, int32_t count);
