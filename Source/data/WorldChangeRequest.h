#pragma once
// A pending change of world: where the player goes (a world, an entrance or an explicit place)
// and where the request was made, so that the way back is known. The live world, dialogue
// outcomes and the map screen fill it; a ScreenTransitionComponent carries one while its fade
// runs. A plain record: not reflected, never stored, copied and destroyed member by member (the
// world ids with both of their strings).
#include "data/WorldId.h"
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

struct WorldChangeRequest {
    // The target world; its filename may be "<ORIGINATOR>", the world the player came from.
    WorldId world;
    // The entrance to arrive at; when empty, position (and orientation) place the player.
    kj::String entrance;
    kj::Maybe<kj::Vector3<float>> position;
    kj::Maybe<kj::Quaternion> orientation;
    // Among entrances of the same name, the one nearest to this is chosen.
    kj::Maybe<kj::Vector3<float>> entrancePosition;
    kj::String objectNameMappingType;
    // The remaining stages of a compound world.
    kj::Array<CompoundWorldDesc> compoundWorldDescs;
    kj::Array<kj::String> flagsToSet;
    kj::Array<kj::String> flagsToRemove;

    // Where the request was made.
    WorldId originatorWorldId;
    kj::String originatorLandmarkId;
    kj::Maybe<kj::Vector3<float>> originatorPlayerPosition;
    kj::Maybe<kj::Quaternion> originatorPlayerOrientation;
    kj::Maybe<kj::Vector3<float>> originatorEntrancePosition;
};
