#pragma once
// Far texts: the short remarks talking characters and objects show in their labels, changing
// over time. Each tick, every entity with a dialogue and a label first chooses the far-text set
// that applies now (the last set whose conditions hold; sets with an id are chosen only by
// dialogue choices), then advances that set's texts on its timer and writes the next one, its
// markup expanded, into the label.
//
//   updateFarTexts(world, dt);   // tick step 15
//
// Markup in a text: "<DELAY>2.5</DELAY>" is removed and makes that text stay 2.5 seconds (a
// delay that is not a finite number keeps the set's farTextChangeDelay);
// "<SINGLE_ITEM_ON_AREA>word</SINGLE_ITEM_ON_AREA>" becomes the display name of the first item
// lying on the area the entity's inventory reaches, or the word when none lies there. A closing
// tag counts only after its opening tag. Main thread only.
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "simulation/WorldBubble.h"

struct FarTextMarkup {
    kj::String text;
    float delay = 0.0f;
};

// The text with its markup expanded; itemName is the single item's display name, or null.
FarTextMarkup expandFarTextMarkup(const kj::String& text, float defaultDelay, const kj::String* itemName);

void updateFarTexts(WorldBubble::Impl& world, float dt);
