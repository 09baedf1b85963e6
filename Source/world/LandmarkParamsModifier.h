#pragma once
// The world's changes to a landmark's description, applied by the generators right after the
// landmark is loaded: the modifier filed under the landmark's file name, when there is one,
// replaces the clue radius, the four name display flags, the name, the short description and,
// unless it is Unset, the landscape.
#include "engine/core/Hash.h"
#include "engine/core/String.h"
#include "world/WorldModifiers.h"
#include "worldgen/GenLandmarkParams.h"

void applyLandmarkModifier(GenLandmarkParams& landmark, const kj::Hash<kj::String, LandmarkModifier>& modifiers);
