#pragma once
// Drunken speech: the player's option texts slurred with the player's drunkenness D (0 = sober).
// Each word or separator after the first is changed with chance D / 2: pauses ("...") and
// hesitations (", uh,") come in, sentence marks change, and from D 0.6 on words go missing or are
// shouted; the end may get a new mark ("!" only from D 0.7) or, rarely, a long word repeated as a
// question. The character's own lines are never passed here.
//
//   addSpeechFiller(option.text, player.characterMotion->drunkenness);
//
// Both generators are process-wide, seeded from the clock on first use. Main thread only.
#include "engine/core/String.h"

// One draw from a process-wide generator: value in [0, 1) and the constant 1 (callers compare the
// draw with 1 minus a margin).
struct UnitFloatDraw {
    float value;
    float one;
};
UnitFloatDraw randomUnitFloat();

// ".", "?", "!", ",", ";", ":" or "...".
bool isPunctuationWord(const kj::String& word);

// Rewrites text at the drunkenness; an empty text or a drunkenness of 0 or less is left alone.
void addSpeechFiller(kj::String& text, float drunkenness);
