/*
 * Overwrites the landmark's fields in place; the copies are unconditional, so an empty name or
 * description in a modifier blanks the landmark's own.
 */
#include "world/LandmarkParamsModifier.h"

void applyLandmarkModifier(GenLandmarkParams& landmark, const kj::Hash<kj::String, LandmarkModifier>& modifiers)
{
    if (modifiers.count() == 0)
        return;
    const LandmarkModifier* modifier = modifiers.find(landmark.filename);
    if (!modifier)
        return;
    landmark.insideClueRadius = modifier->insideClueRadius;
    landmark.isNameDisplayedInWorld = modifier->isNameDisplayedInWorld;
    landmark.isNameDisplayedInSigns = modifier->isNameDisplayedInSigns;
    landmark.isNameAllowedInLocationTag = modifier->isNameAllowedInLocationTag;
    landmark.isNamePrefixedWithThe = modifier->isNamePrefixedWithThe;
    landmark.name = modifier->name;
    landmark.descriptionShort = modifier->description;
    // Unset means the modifier has no say, and the landscape loaded with the landmark stays.
    if (modifier->landscapeId != LandscapeId::Unset)
        landmark.landscapeId = modifier->landscapeId;
}
