#pragma once
// Placing the player: the entrance a new game or a portal puts the player at, and the one step
// that creates the player entity (the configured character, the saved one or the one that waited
// while the hero dreamed; the story's face marks and the fall's helmet; the saved companions; the
// camera's heading). Job thread, on the entity database's current transaction.
//
//   if (!placePlayerAtEntrance(generator, factory, quests, {}, {}, "Start", {}, nullptr, false, world))
//       ...; // no player entity: the job fails
#include "engine/core/Array.h"
#include "engine/core/Maybe.h"
#include "engine/core/String.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"

#include <cstdint>

class EntityFactory;
struct GeneratorParams;
class QuestStorage;
struct SaveHeaderAndData;
namespace kj {
class Entity;
}
namespace shared {
struct EntrancePortalViewCursor;
}

// The field of view of the player camera, degrees; set from the camera template of a new game
// and kept with the saves.
extern float playerCameraFov;

// Adds the quest flag when it is missing, logging it; whether it was added.
bool setQuestFlag(QuestStorage& quests, const char* flag);

// The entrance rows whose name is exactly name, in view order; every row for an empty name.
kj::Array<const shared::EntrancePortalViewCursor*> findEntrancesByName(const kj::String& name);

// The camera heading of an orientation, degrees (0 for an orientation without a z turn).
float playerHeading(const kj::Quaternion& orientation);
// Writes that heading, and a pitch of -14, into the third-person rig of the first camera.
void setCameraYawFromOrientation(const kj::Quaternion& orientation);

// Chooses the place (the named entrance nearest the reference position, else the first; with no
// name the given position, else the first entrance; the origin when nothing matches) and spawns
// the player there. False only when no player entity was created.
bool placePlayerAtEntrance(const GeneratorParams& generator, EntityFactory& factory, QuestStorage& quests,
                           const kj::Maybe<kj::Vector3<float>>& position,
                           const kj::Maybe<kj::Quaternion>& orientation, const kj::String& entranceName,
                           const kj::Maybe<kj::Vector3<float>>& referencePosition, SaveHeaderAndData* save,
                           bool sleepsAfterWorld, const kj::String& worldName);

// Whether the save's player can be put into the world worldName: not when the shelved character
// would come back there from a saved player without persistent data (the reason then says so).
bool isSavedPlayerPlaceable(const SaveHeaderAndData& save, const kj::String& worldName, kj::String* reason);

// Builds the player at the place in the current transaction and commits it (nothing, with the
// reason logged, for a save whose player cannot be placed); entityId is the id
// for a template-made player (-1: the factory's next), and receives the new player's id.
kj::Maybe<kj::Entity*> spawnPlayer(int32_t& entityId, const GeneratorParams& generator, EntityFactory& factory,
                                   QuestStorage& quests, const kj::Vector3<float>& position,
                                   const kj::Quaternion& orientation, SaveHeaderAndData* save,
                                   bool sleepsAfterWorld, const kj::String& worldName);
