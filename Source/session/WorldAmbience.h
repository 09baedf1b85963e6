#pragma once
// The ambience of a running frame: which ambience descriptions of the sound settings are heard at
// the player's place and time (name gates for the world, its landmarks and areas, drunkenness and
// dreams; landscape, forest, biome and flag requirements; the main world heard muffled from an
// interior; interiors heard through a nearby door), how they mix (ReplacePrev, KeepPrev, EqPrev),
// the dimming of the endings, which one may start random sounds, then every description's slots,
// the music and the conversation sounds.
//
//   AmbienceFrame frame;                   // filled from the world and the player
//   updateWorldAmbience(worldDt, context.soundParams, frame, audible, isDreamAmbiencePending, audio);
//
// The selection is rebuilt in every running frame; what lasts is the playback state inside the
// records, the dream flag and the list of the main world's audible ambiences (saved with the
// game). Main thread only.
#include "worldgen/BiomeParams.h"
#include "worldgen/Forest.h"
#include "engine/core/Array.h"
#include "engine/core/Set.h"
#include "engine/core/String.h"
#include "engine/math/Vector.h"

class GameAudio;
class PlayerControlComponent;
class SoundParams;
class TimeParams;
struct WorldMapArea;

// What the step reads of the world and the player in one frame.
struct AmbienceFrame {
    float hour = 8.0f;
    const TimeParams* time = nullptr; // null: the defaults
    kj::Vector3<float> listener;      // the live world's reference position
    LandscapeId landscape = LandscapeId::Unset;
    ForestId forest = ForestId::Unset;
    const kj::String* biomeName = nullptr; // null: no biome under the listener
    kj::String worldFileName;              // of the world map's world
    const kj::String* landmarkId = nullptr; // of the landmark under the player
    const kj::Array<WorldMapArea*>* areas = nullptr; // the areas at the player
    bool isInterior = false;
    bool isOutsideAllowed = true; // the interior lets the outside world be heard
    float outsideCutOffHz = 200.0f;
    bool isButterflyDream = false;
    bool isMainWorld = true; // no originating world: the continent
    const kj::Set<kj::String>* flags = nullptr;
    // The player (null: none), its drunkenness when it has a motion component, and whether a
    // caption is shown.
    PlayerControlComponent* player = nullptr;
    bool hasDrunkenness = false;
    float drunkenness = 0.0f;
    bool hasActiveCaption = false;
};

// One frame of the world's ambience; audible is the main world's audible-ambience list.
void updateWorldAmbience(float dt, SoundParams& params, const AmbienceFrame& frame, kj::Array<kj::String>& audible,
                         bool& isDreamAmbiencePending, GameAudio& audio);
